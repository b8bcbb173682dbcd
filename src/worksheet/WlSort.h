// Sorting worksheet rows: an index array of rows ordered by up to three key
// columns (also used by the column statistics, which sort or partially sort
// one column's rows), the block sort that then exchanges whole rows, and
// the Sort command with its dialog.
#pragma once

#include "worksheet/WlDialog.h"

#include <cstdint>
#include <functional>

class CWnd;

namespace wkslib2 {

// Flags of a sort: bits 0-2 key 1, 2, 3 descending; 0x10 text without regard to case.
constexpr unsigned SORT_KEY1_DESCENDING = 0x1;
constexpr unsigned SORT_KEY2_DESCENDING = 0x2;
constexpr unsigned SORT_KEY3_DESCENDING = 0x4;
constexpr unsigned SORT_IGNORE_CASE = 0x10;

constexpr UINT IDD_SORT = 19159;
constexpr int WLN_SORTED = 10019;

// A number for which the test answers true sorts as an empty cell.
using SortExclusion = std::function<bool(double)>;

// A sortable sequence of row indexes.
class SortData {
public:
    // Thrown inside a sort to abandon it (cancelled, unreadable cell, out of memory, bad argument).
    struct SortDataException {};
    virtual ~SortData() = default;
    // Two rows: negative, 0 or positive.
    virtual int Compare(std::int32_t a, std::int32_t b) = 0;
    // Exchanges the entries at two positions of the index array.
    virtual void Swap(int a, int b) = 0;
    std::uint32_t progress = 0;
};

// Hands the sort's progress position to a progress display as it is.
class SortProgressHook : public wlProgressHook {
public:
    explicit SortProgressHook(CSafeWksLibProgress& progress) : m_progress(progress) {}
    bool Step(int n) override { return m_progress.SetStep(n); }

private:
    CSafeWksLibProgress& m_progress;
};

// Sorts the index array of n rows by the keys (-1: none); false when abandoned.
// With keys (n entries), also gives key 1's number at each position of the
// sorted index: NaN for an empty cell, a text or an excluded number.
bool SortRows(HWKS window, std::int32_t* index, int n, int key1, int key2, int key3, unsigned flags,
              wlProgressHook* hook, const SortExclusion& exclude, double* keys = nullptr);
// Puts at position k the row a full sort by one key would put there, with no
// row before it greater and none after it smaller; false when abandoned or k is outside 0..n-1.
bool SelectNthRow(HWKS window, std::int32_t* index, int n, int key, unsigned flags, int k, wlProgressHook* hook,
                  const SortExclusion& exclude);
// Sorts the rows of a block (inclusive) by exchanging them cell by cell.
bool SortBlock(HWKS window, int firstRow, int firstColumn, int lastRow, int lastColumn, int key1, int key2, int key3,
               unsigned flags);

// The Sort command's settings (kept between commands).
struct SortSettings {
    HWKS window = nullptr;
    int key1 = -1, key2 = -1, key3 = -1;
    unsigned flags = 0;
    bool labels = false;
    int firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
};
SortSettings& RememberedSortSettings();

// The choices of the Sort dialog, as its OK button takes them: key 2 equal
// to key 1, or key 3 equal to either, is refused with the control to focus;
// key 3 without key 2 moves up.
struct SortChoice {
    int selection1, selection2, selection3;  // combo selections; 0 in combos 2 and 3 is none
    bool descending[3];
    bool ignoreCase;
};
// 0 when accepted (settings updated), else the control id of the refused combo box.
int ApplySortChoice(const SortChoice& choice, SortSettings& settings);

// Runs the Sort dialog on the settings; true on OK.
bool RunSortDialog(CWnd* parent, SortSettings& settings);
// The Sort command, in its undo step.
bool SortCommand(HWKS window, CWnd* parent);

}  // namespace wkslib2
