// Loading a 4096 x 4096 RGB PNG as a fill pattern's picture, beside a plain
// GDALOpen and RasterIO of the same file (all three bands, pixel
// interleaved, into a new buffer, nothing else). PictureRead is the exchange library's read
// into the 32-bit pattern bitmap; PatternImport is the whole load behind
// the pattern picker's "&Load..." (filter list, match, progress dialog,
// read, the bitmap handed to the sink). Goal: the pattern import within
// 1.2 times the plain read.
#include <plvc/PictureImport.h>

#include <mfcwnd/WinApp.h>
#include <vtexchange/IoFilter.h>
#include <vtexchange/PictureImport.h>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <gdal_priv.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kSide = 4096;

struct Fixture {
    Fixture()
    {
        GDALAllRegister();
        folder = std::filesystem::temp_directory_path() / ("plotix-picture-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = (folder / "picture.png").string();
        std::unique_ptr<GDALDataset> mem(
            GetGDALDriverManager()->GetDriverByName("MEM")->Create("", kSide, kSide, 3, GDT_Byte, nullptr));
        std::vector<std::uint8_t> row(std::size_t(kSide) * 3);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                row[std::size_t(x) * 3] = static_cast<std::uint8_t>(x ^ y);
                row[std::size_t(x) * 3 + 1] = static_cast<std::uint8_t>((x * 7 + y * 3) >> 2);
                row[std::size_t(x) * 3 + 2] = static_cast<std::uint8_t>((x * y) >> 5);
            }
            if (mem->RasterIO(GF_Write, 0, y, kSide, 1, row.data(), kSide, 1, GDT_Byte, 3, nullptr, 3,
                              std::int64_t(kSide) * 3, 1, nullptr) != CE_None)
                std::abort();  // no picture to time
        }
        std::unique_ptr<GDALDataset> png(GetGDALDriverManager()->GetDriverByName("PNG")->CreateCopy(
            path.c_str(), mem.get(), FALSE, nullptr, nullptr, nullptr));
        filters.LoadImportFilter(u"ioPng", vtio::IoFilterList::LocateIniFile());
    }
    ~Fixture()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    std::string path;
    vtio::IoFilterList filters;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void PlainGdalRead(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        // a buffer of its own each time, as every import makes a new bitmap
        std::vector<std::uint8_t> pixels(std::size_t(kSide) * kSide * 3);
        std::unique_ptr<GDALDataset> ds(static_cast<GDALDataset*>(GDALOpen(f.path.c_str(), GA_ReadOnly)));
        if (!ds || ds->RasterIO(GF_Read, 0, 0, kSide, kSide, pixels.data(), kSide, kSide, GDT_Byte, 3, nullptr, 3,
                                std::int64_t(kSide) * 3, 1, nullptr) != CE_None) {
            state.SkipWithError("GDAL cannot read the picture");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kSide) * kSide);
}
BENCHMARK(PlainGdalRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void PictureRead(benchmark::State& state)
{
    Fixture& f = Shared();
    if (f.filters.empty()) {
        state.SkipWithError("no PNG filter in vtio.ini");
        return;
    }
    for (auto _ : state) {
        shr::CDib picture;
        shr::GString reason;
        if (!vtio::ReadPicture(shr::GString::FromUtf8(f.path), f.filters.front(), nullptr, picture, reason)) {
            state.SkipWithError("the picture was refused");
            return;
        }
        benchmark::DoNotOptimize(picture.GetBits());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kSide) * kSide);
}
BENCHMARK(PictureRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void PatternImport(benchmark::State& state)
{
    Fixture& f = Shared();
    const CString path = CString::FromUtf8(f.path);
    for (auto _ : state) {
        PlvComLib4::CImport import;
        if (!import.ImportPath(nullptr, 2, path) || import.m_Dib.GetWidth() != kSide) {
            state.SkipWithError("the import failed");
            return;
        }
        benchmark::DoNotOptimize(import.m_Dib.GetBits());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(kSide) * kSide);
}
BENCHMARK(PatternImport)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CWinApp program(u"Plotix");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
