// Whether an export writes a value's text as a number: a worksheet's cell,
// a field of decimal numbers. A text goes out as the number it reads as
// only when the number says all that the text says, so that a reader of
// the file gets the value back: codes of digits with leading zeros (a
// county's "069", a watershed's "030101030106"), a sign "+" and digits past
// those that a double holds (a 20-digit identifier) stay text.
#pragma once

#include <string_view>

namespace vtio {

// The number that the text is, written in decimal or exponent form ("-12",
// "0.25", ".5", "2e-05", "1.50"), finite, with no blank, no "+", no zero
// leading another digit before the point, and no more digits than the
// number's double gives back. False for any other text (the number is then
// left alone).
bool ValueAsNumber(std::string_view text, double& number);

}  // namespace vtio
