/*
 * Provides the document, frame and view behind a report window: saving as RTF or plain text,
 * closing, ownership by other windows, and printing. The menu, keys and document strings are
 * registered during static initialisation, before a report is opened. Closing runs through the
 * document, which first detaches its CReport and then lets the base class take the window down. A
 * report opened from a modal dialog belongs to that dialog and is handed to the main window when
 * the dialog hides.
 */
#include <plvc/Report.h>
#include <plvc/ReportDoc.h>

#include "LocalUtil.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/FileDialog.h>
#include <mfcwnd/ResourceTables.h>
#include <mfcwnd/WaitCursor.h>
#include <winapi/VirtualKeys.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace plvc {

// These entries let the document template create the objects from their RUNTIME_CLASS.
IMPLEMENT_DYNCREATE(CReportDoc, CRichEditDoc)
IMPLEMENT_DYNCREATE(CReportFrame, CFrameWnd)
IMPLEMENT_DYNCREATE(CRichEditViewEx, CRichEditView)
IMPLEMENT_DYNCREATE(CReportView, CRichEditViewEx)

namespace {

// DoSave compares the chosen entry with this text, so it has to match the RTF entry in both lists
// below exactly.
constexpr const char16_t* kRtfEntry = u"Rich Text Format (RTF)";
constexpr const char16_t* kTextFirst = u"Text Format (TXT)|*.txt|Rich Text Format (RTF)|*.rtf||";
constexpr const char16_t* kRtfFirst = u"Rich Text Format (RTF)|*.rtf|Text Format (TXT)|*.txt||";

// The document strings, menu and keys of the report window.
const bool g_resources = [] {
    // The fields are split by newlines in the order MFC expects: an empty window title, the
    // document name "Report", an empty name for new files, the filter text, and its extension.
    AfxRegisterString(IDR_REPORT, u"\nReport\n\nText Files (*.txt)\n.txt\n\n");
    // This has to be the same module name that the report uses when it switches resources to open
    // its window.
    const HINSTANCE module = AfxRegisterModule("PlvComLib4u");
    AfxRegisterMenu(module, IDR_REPORT,
                    {MenuPopup(u"&File", {MenuCommand(ID_FILE_CLOSE, u"&Close"), MenuCommand(ID_FILE_SAVE, u"&Save\tCtrl+S"),
                                          MenuCommand(ID_FILE_SAVE_AS, u"Save &As..."), MenuSeparator(),
                                          MenuCommand(ID_FILE_PRINT_SETUP, u"Page Set&up..."),
                                          MenuCommand(ID_FILE_PRINT, u"&Print...\tCtrl+P")}),
                     MenuPopup(u"&Edit", {MenuCommand(ID_EDIT_UNDO, u"&Undo\tCtrl+Z"), MenuSeparator(),
                                          MenuCommand(ID_EDIT_CUT, u"Cu&t\tCtrl+X"), MenuCommand(ID_EDIT_COPY, u"&Copy\tCtrl+C"),
                                          MenuCommand(ID_EDIT_PASTE, u"&Paste\tCtrl+V"), MenuCommand(ID_EDIT_CLEAR, u"&Delete\tDel"),
                                          MenuSeparator(), MenuCommand(ID_EDIT_FIND, u"&Find..."),
                                          MenuCommand(ID_EDIT_REPEAT, u"Find &Next\tF3"),
                                          MenuCommand(ID_EDIT_REPLACE, u"&Replace..."), MenuSeparator(),
                                          MenuCommand(ID_EDIT_SELECT_ALL, u"Select &All")})});
    // The key names in the menu are only text; these entries make the keys work, so the two have
    // to be changed together.
    AfxRegisterAccelerators(module, IDR_REPORT,
                            {{FVIRTKEY | FCONTROL, 'C', ID_EDIT_COPY},
                             {FVIRTKEY | FCONTROL, VK_INSERT, ID_EDIT_COPY},
                             {FVIRTKEY | FCONTROL, 'V', ID_EDIT_PASTE},
                             {FVIRTKEY | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
                             {FVIRTKEY | FCONTROL, 'X', ID_EDIT_CUT},
                             {FVIRTKEY | FSHIFT, VK_DELETE, ID_EDIT_CUT},
                             {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO},
                             {FVIRTKEY | FALT, VK_BACK, ID_EDIT_UNDO},
                             {FVIRTKEY | FCONTROL, 'S', ID_FILE_SAVE},
                             {FVIRTKEY | FCONTROL, 'P', ID_FILE_PRINT},
                             {FVIRTKEY, VK_F3, ID_EDIT_REPEAT}});
    return true;
}();

// The title with its extension (if any) replaced.
CString WithExtension(const CString& title, const char16_t* ext)
{
    const int dot = title.ReverseFind(u'.');
    const int slash = std::max(title.ReverseFind(u'/'), title.ReverseFind(u'\\'));
    // A dot counts only after the last slash. "plan.old" becomes "plan" plus the new extension,
    // but in "v1.2/plan" the dot at 2 lies before the slash at 4, so the whole title is kept. With
    // neither, both are -1 and the extension is simply added.
    return (dot > slash ? title.Left(dot) : title) + ext;
}

}  // namespace

// --- document

CReportDoc::CReportDoc() = default;

CRichEditCntrItem* CReportDoc::CreateClientItem() const { return CRichEditDoc::CreateClientItem(); }

// With a path it saves straight away in the format already set. Without one it asks for a name and
// type; with replace set, the document also takes over the new name.
BOOL CReportDoc::DoSave(const char16_t* path, BOOL replace)
{
    if (path && *path) return OnSaveDocument(path);
    const bool text = m_nDefaultSaveType != 0;
    CString name = GetPathName();
    if (name.IsEmpty() && replace) name = WithExtension(GetTitle(), text ? u".txt" : u".rtf");
    CFileDialog dialog(FALSE, text ? u"txt" : u"rtf", name, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                       text ? kTextFirst : kRtfFirst, AfxGetMainWnd());
    if (dialog.DoModal() != IDOK) return FALSE;
    const std::vector<CString>& filters = dialog.GetFilterStrings();
    // The list alternates text and pattern and the filter index starts at 1, so index 1 gives
    // entry 0 and index 2 gives entry 2. Index 0 wraps to a huge number, which the size test below
    // turns into plain text.
    const std::size_t picked = 2 * static_cast<std::size_t>(dialog.m_ofn.nFilterIndex) - 2;
    // The format has to be set before OnSaveDocument writes the file.
    m_bRTF = picked < filters.size() && filters[picked] == kRtfEntry;
    const CString chosen = dialog.GetPathName();
    if (!OnSaveDocument(chosen)) return FALSE;
    // The name changes only after a successful save, so a failed one leaves the document under its
    // old path.
    if (replace) SetPathName(chosen);
    return TRUE;
}

void CReportDoc::OnCloseDocument()
{
    // Set first because the view list changes while the base class closes the window, and
    // OnChangedViewList would otherwise start a second close.
    m_closing = true;
    if (CWnd* main = AfxGetMainWnd())
        if (QWidget* w = main->GetWidget()) w->activateWindow();
    if (CReport* report = m_pReport) {
        // The link is cut on both sides before the window goes, so neither object is left with a
        // pointer to the other.
        m_pReport = nullptr;
        report->OnClose();
    }
    // Has to come last, since the base class may delete this document.
    CRichEditDoc::OnCloseDocument();
}

void CReportDoc::OnChangedViewList()
{
    if (m_viewList.empty() && !m_closing) OnCloseDocument();
}

// The caller's flag is ignored and FALSE passed on, which keeps reports out of the recent file
// list.
void CReportDoc::SetPathName(const char16_t* path, BOOL) { CRichEditDoc::SetPathName(path, FALSE); }

void CReportDoc::ReportSaveLoadException(const char16_t* path, CException* e, BOOL, UINT)
{
    CString why = e ? e->GetErrorText() : CString();
    // When the exception has no text, or there is no exception, the message names the path
    // instead.
    if (why.IsEmpty()) why = CString(u"Error writing ") + (path ? path : u"");
    ErrorBoxText(why);
}

// --- frame

namespace {

// When the modal dialog that owns a report window closes, the main window
// takes the report over, so that it stays open for the user.
class OwnerHandOver : public QObject {
public:
    // Being a child of the report, this object is deleted with it. The dialog is held in a
    // QPointer, which becomes null if the dialog is destroyed first.
    OwnerHandOver(QWidget* report, QWidget* dialog) : QObject(report), m_report(report), m_dialog(dialog)
    {
        dialog->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Spontaneous hide events come from the window system, for example on minimising, and do
        // not mean that the dialog is closing.
        if (watched != m_dialog.data() || event->type() != QEvent::Hide || event->spontaneous()) return false;
        m_dialog->removeEventFilter(this);
        CWnd* main = AfxGetMainWnd();
        QWidget* owner = main ? main->GetWidget() : nullptr;
        // setParent hides a widget, so its visibility is noted first and restored afterwards. The
        // window flags are passed again because without them the report would become a plain child
        // inside the main window.
        const bool shown = m_report->isVisible();
        m_report->setParent(owner, m_report->windowFlags());
        if (shown) m_report->show();
        // The object is still running its own event handler here, so it is deleted later from the
        // event loop. Returning false lets the dialog handle the hide event as usual.
        deleteLater();
        return false;
    }

private:
    QWidget* m_report;
    QPointer<QWidget> m_dialog;
};

}  // namespace

CReportFrame::CReportFrame() = default;

BOOL CReportFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    // The report is a window of its own and not a child, so it can lie outside the main window.
    cs.style = static_cast<LONG>((static_cast<DWORD>(cs.style) & ~WS_CHILD) | WS_POPUP);
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    // Cleared after the base call, so the bit is gone even if the base class has set it.
    cs.style = static_cast<LONG>(static_cast<DWORD>(cs.style) & ~FWS_PREFIXTITLE);
    // An open modal dialog becomes the owner in preference to the main window, so the report is
    // not left behind a dialog that blocks it.
    if (QWidget* modal = QApplication::activeModalWidget()) cs.hwndParent = mfcwnd::HandleOf(modal);
    else if (CWnd* main = AfxGetMainWnd()) cs.hwndParent = main->GetSafeHwnd();
    if (GetTitle().IsEmpty())
        if (CWinApp* app = AfxGetApp()) SetTitle(app->m_pszAppName);
    return TRUE;
}

int CReportFrame::OnCreate(LPCREATESTRUCT createStruct)
{
    if (CFrameWnd::OnCreate(createStruct) == -1) return -1;
    QWidget* report = GetWidget();
    QWidget* owner = report ? report->parentWidget() : nullptr;
    // The hand-over is needed only when the owner is the running modal dialog; a report owned by
    // the main window has no use for it.
    if (owner && owner == QApplication::activeModalWidget()) new OwnerHandOver(report, owner);
    return 0;
}

BOOL CReportFrame::PreTranslateMessage(MSG* msg)
{
    // What the base class does not use is dispatched right here and reported as handled, so the
    // caller must not dispatch it again.
    if (CFrameWnd::PreTranslateMessage(msg)) return TRUE;
    ::TranslateMessage(msg);
    ::DispatchMessage(msg);
    return TRUE;
}

// --- views

void CRichEditViewEx::SetDefCharFormat(CHARFORMATW format) { GetRichEditCtrl().SetDefaultCharFormat(format); }

long CRichEditViewEx::GetTextLength() const
{
    CRichEditCtrl& ctrl = GetRichEditCtrl();
    // Characters and bytes cannot both be asked for, so a control that knows the request answers
    // E_INVALIDARG. That answer is used as a test: such a control is then asked for the exact
    // character count, and others fall through to the window text length.
    const long n = ctrl.GetTextLengthEx(GTL_NUMCHARS | GTL_NUMBYTES);
    if (n == E_INVALIDARG) return ctrl.GetTextLengthEx(GTL_NUMCHARS | GTL_PRECISE);
    return ctrl.GetWindowTextLength();  // a control that does not know the request
}

void CRichEditViewEx::SetCharFormat(CHARFORMATW format)
{
    CWaitCursor wait;
    CRichEditView::SetCharFormat(format);
}

BOOL CRichEditViewEx::SetParaFormat(PARAFORMAT& format)
{
    CWaitCursor wait;
    return CRichEditView::SetParaFormat(format);
}

BEGIN_MESSAGE_MAP(CReportView, CRichEditViewEx)
ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, OnFilePrintDirect)
END_MESSAGE_MAP()

CReportView::CReportView()
{
    // Margins are in twips, 1440 to the inch, so each side gets one inch.
    m_rectMargin = CRect(1440, 1440, 1440, 1440);
    // Lines are not wrapped at the window edge, so they break only where the text does.
    m_nWordWrap = WrapNone;
}

// Gives null when the view has no document or one of another class.
CReportDoc* CReportView::GetDocument() const { return dynamic_cast<CReportDoc*>(m_pDocument); }

BOOL CReportView::OnPreparePrinting(CPrintInfo* info) { return DoPreparePrinting(info); }

}  // namespace plvc
