// Save and open of a project with 1,000,000 vertices in 10,000 polylines,
// beside a plain sequential write and read of the same number of bytes to
// the same folder. Each reports bytes per second; the project file should
// reach at least half of the plain rate. A process that opens the project
// and ends is timed beside cat of the file, and beside a process of GDAL's
// that reads the same lines from a GeoPackage; each program is also timed
// starting and ending without opening anything, so that the open's own cost
// is the difference: (BM_ProcessOpen - BM_ProcessStart) / BM_Cat, against
// (BM_GdalProcessOpen - BM_GdalProcessStart) / BM_Cat. The open's fair floor
// is BM_ReadAndTouch: the file read as cat reads it, and as much fresh memory
// first touched as the drawing holds once open (32 bytes per vertex: its
// logical and real points); the open's own cost should stay within 1.5x of it.
#include "ProcessMeasure.h"
#include "ProjectBenchSupport.h"

#include "objects/DrawPolyline.h"

#include <commonlib/Memory.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int kLines = 10000;
constexpr int kVerticesPerLine = 100;

std::string BenchTool(const char* name)
{
    return (std::filesystem::canonical("/proc/self/exe").parent_path() / name).string();
}

struct Fixture : benchsupport::SavedProject {
    Fixture() : SavedProject("plotix-bench")
    {
        std::vector<DPoint2> logical(kVerticesPerLine), real(kVerticesPerLine);
        for (int l = 0; l < kLines; ++l) {
            for (int i = 0; i < kVerticesPerLine; ++i) {
                logical[i] = DPoint2(10e6 + l * 1000.0 + i, 10e6 + i * 997.0);
                real[i] = doc->m_LogToWorld.Transform(logical[i]);
            }
            doc->m_DispList.AddTail(
                CDrawPolyline::CDrawPolylineFromArrays(logical.data(), real.data(), kVerticesPerLine, CLineAttr(), 1));
        }
        Save("big.pjt");
        WriteGeoPackage();
    }

    // The same lines, in the project's page coordinates, as a GeoPackage,
    // made by the tool that reads it, so that GDAL's work leaves nothing in
    // this process's heap to slow the project's open.
    void WriteGeoPackage()
    {
        gpkgPath = (folder / "big.gpkg").string();
        if (!bench_measure::RunQuiet({BenchTool("gpkg_read_tool"), "--write", gpkgPath, std::to_string(kLines),
                                      std::to_string(kVerticesPerLine)}))
            gpkgPath.clear();
    }

    std::string gpkgPath;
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
    benchsupport::OpenProject(state, f.path, f.bytes);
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
    benchsupport::PlainRead(state, f.path, f.bytes);
}

// Runs a tool once per iteration, with the file or with no argument.
void RunTool(benchmark::State& state, const char* name, const std::string& file, std::uintmax_t bytes)
{
    std::vector<std::string> arguments{BenchTool(name)};
    if (!file.empty()) arguments.push_back(file);
    for (auto _ : state)
        if (!bench_measure::RunQuiet(arguments)) state.SkipWithError("the tool failed");
    if (!file.empty()) state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// The whole process: a program that opens the project and ends, beside
// cat of the same file.
void BM_ProcessOpen(benchmark::State& state)
{
    Fixture& f = Shared();
    RunTool(state, "project_open_tool", f.path, f.bytes);
}

// The same program started with the same services, ending without opening
// anything: mostly the system loader binding the outside libraries.
void BM_ProcessStart(benchmark::State& state)
{
    Shared();
    RunTool(state, "project_open_tool", "", 0);
}

// GDAL reading the same lines from a GeoPackage in a process of its own.
void BM_GdalProcessOpen(benchmark::State& state)
{
    Fixture& f = Shared();
    if (f.gpkgPath.empty() || !std::filesystem::exists(f.gpkgPath)) {
        state.SkipWithError("the GeoPackage could not be written");
        return;
    }
    RunTool(state, "gpkg_read_tool", f.gpkgPath, std::filesystem::file_size(f.gpkgPath));
}

void BM_GdalProcessStart(benchmark::State& state)
{
    Shared();
    RunTool(state, "gpkg_read_tool", "", 0);
}

void BM_Cat(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        if (!bench_measure::RunQuiet({"cat", f.path})) state.SkipWithError("cat failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

// The least an open of the drawing can cost: the file read in 128 KB blocks,
// as cat reads it, and the fresh memory that the vertices' two point arrays
// take (32 bytes per vertex) touched for the first time, every 4 KB.
void ReadAndTouch(benchmark::State& state, bool hugePages)
{
    Fixture& f = Shared();
    constexpr std::size_t kPointBytes = std::size_t{32} * kLines * kVerticesPerLine;
    const long page = ::sysconf(_SC_PAGESIZE);
    std::vector<char> block(128 << 10);
    for (auto _ : state) {
        const int fd = ::open(f.path.c_str(), O_RDONLY);
        if (fd < 0) {
            state.SkipWithError("the project cannot be read");
            return;
        }
        std::uintmax_t read = 0;
        for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;) read += static_cast<std::uintmax_t>(n);
        ::close(fd);
        void* points = hugePages
                           ? shr::AllocateLarge(kPointBytes)
                           : ::mmap(nullptr, kPointBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (points == MAP_FAILED) {
            state.SkipWithError("no memory for the points");
            return;
        }
        auto* bytes = static_cast<volatile char*>(points);
        for (std::size_t at = 0; at < kPointBytes; at += static_cast<std::size_t>(page)) bytes[at] = 1;
        if (hugePages) shr::FreeLarge(points, kPointBytes);
        else ::munmap(points, kPointBytes);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_ReadAndTouch(benchmark::State& state) { ReadAndTouch(state, false); }

// The same with the points' memory in huge pages where the system offers
// them, as the program's heap gives it: what the floor would be for an
// open that the page faults no longer dominate.
void BM_ReadAndTouchHugePages(benchmark::State& state) { ReadAndTouch(state, true); }

}  // namespace

BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProjectOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessStart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GdalProcessOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GdalProcessStart)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndTouch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndTouchHugePages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
