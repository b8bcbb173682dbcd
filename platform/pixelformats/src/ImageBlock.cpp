/*
 * Stores a bitmap as a 24-byte header, a colour table and zlib bands, and reads it back in two
 * passes. The first pass walks the bands, gathering and counting their compressed bytes; the
 * second inflates them into a temporary bitmap, which is swapped into the caller's at the very
 * end. Writer and reader share the band limit and the byte order of Put and Get, so a change to
 * the order or width of a field has to be made on both sides.
 */
#include <pixelformats/ImageBlock.h>

#include <commonlib/IProgress.h>
#include <rasterlib2/Bitmap.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace pfmt {

namespace {

constexpr std::uint32_t kMagic = 0x42495850;  // "PXIB"
constexpr std::uint16_t kVersion = 1;
// A band holds whole rows. The reader refuses a band of several rows above this size, so lowering
// it can make blocks that are already stored unreadable.
constexpr std::uint64_t kBandBytes = 4u << 20;
constexpr std::size_t kChunk = 64 * 1024;

template <typename T>
void Put(std::vector<BYTE>& v, T x)
{
    for (std::size_t i = 0; i < sizeof(T); ++i) v.push_back(static_cast<BYTE>(static_cast<std::uint64_t>(x) >> (8 * i)));
}

template <typename T>
T Get(const BYTE* p)
{
    std::uint64_t x = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) x |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    // Narrowing brings the sign back: four FF bytes read as int32 give -1, which the size check
    // then refuses.
    return static_cast<T>(x);
}

bool ReadAll(shr::ISerialize& in, void* buf, std::size_t n) { return in.Read(buf, n) == n; }

int RowsPerBand(std::uint64_t rowBytes)
{
    // Rows of 4000 bytes give 4194304 / 4000 = 1048 rows, so an image 3000 rows high has bands of
    // 1048, 1048 and 904. The inner max prevents a division by zero, and a row longer than the
    // limit still gets a band of its own.
    return static_cast<int>(std::clamp<std::uint64_t>(kBandBytes / std::max<std::uint64_t>(rowBytes, 1), 1, 1u << 30));
}

}  // namespace

void WriteImageBlock(shr::ISerialize& out, const pxm::GBitmap& bm, shr::IProgress* progress)
{
    const int w = bm.IsValid() ? bm.GetWidth() : 0;
    const int h = bm.IsValid() ? bm.GetHeight() : 0;
    // The reader refuses a band with more rows than the image, hence the cap at h. An empty image
    // stores 1.
    const int rowsPerBand = std::min(RowsPerBand(bm.GetRowBytes()), std::max(h, 1));
    std::vector<BYTE> head;
    Put<std::uint32_t>(head, kMagic);
    Put<std::uint16_t>(head, kVersion);
    Put<std::uint16_t>(head, 0);
    Put<std::int32_t>(head, w);
    Put<std::int32_t>(head, h);
    Put<std::int32_t>(head, bm.IsValid() ? bm.GetColorFormat() : 0);
    Put<std::uint32_t>(head, static_cast<std::uint32_t>(bm.GetNumColorTableItems()));
    for (const pxm::ColorTableItem& c : bm.GetColorTable()) {
        head.push_back(c.blue);
        head.push_back(c.green);
        head.push_back(c.red);
        head.push_back(c.alpha);
    }
    Put<std::uint32_t>(head, static_cast<std::uint32_t>(rowsPerBand));
    out.Write(head.data(), head.size());
    if (!w) return;

    // The reader works out the row length as width times bytes per pixel, so the rows must be
    // stored without padding.
    const std::size_t rowBytes = static_cast<std::size_t>(bm.GetRowBytes());
    std::vector<BYTE> raw, packed;
    for (int y0 = 0; y0 < h; y0 += rowsPerBand) {
        const int rows = std::min(rowsPerBand, h - y0);
        raw.resize(rowBytes * static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) std::memcpy(raw.data() + rowBytes * r, bm.GetRow(y0 + r), rowBytes);
        uLongf len = compressBound(static_cast<uLong>(raw.size()));
        packed.resize(len + 4);
        compress2(packed.data() + 4, &len, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED);
        // The length can be filled in only now: compress2 replaces the bound in len with the real
        // size.
        for (int i = 0; i < 4; ++i) packed[static_cast<std::size_t>(i)] = static_cast<BYTE>(len >> (8 * i));
        out.Write(packed.data(), len + 4);
        if (progress) progress->ProgressProportion(static_cast<double>(y0 + rows) / h);
    }
}

ImageBlockResult ReadImageBlock(shr::ISerialize& in, pxm::GBitmap& bitmap, shr::IProgress* progress,
                                ImageBlockInfo* info)
{
    ImageBlockInfo local;
    ImageBlockInfo& found = info ? *info : local;
    found = ImageBlockInfo();
    BYTE head[24];
    if (!ReadAll(in, head, sizeof head)) return IB_SHORT_READ;
    if (Get<std::uint32_t>(head) != kMagic || Get<std::uint16_t>(head + 4) != kVersion) return IB_BAD_HEADER;
    const int w = Get<std::int32_t>(head + 8);
    const int h = Get<std::int32_t>(head + 12);
    const int cf = Get<std::int32_t>(head + 16);
    const std::uint32_t tableCount = Get<std::uint32_t>(head + 20);
    // Width and height must be zero together. The table count is limited before it sizes an
    // allocation.
    if (w < 0 || h < 0 || (w == 0) != (h == 0) || tableCount > 256) return IB_BAD_HEADER;
    if (w && !pxm::IsValidColorFormat(cf)) return IB_BAD_HEADER;
    found.width = w;
    found.height = h;
    std::vector<pxm::ColorTableItem> table(tableCount);
    for (pxm::ColorTableItem& c : table) {
        BYTE q[4];
        if (!ReadAll(in, q, 4)) return IB_SHORT_READ;
        c = {q[0], q[1], q[2], q[3]};
    }
    BYTE rb[4];
    if (!ReadAll(in, rb, 4)) return IB_SHORT_READ;
    const std::uint32_t rowsPerBand = Get<std::uint32_t>(rb);
    if (!w) {
        bitmap.Clear();
        return IB_OK;
    }
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(pxm::BytesPerPixel(cf));
    // A band may exceed the band limit only when it is a single row.
    if (rowsPerBand < 1 || rowsPerBand > static_cast<std::uint32_t>(h) ||
        rowBytes * rowsPerBand > std::max<std::uint64_t>(kBandBytes, rowBytes))
        return IB_BAD_HEADER;
    const std::uint64_t imageBytes = rowBytes * static_cast<std::uint64_t>(h);

    // First the compressed bands, so that the size the header declares is
    // weighed against the data that is really there before the pixels are
    // allocated. They are kept only while the image can fit the memory
    // limit; otherwise they are passed over.
    const bool keep = imageBytes <= pxm::GetMemoryLimit();
    struct Band {
        std::unique_ptr<BYTE[]> bytes;
        std::uint32_t size;
    };
    std::vector<Band> bands;
    std::vector<BYTE> skip;
    // Reads what there is, counting it as stored data.
    auto readStored = [&](BYTE* to, std::size_t n) {
        // A short read counts too, so that storedBytes is right when the stream ends inside a
        // band.
        const std::size_t got = in.Read(to, n);
        found.storedBytes += got;
        return got == n;
    };
    // A walk that fails early: more pixels than the bytes read so far can
    // hold is the clearer diagnosis.
    auto failed = [&](ImageBlockResult why) {
        return imageBytes / kMaxInflateRatio > found.storedBytes ? IB_OVERSTATED : why;
    };
    auto cutShort = [&] { return failed(IB_SHORT_READ); };
    // The counter is 64 bits wide because adding a band to a height near the int maximum would
    // overflow an int.
    for (std::uint64_t y0 = 0; y0 < static_cast<std::uint64_t>(h); y0 += rowsPerBand) {
        const std::uint64_t rows = std::min<std::uint64_t>(rowsPerBand, static_cast<std::uint64_t>(h) - y0);
        BYTE lb[4];
        if (!ReadAll(in, lb, 4)) return cutShort();
        const std::uint32_t size = Get<std::uint32_t>(lb);
        // No band needs more than compressBound of its rows, so a false length is refused before
        // it is allocated.
        if (size > compressBound(static_cast<uLong>(rowBytes * rows))) return failed(IB_BAD_DATA);
        Band band{nullptr, size};
        // A band of length 0 allocates nothing and is kept with a null pointer; inflate cannot
        // finish on it, which ends in IB_BAD_DATA.
        if (keep && size) {
            band.bytes.reset(new (std::nothrow) BYTE[size]);
            // The stream stands inside the block here, so whole stays false, unlike with the
            // IB_TOO_LARGE results further down.
            if (!band.bytes) return IB_TOO_LARGE;
            if (!readStored(band.bytes.get(), size)) return cutShort();
        } else {
            skip.resize(kChunk);
            for (std::uint32_t left = size; left;) {
                const std::size_t n = std::min<std::size_t>(left, kChunk);
                if (!readStored(skip.data(), n)) return cutShort();
                left -= static_cast<std::uint32_t>(n);
            }
        }
        if (keep) bands.push_back(std::move(band));
    }
    // Set before the remaining checks, so that a caller can read on after any refusal below.
    found.whole = true;
    // 1000 x 1000 pixels of 4 bytes need at least 4000000 / 1032 = 3875 stored bytes. This comes
    // before the memory limit, so a false size is reported as such even when it is also too large.
    if (imageBytes / kMaxInflateRatio > found.storedBytes) return IB_OVERSTATED;
    if (!keep) return IB_TOO_LARGE;

    // Decoding goes to a temporary, so a bad band halfway through leaves the caller's bitmap as it
    // was.
    pxm::GBitmap tmp;
    if (!tmp.Allocate(w, h, cf)) return IB_TOO_LARGE;
    tmp.FillColorTable(table.data(), static_cast<int>(table.size()));

    std::vector<BYTE> raw;
    int y0 = 0;
    for (Band& band : bands) {
        const int rows = std::min(static_cast<int>(rowsPerBand), h - y0);
        raw.resize(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(rows));
        z_stream z{};
        if (inflateInit(&z) != Z_OK) return IB_TOO_LARGE;
        z.next_in = band.bytes.get();
        z.avail_in = band.size;
        z.next_out = raw.data();
        z.avail_out = static_cast<uInt>(raw.size());
        // One call is enough, as the whole input and output are at hand. Data beyond the expected
        // rows cannot overrun raw: inflate stops when avail_out reaches 0 and does not report the
        // stream end.
        const int rc = inflate(&z, Z_FINISH);
        // The band must end exactly where its rows and its bytes end.
        const bool whole = rc == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
        inflateEnd(&z);
        // Freed band by band, so the compressed data shrinks as decoding proceeds.
        band.bytes.reset();
        if (!whole) return IB_BAD_DATA;
        for (int r = 0; r < rows; ++r)
            std::memcpy(tmp.GetRow(y0 + r), raw.data() + static_cast<std::size_t>(rowBytes) * r, static_cast<std::size_t>(rowBytes));
        y0 += rows;
        if (progress) progress->ProgressProportion(static_cast<double>(y0) / h);
    }
    bitmap.Swap(tmp);
    bitmap.PixelsChanged();
    return IB_OK;
}

}  // namespace pfmt
