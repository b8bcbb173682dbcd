#include "DrawSupport.h"

#include "GraphicsPX.h"

#include <commonlib/MathConst.h>

#include <cmath>

ScopedTransform::ScopedTransform(GraphicsPX& g, const shr::Mat3d& m, int combineMode) : m_g(g), m_saved(g.GetTransform())
{
    g.SetTransform(combineMode == 1 ? shr::Mat3d::Multiply(m, m_saved) : m);
}

ScopedTransform::~ScopedTransform() { m_g.SetTransform(m_saved); }

void SetPenAndBrush(GraphicsPX& g, COLORREF color, double width, bool filled)
{
    const shr::Color4b c(color, 255);
    g.SetPen(vtd::Pen(c, width));
    g.SetBrush(filled ? vtd::Brush(c) : vtd::Brush::Null());
}

void DrawEllipse(GraphicsPX& g, const DPoint2& c, double rx, double ry)
{
    constexpr int kSteps = 32;
    DPoint2 pts[kSteps];
    for (int i = 0; i < kSteps; ++i) {
        const double a = 2.0 * shr::PI * i / kSteps;
        pts[i].Set(c.x + rx * std::cos(a), c.y + ry * std::sin(a));
    }
    g.DrawPolygon(pts, kSteps);
}
