// Scope guards over the state of a graphics context: each sets one state
// on construction and puts the previous one back on destruction, also when
// an exception leaves the scope. Guards nest; the context must outlive them.
#pragma once

#include <commonlib/Vec2d.h>
#include <vtrender/Graphics.h>

class ScopedTransform {
public:
    // Pushes the matrix with the combine mode (0 prepend, 1 append).
    ScopedTransform(vtd::Graphics& g, const shr::Mat3d& m, int combineMode) : m_g(g)
    {
        m_g.PushTransform(m, combineMode);
    }
    ~ScopedTransform() { m_g.PopTransform(); }
    ScopedTransform(const ScopedTransform&) = delete;
    ScopedTransform& operator=(const ScopedTransform&) = delete;

private:
    vtd::Graphics& m_g;
};

// Saves one state of the context through its getter, sets the new value,
// and puts the saved value back on destruction.
template <class T, auto Get, auto Set>
class ScopedState {
public:
    ScopedState(vtd::Graphics& g, const T& value) : m_g(g), m_saved((g.*Get)()) { (m_g.*Set)(value); }
    ~ScopedState() { (m_g.*Set)(m_saved); }
    ScopedState(const ScopedState&) = delete;
    ScopedState& operator=(const ScopedState&) = delete;

private:
    vtd::Graphics& m_g;
    T m_saved;
};

// Smoothing 1 on, 0 off ("Alias Lines").
using ScopedSmoothMode = ScopedState<int, &vtd::Graphics::GetSmoothMode, &vtd::Graphics::SetSmoothMode>;
// The stored "Interpolation" default, or 1.
using ScopedInterpolationMode =
    ScopedState<int, &vtd::Graphics::GetInterpolationMode, &vtd::Graphics::SetInterpolationMode>;
// Text hint 4 or 0 ("Alias Text").
using ScopedTextRenderingHint =
    ScopedState<int, &vtd::Graphics::GetTextRenderingHint, &vtd::Graphics::SetTextRenderingHint>;
// The pen and brush are copied in, so the caller's may be a temporary.
using ScopedPen = ScopedState<vtd::Pen, &vtd::Graphics::GetPen, &vtd::Graphics::SetPen>;
using ScopedBrush = ScopedState<vtd::Brush, &vtd::Graphics::GetBrush, &vtd::Graphics::SetBrush>;
