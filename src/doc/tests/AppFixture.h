// A document with recording window hooks and settings for the tests.
#pragma once

#include "doc/DocHooks.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"

#include "objects/DrawPolyline.h"

#include <commonlib/Exception.h>
#include <plotix_err/ErrorReporter.h>

#include <commonlib/Color4b.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Records the calls of the document into a shared log.
struct RecordingHooks : IDocViewHooks {
    // Not owned. While it is null, Log drops its entries, so a fixture that wants no log, such as
    // DocCommands, can use the same hooks without setting it.
    std::vector<std::string>* log = nullptr;
    CPlotixView* view = nullptr;
    double zoom = 1.0;
    // The offset and the zoom are a plain store: SetZoom writes them and GetZoomState reads them
    // back unchanged, without a range check, and the view argument is ignored, so all views share
    // one state.
    int ox = 0, oy = 0;

    void Log(const char* what)
    {
        if (log) log->push_back(what);
    }
    CPlotixView* GetCurrentView() override { return view; }
    void ForEachView(CPlotixDoc&, void (*)(CPlotixView*, void*), void*) override {}
    void SetFocus(CPlotixView*) override { Log("focus"); }
    void UpdateSelectionStatus(CPlotixView*) override {}
    void InvalidateLogicalRect(CPlotixView*, const CRect*, bool, int) override {}
    void RedrawNow(CPlotixView*) override {}
    void SetModifiedAndUpdate(CPlotixView*) override {}
    void GetZoomState(CPlotixView*, int& x, int& y, double& z) override
    {
        x = ox;
        y = oy;
        z = zoom;
    }
    void SetZoom(CPlotixView*, int x, int y, double z) override
    {
        ox = x;
        oy = y;
        zoom = z;
    }
    void ResetViewPageSizes(CPlotixDoc&) override {}
    void RefreshViewsToFullExtent(CPlotixDoc&) override {}
    void UpdateViews(CPlotixDoc&, CPlotixView*, LPARAM, CObject*) override {}
    void ApplyCursor(HCURSOR) override {}
    void RefreshDataPane(CPlotixDoc* doc, bool) override
    {
        // Only a null document, which empties the pane, leaves an entry; refreshes for a real
        // document stay out of the log.
        if (!doc) Log("data pane emptied");
    }
    bool IsCoordPaneOpen() override { return false; }
    void ShowObjectVertices(CDrawObject* obj) override
    {
        if (!obj) Log("coord pane emptied");
    }
    void FillLayerPane(CPlotixDoc* doc) override
    {
        if (!doc) Log("layer pane emptied");
    }
    void RegroupLayer(CPlotixDoc&, BYTE) override {}
    void ShowLayerName(const CString&) override {}
    void UpdateStatusBar() override { Log("status bar"); }
    bool IsDockingPane(const CObject*) override { return false; }
    CSize GetScreenPixelsPerInch() override { return CSize(96, 96); }
    void SetWindowColor(CPlotixView* v, const shr::Color4b& color) override { windowColors[v] = color; }
    bool PromptSaveAsPath(const CString&, CString& path) override
    {
        path = saveAsPath;
        return !path.IsEmpty();
    }

    // The view pointer serves as a key only, so the made-up handle of TestView works here; a
    // second color for the same view replaces the first.
    std::map<CPlotixView*, shr::Color4b> windowColors;
    CString saveAsPath;  // empty: the user cancels
};

// Runs fn with internal errors thrown plainly (the reporter's handler
// left out); true when it raised one.
inline bool ThrowsInternal(const std::function<void()>& fn)
{
    // The reporter has to exist before the handler is taken out. Were it first created inside fn,
    // it would install its handler again and the error would no longer arrive here as a plain
    // exception.
    plotix_err::CErrorReporter::Instance();  // installs its handler first
    shr::InternalErrorHandlerFn previous = shr::CSystemInfo::Instance().InternalErrorHandler(nullptr);
    bool thrown = false;
    try {
        fn();
    } catch (const shr::InternalErrorException&) {
        thrown = true;
    }
    shr::CSystemInfo::Instance().InternalErrorHandler(std::move(previous));
    return thrown;
}

// The view handle the tests hand around; never dereferenced.
inline CPlotixView* TestView() { return reinterpret_cast<CPlotixView*>(0x1000); }

// A two-point polyline on layer 1 at x offset `x`.
inline CDrawPolyline* MakeLine(double x)
{
    // The same points fill both point arrays, so the two sets coincide. MakeLine(20) runs from
    // (20, 0) to (30, 10).
    const DPoint2 pts[2] = {DPoint2(x, 0), DPoint2(x + 10, 10)};
    return CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, CLineAttr(), 1);
}

// Gives each test a fresh document with the recording hooks and in-memory settings installed. The
// hooks and settings are global pointers to members of the fixture, so they are set before the
// document is made and cleared only after it is gone.
class DocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks.view = TestView();
        hooks.log = &log;
        SetDocViewHooks(&hooks);
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
    }
    void TearDown() override
    {
        // The document is destroyed first, while the hooks and settings it was created with are
        // still installed.
        doc.reset();
        SetDocViewHooks(nullptr);
        SetDocSettings(nullptr);
    }
    // Adds a line to the main list, selected or not.
    CDrawPolyline* AddLine(double x, bool selected = false)
    {
        CDrawPolyline* line = MakeLine(x);
        doc->m_DispList.AddTail(line);
        if (selected) line->Select(false);
        return line;
    }
    std::vector<CDrawObject*> Objects() const
    {
        std::vector<CDrawObject*> out;
        // GetNext returns the object at pos and moves pos on, to null after the tail. The result
        // is in list order, and empty for an empty list.
        for (POSITION pos = doc->m_DispList.GetHeadPosition(); pos;) out.push_back(doc->m_DispList.GetNext(pos));
        return out;
    }
    // Undo or redo as the view's commands do it.
    bool Perform(CUndoList& from, int mode)
    {
        // Undo recording is off while the step runs, so that its changes to the document do not
        // queue steps of their own. The list must not be empty, since its head is used unchecked.
        doc->DisableUndo();
        CUndo* step = from.GetHead();
        bool ok = step->Perform(*doc, TestView(), mode);
        // RemoveHead only unlinks the step; the object still has to be deleted here.
        from.RemoveHead();
        delete step;
        doc->EnableUndo();
        return ok;
    }

    // Members are destroyed in reverse order, so with doc declared last the log, hooks and
    // settings all outlive it.
    std::vector<std::string> log;
    RecordingHooks hooks;
    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
};
