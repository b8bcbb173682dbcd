// Save and open of a project with 1,000,000 vertices in 10,000 polylines,
// beside a plain sequential write and read of the same number of bytes to
// the same folder. Each reports bytes per second; the project file should
// reach at least half of the plain rate.
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectFile.h"
#include "doc/ProjectLimits.h"

#include "objects/AttrServices.h"
#include "objects/DrawPolyline.h"

#include <commonlib/Exception.h>
#include <plotix_err/ErrorReporter.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kLines = 10000;
constexpr int kVerticesPerLine = 100;

struct DocServices : plotix::IAttrServices {
    int GetCurrentFileVersion() const override
    {
        CPlotixDoc* doc = CPlotixDoc::GetCurrent();
        return doc ? doc->GetFileVersion() : plotix::kCurrentFileVersion;
    }
};

struct Fixture {
    Fixture()
    {
        plotix_err::CErrorReporter::Instance();
        plotix::SetAttrServices(&services);
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        ResetProject(*doc);
        std::vector<DPoint2> logical(kVerticesPerLine), real(kVerticesPerLine);
        for (int l = 0; l < kLines; ++l) {
            for (int i = 0; i < kVerticesPerLine; ++i) {
                logical[i] = DPoint2(10e6 + l * 1000.0 + i, 10e6 + i * 997.0);
                real[i] = doc->m_LogToWorld.Transform(logical[i]);
            }
            doc->m_DispList.AddTail(
                CDrawPolyline::CDrawPolylineFromArrays(logical.data(), real.data(), kVerticesPerLine, CLineAttr(), 1));
        }
        folder = std::filesystem::temp_directory_path() / ("plotix-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = (folder / "big.pjt").string();
        projectfile::Save(*doc, CString::FromUtf8(path));
        bytes = std::filesystem::file_size(path);
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    DocServices services;
    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    std::filesystem::path folder;
    std::string path;
    std::uintmax_t bytes = 0;
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

void BM_ProjectSave(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(projectfile::Save(*f.doc, CString::FromUtf8(f.path)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_ProjectOpen(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        auto doc = std::make_unique<CPlotixDoc>();
        if (!projectfile::Open(*doc, CString::FromUtf8(f.path))) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(doc->m_DispList.GetCount());
        // closing the project is not part of opening it
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

// The same number of bytes written to a new file, flushed to the disk, and
// renamed, as the project save does.
void BM_PlainWrite(benchmark::State& state)
{
    Fixture& f = Shared();
    const std::vector<char> data(f.bytes, 'x');
    const std::string plain = (f.folder / "plain.bin").string();
    const std::string temp = plain + ".tmp";
    for (auto _ : state) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, data.data(), data.size()));
        ::fsync(fd);
        ::close(fd);
        std::rename(temp.c_str(), plain.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_PlainRead(benchmark::State& state)
{
    Fixture& f = Shared();
    std::vector<char> data(f.bytes);
    for (auto _ : state) {
        std::ifstream in(f.path, std::ios::binary);
        in.read(data.data(), static_cast<std::streamsize>(data.size()));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

}  // namespace

BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
