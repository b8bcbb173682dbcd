// Coordinate Conversion of every object: the math operations on objects,
// images and control points, the page moved onto the converted objects, a
// logarithmic axis, the conversion through control points against GDAL's
// control-point transformer, clicked vertices in a projected document, the
// image warp hook, and the command's enable rule and single tool.
#include "SpatialFixture.h"

#include "calib/CalibrationObject.h"
#include "calib/UnitConversions.h"
#include <plotix_test/Calibration.h>
#include "doc/ProjectLimits.h"
#include "objects/BitmapBackdrop.h"
#include "spatial/ImageWarpHook.h"
#include "tools/CoordConv.h"
#include "tools/tests/GcpOracle.h"


#include <string>

namespace {

// Exercises the coordinate conversion from the menu command through its dialog to the finished
// document. A test adds objects whose real (map) and logical points agree, opens the dialog
// through the view, fills in either operands or control point rows, and ends with OnOK. It then
// compares real points, logical points, image extents, calibration and page limits with values
// computed apart from the dialog. Georeferenced tests call Recalculate before OnOK, so that a fit
// exists when the objects are converted.
constexpr UINT ID_COORDINATE_CONVERSION = 32836;


// Handling one event can post further ones, so the queue is given three turns instead of one.
void Pump()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}



// The warper of the raster area as the tests see it.
struct FakeWarper {
    // The global hook points at a member of this object and the lambda captures this, so a
    // FakeWarper must stay where it was built and must not be copied while it is installed.
    FakeWarper()
    {
        hook.warpBackdrop = [this](CBitmapBackdrop& image, CCalibrationObject& calib, int method) {
            images.push_back(&image);
            methods.push_back(method);
            points = calib.GetNumPoints();
            // The call is recorded before this exit, so a refused conversion still leaves its
            // image, method and point count behind, while the image itself stays untouched.
            if (!succeed) return false;
            // The arguments are left, top, right, bottom. The right edge of 3 is what the tests
            // look for as proof that the extents came from here.
            image.SetWorldExtents(DRect(1, 2, 3, 1));
            return true;
        };
        spatial::SetImageWarpHook(&hook);
    }
    // The hook is cleared, not set back to an earlier one, so two warpers must not overlap in
    // lifetime: the end of either would uninstall the other.
    ~FakeWarper() { spatial::SetImageWarpHook(nullptr); }
    spatial::ImageWarpHook hook;
    std::vector<CBitmapBackdrop*> images;
    std::vector<int> methods;
    // Overwritten by each call, unlike images and methods, which grow.
    int points = 0;
    bool succeed = true;
};

class CoordinateConversion : public SpatialFixture {
protected:
    // The base class goes first because ResetProject already needs the document.
    void SetUp() override
    {
        SpatialFixture::SetUp();
        ResetProject(*doc);
        spatial::InstallSpatialCommands();
    }
    // Events still pending from a dialog get their turn while the document and view exist; the
    // second Pump takes those that the teardown itself posts.
    void TearDown() override
    {
        Pump();
        SpatialFixture::TearDown();
        Pump();
    }
    // A polyline of map points, its logical points as the document keeps them.
    CDrawPolyline* AddLine(std::vector<DPoint2> real)
    {
        // MapToLogical converts in place, so it works on a copy and the map points survive as the
        // second array. Both arrays must keep the same length and order, since the polyline pairs
        // them by index.
        std::vector<DPoint2> logical = real;
        coordconv::MapToLogical(*doc, doc->GetTabCalib(), logical.data(), static_cast<int>(logical.size()));
        auto* l = CDrawPolyline::CDrawPolylineFromArrays(logical.data(), real.data(), static_cast<int>(real.size()),
                                                         doc->GetDefaultLineAttr(), 1);
        doc->m_DispList.AddTail(l);
        return l;
    }
    // Sixteen pixels are enough because the tests read only the world extents. World y grows
    // upwards, so in DRect(100, 900, 500, 300) the top of 900 is the larger value and the
    // rectangle counts as normalised.
    CBitmapBackdrop* AddImage(const DRect& world)
    {
        auto* image = new CBitmapBackdrop;
        image->GetWorkingImage().GetWritableBitmap()->Create(4, 4, pxm::CF_BGRA32);
        image->GetWorkingImage().CommitAll(nullptr);
        image->SetWorldExtents(world);
        image->RecalcBounds();
        doc->m_DispList.AddTail(image);
        return image;
    }
    // Returns a copy, so points taken before a conversion keep their old values when the object is
    // changed in place.
    static std::vector<DPoint2> Real(const CDrawObject* o)
    {
        return std::vector<DPoint2>(o->GetRealPoints(), o->GetRealPoints() + o->GetPointCount());
    }
    static std::vector<DPoint2> Logical(const CDrawObject* o)
    {
        return std::vector<DPoint2>(o->GetLogicalPoints(), o->GetLogicalPoints() + o->GetPointCount());
    }
    // The conversion tool with its dialog, as the command makes it.
    CCoordConv& Open()
    {
        Command(ID_COORDINATE_CONVERSION);
        auto* tool = dynamic_cast<CCoordConvTool*>(doc->GetTool());
        // An EXPECT, because the ASSERT macros of GoogleTest return without a value and cannot be
        // used in a method that returns a reference.
        EXPECT_NE(tool, nullptr);
        return *tool->GetDialog();
    }
    // Runs a whole conversion by operands. Operation 0 adds and 2 multiplies, so Math(0, 100, 0,
    // 0) shifts x by 100 and leaves y alone, and Math(0, 0, 2, 10) only scales y by ten. The
    // change handlers are called by hand because setting a selection in code sends no notification
    // in MFC.
    void Math(int xOp, double x, int yOp, double y)
    {
        CCoordConv& dlg = Open();
        static_cast<CComboBox*>(dlg.GetDlgItem(CCoordConv::IDC_X_OP))->SetCurSel(xOp);
        dlg.OnXOpChanged();
        static_cast<CComboBox*>(dlg.GetDlgItem(CCoordConv::IDC_Y_OP))->SetCurSel(yOp);
        dlg.OnYOpChanged();
        // std::to_string writes six decimals, so 100 is entered as "100.000000" and an operand
        // finer than a millionth would be lost.
        dlg.GetDlgItem(CCoordConv::IDC_X_OPERAND)->SetWindowText(CString(std::to_string(x).c_str()));
        dlg.GetDlgItem(CCoordConv::IDC_Y_OPERAND)->SetWindowText(CString(std::to_string(y).c_str()));
        dlg.OnOK();
    }
    // Georeference rows of the points, typed straight into the dialog's table.
    void SetRows(CCoordConv& dlg, const std::vector<CCalibPoint>& pts, int units = 8)
    {
        static_cast<CComboBox*>(dlg.GetDlgItem(CCoordConv::IDC_UNITS))->SetCurSel(units);
        dlg.OnInputUnits();
        while (dlg.GetRowCount() < static_cast<int>(pts.size())) dlg.OnAdd();
        // Rows are only ever added, so a dialog that already holds more rows than pts keeps the
        // surplus. m_points counts from zero, while GetRowPoint and the grid count the same rows
        // from one.
        for (std::size_t i = 0; i < pts.size(); ++i) {
            CCalibPoint& p = dlg.m_points[i];
            p.m_SrcX = pts[i].m_SrcX, p.m_SrcY = pts[i].m_SrcY;
            p.m_WorldX = pts[i].m_WorldX, p.m_WorldY = pts[i].m_WorldY;
        }
    }
    // Takes the route of a menu update: the view's handler writes its answer into the CCmdUI, and
    // the command itself is not run.
    bool Enabled()
    {
        CCmdUI ui;
        ui.m_nID = ID_COORDINATE_CONVERSION;
        view->OnCmdMsg(ui.m_nID, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.m_bEnabled;
    }

    // Lives as long as the test, so its counts add up over several conversions in one test. Each
    // expected text is therefore counted over all the messages so far, not just the latest.
    plotix_test::InstalledPresenter warnings{plotix_test::kShowBoxes | plotix_test::kAllowRepeats};
};

}  // namespace

TEST_F(CoordinateConversion, EnabledWithAnyObjectAndNoInvalidSelection)
{
    EXPECT_FALSE(Enabled());
    CDrawPolyline* line = AddLine({{100, 100}, {200, 300}});
    EXPECT_TRUE(Enabled());  // nothing selected
    line->Select(false);
    EXPECT_TRUE(Enabled());
    // The bit is or-ed in, so the other status bits stay as they were. The line is still selected
    // here, which is what makes the selection an invalid one.
    line->m_wStatus |= STATUS_REAL_INVALID;
    EXPECT_FALSE(Enabled());
    CString status;
    ASSERT_TRUE(status.LoadString(ID_COORDINATE_CONVERSION));
    EXPECT_EQ(status, CString(u"Convert all object coordinates\nCoordinate Conversion"));
}

TEST_F(CoordinateConversion, TheCommandAgainKeepsTheOneToolAndDialog)
{
    AddLine({{100, 100}, {200, 300}});
    CCoordConv& first = Open();
    // Counted with the conversion tool already in place. The same count after the second command
    // means that the zoom tool pushed in between is gone and no second conversion tool was added.
    const int tools = doc->GetToolCount();
    EXPECT_EQ(doc->GetTool()->GetToolId(), coordconv::kToolId);
    // the tool swallows the view's commands; the command from below it (a
    // second tool pushed above) brings the same tool and dialog back
    doc->PushTool(new CTool(ID_TOOL_ZOOM_IN));
    CCoordConv& again = Open();
    EXPECT_EQ(&again, &first);
    EXPECT_EQ(doc->GetToolCount(), tools);
    EXPECT_TRUE(first.GetSafeHwnd());
    first.OnCancel();
}

TEST_F(CoordinateConversion, AddOnXMovesObjectsImagesAndControlPointSources)
{
    CDrawPolyline* line = AddLine({{1000, 2000}, {3000, 5000}, {4000, 1000}});
    CBitmapBackdrop* image = AddImage(DRect(100, 900, 500, 300));
    CCalibrationObject& calib = doc->GetTabCalib();
    // The count is set first so that indices 0 to 2 exist for SetPoint.
    calib.SetNumPoints(3);
    calib.SetPoint(0, plotix_test::CalibPoint(10, 20, 0, 0));
    calib.SetPoint(1, plotix_test::CalibPoint(30, 40, 100, 0));
    calib.SetPoint(2, plotix_test::CalibPoint(10, 60, 0, 100));
    const std::vector<ObjectState> before = Snapshot();
    const ProjectLimits limits = GetProjectLimits(*doc);

    Math(0, 100, 0, 0);
    // The control point path further down expects this same undo code, so both ways of converting
    // are filed as one kind of step.
    EXPECT_EQ(HeadUndoCode(), 7332);
    const std::vector<DPoint2> real = Real(line);
    EXPECT_EQ(real[0], DPoint2(1100, 2000));
    EXPECT_EQ(real[2], DPoint2(4100, 1000));
    // The expected logical points are worked out after the conversion, through the mapping the
    // document has now. Values saved beforehand would not do, as the page has moved with the
    // objects.
    std::vector<DPoint2> logical = real;
    coordconv::MapToLogical(*doc, doc->GetTabCalib(), logical.data(), 3);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(Logical(line)[i].x, logical[i].x, 1e-6);
        EXPECT_NEAR(Logical(line)[i].y, logical[i].y, 1e-6);
    }
    const DRect r = *image->GetWorldExtentsPtr();
    EXPECT_EQ(r.left, 200);
    EXPECT_EQ(r.right, 600);
    EXPECT_EQ(r.top, 900);
    // Only the source x takes the operand: 10 becomes 110 and 30 becomes 130, while the source y
    // of 40 stays.
    EXPECT_EQ(doc->GetTabCalib().GetPoint(0).m_SrcX, 110);
    EXPECT_EQ(doc->GetTabCalib().GetPoint(1).m_SrcX, 130);
    EXPECT_EQ(doc->GetTabCalib().GetPoint(1).m_SrcY, 40);
    // the page keeps its size and scale, centred on the objects
    const ProjectLimits now = GetProjectLimits(*doc);
    EXPECT_NEAR(now.m_Xmax - now.m_Xmin, limits.m_Xmax - limits.m_Xmin, 1e-6);
    EXPECT_NEAR(now.m_Ymax - now.m_Ymin, limits.m_Ymax - limits.m_Ymin, 1e-6);
    EXPECT_DOUBLE_EQ(now.m_XUnits, limits.m_XUnits);
    DRect ext;
    doc->GetRealObjectExtents(ext);
    EXPECT_NEAR((now.m_Xmin + now.m_Xmax) / 2, (ext.left + ext.right) / 2, 1.0);
    EXPECT_NEAR((now.m_Ymin + now.m_Ymax) / 2, (ext.top + ext.bottom) / 2, 1.0);
    // OnOK ends the tool as well as the conversion.
    EXPECT_NE(doc->GetTool()->GetToolId(), coordconv::kToolId);

    // One undo must bring back both the object points and the image extents. The snapshots are
    // compared at index 0, which relies on the line having been added first.
    Undo();
    const std::vector<ObjectState> after = Snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(after[0].real[i].x, before[0].real[i].x, 1e-9);
    EXPECT_EQ(image->GetWorldExtentsPtr()->left, 100);
    EXPECT_EQ(image->GetWorldExtentsPtr()->right, 500);
}

TEST_F(CoordinateConversion, MultiplyByMinusOneMirrorsAndNormalisesImages)
{
    CDrawPolyline* line = AddLine({{1000, 2000}, {3000, 5000}});
    CBitmapBackdrop* image = AddImage(DRect(100, 900, 500, 300));
    // Negating x turns the edges 100 and 500 into -100 and -500, which puts left beyond right.
    // They have to be swapped to -500 and -100 for the rectangle to stay normalised.
    Math(2, -1, 0, 0);
    const DRect r = *image->GetWorldExtentsPtr();
    EXPECT_EQ(r.left, -500);
    EXPECT_EQ(r.right, -100);
    EXPECT_TRUE(r.IsNormalized());
    EXPECT_EQ(Real(line)[1], DPoint2(-3000, 5000));
}

TEST_F(CoordinateConversion, InvalidObjectsAreLeftOut)
{
    CDrawPolyline* bad = AddLine({{1000, 2000}, {3000, 5000}});
    bad->m_wStatus |= STATUS_REAL_INVALID;
    CDrawPolyline* nan = AddLine({{1000, 2000}, {3000, 5000}});
    // This line carries no invalid flag, just one NaN coordinate. It has to be skipped as a whole:
    // its first point is finite and still must not move.
    nan->GetRealPoints()[1].x = NAN;
    CDrawPolyline* good = AddLine({{1000, 2000}, {3000, 5000}});
    const ProjectLimits limits = GetProjectLimits(*doc);
    Math(0, 100, 0, 100);
    EXPECT_EQ(Real(bad)[0], DPoint2(1000, 2000));
    EXPECT_EQ(Real(nan)[0], DPoint2(1000, 2000));
    EXPECT_EQ(Real(good)[0], DPoint2(1100, 2100));
    const ProjectLimits now = GetProjectLimits(*doc);
    // A NaN that reached the page limits would make this comparison fail, so it also shows that
    // skipped objects do not disturb the page.
    EXPECT_NEAR(now.m_Xmax - now.m_Xmin, limits.m_Xmax - limits.m_Xmin, 1e-6);
}

TEST_F(CoordinateConversion, ALogarithmicYAxisTakesLogsOfTheConvertedValues)
{
    // Set before the line is added, because AddLine maps its points through this calibration.
    doc->GetTabCalib().m_YAxisType = AXIS_LOGARITHMIC;
    CDrawPolyline* line = AddLine({{10, 100}, {20, 1000}});
    // The y values 100 and 1000 become 1000 and 10000. The real points keep these plain values,
    // and only the world side holds their logarithms, 3 and 4.
    Math(0, 0, 2, 10);
    EXPECT_EQ(Real(line)[0], DPoint2(10, 1000));
    std::vector<DPoint2> expected = {{10, 3}, {20, 4}};  // x as it is, y as log10
    // the logical points are those of the world values through the matrix in
    // force when the objects were converted: compare through the document's
    // own mapping of the new real points
    std::vector<DPoint2> logical = Real(line);
    coordconv::MapToLogical(*doc, doc->GetTabCalib(), logical.data(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(Logical(line)[i].x, logical[i].x, 1e-6);
        EXPECT_NEAR(Logical(line)[i].y, logical[i].y, 1e-6);
    }
    DPoint2 back = Logical(line)[1];
    doc->LogicalToWorld(&back, 1);
    EXPECT_NEAR(back.y, expected[1].y, 1e-9);
    EXPECT_NEAR(back.x, expected[1].x, 1e-9);
}

TEST_F(CoordinateConversion, ControlPointsWithAnAffineWarpAgreeWithGdal)
{
    CDrawPolyline* line = AddLine({{1000, 2000}, {3000, 5000}, {4000, 1000}, {2500, 2500}});
    const std::vector<DPoint2> before = Real(line);
    // Four points give eight equations for the six affine coefficients, and they do not fit
    // exactly. The first three would put the last corner at x = 520000 + 499000 - 500000 = 519000,
    // but it is given as 521000. Agreement with GDAL therefore covers the least squares
    // compromise, not just an exact solution.
    const std::vector<CCalibPoint> gcps = {plotix_test::CalibPoint(0, 0, 500000, 4000000), plotix_test::CalibPoint(10000, 0, 520000, 4001000),
                                           plotix_test::CalibPoint(0, 10000, 499000, 4019000),
                                           plotix_test::CalibPoint(10000, 10000, 521000, 4020500)};
    CCoordConv& dlg = Open();
    SetRows(dlg, gcps);
    auto* methods = static_cast<CComboBox*>(dlg.GetDlgItem(CCoordConv::IDC_METHOD));
    // The entry is found by its item data, since its position in the list is not fixed. If no
    // entry carried 3, the loop would leave the selection as it was, which the check of
    // m_warpMethod catches.
    dlg.UpdateMethodList();
    for (int i = 0; i < methods->GetCount(); ++i)
        if (methods->GetItemData(i) == 3) methods->SetCurSel(i);
    ASSERT_TRUE(dlg.Recalculate(true));
    ASSERT_EQ(dlg.m_warpMethod, 3);
    dlg.m_convType = 1;
    dlg.OnOK();
    const std::vector<DPoint2> expected = GdalTransform(gcps, 1, before);
    ASSERT_EQ(expected.size(), before.size());
    const std::vector<DPoint2> real = Real(line);
    for (std::size_t i = 0; i < real.size(); ++i) {
        // The tolerance is a millionth of the target span: x runs from 499000 to 521000, so 22000
        // gives 0.022, and y spans 20500.
        EXPECT_NEAR(real[i].x, expected[i].x, 1e-6 * 22000) << i;
        EXPECT_NEAR(real[i].y, expected[i].y, 1e-6 * 20500) << i;
    }
    EXPECT_EQ(HeadUndoCode(), 7332);
}

TEST_F(CoordinateConversion, ImagesGoThroughTheInstalledWarper)
{
    AddLine({{1000, 2000}, {3000, 5000}});
    CBitmapBackdrop* image = AddImage(DRect(100, 900, 500, 300));
    const std::vector<CCalibPoint> gcps = {plotix_test::CalibPoint(0, 0, 10, 20), plotix_test::CalibPoint(1000, 0, 1010, 25),
                                           plotix_test::CalibPoint(0, 1000, 5, 1020)};
    {
        // Confined to its block so that the hook is removed at the closing brace; the last
        // conversion of this test depends on finding none installed.
        FakeWarper warper;
        CCoordConv& dlg = Open();
        SetRows(dlg, gcps);
        ASSERT_TRUE(dlg.Recalculate(true));
        dlg.OnOK();
        ASSERT_EQ(warper.images.size(), 1u);
        EXPECT_EQ(warper.images[0], image);
        EXPECT_EQ(warper.methods[0], dlg.m_warpMethod);
        EXPECT_EQ(warper.points, 3);
        EXPECT_EQ(image->GetWorldExtentsPtr()->right, 3);
    }
    Pump();
    {
        FakeWarper failing;
        // Read when the hook is called, so it can be switched after the warper is installed.
        failing.succeed = false;
        CCoordConv& dlg = Open();
        SetRows(dlg, gcps);
        ASSERT_TRUE(dlg.Recalculate(true));
        dlg.OnOK();
        EXPECT_EQ(warnings.Count("Unable to perform the coordinate conversion on the supplied image."), 1);
    }
    Pump();
    // no warper: the image stays, the operator is told
    CCoordConv& dlg = Open();
    SetRows(dlg, gcps);
    ASSERT_TRUE(dlg.Recalculate(true));
    dlg.OnOK();
    EXPECT_EQ(warnings.Count("no image warper"), 1);
    // Still the 3 written in the first block, so neither the refused nor the missing warp touched
    // the extents.
    EXPECT_EQ(image->GetWorldExtentsPtr()->right, 3);
}

TEST_F(CoordinateConversion, ClickedVerticesInAProjectedDocumentLandOnTheirTypedPositions)
{
    // UTM 33N in metres, input in feet
    CCalibrationObject& calib = doc->GetTabCalib();
    calib.m_UseCoordSys = 1;
    calib.m_CoordSysActive = 1;
    calib.GetProjCalib().SetGCSDef(plotix_test::Utm33());
    calib.SetCalibUnits(8);
    SetProjectLimits(*doc, ProjectLimits::FromScale(DRect(400000, 5100000, 500000, 5000000), 10000, 10000));

    CCoordConv& dlg = Open();
    static_cast<CComboBox*>(dlg.GetDlgItem(CCoordConv::IDC_UNITS))->SetCurSel(3);
    dlg.OnInputUnits();
    const std::vector<DPoint2> typed = {{1000, 2000}, {4000, 2500}, {1500, 6000}};
    auto* tool = dynamic_cast<CCoordConvTool*>(doc->GetTool());
    ASSERT_NE(tool, nullptr);
    // three clicks through the view; each vertex is made where its click landed
    std::vector<DPoint2> vertices;
    // The three points do not lie on one line, without which an affine fit would have no unique
    // solution.
    const CPoint clicks[3] = {CPoint(60, 80), CPoint(200, 120), CPoint(110, 230)};
    for (int i = 0; i < 3; ++i) {
        // The dialog opens with one row, so only the second and third click need a new one.
        if (i > 0) dlg.OnAdd();
        // The focused cell decides which row the click fills, so it is set before the button goes
        // down.
        dlg.GetGrid().SetFocusCell(i + 1, CCoordConv::COL_SRC_X);
        view->OnLButtonDown(MK_LBUTTON, clicks[i]);
        const CCalibPoint& p = dlg.GetRowPoint(i + 1);
        vertices.emplace_back(p.m_CalcX, p.m_CalcY);
        dlg.m_points[static_cast<std::size_t>(i)].m_WorldX = typed[static_cast<std::size_t>(i)].x;
        dlg.m_points[static_cast<std::size_t>(i)].m_WorldY = typed[static_cast<std::size_t>(i)].y;
    }
    std::vector<DPoint2> real = vertices;
    // Converts the vertices in place to map points, so the polyline gets real and logical points
    // that belong together.
    doc->LogicalToMap(real.data(), 3);
    auto* methods = static_cast<CComboBox*>(dlg.GetDlgItem(CCoordConv::IDC_METHOD));
    for (int i = 0; i < methods->GetCount(); ++i)
        if (methods->GetItemData(i) == 3) methods->SetCurSel(i);  // affine: exact through three points
    auto* line = CDrawPolyline::CDrawPolylineFromArrays(vertices.data(), real.data(), 3, doc->GetDefaultLineAttr(), 1);
    doc->m_DispList.AddTail(line);
    ASSERT_TRUE(dlg.Recalculate(true));

    // the fitted georeference takes each vertex's real point, converted as the conversion does, onto its typed position
    std::vector<DPoint2> fit = real;
    // The fit was computed from the source columns, so the real points must reach the same numbers
    // in the input units before the warp can be applied to them.
    ASSERT_TRUE(coordconv::MapToFitSpace(*doc, 3, fit.data(), 3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(fit[static_cast<std::size_t>(i)].x, dlg.GetRowPoint(i + 1).m_SrcX, 1e-6);
        EXPECT_NEAR(fit[static_cast<std::size_t>(i)].y, dlg.GetRowPoint(i + 1).m_SrcY, 1e-6);
    }
    ASSERT_TRUE(dlg.m_convCalib.ApplyWarp(fit.data(), 3));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(fit[i].x, typed[i].x, 1e-6);
        EXPECT_NEAR(fit[i].y, typed[i].y, 1e-6);
    }
    dlg.OnOK();
    // the typed positions are in the destination's units (the input units,
    // feet), the objects land on them in the system's metres
    const double feet = GetCalibUnitsPerMeter(3);
    const std::vector<DPoint2> now = Real(line);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(now[i].x, typed[i].x / feet, 1e-6);
        EXPECT_NEAR(now[i].y, typed[i].y / feet, 1e-6);
    }
    // The document takes over the input units and keeps no control points; they served the fit
    // alone.
    EXPECT_EQ(doc->GetTabCalib().GetProjCalib().GetCalibUnits(), 3);
    EXPECT_EQ(doc->GetTabCalib().GetNumPoints(), 0);
}

TEST_F(CoordinateConversion, FeetInputOfAProjectedDocumentRoundTripsToTheMarker)
{
    CCalibrationObject& calib = doc->GetTabCalib();
    calib.m_UseCoordSys = 1;
    calib.m_CoordSysActive = 1;
    calib.GetProjCalib().SetGCSDef(plotix_test::Utm33());
    calib.SetCalibUnits(6);  // the map in latitude/longitude
    // Longitude first, then latitude. 15 degrees east is the central meridian of UTM zone 33, so
    // the projected x is the false easting of 500000 metres, or about 1.64 million feet in fit
    // space.
    DPoint2 map(15.0, 45.0);
    DPoint2 fit = map;
    ASSERT_TRUE(coordconv::MapToFitSpace(*doc, 3, &fit, 1));
    DPoint2 projected = map;
    ASSERT_TRUE(calib.GetProjCalib().GeographicToProjected(&projected, 1));
    EXPECT_NEAR(fit.x, projected.x * GetCalibUnitsPerMeter(3), 1e-6);
    EXPECT_NEAR(fit.y, projected.y * GetCalibUnitsPerMeter(3), 1e-6);
    DPoint2 logical = fit;
    // Not a full way back to degrees: the feet are undone and the projected metres go through the
    // world matrix, which is why the expected value starts from projected and not from map.
    ASSERT_TRUE(coordconv::FitSpaceToLogical(*doc, 3, logical));
    DPoint2 expected = projected;
    expected = doc->GetWorldToLogicalMatrix().Transform(expected);
    EXPECT_NEAR(logical.x, expected.x, 1e-3);
    EXPECT_NEAR(logical.y, expected.y, 1e-3);
}
