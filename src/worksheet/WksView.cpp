#include "worksheet/WksView.h"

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

BEGIN_MESSAGE_MAP(CWksView, CView)
ON_COMMAND(ID_WKS_LOAD_DATA, OnLoadData)
ON_COMMAND(ID_WKS_INSERT, OnInsert)
ON_COMMAND(ID_WKS_DELETE, OnDelete)
ON_COMMAND(ID_WKS_CLEAR, OnClear)
ON_COMMAND(ID_EDIT_UNDO, OnUndo)
ON_COMMAND(ID_EDIT_REDO, OnRedo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateRedo)
// find, conversions, fonts and printing
ON_COMMAND(ID_WKS_TEXT_TO_NUMBER, OnTextToNumber)
ON_COMMAND(ID_WKS_NUMBER_TO_TEXT, OnNumberToText)
ON_COMMAND(ID_WKS_TRANSPOSE, OnTranspose)
ON_COMMAND(ID_WKS_FIND, OnFind)
ON_COMMAND(ID_WKS_FIND_NEXT, OnFindNext)
ON_COMMAND(ID_WKS_REPLACE, OnReplace)
ON_COMMAND(ID_WKS_FONT, OnFont)
ON_UPDATE_COMMAND_UI(ID_WKS_FONT, OnUpdateFont)
ON_COMMAND(ID_FILE_PRINT, OnPrint)
// statistics, transforms and page setup
ON_COMMAND(ID_WKS_PAGE_SETUP, OnPageSetup)
ON_COMMAND(ID_WKS_STATISTICS, OnStatistics)
ON_COMMAND(ID_WKS_TRANSFORM, OnTransform)
// sort, clipboard, formats, sizes
ON_COMMAND(ID_WKS_SORT, OnSort)
ON_COMMAND(ID_WKS_ROW_HEIGHT, OnRowHeight)
ON_COMMAND(ID_WKS_COLUMN_WIDTH, OnColumnWidth)
ON_COMMAND(ID_WKS_CELL_FORMAT, OnCellFormat)
ON_COMMAND(ID_EDIT_CUT, OnCut)
ON_COMMAND(ID_EDIT_COPY, OnCopy)
ON_COMMAND(ID_EDIT_PASTE, OnPaste)
ON_COMMAND(ID_WKS_PASTE_SPECIAL, OnPasteSpecial)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateCutCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateCutCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdatePaste)
ON_UPDATE_COMMAND_UI(ID_WKS_PASTE_SPECIAL, OnUpdatePasteSpecial)
END_MESSAGE_MAP()

namespace {
constexpr const char16_t* kSource = u"WKSAFX";

CWnd* Owner()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}
}  // namespace

HWKS WksViewWindow(CView* view)
{
    auto* wks = dynamic_cast<CWksView*>(view);
    return wks ? wks->GetWorksheetWindow() : nullptr;
}

CWksView::~CWksView()
{
    wks2::wksDestroyWindow(m_hWorksheet);
}

CWksDoc* CWksView::GetDocument() const
{
    return dynamic_cast<CWksDoc*>(CView::GetDocument());
}

QWidget* CWksView::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    m_hWorksheet = wks2::wksCreateWindow(Wl().engine, parent);
    return wks2::wksGetWidget(m_hWorksheet);
}

int CWksView::OnCreate(LPCREATESTRUCT createStruct)
{
    if (CView::OnCreate(createStruct) == -1) return -1;
    CWksDoc* doc = GetDocument();
    if (!doc || !doc->GetWorksheetWindow() || !wks2::wksLinkData(doc->GetWorksheetWindow(), m_hWorksheet)) return -1;
    wks2::wksSetUserData(m_hWorksheet, doc);
    return 0;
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
    if (!doc) ThrowInternal(kSource, __LINE__);
    doc->Undo();
}

void CWksView::OnRedo()
{
    CWksDoc* doc = GetDocument();
    if (!doc) ThrowInternal(kSource, __LINE__);
    doc->Redo();
}

void CWksView::OnUpdateUndo(CCmdUI* cmdUI)
{
    CWksDoc* doc = GetDocument();
    if (!doc) ThrowInternal(kSource, __LINE__);
    shr::GString name;
    const bool has = doc->GetUndoName(name);
    cmdUI->SetText(shr::GString(u"&Undo ") + name);
    cmdUI->Enable(has);
}

void CWksView::OnUpdateRedo(CCmdUI* cmdUI)
{
    CWksDoc* doc = GetDocument();
    if (!doc) ThrowInternal(kSource, __LINE__);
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
    if (!doc) ThrowInternal(kSource, __LINE__);
    const shr::GString title = doc->GetTitle();
    wlPrint(m_hWorksheet, Owner(), &doc->GetPageSetup(), &title);
}

// ---- statistics, transforms and page setup ----

void CWksView::OnPageSetup()
{
    CWksDoc* doc = GetDocument();
    if (!doc) ThrowInternal(kSource, __LINE__);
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
