#include "ToolOverlay.h"

#include <QPainter>

#include <algorithm>

namespace {

QColor ToColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

}  // namespace

void CToolOverlay::Changed(const Line& line) const
{
    if (!m_onChange) return;
    CRect r(line.a, line.b);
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
    m_copied.push_back(Line{a, b, color});
    Changed(m_copied.back());
}

void CToolOverlay::RemoveLastCopied()
{
    if (m_copied.empty()) return;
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
        m_onChange(all);
    }
    m_copied.clear();
}

void CToolOverlay::Clear()
{
    ClearInverted();
    ClearCopied();
}

void CToolOverlay::Paint(QPainter& painter, const std::function<CPoint(const CPoint&)>& toClient) const
{
    if (IsEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    for (const Line& line : m_copied) {
        painter.setPen(QPen(ToColor(line.color), 1));
        const CPoint a = toClient(line.a), b = toClient(line.b);
        painter.drawLine(a.x, a.y, b.x, b.y);
    }
    // inverting: the band shows on any ground
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    for (const Line& line : m_inverted) {
        painter.setPen(QPen(QColor(255, 255, 255), 1));
        const CPoint a = toClient(line.a), b = toClient(line.b);
        painter.drawLine(a.x, a.y, b.x, b.y);
    }
    painter.restore();
}
