/*
 * Holds an uncompressed device-independent bitmap as one packed block, m_data: header, colour
 * table, mask bytes, then the rows. Both constructors refuse a bad header by throwing an internal
 * error; the packed one first checks through IsValidPacked that the data is long enough, then
 * builds on the other. The accessors compute their offsets and sizes from the stored header, so a
 * change made through GetHeader also changes what they return. With m_data empty they answer null
 * or zero.
 */
#include <commonlib/Dib.h>
#include <commonlib/Exception.h>

#include <cstring>

namespace shr {

namespace {

const GString kModule = u"commonlib";

bool Fail(std::string* why, const char* text)
{
    if (why) *why = text;
    return false;
}

}  // namespace

std::size_t CDib::ColorTableEntries(const BITMAPINFOHEADER& h)
{
    // An explicit count wins; zero means the full palette of the depth, so 8 bits give 256 entries
    // and 24 bits none.
    if (h.biClrUsed != 0) return h.biClrUsed;
    if (h.biBitCount <= 8) return std::size_t{1} << h.biBitCount;
    return 0;
}

std::size_t CDib::RowStride(LONG width, WORD bitCount)
{
    // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is
    // 4 units, so 16 bytes. The product is formed in 64 bits to keep wide rows from overflowing.
    const unsigned long long bits = static_cast<unsigned long long>(bitCount) * static_cast<unsigned long long>(width < 0 ? 0 : width);
    return static_cast<std::size_t>((bits + 31) / 32 * 4);
}

std::size_t CDib::MaskBytes(const BITMAPINFOHEADER& h)
{
    return h.biCompression == BI_BITFIELDS ? 12 : 0;
}

std::size_t CDib::PixelBytes(const BITMAPINFOHEADER& h)
{
    return RowStride(h.biWidth, h.biBitCount) * static_cast<std::size_t>(h.biHeight < 0 ? 0 : h.biHeight);
}

// The first thing wrong with a header, or null when the fields are sound.
static const char* HeaderProblem(const BITMAPINFOHEADER& h)
{
    // A negative height, which the format uses for top-down rows, is refused too, so the size
    // computations need no sign.
    if (h.biWidth <= 0 || h.biHeight <= 0) return "bad bitmap width or height";
    if (h.biPlanes != 1) return "bitmap with more than one plane";
    switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return "bad bit count";
    }
    if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (h.biBitCount == 16 || h.biBitCount == 32)))
        return "compressed bitmap";
    if (h.biClrUsed > 256 || (h.biBitCount <= 8 && h.biClrUsed > (1u << h.biBitCount))) return "bad colour count";
    return nullptr;
}

bool CDib::IsValidPacked(const void* packed, std::size_t size, std::string* why)
{
    if (!packed || size < sizeof(BITMAPINFOHEADER)) return Fail(why, "bitmap shorter than its header");
    BITMAPINFOHEADER h;
    std::memcpy(&h, packed, sizeof h);
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size) return Fail(why, "bad bitmap header size");
    if (const char* problem = HeaderProblem(h)) return Fail(why, problem);
    const unsigned long long stride = RowStride(h.biWidth, h.biBitCount);
    // For 2 by 2 pixels of 24 bits with a 40-byte header this is 40 + 0 + 0 + 8 * 2 = 56 bytes;
    // longer data passes and the excess is ignored.
    const unsigned long long need = static_cast<unsigned long long>(h.biSize) + 4ull * ColorTableEntries(h) + MaskBytes(h) +
                                    stride * static_cast<unsigned long long>(h.biHeight);
    if (need > size) return Fail(why, "bitmap larger than its data");
    return true;
}

// Without colours the table stays zero, and without bits the rows take the fill byte. Arrays that
// are given must hold as many bytes as the header implies, since their lengths are not passed.
CDib::CDib(const BITMAPINFOHEADER* header, const void* colors, const void* bits, BYTE fill)
{
    if (!header) ThrowInternalError(kModule, u"Dib", __LINE__, u"null bitmap header");
    BITMAPINFOHEADER h = *header;
    h.biSize = sizeof(BITMAPINFOHEADER);
    if (const char* problem = HeaderProblem(h)) ThrowInternalError(kModule, u"Dib", __LINE__, CString::FromUtf8(problem));
    const std::size_t colorBytes = 4 * ColorTableEntries(h) + MaskBytes(h);
    const std::size_t pixelBytes = PixelBytes(h);
    // each byte is written once: large bitmaps are filled as they are made
    m_data.reserve(sizeof h + colorBytes + pixelBytes);
    m_data.assign(sizeof h + colorBytes, 0);
    std::memcpy(m_data.data(), &h, sizeof h);
    if (colorBytes && colors) std::memcpy(m_data.data() + sizeof h, colors, colorBytes);
    if (bits) {
        const BYTE* rows = static_cast<const BYTE*>(bits);
        m_data.insert(m_data.end(), rows, rows + pixelBytes);
    } else {
        m_data.resize(sizeof h + colorBytes + pixelBytes, fill);
    }
}

CDib::CDib(const void* packed, std::size_t size)
{
    std::string why;
    if (!IsValidPacked(packed, size, &why)) ThrowInternalError(kModule, u"Dib", __LINE__, CString::FromUtf8(why.c_str()));
    const BYTE* p = static_cast<const BYTE*>(packed);
    BITMAPINFOHEADER h;
    std::memcpy(&h, p, sizeof h);
    // The source header may be longer than BITMAPINFOHEADER, so its own biSize locates the table;
    // the copy keeps the short header and sets biSize to match.
    const BYTE* colors = p + h.biSize;
    const BYTE* bits = colors + 4 * ColorTableEntries(h) + MaskBytes(h);
    *this = CDib(&h, colors, bits);
}

const BITMAPINFOHEADER* CDib::GetHeader() const
{
    return m_data.empty() ? nullptr : reinterpret_cast<const BITMAPINFOHEADER*>(m_data.data());
}
BITMAPINFOHEADER* CDib::GetHeader()
{
    return m_data.empty() ? nullptr : reinterpret_cast<BITMAPINFOHEADER*>(m_data.data());
}
const RGBQUAD* CDib::GetColors() const
{
    return m_data.empty() ? nullptr : reinterpret_cast<const RGBQUAD*>(m_data.data() + sizeof(BITMAPINFOHEADER));
}
RGBQUAD* CDib::GetColors()
{
    return m_data.empty() ? nullptr : reinterpret_cast<RGBQUAD*>(m_data.data() + sizeof(BITMAPINFOHEADER));
}
std::size_t CDib::GetColorCount() const { return m_data.empty() ? 0 : ColorTableEntries(*GetHeader()); }
// Reads the stored header, so callers test for empty data first.
std::size_t CDib::BitsOffset() const
{
    return sizeof(BITMAPINFOHEADER) + 4 * ColorTableEntries(*GetHeader()) + MaskBytes(*GetHeader());
}
const BYTE* CDib::GetBits() const { return m_data.empty() ? nullptr : m_data.data() + BitsOffset(); }
BYTE* CDib::GetBits() { return m_data.empty() ? nullptr : m_data.data() + BitsOffset(); }
LONG CDib::GetWidth() const { return m_data.empty() ? 0 : GetHeader()->biWidth; }
LONG CDib::GetHeight() const { return m_data.empty() ? 0 : GetHeader()->biHeight; }
WORD CDib::GetBitCount() const { return m_data.empty() ? 0 : GetHeader()->biBitCount; }
std::size_t CDib::GetStride() const { return m_data.empty() ? 0 : RowStride(GetWidth(), GetBitCount()); }

}  // namespace shr
