// The drawing surfaces of an export. A vector export draws on a surface
// that turns what is painted on it (outlines, areas, texts) into transfer
// records for the open export; the program's drawing adapter sends lines,
// areas and symbols as records of their own. A raster export draws on a
// band of the image at a time (white, or transparent for a format with
// alpha): the band is as many whole rows as fit in the budget, handed to
// the open export by ProcessBand, which then moves on to the next rows.
#pragma once

#include <commonlib/ColorFormat.h>
#include <commonlib/IProgress.h>
#include <commonlib/Vec2d.h>

#include <QImage>

#include <memory>

class QPaintDevice;
class QPainter;
class QPainterPath;

namespace vtio {

class IoManager;

// What a vector export's drawing covers: the extents in device units and
// the resolution of those units (the two numbers), and the project limits
// of a drawing in world units (zero in image units) with the metres in one
// such unit (zero where it is no length: degrees, or none is known).
struct TrInitGraphicsExp {
    shr::Box2d extents;
    double dpiX = 1000.0;
    double dpiY = 1000.0;
    shr::Box2d limits;
    double metresPerUnit = 0.0;
};

class GraphicsExport {
public:
    // The largest raster side, in pixels.
    static constexpr unsigned kMaxRasterSide = 262144;
    // The band budget when none is given, in bytes.
    static constexpr unsigned long long kDefaultBandBytes = 64ull << 20;

    explicit GraphicsExport(IoManager& owner);
    ~GraphicsExport();
    GraphicsExport(const GraphicsExport&) = delete;
    GraphicsExport& operator=(const GraphicsExport&) = delete;

    // Opens the vector drawing; what is painted on the surface goes to the
    // owner's open export.
    QPaintDevice* BeginVector(const TrInitGraphicsExp& init);
    const TrInitGraphicsExp& GetVectorInit() const { return m_init; }
    // The clip of the vector drawing in its own coordinates: false when
    // nothing is clipped, true with an empty path when nothing may be drawn.
    bool GetVectorClip(QPainterPath& clip) const;

    // Whether the raster to come is drawn smoothed (antialiased, the
    // default) or not: the band takes the pixel layout that the painter
    // fills fastest for that way of drawing.
    void SetSmoothingHint(bool smooth) { m_smoothHint = smooth; }

    // Opens a blank raster of the size, format and resolution, drawn one
    // band of at most bandBytes of pixels at a time (0: the default
    // budget); null when a side is zero or beyond kMaxRasterSide. Progress
    // goes to the sink (may be null).
    QPaintDevice* BeginRaster(unsigned width, unsigned height, shr::ColorFormat format, unsigned dpiX, unsigned dpiY,
                              shr::ColorReductionMethod reduction, shr::IProgress* progress,
                              unsigned long long bandBytes = 0);
    // The rows of the current band in pixels (x0 = 0, y0 the first row,
    // x1 the width, y1 the row after the band); empty once all are done.
    shr::Box2d GetBandBBox() const;
    // Hands the current band to the open export, blanks the band and
    // moves on to the next rows: 0, or the export's error code (the band
    // still moves on). The number of rows moved is put in `advanced`.
    int ProcessBand(int* advanced = nullptr);

    // The band being drawn (the whole raster when it fits in one band):
    // 32-bit pixels, premultiplied or opaque RGB32 for a smoothed drawing.
    const QImage* GetRaster() const { return m_raster.get(); }
    unsigned GetRasterWidth() const { return m_width; }
    unsigned GetRasterHeight() const { return m_height; }
    unsigned GetBandRows() const { return m_bandRows; }
    shr::ColorFormat GetRasterFormat() const { return m_format; }
    shr::ColorReductionMethod GetColorReduction() const { return m_reduction; }
    shr::IProgress* GetProgress() const { return m_progress; }

    // A painter's clip in device coordinates (empty without one).
    static void ClipOf(const QPainter* painter, QPainterPath& clip);

private:
    Qt::GlobalColor Background() const;

    IoManager& m_owner;
    TrInitGraphicsExp m_init;
    std::unique_ptr<QPaintDevice> m_capture;
    std::unique_ptr<QImage> m_raster;
    unsigned m_width = 0;
    unsigned m_height = 0;
    unsigned m_bandRows = 0;
    unsigned m_top = 0;
    shr::ColorFormat m_format = shr::ColorFormat::Unknown;
    shr::ColorReductionMethod m_reduction = shr::ColorReductionMethod::None;
    shr::IProgress* m_progress = nullptr;
    bool m_smoothHint = true;
};

}  // namespace vtio
