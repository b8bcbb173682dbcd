/*
 * Helpers over worksheet windows that convert text and column names, read selections and used
 * areas, carry cells through byte buffers, parse option strings and build cell regions. The
 * engine's row and column limits are inclusive, while CellRect and the regions are half-open, so
 * conversions add 1 to the last row and column. Selections become rectangles, Combine merges them
 * without overlap, and MakeRegion packs them into one malloc block that the caller must release
 * with FreeRegion or FreeRegionCopy. A first row of -1 marks whole columns and a first column of
 * -1 marks whole rows; regions hold these as a band from -1 to 0.
 */
#include "worksheet/WlUtils.h"

#include "worksheet/WlReport.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <new>


namespace wkslib2 {

QString ToQString(const shr::GString& text)
{
    // The length is passed, so the text is not scanned for a terminator.
    return QString::fromUtf16(text.GetString(), text.GetLength());
}

shr::GString FromQString(const QString& text)
{
    return shr::GString(text.toStdU16String());
}

// ---- columns, used area, selection shape ----

void ColumnName(int column, shr::GString& text)
{
    shr::GString letters;
    // Column letters have no zero digit, hence the minus 1 at each carry: 25 gives Z, 26 gives AA,
    // and 27 gives B, then 27 / 26 - 1 = 0 gives A, so AB.
    for (int c = column;; c = c / 26 - 1) {
        letters.Insert(0, static_cast<char16_t>(u'A' + c % 26));
        if (c / 26 < 1) break;
    }
    // The letters go in front of what text already holds, so a caller can put a row number there
    // first: "1" with column 4 becomes "E1".
    text = letters + text;
}

bool ParseColumnName(const shr::GString& text, int& column)
{
    // Eleven characters at most keep the 64-bit sums below from overflowing before the letter
    // count is checked.
    shr::GString s = text.Left(11);
    s.MakeUpper();
    long long sum = 0, power = 1, offset = 0;
    int letters = 0;
    for (int i = s.GetLength() - 1; i >= 0; --i) {
        const char16_t ch = s[i];
        // Other characters are skipped, not rejected, so "E1" also gives column 4. The range test
        // is needed because iswalpha may accept letters outside A to Z.
        if (!std::iswalpha(static_cast<wint_t>(ch)) || ch < u'A' || ch > u'Z') continue;
        // The offset counts all the shorter names that come before this one. For "AB", B adds 1
        // and A adds 0 * 26 to the sum, the offset is 26, and the result is 27.
        if (letters > 0) offset += power;
        sum += (ch - u'A') * power;
        power *= 26;
        ++letters;
    }
    if (letters < 1 || letters > 6) return false;
    const long long result = sum + offset;
    // On failure column keeps its old value.
    if (result < 0 || result > Wl().lastColumn) return false;
    column = static_cast<int>(result);
    return true;
}

void GetUsedExtent(HWKS window, int& firstRow, int& firstColumn, int& rowCount, int& columnCount)
{
    int r1, c1, r2, c2;
    if (!wks2::wksGetUsedLimits(window, r1, c1, r2, c2)) {
        // Without used limits all four values are zero, so callers must test the counts: a first
        // row of 0 alone does not tell an empty sheet from a used one.
        firstRow = firstColumn = rowCount = columnCount = 0;
        return;
    }
    firstRow = r1;
    firstColumn = c1;
    rowCount = r2 - r1 + 1;
    columnCount = c2 - c1 + 1;
}

bool GetUsedRect(HWKS window, CellRect& rect)
{
    int r1, c1, r2, c2;
    if (!wks2::wksGetUsedLimits(window, r1, c1, r2, c2)) return false;
    // Used rows 0 to 9 and columns 0 to 2 give {0, 0, 3, 10}; rect is left alone when there are no
    // used limits.
    rect = {c1, r1, c2 + 1, r2 + 1};
    return true;
}

int GetSelectionKind(int firstRow, int firstColumn)
{
    // The test for both must come first, since a selection of the whole sheet would also match
    // either of the next two.
    if (firstRow == -1 && firstColumn == -1) return 1;
    if (firstRow == -1) return 2;
    if (firstColumn == -1) return 3;
    return 0;
}

bool RowIsAllText(HWKS window, int row, int firstColumn, int lastColumn)
{
    // An empty cell counts as not text, while a column range with last before first gives true.
    for (int c = firstColumn; c <= lastColumn; ++c)
        if (wks2::wksGetCellType(window, row, c) != wks2::WKS_CELL_TEXT) return false;
    return true;
}

bool GetSelectionClipped(HWKS window, int& firstRow, int& firstColumn, int& lastRow, int& lastColumn)
{
    if (!GetSingleSelection(window, firstRow, firstColumn, lastRow, lastColumn)) return false;
    if (firstRow == -1) firstRow = 0;
    if (firstColumn == -1) firstColumn = 0;
    int r1, c1, r2 = 0, c2 = 0;
    wks2::wksGetUsedLimits(window, r1, c1, r2, c2);
    // Only the end is clipped. A selection that starts beyond the used area comes back with last
    // before first, for example rows 50 to 9, so callers must accept an empty range.
    lastRow = std::min(lastRow, r2);
    lastColumn = std::min(lastColumn, c2);
    return true;
}

bool ReadCell(HWKS window, int row, int column, std::vector<unsigned char>& buffer, int& type)
{
    const int size = wks2::wksGetCellSize(window, row, column);
    // The buffer only grows, so one buffer can serve a whole loop of cells. Its size may therefore
    // exceed the current cell's, and the type tells how to read it.
    if (size > 0 && buffer.size() < static_cast<std::size_t>(size)) buffer.resize(static_cast<std::size_t>(size));
    // A negative size counts as a failed read and takes the same error path as a failed
    // wksGetCell.
    type = size < 0 ? -1 : wks2::wksGetCell(window, row, column, buffer.data(), static_cast<int>(buffer.size()));
    if (type == -1) return ReportEngineError(kMiscSource, __LINE__, window);
    return true;
}

// The counterpart of ReadCell: it takes the buffer and type that ReadCell filled. Numbers are held
// as the raw bytes of a double, text as UTF-16 with a terminator.
bool WriteCell(HWKS window, int row, int column, const std::vector<unsigned char>& buffer, int type)
{
    switch (type) {
    case wks2::WKS_CELL_NUMBER: {
        double value = 0;
        if (buffer.size() < sizeof value) return false;
        std::memcpy(&value, buffer.data(), sizeof value);
        return wks2::wksSetCell(window, row, column, value);
    }
    case wks2::WKS_CELL_TEXT: {
        const auto* text = reinterpret_cast<const char16_t*>(buffer.data());
        const std::size_t length = std::char_traits<char16_t>::length(text);
        if ((length + 1) * sizeof(char16_t) > buffer.size()) return false;
        return wks2::wksSetCell(window, row, column, shr::GString(std::u16string(text, length)));
    }
    case wks2::WKS_CELL_EMPTY:
        return wks2::wksClearCell(window, row, column);
    default:
        ThrowInternal(kMiscSource, __LINE__);
    }
}

bool ScrollCellToTopLeft(HWKS window, int row, int column)
{
    int ar, ac;
    // wksShowActiveCell takes no position, so the target is made active just for the scroll and
    // the user's active cell is put back afterwards.
    if (!wks2::wksGetActiveCell(window, ar, ac) || !wks2::wksSetActiveCell(window, row, column) ||
        !wks2::wksShowActiveCell(window) || !wks2::wksSetActiveCell(window, ar, ac))
        return false;
    int r1, c1, r2, c2;
    if (!wks2::wksGetVisibleRange(window, r1, c1, r2, c2)) return false;
    // the engine's own scrolling takes the place of line-by-line scroll messages
    return true;
}

// ---- windows ----

std::vector<HWKS> GetCallerViews()
{
    // The first call, with no buffer, only asks for the count; the second fills a vector of that
    // size. A negative count gives an empty list.
    const int n = wks2::wksGetCallerViews(Wl().engine, nullptr, 0);
    std::vector<HWKS> views(static_cast<std::size_t>(std::max(0, n)));
    if (n > 0) wks2::wksGetCallerViews(Wl().engine, views.data(), n);
    return views;
}

HWKS FindWorksheetWindow(const shr::GString& fileName, const shr::GString& sheetName)
{
    for (HWKS w : GetCallerViews()) {
        shr::GString name, sheet;
        wks2::wksGetFileName(w, name);
        // Views without a file name are passed over, so an empty fileName finds nothing.
        if (name.IsEmpty() || name.CompareNoCase(fileName) != 0) continue;
        wks2::wksGetSheetName(w, sheet);
        // An empty sheetName accepts any sheet, which makes the first view of the file the result.
        if (!sheetName.IsEmpty() && sheet.CompareNoCase(sheetName) != 0) continue;
        return w;
    }
    return nullptr;
}

RedrawSuspender::RedrawSuspender(HWKS window)
{
    const int n = wks2::wksGetLinkedViews(window, nullptr, 0);
    if (n <= 0) return;
    std::vector<HWKS> windows(static_cast<std::size_t>(n));
    wks2::wksGetLinkedViews(window, windows.data(), n);
    for (HWKS w : windows) {
        // The old flag is saved for each view and the destructor puts that back rather than true,
        // so suspenders can be nested: the inner one leaves redraw off for the outer one.
        m_entries.push_back({w, wks2::wksGetRedrawFlag(w)});
        wks2::wksSetRedrawFlag(w, false);
    }
}

RedrawSuspender::~RedrawSuspender()
{
    for (const Entry& e : m_entries) wks2::wksSetRedrawFlag(e.window, e.redraw);
}

// ---- option strings ----

bool GetOption(const char16_t* options, const shr::GString& key, shr::GString& value)
{
    if (!options) return false;
    const std::u16string_view s(options);
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t eq = s.find(u'=', start);
        if (eq == std::u16string_view::npos) return false;
        // a value in double quotes (inner quotes doubled) may hold ';' and '='
        std::size_t end = eq + 1;
        // In A="x;y";B=2 the scan passes the closing quote before it looks for a semicolon, so the
        // one inside the value does not end the entry and the next name starts at B.
        if (end < s.size() && s[end] == u'"') {
            for (++end; end < s.size(); ++end)
                if (s[end] == u'"') {
                    // A doubled quote is a literal one, so the scan steps over both and stays
                    // inside the value.
                    if (end + 1 < s.size() && s[end + 1] == u'"') {
                        ++end;
                        continue;
                    }
                    ++end;
                    break;
                }
        }
        end = s.find(u';', end);
        const std::u16string_view name = s.substr(start, eq - start);
        if (static_cast<int>(name.size()) == key.GetLength() && shr::GString(name).CompareNoCase(key) == 0) {
            value = shr::GString(s.substr(eq + 1, end == std::u16string_view::npos ? std::u16string_view::npos : end - eq - 1));
            return true;
        }
        if (end == std::u16string_view::npos) return false;
        start = end + 1;
    }
    return false;
}

shr::GString QuoteOptionValue(const shr::GString& value)
{
    shr::GString quoted = value;
    // Inner quotes are doubled before the outer pair is added, so a"b becomes "a""b" and GetOption
    // can find its end.
    quoted.Replace(u"\"", u"\"\"");
    return u"\"" + quoted + u"\"";
}

shr::GString UnquoteOptionValue(const shr::GString& value)
{
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one. Values without the pair are returned as they are.
    if (value.GetLength() < 2 || value[0] != u'"' || value[value.GetLength() - 1] != u'"') return value;
    shr::GString inner = value.Mid(1, value.GetLength() - 2);
    inner.Replace(u"\"\"", u"\"");
    return inner;
}

shr::GString FilterIdOf(int format)
{
    return wks2::WksFormatToFilterID(format);
}

bool IsNumberText(const shr::GString& text)
{
    const std::string s = shr::GString(text).Trim().ToUtf8();
    if (s.empty()) return false;
    char* end = nullptr;
    std::strtod(s.c_str(), &end);
    // The whole trimmed text must be used up, so "1.5" passes and "1.5abc" does not. Whatever
    // strtod reads counts, including exponents, hexadecimal and "inf", with the decimal point of
    // the C locale.
    return end && *end == 0;
}

// ---- cell regions ----

std::size_t CellRegion::CopyTo(std::size_t capacity, void* destination) const
{
    const std::size_t size = Size();
    // A null destination asks for the size needed; a buffer that is too small returns 0 and is not
    // written.
    if (!destination) return size;
    if (capacity < size) return 0;
    std::memcpy(destination, this, size);
    return size;
}

CellRegion* MakeRegion(const std::vector<CellRect>& rects)
{
    // The header and its rectangles share one block, which lets the copy functions duplicate a
    // region with a single memcpy.
    const std::size_t size = sizeof(CellRegion) + rects.size() * sizeof(CellRect);
    auto* r = static_cast<CellRegion*>(std::malloc(size));
    if (!r) return nullptr;
    r->dwSize = 32;
    r->iType = 1;
    r->nCount = static_cast<std::uint32_t>(rects.size());
    r->nRgnSize = static_cast<std::uint32_t>(rects.size() * sizeof(CellRect));
    r->rcBound = {0, 0, 0, 0};
    if (!rects.empty()) {
        // The bound starts from the first rectangle, because starting from zeros would stretch it
        // to the origin. {2,1,4,3} and {6,0,7,2} give {2,0,7,3}.
        r->rcBound = rects.front();
        for (const CellRect& c : rects) {
            r->rcBound.left = std::min(r->rcBound.left, c.left);
            r->rcBound.top = std::min(r->rcBound.top, c.top);
            r->rcBound.right = std::max(r->rcBound.right, c.right);
            r->rcBound.bottom = std::max(r->rcBound.bottom, c.bottom);
        }
        std::copy(rects.begin(), rects.end(), r->Rects());
    }
    return r;
}

void FreeRegion(CellRegion* region)
{
    std::free(region);
}

void FreeRegionCopy(CellRegion*& region)
{
    std::free(region);
    // Clearing the caller's pointer makes a second call harmless.
    region = nullptr;
}

CellRegion* CreateCellRegion(int left, int top, int right, int bottom)
{
    // A rectangle without width or height gives a region with no rectangles, not null, so null
    // still means that memory ran out.
    if (left == right || top == bottom) return MakeRegion({});
    return MakeRegion({{left, top, right, bottom}});
}

CellRegion* DuplicateCellRegion(std::size_t size, const CellRegion* source)
{
    // size is the byte count of the whole block, header included, and source must hold at least
    // that many bytes.
    if (!source || size < sizeof(CellRegion)) return nullptr;
    auto* r = static_cast<CellRegion*>(std::malloc(size));
    if (r) std::memcpy(r, source, size);
    return r;
}

CellRegion* CopyRegionBlock(const CellRegion* region)
{
    if (!region) return nullptr;
    CellRegion* copy = DuplicateCellRegion(region->Size(), region);
    // Only a failed allocation is reported; a null region returns null without a message.
    if (!copy) ReportError(kMiscSource, __LINE__, kOutOfMemory);
    return copy;
}

namespace {

std::vector<CellRect> NonEmptyRectsOf(const CellRegion* r)
{
    std::vector<CellRect> out;
    for (std::uint32_t i = 0; i < r->nCount; ++i) {
        const CellRect& c = r->Rects()[i];
        // Empty and inverted rectangles are dropped here so that their edges add no cuts in
        // Combine.
        if (c.left < c.right && c.top < c.bottom) out.push_back(c);
    }
    return out;
}

// The union or difference of two rectangle sets, exactly: the plane is cut
// at every rectangle edge, each piece is in or out, and the pieces in are
// joined back into rectangles band by band.
std::vector<CellRect> Combine(const std::vector<CellRect>& a, const std::vector<CellRect>& b, bool unite)
{
    std::vector<std::int32_t> xs, ys;
    for (const auto* set : {&a, &b})
        for (const CellRect& r : *set) {
            xs.push_back(r.left);
            xs.push_back(r.right);
            ys.push_back(r.top);
            ys.push_back(r.bottom);
        }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    // Fewer than two different edges in either direction enclose no area.
    if (xs.size() < 2 || ys.size() < 2) return {};
    const std::size_t nx = xs.size() - 1, ny = ys.size() - 1;
    auto mark = [&](const std::vector<CellRect>& set, std::vector<char>& grid) {
        grid.assign(nx * ny, 0);
        for (const CellRect& r : set) {
            // Each edge is itself in the cut list, so lower_bound finds its exact index and a
            // rectangle covers whole grid pieces only.
            const std::size_t x0 = std::lower_bound(xs.begin(), xs.end(), r.left) - xs.begin();
            const std::size_t x1 = std::lower_bound(xs.begin(), xs.end(), r.right) - xs.begin();
            const std::size_t y0 = std::lower_bound(ys.begin(), ys.end(), r.top) - ys.begin();
            const std::size_t y1 = std::lower_bound(ys.begin(), ys.end(), r.bottom) - ys.begin();
            for (std::size_t y = y0; y < y1; ++y)
                for (std::size_t x = x0; x < x1; ++x) grid[y * nx + x] = 1;
        }
    };
    std::vector<char> ga, gb;
    mark(a, ga);
    mark(b, gb);
    std::vector<CellRect> out;
    std::vector<std::size_t> open;  // rectangles of the band above, by index in out
    for (std::size_t y = 0; y < ny; ++y) {
        std::vector<std::size_t> band;
        std::size_t x = 0;
        while (x < nx) {
            auto in = [&](std::size_t i) { return unite ? (ga[y * nx + i] || gb[y * nx + i]) : (ga[y * nx + i] && !gb[y * nx + i]); };
            if (!in(x)) {
                ++x;
                continue;
            }
            std::size_t end = x;
            while (end < nx && in(end)) ++end;
            const CellRect run{xs[x], ys[y], xs[end], ys[y + 1]};
            bool joined = false;
            // A run extends a rectangle of the band above only when left and right both match;
            // otherwise it starts a new one. Taking {1,1,2,2} from {0,0,3,3} gives the full-width
            // top band, two side pieces and the full-width bottom band, four rectangles in all.
            for (std::size_t k : open)
                if (out[k].left == run.left && out[k].right == run.right && out[k].bottom == run.top) {
                    out[k].bottom = run.bottom;
                    band.push_back(k);
                    joined = true;
                    break;
                }
            if (!joined) {
                out.push_back(run);
                band.push_back(out.size() - 1);
            }
            x = end;
        }
        open = std::move(band);
    }
    return out;
}

}  // namespace

CellRegion* CombineRegions(const CellRegion* a, const CellRegion* b, int mode)
{
    // Mode 2 is the union and mode 4 is a without b. The result is a new block and both inputs
    // stay with the caller.
    if (mode != 2 && mode != 4) ThrowInternal(kMiscSource, __LINE__);
    if (!a || !b) return nullptr;
    return MakeRegion(Combine(NonEmptyRectsOf(a), NonEmptyRectsOf(b), mode == 2));
}

// ---- regions of the selections ----

namespace {

CellRect SelectionRect(int r1, int c1, int r2, int c2, int flags)
{
    CellRect rect{c1, r1, c2 + 1, r2 + 1};
    // The last row is ignored for whole columns: columns 2 to 4 become {2, -1, 5, 0}.
    if (r1 == -1) {
        rect.top = -1;
        rect.bottom = 0;
    }
    if (c1 == -1) {
        rect.left = -1;
        rect.right = 0;
    }
    // Flag 1 widens the selection to whole rows and flag 2 to whole columns; both together give
    // the corner {-1, -1, 0, 0}, the whole sheet.
    if (flags & 1) {
        rect.left = -1;
        rect.right = 0;
    }
    if (flags & 2) {
        rect.top = -1;
        rect.bottom = 0;
    }
    return rect;
}

}  // namespace

CellRegion* GetSelectionRegion(HWKS window, int flags)
{
    std::vector<CellRect> rects;
    const int n = wks2::wksGetSelectionCount(window);
    for (int i = 0; i < n; ++i) {
        int r1, c1, r2, c2;
        if (!wks2::wksGetSelection(window, i, r1, c1, r2, c2)) return nullptr;
        rects.push_back(SelectionRect(r1, c1, r2, c2, flags));
    }
    // The union with an empty set removes overlaps between selections and joins neighbours. No
    // selection gives an empty region, while null means a selection could not be read or memory
    // ran out.
    return MakeRegion(Combine(rects, {}, true));
}

bool GetSelectionRegionCopy(CellRegion*& out, HWKS window, int flags)
{
    out = nullptr;
    // Bit 0 of flags adds the active cell, and the two bits above it become the flags of
    // GetSelectionRegion: 5 means active cell plus whole columns.
    CellRegion* region = GetSelectionRegion(window, (flags >> 1) & 3);
    if (!region) return false;
    if (flags & 1) {
        int r, c;
        if (!wks2::wksGetActiveCell(window, r, c)) {
            FreeRegion(region);
            return false;
        }
        const CellRect active = SelectionRect(r, c, r, c, (flags >> 1) & 3);
        CellRegion* cell = MakeRegion({active});
        // CombineRegions allocates a new block, so both inputs are freed whether or not it
        // succeeds.
        CellRegion* both = cell ? CombineRegions(region, cell, 2) : nullptr;
        FreeRegion(cell);
        FreeRegion(region);
        region = both;
        if (!region) return false;
    }
    out = CopyRegionBlock(region);
    FreeRegion(region);
    return out != nullptr;
}

bool GetRectRegionCopy(CellRegion*& out, int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    out = nullptr;
    // Rows 1 to 3 and columns 0 to 1 become {0, 1, 2, 4}.
    CellRegion* region = CreateCellRegion(firstColumn, firstRow, lastColumn + 1, lastRow + 1);
    if (!region) return false;
    out = CopyRegionBlock(region);
    FreeRegion(region);
    return out != nullptr;
}

bool GetSingleSelection(HWKS window, int& firstRow, int& firstColumn, int& lastRow, int& lastColumn)
{
    // Clears the window's earlier engine error before the calls that may report one.
    wks2::wksSetError(window, wks2::WKS_ERR_NONE);
    const int n = wks2::wksGetSelectionCount(window);
    if (n > 1) return ReportWarning(kMiscSource, __LINE__, kMultipleSelections);
    if (n == 1) {
        if (!wks2::wksGetSelection(window, 0, firstRow, firstColumn, lastRow, lastColumn))
            return ReportEngineError(kMiscSource, __LINE__, window);
        return true;
    }
    // With nothing selected, the active cell stands in as a selection of one cell.
    if (!wks2::wksGetActiveCell(window, firstRow, firstColumn)) return ReportEngineError(kMiscSource, __LINE__, window);
    lastRow = firstRow;
    lastColumn = firstColumn;
    return true;
}

bool GetSingleSelectionRect(HWKS window, CellRect& rect)
{
    int r1, c1, r2, c2;
    if (!GetSingleSelection(window, r1, c1, r2, c2)) return false;
    // A first row or column of -1 goes into the rectangle unchanged, and its far edge is still
    // last plus 1, unlike the narrow band that SelectionRect makes.
    rect = {c1, r1, c2 + 1, r2 + 1};
    return true;
}

bool ResolveWholeExtents(HWKS window, int& firstRow, int& firstColumn, int& lastRow, int& lastColumn)
{
    if (firstRow != -1 && firstColumn != -1) return true;
    int r1, c1, r2, c2;
    if (wks2::wksGetUsedLimits(window, r1, c1, r2, c2)) {
        // Whole columns become rows 0 to the last used row and keep their columns; whole rows are
        // treated the same way.
        if (firstRow == -1) {
            firstRow = 0;
            lastRow = r2;
        }
        if (firstColumn == -1) {
            firstColumn = 0;
            lastColumn = c2;
        }
        return true;
    }
    // On a sheet without used cells all four values are replaced by the active cell, so the
    // selected columns or rows are lost too.
    if (!wks2::wksGetActiveCell(window, firstRow, firstColumn)) return false;
    lastRow = firstRow;
    lastColumn = firstColumn;
    return true;
}

// Removes the cells that a whole row, column or sheet in the same region already covers, leaving
// its band at -1. With column 2 whole, {2,-1,3,0}, a separate {2,4,3,6} disappears. The result is
// a new block for the caller to free.
CellRegion* NormaliseFormatRegion(const CellRegion* region)
{
    if (!region) return nullptr;
    const int rows = Wl().lastRow + 1, columns = Wl().lastColumn + 1;
    std::vector<CellRect> covered;
    for (const CellRect& r : NonEmptyRectsOf(region)) {
        if (r.left == -1 && r.top == -1) {
            // Combine may have joined the corner with row or column bands next to it, as in
            // {-1,-1,0,5}. These two entries cut such bands back to the corner, and the third
            // covers all the cells.
            covered.push_back({-1, 0, 0, r.bottom});
            covered.push_back({0, -1, r.right, 0});
            covered.push_back({0, 0, columns, rows});
        } else if (r.top == -1) {
            covered.push_back({r.left, 0, r.right, rows});
        } else if (r.left == -1) {
            covered.push_back({0, r.top, columns, r.bottom});
        }
    }
    std::vector<CellRect> nonEmpty;
    for (const CellRect& c : covered)
        if (c.left < c.right && c.top < c.bottom) nonEmpty.push_back(c);
    return MakeRegion(Combine(NonEmptyRectsOf(region), nonEmpty, false));
}

}  // namespace wkslib2
