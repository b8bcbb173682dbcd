/*
 * Provides bitmap blocks, scale patterns, bounding boxes and line styles with their value
 * operations. A GDib owns one heap block with header, colour table and pixels in a row, and finds
 * its parts from the header at the start. Copies go through Create, which frees the old block and
 * allocates a new one. CImaBmpScalePattern works out its colour flag anew in Init whenever its
 * bitmap is set. Box2d serves two y directions, so it matters which of its methods are combined.
 */
#include <plvc/LegacyBitmaps.h>

#include "LocalUtil.h"

#include <commonlib/AlmostEqual.h>
#include <commonlib/Dib.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plvc {

namespace {
constexpr UINT kInternalErrorMsg = 17836;
}

// ---- GDib

std::size_t GDib::PixelOffset(const BITMAPINFOHEADER& h)
{
    // Pixels follow the header, 4 bytes per colour entry and any mask bytes. A 40-byte header with
    // 256 entries and no masks puts them at 40 + 1024 = 1064.
    return h.biSize + 4 * shr::CDib::ColorTableEntries(h) + shr::CDib::MaskBytes(h);
}

std::size_t GDib::GetBlockSize() const
{
    return m_block ? PixelOffset(*m_block) + shr::CDib::PixelBytes(*m_block) : 0;
}

BYTE* GDib::GetBits() { return m_block ? reinterpret_cast<BYTE*>(m_block) + PixelOffset(*m_block) : nullptr; }
const BYTE* GDib::GetBits() const
{
    return m_block ? reinterpret_cast<const BYTE*>(m_block) + PixelOffset(*m_block) : nullptr;
}

void GDib::FreeAll()
{
    std::free(m_block);
    m_block = nullptr;
}

// Create frees the old block first, so m_block has to be null before this body runs.
GDib::GDib(const GDib& other)
{
    if (other.m_block) Create(other.m_block);
}

GDib& GDib::operator=(const GDib& other)
{
    if (this != &other) {
        if (other.m_block) Create(other.m_block);
        else FreeAll();
    }
    return *this;
}

GDib& GDib::operator=(const BITMAPINFOHEADER* header)
{
    if (header != m_block) Create(header);
    return *this;
}

// Checks the arguments before it frees the old block. If the allocation then fails, the object is
// already empty.
void GDib::Create(LONG width, LONG height, WORD bitCount, LONG usedColors)
{
    const bool depthOk = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 || bitCount == 24;
    if (!depthOk || width <= 0 || height <= 0 || usedColors < 0) InternalError(u"LegacyBitmaps", __LINE__);
    FreeAll();
    const unsigned long long stride = shr::CDib::RowStride(width, bitCount);
    const unsigned long long colors = (usedColors == 0 && bitCount < 9) ? (1ull << bitCount) : static_cast<unsigned long long>(usedColors);
    // Summed in 64 bits, so large dimensions do not wrap before the test against SIZE_MAX. A 10 by
    // 10 bitmap of 8 bits with usedColors 0 needs 40 + 12 * 10 + 4 * 256 = 1184 bytes, its rows
    // being padded to 12.
    const unsigned long long bytes = 40ull + stride * static_cast<unsigned long long>(height) + 4ull * colors;
    void* block = bytes <= SIZE_MAX ? std::calloc(1, static_cast<std::size_t>(bytes)) : nullptr;
    if (!block) ThrowMessage(kInternalErrorMsg);
    m_block = static_cast<BITMAPINFOHEADER*>(block);
    m_block->biSize = 40;
    m_block->biWidth = width;
    m_block->biHeight = height;
    m_block->biPlanes = 1;
    m_block->biBitCount = bitCount;
    m_block->biCompression = BI_RGB;
    m_block->biSizeImage = 0;
    m_block->biXPelsPerMeter = 0;
    m_block->biYPelsPerMeter = 0;
    m_block->biClrUsed = static_cast<DWORD>(usedColors);
    m_block->biClrImportant = 0;
}

void GDib::Create(const BITMAPINFOHEADER* src)
{
    if (!src) {
        FreeAll();
        return;
    }
    // The source may be this block itself: copy it before replacing it.
    const BITMAPINFOHEADER h = *src;
    const std::size_t colors = shr::CDib::ColorTableEntries(h);
    const std::size_t srcImage = h.biSizeImage ? h.biSizeImage : shr::CDib::PixelBytes(h);
    std::vector<BYTE> copy;
    const BYTE* srcBytes = reinterpret_cast<const BYTE*>(src);
    if (src == m_block) {
        copy.assign(srcBytes, srcBytes + GetBlockSize());
        srcBytes = copy.data();
    }
    Create(h.biWidth, h.biHeight, h.biBitCount, static_cast<LONG>(h.biClrUsed));
    BYTE* dst = reinterpret_cast<BYTE*>(m_block);
    // The new header is always 40 bytes, but the source's may be longer, so colours are read after
    // biSize and written at 40.
    std::memcpy(dst + 40, srcBytes + h.biSize, 4 * colors);
    const std::size_t area = shr::CDib::PixelBytes(*m_block);
    // The smaller size bounds the copy: with 100 source bytes for an area of 120, the last 20 stay
    // zero from calloc.
    std::memcpy(GetBits(), srcBytes + PixelOffset(h), std::min(srcImage, area));
}

bool GDib::operator==(const GDib& other) const
{
    if (!m_block || !other.m_block) return m_block == other.m_block;
    const BITMAPINFOHEADER& a = *m_block;
    const BITMAPINFOHEADER& b = *other.m_block;
    if (a.biPlanes != 1 || b.biPlanes != 1 || a.biCompression != BI_RGB || b.biCompression != BI_RGB)
        InternalError(u"LegacyBitmaps", __LINE__);
    if (a.biWidth != b.biWidth || a.biHeight != b.biHeight || a.biBitCount != b.biBitCount) return false;
    if (std::memcmp(GetBits(), other.GetBits(), shr::CDib::PixelBytes(a)) != 0) return false;
    switch (a.biBitCount) {
    case 1:
    case 4:
    case 8: {
        if (a.biClrUsed != b.biClrUsed) return false;
        const RGBQUAD* ca = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(m_block) + a.biSize);
        const RGBQUAD* cb = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(other.m_block) + b.biSize);
        // rgbReserved is left out, so tables that differ only there count as equal.
        for (DWORD i = 0; i < a.biClrUsed; ++i)
            if (ca[i].rgbRed != cb[i].rgbRed || ca[i].rgbGreen != cb[i].rgbGreen || ca[i].rgbBlue != cb[i].rgbBlue) return false;
        return true;
    }
    case 16:
    case 24:
    case 32: return true;
    default: ThrowMessage(kInternalErrorMsg);
    }
}

// ---- CImaBmpScalePattern

CImaBmpScalePattern::CImaBmpScalePattern(const BITMAPINFOHEADER* header, DWORD outputDPI, DWORD designerCoverMode)
    : m_bitmap(header)
{
    Init(outputDPI, designerCoverMode);
}

CImaBmpScalePattern::CImaBmpScalePattern(const CImaBmpScalePattern& other) : m_bitmap(other.m_bitmap)
{
    Init(other.m_outputDPI, other.m_designerCoverMode);
}

CImaBmpScalePattern& CImaBmpScalePattern::operator=(const CImaBmpScalePattern& other)
{
    if (this != &other) {
        m_bitmap = other.m_bitmap;
        Init(other.m_outputDPI, other.m_designerCoverMode);
    }
    return *this;
}

// m_usesColors ends up true only for a 1, 4 or 8 bit bitmap whose table entries all have equal
// red, green and blue. An entry of 128, 128, 128 passes; 255, 0, 0 ends the scan and leaves it
// false, as do a missing bitmap and a higher depth.
void CImaBmpScalePattern::Init(DWORD outputDPI, DWORD designerCoverMode)
{
    m_outputDPI = outputDPI;
    m_designerCoverMode = designerCoverMode;
    m_usesColors = false;
    const BITMAPINFOHEADER* h = m_bitmap.GetConstBIPtr();
    if (!h || (h->biBitCount != 1 && h->biBitCount != 4 && h->biBitCount != 8)) return;
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(h) + h->biSize);
    const std::size_t n = shr::CDib::ColorTableEntries(*h);
    for (std::size_t i = 0; i < n; ++i)
        if (table[i].rgbRed != table[i].rgbGreen || table[i].rgbGreen != table[i].rgbBlue) return;
    m_usesColors = true;
}

bool CImaBmpScalePattern::operator==(const CImaBmpScalePattern& other) const
{
    return m_outputDPI == other.m_outputDPI && m_bitmap == other.m_bitmap &&
           m_designerCoverMode == other.m_designerCoverMode && m_usesColors == other.m_usesColors;
}

// ---- Box2d

Box2d& Box2d::operator*=(double factor)
{
    x0 *= factor;
    y0 *= factor;
    x1 *= factor;
    y1 *= factor;
    return *this;
}

void Box2d::Offset(double dx, double dy)
{
    x0 += dx;
    x1 += dx;
    y0 += dy;
    y1 += dy;
}

// Expects y0 as the larger y. From the SetBogus state, the points (3, 4) and (1, 7) give x0 1, x1
// 3, y0 7 and y1 4.
void Box2d::AccumulatePoint(const shr::Vec2d& p)
{
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y1 = std::min(y1, p.y);
    y0 = std::max(y0, p.y);
}

// Without points the box stays bogus. Otherwise the result suits ContainsPointBMT, not
// ContainsPoint.
void Box2d::BoundPoints(const POINT* points, int count)
{
    SetBogus();
    if (!points || count <= 0) return;
    // Bounds with the smaller y first, as the base box keeps them.
    x0 = x1 = points[0].x;
    y0 = y1 = points[0].y;
    for (int i = 1; i < count; ++i) {
        x0 = std::min<double>(x0, points[i].x);
        x1 = std::max<double>(x1, points[i].x);
        y0 = std::min<double>(y0, points[i].y);
        y1 = std::max<double>(y1, points[i].y);
    }
}

// Edges count as inside. This test needs y1 <= y0 and ContainsPointBMT the reverse; a box of the
// other orientation holds no point unless its height is zero.
bool Box2d::ContainsPoint(const shr::Vec2d& p) const { return x0 <= p.x && p.x <= x1 && y1 <= p.y && p.y <= y0; }
bool Box2d::ContainsPointBMT(const shr::Vec2d& p) const { return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1; }

// Leaves y0 <= y1, the order ContainsPointBMT needs; NormalizeBLT leaves the reverse, for
// ContainsPoint and AccumulatePoint.
void Box2d::NormalizeTLB()
{
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
}

void Box2d::NormalizeBLT()
{
    if (x0 > x1) std::swap(x0, x1);
    if (y1 > y0) std::swap(y0, y1);
}

CRect Box2d::GetCRect() const
{
    // Truncation toward zero, held to the integer range.
    auto toInt = [](double v) {
        // NaN compares unequal to itself and becomes 0. The limits are tested before the cast
        // because converting a double outside int's range is undefined.
        if (!(v == v)) return 0;
        if (v >= 2147483647.0) return 2147483647;
        if (v <= -2147483648.0) return static_cast<int>(-2147483647 - 1);
        return static_cast<int>(v);
    };
    return CRect(toInt(x0), toInt(y0), toInt(x1), toInt(y1));
}

// The edges start inside out at the extremes, so the first AccumulatePoint replaces all four.
void Box2d::SetBogus()
{
    x0 = DBL_MAX;
    y0 = -DBL_MAX;
    x1 = -DBL_MAX;
    y1 = DBL_MAX;
}

bool Box2d::IsBogus() const { return x0 == DBL_MAX && y0 == -DBL_MAX && x1 == -DBL_MAX && y1 == DBL_MAX; }

// ---- IMALINESTYLE

bool operator==(const IMALINESTYLE& a, const IMALINESTYLE& b)
{
    if (a.numDash != b.numDash) return false;
    // Caps the loop at the array size in case numDash is larger; the counts themselves must
    // already agree.
    const int n = std::min(a.numDash, static_cast<std::int32_t>(IMALINESTYLE::kMaxDashes));
    for (int i = 0; i < n; ++i)
        if (!shr::AlmostEqual(a.dash[i], b.dash[i], 4)) return false;
    return true;
}

}  // namespace plvc
