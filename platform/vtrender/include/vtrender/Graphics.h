// Graphics draw lines, areas, symbols, text and images onto a painter
// (the device context's) with the current pen and brush. Coordinates are the
// graphics' world units, mapped to device pixels by its transform.
#pragma once

#include <commonlib/Vec2d.h>
#include <vtrender/Brush.h>
#include <vtrender/Font.h>
#include <vtrender/Image.h>
#include <vtrender/Marker.h>
#include <vtrender/Path.h>
#include <vtrender/Pen.h>

#include <QPainter>

#include <memory>
#include <vector>

class QPicture;

namespace vtd {

// A drawing surface a graphics opened itself (GraphicsTargets.cpp).
struct GraphicsTarget {
    virtual ~GraphicsTarget() = default;
    virtual QPainter* Painter() = 0;
};

class Graphics {
public:
    // Graphics on a painter; the name is informational. A null painter
    // gives graphics that draw nothing.
    explicit Graphics(QPainter* painter, const char16_t* name = u"");
    // Graphics that paint on a device (a window, an export surface) with
    // a painter of their own; a device that cannot be painted on gives
    // graphics that draw nothing.
    explicit Graphics(QPaintDevice* device, const char16_t* name = u"");
    // Graphics on an off-screen image, at the image's resolution.
    Graphics(Image& image, Renderer renderer);
    // Graphics that record into a metafile of the given bounds (device
    // units) and description, at a reference resolution.
    Graphics(EmfType type, const shr::Box2d* bounds, const char16_t* description, double dpiX, double dpiY);
    virtual ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    bool IsValid() const { return m_painter != nullptr; }
    // The painter the graphics draw with (null for graphics that draw nothing).
    QPainter* GetPainter() const { return m_painter; }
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
    // The transform stack (GraphicsState.cpp): the matrix is combined with
    // the transform, prepended (mode 0: it applies first) or appended
    // (mode 1); PopTransform puts back the transform from before the push.
    void PushTransform(const shr::Mat3d& m, int combineMode);
    void PopTransform();
    std::size_t GetTransformDepth() const { return m_transformStack.size(); }

    // Drawing modes, with the values of the drawing library's enumerations:
    // smoothing 0 off, 1 on; text rendering hint 0 system default, 4 smooth;
    // interpolation 5 nearest neighbour, other values smooth.
    int GetSmoothMode() const { return m_smoothMode; }
    void SetSmoothMode(int mode);
    int GetTextRenderingHint() const { return m_textHint; }
    void SetTextRenderingHint(int hint);
    int GetInterpolationMode() const { return m_interpolation; }
    void SetInterpolationMode(int mode);

    void SetPen(const Pen& pen) { m_pen = pen; }
    const Pen& GetPen() const { return m_pen; }
    void SetBrush(const Brush& brush) { m_brush = brush; }
    const Brush& GetBrush() const { return m_brush; }
    // The current font, for the text its users draw; null until one is set.
    void SetFont(const Font& font) { m_font = std::make_unique<Font>(font); }
    const Font* GetFont() const { return m_font.get(); }

    void DrawLine(const shr::Vec2d& a, const shr::Vec2d& b);
    void DrawLines(const shr::Vec2d* points, std::size_t count);
    void DrawPolygon(const shr::Vec2d* points, std::size_t count, FillMode mode = FM_Alternate);
    // Rings stored one after the other in points (ringCounts[i] points
    // each), filled and outlined as one shape.
    void DrawPolyPolygon(const shr::Vec2d* points, const unsigned* ringCounts, std::size_t rings, FillMode mode);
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

    // Math text: lines separated by line feeds, set in the font at its
    // height and placed by the format's alignments at the point (world
    // units, y down). The bounds of the laid-out block; no painter needed.
    shr::Box2d GetMathTextBounds(const shr::GString& text, const shr::Vec2d& at, const Font& font,
                                 const TextFormat& format) const;
    // Draws it through the transform, so that rotated and scaled
    // transforms turn and scale the text with everything else.
    void DrawMathText(const shr::GString& text, const shr::Vec2d& at, const Font& font, const TextFormat& format,
                      const shr::Color4b& color);

    // Device pixels of a size in the given unit (world sizes through the transform).
    double ToPixels(double size, Unit unit) const;
    QTransform GetQTransform() const;

    // The clip, kept in device pixels. Without a clip everything is drawn;
    // a clip with an empty outline draws nothing.
    bool HasClip() const { return m_hasClip; }
    const Path& GetClipDev() const { return m_clipDev; }
    // The path (in world units, through the transform) becomes the clip.
    void SetClip(const Path& path);
    void SetClipNothing();
    void ResetClip();

    // Opacity (0 to 1) applied to everything drawn.
    double GetOpacity() const { return m_opacity; }
    void SetOpacity(double opacity);

    // Drawing errors of the surface; 0 is none.
    virtual void ClearError() { m_error = 0; }
    virtual int GetError() const { return m_error; }
    virtual bool HasError() const { return m_error != 0; }

    // Ends a metafile recording and copies it out; false for graphics that
    // do not record.
    bool EndRecording(QPicture* out);

private:
    Graphics(std::unique_ptr<GraphicsTarget> target, const char16_t* name);
    void ApplyClip();

    void FillPath(const QPainterPath& devicePath);
    void StrokePath(const QPainterPath& devicePath, bool closed);
    // A complex line style: its strokes beside the path and its marks along it.
    void StrokeComplex(const QPainterPath& devicePath, double widthPx);
    void DrawCap(const QPointF& tip, const QPointF& from, LineCap cap, double widthPx);
    QPen MakeQPen(double widthPx) const;
    double PenWidthPx() const;
    // A width above 0 as wide as one pixel of the device at least.
    double VisibleWidth(double widthPx) const;
    QFont MakeQFont(const Font& font) const;

    QPainter* m_painter = nullptr;
    double m_dpiX = 96.0;
    double m_dpiY = 96.0;
    shr::Mat3d m_transform;
    std::vector<shr::Mat3d> m_transformStack;
    int m_smoothMode = 1;
    int m_textHint = 0;
    int m_interpolation = 0;
    Pen m_pen;
    Brush m_brush;
    std::unique_ptr<Font> m_font;
    std::unique_ptr<GraphicsTarget> m_target;  // owns m_painter when set
    Path m_clipDev;
    bool m_hasClip = false;
    double m_opacity = 1.0;
    int m_error = 0;
};

}  // namespace vtd
