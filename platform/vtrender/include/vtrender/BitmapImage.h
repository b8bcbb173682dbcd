// A bitmap image for drawing: a packed device-independent bitmap turned
// into a QImage (palette bitmaps keep their palette as a colour table).
#pragma once

#include <commonlib/Color4b.h>
#include <winapi/wingdi.h>

#include <QImage>

#include <vector>

namespace vtd {

class BitmapImage {
public:
    // From a bitmap info header (with its colour table right after it) and
    // the pixel rows; a header that is not a valid bitmap gives a null image.
    BitmapImage(const BITMAPINFO* info, const void* bits);
    explicit BitmapImage(QImage image) : m_image(std::move(image)) {}

    bool IsNull() const { return m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    // Bits per pixel of the source: 8 for palette images, 24 or 32 otherwise.
    int GetBitsPerPixel() const { return m_bitsPerPixel; }

    bool HasPalette() const { return m_image.format() == QImage::Format_Indexed8; }
    std::vector<shr::Color4b> GetPalette() const;
    void SetPalette(const std::vector<shr::Color4b>& palette);

    // Direct access to 32-bit pixels (blue, green, red, alpha per pixel);
    // null for other images. Unlock ends the access.
    BYTE* LockPixels(int* stride);
    void UnlockPixels() {}

    const QImage& GetQImage() const { return m_image; }

private:
    QImage m_image;
    int m_bitsPerPixel = 0;
};

}  // namespace vtd
