// A drawing image whose pixels live in a cached bitmap of rasterlib2, with
// the drawing library's pixel-format codes, its stored form and the copies
// of its power-of-two reductions that are drawn.
#pragma once

#include <commonlib/GString.h>
#include <rasterlib2/Bitmap.h>
#include <vtrender/BitmapImage.h>

#include <memory>

namespace shr {
class IProgress;
class ISerialize;
}  // namespace shr
namespace pfmt {
struct ImageBlockInfo;
}

namespace vtd {

// Pixel-format codes: the bitmap's colour format in the low byte, its bits
// per pixel in the second, and flags above.
enum : int {
    PF_INDEXED = 0x10000,
    PF_GDI = 0x20000,
    PF_ALPHA = 0x40000,
    PF_CANONICAL = 0x200000,
    PF_32BPP_BGRA = 0x26200A,
};
// The pixel format of a bitmap colour format, and back (0 for unknown).
int PixelFormatFromColorFormat(int cf);
int ColorFormatFromPixelFormat(int pf);
inline bool IsIndexedPixelFormat(int pf) { return (pf & PF_INDEXED) != 0; }

// File formats of Save.
enum : int { FILE_FORMAT_PNG = 2 };

class GBitmapImage {
public:
    // A 1 x 1 image of the pixel format.
    explicit GBitmapImage(int pixelFormat = PF_32BPP_BGRA);
    // An image of the size and format (invalid sizes give a 1 x 1 image).
    GBitmapImage(int width, int height, int pixelFormat);
    virtual ~GBitmapImage();
    GBitmapImage(const GBitmapImage&) = delete;
    GBitmapImage& operator=(const GBitmapImage&) = delete;

    int GetWidth() const { return m_bm->GetWidth(); }
    int GetHeight() const { return m_bm->GetHeight(); }
    int GetPixelFormat() const { return PixelFormatFromColorFormat(m_bm->GetColorFormat()); }

    pxm::GCachedBitmap* GetWritableBitmap() { return m_bm.get(); }
    const pxm::GCachedBitmap* GetBitmap() const { return m_bm.get(); }

    // Builds the power-of-two reductions.
    bool CommitAll(shr::IProgress* progress) { return m_bm->CommitAll(progress); }

    // Stores or loads the pixels (the stored form of pixelformats); version
    // is the caller's form number, 1 today. Returns a pfmt result code,
    // 0 on success; a failed load leaves the image unchanged and, when
    // asked, says what the stored block declared and whether it was read to
    // its end.
    int Serialize(shr::ISerialize& stream, int version, shr::IProgress* progress, pfmt::ImageBlockInfo* info = nullptr);

    // A copy in another pixel format; null when memory fails.
    std::unique_ptr<GBitmapImage> Clone(int pixelFormat, shr::IProgress* progress) const;

    // The image at a reduction level (0 the full image; a level not built
    // gives the nearest one built below it) as a drawable image.
    BitmapImage GetDrawImage(int level) const;
    // Writes the image; format 2 is PNG. False when it cannot be written.
    bool Save(const shr::GString& path, int fileFormat) const;

protected:
    std::unique_ptr<pxm::GCachedBitmap> m_bm;
};

}  // namespace vtd
