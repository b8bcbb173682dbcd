/*
 * Builds Qt gradients from linear and radial definitions. Both conversions create the geometry
 * first, then share one helper that sets the colour stops and the spread beyond the ends.
 */
#include <vtrender/Gradient.h>

#include <QLinearGradient>
#include <QRadialGradient>

#include <algorithm>

namespace vtd {

void Gradient::ApplyStopsAndWrap(QGradient& g) const
{
    // Qt wants the stops in order of position and within 0 to 1.
    std::vector<GradientStop> stops = m_stops;
    // A stable sort keeps stops at the same position in their given order, which preserves the
    // direction of a hard colour edge.
    std::stable_sort(stops.begin(), stops.end(), [](const GradientStop& a, const GradientStop& b) { return a.position < b.position; });
    QGradientStops q;
    for (const GradientStop& s : stops) {
        const double p = std::clamp(static_cast<double>(s.position), 0.0, 1.0);
        q.push_back({p, QColor(s.color.r, s.color.g, s.color.b, s.color.a)});
    }
    g.setStops(q);
    switch (m_wrap) {
    case WM_Tile: g.setSpread(QGradient::RepeatSpread); break;
    case WM_TileFlipX:
    case WM_TileFlipY:
    // Qt's reflection runs along the gradient itself, with no separate X and Y, so the three flip
    // modes share it.
    case WM_TileFlipXY: g.setSpread(QGradient::ReflectSpread); break;
    default: g.setSpread(QGradient::PadSpread); break;
    }
}

std::unique_ptr<QGradient> LinearGradient::ToQGradient() const
{
    auto g = std::make_unique<QLinearGradient>(QPointF(m_start.x, m_start.y), QPointF(m_end.x, m_end.y));
    ApplyStopsAndWrap(*g);
    return g;
}

std::unique_ptr<QGradient> RadialGradient::ToQGradient() const
{
    auto g = std::make_unique<QRadialGradient>(QPointF(m_centre.x, m_centre.y), m_radius, QPointF(m_focus.x, m_focus.y));
    ApplyStopsAndWrap(*g);
    return g;
}

}  // namespace vtd
