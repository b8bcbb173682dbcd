/*
 * Keeps one project open per process and controls how it is replaced. OpenDocumentFile checks a
 * path first, then closes the open project through CloseCurrentDocument, which may be cancelled,
 * and only then lets the first document template load the file or make an empty project. New, Open
 * and the recent list all end there. Further windows on a document come from a template found by
 * its view class. The constructor also installs the document's view hooks and object view, and the
 * destructor puts the earlier ones back.
 */
#include "MSDIAPP.h"

#include "DocViewHooks.h"
#include "FileDialogs.h"
#include "PlotixStatusBar.h"

#include <mfcwnd/CmdUI.h>
#include "doc/PlotixDoc.h"
#include "doc/ProjectFile.h"
#include "doc/ProjectLimits.h"

#include <mfcwnd/Document.h>
#include <mfcwnd/Print.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <QDir>
#include <QFileInfo>
#include <mfcwnd/AfxRes.h>

IMPLEMENT_DYNAMIC(CMSDIWinApp, CWinApp)

BEGIN_MESSAGE_MAP(CMSDIWinApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_FILE_PRINT_SETUP, OnFilePrintSetup)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

const char16_t* const CMSDIWinApp::kOpenFilter =
    u"All Recognized Types|*.pjt;|Plotix Files (*.pjt)|*.pjt|All Files (*.*)|*.*||";

namespace {

// Closes every window that shows the document.
void CloseDocumentWindows(CDocument* doc)
{
    // Destroying a frame changes the document's view list, so the frames are gathered first, each
    // once even when it holds several views.
    std::vector<CFrameWnd*> frames;
    for (CView* view : doc->GetViews())
        if (CFrameWnd* frame = view->GetParentFrame())
            if (std::find(frames.begin(), frames.end(), frame) == frames.end()) frames.push_back(frame);
    for (CFrameWnd* frame : frames) frame->DestroyWindow();
    // views without a frame leave the document too
    const std::vector<CView*> rest = doc->GetViews();
    // A copy is walked because SetDocument may take the view out of the document's own list.
    for (CView* view : rest) view->SetDocument(nullptr);
}

}  // namespace

CMSDIWinApp::CMSDIWinApp(LPCTSTR appName)
    : CWinApp(appName), m_pDocViewHooks(std::make_unique<CDocViewHooks>()),
      m_pObjectView(std::make_unique<CObjectViewService>())
{
    m_pPreviousHooks = GetDocViewHooks();
    SetDocViewHooks(m_pDocViewHooks.get());
    m_pPreviousObjectView = GetView(true);
    objsvc::SetView(m_pObjectView.get());
}

CMSDIWinApp::~CMSDIWinApp()
{
    // Only what is still this object's own is taken out; hooks installed by others since then
    // stay.
    if (GetDocViewHooks() == m_pDocViewHooks.get()) SetDocViewHooks(m_pPreviousHooks);
    if (GetView(true) == m_pObjectView.get()) objsvc::SetView(m_pPreviousObjectView);
}

CMultiDocTemplate* CMSDIWinApp::GetTemplate() const
{
    const auto& templates = GetDocTemplates();
    return templates.empty() ? nullptr : dynamic_cast<CMultiDocTemplate*>(templates.front().get());
}

CDocument* CMSDIWinApp::OpenDocumentFile(LPCTSTR path)
{
    const CString notAProject = path ? projectfile::DescribeNonProjectPath(path) : CString();
    // What cannot be opened opens nothing: the open project stays, and a
    // start-up that was to open it ends.
    if (!notAProject.IsEmpty()) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(notAProject, nullptr, u"view/MSDIAPP", __LINE__);
        return nullptr;
    }
    if (path && !QFileInfo(QString::fromUtf16(path)).isFile()) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_UNABLE_TO_FIND, CString(path)), nullptr,
                                                        u"view/MSDIAPP", __LINE__);
        return nullptr;
    }
    // A file that is no project is refused before the open project closes.
    if (path && !projectfile::CanOpenAsProject(path)) return nullptr;
    if (CPlotixStatusBar* bar = GetPlotixStatusBar()) bar->SetPaneTextIfCreated(0, u"Opening File");
    CMultiDocTemplate* tmpl = GetTemplate();
    if (!tmpl) return nullptr;
    // When the user cancels, the block is skipped and the project that stayed open is returned
    // below.
    if (CloseCurrentDocument()) {
        if (path) {
            tmpl->OpenDocumentFile(path, TRUE);
        } else {
            tmpl->OpenDocumentFile(nullptr, TRUE);
            CPlotixDoc* doc = CPlotixDoc::GetCurrent();
            if (!doc) return nullptr;
            ResetProject(*doc);
            // A new project starts unmodified; otherwise closing it untouched could ask to save.
            doc->SetModifiedFlag(FALSE);
        }
    }
    CDocument* first = tmpl->GetFirstDocument();
    if (!first) return nullptr;
    if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) {
        doc->m_Opening = 1;
        doc->ResetViewPageSizes();
        doc->m_Opening = 0;
    }
    return first;
}

BOOL CMSDIWinApp::CloseCurrentDocument()
{
    // Asking comes before anything is destroyed, so a cancel leaves the project whole. The windows
    // go before OnCloseDocument, and the untitled count restarts so that the next new project is
    // numbered from the beginning.
    if (!SaveAllModified()) return FALSE;
    CMultiDocTemplate* tmpl = GetTemplate();
    if (tmpl) {
        if (CDocument* doc = tmpl->GetFirstDocument()) {
            CloseDocumentWindows(doc);
            doc->OnCloseDocument();
        }
        tmpl->m_nUntitledCount = 0;
    }
    return TRUE;
}

// Null means either that nothing could be created or that a window of exactly this view class was
// already there and was activated. The search covers the active document, whatever doc is given;
// with a null doc there is no search and a new frame is made.
CFrameWnd* CMSDIWinApp::CreateOrActivateFrame(CRuntimeClass* viewClass, CDocument* doc)
{
    if (doc) {
        if (CDocument* active = GetActiveDocument()) {
            for (CView* view : active->GetViews()) {
                if (view->GetRuntimeClass() == viewClass) {
                    if (CFrameWnd* frame = view->GetParentFrame()) frame->ActivateFrame(-1);
                    return nullptr;
                }
            }
        }
    }
    CDocTemplate* tmpl = FindTemplateByViewClass(viewClass);
    if (!tmpl) return nullptr;
    CFrameWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
    if (!frame) return nullptr;
    tmpl->InitialUpdateFrame(frame, doc, TRUE);
    CString title;
    if (tmpl->GetDocString(title, CDocTemplate::windowTitle)) {
        frame->SetTitle(title);
        frame->SetWindowText(title);
    }
    return frame;
}

// Makes a new frame each time, without looking for an existing one, and leaves the title as the
// frame set it.
CFrameWnd* CMSDIWinApp::CreateFrameForView(CRuntimeClass* viewClass, CDocument* doc)
{
    CDocTemplate* tmpl = FindTemplateByViewClass(viewClass);
    if (!tmpl) return nullptr;
    CFrameWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
    if (frame) tmpl->InitialUpdateFrame(frame, doc, TRUE);
    return frame;
}

CDocTemplate* CMSDIWinApp::FindTemplateByViewClass(CRuntimeClass* viewClass) const
{
    for (const auto& tmpl : GetDocTemplates())
        if (tmpl->GetViewClass() == viewClass) return tmpl.get();
    return nullptr;
}

// IsKindOf accepts views derived from the template's class, where FindTemplateByViewClass wants
// the exact class; the first template that fits wins.
CDocTemplate* CMSDIWinApp::FindTemplateForView(const CObject* object) const
{
    if (!object) return nullptr;
    for (const auto& tmpl : GetDocTemplates())
        if (tmpl->GetViewClass() && object->IsKindOf(tmpl->GetViewClass())) return tmpl.get();
    return nullptr;
}

// Null unless the main window is an MDI frame with an active child.
CDocument* CMSDIWinApp::GetActiveDocument() const
{
    auto* frame = dynamic_cast<CMDIFrameWnd*>(m_pMainWnd);
    CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
    return child ? child->GetActiveDocument() : nullptr;
}

CView* CMSDIWinApp::FindActiveView(CRuntimeClass* viewClass) const
{
    CDocument* doc = GetActiveDocument();
    if (!doc) return nullptr;
    for (CView* view : doc->GetViews())
        if (view->IsKindOf(viewClass)) return view;
    return nullptr;
}

void CMSDIWinApp::OnFileNew() { OpenDocumentFile(nullptr); }

CString CMSDIWinApp::AskOpenPath()
{
    CPlxFileDialog dlg(TRUE, u"pjt", nullptr, 0x1804, kOpenFilter, nullptr);
    if (dlg.DoModal() != IDOK) return CString();
    return dlg.GetPathName();
}

void CMSDIWinApp::OnFileOpen()
{
    const CString folder = GetProfileString(u"Settings", u"Project Path", nullptr);
    // The dialog is given no folder of its own, so the current directory, which holds for the
    // whole process, is set before it opens.
    if (!folder.IsEmpty()) QDir::setCurrent(QString::fromUtf16(folder.GetString()));
    const CString path = AskOpenPath();
    if (!path.IsEmpty()) OpenDocumentFile(path);
}

void CMSDIWinApp::OnAppExit()
{
    if (CWnd* main = GetMainWnd()) main->SendMessage(WM_CLOSE);
}

// The printer, paper and orientation of the program's printer, which every
// print job and page setup starts from.
void CMSDIWinApp::OnFilePrintSetup()
{
    CWnd* main = GetMainWnd();
    AfxPageSetupDialog(main ? main->GetWidget() : nullptr);
}

void CMSDIWinApp::OnUpdateRecentFileMenu(CCmdUI* ui)
{
    // The menu lists the projects in place of this item (mfcwnd's menus);
    // with none, the item stays, greyed.
    const CRecentFileList* list = GetRecentFileList();
    ui->Enable(list && list->GetCount() > 0);
}

BOOL CMSDIWinApp::OnOpenRecentFile(UINT id)
{
    // TRUE is returned even on a cancel: it marks the command as handled, not the file as opened.
    if (!CloseCurrentDocument()) return TRUE;
    if (!m_pRecentFileList) return TRUE;
    // The third menu entry, ID_FILE_MRU_FILE1 + 2, gives index 2.
    const int index = static_cast<int>(id) - ID_FILE_MRU_FILE1;
    if (index < 0 || index >= m_pRecentFileList->GetCount()) return TRUE;
    const CString path = (*m_pRecentFileList)[index];
    // A path that opens nothing is dropped from the list.
    if (!OpenDocumentFile(path)) m_pRecentFileList->Remove(index);
    return TRUE;
}

