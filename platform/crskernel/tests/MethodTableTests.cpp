// The method and parameter tables that dialogs build their rows from, the
// known unit and meridian lists, and the user's lists of systems on disk.
#include <crskernel/CSList.h>
#include <crskernel/CSStorage.h>
#include <crskernel/KnownSystems.h>
#include <crskernel/UnitLists.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

namespace {

// Runs cs2cs on one longitude/latitude point; the projected x and y.
std::pair<double, double> Cs2cs(const std::string& to, double lon, double lat)
{
    // std::to_string writes six decimals, so -90.5 goes out as -90.500000, longitude first. The
    // text of to is pasted into the shell line unquoted, so callers pass plain PROJ terms.
    const std::string cmd = "echo '" + std::to_string(lon) + " " + std::to_string(lat) +
                            "' | cs2cs -f %.6f +proj=longlat +datum=WGS84 +to " + to + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    double x = 0, y = 0;
    EXPECT_TRUE(p);
    if (p) {
        // popen succeeds as soon as the shell starts, and stderr is discarded, so a cs2cs that is
        // absent or rejects its terms shows up here as fewer than two numbers read. The checks are
        // EXPECT because ASSERT needs a function returning void.
        EXPECT_EQ(fscanf(p, "%lf %lf", &x, &y), 2) << cmd;
        pclose(p);
    }
    return {x, y};
}

// Callers pass temporaries for p and use the result after they are gone, so the tests rely on
// SetProjection not holding on to the pointer.
gcs::GCSDef Wgs84With(const gcs::ProjectionDef& p)
{
    const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
    gcs::GCSDef def;
    def.SetDatum(*datums.Get(datums.FindByToken("DATUM_WGS84")));
    def.SetProjection(&p);
    def.SetName(u"Test|System");
    return def;
}

// Only builds the path and creates nothing. The same name gives the same path on every run, so a
// test overwrites leftovers and removes its own files at the end.
std::filesystem::path TempFile(const char* name)
{
    return std::filesystem::temp_directory_path() / (std::string("crslist-") + name);
}

}  // namespace

TEST(MethodTable, NamedMethodsHaveTypedParametersAndPassTheirOwnDefaults)
{
    int named = 0;
    for (int m = 3; m <= gcs::kLastProjectionMethod; ++m) {
        // The method numbers may have gaps. A number without a name must have no parameters
        // either.
        if (gcs::ProjectionDef::MethodToName(m).IsEmpty()) {
            EXPECT_EQ(gcs::ProjectionDef::NumParameters(m), 0) << m;
            continue;
        }
        ++named;
        // No parameter is set before CheckParameters below, so what gets checked is the defaults
        // the constructor supplies.
        gcs::ProjectionDef p(m);
        ASSERT_GE(p.NumParameters(), 2) << m;
        EXPECT_EQ(p.EnumParameter(0), gcs::PROJ_PARAM_ELLIPSOID);
        EXPECT_EQ(p.EnumParameter(1), gcs::PROJ_PARAM_UNITS_PER_METER);
        // Indices start at 0, and the index just past the end gives 0, which a caller can use to
        // stop.
        EXPECT_EQ(p.EnumParameter(p.NumParameters()), 0);
        for (int i = 0; i < p.NumParameters(); ++i) {
            const int id = p.EnumParameter(i);
            EXPECT_FALSE(gcs::ProjectionDef::ParameterName(id).IsEmpty()) << m << " " << id;
            EXPECT_GE(gcs::ProjectionDef::ParameterDataType(id), 1);
            EXPECT_LE(gcs::ProjectionDef::ParameterDataType(id), 5);
        }
        shr::GString why;
        EXPECT_EQ(p.CheckParameters(why), 0) << m << ": " << why.ToUtf8();
    }
    // Unnamed numbers are skipped above, so without this bound a table that lost its names would
    // pass the loop.
    EXPECT_GE(named, 20);
    EXPECT_EQ(gcs::ProjectionDef::ParameterDataType(gcs::PROJ_PARAM_ELLIPSOID), 5);
    EXPECT_EQ(gcs::ProjectionDef::ParameterDataType(gcs::PROJ_PARAM_SOUTH), 3);
    EXPECT_EQ(gcs::ProjectionDef::ParameterDataType(gcs::PROJ_PARAM_UTM_ZONE), 4);
}

TEST(MethodTable, ConicsAndAzimuthalsProjectAsCs2csDoes)
{
    struct Case {
        int method;
        // Ids are given as plain numbers and pair up with the terms in proj: 4 and 5 with x_0 and
        // y_0, 6 with lon_0, 7 and 8 with lat_1 and lat_2, 9 with lat_0, 10 with lat_ts.
        std::vector<std::pair<int, double>> params;
        std::string proj;
    } cases[] = {
        {gcs::PROJ_METHOD_LAMBERT_CONFORMAL_CONIC,
         {{7, 33}, {8, 45}, {9, 39}, {6, -96}, {4, 1000000}, {5, 500000}},
         "+proj=lcc +lat_1=33 +lat_2=45 +lat_0=39 +lon_0=-96 +x_0=1000000 +y_0=500000 +datum=WGS84"},
        {gcs::PROJ_METHOD_ALBERS, {{7, 29.5}, {8, 45.5}, {9, 23}, {6, -96}},
         "+proj=aea +lat_1=29.5 +lat_2=45.5 +lat_0=23 +lon_0=-96 +datum=WGS84"},
        {gcs::PROJ_METHOD_LAMBERT_AZIMUTHAL, {{9, 52}, {6, 10}, {4, 4321000}, {5, 3210000}},
         "+proj=laea +lat_0=52 +lon_0=10 +x_0=4321000 +y_0=3210000 +datum=WGS84"},
        {gcs::PROJ_METHOD_POLAR_STEREOGRAPHIC, {{9, -90}, {10, -71}, {6, 0}},
         "+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=0 +datum=WGS84"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proj);
        gcs::ProjectionDef p(c.method);
        for (const auto& [id, v] : c.params) p.SetParameter(id, v);
        gcs::Projector projector;
        ASSERT_TRUE(projector.SetSystem(&p)) << projector.GetLastError().ToUtf8();
        // The polar case is centred on the south pole, so it gets a point at 75 degrees south. The
        // others share one point at 90.5 west, which lies 100.5 degrees of longitude from the
        // centre of the azimuthal case.
        const double lon = c.method == gcs::PROJ_METHOD_POLAR_STEREOGRAPHIC ? 30.0 : -90.5;
        const double lat = c.method == gcs::PROJ_METHOD_POLAR_STEREOGRAPHIC ? -75.0 : 41.25;
        shr::Vec2d pt(lon, lat);
        // The point is overwritten in place, which is why lon and lat stay in their own variables
        // for the cs2cs call.
        projector.TransformForward(&pt, 1);
        const auto [x, y] = Cs2cs(c.proj, lon, lat);
        // The tolerance is a millimetre, far wider than the rounding of the six decimals cs2cs
        // prints.
        EXPECT_NEAR(pt.x, x, 1e-3);
        EXPECT_NEAR(pt.y, y, 1e-3);
    }
}

TEST(MethodTable, RefusalsNameTheOffendingParameter)
{
    gcs::ProjectionDef lcc(gcs::PROJ_METHOD_LAMBERT_CONFORMAL_CONIC);
    lcc.SetParameter(gcs::PROJ_PARAM_STANDARD_PARALLEL_1, 30);
    // Each parallel is valid alone, but sin 30 + sin -30 is 0, so the cone constant vanishes. The
    // first parallel is reported for the pair.
    lcc.SetParameter(gcs::PROJ_PARAM_STANDARD_PARALLEL_2, -30);  // a cone that is a cylinder
    shr::GString why;
    EXPECT_EQ(lcc.CheckParameters(why), gcs::PROJ_PARAM_STANDARD_PARALLEL_1) << why.ToUtf8();
    // 95 lies beyond the pole, so now the second parallel itself is reported.
    lcc.SetParameter(gcs::PROJ_PARAM_STANDARD_PARALLEL_2, 95);
    EXPECT_EQ(lcc.CheckParameters(why), gcs::PROJ_PARAM_STANDARD_PARALLEL_2);
    gcs::ProjectionDef polar(gcs::PROJ_METHOD_POLAR_STEREOGRAPHIC);
    // 45 is a proper latitude but not a pole, which this method needs as its origin.
    polar.SetParameter(gcs::PROJ_PARAM_LATITUDE_OF_ORIGIN, 45);
    EXPECT_EQ(polar.CheckParameters(why), gcs::PROJ_PARAM_LATITUDE_OF_ORIGIN);
}

TEST(DatumParameters, MethodsListTheirParametersAndValuesRoundTrip)
{
    EXPECT_EQ(gcs::DatumDef::MethodToName(4), shr::GString());
    std::set<std::u16string> names;
    for (int m = 1; m <= 3; ++m) {
        names.insert(gcs::DatumDef::MethodToName(m).str());
        EXPECT_EQ(gcs::DatumDef::NameToMethod(gcs::DatumDef::MethodToName(m)), m);
    }
    EXPECT_EQ(names.size(), 3u);
    for (int t = 1; t <= 5; ++t) EXPECT_EQ(gcs::DatumDef::NameToTarget(gcs::DatumDef::TargetToName(t)), t);
    for (int t = 1; t <= 8; ++t) EXPECT_EQ(gcs::DatumDef::NameToMREType(gcs::DatumDef::MRETypeToName(t)), t);
    // An unknown name gives -1, not 0 as in the searches of the unit lists.
    EXPECT_EQ(gcs::DatumDef::NameToTarget(u"Mars"), -1);
    EXPECT_EQ(gcs::DatumDef::NumParameters(1) + 4, gcs::DatumDef::NumParameters(2));
    EXPECT_EQ(gcs::DatumDef::ParameterDataType(gcs::DATUM_PARAM_ELLIPSOID), 5);

    gcs::DatumDef d;
    d.SetEllipsoid(gcs::EllipsoidDef(u"Own", "", 6378000, 1 / 300.0));
    d.SetParameter(gcs::DATUM_PARAM_METHOD, 3);
    d.SetParameter(gcs::DATUM_PARAM_TARGET, 4);
    d.SetParameter(gcs::DATUM_PARAM_TYPE, 7);
    d.SetParameter(gcs::DATUM_PARAM_PRIME_MERIDIAN, 2.33722917);
    d.SetParameter(gcs::DATUM_PARAM_RZ, 0.5);
    shr::GString why;
    EXPECT_EQ(d.CheckParameters(why), 0);
    EXPECT_NE(d.ProjTerms().find("+pm=2.33722917"), std::string::npos);
    // RZ was set to 0.5 and comes out negated. The commas on both sides pin it to a place inside
    // the list of shift terms.
    EXPECT_NE(d.ProjTerms().find(",-0.5,"), std::string::npos);  // coordinate frame turns the other way

    gcs::ProjectionDef p(gcs::PROJ_METHOD_MERCATOR);
    gcs::GCSDef def = Wgs84With(p);
    def.SetDatum(d);
    shr::GString error;
    const std::vector<std::uint8_t> block = gcs::EncodeCSDef(def);
    // The encoded block starts with a four-byte length. The body decoder expects what follows it,
    // so both pointer and size move by 4.
    auto back = gcs::DecodeCSDefBody(block.data() + 4, block.size() - 4, error);
    ASSERT_TRUE(back) << error.ToUtf8();
    EXPECT_TRUE(static_cast<const gcs::GCSDef&>(*back).Compare(def, true, nullptr));

    for (auto [id, v] : std::vector<std::pair<int, double>>{{1, 9}, {2, 0}, {12, 9}, {4, 200}}) {
        // Each pair is a parameter id and a value it must refuse. A fresh copy of d keeps an
        // earlier bad value from being the one reported.
        gcs::DatumDef bad = d;
        bad.SetParameter(id, v);
        EXPECT_EQ(bad.CheckParameters(why), id);
    }
}

TEST(UnitLists, UnitsByDividerAndMeridiansByLongitude)
{
    const gcs::LinearUnitList& units = gcs::GCSKnownLinearUnitsList();
    // The divider is units per metre, so 3.28084 is feet. 3.3 is about 0.6 percent off and must
    // find nothing, which these lists report as 0.
    const int feet = units.FindByDivider(3.28084);
    ASSERT_GT(feet, 0);
    EXPECT_EQ(units.EnumNamePlural(feet), shr::GString(u"Feet"));
    EXPECT_EQ(units.FindByName(u"Feet"), feet);
    EXPECT_EQ(units.FindByDivider(3.3), 0);
    const gcs::MeridianList& meridians = gcs::GCSKnownMeridiansList();
    EXPECT_EQ(meridians.EnumName(meridians.FindByLongitude(2.33722917)), shr::GString(u"Paris"));
    EXPECT_EQ(meridians.FindByLongitude(1.0), 0);
    // PROJ's database adds what the own tables lack.
    EXPECT_GT(units.FindByName(u"Clarke's feet"), 0);
    EXPECT_GT(meridians.Count(), 13);
    const gcs::GCSKnownEllipsoidsList& ellipsoids = gcs::GCSKnownEllipsoidsList::Instance();
    EXPECT_EQ(ellipsoids.FindByName(u"GRS 1980"), 1);  // the own entry, not the database's again
    int database = 0;
    // Unlike the unit and meridian lists, this one is indexed from 0. Searching backwards from
    // position 0 matches only a prefix, and each match adds 1.
    for (int i = 0; i < ellipsoids.GetCount(); ++i) database += ellipsoids.Get(i)->GetToken().rfind("EPSG:", 0) == 0;
    EXPECT_GT(database, 20);
}

TEST(CSListFile, SavedListsLoadBackAndDamageKeepsWhatWasRead)
{
    gcs::CSList list;
    list.Add(std::make_unique<gcs::GCSDef>(Wgs84With(gcs::ProjectionDef(gcs::PROJ_METHOD_ROBINSON))));
    gcs::ProjectionDef lcc(gcs::PROJ_METHOD_LAMBERT_CONFORMAL_CONIC);
    auto second = std::make_unique<gcs::GCSDef>(Wgs84With(lcc));
    second->SetName(u"Second");
    // Copied before the move below, which leaves second null.
    const gcs::GCSDef copy = *second;
    list.Add(std::move(second));
    const auto path = TempFile("ok.vtj");
    ASSERT_TRUE(list.Save(shr::GString::FromUtf8(path.string())));
    // A successful save must leave no temporary file beside the list.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp~"));

    gcs::CSList back;
    ASSERT_TRUE(back.Load(shr::GString::FromUtf8(path.string()), true));
    ASSERT_EQ(back.Count(), 2);
    // Positions in a CSList start at 1, so the second system is found at 2.
    EXPECT_EQ(back.FindSystem(copy, false, false), 2);
    EXPECT_EQ(back.Enum(2)->GetName(), shr::GString(u"Second"));

    // Cut inside the second block: the first stays, the load says it failed.
    const std::vector<std::uint8_t> bytes = list.SaveBytes();
    gcs::CSList cut;
    shr::GString why;
    EXPECT_FALSE(cut.LoadBytes(bytes.data(), bytes.size() - 5, false, &why));
    EXPECT_EQ(cut.Count(), 1);
    EXPECT_FALSE(why.IsEmpty());
    // A count far beyond the bytes, a wrong magic, a newer version.
    std::vector<std::uint8_t> huge = bytes;
    // Bytes 10 to 13 hold the count. The load still keeps the two systems really present before it
    // fails, and they replace the one cut held rather than adding to it.
    huge[10] = huge[11] = huge[12] = huge[13] = 0xff;
    EXPECT_FALSE(cut.LoadBytes(huge.data(), huge.size(), false));
    EXPECT_EQ(cut.Count(), 2);
    std::vector<std::uint8_t> other = bytes;
    // A wrong magic fails before any system is read, and the list is emptied all the same: the
    // count drops from 2 to 0.
    other[0] = 'X';
    EXPECT_FALSE(cut.LoadBytes(other.data(), other.size(), false));
    EXPECT_EQ(cut.Count(), 0);
    // Starts again from the good bytes, so that the version at byte 8 is the only thing wrong.
    other = bytes;
    other[8] = 2;
    EXPECT_FALSE(cut.LoadBytes(other.data(), other.size(), false));

    // A file above the size limit is refused without reading it.
    const auto big = TempFile("big.vtj");
    {
        // The file begins with a valid list, and the inner scope closes the stream before the
        // resize. The resize then pads it to one byte over the limit, leaving the size as the
        // reason to refuse.
        std::ofstream out(big, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::resize_file(big, gcs::CSList::kMaxFileSize + 1);
    EXPECT_FALSE(cut.Load(shr::GString::FromUtf8(big.string()), false, &why));
    EXPECT_EQ(cut.Count(), 0);
    std::filesystem::remove(big);
    std::filesystem::remove(path);
}

TEST(CSListFile, AFailedSaveKeepsTheOldFile)
{
    const auto dir = TempFile("ro");
    std::filesystem::create_directories(dir);
    gcs::CSList list;
    list.Add(std::make_unique<gcs::GCSDef>(Wgs84With(gcs::ProjectionDef(gcs::PROJ_METHOD_ROBINSON))));
    const auto path = dir / "UserCS.vtj";
    ASSERT_TRUE(list.Save(shr::GString::FromUtf8(path.string())));
    // Without write permission on the folder no file can be created or renamed in it, though
    // UserCS.vtj itself stays writable. A save that wrote straight into the old file would
    // therefore succeed and fail this test.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // A second system makes the new list differ from the file: a count of 1 after loading proves
    // the old contents survived.
    list.Add(std::make_unique<gcs::GCSDef>(Wgs84With(gcs::ProjectionDef(gcs::PROJ_METHOD_MOLLWEIDE))));
    shr::GString why;
    const bool saved = list.Save(shr::GString::FromUtf8(path.string()), &why);
    // Restored before any check, so the folder can be read and removed whatever the outcome.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
    // Root is not bound by the permission bits, so the save can succeed there and the checks are
    // skipped.
    if (::geteuid() != 0) {
        EXPECT_FALSE(saved);
        gcs::CSList back;
        EXPECT_TRUE(back.Load(shr::GString::FromUtf8(path.string()), false));
        EXPECT_EQ(back.Count(), 1);
    }
    std::filesystem::remove_all(dir);
}
