// Graphics on surfaces they open themselves (devices, images, metafile
// recordings), their clip and their opacity.
#include <vtrender/Graphics.h>

#include <QPaintDevice>
#include <QPainterPath>
#include <QPicture>

#include <algorithm>
#include <cmath>

namespace vtd {

namespace {

// A painter of our own on someone else's device.
struct DeviceTarget : GraphicsTarget {
    explicit DeviceTarget(QPaintDevice* device)
    {
        // A null device, or one without area, is never begun; Painter() then returns null, which
        // the drawing methods test for.
        if (device && device->width() > 0 && device->height() > 0) painter.begin(device);
    }
    QPainter* Painter() override { return painter.isActive() ? &painter : nullptr; }
    QPainter painter;
};

// A recording with the painter that fills it.
struct RecordingTarget : GraphicsTarget {
    RecordingTarget(const shr::Box2d* bounds)
    {
        if (bounds) {
            shr::Box2d b = *bounds;
            b.Normalize();
            // toAlignedRect() rounds outwards, so a box from 0.2 to 9.5 becomes 0 to 10 and no
            // edge is cut off.
            picture.setBoundingRect(QRectF(b.x0, b.y0, b.Width(), b.Height()).toAlignedRect());
        }
        painter.begin(&picture);
    }
    QPainter* Painter() override { return painter.isActive() ? &painter : nullptr; }
    QPicture picture;
    QPainter painter;  // declared after the picture: ends first
};

}  // namespace

Image::Image(int width, int height, double dpiX, double dpiY)
{
    if (width <= 0 || height <= 0) return;
    m_image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    if (m_image.isNull()) return;  // too large to allocate
    m_image.fill(Qt::transparent);
    // Converts dots per inch to dots per metre: 96 / 0.0254 is 3779.5, stored as 3780. A
    // resolution that is zero, negative or not finite keeps QImage's default.
    if (dpiX > 0 && std::isfinite(dpiX)) m_image.setDotsPerMeterX(static_cast<int>(std::lround(dpiX / 0.0254)));
    if (dpiY > 0 && std::isfinite(dpiY)) m_image.setDotsPerMeterY(static_cast<int>(std::lround(dpiY / 0.0254)));
}

// The target must not be null. It still owns the painter while the delegated constructor takes the
// raw pointer; moving it into m_target afterwards keeps that painter alive.
Graphics::Graphics(std::unique_ptr<GraphicsTarget> target, const char16_t* name) : Graphics(target->Painter(), name)
{
    m_target = std::move(target);
}

Graphics::Graphics(QPaintDevice* device, const char16_t* name)
    : Graphics(std::make_unique<DeviceTarget>(device), name) {}

// The painter works directly on the caller's image, which must therefore outlive this graphics.
Graphics::Graphics(Image& image, Renderer) : Graphics(std::make_unique<DeviceTarget>(&image.GetQImage()), u"")
{
    if (!image.IsNull()) SetDPI(image.GetQImage().logicalDpiX(), image.GetQImage().logicalDpiY());
}

Graphics::Graphics(EmfType, const shr::Box2d* bounds, const char16_t* description, double dpiX, double dpiY)
    : Graphics(std::make_unique<RecordingTarget>(bounds), description ? description : u"")
{
    // Both resolutions must be usable, or neither is applied.
    if (dpiX > 0 && dpiY > 0 && std::isfinite(dpiX) && std::isfinite(dpiY)) SetDPI(dpiX, dpiY);
}

bool Graphics::EndRecording(QPicture* out)
{
    // Only a recording can be ended; for other targets the result is false and out stays
    // untouched.
    auto* recording = dynamic_cast<RecordingTarget*>(m_target.get());
    if (!recording) return false;
    // The painter has to finish before the picture is copied, or the recording would be
    // incomplete. A second call skips this step and hands out the same picture again.
    if (recording->painter.isActive()) recording->painter.end();
    // Calls that test m_painter do nothing from here on.
    m_painter = nullptr;
    if (out) *out = recording->picture;
    return true;
}

void Graphics::ApplyClip()
{
    if (!m_painter) return;
    if (!m_hasClip) {
        m_painter->setClipping(false);
        return;
    }
    // The painter's own transform is the identity here: the clip is in device pixels.
    const QTransform saved = m_painter->transform();
    m_painter->resetTransform();
    // An empty clip path with m_hasClip set means that nothing may be drawn, unlike no clip at
    // all, so it is set as an empty rectangle.
    if (m_clipDev.IsEmpty()) m_painter->setClipRect(QRectF(), Qt::ReplaceClip);
    else m_painter->setClipPath(m_clipDev.ToQPainterPath(), Qt::ReplaceClip);
    m_painter->setTransform(saved);
}

void Graphics::SetClip(const Path& path)
{
    // Transformed once, at the time of the call: later pushes and pops do not move the clip.
    m_clipDev = path.Transformed(m_transform);
    m_hasClip = true;
    ApplyClip();
}

void Graphics::SetClipNothing()
{
    // Leaves the same empty path as ResetClip(); only m_hasClip tells the two apart.
    m_clipDev.Clear();
    m_hasClip = true;
    ApplyClip();
}

void Graphics::ResetClip()
{
    m_clipDev.Clear();
    m_hasClip = false;
    ApplyClip();
}

void Graphics::SetOpacity(double opacity)
{
    // NaN would pass through clamp, so it is caught first and becomes 1. Finite values are
    // limited: 1.7 gives 1 and -0.2 gives 0.
    m_opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    if (m_painter) m_painter->setOpacity(m_opacity);
}

void Path::AddPolygon(const shr::Vec2d* points, std::size_t count)
{
    // Fewer than three points enclose no area and are dropped without an error.
    if (!points || count < 3) return;
    m_rings.emplace_back(points, points + count);
}

Path Path::Transformed(const shr::Mat3d& m) const
{
    Path out;
    out.m_rings.reserve(m_rings.size());
    for (const Ring& ring : m_rings) {
        Ring r;
        r.reserve(ring.size());
        for (const shr::Vec2d& p : ring) r.push_back(m.Transform(p));
        out.m_rings.push_back(std::move(r));
    }
    return out;
}

QPainterPath Path::ToQPainterPath() const
{
    QPainterPath path;
    // With the odd-even rule a ring inside another one cuts a hole, whichever way it runs.
    path.setFillRule(Qt::OddEvenFill);
    for (const Ring& ring : m_rings) {
        QPolygonF poly;
        for (const shr::Vec2d& p : ring) poly << QPointF(p.x, p.y);
        path.addPolygon(poly);
        path.closeSubpath();
    }
    return path;
}

}  // namespace vtd

namespace vtd {

// The points of all rings lie one after another, so points must hold at least the sum of
// ringCounts.
void Graphics::DrawPolyPolygon(const shr::Vec2d* points, const unsigned* ringCounts, std::size_t rings, FillMode mode)
{
    if (!points || !ringCounts) return;
    QPainterPath path;
    path.setFillRule(mode == FM_Winding ? Qt::WindingFill : Qt::OddEvenFill);
    std::size_t at = 0;
    for (std::size_t r = 0; r < rings; ++r) {
        const std::size_t n = ringCounts[r];
        for (std::size_t i = 0; i < n; ++i) {
            const shr::Vec2d p = m_transform.Transform(points[at + i]);
            if (i == 0) path.moveTo(p.x, p.y);
            else path.lineTo(p.x, p.y);
        }
        if (n) path.closeSubpath();
        // Moves on to the next ring: with counts 4 and 3 the second ring reads points 4 to 6. An
        // empty ring adds nothing.
        at += n;
    }
    if (path.isEmpty()) return;
    // Filled first, so that the outline lies on top of the fill's edge.
    FillPath(path);
    StrokePath(path, true);
}

}  // namespace vtd
