// Loading a CSV of 1,000,000 cells (100,000 rows by 10 columns of numbers
// and short texts) into a worksheet document, beside a plain read of the
// file into memory (the floor) and GDAL's CSV driver reading every field of
// the same file. The document should be no slower than GDAL's driver.
#include "WorksheetBenchSupport.h"

#include "worksheet/WksDoc.h"
#include "worksheet/WksLib.h"

#include <gdal.h>
#include <ogr_api.h>

#include <benchmark/benchmark.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 10;

// The base class is built first, so its folder exists when the CSV is written there; its
// destructor removes the folder and the CSV with it.
struct Fixture : benchsupport::WorksheetLayer {
    Fixture() : WorksheetLayer("plotix-wks-bench")
    {
        path = (folder / "cells.csv").string();
        std::ofstream out(path, std::ios::binary);
        for (int c = 0; c < kColumns; ++c) out << (c ? "," : "") << "col" << c;
        out << "\n";
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                if (c) out << ',';
                // Columns 2, 5 and 8 hold texts, the others numbers. Row 998 has "pt1" in column
                // 2. The stream writes six significant digits, so 1000.375 in row 1, column 1 goes
                // out as 1000.38.
                if (c % 3 == 2) out << "pt" << r % 997;
                else out << r * 0.25 + c * 1000.125;
            }
            out << "\n";
        }
        // Closing flushes the buffered tail, so the readers and file_size see the whole file.
        out.close();
        Start();
        GDALAllRegister();
    }
    std::string path;
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// Called after the timed loop, when the iteration count is final. kIsRate divides by the elapsed
// time: 10 iterations in 2 seconds show as 5,000,000 cells a second. The header line counts in the
// bytes but not in the cells.
void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(std::filesystem::file_size(Data().path)));
    state.counters["cells"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * kColumns, benchmark::Counter::kIsRate);
}

void BM_PlainRead(benchmark::State& state)
{
    for (auto _ : state) {
        std::ifstream in(Data().path, std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration. The
        // stream-buffer iterators copy every byte, white space included.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(bytes.data());
    }
    SetBytes(state);
}

void BM_GdalCsvDriver(benchmark::State& state)
{
    for (auto _ : state) {
        const char* drivers[] = {"CSV", nullptr};
        GDALDatasetH ds = GDALOpenEx(Data().path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr);
        OGRLayerH layer = GDALDatasetGetLayer(ds, 0);
        std::size_t total = 0;
        OGRFeatureH feature;
        // The caller owns each feature and must destroy it. Summing the string lengths makes the
        // driver hand over every field as text, and the strings belong to the feature, so they are
        // used before it goes.
        while ((feature = OGR_L_GetNextFeature(layer)) != nullptr) {
            for (int i = 0; i < OGR_F_GetFieldCount(feature); ++i) total += std::strlen(OGR_F_GetFieldAsString(feature, i));
            OGR_F_Destroy(feature);
        }
        GDALClose(ds);
        benchmark::DoNotOptimize(total);
    }
    SetBytes(state);
}

void BM_WorksheetDocument(benchmark::State& state)
{
    // The fixture starts the worksheet layer, which a document needs from
    // its construction on.
    const std::string& path = Data().path;
    for (auto _ : state) {
        wkslib2::CWksDoc doc;
        if (!doc.OpenDataFile(shr::GString(path.c_str()), shr::GString(), 4, nullptr)) state.SkipWithError("load failed");
        // The header takes the first line, so the zero-based row kRows is the last one of the
        // file.
        benchmark::DoNotOptimize(doc.GetCellType(kRows, kColumns - 1));
    }
    SetBytes(state);
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GdalCsvDriver)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorksheetDocument)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform when the application object is made, so this must come first; the run
    // then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
