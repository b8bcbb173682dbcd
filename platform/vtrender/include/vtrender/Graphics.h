// Graphics draw lines, areas, symbols, text and images onto a painter
// (the device context's) with the current pen and brush. Coordinates are the
// graphics' world units, mapped to device pixels by its transform.
#pragma once

#include <commonlib/Vec2d.h>
#include <vtrender/Brush.h>
#include <vtrender/Font.h>
#include <vtrender/Marker.h>
#include <vtrender/Pen.h>

#include <QPainter>

namespace vtd {

class Graphics {
public:
    // Graphics on a painter; the name is informational. A null painter
    // gives graphics that draw nothing.
    explicit Graphics(QPainter* painter, const char16_t* name = u"");
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    bool IsValid() const { return m_painter != nullptr; }
    // Device resolution in dots per inch.
    double GetXDPI() const { return m_dpiX; }
    double GetYDPI() const { return m_dpiY; }
    void SetDPI(double x, double y)
    {
        m_dpiX = x;
        m_dpiY = y;
    }

    // World units to device pixels.
    const shr::Mat3d& GetTransform() const { return m_transform; }
    void SetTransform(const shr::Mat3d& t) { m_transform = t; }

    void SetPen(const Pen& pen) { m_pen = pen; }
    const Pen& GetPen() const { return m_pen; }
    void SetBrush(const Brush& brush) { m_brush = brush; }
    const Brush& GetBrush() const { return m_brush; }

    void DrawLine(const shr::Vec2d& a, const shr::Vec2d& b);
    void DrawLines(const shr::Vec2d* points, std::size_t count);
    void DrawPolygon(const shr::Vec2d* points, std::size_t count, FillMode mode = FM_Alternate);
    // A rectangle between two corners, filled with the brush and outlined with the pen.
    void DrawRectangle(const shr::Box2d& box);
    // The marker at each point, filled with the brush and outlined with the pen.
    void DrawMarkers(const Marker& marker, const shr::Vec2d* points, std::size_t count);
    // Text in one line, placed by the format's alignments at the point.
    void DrawString(const shr::GString& text, const shr::Vec2d& at, const Font& font, const TextFormat& format,
                    const shr::Color4b& color);
    // Text centred in a box (of world units), on one line.
    void DrawStringCentered(const shr::GString& text, const shr::Box2d& box, const shr::Color4b& color);
    void DrawImage(const BitmapImage& image, const shr::Box2d& box);

    // Device pixels of a size in the given unit (world sizes through the transform).
    double ToPixels(double size, Unit unit) const;
    QTransform GetQTransform() const;

private:
    void FillPath(const QPainterPath& devicePath);
    void StrokePath(const QPainterPath& devicePath, bool closed);
    void DrawCap(const QPointF& tip, const QPointF& from, LineCap cap, double widthPx);
    QPen MakeQPen(double widthPx) const;
    double PenWidthPx() const;
    QFont MakeQFont(const Font& font) const;

    QPainter* m_painter = nullptr;
    double m_dpiX = 96.0;
    double m_dpiY = 96.0;
    shr::Mat3d m_transform;
    Pen m_pen;
    Brush m_brush;
};

}  // namespace vtd
