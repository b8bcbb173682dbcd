// Data files: the data-table route of File Import, the Import Data File
// dialog and the run of its Import button.
#include "ImportDatDlg.h"

#include "ImportPrompts.h"
#include "IoModule.h"
#include "PostMap.h"

#include "doc/DocHooks.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"

#include "objects/DrawMarker.h"
#include "objects/TextAttr.h"

#include "view/ProgressGauge.h"

#include <commonlib/Logger.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QTreeWidget>

#include <cmath>
#include <limits>
#include <mfc/QtText.h>

namespace {

// Stands for a coordinate that the row has not given yet. Infinity can be tested with a plain
// comparison, which NaN would not allow.
constexpr double kNoCoordinate = std::numeric_limits<double>::infinity();
// Preview column widths in pixels: a lone column, and each of several.
constexpr int kLoneColumnWidth = 400;
constexpr int kColumnWidth = 95;
// A default row height of 30 pixels becomes 36.
constexpr double kRowHeightFactor = 1.2;

using mfc::ToQ;
using mfc::FromQ;

}  // namespace

// ---- the route and the run

bool CImport::RunDataFileImport(const CString& path)
{
    // The dialog holds only a pointer to the worksheet, so the worksheet is declared first and
    // outlives it.
    std::unique_ptr<wkslib2::IDataWorksheet> wks = CreateWksDoc();
    if (!wks->OpenDataFile(path, CString(), wkslib2::IDataWorksheet::OPEN_ASK_FORMAT, nullptr)) return false;
    CImportDatDlg dlg(path, wks.get(), this, AfxGetMainWnd());
    // IDOK comes from OnImport after a completed import, so true means that the objects are
    // already in the document.
    return GetImportPrompts().RunDataFileDialog(dlg) == IDOK;
}

// The import proper, called by OnImport while the dialog is open. The order is fixed: settle the
// fields, find the coordinate system, read the rows, fit the document, then convert and transfer
// the objects.
bool CImport::ImportDataObjects(CPlotixDoc* doc, CImportDatDlg* dlg)
{
    // Starts an undo step only when the import has none yet, so that a command's own step gathers
    // all the records.
    if (!m_pUndo && doc) m_pUndo = doc->AddUndo(UNDO_IMPORT, nullptr, nullptr, nullptr);
    Passert(doc);
    Passert(dlg);
    // The operator's matches are the starting point, and METHOD_MATCH uses them unchanged.
    m_FieldNames = dlg->m_PageFieldMatchArray;
    CDataListManager& fields = doc->m_DataListMgr;
    CStringArray names;
    for (const CString& n : dlg->m_FieldNames) names.Add(n);
    if (dlg->m_ImportMethod == CImportDatDlg::METHOD_APPEND) {
        // The document's fields are extended before the rows are read, because ImportData sizes
        // its values by the document's field count.
        fields.MergeDataFileFields(names, false, *doc, m_pUndo);
        for (const CString& n : dlg->m_FieldNames) {
            m_FieldNames.push_back({n, n});
            // Each column of the file is matched with the field of the same name. The dialog's
            // list has to grow too, as ImportData reads the matches from there.
            dlg->m_PageFieldMatchArray.push_back({n, n});
        }
    } else if (dlg->m_ImportMethod == CImportDatDlg::METHOD_REPLACE) {
        fields.MergeDataFileFields(names, true, *doc, m_pUndo);
        m_FieldNames.clear();
        // The list is rebuilt from the fields that the document has after the merge, because
        // ImportData takes a match's position as the index of the field.
        for (int i = 0; i < fields.GetFieldCount(); ++i) m_FieldNames.push_back({fields.GetFieldName(i), fields.GetFieldName(i)});
        dlg->m_PageFieldMatchArray = m_FieldNames;
    }
    // Comes before the rows are read, so that an operator who declines to name a system ends the
    // import before any object is made.
    if (!LoadSideFileCRS(dlg->m_strFileName)) return false;
    if (!dlg->ImportData(&m_ReceivedObjects)) return false;
    // MatchDocumentToImport works from these bounds, so they are taken while the points are still
    // as the file has them.
    m_ImportBounds = m_ReceivedObjects.GetRealPointExtents(false);
    MatchDocumentToImport();
    // Has to follow MatchDocumentToImport, which settles the system and limits that the points are
    // converted for.
    if (!ConvertReceivedObjects()) return false;
    // An import that brings no object into the document counts as failed, and OnImport reports it.
    if (TransferObjectsToDocument() == 0) return false;
    // The limits are fitted to the objects unless they are locked, and the old ones are recorded
    // first for the undo.
    if (!doc->m_PreserveLimitsOnImport) {
        if (m_pUndo) m_pUndo->AddProjLimitsRecord(*doc);
        SetLimitsFromObjects(*doc);
    }
    return true;
}

// ---- the dialog

IMPLEMENT_DYNAMIC(CImportDatDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CImportDatDlg, CDialogEx)
ON_BN_CLICKED(IDC_IMPORT, OnImport)
ON_BN_CLICKED(IDC_CANCEL_IMPORT, OnCancel)
END_MESSAGE_MAP()

const DlgTemplate& CImportDatDlg::Template()
{
    static const DlgTemplate t{IDD,
                               u"Import Data File",
                               371,
                               280,
                               u"MS Sans Serif",
                               8,
                               {
                                   {IDC_IMPORT, DlgItemKind::DefPushButton, u"&Import", 259, 259, 50, 14},
                                   {IDC_CANCEL_IMPORT, DlgItemKind::PushButton, u"&Cancel", 314, 259, 50, 14},
                                   {IDC_GRID_FRAME, DlgItemKind::Frame, u"", 7, 7, 357, 106},
                                   {IDC_TREE_FRAME, DlgItemKind::Frame, u"", 7, 119, 357, 136},
                               }};
    return t;
}

CImportDatDlg::CImportDatDlg(const CString& path, wkslib2::IDataWorksheet* wks, CImport* import, CWnd* parent)
    : CDialogEx(Template(), parent), m_pDoc(CPlotixDoc::GetCurrent()), m_pWksDoc(wks), m_pImport(import),
      m_strFileName(path)
{
    // The import's document takes the place of the current one, so that the dialog and the command
    // work on the same project.
    if (import) m_pDoc = import->GetDocument();
}

CImportDatDlg::~CImportDatDlg() = default;

// The steps depend on each other: the sheet's limits give the columns, the document's fields give
// the match list, the tree is built from that list, and SetColumnNames then fills its combos.
BOOL CImportDatDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    Passert(m_pDoc);
    // Stays off until SetColumnNames finds a column for both X and Y.
    if (CWnd* button = GetDlgItem(IDC_IMPORT)) button->EnableWindow(FALSE);
    QWidget* dialog = GetWidget();
    CWnd* gridFrame = GetDlgItem(IDC_GRID_FRAME);
    CWnd* treeFrame = GetDlgItem(IDC_TREE_FRAME);
    if (!dialog || !gridFrame || !treeFrame) return FALSE;

    // The header counts as one of the 50 preview rows, which leaves 49 for data. The dialog is the
    // parent and so deletes the grid.
    m_pGrid = new QTableWidget(kPreviewRows - 1, 1, dialog);
    m_pGrid->setObjectName(QString::number(IDC_PREVIEW_GRID));
    m_pGrid->setGeometry(gridFrame->GetWidget()->geometry());
    m_pGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pGrid->verticalHeader()->setDefaultSectionSize(
        static_cast<int>(m_pGrid->verticalHeader()->defaultSectionSize() * kRowHeightFactor));
    m_pGrid->show();

    int firstRow = 0, firstColumn = 0;
    // The limits are the highest indices in use, so -1 stands for an empty sheet and makes
    // m_FieldCount 0 below.
    if (!m_pWksDoc || !m_pWksDoc->GetUsedLimits(firstRow, firstColumn, m_RowMax, m_ColMax)) m_RowMax = m_ColMax = -1;
    FillPreview();
    m_FieldCount = m_ColMax + 1;

    const CDataListManager& fields = m_pDoc->m_DataListMgr;
    m_PageFieldMatchArray.clear();
    // Every field of the document starts without a column. FillOptionTree makes one combo for each
    // of these entries.
    for (int k = 0; k < fields.GetFieldCount(); ++k) m_PageFieldMatchArray.push_back({fields.GetFieldName(k), CString()});

    m_pTree = new QTreeWidget(dialog);
    m_pTree->setObjectName(QString::number(IDC_OPTION_TREE));
    m_pTree->setGeometry(treeFrame->GetWidget()->geometry());
    m_pTree->setColumnCount(2);
    m_pTree->setHeaderHidden(true);
    // Keeps the tree from repainting while its items are added and filled.
    m_pTree->setUpdatesEnabled(false);
    FillOptionTree();
    SetColumnNames(m_FieldCount);
    m_pTree->setUpdatesEnabled(true);
    m_pTree->resizeColumnToContents(0);
    m_pTree->show();
    UpdateControlStates();
    return TRUE;
}

// Builds the items and notes each under its id in m_Items, where ComboOf and CheckOf find it. The
// label is in column 0 and the widget in column 1.
void CImportDatDlg::FillOptionTree()
{
    m_Items.clear();
    auto* root = new QTreeWidgetItem(m_pTree, QStringList{QStringLiteral("Import Settings")});
    auto addCombo = [this, root](int id, const QString& label, const QString& info) {
        auto* item = new QTreeWidgetItem(root, QStringList{label});
        item->setToolTip(0, info);
        auto* combo = new QComboBox(m_pTree);
        m_pTree->setItemWidget(item, 1, combo);
        // activated is sent for the operator's choice and not for setCurrentIndex, so
        // SetColumnNames can fill the combos without setting off notifications.
        QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), combo, [this, id](int) { OnOptionTreeNotify(id); });
        m_Items.emplace_back(id, item);
        return combo;
    };
    auto addCheck = [this, root](int id, const QString& label) {
        auto* item = new QTreeWidgetItem(root, QStringList{label});
        auto* check = new QCheckBox(m_pTree);
        m_pTree->setItemWidget(item, 1, check);
        // toggled is sent for a change made in code as well, which SetOptionValue relies on.
        QObject::connect(check, &QCheckBox::toggled, check, [this, id](bool) { OnOptionTreeNotify(id); });
        m_Items.emplace_back(id, item);
    };
    QComboBox* method = addCombo(ITEM_METHOD, QStringLiteral("Import Method"), QStringLiteral("Data Attribute Import Method"));
    method->addItem(QStringLiteral("Match Fields"), METHOD_MATCH);
    method->addItem(QStringLiteral("Append Fields"), METHOD_APPEND);
    method->addItem(QStringLiteral("Replace Fields"), METHOD_REPLACE);
    method->setCurrentIndex(0);
    addCheck(ITEM_HEADER, QStringLiteral("Field Name from first row"));
    addCheck(ITEM_POST_MAP, QStringLiteral("Create Post Map"));
    addCombo(ITEM_X, QStringLiteral("X Coordinate"), QString());
    addCombo(ITEM_Y, QStringLiteral("Y Coordinate"), QString());
    // Fixed when the tree is built. The match list may grow later, when fields are appended, but
    // there are no combos for the added entries.
    m_MatchComboCount = static_cast<int>(m_PageFieldMatchArray.size());
    for (int k = 0; k < m_MatchComboCount; ++k)
        addCombo(ITEM_FIRST_FIELD + k, ToQ(m_PageFieldMatchArray[static_cast<std::size_t>(k)].m_strPlotixField), QString());
    root->setExpanded(true);
}

// Gives null for an unknown id and also for an item that holds a check box, which is how
// SetOptionValue tells the two kinds apart.
QComboBox* CImportDatDlg::ComboOf(int itemId) const
{
    for (const auto& [id, item] : m_Items)
        if (id == itemId) return qobject_cast<QComboBox*>(m_pTree->itemWidget(item, 1));
    return nullptr;
}

QCheckBox* CImportDatDlg::CheckOf(int itemId) const
{
    for (const auto& [id, item] : m_Items)
        if (id == itemId) return qobject_cast<QCheckBox*>(m_pTree->itemWidget(item, 1));
    return nullptr;
}

void CImportDatDlg::FillColumnCombo(QComboBox* combo) const
{
    combo->clear();
    for (std::size_t k = 0; k < m_FieldNames.size(); ++k) combo->addItem(ToQ(m_FieldNames[k]), static_cast<int>(k));
}

int ReadWorksheetCell(const wkslib2::IDataWorksheet& wks, int row, int column, CString& text, double& number)
{
    const int type = wks.GetCellType(row, column);
    if (type == wkslib2::CELL_NUMBER)
        wks.GetCellValue(row, column, number);
    else if (type == wkslib2::CELL_TEXT)
        wks.GetCellText(row, column, text);
    return type;
}

// 14 significant digits hide the rounding noise of binary numbers: 0.1 + 0.2 is shown as 0.3.
CString FormatCellNumber(double value) { return CString(mfc::Format(u"%.14lG", value)); }

void CImportDatDlg::FillPreview()
{
    // An empty sheet still gets one column, so that the grid is not without any.
    m_pGrid->setColumnCount(std::max(m_ColMax + 1, 1));
    // only the cells the sheet holds: a sheet may be wide and nearly empty
    int j = 0, k = 0;
    // GetNextCell moves j and k to the next cell that the sheet holds. The walk ends at the last
    // used row or after 49 rows, whichever comes first.
    while (m_pWksDoc->GetNextCell(j, k) && j <= m_RowMax && j < kPreviewRows - 1) {
        // A cell beyond the last used column is not shown, and the walk goes on at the start of
        // the next row.
        if (k > m_ColMax) {
            ++j;
            k = 0;
            continue;
        }
        CString text;
        double number = 0;
        const int type = ReadWorksheetCell(*m_pWksDoc, j, k, text, number);
        if (type == wkslib2::CELL_NUMBER) text = FormatCellNumber(number);
        if (type == wkslib2::CELL_NUMBER || type == wkslib2::CELL_TEXT) m_pGrid->setItem(j, k, new QTableWidgetItem(ToQ(text)));
        // Steps past the cell just read; otherwise the walk would find the same one again.
        ++k;
    }
}

// Names the columns and refills all the combos that offer them. It runs at the start and whenever
// the header switch changes, and puts X and Y back to the first two columns.
void CImportDatDlg::SetColumnNames(int count)
{
    Passert(m_FieldCount == count);
    m_FieldNames.assign(static_cast<std::size_t>(std::max(count, 0)), CString());
    for (int k = 0; k < count; ++k) {
        m_pGrid->setColumnWidth(k, count == 1 ? kLoneColumnWidth : kColumnWidth);
        CString name;
        if (m_bFieldNamesFromFirstRow) {
            CString text;
            double number = 0;
            const int type = ReadWorksheetCell(*m_pWksDoc, 0, k, text, number);
            // A number is written in the same form as in the preview, so a year in the first row
            // gives the name "2020".
            name = type == wkslib2::CELL_NUMBER ? FormatCellNumber(number) : text;
        }
        // A header cell that is neither number nor text names the column as
        // if the switch were off.
        if (name.IsEmpty()) name.Format(u"Field%d", k + 1);
        m_pGrid->setHorizontalHeaderItem(k, new QTableWidgetItem(ToQ(name)));
        m_FieldNames[static_cast<std::size_t>(k)] = name;
    }
    // The lists have new names, so each combo is refilled and its match looked up by name.
    // findText gives -1 for a name that is gone, which leaves the combo without a choice.
    for (int k = 0; k < m_MatchComboCount; ++k) {
        QComboBox* combo = ComboOf(ITEM_FIRST_FIELD + k);
        if (!combo) continue;
        FillColumnCombo(combo);
        combo->setCurrentIndex(-1);
        const CString label = m_PageFieldMatchArray[static_cast<std::size_t>(k)].m_strPlotixField;
        for (const CDataAttImportMatch& m : m_PageFieldMatchArray)
            if (m.m_strPlotixField == label) combo->setCurrentIndex(combo->findText(ToQ(m.m_strImportField)));
    }
    QComboBox* x = ComboOf(ITEM_X);
    QComboBox* y = ComboOf(ITEM_Y);
    FillColumnCombo(x);
    FillColumnCombo(y);
    x->setCurrentIndex(-1);
    y->setCurrentIndex(-1);
    m_strXField.Empty();
    m_strYField.Empty();
    // The first column is proposed for X and the second for Y. A sheet with one column leaves Y
    // empty, and Import stays off.
    if (count > 0) {
        x->setCurrentIndex(0);
        m_strXField = m_FieldNames[0];
    }
    if (count > 1) {
        y->setCurrentIndex(1);
        m_strYField = m_FieldNames[1];
        if (CWnd* button = GetDlgItem(IDC_IMPORT)) button->EnableWindow(TRUE);
    }
}

// The one place where a changed option reaches the members that ImportData and ImportDataObjects
// read.
void CImportDatDlg::OnOptionTreeNotify(int itemId)
{
    Passert(m_pTree);
    switch (itemId) {
    case ITEM_METHOD:
        // The method was stored as the item's data, so the order of the entries in the combo does
        // not matter.
        m_ImportMethod = ComboOf(ITEM_METHOD)->currentData().toInt();
        UpdateControlStates();
        break;
    case ITEM_POST_MAP: m_bCreatePostMap = CheckOf(ITEM_POST_MAP)->isChecked(); break;
    case ITEM_X:
        m_strXField = FromQ(ComboOf(ITEM_X)->currentText());
        UpdateControlStates();
        break;
    case ITEM_Y:
        m_strYField = FromQ(ComboOf(ITEM_Y)->currentText());
        UpdateControlStates();
        break;
    case ITEM_HEADER:
        m_bFieldNamesFromFirstRow = CheckOf(ITEM_HEADER)->isChecked();
        // Off while the names are rebuilt; UpdateControlStates then decides by the new X and Y.
        if (CWnd* button = GetDlgItem(IDC_IMPORT)) button->EnableWindow(FALSE);
        SetColumnNames(m_FieldCount);
        UpdateControlStates();
        break;
    default:
        // The id gives the index of the match: 1702 is the third field, index 2.
        if (itemId >= ITEM_FIRST_FIELD && itemId < ITEM_FIRST_FIELD + m_MatchComboCount) {
            const std::size_t k = static_cast<std::size_t>(itemId - ITEM_FIRST_FIELD);
            QTreeWidgetItem* item = nullptr;
            for (const auto& [id, it] : m_Items)
                if (id == itemId) item = it;
            Passert(item);
            const CString strPlxField = FromQ(item->text(0));
            // The label in the tree and the entry in the match list must name the same field, or
            // the choice would go to another one.
            Passert(strPlxField == m_PageFieldMatchArray.at(k).m_strPlotixField);
            // The match is kept as a column name and not as an index, because ImportData compares
            // names.
            m_PageFieldMatchArray[k].m_strImportField = FromQ(ComboOf(itemId)->currentText());
        }
        break;
    }
}

// The field combos count only for METHOD_MATCH, since the other two methods make matches of their
// own in ImportDataObjects.
void CImportDatDlg::UpdateControlStates()
{
    for (int k = 0; k < m_MatchComboCount; ++k)
        if (QComboBox* combo = ComboOf(ITEM_FIRST_FIELD + k)) combo->setEnabled(m_ImportMethod == METHOD_MATCH);
    if (CWnd* button = GetDlgItem(IDC_IMPORT)) button->EnableWindow(!m_strXField.IsEmpty() && !m_strYField.IsEmpty());
}

void CImportDatDlg::OnImport()
{
    // Kept outside the branch so that an import made here is still alive when its undo step is
    // compared below.
    std::unique_ptr<CImport> own;
    CImport* import = m_pImport;
    if (!import) {
        own = std::make_unique<CImport>(m_pDoc);
        import = own.get();
    }
    bool ok;
    {
        // The inner scope ends the wait cursor before a message can be shown.
        CWaitCursor wait;
        ok = import->ImportDataObjects(m_pDoc, this);
    }
    if (ok) {
        m_pDoc->ResetViewPageSizes();
        m_pDoc->UpdateAllViews(nullptr, 0, &m_pDoc->m_DataListMgr);
        m_pDoc->SetModifiedFlag(TRUE);
        EndDialog(IDOK);
        return;
    }
    // The command undoes what the import recorded; the project is not reset.
    // A cancel needs no message.
    if (!m_bCancelled)
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, plotix_err::FmtMsg(plotix_err::MSG_NO_NUMERIC_DATA),
                                                   kIoModule, plotix_err::SourceName(__FILE__), __LINE__);
    // Only a step started by this dialog's own import is taken back, and only while it is the
    // latest one; a step of the calling command is left to that command.
    if (own && own->GetUndo() && !m_pDoc->GetUndoList().IsEmpty() && m_pDoc->GetUndoList().GetHead() == own->GetUndo())
        m_pDoc->RevertLastUndo(nullptr);
    EndDialog(IDCANCEL);
}

// Walks through the cells that the sheet holds, gathers each row into a point and field values,
// and makes a symbol for each point or one post map for all. False means cancelled or nothing
// added, and m_bCancelled tells which.
bool CImportDatDlg::ImportData(CDisplayList* list)
{
    m_bCancelled = false;
    if (!list) return false;
    // m_RowMax is an index, so a sheet of one or two rows gets single symbols even when a post map
    // was asked for.
    if (m_RowMax <= 1) m_bCreatePostMap = false;
    const std::size_t fieldCount = static_cast<std::size_t>(m_pDoc->GetFieldCount());
    std::vector<CString> values(fieldCount);
    std::vector<DPoint2> postPoints;
    std::vector<CString> postValues;
    int added = 0;
    // Is 0 for an empty sheet, and the walk then does not start.
    const int columns = std::min(m_ColMax + 1, static_cast<int>(m_FieldNames.size()));
    // Rows are read through the cells the sheet holds, which may be few in
    // a large area; the walk can be cancelled.
    CProgressGauge gauge(u"Importing data...", GAUGE_CANCELLABLE | GAUGE_TIME_ESTIMATE, 100);
    int next = 0, nextColumn = 0;  // the walk's place: the next cell to read from
    bool more = columns > 0 && m_pWksDoc->GetNextCell(next, nextColumn);
    for (int rowsRead = 1; more && next <= m_RowMax; ++rowsRead) {
        const int j = next;
        // The gauge is updated at every 256th row read. It is given the row's index and not the
        // number read, so that empty stretches count as progress.
        if ((rowsRead & 255) == 0 && !gauge.SetCount(j, m_RowMax + 1)) {
            m_bCancelled = true;
            return false;
        }
        DPoint2 point(kNoCoordinate, kNoCoordinate);
        // Takes the cells of row j and stops once the walk has moved on to a later row, which the
        // outer loop then starts from.
        for (; more && next == j; more = m_pWksDoc->GetNextCell(next, nextColumn)) {
            // The column has to be kept before nextColumn moves on, since the cell is read only
            // afterwards.
            const int k = nextColumn;
            // the cells right of the last field are not read
            if (++nextColumn >= columns) {
                nextColumn = 0;
                ++next;
            }
            // The next cell found may lie to the right of the last field. The step above has then
            // already sent the walk to the next row.
            if (k >= columns) continue;
            const CString& column = m_FieldNames[static_cast<std::size_t>(k)];
            CString text;
            double number = 0;
            const int type = ReadWorksheetCell(*m_pWksDoc, j, k, text, number);
            if (type == wkslib2::CELL_NUMBER) {
                text = FormatCellNumber(number);
                // Only number cells give coordinates. A text such as "12.5" can still become a
                // field value, but not an X or Y.
                if (IsNumericString(text)) {
                    if (column == m_strXField) point.x = number;
                    if (column == m_strYField) point.y = number;
                }
            } else if (type != wkslib2::CELL_TEXT) {
                text.Empty();
            }
            if (text.IsEmpty()) continue;
            // One column may feed several fields. Where two columns share a name, the later cell
            // of the row that is not empty wins.
            for (std::size_t f = 0; f < m_PageFieldMatchArray.size() && f < values.size(); ++f)
                if (m_PageFieldMatchArray[f].m_strImportField == column) values[f] = text;
        }
        // A row without a number for both X and Y makes no object. A first row that holds the
        // column names as text drops out this way too.
        if (point.x != kNoCoordinate && point.y != kNoCoordinate) {
            if (m_bCreatePostMap) {
                postPoints.push_back(point);
                // Without data fields the post map has no values.
                if (!values.empty()) postValues.push_back(values[0]);
            } else if (AddMarker(list, point, values)) {
                ++added;
            }
        }
        // The strings are used again for the next row. Without this, an empty cell would take over
        // the value of the row above.
        for (CString& v : values) v.Empty();
    }
    if (m_bCreatePostMap) return AddPostMap(list, postPoints, postValues);
    return added > 0;
}

// The point is still in the file's coordinates here; ImportDataObjects converts the received
// objects afterwards.
bool CImportDatDlg::AddMarker(CDisplayList* list, const DPoint2& point, const std::vector<CString>& values)
{
    auto* marker = new CDrawMarker(point, point, m_MarkerAttr, static_cast<BYTE>(m_pDoc->GetCurrentLayerId()));
    list->AddTail(marker);
    // There must be exactly one value for each attribute of the marker, which holds when the
    // document's fields were settled before the rows were read.
    Passert(values.size() == static_cast<size_t>(marker->GetAttribCount()));
    for (std::size_t i = 0; i < values.size(); ++i) marker->SetAttribute(static_cast<int>(i), values[i]);
    return true;
}

bool CImportDatDlg::AddPostMap(CDisplayList* list, const std::vector<DPoint2>& points, const std::vector<CString>& values)
{
    // No row gave both coordinates, so there is nothing to import and the caller reports a
    // failure.
    if (points.empty()) return false;
    CDrawObject* post = CreatePostMapObject(points, m_MarkerAttr, static_cast<BYTE>(m_pDoc->GetCurrentLayerId()), values,
                                            PostMapFrequency(points.size()));
    if (!post) return false;
    list->AddTail(post);
    return true;
}

// Counts the header as row 0, so row 1 is the first row of the grid. A cell that was never filled
// gives an empty text.
CString CImportDatDlg::GetPreviewText(int row, int column) const
{
    if (row == 0) {
        const QTableWidgetItem* h = m_pGrid ? m_pGrid->horizontalHeaderItem(column) : nullptr;
        return h ? FromQ(h->text()) : CString();
    }
    const QTableWidgetItem* item = m_pGrid ? m_pGrid->item(row - 1, column) : nullptr;
    return item ? FromQ(item->text()) : CString();
}

int CImportDatDlg::GetPreviewColumnWidth(int column) const { return m_pGrid ? m_pGrid->columnWidth(column) : 0; }

// The 49 data rows and the header make 50.
int CImportDatDlg::GetPreviewRowCount() const { return m_pGrid ? m_pGrid->rowCount() + 1 : 0; }

bool CImportDatDlg::IsImportEnabled() const
{
    const CWnd* button = GetDlgItem(IDC_IMPORT);
    return button && button->GetWidget() && button->GetWidget()->isEnabled();
}

void CImportDatDlg::SetOptionValue(int itemId, int value)
{
    if (QComboBox* combo = ComboOf(itemId)) {
        combo->setCurrentIndex(value);
        // setCurrentIndex does not send activated, so the change is passed on by hand. A check box
        // sends its own notice, and only when its state really changes.
        OnOptionTreeNotify(itemId);
    } else if (QCheckBox* check = CheckOf(itemId)) {
        if (check->isChecked() != (value != 0))
            check->setChecked(value != 0);  // notifies through toggled
    }
}

// Only combos are ever switched off, by UpdateControlStates, so check boxes and unknown ids give
// false.
bool CImportDatDlg::IsOptionReadOnly(int itemId) const
{
    const QComboBox* combo = ComboOf(itemId);
    return combo && !combo->isEnabled();
}
