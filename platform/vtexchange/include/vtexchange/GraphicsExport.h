// The drawing surfaces of an export: a recording for a vector export and a
// raster for a raster export, which a graphics context draws on.
#pragma once

#include <commonlib/ColorFormat.h>
#include <commonlib/IProgress.h>
#include <commonlib/Vec2d.h>

#include <QImage>
#include <QPicture>

#include <memory>

namespace vtio {

// What a vector export's drawing covers: the extents in device units and
// the resolution of those units.
struct TrInitGraphicsExp {
    shr::Box2d extents;
    double dpiX = 1000.0;
    double dpiY = 1000.0;
};

class GraphicsExport {
public:
    // The largest raster, in pixels.
    static constexpr unsigned long long kMaxRasterPixels = 1ull << 28;

    // Opens the vector drawing; the surface records what is drawn on it.
    QPaintDevice* BeginVector(const TrInitGraphicsExp& init);
    // Opens a white raster of the size, format and resolution; null when
    // the size is zero or beyond kMaxRasterPixels. Progress goes to the
    // sink (may be null).
    QPaintDevice* BeginRaster(unsigned width, unsigned height, shr::ColorFormat format, unsigned dpiX, unsigned dpiY,
                              shr::ColorReductionMethod reduction, shr::IProgress* progress);

    const QPicture* GetRecording() const { return m_picture.get(); }
    const QImage* GetRaster() const { return m_raster.get(); }
    shr::ColorFormat GetRasterFormat() const { return m_format; }
    shr::ColorReductionMethod GetColorReduction() const { return m_reduction; }
    shr::IProgress* GetProgress() const { return m_progress; }

private:
    std::unique_ptr<QPicture> m_picture;
    std::unique_ptr<QImage> m_raster;
    shr::ColorFormat m_format = shr::ColorFormat::Unknown;
    shr::ColorReductionMethod m_reduction = shr::ColorReductionMethod::None;
    shr::IProgress* m_progress = nullptr;
};

}  // namespace vtio
