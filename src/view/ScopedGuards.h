// Scope guards over the state of a graphics context: each sets one state
// on construction and puts the previous one back on destruction, also when
// an exception leaves the scope. Guards nest; the context must outlive them.
// The guards of single drawing states (pen, brush, modes) are those of the
// object layer, which draws with them too.
#pragma once

#include "objects/ScopedGraphicsState.h"

#include <commonlib/Vec2d.h>
#include <vtrender/Graphics.h>

class ScopedPushTransform {
public:
    // Pushes the matrix with the combine mode (0 prepend, 1 append).
    ScopedPushTransform(vtd::Graphics& g, const shr::Mat3d& m, int combineMode) : m_g(g)
    {
        m_g.PushTransform(m, combineMode);
    }
    ~ScopedPushTransform() { m_g.PopTransform(); }
    ScopedPushTransform(const ScopedPushTransform&) = delete;
    ScopedPushTransform& operator=(const ScopedPushTransform&) = delete;

private:
    vtd::Graphics& m_g;
};
