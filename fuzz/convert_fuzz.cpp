// Arbitrary bytes as a first-generation project: a compound file whose
// streams the converter reads into a fresh document. Each input must end
// in a converted project or a refusal, never in a crash, a hang or an
// unbounded allocation.
//
// With PLOTIX_FUZZ_WRITE_SEEDS=<folder> the target first packs a few such
// projects (symbols, polylines and polygons with labels and values; a
// logarithmic axis) into the folder with gsf createole, as a seed corpus.
#include "FuzzSupport.h"

#include "doc/CompoundFile.h"
#include "doc/Convert.h"
#include "doc/PlotixDoc.h"
#include "doc/tests/LegacyProjectBytes.h"

#include <commonlib/Exception.h>
#include <plotix_err/ErrorReporter.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

LegacyObject Object(int kind, int record, std::vector<DPoint2> vertices, const char* id, int position)
{
    LegacyObject o;
    o.kind = kind;
    o.record = record;
    o.vertices = std::move(vertices);
    o.ids[0] = id;
    o.ids[1] = "B-2";
    o.ids[2] = "12.5";
    o.position = position;
    return o;
}

void WriteSeeds(const std::string& folder)
{
    LegacyProject mixed;
    mixed.settingsSize = 160;
    mixed.Symbol(3, 5000, 0x0000FF);
    mixed.Line(7, 0x00FF00);
    mixed.Polygon(2, 40, 0x123456, 3, 0x654321);
    mixed.objects.push_back(Object(1, 0, {{10, 10}}, "S1", 1));
    mixed.objects.push_back(Object(2, 0, {{0, 0}, {50, 25}, {60, 40}}, "L1", 3));
    mixed.objects.push_back(Object(3, 0, {{60, 10}, {80, 10}, {80, 30}}, "G1", 4));
    mixed.objects.push_back(Object(5, 0, {{1, 1}}, "X", 0));
    LegacyProject logAxis;
    logAxis.xmin = 1;
    logAxis.xmax = 1000;
    logAxis.xLinear = 0;
    logAxis.Line(2, 0);
    logAxis.objects.push_back(Object(2, 0, {{1, 5}, {100, 25}}, "Log", 0));
    std::string error;
    PackLegacyProject(mixed, folder, "mixed", &error);
    PackLegacyProject(logAxis, folder, "log-axis", &error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::InitQuietDocumentServices();
    if (const char* folder = std::getenv("PLOTIX_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    compound::CStorage storage;
    if (!storage.OpenMemory(data, size) || !storage.HasStream("Settings")) return 0;
    auto doc = std::make_unique<CPlotixDoc>();
    try {
        CConvert convert(doc.get(), &storage);
        convert.Convert();
    } catch (const shr::Exception&) {
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
