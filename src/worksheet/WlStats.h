// The worksheet's Statistics command: the dialog that picks the statistics,
// the data range and where the results go, the results table computed
// column by column with the statistics engine, the results window, and the
// copying of the table into the worksheet.
#pragma once

#include "worksheet/CalcStats.h"
#include "worksheet/WlDialog.h"

#include <mfcwnd/Dialog.h>

#include <sheetlib2/ExclusionRange.h>

#include <cstdint>

namespace wkslib2 {

constexpr UINT IDD_STATISTICS = 19160;
constexpr UINT IDD_STAT_RESULTS = 19161;
constexpr std::uint32_t kStatsInitialMask = 0x20174;
// Standard error, both confidence intervals and the K-S statistic have no population form.
constexpr std::uint32_t kStatsPopulationUnavailable = 0x207000;
// The statistics the dialog offers: bits 0 to 24.
constexpr int kStatsListCount = 25;

struct StatsSettings {
    HWKS window = nullptr;
    std::uint32_t mask = kStatsInitialMask;
    bool labels = false;
    bool copyToWorksheet = false;
    int destinationRow = 0, destinationColumn = 0;
    int lastRow = 0, lastColumn = 0;  // the worksheet's last row and column index
    int firstBlockRow = 0, firstBlockColumn = 0, lastBlockRow = 0, lastBlockColumn = 0;
    wks2::ExclusionRange range;

    int DataColumns() const { return lastBlockColumn - firstBlockColumn + 1; }
    // The mask of one run: population leaves out what it cannot compute.
    std::uint32_t RunMask() const { return mask & STAT_POPULATION ? mask & ~kStatsPopulationUnavailable : mask; }
    // Rows below the destination row that a copy covers: one per statistic, plus one with labels.
    int DestinationDepth() const;
};

// The mask and data range kept between commands.
StatsSettings& RememberedStats();

// "E1": column letters and a 1-based row; false (reported) for a cell outside the sheet.
bool ParseStartingCell(const shr::GString& text, int lastRow, int& row, int& column);
shr::GString StartingCellText(int row, int column);

// Fills the results table: names in column 0, a header row, one column per data column.
bool ComputeStatsTable(const StatsSettings& settings, HWKS table);
// Copies the used cells of the table to (row, column) of the window.
bool CopyStatsTable(HWKS table, HWKS window, int row, int column);

// Forwards the engine's progress, plus the units of the columns done, to the progress display.
class StatsProgressHook : public wlProgressHook {
public:
    explicit StatsProgressHook(CSafeWksLibProgress& progress) : m_progress(progress) {}
    bool Step(int n) override { return m_progress.SetStep(offset + n); }
    int offset = 0;

private:
    CSafeWksLibProgress& m_progress;
};

// The Statistics dialog (19160, help id 19160). The layer's smaller dialogs
// run from a plain dialog procedure with a wlDlgHandler made per message
// (StatisticsDlgHandler would be this one's); this dialog is a CDialog on
// purpose: it edits the caller's settings over its whole life (range type,
// columns, destination, sample or population) and checks them on OK against
// the worksheet, state that a per-message handler would have to carry in
// the dialog's user slot. The help id and help table are the same.
class CStatisticsDlg : public CDialog {
    DECLARE_DYNAMIC(CStatisticsDlg)
    DECLARE_MESSAGE_MAP()
public:
    CStatisticsDlg(StatsSettings& settings, CWnd* parent);
    BOOL OnInitDialog() override;
    StatsSettings& Settings() { return m_settings; }

    void OnResults();
    void OnRangeType();

protected:
    void OnOK() override;

private:
    void ShowAvailability();
    void ShowRangeType(bool clearFields);
    bool CheckDestination();
    bool ReadDataRange();
    StatsSettings& m_settings;
    int m_rangeType = 0;
};

// The statistics results (19161, help id 19161): a CDialog rather than a
// per-message StatResultsDlgHandler because it owns the results table and
// the engine control that shows it, which must live exactly as long as the
// dialog and be destroyed with it.
class CStatResultsDlg : public CDialog {
    DECLARE_DYNAMIC(CStatResultsDlg)
    DECLARE_MESSAGE_MAP()
public:
    CStatResultsDlg(HWKS table, CWnd* parent);
    ~CStatResultsDlg() override;
    BOOL OnInitDialog() override;
    HWKS Control() const { return m_control; }
    void OnCopy();

private:
    HWKS m_table;
    HWKS m_control = nullptr;
    CWnd* m_owner;
};

// The command; written is set when the results went into the worksheet.
bool StatisticsCommand(HWKS window, CWnd* parent, bool& written);
// The command in its undo step, kept only when the results were written.
bool wlStatisticsUndoStep(HWKS window, CWnd* parent);

}  // namespace wkslib2
