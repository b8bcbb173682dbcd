// The Coordinate Manager listing a polyline of 100,000 vertices beside
// formatting its 200,000 numbers with FormatFixed alone; the listing should
// take at most twice as long.
#include "GuiBenchMain.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/Units.h"
#include "objects/DrawPolyline.h"
#include "view/DocCoordManager.h"

#include <mfcwnd/Frame.h>
#include <plotix_test/WindowOnStack.h>
#include <plotix_err/ErrorReporter.h>

#include <QApplication>

#include <memory>
#include <vector>

namespace {

constexpr int kVertices = 100000;

struct Fixture {
    Fixture()
    {
        plotix_err::CErrorReporter::Instance();
        SetDocSettings(&settings);
        frame.Create(nullptr, u"frame");
        pane.Create(u"Coordinate Manager", &frame, RECT{0, 0, 300, 175}, TRUE, 601, 0x50001408);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        std::vector<DPoint2> pts(kVertices);
        for (int i = 0; i < kVertices; ++i) pts[i] = DPoint2(i * 1.25, i * 997.0 + 0.5);
        line = CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), kVertices, CLineAttr(), 1);
        doc->m_DispList.AddTail(line);
        line->Select(false);
    }
    // The pane lets go of the polyline before the document that holds it is freed, and the pane is
    // destroyed before the frame that is its parent.
    ~Fixture()
    {
        pane.ShowObjectVertices(nullptr);
        doc.reset();
        pane.DestroyWindow();
        frame.DestroyWindow();
    }
    CMemoryDocSettings settings;
    plotix_test::OnStack<CFrameWnd> frame;
    plotix_test::OnStack<CDocCoordManager> pane;
    std::unique_ptr<CPlotixDoc> doc;
    CDrawPolyline* line = nullptr;
};

void BM_ListVertices(benchmark::State& state)
{
    // Each benchmark builds its own fixture as a local, since windows in a static object would
    // outlive the application.
    Fixture f;  // gone before the application
    for (auto _ : state) {
        // Showing nothing first makes the next call list the polyline afresh instead of being
        // asked for the object it already shows. Both calls are timed.
        f.pane.ShowObjectVertices(nullptr);
        f.pane.ShowObjectVertices(f.line);
        benchmark::DoNotOptimize(f.pane.GetGrid().GetRowCount());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_ListVertices)->Unit(benchmark::kMillisecond);

void BM_FormatFixedAlone(benchmark::State& state)
{
    Fixture f;  // gone before the application
    const DPoint2* pts = f.line->GetRealPoints();
    // The same number of decimals as the document uses, so the texts compare with those of a
    // listing.
    const int decimals = f.doc->GetDecimals();
    for (auto _ : state) {
        // A new vector per iteration, so creating and freeing the 200,000 strings is timed too.
        // Vertex i fills two neighbouring entries: vertex 3 goes to 6 and 7.
        std::vector<CString> texts(2 * kVertices);
        for (int i = 0; i < kVertices; ++i) {
            texts[2 * i] = FormatFixed(decimals, pts[i].x);
            texts[2 * i + 1] = FormatFixed(decimals, pts[i].y);
        }
        benchmark::DoNotOptimize(texts.data());
    }
    // Counts vertices and not numbers, as the listing does, so the two rates can be compared
    // directly.
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_FormatFixedAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::RunWithApplication<QApplication>(argc, argv); }
