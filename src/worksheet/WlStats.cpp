/*
 * Runs the statistics command on the selected worksheet block, from the dialog through the
 * computation to the output. StatisticsCommand fills a local StatsSettings, CStatisticsDlg edits
 * it in place, and an accepted dialog has its mask and data range kept for the next command.
 * ComputeStatsTable then writes the figures into a scratch engine window, one row per statistic
 * and one column per data column, and CopyStatsTable moves that table either into the results
 * dialog's own control or into the worksheet. wlStatisticsUndoStep wraps all this in one undo step
 * and tells it whether the worksheet was written.
 */
#include "worksheet/WlStats.h"

#include "worksheet/WlAdoDlg.h"
#include "worksheet/WlClipboard.h"
#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <mfcwnd/DialogProc.h>

#include <QListWidget>
#include <QWidget>

#include <cfloat>
#include <cmath>
#include <cwctype>
#include <memory>
#include <vector>

namespace wkslib2 {

namespace {

constexpr const char16_t* kStatsSource = u"statistics";
const char16_t* const kNullRange = u"Invalid range for null values";

// Ids need to be unique only within one dialog: 100 and 101 are the table and the Copy button of
// the results window, but group boxes in the Statistics template. The two ids of a radio pair must
// stay consecutive, because CheckRadioButton clears the whole range between them.
enum : int {
    IDC_STATS_LIST = 102,
    IDC_STATS_SAMPLE = 103,
    IDC_POPULATION = 104,
    IDC_LABELS = 105,
    IDC_IN_WINDOW = 106,
    IDC_TO_WORKSHEET = 107,
    IDC_CELL_LABEL = 108,
    IDC_CELL = 109,
    IDC_RANGE_TYPE = 110,
    IDC_LOW = 111,
    IDC_HIGH = 112,
    IDC_LOW_LABEL = 113,
    IDC_HIGH_LABEL = 114,
    IDC_RESULTS_COPY = 101,
    IDC_RESULTS_TABLE = 100,
};

const DlgTemplate& StatisticsTemplate()
{
    // Built on the first call and shared by later ones. Items with id -1 are never looked up
    // again.
    static const DlgTemplate t{
        IDD_STATISTICS,
        u"Statistics",
        330,
        226,
        u"MS Shell Dlg",
        8,
        {{-1, DlgItemKind::Text, u"&Select items to compute:", 7, 7, 200, 8},
         {IDC_STATS_LIST, DlgItemKind::Custom, u"", 7, 18, 200, 200, LBS_NOTIFY, CWLCheckList::kClassName},
         {100, DlgItemKind::GroupBox, u"&Data", 215, 7, 108, 40},
         {IDC_STATS_SAMPLE, DlgItemKind::RadioButton, u"S&ample", 222, 18, 90, 10},
         {IDC_POPULATION, DlgItemKind::RadioButton, u"&Population", 222, 31, 90, 10},
         {IDC_LABELS, DlgItemKind::CheckBox, u"&Labels in first row", 215, 52, 108, 10},
         {101, DlgItemKind::GroupBox, u"&Results", 215, 66, 108, 62},
         {IDC_IN_WINDOW, DlgItemKind::RadioButton, u"Show in a &window", 222, 77, 95, 10},
         {IDC_TO_WORKSHEET, DlgItemKind::RadioButton, u"Copy to w&orksheet", 222, 90, 95, 10},
         {IDC_CELL_LABEL, DlgItemKind::Text, u"Starting in &cell:", 222, 106, 55, 8},
         {IDC_CELL, DlgItemKind::Edit, u"", 278, 104, 38, 12},
         {-1, DlgItemKind::Text, u"Data range to include", 215, 134, 108, 8},
         {IDC_RANGE_TYPE, DlgItemKind::ComboBox, u"", 215, 145, 108, 60, CBS_DROPDOWNLIST},
         {IDC_LOW_LABEL, DlgItemKind::Text, u"Minimum:", 215, 164, 50, 8},
         {IDC_LOW, DlgItemKind::Edit, u"", 268, 162, 55, 12},
         {IDC_HIGH_LABEL, DlgItemKind::Text, u"Maximum:", 215, 180, 50, 8},
         {IDC_HIGH, DlgItemKind::Edit, u"", 268, 178, 55, 12},
         {IDOK, DlgItemKind::DefPushButton, u"OK", 215, 204, 50, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 273, 204, 50, 14}}};
    return t;
}

const DlgTemplate& ResultsTemplate()
{
    static const DlgTemplate t{IDD_STAT_RESULTS,
                               u"Statistics Results",
                               360,
                               220,
                               u"MS Shell Dlg",
                               8,
                               {{IDC_RESULTS_TABLE, DlgItemKind::Frame, u"", 7, 7, 346, 186, SS_SUNKEN},
                                {IDC_RESULTS_COPY, DlgItemKind::PushButton, u"C&opy", 249, 199, 50, 14},
                                {IDOK, DlgItemKind::DefPushButton, u"&Close", 303, 199, 50, 14}}};
    return t;
}

// The data range types of the dialog's list and their field labels.
struct RangeTypeEntry {
    // One entry per range type; its index in kRangeTypes is the type number stored as item data
    // and given to the range's Init.
    const char16_t* entry;
    const char16_t* low;
    const char16_t* high;
};
const RangeTypeEntry kRangeTypes[4] = {
    {u"Use all values", u"Minimum:", u"Maximum:"},
    {u"Use values inside the range", u"Minimum >=", u"Maximum <="},
    {u"Use values outside the range", u"Minimum <", u"Maximum >"},
    {u"Use all values except", u"Value:", u"Tolerance:"},
};

// Null when the item is absent or its widget is not a list, so callers must test the result.
QListWidget* ListOf(CWnd* dialog)
{
    CWnd* item = dialog->GetDlgItem(IDC_STATS_LIST);
    return item ? qobject_cast<QListWidget*>(item->GetWidget()) : nullptr;
}

// Both corners are inclusive. The scan stops at the first cell that holds something.
bool BlockIsEmpty(HWKS window, int r1, int c1, int r2, int c2)
{
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c)
            if (wks2::wksGetCellType(window, r, c) != wks2::WKS_CELL_EMPTY) return false;
    return true;
}

}  // namespace

// An offset from the first destination row to the last, not a row count: with five statistics and
// no labels it is 5, which spans the header row and five rows below it.
int StatsSettings::DestinationDepth() const
{
    int count = 0;
    const std::uint32_t run = RunMask();
    for (int bit = 0; bit < kStatsListCount; ++bit)
        if (run & (1u << bit)) ++count;
    return count + (labels ? 1 : 0);
}

// One instance for the whole process. StatisticsCommand reads and updates just its mask and range;
// block, labels and destination are worked out anew from the selection.
StatsSettings& RememberedStats()
{
    static StatsSettings settings;
    return settings;
}

// ---- the starting cell ----

bool ParseStartingCell(const shr::GString& text, int lastRow, int& row, int& column)
{
    const std::u16string s = text.str();
    std::size_t i = 0;
    while (i < s.size() && std::iswspace(s[i])) ++i;
    // At most nine characters are collected here, spaces between the letters included;
    // ParseColumnName decides whether they name a column.
    std::u16string letters;
    while (i < s.size() && letters.size() < 9 && (std::iswalpha(s[i]) || std::iswspace(s[i]))) letters += s[i++];
    long number = 0;
    bool digits = false;
    while (i < s.size() && std::iswspace(s[i])) ++i;
    // Stopping as soon as the number passes the last row keeps a long run of digits from
    // overflowing. With lastRow 99, "C2500" stops at 250, which is already over 100 and is refused
    // below.
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && number <= lastRow + 1L) {
        number = number * 10 + (s[i++] - u'0');
        digits = true;
    }
    int parsed = -1;
    if (!ParseColumnName(shr::GString(letters), parsed) || !digits || number < 1 || number > lastRow + 1L)
        return ReportError(kStatsSource, __LINE__, u"Invalid cell reference");
    // The typed row counts from 1, the stored one from 0. Both outputs are written only after
    // every check has passed, so a refused text leaves the previous cell in place.
    row = static_cast<int>(number) - 1;
    column = parsed;
    return true;
}

shr::GString StartingCellText(int row, int column)
{
    // Writes the row counting from 1, the form ParseStartingCell reads back: row 4 appears as 5.
    shr::GString text, number;
    number.Format(u"%d", row + 1);
    text = number;
    ColumnName(column, text);
    return text;
}

// ---- the results table ----

bool ComputeStatsTable(const StatsSettings& s, HWKS table)
{
    const std::uint32_t mask = s.RunMask();
    // A label row is left out of the data; its texts become the column headers further down.
    const int firstData = s.firstBlockRow + (s.labels ? 1 : 0);
    CalcStats stats(s.window, s.firstBlockColumn, firstData, s.lastBlockRow);
    stats.SetExclusion(s.range);
    // Row 0 is kept for the headers. Labels go down column 0 in ascending bit order, and the value
    // loop below must walk the bits in the same order to stay level with them.
    int row = 1;
    for (int bit = 0; bit < kStatsListCount; ++bit)
        if (mask & (1u << bit))
            if (!wks2::wksSetCell(table, row++, 0, shr::GString(stats.Entry(bit).label)))
                return ReportEngineError(kStatsSource, __LINE__, table);
    // A first pass adds up the work of all columns, so that one progress display can span the
    // whole run. The units are asked for after SetRange because they belong to the range currently
    // set.
    int total = 0;
    for (int j = 0; j < s.DataColumns(); ++j) {
        stats.SetRange(s.firstBlockColumn + j, firstData, s.lastBlockRow);
        total += stats.GetWorkUnits(mask);
    }
    CSafeWksLibProgress progress(u"Computing statistics", 0, 100);
    // Keeps the total at 1 or more even when no work is counted.
    progress.total = std::max(total, 1);
    RedrawSuspender suspend(table);
    StatsProgressHook hook(progress);
    stats.SetProgressHook(&hook);
    for (int j = 0; j < s.DataColumns(); ++j) {
        const int column = s.firstBlockColumn + j;
        // The counting pass left the last column set, so each column has to be selected again
        // before it is computed.
        stats.SetRange(column, firstData, s.lastBlockRow);
        const int units = stats.GetWorkUnits(mask);
        if (!stats.Compute(mask)) return false;
        // Moves the hook's base past the finished column. If the columns take 40 and 60 units, the
        // second one reports from 40 onwards.
        hook.offset += units;
        shr::GString header;
        if (s.labels) {
            // Called without a buffer to get the text length; the second call gets one more
            // element for the terminator.
            const int length = wks2::wksGetFormattedCell(s.window, s.firstBlockRow, column, nullptr, 0);
            if (length > 0) {
                std::vector<char16_t> buffer(static_cast<std::size_t>(length) + 1);
                wks2::wksGetFormattedCell(s.window, s.firstBlockRow, column, buffer.data(), length + 1);
                header = shr::GString(buffer.data());
            }
        }
        // Reached without labels, or when the label cell formats to nothing. The header is then
        // made from the column's letters.
        if (header.IsEmpty()) {
            header = u"Column ";
            shr::GString letters;
            ColumnName(column, letters);
            header += letters;
        }
        if (!wks2::wksSetCell(table, 0, j + 1, header)) return ReportEngineError(kStatsSource, __LINE__, table);
        // Counts table rows, not bits: bits outside the mask are skipped without leaving a gap.
        int r = 1;
        for (int bit = 0; bit < kStatsListCount; ++bit) {
            if (!(mask & (1u << bit))) continue;
            const StatEntry& e = stats.Entry(bit);
            // A statistic with a text is written as that text, otherwise as its number.
            const bool ok = e.text ? wks2::wksSetCell(table, r, j + 1, shr::GString(e.text))
                                   : wks2::wksSetCell(table, r, j + 1, e.value);
            if (!ok) return ReportEngineError(kStatsSource, __LINE__, table);
            ++r;
        }
    }
    return true;
}

// Places the first used cell of the table at row, column and keeps the layout from there. A table
// without used cells copies nothing and still succeeds.
bool CopyStatsTable(HWKS table, HWKS window, int row, int column)
{
    int r1 = 0, c1 = 0, r2 = -1, c2 = -1;
    if (!wks2::wksGetUsedLimits(table, r1, c1, r2, c2)) return true;
    std::vector<unsigned char> buffer;
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) {
            int type = 0;
            if (!ReadCell(table, r, c, buffer, type)) return false;
            const int tr = row + r - r1, tc = column + c - c1;
            // Empty table cells clear their target, so old contents do not show through when a
            // filled area is overwritten. The corner above the statistic labels is such a cell.
            const bool ok = type == wks2::WKS_CELL_EMPTY ? wks2::wksClearCell(window, tr, tc) : WriteCell(window, tr, tc, buffer, type);
            if (!ok) return ReportEngineError(kStatsSource, __LINE__, window);
        }
    return true;
}

// ---- the dialog ----

IMPLEMENT_DYNAMIC(CStatisticsDlg, CDialog)

BEGIN_MESSAGE_MAP(CStatisticsDlg, CDialog)
ON_BN_CLICKED(IDC_STATS_SAMPLE, ShowAvailability)
ON_BN_CLICKED(IDC_POPULATION, ShowAvailability)
ON_BN_CLICKED(IDC_IN_WINDOW, OnResults)
ON_BN_CLICKED(IDC_TO_WORKSHEET, OnResults)
ON_CBN_SELCHANGE(IDC_RANGE_TYPE, OnRangeType)
END_MESSAGE_MAP()

CStatisticsDlg::CStatisticsDlg(StatsSettings& settings, CWnd* parent) : CDialog(StatisticsTemplate(), parent), m_settings(settings)
{
    // The template's check list is a custom control created by class name, so the class has to be
    // registered before the dialog is created.
    CWLCheckList::RegisterWndClass();
}

BOOL CStatisticsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const HWND self = GetSafeHwnd();
    GroupRadioButtons(this, {IDC_STATS_SAMPLE, IDC_POPULATION});
    GroupRadioButtons(this, {IDC_IN_WINDOW, IDC_TO_WORKSHEET});
    CheckRadioButton(self, IDC_STATS_SAMPLE, IDC_POPULATION, m_settings.mask & STAT_POPULATION ? IDC_POPULATION : IDC_STATS_SAMPLE);
    // A block of two rows would keep a single data row if one were taken as labels, so the choice
    // is switched off.
    if (m_settings.lastBlockRow - m_settings.firstBlockRow + 1 < 3) {
        m_settings.labels = false;
        EnableControl(this, IDC_LABELS, false);
    }
    CheckDlgButton(self, IDC_LABELS, m_settings.labels ? 1 : 0);
    CheckRadioButton(self, IDC_IN_WINDOW, IDC_TO_WORKSHEET, m_settings.copyToWorksheet ? IDC_TO_WORKSHEET : IDC_IN_WINDOW);
    SetControlText(this, IDC_CELL, StartingCellText(m_settings.destinationRow, m_settings.destinationColumn));
    // Reads the radio buttons, so it has to follow the CheckRadioButton call that sets them.
    OnResults();
    DlgItemAs<CComboBox> types(self, IDC_RANGE_TYPE);
    // Entries go in by type number, which lets SetCurSel below take the type as a position.
    // Reading the choice back goes through the item data instead.
    for (int type = 0; type < 4; ++type) types->SetItemData(types->AddString(kRangeTypes[type].entry), type);
    // The type also indexes kRangeTypes, so it is held to 0 through 3.
    m_rangeType = std::clamp(m_settings.range.GetType(), 0, 3);
    types->SetCurSel(m_rangeType);
    if (m_rangeType != 0) {
        // The two extreme values stand for a bound that was not given; its field stays blank.
        if (m_settings.range.Low() != -DBL_MAX) SetDlgDouble(this, IDC_LOW, u"%.5g", m_settings.range.Low());
        if (m_settings.range.High() != DBL_MAX) SetDlgDouble(this, IDC_HIGH, u"%.5g", m_settings.range.High());
    }
    // The fields have just been filled, so they must not be cleared here.
    ShowRangeType(false);
    if (auto* list = dynamic_cast<CWLCheckList*>(GetDlgItem(IDC_STATS_LIST))) {
        // This object serves only to supply the descriptions; nothing is computed with it. An
        // item's position in the list equals its bit number, which ShowAvailability and OnOK rely
        // on.
        CalcStats names(m_settings.window, 0, 0, 0);
        for (int bit = 0; bit < kStatsListCount; ++bit) list->AddString(names.Entry(bit).description, (m_settings.mask >> bit) & 1);
    }
    // Must come after the list is filled, as it walks the items present.
    ShowAvailability();
    return TRUE;
}

void CStatisticsDlg::ShowAvailability()
{
    QListWidget* list = ListOf(this);
    if (!list) return;
    const bool population = IsDlgButtonChecked(GetSafeHwnd(), IDC_POPULATION) != 0;
    for (int bit = 0; bit < list->count(); ++bit) {
        QListWidgetItem* item = list->item(bit);
        const bool available = !(population && (kStatsPopulationUnavailable >> bit) & 1);
        // Only the enabled flag changes. The check mark is not touched, so switching from
        // population back to sample brings the earlier choice back into use.
        item->setFlags(available ? item->flags() | Qt::ItemIsEnabled : item->flags() & ~Qt::ItemIsEnabled);
    }
}

void CStatisticsDlg::OnResults()
{
    const bool copy = IsDlgButtonChecked(GetSafeHwnd(), IDC_TO_WORKSHEET) != 0;
    EnableControl(this, IDC_CELL_LABEL, copy);
    EnableControl(this, IDC_CELL, copy);
}

void CStatisticsDlg::ShowRangeType(bool clearFields)
{
    // Type 0 uses no bounds; its fields are disabled and the labels keep their last wording.
    const bool on = m_rangeType != 0;
    for (int id : {IDC_LOW, IDC_HIGH, IDC_LOW_LABEL, IDC_HIGH_LABEL}) EnableControl(this, id, on);
    if (m_rangeType == 1 || m_rangeType == 2 || m_rangeType == 3) {
        SetControlText(this, IDC_LOW_LABEL, kRangeTypes[m_rangeType].low);
        SetControlText(this, IDC_HIGH_LABEL, kRangeTypes[m_rangeType].high);
    }
    if (clearFields) {
        SetControlText(this, IDC_LOW, u"");
        SetControlText(this, IDC_HIGH, u"");
    }
}

void CStatisticsDlg::OnRangeType()
{
    DlgItemAs<CComboBox> types(GetSafeHwnd(), IDC_RANGE_TYPE);
    const int selected = types->GetCurSel();
    if (selected < 0) return;
    const int type = static_cast<int>(types->GetItemData(selected));
    // the value and tolerance of type 3 mean nothing to the other types, and back
    const bool clear = type == 3 || m_rangeType == 3;
    // The old type was needed to decide on clearing, and ShowRangeType reads the new one, so the
    // assignment belongs between the two. Changing from inside to outside keeps the typed bounds.
    m_rangeType = type;
    ShowRangeType(clear);
}

// True when the table may be written at the chosen cell. It needs the destination, mask and labels
// already stored in the settings, since the size of the area follows from them.
bool CStatisticsDlg::CheckDestination()
{
    StatsSettings& s = m_settings;
    const int r1 = s.destinationRow, c1 = s.destinationColumn;
    // Inclusive corners. The statistic labels take one column ahead of the data: from column 5
    // with three data columns the area runs to column 8.
    const int r2 = r1 + s.DestinationDepth(), c2 = c1 + s.DataColumns();
    if (r2 > s.lastRow || c2 > s.lastColumn)
        return ReportWarning(kStatsSource, __LINE__, u"Destination area extends beyond the edge of the worksheet");
    if (BlockIsEmpty(s.window, r1, c1, r2, c2)) return true;
    // show the block in question while asking
    int sr1 = 0, sc1 = 0, sr2 = 0, sc2 = 0, ar = 0, ac = 0;
    // Just one selection is saved and put back. With several, the worksheet's selection is left as
    // it is and the question is asked without marking the area.
    const bool single = wks2::wksGetSelectionCount(s.window) == 1;
    if (single) {
        if (!wks2::wksGetSelection(s.window, 0, sr1, sc1, sr2, sc2) || !wks2::wksGetActiveCell(s.window, ar, ac) ||
            !wks2::wksClearSelections(s.window) || !wks2::wksAddSelection(s.window, r1, c1, r2, c2) ||
            !wks2::wksSetActiveCell(s.window, r1, c1) || !wks2::wksShowActiveCell(s.window))
            return ReportEngineError(kStatsSource, __LINE__, s.window);
    }
    // The dialog is hidden while the question is open, so that it does not cover the marked cells.
    ShowWindow(SW_HIDE);
    const int answer = wlMessageBox(wlGetOwnerWindow(), u"Destination area is not blank.  Overwrite existing data?",
                                    Wl().applicationName, MB_OKCANCEL | MB_ICONEXCLAMATION, 19261);
    ShowWindow(SW_SHOW);
    if (single) {
        if (!wks2::wksClearSelections(s.window) || !wks2::wksAddSelection(s.window, sr1, sc1, sr2, sc2) ||
            !wks2::wksSetActiveCell(s.window, ar, ac))
            return ReportEngineError(kStatsSource, __LINE__, s.window);
    }
    // Cancel gives false, which makes OnOK keep the dialog open with the focus on the cell field.
    return answer == IDOK;
}

bool CStatisticsDlg::ReadDataRange()
{
    // a bound typed as no number ("nan") counts as not given
    const auto bound = [this](int id, double& value) {
        double v = 0;
        // The value is left alone on failure, so a bound not given keeps its extreme default and
        // the range stays open on that side.
        if (!ReadDlgDouble(this, id, v) || std::isnan(v)) return false;
        value = v;
        return true;
    };
    double low = -DBL_MAX, high = DBL_MAX;
    const bool hasLow = bound(IDC_LOW, low);
    const bool hasHigh = bound(IDC_HIGH, high);
    switch (m_rangeType) {
    case 1:
    case 2:
        // One bound is enough for these types.
        if (!hasLow && !hasHigh) return ReportError(kStatsSource, __LINE__, kNullRange);
        // Bounds typed in reverse are exchanged: 10 and 2 become 2 to 10.
        if (high < low) std::swap(low, high);
        break;
    case 3:
        // For this type low is the value to leave out and high its tolerance. The value is
        // required; a missing tolerance becomes a tiny positive one, and a negative one is
        // refused.
        if (!hasLow) return ReportError(kStatsSource, __LINE__, kNullRange);
        if (!hasHigh) high = 2.220446049250313e-16;
        if (high < 0) return ReportError(kStatsSource, __LINE__, u"Tolerance for value must be >= 0");
        break;
    default:
        break;
    }
    // Reached only when the bounds are acceptable, so a refused entry leaves the stored range
    // unchanged.
    m_settings.range.Init(low, high, m_rangeType);
    return true;
}

void CStatisticsDlg::OnOK()
{
    const HWND self = GetSafeHwnd();
    // These are the running command's own settings. They are changed before all checks are done,
    // but the remembered ones are not affected unless the dialog ends with OK.
    StatsSettings& s = m_settings;
    if (IsDlgButtonChecked(self, IDC_POPULATION)) s.mask |= STAT_POPULATION;
    else s.mask &= ~STAT_POPULATION;
    // Each list position is a bit of the mask; the smaller of the two counts keeps the loop within
    // both the list and the known statistics.
    if (auto* list = dynamic_cast<CWLCheckList*>(GetDlgItem(IDC_STATS_LIST)))
        for (int bit = 0; bit < std::min(list->GetCount(), kStatsListCount); ++bit) {
            if (list->GetCheck(bit)) s.mask |= 1u << bit;
            else s.mask &= ~(1u << bit);
        }
    s.copyToWorksheet = IsDlgButtonChecked(self, IDC_TO_WORKSHEET) != 0;
    // Has to be stored before CheckDestination, because DestinationDepth depends on it.
    s.labels = IsDlgButtonChecked(self, IDC_LABELS) != 0;
    const shr::GString cell = ControlText(this, IDC_CELL).Left(39);
    if (s.copyToWorksheet) {
        // The position is checked only if the text could be parsed. Either failure returns before
        // EndDialog, leaving the dialog open for another try.
        if (!ParseStartingCell(cell, s.lastRow, s.destinationRow, s.destinationColumn) || !CheckDestination()) {
            if (CWnd* box = GetDlgItem(IDC_CELL)) box->SetFocus();
            return;
        }
    }
    {
        DlgItemAs<CComboBox> types(self, IDC_RANGE_TYPE);
        // Takes the type from the combo box itself, so ReadDataRange judges the bounds by the
        // entry now selected.
        if (types->GetCurSel() >= 0) m_rangeType = static_cast<int>(types->GetItemData(types->GetCurSel()));
    }
    if (!ReadDataRange()) {
        if (CWnd* box = GetDlgItem(IDC_RANGE_TYPE)) box->SetFocus();
        return;
    }
    EndDialog(IDOK);
}

// ---- the results window ----

IMPLEMENT_DYNAMIC(CStatResultsDlg, CDialog)

BEGIN_MESSAGE_MAP(CStatResultsDlg, CDialog)
ON_BN_CLICKED(IDC_RESULTS_COPY, OnCopy)
END_MESSAGE_MAP()

CStatResultsDlg::CStatResultsDlg(HWKS table, CWnd* parent) : CDialog(ResultsTemplate(), parent), m_table(table), m_owner(parent) {}

CStatResultsDlg::~CStatResultsDlg()
{
    // Only the control made in OnInitDialog belongs to this dialog. The table handed to the
    // constructor is destroyed by the command that created it.
    if (m_control) wks2::wksDestroyWindow(m_control);
}

BOOL CStatResultsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CWnd* frame = GetDlgItem(IDC_RESULTS_TABLE);
    // The frame only marks the place for the control. Without it, or if the control cannot be
    // created, the dialog still opens and OnCopy does nothing.
    if (!frame || !frame->GetWidget()) return TRUE;
    QWidget* place = frame->GetWidget();
    m_control = wks2::wksCreateWindow(Wl().engine, place->parentWidget());
    if (!m_control) return TRUE;
    QWidget* widget = wks2::wksGetWidget(m_control);
    widget->setGeometry(place->geometry());
    widget->show();
    CopyStatsTable(m_table, m_control, 0, 0);
    // The default sizes are read before they are set to 0 below, and given explicitly to the rows
    // and columns of the table plus one spare of each.
    const int width = wks2::wksGetDefaultColumnWidth(m_control);
    const int height = wks2::wksGetDefaultRowHeight(m_control);
    int r1 = 0, c1 = 0, r2 = -1, c2 = -1;
    wks2::wksGetUsedLimits(m_control, r1, c1, r2, c2);
    for (int r = 0; r <= r2 + 1; ++r) wks2::wksSetRowHeight(m_control, r, height);
    for (int c = 0; c <= c2 + 1; ++c) wks2::wksSetColumnWidth(m_control, c, width);
    // The first column holds the statistic names and gets twice the width.
    wks2::wksSetColumnWidth(m_control, 0, 2 * width);
    // rows and columns outside the table collapse
    wks2::wksSetDefaultColumnWidth(m_control, 0);
    wks2::wksSetDefaultRowHeight(m_control, 0);
    return TRUE;
}

void CStatResultsDlg::OnCopy()
{
    if (!m_control) return;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    // A single selection is copied as it stands; with none or several, the whole used area is
    // taken.
    if (wks2::wksGetSelectionCount(m_control) == 1) wks2::wksGetSelection(m_control, 0, r1, c1, r2, c2);
    else if (!wks2::wksGetUsedLimits(m_control, r1, c1, r2, c2)) return;
    wlCopyRangeToClipboard(m_control, m_owner, r1, c1, r2, c2);
}

// ---- the command ----

bool StatisticsCommand(HWKS window, CWnd* parent, bool& written)
{
    // Set first, so that every early return reports an untouched worksheet.
    written = false;
    StatsSettings s;
    s.window = window;
    if (!GetSelectionClipped(window, s.firstBlockRow, s.firstBlockColumn, s.lastBlockRow, s.lastBlockColumn)) return false;
    // At least two rows are needed.
    if (s.lastBlockRow - s.firstBlockRow < 1 || s.lastBlockColumn < s.firstBlockColumn)
        return ReportWarning(kStatsSource, __LINE__, kNotEnoughData);
    s.mask = RememberedStats().mask;
    s.range = RememberedStats().range;
    s.labels = RowIsAllText(window, s.firstBlockRow, s.firstBlockColumn, s.lastBlockColumn);
    s.destinationRow = s.firstBlockRow;
    // Leaves one column free beside the data: a block ending in column 4 proposes column 6.
    s.destinationColumn = s.lastBlockColumn + 2;
    s.lastRow = Wl().lastRow;
    s.lastColumn = Wl().lastColumn;
    {
        CStatisticsDlg dialog(s, parent);
        if (dialog.DoModal() != IDOK) return false;
    }
    RememberedStats().mask = s.mask;
    RememberedStats().range = s.range;

    // Destroys the scratch window on each way out, exceptions included. It lives to the end of the
    // function, so it outlasts both the notification and the results dialog that use it.
    struct Table {
        HWKS window;
        ~Table() { wks2::wksDestroyWindow(window); }
        HWKS get() const { return window; }
    } table{wks2::wksCreateWindow(Wl().engine)};
    if (!table.get()) return ReportError(kStatsSource, __LINE__, kOutOfMemory);
    if (!ComputeStatsTable(s, table.get())) return false;
    // Lives on the stack, so a receiver can use the pointer only during the wlNotify call. The
    // label row is -1 when there are no labels.
    struct {
        HWKS source;
        HWKS results;
        int firstRow, firstColumn, lastRow, lastColumn;
        int labelRow;
        std::uint32_t mask;
    } run{window, table.get(), s.firstBlockRow, s.firstBlockColumn, s.lastBlockRow, s.lastBlockColumn,
          s.labels ? s.firstBlockRow : -1, s.RunMask()};
    wlNotify(window, WLN_STATISTICS, &run);
    if (!s.copyToWorksheet) {
        CStatResultsDlg results(table.get(), parent);
        // Modal, so the table is still there while the window is open. The worksheet was not
        // changed, and written stays false.
        results.DoModal();
        return true;
    }
    if (!CopyStatsTable(table.get(), window, s.destinationRow, s.destinationColumn)) return false;
    // The same corners CheckDestination tested; they serve for the new selection and for the
    // change notification.
    const int r2 = s.destinationRow + s.DestinationDepth(), c2 = s.destinationColumn + s.DataColumns();
    wks2::wksClearSelections(window);
    wks2::wksAddSelection(window, s.destinationRow, s.destinationColumn, r2, c2);
    wks2::wksSetActiveCell(window, s.destinationRow, s.destinationColumn);
    wks2::wksShowActiveCell(window);
    written = true;
    WlRange block{s.destinationRow, s.destinationColumn, r2, c2};
    wlNotify(window, WLN_CELLS_CHANGED, &block);
    return true;
}

bool wlStatisticsUndoStep(HWKS window, CWnd* parent)
{
    BeginUndoById(window, IDS_UNDO_STATISTICS);
    bool written = false;
    bool ok = false;
    try {
        ok = StatisticsCommand(window, parent, written);
    } catch (...) {
        // Closes the undo step before the exception travels on, so that BeginUndoById always has
        // its matching end.
        wks2::wksEndUndo(window, false);
        throw;
    }
    // Uses written rather than ok: showing the results in a window succeeds without changing a
    // cell.
    wks2::wksEndUndo(window, written);
    return ok;
}

}  // namespace wkslib2
