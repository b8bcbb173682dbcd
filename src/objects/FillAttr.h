// The program's stored fill attribute: foreground and background colours
// with their alphas, a pattern (pattern-manager index, legacy id, bit rows,
// vector cell or picture), pattern scale and resolution, and an optional
// linear or radial gradient.
#pragma once

#include <commonlib/Dib.h>
#include <mfc/CArchive.h>
#include <mfc/CObject.h>
#include <mfc/Collections.h>
#include <vtrender/Gradient.h>

namespace plvc {
class CFillData;
}

// One segment of a vector pattern cell, stored as its 20 raw bytes.
struct VECTOR {
    std::int32_t kind;
    std::int32_t x1, y1, x2, y2;
};
static_assert(sizeof(VECTOR) == 20);

class CFillAttr : public CObject {
    DECLARE_SERIAL(CFillAttr)
public:
    // Bits of m_flags.
    enum : DWORD {
        FLAG_GRADIENT = 0x1,
        FLAG_HORIZONTAL = 0x2,      // gradient angle 0 (clear: 90 degrees)
        FLAG_RADIAL = 0x10,         // clear: linear
        FLAG_FROM_DATA = 0x20,      // made from the common library's fill data
        FLAG_RADIAL_LARGER = 0x40,  // radial radius from the box's larger side
    };
    // Pattern index of the picture in m_patternDib.
    static constexpr int PATTERN_PICTURE = -1;

    CFillAttr();
    CFillAttr(const CFillAttr& other);
    explicit CFillAttr(const plvc::CFillData& data);
    CFillAttr& operator=(const CFillAttr& other);
    ~CFillAttr() override;

    // Compares index, colours, fill type, scale, alphas, name, pattern rows
    // and vectors; not the picture, resolution, cover mode, legacy id,
    // flags or gradient.
    bool operator==(const CFillAttr& other) const;
    bool operator!=(const CFillAttr& other) const { return !(*this == other); }

    bool IsGradient() const { return (m_flags & FLAG_GRADIENT) != 0; }
    bool IsHorizontalGradient() const { return (m_flags & FLAG_HORIZONTAL) != 0; }
    vtd::Gradient* GetGradient() const { return m_gradient; }
    // Keeps a clone of the gradient.
    void SetGradient(const vtd::Gradient& gradient);
    // Takes ownership of the gradient (null drops the current one).
    void SetGradient(vtd::Gradient* gradient);

    // The name of the pattern manager's pattern (by index, or by legacy id
    // for a negative index); m_name when the manager has no such pattern.
    CString GetPatternName() const;

    // Fills this attribute from the common library's fill data.
    void FromFillData(const plvc::CFillData& data);

    // The record, gated by the project-file version in effect.
    void Serialize(CArchive& ar) override;

    int m_patternIndex = 0;
    COLORREF m_fgColor = 0;
    COLORREF m_bgColor = 0xFFFFFF;
    int m_fillType = 2;  // 2 opaque background, 1 transparent background
    BYTE m_pattern[8] = {};
    CArray<VECTOR, VECTOR> m_vectors;
    float m_scale = 1.0f;
    shr::CDib m_patternDib;
    DWORD m_dpi = 1000;
    SHORT m_coverMode = 2;
    SHORT m_legacyId = 0;
    BYTE m_fgAlpha = 255;
    BYTE m_bgAlpha = 0;
    DWORD m_flags = 0;
    vtd::Gradient* m_gradient = nullptr;  // owned
    CString m_name;
};
