#include <vtexchange/GraphicsExport.h>

#include <cmath>

namespace vtio {

QPaintDevice* GraphicsExport::BeginVector(const TrInitGraphicsExp& init)
{
    m_picture = std::make_unique<QPicture>();
    shr::Box2d b = init.extents;
    b.Normalize();
    if (std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1) && b.Width() > 0 &&
        b.Height() > 0 && b.Width() < 2e9 && b.Height() < 2e9)
        m_picture->setBoundingRect(QRectF(b.x0, b.y0, b.Width(), b.Height()).toAlignedRect());
    return m_picture.get();
}

QPaintDevice* GraphicsExport::BeginRaster(unsigned width, unsigned height, shr::ColorFormat format, unsigned dpiX,
                                          unsigned dpiY, shr::ColorReductionMethod reduction, shr::IProgress* progress)
{
    m_format = format;
    m_reduction = reduction;
    m_progress = progress;
    m_raster.reset();
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu ||
        static_cast<unsigned long long>(width) * height > kMaxRasterPixels)
        return nullptr;
    auto image = std::make_unique<QImage>(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    if (image->isNull()) return nullptr;
    image->fill(Qt::white);
    if (dpiX) image->setDotsPerMeterX(static_cast<int>(std::lround(dpiX / 0.0254)));
    if (dpiY) image->setDotsPerMeterY(static_cast<int>(std::lround(dpiY / 0.0254)));
    m_raster = std::move(image);
    return m_raster.get();
}

}  // namespace vtio
