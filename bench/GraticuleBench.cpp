// A graticule of 2,000 latitude and 2,000 longitude lines over UTM zone 33
// north (12 to 18 degrees east, the equator to 84 north), each line
// projected, with its ticks, labels and undo records, in one build; beside
// every polyline that the build makes (the lines and their ticks) as plain
// polylines with the same points added to a display list. Goal: the
// graticule under 10 times the plain lines and ticks.
#include "ProjectBenchSupport.h"

#include <plotix_test/Calibration.h>

#include "grid/Builders.h"

#include "calib/CalibrationObject.h"
#include "objects/DrawPolyline.h"

#include "GuiBenchMain.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kLinesPerAxis = 2000;

CGridGratOpts Options()
{
    CGridGratOpts o;
    o.m_XLinesOn = o.m_YLinesOn = 1;
    o.m_XStart = 12.0, o.m_XEnd = 18.0, o.m_XIncr = 6.0 / (kLinesPerAxis - 1);
    o.m_YStart = 0.0, o.m_YEnd = 84.0, o.m_YIncr = 84.0 / (kLinesPerAxis - 1);
    return o;
}

struct Fixture : benchsupport::SavedProject {
    Fixture() : SavedProject("plotix-graticule-bench")
    {
        CCalibrationObject& calib = doc->GetTabCalib();
        calib.GetProjCalib().SetGCSDef(plotix_test::Utm33());
        calib.m_UseCoordSys = 1;
        calib.m_CoordSysActive = 1;
        calib.SetCalibUnits(CALIB_METER);
    }
    void Clear()
    {
        while (!doc->GetUndoList().IsEmpty()) delete doc->GetUndoList().RemoveHead();
        doc->m_DispList.RemoveAll();
        doc->m_LayerList.resize(1);
    }
};

void BM_GraticuleBuild(benchmark::State& state)
{
    Fixture f;
    const CGridGratOpts opts = Options();
    // One build before the timed ones, as the anchor's fixture makes, so
    // that both start from a heap that has held the graticule once.
    plotix_grid::BuildGraticule(*f.doc, opts);
    f.Clear();
    for (auto _ : state) {
        benchmark::DoNotOptimize(plotix_grid::BuildGraticule(*f.doc, opts));
        state.PauseTiming();
        state.counters["objects"] = f.doc->m_DispList.GetCount();
        f.Clear();
        state.ResumeTiming();
    }
}

// Every polyline the build puts in the display list, already projected,
// as a plain polyline with the same points: the lines alone, or the lines
// with their ticks.
void AddPlainPolylines(benchmark::State& state, bool withTicks)
{
    Fixture f;
    plotix_grid::BuildGraticule(*f.doc, Options());
    std::vector<std::vector<DPoint2>> logical, world;
    for (POSITION pos = f.doc->m_DispList.GetHeadPosition(); pos;) {
        const CDrawObject* obj = f.doc->m_DispList.GetNext(pos);
        if (obj->GetPointCount() <= 2 && !withTicks) continue;
        logical.emplace_back(obj->GetLogicalPoints(), obj->GetLogicalPoints() + obj->GetPointCount());
        world.emplace_back(obj->GetRealPoints(), obj->GetRealPoints() + obj->GetPointCount());
    }
    f.Clear();
    for (auto _ : state) {
        CDisplayList list;
        for (std::size_t i = 0; i < logical.size(); ++i)
            list.AddTail(CDrawPolyline::CDrawPolylineFromArrays(logical[i].data(), world[i].data(),
                                                                static_cast<int>(logical[i].size()), CLineAttr(), 1));
        benchmark::DoNotOptimize(list.GetCount());
        state.PauseTiming();
        state.counters["objects"] = list.GetCount();
        list.RemoveAll();
        state.ResumeTiming();
    }
}

// For comparison: the 4,000 lines alone.
void BM_PlainPolylines(benchmark::State& state) { AddPlainPolylines(state, false); }

// The anchor: the lines and the 8,000 ticks, every polyline the graticule
// adds.
void BM_PlainPolylinesAndTicks(benchmark::State& state) { AddPlainPolylines(state, true); }

}  // namespace

BENCHMARK(BM_GraticuleBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPolylines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainPolylinesAndTicks)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return benchsupport::RunWithGuiApplication(argc, argv); }
