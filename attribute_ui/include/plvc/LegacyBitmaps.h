// Value classes of the library's older interfaces: the owner of one packed
// device-independent bitmap, the scaled-bitmap picture pattern of the legacy
// pattern table, a rectangle of doubles with an empty state, and the legacy
// dash record.
#pragma once

#include <commonlib/Vec2d.h>
#include <mfc/Geometry.h>
#include <winapi/wingdi.h>

#include <cstdint>

namespace plvc {

// Owns one packed bitmap (header, colour table, pixel rows) on the C heap.
class GDib {
public:
    GDib() = default;
    // A copy of the packed bitmap that starts at the header.
    explicit GDib(const BITMAPINFOHEADER* header) { Create(header); }
    GDib(const GDib& other);
    GDib& operator=(const GDib& other);
    GDib& operator=(const BITMAPINFOHEADER* header);
    ~GDib() { FreeAll(); }

    void FreeAll();

    BITMAPINFOHEADER* GetBIPtr() { return m_block; }
    const BITMAPINFOHEADER* GetConstBIPtr() const { return m_block; }
    BITMAPINFO* GetDIBPtr() { return reinterpret_cast<BITMAPINFO*>(m_block); }
    const BITMAPINFO* GetConstDIBPtr() const { return reinterpret_cast<const BITMAPINFO*>(m_block); }
    bool IsEmpty() const { return m_block == nullptr; }

    LONG GetWidth() const { return m_block ? m_block->biWidth : 0; }
    LONG GetHeight() const { return m_block ? m_block->biHeight : 0; }
    WORD GetDepth() const { return m_block ? m_block->biBitCount : 0; }
    // Bytes of the whole block, and the address of its pixel rows.
    std::size_t GetBlockSize() const;
    BYTE* GetBits();
    const BYTE* GetBits() const;

    // Two empty bitmaps are equal; an empty one differs from any other.
    bool operator==(const GDib& other) const;
    bool operator!=(const GDib& other) const { return !(*this == other); }

    // Where the pixels of a packed bitmap begin, counted from its header:
    // the header's own size, the colour table and the masks of bit fields.
    static std::size_t PixelOffset(const BITMAPINFOHEADER& header);

protected:
    // A new block of 40-byte header, colour table and rows (contents zero).
    void Create(LONG width, LONG height, WORD bitCount, LONG usedColors);
    // A new block holding a copy of the bitmap that starts at the header.
    void Create(const BITMAPINFOHEADER* header);

private:
    BITMAPINFOHEADER* m_block = nullptr;
};

// A picture pattern of the legacy pattern table.
class CImaBmpScalePattern {
public:
    CImaBmpScalePattern(const BITMAPINFOHEADER* header, DWORD outputDPI, DWORD designerCoverMode);
    CImaBmpScalePattern(const CImaBmpScalePattern& other);
    CImaBmpScalePattern& operator=(const CImaBmpScalePattern& other);

    // A new bitmap holding a copy of the picture (the caller owns it).
    GDib* GetBitmap() const { return new GDib(m_bitmap); }
    // Replaces the given bitmap by a copy of the picture.
    void GetBitmap(GDib& out) const
    {
        if (&out != &m_bitmap) out = m_bitmap;
    }
    const GDib& GetBitmapRef() const { return m_bitmap; }
    // Replaces the picture; the colour flag stays as it was.
    void SetBitmap(const BITMAPINFOHEADER* header) { m_bitmap = header; }

    DWORD GetOutputDPI() const { return m_outputDPI; }
    void SetOutputDPI(DWORD dpi) { m_outputDPI = dpi; }
    DWORD GetDesignerCoverMode() const { return m_designerCoverMode; }
    void SetDesignerCoverMode(DWORD mode) { m_designerCoverMode = mode; }
    bool UsesFGAndBGColors() const { return m_usesColors; }

    bool operator==(const CImaBmpScalePattern& other) const;
    bool operator!=(const CImaBmpScalePattern& other) const { return !(*this == other); }

protected:
    void Init(DWORD outputDPI, DWORD designerCoverMode);

private:
    GDib m_bitmap;
    DWORD m_designerCoverMode = 0;
    DWORD m_outputDPI = 0;
    bool m_usesColors = false;
};

// A rectangle of doubles: left, top, right, bottom. The BMT operations take
// top as the smaller y (y down); TMB and the unnamed ones as the larger.
class Box2d : public shr::Box2d {
public:
    Box2d() = default;
    Box2d(double l, double t, double r, double b) : shr::Box2d(l, t, r, b) {}
    explicit Box2d(const RECT& r) : shr::Box2d(r.left, r.top, r.right, r.bottom) {}
    Box2d(const shr::Vec2d& a, const shr::Vec2d& b) : shr::Box2d(a, b) {}
    Box2d(const shr::Box2d& b) : shr::Box2d(b) {}

    Box2d& operator*=(double factor);
    void Offset(double dx, double dy);

    double& left() { return x0; }
    double& top() { return y0; }
    double& right() { return x1; }
    double& bottom() { return y1; }
    double left() const { return x0; }
    double top() const { return y0; }
    double right() const { return x1; }
    double bottom() const { return y1; }

    double Width() const { return x1 - x0; }
    double HeightTMB() const { return y0 - y1; }
    double HeightBMT() const { return y1 - y0; }

    void AccumulatePoint(const shr::Vec2d& p);
    // The bounds of the points (an empty box for none).
    void BoundPoints(const POINT* points, int count);
    bool ContainsPoint(const shr::Vec2d& p) const;
    bool ContainsPointBMT(const shr::Vec2d& p) const;
    void NormalizeTLB();
    void NormalizeBLT();
    CRect GetCRect() const;

    void SetBogus();
    bool IsBogus() const;
};

// A legacy dash record: a count and at most ten dash lengths.
struct IMALINESTYLE {
    static constexpr int kMaxDashes = 10;
    std::int32_t numDash = 0;
    double dash[kMaxDashes] = {};
};
// Equal counts, and each pair of lengths equal within 4 representable steps.
bool operator==(const IMALINESTYLE& a, const IMALINESTYLE& b);
inline bool operator!=(const IMALINESTYLE& a, const IMALINESTYLE& b) { return !(a == b); }

}  // namespace plvc
