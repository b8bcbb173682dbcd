// Boxes drawn with a colour of their own, leaving the context's pen and
// brush as they were: outlined (the frame of a label) or filled.
#pragma once

#include <commonlib/Color4b.h>
#include <commonlib/Vec2d.h>

namespace vtd {
class Graphics;
}

// The outline of the box in the colour, `width` wide (world units), with
// nothing filled.
void DrawBoxOutline(vtd::Graphics& g, const shr::Box2d& box, const shr::Color4b& color, double width);
// The box filled with the colour, with no outline.
void FillBox(vtd::Graphics& g, const shr::Box2d& box, const shr::Color4b& color);
