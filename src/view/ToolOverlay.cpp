/*
 * Keeps the temporary graphics that tools draw over a view, so that every repaint can show them
 * again. Copied lines are painted in their own colour; inverted lines and figures are painted by
 * XOR, and passing an equal one again takes it away. Changes are reported through m_onChange as
 * rectangles in the coordinates of the stored points, and Paint converts to client pixels through
 * the function it is given.
 */
#include "ToolOverlay.h"

#include <mfcwnd/Gdi.h>

#include <QPainter>

#include <algorithm>

void CToolOverlay::Changed(const Line& line) const
{
    if (!m_onChange) return;
    CRect r(line.a, line.b);
    // A line may run left or up, so its two points need not be in left-top, right-bottom order.
    r.NormalizeRect();
    m_onChange(r);
}

void CToolOverlay::InvertLine(const CPoint& a, const CPoint& b, COLORREF color)
{
    const Line line{a, b, color};
    // the figures drawn last are the ones taken back first
    auto it = std::find(m_inverted.rbegin(), m_inverted.rend(), line);
    if (it != m_inverted.rend())
        m_inverted.erase(std::next(it).base());
    else
        m_inverted.push_back(line);
    Changed(line);
}

void CToolOverlay::CopyLine(const CPoint& a, const CPoint& b, COLORREF color)
{
    // Equal lines are stacked here, not cancelled, and RemoveLastCopied takes them off one at a
    // time.
    m_copied.push_back(Line{a, b, color});
    Changed(m_copied.back());
}

void CToolOverlay::RemoveLastCopied()
{
    if (m_copied.empty()) return;
    // Copied before the pop, which would leave a reference to the last line dangling.
    const Line line = m_copied.back();
    m_copied.pop_back();
    Changed(line);
}

void CToolOverlay::ClearInverted()
{
    for (const Line& line : m_inverted) Changed(line);
    m_inverted.clear();
}

void CToolOverlay::ClearCopied()
{
    if (m_copied.empty()) return;
    if (m_onChange) {
        CRect all(m_copied.front().a, m_copied.front().b);
        all.NormalizeRect();
        for (const Line& line : m_copied) {
            CRect r(line.a, line.b);
            r.NormalizeRect();
            all.UnionRect(all, r);
        }
        // One call covers the copied lines together, where ClearInverted makes a call for each
        // line.
        m_onChange(all);
    }
    m_copied.clear();
}

void CToolOverlay::Clear()
{
    ClearInverted();
    ClearCopied();
    ClearFigures();
}

namespace {

// Computes hash and bounds once and stores them in the figure, even a const one. Style, colour,
// half size and points must not change afterwards, or the lookup would use an outdated hash.
void Measure(const CToolOverlay::Figure& f)
{
    if (f.measured) return;
    std::size_t h = std::hash<int>()(static_cast<int>(f.style)) ^ (std::hash<unsigned>()(f.color) << 1) ^
                    (static_cast<std::size_t>(f.halfSize) << 7);
    CRect r;
    // Starting from the first point keeps (0,0) out of the bounds: (5,7) and (2,9) give left 2,
    // top 7, right 5, bottom 9. The half size of a square is not included.
    if (!f.pts.empty()) r = CRect(f.pts.front(), f.pts.front());
    for (const CPoint& p : f.pts) {
        const std::size_t v = (static_cast<std::size_t>(static_cast<unsigned>(p.x)) << 32) ^ static_cast<unsigned>(p.y);
        // The running hash is mixed into each step, so the order of the points counts as well.
        h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        r.left = std::min(r.left, p.x);
        r.right = std::max(r.right, p.x);
        r.top = std::min(r.top, p.y);
        r.bottom = std::max(r.bottom, p.y);
    }
    f.hash = h;
    f.bounds = r;
    f.measured = true;
}

}  // namespace

std::size_t CToolOverlay::FigureHash::operator()(const Figure& f) const
{
    Measure(f);
    return f.hash;
}

void CToolOverlay::FigureChanged(const Figure& figure) const
{
    if (!m_onChange || figure.pts.empty()) return;
    Measure(figure);
    m_onChange(figure.bounds);
}

// Returns the stored figure, which can be handed to RemoveFigure later, or null when this call
// removed an equal one.
const CToolOverlay::Figure* CToolOverlay::InvertFigure(Figure figure)
{
    Measure(figure);
    FigureChanged(figure);
    const auto it = m_figures.find(figure);
    if (it != m_figures.end()) {
        m_figures.erase(it);
        return nullptr;
    }
    return &m_figures.emplace(std::move(figure), 1).first->first;
}

// The pointer must still refer to a living figure, since the lookup reads through it. Comparing
// addresses then makes sure that only the stored figure itself is removed, not one that merely
// equals the argument.
void CToolOverlay::RemoveFigure(const Figure* shown)
{
    if (!shown) return;
    const auto it = m_figures.find(*shown);
    if (it == m_figures.end() || &it->first != shown) return;
    // Reported before the erase, because the bounds are stored in the entry.
    FigureChanged(it->first);
    m_figures.erase(it);
}

bool CToolOverlay::HasFigure(const Figure& figure) const { return m_figures.count(figure) != 0; }

std::vector<const CToolOverlay::Figure*> CToolOverlay::Figures() const
{
    std::vector<const Figure*> out;
    out.reserve(m_figures.size());
    // These pointers lead into the container and end with their entries.
    for (const auto& entry : m_figures) out.push_back(&entry.first);
    return out;
}

void CToolOverlay::ClearFigures()
{
    for (const auto& entry : m_figures) FigureChanged(entry.first);
    m_figures.clear();
}

void CToolOverlay::Paint(QPainter& painter, const std::function<CPoint(const CPoint&)>& toClient) const
{
    if (IsEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    for (const Line& line : m_copied) {
        painter.setPen(QPen(mfcwnd::ToQColor(line.color), 1));
        const CPoint a = toClient(line.a), b = toClient(line.b);
        painter.drawLine(a.x, a.y, b.x, b.y);
    }
    // inverting: the band shows on any ground
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (const Line& line : m_inverted) {
        // White under XOR flips every colour bit, so the line's own colour plays no part here.
        painter.setPen(QPen(QColor(255, 255, 255), 1));
        const CPoint a = toClient(line.a), b = toClient(line.b);
        painter.drawLine(a.x, a.y, b.x, b.y);
    }
    std::vector<QPoint> client;
    for (const auto& entry : m_figures) {
        const Figure& f = entry.first;
        // The squares below read the first point, which an empty figure does not have.
        if (f.pts.empty()) continue;
        // the figure's colour turned against white, so that black shows on white
        const QColor c(255 - GetRValue(f.color), 255 - GetGValue(f.color), 255 - GetBValue(f.color));
        switch (f.style) {
        case FigureStyle::Polyline:
        case FigureStyle::DottedPolyline: {
            painter.setPen(QPen(c, 1, f.style == FigureStyle::DottedPolyline ? Qt::DotLine : Qt::SolidLine));
            painter.setBrush(Qt::NoBrush);
            client.clear();
            client.reserve(f.pts.size());
            for (const CPoint& p : f.pts) {
                const CPoint q = toClient(p);
                client.emplace_back(q.x, q.y);
            }
            painter.drawPolyline(client.data(), static_cast<int>(client.size()));
            break;
        }
        case FigureStyle::HollowSquare:
        case FigureStyle::FilledSquare: {
            const CPoint q = toClient(f.pts.front());
            // The half size is in client pixels and is not converted, so squares keep their size
            // at any zoom.
            const int h = f.halfSize;
            if (f.style == FigureStyle::FilledSquare) {
                // one pass over every pixel, so that the inversion holds
                painter.fillRect(q.x - h, q.y - h, 2 * h + 1, 2 * h + 1, c);
            } else {
                painter.setPen(QPen(c, 1));
                painter.setBrush(Qt::NoBrush);
                // A one-pixel outline covers one pixel more than the width given: for h = 3 a
                // width of 6 covers 7 pixels, as wide as the filled square.
                painter.drawRect(q.x - h, q.y - h, 2 * h, 2 * h);
            }
            break;
        }
        }
    }
    painter.restore();
}
