/*
 * Supplies the helpers that drawable objects share: a guard that sets the context's transform for
 * a scope and then restores it, a matching pen and brush, an ellipse drawn as a polygon, and
 * single-point coordinate conversions that report failure through a status.
 */
#include "DrawSupport.h"

#include "GraphicsPX.h"
#include "Services.h"

#include <positionlib/CoordinateSystem.h>

#include <commonlib/MathConst.h>

#include <cfloat>
#include <cmath>

objdraw::ScopedTransform::ScopedTransform(GraphicsPX& g, const shr::Mat3d& m, int combineMode) : m_g(g), m_saved(g.GetTransform())
{
    g.SetTransform(combineMode == 1 ? shr::Mat3d::Multiply(m, m_saved) : m);
}

objdraw::ScopedTransform::~ScopedTransform() { m_g.SetTransform(m_saved); }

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
        // Dividing by the step count keeps the last corner apart from the first: corners lie 11.25
        // degrees apart, and i = 8 falls at (c.x, c.y + ry).
        const double a = 2.0 * shr::PI * i / kSteps;
        pts[i].Set(c.x + rx * std::cos(a), c.y + ry * std::sin(a));
    }
    g.DrawPolygon(pts, kSteps);
}

void ProjectOnePoint(const PositionLib::CoordinateSystemTransformer& transformer, DPoint2& real, DPoint2& logical,
                     WORD& status)
{
    // The transform works on a copy, so a failure leaves both points untouched.
    shr::Vec2d v = PointToVec(real);
    if (transformer.Transform(&v, &v, 1)) {
        real = DPoint2(v.x, v.y);
        logical = real;
        status = 0;
    } else {
        status = 3;
    }
}

int OnePointToReal(IObjectCalibration& calib, const DPoint2& logical, DPoint2& real, WORD& status)
{
    calib.ConvertObjectPoints(&logical, &real, 1);
    if (real.x == DBL_MAX || real.y == DBL_MAX) {
        status = 3;
        return 0;
    }
    return 1;
}
