/*
 * Keeps images as bands of whole rows and moves pixels between the storage formats and
 * blue-green-red-alpha rows. Reads go through ReadBGRA; writes go through WriteBGRA, which first
 * widens the format of the whole bitmap when a pixel would not fit. Operations that replace the
 * pixels build a temporary bitmap and swap it in, so a failed allocation leaves the old image in
 * place. A change is announced by PixelsChanged, which in GScanRectFileBitmap drops the
 * reductions, so these have to be built after the last write. GPixelRect edits a copy of some rows
 * and reaches the bitmap only on CommitPixels.
 */
#include <rasterlib2/Bitmap.h>
#include <rasterlib2/ImageLayout.h>

#include <commonlib/Dib.h>
#include <commonlib/IProgress.h>

#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>

namespace pxm {

namespace {

// Rows are kept in bands of at most this many bytes.
constexpr std::uint64_t kBandBytes = 64ull << 20;

// Zero means that no limit has been set; GetMemoryLimit then asks the system at each call.
std::atomic<std::uint64_t> g_memoryLimit{0};

std::uint64_t PhysicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // When the system gives no figure, 4 GiB is assumed, so the default limit is never zero.
    if (pages <= 0 || pageSize <= 0) return 1ull << 32;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

BYTE GrayOf(const BYTE* p)
{
    // The weights add up to 1000 and 500 rounds to nearest, so a pixel that is already grey keeps
    // its value. Pure red gives (255 * 299 + 500) / 1000 = 76.
    return static_cast<BYTE>((p[2] * 299 + p[1] * 587 + p[0] * 114 + 500) / 1000);
}

// Alpha has to be 255 because the grey formats store none and read back as opaque.
bool IsGrayOpaque(const BYTE* p) { return p[0] == p[1] && p[1] == p[2] && p[3] == 255; }

std::uint32_t Key(const BYTE* p)
{
    // Each channel has its own eight bits, so two different pixels never share a key.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Index of the table entry equal to the pixel, or -1.
int ExactIndex(const std::vector<ColorTableItem>& table, const BYTE* p)
{
    // When the table holds the same colour twice, the lower index wins.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ColorTableItem& c = table[i];
        if (c.blue == p[0] && c.green == p[1] && c.red == p[2] && c.alpha == p[3]) return static_cast<int>(i);
    }
    return -1;
}

// Index of the nearest table entry (colour distance, then alpha).
int NearestIndex(const std::vector<ColorTableItem>& table, const BYTE* p)
{
    // Alpha counts in the same squared distance as the colours. A tie keeps the lower index, and
    // an empty table gives 0, which ReadBGRA shows as opaque black.
    int best = 0;
    long bestDist = -1;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ColorTableItem& c = table[i];
        const long db = c.blue - p[0], dg = c.green - p[1], dr = c.red - p[2], da = c.alpha - p[3];
        const long d = db * db + dg * dg + dr * dr + da * da;
        if (bestDist < 0 || d < bestDist) {
            bestDist = d;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Whether a pixel can be stored exactly in the format with the table.
bool Holds(int cf, const std::vector<ColorTableItem>& table, const BYTE* p)
{
    // The test asks whether ReadBGRA would give back the same four bytes after StoreBGRA, so each
    // case mirrors what those two do with the format.
    switch (cf) {
    case CF_Gray1:
        return IsGrayOpaque(p) && (p[0] == 0 || p[0] == 255);
    case CF_Gray4:
        // Level k of the 16 reads back as 17k: 34 is level 2 and fits, while 35 lies between two
        // levels and does not.
        return IsGrayOpaque(p) && p[0] % 17 == 0;
    case CF_Gray8:
    case CF_Gray16:
    case CF_Gray32:
        return IsGrayOpaque(p);
    case CF_Indexed1:
    case CF_Indexed4:
    case CF_Indexed8:
        return ExactIndex(table, p) >= 0;
    case CF_RGB24:
    case CF_BGRX32:
        return p[3] == 255;
    // 32-bit colour with alpha holds every pixel, which is what ends the promotion loop in
    // FormatFor.
    default:
        return true;
    }
}

// The next format up that holds the pixel.
int Promote(int cf, const BYTE* p)
{
    // Reached only for a pixel that the format cannot hold, so a grey pixel here comes from 1-bit
    // or 4-bit grey. A grey missing from a colour table goes to 24-bit colour instead, as the
    // other pixels may be coloured.
    if (IsGrayFormat(cf) && IsGrayOpaque(p)) return CF_Gray8;
    return p[3] == 255 ? CF_RGB24 : CF_BGRA32;
}

}  // namespace

// These three range tests rely on the order of the enum values: greys first, then indexed, then
// colour. A new format has to be placed with that in mind.
bool IsValidColorFormat(int cf) { return cf >= CF_Gray1 && cf <= CF_BGRX32; }
bool IsIndexedFormat(int cf) { return cf >= CF_Indexed1 && cf <= CF_Indexed8; }
bool IsGrayFormat(int cf) { return cf >= CF_Gray1 && cf <= CF_Gray32; }

int BytesPerPixel(int cf)
{
    switch (cf) {
    case CF_Gray16:
        return 2;
    case CF_Gray32:
    case CF_BGRA32:
    case CF_BGRX32:
        return 4;
    case CF_RGB24:
        return 3;
    default:
        // The remaining valid formats, the small greys and all the indexed ones, keep one value
        // per byte.
        return IsValidColorFormat(cf) ? 1 : 0;
    }
}

int MaxColorTableItems(int cf)
{
    switch (cf) {
    case CF_Indexed1:
        return 2;
    case CF_Indexed4:
        return 16;
    case CF_Indexed8:
        return 256;
    default:
        return 0;
    }
}

std::uint64_t GetMemoryLimit()
{
    // Loaded once, so that the value tested is also the value returned if another thread sets the
    // limit meanwhile.
    const std::uint64_t v = g_memoryLimit.load();
    return v ? v : PhysicalMemory();
}

void SetMemoryLimit(std::uint64_t bytes) { g_memoryLimit.store(bytes); }

std::uint64_t AvailablePhysicalMemory()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string key, unit;
    std::uint64_t kb = 0;
    // Takes name, number and unit in turn and stops at the first entry that does not have this
    // form. The figure is in units of 1024 bytes.
    while (meminfo >> key >> kb >> unit)
        if (key == "MemAvailable:") return kb * 1024;
    // The fallback when the entry was not found: the pages the system reports as available.
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// The fixed cap takes over once the limit reaches 2,000,000,000 bytes; a limit of 1 GiB gives
// 268,435,456.
std::uint64_t GetImageBudget() { return std::min<std::uint64_t>(GetMemoryLimit() / 4, 500000000); }

std::uint64_t DecodedImageBytes(int width, int height, int cf)
{
    if (width <= 0 || height <= 0 || !IsValidColorFormat(cf)) return 0;
    const auto bpp = static_cast<std::uint64_t>(BytesPerPixel(cf));
    std::uint64_t w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    // For 5 x 3 pixels of 3 bytes: 45 bytes for the image, then 18 for 3 x 2, 6 for 2 x 1 and 3
    // for 1 x 1, 72 in all.
    std::uint64_t total = w * h * bpp;
    // the reductions halve each side, rounding up, down to one pixel (a
    // single pixel still gets one)
    do {
        // The halving has to stay the same as in StartReductions, or the estimate no longer
        // matches what is allocated.
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        total += w * h * bpp;
    } while (w > 1 || h > 1);
    return total;
}

// ---- GBitmap

bool GBitmap::Allocate(int width, int height, int cf) { return AllocateRows(width, height, cf, true); }

// All bands are obtained before any member is touched; on failure the local vector frees those it
// already has and the bitmap stays as it was.
bool GBitmap::AllocateRows(int width, int height, int cf, bool cleared)
{
    if (width <= 0 || height <= 0 || !IsValidColorFormat(cf)) return false;
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(BytesPerPixel(cf));
    // Two sides below 2^31 and at most 4 bytes a pixel keep the product below 2^64, so the
    // comparison with the limit cannot be fooled by a wrap.
    const std::uint64_t total = rowBytes * static_cast<std::uint64_t>(height);
    if (total > GetMemoryLimit()) return false;
    // A row longer than a band still gets a band of its own, and a small image gets a single band.
    // Rows of 30,000 bytes give 67,108,864 / 30,000 = 2236 rows a band, so 5000 rows lie in bands
    // of 2236, 2236 and 528.
    const int bandRows = static_cast<int>(std::clamp<std::uint64_t>(kBandBytes / rowBytes, 1, static_cast<std::uint64_t>(height)));
    std::vector<std::unique_ptr<BYTE[]>> bands;
    for (int y = 0; y < height; y += bandRows) {
        const std::uint64_t rows = static_cast<std::uint64_t>(std::min(bandRows, height - y));
        const auto bytes = static_cast<std::size_t>(rows * rowBytes);
        // The trailing parentheses zero the block; without them its contents are indeterminate and
        // the caller has to write every row.
        BYTE* p = cleared ? new (std::nothrow) BYTE[bytes]() : new (std::nothrow) BYTE[bytes];
        if (!p) return false;
        bands.emplace_back(p);
    }
    m_width = width;
    m_height = height;
    m_cf = cf;
    m_rowBytes = rowBytes;
    m_bandRows = bandRows;
    m_bands = std::move(bands);
    // An indexed bitmap keeps its former table across a new allocation, so a caller that wants
    // other colours fills the table afterwards.
    if (!IsIndexedFormat(cf)) m_table.clear();
    PixelsChanged();
    return true;
}

bool GBitmap::CopyFrom(const GBitmap& src)
{
    // Copying onto itself is a success with nothing to do, and reductions already built stay.
    if (&src == this) return true;
    // An empty source is not a failure: this bitmap becomes empty too.
    if (!src.IsValid()) {
        Clear();
        return true;
    }
    GBitmap tmp;
    if (!tmp.Allocate(src.m_width, src.m_height, src.m_cf)) return false;
    // Copied row by row, since only rows of the same band are sure to follow each other in memory.
    for (int y = 0; y < src.m_height; ++y) std::memcpy(tmp.GetRow(y), src.GetRow(y), static_cast<std::size_t>(src.m_rowBytes));
    tmp.m_table = src.m_table;
    Swap(tmp);
    // Swap announces nothing, and the temporary's own notifications do not reach this object, so
    // the call is needed here.
    PixelsChanged();
    return true;
}

void GBitmap::Clear()
{
    GBitmap empty;
    // The old pixels move into the local bitmap and are freed when it goes out of scope.
    Swap(empty);
    PixelsChanged();
}

void GBitmap::FillColorTable(const ColorTableItem* items, int count)
{
    // A negative count empties the table. The count is not checked against the colour format, so a
    // table may have more entries than the pixels can address.
    count = std::clamp(count, 0, 256);
    m_table.assign(items, items + count);
    PixelsChanged();
}

BYTE* GBitmap::GetRow(int y)
{
    // With 2236 rows a band, row 2240 is row 4 of band 1. Stepping from one row to the next by
    // pointer works only inside a band; y is not checked.
    return m_bands[static_cast<std::size_t>(y / m_bandRows)].get() +
           static_cast<std::size_t>(y % m_bandRows) * static_cast<std::size_t>(m_rowBytes);
}

// The cast is harmless because the other overload changes no member.
const BYTE* GBitmap::GetRow(int y) const { return const_cast<GBitmap*>(this)->GetRow(y); }

void GBitmap::ReadBGRA(int y, int x0, int n, BYTE* out) const
{
    // Nothing is clipped: x0 and x0 + n have to lie inside the row, and out needs room for 4n
    // bytes.
    const BYTE* row = GetRow(y);
    auto gray = [&](int i, BYTE v) {
        out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = v;
        out[4 * i + 3] = 255;
    };
    switch (m_cf) {
    case CF_Gray1:
        // Any non-zero byte reads as white, not just 1.
        for (int i = 0; i < n; ++i) gray(i, row[x0 + i] ? 255 : 0);
        break;
    case CF_Gray4:
        for (int i = 0; i < n; ++i) gray(i, static_cast<BYTE>(std::min(row[x0 + i], BYTE{15}) * 17));
        // Bytes above 15 count as 15, so the product ends at 255 and cannot wrap in a byte.
        break;
    case CF_Gray8:
        for (int i = 0; i < n; ++i) gray(i, row[x0 + i]);
        break;
    case CF_Gray16:
        // Values are stored low byte first, so the second byte is the high one; the low byte is
        // lost in 8-bit form.
        for (int i = 0; i < n; ++i) gray(i, row[2 * (x0 + i) + 1]);
        break;
    case CF_Gray32:
        // The fourth byte is the most significant one of the 32-bit value.
        for (int i = 0; i < n; ++i) gray(i, row[4 * (x0 + i) + 3]);
        break;
    case CF_Indexed1:
    case CF_Indexed4:
    case CF_Indexed8:
        for (int i = 0; i < n; ++i) {
            const unsigned idx = row[x0 + i];
            BYTE* o = out + 4 * i;
            if (idx < m_table.size()) {
                const ColorTableItem& c = m_table[idx];
                o[0] = c.blue;
                o[1] = c.green;
                o[2] = c.red;
                o[3] = c.alpha;
            } else {
                // An index beyond the table, which may be short or empty, reads as opaque black.
                o[0] = o[1] = o[2] = 0;
                o[3] = 255;
            }
        }
        break;
    case CF_RGB24:
        for (int i = 0; i < n; ++i) {
            const BYTE* s = row + 3 * (x0 + i);
            BYTE* o = out + 4 * i;
            o[0] = s[0];
            o[1] = s[1];
            o[2] = s[2];
            o[3] = 255;
        }
        break;
    case CF_BGRA32:
        std::memcpy(out, row + 4 * x0, static_cast<std::size_t>(n) * 4);
        break;
    case CF_BGRX32:
        std::memcpy(out, row + 4 * x0, static_cast<std::size_t>(n) * 4);
        // The fourth stored byte may hold anything in this format, so it is overwritten with
        // opaque.
        for (int i = 0; i < n; ++i) out[4 * i + 3] = 255;
        break;
    default:
        std::memset(out, 0, static_cast<std::size_t>(n) * 4);
        break;
    }
}

int GBitmap::FormatFor(const BYTE* bgra, int n) const
{
    // The format only climbs as the pixels are scanned. In a 4-bit grey bitmap, grey 34 changes
    // nothing, grey 35 raises it to 8-bit grey, and a red pixel after that raises it to 24-bit
    // colour.
    int cf = m_cf;
    for (int i = 0; i < n && cf != CF_BGRA32; ++i) {
        const BYTE* p = bgra + 4 * i;
        while (!Holds(cf, m_table, p)) cf = Promote(cf, p);
    }
    return cf;
}

// A conversion replaces the storage, so row pointers taken before this call may no longer be
// valid. When its memory cannot be had, these pixels are not written. Storing alone does not call
// PixelsChanged: the caller does so after its last row, as CommitPixels does.
void GBitmap::WriteBGRA(int y, int x0, int n, const BYTE* in)
{
    if (m_cf != CF_BGRA32) {
        const int need = FormatFor(in, n);
        if (need != m_cf && !ConvertTo(need)) return;
    }
    StoreBGRA(y, x0, n, in);
}

void GBitmap::StoreBGRA(int y, int x0, int n, const BYTE* in)
{
    BYTE* row = GetRow(y);
    switch (m_cf) {
    case CF_Gray1:
        // The blue byte stands for the grey value: FormatFor or ConvertTo has already seen to it
        // that the channels are equal and either 0 or 255.
        for (int i = 0; i < n; ++i) row[x0 + i] = in[4 * i] ? 1 : 0;
        break;
    case CF_Gray4:
        // Rounds to the nearest level: 34 gives 42 / 17 = 2 and 255 gives 263 / 17 = 15.
        for (int i = 0; i < n; ++i) row[x0 + i] = static_cast<BYTE>((in[4 * i] + 8) / 17);
        break;
    case CF_Gray8:
        for (int i = 0; i < n; ++i) row[x0 + i] = GrayOf(in + 4 * i);
        break;
    case CF_Gray16:
        for (int i = 0; i < n; ++i) {
            BYTE* d = row + 2 * (x0 + i);
            const BYTE v = GrayOf(in + 4 * i);
            // Writing the byte twice spreads 0..255 over the full 16 bits, with 255 becoming
            // 65535.
            if (d[1] != v) d[0] = d[1] = v;  // keeps the low byte of an unchanged value
        }
        break;
    case CF_Gray32:
        for (int i = 0; i < n; ++i) {
            BYTE* d = row + 4 * (x0 + i);
            const BYTE v = GrayOf(in + 4 * i);
            // Four copies of the byte fill the 32-bit range in the same way. A value whose top
            // byte is unchanged keeps its lower bytes, so fetching and committing a row loses no
            // precision.
            if (d[3] != v) d[0] = d[1] = d[2] = d[3] = v;
        }
        break;
    case CF_Indexed1:
    case CF_Indexed4:
    case CF_Indexed8: {
        // The table search is linear, so each distinct colour is looked up once per call and then
        // taken from the cache.
        std::unordered_map<std::uint32_t, BYTE> cache;
        for (int i = 0; i < n; ++i) {
            const BYTE* p = in + 4 * i;
            const std::uint32_t k = Key(p);
            auto it = cache.find(k);
            if (it == cache.end()) {
                const int e = ExactIndex(m_table, p);
                // An index fits a byte because FillColorTable keeps at most 256 entries.
                it = cache.emplace(k, static_cast<BYTE>(e >= 0 ? e : NearestIndex(m_table, p))).first;
            }
            row[x0 + i] = it->second;
        }
        break;
    }
    case CF_RGB24:
        for (int i = 0; i < n; ++i) {
            BYTE* d = row + 3 * (x0 + i);
            d[0] = in[4 * i];
            d[1] = in[4 * i + 1];
            d[2] = in[4 * i + 2];
        }
        break;
    case CF_BGRA32:
    case CF_BGRX32:
        // The alpha byte is stored for the format without alpha as well, but ReadBGRA ignores it
        // there.
        std::memcpy(row + 4 * x0, in, static_cast<std::size_t>(n) * 4);
        break;
    default:
        break;
    }
}

bool GBitmap::ConvertTo(int cf)
{
    if (cf == m_cf) return true;
    if (!IsValid()) return false;
    GBitmap tmp;
    // Zeroed storage matters here: for 16-bit and 32-bit grey, StoreBGRA compares with the value
    // already present and could otherwise keep stray low bytes.
    if (!tmp.Allocate(m_width, m_height, cf)) return false;
    if (IsIndexedFormat(cf)) {
        tmp.m_table = m_table;
        // A source without a table gets black and white, so the nearest-colour search has
        // something to choose from.
        if (tmp.m_table.empty()) tmp.m_table = {ColorTableItem{0, 0, 0, 255}, ColorTableItem{255, 255, 255, 255}};
        // Only the first entries survive a smaller format. Going from 200 colours to a 16-colour
        // format keeps entries 0 to 15, and pixels of the others take the nearest of these.
        if (static_cast<int>(tmp.m_table.size()) > MaxColorTableItems(cf)) tmp.m_table.resize(static_cast<std::size_t>(MaxColorTableItems(cf)));
    }
    std::vector<BYTE> line(static_cast<std::size_t>(m_width) * 4);
    for (int y = 0; y < m_height; ++y) {
        ReadBGRA(y, 0, m_width, line.data());
        // The target stores the nearest value it can hold.
        if (IsGrayFormat(cf))
            for (int x = 0; x < m_width; ++x) {
                BYTE* p = &line[4 * static_cast<std::size_t>(x)];
                BYTE v = GrayOf(p);
                if (cf == CF_Gray1) v = v >= 128 ? 255 : 0;
                // Snaps to a level that StoreBGRA then maps exactly: 100 gives 108 / 17 = 6,
                // stored as 102, which becomes level 6 again.
                if (cf == CF_Gray4) v = static_cast<BYTE>((v + 8) / 17 * 17);
                p[0] = p[1] = p[2] = v;
                p[3] = 255;
            }
        else if (cf == CF_RGB24 || cf == CF_BGRX32)
            for (int x = 0; x < m_width; ++x) line[4 * static_cast<std::size_t>(x) + 3] = 255;
        tmp.StoreBGRA(y, 0, m_width, line.data());
    }
    Swap(tmp);
    PixelsChanged();
    return true;
}

void GBitmap::Swap(GBitmap& o) noexcept
{
    // Exchanges the pixel data only. It neither moves reductions nor calls PixelsChanged, so a
    // caller has to do one of the two, or reductions of the old image would remain.
    std::swap(m_width, o.m_width);
    std::swap(m_height, o.m_height);
    std::swap(m_cf, o.m_cf);
    std::swap(m_rowBytes, o.m_rowBytes);
    std::swap(m_bandRows, o.m_bandRows);
    std::swap(m_bands, o.m_bands);
    std::swap(m_table, o.m_table);
}

// ---- reductions

const GBitmap* GScanRectFileBitmap::GetPtrToPOTReduction(int level) const
{
    // Level 1 is the first element of the vector, hence the offset of one below.
    if (level == 0) return IsValid() ? this : nullptr;
    if (level < 0 || level > static_cast<int>(m_reductions.size())) return nullptr;
    return m_reductions[static_cast<std::size_t>(level - 1)].get();
}

namespace {

// One level down: each pixel the mean of a 2 x 2 block (edges repeat the
// last column and row); indexed pixels take the block's first pixel.
// The mean of 2 x 2 pixels of bpp bytes each, channel by channel, for the
// columns whose right neighbour lies inside the row; a fixed pixel size
// lets the compiler unroll the channels.
template <int Bpp>
void ReduceMeanColumns(const BYTE* r0, const BYTE* r1, BYTE* d, int count)
{
    // Adding 2 before the shift rounds halves up: 10, 10, 10 and 12 sum to 42, and 44 >> 2 is 11.
    for (int x = 0; x < count; ++x) {
        const BYTE* a = r0 + 2 * x * Bpp;
        const BYTE* b = r1 + 2 * x * Bpp;
        for (int c = 0; c < Bpp; ++c)
            d[x * Bpp + c] = static_cast<BYTE>((a[c] + a[Bpp + c] + b[c] + b[Bpp + c] + 2) >> 2);
    }
}

// Row y of dst from rows 2y and 2y + 1 of src.
void ReduceRow(const GBitmap& src, GBitmap& dst, int y)
{
    // dst has to have the format of src and half its size rounded up, which StartReductions sees
    // to.
    const int cf = src.GetColorFormat();
    const int bpp = BytesPerPixel(cf);
    const int w = src.GetWidth(), h = src.GetHeight();
    const bool indexed = IsIndexedFormat(cf);
    // Values of 16 and 32 bits cannot be averaged byte by byte. Two of 255 and two of 256 would
    // give a low byte of 128 and a high byte of 1, that is 384, where the mean is 256.
    const bool plainMean = !indexed && cf != CF_Gray16 && cf != CF_Gray32;
    // columns 0 .. pairs-1 have both source pixels inside the row
    const int pairs = plainMean ? std::min(dst.GetWidth(), w / 2) : 0;
    const BYTE* r0 = src.GetRow(2 * y);
    // With an odd height the last row has no partner and is averaged with itself.
    const BYTE* r1 = src.GetRow(std::min(2 * y + 1, h - 1));
    BYTE* d = dst.GetRow(y);
    // Formats without a plain mean arrive with no pairs and skip to the loop below, which then
    // handles every column.
    switch (pairs > 0 ? bpp : 0) {
    case 1: ReduceMeanColumns<1>(r0, r1, d, pairs); break;
    case 2: ReduceMeanColumns<2>(r0, r1, d, pairs); break;
    case 3: ReduceMeanColumns<3>(r0, r1, d, pairs); break;
    case 4: ReduceMeanColumns<4>(r0, r1, d, pairs); break;
    default: break;
    }
    const int first = (bpp >= 1 && bpp <= 4) ? pairs : 0;
    for (int x = first; x < dst.GetWidth(); ++x) {
        // With a width of 5 the pairs cover target columns 0 and 1; column 2 takes source column 4
        // twice.
        const int x0 = 2 * x * bpp, x1 = std::min(2 * x + 1, w - 1) * bpp;
        BYTE* o = d + x * bpp;
        if (indexed) {
            // The mean of two indices would name an unrelated colour, so one pixel is taken as it
            // is.
            o[0] = r0[x0];
        } else if (cf == CF_Gray16) {
            auto v = [](const BYTE* p) { return static_cast<unsigned>(p[0] | p[1] << 8); };
            const unsigned s = (v(r0 + x0) + v(r0 + x1) + v(r1 + x0) + v(r1 + x1) + 2) / 4;
            o[0] = static_cast<BYTE>(s);
            o[1] = static_cast<BYTE>(s >> 8);
        } else if (cf == CF_Gray32) {
            auto v = [](const BYTE* p) {
                std::uint32_t u;
                std::memcpy(&u, p, 4);
                return static_cast<std::uint64_t>(u);
            };
            // Four 32-bit values can exceed 32 bits, so they are summed in 64 bits.
            const std::uint32_t s = static_cast<std::uint32_t>((v(r0 + x0) + v(r0 + x1) + v(r1 + x0) + v(r1 + x1) + 2) / 4);
            std::memcpy(o, &s, 4);
        } else {
            for (int c = 0; c < bpp; ++c)
                o[c] = static_cast<BYTE>((r0[x0 + c] + r0[x1 + c] + r1[x0 + c] + r1[x1 + c] + 2) >> 2);
        }
    }
}

}  // namespace

bool GScanRectFileBitmap::StartReductions()
{
    if (!IsValid()) {
        DropReductions();
        return false;
    }
    // Storage of the right sizes is kept: every row of every level is written anew.
    std::vector<std::unique_ptr<GBitmap>> levels;
    int w = GetWidth(), h = GetHeight();
    std::size_t level = 0;
    do {
        // Rounding up keeps an odd last column or row in the next level; 5 x 3 goes to 3 x 2, 2 x
        // 1 and 1 x 1. A 1 x 1 bitmap still gets level 1.
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        std::unique_ptr<GBitmap> next;
        if (level < m_reductions.size()) {
            GBitmap& old = *m_reductions[level];
            if (old.GetWidth() == w && old.GetHeight() == h && old.GetColorFormat() == GetColorFormat())
                next = std::move(m_reductions[level]);
        }
        if (!next) {
            next = std::make_unique<GBitmap>();
            if (!next->AllocateRows(w, h, GetColorFormat(), false)) {
                // Some old levels may already have been moved out, so what is left in m_reductions
                // is unusable and is dropped as a whole.
                DropReductions();
                return false;
            }
        }
        // Done for reused levels too, because the colours may have changed since they were built.
        next->FillColorTable(GetColorTable().data(), GetNumColorTableItems());
        levels.push_back(std::move(next));
        ++level;
    } while (w > 1 || h > 1);
    m_reductions = std::move(levels);
    // One counter per level, all starting at zero: even levels in reused storage count as not yet
    // reduced.
    m_reducedRows.assign(m_reductions.size(), 0);
    return true;
}

void GScanRectFileBitmap::ReduceFinishedRows(int rows)
{
    // If PixelsChanged drops the levels halfway through a pass, both vectors are empty and the
    // calls that follow do nothing.
    if (m_reducedRows.size() != m_reductions.size()) return;
    const GBitmap* src = this;
    // Rows given as finished have to be final, since the counters never go back. For a height of 5
    // and rows = 3, level 1 gets only row 0, as its row 1 needs source row 3; level 2 waits for
    // row 1 of level 1. With rows = 5 every level completes.
    int ready = std::min(rows, GetHeight());
    for (std::size_t level = 0; level < m_reductions.size(); ++level) {
        GBitmap& dst = *m_reductions[level];
        int& done = m_reducedRows[level];
        // Row k takes rows 2k and 2k + 1 (the last row repeated) of the level above.
        while (done < dst.GetHeight() && std::min(2 * done + 1, src->GetHeight() - 1) < ready) {
            ReduceRow(*src, dst, done);
            ++done;
        }
        // The next level reads from this one, and only as far as it has been completed.
        src = &dst;
        ready = done;
    }
}

bool GScanRectFileBitmap::BuildReductions(shr::IProgress* progress)
{
    if (!StartReductions()) return false;
    // A band of rows at a time, so that each level reads the rows of the
    // level above while they are still in the processor's cache.
    constexpr int kBand = 64;
    const int h = GetHeight();
    for (int y = 0; y < h;) {
        // The last band is cut to the height, so the final progress report is exactly 1.
        y = std::min(h, y + kBand);
        ReduceFinishedRows(y);
        if (progress) progress->ProgressProportion(static_cast<double>(y) / h);
    }
    return true;
}

// ---- GCachedBitmap

namespace {

// Position and width of the lowest set bit run of a mask.
void MaskShift(DWORD mask, int& shift, int& bits)
{
    shift = 0;
    bits = 0;
    // A zero mask has no set bit, and the loop below would never end; a width of 0 makes Scale
    // return 0 for the channel.
    if (!mask) return;
    // For the mask 0x7C00 this gives a shift of 10 and a width of 5.
    while (!(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1u) {
        mask >>= 1;
        ++bits;
    }
}

BYTE Scale(DWORD v, int bits)
{
    if (bits <= 0) return 0;
    // Channels wider than 8 bits keep their top 8 bits.
    if (bits >= 8) return static_cast<BYTE>(v >> (bits - 8));
    const DWORD max = (1u << bits) - 1;
    // Stretches the range so that the largest value becomes 255. For 5 bits, 16 gives (4080 + 15)
    // / 31 = 132 and 31 gives 255.
    return static_cast<BYTE>((v * 255 + max / 2) / max);
}

}  // namespace

bool GCachedBitmap::Create(const BITMAPINFO* info, std::size_t size, shr::IProgress* progress)
{
    // This has to come first: every offset below is computed from header fields and used without a
    // further check.
    if (!info || !shr::CDib::IsValidPacked(info, size)) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    const int w = h.biWidth, ht = h.biHeight, bits = h.biBitCount;
    const BYTE* base = reinterpret_cast<const BYTE*>(info);
    const std::size_t colors = shr::CDib::ColorTableEntries(h);
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(base + h.biSize);
    // The block is laid out as header, colour table of 4-byte entries, channel masks if there are
    // any, then the rows.
    const BYTE* masks = base + h.biSize + 4 * colors;
    const BYTE* pixels = masks + shr::CDib::MaskBytes(h);
    const std::size_t stride = shr::CDib::RowStride(w, static_cast<WORD>(bits));

    // 16-bit pixels are widened to 24-bit colour. 32-bit ones get the format without alpha, as the
    // fourth byte is not taken for transparency.
    int cf = CF_RGB24;
    if (bits == 1) cf = CF_Indexed1;
    else if (bits == 4) cf = CF_Indexed4;
    else if (bits == 8) cf = CF_Indexed8;
    else if (bits == 32) cf = CF_BGRX32;

    GCachedBitmap tmp;
    if (!tmp.Allocate(w, ht, cf)) return false;
    if (bits <= 8) {
        std::vector<ColorTableItem> t;
        // The fourth byte of a table entry is not alpha, so the colours are made opaque.
        for (std::size_t i = 0; i < colors && i < 256; ++i) t.push_back({table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed, 255});
        tmp.FillColorTable(t.data(), static_cast<int>(t.size()));
    }
    // Red, green and blue masks in that order; these are the 5-5-5 layout used for 16 bits when
    // the block brings no masks.
    DWORD m[3] = {0x7C00, 0x03E0, 0x001F};
    if (bits == 32) {
        m[0] = 0xFF0000;
        m[1] = 0xFF00;
        m[2] = 0xFF;
    }
    if (h.biCompression == BI_BITFIELDS) std::memcpy(m, masks, 12);
    int shift[3], width[3];
    for (int c = 0; c < 3; ++c) MaskShift(m[c], shift[c], width[c]);

    for (int sy = 0; sy < ht; ++sy) {
        const BYTE* s = pixels + static_cast<std::size_t>(sy) * stride;
        BYTE* d = tmp.GetRow(ht - 1 - sy);  // packed bitmaps are stored bottom-up
        switch (bits) {
        case 1:
            // The leftmost pixel is the highest bit: pixel 10 is in byte 1, shifted down by 5.
            for (int x = 0; x < w; ++x) d[x] = (s[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case 4:
            // Even pixels are in the upper half of the byte, odd ones in the lower half.
            for (int x = 0; x < w; ++x) d[x] = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
            break;
        case 8:
            // Only the pixels are copied; the source stride may include padding at the end of the
            // row.
            std::memcpy(d, s, static_cast<std::size_t>(w));
            break;
        case 24:
            std::memcpy(d, s, static_cast<std::size_t>(w) * 3);
            break;
        default:  // 16 and 32 bits through the masks
            for (int x = 0; x < w; ++x) {
                DWORD v = 0;
                if (bits == 16) v = static_cast<DWORD>(s[2 * x] | s[2 * x + 1] << 8);
                else std::memcpy(&v, s + 4 * x, 4);
                BYTE* o = d + x * BytesPerPixel(cf);
                // The red mask comes first in the array but red is the third byte in storage,
                // hence the reversed indices.
                o[2] = Scale((v & m[0]) >> shift[0], width[0]);
                o[1] = Scale((v & m[1]) >> shift[1], width[1]);
                o[0] = Scale((v & m[2]) >> shift[2], width[2]);
                if (cf == CF_BGRX32) o[3] = 255;
            }
            break;
        }
        if (progress && (sy & 255) == 255) progress->ProgressProportion(static_cast<double>(sy) / ht);
    }
    ChangeFrom(tmp);
    return true;
}

bool GCachedBitmap::Create(const GBitmap& src, shr::IProgress* progress)
{
    const bool ok = CopyFrom(src);
    // Reported as complete even when the copy failed, so the return value is what tells the
    // outcome.
    if (progress) progress->ProgressProportion(1.0);
    return ok;
}

bool GCachedBitmap::Create(const GBitmap& src, const RECT& rect, int method, shr::IProgress* progress)
{
    if (method != 2 || !src.IsValid()) return false;
    // Right and bottom are exclusive. A rectangle from -10 to 50 over a width of 40 becomes 0 to
    // 40.
    const int x0 = std::max<LONG>(rect.left, 0), y0 = std::max<LONG>(rect.top, 0);
    const int x1 = std::min<LONG>(rect.right, src.GetWidth()), y1 = std::min<LONG>(rect.bottom, src.GetHeight());
    if (x1 <= x0 || y1 <= y0) return false;
    // src may be this very bitmap: its rows are read to the end before ChangeFrom replaces them.
    GCachedBitmap tmp;
    if (!tmp.Allocate(x1 - x0, y1 - y0, src.GetColorFormat())) return false;
    tmp.FillColorTable(src.GetColorTable().data(), src.GetNumColorTableItems());
    const int bpp = BytesPerPixel(src.GetColorFormat());
    for (int y = y0; y < y1; ++y) {
        std::memcpy(tmp.GetRow(y - y0), src.GetRow(y) + static_cast<std::size_t>(x0) * bpp, tmp.GetRowBytes());
        if (progress && (y & 255) == 255) progress->ProgressProportion(static_cast<double>(y - y0) / (y1 - y0));
    }
    ChangeFrom(tmp);
    return true;
}

void GCachedBitmap::ChangeFrom(GCachedBitmap& other)
{
    // Without this test the Clear below would empty the bitmap itself.
    if (&other == this) return;
    // The reductions travel with the pixels they were made from, so PixelsChanged must not be
    // called on this bitmap here. The old contents land in the other bitmap, and Clear frees them.
    SwapAll(other);
    other.Clear();
}

// ---- GPixelRect

std::unique_ptr<GPixelRect> GPixelRect::Create(GBitmap& bitmap, int firstRow, int lastRow, shr::IProgress* progress)
{
    std::unique_ptr<GPixelRect> r(new GPixelRect);
    // Only the address is kept, so the bitmap has to outlive the rectangle.
    r->m_bitmap = &bitmap;
    if (!r->Fetch(firstRow, lastRow, progress)) return nullptr;
    return r;
}

bool GPixelRect::Fetch(int firstRow, int lastRow, shr::IProgress* progress)
{
    GBitmap& bm = *m_bitmap;
    // The first row has to be inside the bitmap, whereas a last row beyond the end is merely cut.
    if (!bm.IsValid() || firstRow < 0 || firstRow >= bm.GetHeight() || lastRow < firstRow) return false;
    lastRow = std::min(lastRow, bm.GetHeight() - 1);
    const std::size_t rows = static_cast<std::size_t>(lastRow - firstRow + 1);
    const std::size_t stride = static_cast<std::size_t>(bm.GetWidth()) * 4;
    // The row capacity holds for one stride only, so a bitmap whose width has changed gets a new
    // buffer. If that fails, the former rows and range stay as they were.
    if (rows > m_capacityRows || stride != m_stride) {
        if (static_cast<std::uint64_t>(rows) * stride > GetMemoryLimit()) return false;
        BYTE* p = new (std::nothrow) BYTE[rows * stride];
        if (!p) return false;
        m_pixels.reset(p);
        m_capacityRows = rows;
        m_stride = stride;
    }
    m_width = bm.GetWidth();
    m_first = firstRow;
    m_last = lastRow;
    for (int y = firstRow; y <= lastRow; ++y) {
        // Overwrites the buffer, so edits not yet committed are lost.
        bm.ReadBGRA(y, 0, m_width, GetRow(y));
        if (progress && ((y - firstRow) & 255) == 255) progress->ProgressProportion(static_cast<double>(y - firstRow) / rows);
    }
    return true;
}

void GPixelRect::CommitPixels(shr::IProgress* progress)
{
    // The bitmap may have been replaced since the fetch. With another width or too few rows the
    // buffer no longer fits, and nothing is written.
    if (m_first < 0 || !m_bitmap->IsValid() || m_bitmap->GetWidth() != m_width || m_last >= m_bitmap->GetHeight()) return;
    for (int y = m_first; y <= m_last; ++y) {
        // A row may convert the whole bitmap to another format. The remaining rows are unaffected,
        // because the buffer is separate and always in 32-bit form.
        m_bitmap->WriteBGRA(y, 0, m_width, GetRow(y));
        if (progress && ((y - m_first) & 255) == 255)
            progress->ProgressProportion(static_cast<double>(y - m_first) / (m_last - m_first + 1));
    }
    // Called once after all rows rather than for each, since WriteBGRA does not announce plain
    // stores.
    m_bitmap->PixelsChanged();
}


namespace {

// 14-bit fixed-point weights of 0.299, 0.587 and 0.114.
constexpr int kGrayR = 4899, kGrayG = 9617, kGrayB = 1868, kGrayHalf = 1 << 13;

// One row of grey from pixels of `step` bytes in blue, green, red order;
// written so that the compiler can vectorise it, with a version for each
// vector extension that the machine may have, chosen when the program loads.
#if defined(__x86_64__) && !defined(__clang__)
#define PXM_VECTOR_CLONES __attribute__((optimize("O3"), target_clones("avx2", "arch=x86-64-v2", "default")))
#else
#define PXM_VECTOR_CLONES
#endif
template <int step>
PXM_VECTOR_CLONES void GrayRow(const BYTE* __restrict in, BYTE* __restrict out, int n)
{
    for (int x = 0; x < n; ++x) {
        const unsigned b = in[step * x], g = in[step * x + 1], r = in[step * x + 2];
        // The three weights add up to 16384, so white gives (255 * 16384 + 8192) >> 14 = 255 and
        // no value leaves the byte range. The two rows must not overlap, as __restrict promises.
        out[x] = static_cast<BYTE>((r * kGrayR + g * kGrayG + b * kGrayB + kGrayHalf) >> 14);
    }
}

#if defined(__x86_64__)
// Grey from 3-byte pixels, 16 at a time: each pixel's blue and green and
// its red and the rounding half as pairs of 16-bit lanes, each pair summed
// by one multiply-add. The same integers as GrayRow<3>, in a third of the
// instructions that the compiler's own vectorising of it takes.
__attribute__((target("sse4.1"), always_inline)) inline __m128i GrayOfFour(const BYTE* p)
{
    // A -1 in the pattern yields a zero byte, so each 32-bit lane receives blue in its lower and
    // green in its upper 16 bits.
    const __m128i blueGreen = _mm_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
    const __m128i red = _mm_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
    // Puts a 1 in the upper half of each lane beside red; multiplied by the rounding half, it adds
    // the rounding in the same step.
    const __m128i one = _mm_set1_epi32(1 << 16);
    const __m128i blueGreenWeights = _mm_set1_epi32(kGrayB | kGrayG << 16);
    const __m128i redWeights = _mm_set1_epi32(kGrayR | kGrayHalf << 16);
    // Loads 16 bytes although the four pixels take 12, so 4 bytes past them have to be readable.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i bg = _mm_madd_epi16(_mm_shuffle_epi8(v, blueGreen), blueGreenWeights);
    const __m128i r = _mm_madd_epi16(_mm_or_si128(_mm_shuffle_epi8(v, red), one), redWeights);
    return _mm_srli_epi32(_mm_add_epi32(bg, r), 14);
}

__attribute__((target("sse4.1"))) void GrayRow3Sse41(const BYTE* __restrict in, BYTE* __restrict out, int n)
{
    int x = 0;
    // Each load reads 16 bytes for 4 pixels: the last group stops short of
    // the row's end.
    for (; x + 18 <= n; x += 16) {
        // The last load ends at byte 52 counted from p. With 18 pixels left there are 54 bytes,
        // while 17 would leave only 51 and the load would pass the end of the row.
        const BYTE* p = in + 3 * static_cast<std::size_t>(x);
        // Each grey value is at most 255, so the two packing steps narrow the lanes without
        // clipping and keep the pixels in order.
        const __m128i low = _mm_packus_epi32(GrayOfFour(p), GrayOfFour(p + 12));
        const __m128i high = _mm_packus_epi32(GrayOfFour(p + 24), GrayOfFour(p + 36));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
    // The up to 17 pixels left over, or the whole of a short row, give the same values by the
    // plain loop.
    GrayRow<3>(in + 3 * static_cast<std::size_t>(x), out + x, n - x);
}
#endif

// One row of grey from 3-byte pixels, by the fastest way the machine has.
void GrayRow3(const BYTE* in, BYTE* out, int n)
{
#if defined(__x86_64__)
    // Asked once and remembered. The SSE4.1 version must not run without this test, as a processor
    // lacking those instructions would stop the program.
    static const bool sse41 = __builtin_cpu_supports("sse4.1");
    if (sse41) {
        GrayRow3Sse41(in, out, n);
        return;
    }
#endif
    GrayRow<3>(in, out, n);
}

}  // namespace

bool GBitmap::ConvertToGray(shr::IProgress* progress)
{
    if (!IsValid()) return false;
    // Not cleared first: every grey row is written whole below.
    GBitmap tmp;
    if (!tmp.AllocateRows(m_width, m_height, CF_Gray8, false)) return false;
    std::vector<BYTE> line;
    // At least 1, so the remainder below is defined for images under 100 rows; 250 rows give a
    // step of 2.
    const int step = std::max(1, m_height / 100);
    for (int y = 0; y < m_height; ++y) {
        BYTE* out = tmp.GetRow(y);
        if (m_cf == CF_RGB24) {
            GrayRow3(GetRow(y), out, m_width);
        } else if (m_cf == CF_BGRA32 || m_cf == CF_BGRX32) {
            // Alpha plays no part: a transparent pixel gets the grey of its colour bytes.
            GrayRow<4>(GetRow(y), out, m_width);
        } else {
            line.resize(static_cast<std::size_t>(m_width) * 4);
            // Indexed and grey sources are first expanded to 32-bit form, which resolves the
            // colour table.
            ReadBGRA(y, 0, m_width, line.data());
            GrayRow<4>(line.data(), out, m_width);
        }
        if (progress && (y % step == 0)) progress->ProgressProportion(static_cast<double>(y) / m_height);
    }
    if (progress) progress->ProgressProportion(1.0);
    // From here tmp owns the old pixels. From 8 MiB on, their bands are moved into the thread,
    // which touches nothing else of either bitmap and so may outlive this call; smaller ones are
    // freed on return.
    Swap(tmp);
    PixelsChanged();
    // Giving a large image's memory back to the system takes about as long
    // as the conversion itself: the old pixels are freed on a thread of
    // their own.
    if (tmp.GetByteSize() >= (8u << 20)) std::thread([bands = std::move(tmp.m_bands)]() mutable { bands.clear(); }).detach();
    return true;
}

}  // namespace pxm
