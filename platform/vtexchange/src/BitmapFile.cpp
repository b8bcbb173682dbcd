#include <vtexchange/BitmapFile.h>

#include "GdalSupport.h"

#include <cpl_string.h>
#include <gdal_priv.h>

namespace vtio {

namespace {

constexpr int kTileSize = 256;

shr::GString Why(const char16_t* what, const detail::QuietGdal& quiet)
{
    shr::GString text(what);
    if (!quiet.LastError().empty()) text += shr::GString(u" ") + shr::GString::FromUtf8(quiet.LastError());
    return text;
}

}  // namespace

BitmapFileWriter::BitmapFileWriter() = default;

BitmapFileWriter::~BitmapFileWriter()
{
    if (m_dataset) GDALClose(m_dataset);
}

bool BitmapFileWriter::Create(const shr::GString& path, int width, int height, shr::GString& error)
{
    error.Empty();
    if (m_dataset && !Close(error)) return false;
    if (width <= 0 || height <= 0) {
        error = u"The image has no pixels.";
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
    options.SetNameValue("COMPRESS", "DEFLATE");
    options.SetNameValue("PHOTOMETRIC", "RGB");
    options.SetNameValue("ALPHA", "YES");
    options.SetNameValue("BIGTIFF", "IF_SAFER");
    m_dataset = driver->Create(path.ToUtf8().c_str(), width, height, 4, GDT_Byte, options.List());
    if (!m_dataset) {
        error = Why(u"The image file cannot be created.", quiet);
        return false;
    }
    m_path = path;
    m_width = width;
    m_height = height;
    return true;
}

bool BitmapFileWriter::Write(int x, int y, int width, int height, const std::uint8_t* bgra, shr::GString& error)
{
    error.Empty();
    if (!m_dataset) {
        error = u"No image file is open.";
        return false;
    }
    if (!bgra || width <= 0 || height <= 0 || x < 0 || y < 0 || width > m_width - x || height > m_height - y) {
        error = u"The block does not lie inside the image.";
        return false;
    }
    detail::QuietGdal quiet;
    // Blue, green, red and alpha of the block go to bands 3, 2, 1 and 4.
    int bands[4] = {3, 2, 1, 4};
    const GSpacing pixel = 4;
    const GSpacing line = pixel * width;
    if (m_dataset->RasterIO(GF_Write, x, y, width, height, const_cast<std::uint8_t*>(bgra), width, height, GDT_Byte, 4,
                            bands, pixel, line, 1, nullptr) != CE_None) {
        error = Why(u"The pixels cannot be written.", quiet);
        return false;
    }
    return true;
}

bool BitmapFileWriter::Close(shr::GString& error)
{
    error.Empty();
    if (!m_dataset) return true;
    detail::QuietGdal quiet;
    GDALClose(m_dataset);
    m_dataset = nullptr;
    if (!quiet.LastError().empty()) {
        error = Why(u"The image file cannot be completed.", quiet);
        return false;
    }
    return true;
}

}  // namespace vtio
