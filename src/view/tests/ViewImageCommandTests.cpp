// The view's Image menu, clipping, registration, download extents and the
// shared-border polygon, with recording fakes for the raster area.
#include "ViewTestSupport.h"

#include <plotix_test/Calibration.h>
#include "doc/ProjectLimits.h"
#include "doc/undo/Undo.h"
#include "objects/BitmapBackdrop.h"
#include "objects/DrawPolygon.h"
#include "view/ViewCommands.h"
#include "view/ViewImageCommands.h"

#include <commonlib/Exception.h>
#include <mfcwnd/CmdUI.h>
#include <rasterlib2/Bitmap.h>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Records what the view asked of the raster area.
struct FakeRaster {
    // Each service records its call or answers from the flags below. The lambdas hold `this`, so
    // the object has to stay where it is for as long as it is installed.
    FakeRaster()
    {
        // Brightness is the only raster dialog entered here. The enabling rules use that: Contrast
        // has no entry and must stay disabled.
        services.rasterCommands[ID_IMAGE_BRIGHTNESS] = [this](CPlotixView&, CDrawBitmapBase&) { ++dialogs; };
        services.cannyDialog = [this](CPlotixView&, CDrawBitmapBase&, CannyParams&) { return dialogOk; };
        services.canny = [this](pxm::GCachedBitmap& bm, const CannyParams&, CProgressGauge*) -> bool {
            bm.GetRow(0)[0] = 99;  // a change that a cancel must not keep
            // Edge detection reports a cancel by throwing, while the thinning below reports it by
            // returning false. The view has to handle both.
            if (cancel) throw shr::AbortException(u"cancelled", u"test", 0);
            return true;
        };
        services.thinningDialog = [this](CPlotixView&, CDrawBitmapBase&, int& p) {
            p = 3;
            return dialogOk;
        };
        services.thinning = [this](pxm::GCachedBitmap& bm, int, CProgressGauge*) {
            bm.GetRow(0)[0] = 98;
            return !cancel;
        };
        services.mosaic = [this](CPlotixView&, const std::vector<CDrawBitmapBase*>& all) { mosaicCount = static_cast<int>(all.size()); };
        SetViewImageServices(&services);
    }
    // The view reaches the services through a shared pointer to this object's member, which must
    // be cleared before the member goes away.
    ~FakeRaster() { SetViewImageServices(nullptr); }
    ViewImageServices services;
    int dialogs = 0;
    // Starts at -1 so that a mosaic that never ran differs from one that got no rasters.
    int mosaicCount = -1;
    bool dialogOk = true;
    bool cancel = false;
};

struct ImageWorld : ViewWorld {
    // the view's handlers of the rows, bound as the program's start-up binds them
    ImageWorld()
    {
        for (const CommandRow& row : ViewImageCommandRows()) SetViewCommand(row.id, row.run, row.update);
    }
    // A w x h backdrop of one colour over the logical rectangle (x0, y0)-(x1, y1), on the layer.
    CBitmapBackdrop* Backdrop(int x0, int y0, int x1, int y1, BYTE layer = 1, int w = 4, int h = 4)
    {
        auto* image = new CBitmapBackdrop;
        pxm::GCachedBitmap& bm = *image->GetWorkingImage().GetWritableBitmap();
        EXPECT_TRUE(bm.Create(w, h, pxm::CF_BGRA32));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Four bytes for each pixel, in the order blue, green, red, alpha. The values
                // change with the position: pixel (0, 0) is 10, 100, 200, and the later tests rely
                // on that 10. In larger images the cast wraps, as 200 + 36 + 22 = 258 becomes 2.
                BYTE* p = bm.GetRow(y) + 4 * x;
                p[0] = static_cast<BYTE>(10 + x);
                p[1] = static_cast<BYTE>(100 + y);
                p[2] = static_cast<BYTE>(200 + x + y);
                p[3] = 255;
            }
        image->GetPixelSize();
        // The extents are wanted in world units, so the logical corners are converted first.
        // Taking the larger y as the top and the smaller as the bottom works whichever way the
        // world's y axis runs.
        DPoint2 corners[2] = {DPoint2(x0, y0), DPoint2(x1, y1)};
        doc->LogicalToWorld(corners, 2);
        image->SetWorldExtents(DRect(corners[0].x, std::max(corners[0].y, corners[1].y), corners[1].x,
                                     std::min(corners[0].y, corners[1].y)));
        image->SetLayer(layer);
        // Brings the image from its world extents back onto the logical rectangle the caller gave.
        // The bounds are computed after this, since they follow from the transformed position.
        image->Transform(doc->GetWorldToLogicalMatrix());
        image->RecalcBounds();
        doc->m_DispList.AddTail(image);
        return image;
    }
    CDrawPolygon* Polygon(std::vector<DPoint2> pts, bool selected, BYTE layer = 1)
    {
        // The same numbers are passed for both point arrays, so a test can give the polygon in one
        // set of coordinates.
        auto* poly = CDrawPolygon::CDrawPolygonFromArrays(pts.data(), pts.data(), static_cast<int>(pts.size()),
                                                          CLineAttr(), CFillAttr(), layer);
        doc->m_DispList.AddTail(poly);
        if (selected) poly->Select(false);
        return poly;
    }
    bool Enabled(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        // Asks the update handler directly, without DoUpdate. Nothing disables an unhandled
        // command here, so the answer is whatever the handler left in `ui`.
        view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.m_bEnabled;
    }
    void Run(UINT id) { view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
    // The tests compare this with an earlier count, so they do not depend on what the setup may
    // have recorded.
    int Steps() const { return static_cast<int>(doc->GetUndoList().GetCount()); }
    // The head of the list is the newest step. The list must not be empty when this is called.
    int NewestStep() const { return doc->GetUndoList().GetHead()->GetCode(); }
};

// Returns a copy, so a clip saved before a command can be compared with the one after its undo. An
// unclipped image gives an empty list.
std::vector<DPoint2> ClipOf(const CDrawBitmapBase& image)
{
    if (!image.m_bClipped || !image.m_pDrawPts) return {};
    return std::vector<DPoint2>(image.m_pDrawPts.get(), image.m_pDrawPts.get() + image.m_nDrawPts);
}

// The first corner is repeated at the end to close the ring, which is why callers pass 5 points
// for four corners.
std::vector<DPoint2> Square(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

}  // namespace

TEST(ViewImageCommands, EnablingRules)
{
    ImageWorld w;
    FakeRaster fake;
    CBitmapBackdrop* image = w.Backdrop(5000, 5000, 15000, 15000);
    CDrawPolygon* poly = w.Polygon(Square(6000, 6000, 9000, 9000), false);
    CDrawPolyline* line = w.Line({{1000, 1000}, {2000, 2000}});

    // The three objects stay in the list for every row and only the selection changes. That is why
    // registration is off although just one raster is selected: it also looks at what else the
    // document holds, and in the registration test a lone image enables it.
    struct Case {
        const char* what;
        std::vector<CDrawObject*> selected;
        UINT id;
        bool enabled;
    } cases[] = {
        {"nothing selected", {}, ID_IMAGE_GRAYSCALE, false},
        {"one raster", {image}, ID_IMAGE_GRAYSCALE, true},
        {"one raster, installed dialog", {image}, ID_IMAGE_BRIGHTNESS, true},
        {"one raster, dialog not installed", {image}, ID_IMAGE_CONTRAST, false},
        {"one raster, spare id", {image}, ID_IMAGE_SPARE_1, true},
        {"raster and line", {image, line}, ID_IMAGE_GRAYSCALE, false},
        {"mosaic needs two", {image}, ID_IMAGE_MOSAIC, false},
        {"mosaic raster first", {image, line}, ID_IMAGE_MOSAIC, true},
        {"registration: three objects in the list", {image}, ID_IMAGE_REGISTRATION, false},
        {"clip with a polygon", {poly}, ID_CLIP_CURRENT_POLYGON, true},
        {"clip layer with a polygon", {poly}, ID_CLIP_POLYGON_LAYER, true},
        {"clip with a line", {line}, ID_CLIP_CURRENT_POLYGON, false},
        {"remove clipping of an unclipped image", {image}, ID_CLIP_REMOVE, false},
        {"remove all without clipped images", {}, ID_CLIP_REMOVE_ALL, false},
        {"collar without a coordinate system", {image}, ID_CLIP_MAP_COLLAR, false},
        {"shared border", {poly, line}, ID_SHARED_BORDER_POLYGON, true},
        {"shared border needs both", {poly}, ID_SHARED_BORDER_POLYGON, false},
        {"edge detection", {image}, ID_IMAGE_EDGE_DETECTION, true},
    };
    for (const Case& c : cases) {
        // The selection of the previous row must go first, or the rows would add up.
        w.doc->m_DispList.DeselectAll();
        for (CDrawObject* o : c.selected) o->Select(false);
        EXPECT_EQ(w.Enabled(c.id), c.enabled) << c.what;
    }
    // clipped images enable the removals
    image->ClipToPolygon(poly->GetLogicalPoints(), poly->GetPointCount());
    // Removing all clips works without a selection, while removing one needs its image selected.
    w.doc->m_DispList.DeselectAll();
    EXPECT_TRUE(w.Enabled(ID_CLIP_REMOVE_ALL));
    image->Select(false);
    EXPECT_TRUE(w.Enabled(ID_CLIP_REMOVE));
    // without the services, their commands stay disabled
    SetViewImageServices(nullptr);
    EXPECT_FALSE(w.Enabled(ID_IMAGE_EDGE_DETECTION));
    EXPECT_FALSE(w.Enabled(ID_IMAGE_BRIGHTNESS));
    // Grayscale is done without the installed services, so it stays available when they are gone.
    EXPECT_TRUE(w.Enabled(ID_IMAGE_GRAYSCALE));
}

TEST(ViewImageCommands, GrayscaleMatchesOpenCvInOneStep)
{
    ImageWorld w;
    CBitmapBackdrop* image = w.Backdrop(5000, 5000, 15000, 15000, 1, 37, 23);
    pxm::GCachedBitmap& bm = *image->GetWorkingImage().GetWritableBitmap();
    // OpenCV takes rows before columns, so the 37 by 23 image becomes (23, 37).
    cv::Mat bgra(23, 37, CV_8UC4);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            BYTE* p = bm.GetRow(y) + 4 * x;
            // The products pass 255 and wrap in the cast, as 36 * 7 + 22 = 274 becomes 18. The
            // finished bytes are then copied, so both images hold the same pixels.
            p[0] = static_cast<BYTE>(x * 7 + y);
            p[1] = static_cast<BYTE>(y * 11 + x * 3);
            p[2] = static_cast<BYTE>(255 - x * 5);
            std::memcpy(bgra.ptr(y) + 4 * x, p, 4);
        }
    cv::Mat grey;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    image->Select(false);
    const int steps = w.Steps();
    w.Run(ID_IMAGE_GRAYSCALE);
    EXPECT_EQ(w.Steps(), steps + 1);
    // Edge detection and thinning below record their steps under this same code.
    EXPECT_EQ(w.NewestStep(), 7344);
    // The bitmap is fetched again because the command may have put another one in its place.
    // ReadBGRA then delivers four bytes for each pixel, whatever format the result has.
    pxm::GCachedBitmap& after = *image->GetWorkingImage().GetWritableBitmap();
    ASSERT_EQ(after.GetWidth(), 37);
    std::vector<BYTE> row(37 * 4);
    for (int y = 0; y < 23; ++y) {
        after.ReadBGRA(y, 0, 37, row.data());
        for (int x = 0; x < 37; ++x) {
            EXPECT_EQ(row[4 * x], row[4 * x + 2]);
            // One level of difference is allowed for the rounding of the weighted sum.
            EXPECT_NEAR(row[4 * x], grey.at<uchar>(y, x), 1) << x << "," << y;
        }
    }
}

TEST(ViewImageCommands, CancelledEdgeDetectionAndThinningKeepPixelsAndStep)
{
    ImageWorld w;
    FakeRaster fake;
    CBitmapBackdrop* image = w.Backdrop(5000, 5000, 15000, 15000);
    image->Select(false);
    // Backdrop gives this byte the value 10. The fakes write 99 or 98 over it before they report
    // the cancel, so only a real restore brings it back.
    const BYTE before = image->GetWorkingImage().GetWritableBitmap()->GetRow(0)[0];
    for (UINT id : {ID_IMAGE_EDGE_DETECTION, ID_IMAGE_THINNING}) {
        fake.cancel = true;
        const int steps = w.Steps();
        w.Run(id);
        // A cancelled run still leaves its step on the list, because the step is made before the
        // work starts; only the pixels go back.
        EXPECT_EQ(w.Steps(), steps + 1) << id;
        EXPECT_EQ(w.NewestStep(), 7344);
        EXPECT_EQ(image->GetWorkingImage().GetWritableBitmap()->GetRow(0)[0], before) << id;
    }
    fake.cancel = false;
    w.Run(ID_IMAGE_THINNING);
    // Without a cancel the fake's change stays, which shows that the check above would have
    // noticed a missing restore.
    EXPECT_EQ(image->GetWorkingImage().GetWritableBitmap()->GetRow(0)[0], 98);
    // a dialog closed with Cancel makes no step
    fake.dialogOk = false;
    const int steps = w.Steps();
    w.Run(ID_IMAGE_EDGE_DETECTION);
    // Closing the dialog ends the command before any step is made, unlike a cancel during the
    // work.
    EXPECT_EQ(w.Steps(), steps);
}

TEST(ViewImageCommands, ClipWithPolygonSkipsHiddenAndLockedLayersAndUndoRestoresEarlierClips)
{
    ImageWorld w;
    w.doc->GetLayerById(1);
    auto hidden = std::make_shared<CLayer>(2);
    hidden->m_Visible = 0;
    auto locked = std::make_shared<CLayer>(3);
    locked->m_Locked = 1;
    const_cast<CLayerList&>(w.doc->GetLayerList()).push_back(hidden);
    const_cast<CLayerList&>(w.doc->GetLayerList()).push_back(locked);
    // The three images cover the same area and differ only in their layer: open, hidden and
    // locked. The polygon would clip them all if the layers did not count.
    CBitmapBackdrop* open = w.Backdrop(5000, 5000, 15000, 15000, 1);
    CBitmapBackdrop* onHidden = w.Backdrop(5000, 5000, 15000, 15000, 2);
    CBitmapBackdrop* onLocked = w.Backdrop(5000, 5000, 15000, 15000, 3);
    const std::vector<DPoint2> square = Square(5500, 5500, 8000, 8000);
    // The earlier clip reaches to x = 8000 and the polygon used below to 9000, so the largest x
    // tells which of the two is in force.
    open->ClipToPolygon(square.data(), 5);
    const std::vector<DPoint2> earlier = ClipOf(*open);
    ASSERT_FALSE(earlier.empty());
    auto maxX = [](const std::vector<DPoint2>& pts) {
        // The start value lies below any coordinate used here, so an empty clip cannot pass for
        // one that ends at 9000.
        double m = -1e300;
        for (const DPoint2& p : pts) m = std::max(m, p.x);
        return m;
    };
    CDrawPolygon* poly = w.Polygon(Square(6000, 6000, 9000, 9000), true);

    const int steps = w.Steps();
    w.Run(ID_CLIP_CURRENT_POLYGON);
    EXPECT_EQ(w.Steps(), steps + 1) << "the move to the back has no step of its own";
    EXPECT_EQ(w.NewestStep(), 7357);
    EXPECT_EQ(maxX(ClipOf(*open)), 9000);
    EXPECT_FALSE(onHidden->m_bClipped);
    EXPECT_FALSE(onLocked->m_bClipped);
    // The first object of a layer is the one furthest back.
    EXPECT_EQ(w.doc->m_DispList.GetFirstObjectOfLayer(1), poly) << "the polygon went to the back";
    w.view->OnEditUndo();
    // Undo has to bring back the whole earlier ring. Merely removing the new clip would leave an
    // empty list here.
    EXPECT_EQ(ClipOf(*open), earlier);

    // the layer's images, and the collar, also bring back the earlier clip
    w.doc->m_DispList.DeselectAll();
    poly->Select(false);
    // Clipping by layer is a separate command with its own way to the images, so it is checked for
    // the same result and the same undo.
    w.Run(ID_CLIP_POLYGON_LAYER);
    EXPECT_EQ(maxX(ClipOf(*open)), 9000);
    w.view->OnEditUndo();
    EXPECT_EQ(ClipOf(*open), earlier);
}

namespace {

// Image services whose projection leaves the points as they are.
struct FlatImageServices : IImageServices {
    // The services in place are remembered before this object replaces them, and the destructor
    // puts them back, so these objects have to be destroyed in the reverse order of their
    // creation.
    FlatImageServices() : previous(objsvc::GetImageServices()) { objsvc::SetImageServices(this); }
    ~FlatImageServices() override { objsvc::SetImageServices(previous); }
    COLORREF GetWarpColor() const override { return 0; }
    bool ShowImagesOnScreen() const override { return true; }
    CRect GetPageRect() const override { return CRect(2500, 2500, 27500, 27500); }
    // Reports success without touching the points, so geographic and projected coordinates are the
    // same numbers and the collar can be placed by hand.
    bool GeographicToProjected(DPoint2*, int) override { return true; }
    bool IsProgrammerEnvironment() const override { return false; }
    IImageServices* previous;
};

}  // namespace

TEST(ViewImageCommands, ClipToTheMapCollarAlsoBringsBackTheEarlierClip)
{
    ImageWorld w;
    FlatImageServices flat;
    CBitmapBackdrop* image = w.Backdrop(5000, 5000, 15000, 15000);
    const std::vector<DPoint2> square = Square(5500, 5500, 8000, 8000);
    image->ClipToPolygon(square.data(), 5);
    const std::vector<DPoint2> earlier = ClipOf(*image);
    // The collar comes from the image's source extents. Logical 6000 to 9000 is converted to world
    // units for them, which puts the collar well inside the image and away from the earlier clip.
    DPoint2 corners[2] = {DPoint2(6000, 6000), DPoint2(9000, 9000)};
    w.doc->LogicalToWorld(corners, 2);
    image->m_rcSourceExtents = DRect(corners[0].x, std::max(corners[0].y, corners[1].y), corners[1].x,
                                     std::min(corners[0].y, corners[1].y));
    // Without a coordinate system the command is disabled, as the table of enabling rules shows.
    w.doc->GetTabCalib().m_UseCoordSys = 1;
    image->Select(false);
    ASSERT_TRUE(w.Enabled(ID_CLIP_MAP_COLLAR));
    w.Run(ID_CLIP_MAP_COLLAR);
    EXPECT_EQ(w.NewestStep(), 7357);
    // The collar clip has 400 points against the 5 of the earlier square, so the two cannot be
    // mistaken for each other.
    EXPECT_EQ(ClipOf(*image).size(), 400u);
    w.view->OnEditUndo();
    EXPECT_EQ(ClipOf(*image), earlier);
}

TEST(ViewImageCommands, RemoveAllClippingTakesOneStepPerImage)
{
    ImageWorld w;
    const std::vector<DPoint2> clip = Square(6000, 6000, 9000, 9000);
    CBitmapBackdrop* a = w.Backdrop(5000, 5000, 15000, 15000);
    CBitmapBackdrop* b = w.Backdrop(5000, 5000, 15000, 15000);
    // A third image without a clip. It must not get a step, so three images give only two.
    w.Backdrop(5000, 5000, 15000, 15000);
    a->ClipToPolygon(clip.data(), 5);
    b->ClipToPolygon(clip.data(), 5);
    const int steps = w.Steps();
    ASSERT_TRUE(w.Enabled(ID_CLIP_REMOVE_ALL));
    w.Run(ID_CLIP_REMOVE_ALL);
    EXPECT_EQ(w.Steps(), steps + 2);
    EXPECT_FALSE(a->m_bClipped);
    EXPECT_FALSE(b->m_bClipped);
    // One undo brings back only the image handled last. The first needs a second undo, because
    // each image has a step of its own.
    w.view->OnEditUndo();
    EXPECT_TRUE(b->m_bClipped);
    EXPECT_FALSE(a->m_bClipped);
}

TEST(ViewImageCommands, MosaicGetsEveryRaster)
{
    ImageWorld w;
    FakeRaster fake;
    CBitmapBackdrop* a = w.Backdrop(5000, 5000, 15000, 15000);
    w.Backdrop(5000, 5000, 15000, 15000);
    w.Backdrop(5000, 5000, 15000, 15000);
    CDrawPolyline* line = w.Line({{1000, 1000}, {2000, 2000}});
    // The line is there to make two selected objects, which the command needs to be enabled.
    a->Select(false);
    line->Select(false);
    w.Run(ID_IMAGE_MOSAIC);
    // Only one raster is selected, yet all three in the document are passed on: the selection
    // enables the command but does not limit it.
    EXPECT_EQ(fake.mosaicCount, 3);
}

namespace {

// Changes the calibration it was given even when it answers Cancel. If the view handed over its
// own calibration and not a working copy, the cancelled run would show it.
class FakeRegistration : public IImageRegistrationDlg {
public:
    FakeRegistration(CCalibrationObject& working, bool ok, bool fail) : m_working(working), m_ok(ok), m_fail(fail) {}
    bool DoModal() override
    {
        // Thrown before anything is changed, as the failure of a dialog that could not run.
        if (m_fail) throw std::runtime_error("dialog failed");
        seenPoints = m_working.GetNumPoints();
        m_working.m_XAxisType = AXIS_LINEAR;
        m_working.SetCalibUnits(CALIB_FEET);
        return m_ok;
    }
    void ApplyToImage() override { ++applied; }
    // Static because the command owns the dialog and destroys it, so the test has no object left
    // to ask. The counter runs on over all the dialogs of the test.
    static inline int applied = 0;
    static inline int seenPoints = 0;

private:
    CCalibrationObject& m_working;
    bool m_ok, m_fail;
};

}  // namespace

TEST(ViewImageCommands, RegistrationTakesTheCalibrationAndGrowsTheLimitsAsOneStep)
{
    ImageWorld w;
    FakeRaster fake;
    bool ok = true, fail = false;
    // The factory captures the two flags by reference, so setting them later decides how the next
    // dialog behaves.
    fake.services.registration = [&](CPlotixView&, CDrawBitmapBase&, CCalibrationObject& working) {
        return std::make_unique<FakeRegistration>(working, ok, fail);
    };
    CBitmapBackdrop* image = w.Backdrop(5000, 5000, 15000, 15000);
    image->Select(false);
    ASSERT_TRUE(w.Enabled(ID_IMAGE_REGISTRATION));
    const ProjectLimits before = GetProjectLimits(*w.doc);
    const int units = w.doc->GetTabCalib().GetCalibUnits();

    // Cancel changes nothing
    ok = false;
    int steps = w.Steps();
    w.Run(ID_IMAGE_REGISTRATION);
    EXPECT_EQ(w.Steps(), steps);
    EXPECT_EQ(FakeRegistration::seenPoints, 4) << "the image's corners";
    EXPECT_FALSE(w.view->m_bSuspendPaint);

    // a failing dialog resumes painting
    fail = true;
    // The exception passes through the command to the caller, but painting, which is suspended
    // around the dialog, must be on again by then.
    EXPECT_ANY_THROW(w.Run(ID_IMAGE_REGISTRATION));
    EXPECT_FALSE(w.view->m_bSuspendPaint);
    fail = false;

    ok = true;
    steps = w.Steps();
    w.Run(ID_IMAGE_REGISTRATION);
    EXPECT_EQ(w.Steps(), steps + 1);
    EXPECT_EQ(w.NewestStep(), 7318);
    // Of the three runs only the accepted one applies to the image; the cancelled and the failed
    // one never get that far.
    EXPECT_EQ(FakeRegistration::applied, 1);
    EXPECT_EQ(w.doc->GetTabCalib().GetCalibUnits(), CALIB_FEET);
    // The new calibration has one marker for each of its points.
    EXPECT_EQ(w.doc->GetTabCalib().GetPointMarkers().GetCount(), w.doc->GetTabCalib().GetNumPoints());
    const ProjectLimits after = GetProjectLimits(*w.doc);
    // The limits grow on each side by a tenth of the shorter side. Limits of 10 by 20 would grow
    // by 1 in both directions, not by 1 and 2.
    const double tenth = 0.1 * std::min(before.m_Xmax - before.m_Xmin, before.m_Ymax - before.m_Ymin);
    EXPECT_NEAR(after.m_Xmin, before.m_Xmin - tenth, 1e-6 * tenth);
    EXPECT_NEAR(after.m_Ymax, before.m_Ymax + tenth, 1e-6 * tenth);
    EXPECT_FALSE(w.view->m_bSuspendPaint);

    // The calibration and the limits changed in one step, so a single undo has to restore both.
    w.view->OnEditUndo();
    EXPECT_EQ(w.doc->GetTabCalib().GetCalibUnits(), units);
    EXPECT_NEAR(GetProjectLimits(*w.doc).m_Xmin, before.m_Xmin, 1e-6 * tenth);
}

TEST(DownloadExtents, ClampTable)
{
    // A box is given as x0, y0, x1, y1 in degrees. The third row fits a width cut to 360 about the
    // centre 250, which gives 70 to 430, and an upper end then held at 360. The last row holds the
    // latitude at -90.
    struct Case {
        shr::Box2d in, out;
    } cases[] = {
        {{-100, 0, 100, 10}, {-100, 0, 100, 10}},
        {{-200, 0, 200, 10}, {-180, 0, 180, 10}},
        {{0, 0, 500, 10}, {70, 0, 360, 10}},
        {{0, -95, 10, 10}, {0, -90, 10, 10}},
    };
    for (const Case& c : cases) EXPECT_EQ(ClampGeographicBox(c.in), c.out);
}

TEST(DownloadExtents, NoSystemOrBogusLimitsGiveNone)
{
    CCalibrationObject calib;
    ProjectLimits limits;
    limits.m_Xmax = limits.m_Ymax = 10;
    EXPECT_FALSE(GetDownloadExtents(calib, limits).has_value());
    // With a valid system in place, the refusals that follow can only come from the limits.
    calib.m_UseCoordSys = 1;
    calib.GetProjCalib().SetGCSDef(plotix_test::Utm33());
    ProjectLimits bad = limits;
    bad.m_Xmax = NAN;
    EXPECT_FALSE(GetDownloadExtents(calib, bad).has_value());
    bad = limits;
    // Equal ends give limits without width or height, which enclose no area.
    bad.m_Xmax = bad.m_Xmin;
    bad.m_Ymax = bad.m_Ymin;
    EXPECT_FALSE(GetDownloadExtents(calib, bad).has_value());
}

TEST(DownloadExtents, Utm33LimitsGiveTheBoxOfTheirDensifiedEdges)
{
    CCalibrationObject calib;
    calib.m_UseCoordSys = 1;
    calib.GetProjCalib().SetGCSDef(plotix_test::Utm33());
    ProjectLimits limits;
    // The eastings lie 200 km to either side of 500000, the central meridian of a UTM zone. Along
    // the upper edge the latitude is highest there and falls towards the corners, so a box made
    // from the corners alone would be too low.
    limits.m_Xmin = 300000;
    limits.m_Xmax = 700000;
    limits.m_Ymin = 5000000;
    limits.m_Ymax = 5600000;
    const std::optional<shr::Box2d> box = GetDownloadExtents(calib, limits);
    ASSERT_TRUE(box.has_value());
    // cs2cs of the corners and 21 points on each edge
    std::string input;
    // 23 positions with one point on each of the four edges make 92 lines, and the corners appear
    // twice. Position 11 gives t = 0.5 and x = 500000, which hits the highest latitude exactly.
    for (int i = 0; i <= 22; ++i) {
        const double t = i / 22.0;
        const double x = limits.m_Xmin + t * (limits.m_Xmax - limits.m_Xmin);
        const double y = limits.m_Ymin + t * (limits.m_Ymax - limits.m_Ymin);
        char line[256];
        std::snprintf(line, sizeof line, "%.6f %.6f\n%.6f %.6f\n%.6f %.6f\n%.6f %.6f\n", x, limits.m_Ymin, x, limits.m_Ymax,
                      limits.m_Xmin, y, limits.m_Xmax, y);
        input += line;
    }
    const std::string path = ::testing::TempDir() + "utm-edges.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(input.c_str(), f);
    // The points must be on disk before cs2cs opens the file, so it is closed first.
    std::fclose(f);
    const std::string command =
        "cs2cs -f %.9f +proj=utm +zone=33 +datum=WGS84 +to +proj=longlat +datum=WGS84 < " + path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    double lon, lat, z;
    // Starts inside out, so the first point read sets all four sides.
    shr::Box2d expected(1e9, 1e9, -1e9, -1e9);
    int n = 0;
    // cs2cs prints a height after longitude and latitude, so three numbers are read each time. The
    // loop ends at the first incomplete read, which includes the end of the output.
    while (std::fscanf(pipe, "%lf %lf %lf", &lon, &lat, &z) == 3) {
        expected = shr::Box2d(std::min(expected.x0, lon), std::min(expected.y0, lat), std::max(expected.x1, lon),
                              std::max(expected.y1, lat));
        ++n;
    }
    pclose(pipe);
    // popen succeeds even if the shell cannot find cs2cs. The count catches that, along with
    // output that breaks off early.
    ASSERT_EQ(n, 92);
    // A hundred-thousandth of a degree is about one metre on the ground.
    EXPECT_NEAR(box->x0, expected.x0, 1e-5);
    EXPECT_NEAR(box->y0, expected.y0, 1e-5);
    EXPECT_NEAR(box->x1, expected.x1, 1e-5);
    EXPECT_NEAR(box->y1, expected.y1, 1e-5);
}

TEST(SharedBorder, RingsOfASquare)
{
    const std::vector<DPoint2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // The ring starts at the line's last point, follows the line back to its first and steps to
    // the nearest border point, here from (3, -1) to (3, 0). It then takes the shorter way along
    // the border, past (0, 0) to (0, 3), and closes at its start. With both ends on one segment it
    // passes no corner.
    struct Case {
        const char* what;
        std::vector<DPoint2> line;
        std::vector<DPoint2> ring;
    } cases[] = {
        // across the lower-left corner: from the bottom edge to the left edge
        {"across a corner", {{3, -1}, {-1, 3}}, {{-1, 3}, {3, -1}, {3, 0}, {0, 0}, {0, 3}, {-1, 3}}},
        {"reversed", {{-1, 3}, {3, -1}}, {{3, -1}, {-1, 3}, {0, 3}, {0, 0}, {3, 0}, {3, -1}}},
        {"both ends on one segment", {{2, -1}, {2, -3}, {6, -3}, {6, -1}},
         {{6, -1}, {6, -3}, {2, -3}, {2, -1}, {2, 0}, {6, 0}, {6, -1}}},
    };
    for (const Case& c : cases) {
        const std::vector<DPoint2> ring = SharedBorderRing(c.line.data(), static_cast<int>(c.line.size()), square.data(), 5);
        ASSERT_EQ(ring.size(), c.ring.size()) << c.what;
        for (std::size_t i = 0; i < ring.size(); ++i) {
            EXPECT_NEAR(ring[i].x, c.ring[i].x, 1e-9) << c.what << " " << i;
            EXPECT_NEAR(ring[i].y, c.ring[i].y, 1e-9) << c.what << " " << i;
        }
    }
    const DPoint2 one[1] = {{1, 1}};
    // A line needs at least two points, and a polygon of two points has no border to follow. Both
    // give an empty ring.
    EXPECT_TRUE(SharedBorderRing(one, 1, square.data(), 5).empty());
    EXPECT_TRUE(SharedBorderRing(square.data(), 5, square.data(), 2).empty());
}

TEST(SharedBorder, CommandReplacesThePolylineAndUndoBringsItBack)
{
    ImageWorld w;
    CDrawPolygon* poly = w.Polygon(Square(10000, 10000, 20000, 20000), true);
    CDrawPolyline* line = w.Line({{13000, 9000}, {9000, 13000}}, true);
    // The attribute is set on the polyline, and the new polygon has to take it over.
    line->SetAttribute(0, u"seven");
    ASSERT_TRUE(w.Enabled(ID_SHARED_BORDER_POLYGON));
    const int count = w.doc->m_DispList.GetCount();
    w.Run(ID_SHARED_BORDER_POLYGON);
    EXPECT_EQ(w.NewestStep(), 7333);
    EXPECT_EQ(w.doc->m_DispList.GetCount(), count) << "the polyline went, the polygon came";
    CDrawPolygon* made = nullptr;
    // Two polygons are in the list now; the one that is not the original is the result.
    for (POSITION pos = w.doc->m_DispList.GetHeadPosition(); pos;)
        if (auto* p = dynamic_cast<CDrawPolygon*>(w.doc->m_DispList.GetNext(pos)); p && p != poly) made = p;
    ASSERT_NE(made, nullptr);
    // The ring is (9000, 13000), (13000, 9000), (13000, 10000), the corner (10000, 10000), (10000,
    // 13000) and the first point again.
    EXPECT_EQ(made->GetPointCount(), 6);
    EXPECT_EQ(made->GetAttribute(0), CString(u"seven"));
    w.view->OnEditUndo();
    bool back = false;
    // Compares pointers, so undo must return the very polyline that was taken out and not a copy.
    for (POSITION pos = w.doc->m_DispList.GetHeadPosition(); pos;) back |= w.doc->m_DispList.GetNext(pos) == line;
    EXPECT_TRUE(back);
}
