// Arbitrary bytes into the reader of stored coordinate-system definitions
// (the body of a block). Each input must end in a definition or a reported
// reason, never in a crash, a hang or an unbounded allocation. A definition
// read must store itself into the same bytes it reads back from, and its
// coordinate system must build from numbers alone.
//
// With PLOTIX_FUZZ_WRITE_SEEDS=<folder> the target first writes the bodies
// of a few definitions (a known UTM zone, a custom datum and projection in
// feet with a warp, a user system) into the folder.
#include <crskernel/CSStorage.h>
#include <crskernel/KnownSystems.h>
#include <positionlib/CoordinateSystem.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void WriteSeed(const std::string& path, const gcs::CSDef& def)
{
    const std::vector<std::uint8_t> block = gcs::EncodeCSDef(def);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(block.data()) + 4, static_cast<long>(block.size() - 4));
}

void WriteSeeds(const std::string& folder)
{
    const gcs::GCSKnownSystemsList& known = gcs::GCSKnownSystemsList::Instance();
    WriteSeed(folder + "/utm.bin", *known.Enum(known.FindByName(u"Projected Systems|UTM|NAD27|Universal Transverse Mercator|NAD27 / UTM Zone 13N")));
    gcs::GCSDef custom;
    gcs::DatumDef datum;
    datum.SetName(u"Local");
    datum.SetEllipsoid(gcs::EllipsoidDef(u"Own", "", 6378000.5, 1.0 / 299.5));
    datum.SetMethod(gcs::DATUM_METHOD_SEVEN_PARAMETER);
    datum.SetShift({1, 2, 3, 0.1, 0.2, 0.3, 4.5});
    custom.SetDatum(datum);
    gcs::ProjectionDef tm(gcs::PROJ_METHOD_TRANSVERSE_MERCATOR);
    tm.SetParameter(gcs::PROJ_PARAM_UNITS_PER_METER, 3.2808333333333333);
    custom.SetProjection(&tm);
    gcs::WarpDef warp(gcs::WARP_POLYNOMIAL2);
    warp.SetNumControlPoints(6);
    for (int i = 0; i < 6; ++i) {
        warp.ReplaceSourcePoint(i, i * 3.0, i * i * 1.0);
        warp.ReplaceDestinationPoint(i, 100.0 + i, 50.0 - i * i);
    }
    custom.SetWarp(&warp);
    custom.SetName(u"Mine|Local|Feet|Transverse Mercator|Local TM");
    WriteSeed(folder + "/custom.bin", custom);
    gcs::UCSDef user;
    gcs::WarpDef coefficients(gcs::WARP_COEFFICIENTS);
    user.SetWarp(&coefficients);
    WriteSeed(folder + "/user.bin", user);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("PLOTIX_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > gcs::kMaxCSDefBlock) return 0;
    shr::GString error;
    const std::unique_ptr<gcs::CSDef> def = gcs::DecodeCSDefBody(data, size, error);
    if (!def) {
        if (error.IsEmpty()) std::abort();
        return 0;
    }
    const std::vector<std::uint8_t> block = gcs::EncodeCSDef(*def);
    const std::unique_ptr<gcs::CSDef> again = gcs::DecodeCSDefBody(block.data() + 4, block.size() - 4, error);
    if (!again || gcs::EncodeCSDef(*again) != block) std::abort();
    if (def->Type() == gcs::CS_TYPE_GCS) {
        const PositionLib::CoordinateSystem cs(static_cast<const gcs::GCSDef&>(*def));
        (void)cs.IsValid();
    }
    return 0;
}
