/*
 * Checks the legacy conversions with hand-made records and with known numbers. Record builds a
 * zero-filled projection record of exactly the required size and patches in the fields that the
 * converter reads. The first test sends such records through the converter, both acceptable and
 * refused ones; the second goes through the plain number lookups.
 */
#include <crsclassic/Legacy.h>

#include <crskernel/Ellipsoid.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// P5 is the fifth double of the values, hence the index 4. The figure defaults to zeros, which
// match no usable ellipsoid, so by default only the number can identify one.
std::vector<std::uint8_t> Record(int type, double p5, bool south, int ellipsoid, double a = 0, double f = 0)
{
    std::vector<std::uint8_t> r(kLegacyProjDataSize, 0);
    std::memcpy(&r[LEGACY_PD_TYPE], &type, 4);
    std::memcpy(&r[LEGACY_PD_VALUES + 4 * 8], &p5, 8);
    r[LEGACY_PD_SOUTH] = south ? 1 : 0;
    std::memcpy(&r[LEGACY_PD_ELLIPSOID], &ellipsoid, 4);
    std::memcpy(&r[LEGACY_PD_SEMIMAJOR], &a, 8);
    std::memcpy(&r[LEGACY_PD_FLATTENING], &f, 8);
    return r;
}

}  // namespace

TEST(Legacy, UtmRecordsTakeTheZoneOfTheirCentralMeridian)
{
    // Looked up by name because the legacy number is the position in the list, which the test
    // should not fix.
    const int clark = gcs::GCSKnownEllipsoidsList::Instance().FindByName(u"Clark 1866");
    // The meridians cover the middle of a zone and both ends of the range: 15 gives floor(195 / 6)
    // + 1 = 33, -180 opens zone 1 and 179.9 falls in the last zone, 60.
    struct Case {
        double p5;
        bool south;
        int zone;
    } cases[] = {{-105.7, false, 13}, {-105.0, true, 13}, {15.0, false, 33}, {-180.0, false, 1}, {179.9, true, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p5);
        const auto r = Record(kLegacyProjTypeUTM, c.p5, c.south, clark);
        gcs::ProjectionDef p;
        ASSERT_TRUE(LegacyPROJDATA_To_ProjectionParameters(r.data(), r.size(), p));
        EXPECT_EQ(p.GetMethod(), gcs::PROJ_METHOD_UTM);
        EXPECT_EQ(p.GetParameter(gcs::PROJ_PARAM_UTM_ZONE), c.zone);
        EXPECT_EQ(p.GetParameter(gcs::PROJ_PARAM_SOUTH), c.south ? 1.0 : 0.0);
        EXPECT_EQ(p.GetEllipsoid(), "clrk66");
    }
    // An unknown number with a known figure names that figure.
    auto r = Record(kLegacyProjTypeUTM, 9, false, 999, 6378137.0, 1.0 / 298.257223563);
    // This case needs 999 to lie outside the known list, or the number would win. The figure is
    // compared exactly, so the flattening is computed from its reciprocal instead of being written
    // as a rounded decimal.
    gcs::ProjectionDef p;
    ASSERT_TRUE(LegacyPROJDATA_To_ProjectionParameters(r.data(), r.size(), p));
    EXPECT_EQ(p.GetEllipsoid(), "WGS84");

    // Other types, short records and impossible meridians are refused.
    gcs::ProjectionDef untouched(gcs::PROJ_METHOD_MOLLWEIDE);
    r = Record(7, 9, false, clark);
    EXPECT_FALSE(LegacyPROJDATA_To_ProjectionParameters(r.data(), r.size(), untouched));
    r = Record(kLegacyProjTypeUTM, 9, false, clark);
    // The record itself is valid and only the stated size is one byte short, so the refusal comes
    // from the size test.
    EXPECT_FALSE(LegacyPROJDATA_To_ProjectionParameters(r.data(), r.size() - 1, untouched));
    r = Record(kLegacyProjTypeUTM, 180.0, false, clark);
    EXPECT_FALSE(LegacyPROJDATA_To_ProjectionParameters(r.data(), r.size(), untouched));
    r = Record(kLegacyProjTypeUTM, std::numeric_limits<double>::quiet_NaN(), false, clark);
    EXPECT_FALSE(LegacyPROJDATA_To_ProjectionParameters(r.data(), r.size(), untouched));
    // The same object went through all the refusals. The converter produces UTM only, so a
    // remaining Mollweide shows that none of them wrote to it.
    EXPECT_EQ(untouched.GetMethod(), gcs::PROJ_METHOD_MOLLWEIDE);
}

TEST(Legacy, NumberTables)
{
    const gcs::WarpMethod warps[] = {gcs::WARP_NONE,       gcs::WARP_AFFINE,     gcs::WARP_POLYNOMIAL2,
                                     gcs::WARP_POLYNOMIAL3, gcs::WARP_THIN_PLATE, gcs::WARP_PROJECTIVE,
                                     gcs::WARP_SIMILARITY,  gcs::WARP_OFFSET};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(LegacyTransformMethod_To_WarpMethod(k), warps[k]) << k;
    // 8 and -1 are the first numbers past either end of the table.
    EXPECT_EQ(LegacyTransformMethod_To_WarpMethod(8), gcs::WARP_NONE);
    EXPECT_EQ(LegacyTransformMethod_To_WarpMethod(-1), gcs::WARP_NONE);

    const int clark = gcs::GCSKnownEllipsoidsList::Instance().FindByName(u"Clark 1866");
    EXPECT_EQ(LegacyEllipsoidRadius(clark), 6378206.4);
    // The tolerance is only about two steps of a double at this magnitude, so the value must agree
    // almost to the last bit.
    EXPECT_NEAR(LegacyEllipsoidFlattening(clark), 0.0033900753040885176, 1e-18);
    EXPECT_EQ(LegacyEllipsoidRadius(-1), 0.0);

    EXPECT_EQ(LegacyDatumMethod_To_DatumMethod(2), gcs::DATUM_METHOD_SEVEN_PARAMETER);
    EXPECT_EQ(LegacyDatumMethod_To_DatumMethod(1), gcs::DATUM_METHOD_GEOCENTRIC_TRANSLATION);
    EXPECT_EQ(LegacyDatumMethod_To_DatumMethod(5), gcs::DATUM_METHOD_NONE);

    // Only the presence of a name is checked, so its spelling may change.
    EXPECT_FALSE(LegacyProjType_To_Name(4).IsEmpty());
    EXPECT_TRUE(LegacyProjType_To_Name(9).IsEmpty());
    gcs::DatumDef datum;
    EXPECT_FALSE(LegacyDatumType_To_DatumDef(3, datum));
    gcs::GCSDef def;
    EXPECT_FALSE(LegacyStateZoneType_And_Scale_To_GCSDef(3301, 3.28, 10, def));
}
