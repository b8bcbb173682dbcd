/*
 * Draws lines, polygons, markers, text and images through a QPainter, using the current pen, brush
 * and world transform. Shape methods first map their points with m_transform, then hand a path in
 * pixels to FillPath and StrokePath, so those two must not apply the transform to the path again.
 * StrokePath chooses between a plain Qt pen with separate end caps and a complex style made of
 * parallel strokes and repeated marks. Painter state changed for a drawing step is saved and
 * restored around it.
 */
#include <vtrender/Graphics.h>

#include <QPaintDevice>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vtd {

namespace {

QColor ToQColor(const shr::Color4b& c) { return QColor(c.r, c.g, c.b, c.a); }

QTransform ToQTransform(const shr::Mat3d& m)
{
    // The translation is in the third row, as Qt expects; the third column is dropped, so the
    // matrix is taken as affine.
    return QTransform(m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1], m.m[2][0], m.m[2][1]);
}


// A texture of the picture that repeats with the flips of the wrap mode.
QImage FlippedTile(const QImage& img, WrapMode mode)
{
    const bool fx = mode == WM_TileFlipX || mode == WM_TileFlipXY;
    const bool fy = mode == WM_TileFlipY || mode == WM_TileFlipXY;
    if (!fx && !fy) return img;
    // The tile doubles along a flipped axis, so plain repetition of it shows the mirroring: a 16
    // by 8 picture flipped in X becomes a 32 by 8 tile.
    QImage tile(img.width() * (fx ? 2 : 1), img.height() * (fy ? 2 : 1), QImage::Format_ARGB32);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.drawImage(0, 0, img);
    if (fx) p.drawImage(img.width(), 0, img.mirrored(true, false));
    if (fy) p.drawImage(0, img.height(), img.mirrored(false, true));
    if (fx && fy) p.drawImage(img.width(), img.height(), img.mirrored(true, true));
    return tile;
}

}  // namespace

// A null painter is accepted, and the drawing methods then do nothing. The resolution is read once
// here, so it must come from the device that is drawn on.
Graphics::Graphics(QPainter* painter, const char16_t*) : m_painter(painter)
{
    if (m_painter && m_painter->device()) {
        m_dpiX = m_painter->device()->logicalDpiX();
        m_dpiY = m_painter->device()->logicalDpiY();
    }
    if (m_painter) m_painter->setRenderHint(QPainter::Antialiasing, true);
}

Graphics::~Graphics() = default;

QTransform Graphics::GetQTransform() const { return ToQTransform(m_transform); }

// Physical units depend on the resolution alone: 12 points at 96 dpi are 16 pixels. World sizes
// also follow the transform.
double Graphics::ToPixels(double size, Unit unit) const
{
    switch (unit) {
    case U_Mils: return size / 1000.0 * m_dpiX;
    case U_Pixels: return size;
    case U_Millimetres: return size / 25.4 * m_dpiX;
    case U_Points: return size / 72.0 * m_dpiX;
    case U_World: {
        // The square root of the determinant is the mean scale: scales of 2 and 8 turn a size of 3
        // into 12. Rotation leaves it unchanged, and fabs lets mirrored transforms work.
        const double det = m_transform.m[0][0] * m_transform.m[1][1] - m_transform.m[0][1] * m_transform.m[1][0];
        return size * std::sqrt(std::fabs(det));
    }
    }
    return size;
}

double Graphics::PenWidthPx() const
{
    const double w = m_pen.GetWidth();
    if (!std::isfinite(w)) return 0.0;
    // A negative width ignores the world transform: -1.5 at 96 dpi is 2 pixels at any zoom.
    if (w < 0) return -w / 72.0 * m_dpiX;
    return ToPixels(w, U_World);
}

double Graphics::VisibleWidth(double widthPx) const
{
    // Width 0 passes through unchanged because Qt itself draws such a pen one device pixel wide.
    if (!(widthPx > 0) || !m_painter) return widthPx;
    // one pixel of the device in the painter's own units
    const double det = std::fabs(m_painter->combinedTransform().determinant());
    // With the painter scaled by 0.5 the determinant is 0.25 and a device pixel is 2 units, so a
    // width of 0.4 is raised to 2. A degenerate transform falls back to 1.
    const double pixel = det > 0 && std::isfinite(det) ? 1.0 / std::sqrt(det) : 1.0;
    return std::max(widthPx, pixel);
}

// Expects a width already in pixels, since the dash lengths are divided by it.
QPen Graphics::MakeQPen(double widthPx) const
{
    QPen pen(ToQColor(m_pen.GetColor()));
    pen.setWidthF(widthPx);
    // Qt has no triangular dash cap; the square one comes closest.
    switch (m_pen.GetDashCap()) {
    case DashCapRound: pen.setCapStyle(Qt::RoundCap); break;
    case DashCapTriangle: pen.setCapStyle(Qt::SquareCap); break;
    default: pen.setCapStyle(Qt::FlatCap); break;
    }
    switch (m_pen.GetLineJoin()) {
    case LineJoinBevel: pen.setJoinStyle(Qt::BevelJoin); break;
    case LineJoinRound: pen.setJoinStyle(Qt::RoundJoin); break;
    case LineJoinMiterClipped: pen.setJoinStyle(Qt::SvgMiterJoin); break;
    default: pen.setJoinStyle(Qt::MiterJoin); break;
    }
    const std::vector<float>& dashes = m_pen.GetDashPattern();
    // A complex pen without a usable line style also ends up here and is drawn solid, whatever its
    // dash pattern.
    if (m_pen.GetStyle() != PenStyleComplex && !dashes.empty()) {
        // Dash lengths are inches; Qt measures them in pen widths.
        const double unit = std::max(widthPx, 1.0);
        QVector<qreal> pattern;
        for (float d : dashes) {
            const double px = std::isfinite(d) ? std::fabs(d) * m_dpiX : 0.0;
            // A dash of 0.125 inch at 96 dpi is 12 pixels, or 3 units of a 4 pixel pen. The small
            // minimum keeps entries positive, as Qt requires.
            pattern.push_back(std::max(px / unit, 1e-3));
        }
        // Qt needs an even number of entries, so an odd pattern repeats its last one: a, b, c
        // becomes a, b, c, c.
        if (pattern.size() % 2) pattern.push_back(pattern.back());
        pen.setDashPattern(pattern);
    }
    return pen;
}

// Takes a path already in pixels. A closed path gets no end caps, and neither does a complex
// style, which returns before they are drawn.
void Graphics::StrokePath(const QPainterPath& path, bool closed)
{
    if (!m_painter || m_pen.GetStyle() == PenStyleNull) return;
    // a line thinner than a pixel but not of width 0 (one pixel) is drawn a pixel wide
    const double w = VisibleWidth(PenWidthPx());
    if (m_pen.GetStyle() == PenStyleComplex && m_pen.GetCXLStyle() && !m_pen.GetCXLStyle()->IsEmpty()) {
        StrokeComplex(path, w);
        return;
    }
    m_painter->save();
    m_painter->setBrush(Qt::NoBrush);
    m_painter->setPen(MakeQPen(w));
    m_painter->drawPath(path);
    m_painter->restore();
    if (closed || path.elementCount() < 2) return;
    // Each cap takes its direction from the end point and its neighbour, which suits the straight
    // segments that DrawLines builds.
    const QPointF first = path.elementAt(0), second = path.elementAt(1);
    const QPointF last = path.elementAt(path.elementCount() - 1), beforeLast = path.elementAt(path.elementCount() - 2);
    DrawCap(first, second, m_pen.GetStartCap(), w);
    DrawCap(last, beforeLast, m_pen.GetEndCap(), w);
}

namespace {

// The polyline shifted `offset` pixels to the left of its direction.
QPolygonF OffsetPolyline(const QPolygonF& line, double offset)
{
    if (offset == 0 || line.size() < 2) return line;
    auto normal = [](const QPointF& a, const QPointF& b) {
        const QPointF d = b - a;
        const double len = std::hypot(d.x(), d.y());
        // With y pointing down, a line going right has the normal (0, -1), which is up the screen
        // and so on its left. A zero-length segment has no direction and yields a zero normal.
        return len > 0 ? QPointF(d.y() / len, -d.x() / len) : QPointF(0, 0);
    };
    QPolygonF out;
    for (int i = 0; i < line.size(); ++i) {
        QPointF n;
        if (i == 0) n = normal(line[0], line[1]);
        else if (i == line.size() - 1) n = normal(line[i - 1], line[i]);
        else {
            // The sum of two unit normals has length 2 * cos(half the turn), and dividing by half
            // its square makes a mitre. For a right angle the length is 1.41 and the result is
            // 1.41 offsets long, which keeps both shifted segments at the full distance.
            n = normal(line[i - 1], line[i]) + normal(line[i], line[i + 1]);
            const double len = std::hypot(n.x(), n.y());
            // Joins of very sharp turns are not stretched beyond four offsets.
            n = len > 0.5 ? n / (len * len / 2) : normal(line[i - 1], line[i]);
        }
        out.push_back(line[i] + n * offset);
    }
    return out;
}

// One mark of a complex style at `at`, turned along the unit direction `d`.
QPainterPath MarkPath(cxline::MarkKind kind, double size, const QPointF& at, const QPointF& d, double offset)
{
    // The same left-hand normal as in OffsetPolyline, so a positive offset moves marks and strokes
    // to the same side.
    const QPointF n(d.y(), -d.x());
    const QPointF c = at + n * offset;
    const double h = size / 2;
    QPainterPath p;
    switch (kind) {
    case cxline::MarkKind::Tick: p.moveTo(c + n * h); p.lineTo(c - n * h); break;
    // Unlike the centred tick, this one starts on the line and extends its whole size to the left.
    case cxline::MarkKind::SideTick: p.moveTo(c); p.lineTo(c + n * size); break;
    case cxline::MarkKind::Cross:
        // The diagonal d + n has length 1.41, so dividing by the root of two makes each arm
        // exactly size long.
        p.moveTo(c + (d + n) * h / std::sqrt(2.0)); p.lineTo(c - (d + n) * h / std::sqrt(2.0));
        p.moveTo(c + (d - n) * h / std::sqrt(2.0)); p.lineTo(c - (d - n) * h / std::sqrt(2.0));
        break;
    case cxline::MarkKind::Circle:
    case cxline::MarkKind::Dot: p.addEllipse(c, h, h); break;
    case cxline::MarkKind::Square:
        p.moveTo(c + (d + n) * h); p.lineTo(c + (d - n) * h); p.lineTo(c - (d + n) * h); p.lineTo(c - (d - n) * h);
        p.closeSubpath();
        break;
    case cxline::MarkKind::Triangle:
        p.moveTo(c + d * h); p.lineTo(c - d * h + n * h); p.lineTo(c - d * h - n * h); p.closeSubpath();
        break;
    }
    return p;
}

}  // namespace

// Offsets, dashes and marks are defined in mils and scaled by resolution only, while stroke widths
// are factors of the pen width. StrokePath calls this after checking that the painter and a
// non-empty style exist.
void Graphics::StrokeComplex(const QPainterPath& path, double widthPx)
{
    const cxline::LineStyleDef& def = m_pen.GetCXLStyle()->GetDef();
    const double pxPerMil = m_dpiX / 1000.0;
    const QColor color = ToQColor(m_pen.GetColor());
    const double unit = std::max(widthPx, 1.0);
    m_painter->save();
    m_painter->setBrush(Qt::NoBrush);
    // Curves are flattened into polylines here, and each subpath is styled on its own, so dashes
    // and marks start afresh on it.
    for (const QPolygonF& line : path.toSubpathPolygons()) {
        for (const cxline::Stroke& stroke : def.strokes) {
            QPen pen(color);
            const double w = VisibleWidth(widthPx * stroke.widthFactor);
            pen.setWidthF(w);
            pen.setCapStyle(Qt::FlatCap);
            const double dashUnit = std::max(w, 1.0);
            if (!stroke.dashes.empty()) {
                QVector<qreal> pattern;
                // Converted from mils to pixels and then to pen widths, because Qt scales dashes
                // by the width of this particular stroke; the phase below needs the same
                // conversion.
                for (double d : stroke.dashes) pattern.push_back(std::max(d * pxPerMil / dashUnit, 1e-3));
                if (pattern.size() % 2) pattern.push_back(pattern.back());
                pen.setDashPattern(pattern);
                pen.setDashOffset(stroke.phase * pxPerMil / dashUnit);
            }
            m_painter->setPen(pen);
            m_painter->drawPolyline(OffsetPolyline(line, stroke.offset * pxPerMil));
        }
        // Marks along the line, never more than a bounded number per line.
        constexpr int kMaxMarks = 100000;
        for (const cxline::Mark& mark : def.marks) {
            const double interval = mark.interval * pxPerMil;
            // Skips intervals of half a pixel or less, and NaN; with a zero interval, next would
            // never advance.
            if (!(interval > 0.5)) continue;
            QPen pen(color);
            pen.setWidthF(unit);
            m_painter->setPen(pen);
            // Both are distances from the start of the line, so spacing carries on around corners.
            // With interval 10 and segments of 25 and 20, marks fall at 0, 10 and 20, and the one
            // at 30 lies 5 into the second segment.
            double next = std::max(0.0, mark.start * pxPerMil), walked = 0;
            int drawn = 0;
            for (int i = 0; i + 1 < line.size() && drawn < kMaxMarks; ++i) {
                const QPointF a = line[i], b = line[i + 1];
                const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
                // A repeated point has no direction, and dividing by its length would spoil d.
                if (len <= 0) continue;
                const QPointF d = (b - a) / len;
                // A mark exactly on a vertex belongs to the segment ending there; next has moved
                // on before the following segment is tested, so it is not drawn twice.
                while (next <= walked + len && drawn < kMaxMarks) {
                    const QPainterPath m = MarkPath(mark.kind, mark.size * pxPerMil, a + d * (next - walked), d, mark.offset * pxPerMil);
                    // Dots are filled regardless of the flag, closed shapes only when it is set,
                    // and ticks and crosses are just stroked.
                    const bool area = mark.kind == cxline::MarkKind::Dot ||
                                      (mark.filled && (mark.kind == cxline::MarkKind::Circle || mark.kind == cxline::MarkKind::Square ||
                                                       mark.kind == cxline::MarkKind::Triangle));
                    if (area) m_painter->fillPath(m, color);
                    m_painter->drawPath(m);
                    next += interval;
                    ++drawn;
                }
                walked += len;
            }
        }
    }
    m_painter->restore();
}

// Here d points outwards from the line, so a cap extends beyond tip. The shapes are symmetric
// about d, so the side n points to does not matter.
void Graphics::DrawCap(const QPointF& tip, const QPointF& from, LineCap cap, double widthPx)
{
    if (cap == LC_None) return;
    const double w = std::max(widthPx, 1.0);
    QPointF d = tip - from;
    const double len = std::hypot(d.x(), d.y());
    // Two coinciding points give no direction to turn the cap by.
    if (len <= 0) return;
    d /= len;
    const QPointF n(-d.y(), d.x());
    QPainterPath p;
    switch (cap) {
    case LC_Square:
        p.moveTo(tip + n * w / 2); p.lineTo(tip + n * w / 2 + d * w / 2);
        p.lineTo(tip - n * w / 2 + d * w / 2); p.lineTo(tip - n * w / 2); p.closeSubpath();
        break;
    case LC_Round: p.addEllipse(tip, w / 2, w / 2); break;
    case LC_Triangle:
        p.moveTo(tip + n * w / 2); p.lineTo(tip + d * w / 2); p.lineTo(tip - n * w / 2); p.closeSubpath();
        break;
    case LC_Arrow:
        // For a 4 pixel pen the arrow reaches 4 pixels past the end and 8 back, and its base is 12
        // wide.
        p.moveTo(tip + d * w); p.lineTo(tip - d * 2 * w + n * 1.5 * w); p.lineTo(tip - d * 2 * w - n * 1.5 * w); p.closeSubpath();
        break;
    default: return;
    }
    m_painter->fillPath(p, ToQColor(m_pen.GetColor()));
}

// Takes a path in pixels and fills it according to the brush style; a null style, a gradient
// without stops or a missing picture leaves the area untouched.
void Graphics::FillPath(const QPainterPath& path)
{
    if (!m_painter) return;
    const Brush& b = m_brush;
    switch (b.GetStyle()) {
    case BS_Null: return;
    case BS_Solid: m_painter->fillPath(path, ToQColor(b.GetForegroundColor())); return;
    case BS_Gradient: {
        if (!b.GetGradient() || b.GetGradient()->GetStopCount() == 0) return;  // nothing to show
        std::unique_ptr<QGradient> g = b.GetGradient()->ToQGradient();
        QBrush qb(*g);
        // Gradient coordinates are in world units unless marked as device space, so they need the
        // transform already applied to the path.
        if (!b.GetGradient()->IsDeviceSpace()) qb.setTransform(ToQTransform(m_transform));
        m_painter->fillPath(path, qb);
        return;
    }
    case BS_Picture: {
        if (!b.GetImage() || b.GetImage()->IsNull()) return;
        const QImage img = b.GetImage()->GetQImage().convertToFormat(QImage::Format_ARGB32);
        const QRectF bounds = path.boundingRect();
        if (b.GetWrapMode() == WM_Stretch) {
            if (bounds.isEmpty()) return;
            QBrush qb(img);
            QTransform t;
            // Qt applies the later call first, so the picture is scaled and then moved. A 50 pixel
            // picture over bounds 200 wide is scaled by 4.
            t.translate(bounds.left(), bounds.top());
            t.scale(bounds.width() / img.width(), bounds.height() / img.height());
            qb.setTransform(t);
            m_painter->fillPath(path, qb);
        } else if (b.GetWrapMode() == WM_Clamp) {
            m_painter->save();
            // The clip is set before the transform changes because the path is in the painter's
            // present units; intersecting keeps a clip already in force.
            m_painter->setClipPath(path, Qt::IntersectClip);
            m_painter->setTransform(ToQTransform(b.GetTransform()), true);
            m_painter->drawImage(0, 0, img);
            m_painter->restore();
        } else {
            QBrush qb(FlippedTile(img, b.GetWrapMode()));
            qb.setTransform(ToQTransform(b.GetTransform()));
            m_painter->fillPath(path, qb);
        }
        return;
    }
    default: {
        const BYTE* rows = Brush::HatchRows(b.GetStyle());
        if (!rows) {  // an unknown style fills like a solid brush
            m_painter->fillPath(path, ToQColor(b.GetForegroundColor()));
            return;
        }
        QImage tile(8, 8, QImage::Format_ARGB32);
        const QRgb fg = ToQColor(b.GetForegroundColor()).rgba(), bg = ToQColor(b.GetBackgroundColor()).rgba();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) tile.setPixel(x, y, (rows[y] >> (7 - x)) & 1 ? fg : bg);
        m_painter->fillPath(path, QBrush(tile));
        return;
    }
    }
}

void Graphics::DrawLine(const shr::Vec2d& a, const shr::Vec2d& b)
{
    const shr::Vec2d pts[2] = {a, b};
    DrawLines(pts, 2);
}

void Graphics::DrawLines(const shr::Vec2d* points, std::size_t count)
{
    // A single point draws nothing, since a line needs two.
    if (!points || count < 2) return;
    QPainterPath path;
    for (std::size_t i = 0; i < count; ++i) {
        const shr::Vec2d p = m_transform.Transform(points[i]);
        if (i == 0) path.moveTo(p.x, p.y);
        else path.lineTo(p.x, p.y);
    }
    StrokePath(path, false);
}

void Graphics::DrawPolygon(const shr::Vec2d* points, std::size_t count, FillMode mode)
{
    if (!points || count < 2) return;
    QPainterPath path;
    path.setFillRule(mode == FM_Winding ? Qt::WindingFill : Qt::OddEvenFill);
    for (std::size_t i = 0; i < count; ++i) {
        const shr::Vec2d p = m_transform.Transform(points[i]);
        if (i == 0) path.moveTo(p.x, p.y);
        else path.lineTo(p.x, p.y);
    }
    path.closeSubpath();
    // Filled first so that the outline stays visible on top of the area.
    FillPath(path);
    StrokePath(path, true);
}

void Graphics::DrawRectangle(const shr::Box2d& box)
{
    // All four corners go through the transform in DrawPolygon, so a rotated view gives a rotated
    // rectangle.
    const shr::Vec2d pts[4] = {{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}};
    DrawPolygon(pts, 4, FM_Alternate);
}

void Graphics::DrawMarkers(const Marker& marker, const shr::Vec2d* points, std::size_t count)
{
    if (!m_painter || !points) return;
    // Symbols larger than any device are drawn at that size.
    const double size = std::min(ToPixels(marker.GetSize(), marker.GetUnit()), 100000.0);
    bool filled = false;
    // The outline is built once and only moved to each point; the transform affects its position,
    // and its size if given in world units, but does not rotate it.
    const QPainterPath symbol = marker.SymbolPath(size, &filled);
    // The path is empty for a code the face does not have, and then no point is marked.
    if (symbol.isEmpty()) return;
    for (std::size_t i = 0; i < count; ++i) {
        const shr::Vec2d p = m_transform.Transform(points[i]);
        const QPainterPath at = symbol.translated(p.x, p.y);
        if (filled) FillPath(at);
        StrokePath(at, true);
    }
}

QFont Graphics::MakeQFont(const Font& font) const
{
    QFont f(QString::fromStdU16String(font.GetFaceName().str()));
    const double px = ToPixels(font.GetHeight(), font.GetUnit());
    // Qt needs a whole, positive pixel size: 12 points at 96 dpi give 16, and a height that is not
    // finite becomes 1.
    f.setPixelSize(std::clamp(static_cast<int>(std::lround(std::isfinite(px) ? px : 1.0)), 1, 10000));
    f.setBold(font.GetStyle() & FS_Bold);
    f.setItalic(font.GetStyle() & FS_Italic);
    f.setUnderline(font.GetStyle() & FS_Underline);
    f.setStrikeOut(font.GetStyle() & FS_Strikeout);
    return f;
}

// Only the anchor point is transformed; the text itself stays horizontal.
void Graphics::DrawString(const shr::GString& text, const shr::Vec2d& at, const Font& font, const TextFormat& format,
                          const shr::Color4b& color)
{
    if (!m_painter) return;
    const QFont f = MakeQFont(font);
    const QFontMetricsF fm(f);
    const QString s = QString::fromStdU16String(text.str());
    const shr::Vec2d p = m_transform.Transform(at);
    double x = p.x, y = p.y;
    const double w = fm.horizontalAdvance(s);
    if (format.GetHorizontalAlignment() == typo::HA_Center) x -= w / 2;
    else if (format.GetHorizontalAlignment() == typo::HA_Right) x -= w;
    // Moves y to the baseline, where drawText starts. With ascent 12 and descent 4, top alignment
    // adds 12, centre adds 4 and bottom subtracts 4; otherwise the point is already the baseline.
    switch (format.GetVerticalAlignment()) {
    case typo::VA_Top: y += fm.ascent(); break;
    case typo::VA_Center: y += (fm.ascent() - fm.descent()) / 2; break;
    case typo::VA_Bottom: y -= fm.descent(); break;
    default: break;
    }
    m_painter->save();
    if (font.GetBackgroundColor().a)
        m_painter->fillRect(QRectF(x, y - fm.ascent(), w, fm.height()), ToQColor(font.GetBackgroundColor()));
    m_painter->setFont(f);
    m_painter->setPen(ToQColor(color));
    m_painter->drawText(QPointF(x, y), s);
    m_painter->restore();
}

// Uses the font currently set on the painter, unlike DrawString, which sets its own.
void Graphics::DrawStringCentered(const shr::GString& text, const shr::Box2d& box, const shr::Color4b& color)
{
    if (!m_painter) return;
    const shr::Vec2d a = m_transform.Transform(box.Min()), b = m_transform.Transform(box.Max());
    m_painter->save();
    m_painter->setPen(ToQColor(color));
    // Normalising restores a positive width and height when the transform flips an axis and swaps
    // the corners.
    m_painter->drawText(QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized(), Qt::AlignCenter | Qt::TextSingleLine,
                        QString::fromStdU16String(text.str()));
    m_painter->restore();
}

void Graphics::DrawImage(const BitmapImage& image, const shr::Box2d& box)
{
    if (!m_painter || image.IsNull()) return;
    const shr::Vec2d a = m_transform.Transform(box.Min()), b = m_transform.Transform(box.Max());
    // The picture is stretched to the rectangle spanned by two mapped corners, so it follows
    // scaling and translation but is not turned by a rotation.
    m_painter->drawImage(QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized(), image.GetQImage());
}

}  // namespace vtd
