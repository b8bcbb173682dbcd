// Known lists, stored definitions and datum conversion of the
// coordinate-system library.
#include <crskernel/CSStorage.h>
#include <crskernel/DatumConverter.h>
#include <crskernel/KnownSystems.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

gcs::GCSDef KnownUtm33North()
{
    const gcs::GCSKnownSystemsList& list = gcs::GCSKnownSystemsList::Instance();
    const int i = list.FindByName(u"Projected Systems|UTM|WGS 84|Universal Transverse Mercator|WGS 84 / UTM Zone 33N");
    EXPECT_GT(i, 0);
    return static_cast<const gcs::GCSDef&>(*list.Enum(i));
}

// A user-made system: a custom ellipsoid by its numbers, a seven-parameter
// datum, a transverse Mercator in feet and a warp.
gcs::GCSDef CustomSystem()
{
    gcs::DatumDef datum;
    datum.SetName(u"Local datum");
    datum.SetEllipsoid(gcs::EllipsoidDef(u"Own figure", "", 6378000.5, 1.0 / 299.5));
    datum.SetMethod(gcs::DATUM_METHOD_SEVEN_PARAMETER);
    datum.SetShift({1, 2, 3, 0.1, 0.2, 0.3, 4.5});
    gcs::ProjectionDef tm(gcs::PROJ_METHOD_TRANSVERSE_MERCATOR);
    tm.SetParameter(gcs::PROJ_PARAM_CENTRAL_MERIDIAN, -87.5);
    tm.SetParameter(gcs::PROJ_PARAM_UNITS_PER_METER, 3.2808333333333333);
    tm.SetEllipsoid("GRS80");
    gcs::WarpDef warp(gcs::WARP_AFFINE);
    warp.SetNumControlPoints(3);
    for (int i = 0; i < 3; ++i) {
        warp.ReplaceSourcePoint(i, i * 10.0, i * i * 3.0);
        warp.ReplaceDestinationPoint(i, 1000.0 + i, 2000.0 - i);
    }
    gcs::GCSDef def;
    def.SetName(u"Mine|Local|Feet|Transverse Mercator|Local TM");
    def.SetDatum(datum);
    def.SetProjection(&tm);
    def.SetWarp(&warp);
    return def;
}

// An in-memory stream for the stored form.
class MemoryStream : public shr::ISerialize {
public:
    explicit MemoryStream(std::vector<std::uint8_t> bytes = {}, bool storing = false)
        : m_bytes(std::move(bytes)), m_storing(storing) {}
    bool IsStoring() const override { return m_storing; }
    std::size_t Read(void* buffer, std::size_t count) override
    {
        count = std::min(count, m_bytes.size() - m_pos);
        std::memcpy(buffer, m_bytes.data() + m_pos, count);
        m_pos += count;
        return count;
    }
    void Write(const void* buffer, std::size_t count) override
    {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        m_bytes.insert(m_bytes.end(), p, p + count);
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    std::size_t Position() const { return m_pos; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
    bool m_storing;
};

}  // namespace

TEST(KnownLists, EllipsoidsDatumsAndSystems)
{
    const gcs::GCSKnownEllipsoidsList& ellipsoids = gcs::GCSKnownEllipsoidsList::Instance();
    const gcs::EllipsoidDef* clark = ellipsoids.Get(ellipsoids.FindByName(u"Clark 1866"));
    ASSERT_NE(clark, nullptr);
    EXPECT_EQ(clark->GetMajorRadius(), 6378206.4);
    EXPECT_NEAR(clark->GetFlattening(), 0.0033900753040885176, 1e-18);
    EXPECT_EQ(ellipsoids.FindByToken("clrk66"), ellipsoids.FindByName(u"Clark 1866"));
    EXPECT_LT(ellipsoids.FindByToken("+proj=merc"), 0);
    // The program's own ellipsoids are found at their places in the list
    // without the database; names only the database holds are not.
    for (const char16_t* own : {u"WGS 84", u"Clark 1866", u"Sphere (radius 6370997 m)"})
        EXPECT_EQ(gcs::GCSKnownEllipsoidsList::FindOwnByName(own), ellipsoids.FindByName(own)) << shr::GString(own).ToUtf8();
    const int fromDatabase = ellipsoids.GetCount() - 1;
    ASSERT_GT(fromDatabase, gcs::GCSKnownEllipsoidsList::FindOwnByName(u"Sphere (radius 6370997 m)"));
    EXPECT_EQ(gcs::GCSKnownEllipsoidsList::FindOwnByName(ellipsoids.EnumName(fromDatabase)), -1);

    const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
    EXPECT_EQ(datums.FindByToken("DATUM_WGS84"), datums.FindSpecial(gcs::DATUM_SPECIAL_WGS84, 0));
    EXPECT_EQ(datums.EnumName(datums.FindByToken("DATUM_NAD27")), shr::GString(u"NAD27"));

    // Per own datum: its geographic system and 120 UTM zones, then the web
    // maps' system, then the EPSG systems of PROJ's database; the fourth
    // part of each name is the projection type.
    const gcs::GCSKnownSystemsList& systems = gcs::GCSKnownSystemsList::Instance();
    const int own = 4 * 121 + 1;
    EXPECT_GT(systems.Count(), own);
    EXPECT_EQ(systems.EnumName(own),
              shr::GString(u"Projected Systems|World|WGS 84|Pseudo-Mercator|WGS 84 / Pseudo-Mercator"));
    EXPECT_EQ(systems.Enum(0), nullptr);
    EXPECT_EQ(systems.Enum(systems.Last() + 1), nullptr);
    for (int i = systems.First(); i <= systems.Last(); ++i) {
        const shr::GString name = systems.EnumName(i);
        std::vector<shr::GString> parts;
        for (int start = 0;;) {
            const int bar = name.Find(u'|', start);
            parts.push_back(name.Mid(start, bar < 0 ? name.GetLength() - start : bar - start));
            if (bar < 0) break;
            start = bar + 1;
        }
        ASSERT_EQ(parts.size(), 5u) << name.ToUtf8();
        const auto& def = static_cast<const gcs::GCSDef&>(*systems.Enum(i));
        EXPECT_EQ(parts[3], gcs::ProjectionDef::MethodToName(def.GetProjection()->GetMethod())) << name.ToUtf8();
    }
}

TEST(KnownLists, FindSystemComparesTheDefinitionNotItsName)
{
    const gcs::GCSKnownSystemsList& systems = gcs::GCSKnownSystemsList::Instance();
    gcs::GCSDef def = KnownUtm33North();
    const int index = systems.FindByName(def.GetName());
    def.SetName(u"Something else");
    EXPECT_EQ(systems.FindSystem(def, true, true), index);
    EXPECT_EQ(systems.FindSystem(def, false, true), 0);

    // A calibration's warp is ignored on request only.
    gcs::WarpDef warp(gcs::WARP_AFFINE);
    def.SetWarp(&warp);
    EXPECT_EQ(systems.FindSystem(def, true, true), index);
    EXPECT_EQ(systems.FindSystem(def, true, false), 0);

    // Another zone or hemisphere, or another datum, is another entry.
    gcs::ProjectionDef south = *def.GetProjection();
    south.SetParameter(gcs::PROJ_PARAM_SOUTH, 1);
    def.SetProjection(&south);
    const int southIndex = systems.FindSystem(def, true, true);
    EXPECT_NE(southIndex, index);
    EXPECT_NE(systems.EnumName(southIndex).Find(u"Zone 33S"), -1);
    EXPECT_EQ(south.GetParameter(gcs::PROJ_PARAM_CENTRAL_MERIDIAN), 15.0);
}

// A datum of its own without a shift agrees with a named datum of its
// figure by the ellipsoid alone: it is that datum only under its name (or
// as WGS 84, which a zero shift is).
TEST(KnownLists, ADatumOfItsOwnWithoutAShiftIsNoNamedDatumOfItsFigure)
{
    const gcs::GCSKnownSystemsList& systems = gcs::GCSKnownSystemsList::Instance();
    const int nad83 =
        systems.FindByName(u"Projected Systems|UTM|NAD83|Universal Transverse Mercator|NAD83 / UTM Zone 18N");
    ASSERT_GT(nad83, 0);
    gcs::GCSDef def = static_cast<const gcs::GCSDef&>(*systems.Enum(nad83));
    gcs::DatumDef own(u"D_unknown", "GRS80", {0, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(own.CompareParameters(def.GetDatum()));
    def.SetDatum(own);
    EXPECT_EQ(systems.FindSystem(def, true, true), 0);
    own.SetName(u"NAD83");
    def.SetDatum(own);
    EXPECT_EQ(systems.FindSystem(def, true, true), nad83);
    // A shift of its own that a named datum shares is more than the figure.
    const int nad27 =
        systems.FindByName(u"Projected Systems|UTM|NAD27|Universal Transverse Mercator|NAD27 / UTM Zone 18N");
    ASSERT_GT(nad27, 0);
    def = static_cast<const gcs::GCSDef&>(*systems.Enum(nad27));
    def.SetDatum(gcs::DatumDef(u"Clarke datum", "clrk66", {-8, 160, 176, 0, 0, 0, 0}));
    EXPECT_EQ(systems.FindSystem(def, true, true), nad27);
    // On WGS 84's figure no shift is WGS 84.
    def = KnownUtm33North();
    const int wgs84 = systems.FindSystem(def, true, true);
    def.SetDatum(gcs::DatumDef(u"unknown", "WGS84", {0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(systems.FindSystem(def, true, true), wgs84);
}

// The grids of a shift name the datum they start from.
TEST(KnownLists, ShiftGridsNameTheirDatum)
{
    const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
    const int nad27 = datums.FindByToken("DATUM_NAD27");
    const struct {
        std::vector<std::string> grids;
        int datum;
    } cases[] = {
        {{"@conus", "@alaska", "@ntv2_0.gsb", "@ntv1_can.dat"}, nad27},
        {{"us_noaa_conus.tif"}, nad27},               // PROJ's file name
        {{"/usr/share/proj/conus.las"}, nad27},       // EPSG's, in a folder
        {{"@no_such_grid.gsb", "@conus"}, nad27},     // an optional grid nobody uses is passed over
        {{"no_such_grid.gsb", "@conus"}, gcs::GCS_DATUM_UNKNOWN},
        {{"@no_such_grid.gsb"}, gcs::GCS_DATUM_UNKNOWN},
        {{}, gcs::GCS_DATUM_UNKNOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grids.empty() ? std::string("none") : c.grids.front());
        EXPECT_EQ(datums.FindByShiftGrids(c.grids), c.datum);
    }
}

TEST(KnownLists, LifeOfTheLibrary)
{
    gcs::GCSInitialize(nullptr, true);
    EXPECT_TRUE(gcs::GCSIsInitialized());
    const int count = gcs::GCSKnownSystemsList::Instance().Count();
    gcs::GCSShutdown();
    EXPECT_FALSE(gcs::GCSIsInitialized());
    // The lists come back on next use.
    EXPECT_EQ(gcs::GCSKnownSystemsList::Instance().Count(), count);
    gcs::GCSInitialize(nullptr, true);
    EXPECT_TRUE(gcs::GCSIsInitialized());
}

TEST(StoredDefinition, RoundTripsEveryField)
{
    for (const gcs::GCSDef& def : {KnownUtm33North(), CustomSystem(), gcs::GCSDef()}) {
        MemoryStream out({}, true);
        gcs::GCSDef copy = def;
        ASSERT_TRUE(copy.Serialize(out));
        MemoryStream in(out.Bytes());
        gcs::GCSDef back;
        ASSERT_TRUE(back.Serialize(in));
        EXPECT_EQ(in.Position(), out.Bytes().size());
        EXPECT_TRUE(back.Compare(def, true, nullptr)) << def.GetName().ToUtf8();
        EXPECT_EQ(back.GetDatum().GetName(), def.GetDatum().GetName());
        EXPECT_EQ(back.GetDatum().GetToken(), def.GetDatum().GetToken());
        EXPECT_EQ(back.ProjString(), def.ProjString());
        EXPECT_EQ(gcs::EncodeCSDef(back), out.Bytes());
    }
    // A user system keeps its warp.
    gcs::UCSDef user;
    user.SetName(u"World file");
    gcs::WarpDef warp(gcs::WARP_COEFFICIENTS);
    const double c[6] = {0.5, 0, 100, 0, -0.5, 200};
    warp.SetCoefficients(c);
    user.SetWarp(&warp);
    MemoryStream in(gcs::EncodeCSDef(user));
    shr::GString error;
    std::unique_ptr<gcs::CSDef> back = gcs::ReadCSDef(in, error);
    ASSERT_TRUE(back) << error.ToUtf8();
    ASSERT_EQ(back->Type(), gcs::CS_TYPE_UCS);
    EXPECT_TRUE(*static_cast<const gcs::UCSDef&>(*back).GetWarp() == warp);
    // ... but is not an earth system.
    MemoryStream again(gcs::EncodeCSDef(user));
    gcs::GCSDef g = KnownUtm33North();
    EXPECT_FALSE(g.Serialize(again, &error));
    EXPECT_TRUE(g.Compare(KnownUtm33North(), true, nullptr));
}

TEST(StoredDefinition, DamagedBlocksAreRefusedWithTheirReason)
{
    const std::vector<std::uint8_t> good = gcs::EncodeCSDef(CustomSystem());
    auto patched = [&](std::size_t at, std::vector<std::uint8_t> bytes) {
        std::vector<std::uint8_t> b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    auto find = [&](const char16_t* text) {
        const shr::GString s(text);
        const auto* p = reinterpret_cast<const std::uint8_t*>(s.GetString());
        return static_cast<std::size_t>(
            std::search(good.begin(), good.end(), p, p + s.GetLength() * 2) - good.begin());
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<std::uint8_t> nanBytes(8);
    std::memcpy(nanBytes.data(), &nan, 8);
    // The offset of the datum's semimajor axis: after its four strings.
    const std::size_t ownFigure = find(u"Own figure") + 2 * 10;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char16_t* message;
    } cases[] = {
        {"cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 9), u"cut short"},
        {"length beyond the limit", patched(0, {0xFF, 0xFF, 0xFF, 0x7F}), u"too large"},
        {"newer format", patched(4, {2, 0}), u"newer version"},
        {"unknown kind", patched(6, {9}), u"unknown kind"},
        {"name count past the end", patched(7, {0xFF, 0xFF, 0, 0}), u"cut short"},
        {"not a number", patched(ownFigure + 4, nanBytes), u"not finite"},
        {"unknown ellipsoid token", patched(find(u"GRS80"), {'X', 0}), u"unknown ellipsoid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStream in(c.bytes);
        gcs::GCSDef def = KnownUtm33North();
        shr::GString error;
        EXPECT_FALSE(def.Serialize(in, &error));
        EXPECT_NE(error.Find(c.message), -1) << error.ToUtf8();
        EXPECT_TRUE(def.Compare(KnownUtm33North(), true, nullptr));
    }
}

TEST(DatumConverter, AgreesWithCs2cs)
{
    // echo "-100 40" | cs2cs -f %.9f +proj=longlat +a=6378206.4 +rf=294.9786982 +towgs84=-8,160,176
    //     +no_defs +to +proj=longlat +datum=WGS84 +no_defs
    const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
    gcs::DatumConverter converter;
    converter.SetSourceDatum(*datums.Get(datums.FindByToken("DATUM_NAD27")));
    converter.SetDestDatum(*datums.Get(datums.FindByToken("DATUM_WGS84")));
    ASSERT_TRUE(converter.Initialize()) << converter.GetLastError().ToUtf8();
    shr::Vec2d pts[2] = {{-100, 40}, {std::numeric_limits<double>::quiet_NaN(), 10}};
    converter.Convert(pts, 1);
    EXPECT_NEAR(pts[0].x, -100.000417622, 1e-9);
    EXPECT_NEAR(pts[0].y, 40.000009483, 1e-9);
    EXPECT_FALSE(converter.CheckUnplottableResult());
    converter.Convert(pts + 1, 1);
    EXPECT_TRUE(converter.CheckUnplottableResult());

    // Without a usable datum nothing is prepared and points are reported.
    converter.Flush();
    EXPECT_FALSE(converter.Initialize());
    shr::Vec2d p(1, 2);
    converter.Convert(&p, 1);
    EXPECT_TRUE(converter.CheckUnplottableResult());
    EXPECT_EQ(p, shr::Vec2d(1, 2));
}
