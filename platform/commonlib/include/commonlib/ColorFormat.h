// commonlib's pixel colour formats and the ways to reduce colours to a
// smaller format.
#pragma once

namespace shr {

enum class ColorFormat : int {
    Unknown = 0,
    Gray1 = 1,
    Gray4 = 2,
    Gray8 = 3,
    Gray16 = 4,
    Gray32 = 5,
    Indexed1 = 6,
    Indexed4 = 7,
    Indexed8 = 8,
    Rgb24 = 9,
    Rgb32 = 10,
    Argb32 = 11,
};

enum class ColorReductionMethod : int { None = 0, Nearest = 1, Dither = 2 };

}  // namespace shr
