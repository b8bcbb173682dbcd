// A project shown in one plot view, with the status bar and the view hooks
// of the program installed, and a tool that records what reaches it.
#pragma once

#include "TestApp.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/Tablet.h"
#include "doc/Tool.h"
#include "objects/DrawPolyline.h"
#include "view/DocViewHooks.h"
#include "view/PlotixStatusBar.h"
#include "view/PlotixView.h"
#include "view/PltGridCtrl.h"

#include <mfcwnd/Frame.h>
#include <plotix_test/WindowOnStack.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/RecordingPresenter.h>

#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Records the calls it receives; swallows every command when asked to.
class RecordingTool : public CTool {
public:
    // The log belongs to the caller and is only pointed to, so it has to exist for as long as
    // calls can reach the tool.
    explicit RecordingTool(UINT id, std::vector<std::string>* log, bool swallow = false)
        : CTool(id), m_log(log), m_swallow(swallow)
    {
    }
    // Only the key code is logged; the repeat count and flags are dropped, so a test compares "key
    // 65" and the like.
    void OnKeyDown(CPlotixView*, UINT key, UINT, UINT) override { m_log->push_back("key " + std::to_string(key)); }
    void OnKeyUp(CPlotixView*, UINT key, UINT, UINT) override { m_log->push_back("keyup " + std::to_string(key)); }
    void OnMouseMove(CPlotixView*, UINT, const CPoint& p) override { Point("move", p.x, p.y); }
    void OnLButtonDown(CPlotixView*, UINT, const CPoint& p) override { Point("down", p.x, p.y); }
    bool OnCommand(CPlotixView*, UINT id) override
    {
        m_log->push_back("cmd " + std::to_string(id));
        // True lets the command go on to the view's own handling, false ends it here. A swallowing
        // tool therefore returns false after logging.
        return !m_swallow;
    }
    void OnTabletPoint(CPlotixView*, const DPoint2& p, int function) override
    {
        // The point is kept as doubles beside the log, since std::to_string would round it to six
        // decimals and the log entry names only the function.
        tabletPoint = p;
        m_log->push_back("tablet " + std::to_string(function));
    }
    DPoint2 tabletPoint;

private:
    void Point(const char* what, int x, int y)
    {
        m_log->push_back(std::string(what) + " " + std::to_string(x) + "," + std::to_string(y));
    }
    std::vector<std::string>* m_log;
    bool m_swallow;
};

// A tablet that hands out one scripted packet and counts its switching.
class ScriptedTablet : public Tablet {
public:
    // Handed out again for each read until the test replaces it.
    TabletPacket packet;
    bool readable = true;
    bool active = false;
    int toggles = 0;

private:
    CSize GetOutputExtentsImpl() override { return CSize(10000, 10000); }
    // Switching off and on share one counter, so the count tells how often the tablet was switched
    // and the flag tells which way it went last.
    bool DeactivateImpl() override
    {
        ++toggles;
        active = false;
        return true;
    }
    bool ActivateImpl(HWND) override
    {
        ++toggles;
        active = true;
        return true;
    }
    void InitializeImpl() override {}
    bool IsAvailableImpl() override { return true; }
    bool IsActiveImpl() override { return active; }
    // The message's parameters are ignored. When the tablet is set unreadable, the caller's packet
    // is left untouched and false is returned.
    bool GetPacketImpl(LPARAM, UINT, TabletPacket* p) override
    {
        if (readable) *p = packet;
        return readable;
    }
    BYTE GetButtonCountImpl() override { return 4; }
    CSize GetInputExtentsImpl() override { return CSize(10000, 10000); }
    CSize GetResolutionImpl() override { return CSize(100, 100); }
    CString GetNameImpl() override { return u"Scripted"; }
};

// Memory settings that differ only in the tablet they offer. The tablet is not owned and has to
// outlive the time these settings are installed.
class TabletSettings : public CMemoryDocSettings {
public:
    explicit TabletSettings(Tablet* t) : m_tablet(t) {}
    Tablet* GetTablet() override { return m_tablet; }

private:
    Tablet* m_tablet;
};

// Types into a grid cell as the user does; the edit ends with Enter.
inline void TypeIntoCell(plotix::PltGridCtrl& grid, int row, int column, const QString& text)
{
    // A failed ASSERT leaves only this helper, which is why it returns void; the calling test
    // carries on. The editor is looked up only after the cell has been opened.
    ASSERT_TRUE(grid.EditCell(row, column));
    auto* editor = qobject_cast<QLineEdit*>(grid.GetEditorWidget());
    // The cast gives null both when there is no editor and when it is some other kind of widget.
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    grid.EndEditing(TRUE);
}

struct ViewWorld {
    explicit ViewWorld(int w = 300, int h = 300)
    {
        // Comes first because Qt widgets cannot be created before the application object.
        EnsureApp();
        frame = std::make_unique<plotix_test::OnStack<CFrameWnd>>();
        frame->Create(nullptr, u"frame");
        bar = std::make_unique<CPlotixStatusBar>();
        bar->CreateBar(frame.get());
        SetPlotixStatusBar(bar.get());
        // Remembered before the fixture's own hooks replace them, so that the destructor can put
        // them back.
        previousHooks = GetDocViewHooks();
        SetDocViewHooks(&hooks);
        parent = std::make_unique<QWidget>();
        parent->resize(w, h);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        doc->m_ViewExtent = 30000;
        // Leaves a margin of 2500 on each side of the 30000 extent, so tests can pick points that
        // are in the extent but off the page.
        doc->m_PageRect = CRect(2500, 2500, 27500, 27500);
        view = std::make_unique<plotix_test::OnStack<CPlotixView>>();
        view->CreateEx(0, nullptr, nullptr, WS_CHILD, 0, 0, w, h, mfcwnd::HandleOf(parent.get()), nullptr);
        view->SetScales(0.001, 0.001);
        view->SetLogicalExtent(doc->m_ViewExtent);
        // Called directly, so the view knows its client size before the zoom to full extents
        // without waiting for a resize event.
        view->OnSize(0, w, h);
        view->ZoomFullExtents();
        doc->AddView(view.get());
    }
    ~ViewWorld()
    {
        // Undoes the constructor from the end: the view leaves the document before it is
        // destroyed, and the document goes after its view. The global hooks and status bar are
        // reset while the objects they point to still exist.
        doc->RemoveView(view.get());
        view->DestroyWindow();
        view.reset();
        doc.reset();
        SetDocViewHooks(previousHooks);
        SetPlotixStatusBar(nullptr);
        frame->DestroyWindow();
    }
    // A polyline through the logical points on layer 1.
    CDrawPolyline* Line(std::vector<DPoint2> pts, bool selected = false)
    {
        // One array serves as both point arguments, and its length is the point count.
        auto* line = CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), static_cast<int>(pts.size()),
                                                            CLineAttr(), 1);
        doc->m_DispList.AddTail(line);
        if (selected) line->Select(false);
        return line;
    }
    // The client pixel of a logical point.
    CPoint Client(int x, int y) const
    {
        CPoint p(x, y);
        // Converts in place, here an array of one point, so the copy made from x and y becomes the
        // result.
        view->LogicalToClient(&p, 1);
        return p;
    }

    // Installed by address, so it has to be a member; declared first, it is destroyed after all
    // the windows and the document.
    CDocViewHooks hooks;
    IDocViewHooks* previousHooks = nullptr;
    std::unique_ptr<plotix_test::OnStack<CFrameWnd>> frame;
    std::unique_ptr<CPlotixStatusBar> bar;
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<CPlotixDoc> doc;
    std::unique_ptr<plotix_test::OnStack<CPlotixView>> view;
};
