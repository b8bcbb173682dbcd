// Values shared by the drawing objects (pen styles, dash caps and joins
// are in LineStyle.h): brush styles, wrap modes, line-end caps, units, font styles and symbol settings.
#pragma once

#include <cstdint>

namespace vtd {

// Brush styles: none, solid, picture, gradient, and 53 hatches from 100.
enum BrushStyle : std::int32_t {
    BS_Null = 0,
    BS_Solid = 1,
    BS_Picture = 2,
    BS_Gradient = 3,
    BS_FirstHatch = 100,
    BS_LastHatch = 152,
};

// How a picture or gradient covers an area.
enum WrapMode : std::int32_t {
    WM_Tile = 0,
    WM_TileFlipX = 1,
    WM_TileFlipY = 2,
    WM_TileFlipXY = 3,
    WM_Clamp = 4,
    WM_Stretch = 5,
};

// Decoration at the start or end of a line.
enum LineCap : std::int32_t { LC_None = 0, LC_Square = 1, LC_Round = 2, LC_Triangle = 3, LC_Arrow = 4 };

// Units of sizes: the graphics' own world units (scaled by its transform),
// device pixels, millimetres, points (1/72 inch), thousandths of an inch.
enum Unit : std::int32_t { U_World = 0, U_Pixels = 1, U_Millimetres = 2, U_Points = 3, U_Mils = 4 };

// Font style bits.
enum FontStyle : std::uint32_t { FS_Regular = 0, FS_Bold = 1, FS_Italic = 2, FS_Underline = 4, FS_Strikeout = 8 };

// Text format flags.
enum TextFormatFlags : std::uint32_t { TF_None = 0, TF_NoClip = 1, TF_NoWrap = 2 };

// Symbol drawing style; the symbol itself is chosen by its face and code.
using SymbolStyle = std::int32_t;

// What a symbol's size measures: the font's em height, or the drawn
// symbol's own height.
enum SymbolSizingMethod : std::int32_t { SSM_EmHeight = 0, SSM_SymbolHeight = 1 };

// Polygon fill rule: 0 alternate (even-odd), 1 winding.
enum FillMode : std::int32_t { FM_Alternate = 0, FM_Winding = 1 };

}  // namespace vtd
