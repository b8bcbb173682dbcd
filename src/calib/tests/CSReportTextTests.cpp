// The report text of a coordinate system: its lines, levels and the values
// that the unit, meridian and ellipsoid lists name.
#include <plotix_test/Calibration.h>

#include "calib/CSReportText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Report(const gcs::CSDef& def, int legacyType = 1)
{
    CSReportRows rows;
    AddSystemReportRows(rows, def, legacyType);
    return PrintReportRows(rows).ToUtf8();
}

bool Has(const std::string& text, const std::string& line)
{
    return text.find(line) != std::string::npos;
}

}  // namespace

TEST(CSReportText, AUserSystemHasItsThreeLines)
{
    gcs::UCSDef user;
    EXPECT_EQ(Report(user), "Projection: None (non-earth Cartesian coordinates)\r\n\r\nDatum: None\r\n");
}

TEST(CSReportText, ProjectionDatumAndParameterLines)
{
    gcs::GCSDef def = plotix_test::Utm33();
    def.SetName(u"Projected Systems|UTM|WGS 84|Universal Transverse Mercator|WGS 84 / UTM Zone 33N");
    const std::string text = Report(def);
    EXPECT_TRUE(text.rfind("Projection Type: Universal Transverse Mercator\r\n"
                           "   Projection: Universal Transverse Mercator\r\n"
                           "   Units per Meter: 1.00000000 (Meters)\r\n"
                           "   UTM Zone: 33\r\n"
                           "   Southern Hemisphere: False\r\n"
                           "\r\nDatum: WGS 84\r\n",
                           0) == 0)
        << text;
    EXPECT_TRUE(Has(text, "   Ellipsoid: WGS 84\r\n      Semimajor Axis: 6378137.0000m\r\n"));
    EXPECT_TRUE(Has(text, "      Inverse Flattening (1/f): 298.25722356\r\n"));
    EXPECT_TRUE(Has(text, "   Prime Meridian: 0.00000000 (Greenwich)\r\n"));
    EXPECT_FALSE(Has(text, "Ellipsoid: \r\n"));

    // Three parts name no projection type; feet are named in the plural.
    gcs::ProjectionDef tm(gcs::PROJ_METHOD_TRANSVERSE_MERCATOR);
    tm.SetParameter(gcs::PROJ_PARAM_UNITS_PER_METER, 3.28084);
    def.SetProjection(&tm);
    def.SetName(u"A|B|C");
    const std::string feet = Report(def);
    EXPECT_TRUE(feet.rfind("Projection: Transverse Mercator\r\n   Units per Meter: 3.28084000 (Feet)\r\n", 0) == 0) << feet;

    // A datum without a name on a sphere.
    gcs::DatumDef sphere;
    sphere.SetEllipsoid(gcs::EllipsoidDef(shr::GString(), "", 6370997.0, 0.0));
    def.SetDatum(sphere);
    const std::string unnamed = Report(def);
    EXPECT_TRUE(Has(unnamed, "\r\nDatum: Unnamed\r\n")) << unnamed;
    EXPECT_TRUE(Has(unnamed, "   Ellipsoid: Unnamed\r\n"));
    EXPECT_TRUE(Has(unnamed, "Inverse Flattening (1/f): 999999999999999967336168804116691273849533185806555472917961779471295845921727862608739868455469056.00000000\r\n"));
}

TEST(CSReportText, ASystemWithoutNameIsNamedByItsOlderType)
{
    gcs::GCSDef def = plotix_test::Utm33();
    def.SetName(shr::GString());
    const std::string text = Report(def, 4);
    EXPECT_TRUE(text.rfind("Projection Type: Universal Transverse Mercator\r\n", 0) == 0) << text;
    EXPECT_TRUE(Has(text, "\r\n   Projection: Universal Transverse Mercator\r\n"));
    // No projection at all.
    gcs::GCSDef bare;
    bare.SetDatum(plotix_test::Wgs84());
    EXPECT_TRUE(Report(bare).rfind("Projection: None\r\n\r\nDatum: WGS 84\r\n", 0) == 0);
}
