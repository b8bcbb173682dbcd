// Legacy text and symbol descriptions: the font bundle, the font item that
// carries a face name, and the marker bundle, with their one-line text forms.
#pragma once

#include <mfc/CString.h>
#include <winapi/wintypes.h>

class QComboBox;

namespace plvc {

#pragma pack(push, 1)
struct FONTBUNDLE {
    // 1, 2: horizontal alignment; 4, 8: vertical alignment (both: 3);
    // 16 bold; 32 italic; 64 strikeout; 128 underline.
    WORD flags = 0;
    WORD second = 0;
    double height = 0.0;
    COLORREF color = 0;
    DWORD last = 0;
};

struct MARKERBUNDLE {
    SHORT styleMarker = -1;  // -1: the symbol's style is its code
    SHORT code = 0;
    double size = 100.0;
    COLORREF fill = 0;
    // The line colour in the low 24 bits; bit 24 outlines in it, bit 25 leaves the symbol unfilled.
    DWORD line = 0;
};
#pragma pack(pop)

struct FONTITEM {
    static constexpr int kFaceCapacity = 32;  // characters, with the terminator
    char16_t face[kFaceCapacity] = {};
    WORD style = 0;  // 260 regular; 7 bold, +16 italic, +32 underline, +64 strikeout
    WORD last = 0;

    // Copies at most 31 characters of the face.
    void SetFace(const char16_t* text);
};

constexpr DWORD kMarkerOutlineInLineColor = 1u << 24;
constexpr DWORD kMarkerNoFill = 1u << 25;

void InitFontBundle(FONTBUNDLE& bundle, WORD second, WORD flags, double height, COLORREF color);
// Mask bits: 1 horizontal alignment, 2 vertical alignment, 4 bold, 8 italic,
// 16 strikeout, 32 underline, 64 the second field, 128 the height, 0x100 the colour.
void ModifyFontBundle(FONTBUNDLE& bundle, WORD mask, const FONTBUNDLE& source);
// "\"face\" \"colour\" flags height"; false (bundle untouched) when it does not parse.
bool AsciiToFontBundle(const char16_t* text, FONTBUNDLE& bundle, FONTITEM& item);
// Writes at most 259 characters and the terminator into `out` (`size` characters).
void FontBundleToAscii(const FONTBUNDLE& bundle, const FONTITEM& item, char16_t* out, int size);

void InitMarkerBundle(MARKERBUNDLE& bundle, SHORT styleMarker, SHORT code, double size, COLORREF fill,
                      COLORREF line, DWORD flags);
// Mask bits: 1 the style marker, 2 the code, 4 the size, 8 the fill colour.
void ModifyMarkerBundle(MARKERBUNDLE& bundle, WORD mask, const MARKERBUNDLE& source);
// "\"face\" \"fill\" code size", or with a line word "\"face\" \"fill\" \"line\" flags code size".
void MarkerBundleToAscii(const MARKERBUNDLE& bundle, const FONTITEM& item, char16_t* out, int size);

// Lists the system's font families once each and selects `face`. A face
// that is not installed selects the family that its texts are drawn in
// (the one the font matching puts in its place); the first entry is
// selected only when that is not listed either.
void FillFaceList(QComboBox* combo, const char16_t* face);

}  // namespace plvc
