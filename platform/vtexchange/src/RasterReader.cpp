// Raster files through GDAL: the pixels as one 32-bit image, the box from
// the geotransform, and the coordinate system with the geotransform as a
// coefficient warp from pixel (column, row) to world coordinates.
#include "Readers.h"

#include "GdalSupport.h"

#include <vtexchange/BitmapFile.h>
#include <vtexchange/IoManager.h>

#include <crsstorage/GCSFileReader.h>
#include <rasterlib2/Bitmap.h>
#include <rasterlib2/ImageLayout.h>
#include <winapi/winuser.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vtio::detail {
namespace {

constexpr int kChunkRows = 64;

shr::GString Message(const char16_t* format, const shr::GString& path) { return shr::GString(mfc::Format(format, path)); }

// The range a band's type can hold; floating samples are taken as they are.
void TypeRange(GDALDataType type, double range[2])
{
    range[0] = 0;
    range[1] = 255;
    switch (type) {
    case GDT_UInt16: range[1] = 65535; break;
    case GDT_Int16: range[0] = -32768, range[1] = 32767; break;
    case GDT_UInt32: range[1] = 4294967295.0; break;
    case GDT_Int32: range[0] = -2147483648.0, range[1] = 2147483647.0; break;
    default: break;
    }
}

// Byte samples of one band, scaled from the band's range when it holds
// other data. A band of one value (a 16-bit alpha band all opaque) has no
// range to stretch and is scaled from its type's range.
bool ReadBandBytes(GDALRasterBand& band, int y0, int rows, int width, std::vector<BYTE>& out)
{
    out.resize(static_cast<std::size_t>(width) * rows);
    if (band.GetRasterDataType() == GDT_Byte)
        return band.RasterIO(GF_Read, 0, y0, width, rows, out.data(), width, rows, GDT_Byte, 0, 0) == CE_None;
    std::vector<double> values(out.size());
    if (band.RasterIO(GF_Read, 0, y0, width, rows, values.data(), width, rows, GDT_Float64, 0, 0) != CE_None) return false;
    double range[2] = {0, 255};
    if (band.ComputeRasterMinMax(TRUE, range) != CE_None) range[0] = 0, range[1] = 255;
    if (!(range[1] > range[0])) TypeRange(band.GetRasterDataType(), range);
    const double span = range[1] - range[0];
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = std::isfinite(values[i]) ? (values[i] - range[0]) * 255.0 / span : 0.0;
        out[i] = static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L));
    }
    return true;
}

bool ReadPixels(GDALDataset& ds, pxm::GBitmap& bm)
{
    const int w = ds.GetRasterXSize(), h = ds.GetRasterYSize(), n = ds.GetRasterCount();
    GDALRasterBand* first = ds.GetRasterBand(1);
    const GDALColorTable* table = n == 1 ? first->GetColorTable() : nullptr;
    // The bands that give red, green, blue and alpha (0: none).
    int r = 1, g = 1, b = 1, a = 0;
    if (n >= 3) r = 1, g = 2, b = 3;
    for (int i = 1; i <= n; ++i)
        if (ds.GetRasterBand(i)->GetColorInterpretation() == GCI_AlphaBand) a = i;
    if (n == 2 && !a) a = 2;
    std::vector<BYTE> red, green, blue, alpha;
    for (int y0 = 0; y0 < h; y0 += kChunkRows) {
        const int rows = std::min(kChunkRows, h - y0);
        if (!ReadBandBytes(*ds.GetRasterBand(r), y0, rows, w, red)) return false;
        if (!table) {
            if (!ReadBandBytes(*ds.GetRasterBand(g), y0, rows, w, green)) return false;
            if (!ReadBandBytes(*ds.GetRasterBand(b), y0, rows, w, blue)) return false;
        }
        if (a && !ReadBandBytes(*ds.GetRasterBand(a), y0, rows, w, alpha)) return false;
        for (int y = 0; y < rows; ++y) {
            BYTE* row = bm.GetRow(y0 + y);
            for (int x = 0; x < w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * w + x;
                BYTE* px = row + 4 * static_cast<std::size_t>(x);
                if (table) {
                    const GDALColorEntry* e = table->GetColorEntry(red[i]);
                    px[0] = e ? static_cast<BYTE>(e->c3) : 0;
                    px[1] = e ? static_cast<BYTE>(e->c2) : 0;
                    px[2] = e ? static_cast<BYTE>(e->c1) : 0;
                    px[3] = e ? static_cast<BYTE>(e->c4) : 255;
                } else {
                    px[0] = blue[i];
                    px[1] = green[i];
                    px[2] = red[i];
                    px[3] = 255;
                }
                if (a) px[3] = alpha[i];
            }
        }
    }
    return true;
}

// The definition of the raster's system: GDAL's (the note saying what of
// it the definition does not keep), else the one of the file's reference
// side files; null when there is none.
std::shared_ptr<gcs::GCSDef> SystemOf(GDALDataset& ds, const shr::GString& path, shr::GString& note)
{
    shr::GString reason;
    if (const OGRSpatialReference* srs = ds.GetSpatialRef())
        if (auto def = DefinitionOf(*srs, reason, &note)) return def;
    gcs::GCSFileReader reader(path);
    std::unique_ptr<gcs::CSDef> side = reader.ReadPrioritizedReferenceFiles();
    if (auto* def = dynamic_cast<gcs::GCSDef*>(side.get())) {
        def->SetWarp(nullptr);
        return std::make_shared<gcs::GCSDef>(*def);
    }
    return nullptr;
}

}  // namespace

// A bitmap of the dataset's size, when the decoded image (its 32-bit rows
// and their reductions) fits the memory for images; weighed before a pixel
// is decoded, since a small file can declare a huge image.
std::unique_ptr<pxm::GCachedBitmap> NewBitmapFor(GDALDataset& ds)
{
    const int w = ds.GetRasterXSize(), h = ds.GetRasterYSize();
    auto bitmap = std::make_unique<pxm::GCachedBitmap>();
    if (pxm::DecodedImageBytes(w, h, pxm::CF_BGRA32) > pxm::GetMemoryLimit() || !bitmap->Create(w, h, pxm::CF_BGRA32))
        return nullptr;
    return bitmap;
}

// Whole megabytes (10^6 bytes), rounded up.
unsigned long long Megabytes(std::uint64_t bytes) { return (bytes + 999999) / 1000000; }

// The text of an image too large for the memory of images.
shr::GString TooLargeMessage(const shr::GString& path, int w, int h)
{
    return shr::GString(mfc::Format(u"'%s' is %d x %d pixels: it needs %llu MB of memory, more than the %llu MB "
                                    u"that images may take.",
                                    path, w, h, Megabytes(pxm::DecodedImageBytes(w, h, pxm::CF_BGRA32)),
                                    Megabytes(pxm::GetMemoryLimit())));
}

// Whether an image above the budget of images, but within the memory
// limit, is to be read: the user is asked (no sink to ask: no).
bool MayReadLargeImage(IoManager& io, const shr::GString& path, int w, int h)
{
    const std::uint64_t need = pxm::DecodedImageBytes(w, h, pxm::CF_BGRA32);
    if (need <= pxm::GetImageBudget() || need > pxm::GetMemoryLimit()) return true;
    const shr::GString question(mfc::Format(
        u"'%s' is %d x %d pixels: it needs %llu MB of memory, more than the %llu MB that an image is given. Reading "
        u"it may take minutes and slow the computer down. Import it anyway?",
        path, w, h, Megabytes(need), Megabytes(pxm::GetImageBudget())));
    shr::IError* sink = io.GetErrorSink();
    if (!sink) {
        io.ReportError(question + shr::GString(u" (No one to ask: not imported.)"));
        return false;
    }
    return sink->Warning(shr::IError::WarnYesNo, shr::GString(u"Import"), question) == IDYES;
}

bool ReadRaster(IoManager& io, IImport& importer, GDALDataset& ds, const shr::GString& path)
{
    const int w = ds.GetRasterXSize(), h = ds.GetRasterYSize(), n = ds.GetRasterCount();
    if (w <= 0 || h <= 0 || n <= 0) {
        io.ReportError(Message(u"'%s' holds no image.", path));
        return false;
    }
    if (!MayReadLargeImage(io, path, w, h)) return false;
    std::unique_ptr<pxm::GCachedBitmap> bitmap = NewBitmapFor(ds);
    if (!bitmap) {
        io.ReportError(TooLargeMessage(path, w, h));
        return false;
    }
    if (!ReadPixels(ds, *bitmap)) {
        io.ReportError(Message(u"The pixels of '%s' cannot be read.", path));
        return false;
    }

    double gt[6] = {0, 1, 0, 0, 0, 1};
    const bool placed = ds.GetGeoTransform(gt) == CE_None && std::all_of(gt, gt + 6, [](double v) { return std::isfinite(v); }) &&
                        gt[1] * gt[5] - gt[2] * gt[4] != 0.0;
    shr::Box2d box;
    if (placed) {
        const double cx[4] = {0, static_cast<double>(w), 0, static_cast<double>(w)};
        const double cy[4] = {0, 0, static_cast<double>(h), static_cast<double>(h)};
        box = shr::Box2d(HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL);
        for (int i = 0; i < 4; ++i) {
            const double x = gt[0] + cx[i] * gt[1] + cy[i] * gt[2];
            const double y = gt[3] + cx[i] * gt[4] + cy[i] * gt[5];
            box = shr::Box2d(std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y));
        }
    }
    shr::GString note;
    std::shared_ptr<gcs::GCSDef> def = SystemOf(ds, path, note);
    if (!note.IsEmpty()) io.ReportWarning(note);
    if (placed) {
        if (!def) def = std::make_shared<gcs::GCSDef>();
        gcs::WarpDef warp(gcs::WARP_COEFFICIENTS);
        const double c[6] = {gt[1], gt[2], gt[0], gt[4], gt[5], gt[3]};
        warp.SetCoefficients(c);
        def->SetWarp(&warp);
    }
    if (def) {
        TrCRS crs(def);
        importer.ReceiveObject(crs);
    }
    TrImage image(std::move(bitmap), box);
    importer.ReceiveObject(image);
    return true;
}

}  // namespace vtio::detail

namespace vtio {

std::unique_ptr<pxm::GCachedBitmap> ReadBitmapFile(const shr::GString& path, shr::GString& error)
{
    error.Empty();
    detail::EnsureGdal();
    detail::QuietGdal quiet;
    // Only the GeoTIFF reader sees these files: they come from another process.
    detail::DatasetPtr ds = detail::OpenDataset(path, GDAL_OF_RASTER, u"GTiff", false);
    if (!ds || ds->GetRasterXSize() <= 0 || ds->GetRasterYSize() <= 0 || ds->GetRasterCount() <= 0) {
        error = detail::Message(u"'%s' holds no image.", path);
        return nullptr;
    }
    std::unique_ptr<pxm::GCachedBitmap> bitmap = detail::NewBitmapFor(*ds);
    if (!bitmap) {
        error = detail::TooLargeMessage(path, ds->GetRasterXSize(), ds->GetRasterYSize());
        return nullptr;
    }
    if (!detail::ReadPixels(*ds, *bitmap)) {
        error = detail::Message(u"The pixels of '%s' cannot be read.", path);
        return nullptr;
    }
    return bitmap;
}

}  // namespace vtio
