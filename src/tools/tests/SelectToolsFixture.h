// A project view whose bottom tool is the select tool, with the Qt input
// that the tests send to the view's window: presses, moves, releases and
// keys as the window system would deliver them, and a script of such events
// that runs while a tool's own input loop (a rubber band, the reshape, the
// spline input) waits for them.
#pragma once

#include "ToolsFixture.h"

#include "objects/DrawPolygon.h"
#include "tools/SelectTool.h"
#include "view/ViewCommands.h"
#include "view/ZoomTool.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <deque>
#include <functional>

class SelectToolsFixture : public ToolsFixture {
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        InstallToolsArea();
        CPlotixDoc::SetStandardToolFactory(&MakeViewStandardTool);
        // the document's bottom tool becomes the select tool
        while (doc->GetToolCount() > 0) delete doc->PopTool();
        doc->PushStandardTool(CPlotixDoc::TOOL_SELECT);
    }
    void TearDown() override
    {
        CPlotixDoc::SetStandardToolFactory(nullptr);
        ToolsFixture::TearDown();
    }

    // The logical point of a client pixel, and back.
    CPoint L(int px, int py) const
    {
        CPoint p(px, py);
        view->ClientToLogical(&p, 1);
        return p;
    }
    CPoint C(const CPoint& logical) const
    {
        CPoint p = logical;
        view->LogicalToClient(&p, 1);
        return p;
    }
    QWidget* W() const { return view->GetWidget(); }

    // A square polygon between the logical corners, appended on top.
    CDrawPolygon* AddSquare(int l, int t, int r, int b)
    {
        const DPoint2 pts[5] = {DPoint2(l, t), DPoint2(r, t), DPoint2(r, b), DPoint2(l, b), DPoint2(l, t)};
        auto* polygon = CDrawPolygon::CDrawPolygonFromArrays(pts, pts, 5, doc->GetDefaultLineAttr(),
                                                             doc->GetDefaultFillAttr(), 1);
        polygon->RecalcBounds();
        polygon->RecalcMeasures();
        doc->m_DispList.AddTail(polygon);
        return polygon;
    }

    // Qt input to the view's window at client pixels.
    void Mouse(QEvent::Type type, const CPoint& client, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPointF local(client.x, client.y);
        QMouseEvent e(type, local, W()->mapToGlobal(local.toPoint()), button, buttons, mods);
        QApplication::sendEvent(W(), &e);
    }
    void Press(const CPoint& c, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton, mods);
    }
    void Release(const CPoint& c, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonRelease, c, Qt::LeftButton, Qt::NoButton, mods);
    }
    void MoveTo(const CPoint& c, bool held, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Mouse(QEvent::MouseMove, c, Qt::NoButton, held ? Qt::LeftButton : Qt::NoButton, mods);
    }
    void DoubleClick(const CPoint& c)
    {
        Mouse(QEvent::MouseButtonDblClick, c, Qt::LeftButton, Qt::LeftButton);
        Release(c);
    }
    void RightPress(const CPoint& c) { Mouse(QEvent::MouseButtonPress, c, Qt::RightButton, Qt::RightButton); }
    void Click(const CPoint& c, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Press(c, mods);
        Release(c, mods);
    }
    void KeyPress(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : W();
        QKeyEvent down(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(target, &up);
    }

    // Steps that run one after another from the event loop, each on a timer
    // of its own, so that a nested loop started by the first call receives them.
    void Script(std::deque<std::function<void()>> steps)
    {
        m_steps = std::move(steps);
        QTimer::singleShot(0, W(), [this] { NextStep(); });
    }
    bool ScriptDone() const { return m_steps.empty(); }

    int UndoCount() { return static_cast<int>(doc->GetUndoList().GetCount()); }
    int NewestUndoCode() { return doc->GetUndoList().IsEmpty() ? 0 : doc->GetUndoList().GetHead()->GetCode(); }
    CDisplayList& List() { return doc->m_DispList; }

private:
    void NextStep()
    {
        if (m_steps.empty()) return;
        auto step = std::move(m_steps.front());
        m_steps.pop_front();
        // the next step is due before this one runs: it may open a loop
        if (!m_steps.empty()) QTimer::singleShot(0, W(), [this] { NextStep(); });
        step();
    }
    std::deque<std::function<void()>> m_steps;
};
