// The Define Coordinate System dialog offscreen: the name box, the two
// grids built from the library's methods, the ellipsoid rows kept in step,
// the checks of OK and the definition it hands back.
#include "DialogTestSupport.h"

#include <plotix_test/Calibration.h>
#include "calib/ui/CRSDefineDlg.h"

#include <crskernel/Projection.h>

#include <gtest/gtest.h>

#include <cstdio>

using calibui::Press;
using calibui::RunModal;

namespace {

// Opens CRSDefineDlg modally, works it from a callback that runs while it is open, and reads the
// finished definition from m_gcsDef once the dialog has closed. Rows are looked up by the data
// value they carry, a parameter id or a ROW_ constant, so the tests depend on neither row order
// nor captions. Edit changes a row and then calls the grid's change handler, after which the tests
// look at the dependent rows and lists. Message boxes are collected in the fixture, where the
// refusal tests count them and compare their text.
class DefineDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { calibui::EnsureApp(); }
    // GoogleTest builds a new fixture for each test, so a test starts with no messages. A loop
    // inside one test has to call Clear itself.
    plotix_test::InstalledPresenter messages{plotix_test::kAllowRepeats};
};

// Null when no row carries the data value; one test relies on that to show that a row is absent.
CBCGPProp* Row(plotix_ui::CPropertyList& grid, DWORD_PTR data) { return grid.FindItemByData(data); }

// Sets a row's value as the grid does after the user's edit.
void Edit(CRSDefineDlg& dlg, plotix_ui::CPropertyList& grid, DWORD_PTR data, const _variant_t& value)
{
    CBCGPProp* row = Row(grid, data);
    // ASSERT leaves only this helper. The calling test goes on with the row unedited.
    ASSERT_NE(row, nullptr) << data;
    // The value goes in first, so it is already in the row when the handler is called.
    row->SetValue(value);
    grid.OnPropertyChanged(row);
}

double Number(plotix_ui::CPropertyList& grid, DWORD_PTR data)
{
    CBCGPProp* row = Row(grid, data);
    // A missing row or a value that is not VT_R8 gives -12345, which no test expects, so the
    // comparison fails without a null dereference or a misread variant.
    return row && row->GetValue().vt == VT_R8 ? row->GetValue().dblVal : -12345;
}

CString Choice(plotix_ui::CPropertyList& grid, DWORD_PTR data)
{
    CBCGPProp* row = Row(grid, data);
    // The variant's type is not looked at here, unlike in Number, so this is only for rows that
    // hold a string.
    return row ? row->GetValue().bstrVal : CString(u"(no row)");
}

void Choose(CRSDefineDlg& dlg, int listId, const CString& text)
{
    ASSERT_TRUE(calibui::Choose(dlg, listId, text)) << text.ToUtf8();
}

CString Selected(CRSDefineDlg& dlg, int listId) { return calibui::Selected(dlg, listId); }

}  // namespace

TEST_F(DefineDlgTest, StartsFromThePartOrFromLatitudeLongitudeOnWgs84)
{
    CProjectionCalibObj empty;
    CRSDefineDlg fresh(&empty, nullptr);
    RunModal(fresh, [&] {
        EXPECT_EQ(Selected(fresh, CRSDefineDlg::IDC_PROJECTION_LIST), gcs::ProjectionDef::MethodToName(1));
        EXPECT_EQ(Selected(fresh, CRSDefineDlg::IDC_DATUM_LIST), CString(u"WGS 84"));
        EXPECT_EQ(fresh.m_datum.GetToken(), "DATUM_WGS84");
        // The name box is empty, so OK waits for a name.
        EXPECT_FALSE(calibui::Enabled(fresh, IDOK));
        calibui::Type(fresh, CRSDefineDlg::IDC_NAME, u"Mine");
        EXPECT_TRUE(calibui::Enabled(fresh, IDOK));
    });

    gcs::GCSDef zone = plotix_test::Utm33();
    // The bar separates group from name. The box shows just the last piece, Mine, and that short
    // name is also what OK stores.
    zone.SetName(u"Zone|Mine");
    CProjectionCalibObj part = plotix_test::PartOf(zone);
    CRSDefineDlg dlg(&part, nullptr);
    RunModal(dlg, [&] {
        EXPECT_EQ(calibui::Text(dlg, CRSDefineDlg::IDC_NAME), CString(u"Mine"));
        EXPECT_EQ(Selected(dlg, CRSDefineDlg::IDC_PROJECTION_LIST), CString(u"Universal Transverse Mercator"));
        // The method's rows: units, zone, hemisphere; never the projection's own ellipsoid.
        EXPECT_EQ(Choice(dlg.GetProjectionGrid(), CRSDefineDlg::ROW_UNITS_NAME), CString(u"Meters"));
        EXPECT_EQ(Row(dlg.GetProjectionGrid(), gcs::PROJ_PARAM_UTM_ZONE)->GetValue().intVal, 33);
        EXPECT_EQ(Row(dlg.GetProjectionGrid(), gcs::PROJ_PARAM_ELLIPSOID), nullptr);
        EXPECT_EQ(Choice(dlg.GetDatumGrid(), CRSDefineDlg::ROW_ELLIPSOID_NAME), CString(u"WGS 84"));
        Press(dlg, IDOK);
    });
    EXPECT_EQ(dlg.m_gcsDef.GetName(), CString(u"Mine"));
    // The names differ by now, Mine against Zone|Mine, so this holds only because a comparison
    // with false passes over the name.
    EXPECT_TRUE(dlg.m_gcsDef.Compare(zone, false, nullptr));
}

TEST_F(DefineDlgTest, ALambertConeTypedIntoTheGridProjectsAsCs2csDoes)
{
    CProjectionCalibObj empty;
    CRSDefineDlg dlg(&empty, nullptr);
    const INT_PTR result = RunModal(dlg, [&] {
        calibui::Type(dlg, CRSDefineDlg::IDC_NAME, u"Lambert");
        Choose(dlg, CRSDefineDlg::IDC_PROJECTION_LIST, u"Lambert Conformal Conic");
        plotix_ui::CPropertyList& grid = dlg.GetProjectionGrid();
        Edit(dlg, grid, gcs::PROJ_PARAM_STANDARD_PARALLEL_1, 33.0);
        Edit(dlg, grid, gcs::PROJ_PARAM_STANDARD_PARALLEL_2, 45.0);
        Edit(dlg, grid, gcs::PROJ_PARAM_LATITUDE_OF_ORIGIN, 39.0);
        Edit(dlg, grid, gcs::PROJ_PARAM_CENTRAL_MERIDIAN, -96.0);
        // Typed while the earlier units still apply. Changing to Feet afterwards keeps the number,
        // so it comes to mean 1000000 ft, or 1000000 * 0.3048 = 304800 m, the +x_0 given to cs2cs
        // below.
        Edit(dlg, grid, gcs::PROJ_PARAM_FALSE_EASTING, 1000000.0);
        Edit(dlg, grid, CRSDefineDlg::ROW_UNITS_NAME, u"Feet");
        EXPECT_DOUBLE_EQ(Number(grid, gcs::PROJ_PARAM_UNITS_PER_METER), 3.28084);
        Press(dlg, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    const gcs::ProjectionDef* p = dlg.m_gcsDef.GetProjection();
    ASSERT_NE(p, nullptr);
    gcs::Projector projector;
    // GetProjection gives a pointer to const, so SetSystem gets the address of a local copy and
    // the dialog's own definition stays as it was.
    gcs::ProjectionDef withDatum = *p;
    ASSERT_TRUE(projector.SetSystem(&withDatum)) << projector.GetLastError().ToUtf8();
    // Longitude is x and latitude is y, the order that +proj=longlat also reads. The point is
    // transformed in place.
    shr::Vec2d pt(-90.5, 41.25);
    projector.TransformForward(&pt, 1);
    // PROJ takes +x_0 in metres whatever the output unit; +to_meter then turns the results into
    // feet.
    FILE* cs2cs = popen("echo '-90.5 41.25' | cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=lcc +lat_1=33 +lat_2=45 "
                        "+lat_0=39 +lon_0=-96 +x_0=304800 +y_0=0 +datum=WGS84 +to_meter=0.3048 2>/dev/null",
                        "r");
    ASSERT_TRUE(cs2cs);
    double x = 0, y = 0;
    // popen succeeds as soon as the shell starts, and error output is discarded, so a missing
    // cs2cs is first noticed here as fewer than two numbers.
    ASSERT_EQ(fscanf(cs2cs, "%lf %lf", &x, &y), 2);
    pclose(cs2cs);
    // The false easting is in the system's feet; units per metre 3.28084
    // against cs2cs's exact foot.
    EXPECT_NEAR(pt.x, x, std::fabs(x) * 1e-6);
    // The two foot definitions differ by about 3e-8 of the value, well inside the relative 1e-6.
    // The added 1e-3 keeps the tolerance from vanishing when y is near zero.
    EXPECT_NEAR(pt.y, y, std::fabs(y) * 1e-6 + 1e-3);
}

TEST_F(DefineDlgTest, InverseFlatteningMustExceedOneOrBeZero)
{
    // The semiminor axis is a * (1 - 1/inverse). An inverse of 1.0 makes it zero and 0.5 makes it
    // -a, while 0.0 is the accepted way to write a sphere.
    struct Case {
        double inverse;
        bool accepted;
    } cases[] = {{0.0, true}, {298.25, true}, {0.5, false}, {1.0, false}, {-3.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inverse);
        messages.Clear();
        CProjectionCalibObj empty;
        CRSDefineDlg dlg(&empty, nullptr);
        const INT_PTR result = RunModal(dlg, [&] {
            calibui::Type(dlg, CRSDefineDlg::IDC_NAME, u"Figure");
            Edit(dlg, dlg.GetDatumGrid(), CRSDefineDlg::ROW_INVERSE_FLATTENING, c.inverse);
            Press(dlg, IDOK);
            if (!c.accepted) {
                // Checked while the dialog is still open: the refusal moves the selection to the
                // row that has to be corrected.
                EXPECT_EQ(dlg.GetDatumGrid().GetCurSel(), Row(dlg.GetDatumGrid(), CRSDefineDlg::ROW_INVERSE_FLATTENING));
            }
        });
        // A refused OK does not end the dialog, so the run comes back as IDCANCEL.
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
        if (c.accepted) {
            EXPECT_TRUE(messages.texts.empty());
            const double f = dlg.m_gcsDef.GetDatum().GetEllipsoid().GetFlattening();
            // Zero is stored as a flattening of 0 and must not be put through the division.
            EXPECT_DOUBLE_EQ(f, c.inverse == 0.0 ? 0.0 : 1.0 / c.inverse);
        } else {
            ASSERT_EQ(messages.texts.size(), 1u);
            EXPECT_EQ(messages.Text(0), "Inverse flattening must be > 1.0");
        }
    }
}

TEST_F(DefineDlgTest, EllipsoidRowsKeepInStepAndDatumEditsMakeItCustom)
{
    CProjectionCalibObj empty;
    CRSDefineDlg dlg(&empty, nullptr);
    RunModal(dlg, [&] {
        plotix_ui::CPropertyList& grid = dlg.GetDatumGrid();
        const double a = Number(grid, CRSDefineDlg::ROW_SEMIMAJOR);
        Edit(dlg, grid, CRSDefineDlg::ROW_SEMIMINOR, a);
        // Equal axes mean a flattening of 0, whose inverse has no finite value; the row shows 1e99
        // for it.
        EXPECT_EQ(Number(grid, CRSDefineDlg::ROW_INVERSE_FLATTENING), 1e99);
        EXPECT_EQ(Choice(grid, CRSDefineDlg::ROW_ELLIPSOID_NAME), CString(u"<custom>"));
        EXPECT_EQ(Selected(dlg, CRSDefineDlg::IDC_DATUM_LIST), CString(u"<custom>"));
        // Changing an axis also drops the datum's name, since the figure no longer belongs to WGS
        // 84.
        EXPECT_TRUE(dlg.m_datum.GetName().IsEmpty());
        Edit(dlg, grid, CRSDefineDlg::ROW_INVERSE_FLATTENING, 1.0);
        // With a flattening of 1 the axis is a * (1 - 1) = 0. The rows follow each other even for
        // a value that OK would refuse.
        EXPECT_EQ(Number(grid, CRSDefineDlg::ROW_SEMIMINOR), 0.0);
        Edit(dlg, grid, CRSDefineDlg::ROW_ELLIPSOID_NAME, u"Sphere (radius 6370997 m)");
        // A sphere picked by name shows 0, not the 1e99 reached by editing the axis, so both
        // values stand for a sphere in this row.
        EXPECT_EQ(Number(grid, CRSDefineDlg::ROW_INVERSE_FLATTENING), 0.0);
        EXPECT_EQ(Number(grid, CRSDefineDlg::ROW_SEMIMAJOR), 6370997.0);
        // A known prime meridian by name.
        Edit(dlg, grid, CRSDefineDlg::ROW_MERIDIAN_NAME, u"Paris");
        // In degrees east of Greenwich: 2 + 20/60 + 14.025/3600 = 2.33722917.
        EXPECT_DOUBLE_EQ(Number(grid, gcs::DATUM_PARAM_PRIME_MERIDIAN), 2.33722917);
        // Picking a known datum shows its values without taking them yet.
        Choose(dlg, CRSDefineDlg::IDC_DATUM_LIST, u"NAD27");
        EXPECT_EQ(Choice(grid, CRSDefineDlg::ROW_ELLIPSOID_NAME), CString(u"Clark 1866"));
        EXPECT_TRUE(dlg.m_datum.GetName().IsEmpty());

        // A method change shows the new method's defaults.
        plotix_ui::CPropertyList& projection = dlg.GetProjectionGrid();
        Choose(dlg, CRSDefineDlg::IDC_PROJECTION_LIST, u"Transverse Mercator");
        // This 0.5 has to be gone after going to Mercator and back; the row then shows the default
        // 1.0 again.
        Edit(dlg, projection, gcs::PROJ_PARAM_SCALE_FACTOR, 0.5);
        Choose(dlg, CRSDefineDlg::IDC_PROJECTION_LIST, u"Mercator");
        Choose(dlg, CRSDefineDlg::IDC_PROJECTION_LIST, u"Transverse Mercator");
        EXPECT_EQ(Number(projection, gcs::PROJ_PARAM_SCALE_FACTOR), 1.0);
        calibui::Type(dlg, CRSDefineDlg::IDC_NAME, u"Paris TM");
        Press(dlg, IDOK);
    });
    // The datum that was only shown while the dialog was open is taken by OK, with its token, in
    // place of the custom one edited before.
    EXPECT_EQ(dlg.m_gcsDef.GetDatum().GetName(), CString(u"NAD27"));
    EXPECT_EQ(dlg.m_gcsDef.GetDatum().GetToken(), "DATUM_NAD27");
}

TEST_F(DefineDlgTest, DefinitionsThatCannotBeUsedSelectTheirRow)
{
    // The flag picks the grid that holds the row, and the message tells which half of the
    // definition failed. A latitude of 95 lies past the pole, a meridian of 200 past 180 degrees,
    // and an axis of -5 is no length.
    struct Case {
        bool projection;
        DWORD_PTR row;
        double value;
        const char* message;
    } cases[] = {
        {true, gcs::PROJ_PARAM_STANDARD_PARALLEL_1, -45.0, "Unable to convert UI to Projection Settings"},  // PROJ refuses the cone
        {true, gcs::PROJ_PARAM_LATITUDE_OF_ORIGIN, 95.0, "Unable to convert UI to Projection Settings"},
        {false, gcs::DATUM_PARAM_PRIME_MERIDIAN, 200.0, "Unable to convert UI to Datum Settings"},
        {false, CRSDefineDlg::ROW_SEMIMAJOR, -5.0, "Unable to convert UI to Datum Settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        messages.Clear();
        CProjectionCalibObj empty;
        CRSDefineDlg dlg(&empty, nullptr);
        const INT_PTR result = RunModal(dlg, [&] {
            calibui::Type(dlg, CRSDefineDlg::IDC_NAME, u"Refused");
            Choose(dlg, CRSDefineDlg::IDC_PROJECTION_LIST, u"Lambert Conformal Conic");
            plotix_ui::CPropertyList& grid = c.projection ? dlg.GetProjectionGrid() : dlg.GetDatumGrid();
            Edit(dlg, grid, c.row, c.value);
            Press(dlg, IDOK);
            // The semimajor axis is one part of the ellipsoid parameter, so a bad axis selects the
            // ellipsoid's row and not the edited one.
            const DWORD_PTR expected =
                c.row == CRSDefineDlg::ROW_SEMIMAJOR ? DWORD_PTR{gcs::DATUM_PARAM_ELLIPSOID} : DWORD_PTR(c.row);
            ASSERT_NE(grid.GetCurSel(), nullptr);
            EXPECT_EQ(grid.GetCurSel()->GetData(), expected);
        });
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.Text(0), c.message);
    }
}

TEST_F(DefineDlgTest, NamesTypedByTheUserNeverReachProjAsText)
{
    CProjectionCalibObj empty;
    CRSDefineDlg dlg(&empty, nullptr);
    const INT_PTR result = RunModal(dlg, [&] {
        // Text like this would change the projection if the name were pasted into the PROJ string.
        // Only the method chosen from the list may decide +proj.
        calibui::Type(dlg, CRSDefineDlg::IDC_NAME, u"+proj=merc +init=evil");
        Choose(dlg, CRSDefineDlg::IDC_PROJECTION_LIST, u"Robinson");
        // Makes the datum a custom one, so the string is also checked for a datum that is not
        // picked from the list.
        Edit(dlg, dlg.GetDatumGrid(), CRSDefineDlg::ROW_INVERSE_FLATTENING, 300.0);
        Press(dlg, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    const std::string proj = dlg.m_gcsDef.ProjString();
    EXPECT_EQ(proj.find("evil"), std::string::npos) << proj;
    EXPECT_EQ(proj.find("merc"), std::string::npos) << proj;
    EXPECT_NE(proj.find("+proj=robin"), std::string::npos);
}
