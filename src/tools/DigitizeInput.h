// The vertices that a point-by-point digitizing tool is taking: each kept
// as a logical point and as a map point, with the running length of the
// segments and the press that turns into drag digitizing. The polyline
// tool and the wrapped-polyline tool each hold one.
//
// What is not here: drawing the segments and the rubber band, and what
// ends the object; those stay with each tool.
#pragma once

#include <mfc/Collections.h>
#include <mfc/Geometry.h>
#include <plotix_geom/DPoint2.h>

class CPlotixView;

namespace digitize {

class DigitizeInput {
public:
    enum AddResult {
        ADD_FULL,         // the maximum number of vertices is reached
        ADD_PASSED_OVER,  // equal to the last vertex or within the vertex tolerance of it
        ADD_ACCEPTED,     // the point may become the next vertex
    };

    // Clamps the point into the page and applies the modifier-key snaps
    // relative to the last vertex.
    void Constrain(CPoint* point) const;
    // Whether the point may become the next vertex; nothing changes.
    AddResult Check(CPlotixView* view, const CPoint& point) const;
    // Appends a checked point; false (with the out-of-memory message) when
    // it cannot be stored, and the vertices taken so far stay.
    bool Append(CPlotixView* view, const CPoint& point);
    // Removes the last vertex and returns it; the length and the last map
    // position follow. There must be one.
    CPoint RemoveLast(CPlotixView* view);
    // No vertices, no length, no drag.
    void Clear();

    int Count() const { return m_count; }
    // The last vertex; there must be one.
    const CPoint& Last() const;
    CArray<CPoint>& Logical() { return m_logical; }
    const CArray<CPoint>& Logical() const { return m_logical; }
    CArray<DPoint2>& Map() { return m_map; }
    const CArray<DPoint2>& Map() const { return m_map; }
    // Takes the count from the arrays after a tool has rebuilt them.
    void Recount() { m_count = static_cast<int>(m_logical.GetSize()); }
    double Length() const { return m_length; }

    // The left button went down now, or up.
    void Press();
    void Release();
    bool IsButtonDown() const { return m_buttonDown; }
    // Whether the held press digitizes on every move: once it is older
    // than kDragDelayMs, until the button goes up.
    bool Dragging();
    bool IsDragging() const { return m_dragging; }

private:
    CArray<CPoint> m_logical;
    CArray<DPoint2> m_map;
    int m_count = 0;
    double m_length = 0.0;
    DPoint2 m_lastWorld;
    bool m_buttonDown = false;
    bool m_dragging = false;
    long long m_pressTime = 0;
};

// The world position of a logical point, through the view where there is one.
DPoint2 LogicalToWorld(CPlotixView* view, const CPoint& point);
// Puts the mouse cursor over a logical point of a visible view.
void PutCursorAt(CPlotixView* view, const CPoint& logical);

}  // namespace digitize
