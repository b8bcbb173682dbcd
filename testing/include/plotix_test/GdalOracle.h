// Tests that take expected pixels from the GDAL command-line tools: a
// bitmap written as a three-band GeoTIFF for them, their output read back,
// and a command run. Needs GDAL linked into the test and gdal-bin installed.
#pragma once

#include <rasterlib2/Bitmap.h>

#include <gdal_priv.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace plotix_test {

// The bitmap's red, green and blue as a GeoTIFF (bands 1 to 3), with the
// geotransform when one is given; false when it cannot be written.
inline bool WriteGeoTiff(const pxm::GBitmap& bm, const std::string& path, const double* geoTransform = nullptr)
{
    GDALAllRegister();
    GDALDriver* drv = GetGDALDriverManager()->GetDriverByName("GTiff");
    GDALDataset* ds = drv ? drv->Create(path.c_str(), bm.GetWidth(), bm.GetHeight(), 3, GDT_Byte, nullptr) : nullptr;
    if (!ds) return false;
    if (geoTransform) ds->SetGeoTransform(const_cast<double*>(geoTransform));
    bool ok = true;
    std::vector<BYTE> line(static_cast<std::size_t>(bm.GetWidth()) * 4);
    for (int y = 0; y < bm.GetHeight() && ok; ++y) {
        bm.ReadBGRA(y, 0, bm.GetWidth(), line.data());
        for (int c = 0; c < 3 && ok; ++c)
            ok = ds->GetRasterBand(c + 1)->RasterIO(GF_Write, 0, y, bm.GetWidth(), 1, line.data() + 2 - c,
                                                    bm.GetWidth(), 1, GDT_Byte, 4, 0, nullptr) == CE_None;
    }
    GDALClose(ds);
    return ok;
}

// Red, green and blue of the first three bands, pixel by pixel; empty when
// the file cannot be read.
inline std::vector<BYTE> ReadRgb(const std::string& path, int& w, int& h)
{
    std::vector<BYTE> px;
    GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly));
    if (!ds) return px;
    w = ds->GetRasterXSize();
    h = ds->GetRasterYSize();
    px.resize(static_cast<std::size_t>(w) * h * 3);
    for (int c = 0; c < 3; ++c)
        if (ds->GetRasterBand(c + 1)->RasterIO(GF_Read, 0, 0, w, h, px.data() + c, w, h, GDT_Byte, 3, 3 * w,
                                               nullptr) != CE_None)
            px.clear();
    GDALClose(ds);
    return px;
}

// Runs a command of the tools quietly; true when it succeeded.
inline bool RunTool(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace plotix_test
