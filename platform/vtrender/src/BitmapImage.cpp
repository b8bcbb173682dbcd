/*
 * Converts a Windows device-independent bitmap into a QImage and gives access to its colour table
 * and pixels. Depths up to 8 bits become an indexed image, 16 and 24 bits an opaque RGB32 one, and
 * 32 bits an ARGB32 one. That choice decides what works afterwards: the palette methods need
 * HasPalette(), and direct pixel access needs ARGB32.
 */
#include <vtrender/BitmapImage.h>

#include <commonlib/Dib.h>

#include <cstring>

namespace vtd {

BitmapImage::BitmapImage(const BITMAPINFO* info, const void* bits)
{
    if (!info || !bits) return;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Only sound headers become images: the same rules as a packed bitmap.
    BITMAPINFOHEADER check = h;
    // The source header may be a longer variant, so the check runs on a copy with the plain header
    // size; the palette below is still located with the original biSize.
    check.biSize = sizeof check;
    const std::size_t colours = shr::CDib::ColorTableEntries(check);
    std::vector<BYTE> probe(sizeof check + 4 * colours + shr::CDib::MaskBytes(check) + shr::CDib::PixelBytes(check));
    std::memcpy(probe.data(), &check, sizeof check);
    if (!shr::CDib::IsValidPacked(probe.data(), probe.size())) return;

    const int w = h.biWidth, ht = h.biHeight;
    const std::size_t stride = shr::CDib::RowStride(w, h.biBitCount);
    const RGBQUAD* pal = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + h.biSize);
    const BYTE* src = static_cast<const BYTE*>(bits);
    m_bitsPerPixel = h.biBitCount;
    if (h.biBitCount <= 8) {
        m_image = QImage(w, ht, QImage::Format_Indexed8);
        QVector<QRgb> table;
        for (std::size_t i = 0; i < colours; ++i) table.push_back(qRgb(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue));
        // Keeps maxIndex at 0 or more, so the clamp below cannot yield a negative index.
        if (table.isEmpty()) table.push_back(qRgb(0, 0, 0));
        m_image.setColorTable(table);
        const int maxIndex = table.size() - 1;
        for (int y = 0; y < ht; ++y) {
            // DIB rows are stored bottom-up and QImage rows top-down: with ht = 3, output row 0
            // reads source row 2.
            const BYTE* row = src + stride * static_cast<std::size_t>(ht - 1 - y);
            uchar* out = m_image.scanLine(y);
            for (int x = 0; x < w; ++x) {
                int v;
                if (h.biBitCount == 8) v = row[x];
                else if (h.biBitCount == 4) v = (row[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F;
                else v = (row[x / 8] >> (7 - x % 8)) & 1;
                out[x] = static_cast<uchar>(std::min(v, maxIndex));
            }
        }
        // Indices of 1 and 4 bits were widened to one byte per pixel above.
        m_bitsPerPixel = 8;
        return;
    }
    m_image = QImage(w, ht, h.biBitCount == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < ht; ++y) {
        const BYTE* row = src + stride * static_cast<std::size_t>(ht - 1 - y);
        QRgb* out = reinterpret_cast<QRgb*>(m_image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            if (h.biBitCount == 32) {
                out[x] = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);
            } else if (h.biBitCount == 24) {
                out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            } else {  // 16 bits, five bits per colour
                // A little-endian word with red in bits 10 to 14; 0x7C00 gives red 31 * 255 / 31 =
                // 255 and no green or blue.
                const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
                out[x] = qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
            }
        }
    }
    if (h.biBitCount != 32) m_bitsPerPixel = 24;
}

std::vector<shr::Color4b> BitmapImage::GetPalette() const
{
    std::vector<shr::Color4b> out;
    if (!HasPalette()) return out;
    for (QRgb c : m_image.colorTable())
        out.emplace_back(static_cast<BYTE>(qRed(c)), static_cast<BYTE>(qGreen(c)), static_cast<BYTE>(qBlue(c)), static_cast<BYTE>(qAlpha(c)));
    return out;
}

void BitmapImage::SetPalette(const std::vector<shr::Color4b>& palette)
{
    // The table keeps its length, so stored indices stay valid: extra palette entries are ignored
    // and a shorter palette leaves the remaining colours alone.
    if (!HasPalette()) return;
    QVector<QRgb> table = m_image.colorTable();
    for (int i = 0; i < table.size() && i < static_cast<int>(palette.size()); ++i)
        table[i] = qRgba(palette[i].r, palette[i].g, palette[i].b, palette[i].a);
    m_image.setColorTable(table);
}

BYTE* BitmapImage::LockPixels(int* stride)
{
    // The pointer refers to this image's own buffer; on null, stride is left unwritten.
    if (m_image.format() != QImage::Format_ARGB32) return nullptr;
    if (stride) *stride = m_image.bytesPerLine();
    return m_image.bits();
}

}  // namespace vtd
