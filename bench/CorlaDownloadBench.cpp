// Corla downloading a 4096 x 4096 mosaic (64 pieces of 512 x 512) of the
// loopback MapServer's grey layer in spherical Mercator into its tiled
// GeoTIFF, beside gdal_translate fetching the same box at the same size
// through GDAL's WMS driver from the same server, in the same run. The
// server holds each picture 100 ms, as a distant one takes to answer.
// Corla asks for its pieces one after another. Goal: Corla's whole time,
// its waits for each piece's tiles included, within 2x of gdal_translate's.
#include "Download.h"
#include "PreviewPageHarness.h"

#include <vtexchange/BitmapFile.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebView>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using corla_test::LoopbackWms;

constexpr int kSide = 4096;
// At 1000 m per pixel, 4096 pixels span 4,096,000 m, so kHalf is 2,048,000 m and the box runs from
// -2,048,000 to 2,048,000 on both axes.
constexpr double kMetresPerPixel = 1000;
constexpr double kScale = kMetresPerPixel * 39.37 * 72;  // the page's inches per metre and dots per inch
constexpr double kHalf = kSide * kMetresPerPixel / 2;

QString Url() { return LoopbackWms::Shared().MapServerUrl("merc"); }

void CorlaDownload(benchmark::State& state)
{
    if (!LoopbackWms::Shared().Error().isEmpty()) {
        state.SkipWithError(LoopbackWms::Shared().Error().toStdString().c_str());
        return;
    }
    corla_test::PreviewPageHarness::SetUpPages();
    QTemporaryDir folder;
    for (auto _ : state) {
        // Loading the page, reading the capabilities and waiting for the preview are set-up, so
        // the clock stands still until the writer is ready.
        state.PauseTiming();
        corla_test::PreviewPageHarness harness;
        QWebView view;
        // Each step runs only if the one before it succeeded; a failed load also skips the wait of
        // up to 60 s below.
        bool ready = harness.LoadPage() && harness.RequestCaps(Url());
        view.setPage(harness.page.get());
        harness.ShowLayer(Url(), "grey");
        ready = ready && corla_test::WaitFor([&] { return harness.Stopped(); }, 60000);
        emit harness.dialog->SetBounds(QVariantMap{{"west", -kHalf}, {"south", -kHalf}, {"east", kHalf}, {"north", kHalf}},
                                       false);
        if (!ready || !harness.dialog->errors.empty()) {
            state.SkipWithError("the preview did not load");
            return;
        }
        // DownloadMap takes the unique_ptr itself, and the writer is used again after it returns
        // to georeference and close the file.
        auto bitmap = std::make_unique<vtio::BitmapFileWriter>();
        shr::GString error;
        state.ResumeTiming();
        // A second clock beside the benchmark's own, running from the creation of the file until
        // it is closed.
        const auto start = std::chrono::steady_clock::now();
        if (!bitmap->Create(shr::GString::FromUtf8(folder.filePath("corla.tif").toStdString()), kSide, kSide, error)) {
            state.SkipWithError(error.ToUtf8().c_str());
            return;
        }
        const QVariantMap mapInfo = corla::DownloadMap(&view, harness.page.get(), "Grey ramp", kScale, bitmap);
        corla::GeoreferenceDownload(*bitmap, harness.Run("getCurrentLayer();").toMap(), mapInfo);
        bitmap->Close(error);
        // 64 is (4096 / 512) squared, the number of pieces, so a run of 12.8 s gives 0.2 s per
        // piece. It has to follow kSide if that changes.
        state.counters["seconds_per_piece"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 64;
        state.PauseTiming();
        // The page belongs to the harness, so the view lets go of it while both still exist.
        view.setPage(nullptr);
        state.ResumeTiming();
    }
}

void GdalTranslate(benchmark::State& state)
{
    if (!LoopbackWms::Shared().Error().isEmpty()) {
        state.SkipWithError(LoopbackWms::Shared().Error().toStdString().c_str());
        return;
    }
    QTemporaryDir folder;
    // %2 is -kHalf and %3 is kHalf, each used twice: the upper left corner is (-kHalf, kHalf) and
    // the lower right (kHalf, -kHalf). Format 'f' with no decimals writes -2048000, where the
    // default could give an exponent. The address is escaped because a bare & would break the XML.
    const QString service = QStringLiteral(
        "<GDAL_WMS><Service name=\"WMS\"><Version>1.1.1</Version><ServerUrl>%1</ServerUrl><SRS>EPSG:3857</SRS>"
        "<ImageFormat>image/png</ImageFormat><Transparent>TRUE</Transparent><Layers>grey</Layers></Service>"
        "<DataWindow><UpperLeftX>%2</UpperLeftX><UpperLeftY>%3</UpperLeftY><LowerRightX>%3</LowerRightX>"
        "<LowerRightY>%2</LowerRightY><SizeX>%4</SizeX><SizeY>%4</SizeY></DataWindow>"
        "<BandsCount>4</BandsCount><BlockSizeX>512</BlockSizeX><BlockSizeY>512</BlockSizeY></GDAL_WMS>")
                                .arg(Url().toHtmlEscaped())
                                .arg(-kHalf, 0, 'f', 0)
                                .arg(kHalf, 0, 'f', 0)
                                .arg(kSide);
    QFile xml(folder.filePath("grey.xml"));
    if (!xml.open(QIODevice::WriteOnly) || xml.write(service.toUtf8()) < 0) {
        state.SkipWithError("cannot write the service description");
        return;
    }
    // Closing flushes the description to disk before gdal_translate opens it.
    xml.close();
    for (auto _ : state) {
        QProcess translate;
        translate.start("gdal_translate", {"-q", "-of", "GTiff", "-co", "TILED=YES", xml.fileName(),
                                           folder.filePath("gdal.tif")});
        // -1 waits without limit; the default of 30 s could cut off a slow download.
        if (!translate.waitForFinished(-1) || translate.exitCode() != 0) {
            state.SkipWithError(translate.readAllStandardError().toStdString().c_str());
            return;
        }
    }
}

// Real time is needed in both: Corla spends much of its time waiting for the server, and
// gdal_translate works in a child process whose CPU time is not this one's.
BENCHMARK(CorlaDownload)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(GdalTranslate)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    corla_test::EnsureGui();
    // Set before either benchmark runs, so both meet the same delay.
    if (LoopbackWms::Shared().Error().isEmpty()) LoopbackWms::Shared().DelayMaps(100);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
