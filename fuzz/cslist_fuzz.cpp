// Arbitrary bytes into the reader of the user's lists of coordinate systems
// ("UserCS.vtj", the favourites). Each input must end in the entries read
// so far and, when it stopped early, a reason; never in a crash, a hang or
// an unbounded allocation. A list read whole must save into bytes that
// read back into the same list.
//
// With PLOTIX_FUZZ_WRITE_SEEDS=<folder> the target first writes a few saved
// lists into the folder: empty, one known UTM zone, one EPSG system of
// PROJ's database, and a custom system in feet beside a user system.
#include <crskernel/CSList.h>
#include <crskernel/KnownSystems.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void WriteSeed(const std::string& path, const gcs::CSList& list)
{
    const std::vector<std::uint8_t> bytes = list.SaveBytes();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

void WriteSeeds(const std::string& folder)
{
    gcs::CSList empty;
    WriteSeed(folder + "/empty.vtj", empty);
    const gcs::GCSKnownSystemsList& known = gcs::GCSKnownSystemsList::Instance();
    gcs::CSList one;
    one.Add(known.Enum(known.FindByName(u"Projected Systems|UTM|WGS 84|Universal Transverse Mercator|WGS 84 / UTM Zone 33N"))->Clone());
    WriteSeed(folder + "/utm.vtj", one);
    // A system of PROJ's database, on an EPSG datum with a seven-parameter shift.
    gcs::CSList epsg;
    epsg.Add(known.Enum(known.FindByName(u"Projected Systems|UK|OSGB36|Transverse Mercator|OSGB36 / British National Grid"))->Clone());
    WriteSeed(folder + "/epsg.vtj", epsg);
    gcs::CSList two;
    auto custom = std::make_unique<gcs::GCSDef>();
    gcs::DatumDef datum;
    datum.SetName(u"Local");
    datum.SetEllipsoid(gcs::EllipsoidDef(u"Own", "", 6378000.5, 1.0 / 299.5));
    datum.SetParameter(gcs::DATUM_PARAM_METHOD, gcs::DATUM_METHOD_COORDINATE_FRAME);
    datum.SetParameter(gcs::DATUM_PARAM_PRIME_MERIDIAN, 2.33722917);
    custom->SetDatum(datum);
    gcs::ProjectionDef lcc(gcs::PROJ_METHOD_LAMBERT_CONFORMAL_CONIC);
    lcc.SetParameter(gcs::PROJ_PARAM_UNITS_PER_METER, 3.28084);
    custom->SetProjection(&lcc);
    custom->SetName(u"Lambert Feet");
    two.Add(std::move(custom));
    two.Add(std::make_unique<gcs::UCSDef>());
    WriteSeed(folder + "/custom.vtj", two);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (const char* folder = std::getenv("PLOTIX_FUZZ_WRITE_SEEDS")) WriteSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    gcs::CSList list;
    shr::GString error;
    if (!list.LoadBytes(data, size, false, &error)) {
        if (error.IsEmpty()) std::abort();
        return 0;
    }
    const std::vector<std::uint8_t> saved = list.SaveBytes();
    gcs::CSList again;
    if (!again.LoadBytes(saved.data(), saved.size(), false, &error) || again.Count() != list.Count() ||
        again.SaveBytes() != saved)
        std::abort();
    return 0;
}
