// Drawing targets the graphics can be built on besides a painter: an
// off-screen image, a metafile recording, and the renderers.
#pragma once

#include <QImage>

namespace vtd {

// The renderer behind a graphics; this layer has one.
enum class Renderer : int { Default = 0 };

// Kinds of metafile recordings.
enum class EmfType : int { EmfOnly = 3, EmfPlusOnly = 4, EmfPlusDual = 5 };

// An off-screen 32-bit image to draw into, with its resolution.
class Image {
public:
    // A transparent image; sizes that are not positive give a null image.
    Image(int width, int height, double dpiX = 96.0, double dpiY = 96.0);
    virtual ~Image() = default;

    bool IsNull() const { return m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    QImage& GetQImage() { return m_image; }
    const QImage& GetQImage() const { return m_image; }

private:
    QImage m_image;
};

}  // namespace vtd
