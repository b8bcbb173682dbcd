// Scope guards over one drawing state of a graphics context (pen, brush,
// smoothing, text hint, interpolation): each keeps the current value on
// construction, sets the new one when given, and puts the kept value back
// on destruction, also when an exception leaves the scope. Guards nest; the
// context must outlive them.
#pragma once

#include <vtrender/Graphics.h>

template <class T, auto Get, auto Set>
class ScopedState {
public:
    // Keeps the current value only.
    explicit ScopedState(vtd::Graphics& g) : m_g(g), m_saved((g.*Get)()) {}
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
