// Arbitrary bytes as a file of the exchange library's vector formats: the
// first byte picks GeoJSON, KML, DXF, GPX or CSV, the rest is the file,
// written into GDAL's memory file system. The filters are matched, the file
// is read into a recording importer, and the same bytes are read as the
// bounds side file of a TIFF image. Each input must end in transfer
// objects or a reported error, never in a crash, a hang or an unbounded
// allocation.
//
// With PLOTIX_FUZZ_WRITE_SEEDS=<folder> the target first writes the import
// fixtures (PLOTIX_FUZZ_FIXTURES, written by the build) with their kind
// byte into the folder, as a seed corpus.
#include "FuzzScratch.h"

#include "io/FgdcBounds.h"

#include <vtexchange/IoManager.h>

#include <commonlib/Exception.h>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char* const kExtensions[] = {"geojson", "kml", "dxf", "gpx", "csv"};

// Touches every coordinate, so that a bad one shows under the sanitizers.
class Recorder : public vtio::IImport {
public:
    void ReceiveObject(vtio::TrBase& o) override
    {
        if (++objects > 100000) shr::ThrowAbortException(SHR_FILE, __LINE__);
        auto sum = [this](const std::vector<shr::Vec2d>& v) {
            for (const shr::Vec2d& p : v) total += p.x + p.y;
        };
        if (auto* p = dynamic_cast<vtio::TrPolygon*>(&o)) sum(p->points);
        if (auto* l = dynamic_cast<vtio::TrPolyline*>(&o)) sum(l->points);
        if (auto* m = dynamic_cast<vtio::TrMarkerSet*>(&o)) sum(m->positions);
        if (auto* t = dynamic_cast<vtio::TrText*>(&o)) total += t->text.GetLength();
        for (const auto& [k, v] : o.GetAttributes().GetEntries()) total += k.GetLength() + v.GetLength();
    }
    long objects = 0;
    double total = 0;
};

void WriteSeeds(const char* folder)
{
    const char* fixtures = std::getenv("PLOTIX_FUZZ_FIXTURES");
    if (!fixtures) return;
    const char* names[] = {"source.geojson", "source.kml", "source.dxf", "point.gpx", "points.csv", "text.dxf"};
    const unsigned char kinds[] = {0, 1, 2, 3, 4, 2};
    for (int i = 0; i < 6; ++i) {
        std::ifstream in(std::string(fixtures) + "/" + names[i], std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream out(std::string(folder) + "/seed-" + names[i], std::ios::binary);
        out.put(static_cast<char>(kinds[i]));
        out << bytes;
    }
}

const vtio::IoFilterList& Filters()
{
    static vtio::IoFilterList filters = [] {
        vtio::IoFilterList f;
        f.LoadImportFilters(vtio::kImportKindMask, shr::GString(VTIO_INI));
        return f;
    }();
    return filters;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CPLSetErrorHandler(CPLQuietErrorHandler);
    GDALAllRegister();
    if (const char* seeds = std::getenv("PLOTIX_FUZZ_WRITE_SEEDS")) WriteSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::string path = std::string("/vsimem/input.") + kExtensions[data[0] % 5];
    auto* copy = static_cast<GByte*>(CPLMalloc(size - 1 + 1));
    std::copy(data + 1, data + size, copy);
    VSIFCloseL(VSIFileFromMemBuffer(path.c_str(), copy, static_cast<vsi_l_offset>(size - 1), TRUE));

    vtio::IoManager io;
    Recorder recorder;
    io.ConnectImport(&recorder);
    vtio::IoFilterList matches;
    const shr::GString name = shr::GString::FromUtf8(path);
    const int index = io.MatchFilter(name, Filters(), matches, true);
    if (index >= 0) io.ImportFromFile(Filters()[static_cast<std::size_t>(index)], name, false);
    for (const vtio::CFilterInfo& f : matches) io.ImportFromFile(f, name, false);
    VSIUnlink(path.c_str());

    // The same bytes as a bounds side file.
    static const std::string base = fuzzscratch::File("bounds");
    {
        std::ofstream fgd(base + ".fgd", std::ios::binary | std::ios::trunc);
        fgd.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    double w, e, n, s;
    ReadFGDCBounds(CString::FromUtf8(base + ".tif"), w, e, n, s);
    return 0;
}
