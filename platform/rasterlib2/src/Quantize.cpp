// Colour reduction (median cut, GDAL's dithered median cut, popularity) and
// the copy of a bitmap into another colour format.
#include "rasterlib2/Bitmap.h"

#include <commonlib/IProgress.h>

#include <gdal.h>
#include <gdal_alg.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace pxm {

namespace {

// Reduces a bitmap's colours to a palette of at most 256 entries, and builds the colour table
// needed when a bitmap is copied into an indexed format. Pixels are read a row at a time as blue,
// green, red and alpha bytes and gathered into counts by colour, sums by cell, or planes for GDAL.
// From these come a palette and a map from colour or pixel to palette entry; a second pass over
// the rows then writes the new colours back. The map fits only the pixels it was built from, so
// the bitmap must not change between the two passes.
constexpr std::uint32_t kCube = 1u << 24;

// Puts red in the top byte of the 24 bits and leaves alpha out, so pixels that differ only in
// alpha share a key: red 1, green 2, blue 3 gives 0x010203. The key is always below kCube, so it
// can index the counts directly.
std::uint32_t RgbKey(const BYTE* bgra) { return (std::uint32_t(bgra[2]) << 16) | (std::uint32_t(bgra[1]) << 8) | bgra[0]; }
// Channel 0 is red, 1 green and 2 blue: the shift is 16, 8 or 0, which undoes RgbKey.
int Channel(std::uint32_t key, int c) { return static_cast<int>((key >> (16 - 8 * c)) & 0xFF); }

// The counts come from calloc, so they must go back through free; the default deleter would call
// delete[].
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Counts = std::unique_ptr<std::uint32_t[], FreeDeleter>;

void Report(shr::IProgress* progress, double done)
{
    if (progress) progress->ProgressProportion(done);
}

// A count for each 24-bit colour of the image (zeroed pages cost nothing
// until touched); null when the memory cannot be had.
Counts CountColors(const GBitmap& bm, shr::IProgress* progress)
{
    // Four bytes for each of the 16777216 keys make 64 MiB. calloc answers a failure with null
    // instead of throwing, so callers have to test the pointer.
    Counts counts(static_cast<std::uint32_t*>(std::calloc(kCube, sizeof(std::uint32_t))));
    if (!counts) return counts;
    const int w = bm.GetWidth(), h = bm.GetHeight();
    std::vector<BYTE> line(static_cast<std::size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        bm.ReadBGRA(y, 0, w, line.data());
        const BYTE* p = line.data();
        for (int x = 0; x < w; ++x, p += 4) ++counts[RgbKey(p)];
        // Reports once every 256 rows, so an image of fewer rows reports nothing here. Counting
        // fills the first 0.3 of the scale: row 511 of 1024 reports about 0.15.
        if ((y & 255) == 255) Report(progress, 0.3 * y / h);
    }
    return counts;
}

struct ColorCount {
    std::uint32_t key;
    std::uint32_t count;
};

// A half-open range of the shared colour list, with the pixels it stands for and its tight bounds
// in each channel. The boxes divide the list between them without overlap, so colours may be
// reordered only within one box.
struct Box {
    std::size_t begin, end;
    std::uint64_t pixels;
    int lo[3], hi[3];
    int Extent(int c) const { return hi[c] - lo[c]; }
    int LongestChannel() const
    {
        int best = 0;
        // The strict comparison lets the earlier channel win a tie: red before green, green before
        // blue.
        for (int c = 1; c < 3; ++c)
            if (Extent(c) > Extent(best)) best = c;
        return best;
    }
};

Box MakeBox(const std::vector<ColorCount>& colors, std::size_t begin, std::size_t end)
{
    // The bounds start inside out, lo at 255 and hi at 0, so that the first colour sets both.
    Box b{begin, end, 0, {255, 255, 255}, {0, 0, 0}};
    for (std::size_t i = begin; i < end; ++i) {
        b.pixels += colors[i].count;
        for (int c = 0; c < 3; ++c) {
            const int v = Channel(colors[i].key, c);
            b.lo[c] = std::min(b.lo[c], v);
            b.hi[c] = std::max(b.hi[c], v);
        }
    }
    return b;
}

// Splits the colours into at most `count` boxes: each time the box with the
// most pixels among those holding more than one colour is cut across its
// longest channel at the pixels' median.
std::vector<Box> MedianCut(std::vector<ColorCount>& colors, int count)
{
    std::vector<Box> boxes;
    if (colors.empty()) return boxes;
    boxes.push_back(MakeBox(colors, 0, colors.size()));
    while (static_cast<int>(boxes.size()) < count) {
        int pick = -1;
        for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
            const Box& b = boxes[static_cast<std::size_t>(i)];
            if (b.end - b.begin < 2) continue;
            if (pick < 0 || b.pixels > boxes[static_cast<std::size_t>(pick)].pixels) pick = i;
        }
        // Every box is down to one colour, so the palette ends up smaller than asked for: 5
        // colours give 5 boxes even when `count` is 16.
        if (pick < 0) break;
        // This has to be a copy: its slot is overwritten below, and push_back may move the
        // vector's storage.
        const Box b = boxes[static_cast<std::size_t>(pick)];
        // The box holds at least two different keys, so its longest channel has lo below hi. The
        // cut relies on this to leave colours on both sides.
        const int c = b.LongestChannel();
        std::array<std::uint64_t, 256> hist{};
        for (std::size_t i = b.begin; i < b.end; ++i) hist[static_cast<std::size_t>(Channel(colors[i].key, c))] += colors[i].count;
        // The cut climbs from the low end until half the pixels lie at or below it, but stops
        // short of hi. With 5, 1 and 4 pixels at values 10, 20 and 30 it stays at 10, since 5 * 2
        // is not below 10. With 1, 1 and 8 pixels it climbs to 29, which leaves value 30 alone in
        // the upper box.
        int cut = b.lo[c];
        std::uint64_t below = hist[static_cast<std::size_t>(cut)];
        while (below * 2 < b.pixels && cut + 1 < b.hi[c]) below += hist[static_cast<std::size_t>(++cut)];
        if (cut >= b.hi[c]) cut = b.hi[c] - 1;
        // Only this box's range is reordered, so the ranges of the other boxes stay valid. A
        // colour at lo passes the test and one at hi fails it, so neither part is empty.
        const auto mid = std::partition(colors.begin() + static_cast<std::ptrdiff_t>(b.begin),
                                        colors.begin() + static_cast<std::ptrdiff_t>(b.end),
                                        [&](const ColorCount& cc) { return Channel(cc.key, c) <= cut; });
        const std::size_t m = static_cast<std::size_t>(mid - colors.begin());
        // The bounds are taken afresh from the colours of each half. With the parent's bounds a
        // box could show an extent that its colours do not have, and a later cut could leave one
        // side empty.
        boxes[static_cast<std::size_t>(pick)] = MakeBox(colors, b.begin, m);
        boxes.push_back(MakeBox(colors, m, b.end));
    }
    return boxes;
}

// Weights each colour by its pixels and adds half the divisor to round to the nearest value: three
// pixels of red 10 and one of red 20 sum to 50, and (50 + 2) / 4 gives 13.
RGBQUAD MeanColor(const std::vector<ColorCount>& colors, const Box& b)
{
    std::uint64_t sum[3] = {0, 0, 0};
    for (std::size_t i = b.begin; i < b.end; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += std::uint64_t(Channel(colors[i].key, c)) * colors[i].count;
    const std::uint64_t n = std::max<std::uint64_t>(b.pixels, 1);
    RGBQUAD q{};
    q.rgbRed = static_cast<BYTE>((sum[0] + n / 2) / n);
    q.rgbGreen = static_cast<BYTE>((sum[1] + n / 2) / n);
    q.rgbBlue = static_cast<BYTE>((sum[2] + n / 2) / n);
    return q;
}

// Median cut over the counted colours: the palette, and in `counts` each
// colour's palette index in place of its count.
std::vector<RGBQUAD> MedianCutPalette(std::uint32_t* counts, int count)
{
    std::vector<ColorCount> colors;
    // The list has to be complete before `counts` is overwritten below. Keys are taken in rising
    // order, so the palette does not depend on where the colours lie in the image.
    for (std::uint32_t k = 0; k < kCube; ++k)
        if (counts[k]) colors.push_back({k, counts[k]});
    std::vector<Box> boxes = MedianCut(colors, count);
    std::vector<RGBQUAD> palette;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        palette.push_back(MeanColor(colors, boxes[i]));
        // The counts are already copied into `colors`, so the same array can serve as the lookup
        // table without a second large allocation. A colour that never occurred keeps its 0.
        for (std::size_t j = boxes[i].begin; j < boxes[i].end; ++j) counts[colors[j].key] = static_cast<std::uint32_t>(i);
    }
    return palette;
}

int NearestEntry(const std::vector<RGBQUAD>& palette, int r, int g, int b)
{
    // A squared distance is at most 3 * 255 * 255 = 195075, so the first entry always beats the
    // starting value. Ties go to the lowest index, and an empty palette gives 0.
    int best = 0, bestD = 1 << 30;
    for (int i = 0; i < static_cast<int>(palette.size()); ++i) {
        const RGBQUAD& q = palette[static_cast<std::size_t>(i)];
        const int dr = q.rgbRed - r, dg = q.rgbGreen - g, db = q.rgbBlue - b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// Popularity: the mean colours of the most crowded cells of the colour cube
// cut to 5 bits a channel; `cellIndex` receives each cell's nearest entry.
std::vector<RGBQUAD> PopularityPalette(const GBitmap& bm, int count, std::vector<int>& cellIndex,
                                       shr::IProgress* progress)
{
    constexpr int kCells = 1 << 15;
    std::vector<std::uint64_t> n(kCells), sum(static_cast<std::size_t>(kCells) * 3);
    const int w = bm.GetWidth(), h = bm.GetHeight();
    std::vector<BYTE> line(static_cast<std::size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        bm.ReadBGRA(y, 0, w, line.data());
        const BYTE* p = line.data();
        for (int x = 0; x < w; ++x, p += 4) {
            // Drops the low three bits of each channel: red 200, green 50, blue 90 become 25, 6
            // and 11, so the cell is 25 * 1024 + 6 * 32 + 11 = 25803. QuantizeColors repeats this
            // formula in its lookup, and the two must stay the same.
            const int cell = ((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3);
            ++n[static_cast<std::size_t>(cell)];
            sum[3 * static_cast<std::size_t>(cell)] += p[2];
            sum[3 * static_cast<std::size_t>(cell) + 1] += p[1];
            sum[3 * static_cast<std::size_t>(cell) + 2] += p[0];
        }
        if ((y & 255) == 255) Report(progress, 0.3 * y / h);
    }
    std::vector<int> cells;
    for (int c = 0; c < kCells; ++c)
        if (n[static_cast<std::size_t>(c)]) cells.push_back(c);
    const std::size_t keep = std::min<std::size_t>(cells.size(), static_cast<std::size_t>(count));
    // Only the first `keep` cells need to be in order. Equal counts fall back on the lower cell
    // number, which makes the choice repeatable.
    std::partial_sort(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(keep), cells.end(), [&](int a, int b) {
        return n[static_cast<std::size_t>(a)] != n[static_cast<std::size_t>(b)] ? n[static_cast<std::size_t>(a)] > n[static_cast<std::size_t>(b)] : a < b;
    });
    // The sums hold full 8-bit values, so the mean is finer than the cell's 5 bits. The divisor is
    // the cell's count, so this may be called only for cells that hold pixels.
    auto mean = [&](int c, int k) {
        const std::uint64_t m = n[static_cast<std::size_t>(c)];
        return static_cast<int>((sum[3 * static_cast<std::size_t>(c) + static_cast<std::size_t>(k)] + m / 2) / m);
    };
    std::vector<RGBQUAD> palette;
    for (std::size_t i = 0; i < keep; ++i) {
        RGBQUAD q{};
        q.rgbRed = static_cast<BYTE>(mean(cells[i], 0));
        q.rgbGreen = static_cast<BYTE>(mean(cells[i], 1));
        q.rgbBlue = static_cast<BYTE>(mean(cells[i], 2));
        palette.push_back(q);
    }
    // Cells without pixels stay at 0. A kept cell maps to the entry made from it, and the rest
    // take the entry nearest to their own mean.
    cellIndex.assign(kCells, 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int c = cells[i];
        cellIndex[static_cast<std::size_t>(c)] =
            i < keep ? static_cast<int>(i) : NearestEntry(palette, mean(c, 0), mean(c, 1), mean(c, 2));
    }
    return palette;
}

// GDAL's median cut and dithering over planes of red, green and blue;
// `index` receives each pixel's palette entry. False when GDAL fails.
bool GdalMedianCut(const GBitmap& bm, int count, std::vector<RGBQUAD>& palette, std::vector<BYTE>& index)
{
    static std::once_flag registered;
    // Drivers must be registered before one can be looked up by name; call_once also covers
    // several threads arriving here first.
    std::call_once(registered, [] { GDALAllRegister(); });
    GDALDriverH mem = GDALGetDriverByName("MEM");
    if (!mem) return false;
    const int w = bm.GetWidth(), h = bm.GetHeight();
    const std::size_t plane = static_cast<std::size_t>(w) * h;
    // One block holds the red, green and blue planes in turn: for a 4 x 2 image green starts at 8
    // and blue at 16.
    std::vector<BYTE> planes(plane * 3);
    index.assign(plane, 0);
    std::vector<BYTE> line(static_cast<std::size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        bm.ReadBGRA(y, 0, w, line.data());
        const std::size_t row = static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            planes[row + x] = line[4 * static_cast<std::size_t>(x) + 2];
            planes[plane + row + x] = line[4 * static_cast<std::size_t>(x) + 1];
            planes[2 * plane + row + x] = line[4 * static_cast<std::size_t>(x)];
        }
    }
    GDALDatasetH ds = GDALCreate(mem, "", w, h, 0, GDT_Byte, nullptr);
    if (!ds) return false;
    BYTE* buffers[4] = {planes.data(), planes.data() + plane, planes.data() + 2 * plane, index.data()};
    // The MEM driver works directly on the memory whose address it gets as text and does not take
    // ownership. `planes` and `index` must therefore be neither resized nor released before
    // GDALClose.
    for (BYTE* buffer : buffers) {
        char option[64];
        std::snprintf(option, sizeof option, "DATAPOINTER=%p", static_cast<void*>(buffer));
        char* options[] = {option, nullptr};
        if (GDALAddBand(ds, GDT_Byte, options) != CE_None) {
            GDALClose(ds);
            return false;
        }
    }
    GDALRasterBandH r = GDALGetRasterBand(ds, 1), g = GDALGetRasterBand(ds, 2), b = GDALGetRasterBand(ds, 3),
                    target = GDALGetRasterBand(ds, 4);
    GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
    // Dithering reads the table that the median cut fills, so the order is fixed, and a failed
    // first step skips the second. The dithered entries land in `index` through band 4.
    bool ok = GDALComputeMedianCutPCT(r, g, b, nullptr, count, table, nullptr, nullptr) == CE_None &&
              GDALDitherRGB2PCT(r, g, b, target, table, nullptr, nullptr) == CE_None;
    if (ok) {
        palette.clear();
        for (int i = 0; i < GDALGetColorEntryCount(table); ++i) {
            const GDALColorEntry* e = GDALGetColorEntry(table, i);
            RGBQUAD q{};
            q.rgbRed = static_cast<BYTE>(e->c1);
            q.rgbGreen = static_cast<BYTE>(e->c2);
            q.rgbBlue = static_cast<BYTE>(e->c3);
            palette.push_back(q);
        }
    }
    // Success and failure both pass here, so the table and the dataset are released either way;
    // the entries have been copied out by now.
    GDALDestroyColorTable(table);
    GDALClose(ds);
    return ok && !palette.empty();
}

ColorTableItem ItemOf(const RGBQUAD& q, BYTE alpha) { return ColorTableItem{q.rgbBlue, q.rgbGreen, q.rgbRed, alpha}; }

}  // namespace

bool GBitmap::QuantizeColors(int method, int count, std::vector<RGBQUAD>& palette, shr::IProgress* progress)
{
    // Refuses bad arguments before any work is done. The upper limit of 256 also keeps each
    // dithered entry number within a byte.
    if (!IsValid() || method < 1 || method > 3 || count < 2 || count > 256) return false;
    const int w = m_width, h = m_height;
    const bool indexed = IsIndexedFormat(m_cf);
    std::vector<BYTE> line(static_cast<std::size_t>(w) * 4);
    try {
        // Each pixel's new colour comes from one of these.
        Counts lut;                // method 2: palette entry of each 24-bit colour
        std::vector<int> cells;    // method 3: palette entry of each 5-bit cell
        std::vector<BYTE> dithered;  // method 1: palette entry of each pixel
        std::vector<RGBQUAD> pal;
        if (method == 1) {
            if (!GdalMedianCut(*this, count, pal, dithered)) return false;
        } else if (method == 2) {
            lut = CountColors(*this, progress);
            if (!lut) return false;
            pal = MedianCutPalette(lut.get(), count);
        } else {
            pal = PopularityPalette(*this, count, cells, progress);
        }
        Report(progress, 0.6);
        // Takes a colour as blue, green, red bytes. The nearest-entry search serves method 1 for
        // the items of a colour table only; its pixels use the dithered entries, which depend on
        // position as well as colour.
        auto entryOf = [&](const BYTE* p) {
            if (method == 2) return static_cast<int>(lut[RgbKey(p)]);
            if (method == 3) return cells[static_cast<std::size_t>(((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3))];
            return NearestEntry(pal, p[2], p[1], p[0]);
        };
        if (indexed) {
            // The table's colours are reduced; the pixels keep their entries.
            for (ColorTableItem& item : m_table) {
                const BYTE p[4] = {item.blue, item.green, item.red, item.alpha};
                item = ItemOf(pal[static_cast<std::size_t>(entryOf(p))], item.alpha);
            }
        } else {
            for (int y = 0; y < h; ++y) {
                ReadBGRA(y, 0, w, line.data());
                BYTE* p = line.data();
                const BYTE* d = method == 1 ? dithered.data() + static_cast<std::size_t>(y) * w : nullptr;
                for (int x = 0; x < w; ++x, p += 4) {
                    // Only the three colour bytes are replaced, so the alpha that was read goes
                    // back with the row.
                    const RGBQUAD& q = pal[static_cast<std::size_t>(d ? d[x] : entryOf(p))];
                    p[0] = q.rgbBlue;
                    p[1] = q.rgbGreen;
                    p[2] = q.rgbRed;
                }
                WriteBGRA(y, 0, w, line.data());
                if ((y & 255) == 255) Report(progress, 0.6 + 0.4 * y / h);
            }
        }
        // The caller's palette is replaced only after the last row; the early returns above leave
        // it as it was.
        palette = std::move(pal);
    } catch (const std::bad_alloc&) {
        return false;
    }
    PixelsChanged();
    Report(progress, 1.0);
    return true;
}

bool GCachedBitmap::Create(int cf, const GBitmap& src, shr::IProgress* progress)
{
    if (!IsValidColorFormat(cf) || !src.IsValid()) return false;
    // The table and the conversion are worked out on a copy, and this bitmap is changed only after
    // ConvertTo has succeeded.
    GCachedBitmap tmp;
    if (!tmp.CopyFrom(src)) return false;
    if (IsIndexedFormat(cf) && !(IsIndexedFormat(src.GetColorFormat()) &&
                                 src.GetNumColorTableItems() <= MaxColorTableItems(cf))) {
        // The table: the image's own colours when they fit, else their median cut.
        const int max = MaxColorTableItems(cf);
        Counts counts = CountColors(src, progress);
        if (!counts) return false;
        std::vector<ColorTableItem> table;
        // The scan ends once the table holds one colour more than `max`, which is enough to show
        // that the colours do not fit: with a `max` of 16 the 17th colour stops it.
        for (std::uint32_t k = 0; k < kCube && static_cast<int>(table.size()) <= max; ++k)
            if (counts[k]) table.push_back({BYTE(k & 0xFF), BYTE((k >> 8) & 0xFF), BYTE(k >> 16), 255});
        if (static_cast<int>(table.size()) > max) {
            // The colours gathered so far are just those with the lowest keys, so they are dropped
            // in favour of a palette made from all the counts.
            table.clear();
            for (const RGBQUAD& q : MedianCutPalette(counts.get(), max)) table.push_back(ItemOf(q, 255));
        }
        tmp.FillColorTable(table.data(), static_cast<int>(table.size()));
    }
    Report(progress, 0.7);
    if (!tmp.ConvertTo(cf)) return false;
    ChangeFrom(tmp);
    Report(progress, 1.0);
    return true;
}

}  // namespace pxm
