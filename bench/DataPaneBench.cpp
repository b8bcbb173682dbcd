// The Data Manager pane over 1,000 and 1,000,000 objects: its Refresh beside
// a bare walk over the list (goal: within 3x), and the cell answers of one
// screen, 50 rows by 10 columns (goal: the same cost for both lists, within
// 2x).
#include "GuiBenchMain.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawPolyline.h"
#include "view/PlxDocDataView.h"

#include <mfcwnd/Frame.h>
#include <plotix_test/WindowOnStack.h>
#include <plotix_err/ErrorReporter.h>

#include <QApplication>

#include <map>
#include <memory>

namespace {

// A document of identical two-point lines shown in a pane inside a frame. The constructor already
// refreshes the pane once, so BM_Refresh measures a repeated refresh and BM_ScreenCells finds its
// rows in place.
struct Fixture {
    explicit Fixture(int objects)
    {
        plotix_err::CErrorReporter::Instance();
        SetDocSettings(&settings);
        frame.Create(nullptr, u"frame");
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        doc->m_DataListMgr.ResetToDefaults();
        // Three fields here match the three attributes given to each line below.
        doc->m_DataListMgr.SetFieldCount(3);
        const DPoint2 pts[2] = {DPoint2(0, 0), DPoint2(100, 100)};
        for (int i = 0; i < objects; ++i) {
            auto* line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, CLineAttr(), 1);
            line->SetAttributeCount(3, nullptr);
            line->SetAttribute(0, u"ID");
            doc->m_DispList.AddTail(line);
        }
        pane.Create(u"Data Manager", &frame, RECT{0, 0, 300, 175}, TRUE, 602, 0x50001408);
        pane.Refresh(true);
    }
    ~Fixture()
    {
        // The rows go while the document's objects still exist, then the document, and the pane's
        // window before the frame that is its parent.
        pane.ClearRows();
        doc.reset();
        pane.DestroyWindow();
        frame.DestroyWindow();
    }
    CMemoryDocSettings settings;
    plotix_test::OnStack<CFrameWnd> frame;
    plotix_test::OnStack<CPlxDocDataView> pane;
    std::unique_ptr<CPlotixDoc> doc;
};

// One fixture of each size for the whole run.
Fixture& World(int objects)
{
    // Each size is built at its first use, before the caller's timed loop, and then shared by all
    // three benchmarks. The map holds pointers, so a returned reference stays valid when another
    // size is added.
    static std::map<int, std::unique_ptr<Fixture>> worlds;
    auto& w = worlds[objects];
    if (!w) w = std::make_unique<Fixture>(objects);
    return *w;
}

void BM_Refresh(benchmark::State& state)
{
    Fixture& f = World(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        f.pane.Refresh(false);
        benchmark::DoNotOptimize(f.pane.GetGrid().GetRowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Refresh)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_BareWalk(benchmark::State& state)
{
    Fixture& f = World(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::vector<CDrawObject*> rows;
        // Reserving the full count keeps regrowth of the vector out of the baseline.
        rows.reserve(static_cast<std::size_t>(f.doc->m_DispList.GetCount()));
        // Walks from tail to head: GetPrev returns the current object and steps pos back, and pos
        // becomes null after the head.
        for (POSITION pos = f.doc->m_DispList.GetTailPosition(); pos;) rows.push_back(f.doc->m_DispList.GetPrev(pos));
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareWalk)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ScreenCells(benchmark::State& state)
{
    Fixture& f = World(static_cast<int>(state.range(0)));
    // Starts in the middle of the list: 1000 objects give rows 500 to 549, and 1,000,000 give
    // 500000 to 549 rows further in at 500049.
    const int first = static_cast<int>(state.range(0)) / 2;
    for (auto _ : state) {
        for (int r = first; r < first + 50; ++r)
            for (int c = 0; c < 10; ++c) benchmark::DoNotOptimize(f.pane.GetCell(r, c).strText.GetLength());
    }
    // 500 is 50 rows by 10 columns, so the rate is per cell and compares directly between the two
    // sizes.
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_ScreenCells)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::RunWithApplication<QApplication>(argc, argv); }
