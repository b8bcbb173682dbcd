/*
 * Connects a worksheet view to its engine window and turns menu commands into calls on that
 * window. CreateWidget makes the window and OnCreate links it to the document's data, so both must
 * succeed before a handler can work on m_hWorksheet. OnCmdMsg finds the row for a command id and
 * calls its update rule or handler through a member pointer. Many handlers simply hand the window,
 * with the main window as owner, to a function of the layer. Undo, redo, printing and page setup
 * go through the document and raise an internal error when there is none.
 */
#include "worksheet/WksView.h"

#include "worksheet/WksCommands.h"
#include "worksheet/WksDoc.h"
#include "worksheet/WlCellFormat.h"
#include "worksheet/WlConvert.h"
#include "worksheet/WlEdit.h"
#include "worksheet/WlFind.h"
#include "worksheet/WlFonts.h"
#include "worksheet/WlPrint.h"
#include "worksheet/WlReport.h"
#include "worksheet/WlClipboard.h"
#include "worksheet/WlSizes.h"
#include "worksheet/WlPageSetup.h"
#include "worksheet/WlSort.h"
#include "worksheet/WlStats.h"
#include "worksheet/WlXform.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/CmdUI.h>
#include <mfcwnd/CWnd.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QWidget>

namespace wkslib2 {

IMPLEMENT_DYNCREATE(CWksView, CView)

namespace {
constexpr const char16_t* kWksViewSource = u"WKSAFX";

// Gives null when there is no application object or it has no main window yet.
CWnd* Owner()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}
}  // namespace

// A null view is accepted too: dynamic_cast turns it into null.
HWKS WksViewWindow(CView* view)
{
    auto* wks = dynamic_cast<CWksView*>(view);
    return wks ? wks->GetWorksheetWindow() : nullptr;
}

CWksView::~CWksView()
{
    // The view owns the window that CreateWidget made, so a handle taken from GetWorksheetWindow
    // must not be used after the view is gone.
    wks2::wksDestroyWindow(m_hWorksheet);
}

CWksDoc* CWksView::GetDocument() const
{
    return dynamic_cast<CWksDoc*>(CView::GetDocument());
}

QWidget* CWksView::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    // The engine instance comes from the process-wide settings, so the layer's start-up has to run
    // before a view is created.
    m_hWorksheet = wks2::wksCreateWindow(Wl().engine, parent);
    return wks2::wksGetWidget(m_hWorksheet);
}

int CWksView::OnCreate(LPCREATESTRUCT createStruct)
{
    if (CView::OnCreate(createStruct) == -1) return -1;
    CWksDoc* doc = GetDocument();
    // Linking joins this window to the cells held by the document's window. Without a document,
    // its window or a successful link, -1 makes the creation fail.
    if (!doc || !doc->GetWorksheetWindow() || !wks2::wksLinkData(doc->GetWorksheetWindow(), m_hWorksheet)) return -1;
    wks2::wksSetUserData(m_hWorksheet, doc);
    return 0;
}

BOOL CWksView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (const WksCommandRow* row = FindWksCommandRow(nID)) {
        // A row without an update rule falls through to the base class.
        if (nCode == CN_UPDATE_COMMAND_UI && row->update && pExtra) {
            (this->*row->update)(static_cast<CCmdUI*>(pExtra));
            return TRUE;
        }
        if (nCode == CN_COMMAND && row->run) {
            // With pHandlerInfo set, the framework only asks who would handle the command, so the
            // target is filled in and the handler must not run.
            if (pHandlerInfo) {
                static_cast<AFX_CMDHANDLERINFO*>(pHandlerInfo)->pTarget = this;
                return TRUE;
            }
            (this->*row->run)();
            return TRUE;
        }
    }
    return CView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

bool CWksView::ClearSelections()
{
    return wks2::wksClearSelections(m_hWorksheet);
}

bool CWksView::GetActiveCell(int& row, int& column) const
{
    return wks2::wksGetActiveCell(m_hWorksheet, row, column);
}

int CWksView::OnWksNotify(int code, void* data)
{
    // The data points to an int that becomes the modified flag, so a zero clears it. This code,
    // like the others, still goes on to wlDefaultNotify.
    if (code == wks2::WKSN_DIRTY && data)
        if (CWksDoc* doc = GetDocument()) doc->SetModifiedFlag(*static_cast<int*>(data));
    return wlDefaultNotify(m_hWorksheet, code, data);
}

void CWksView::OnLoadData()
{
    wlMergeData(m_hWorksheet, Owner(), false);
}

void CWksView::OnInsert()
{
    wlInsertCommand(m_hWorksheet, Owner());
}

void CWksView::OnDelete()
{
    wlDeleteCommand(m_hWorksheet, Owner());
}

void CWksView::OnClear()
{
    wlClear(m_hWorksheet);
}

void CWksView::OnUndo()
{
    CWksDoc* doc = GetDocument();
    if (!doc) ThrowInternal(kWksViewSource, __LINE__);
    doc->Undo();
}

void CWksView::OnRedo()
{
    CWksDoc* doc = GetDocument();
    if (!doc) ThrowInternal(kWksViewSource, __LINE__);
    doc->Redo();
}

void CWksView::OnUpdateUndo(CCmdUI* cmdUI)
{
    CWksDoc* doc = GetDocument();
    if (!doc) ThrowInternal(kWksViewSource, __LINE__);
    shr::GString name;
    // For a step named "Sort" the item reads "Undo Sort". The text is set in either case; only the
    // result decides whether the item is enabled.
    const bool has = doc->GetUndoName(name);
    cmdUI->SetText(shr::GString(u"&Undo ") + name);
    cmdUI->Enable(has);
}

void CWksView::OnUpdateRedo(CCmdUI* cmdUI)
{
    CWksDoc* doc = GetDocument();
    if (!doc) ThrowInternal(kWksViewSource, __LINE__);
    shr::GString name;
    const bool has = doc->GetRedoName(name);
    cmdUI->SetText(shr::GString(u"&Redo ") + name);
    cmdUI->Enable(has);
}

// ---- find, conversions, fonts and printing ----

void CWksView::OnTextToNumber()
{
    TextToNumberCommand(m_hWorksheet, Owner());
}

void CWksView::OnNumberToText()
{
    NumberToTextCommand(m_hWorksheet, Owner());
}

void CWksView::OnTranspose()
{
    TransposeCommand(m_hWorksheet, Owner());
}

void CWksView::OnFind()
{
    // The two flags tell the three search commands apart: the first asks for the next match, the
    // second for replacing.
    wlFindReplace(GetDocument(), this, false, false);
}

void CWksView::OnFindNext()
{
    wlFindReplace(GetDocument(), this, true, false);
}

void CWksView::OnReplace()
{
    wlFindReplace(GetDocument(), this, false, true);
}

void CWksView::OnFont()
{
    wlFontCommand(this);
}

void CWksView::OnUpdateFont(CCmdUI* cmdUI)
{
    cmdUI->Enable(wlHasFontDialog());
}

void CWksView::OnPrint()
{
    CWksDoc* doc = GetDocument();
    if (!doc) ThrowInternal(kWksViewSource, __LINE__);
    // Kept in a local because wlPrint takes its address.
    const shr::GString title = doc->GetTitle();
    wlPrint(m_hWorksheet, Owner(), &doc->GetPageSetup(), &title);
}

// ---- statistics, transforms and page setup ----

void CWksView::OnPageSetup()
{
    CWksDoc* doc = GetDocument();
    if (!doc) ThrowInternal(kWksViewSource, __LINE__);
    // The host is told only after the command reports success, and gets the document's own page
    // setup, not a copy.
    if (wlPageSetupCommand(Owner(), &doc->GetPageSetup()))
        wlNotify(doc->GetWorksheetWindow(), WLN_PAGE_SETUP, &doc->GetPageSetup());
}

void CWksView::OnStatistics()
{
    wlStatisticsUndoStep(m_hWorksheet, Owner());
}

void CWksView::OnTransform()
{
    wlTransformUndoStep(m_hWorksheet, Owner());
}

// ---- sort, clipboard, formats, sizes ----

void CWksView::OnSort()
{
    SortCommand(m_hWorksheet, Owner());
}

void CWksView::OnRowHeight()
{
    wlRowHeightCommand(m_hWorksheet, Owner());
}

void CWksView::OnColumnWidth()
{
    wlColumnWidthCommand(m_hWorksheet, Owner());
}

void CWksView::OnCellFormat()
{
    wlCellFormatCommand(m_hWorksheet, Owner());
}

namespace {
// The edit control of a cell being edited in place, which takes the clipboard commands itself.
QLineEdit* EditFocus()
{
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}
}  // namespace

void CWksView::OnCut()
{
    // While a line edit has the focus, the command acts on its text and leaves the worksheet's
    // cells alone.
    if (QLineEdit* edit = EditFocus()) return edit->cut();
    wlCut(m_hWorksheet, Owner());
}

void CWksView::OnCopy()
{
    if (QLineEdit* edit = EditFocus()) return edit->copy();
    wlCopy(m_hWorksheet, Owner());
}

void CWksView::OnPaste()
{
    if (QLineEdit* edit = EditFocus()) return edit->paste();
    wlPaste(m_hWorksheet, Owner());
}

void CWksView::OnPasteSpecial()
{
    wlPasteSpecial(m_hWorksheet, Owner());
}

void CWksView::OnUpdateCutCopy(CCmdUI* cmdUI)
{
    QLineEdit* edit = EditFocus();
    cmdUI->Enable(!edit || edit->hasSelectedText());
}

void CWksView::OnUpdatePaste(CCmdUI* cmdUI)
{
    if (QLineEdit* edit = EditFocus()) {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        // A line edit can take only text, and not when read-only; mimeData may be null. For cells,
        // wlCanPaste decides instead.
        cmdUI->Enable(!edit->isReadOnly() && data && data->hasText());
        return;
    }
    cmdUI->Enable(wlCanPaste());
}

void CWksView::OnUpdatePasteSpecial(CCmdUI* cmdUI)
{
    cmdUI->Enable(wlCanPaste());
}

}  // namespace wkslib2
