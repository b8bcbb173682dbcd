// The vectorizing driver on a document: chain limits and closure, point
// reduction by smoothing level, result layers, the two undo steps, the
// Complete Image and Selected Colors runs, cancels, and areas against
// GDAL's polygonizing of the same raster.
#include "RasterTestSupport.h"

#include "doc/DocLayerList.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "doc/undo/Undo.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "raster/ImageProcessing.h"
#include "raster/vectorize/VectOptions.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <rasterlib2/Bitmap.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// An image whose pixels are 1000 logical units wide.
class ScaledImage : public CDrawBitmapBase {
public:
    // Both axes scale by the same factor and y is not flipped, so lengths grow by 1000 and areas
    // by 1,000,000; the GDAL comparison divides by these.
    void PixelToLogical(DPoint2* pts, int count) override
    {
        for (int i = 0; i < count; ++i) pts[i] = DPoint2(pts[i].x * 1000, pts[i].y * 1000);
    }
};

// Colour and tolerance keep the values VectColorItem starts with; the Selected Colors test sets
// them itself.
VectColorItem Item(int method, int length, int smoothing, bool polygons, bool newLayers)
{
    VectColorItem item;
    item.m_Method = method;
    item.m_MinPixelLength = length;
    item.m_Smoothing = smoothing;
    item.m_AutoPolygons = polygons;
    item.m_NewLayers = newLayers;
    item.m_GaussSigma = 1.0;
    item.m_HystLow = 10;
    item.m_HystHigh = 50;
    return item;
}

class VectorizingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests compare the length of the undo list before and after a run and then take back the
        // difference, so the list needs room for the steps of a run.
        settings.SetSettingInt(u"Settings", u"Undo levels", 20);
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        doc->m_XUnits = doc->m_YUnits = 100;
        RecalcTransforms(*doc);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the document is destroyed while its settings are still installed.
        doc.reset();
        SetDocSettings(nullptr);
    }
    // Returns a snapshot in display-list order. RemoveAll and undo are not reflected in it, so the
    // tests call this again after each change.
    std::vector<CDrawObject*> Objects() const
    {
        std::vector<CDrawObject*> out;
        for (POSITION pos = doc->m_DispList.GetHeadPosition(); pos;) out.push_back(doc->m_DispList.GetNext(pos));
        return out;
    }
    int Count(short type) const { return doc->m_DispList.GetCountOfType(type); }
    CString LayerName(const CDrawObject* o) { return doc->GetLayerById(o->GetLayer())->GetName(); }
    // Undoes the newest step first, since each step is taken from the head of the list, and
    // deletes it once performed. A failed ASSERT leaves only this helper, so the calling test goes
    // on to its next check.
    void UndoAll(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            ASSERT_FALSE(doc->GetUndoList().IsEmpty());
            std::unique_ptr<CUndo> step(doc->GetUndoList().RemoveHead());
            step->Perform(*doc, nullptr, CUndo::PERFORM_UNDO);
        }
    }

    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    ScaledImage image;
};

// A binary raster (black shapes on white) as a 32-bit bitmap.
std::unique_ptr<pxm::GCachedBitmap> BitmapOf(const cv::Mat& grey)
{
    // Needs a single-channel 8-bit matrix, because the pixels are read as unsigned char. The
    // checks here are EXPECTs because ASSERT returns without a value and so cannot stand in a
    // function that returns one.
    auto bm = std::make_unique<pxm::GCachedBitmap>();
    EXPECT_TRUE(bm->Create(grey.cols, grey.rows, pxm::CF_BGRA32));
    CBitmapPixelAccess access(bm.get(), true);
    EXPECT_TRUE(access.SetCacheSize(100, 0));
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) {
            // The grey value goes into all three colour channels with full alpha, so 0 becomes
            // opaque black and 255 opaque white.
            const BYTE v = grey.at<unsigned char>(y, x);
            access.SetPixel(x, y, PixelBGRA{v, v, v, 255});
        }
    access.Commit();
    return bm;
}

// Shoelace sum over the ring. The modulo joins the last point to the first, so an open line would
// be measured as if closed. The sum is negative for one direction of travel, hence the fabs. A 2
// by 3 pixel rectangle is 2000 by 3000 logical units: the cross terms add up to 12e6, and half of
// that is 6e6.
double Area(const CDrawObject* o)
{
    const DPoint2* p = o->GetLogicalPoints();
    const int n = o->GetPointCount();
    double a = 0;
    for (int i = 0; i < n; ++i) {
        const DPoint2& q = p[i];
        const DPoint2& r = p[(i + 1) % n];
        a += q.x * r.y - r.x * q.y;
    }
    return std::fabs(a) / 2;
}

// The area centroid of a polygon's ring.
DPoint2 Centre(const CDrawObject* o)
{
    const DPoint2* p = o->GetLogicalPoints();
    const int n = o->GetPointCount();
    double a = 0, cx = 0, cy = 0;
    for (int i = 0; i < n; ++i) {
        const DPoint2& q = p[i];
        const DPoint2& r = p[(i + 1) % n];
        const double cross = q.x * r.y - r.x * q.y;
        a += cross;
        cx += (q.x + r.x) * cross;
        cy += (q.y + r.y) * cross;
    }
    // Here a is twice the signed area, so 3 * a is the six areas the centroid formula divides by,
    // and the sign cancels for either direction. A ring without area would divide by zero and
    // gives its first point instead; the object must therefore have at least one point.
    return a == 0 ? p[0] : DPoint2(cx / (3 * a), cy / (3 * a));
}

}  // namespace

TEST_F(VectorizingTest, ChainLengthAndClosureLimits)
{
    CVectorResultList chains;
    // The last point is at x = 5 rather than 4, which puts the ends exactly 5 apart like those of
    // the fourth chain. This one therefore stays open, and the third chain is the only polygon.
    chains.Add(MakeChain({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {5, 0}}));          // 5 points: used
    chains.Add(MakeChain({{0, 5}, {1, 5}, {2, 5}, {3, 5}}));                  // 4 points: skipped
    chains.Add(MakeChain({{0, 9}, {4, 9}, {4, 13}, {2, 13}, {0, 12}}));       // ends 3 apart: closed
    chains.Add(MakeChain({{0, 20}, {5, 20}, {5, 25}, {3, 25}, {0, 25}}));     // ends exactly 5 apart: open
    chains.Add(nullptr);
    CImageProcessing run;
    // CreateVectorObjects is called directly here, so the test names the target layers itself; the
    // tests that go through the Vectorize calls do not.
    run.m_LineLayer = run.m_PolygonLayer = static_cast<std::uint8_t>(doc->GetCurrentLayerId());
    // Both passes use the same chains, so creating objects must leave the chains intact. The
    // closed chain still yields an object when polygons are off, so the total stays at 3.
    for (bool polygons : {true, false}) {
        doc->m_DispList.RemoveAll();
        ASSERT_TRUE(run.CreateVectorObjects(*doc, chains, Item(1, 5, 0, polygons, false), polygons, image, nullptr, false));
        EXPECT_EQ(3, static_cast<int>(Objects().size())) << polygons;
        EXPECT_EQ(polygons ? 1 : 0, Count(2)) << polygons;
    }
}

// The point count shows what was dropped: 5 is the untouched chain, 3 the two ends and the bump, 2
// the ends alone. The cases bracket each level: level 1 keeps a bump of 3, level 2 drops 3 but
// keeps 6, and level 3 drops 6 but keeps 8.
TEST_F(VectorizingTest, SmoothingLevelsReduceByTheirTolerances)
{
    struct Case {
        int bump, smoothing, points;
    } cases[] = {{3, 0, 5}, {3, 1, 3}, {3, 2, 2}, {6, 2, 3}, {6, 3, 2}, {8, 3, 3}};
    CImageProcessing run;
    run.m_LineLayer = run.m_PolygonLayer = static_cast<std::uint8_t>(doc->GetCurrentLayerId());
    for (const Case& c : cases) {
        doc->m_DispList.RemoveAll();
        CVectorResultList chains;
        // The ends are 20 apart, far beyond the closing distance, so the chain remains a line.
        chains.Add(MakeChain({{0, 0}, {5, 0}, {10, c.bump}, {15, 0}, {20, 0}}));
        ASSERT_TRUE(run.CreateVectorObjects(*doc, chains, Item(1, 2, c.smoothing, false, false), false, image, nullptr, false));
        ASSERT_EQ(1u, Objects().size());
        EXPECT_EQ(c.points, Objects()[0]->GetPointCount()) << "bump " << c.bump << " smoothing " << c.smoothing;
    }
}

TEST_F(VectorizingTest, ResultLayersAndTheTwoUndoSteps)
{
    // A square outline one pixel wide with a bar down its middle, already thinned.
    auto square = [] {
        auto m = BlankMatrix(40, 40);
        // Zero is ink. The four sides run from 8 to 30, and the bar in column 19 meets the top and
        // bottom sides, so the figure has junctions as well as corners.
        for (int k = 8; k <= 30; ++k) (*m)(8, k) = (*m)(30, k) = (*m)(k, 8) = (*m)(k, 30) = (*m)(k, 19) = 0;
        return m;
    };
    // Occupies the name the run would give its line layer, so the run has to fall back to "Vector
    // Results-1". "Polygon Results" is free and keeps its plain name.
    auto taken = std::make_shared<CLayer>(FindUnusedLayerId(doc->m_LayerList));
    taken->SetName(u"Vector Results");
    AddLayer(*doc, taken, false);
    const int current = doc->GetCurrentLayerId();

    {
        auto m = square();
        CImageProcessing run;
        // Counted after the layer was added, so that only the steps of the run itself are
        // compared.
        const int before = doc->GetUndoList().GetCount();
        ASSERT_TRUE(run.VectorizeMatrix(*doc, image, *m, Item(1, 10, 0, true, true)));
        EXPECT_EQ(before + 2, doc->GetUndoList().GetCount());
        EXPECT_EQ(7369, doc->GetUndoList().GetHead()->GetCode());
        // Makes sure the loop below meets at least one polygon; on an empty list it would pass
        // without checking anything.
        ASSERT_GE(Count(2), 1);
        for (CDrawObject* o : Objects())
            EXPECT_EQ(CString(o->Type() == VTOBJ_POLYGON ? u"Polygon Results" : u"Vector Results-1"), LayerName(o));
        UndoAll(2);
        EXPECT_TRUE(Objects().empty());
        EXPECT_EQ(nullptr, FindLayerByName(doc->m_LayerList, u"Polygon Results"));
    }
    {
        // New layers off: everything on the current layer; polygons off: the closed outline is a line.
        auto m = square();
        CImageProcessing run;
        ASSERT_TRUE(run.VectorizeMatrix(*doc, image, *m, Item(1, 10, 0, false, false)));
        ASSERT_FALSE(Objects().empty());
        EXPECT_EQ(0, Count(2));
        for (CDrawObject* o : Objects()) EXPECT_EQ(current, o->GetLayer());
    }
}

TEST_F(VectorizingTest, FilledShapesMatchGdalPolygonizeAreas)
{
    const int w = 220, h = 160;
    cv::Mat img(h, w, CV_8U, cv::Scalar(255));
    cv::circle(img, {55, 55}, 32, cv::Scalar(0), cv::FILLED);
    cv::rectangle(img, cv::Rect(120, 20, 70, 45), cv::Scalar(0), cv::FILLED);
    const std::vector<cv::Point> tri = {{30, 145}, {100, 100}, {190, 140}};
    cv::fillConvexPoly(img, tri, cv::Scalar(0));

    // GDAL's polygons of the black shapes, in pixel units.
    GDALAllRegister();
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    ASSERT_NE(nullptr, mem);
    std::unique_ptr<GDALDataset> raster(mem->Create("", w, h, 1, GDT_Byte, nullptr));
    // The zero spacings tell GDAL that the rows are packed, which holds because img owns its whole
    // buffer; a view into a larger matrix would have gaps between its rows.
    ASSERT_EQ(CE_None, raster->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, w, h, img.data, w, h, GDT_Byte, 0, 0));
    GDALDriver* vmem = GetGDALDriverManager()->GetDriverByName("Memory");
    ASSERT_NE(nullptr, vmem);
    std::unique_ptr<GDALDataset> vectors(vmem->Create("", 0, 0, 0, GDT_Unknown, nullptr));
    // The layer belongs to the vectors dataset, which must stay open until the features have been
    // read.
    OGRLayer* layer = vectors->CreateLayer("shapes", nullptr, wkbPolygon, nullptr);
    OGRFieldDefn field("value", OFTInteger);
    layer->CreateField(&field);
    ASSERT_EQ(CE_None, GDALPolygonize(raster->GetRasterBand(1), nullptr, layer, 0, nullptr, nullptr, nullptr));
    std::vector<std::pair<double, OGRPoint>> shapes;
    for (auto& feature : *layer) {
        // Polygonizing also yields the white background, with the value 255; only the black shapes
        // are compared.
        if (feature->GetFieldAsInteger(0) != 0) continue;
        auto* poly = feature->GetGeometryRef()->toPolygon();
        OGRPoint c;
        poly->Centroid(&c);
        // The geometry belongs to the feature and goes with it at the end of this pass, so area
        // and centroid are copied out.
        shapes.emplace_back(poly->get_Area(), c);
    }
    ASSERT_EQ(3u, shapes.size());

    auto bm = BitmapOf(img);
    CImageProcessing run;
    ASSERT_TRUE(run.VectorizeImage(*doc, image, bm.get(), Item(VECT_EDGE_DETECTION, 10, 0, true, true), false));
    for (const auto& [area, c] : shapes) {
        // One fitting polygon per shape is enough; further polygons do not fail the test.
        bool matched = false;
        for (CDrawObject* o : Objects()) {
            if (o->Type() != VTOBJ_POLYGON) continue;
            const DPoint2 oc = Centre(o);
            // Logical units are 1000 to the pixel; GDAL's y runs down like ours.
            if (std::hypot(oc.x / 1000 - c.getX(), oc.y / 1000 - c.getY()) > 2) continue;
            const double ours = Area(o) / 1e6;
            // The 70 by 45 rectangle covers 3150 pixels, so areas from 2992.5 to 3307.5 pass.
            if (std::fabs(ours - area) <= 0.05 * area) matched = true;
        }
        EXPECT_TRUE(matched) << "shape of area " << area << " at " << c.getX() << "," << c.getY();
    }
}

TEST_F(VectorizingTest, SelectedColorsOnAbsentColoursMakeNothing)
{
    cv::Mat img(40, 40, CV_8U, cv::Scalar(255));
    cv::rectangle(img, cv::Rect(6, 17, 28, 6), cv::Scalar(0), cv::FILLED);
    auto bm = BitmapOf(img);
    VectColorItem red = Item(1, 5, 0, true, true);
    red.m_Color = RGB(255, 0, 0);
    red.m_Tolerance = 10;
    CImageProcessing run;
    // Finding nothing still counts as success. White differs from red by 255 in green and blue,
    // and black by 255 in red, far outside the tolerance of 10.
    ASSERT_TRUE(run.VectorizeColors(*doc, image, bm.get(), {red, red}));
    EXPECT_TRUE(Objects().empty());

    // The control case: the same settings with black do find the bar, so the empty result above
    // comes from the colour and not from the other values.
    VectColorItem black = red;
    black.m_Color = RGB(0, 0, 0);
    ASSERT_TRUE(run.VectorizeColors(*doc, image, bm.get(), {black}));
    EXPECT_FALSE(Objects().empty());
}

TEST_F(VectorizingTest, CancelsLeaveTheRasterAndUndoRestoresTheDocument)
{
    cv::Mat img(60, 60, CV_8U, cv::Scalar(255));
    cv::circle(img, {30, 30}, 15, cv::Scalar(0), cv::FILLED);
    // The values run from the first moment to one that is never reached. Those between may cancel
    // or finish, so both outcomes are checked; only the last has to finish. All passes share one
    // document, so each must undo its work completely before the next.
    for (int cancelAt : {1, 40, 120, 200, 260, 400, 100000}) {
        GaugeFixture gauges;
        gauges.log.cancelAt = cancelAt;
        auto bm = BitmapOf(img);
        std::vector<PixelBGRA> before;
        {
            // The block closes this access before the run opens the bitmap.
            CBitmapPixelAccess a(bm.get(), false);
            ASSERT_TRUE(a.SetCacheSize(100, 0));
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x) before.push_back(a.GetPixel(x, y));
        }
        const int steps = doc->GetUndoList().GetCount();
        const auto layers = doc->m_LayerList.size();
        CImageProcessing run(gauges.gauge.get());
        const bool done = run.VectorizeImage(*doc, image, bm.get(), Item(VECT_STANDARD_THINNING, 5, 1, true, true), true);
        std::vector<PixelBGRA> after;
        {
            CBitmapPixelAccess a(bm.get(), false);
            ASSERT_TRUE(a.SetCacheSize(100, 0));
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x) after.push_back(a.GetPixel(x, y));
        }
        if (!done) {
            // However late the cancel comes, the pixels must be unchanged, although this run was
            // asked to retain the processed image.
            EXPECT_EQ(before, after) << cancelAt;
        } else {
            EXPECT_NE(before, after) << "the processed image is retained";
        }
        // A cancelled run may have left fewer steps than a finished one, so the number to undo is
        // taken from the list.
        UndoAll(doc->GetUndoList().GetCount() - steps);
        EXPECT_TRUE(Objects().empty()) << cancelAt;
        EXPECT_EQ(layers, doc->m_LayerList.size()) << cancelAt;
        if (cancelAt == 100000) {
            EXPECT_TRUE(done);
        }
    }
}
