// Reads every line of the GeoPackage named on the command line through
// OGR and ends: the outside reference that project_file_bench times beside
// project_open_tool. Without an argument it starts, registers GDAL's
// drivers and ends, so that the start can be taken off the open. Exit code
// 0 when the file was read (or nothing was asked).
#include <gdal.h>
#include <ogr_api.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc > 2) return 2;
    GDALAllRegister();
    if (argc == 1) return 0;
    GDALDatasetH ds = GDALOpenEx(argv[1], GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!ds) return 1;
    double sum = 0;
    for (int l = 0; l < GDALDatasetGetLayerCount(ds); ++l) {
        OGRLayerH layer = GDALDatasetGetLayer(ds, l);
        OGR_L_ResetReading(layer);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            OGRGeometryH line = OGR_F_GetGeometryRef(feature);
            const int count = line ? OGR_G_GetPointCount(line) : 0;
            for (int i = 0; i < count; ++i) sum += OGR_G_GetX(line, i) + OGR_G_GetY(line, i);
            OGR_F_Destroy(feature);
        }
    }
    GDALClose(ds);
    // The sum is written where nobody reads it, so the reads stay.
    std::FILE* sink = std::fopen("/dev/null", "w");
    if (sink) {
        std::fprintf(sink, "%f\n", sum);
        std::fclose(sink);
    }
    return 0;
}
