// The tools' feedback layer over the view's image. Lines are kept in
// logical units and painted over the objects on every repaint, so they
// follow scrolling and zooming. Inverted lines toggle: drawing the same
// line a second time removes it (rubber bands). Copied lines stay until
// they are cleared (the segments of a figure being digitized).
#pragma once

#include <mfc/Geometry.h>
#include <winapi/wintypes.h>

#include <functional>
#include <vector>

class QPainter;

class CToolOverlay {
public:
    struct Line {
        CPoint a;
        CPoint b;
        COLORREF color = 0;
        bool operator==(const Line& o) const { return a == o.a && b == o.b && color == o.color; }
    };

    // Called with the logical bounds of every change (the view repaints them).
    void SetChangeHandler(std::function<void(const CRect& logical)> handler) { m_onChange = std::move(handler); }

    // Draws the line in the inverting mode: a second identical line removes it.
    void InvertLine(const CPoint& a, const CPoint& b, COLORREF color);
    // Draws a line that stays until cleared.
    void CopyLine(const CPoint& a, const CPoint& b, COLORREF color);
    // Removes the last copied line (none: nothing).
    void RemoveLastCopied();
    void ClearInverted();
    void ClearCopied();
    void Clear();

    const std::vector<Line>& Inverted() const { return m_inverted; }
    const std::vector<Line>& Copied() const { return m_copied; }
    bool IsEmpty() const { return m_inverted.empty() && m_copied.empty(); }

    // Paints the lines with the mapping from logical units to pixels.
    void Paint(QPainter& painter, const std::function<CPoint(const CPoint&)>& toClient) const;

private:
    void Changed(const Line& line) const;

    std::vector<Line> m_inverted;
    std::vector<Line> m_copied;
    std::function<void(const CRect&)> m_onChange;
};
