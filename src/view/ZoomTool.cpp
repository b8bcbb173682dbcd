/*
 * Turns mouse input on the plot view into calls of its CenterAndZoom and ZoomToRect, with one tool
 * class for each way of zooming. The constructors load a cursor drawn here in code, and the shared
 * base destroys it. A handler records the undo step before it changes the view and calls EndTool
 * last, if the tool is not sticky. The real-time tool spreads this over press, move and release,
 * and carries the zoom, the centre and the point of the press between them.
 */
#include "ZoomTool.h"

#include "PlotixView.h"
#include "RubberBand.h"
#include "ViewCommands.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"

#include <mfcwnd/Resources.h>
#include <plotix_err/ErrorReporter.h>
#include <winapi/VirtualKeys.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

namespace {
constexpr UINT kCursorZoomIn = 135;
constexpr UINT kCursorZoomOut = 136;
constexpr UINT kCursorZoomRect = 137;
constexpr UINT kCursorZoomRealtime = 298;

// The zoom cursors: a magnifier with plus, with minus, with up and down
// arrows, and an arrow with two rectangles.
QImage DrawZoomCursor(UINT id)
{
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3));
    if (id == kCursorZoomRect) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        const QPoint arrow[] = {{0, 0}, {0, 14}, {4, 10}, {7, 16}, {9, 15}, {6, 9}, {11, 9}};
        p.drawPolygon(arrow, 7);
        p.setBrush(Qt::NoBrush);
        p.drawRect(12, 12, 14, 10);
        p.drawRect(16, 15, 6, 4);
        return image;
    }
    // Called twice, a wide white pass under a narrow black one, so that the magnifier has a light
    // rim and shows on dark ground too.
    auto outline = [&](QColor color, int width) {
        p.setPen(QPen(color, width));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPoint(10, 9), 7, 7);
        p.drawLine(15, 14, 24, 23);
    };
    outline(Qt::white, 4);
    outline(Qt::black, 2);
    p.setPen(QPen(Qt::black, 2));
    if (id == kCursorZoomIn || id == kCursorZoomOut) p.drawLine(7, 9, 13, 9);
    if (id == kCursorZoomIn) p.drawLine(10, 6, 10, 12);
    if (id == kCursorZoomRealtime) {
        p.drawLine(10, 5, 10, 13);
        p.drawLine(8, 7, 10, 5);
        p.drawLine(12, 7, 10, 5);
        p.drawLine(8, 11, 10, 13);
        p.drawLine(12, 11, 10, 13);
    }
    return image;
}

}  // namespace

HCURSOR LoadZoomCursor(UINT id)
{
    // The static's initializer runs once, at the first call, so the four pictures are registered
    // before a cursor is loaded and not again afterwards.
    static HINSTANCE module = [] {
        HINSTANCE m = AfxRegisterModule("view-zoom");
        for (UINT cursor : {kCursorZoomIn, kCursorZoomOut, kCursorZoomRect, kCursorZoomRealtime})
            AfxRegisterImage(m, cursor, IMAGE_ICON, [cursor](int, int) { return DrawZoomCursor(cursor); });
        return m;
    }();
    return static_cast<HCURSOR>(LoadImageW(module, MAKEINTRESOURCE(id), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
}

namespace {

CRect ClientArea(CPlotixView* view)
{
    CRect client;
    view->GetClientRect(&client);
    return client;
}

}  // namespace

void ZoomActiveView(const CPoint& logical, double factor)
{
    CPlotixView* view = HookedView();
    if (!view) return;
    int x = 0, y = 0;
    double zoom = 1.0;
    view->GetZoomState(&x, &y, &zoom);
    view->CenterAndZoom(logical, zoom * factor);
}

// --- the shared part

CZoomToolBase::CZoomToolBase(UINT id) : CTool(id) { m_bSticky = true; }

CZoomToolBase::~CZoomToolBase()
{
    if (m_hCursor) DestroyIcon(m_hCursor);
}

void CZoomToolBase::RecordZoomStep()
{
    if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) doc->AddUndo(UNDO_ZOOM, nullptr, HookedView(), nullptr);
}

bool CZoomToolBase::OnCommand(CPlotixView*, UINT id) { return EndingCommandFilter(id); }

// --- zoom in and out

CZoomInOutTool::CZoomInOutTool(UINT id) : CZoomToolBase(id)
{
    m_hCursor = LoadZoomCursor(id == ID_TOOL_ZOOM_IN ? kCursorZoomIn : kCursorZoomOut);
}

void CZoomInOutTool::OnLButtonDown(CPlotixView* view, UINT, const CPoint& logical)
{
    // A click off the page records no undo step and leaves the tool active, sticky or not.
    if (!view || !view->IsInPage(logical)) return;
    RecordZoomStep();
    const double factor = m_ToolId == ID_TOOL_ZOOM_IN ? 2.0 : 0.5;
    ZoomActiveView(logical, factor);
    if (!m_bSticky) EndTool();
}

// --- zoom to a rectangle

CZoomRectTool::CZoomRectTool() : CZoomToolBase(ID_ZOOM_RECT) { m_hCursor = LoadZoomCursor(kCursorZoomRect); }

bool CZoomRectTool::TrackRubberBand(CPlotixView* view, const CPoint& start, CRect& client)
{
    return TrackViewRubberBand(view, start, client);
}

void CZoomRectTool::OnLButtonDown(CPlotixView* view, UINT, const CPoint& logical)
{
    Passert(view);
    CPoint start = logical;
    view->LogicalToClient(&start, 1);
    CRect rect(0, 0, 0, 0);
    CRect client;
    if (TrackRubberBand(view, start, client)) {
        // A drag up or to the left gives a reversed rectangle, whose negative width or height
        // would make ZoomToRect work out a negative zoom.
        client.NormalizeRect();
        rect = view->ClientRectToLogical(client);
    }
    RecordZoomStep();
    // Without a drag `rect` is still empty: ZoomToRect then divides by zero and gets an infinite
    // zoom. That is over SetZoom's cap, so the old origin and zoom stay, unless the page at the
    // cap is too small for the window.
    view->ZoomToRect(&rect, false);
    if (!m_bSticky) EndTool();
}

// --- real-time zoom

CZoomRealtimeTool::CZoomRealtimeTool() : CZoomToolBase(ID_ZOOM_REALTIME)
{
    m_hCursor = LoadZoomCursor(kCursorZoomRealtime);
}

void CZoomRealtimeTool::OnLButtonDown(CPlotixView*, UINT, const CPoint& logical)
{
    CPlotixView* view = HookedView();
    if (!view) return;
    if (QWidget* w = view->GetWidget()) w->grabMouse();
    m_bDragging = true;
    // One step for the whole drag; the moves that follow record nothing.
    RecordZoomStep();
    int x = 0, y = 0;
    view->GetZoomState(&x, &y, &m_PressZoom);
    const CRect area = view->ClientRectToLogical(ClientArea(view));
    // The centre is taken once, so that repeated rounding cannot make the page drift during the
    // drag.
    m_ZoomCenter = area.CenterPoint();
    m_PressPoint = logical;
    // Kept in client pixels, as the logical point under the mouse changes with the zoom.
    view->LogicalToClient(&m_PressPoint, 1);
}

void CZoomRealtimeTool::OnMouseMove(CPlotixView*, UINT, const CPoint& logical)
{
    if (!m_bDragging) return;
    CPlotixView* view = HookedView();
    if (!view) return;
    CPoint p = logical;
    view->LogicalToClient(&p, 1);
    const double height = ClientArea(view).Height();
    if (height <= 0) return;
    double zoom = 0.0;
    // The zoom is worked out from the press, not from the last move, so going back to the press
    // point restores it. In a client area 600 high, 200 pixels up give 1 + 1.5 * 200 / 600 = 1.5
    // times the zoom, and 200 down divide it by 1.5.
    if (p.y < m_PressPoint.y)
        zoom = m_PressZoom * (1 + 1.5 * (m_PressPoint.y - p.y) / height);
    else
        zoom = m_PressZoom / (1 + 1.5 * (p.y - m_PressPoint.y) / height);
    view->CenterAndZoom(m_ZoomCenter, zoom);
}

void CZoomRealtimeTool::OnLButtonUp(CPlotixView*, UINT, const CPoint&)
{
    if (m_bDragging) {
        m_bDragging = false;
        if (CPlotixView* view = HookedView())
            if (QWidget* w = view->GetWidget()) w->releaseMouse();
    }
    if (!m_bSticky) EndTool();
}

void CZoomRealtimeTool::OnKeyDown(CPlotixView*, UINT key, UINT, UINT)
{
    if (key != VK_ESCAPE) return;
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    Passert(doc && doc->GetTool() == this);
    EndTool();
}

// Null for a type not listed; the rectangle and real-time tools are not made here.
CTool* MakeViewStandardTool(int type)
{
    switch (type) {
    case CPlotixDoc::TOOL_SELECT: return CreateSelectTool();
    case CPlotixDoc::TOOL_ZOOM_IN: return new CZoomInOutTool(ID_TOOL_ZOOM_IN);
    case CPlotixDoc::TOOL_ZOOM_OUT: return new CZoomInOutTool(ID_TOOL_ZOOM_OUT);
    default: return nullptr;
    }
}
