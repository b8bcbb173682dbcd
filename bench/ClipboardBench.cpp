// The clipboard's native data of a selection of 1,000,000 vertices (1,000
// polylines of 1,000 vertices) beside writing the same objects to an archive
// in memory; the native data should reach at least 80 % of that rate.
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "view/CopyPlotix.h"

#include "objects/AttrServices.h"
#include "objects/DrawPolyline.h"

#include <mfc/CArchive.h>
#include <mfc/CFile.h>
#include <plotix_err/ErrorReporter.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kLines = 1000;
constexpr int kVerticesPerLine = 1000;

struct Fixture {
    Fixture()
    {
        plotix_err::CErrorReporter::Instance();
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        std::vector<DPoint2> pts(kVerticesPerLine);
        for (int l = 0; l < kLines; ++l) {
            for (int i = 0; i < kVerticesPerLine; ++i) pts[i] = DPoint2(l * 1000.0 + i, i * 997.0);
            CDrawPolyline* line =
                CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), kVerticesPerLine, CLineAttr(), 1);
            doc->m_DispList.AddTail(line);
            line->Select(false);
        }
        // The size of the native data is measured once and used as the byte count of both
        // benchmarks. Their rates therefore differ just as their times do, whatever the length of
        // the plain archive.
        bytes = CCopyPlotix::WriteNativeData(doc->m_DispList).size();
    }
    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    std::size_t bytes = 0;
};

Fixture& Shared()
{
    // Shared by both benchmarks and built on first use, ahead of either timed loop.
    static Fixture f;
    return f;
}

void BM_ClipboardNativeData(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(CCopyPlotix::WriteNativeData(f.doc->m_DispList).data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

void BM_ArchiveWriteOfTheObjects(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        CMemFile file;
        {
            // The archive buffers its output, so it is closed and destroyed before the memory file
            // gives up its bytes; detaching earlier could miss the tail.
            CArchive ar(&file, CArchive::store);
            for (POSITION pos = f.doc->m_DispList.GetHeadPosition(); pos;) ar.WriteObject(f.doc->m_DispList.GetNext(pos));
            ar.Close();
        }
        benchmark::DoNotOptimize(file.Detach().data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.bytes));
}

}  // namespace

// Real time makes the byte rates refer to elapsed time rather than to the CPU time of the main
// thread.
BENCHMARK(BM_ClipboardNativeData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ArchiveWriteOfTheObjects)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
