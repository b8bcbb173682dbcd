/*
 * Writes a large image block by block into a tiled four-band GeoTIFF through GDAL, and can turn
 * the finished file into a PNG. Create opens the dataset and records its path and size; Write and
 * StoreRegion both end in Store, which checks a block against that size and hands it to GDAL.
 * Position and coordinate system can be set only while the dataset is open. Close flushes it, and
 * SavePng closes it first, so further pixels need a new Create. Failures come back as false with a
 * sentence in the error argument.
 */
#include <vtexchange/BitmapFile.h>

#include "GdalSupport.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace vtio {

namespace {

// TIFF requires tile sides that are multiples of 16, so a new value must be one too.
constexpr int kTileSize = 256;

// Joins the given sentence and GDAL's last message, if there is one, with a space between.
shr::GString Why(const char16_t* what, const detail::QuietGdal& quiet)
{
    shr::GString text(what);
    if (!quiet.LastError().empty()) text += shr::GString(u" ") + shr::GString::FromUtf8(quiet.LastError());
    return text;
}

// Whether the folder of path has room for bytes more.
bool FolderHasRoom(const shr::GString& path, double bytes)
{
    const std::filesystem::path folder = std::filesystem::path(path.ToUtf8()).parent_path();
    struct statvfs fs {};
    if (statvfs(folder.empty() ? "." : folder.c_str(), &fs) != 0) return true;  // the create says why
    // Multiplied as doubles, since the block count times the block size could overflow an integer
    // on a large disk.
    return static_cast<double>(fs.f_bavail) * static_cast<double>(fs.f_frsize) >= bytes;
}

}  // namespace

BitmapFileWriter::BitmapFileWriter() = default;

BitmapFileWriter::~BitmapFileWriter()
{
    // A destructor must not throw: out of memory as the dataset closes,
    // the failure under way is the one that counts.
    try {
        if (m_dataset) GDALClose(m_dataset);
        // m_path is set only after a successful Create, so a file that could not be created is not
        // removed here.
        if (!m_keepFile && !m_path.IsEmpty()) std::remove(m_path.ToUtf8().c_str());
    } catch (...) {
    }
}

bool BitmapFileWriter::Create(const shr::GString& path, int width, int height, shr::GString& error)
{
    error.Empty();
    if (m_dataset && !Close(error)) return false;
    if (width <= 0 || height <= 0) {
        error = u"The image has no pixels.";
        return false;
    }
    // Checked before the driver runs, so a refusal leaves a file already at the path untouched.
    if (!FolderHasRoom(path, FileBytes(width, height))) {
        error = u"The folder lacks room for the image.";
        return false;
    }
    detail::EnsureGdal();
    detail::QuietGdal quiet;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    if (!driver) {
        error = u"GeoTIFF files cannot be written.";
        return false;
    }
    CPLStringList options;
    options.SetNameValue("TILED", "YES");
    options.SetNameValue("BLOCKXSIZE", CPLSPrintf("%d", kTileSize));
    options.SetNameValue("BLOCKYSIZE", CPLSPrintf("%d", kTileSize));
    // Tiles that no block touches take no room in the file and read back as zeros, that is,
    // transparent.
    options.SetNameValue("SPARSE_OK", "TRUE");
    options.SetNameValue("PHOTOMETRIC", "RGB");
    options.SetNameValue("ALPHA", "YES");
    options.SetNameValue("BIGTIFF", "IF_NEEDED");
    m_dataset = driver->Create(path.ToUtf8().c_str(), width, height, 4, GDT_Byte, options.List());
    if (!m_dataset) {
        error = Why(u"The image file cannot be created.", quiet);
        return false;
    }
    // The earlier file goes only once the new one exists. With the same path it has just been
    // replaced, and removing it would delete the new image.
    if (!m_keepFile && !m_path.IsEmpty() && m_path != path) std::remove(m_path.ToUtf8().c_str());
    m_path = path;
    m_width = width;
    m_height = height;
    return true;
}

double BitmapFileWriter::FileBytes(int width, int height)
{
    // The tiles of a complete image, with a little for the directories.
    return 4.0 * width * height * 1.01 + 65536;
}

bool BitmapFileWriter::Write(int x, int y, int width, int height, const std::uint8_t* bgra, shr::GString& error)
{
    error.Empty();
    return Store(bgra, 4 * static_cast<std::int64_t>(width), x, y, width, height, error);
}

bool BitmapFileWriter::StoreRegion(const std::uint8_t* bgra, int stride, int x, int y, int width, int height,
                                   shr::GString& error)
{
    error.Empty();
    // Tested only with an open dataset, so that without one the caller gets Store's message
    // instead.
    if (m_dataset && stride < 4 * static_cast<std::int64_t>(width)) {
        error = u"The rows of the block overlap.";
        return false;
    }
    // Cuts a block at the right and bottom edges: at x = 900 in an image 1000 wide, a width of 256
    // becomes 100, while the stride still steps over whole source rows. A block wholly outside
    // ends with no width or height, and Store refuses it, as it does a negative x or y.
    if (m_dataset && x >= 0 && y >= 0) {
        width = std::min(width, m_width - x);
        height = std::min(height, m_height - y);
    }
    return Store(bgra, stride, x, y, width, height, error);
}

bool BitmapFileWriter::Store(const std::uint8_t* bgra, std::int64_t stride, int x, int y, int width, int height,
                             shr::GString& error)
{
    if (!m_dataset) {
        error = u"No image file is open.";
        return false;
    }
    // Comparing with m_width - x, after x is known not to be negative, avoids the overflow that x
    // + width could have.
    if (!bgra || width <= 0 || height <= 0 || x < 0 || y < 0 || width > m_width - x || height > m_height - y) {
        error = u"The block does not lie inside the image.";
        return false;
    }
    detail::QuietGdal quiet;
    // Blue, green, red and alpha of the block go to bands 3, 2, 1 and 4.
    int bands[4] = {3, 2, 1, 4};
    const GSpacing pixel = 4;
    // GDAL takes one non-const buffer for both directions; with GF_Write it only reads from it.
    if (m_dataset->RasterIO(GF_Write, x, y, width, height, const_cast<std::uint8_t*>(bgra), width, height, GDT_Byte, 4,
                            bands, pixel, stride, 1, nullptr) != CE_None) {
        error = Why(u"The pixels cannot be written.", quiet);
        return false;
    }
    return true;
}

bool BitmapFileWriter::SetGeoreference(const double transform[6], const shr::GString& crs, shr::GString& error)
{
    error.Empty();
    if (!m_dataset) {
        error = u"No image file is open.";
        return false;
    }
    detail::QuietGdal quiet;
    double coefficients[6];
    std::copy(transform, transform + 6, coefficients);
    if (m_dataset->SetGeoTransform(coefficients) != CE_None) {
        error = Why(u"The image's position cannot be written.", quiet);
        return false;
    }
    // Without a coordinate system the position alone is kept, and that counts as success.
    if (crs.IsEmpty()) return true;
    OGRSpatialReference srs;
    // Keeps x as longitude or easting, whatever axis order the system's authority defines.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (srs.SetFromUserInput(crs.ToUtf8().c_str()) != OGRERR_NONE || m_dataset->SetSpatialRef(&srs) != CE_None) {
        error = Why(shr::GString(u"The coordinate system cannot be written: ") + crs, quiet);
        return false;
    }
    return true;
}

bool BitmapFileWriter::SavePng(const shr::GString& path, shr::GString& error)
{
    // The tiles must be flushed to disk before the file is opened again for reading.
    if (!Close(error)) return false;
    if (m_path.IsEmpty()) {
        error = u"No image file was made.";
        return false;
    }
    detail::EnsureGdal();
    detail::QuietGdal quiet;
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("PNG");
    detail::DatasetPtr source(static_cast<GDALDataset*>(GDALOpen(m_path.ToUtf8().c_str(), GA_ReadOnly)));
    if (!driver || !source) {
        error = Why(u"The image file cannot be read.", quiet);
        return false;
    }
    // The PNG alone, without a side file for the coordinate system.
    CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", "NO");
    detail::DatasetPtr copy(driver->CreateCopy(path.ToUtf8().c_str(), source.get(), FALSE, nullptr, nullptr, nullptr));
    // Null removes this thread's setting, so later GDAL work on the thread is not affected.
    CPLSetThreadLocalConfigOption("GDAL_PAM_ENABLED", nullptr);
    const bool written = copy && quiet.LastError().empty();
    copy.reset();
    if (!written) {
        error = Why(u"The PNG file cannot be written.", quiet);
        std::remove(path.ToUtf8().c_str());
        return false;
    }
    return true;
}

bool BitmapFileWriter::Close(shr::GString& error)
{
    error.Empty();
    // Nothing open is success, so Close may be called repeatedly.
    if (!m_dataset) return true;
    detail::QuietGdal quiet;
    GDALClose(m_dataset);
    // Cleared before the error check, so that neither a later Close nor the destructor closes the
    // dataset twice.
    m_dataset = nullptr;
    // GDAL may write cached tiles only while closing, so a full disk can first show up here.
    if (!quiet.LastError().empty()) {
        error = Why(u"The image file cannot be completed.", quiet);
        return false;
    }
    return true;
}

}  // namespace vtio
