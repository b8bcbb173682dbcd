// Map data in the running program, each case met through the main window's
// menus as a user meets it: a scan of known lines imported at its
// georeference and vectorized lands on the lines; the line-cleaning and
// hull commands in a project that holds an image; clicks pick the image
// or the square under the pointer; Remove Polyline by Length takes its
// limit in the metres of a projected and of a geographic project; data
// imported from a system the project's projection cannot place is reported
// and stays in reach of Full Extents; lines whose points move (their ends
// snapped as they are drawn, by Reshape or by the cleaning commands, or the
// line turned) show the length of their vertices in the panes; converted
// and connected objects get the automatic labels of their kind; the
// drawing's GeoPackage labels its page coordinates as Cartesian; a grid
// that several filters read asks for its format once; and an export that
// waits for another one into its folder shows the wait and can be
// cancelled.
#include "MenuDriving.h"
#include "ProgramTestSupport.h"
#include "app/PlotixApp.h"
#include "doc/DigitObjSett.h"
#include "doc/DocLayerList.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "doc/Tool.h"
#include "objects/BitmapBackdrop.h"
#include "objects/DrawLabel.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPgonLabel.h"
#include "objects/DrawPlineLabel.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/DrawPostObj.h"
#include "objects/TextAttr.h"
#include "view/MainFrm.h"
#include "view/PlotixStatusBar.h"
#include "view/PlotixView.h"
#include "view/PlxDocDataView.h"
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
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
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
    // Lines in the system of the EPSG code, as a shapefile that
    // File > Import... brings into the project.
    void ImportLines(int epsg, const std::vector<std::vector<DPoint2>>& lines)
    {
        const std::string json = folder / "lines.geojson", shp = folder / "lines.shp";
        {
            std::ofstream out(json);
            out.precision(12);
            out << R"({"type":"FeatureCollection","features":[)";
            for (std::size_t i = 0; i < lines.size(); ++i) {
                out << (i ? "," : "") << R"({"type":"Feature","properties":{},"geometry":{"type":"LineString",)"
                    << R"("coordinates":[)";
                for (std::size_t j = 0; j < lines[i].size(); ++j)
                    out << (j ? "," : "") << "[" << lines[i][j].x << "," << lines[i][j].y << "]";
                out << "]}}";
            }
            out << "]}";
        }
        const std::string srs = "EPSG:" + std::to_string(epsg);
        ASSERT_EQ(std::system(("ogr2ogr -f 'ESRI Shapefile' -s_srs " + srs + " -a_srs " + srs + " '" + shp + "' '" +
                               json + "' 2>/dev/null")
                                  .c_str()),
                  0);
        Import(shp);
        if (HasFatalFailure()) return;
        NoInternalError();
        presenter.Clear();
        ASSERT_EQ(All<CDrawPolyline>().size(), lines.size());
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
// (kX0, kY0), or at the corner given, white, with every pixel black whose
// centre lies within half a stroke's width of it.
constexpr double kPixel = 10, kX0 = 500000, kY0 = 4000000;
void BurnStrokes(const std::string& path, int width, int height, const std::vector<Stroke>& strokes,
                 const DPoint2& corner = DPoint2(kX0, kY0))
{
    GDALAllRegister();
    GDALDriverH gtiff = GDALGetDriverByName("GTiff");
    ASSERT_NE(gtiff, nullptr);
    GDALDatasetH ds = GDALCreate(gtiff, path.c_str(), width, height, 3, GDT_Byte, nullptr);
    ASSERT_NE(ds, nullptr);
    double gt[6] = {corner.x, kPixel, 0, corner.y, 0, -kPixel};
    GDALSetGeoTransform(ds, gt);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(srs, 32633);
    GDALSetSpatialRef(ds, srs);
    OSRDestroySpatialReference(srs);
    std::vector<GByte> row(static_cast<std::size_t>(width));
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const DPoint2 centre(corner.x + (c + 0.5) * kPixel, corner.y - (r + 0.5) * kPixel);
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

// ---- picking images under vectors

// A scan 1 km across and a GeoTIFF of 400 m imported above its lower right
// part, and two squares A and B on a layer above both: a click picks what
// lies under the pointer, and Shift+click on a square's edge adds that
// square whichever of the two was picked first.
TEST_F(MapData, AClickPicksTheTopImageAndShiftAddsTheSquareWhoseEdgeWasClicked)
{
    const std::string scan = folder / "scan.tif", top = folder / "top.tif";
    BurnStrokes(scan, 100, 100, {});
    BurnStrokes(top, 40, 40, {}, DPoint2(500550, 3999450));
    if (HasFatalFailure()) return;
    for (const std::string& image : {scan, top}) {
        Import(image);
        if (HasFatalFailure()) return;
    }
    NoInternalError();
    const std::vector<CBitmapBackdrop*> images = All<CBitmapBackdrop>();  // from the bottom
    ASSERT_EQ(images.size(), 2u);
    CBitmapBackdrop *lower = images[0], *upper = images[1];
    ASSERT_NEAR(lower->GetWorldExtentsPtr()->Width(), 1000, 1e-6);
    ASSERT_NEAR(upper->GetWorldExtentsPtr()->Width(), 400, 1e-6);

    const std::shared_ptr<CLayer> parcels = FindOrCreateLayer(*doc, u"Parcels", true, false, nullptr);
    ASSERT_NE(parcels, nullptr);
    const auto square = [&](double x0, double y0, double side) {
        DPoint2 real[5] = {DPoint2(x0, y0), DPoint2(x0 + side, y0), DPoint2(x0 + side, y0 + side),
                           DPoint2(x0, y0 + side), DPoint2(x0, y0)};
        DPoint2 logical[5];
        for (int i = 0; i < 5; ++i) logical[i] = doc->GetWorldToLogicalMatrix().Transform(real[i]);
        auto* polygon = CDrawPolygon::CDrawPolygonFromArrays(logical, real, 5, doc->GetDefaultLineAttr(),
                                                             doc->GetDefaultFillAttr(), parcels->GetID());
        doc->m_DispList.AddObjectToLayer(polygon);
        return polygon;
    };
    CDrawPolygon* a = square(500100, 3999700, 200);  // on the scan only
    CDrawPolygon* b = square(500600, 3999100, 300);  // on the top image
    const std::vector<CDrawObject*> order = {lower, upper, a, b};
    std::vector<CDrawObject*> list;
    doc->m_DispList.ForEach([&](CDrawObject* obj) { list.push_back(obj); });
    ASSERT_EQ(list, order);

    ASSERT_TRUE(Choose({"View", "Full Extents"}));
    const auto at = [&](double x, double y) {
        const DPoint2 logical = doc->GetWorldToLogicalMatrix().Transform(DPoint2(x, y));
        CPoint p(static_cast<int>(std::lround(logical.x)), static_cast<int>(std::lround(logical.y)));
        view->LogicalToClient(&p, 1);
        return QPoint(p.x, p.y);
    };
    const auto selected = [&] {
        std::vector<CDrawObject*> out;
        doc->m_DispList.ForEach([&](CDrawObject* obj) {
            if (obj->IsSelected()) out.push_back(obj);
        });
        return out;
    };

    // an empty part of the top image, nearer the scan's centre than its own
    Click(w, at(500570, 3999430));
    EXPECT_EQ(selected(), std::vector<CDrawObject*>{upper});
    doc->m_DispList.DeselectAll();
    // the scan beside the top image
    Click(w, at(500450, 3999550));
    EXPECT_EQ(selected(), std::vector<CDrawObject*>{lower});

    // A's left edge, B's right edge (over the top image), in either order
    const QPoint edgeOfA = at(500100, 3999800), edgeOfB = at(500900, 3999250);
    for (const bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst ? "A, then Shift+B" : "B, then Shift+A");
        doc->m_DispList.DeselectAll();
        Click(w, aFirst ? edgeOfA : edgeOfB);
        EXPECT_EQ(selected(), std::vector<CDrawObject*>{aFirst ? a : b});
        Click(w, aFirst ? edgeOfB : edgeOfA, Qt::ShiftModifier);
        EXPECT_EQ(selected(), (std::vector<CDrawObject*>{a, b}));
    }
    NoInternalError();
}

// ---- removing short polylines

// The length in metres along the WGS 84 ellipsoid of a line of longitudes
// and latitudes, segment by segment by PROJ's geod.
double GeodesicLength(OGRGeometryH g)
{
    std::ostringstream segments;
    segments.precision(17);
    for (int i = 0; i + 1 < OGR_G_GetPointCount(g); ++i)
        segments << OGR_G_GetY(g, i) << ' ' << OGR_G_GetX(g, i) << ' ' << OGR_G_GetY(g, i + 1) << ' '
                 << OGR_G_GetX(g, i + 1) << '\n';
    FILE* geod = popen(("printf '%s' '" + segments.str() + "' | geod +ellps=WGS84 -I -f %.9f").c_str(), "r");
    EXPECT_NE(geod, nullptr);
    if (!geod) return HUGE_VAL;
    double total = 0, az1 = 0, az2 = 0, distance = 0;
    int read = 0;
    while (std::fscanf(geod, "%lf %lf %lf", &az1, &az2, &distance) == 3) {
        total += distance;
        ++read;
    }
    EXPECT_EQ(pclose(geod), 0);
    EXPECT_EQ(read, OGR_G_GetPointCount(g) - 1);
    return total;
}

// The line's vertices measured by `measure`.
double LengthOf(const CDrawPolyline& line, double (*measure)(OGRGeometryH))
{
    OGRGeometryH g = OGR_G_CreateGeometry(wkbLineString);
    for (int i = 0; i < line.GetPointCount(); ++i)
        OGR_G_AddPoint_2D(g, line.GetRealPoints()[i].x, line.GetRealPoints()[i].y);
    const double length = measure(g);
    OGR_G_DestroyGeometry(g);
    return length;
}

// Lines imported into the new project, which takes on their system. Each
// line's length comes from its own vertices, measured by GDAL in the plane
// or by PROJ's geod on the WGS 84 ellipsoid.
class ShortLines : public MapData {
protected:
    // Draw > Remove Polyline by Length, the limit typed, "Remove Linked
    // Polylines" set as asked, OK; the unit named beside the limit.
    QString RemoveByLength(const char* limit, bool linked)
    {
        QString unit;
        Answer dialog(Titled("Remove Polyline by Length"), [&](QWidget* dlg) {
            auto* edit = dlg->findChild<QLineEdit*>();
            QAbstractButton* box = Button(dlg, "Remove Linked Polylines");
            if (!edit || !box) {
                ADD_FAILURE() << "no length edit or linked box";
                return qobject_cast<QDialog*>(dlg)->reject();
            }
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, limit);
            if (box->isChecked() != linked) QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            for (QLabel* label : dlg->findChildren<QLabel*>())
                if (label->isVisible() && label->geometry().left() > edit->geometry().right()) unit = label->text();
            QTest::mouseClick(Button(dlg, "OK"), Qt::LeftButton);
        });
        EXPECT_TRUE(Choose({"Draw", "Remove Polyline by Length"}));
        EXPECT_TRUE(dialog.Seen());
        NoInternalError();
        return unit;
    }
    // The title of the Data Manager's length column.
    CString LengthTitle()
    {
        CPlxDocDataView& pane = dynamic_cast<CMainFrame*>(AfxGetMainWnd())->GetDataPane();
        return pane.GetCell(0, pane.GetGrid().GetColumnCount() - 3).strText;
    }
    // Each limit (typed, as the edit takes digits only) removes exactly the
    // lines whose measured length does not exceed it; Undo brings them back.
    void ExpectRemovedUpTo(const std::map<CDrawPolyline*, double>& lengths, const char* limit, bool linked,
                           const std::vector<CDrawPolyline*>& kept = {})
    {
        SCOPED_TRACE(std::string("limit ") + limit + (linked ? ", linked too" : ""));
        const QString unit = RemoveByLength(limit, linked);
        EXPECT_EQ(unit.toStdString(), "m");
        EXPECT_EQ(LengthTitle(), CString(u"Length (m)"));
        const std::vector<CDrawPolyline*> left = All<CDrawPolyline>();
        bool any = false;
        for (const auto& [line, length] : lengths) {
            const bool stays = std::find(left.begin(), left.end(), line) != left.end();
            const bool kept_ = std::find(kept.begin(), kept.end(), line) != kept.end();
            EXPECT_EQ(stays, kept_ || length > std::atof(limit)) << "a line of " << length << " m";
            any = any || !stays;
        }
        if (any) {
            ASSERT_TRUE(PressAccelerator(QKeySequence(QStringLiteral("Ctrl+Z"))));
        }
        EXPECT_EQ(All<CDrawPolyline>().size(), lengths.size());
    }
};

// A projected project in UTM zone 33N: lines of 4.98 m to 3.2 km; the
// limit is in metres, as the Data Manager shows the lengths.
TEST_F(ShortLines, TheLimitIsInTheMetresOfAProjectedProject)
{
    ImportLines(32633, {{DPoint2(500100, 4000100), DPoint2(500103, 4000103.975)},
                        {DPoint2(500200, 4000100), DPoint2(500203, 4000104), DPoint2(500206, 4000100.2)},
                        {DPoint2(500300, 4000100), DPoint2(500307, 4000107.3)},
                        {DPoint2(500400, 4000100), DPoint2(500435, 4000100)},
                        {DPoint2(501000, 4000000), DPoint2(502600, 4002771.3)}});
    if (HasFatalFailure()) return;
    std::map<CDrawPolyline*, double> lengths;
    for (CDrawPolyline* line : All<CDrawPolyline>()) lengths[line] = LengthOf(*line, OGR_G_Length);
    // 4.98, 9.84, 10.11, 35 and 3200 m
    for (const char* limit : {"0", "10", "35", "1000000"}) ExpectRemovedUpTo(lengths, limit, true);
}

// A geographic project on WGS 84: lines of 35 m to 3.2 km measured on the
// ellipsoid, in metres; two short lines that share an end stay unless
// linked lines go too.
TEST_F(ShortLines, TheLimitIsInTheMetresOfAGeographicProject)
{
    ImportLines(4326, {{DPoint2(15.0, 45.0), DPoint2(15.0, 45.000315)},
                       {DPoint2(15.01, 45.0), DPoint2(15.0108, 45.0002)},
                       {DPoint2(15.02, 45.0), DPoint2(15.0209, 45.0)},
                       {DPoint2(15.03, 45.0), DPoint2(15.06, 45.0132)},
                       {DPoint2(15.1, 45.1), DPoint2(15.1, 45.1001)},
                       {DPoint2(15.1, 45.1001), DPoint2(15.1001, 45.1001)}});
    if (HasFatalFailure()) return;
    std::map<CDrawPolyline*, double> lengths;
    std::vector<CDrawPolyline*> pair;
    for (CDrawPolyline* line : All<CDrawPolyline>()) {
        lengths[line] = LengthOf(*line, GeodesicLength);
        if (line->GetRealPoints()[0].x > 15.09) pair.push_back(line);
    }
    ASSERT_EQ(pair.size(), 2u);
    // 35, 66.9, 71.0 and 2783 m; the pair of 11.1 and 7.9 m
    for (const char* limit : {"0", "70", "71"}) ExpectRemovedUpTo(lengths, limit, true);
    ExpectRemovedUpTo(lengths, "70", false, pair);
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
    ImportLines(32633, {{DPoint2(480000, 4996288.6), DPoint2(501000, 4996288.6)},
                        {DPoint2(490500, 4999000), DPoint2(490500, 4996365.3)}});
    if (HasFatalFailure()) return;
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

// ---- measures that follow the vertices

// Lines are drawn with clicks on the view of the shown main window and
// changed by the menus; their lengths are read where the user reads them,
// in the Property Manager and the Data Manager, and compared with the
// lengths of the lines of a shapefile exported by File > Export..., read
// by GDAL.
class Measures : public MapData {
protected:
    void SetUp() override
    {
        MapData::SetUp();
        if (HasFatalFailure()) return;
        main = qobject_cast<QMainWindow*>(AfxGetMainWnd()->GetWidget());
        ASSERT_NE(main, nullptr);
        main->show();
        ASSERT_NE(main->windowHandle(), nullptr);
        frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
        ASSERT_NE(frame, nullptr);
        watchdog = std::make_unique<program_test::StuckInputWatchdog>();
    }
    void TearDown() override
    {
        watchdog.reset();
        MapData::TearDown();
    }
    // The lines, in the system of the EPSG code, imported from a shapefile;
    // the window shows the whole project.
    void ShowLines(int epsg, const std::vector<std::vector<DPoint2>>& lines)
    {
        ImportLines(epsg, lines);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Choose({"View", "Full Extents"}));
        presenter.Clear();
    }

    // Where a point of the map lies on the view.
    QPoint OnView(const DPoint2& world)
    {
        const DPoint2 logical = doc->GetWorldToLogicalMatrix().Transform(world);
        CPoint p(static_cast<LONG>(std::lround(logical.x)), static_cast<LONG>(std::lround(logical.y)));
        view->LogicalToClient(&p, 1);
        return QPoint(p.x, p.y);
    }
    // A click of the left button on the view, through the main window.
    void ClickView(const QPoint& at)
    {
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, w->mapTo(main, at));
    }
    // Draw > Polyline, a click at each point and Enter: the new line.
    CDrawPolyline* Draw(const std::vector<DPoint2>& world)
    {
        const std::vector<CDrawPolyline*> before = All<CDrawPolyline>();
        if (!Choose({"Draw", "Polyline"})) return nullptr;
        for (const DPoint2& p : world) ClickView(OnView(p));
        QTest::keyClick(w, Qt::Key_Return);
        for (CDrawPolyline* line : All<CDrawPolyline>())
            if (std::find(before.begin(), before.end(), line) == before.end()) return line;
        return nullptr;
    }
    // A click with the select tool on the line's first segment, a third of
    // the way along: the line alone is selected.
    void Select(CDrawPolyline* line)
    {
        view->SendMessage(WM_COMMAND, ID_TOOL_SELECT, 0);
        doc->m_DispList.DeselectAll();
        const DPoint2* pts = std::as_const(*line).GetLogicalPoints();
        CPoint at(static_cast<LONG>(std::lround(pts[0].x + (pts[1].x - pts[0].x) / 3)),
                  static_cast<LONG>(std::lround(pts[0].y + (pts[1].y - pts[0].y) / 3)));
        view->LogicalToClient(&at, 1);
        ClickView(QPoint(at.x, at.y));
        QCoreApplication::processEvents();
        ASSERT_TRUE(line->IsSelected());
        ASSERT_EQ(doc->m_DispList.GetSelCount(), 1);
    }
    // The number a pane shows, its thousands separators dropped.
    static double Number(QString shown)
    {
        shown.remove(',');
        bool ok = false;
        const double value = shown.toDouble(&ok);
        EXPECT_TRUE(ok) << shown.toStdString();
        return ok ? value : HUGE_VAL;
    }
    // The Length row of the Property Manager's section of the selected line.
    double PropertyManagerLength()
    {
        QCoreApplication::processEvents();
        for (QTreeWidget* tree : main->findChildren<QTreeWidget*>()) {
            if (!tree->isVisible()) continue;
            for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                QTreeWidgetItem* section = tree->topLevelItem(i);
                if (section->text(0) != "Polyline Item Properties") continue;
                for (int j = 0; j < section->childCount(); ++j)
                    if (section->child(j)->text(0) == "Length") return Number(section->child(j)->text(1));
            }
        }
        ADD_FAILURE() << "no Length in the Property Manager";
        return HUGE_VAL;
    }
    // The Length cell of the line's row in the Data Manager.
    double DataManagerLength(const CDrawPolyline* line)
    {
        QCoreApplication::processEvents();
        CPlxDocDataView& pane = frame->GetDataPane();
        const int columns = pane.GetGrid().GetColumnCount();
        for (int row = 1; row < pane.GetGrid().GetRowCount(); ++row)
            if (pane.GetRowObject(row) == line)
                return Number(QString::fromStdString(pane.GetCell(row, columns - 3).strText.ToUtf8()));
        ADD_FAILURE() << "the line has no row in the Data Manager";
        return HUGE_VAL;
    }
    // File > Export... as a shapefile, read by GDAL: the measure of each
    // line of the project, by the feature that starts and ends where the
    // line does.
    std::vector<std::pair<CDrawPolyline*, double>> ExportedLengths(const std::function<double(OGRGeometryH)>& measure)
    {
        const std::string file = folder / ("export" + std::to_string(++exports) + ".shp");
        {
            Answer save(IsFileDialog, PickFile(file, "Shapefile"));
            Answer sheet([](QWidget* dialog) { return dialog->windowTitle().contains("Export Options"); },
                         [](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->accept(); });
            EXPECT_TRUE(Choose({"File", "Export..."}));
            EXPECT_TRUE(save.Seen());
        }
        std::vector<std::pair<CDrawPolyline*, double>> out;
        GDALAllRegister();
        GDALDatasetH written = GDALOpenEx(file.c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        if (!written) {
            ADD_FAILURE() << "no export in " << file;
            return out;
        }
        for (CDrawPolyline* line : All<CDrawPolyline>()) {
            const int n = line->GetPointCount();
            const DPoint2 first = std::as_const(*line).GetRealPoints()[0];
            const DPoint2 last = std::as_const(*line).GetRealPoints()[n - 1];
            OGRLayerH layer = GDALDatasetGetLayer(written, 0);
            OGR_L_ResetReading(layer);
            double length = HUGE_VAL;
            while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
                OGRGeometryH g = OGR_F_GetGeometryRef(feature);
                if (g && OGR_G_GetPointCount(g) == n &&
                    std::hypot(OGR_G_GetX(g, 0) - first.x, OGR_G_GetY(g, 0) - first.y) < 1e-3 &&
                    std::hypot(OGR_G_GetX(g, n - 1) - last.x, OGR_G_GetY(g, n - 1) - last.y) < 1e-3)
                    length = measure(g);
                OGR_F_Destroy(feature);
            }
            EXPECT_NE(length, HUGE_VAL) << "a line from " << first.x << ", " << first.y << " is not in the export";
            out.emplace_back(line, length);
        }
        GDALClose(written);
        return out;
    }
    // Each line, selected, shows on both panes the length of the exported
    // line (by default as GDAL measures it in the plane), to the decimals
    // the project shows.
    void ShownLengthsAreTheVertices(const std::function<double(OGRGeometryH)>& measure = OGR_G_Length)
    {
        const double rounding = 0.5 * std::pow(10.0, -doc->GetDecimals()) + 1e-9;
        for (const auto& [line, exported] : ExportedLengths(measure)) {
            SCOPED_TRACE(exported);
            Select(line);
            if (HasFatalFailure()) return;
            EXPECT_NEAR(PropertyManagerLength(), exported, rounding);
            EXPECT_NEAR(DataManagerLength(line), exported, rounding);
        }
    }
    bool At(const DPoint2& p, const DPoint2& q) { return std::hypot(p.x - q.x, p.y - q.y) < 1e-6; }

    QMainWindow* main = nullptr;
    CMainFrame* frame = nullptr;
    std::unique_ptr<program_test::StuckInputWatchdog> watchdog;
    int exports = 0;
};

// A project in UTM zone 33N made by importing a level line L from
// (480000, 4996000) to (500000, 4996000) and a line far above it that
// gives the project its room (y up to 5005000), with a snap tolerance of
// 500 m.
class MeasuredLines : public Measures {
protected:
    void SetUp() override
    {
        Measures::SetUp();
        if (HasFatalFailure()) return;
        ShowLines(32633, {{DPoint2(480000, 4996000), DPoint2(500000, 4996000)},
                          {DPoint2(470000, 5005000), DPoint2(520000, 5005000)}});
        if (HasFatalFailure()) return;
        ASSERT_EQ(All<CDrawPolyline>().size(), 2u);
        for (CDrawPolyline* line : All<CDrawPolyline>())
            if (std::as_const(*line).GetRealPoints()[0].y < 5000000) level = line;
        ASSERT_NE(level, nullptr);
        // the project's snapping distance, as Project Settings sets it
        doc->m_SnapTol = 500;
        UpdateTolerances(*doc);
        ASSERT_TRUE(doc->GetSnapPolylineEnds());
    }

    CDrawPolyline* level = nullptr;
};

// A line started 250 m from L's east end is put on that end: the panes
// show the length of the line from there, not from where it was clicked.
TEST_F(MeasuredLines, ALineSnappedAtItsStartShowsTheLengthFromTheNode)
{
    CDrawPolyline* line = Draw({DPoint2(500150, 4996200), DPoint2(503000, 5001000), DPoint2(507000, 4999000)});
    ASSERT_NE(line, nullptr);
    NoInternalError();
    ASSERT_EQ(line->GetPointCount(), 3);
    ASSERT_TRUE(At(std::as_const(*line).GetRealPoints()[0], DPoint2(500000, 4996000)));
    ShownLengthsAreTheVertices();
    NoInternalError();
}

// Draw > Reshape (Ctrl+R) on a line: its end vertex dragged to 250 m from
// L's east end and Enter put the end on that node. The panes show the
// length of the line from there, and again after Undo.
TEST_F(MeasuredLines, AnEndDraggedNearANodeByReshapeShowsTheLengthFromTheNode)
{
    doc->m_AutoSnapNodes = 0;
    CDrawPolyline* line = Draw({DPoint2(486000, 4999000), DPoint2(494000, 5001000)});
    doc->m_AutoSnapNodes = 1;
    ASSERT_NE(line, nullptr);
    const DPoint2 before = std::as_const(*line).GetRealPoints()[1];
    Select(line);
    if (HasFatalFailure()) return;
    // the drag and Enter, one at a time from the reshape's own loop
    const QPoint from = w->mapTo(main, OnView(before)), to = w->mapTo(main, OnView(DPoint2(500150, 4996200)));
    std::deque<std::function<void()>> steps = {
        [&] { QTest::mousePress(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, from); },
        [&] { QTest::mouseMove(main->windowHandle(), (from + to) / 2); },
        [&] { QTest::mouseMove(main->windowHandle(), to); },
        [&] { QTest::mouseRelease(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, to); },
        [&] { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Return); }};
    QTimer stepper;
    QObject::connect(&stepper, &QTimer::timeout, [&] {
        if (steps.empty()) return stepper.stop();
        const std::function<void()> step = std::move(steps.front());
        steps.pop_front();
        step();
    });
    stepper.start(0);
    ASSERT_TRUE(PressAccelerator(QKeySequence(QStringLiteral("Ctrl+R"))));
    stepper.stop();
    EXPECT_TRUE(steps.empty());
    NoInternalError();
    ASSERT_EQ(line->GetPointCount(), 2);
    ASSERT_TRUE(At(std::as_const(*line).GetRealPoints()[1], DPoint2(500000, 4996000)));
    ShownLengthsAreTheVertices();

    ASSERT_TRUE(PressAccelerator(QKeySequence(QStringLiteral("Ctrl+Z"))));
    EXPECT_TRUE(At(std::as_const(*line).GetRealPoints()[1], before));
    ShownLengthsAreTheVertices();
    NoInternalError();
}

// Lines whose ends the cleaning commands move: an upright line that stops
// 300 m short of L's middle (Snap Undershoot Polylines moves its end onto
// L), and, with Auto Snap Nodes off while it is drawn, a line that starts
// 300 m from L's west end (Snap All Polyline Segments joins the two ends,
// moving the one of the line it meets first). After the command and after
// its Undo the panes show the length of every line's vertices.
TEST_F(MeasuredLines, LinesWhoseEndsACleaningCommandMovesShowTheLengthOfTheirVertices)
{
    struct Case {
        QStringList command;
        std::vector<DPoint2> drawn;
        int end;  // the index of the drawn line's vertex that meets L
    };
    const Case cases[] = {
        {{"Draw", "Edit Boundaries", "Snap Undershoot Polylines"},
         {DPoint2(490000, 4999000), DPoint2(490000, 4996300)},
         1},
        {{"Draw", "Edit Boundaries", "Snap All Polyline Segments"},
         {DPoint2(480200, 4996220), DPoint2(483000, 4999500)},
         0},
    };
    const auto onL = [](const DPoint2& p) { return p.x >= 480000 && p.x <= 500000 && std::fabs(p.y - 4996000) < 1e-6; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.last().toStdString());
        doc->m_AutoSnapNodes = 0;
        CDrawPolyline* line = Draw(c.drawn);
        doc->m_AutoSnapNodes = 1;
        ASSERT_NE(line, nullptr);
        const DPoint2 clicked = std::as_const(*line).GetRealPoints()[c.end];
        ASSERT_FALSE(onL(clicked));
        ASSERT_TRUE(Choose(c.command));
        NoInternalError();
        // the drawn line's end and L meet
        const DPoint2 end = std::as_const(*line).GetRealPoints()[c.end];
        EXPECT_TRUE(onL(end) || At(end, std::as_const(*level).GetRealPoints()[0])) << end.x << ", " << end.y;
        ShownLengthsAreTheVertices();

        ASSERT_TRUE(PressAccelerator(QKeySequence(QStringLiteral("Ctrl+Z"))));
        EXPECT_TRUE(At(std::as_const(*line).GetRealPoints()[c.end], clicked));
        ShownLengthsAreTheVertices();
        NoInternalError();
    }
}

// A line along the parallel of 60 degrees north in a project of longitudes
// and latitudes, turned by Arrange > Rotate... through 90 degrees, runs
// along a meridian and is about twice as long on the ground: the panes
// show its length after the turn, and again after its Undo.
TEST_F(Measures, ALineTurnedInAGeographicProjectShowsItsLengthOnTheGround)
{
    ShowLines(4326, {{DPoint2(10, 60), DPoint2(11, 60)}, {DPoint2(8, 57), DPoint2(9, 63)}});
    if (HasFatalFailure()) return;
    CDrawPolyline* line = nullptr;
    for (CDrawPolyline* candidate : All<CDrawPolyline>())
        if (std::as_const(*candidate).GetRealPoints()[0].x > 9) line = candidate;
    ASSERT_NE(line, nullptr);
    ShownLengthsAreTheVertices(GeodesicLength);
    Select(line);
    if (HasFatalFailure()) return;
    Answer rotate(Titled("Rotate"), [](QWidget* dialog) {
        QLineEdit* angle = dialog->findChild<QLineEdit*>();
        ASSERT_NE(angle, nullptr);
        angle->selectAll();
        QTest::keyClicks(angle, "90");
        Button(dialog, "OK")->click();
    });
    ASSERT_TRUE(Choose({"Arrange", "Rotate..."}));
    ASSERT_TRUE(rotate.Seen());
    NoInternalError();
    const DPoint2* pts = std::as_const(*line).GetRealPoints();
    EXPECT_NEAR(pts[0].x, pts[1].x, 1e-6) << "not along a meridian";
    ShownLengthsAreTheVertices(GeodesicLength);

    ASSERT_TRUE(PressAccelerator(QKeySequence(QStringLiteral("Ctrl+Z"))));
    EXPECT_NEAR(std::as_const(*line).GetRealPoints()[0].y, 60, 1e-6);
    ShownLengthsAreTheVertices(GeodesicLength);
    NoInternalError();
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
            // (the bar has no meta-object of its own: a findChild of it takes any widget)
            for (QWidget* child : bar->GetWidget()->findChildren<QWidget*>())
                if (auto* gauge = dynamic_cast<CGaugeWnd*>(child); gauge && gauge->isVisible())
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
