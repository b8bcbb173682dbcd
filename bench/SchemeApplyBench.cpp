// Formatting a layer of 100,000 polylines by a keyword scheme of 1,000
// keywords (CSchemeFormatter, as the Layer Formatter's Apply and the
// layer-scheme rule use it), beside a plain std::unordered_map look-up of
// the same values that sets the same four attributes. Goal: within twice
// the time of the plain look-up.
#include "ProjectBenchSupport.h"

#include "objects/DrawPolyline.h"
#include "objects/Schemes.h"

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kObjects = 100000;
constexpr int kKeywords = 1000;

struct Fixture {
    Fixture()
    {
        plotix::SetAttrServices(&services);
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        for (int k = 0; k < kKeywords; ++k) {
            auto* item = new CSchemeKeyWordItems(CString(("Kind " + std::to_string(k)).c_str()));
            // Widths run from 1000 to 1999, so no two keywords carry the same line attribute.
            item->m_LineAttr.m_width = 1000 + k;
            scheme.m_Items.AddTail(item);
        }
        const DPoint2 pts[2] = {DPoint2(0, 0), DPoint2(10, 10)};
        for (int i = 0; i < kObjects; ++i) {
            CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, CLineAttr(), 1);
            // One attribute slot, index 0, holds the value that both benchmarks look up.
            line->SetAttributeCount(1, nullptr);
            // one in ten values has no keyword
            const int k = i % (kKeywords + kKeywords / 10);
            // k runs from 0 to 1099 but the keywords end at Kind 999, so Kind 1000 to Kind 1099
            // are not in the scheme. The 100000 objects make 90 full rounds with 100 such values
            // each, then 1000 more that all have a keyword: 9000 without and 91000 with one.
            line->SetAttribute(0, CString(("Kind " + std::to_string(k)).c_str()));
            doc->m_DispList.AddTail(line);
        }
    }

    benchsupport::DocServices services;
    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    CSchemeKeyWord scheme;
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

void BM_FormatLayerByKeywords(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        // Constructed inside the loop, so that whatever the formatter prepares from the scheme is
        // timed in each iteration, just as the other benchmark rebuilds its map each time.
        const CSchemeFormatter formatter(f.scheme);
        int formatted = 0;
        for (POSITION pos = f.doc->m_DispList.GetHeadPosition(); pos;) {
            CDrawObject* obj = f.doc->m_DispList.GetNext(pos);
            if (formatter.Format(obj->GetAttribute(0), *obj, nullptr)) ++formatted;
        }
        benchmark::DoNotOptimize(formatted);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kObjects));
}

void BM_UnorderedMapLookup(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        std::unordered_map<std::u16string, const CSchemeKeyWordItems*> index;
        for (POSITION pos = f.scheme.m_Items.GetHeadPosition(); pos;) {
            const CSchemeKeyWordItems* item = f.scheme.m_Items.GetNext(pos);
            // The map points at the scheme's own items, which must stay in place while it is used.
            // If a keyword occurred twice, emplace would keep the first item.
            index.emplace(item->m_Keyword.str(), item);
        }
        int formatted = 0;
        for (POSITION pos = f.doc->m_DispList.GetHeadPosition(); pos;) {
            CDrawObject* obj = f.doc->m_DispList.GetNext(pos);
            auto it = index.find(obj->GetAttribute(0).str());
            // An object whose value has no keyword keeps its attributes and is not counted.
            if (it == index.end()) continue;
            // Nothing resets the objects between iterations, so from the second pass on these
            // calls set attributes that the objects already have.
            obj->SetLineAttr(it->second->m_LineAttr, nullptr);
            obj->SetFillAttr(it->second->m_FillAttr, nullptr);
            obj->SetMarkerAttr(it->second->m_MarkerAttr, nullptr);
            obj->SetTextAttr(it->second->m_TextAttr, nullptr);
            ++formatted;
        }
        benchmark::DoNotOptimize(formatted);
    }
    // The rate counts all 100000 objects, including those that no keyword matches.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kObjects));
}

}  // namespace

BENCHMARK(BM_FormatLayerByKeywords)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnorderedMapLookup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
