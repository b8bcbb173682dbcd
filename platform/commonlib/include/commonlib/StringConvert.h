// commonlib's number parsers: a whole text (blanks around it allowed) as one
// decimal number; and the text of a double that reads back as it. They report failure instead of throwing, and never
// read a number out of the front of a longer text.
#pragma once

#include <commonlib/GString.h>

#include <cstdint>

namespace shr {

// A signed 64-bit decimal integer with an optional sign; false on any other
// text and on overflow (the value is then left alone).
bool StringToInt64(const GString& text, std::int64_t& value);

// As StringToInt64, within the range of a 32-bit signed integer.
bool StringToInt(const GString& text, int& value);

// A finite decimal floating-point number in the "C" notation (a point as the
// decimal mark, an optional exponent); false otherwise.
bool StringToDouble(const GString& text, double& value);

// The other way: "%g" with as many significant digits (six at least) as the
// number needs for StringToDouble to read it back unchanged, with a point
// whatever the locale: 1000.5 stays "1000.5", 9.1 is "9.1", 1234567 is
// "1234567" rather than "1.23457e+06".
GString DoubleToString(double value);

}  // namespace shr
