// commonlib's four-byte colour: red, green, blue and alpha.
#pragma once

#include <winapi/wintypes.h>

namespace shr {

struct Color4b {
    BYTE r = 0;
    BYTE g = 0;
    BYTE b = 0;
    BYTE a = 255;

    constexpr Color4b() = default;
    constexpr Color4b(BYTE R, BYTE G, BYTE B, BYTE A = 255) : r(R), g(G), b(B), a(A) {}
    // From a colour word (red in the low byte) and an alpha.
    constexpr Color4b(COLORREF c, BYTE A) : r(GetRValue(c)), g(GetGValue(c)), b(GetBValue(c)), a(A) {}

    // Packed as 0xAARRGGBB.
    constexpr DWORD GetARGB() const
    {
        return (static_cast<DWORD>(a) << 24) | (static_cast<DWORD>(r) << 16) | (static_cast<DWORD>(g) << 8) | b;
    }
    constexpr void SetARGB(DWORD argb)
    {
        a = static_cast<BYTE>(argb >> 24);
        r = static_cast<BYTE>(argb >> 16);
        g = static_cast<BYTE>(argb >> 8);
        b = static_cast<BYTE>(argb);
    }
    // The colour word without alpha.
    constexpr COLORREF GetCOLORREF() const { return RGB(r, g, b); }

    // Packed as 0xRRGGBBAA.
    constexpr DWORD GetRGBA() const
    {
        return (static_cast<DWORD>(r) << 24) | (static_cast<DWORD>(g) << 16) | (static_cast<DWORD>(b) << 8) | a;
    }
    constexpr void SetRGBA(DWORD rgba)
    {
        r = static_cast<BYTE>(rgba >> 24);
        g = static_cast<BYTE>(rgba >> 16);
        b = static_cast<BYTE>(rgba >> 8);
        a = static_cast<BYTE>(rgba);
    }
    static constexpr Color4b Black() { return Color4b(0, 0, 0, 255); }
    static constexpr Color4b TransparentWhite() { return Color4b(255, 255, 255, 0); }
    // The colour at t between c0 (t = 0) and c1 (t = 1); method 0 mixes
    // red, green, blue and alpha linearly, rounding to the nearest value.
    static constexpr Color4b Interpolate(const Color4b& c0, const Color4b& c1, double t, int method = 0)
    {
        auto mix = [t](BYTE x, BYTE y) {
            const double v = x + (static_cast<double>(y) - x) * t;
            return static_cast<BYTE>(v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v + 0.5));
        };
        (void)method;
        return Color4b(mix(c0.r, c1.r), mix(c0.g, c1.g), mix(c0.b, c1.b), mix(c0.a, c1.a));
    }

    constexpr bool operator==(const Color4b& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const Color4b& o) const { return !(*this == o); }
};

}  // namespace shr
