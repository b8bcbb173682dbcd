// Reads every line of the GeoPackage named on the command line through
// OGR and ends: the outside reference that project_file_bench times beside
// project_open_tool. Without an argument it starts, registers GDAL's
// drivers and ends, so that the start can be taken off the open. With
// `--write FILE LINES VERTICES` it makes the bench's file first (in a
// process of its own, so that the bench's heap is not GDAL's): LINES lines
// of VERTICES vertices each, as the bench's project holds them. Exit code
// 0 when the file was read or written (or nothing was asked).
#include <gdal.h>
#include <ogr_api.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Write(const char* path, int lines, int vertices)
{
    GDALDriverH driver = GDALGetDriverByName("GPKG");
    GDALDatasetH ds = driver ? GDALCreate(driver, path, 0, 0, 0, GDT_Unknown, nullptr) : nullptr;
    if (!ds) return 1;
    OGRLayerH layer = GDALDatasetCreateLayer(ds, "lines", nullptr, wkbLineString, nullptr);
    bool complete = layer != nullptr && GDALDatasetStartTransaction(ds, TRUE) == OGRERR_NONE;
    for (int l = 0; l < lines && complete; ++l) {
        OGRGeometryH line = OGR_G_CreateGeometry(wkbLineString);
        for (int i = 0; i < vertices; ++i) OGR_G_AddPoint_2D(line, 10e6 + l * 1000.0 + i, 10e6 + i * 997.0);
        OGRFeatureH feature = OGR_F_Create(OGR_L_GetLayerDefn(layer));
        OGR_F_SetGeometryDirectly(feature, line);
        complete = OGR_L_CreateFeature(layer, feature) == OGRERR_NONE;
        OGR_F_Destroy(feature);
    }
    complete = complete && GDALDatasetCommitTransaction(ds) == OGRERR_NONE;
    GDALClose(ds);
    return complete ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    GDALAllRegister();
    if (argc == 5 && std::strcmp(argv[1], "--write") == 0)
        return Write(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc > 2) return 2;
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
