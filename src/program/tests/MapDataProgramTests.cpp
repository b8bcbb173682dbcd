// Map data in the running program, each case met through the main window's
// menus as a user meets it: a scan of known lines imported at its
// georeference and vectorized lands on the lines; the line-cleaning and
// hull commands in a project that holds an image; data imported from a
// system the project's projection cannot place is reported and stays in
// reach of Full Extents; converted and connected objects get the automatic
// labels of their kind; the drawing's GeoPackage labels its page
// coordinates as Cartesian; a grid that several filters read asks for its
// format once; and an export that waits for another one into its folder
// shows the wait and can be cancelled.
#include "MenuDriving.h"
#include "ProgramTestSupport.h"
#include "app/PlotixApp.h"
#include "doc/DigitObjSett.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "objects/BitmapBackdrop.h"
#include "objects/DrawLabel.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPgonLabel.h"
#include "objects/DrawPlineLabel.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/DrawPostObj.h"
#include "objects/TextAttr.h"
#include "view/PlotixStatusBar.h"
#include "view/PlotixView.h"
#include "view/StatusBarGauge.h"

#include <mfcwnd/CWnd.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/ClippedText.h>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <cmath>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

using plotix_test::RecordingPresenter;
using namespace program_test;
using program_test::AddCentredSquare;

// The running program with its first project, message boxes going to the
// recording presenter.
class MapData : public program_test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (HasFatalFailure()) return;
        plotix_err::CErrorReporter::Instance().SetFlag(plotix_err::CErrorReporter::FLAG_SHOW_BOXES);
        w = view->GetWidget();
    }
    // No internal error, no failed check shown.
    void NoInternalError()
    {
        for (const CString& shown : presenter.texts) {
            const std::string text = shown.ToUtf8();
            EXPECT_EQ(text.find("Internal Error"), std::string::npos) << text;
            EXPECT_EQ(text.find("Passert"), std::string::npos) << text;
            EXPECT_EQ(text.find("DrawBitmapBase"), std::string::npos) << text;
        }
    }
    // File > Import... of the file, the file dialog answered.
    void Import(const std::string& path)
    {
        Answer open(IsFileDialog, PickFile(path));
        ASSERT_TRUE(Choose({"File", "Import..."}));
        ASSERT_TRUE(open.Seen());
    }
    // A point of the page on screen, by its fractions across and down.
    QPoint OnPage(double across, double down)
    {
        CRect page = view->LogicalRectToClient(doc->GetPageRect());
        page.NormalizeRect();
        return QPoint(page.left + int(across * page.Width()), page.top + int(down * page.Height()));
    }
    template <class T>
    std::vector<T*> All()
    {
        std::vector<T*> out;
        doc->m_DispList.ForEach([&](CDrawObject* obj) {
            if (auto* t = dynamic_cast<T*>(obj)) out.push_back(t);
        });
        return out;
    }

    QWidget* w = nullptr;
    Folder folder{"plotix-mapdata-"};
};

// ---- a scan of known lines

struct Segment {
    DPoint2 a, b;
};

double Distance(const DPoint2& p, const Segment& s)
{
    const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    const double t = std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (s.a.x + t * dx), p.y - (s.a.y + t * dy));
}

// A line of the scan: its segments and how many pixels wide it is burnt.
struct Stroke {
    std::vector<Segment> segments;
    double width;
};

Stroke MakeStroke(const std::vector<DPoint2>& pts, double width)
{
    Stroke s{{}, width};
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) s.segments.push_back({pts[i], pts[i + 1]});
    return s;
}

double Distance(const DPoint2& p, const Stroke& stroke)
{
    double best = HUGE_VAL;
    for (const Segment& s : stroke.segments) best = std::min(best, Distance(p, s));
    return best;
}

// A GeoTIFF in UTM zone 33N of 10 m pixels whose top-left corner lies at
// (kX0, kY0), white, with every pixel black whose centre lies within half
// a stroke's width of it.
constexpr double kPixel = 10, kX0 = 500000, kY0 = 4000000;
void BurnStrokes(const std::string& path, int width, int height, const std::vector<Stroke>& strokes)
{
    GDALAllRegister();
    GDALDriverH gtiff = GDALGetDriverByName("GTiff");
    ASSERT_NE(gtiff, nullptr);
    GDALDatasetH ds = GDALCreate(gtiff, path.c_str(), width, height, 3, GDT_Byte, nullptr);
    ASSERT_NE(ds, nullptr);
    double gt[6] = {kX0, kPixel, 0, kY0, 0, -kPixel};
    GDALSetGeoTransform(ds, gt);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 32633);
    GDALSetSpatialRef(ds, srs);
    OSRDestroySpatialReference(srs);
    std::vector<GByte> row(static_cast<std::size_t>(width));
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const DPoint2 centre(kX0 + (c + 0.5) * kPixel, kY0 - (r + 0.5) * kPixel);
            bool ink = false;
            for (const Stroke& s : strokes) ink = ink || Distance(centre, s) <= s.width * kPixel / 2;
            row[static_cast<std::size_t>(c)] = ink ? 0 : 255;
        }
        for (int band = 1; band <= 3; ++band)
            ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(ds, band), GF_Write, 0, r, width, 1, row.data(), width, 1,
                                   GDT_Byte, 0, 0),
                      CE_None);
    }
    GDALClose(ds);
}

// Each import of a scan brings it on a layer of its own, which becomes the
// current layer: the status bar names that layer, not the one before.
TEST_F(MapData, TheStatusBarNamesTheLayerAnImportMadeCurrent)
{
    const std::vector<Stroke> line = {MakeStroke({DPoint2(500020, 3999980), DPoint2(500180, 3999820)}, 1.0)};
    for (const char* name : {"first.tif", "second.tif"}) {
        SCOPED_TRACE(name);
        const std::string scan = folder / name;
        BurnStrokes(scan, 20, 20, line);
        if (HasFatalFailure()) return;
        const CString before = doc->GetCurrentLayer()->GetName();
        Import(scan);
        if (HasFatalFailure()) return;
        NoInternalError();
        const CString current = doc->GetCurrentLayer()->GetName();
        EXPECT_NE(current, before);
        ASSERT_NE(GetPlotixStatusBar(), nullptr);
        EXPECT_EQ(GetPlotixStatusBar()->GetPaneText(2).ToUtf8(), current.ToUtf8());
    }
    // a picture whose registration is cancelled brings nothing, and the
    // layer current before stays current
    const std::string plain = folder / "plain.png";
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    ASSERT_TRUE(picture.save(QString::fromStdString(plain)));
    const std::size_t objects = doc->m_DispList.GetCount();
    Answer cancel(Titled("Image Registration and Warping"), [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    Import(plain);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(cancel.Seen());
    EXPECT_EQ(static_cast<std::size_t>(doc->m_DispList.GetCount()), objects);
    EXPECT_EQ(doc->GetCurrentLayer()->GetName().ToUtf8(), "second");
    EXPECT_NE(doc->GetCurrentLayer()->m_Active, 0);
    EXPECT_EQ(GetPlotixStatusBar()->GetPaneText(2).ToUtf8(), "second");
}

// The scan is imported at its georeference and vectorized by thinning: a
// line burnt one pixel wide comes back with every vertex within half a
// pixel of it, one burnt 2.5 pixels wide within a pixel (the thinning
// keeps one of two middle pixels).
TEST_F(MapData, AScanOfKnownLinesVectorizesOntoTheLines)
{
    std::vector<Stroke> truth;
    for (const double width : {1.0, 2.5}) {
        // nearly level, nearly upright, a bend and a wave, apart from each
        // other; the wider lines to the east of the others
        const double dx = width == 1.0 ? 0 : 2300;
        truth.push_back(MakeStroke({DPoint2(500300 + dx, 3999700), DPoint2(502000 + dx, 3999660)}, width));
        truth.push_back(MakeStroke({DPoint2(502200 + dx, 3999800), DPoint2(502240 + dx, 3998500)}, width));
        truth.push_back(MakeStroke(
            {DPoint2(500300 + dx, 3999300), DPoint2(500900 + dx, 3998800), DPoint2(501900 + dx, 3999050)}, width));
        std::vector<DPoint2> wave;
        for (double x = 500300; x <= 501900; x += 40)
            wave.emplace_back(x + dx, 3998600 + 100 * std::sin((x - 500300) / 250));
        truth.push_back(MakeStroke(wave, width));
    }
    const std::string scan = folder / "lines.tif";
    BurnStrokes(scan, 460, 160, truth);
    if (HasFatalFailure()) return;

    Import(scan);
    if (HasFatalFailure()) return;
    NoInternalError();
    std::vector<CBitmapBackdrop*> images = All<CBitmapBackdrop>();
    ASSERT_EQ(images.size(), 1u);
    CBitmapBackdrop* image = images[0];
    // the image at its georeference
    DRect world = *image->GetWorldExtentsPtr();
    world.Normalize();
    EXPECT_NEAR(world.left, kX0, 1e-6);
    EXPECT_NEAR(world.right, kX0 + 460 * kPixel, 1e-6);
    EXPECT_NEAR(std::max(world.top, world.bottom), kY0, 1e-6);

    // a click on it, Image > Vectorize Image..., Complete Image, OK
    ASSERT_TRUE(Choose({"View", "Full Extents"}));
    CRect onScreen = view->LogicalRectToClient(image->GetBounds());
    onScreen.NormalizeRect();
    Click(w, QPoint(onScreen.left + onScreen.Width() / 20, onScreen.top + onScreen.Height() / 20));
    ASSERT_TRUE(image->IsSelected());
    ASSERT_TRUE(Choose({"Image", "Vectorize Image..."}));
    QWidget* vectorize = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == "Vectorize Image") vectorize = top;
    ASSERT_NE(vectorize, nullptr);
    Button(vectorize, "Complete Image")->click();
    // the strokes traced along their middles: the thinning method chosen
    // with the keys in the method's list
    QComboBox* method = nullptr;
    for (QComboBox* box : vectorize->findChildren<QComboBox*>())
        if (box->findText("Enhanced Object Thinning") >= 0) method = box;
    ASSERT_NE(method, nullptr);
    method->setFocus();
    for (int i = 0; i < 3 && method->currentText() != "Enhanced Object Thinning"; ++i)
        QTest::keyClick(method, Qt::Key_Down);
    ASSERT_EQ(method->currentText(), "Enhanced Object Thinning");
    Button(vectorize, "OK")->click();
    QCoreApplication::processEvents();
    NoInternalError();

    // every vertex of every traced line near the line it traces
    int vertices = 0;
    doc->m_DispList.ForEach([&](CDrawObject* obj) {
        if (!dynamic_cast<CDrawPolyline*>(obj) && !dynamic_cast<CDrawPolygon*>(obj)) return;
        for (int i = 0; i < obj->GetPointCount(); ++i) {
            const DPoint2 p = obj->GetRealPoints()[i];
            const Stroke* nearest = &truth[0];
            for (const Stroke& s : truth)
                if (Distance(p, s) < Distance(p, *nearest)) nearest = &s;
            const double tolerance = (nearest->width == 1.0 ? 0.5 : 1.0) * kPixel;
            EXPECT_LE(Distance(p, *nearest), tolerance)
                << "vertex at " << p.x << ", " << p.y << " of a line " << nearest->width << " pixels wide";
            ++vertices;
        }
    });
    EXPECT_GT(vertices, 40);
}

// ---- line cleaning beside an image

// A project made from a small scan imported at its georeference, with
// three lines in world coordinates on it: a level line A, a line B that
// stops 6 m short of it and a line C that runs 8 m past it.
class LinesOverAScan : public MapData {
protected:
    void SetUp() override
    {
        MapData::SetUp();
        if (HasFatalFailure()) return;
        const std::string scan = folder / "scan.tif";
        BurnStrokes(scan, 100, 100, {});
        if (HasFatalFailure()) return;
        Import(scan);
        if (HasFatalFailure()) return;
        ASSERT_EQ(All<CBitmapBackdrop>().size(), 1u);
        image = All<CBitmapBackdrop>()[0];
        // the project's snapping distance, as Project Settings sets it
        doc->m_SnapTol = 20;
        UpdateTolerances(*doc);
        AddLines();
        presenter.Clear();
    }
    void AddLines()
    {
        a = AddLine({DPoint2(500100, 3999500), DPoint2(500900, 3999500)});
        b = AddLine({DPoint2(500500, 3999300), DPoint2(500500, 3999494)});
        c = AddLine({DPoint2(500300, 3999300), DPoint2(500300, 3999508)});
    }
    CDrawPolyline* AddLine(std::vector<DPoint2> real)
    {
        std::vector<DPoint2> logical;
        for (const DPoint2& p : real) logical.push_back(doc->GetWorldToLogicalMatrix().Transform(p));
        auto* line = CDrawPolyline::CDrawPolylineFromArrays(logical.data(), real.data(), static_cast<int>(real.size()),
                                                            doc->GetDefaultLineAttr(),
                                                            static_cast<BYTE>(doc->GetCurrentLayerId()));
        line->UpdateRealEndPoints();
        line->RecalcMeasures();
        doc->m_DispList.AddObjectToLayer(line);
        return line;
    }
    bool HasLineEndingAt(const DPoint2& p)
    {
        for (CDrawPolyline* line : All<CDrawPolyline>()) {
            const int n = line->GetPointCount();
            for (const DPoint2& end : {line->GetRealPoints()[0], line->GetRealPoints()[n - 1]})
                if (std::hypot(end.x - p.x, end.y - p.y) < 1e-6) return true;
        }
        return false;
    }

    CBitmapBackdrop* image = nullptr;
    CDrawPolyline *a = nullptr, *b = nullptr, *c = nullptr;  // level, short of it, past it
};

// Snap Undershoot and Trim Overshoot work on the lines and leave the
// image alone, shown or hidden (its layer hidden in the layer list).
TEST_F(LinesOverAScan, SnapAndTrimWorkOnTheLinesBesideAShownOrHiddenImage)
{
    for (const bool hidden : {false, true}) {
        SCOPED_TRACE(hidden ? "hidden image" : "shown image");
        if (hidden) {
            // the lines again, the image's layer hidden
            for (CDrawPolyline* line : All<CDrawPolyline>()) doc->m_DispList.DeleteObject(line);
            AddLines();
            doc->GetLayerById(image->GetLayer())->m_Visible = 0;
            ASSERT_FALSE(image->IsVisible());
        }
        ASSERT_FALSE(HasLineEndingAt(DPoint2(500500, 3999500)));
        ASSERT_TRUE(Choose({"Draw", "Edit Boundaries", "Snap Undershoot Polylines"}));
        NoInternalError();
        // B's end moved onto A, and A broke there
        EXPECT_TRUE(HasLineEndingAt(DPoint2(500500, 3999500)));
        presenter.Clear();
        ASSERT_TRUE(Choose({"Draw", "Edit Boundaries", "Trim Overshoot Polylines"}));
        NoInternalError();
        // C cut where it crosses A: its 8 m past A gone
        EXPECT_TRUE(HasLineEndingAt(DPoint2(500300, 3999500)));
        EXPECT_FALSE(HasLineEndingAt(DPoint2(500300, 3999508)));
        EXPECT_EQ(All<CBitmapBackdrop>().size(), 1u);
        presenter.Clear();
    }
}

// Convex Hull takes the points of every selected object, and an image
// gives its four corners: a line on the image and the image make a hull of
// the image's footprint, drawn above the image.
TEST_F(LinesOverAScan, ConvexHullOfALineAndAnImageIsTheImagesFootprint)
{
    ASSERT_TRUE(Choose({"View", "Full Extents"}));
    a->Select(true);
    image->Select(true);
    ASSERT_TRUE(Choose({"Draw", "Edit Boundaries", "Convex Hull"}));
    NoInternalError();
    std::vector<CDrawPolygon*> hulls = All<CDrawPolygon>();
    ASSERT_EQ(hulls.size(), 1u);
    CDrawPolygon* hull = hulls[0];
    EXPECT_EQ(hull->GetBounds(), image->GetBounds());
    ASSERT_EQ(hull->GetPointCount(), 5);
    DRect world = *image->GetWorldExtentsPtr();
    world.Normalize();
    for (int i = 0; i < hull->GetPointCount(); ++i) {
        const DPoint2 p = hull->GetRealPoints()[i];
        EXPECT_TRUE(p.x == world.left || p.x == world.right) << p.x;
        EXPECT_TRUE(p.y == world.top || p.y == world.bottom) << p.y;
    }
    EXPECT_TRUE(hull->IsVisible());
    EXPECT_EQ(doc->m_DispList.GetLastObject(), hull);
}

// ---- data from another system

// Two county squares of North Carolina in NAD27, imported into the
// project in UTM zone 33N: the user is told that the system cannot place
// them, and Full Extents shows them with the rest of the project.
TEST_F(LinesOverAScan, DataOutsideTheProjectsSystemIsReportedAndShownByFullExtents)
{
    const std::string json = folder / "counties.geojson";
    {
        std::ofstream out(json);
        out << R"({"type":"FeatureCollection","features":[)"
            << R"({"type":"Feature","properties":{"NAME":"One"},"geometry":{"type":"Polygon","coordinates":)"
            << R"([[[-80,35],[-79.5,35],[-79.5,35.5],[-80,35.5],[-80,35]]]}},)"
            << R"({"type":"Feature","properties":{"NAME":"Two"},"geometry":{"type":"Polygon","coordinates":)"
            << R"([[[-79.5,35],[-79,35],[-79,35.5],[-79.5,35.5],[-79.5,35]]]}}]})";
    }
    const std::string shp = folder / "counties.shp";
    // ogr2ogr -a_srs EPSG:4267: the shapefile with its .prj of NAD27
    ASSERT_EQ(std::system(("ogr2ogr -f 'ESRI Shapefile' -a_srs EPSG:4267 '" + shp + "' '" + json + "'").c_str()), 0);
    Import(shp);
    if (HasFatalFailure()) return;
    ASSERT_EQ(presenter.Count("2 of the 2 imported objects lie outside the area where the project's coordinate "
                              "system"),
              1)
        << presenter.Last();
    EXPECT_NE(presenter.Last().find("longitude 12 to 18, latitude 0 to 84"), std::string::npos) << presenter.Last();
    presenter.Clear();
    const std::vector<CDrawPolygon*> counties = All<CDrawPolygon>();
    ASSERT_EQ(counties.size(), 2u);

    // Full Extents: both counties and the scan inside the window
    ASSERT_TRUE(Choose({"View", "Full Extents"}));
    for (CDrawObject* obj : {static_cast<CDrawObject*>(counties[0]), static_cast<CDrawObject*>(counties[1]),
                             static_cast<CDrawObject*>(image)}) {
        CRect onScreen = view->LogicalRectToClient(obj->GetBounds());
        onScreen.NormalizeRect();
        EXPECT_GE(onScreen.left, 0);
        EXPECT_GE(onScreen.top, 0);
        EXPECT_LE(onScreen.right, w->width());
        EXPECT_LE(onScreen.bottom, w->height());
    }
    // and drawn: ink where the first county lies
    CRect county = view->LogicalRectToClient(counties[0]->GetBounds());
    county.NormalizeRect();
    const QImage shot = w->grab().toImage();
    int ink = 0;
    for (int y = std::max(0, county.top - 1); y <= std::min(shot.height() - 1, county.bottom + 1); ++y)
        for (int x = std::max(0, county.left - 1); x <= std::min(shot.width() - 1, county.right + 1); ++x)
            ink += qGray(shot.pixel(x, y)) < 128;
    EXPECT_GT(ink, 0);
    NoInternalError();
}

// ---- undershoots in a projected project

// A T of two lines in UTM zone 33N, imported into the new project, whose
// upright line stops 76.7 m short of the level one: Draw > Edit Boundaries
// > Snap Undershoot Polylines with a snap tolerance of 200 (metres, the
// project's map units) moves the upright line's end onto the level line,
// which breaks there; a tolerance of 50 leaves the gap.
TEST_F(MapData, AnUndershootInAUtmProjectSnapsWithinTheToleranceInMetres)
{
    const std::string json = folder / "t.geojson";
    {
        std::ofstream out(json);
        out << R"({"type":"FeatureCollection","features":[)"
            << R"({"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":)"
            << R"([[480000,4996288.6],[501000,4996288.6]]}},)"
            << R"({"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":)"
            << R"([[490500,4999000],[490500,4996365.3]]}}]})";
    }
    const std::string shp = folder / "t.shp";
    ASSERT_EQ(std::system(("ogr2ogr -f 'ESRI Shapefile' -s_srs EPSG:32633 -a_srs EPSG:32633 '" + shp + "' '" + json +
                           "' 2>/dev/null")
                              .c_str()),
              0);
    Import(shp);
    if (HasFatalFailure()) return;
    NoInternalError();
    presenter.Clear();
    ASSERT_EQ(All<CDrawPolyline>().size(), 2u);
    const auto endsAt = [&](const DPoint2& p) {
        for (CDrawPolyline* line : All<CDrawPolyline>()) {
            const int n = line->GetPointCount();
            for (const DPoint2& end : {line->GetRealPoints()[0], line->GetRealPoints()[n - 1]})
                if (std::hypot(end.x - p.x, end.y - p.y) < 0.01) return true;
        }
        return false;
    };
    for (const double tolerance : {50.0, 200.0}) {
        SCOPED_TRACE(tolerance);
        // the project's snapping distance, as Project Settings sets it
        doc->m_SnapTol = tolerance;
        UpdateTolerances(*doc);
        ASSERT_TRUE(Choose({"Draw", "Edit Boundaries", "Snap Undershoot Polylines"}));
        NoInternalError();
        const bool snapped = tolerance >= 76.7;
        EXPECT_EQ(endsAt(DPoint2(490500, 4996288.6)), snapped);
        EXPECT_EQ(endsAt(DPoint2(490500, 4996365.3)), !snapped);
        EXPECT_EQ(All<CDrawPolyline>().size(), snapped ? 3u : 2u);
        // the level line's own ends stay where they were
        EXPECT_TRUE(endsAt(DPoint2(480000, 4996288.6)));
        EXPECT_TRUE(endsAt(DPoint2(501000, 4996288.6)));
    }
}

// ---- labels of converted and connected objects

// A label of the ID field on every new polyline and polygon: Connect
// Polylines, Polyline to Polygon and Polygon to Polyline give their
// objects the labels of their kind; a symbol selected with the polylines
// stays.
TEST_F(MapData, ConvertedAndConnectedObjectsGetTheLabelsOfTheirKind)
{
    CDigitObjSett& sett = doc->GetDigitObjSett();
    const int primary = doc->GetPrimaryIdField() < 0 ? 0 : doc->GetPrimaryIdField();
    const auto layer = static_cast<BYTE>(doc->GetCurrentLayerId());
    sett.m_PolylineLabels.AddTail(
        new plotix_ui::CDrawPlineLabel(DPoint2(0, 0), DPoint2(0, 0), CTextAttr(), primary, u"", 0, layer));
    sett.m_PolygonLabels.AddTail(
        new CDrawPgonLabel(DPoint2(0, 0), DPoint2(0, 0), CTextAttr(), primary, u"", layer, 0));
    const auto add = [&](std::vector<DPoint2> logical) {
        std::vector<DPoint2> real = logical;
        doc->LogicalToMap(real.data(), static_cast<int>(real.size()));
        auto* line = CDrawPolyline::CDrawPolylineFromArrays(logical.data(), real.data(),
                                                            static_cast<int>(logical.size()), doc->GetDefaultLineAttr(),
                                                            layer);
        line->SetAttributeCount(doc->GetFieldCount(), nullptr);
        line->SetAttribute(primary, u"Road 7");
        line->UpdateRealEndPoints();
        doc->m_DispList.AddObjectToLayer(line);
        line->Select(true);
    };
    const CRect page = doc->GetPageRect();
    const int x = page.left + page.Width() / 4, y = page.top + page.Height() / 4, d = page.Width() / 8;
    add({DPoint2(x, y), DPoint2(x + d, y), DPoint2(x + d, y + d)});
    add({DPoint2(x + d, y + d + 10), DPoint2(x, y + 2 * d), DPoint2(x, y + d)});
    DPoint2 at(x + 2 * d, y), atReal = at;
    doc->LogicalToMap(&atReal, 1);
    auto* symbol = new CDrawMarker(at, atReal, CMarkerAttr(), layer);
    doc->m_DispList.AddObjectToLayer(symbol);
    symbol->Select(true);

    const auto labels = [](CDrawObject* obj) { return obj->GetLabels().GetCount(); };
    ASSERT_TRUE(Choose({"Draw", "Edit Boundaries", "Connect Polylines"}));
    std::vector<CDrawPolyline*> lines = All<CDrawPolyline>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->GetPointCount(), 6);
    EXPECT_EQ(labels(lines[0]), 1);
    EXPECT_EQ(All<CDrawMarker>().size(), 1u) << "the selected symbol was not joined and stays";

    ASSERT_TRUE(lines[0]->IsSelected());
    ASSERT_TRUE(Choose({"Draw", "Change Boundary Type", "Polyline to Polygon"}));
    std::vector<CDrawPolygon*> polygons = All<CDrawPolygon>();
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(labels(polygons[0]), 1);
    EXPECT_EQ(polygons[0]->GetAttribute(primary), u"Road 7");

    polygons[0]->Select(true);
    ASSERT_TRUE(Choose({"Draw", "Change Boundary Type", "Polygon to Polyline"}));
    lines = All<CDrawPolyline>();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(labels(lines[0]), 1);
    EXPECT_TRUE(All<CDrawPolygon>().empty());
    NoInternalError();
}

// ---- the drawing's GeoPackage

// File > Export... as "Drawing as GeoPackage" writes page pixels: a GIS
// reads its layer in the undefined Cartesian system (srs_id -1), not in
// degrees.
TEST_F(MapData, TheDrawingsGeoPackageLabelsItsPagePixelsCartesian)
{
    AddCentredSquare(*doc);
    const std::string file = folder / "page.gpkg";
    Answer save(IsFileDialog, PickFile(file, "Drawing as GeoPackage"));
    Answer sheet([](QWidget* dialog) { return dialog->windowTitle().contains("Export Options"); },
                 [](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->accept(); });
    ASSERT_TRUE(Choose({"File", "Export..."}));
    ASSERT_TRUE(save.Seen());
    NoInternalError();
    GDALAllRegister();
    GDALDatasetH gpkg = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
    ASSERT_NE(gpkg, nullptr);
    ASSERT_GE(GDALDatasetGetLayerCount(gpkg), 1);
    OGRLayerH rows = GDALDatasetExecuteSQL(
        gpkg, "SELECT c.srs_id, s.srs_name FROM gpkg_contents c JOIN gpkg_spatial_ref_sys s USING (srs_id) "
              "WHERE c.data_type = 'features'",
        nullptr, nullptr);
    ASSERT_NE(rows, nullptr);
    int layers = 0;
    while (OGRFeatureH row = OGR_L_GetNextFeature(rows)) {
        EXPECT_EQ(OGR_F_GetFieldAsInteger(row, 0), -1);
        EXPECT_STREQ(OGR_F_GetFieldAsString(row, 1), "Undefined Cartesian SRS");
        OGR_F_Destroy(row);
        ++layers;
    }
    EXPECT_GE(layers, 1);
    GDALDatasetReleaseResultSet(gpkg, rows);
    GDALClose(gpkg);
}

// ---- a grid that several filters read

// A band grid under an extension that no filter names: every filter of the
// .hdr labelled family reads it, so File > Import asks for its format, once;
// the grid import takes the format chosen and brings the nodes in as posted
// data on the file's layer.
TEST_F(MapData, AGridThatSeveralFiltersReadAsksForItsFormatOnce)
{
    namespace fs = std::filesystem;
    GDALAllRegister();
    GDALDriverH ehdr = GDALGetDriverByName("EHdr");
    ASSERT_NE(ehdr, nullptr);
    const std::string bil = folder / "levels.bil";
    GDALDatasetH ds = GDALCreate(ehdr, bil.c_str(), 3, 2, 1, GDT_Float32, nullptr);
    ASSERT_NE(ds, nullptr);
    double gt[6] = {500000, 10, 0, 4000020, 0, -10};
    GDALSetGeoTransform(ds, gt);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 32633);
    GDALSetSpatialRef(ds, srs);
    OSRDestroySpatialReference(srs);
    float nodes[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(GDALRasterIO(GDALGetRasterBand(ds, 1), GF_Write, 0, 0, 3, 2, nodes, 3, 2, GDT_Float32, 0, 0), CE_None);
    GDALClose(ds);
    fs::rename(bil, folder / "levels.foo");

    // every "Select Format" that shows, answered with the line-interleaved grid
    int asked = 0;
    QPointer<QWidget> answered;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == answered || modal->windowTitle() != "Select Format") return;
        answered = modal;
        ++asked;
        auto* list = modal->findChild<QListWidget*>();
        const QList<QListWidgetItem*> bilRows = list ? list->findItems("Band Interleaved by Line", Qt::MatchStartsWith)
                                                     : QList<QListWidgetItem*>();
        if (bilRows.isEmpty()) return qobject_cast<QDialog*>(modal)->reject();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(bilRows.front()).center());
        QTest::mouseClick(Button(modal, "OK"), Qt::LeftButton);
    });
    watch.start(5);
    Import(folder / "levels.foo");
    watch.stop();
    if (HasFatalFailure()) return;
    NoInternalError();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(doc->GetCurrentLayer()->GetName().ToUtf8(), "levels");
    const std::vector<CDrawPostObj*> posted = All<CDrawPostObj>();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->GetPointCount(), 6);
}

// ---- an export that waits for another one

// File > Export... into a folder where another export holds the lock: the
// wait shows on the status bar (a caption read whole that says how to give
// the wait up, the part of the longest wait passed, the time it may still
// take) and the window goes on answering. Esc, or a click (one on a menu
// too, which then stays closed), brings the cancel question while it waits;
// Abort there ends the wait and the export with a message, nothing written.
// Once the other export lets go, the export goes on and writes its file.
TEST_F(MapData, AnExportThatWaitsForAnotherOneShowsTheWaitAndCanBeCancelled)
{
    namespace fs = std::filesystem;
    AddCentredSquare(*doc);
    QWidget* main = AfxGetMainWnd()->GetWidget();
    enum class Then { Esc, MenuClick, LetGo };
    for (const Then then : {Then::Esc, Then::MenuClick, Then::LetGo}) {
        const bool cancel = then != Then::LetGo;
        SCOPED_TRACE(then == Then::Esc ? "Esc" : then == Then::MenuClick ? "a click on a menu" : "let go");
        const std::string file =
            folder / (then == Then::Esc ? "escaped.shp" : then == Then::MenuClick ? "clicked.shp" : "written.shp");
        int held = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        presenter.Clear();
        CPlotixStatusBar* bar = GetPlotixStatusBar();
        ASSERT_NE(bar, nullptr);
        // seen from a timer while the export waits
        CString caption, remaining;
        std::string clipped = "not seen";
        int percent = -1, ticks = 0;
        bool menuOpened = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (bar->GetPaneText(0).Find(u"Waiting for another export") < 0) return;
            caption = bar->GetPaneText(0);
            remaining = bar->GetPaneText(2);
            for (QLabel* pane : bar->GetWidget()->findChildren<QLabel*>())
                if (pane->text() == QString::fromUtf16(caption.GetString())) clipped = plotix_test::ClippedText(pane);
            if (auto* gauge = bar->GetWidget()->findChild<CGaugeWnd*>(); gauge && gauge->isVisible())
                percent = gauge->GetPosition();
            menuOpened = menuOpened || QApplication::activePopupWidget() != nullptr;
            if (++ticks != 40) return;
            if (then == Then::Esc) {
                QTest::keyClick(main, Qt::Key_Escape);  // the cancel question
            } else if (then == Then::MenuClick) {
                QMenuBar* menus = MenuBar();
                QAction* title = menus->actions().front();
                QTest::mouseClick(menus, Qt::LeftButton, Qt::NoModifier, menus->actionGeometry(title).center());
                menuOpened = menuOpened || QApplication::activePopupWidget() != nullptr;
            } else {
                ::close(held);
                held = -1;
            }
        });
        watch.start(10);
        Answer abort([](QWidget* dialog) { return Button(dialog, QStringLiteral("Abort")) != nullptr; },
                     [](QWidget* dialog) { Button(dialog, QStringLiteral("Abort"))->click(); });
        Answer save(IsFileDialog, PickFile(file, "Shapefile"));
        Answer sheet([](QWidget* dialog) { return dialog->windowTitle().contains("Export Options"); },
                     [](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->accept(); });
        ASSERT_TRUE(Choose({"File", "Export..."}));
        watch.stop();
        if (held >= 0) ::close(held);
        ASSERT_TRUE(save.Seen());
        EXPECT_GE(ticks, 40) << "the wait was not shown, or the window did not answer";
        EXPECT_EQ(caption.ToUtf8(), "Waiting for another export: Esc or a click cancels");
        EXPECT_EQ(clipped, "") << "the caption is cut short in the status bar";
        EXPECT_GT(percent, 0);
        EXPECT_EQ(remaining.Left(15), CString(u"Time remaining:")) << remaining.ToUtf8();
        EXPECT_EQ(bar->GetPaneText(0).Find(u"Waiting for another export"), -1) << "the wait's caption stayed";
        EXPECT_EQ(abort.Seen(), cancel);
        EXPECT_FALSE(menuOpened) << "a menu opened under the running export";
        for (const auto& entry : fs::directory_iterator(folder.path))
            EXPECT_EQ(entry.path().filename().string().rfind(".plotix-export-", 0), std::string::npos)
                << entry.path();
        NoInternalError();
        if (cancel) {
            EXPECT_FALSE(fs::exists(file));
            ASSERT_EQ(presenter.texts.size(), 1u);
            const std::string text = presenter.Text(0);
            EXPECT_NE(text.find("Unable to export to " + file), std::string::npos) << text;
            EXPECT_NE(text.find("cancelled while it waited for another export"), std::string::npos) << text;
            EXPECT_NE(text.find("nothing was written"), std::string::npos) << text;
            continue;
        }
        for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
        GDALAllRegister();
        GDALDatasetH written = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(OGR_L_GetFeatureCount(GDALDatasetGetLayer(written, 0), TRUE), 1);
        GDALClose(written);
    }
}

}  // namespace
