/*
 * Reads and writes the formats of a selected region at the four levels where the engine keeps
 * them: worksheet, row, column and cell. Reading picks one reference format and compares it with
 * the formats of the used cells, and with line or worksheet formats where a rectangle reaches past
 * the used area, collecting the differences in a mask. Writing runs the other way: a normalised
 * copy of the region is cut into rectangles and a formatter merges the request into what is there,
 * with the mask naming the properties to keep. The edit command joins both halves around a modal
 * sheet, so the mask found by the read travels with the format into the write. Regions are copies
 * that must be freed here, and the step total has to be known before the first write because
 * progress is a fraction of it.
 */
#include "worksheet/WlCellFormat.h"

#include "worksheet/WlDialog.h"
#include "worksheet/WlFormatDlg.h"
#include "worksheet/WlReport.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <vector>

namespace wkslib2 {

namespace {

constexpr const char16_t* kCellFormatSource = u"wlformat";
constexpr const char16_t* kMixedCheckTooLarge =
    u"The selection is too large to check for mixed format types. Mixed format settings may be lost.";

// Milliseconds from an arbitrary start, so just the difference of two calls has a meaning. The
// replaceable clock is looked up on each call and wins when it is set.
unsigned long long Now()
{
    if (const auto& clock = FormatCheckClock()) return clock();
    using namespace std::chrono;
    return static_cast<unsigned long long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Copies the rectangles out, so the region can be freed while the list is still in use, as
// wlSetRegionFormat does. The region must not be null.
std::vector<CellRect> RectsOf(const CellRegion* region)
{
    return std::vector<CellRect>(region->Rects(), region->Rects() + region->nCount);
}

// A row's or column's own format, else the worksheet's (which it then shows).
bool RowFormat(HWKS window, int row, wks2::WKSFORMAT& format)
{
    return wks2::wksGetRowFormat(window, row, format) || wks2::wksGetWorksheetFormat(window, format);
}

bool ColumnFormat(HWKS window, int column, wks2::WKSFORMAT& format)
{
    return wks2::wksGetColumnFormat(window, column, format) || wks2::wksGetWorksheetFormat(window, format);
}

// Compares formats with the reference, with the clock checked every 200.
class MixedCheck {
public:
    // The time limit counts from construction, so build this right before the scan. The reference
    // is copied and need not outlive the call.
    MixedCheck(const wks2::WKSFORMAT& reference) : m_reference(reference), m_start(Now()) {}
    // False when the time is up (the warning has been shown).
    bool Examine(const wks2::WKSFORMAT& format)
    {
        // Bits are only ever added: once a property has differed, later equal formats do not clear
        // it.
        mixed |= FormatDifference(m_reference, format);
        // Reading the clock per cell would be slow, so it is read at the 200th, 400th and so on.
        // The format just examined is already in the mask when the scan stops, and more than 1000
        // ms must have passed: exactly 1000 goes on.
        if (++m_count % 200 == 0 && Now() - m_start > 1000) {
            ReportWarning(kCellFormatSource, __LINE__, kMixedCheckTooLarge);
            return false;
        }
        return true;
    }
    std::uint32_t mixed = 0;

private:
    wks2::WKSFORMAT m_reference;
    unsigned long long m_start;
    long long m_count = 0;
};

// Where a rectangle of a region meets the used area.
struct Overlap {
    // True when one edge of the rectangle falls within the used span or the rectangle encloses it
    // on both sides. For columns [0, 3) against used [2, 5) the right edge 3 lies in the span,
    // giving c0 = 2 and c1 = 3. For [6, 8) no test holds, and c0 = 6, c1 = 5 make the loops run
    // zero times.
    bool columns, rows;
    int c0, c1, r0, r1;  // the common columns [c0, c1) and rows [r0, r1)
    Overlap(const CellRect& q, const CellRect& u)
        : columns((q.left >= u.left && q.left < u.right) || (q.right > u.left && q.right <= u.right) ||
                  (q.left < u.left && u.right < q.right)),
          rows((q.top >= u.top && q.top < u.bottom) || (q.bottom > u.top && q.bottom <= u.bottom) ||
               (q.top < u.top && u.bottom < q.bottom)),
          c0(std::max(q.left, u.left)), c1(std::min(q.right, u.right)), r0(std::max(q.top, u.top)),
          r1(std::min(q.bottom, u.bottom))
    {
    }
};

}  // namespace

std::function<unsigned long long()>& FormatCheckClock()
{
    // One object for the whole program, built on the first call. Callers get a reference, so
    // assigning to it changes the clock of later checks, and it starts empty.
    static std::function<unsigned long long()> clock;
    return clock;
}

std::uint32_t FormatDifference(const wks2::WKSFORMAT& a, const wks2::WKSFORMAT& b)
{
    std::uint32_t mask = 0;
    if (a.numberType != b.numberType) mask |= MIXED_TYPE;
    if (a.decimals != b.decimals) mask |= MIXED_DIGITS;
    // Just bits 0 and 1 of the flags count; differences in higher bits go unreported. With flags 1
    // and 3 the XOR is 2, so MIXED_FLAG1 is set and MIXED_THOUSANDS is not.
    if ((a.flags ^ b.flags) & 1) mask |= MIXED_THOUSANDS;
    if ((a.flags ^ b.flags) & 2) mask |= MIXED_FLAG1;
    if (a.alignment != b.alignment) mask |= MIXED_ALIGNMENT;
    if (a.background != b.background) mask |= MIXED_BACKGROUND;
    if (a.attribute != b.attribute) mask |= MIXED_ATTRIBUTE;
    return mask;
}

wks2::WKSFORMAT MergeFormat(const wks2::WKSFORMAT& request, std::uint32_t mixed, const wks2::WKSFORMAT& existing)
{
    // Starting from the request means that whatever has no mixed bit, the higher flag bits
    // included, comes from the request.
    wks2::WKSFORMAT out = request;
    if (mixed & MIXED_TYPE) out.numberType = existing.numberType;
    if (mixed & MIXED_DIGITS) out.decimals = existing.decimals;
    // The two flag bits are swapped one at a time so that each can be mixed alone. Request flags 2
    // and existing flags 1 with MIXED_THOUSANDS give (2 & ~1) | 1 = 3: bit 0 is kept from the cell
    // and bit 1 comes from the request.
    if (mixed & MIXED_THOUSANDS) out.flags = static_cast<std::uint16_t>((out.flags & ~1u) | (existing.flags & 1u));
    if (mixed & MIXED_FLAG1) out.flags = static_cast<std::uint16_t>((out.flags & ~2u) | (existing.flags & 2u));
    if (mixed & MIXED_ALIGNMENT) out.alignment = existing.alignment;
    if (mixed & MIXED_BACKGROUND) out.background = existing.background;
    if (mixed & MIXED_ATTRIBUTE) out.attribute = existing.attribute;
    return out;
}

// Works in two passes over the rectangles: the first settles where the reference is read, the
// second compares the rest with it through MixedCheck. A null region returns false without a
// report, while engine failures are reported. When the time limit ends the scan the result is
// still true, with the mask gathered so far.
bool wlGetRegionFormat(HWKS window, const CellRegion* region, wks2::WKSFORMAT& format, std::uint32_t& mixed)
{
    if (!region) return false;
    const std::vector<CellRect> rects = RectsOf(region);
    // the reference: the first block's cell, else a row, a column, the worksheet
    int level = 1, row = 0, column = 0;
    for (const CellRect& q : rects) {
        switch (GetSelectionKind(q.top, q.left)) {
        case 0:
            row = q.top;
            column = q.left;
            break;
        case 3:
            if (level < 2) {
                level = 2;
                row = q.top;
            }
            break;
        case 2:
            if (level < 3) {
                level = 3;
                column = q.left;
            }
            break;
        default:
            if (level < 4) level = 4;
            break;
        }
    }
    wks2::WKSFORMAT reference;
    // Level 1 reads a cell, 2 a row, 3 a column and 4 the worksheet. RowFormat and ColumnFormat
    // fall back to the worksheet's format, so a line without a format of its own is no failure.
    const bool read = level == 1   ? wks2::wksGetCellFormat(window, row, column, reference)
                      : level == 2 ? RowFormat(window, row, reference)
                      : level == 3 ? ColumnFormat(window, column, reference)
                                   : wks2::wksGetWorksheetFormat(window, reference);
    if (!read) return ReportEngineError(kCellFormatSource, __LINE__, window);
    // Both outputs are set before the scan, so they hold the reference and an empty mask if the
    // function leaves early.
    format = reference;
    mixed = 0;
    CellRect used{};
    // Without a used area nothing is compared, and the result is the reference with no mixed bits.
    if (!GetUsedRect(window, used)) return true;

    MixedCheck check(reference);
    bool worksheetNeeded = false;
    wks2::WKSFORMAT f;
    for (const CellRect& q : rects) {
        const Overlap o(q, used);
        // Cells are read one by one just inside the common part, which bounds the work by the used
        // area even for a whole column.
        for (int c = o.c0; c < o.c1; ++c)
            for (int r = o.r0; r < o.r1; ++r) {
                if (!wks2::wksGetCellFormat(window, r, c, f)) return ReportEngineError(kCellFormatSource, __LINE__, window);
                if (!check.Examine(f)) return mixed = check.mixed, true;
            }
        // The part above or below the used area is judged by column formats. With used rows [0,
        // 10) and a rectangle of rows [0, 1000) and columns [1, 3), the cells of rows 0 to 9 are
        // read first, then 10 < 1000 adds the formats of columns 1 and 2.
        if (o.columns && (q.top < used.top || used.bottom < q.bottom))
            for (int c = o.c0; c < o.c1; ++c) {
                if (!ColumnFormat(window, c, f)) return ReportEngineError(kCellFormatSource, __LINE__, window);
                if (!check.Examine(f)) return mixed = check.mixed, true;
            }
        // The same for the parts to the left and right of the used area, judged by the formats of
        // the common rows.
        if (o.rows && (q.left < used.left || used.right < q.right))
            for (int r = o.r0; r < o.r1; ++r) {
                if (!RowFormat(window, r, f)) return ReportEngineError(kCellFormatSource, __LINE__, window);
                if (!check.Examine(f)) return mixed = check.mixed, true;
            }
        // A rectangle that passes the used area both sideways and up or down covers a corner where
        // neither the used rows nor the used columns reach. Those cells are represented by the
        // worksheet's format, which is compared once after the loop however many rectangles need
        // it.
        if ((q.left < used.left && q.top < used.top) ||
            (used.right < q.right && (q.top < used.top || used.bottom < q.bottom)) ||
            (q.left < used.left && used.bottom < q.bottom))
            worksheetNeeded = true;
    }
    if (worksheetNeeded) {
        if (!wks2::wksGetWorksheetFormat(window, f)) return ReportEngineError(kCellFormatSource, __LINE__, window);
        // The result can be ignored because this is the last comparison.
        check.Examine(f);
    }
    mixed = check.mixed;
    return true;
}

// Writes one request into the cells, rows, columns or worksheet of a region.
class wlRegionFormatter {
public:
    // The used area is taken once, here. Steps and Apply both rely on these numbers, so the step
    // count still matches when writing formats changes the sheet.
    wlRegionFormatter(HWKS window, const wks2::WKSFORMAT& format, std::uint32_t mixed) : m_window(window), m_format(format), m_mixed(mixed)
    {
        GetUsedExtent(window, m_firstRow, m_firstColumn, m_rows, m_columns);
    }

    // Must give exactly the number of Step calls that Apply makes for the same rectangle, or the
    // progress fraction goes wrong. A line costs its used cells plus one for its own format. A
    // worksheet with 3 used columns and 10 used rows costs 3 * 11 + 1 = 34. The casts keep the
    // products in 64 bits.
    long long Steps(const CellRect& q) const
    {
        switch (GetSelectionKind(q.top, q.left)) {
        case 0: return static_cast<long long>(q.right - q.left) * (q.bottom - q.top);
        case 2: return static_cast<long long>(q.right - q.left) * (m_rows + 1);
        case 3: return static_cast<long long>(q.bottom - q.top) * (m_columns + 1);
        default: return static_cast<long long>(m_columns) * (m_rows + 1) + 1;
        }
    }

    // Called once per rectangle with the same total, the sum over the whole region: m_done keeps
    // counting from one call to the next. It stops at the first failure or when Step returns
    // false, and what was written before that stays.
    bool Apply(const CellRect& q, CSafeWksLibProgress& progress, long long total)
    {
        m_progress = &progress;
        m_total = total;
        switch (GetSelectionKind(q.top, q.left)) {
        case 0:
            for (int c = q.left; c < q.right; ++c)
                for (int r = q.top; r < q.bottom; ++r)
                    if (!SetCell(r, c) || !Step()) return false;
            return true;
        case 2:
            for (int c = q.left; c < q.right; ++c)
                if (!ApplyLine(true, c)) return false;
            return true;
        case 3:
            for (int r = q.top; r < q.bottom; ++r)
                if (!ApplyLine(false, r)) return false;
            return true;
        case 1: {
            // The worksheet's format is changed first, then the used columns one after the other,
            // each with its cells. Columns outside the used area get no write of their own.
            wks2::WKSFORMAT sheet;
            if (!wks2::wksGetWorksheetFormat(m_window, sheet) || !wks2::wksSetWorksheetFormat(m_window, Requested(sheet)))
                return ReportEngineError(kCellFormatSource, __LINE__, m_window);
            if (!Step()) return false;
            for (int c = m_firstColumn; c < m_firstColumn + m_columns; ++c)
                if (!ApplyLine(true, c)) return false;
            return true;
        }
        default: ThrowInternal(kCellFormatSource, __LINE__);
        }
    }

private:
    // With an empty mask the existing format has no say, so the request is used as it is.
    wks2::WKSFORMAT Requested(const wks2::WKSFORMAT& existing) const
    {
        return m_mixed ? MergeFormat(m_format, m_mixed, existing) : m_format;
    }
    // Counts first and reports after, so the last step gives 1. A false result makes the callers
    // stop. The division relies on wlSetRegionFormat having refused a total below 1.
    bool Step()
    {
        return m_progress->SetFraction(static_cast<double>(++m_done) / static_cast<double>(m_total));
    }
    // The cell's present format is read first because the mixed properties must be carried over
    // from it.
    bool SetCell(int r, int c)
    {
        wks2::WKSFORMAT own;
        if (!wks2::wksGetCellFormat(m_window, r, c, own) || !wks2::wksSetCellFormat(m_window, r, c, Requested(own)))
            return ReportEngineError(kCellFormatSource, __LINE__, m_window);
        return true;
    }
    // Used where the properties to keep come from a row or column format and not from the cell;
    // the result becomes the cell's own format.
    bool SetCellFrom(int r, int c, const wks2::WKSFORMAT& level)
    {
        if (!wks2::wksSetCellFormat(m_window, r, c, MergeFormat(m_format, m_mixed, level)))
            return ReportEngineError(kCellFormatSource, __LINE__, m_window);
        return true;
    }
    // A cell of a whole column or row: by the level its format comes from.
    // `other` is the level the line's own format does not cover (rows for a
    // column, columns for a row); cells from it get merged formats.
    bool ApplyLineCell(int r, int c, int other)
    {
        const int source = wks2::wksGetCellFormatSource(m_window, r, c);
        // -1 is the engine's failure and is reported; a value outside -1 to 3 is an internal error
        // and throws.
        if (source == -1) return ReportEngineError(kCellFormatSource, __LINE__, m_window);
        if (source < -1 || source > 3) ThrowInternal(kCellFormatSource, __LINE__);
        if (source == wks2::WKS_FORMAT_FROM_CELL) return SetCell(r, c);
        // With mixed properties, the values to keep here belong to the crossing row or column,
        // which the line's own format would not carry. They are read from that level and fixed in
        // the cell. With no mixed bits there is nothing to keep and the cell is not written.
        if (source == other && m_mixed) {
            wks2::WKSFORMAT level;
            const bool read = other == wks2::WKS_FORMAT_FROM_ROW ? RowFormat(m_window, r, level) : ColumnFormat(m_window, c, level);
            if (!read) return ReportEngineError(kCellFormatSource, __LINE__, m_window);
            return SetCellFrom(r, c, level);
        }
        return true;
    }
    // Every used cell of a whole column (row), then the column's (row's) own format.
    bool ApplyLine(bool column, int index)
    {
        const int first = column ? m_firstRow : m_firstColumn, count = column ? m_rows : m_columns;
        // The cells come before the line's own format, so their format sources are read while the
        // line is still unchanged.
        for (int k = first; k < first + count; ++k)
            if (!(column ? ApplyLineCell(k, index, wks2::WKS_FORMAT_FROM_ROW) : ApplyLineCell(index, k, wks2::WKS_FORMAT_FROM_COLUMN)) ||
                !Step())
                return false;
        wks2::WKSFORMAT existing;
        // A line without a format of its own takes the worksheet's as the existing one, so after
        // this it has its own format even if it had none before.
        const bool ok = column ? ColumnFormat(m_window, index, existing) && wks2::wksSetColumnFormat(m_window, index, Requested(existing))
                               : RowFormat(m_window, index, existing) && wks2::wksSetRowFormat(m_window, index, Requested(existing));
        if (!ok) return ReportEngineError(kCellFormatSource, __LINE__, m_window);
        return Step();
    }

    HWKS m_window;
    wks2::WKSFORMAT m_format;
    std::uint32_t m_mixed;
    int m_firstRow = 0, m_firstColumn = 0, m_rows = 0, m_columns = 0;
    CSafeWksLibProgress* m_progress = nullptr;
    long long m_total = 1, m_done = 0;
};

bool wlSetRegionFormat(HWKS window, const CellRegion* region, const wks2::WKSFORMAT& format, std::uint32_t mixed)
{
    if (!region) return false;
    // The writing works on a normalised copy; the caller's region stays as it is and supplies the
    // bounds for the notification below.
    CellRegion* normal = NormaliseFormatRegion(region);
    if (!normal) return false;
    const std::vector<CellRect> rects = RectsOf(normal);
    FreeRegion(normal);
    wlRegionFormatter formatter(window, format, mixed);
    long long total = 0;
    for (const CellRect& q : rects) total += formatter.Steps(q);
    // Apply divides by this total, so an empty plan must not get through.
    if (total < 1) ThrowInternal(kCellFormatSource, __LINE__);
    bool ok = true;
    {
        // Both objects live to the end of this block, so the notification goes out while they
        // still exist.
        RedrawSuspender suspend(window);
        CSafeWksLibProgress progress(u"Setting region cell formats", 0, 100);
        // The total is 64-bit but this field is an int, so a larger count is cut to INT_MAX. The
        // fractions use the uncut total.
        progress.total = static_cast<int>(std::min<long long>(total, INT_MAX));
        for (const CellRect& q : rects)
            if (!formatter.Apply(q, progress, total)) ok = false;
        const CellRect& b = region->rcBound;
        // Region bounds exclude their last row and column, a WlRange includes them: columns [2, 5)
        // become 2 to 4. The notification is sent after a partial failure too, since some cells
        // may have changed.
        WlRange range{b.top, b.left, b.bottom - 1, b.right - 1};
        wlNotify(window, WLN_FORMATS_SET, &range);
    }
    return ok;
}

bool wlGetRangeFormat(HWKS window, int firstRow, int firstColumn, int lastRow, int lastColumn, wks2::WKSFORMAT& format,
                      std::uint32_t& mixed)
{
    // The range is wrapped in a temporary region that is freed whether or not the read succeeds.
    CellRegion* region = nullptr;
    if (!GetRectRegionCopy(region, firstRow, firstColumn, lastRow, lastColumn)) return ReportError(kCellFormatSource, __LINE__, kOutOfMemory);
    const bool ok = wlGetRegionFormat(window, region, format, mixed);
    FreeRegionCopy(region);
    return ok;
}

bool wlSetRangeFormat(HWKS window, int firstRow, int firstColumn, int lastRow, int lastColumn,
                      const wks2::WKSFORMAT& format, std::uint32_t mixed)
{
    CellRegion* region = nullptr;
    if (!GetRectRegionCopy(region, firstRow, firstColumn, lastRow, lastColumn))
        return ReportError(kCellFormatSource, __LINE__, u"Can't get region data");
    const bool ok = wlSetRegionFormat(window, region, format, mixed);
    FreeRegionCopy(region);
    // This comes on top of what the inner call has reported, and a write stopped through its
    // progress ends here as well.
    if (!ok) ReportError(kCellFormatSource, __LINE__, u"Can't set cell formats");
    return ok;
}

// The caller owns the returned window and must destroy it. A cell that holds neither a number nor
// text gives a sample with the formats alone, which is not an error.
HWKS CreateFormatSample(HWKS window)
{
    int row = 0, column = 0;
    wks2::WKSFORMAT format;
    if (!wks2::wksGetActiveCell(window, row, column) || !wks2::wksGetCellFormat(window, row, column, format)) return nullptr;
    HWKS sample = wks2::wksCreateWindow(Wl().engine);
    if (!sample) return nullptr;
    bool ok = wks2::wksSetCellFormat(sample, 0, 0, format) && wks2::wksSetCellFormat(sample, 0, 1, format);
    const int type = wks2::wksGetCellType(window, row, column);
    if (ok && type == wks2::WKS_CELL_NUMBER) {
        double value = 0;
        // The read must return the expected type again, or the sample is given up.
        ok = wks2::wksGetCell(window, row, column, &value, sizeof value) == wks2::WKS_CELL_NUMBER &&
             wks2::wksSetCell(sample, 0, 0, value);
    } else if (ok && type == wks2::WKS_CELL_TEXT) {
        shr::GString text;
        // Long text is cut to its first 200 characters.
        ok = wks2::wksGetCell(window, row, column, text) == wks2::WKS_CELL_TEXT && wks2::wksSetCell(sample, 0, 0, text.Left(200));
    }
    if (!ok) {
        wks2::wksDestroyWindow(sample);
        return nullptr;
    }
    return sample;
}

// The selection is copied before the sheet opens, and the same region is read, written and named
// in the record. False covers a failed read, a sheet that was not confirmed and a write that did
// not fully succeed.
bool wlEditRegionFormat(HWKS window, CWnd* owner)
{
    CellRegion* region = nullptr;
    if (!GetSelectionRegionCopy(region, window, 1) || !region) return false;
    wks2::WKSFORMAT format;
    std::uint32_t mixed = 0;
    bool ok = wlGetRegionFormat(window, region, format, mixed);
    if (ok) {
        HWKS sample = CreateFormatSample(window);
        const bool confirmed = wlFormatCellsSheet(owner, format, mixed, sample);
        // The sample is needed just while the sheet is open and goes before the write starts.
        wks2::wksDestroyWindow(sample);
        ok = confirmed && wlSetRegionFormat(window, region, format, mixed);
        if (ok) {
            // The record points at this function's own region and format, which are gone after it
            // returns. A receiver that wants to keep them must copy them during the notification.
            WlCellFormatRecord record{region, &format, mixed};
            wlNotify(window, WLN_CELL_FORMAT, &record);
        }
    }
    FreeRegionCopy(region);
    return ok;
}

bool wlCellFormatCommand(HWKS window, CWnd* owner)
{
    return InUndoStep(window, IDS_UNDO_CELL_FORMAT, [&] { return wlEditRegionFormat(window, owner); });
}

}  // namespace wkslib2
