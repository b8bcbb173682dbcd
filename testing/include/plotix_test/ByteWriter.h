// Bytes of files built field by field in the tests and fuzz seeds of every module.
#pragma once

#include <winapi/wintypes.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// Appends little-endian values, archive strings and fixed-width 8-bit texts
// to a byte vector.
struct W {
    Bytes b;
    template <typename T>
    W& operator<<(T v)
    {
        const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
        b.insert(b.end(), p, p + sizeof v);
        return *this;
    }
    W& Add(const Bytes& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    W& Wide(const std::u16string& s)
    {
        *this << BYTE{0xFF} << WORD{0xFFFE} << static_cast<BYTE>(s.size());
        for (char16_t c : s) *this << static_cast<WORD>(c);
        return *this;
    }
    // The text cut or padded with NULs to the width.
    W& Text(const std::string& s, std::size_t width)
    {
        Bytes field(width, 0);
        std::copy_n(s.begin(), std::min(width, s.size()), field.begin());
        return Add(field);
    }
};
