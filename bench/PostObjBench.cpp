// Posted data with 1,000,000 points and values: opening the project beside
// a plain read of its bytes (the open should reach at least half of the
// plain rate), and handing the values to gridding beside std::from_chars on
// the same texts (within twice its time).
#include "ProjectBenchSupport.h"

#include "objects/DrawPostObj.h"
#include "objects/Services.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPoints = 1000000;

// Counts the rows instead of keeping them.
struct CountingRows : IXYZData {
    void AppendObject(const CDrawObject&, int, int, bool) override {}
    void AppendDatum(double, double, double z) override
    {
        ++rows;
        sum += z;
    }
    long rows = 0;
    double sum = 0;
};

struct Fixture : benchsupport::SavedProject {
    Fixture() : SavedProject("plotix-post-bench")
    {
        CArray<DPoint2> pts;
        CStringArray values;
        pts.vec().reserve(kPoints);
        values.vec().reserve(kPoints);
        for (int i = 0; i < kPoints; ++i) {
            pts.vec().emplace_back(10e6 + (i % 1000) * 1000.0, 10e6 + (i / 1000) * 1000.0);
            texts.push_back(std::to_string(i % 5000) + "." + std::to_string(i % 997));
            values.vec().push_back(CString::FromUtf8(texts.back().c_str()));
        }
        post = new CDrawPostObj(pts, CMarkerAttr(), 1, values);
        doc->LogicalToWorld(post->GetRealPoints(), kPoints);
        doc->m_DispList.AddTail(post);
        Save("posted.pjt");
    }

    CDrawPostObj* post = nullptr;
    std::vector<std::string> texts;
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

void BM_PostProjectOpen(benchmark::State& state)
{
    Fixture& f = Shared();
    benchsupport::OpenProject(state, f.path, f.bytes);
}

void BM_PostPlainRead(benchmark::State& state)
{
    Fixture& f = Shared();
    benchsupport::PlainRead(state, f.path, f.bytes);
}

void BM_AppendXYZData(benchmark::State& state)
{
    Fixture& f = Shared();
    objsvc::SetDocument(f.doc.get());  // the opens above replaced it
    for (auto _ : state) {
        CountingRows rows;
        f.post->AppendXYZData(rows, 0, CALIB_METER);
        if (rows.rows != kPoints) state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(rows.sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}

void BM_FromChars(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        double sum = 0;
        for (const std::string& t : f.texts) {
            double v = 0;
            std::from_chars(t.data(), t.data() + t.size(), v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kPoints));
}

}  // namespace

BENCHMARK(BM_PostProjectOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PostPlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppendXYZData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FromChars)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
