// Paste of 100,000 polylines (the program's own clipboard data) into a
// project of 100,000 objects, with its undo step, its place in the layer's
// group and its selection, beside reading the same data and appending the
// objects at the list's top; the paste should stay within twice that time.
#include "GuiBenchMain.h"

#include "doc/ClipboardObjects.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "view/PlotixView.h"

#include "objects/DrawPolyline.h"

#include <mfc/CArchive.h>
#include <mfc/CFile.h>
#include <plotix_err/ErrorReporter.h>

#include <QApplication>
#include <QMimeData>

#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 100000;

struct Fixture {
    Fixture()
    {
        plotix_err::CErrorReporter::Instance();
        SetDocSettings(&settings);
        Reset();
        doc->m_DispList.SelectAll(true);
        const std::vector<std::uint8_t> bytes = WriteClipboardObjects(doc->m_DispList);
        doc->m_DispList.DeselectAll();
        data.setData(kClipboardMimeType,
                     QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
        view = std::make_unique<CPlotixView>();
    }
    // A project of kObjects polylines on its one layer, nothing selected.
    void Reset()
    {
        doc.reset();
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        for (int l = 0; l < kObjects; ++l) {
            const DPoint2 pts[3] = {{l * 10.0, 0}, {l * 10.0 + 5, 100}, {l * 10.0, 200}};
            CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 3, CLineAttr(), 1);
            doc->m_DispList.AddTail(line);
        }
    }
    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    std::unique_ptr<CPlotixView> view;
    QMimeData data;
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

void BM_PasteObjects(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        f.view->PasteObjectsFromClipboard(&f.data, DPoint2(-1, -1), false);
        state.PauseTiming();
        f.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kObjects));
}

void BM_ReadAndAppendAtTheTop(benchmark::State& state)
{
    Fixture& f = Shared();
    const QByteArray bytes = f.data.data(kClipboardMimeType);
    for (auto _ : state) {
        CDisplayList read;
        ReadClipboardObjects(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size()), *f.doc, 1, read);
        while (!read.IsEmpty()) {
            CDrawObject* obj = read.GetFirstObject();
            read.RemoveObject(obj);
            f.doc->m_DispList.AddTail(obj);
        }
        state.PauseTiming();
        f.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kObjects));
}

}  // namespace

BENCHMARK(BM_PasteObjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadAndAppendAtTheTop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) { return benchsupport::RunWithApplication<QApplication>(argc, argv); }
