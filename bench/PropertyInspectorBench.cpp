// A colour change applied through the property pane's line section to
// 100,000 selected polylines, with its "Properties" undo step, and its
// undo; beside a plain loop that sets the same colour on the same objects
// and back. Goal: within three times the plain loop.
#include "GuiBenchMain.h"
#include "ProjectBenchSupport.h"

#include "inspector/AttributeRows.h"
#include "inspector/StyleSections.h"

#include "objects/DrawPolyline.h"
#include "objects/LineAttr.h"

#include <QApplication>

#include <memory>

namespace {

constexpr int kObjects = 100000;

struct Fixture {
    Fixture()
    {
        plotix::SetAttrServices(&services);
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        const DPoint2 pts[3] = {DPoint2(0, 0), DPoint2(10, 10), DPoint2(20, 0)};
        for (int i = 0; i < kObjects; ++i) {
            CLineAttr line;
            // Widths repeat every 50 objects from 1000 to 1049 (object 49 gets 1049, object 50
            // gets 1000 again), so the selected lines differ in width while they all start with
            // the same default colour.
            line.m_width = 1000 + i % 50;
            CDrawPolyline* obj = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 3, line, 1);
            doc->m_DispList.AddTail(obj);
            obj->Select(false);
        }
        host.CreateEx(0, nullptr, u"bench", WS_OVERLAPPED, 0, 0, 300, 500, nullptr, nullptr);
        tree.Create(WS_VISIBLE, CRect(0, 0, 300, 500), &host, 0, 8345);
        section = new CPILineSection(&tree, &doc->m_DispList, u"Line Properties");
        color = dynamic_cast<COptionTreeItemVTColor*>(section->GetPropItem(IDC_PI_LINE_COLOR));
    }
    ~Fixture()
    {
        // The tree is the host's child window, so it goes first, while its parent still exists.
        tree.DestroyWindow();
        host.DestroyWindow();
    }

    // Members are destroyed in reverse order, so the document goes before the settings and
    // services, whose addresses the constructor registered. Keep these two declared ahead of it.
    benchsupport::DocServices services;
    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    CWnd host;
    vtpi::COptionTree tree;
    CPILineSection* section = nullptr;
    COptionTreeItemVTColor* color = nullptr;
};

Fixture& Shared()
{
    // Built on the first call, before that benchmark's timed loop starts; both benchmarks then
    // work on the same drawing.
    static Fixture f;
    return f;
}

void BM_SectionColourChangeAndUndo(benchmark::State& state)
{
    Fixture& f = Shared();
    // The blue part runs 1 to 249, then 0, then 1 again, so two iterations in a row never ask for
    // the same colour.
    int n = 0;
    for (auto _ : state) {
        // the row's new colour reaches the section as the pane hands it on
        f.color->SetColor(RGB(0, 0, ++n % 250));
        f.section->OnItemChanged(f.color);
        // The undo is timed together with the change, and it lets the next iteration start from
        // the old colours again.
        f.doc->RevertLastUndo(nullptr);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kObjects));
}

void BM_PlainColourLoop(benchmark::State& state)
{
    Fixture& f = Shared();
    int n = 0;
    for (auto _ : state) {
        const COLORREF colour = RGB(0, 0, ++n % 250);
        for (POSITION pos = f.doc->m_DispList.GetHeadPosition(); pos;) {
            CDrawObject* obj = f.doc->m_DispList.GetNext(pos);
            if (!obj->IsSelected()) continue;
            // The old attribute is copied before the object changes, because the second
            // SetLineAttr needs it to put the object back.
            CLineAttr before(*obj->GetLineAttr());
            CLineAttr changed(before);
            changed.m_color = colour;
            obj->SetLineAttr(changed, nullptr);
            obj->SetLineAttr(before, nullptr);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kObjects));
}

}  // namespace

BENCHMARK(BM_SectionColourChangeAndUndo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainColourLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return benchsupport::RunWithApplication<QApplication>(argc, argv); }
