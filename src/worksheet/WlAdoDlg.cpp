/*
 * Lets the user pick one table and the fields to load from an open database connection, and turns
 * that choice into a SELECT statement. Picking a table refills a checkable field list, and each
 * refill, move or change of the selected row rebuilds the query and runs it for the sample grid.
 * OK builds the query once more during data exchange and stays blocked while no field is ticked.
 * The CWLADO object is borrowed from the caller and must be set before the dialog runs.
 */
#include "worksheet/WlAdoDlg.h"

#include "worksheet/WlDialog.h"
#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <mfcwnd/ListCtrl.h>
#include <mfcwnd/WaitCursor.h>
#include <mfcwnd/WndClass.h>

#include <QListWidget>

namespace wkslib2 {

namespace {

// The buttons beside the field list.
enum : int { IDC_SELECT_ALL = 102, IDC_SELECT_NONE = 103, IDC_MOVE_UP = 104, IDC_MOVE_DOWN = 105, IDC_RESET = 106 };

constexpr const char16_t* kAdoDlgSource = u"wlado";

// Null when the window has no widget or its widget is not a QListWidget, so callers test the
// result before using it.
QListWidget* ListWidget(const CWnd* window)
{
    return qobject_cast<QListWidget*>(window->GetWidget());
}

// Registers the class during static initialisation, because the dialog template asks for control
// 101 by this class name.
const bool g_checkListRegistered = CWLCheckList::RegisterWndClass();

const DlgTemplate& TableTemplate()
{
    static const DlgTemplate t{
        CADOTableDlg::IDD,
        u"Database Tables and Fields",
        387,
        257,
        u"MS Shell Dlg",
        8,
        {{-1, DlgItemKind::Text, u"Choose a &table to load:", 7, 7, 120, 8},
         {100, DlgItemKind::ListBox, u"", 7, 18, 120, 100, LBS_SORT | LBS_NOTIFY},
         {-1, DlgItemKind::Text, u"Choose &fields to load", 135, 7, 120, 8},
         {101, DlgItemKind::Custom, u"", 135, 18, 150, 100, LBS_NOTIFY, CWLCheckList::kClassName},
         {107, DlgItemKind::Text, u"", 7, 122, 278, 8},
         {IDC_SELECT_ALL, DlgItemKind::PushButton, u"Select &All", 293, 18, 87, 14},
         {IDC_SELECT_NONE, DlgItemKind::PushButton, u"Select &None", 293, 36, 87, 14},
         {IDC_MOVE_UP, DlgItemKind::PushButton, u"Move &Up", 293, 54, 87, 14},
         {IDC_MOVE_DOWN, DlgItemKind::PushButton, u"Move &Down", 293, 72, 87, 14},
         {IDC_RESET, DlgItemKind::PushButton, u"&Reset", 293, 90, 87, 14},
         {-1, DlgItemKind::Text, u"Database sample:", 7, 134, 120, 8},
         {108, DlgItemKind::ListView, u"", 7, 145, 373, 85},
         {IDOK, DlgItemKind::DefPushButton, u"OK", 276, 236, 50, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 330, 236, 50, 14}}};
    return t;
}

}  // namespace

// ---- the check list ----

IMPLEMENT_DYNAMIC(CWLCheckList, CWnd)

bool CWLCheckList::RegisterWndClass()
{
    return mfcwnd::RegisterWndClass(kClassName, []() -> CWnd* { return new CWLCheckList; });
}

// Qt signals are turned into list box notifications here, which is how the dialog's message map
// hears about control 101. The list is also the connection's context object, so the lambdas go
// away with it.
QWidget* CWLCheckList::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    QObject::connect(list, &QListWidget::currentRowChanged, list, [list](int) { AfxNotifyParent(list, LBN_SELCHANGE); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [list](QListWidgetItem*) { AfxNotifyParent(list, LBN_DBLCLK); });
    return list;
}

// Returns the row actually used, or -1 without a widget. A negative or too large index appends: in
// a list of 3 rows, both -1 and 7 become 3.
int CWLCheckList::InsertString(int index, const shr::GString& text, bool checked)
{
    QListWidget* list = ListWidget(this);
    if (!list) return -1;
    if (index < 0 || index > list->count()) index = list->count();
    auto* item = new QListWidgetItem(QString::fromUtf16(text.GetString(), text.GetLength()));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Qt draws a check box only for an item that has a check state, so one is set even when the
    // row starts unticked.
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    list->insertItem(index, item);
    return index;
}

int CWLCheckList::AddString(const shr::GString& text, bool checked)
{
    return InsertString(-1, text, checked);
}

void CWLCheckList::DeleteString(int index)
{
    // takeItem hands ownership back, so the item must be deleted here; for a row out of range it
    // gives null, which delete ignores.
    if (QListWidget* list = ListWidget(this)) delete list->takeItem(index);
}

void CWLCheckList::ResetContent()
{
    if (QListWidget* list = ListWidget(this)) list->clear();
}

int CWLCheckList::GetCount() const
{
    QListWidget* list = ListWidget(this);
    return list ? list->count() : 0;
}

int CWLCheckList::GetCurSel() const
{
    QListWidget* list = ListWidget(this);
    return list ? list->currentRow() : -1;
}

void CWLCheckList::SetCurSel(int index)
{
    if (QListWidget* list = ListWidget(this)) list->setCurrentRow(index);
}

shr::GString CWLCheckList::GetText(int index) const
{
    QListWidget* list = ListWidget(this);
    QListWidgetItem* item = list ? list->item(index) : nullptr;
    return item ? shr::GString(item->text().toStdU16String()) : shr::GString();
}

bool CWLCheckList::GetCheck(int index) const
{
    QListWidget* list = ListWidget(this);
    QListWidgetItem* item = list ? list->item(index) : nullptr;
    return item && item->checkState() == Qt::Checked;
}

void CWLCheckList::SetCheck(int index, bool checked)
{
    QListWidget* list = ListWidget(this);
    if (QListWidgetItem* item = list ? list->item(index) : nullptr) item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// ---- the dialog ----

IMPLEMENT_DYNAMIC(CADOTableDlg, CWLDialog)

BEGIN_MESSAGE_MAP(CADOTableDlg, CWLDialog)
ON_CONTROL(LBN_SELCHANGE, 100, OnTableChange)
ON_CONTROL(LBN_SELCHANGE, 101, OnFieldChange)
ON_CONTROL(LBN_DBLCLK, 101, OnFieldDoubleClick)
ON_BN_CLICKED(IDC_SELECT_ALL, OnSelectAll)
ON_BN_CLICKED(IDC_SELECT_NONE, OnSelectNone)
ON_BN_CLICKED(IDC_MOVE_UP, OnMoveUp)
ON_BN_CLICKED(IDC_MOVE_DOWN, OnMoveDown)
ON_BN_CLICKED(IDC_RESET, OnReset)
END_MESSAGE_MAP()

CADOTableDlg::CADOTableDlg(CWnd* parent) : CWLDialog(TableTemplate(), parent) {}

CWLCheckList* CADOTableDlg::FieldList()
{
    return dynamic_cast<CWLCheckList*>(GetDlgItem(101));
}

BOOL CADOTableDlg::OnInitDialog()
{
    CWLDialog::OnInitDialog();
    if (!m_pADO) ThrowInternal(kAdoDlgSource, __LINE__);
    std::vector<shr::GString> names;
    m_pADO->GetTableNames(names);
    if (names.empty()) return FALSE;
    for (const shr::GString& name : names) m_tables.AddString(name);
    // The list box sorts its entries, so row 0 need not be names[0]. The table name is therefore
    // read back from the list.
    m_tables.SetCurSel(0);
    m_tables.GetText(0, m_strTable);
    FillFields(true);
    // Row and column count from 0, so m_nRow 4 is shown as row 5. For an import at the top left
    // cell the note stays blank.
    if (m_nRow > 0 || m_nCol > 0) {
        shr::GString column, note;
        ColumnName(m_nCol, column);
        note.Format(u"Overwrite worksheet at (Row %d, Column %s)", m_nRow + 1, column.GetString());
        GetDlgItem(107)->SetWindowText(note);
    }
    m_sample.SetExtendedStyle(m_sample.GetExtendedStyle() | LVS_EX_GRIDLINES);
    return TRUE;
}

void CADOTableDlg::DoDataExchange(CDataExchange* dx)
{
    CWLDialog::DoDataExchange(dx);
    // Data exchange runs more than once, so each control is attached only while it has no window
    // yet.
    if (!m_tables.GetSafeHwnd()) DDX_Control(dx, 100, m_tables);
    if (!m_sample.GetSafeHwnd()) DDX_Control(dx, 108, m_sample);
    // On saving, this leaves the final query in m_strQuery for RunTableDialog, or stops the dialog
    // from closing when no field is ticked.
    if (dx->m_bSaveAndValidate && !BuildQuery(true)) dx->Fail();
}

void CADOTableDlg::FillFields(bool checked)
{
    CWaitCursor wait;
    if (!m_pADO) ThrowInternal(kAdoDlgSource, __LINE__);
    CWLCheckList* list = FieldList();
    if (!list) return;
    list->ResetContent();
    std::vector<shr::GString> names;
    m_pADO->GetTableFieldNames(m_strTable, names);
    for (const shr::GString& name : names) list->AddString(name, checked);
    list->SetCurSel(0);
    OnFieldChange();
}

void CADOTableDlg::OnTableChange()
{
    m_strTable.Empty();
    if (m_tables.GetCurSel() >= 0) m_tables.GetText(m_tables.GetCurSel(), m_strTable);
    FillFields(true);
}

void CADOTableDlg::OnFieldChange()
{
    CWLCheckList* list = FieldList();
    if (!list) return;
    // With 3 rows, row 0 enables only Move Down, row 2 only Move Up, and no selection (-1)
    // neither.
    const int selected = list->GetCurSel();
    GetDlgItem(IDC_MOVE_UP)->EnableWindow(selected > 0);
    GetDlgItem(IDC_MOVE_DOWN)->EnableWindow(selected >= 0 && selected < list->GetCount() - 1);
    RebuildSample();
}

void CADOTableDlg::OnFieldDoubleClick()
{
    CWLCheckList* list = FieldList();
    if (!list || list->GetCurSel() < 0) return;
    list->SetCheck(list->GetCurSel(), !list->GetCheck(list->GetCurSel()));
}

void CADOTableDlg::Move(int by)
{
    CWLCheckList* list = FieldList();
    if (!list) return;
    const int selected = list->GetCurSel();
    const int target = selected + by;
    if (selected < 0 || target < 0 || target >= list->GetCount()) return;
    // Text and tick are copied first because deleting the row destroys its item. Moving row 1 of 3
    // down leaves 2 rows, and inserting at target 2 then appends it.
    const shr::GString text = list->GetText(selected);
    const bool checked = list->GetCheck(selected);
    list->DeleteString(selected);
    list->InsertString(target, text, checked);
    list->SetCurSel(target);
    OnFieldChange();
    m_bOrderChanged = true;
}

void CADOTableDlg::OnMoveUp()
{
    Move(-1);
}

void CADOTableDlg::OnMoveDown()
{
    Move(1);
}

// Refills the list from the database instead of ticking the rows in place, so moved fields return
// to the order GetTableFieldNames gives.
void CADOTableDlg::OnSelectAll()
{
    FillFields(true);
}

void CADOTableDlg::OnSelectNone()
{
    FillFields(false);
}

void CADOTableDlg::OnReset()
{
    FillFields(true);
}

// If nothing is ticked, m_strQuery keeps its earlier value. For a table orders with id, name and
// total, all ticked and never moved, the star form is used; unticking name gives SELECT
// "id","total" FROM "orders".
bool CADOTableDlg::BuildQuery(bool warn)
{
    CWLCheckList* list = FieldList();
    std::vector<shr::GString> checked;
    const int count = list ? list->GetCount() : 0;
    for (int i = 0; i < count; ++i)
        if (list->GetCheck(i)) checked.push_back(list->GetText(i));
    if (checked.empty()) {
        if (warn) wlMessageBox(this, u"Please select at least one field.", Wl().applicationName, MB_OK, 0);
        return false;
    }
    m_strQuery = u"SELECT ";
    if (static_cast<int>(checked.size()) != count || m_bOrderChanged) {
        for (std::size_t i = 0; i < checked.size(); ++i) {
            if (i) m_strQuery += u",";
            m_strQuery += QuoteSqlIdentifier(checked[i]);
        }
    } else {
        m_strQuery += u" * ";
    }
    m_strQuery += u" FROM " + QuoteSqlIdentifier(m_strTable);
    return true;
}

void CADOTableDlg::RebuildSample()
{
    if (!m_sample.GetSafeHwnd()) return;
    m_sample.DeleteAllItems();
    // The remaining columns shift left after each deletion, so column 0 is removed until the call
    // reports that none is left.
    while (m_sample.DeleteColumn(0)) {
    }
    // No warning here, since an empty selection is allowed until OK; the grid just stays empty.
    if (!BuildQuery(false)) return;
    m_pADO->PreviewQuery(m_strQuery, &m_sample);
}

// The table and query arguments are written only on IDOK; after a cancel they keep the caller's
// values.
INT_PTR RunTableDialog(CWLADO& ado, int row, int column, shr::GString& table, shr::GString& query)
{
    CADOTableDlg dialog(wlGetOwnerWindow());
    dialog.m_pADO = &ado;
    dialog.m_nRow = row;
    dialog.m_nCol = column;
    const INT_PTR result = dialog.DoModal();
    if (result == IDOK) {
        table = dialog.m_strTable;
        query = dialog.m_strQuery;
    }
    return result;
}

}  // namespace wkslib2
