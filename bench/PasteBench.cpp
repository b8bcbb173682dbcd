// Paste of 100,000 polylines (the program's own clipboard data) into a
// project of 100,000 objects, with its undo step, its place in the layer's
// group and its selection, beside reading the same data and appending the
// objects at the list's top; the paste should stay within twice that time.
// The undo and the redo of deleting every object of a project (10,000 and
// 100,000 polylines) and the undo of moving every other one to the back,
// beside putting the same objects back at the list's top one by one.
#include "GuiBenchMain.h"

#include "doc/ClipboardObjects.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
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
    // A project of `count` polylines on its one layer, nothing selected.
    void Reset(int count = kObjects)
    {
        doc.reset();
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        for (int l = 0; l < count; ++l) {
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

// Every object of a project of state.range(0) deleted as the view's Delete
// does it, with its undo step.
void DeleteAll(Fixture& f, int count)
{
    f.Reset(count);
    f.doc->m_DispList.SelectAll(true);
    f.doc->AddUndo(UNDO_DELETION, &f.doc->m_DispList, f.view.get(), nullptr);
    f.doc->m_DispList.RemoveSelected();
}

// Performs the step at the head of the list as Edit Undo or Redo does.
void PerformHead(Fixture& f, CUndoList& from, int mode)
{
    f.doc->DisableUndo();
    CUndo* step = from.RemoveHead();
    step->Perform(*f.doc, f.view.get(), mode);
    delete step;
    f.doc->EnableUndo();
}

void BM_UndoDeleteAll(benchmark::State& state)
{
    Fixture& f = Shared();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        DeleteAll(f, count);
        state.ResumeTiming();
        PerformHead(f, f.doc->GetUndoList(), CUndo::PERFORM_UNDO);
    }
    if (f.doc->m_DispList.GetCount() != count) state.SkipWithError("the undo left objects out");
    f.Reset();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

void BM_RedoDeleteAll(benchmark::State& state)
{
    Fixture& f = Shared();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        DeleteAll(f, count);
        PerformHead(f, f.doc->GetUndoList(), CUndo::PERFORM_UNDO);
        state.ResumeTiming();
        PerformHead(f, f.doc->GetRedoList(), CUndo::PERFORM_REDO);
    }
    if (!f.doc->m_DispList.IsEmpty()) state.SkipWithError("the redo left objects in");
    f.Reset();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

// Every other object of the project moved to the back of the drawing
// order, then the move undone.
void BM_UndoMoveToBack(benchmark::State& state)
{
    Fixture& f = Shared();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        f.Reset(count);
        int i = 0;
        for (POSITION pos = f.doc->m_DispList.GetHeadPosition(); pos; ++i)
            if (CDrawObject* obj = f.doc->m_DispList.GetNext(pos); i % 2) obj->Select(false);
        f.doc->AddUndo(UNDO_MOVE_TO_BACK, &f.doc->m_DispList, f.view.get(), nullptr);
        f.doc->m_DispList.MoveSelectedToBack();
        state.ResumeTiming();
        PerformHead(f, f.doc->GetUndoList(), CUndo::PERFORM_UNDO);
    }
    f.Reset();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count / 2));
}

// The floor of an undo of a deletion: the same objects back in the list.
void BM_PutBackAtTheTop(benchmark::State& state)
{
    Fixture& f = Shared();
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        f.Reset(count);
        std::vector<CDrawObject*> objects;
        while (!f.doc->m_DispList.IsEmpty()) objects.push_back(f.doc->m_DispList.RemoveHead());
        state.ResumeTiming();
        for (CDrawObject* obj : objects) f.doc->m_DispList.AddTail(obj);
    }
    f.Reset();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

}  // namespace

BENCHMARK(BM_UndoDeleteAll)->Arg(10000)->Arg(kObjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RedoDeleteAll)->Arg(10000)->Arg(kObjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_UndoMoveToBack)->Arg(10000)->Arg(kObjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PutBackAtTheTop)->Arg(10000)->Arg(kObjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PasteObjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ReadAndAppendAtTheTop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv) { return benchsupport::RunWithApplication<QApplication>(argc, argv); }
