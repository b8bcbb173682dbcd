/*
 * Wraps a cached bitmap and translates between its colour formats, the packed pixel format numbers
 * callers use, and Qt images for drawing. The two format functions are inverses, and construction
 * and cloning use them to choose the storage format. Drawing and saving both go through
 * GetDrawImage, which copies the pixels out, so the result does not depend on the bitmap's
 * lifetime.
 */
#include <vtrender/GBitmapImage.h>

#include <pixelformats/ImageBlock.h>

#include <QImage>

#include <cstring>

namespace vtd {

int PixelFormatFromColorFormat(int cf)
{
    if (!pxm::IsValidColorFormat(cf)) return 0;
    int bits = 8 * pxm::BytesPerPixel(cf);
    if (cf == pxm::CF_Gray1 || cf == pxm::CF_Indexed1) bits = 1;
    if (cf == pxm::CF_Gray4 || cf == pxm::CF_Indexed4) bits = 4;
    if (cf == pxm::CF_BGRA32) return PF_32BPP_BGRA;
    int flags = PF_GDI;
    if (pxm::IsIndexedFormat(cf)) flags |= PF_INDEXED;
    // The colour format sits in the low byte and the depth above it, so 8 bits per pixel
    // contributes 0x800.
    return flags | bits << 8 | cf;
}

int ColorFormatFromPixelFormat(int pf)
{
    const int cf = pf & 0xFF;
    // Rebuilding the number and comparing it rejects values whose depth or flags do not fit the
    // low byte; 0 means unrecognised.
    return PixelFormatFromColorFormat(cf) == pf ? cf : 0;
}

GBitmapImage::GBitmapImage(int pixelFormat) : GBitmapImage(1, 1, pixelFormat) {}

GBitmapImage::GBitmapImage(int width, int height, int pixelFormat) : m_bm(std::make_unique<pxm::GCachedBitmap>())
{
    int cf = ColorFormatFromPixelFormat(pixelFormat);
    if (!cf) cf = pxm::CF_BGRA32;
    // If the requested size cannot be created, a single pixel of the same format is tried instead.
    if (!m_bm->Create(width, height, cf)) m_bm->Create(1, 1, cf);
}

GBitmapImage::~GBitmapImage() = default;

int GBitmapImage::Serialize(shr::ISerialize& stream, int version, shr::IProgress* progress, pfmt::ImageBlockInfo* info)
{
    (void)version;
    if (stream.IsStoring()) {
        pfmt::WriteImageBlock(stream, *m_bm, progress);
        return pfmt::IB_OK;
    }
    return pfmt::ReadImageBlock(stream, *m_bm, progress, info);
}

std::unique_ptr<GBitmapImage> GBitmapImage::Clone(int pixelFormat, shr::IProgress* progress) const
{
    auto copy = std::make_unique<GBitmapImage>();
    if (!copy->m_bm->Create(*m_bm, progress)) return nullptr;
    int cf = ColorFormatFromPixelFormat(pixelFormat);
    // An unrecognised pixel format skips the conversion; a failed copy or conversion gives null,
    // not a partial clone.
    if (cf && !copy->m_bm->ConvertTo(cf)) return nullptr;
    return copy;
}

BitmapImage GBitmapImage::GetDrawImage(int level) const
{
    const pxm::GBitmap* bm = nullptr;
    // Falls back to lower levels until one exists: asking for 3 when only 1 and 0 exist gives 1. A
    // negative level gives a null image.
    for (; level >= 0 && !bm; --level) bm = m_bm->GetPtrToPOTReduction(level);
    if (!bm || !bm->IsValid()) return BitmapImage(QImage());
    const int w = bm->GetWidth(), h = bm->GetHeight();
    if (pxm::IsIndexedFormat(bm->GetColorFormat())) {
        QImage img(w, h, QImage::Format_Indexed8);
        if (img.isNull()) return BitmapImage(QImage());
        // A full table of opaque black gives byte values beyond the bitmap's own colours a defined
        // colour.
        QVector<QRgb> table(256, qRgba(0, 0, 0, 255));
        const auto& t = bm->GetColorTable();
        for (std::size_t i = 0; i < t.size() && i < 256; ++i) table[static_cast<int>(i)] = qRgba(t[i].red, t[i].green, t[i].blue, t[i].alpha);
        img.setColorTable(table);
        // Copied row by row because QImage pads its scan lines to four bytes.
        for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(y), bm->GetRow(y), static_cast<std::size_t>(w));
        return BitmapImage(std::move(img));
    }
    // Blue, green, red, alpha in memory is Qt's 32-bit ARGB on little-endian machines.
    QImage img(w, h, QImage::Format_ARGB32);
    if (img.isNull()) return BitmapImage(QImage());
    for (int y = 0; y < h; ++y) bm->ReadBGRA(y, 0, w, img.scanLine(y));
    return BitmapImage(std::move(img));
}

bool GBitmapImage::Save(const shr::GString& path, int fileFormat) const
{
    if (fileFormat != FILE_FORMAT_PNG) return false;
    const BitmapImage img = GetDrawImage(0);
    return !img.IsNull() && img.GetQImage().save(QString::fromStdString(path.ToUtf8()), "PNG");
}

}  // namespace vtd
