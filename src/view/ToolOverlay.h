// The tools' feedback layer over the view's image. Lines are kept in
// logical units and painted over the objects on every repaint, so they
// follow scrolling and zooming. Inverted lines toggle: drawing the same
// line a second time removes it (rubber bands). Copied lines stay until
// they are cleared (the segments of a figure being digitized).
#pragma once

#include <mfc/Geometry.h>
#include <winapi/wintypes.h>

#include <cstddef>
#include <functional>
#include <unordered_map>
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
    // Removes the lines and the figures.
    void Clear();

    const std::vector<Line>& Inverted() const { return m_inverted; }
    const std::vector<Line>& Copied() const { return m_copied; }
    bool IsEmpty() const { return m_inverted.empty() && m_copied.empty() && m_figures.empty(); }

    // Whole figures in the inverting mode: drawing an equal figure again
    // removes it, whatever was drawn in between. Points are logical units;
    // a square is centred on its one point with a half side in pixels.
    enum class FigureStyle { Polyline, DottedPolyline, HollowSquare, FilledSquare };
    struct Figure {
        std::vector<CPoint> pts;
        COLORREF color = 0;
        FigureStyle style = FigureStyle::Polyline;
        int halfSize = 0;
        bool operator==(const Figure& o) const
        {
            return this == &o ||
                   (style == o.style && color == o.color && halfSize == o.halfSize && pts == o.pts);
        }
        // the hash and the bounds, measured once in one pass
        mutable bool measured = false;
        mutable std::size_t hash = 0;
        mutable CRect bounds;
    };
    // Shows the figure, or takes an equal one away; the figure as the
    // overlay holds it (valid until it is taken away or cleared), or null
    // when one was taken away.
    const Figure* InvertFigure(Figure figure);
    // Takes away a figure that InvertFigure returned, without comparing
    // its points again (the owner keeps no copy of a long figure).
    void RemoveFigure(const Figure* shown);
    // How many times the figure shows (0 or 1).
    bool HasFigure(const Figure& figure) const;
    std::size_t FigureCount() const { return m_figures.size(); }
    std::vector<const Figure*> Figures() const;
    void ClearFigures();

    // Paints the lines with the mapping from logical units to pixels.
    void Paint(QPainter& painter, const std::function<CPoint(const CPoint&)>& toClient) const;

private:
    void Changed(const Line& line) const;

    struct FigureHash {
        std::size_t operator()(const Figure& f) const;
    };
    void FigureChanged(const Figure& figure) const;

    std::vector<Line> m_inverted;
    std::vector<Line> m_copied;
    // inverting figures in no order: the exclusive-or of each is the same
    std::unordered_map<Figure, int, FigureHash> m_figures;
    std::function<void(const CRect&)> m_onChange;
};
