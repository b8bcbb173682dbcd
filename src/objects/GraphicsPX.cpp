/*
 * Turns the program's line, fill, font and marker attributes into pens, brushes and markers, and
 * draws points with them on a painter, an image, a metafile or an export. The setters come first,
 * since the drawing methods use whatever pen and brush are current, and the line setter also
 * leaves the cap codes and scale for the next polyline. In a vector export the drawing methods
 * transform the points themselves and hand records to the export manager; otherwise they pass them
 * to the base class. A raster export is drawn band by band, with ProcessBand moving the transform
 * on between bands.
 */
#include "GraphicsPX.h"

#include "AttrConvert.h"
#include "AttrServices.h"
#include "FillAttr.h"
#include "LineAttr.h"
#include "MarkerAttr.h"

#include <commonlib/Logger.h>
#include <mfcwnd/CWnd.h>
#include <mfcwnd/Gdi.h>
#include <plotix_err/ErrorReporter.h>
#include <plvc/DrawGC.h>
#include <plvc/DrawSamples.h>
#include <shapemath/GpcPolygon.h>
#include <vtexchange/IoManager.h>
#include <vtexchange/TrObjects.h>
#include <vtexchange/TrPen.h>

#include <QWidget>

#include <cmath>
#include <vector>

namespace {

// The cap shapes: per cap code 1 to 4 a program of records (kind, count,
// count pairs of x, y), kind 1 an open polyline, kind 2 a closed polygon,
// kind 0 the end. The cap points along +x with its tip at (0, 0) and is
// 100 units long.
const signed char kCapOpenArrow[] = {1, 2, -100, 50, 0, 0, 1, 2, -100, -50, 0, 0, 0};
const signed char kCapNotchedArrow[] = {2, 4, -100, 50, 0, 0, -100, -50, -50, 0, 0};
const signed char kCapTriangle[] = {2, 3, -100, 50, 0, 0, -100, -50, 0};
const signed char kCapDoubleArrow[] = {1, 2, -100, 50, -25, 0, 1, 2, -100, -50, -25, 0, 1, 2, -25, 0, 0, 0,
                                       1, 2, -75, 50, 0, 0, 1, 2, -75, -50, 0, 0, 0};
// DrawCap picks the program at code - 1, so the order here fixes what each stored cap code looks
// like.
const signed char* const CapShapes[4] = {kCapOpenArrow, kCapNotchedArrow, kCapTriangle, kCapDoubleArrow};

std::vector<shr::Vec2d> ToVec2d(const DPoint2* points, std::size_t count)
{
    std::vector<shr::Vec2d> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = {points[i].x, points[i].y};
    return out;
}

// A null device context gives a null painter, which the constructors pass on to the base class.
QPainter* PainterOf(CDC* dc) { return dc ? dc->GetPainter() : nullptr; }

QPainter* PainterOf(HDC dc) { return PainterOf(mfcwnd::DCFromHandle(dc)); }

double DpiOf(HDC dc)
{
    CDC* cdc = mfcwnd::DCFromHandle(dc);
    const int dpi = cdc ? cdc->GetDeviceCaps(LOGPIXELSX) : 0;
    // 96 stands in for a missing context and for a device that reports no resolution.
    return dpi > 0 ? dpi : 96.0;
}

// A rectangle with area: given, finite, and neither side zero.
bool HasArea(const shr::Box2d* box)
{
    // The sides are tested against zero, not for their sign, so a box with swapped corners still
    // counts.
    return box && std::isfinite(box->Width()) && std::isfinite(box->Height()) && box->Width() != 0.0 &&
           box->Height() != 0.0;
}

// The picture of a picture brush made the given share more transparent.
void FadePicture(vtd::Brush& brush, BYTE alpha)
{
    vtd::BitmapImage* image = brush.GetImage();
    if (!image || image->IsNull() || alpha == 255) return;
    // In this format the colours are not multiplied by the alpha, so scaling the alpha alone is
    // enough. The pixels are changed in this copy, not in the brush's image.
    QImage faded = image->GetQImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < faded.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(faded.scanLine(y));
        // The pixel's own transparency is kept and scaled: alpha 200 with a share of 128 gives 200
        // * 128 / 255 = 100.
        for (int x = 0; x < faded.width(); ++x)
            row[x] = qRgba(qRed(row[x]), qGreen(row[x]), qBlue(row[x]), qAlpha(row[x]) * alpha / 255);
    }
    brush.SetImage(new vtd::BitmapImage(std::move(faded)));
}

}  // namespace

// ---- construction

GraphicsPX::GraphicsPX(CDC* dc) : vtd::Graphics(PainterOf(dc), u"") { Init(); }

GraphicsPX::GraphicsPX(HDC dc, bool printing) : vtd::Graphics(PainterOf(dc), u"")
{
    Init();
    m_printing = printing;
}

GraphicsPX::GraphicsPX(vtd::Image& image, HDC) : vtd::Graphics(image, vtd::Renderer::Default) { Init(); }

GraphicsPX::GraphicsPX(HWND wnd) : vtd::Graphics(static_cast<QPainter*>(nullptr), u"")
{
    // Only measures: no painter, the window's resolution.
    if (QWidget* widget = mfcwnd::WidgetOf(wnd)) SetDPI(widget->logicalDpiX(), widget->logicalDpiY());
    Init();
}

// The horizontal resolution of the reference context serves for both directions.
GraphicsPX::GraphicsPX(HDC referenceDC, vtd::EmfType type, const shr::Box2d* bounds, const char16_t* description)
    : vtd::Graphics(type, bounds, description ? description : u"", DpiOf(referenceDC), DpiOf(referenceDC))
{
    Init();
}

// The export begins in the base class initialiser, before the body runs. m_vectorExport is what
// makes the drawing methods send records instead of drawing.
GraphicsPX::GraphicsPX(vtio::IoManager& io, const vtio::TrInitGraphicsExp& init)
    : vtd::Graphics(io.GetGraphicsExport().BeginVector(init), u""), m_export(&io), m_vectorExport(true)
{
    SetDPI(init.dpiX, init.dpiY);
    Init();
}

// Unlike the vector constructor, this one does not set m_vectorExport: drawing goes through the
// base class, and GetBandBBox and ProcessBand do their work.
GraphicsPX::GraphicsPX(vtio::IoManager& io, unsigned width, unsigned height, shr::ColorFormat format, unsigned dpiX,
                       unsigned dpiY, shr::ColorReductionMethod reduction, shr::IProgress* progress,
                       unsigned bandBudget)
    : vtd::Graphics(io.GetGraphicsExport().BeginRaster(width, height, format, dpiX, dpiY, reduction, progress,
                                                       bandBudget),
                    u""),
      m_export(&io)
{
    SetDPI(dpiX, dpiY);
    Init();
}

GraphicsPX::~GraphicsPX() = default;

void GraphicsPX::Init()
{
    // Only the value 1 turns the setting on; a missing entry counts as 0. Read once per context,
    // so a later change does not affect one that already exists.
    m_preferWorldCoordinates = plotix::AttrServices().GetProfileInt(u"Settings", u"PreferWorldCoordinates", 0) == 1;
    if (m_preferWorldCoordinates)
        shr::g_Logger.Send(shr::LOG_INFO, u"***** EXPERIMENTAL FLAG Settings/PreferWorldCoordinates detected.");
}

// ---- pens, brushes, fonts and symbols

void GraphicsPX::SetPenFromLineAttr(const CLineAttr& attr, bool withCaps)
{
    CLineDataPX data(attr);
    if (withCaps) {
        m_startCap = attr.m_startCap;
        m_endCap = attr.m_endCap;
        m_capScale = attr.m_capScale;
    } else {
        // The caps are cleared both in the pen data and in the members; otherwise the next
        // polyline would get the caps of an earlier line.
        data.SetStartCap(plvc::LineCapNone);
        data.SetEndCap(plvc::LineCapNone);
        m_startCap = 0;
        m_endCap = 0;
    }
    plvc::PenGC pen(data);
    // Inches on the device become an absolute width in points.
    const double inches = pen.GetWidth();
    // A negative pen width is in points, a positive one in world units; ExportStyle and DrawCap
    // rely on the same rule. 0.5 inch becomes -36, and an infinite width becomes 0.
    if (inches > 0) pen.SetWidth(std::isfinite(inches) ? -inches * 72.0 : 0.0);
    SetPen(pen);
}

void GraphicsPX::LinearGradientPoints(const shr::Box2d& box, bool horizontal, const shr::Mat3d& transform,
                                      shr::Vec2d* start, shr::Vec2d* end)
{
    // For a box from (0, 0) to (10, 4), the horizontal gradient runs from (0, 2) to (10, 2) and
    // the other from (5, 4) to (5, 0), before the transform. Normalizing first keeps the direction
    // the same when the corners come swapped.
    shr::Box2d b = box;
    b.Normalize();
    shr::Vec2d a, z;
    if (horizontal) {
        a = {b.x0, (b.y0 + b.y1) / 2};
        z = {b.x1, (b.y0 + b.y1) / 2};
    } else {
        a = {(b.x0 + b.x1) / 2, b.y1};
        z = {(b.x0 + b.x1) / 2, b.y0};
    }
    *start = transform.Transform(a);
    *end = transform.Transform(z);
}

void GraphicsPX::RadialGradientGeometry(const shr::Box2d& box, bool largerSide, const shr::Mat3d& transform,
                                        shr::Vec2d* centre, double* radius)
{
    // The radius is measured after the transform. A box that becomes 60 by 80 gives 40 from the
    // larger side, or 50 as half the diagonal, which reaches the corners.
    shr::Box2d device(transform.Transform(box.Min()), transform.Transform(box.Max()));
    device.Normalize();
    *centre = transform.Transform({(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2});
    const double w = device.Width(), h = device.Height();
    *radius = largerSide ? std::max(w, h) / 2 : std::sqrt((w / 2) * (w / 2) + (h / 2) * (h / 2));
}

// Makes the attribute's brush current. The transform must already be the one used for drawing,
// because a gradient is fixed here in transformed coordinates and does not follow a later change.
void GraphicsPX::FillWithFillAttr(const CFillAttr& attr, const shr::Box2d* bounds)
{
    CFillData data(attr);
    // A box without area is treated as none, and the gradient then keeps the geometry the brush
    // was made with.
    const shr::Box2d* box = HasArea(bounds) ? bounds : nullptr;
    plvc::BrushGC brush(data, box);
    if (brush.GetStyle() == vtd::BS_Gradient && box && brush.GetGradient()) {
        vtd::Gradient* g = brush.GetGradient();
        if (auto* linear = dynamic_cast<vtd::LinearGradient*>(g)) {
            shr::Vec2d start, end;
            LinearGradientPoints(*box, attr.IsHorizontalGradient(), GetTransform(), &start, &end);
            linear->SetGeometry(start, end);
        } else if (auto* radial = dynamic_cast<vtd::RadialGradient*>(g)) {
            shr::Vec2d centre;
            double radius = 0;
            RadialGradientGeometry(*box, (attr.m_flags & CFillAttr::FLAG_RADIAL_LARGER) != 0, GetTransform(), &centre,
                                   &radius);
            radial->SetGeometry(centre, radius, centre);
        }
        // The points were already transformed above; this keeps the transform from being applied
        // to them again.
        g->SetDeviceSpace(true);
    }
    // A picture in colours of its own shows through by the foreground alpha.
    if (data.GetStyle() == vtd::BS_Picture && !data.UsesFGAndBGColors()) FadePicture(brush, attr.m_fgAlpha);
    SetBrush(brush);
}

// Replaces the current brush as well as the font, because the font's colour is carried by the
// brush. A caller that needs its fill afterwards must set it again.
void GraphicsPX::SetFontFromFontData(const CFontData& data)
{
    SetFont(plvc::FontGC(data));
    SetBrush(plvc::BrushGC(data.GetColor()));
}

// The colours go into the context's pen and brush, not only into the returned marker, so neither
// may be changed between this call and DrawMarkers.
plvc::MarkerGC GraphicsPX::SetMarker(const CMarkerData& data)
{
    SetPen(vtd::Pen(data.GetLineColor(), 0.0));
    if (data.NoFill()) SetBrush(vtd::Brush::Null());
    else SetBrush(plvc::BrushGC(data.GetFillColor()));
    return plvc::MarkerGC(data);
}

plvc::MarkerGC GraphicsPX::SetMarker(const CMarkerAttr& attr) { return SetMarker(CMarkerData(attr)); }

// ---- drawing

// ---- exports

void GraphicsPX::PassThrough(const vtio::TrBase& record)
{
    // Without an export the record is dropped silently, so callers need not ask first.
    if (m_export) m_export->ExportObject(record);
}

void GraphicsPX::PassText(const shr::GString& text, const DPoint2& at, const shr::GString& face, double height,
                          std::uint32_t style, const shr::Color4b& color, int hAlign, int vAlign)
{
    if (!m_export || text.IsEmpty()) return;
    const QTransform t = GetQTransform();
    const QPointF point = t.map(QPointF(at.x, at.y));
    // The angle of the baseline as it runs in the result.
    const QPointF along = t.map(QPointF(at.x + 1.0, at.y)) - point;
    vtio::TrFont font;
    font.face = face;
    // Scaled by the length that a unit along x gets: with m11 = 3 and m12 = 4 the factor is 5, so
    // a height of 2 becomes 10.
    font.size = height * std::hypot(t.m11(), t.m12());
    font.angle = std::atan2(along.y(), along.x()) * 180.0 / M_PI;
    std::int32_t bits = (style & vtd::FS_Bold) ? vtio::TrFont::WEIGHT_BOLD : 4;
    if (style & vtd::FS_Italic) bits |= vtio::TrFont::ITALIC;
    if (style & vtd::FS_Underline) bits |= vtio::TrFont::UNDERLINE;
    if (style & vtd::FS_Strikeout) bits |= vtio::TrFont::STRIKEOUT;
    // The font and pen records go ahead of the text record, which is given no face, size or colour
    // here.
    font.style = bits;
    PassThrough(font);
    vtio::TrPen pen;
    pen.color = color;
    PassThrough(pen);
    vtio::TrText record;
    record.text = text;
    record.position = {point.x(), point.y()};
    // The font record holds the angle in degrees; here it goes back to radians.
    record.SetRotationAndScale(font.angle * M_PI / 180.0, 1.0);
    record.hAlign = hAlign;
    record.vAlign = vAlign;
    PassThrough(record);
}

// Without a raster export, or with an invalid context, the result is a default box.
shr::Box2d GraphicsPX::GetBandBBox() const
{
    return m_export && !m_vectorExport && IsValid() ? m_export->GetGraphicsExport().GetBandBBox() : shr::Box2d();
}

// Finishes the current band and returns the export's code, or 0 when there is no raster export.
int GraphicsPX::ProcessBand()
{
    if (!m_export || m_vectorExport) return 0;
    // Starts at 0, so the transform stays put if the export reports no rows. The shifts add up:
    // after two bands of 100 rows the drawing has moved by -200. Resetting the transform between
    // bands would lose this.
    int rows = 0;
    const int rc = m_export->GetGraphicsExport().ProcessBand(&rows);
    // The next band's first row is drawn at the top of the band image.
    shr::Mat3d t = GetTransform();
    t.Translate(shr::Vec2d(0, -rows), 1);
    SetTransform(t);
    return rc;
}

// Sends the current pen and brush as records ahead of a shape. It uses m_export unchecked, so it
// may be called only during an export.
void GraphicsPX::ExportStyle(bool withBrush)
{
    vtio::TrPen pen;
    const vtd::Pen& p = GetPen();
    if (p.GetStyle() == vtd::PenStyleNull) {
        pen.kind = vtio::TrPen::Null;
    } else {
        pen.color = p.GetColor();
        const double w = p.GetWidth();
        // The record wants pixels. A width of -1.44 points at 300 dpi gives 1.44 / 72 * 300 = 6, a
        // world width goes through the transform, and one that is not finite becomes 0.
        pen.width = !std::isfinite(w) ? 0.0 : w < 0 ? -w / 72.0 * GetXDPI() : ToPixels(w, vtd::U_World);
    }
    m_export->ExportObject(pen);
    vtio::TrBrush brush;
    // Open lines pass false, so that no earlier fill is applied to them. Of any other brush only
    // the foreground colour is sent.
    if (!withBrush || GetBrush().GetStyle() == vtd::BS_Null) brush.kind = vtio::TrBrush::Null;
    else brush.foreground = GetBrush().GetForegroundColor();
    m_export->ExportObject(brush);
}

// Draws the line with the current pen, then the caps chosen by the last SetPenFromLineAttr. The
// vector export receives the line alone.
void GraphicsPX::DrawPolylineWithCaps(const DPoint2* points, int count, const shr::Mat3d* capMatrix)
{
    if (!points || count < 1) return;
    if (IsVectorExport()) {
        ExportStyle(false);
        vtio::TrPolyline line;
        for (int i = 0; i < count; ++i) line.points.push_back(GetTransform().Transform(shr::Vec2d(points[i].x, points[i].y)));
        m_export->ExportObject(line);
        return;
    }
    const std::vector<shr::Vec2d> pts = ToVec2d(points, static_cast<std::size_t>(count));
    DrawLines(pts.data(), pts.size());
    // The matrix is kept in the object: a later call with a null capMatrix still uses this one.
    if (capMatrix) m_capMatrix = *capMatrix;
    if (m_startCap != 0) DrawCap(points, count, m_startCap, 0, m_capScale);
    if (m_endCap != 0) DrawCap(points, count, m_endCap, 1, m_capScale);
}

void GraphicsPX::DrawPolygon(const DPoint2* points, int count)
{
    if (!points || count < 1) return;
    if (IsVectorExport()) {
        // The vector export takes the polygon as a single ring, so its record is built in one
        // place.
        const unsigned n = static_cast<unsigned>(count);
        DrawPolyPolygon(points, &n, 1, vtd::FM_Alternate);
        return;
    }
    const std::vector<shr::Vec2d> pts = ToVec2d(points, static_cast<std::size_t>(count));
    vtd::Graphics::DrawPolygon(pts.data(), pts.size(), vtd::FM_Alternate);
}

void GraphicsPX::DrawPolyPolygon(const DPoint2* points, const unsigned* ringCounts, int ringCount, vtd::FillMode mode)
{
    if (!points || !ringCounts || ringCount < 1) return;
    // Summed in 64 bits, so that large ring counts do not wrap round. The rings lie one after
    // another in points: counts of 4 and 3 mean points 0 to 3, then 4 to 6.
    unsigned long long total = 0;
    for (int i = 0; i < ringCount; ++i) total += ringCounts[i];
    if (total < 1) return;
    if (IsVectorExport()) {
        ExportStyle(true);
        vtio::TrPolygon polygon;
        for (unsigned long long i = 0; i < total; ++i)
            polygon.points.push_back(GetTransform().Transform(shr::Vec2d(points[i].x, points[i].y)));
        polygon.ringSizes.assign(ringCounts, ringCounts + ringCount);
        m_export->ExportObject(polygon);
        return;
    }
    const std::vector<shr::Vec2d> pts = ToVec2d(points, static_cast<std::size_t>(total));
    vtd::Graphics::DrawPolyPolygon(pts.data(), ringCounts, static_cast<std::size_t>(ringCount), mode);
}

void GraphicsPX::DrawMarkers(const vtd::Marker& marker, const DPoint2* points, int count)
{
    if (!points || count < 1) return;
    if (IsVectorExport()) {
        ExportStyle(true);
        vtio::TrMarkerSet set;
        // The record takes the size in pixels, to match its positions, which are already
        // transformed.
        set.size = ToPixels(marker.GetSize(), marker.GetUnit());
        for (int i = 0; i < count; ++i) set.positions.push_back(GetTransform().Transform(shr::Vec2d(points[i].x, points[i].y)));
        m_export->ExportObject(set);
        return;
    }
    const std::vector<shr::Vec2d> pts = ToVec2d(points, static_cast<std::size_t>(count));
    vtd::Graphics::DrawMarkers(marker, pts.data(), pts.size());
}

// ---- caps

bool GraphicsPX::CapMatrix(const DPoint2* points, int count, int end, double scale, shr::Mat3d* out) const
{
    // Builds the matrix that puts a cap on the start (end 0) or the finish (end 1) of a line.
    // Returns false, with out untouched, for fewer than two points or when all of them coincide,
    // since there is no direction then.
    if (!points || count < 2 || (end != 0 && end != 1)) return false;
    DPoint2 tip, dir;
    bool found = false;
    if (end == 0) {
        tip = points[0];
        // Repeated points at the tip are skipped. For (5, 5), (5, 5), (9, 5) the start cap takes
        // its direction from (9, 5) and points at 180 degrees, away from the line.
        for (int i = 1; i < count && !found; ++i)
            if (points[i] != tip) dir = points[i], found = true;
    } else {
        tip = points[count - 1];
        for (int i = count - 2; i >= 0 && !found; --i)
            if (points[i] != tip) dir = points[i], found = true;
    }
    if (!found) return false;
    // Both points go through m_capMatrix before the angle is taken, so the cap follows the line as
    // that matrix turns or stretches it.
    const shr::Vec2d t = m_capMatrix.Transform({tip.x, tip.y});
    const shr::Vec2d d = m_capMatrix.Transform({dir.x, dir.y});
    const double s = scale * 1000000.0 / 1000.0;
    const double angle = std::atan2(t.y - d.y, t.x - d.x);
    const double c = std::cos(angle), sn = std::sin(angle);
    // The order matters: size and turn come while the tip is still at the origin, then the move to
    // the line's end, and m_scale and m_offset last.
    shr::Mat3d m(s, 0, 0, s, 0, 0);
    m = shr::Mat3d::Multiply(m, shr::Mat3d(c, sn, -sn, c, 0, 0));
    m = shr::Mat3d::Multiply(m, shr::Mat3d(1, 0, 0, 1, t.x, t.y));
    m = shr::Mat3d::Multiply(m, shr::Mat3d(m_scale.x, 0, 0, m_scale.y, 0, 0));
    m = shr::Mat3d::Multiply(m, shr::Mat3d(1, 0, 0, 1, m_offset.x, m_offset.y));
    *out = m;
    return true;
}

void GraphicsPX::DrawCap(const DPoint2* points, int count, int code, int end, double scale)
{
    // Code 0 means no cap, and any code outside the table is ignored too.
    if (code < 1 || code > 4) return;
    shr::Mat3d m;
    if (!CapMatrix(points, count, end, scale, &m)) return;

    const shr::Mat3d savedTransform = GetTransform();
    const vtd::Pen savedPen = GetPen();
    const vtd::Brush savedBrush = GetBrush();
    // The outline keeps the line's width on the device: an absolute width in points.
    double width = savedPen.GetWidth();
    // Must come before SetTransform, because the pixel size of a world width depends on the line's
    // own transform. A width covering 4 pixels at 96 dpi becomes -3 points. Widths of 0 or below
    // stay as they are.
    if (width > 0 && GetXDPI() > 0) width = -ToPixels(width, vtd::U_World) * 72.0 / GetXDPI();
    SetTransform(m);
    SetPen(vtd::Pen(savedPen.GetColor(), std::isfinite(width) ? width : 0.0));
    // Closed shapes are filled in the line's colour, so that cap and line look like one piece.
    SetBrush(vtd::Brush(savedPen.GetColor()));

    const signed char* program = CapShapes[code - 1];
    std::vector<shr::Vec2d> pts;
    try {
        for (;;) {
            const int kind = *program++;
            if (kind == 0) break;
            const int n = *program++;
            pts.clear();
            // Each point takes two entries, so the loop leaves program at the kind of the next
            // record.
            for (int i = 0; i < n; ++i, program += 2) pts.push_back({double(program[0]), double(program[1])});
            if (kind == 1) {
                DrawLines(pts.data(), pts.size());
            } else if (kind == 2) {
                // The table leaves out the closing point, so the first one is repeated here.
                pts.push_back(pts.front());
                vtd::Graphics::DrawPolygon(pts.data(), pts.size(), vtd::FM_Alternate);
            } else {
                Passert(false);
            }
        }
    } catch (...) {
        // The context is put back on a failure as well; otherwise the caller would go on drawing
        // with the cap's transform, pen and brush.
        SetTransform(savedTransform);
        SetPen(savedPen);
        SetBrush(savedBrush);
        throw;
    }
    SetTransform(savedTransform);
    SetPen(savedPen);
    SetBrush(savedBrush);
}

// ---- clip

void GraphicsPX::IntersectClip(const vtd::Path& path)
{
    // With no clip yet there is nothing to intersect, and the path becomes the clip under the
    // current transform.
    if (!HasClip()) {
        SetClip(path);
        return;
    }
    geom::GpcPolygon shape, clip;
    // The existing clip is read in device coordinates, so the path has to be brought there before
    // the two are compared.
    const vtd::Path device = path.Transformed(GetTransform());
    for (const vtd::Path::Ring& ring : device.GetRings()) shape.AddContour(ring.data(), ring.size());
    for (const vtd::Path::Ring& ring : GetClipDev().GetRings()) clip.AddContour(ring.data(), ring.size());
    const geom::GpcPolygon both = shape.Intersect(clip);
    if (both.IsEmpty()) {
        // Nothing of the path lies inside the clip: nothing may be drawn.
        SetClipNothing();
        return;
    }
    vtd::Path result;
    for (const geom::GpcPolygon::Contour& c : both.GetContours()) result.AddPolygon(c.data(), c.size());
    const shr::Mat3d saved = GetTransform();
    // The result is already in device coordinates, so it is set under the identity; the current
    // transform would move it a second time. A clip from 0 to 100 and a path from 50 to 150 leave
    // 50 to 100.
    SetTransform(shr::Mat3d());
    SetClip(result);
    SetTransform(saved);
}
