// Whole ASCII grid files through GDAL's in-memory files and the lattice
// reader, in every read mode.
#include "io/GridLattice.h"

#include <gdal_priv.h>
#include <cpl_vsi.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool init = [] {
        GDALRegister_AAIGrid();
        CPLPushErrorHandler(CPLQuietErrorHandler);
        return true;
    }();
    (void)init;
    const char* name = "/vsimem/fuzz.asc";
    VSILFILE* f = VSIFileFromMemBuffer(name, const_cast<std::uint8_t*>(data), size, FALSE);
    if (!f) return 0;
    VSIFCloseL(f);
    const char* drivers[] = {"AAIGrid", nullptr};
    GDALDatasetH ds = GDALOpenEx(name, GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    if (ds) {
        // Grids beyond a few million nodes only cost the fuzzer memory; the
        // size check itself is the lattice's.
        const double nodes = double(GDALGetRasterXSize(ds)) * GDALGetRasterYSize(ds);
        for (int mode = 0; mode < 3 && nodes <= 4e6; ++mode) {
            grd::CGrid grid;
            plotix::LatticeReceiver rx(grid, static_cast<plotix::GridReadMode>(mode), nullptr);
            std::string error;
            plotix::ReadGdalLattice(ds, rx, error);
        }
        GDALClose(ds);
    }
    VSIUnlink(name);
    return 0;
}
