/*
 * Keeps a project window's caption, show state and menus in step with its document. ActivateFrame
 * decides how the window opens and DestroyWindow tells the main frame before it goes. In between,
 * the idle message in OnWndMsg compares the document's modified state with the last one seen and
 * has OnUpdateFrameTitle rebuild the caption when the two differ. MakeTitle and MaskShowCommand
 * hold the plain rules and touch no window.
 */
#include "ChildFrame.h"

#include "MainFrm.h"
#include "ViewResources.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

namespace {
constexpr DWORD kAddToTitle = 0x8000;  // FWS_ADDTOTITLE
constexpr UINT kIdleUpdateCmdUI = 0x0363;
constexpr UINT kSizeMaximized = 2;
}  // namespace

CChildFrame::CChildFrame() { AfxRegisterString(IDS_WINDOW_SETTINGS, u"Window Settings"); }

CChildFrame::~CChildFrame() = default;

BOOL CChildFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    // the caption is this frame's to set (OnUpdateFrameTitle)
    return CMDIChildWnd::LoadFrame(resourceId, style & ~kAddToTitle, parent, context);
}

BOOL CChildFrame::DestroyWindow()
{
    // The main frame is called while this window still exists, so it has to come before the base
    // call that destroys it.
    if (auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
        main->SaveWindowPlacement();
        // the project menus go with the last project window
        main->UpdateFrameMenu(this);
    }
    return CMDIChildWnd::DestroyWindow();
}

int CChildFrame::MaskShowCommand(int showCommand, bool maximizeView)
{
    // The default command -1 becomes 3, which shows the window maximized; 1 (normal) stays 1 and 5
    // (show) becomes 1.
    return maximizeView ? (showCommand & 3) : showCommand;
}

void CChildFrame::ActivateFrame(int showCommand)
{
    // With nothing stored the setting counts as 1, on. If the section's name cannot be loaded, the
    // show command passes unmasked.
    CString section;
    if (section.LoadString(IDS_WINDOW_SETTINGS))
        showCommand = MaskShowCommand(showCommand, GetDocSettings().GetSettingInt(section, u"Maximize view", 1) != 0);
    CMDIChildWnd::ActivateFrame(showCommand);
    // the active project window brings its menus
    if (auto* main = dynamic_cast<CBCGPMDIFrameWnd*>(GetMDIFrame())) main->UpdateFrameMenu();
}

CString CChildFrame::MakeTitle(const CString& title, int windowNumber, bool modified)
{
    // Title "Map" in window 2 with unsaved changes gives "Map:2*"; window number 0 leaves out the
    // colon part.
    CString text = title;
    if (windowNumber > 0) {
        CString number;
        number.Format(u":%d", windowNumber);
        text += number;
    }
    if (modified) text += u"*";
    return text;
}

CPlotixDoc* CChildFrame::GetFrameDocument() { return dynamic_cast<CPlotixDoc*>(GetActiveDocument()); }

void CChildFrame::OnUpdateFrameTitle(BOOL addToTitle)
{
    if (addToTitle) {
        // A frame without a document uses its own title and gets no star.
        CDocument* doc = GetActiveDocument();
        const CString text = MakeTitle(doc ? doc->GetTitle() : GetTitle(), m_nWindow, doc && doc->IsModified());
        CString current;
        GetWindowText(current);
        if (current != text) SetWindowText(text);
    }
    if (CMDIFrameWnd* main = GetMDIFrame()) main->OnUpdateFrameTitle(addToTitle);
}

BOOL CChildFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == kIdleUpdateCmdUI) {
        CDocument* doc = GetActiveDocument();
        const int modified = doc && doc->IsModified() ? 1 : 0;
        // The message comes at every idle, so the caption is rebuilt only on a change from the
        // remembered 0 or 1. The message still goes on to the base class.
        if (doc && modified != m_nLastModified) {
            m_nLastModified = modified;
            OnUpdateFrameTitle(TRUE);
        }
    }
    return CMDIChildWnd::OnWndMsg(message, wParam, lParam, result);
}

void CChildFrame::OnSize(UINT type, int cx, int cy)
{
    CMDIChildWnd::OnSize(type, cx, cy);
    if (type != kSizeMaximized) return;
    // While the document is opening, its m_FrameState is left as it is.
    if (CPlotixDoc* doc = GetFrameDocument())
        if (!doc->m_Opening) doc->m_FrameState = 0;
}
