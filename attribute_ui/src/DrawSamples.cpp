/*
 * Draws fills, lines, arrowheads and markers, both as samples in dialogs and at points given by
 * the caller. A description is first wrapped as a vtd font, text format, marker, pen or brush and
 * then drawn through a vtd::Graphics on the painter. The device-context forms at the end only find
 * the painter and pass the call on. The line functions hand their own factor to the pen, so global
 * scales do not affect them, whereas DrawRectFill resets the global drawing state before it builds
 * its brush.
 */
#include <plvc/DrawSamples.h>
#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>

#include "LocalUtil.h"

#include <cmath>

namespace plvc {

namespace {

const shr::Color4b kNoBackground(0, 0, 0, 0);

// Bit 1 is tested first, so flags with both low bits set are centred.
typo::HAlignment LegacyHAlign(WORD flags)
{
    return (flags & 1) ? typo::HA_Center : (flags & 2) ? typo::HA_Right : typo::HA_Left;
}

// Bits 4 and 8 together mean bottom, so the pair has to be tested before either bit alone. With
// neither set the text sits on its baseline.
typo::VAlignment LegacyVAlign(WORD flags)
{
    if ((flags & 12) == 12) return typo::VA_Bottom;
    if (flags & 8) return typo::VA_Center;
    if (flags & 4) return typo::VA_Top;
    return typo::VA_Baseline;
}

shr::Vec2d At(const POINT& p) { return shr::Vec2d(p.x, p.y); }

// Null points or a count below 1 draw nothing. The points are converted to doubles first, so that
// all markers go out in one call.
void DrawSymbols(QPainter* dc, const vtd::Marker& marker, const shr::Color4b& outline, const shr::Color4b& fill,
                 bool noFill, const POINT* points, int count)
{
    if (!points || count <= 0) return;
    vtd::Graphics g(dc);
    g.SetPen(vtd::Pen(outline, 0.0));
    g.SetBrush(noFill ? vtd::Brush::Null() : vtd::Brush(fill));
    std::vector<shr::Vec2d> at;
    for (int i = 0; i < count; ++i) at.push_back(At(points[i]));
    g.DrawMarkers(marker, at.data(), at.size());
}

}  // namespace

// ---- wrappers

FontGC::FontGC(const CFontData& f) : vtd::Font(CString(), 10.0, 0, vtd::U_Points, kNoBackground)
{
    SetFaceName(f.GetFace());
    SetUnit(f.GetUnits());
    SetHeight(f.GetHeight());
    SetStyle(f.GetStyle());
    SetBackgroundColor(f.GetBackColor());
}

// Translates the legacy style bits one by one, so flags of 48 (16 + 32) give bold italic. The low
// four bits of the same word hold the alignment, which TextFormatGC reads.
FontGC::FontGC(const FONTBUNDLE& b, const FONTITEM& item) : vtd::Font(CString(), 10.0, 0, vtd::U_Points, kNoBackground)
{
    SetFaceName(CString(item.face));
    SetUnit(vtd::U_Points);
    SetHeight(b.height);
    std::uint32_t style = 0;
    if (b.flags & 16) style |= vtd::FS_Bold;
    if (b.flags & 32) style |= vtd::FS_Italic;
    if (b.flags & 128) style |= vtd::FS_Underline;
    if (b.flags & 64) style |= vtd::FS_Strikeout;
    SetStyle(style);
}

TextFormatGC::TextFormatGC(const CFontData& f) : vtd::TextFormat(typo::HA_Left, typo::VA_Top, 0)
{
    SetHorizontalAlignment(f.GetHAlign());
    SetVerticalAlignment(f.GetVAlign());
}

// Only the flags count here: 9 (8 + 1) centres the text both ways.
TextFormatGC::TextFormatGC(const FONTBUNDLE& b) : TextFormatGC(b.flags) {}

TextFormatGC::TextFormatGC(WORD flags) : vtd::TextFormat(typo::HA_Left, typo::VA_Top, 0)
{
    SetHorizontalAlignment(LegacyHAlign(flags));
    SetVerticalAlignment(LegacyVAlign(flags));
}

MarkerGC::MarkerGC(const CMarkerData& m)
    : vtd::Marker(-1, 10.0, vtd::U_Points, vtd::SSM_SymbolHeight, CString(vtd::Marker::kDefaultFace), 0)
{
    SetFaceName(m.GetFace());
    SetCode(m.GetCode());
    SetUnit(m.GetUnits());
    SetSize(m.GetSize());
    SetSizingMethod(m.GetSizingMethod());
    SetStyle(m.GetStyle());
}

MarkerGC::MarkerGC(const MARKERBUNDLE& b, const FONTITEM& item)
    : vtd::Marker(-1, 10.0, vtd::U_Points, vtd::SSM_SymbolHeight, CString(vtd::Marker::kDefaultFace), 0)
{
    SetFaceName(CString(item.face));
    SetCode(b.code);
    // Bundle sizes are in world units; a CMarkerData brings its own unit instead.
    SetUnit(vtd::U_World);
    SetSize(b.size);
    SetSizingMethod(vtd::SSM_SymbolHeight);
    // A style of -1, which the cast turns into 0xFFFF, means that the code also serves as the
    // style. Any other value gives style 0.
    SetStyle(static_cast<WORD>(b.styleMarker) == 0xFFFF ? b.code : 0);
}

// ---- samples

void DrawButtonFill(QPainter* dc, const RECT& item, const BrushGC& brush)
{
    vtd::Graphics g(dc);
    if (brush.GetStyle() != vtd::BS_Null) {
        g.SetPen(vtd::Pen::Null());
        g.SetBrush(brush);
        // The right and bottom edges of a RECT lie outside it, so the last pixel is one less.
        g.DrawRectangle(shr::Box2d(item.left, item.top, item.right - 1, item.bottom - 1));
        return;
    }
    g.DrawStringCentered(u"None", shr::Box2d(item.left, item.top, item.right, item.bottom), shr::Color4b(0, 0, 0, 255));
}

void DrawRectFill(QPainter* dc, const CFillData& fill, const Box2d& box)
{
    vtd::Graphics g(dc);
    // Has to come before the brush, whose constructor and picture setup read scale, resolution and
    // origin from this state.
    SetSampleDrawingState(g.GetXDPI());
    BrushGC brush(fill, &box);
    g.SetPen(vtd::Pen::Null());
    g.SetBrush(brush);
    g.DrawRectangle(box);
}

// Draws a head for a horizontal line, with its tip at p and in the pen already set on g. The
// height comes from p.y itself: a line at y = 10 gets a head from 5 to 15, which suits a sample
// whose top is at 0.
void DrawArrowHead(vtd::Graphics& g, const shr::Vec2d& p, const CLineData& l, HeadStyleType end)
{
    // The sign makes the head reach back over the line: with a cap scale of 1 it extends 10 to the
    // right at the start and 10 to the left at the end.
    const double L = l.GetCapScale() * 10 * (end == HST_End ? -1 : 1);
    const int cap = end == HST_End ? l.GetEndCap() : l.GetStartCap();
    const double yLow = p.y * 0.5, yHigh = p.y * 1.5;
    g.SetBrush(vtd::Brush(l.GetColor()));
    switch (cap) {
    case 1:
        g.DrawLine(p, {p.x + L, yLow});
        g.DrawLine(p, {p.x + L, yHigh});
        break;
    case 2: {
        // The point at half the length cuts a notch into the back of the head, which sets it apart
        // from the plain triangle of case 3.
        const shr::Vec2d pts[] = {p, {p.x + L, yLow}, {p.x + L / 2, p.y}, {p.x + L, yHigh}};
        g.DrawPolygon(pts, 4, vtd::FM_Alternate);
        break;
    }
    case 3: {
        const shr::Vec2d pts[] = {p, {p.x + L, yLow}, {p.x + L, yHigh}};
        g.DrawPolygon(pts, 3, vtd::FM_Alternate);
        break;
    }
    case 4:
        // The second pair of sticks begins where the first one ends: with p.x = 2 and L = 10 they
        // cover 2 to 12 and 12 to 22.
        g.DrawLine({p.x + L, p.y}, {p.x + 2 * L, yLow});
        g.DrawLine({p.x + L, p.y}, {p.x + 2 * L, yHigh});
        g.DrawLine(p, {p.x + L, yLow});
        g.DrawLine(p, {p.x + L, yHigh});
        break;
    // Cap 0 has no head, and caps from 5 up have already been given to the pen by PenGC.
    default: break;
    }
}

void DrawButtonLine(QPainter* dc, const RECT& item, const CLineData& line, const CLineStyleTable*, double scale)
{
    if (item.bottom - item.top < 1) return;
    // Widths are in thousandths, so at scale 1 a width of 20 becomes 0.02.
    const double factor = scale * 0.001;
    vtd::Graphics g(dc);
    g.SetPen(PenGC(line, &factor));
    // Rounds down to a whole coordinate: top 0 and bottom 21 give 10, not 10.5.
    const double y = std::floor((item.top + item.bottom) / 2.0);
    g.DrawLine({static_cast<double>(item.left), y}, {static_cast<double>(item.right - 1), y});
}

void DrawSampleLine(QPainter* dc, const RECT& item, const CLineData& line, bool showInvisible)
{
    vtd::Graphics g(dc);
    if (line.GetStyle() == vtd::PenStyleNull) {
        // An invisible line has nothing to show, so it is either named in words or left blank.
        if (showInvisible)
            g.DrawStringCentered(u"Invisible", shr::Box2d(item.left, item.top, item.right, item.bottom), shr::Color4b(0, 0, 0, 255));
        return;
    }
    // Passed by address, because a null factor would make the pen use the global line width
    // factor.
    const double factor = 0.001;
    g.SetPen(PenGC(line, &factor));
    const double y = std::floor((item.top + item.bottom - 1) / 2.0);
    const shr::Vec2d a(item.left + 2, y), b(item.right - 2, y);
    g.DrawLine(a, b);
    DrawArrowHead(g, a, line, HST_Start);
    DrawArrowHead(g, b, line, HST_End);
}

void DrawLineStyle(vtd::Graphics& g, int number, int tablePosition, COLORREF color, const RECT& r, double width)
{
    LINEBUNDLE bundle;
    // The cast drops the fraction of the width: 20.7 becomes 20.
    InitLineBundle(bundle, color, number, static_cast<int>(width));
    LINEITEM item;
    // The item is looked up by table position, while the number in the bundle decides how
    // PenGC::Create uses it; the two have to describe the same style.
    GetGlobalLineStyleTable()->Get(tablePosition, item);
    // Create would hand this pointer to the pen for styles from 5000 up, so a missing one is
    // reported first.
    if (item.GetImaStyle() >= 5000 && !item.GetCLSPtr()) InternalError(u"LineAttrib", 573);
    const double factor = 0.001;
    g.SetPen(PenGC(bundle, LINEENDSTYLE{}, item, &factor));
    const double y = std::floor((r.top + r.bottom - 1) / 2.0);
    g.DrawLine({r.left + 1.0, y}, {r.right - 3.0, y});
}

void DrawPtsLine(QPainter* dc, const CLineData& line, const POINT& a, const POINT& b, double factor)
{
    vtd::Graphics g(dc);
    g.SetPen(PenGC(line, &factor));
    g.DrawLine(At(a), At(b));
}

void DrawPtsLine(QPainter* dc, const LINEBUNDLE& bundle, const LINEENDSTYLE& endStyle, const POINT& a, const POINT& b,
                 double factor)
{
    vtd::Graphics g(dc);
    // This constructor finds the dash item itself, in the global line style table, from the
    // bundle's style number.
    g.SetPen(PenGC(bundle, endStyle, &factor));
    g.DrawLine(At(a), At(b));
}

void DrawButtonMarker(QPainter* dc, const RECT& item, const MARKERBUNDLE& b, const FONTITEM& fontItem)
{
    MarkerGC marker(b, fontItem);
    // Replaces the size from the bundle, so the symbol fits the shorter side of the button.
    marker.SetSize(std::min(item.right - item.left, item.bottom - item.top));
    // The line field holds flags besides the colour, so the mask keeps only the low 24 bits as
    // colour. Without the flag the outline takes the fill colour.
    const shr::Color4b outline((b.line & kMarkerOutlineInLineColor) ? (b.line & 0xFFFFFF) : b.fill, 255);
    const POINT centre{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    DrawSymbols(dc, marker, outline, shr::Color4b(b.fill, 255), (b.line & kMarkerNoFill) != 0, &centre, 1);
}

void DrawPtsMarker(QPainter* dc, const CMarkerData& m, const POINT* points, int count)
{
    DrawSymbols(dc, MarkerGC(m), m.UseLineColor() ? m.GetLineColor() : m.GetFillColor(), m.GetFillColor(), m.NoFill(),
                points, count);
}

void DrawPtsMarker(QPainter* dc, const MARKERBUNDLE& b, const FONTITEM& fontItem, const POINT* points, int count)
{
    const shr::Color4b outline((b.line & kMarkerOutlineInLineColor) ? (b.line & 0xFFFFFF) : b.fill, 255);
    DrawSymbols(dc, MarkerGC(b, fontItem), outline, shr::Color4b(b.fill, 255), (b.line & kMarkerNoFill) != 0, points, count);
}

// ---- device-context forms

QPainter* PainterOf(HDC dc)
{
    // A null handle gives a null painter without a lookup. The forms below pass on whatever comes
    // back, null included.
    CDC* cdc = dc ? mfcwnd::DCFromHandle(dc) : nullptr;
    return cdc ? cdc->GetPainter() : nullptr;
}

QPainter* PainterOf(CDC* dc) { return dc ? PainterOf(dc->GetSafeHdc()) : nullptr; }

void DrawRectFill(CDC* dc, const CFillData& fill, const Box2d& box) { DrawRectFill(PainterOf(dc), fill, box); }

void DrawPtsLine(HDC dc, const CLineData& line, const POINT& a, const POINT& b, double factor)
{
    DrawPtsLine(PainterOf(dc), line, a, b, factor);
}
void DrawPtsLine(CDC* dc, const CLineData& line, const POINT& a, const POINT& b, double factor)
{
    DrawPtsLine(PainterOf(dc), line, a, b, factor);
}
void DrawPtsLine(HDC dc, const LINEBUNDLE& bundle, const LINEENDSTYLE& endStyle, const POINT& a, const POINT& b,
                 double factor)
{
    DrawPtsLine(PainterOf(dc), bundle, endStyle, a, b, factor);
}
void DrawPtsLine(CDC* dc, const LINEBUNDLE& bundle, const LINEENDSTYLE& endStyle, const POINT& a, const POINT& b,
                 double factor)
{
    DrawPtsLine(PainterOf(dc), bundle, endStyle, a, b, factor);
}
void DrawPtsMarker(HDC dc, const CMarkerData& marker, const POINT* points, int count)
{
    DrawPtsMarker(PainterOf(dc), marker, points, count);
}
void DrawPtsMarker(CDC* dc, const CMarkerData& marker, const POINT* points, int count)
{
    DrawPtsMarker(PainterOf(dc), marker, points, count);
}
void DrawPtsMarker(HDC dc, const MARKERBUNDLE& bundle, const FONTITEM& fontItem, const POINT* points, int count)
{
    DrawPtsMarker(PainterOf(dc), bundle, fontItem, points, count);
}
void DrawPtsMarker(CDC* dc, const MARKERBUNDLE& bundle, const FONTITEM& fontItem, const POINT* points, int count)
{
    DrawPtsMarker(PainterOf(dc), bundle, fontItem, points, count);
}

}  // namespace plvc
