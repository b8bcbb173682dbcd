// A grid file's first band read whole through GDAL, for tests that compare
// grids node by node (against gdal_grid, gmt surface and the like). Needs
// GDAL linked into the test.
#pragma once

#include <gdal.h>

#include <cmath>
#include <string>
#include <vector>

namespace plotix_test {

struct GridRaster {
    int cols = 0, rows = 0;
    double gt[6] = {};
    double noData = 0;
    std::vector<double> values;  // row 0 first, as the file stores it

    bool Load(const std::string& path)
    {
        GDALAllRegister();
        GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
        if (!ds) return false;
        cols = GDALGetRasterXSize(ds), rows = GDALGetRasterYSize(ds);
        GDALGetGeoTransform(ds, gt);
        noData = GDALGetRasterNoDataValue(GDALGetRasterBand(ds, 1), nullptr);
        values.resize(static_cast<std::size_t>(cols) * rows);
        const bool ok = GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Read, 0, 0, cols, rows, values.data(), cols, rows,
                                     GDT_Float64, 0, 0) == CE_None;
        GDALClose(ds);
        return ok;
    }
    // The value of the cell holding (x, y); NaN outside.
    double At(double x, double y) const
    {
        const int c = static_cast<int>(std::floor((x - gt[0]) / gt[1]));
        const int r = static_cast<int>(std::floor((y - gt[3]) / gt[5]));
        if (c < 0 || r < 0 || c >= cols || r >= rows) return NAN;
        return values[static_cast<std::size_t>(r) * cols + c];
    }
};

}  // namespace plotix_test
