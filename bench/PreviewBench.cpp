// The image preview painting a 16 MP image into 800 x 600, fitted and at
// 1:1, beside QPainter::drawImage of the same picture scaled into an image
// of that size (goal: within 1.5x); the map preview's first render of
// 100,000 polylines beside the display list drawn into an image of the same
// size (goal: within 1.1x), and its repaint without a change of view beside
// one drawImage of its picture (goal: within 1.5x); and the grey-scale
// conversion of 16 MP beside OpenCV's single-threaded cvtColor (goal:
// within 2x).
#include "GuiBenchMain.h"

#include "doc/PlotixDoc.h"
#include "objects/DrawPolyline.h"
#include "objects/GraphicsPX.h"
#include "objects/LineAttr.h"
#include "view/DlgBitmapCtrl.h"
#include "view/DlgMapCtrl.h"
#include "view/ScopedGuards.h"

#include <mfcwnd/Gdi.h>
#include <plvc/LibraryState.h>

#include <mfcwnd/CWnd.h>
#include <rasterlib2/Bitmap.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Every bitmap and image built for the image benches has this side, 4000 x 4000 = 16,000,000
// pixels. The literal rectangles in the two QPainter benches are worked out from it, so a new side
// means new figures there too.
constexpr int kSide = 4000;  // 16 MP

// The pattern matches the one MakeQImage paints, so the preview and QPainter scale the same
// picture. The casts keep the low 8 bits: x = 300, y = 5 gives blue 44, green 5 and red 41.
std::unique_ptr<pxm::GCachedBitmap> MakeBitmap(bool reductions)
{
    auto bm = std::make_unique<pxm::GCachedBitmap>();
    // the pixel format of the QImage beside it: blue, green, red, unused
    bm->Create(kSide, kSide, pxm::CF_BGRX32);
    for (int y = 0; y < kSide; ++y) {
        BYTE* row = bm->GetRow(y);
        for (int x = 0; x < kSide; ++x) {
            row[4 * x] = static_cast<BYTE>(x);
            row[4 * x + 1] = static_cast<BYTE>(y);
            row[4 * x + 2] = static_cast<BYTE>(x ^ y);
            row[4 * x + 3] = 0;
        }
    }
    // This has to follow the fill loops; any earlier and it would run on a bitmap without its
    // pattern.
    if (reductions) bm->CommitAll(nullptr);
    return bm;
}

// qRgb keeps the low 8 bits of each channel, so the unmasked x ^ y comes out as the same red byte
// as in MakeBitmap.
QImage MakeQImage()
{
    QImage image(kSide, kSide, QImage::Format_RGB32);
    for (int y = 0; y < kSide; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kSide; ++x) row[x] = qRgb(x ^ y, y & 255, x & 255);
    }
    return image;
}

struct Preview {
    // The bitmap is built in the initialiser list, before the body runs, so the pointer passed to
    // SetBitmap is valid. Preview keeps the ownership.
    Preview() : bitmap(MakeBitmap(true))
    {
        owner.CreateEx(0, nullptr, u"Bench", WS_OVERLAPPED, 0, 0, 840, 640, nullptr, nullptr);
        // The owner window must exist first, as it is the parent here. The 800 x 600 client size
        // equals that of the target images in the benches.
        ctrl.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 800, 600), &owner, 1326);
        ctrl.SetBitmap(bitmap.get());
        ctrl.ResetView(true);
    }
    CWnd owner;
    CDlgBitmapCtrl ctrl;
    std::unique_ptr<pxm::GCachedBitmap> bitmap;
};

// Built at the first call, so no window is created before main, and the benches call it ahead of
// their loops, which keeps the set-up out of the timing. The zoom is shared state: a bench that
// changes it must put it back.
Preview& SharedPreview()
{
    static Preview p;
    return p;
}

void BM_PreviewFitted(benchmark::State& state)
{
    Preview& p = SharedPreview();
    // Sets the zoom itself and doesn't rely on what another bench left behind.
    p.ctrl.ZoomToFit();
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        p.ctrl.RenderImage(target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_PreviewFitted)->Unit(benchmark::kMillisecond);

void BM_PreviewOneToOne(benchmark::State& state)
{
    Preview& p = SharedPreview();
    // one image pixel per device pixel at the image's centre
    const double pixelsPerImagePixel = 1.0;
    // Device pixels per image pixel at the zoom found on entry. If the 4000 pixels span 540 on
    // screen, this is 540 / 4000 = 0.135, and the fitted zoom is then multiplied by 1 / 0.135,
    // about 7.4. The result is 1:1 only if the view is already fitted on entry.
    const double fitted = std::fabs(p.ctrl.GetImageRect().Width()) * p.ctrl.GetPixelScaleX() / kSide;
    p.ctrl.ZoomToFit();
    p.ctrl.ZoomAt(CPoint(5000000, p.ctrl.GetLogicalSize().cy / 2), p.ctrl.GetZoom() * pixelsPerImagePixel / fitted);
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        p.ctrl.RenderImage(target);
        benchmark::DoNotOptimize(target.bits());
    }
    // Leaves the shared control fitted, which the scale measured at the top of this bench depends
    // on when it is called again.
    p.ctrl.ZoomToFit();
}
BENCHMARK(BM_PreviewOneToOne)->Unit(benchmark::kMillisecond);

void BM_QPainterScaledFitted(benchmark::State& state)
{
    // Static, because the library may call a bench function several times while it settles the
    // iteration count; the 64 MB source is then painted only once.
    static const QImage source = MakeQImage();
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::darkGray);
        QPainter painter(&target);
        // The square picture is centred in the target: (800 - 540) / 2 = 130 and (600 - 540) / 2 =
        // 30. No render hint is set, so Qt scales without smoothing.
        painter.drawImage(QRectF(130, 30, 540, 540), source);
        painter.end();
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_QPainterScaledFitted)->Unit(benchmark::kMillisecond);

void BM_QPainterOneToOne(benchmark::State& state)
{
    static const QImage source = MakeQImage();
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::darkGray);
        QPainter painter(&target);
        // Source and target rectangles are the same size, so nothing is scaled. The source starts
        // at (4000 - 800) / 2 = 1600 and (4000 - 600) / 2 = 1700, the middle of the picture.
        painter.drawImage(QRectF(0, 0, 800, 600), source, QRectF(1600, 1700, 800, 600));
        painter.end();
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_QPainterOneToOne)->Unit(benchmark::kMillisecond);

void BM_GrayscaleBitmap(benchmark::State& state)
{
    auto source = std::make_unique<pxm::GCachedBitmap>();
    source->Create(kSide, kSide, pxm::CF_RGB24);
    for (int y = 0; y < kSide; ++y)
        for (int i = 0; i < 3 * kSide; ++i) source->GetRow(y)[i] = static_cast<BYTE>(i * 31 + y);
    for (auto _ : state) {
        // ConvertToGray works in place, so each pass needs a fresh colour copy, made while the
        // clock is stopped.
        state.PauseTiming();
        pxm::GCachedBitmap work;
        work.Create(*source, nullptr);
        state.ResumeTiming();
        work.ConvertToGray(nullptr);
        benchmark::DoNotOptimize(work.GetRow(0));
    }
}
BENCHMARK(BM_GrayscaleBitmap)->Unit(benchmark::kMillisecond);

void BM_GrayscaleOpenCv(benchmark::State& state)
{
    // A process-wide setting that keeps cvtColor on one thread.
    cv::setNumThreads(1);
    cv::Mat source(kSide, kSide, CV_8UC3);
    cv::randu(source, 0, 255);
    // The first cvtColor allocates this; later passes reuse it, since size and type stay the same.
    cv::Mat grey;
    for (auto _ : state) {
        cv::cvtColor(source, grey, cv::COLOR_BGR2GRAY);
        benchmark::DoNotOptimize(grey.data);
    }
}
BENCHMARK(BM_GrayscaleOpenCv)->Unit(benchmark::kMillisecond);

// ---- the map preview

struct MapScene {
    MapScene()
    {
        doc.EnsureLayer();
        doc.m_PageRect = CRect(0, 0, 20000000, 20000000);
        // The fixed seed gives the same polylines on each run, so timings can be compared.
        std::mt19937 random(7);
        std::uniform_real_distribution<double> at(0, 20000000), step(-200000, 200000);
        std::vector<DPoint2> pts(10);
        for (int i = 0; i < 100000; ++i) {
            pts[0] = DPoint2(at(random), at(random));
            // A random walk with steps of up to 200000 per axis, 1% of the page side. Nothing
            // clips it, so a line starting near an edge can leave the page.
            for (std::size_t k = 1; k < pts.size(); ++k) pts[k] = DPoint2(pts[k - 1].x + step(random), pts[k - 1].y + step(random));
            doc.m_DispList.AddTail(CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), 10, CLineAttr(), 1));
        }
        owner.CreateEx(0, nullptr, u"Bench", WS_OVERLAPPED, 0, 0, 840, 640, nullptr, nullptr);
        map = std::make_unique<CDlgMapCtrl>();
        map->Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 800, 600), &owner, 1400);
        map->ResetView(true);
    }
    // Declared first and so destroyed last, after the control and its owner window.
    CPlotixDoc doc;
    CWnd owner;
    std::unique_ptr<CDlgMapCtrl> map;
};

MapScene& SharedMap()
{
    static MapScene scene;
    return scene;
}

void BM_MapPreviewFirstRender(benchmark::State& state)
{
    MapScene& scene = SharedMap();
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        scene.map->RenderMap(target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_MapPreviewFirstRender)->Unit(benchmark::kMillisecond);

void BM_DisplayListDraw(benchmark::State& state)
{
    MapScene& scene = SharedMap();
    // Scale and origin are read from the preview, so the bare drawing shows the same view. At a
    // scale of 0.00003, for instance, the 20000000 page side covers 600 pixels and a 200000 step
    // covers 6.
    const double s = scene.map->GetFitScale() * scene.map->GetZoom();
    const CPoint origin = scene.map->GetOrigin();
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::white);
        QPainter painter(&target);
        CPainterDC dc(&painter);
        GraphicsPX g(&dc);
        // Needs g for its resolution, so it comes after g is built, and it must be set before the
        // list is drawn.
        plvc::SetDrawingScale(shr::Vec2d(s, g.GetXDPI()), shr::Vec2d(origin.x, origin.y), 0.0, false);
        shr::Mat3d m;
        m.Scale(shr::Vec2d(s, s), 1);
        m.Translate(shr::Vec2d(origin.x, origin.y), 1);
        // The scoped guards are declared after g, so they are undone while g, its DC and the
        // painter still exist.
        ScopedPushTransform transform(g, m, 1);
        // the preview's drawing modes: smoothed lines, smooth images
        ScopedInterpolationMode interpolation(g, 1);
        ScopedSmoothMode smooth(g, 1);
        scene.doc.m_DispList.Draw(g, nullptr, false, false);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_DisplayListDraw)->Unit(benchmark::kMillisecond);

void BM_MapPreviewRepaint(benchmark::State& state)
{
    MapScene& scene = SharedMap();
    // Called for its effect: the picture is fetched before the loop, so that the passes time the
    // repaint and not a render.
    scene.map->GetPicture();
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        CPainterDC dc(&painter);
        DRAWITEMSTRUCT item{};
        item.hDC = dc.GetSafeHdc();
        item.rcItem = RECT{0, 0, 800, 600};
        scene.map->DrawItem(&item);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_MapPreviewRepaint)->Unit(benchmark::kMillisecond);

void BM_DrawImageOfPicture(benchmark::State& state)
{
    // Comes from the same shared map as the repaint bench, so both put the same picture on the
    // target.
    const QImage picture = SharedMap().map->GetPicture();
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(0, 0, picture);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(BM_DrawImageOfPicture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::RunWithApplication<QApplication>(argc, argv); }
