// Collecting the points for gridding from the document's objects: Z from the
// Z-level or primary-ID field, X and Y in the unit asked for.
#include "ProjectTestSupport.h"

#include "grid/GridData.h"

#include "calib/CalibrationObject.h"
#include "io/Import.h"
#include "io/ImportPrompts.h"
#include "io/IoExport.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolyline.h"

#include <plotix_err/ErrorReporter.h>

#include <algorithm>
#include <cmath>

using namespace plotix;

namespace {

class CollectTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        doc->m_DataListMgr.SetFieldCount(2);
        doc->m_DataListMgr.SetField(0, {u"Name", 0});
        doc->m_DataListMgr.SetField(1, {u"Depth", 2});
        doc->m_DataListMgr.m_ZLevelField = u"Depth";
    }
    // A line through the world points, with the two attributes.
    CDrawPolyline* AddLine(std::vector<DPoint2> world, const char16_t* name, const char16_t* depth)
    {
        std::vector<DPoint2> logical;
        const DMat2 toLogical = doc->GetWorldToLogicalMatrix();
        for (const DPoint2& p : world) logical.push_back(p * toLogical);
        CDrawPolyline* line = MakeWorldLine(logical.data(), static_cast<int>(logical.size()), 1);
        line->SetAttributeCount(2, nullptr);
        line->SetAttribute(0, name);
        line->SetAttribute(1, depth);
        doc->m_DispList.AddTail(line);
        return line;
    }
    grd::CData Collect(int unit)
    {
        grd::CData data;
        data.push_back({9, 9, 9});  // refilled, not appended to
        CollectGridData(data, *doc, unit, nullptr);
        return data;
    }
};

}  // namespace

TEST_F(CollectTest, ZFromTheZLevelFieldForEveryVertex)
{
    AddLine({{1, 1}, {2, 1}}, u"A", u"");
    AddLine({{1, 1}, {2, 1}}, u"B", u"deep");
    AddLine({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}, u"C", u"12.5");
    const grd::CData data = Collect(0);
    ASSERT_EQ(data.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(data[i].Z(), 12.5);
        EXPECT_NEAR(data[i].X(), 1.0 + i, 1e-6);
        EXPECT_NEAR(data[i].Y(), 2.0 + i, 1e-6);
    }
    // The filter picks the objects.
    grd::CData some;
    CollectGridData(some, *doc, 0, [](const CDrawObject&) { return false; });
    EXPECT_TRUE(some.empty());
}

TEST_F(CollectTest, WithoutAZLevelFieldThePrimaryIdGivesZ)
{
    doc->m_DataListMgr.m_ZLevelField = u"";
    doc->m_DataListMgr.m_PrimaryIdField = u"Name";
    AddLine({{1, 1}, {2, 1}}, u"7", u"12.5");
    const grd::CData data = Collect(0);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].Z(), 7);
}

TEST_F(CollectTest, FeetCalibrationGivesMetres)
{
    CCalibrationObject& calib = doc->GetTabCalib();
    calib.m_UseCoordSys = 0;
    calib.SetCalibUnits(CALIB_FEET);
    AddLine({{3.28084, 0}, {32.8084, 3.28084}}, u"A", u"1");
    grd::CData data = Collect(0);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_NEAR(data[0].X(), 1.0, 1e-6);
    EXPECT_NEAR(data[1].X(), 10.0, 1e-5);
    EXPECT_NEAR(data[1].Y(), 1.0, 1e-6);
    // In the calibration's own unit nothing is converted.
    data = Collect(CALIB_FEET);
    EXPECT_NEAR(data[0].X(), 3.28084, 1e-6);
}

TEST_F(CollectTest, LogarithmicAxesAreAntiLogged)
{
    CCalibrationObject& calib = doc->GetTabCalib();
    calib.m_UseCoordSys = 0;
    calib.SetCalibUnits(CALIB_NONE);
    calib.m_XAxisType = AXIS_LOGARITHMIC;
    calib.m_YAxisType = AXIS_LOGARITHMIC;
    AddLine({{2, 1}, {3, 400}}, u"A", u"5");
    const grd::CData data = Collect(0);
    // 10^400 is not a number a grid can hold: that point is left out.
    ASSERT_EQ(data.size(), 1u);
    EXPECT_NEAR(data[0].X(), 100.0, 1e-4);
    EXPECT_NEAR(data[0].Y(), 10.0, 1e-5);
}

namespace {

// File Import's questions answered: the file, and no other system.
struct OneFile : IImportPrompts {
    CString file;
    bool ChooseFiles(const CString&, std::vector<CString>& paths) override
    {
        paths = {file};
        return true;
    }
    bool ChooseFilter(const CString&, const vtio::IoFilterList&, const vtio::IoFilterList&, int&) override
    {
        return false;
    }
    bool AssignCoordinateSystem(CCalibrationObject&) override { return true; }
    int RunDataFileDialog(CImportDatDlg&) override { return IDCANCEL; }
};

}  // namespace

// A point file that File Export wrote from a drawing whose Z levels are in
// a field of its own ("Depth"): imported into a new project, its "ZLevel"
// column gives the Z-level role's values, and the points grid again.
TEST_F(CollectTest, TheProgramsOwnPointExportGridsInANewProject)
{
    const DMat2 toLogical = doc->GetWorldToLogicalMatrix();
    const struct {
        DPoint2 world;
        const char16_t* depth;
    } wells[] = {{{1, 1}, u"10.5"}, {{4, 2}, u"20"}, {{2, 5}, u"-3.25"}};
    for (const auto& w : wells) {
        const DPoint2 logical = w.world * toLogical;
        auto* marker = new CDrawMarker(logical, w.world, CMarkerAttr(), 1);
        marker->SetAttributeCount(2, nullptr);
        marker->SetAttribute(0, u"well");
        marker->SetAttribute(1, w.depth);
        doc->m_DispList.AddTail(marker);
    }
    const std::string file = (dir / "wells.shp").string();
    {
        CIoExport exporter(*doc);
        ASSERT_TRUE(exporter.ExportToFile(CString::FromUtf8(file), u"shp", false));
    }

    doc = std::make_unique<CPlotixDoc>();
    doc->EnsureLayer();
    ResetProject(*doc);
    OneFile prompts;
    prompts.file = CString::FromUtf8(file);
    SetImportPrompts(&prompts);
    plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
    RunImportCommand(*doc);
    SetImportPrompts(nullptr);
    ASSERT_EQ(doc->m_DispList.GetCount(), 3);

    const grd::CData data = Collect(0);
    ASSERT_EQ(data.size(), 3u);
    std::vector<double> z;
    for (std::size_t i = 0; i < data.size(); ++i) z.push_back(data[i].Z());
    std::sort(z.begin(), z.end());
    EXPECT_EQ(z, (std::vector<double>{-3.25, 10.5, 20}));
}
