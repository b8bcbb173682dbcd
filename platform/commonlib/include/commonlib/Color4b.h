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

    constexpr bool operator==(const Color4b& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    constexpr bool operator!=(const Color4b& o) const { return !(*this == o); }
};

}  // namespace shr
