// The image preview painting a 16 MP image into 800 x 600, fitted and at
// 1:1, beside QPainter::drawImage of the same picture scaled into an image
// of that size; and the grey-scale conversion of 16 MP beside OpenCV's
// single-threaded cvtColor.
#include "GuiBenchMain.h"

#include "view/DlgBitmapCtrl.h"

#include <mfcwnd/CWnd.h>
#include <rasterlib2/Bitmap.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>

namespace {

constexpr int kSide = 4000;  // 16 MP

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
    if (reductions) bm->CommitAll(nullptr);
    return bm;
}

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
    Preview() : bitmap(MakeBitmap(true))
    {
        owner.CreateEx(0, nullptr, u"Bench", WS_OVERLAPPED, 0, 0, 840, 640, nullptr, nullptr);
        ctrl.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 800, 600), &owner, 1326);
        ctrl.SetBitmap(bitmap.get());
        ctrl.ResetView(true);
    }
    CWnd owner;
    CDlgBitmapCtrl ctrl;
    std::unique_ptr<pxm::GCachedBitmap> bitmap;
};

Preview& SharedPreview()
{
    static Preview p;
    return p;
}

void BM_PreviewFitted(benchmark::State& state)
{
    Preview& p = SharedPreview();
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
    const double fitted = std::fabs(p.ctrl.GetImageRect().Width()) * p.ctrl.GetPixelScaleX() / kSide;
    p.ctrl.ZoomToFit();
    p.ctrl.ZoomAt(CPoint(5000000, p.ctrl.GetLogicalSize().cy / 2), p.ctrl.GetZoom() * pixelsPerImagePixel / fitted);
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        p.ctrl.RenderImage(target);
        benchmark::DoNotOptimize(target.bits());
    }
    p.ctrl.ZoomToFit();
}
BENCHMARK(BM_PreviewOneToOne)->Unit(benchmark::kMillisecond);

void BM_QPainterScaledFitted(benchmark::State& state)
{
    static const QImage source = MakeQImage();
    QImage target(800, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::darkGray);
        QPainter painter(&target);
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
    cv::setNumThreads(1);
    cv::Mat source(kSide, kSide, CV_8UC3);
    cv::randu(source, 0, 255);
    cv::Mat grey;
    for (auto _ : state) {
        cv::cvtColor(source, grey, cv::COLOR_BGR2GRAY);
        benchmark::DoNotOptimize(grey.data);
    }
}
BENCHMARK(BM_GrayscaleOpenCv)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::RunWithApplication<QApplication>(argc, argv); }
