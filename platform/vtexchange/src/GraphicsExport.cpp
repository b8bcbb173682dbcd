/*
 * Gives callers a QPaintDevice to paint on and passes the result to the export that the owning
 * IoManager has open. For vector output, BeginVector returns a device whose paint engine turns
 * draw calls into pen, brush, font, shape, text and image records, sent at once through
 * ExportObject in device coordinates. For raster output, BeginRaster makes an image that may cover
 * only part of the height; the caller paints the area GetBandBBox gives, calls ProcessBand, and
 * repeats until no rows are advanced. Both devices stay owned by GraphicsExport, so callers must
 * not delete them.
 */
#include <vtexchange/GraphicsExport.h>
#include <vtexchange/IoManager.h>

#include <rasterlib2/Bitmap.h>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vtio {

namespace {

shr::Color4b ColorOf(const QColor& c)
{
    return shr::Color4b(static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
                        static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha()));
}

// Turns what is painted into records of the owner's open export: outlines
// become polylines, filled shapes polygons (one record per shape, its rings
// one after the other), text items texts at their baseline origin, images
// images over the box they cover (their pixels outside the clip made
// transparent).
class CaptureEngine : public QPaintEngine {
public:
    // AllFeatures tells QPainter that the engine copes with everything, so shapes arrive as
    // painted instead of being emulated first.
    explicit CaptureEngine(IoManager& io) : QPaintEngine(QPaintEngine::AllFeatures), m_io(io) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Nothing is cached on a state change: the draw methods read pen, brush and transform from
    // `state` when they are called.
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawPath(const QPainterPath& path) override
    {
        const QTransform t = state->transform();
        const bool filled = state->brush().style() != Qt::NoBrush;
        const bool outlined = state->pen().style() != Qt::NoPen;
        if (!filled && !outlined) return;
        const QList<QPolygonF> parts = path.toSubpathPolygons(t);
        if (parts.isEmpty()) return;
        // A shape is filled, then outlined: the outline of the area just
        // sent is part of it.
        if (!filled && parts == m_lastArea) {
            // Forgotten after one match, so only one outline is swallowed and a second outline of
            // the same shape is sent. Both sides are compared in device coordinates.
            m_lastArea.clear();
            return;
        }
        m_lastArea = filled ? parts : QList<QPolygonF>();
        SendStyle(filled, outlined);
        if (filled) {
            TrPolygon polygon;
            for (const QPolygonF& ring : parts) {
                // A ring under three points has no area. It is left out of both lists, so
                // ringSizes always adds up to the number of points: a closed square (5 points, the
                // first repeated) with a triangular hole (4) gives sizes {5, 4} and 9 points.
                if (ring.size() < 3) continue;
                for (const QPointF& p : ring) polygon.points.push_back({p.x(), p.y()});
                polygon.ringSizes.push_back(static_cast<std::uint32_t>(ring.size()));
            }
            if (!polygon.ringSizes.empty()) m_io.ExportObject(polygon);
            return;
        }
        for (const QPolygonF& part : parts) {
            if (part.size() < 2) continue;
            TrPolyline line;
            for (const QPointF& p : part) line.points.push_back({p.x(), p.y()});
            m_io.ExportObject(line);
        }
    }

    // Builds a path so that polygons and paths share the code that makes records. An empty call
    // must return before points[0] is read.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        QPainterPath path;
        if (count <= 0) return;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i) path.lineTo(points[i]);
        if (mode != PolylineMode) path.closeSubpath();
        // An open line is never filled.
        if (mode == PolylineMode) DrawOutline(path);
        else drawPath(path);
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QTransform t = state->transform();
        const QPointF at = t.map(p);
        TrFont font;
        const QFont f = item.font();
        font.face = shr::GString(f.family().toStdU16String());
        // The length of the transformed x unit vector, so a rotation alone leaves the size as it
        // is: a 12 pixel font under a scale of 2 goes out as 24. pixelSize() is -1 for a font set
        // in points, and then the point size is taken.
        const double scale = std::hypot(t.m11(), t.m12());
        font.size = (f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF()) * (scale > 0 ? scale : 1.0);
        // Device y runs downwards, so the sign is turned to make counterclockwise angles positive:
        // a painter rotated by 90 has m11 = 0 and m12 = 1, which gives -90.
        font.angle = -std::atan2(t.m12(), t.m11()) * 180.0 / M_PI;
        std::int32_t style = f.bold() ? TrFont::WEIGHT_BOLD : 4;
        if (f.italic()) style |= TrFont::ITALIC;
        if (f.underline()) style |= TrFont::UNDERLINE;
        font.style = style;
        m_io.ExportObject(font);
        TrPen pen;
        pen.color = ColorOf(state->pen().color());
        m_io.ExportObject(pen);
        TrText text;
        text.text = shr::GString(item.text().toStdU16String());
        text.position = {at.x(), at.y()};
        // The font holds the angle in degrees, this call gets it in radians. The scale stays 1.0
        // because font.size already includes it.
        text.SetRotationAndScale(font.angle * M_PI / 180.0, 1.0);
        m_io.ExportObject(text);
    }

    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override
    {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override
    {
        const QTransform t = state->transform();
        // The axis-parallel bounds of the mapped rectangle, so a rotation survives only as a
        // larger box.
        const QRectF box = t.mapRect(r).normalized();
        const QRect source = sr.toAlignedRect().intersected(image.rect());
        if (box.isEmpty() || source.isEmpty() || !std::isfinite(box.width()) || !std::isfinite(box.height())) return;
        // Counted in 64 bits and checked before the copy below allocates anything: 40000 x 30000
        // pixels need 4.8 billion bytes, more than 32 bits can hold.
        const std::uint64_t bytes = 4ull * static_cast<std::uint64_t>(source.width()) * source.height();
        if (bytes > pxm::GetMemoryLimit()) {
            m_io.ReportError(u"An image of the drawing is larger than the memory for images allows; it is left out.",
                             u"Export");
            return;
        }
        // Plain ARGB32 keeps colours unmultiplied and, on a little-endian machine, lies in memory
        // as B, G, R, A, the layout that the row copy into CF_BGRA32 relies on.
        QImage pixels = image.copy(source).convertToFormat(QImage::Format_ARGB32);
        // A turned or mirrored image lands upright in its box.
        if (t.m11() < 0 || t.m22() < 0) pixels = pixels.mirrored(t.m11() < 0, t.m22() < 0);
        QPainterPath clip;
        // The clip comes back in device coordinates, the same as `box`, so the two can be compared
        // directly. An empty clip alone does not tell whether clipping is on, hence the separate
        // hasClipping() test.
        GraphicsExport::ClipOf(painter(), clip);
        if (painter() && painter()->hasClipping()) {
            QPainterPath whole;
            whole.addRect(box);
            if (!clip.intersects(box)) return;
            if (!clip.contains(whole)) {
                // Pixels outside the clip become transparent.
                QImage mask(pixels.size(), QImage::Format_ARGB32_Premultiplied);
                // A new QImage has undefined contents, so the mask must be cleared before the clip
                // is painted into it.
                mask.fill(Qt::transparent);
                QPainter p(&mask);
                p.setRenderHint(QPainter::Antialiasing);
                // Maps device coordinates to image pixels; the translation is applied to a point
                // first, then the scale. For 100 pixels over a box 50 wide that starts at x = 10,
                // device x = 35 lands at (35 - 10) * 2 = 50.
                p.scale(pixels.width() / box.width(), pixels.height() / box.height());
                p.translate(-box.topLeft());
                p.fillPath(clip, Qt::black);
                p.end();
                QPainter apply(&pixels);
                // DestinationIn keeps the image's colours and multiplies its alpha by the mask's:
                // fully covered pixels stay, uncovered ones vanish, and the smoothed clip edge
                // fades out. The painter ends with this block, before the rows are read.
                apply.setCompositionMode(QPainter::CompositionMode_DestinationIn);
                apply.drawImage(0, 0, mask);
            }
        }
        auto bitmap = std::make_unique<pxm::GCachedBitmap>();
        if (!bitmap->Create(pixels.width(), pixels.height(), pxm::CF_BGRA32)) return;
        // Copied row by row, as the two images need not have the same stride.
        for (int y = 0; y < pixels.height(); ++y)
            std::memcpy(bitmap->GetRow(y), pixels.constScanLine(y), 4u * static_cast<std::size_t>(pixels.width()));
        m_io.ExportObject(TrImage(std::move(bitmap), shr::Box2d(box.left(), box.top(), box.right(), box.bottom())));
    }

private:
    // Outlines an open line without regard to the brush, which drawPath would use to fill it. The
    // remembered area is left untouched.
    void DrawOutline(const QPainterPath& path)
    {
        if (state->pen().style() == Qt::NoPen) return;
        const QList<QPolygonF> parts = path.toSubpathPolygons(state->transform());
        SendStyle(false, true);
        for (const QPolygonF& part : parts) {
            if (part.size() < 2) continue;
            TrPolyline line;
            for (const QPointF& p : part) line.points.push_back({p.x(), p.y()});
            m_io.ExportObject(line);
        }
    }

    // Sends both pen and brush ahead of a shape, the unused one as Null, so that a style sent for
    // an earlier shape does not carry over.
    void SendStyle(bool filled, bool outlined)
    {
        TrPen pen;
        if (outlined) {
            pen.color = ColorOf(state->pen().color());
            pen.width = state->pen().widthF();
        } else {
            pen.kind = TrPen::Null;
        }
        m_io.ExportObject(pen);
        TrBrush brush;
        if (filled) brush.foreground = ColorOf(state->brush().color());
        else brush.kind = TrBrush::Null;
        m_io.ExportObject(brush);
    }

    // Held by reference: the IoManager must outlive the engine.
    IoManager& m_io;
    // The subpaths of the last filled path in device coordinates, kept to recognise the outline
    // that follows; empty when there is none to expect.
    QList<QPolygonF> m_lastArea;
};

// A device without pixels: it offers the painter the capturing engine and derives its size from
// the export's extents.
class CaptureDevice : public QPaintDevice {
public:
    CaptureDevice(IoManager& io, const TrInitGraphicsExp& init) : m_engine(io), m_init(init) {}
    ~CaptureDevice() override = default;
    QPaintEngine* paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        shr::Box2d b = m_init.extents;
        b.Normalize();
        // Keeps the size within int, as converting a larger double is undefined: 0.4 becomes 1 and
        // 5e9 becomes 2000000000. NaN would pass through the clamp, so callers test isfinite()
        // first.
        const auto clamp = [](double v) { return static_cast<int>(std::clamp(v, 1.0, 2.0e9)); };
        switch (metric) {
        case PdmWidth: return std::isfinite(b.Width()) ? clamp(b.Width()) : 1;
        case PdmHeight: return std::isfinite(b.Height()) ? clamp(b.Height()) : 1;
        case PdmWidthMM: return 1000;
        case PdmHeightMM: return 1000;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX: return 96;
        case PdmDpiY:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // Qt expects this metric multiplied by its fixed scale; the scale itself therefore means a
        // ratio of 1.
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Mutable because paintEngine() is const yet must hand out a pointer through which the painter
    // changes the engine.
    mutable CaptureEngine m_engine;
    TrInitGraphicsExp m_init;
};

}  // namespace

GraphicsExport::GraphicsExport(IoManager& owner) : m_owner(owner) {}

void GraphicsExport::ClipOf(const QPainter* painter, QPainterPath& clip)
{
    clip = QPainterPath();
    // The painter keeps its clip in its own coordinates.
    if (painter && painter->hasClipping()) clip = painter->combinedTransform().map(painter->clipPath());
}

// True only while a painter is active on the capture device and clips. An empty path together with
// true means that everything is clipped away; with false it means no clip.
bool GraphicsExport::GetVectorClip(QPainterPath& clip) const
{
    clip = QPainterPath();
    const QPaintEngine* engine = m_capture ? m_capture->paintEngine() : nullptr;
    const QPainter* painter = engine ? engine->painter() : nullptr;
    if (!painter || !painter->hasClipping()) return false;
    ClipOf(painter, clip);
    return true;
}

GraphicsExport::~GraphicsExport() = default;

QPaintDevice* GraphicsExport::BeginVector(const TrInitGraphicsExp& init)
{
    m_init = init;
    // Replaces and destroys an earlier capture device, so no painter may still be active on it.
    m_capture = std::make_unique<CaptureDevice>(m_owner, init);
    return m_capture.get();
}

QPaintDevice* GraphicsExport::BeginRaster(unsigned width, unsigned height, shr::ColorFormat format, unsigned dpiX,
                                          unsigned dpiY, shr::ColorReductionMethod reduction, shr::IProgress* progress,
                                          unsigned long long bandBytes)
{
    m_format = format;
    m_reduction = reduction;
    m_progress = progress;
    m_raster.reset();
    // Zeroed before the checks, so after a failed start ProcessBand and GetBandBBox find nothing
    // to do.
    m_width = m_height = m_bandRows = m_top = 0;
    if (width == 0 || height == 0 || width > kMaxRasterSide || height > kMaxRasterSide) return nullptr;
    const unsigned long long budget = bandBytes ? bandBytes : kDefaultBandBytes;
    const unsigned long long rowBytes = 4ull * width;
    // As many rows as the budget holds, but at least one and at most the full height: a width of
    // 1000 takes 4000 bytes a row, so a budget of 1000000 gives 250 rows. The size check above
    // keeps the divisor and the upper bound from being 0.
    const unsigned long long rows = std::clamp<unsigned long long>(budget / rowBytes, 1, height);
    // The painter smooths fastest on premultiplied or opaque pixels, and
    // draws unsmoothed lines fastest on plain ARGB. A raster without alpha
    // starts white, one with alpha transparent.
    const bool alpha = format == shr::ColorFormat::Argb32;
    // m_smoothHint is read here, so it has to be set before this call.
    const QImage::Format layout = !m_smoothHint ? QImage::Format_ARGB32
                                  : alpha       ? QImage::Format_ARGB32_Premultiplied
                                                : QImage::Format_RGB32;
    auto image = std::make_unique<QImage>(static_cast<int>(width), static_cast<int>(rows), layout);
    if (image->isNull()) return nullptr;
    image->fill(Background());
    // Dots per inch to dots per metre: 96 / 0.0254 is 3779.5, rounded to 3780. A value of 0 leaves
    // Qt's default.
    if (dpiX) image->setDotsPerMeterX(static_cast<int>(std::lround(dpiX / 0.0254)));
    if (dpiY) image->setDotsPerMeterY(static_cast<int>(std::lround(dpiY / 0.0254)));
    m_raster = std::move(image);
    m_width = width;
    m_height = height;
    m_bandRows = static_cast<unsigned>(rows);
    if (m_progress) m_progress->ProgressStart(u"Exporting image", 0, 100);
    return m_raster.get();
}

// Used for the first band and for each wipe between bands, so they start alike. It depends on
// m_format, which BeginRaster sets before filling.
Qt::GlobalColor GraphicsExport::Background() const
{
    return m_format == shr::ColorFormat::Argb32 ? Qt::transparent : Qt::white;
}

shr::Box2d GraphicsExport::GetBandBBox() const
{
    if (!m_raster || m_top >= m_height) return shr::Box2d();
    // The last band may be shorter: with a height of 1000 and bands of 300 rows, the fourth spans
    // 900 to 1000.
    return shr::Box2d(0, m_top, m_width, std::min(m_height, m_top + m_bandRows));
}

// Hands the painted band to the open export and moves on to the next. A height of 1000 in bands of
// 300 advances by 300, 300, 300 and 100, then by 0, which marks the end. The result is the sink's
// answer for this band alone.
int GraphicsExport::ProcessBand(int* advanced)
{
    if (advanced) *advanced = 0;
    if (!m_raster || m_top >= m_height) return EXPORT_OK;
    const unsigned rows = std::min(m_bandRows, m_height - m_top);
    IExport* sink = m_owner.GetExport();
    const int rc = sink ? sink->ReceiveBand(*m_raster, m_top, rows) : EXPORT_NOT_OPEN;
    // Moves on whatever the sink answered, so a loop over `advanced` ends even when bands are
    // refused.
    m_top += rows;
    if (advanced) *advanced = static_cast<int>(rows);
    // The same image serves the next band and must not show the previous one. After the last band
    // the pixels are left as they are.
    if (m_top < m_height) m_raster->fill(Background());
    if (m_progress) {
        m_progress->ProgressProportion(static_cast<double>(m_top) / m_height);
        if (m_top >= m_height) m_progress->ProgressStop();
    }
    return rc;
}

}  // namespace vtio
