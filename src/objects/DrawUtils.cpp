/*
 * Each function draws one rectangle while two scoped guards hold its own pen and brush, with a
 * null one for the part that must not show.
 */
#include "DrawUtils.h"

#include "ScopedGraphicsState.h"

#include <vtrender/Graphics.h>

void DrawBoxOutline(vtd::Graphics& g, const shr::Box2d& box, const shr::Color4b& color, double width)
{
    vtd::Pen pen(color, width);
    pen.SetStyle(vtd::PenStyleSolid);
    ScopedPen keepPen(g, pen);
    ScopedBrush keepBrush(g, vtd::Brush::Null());
    g.DrawRectangle(box);
}

void FillBox(vtd::Graphics& g, const shr::Box2d& box, const shr::Color4b& color)
{
    ScopedPen keepPen(g, vtd::Pen::Null());
    ScopedBrush keepBrush(g, vtd::Brush(color));
    g.DrawRectangle(box);
}
