// Small text helpers of the library's file and text forms: scanf-like
// reading of numbers from UTF-16 text, names compared without case, and
// copies into fixed buffers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plvc {

// Reads a C-style integer ("%d"): blanks, an optional sign, digits. Values
// beyond the long range are held at its ends. Returns the characters
// consumed, 0 when no number was read.
std::size_t ScanLong(std::u16string_view text, long& value);
// "%d%d..." : up to `count` integers in a row; returns how many were read.
int ScanIntegers(std::u16string_view text, long* values, int count);
// "%hd": an integer narrowed to 16 bits as the C library does; returns the
// characters consumed, 0 when no number was read.
std::size_t ScanShort(std::u16string_view text, std::int16_t& value);
// "%N[^\"]" between double quotes, after optional blanks: 1 to `max`
// characters; the characters consumed (closing quote included), or 0.
std::size_t ScanQuoted(std::u16string_view text, std::size_t max, std::u16string& value);
// "%lf": a number after optional blanks; the characters consumed, or 0.
std::size_t ScanDouble(std::u16string_view text, double& value);
// "R%d G%d B%d": true when all three numbers were read.
bool ScanColorText(std::u16string_view text, long rgb[3]);

bool EqualNoCase(std::u16string_view a, std::u16string_view b);
bool EqualNoCase(const char16_t* a, const char16_t* b);

// Copies `text` into `buffer` of `size` characters, cut to fit and terminated.
void CopyText(const char16_t* text, char16_t* buffer, int size);
// Length of a NUL-terminated text of at most `max` characters.
std::size_t BoundedLength(const char16_t* text, std::size_t max);

}  // namespace plvc
