// Font, text-format and symbol drawing objects built from attributes, and
// the sample drawing of fills, lines, line styles and symbols into buttons,
// list cells and device contexts. A device context is the QPainter that
// paints the control or image; an item is the control's cell rectangle.
#pragma once

#include <plvc/DrawGC.h>
#include <plvc/FontData.h>
#include <plvc/LegacyBitmaps.h>
#include <plvc/MarkerData.h>

#include <mfcwnd/Gdi.h>
#include <vtrender/Font.h>
#include <vtrender/Graphics.h>
#include <vtrender/Marker.h>

class QPainter;

namespace plvc {

class CLineStyleTable;

class FontGC : public vtd::Font {
public:
    explicit FontGC(const CFontData& font);
    FontGC(const FONTBUNDLE& bundle, const FONTITEM& item);
};

class TextFormatGC : public vtd::TextFormat {
public:
    explicit TextFormatGC(const CFontData& font);
    explicit TextFormatGC(const FONTBUNDLE& bundle);
    explicit TextFormatGC(WORD legacyFlags);
};

class MarkerGC : public vtd::Marker {
public:
    explicit MarkerGC(const CMarkerData& marker);
    MarkerGC(const MARKERBUNDLE& bundle, const FONTITEM& item);
};

// Which end of a line an arrow head belongs to.
enum HeadStyleType { HST_Start = 0, HST_End = 1 };

// A fill swatch in a button, or the word None for a brush of style 0.
void DrawButtonFill(QPainter* dc, const RECT& item, const BrushGC& brush);
// The rectangle filled with the fill; leaves the state's drawing scale at
// 1, its output DPI at the device's and its pattern origin at (0, 0).
void DrawRectFill(QPainter* dc, const CFillData& fill, const Box2d& box);
// One legacy arrow head (caps 1 to 4) at p with the graphics' pen.
void DrawArrowHead(vtd::Graphics& g, const shr::Vec2d& p, const CLineData& line, HeadStyleType end);
// A line across a button.
void DrawButtonLine(QPainter* dc, const RECT& item, const CLineData& line, const CLineStyleTable* table, double scale);
// A line sample with its arrow heads; an invisible line shows the word
// Invisible when `showInvisible` is set.
void DrawSampleLine(QPainter* dc, const RECT& item, const CLineData& line, bool showInvisible);
// One entry of a line-style list: legacy number, table position, colour and width.
void DrawLineStyle(vtd::Graphics& g, int number, int tablePosition, COLORREF color, const RECT& rect, double width);
void DrawPtsLine(QPainter* dc, const CLineData& line, const POINT& a, const POINT& b, double factor);
void DrawPtsLine(QPainter* dc, const LINEBUNDLE& bundle, const LINEENDSTYLE& endStyle, const POINT& a, const POINT& b,
                 double factor);
// A symbol centred in a button, as large as the button's smaller side.
void DrawButtonMarker(QPainter* dc, const RECT& item, const MARKERBUNDLE& bundle, const FONTITEM& fontItem);
void DrawPtsMarker(QPainter* dc, const CMarkerData& marker, const POINT* points, int count);
void DrawPtsMarker(QPainter* dc, const MARKERBUNDLE& bundle, const FONTITEM& fontItem, const POINT* points, int count);

// The same on a device-context handle or a CDC (a null one draws nothing).
QPainter* PainterOf(HDC dc);
QPainter* PainterOf(CDC* dc);
void DrawRectFill(CDC* dc, const CFillData& fill, const Box2d& box);
void DrawPtsLine(HDC dc, const CLineData& line, const POINT& a, const POINT& b, double factor);
void DrawPtsLine(CDC* dc, const CLineData& line, const POINT& a, const POINT& b, double factor);
void DrawPtsLine(HDC dc, const LINEBUNDLE& bundle, const LINEENDSTYLE& endStyle, const POINT& a, const POINT& b,
                 double factor);
void DrawPtsLine(CDC* dc, const LINEBUNDLE& bundle, const LINEENDSTYLE& endStyle, const POINT& a, const POINT& b,
                 double factor);
void DrawPtsMarker(HDC dc, const CMarkerData& marker, const POINT* points, int count);
void DrawPtsMarker(CDC* dc, const CMarkerData& marker, const POINT* points, int count);
void DrawPtsMarker(HDC dc, const MARKERBUNDLE& bundle, const FONTITEM& fontItem, const POINT* points, int count);
void DrawPtsMarker(CDC* dc, const MARKERBUNDLE& bundle, const FONTITEM& fontItem, const POINT* points, int count);

}  // namespace plvc
