// The program's stored line attribute: colour and opacity, width, style
// code, line-end caps with their scale and an optional dash list.
#pragma once

#include <commonlib/Color4b.h>
#include <mfc/CArchive.h>
#include <mfc/CObject.h>
#include <plvc/LegacyBitmaps.h>

namespace plvc {
class CLineData;
}

class CLineAttr : public CObject {
    DECLARE_SERIAL(CLineAttr)
public:
    // Style codes of m_style.
    enum : int {
        STYLE_SOLID = 0,
        STYLE_DASH_03 = 1,
        STYLE_DASH_01 = 2,
        STYLE_DASH_DOT = 3,
        STYLE_DASH_DOT_DOT = 4,
        STYLE_INVISIBLE = 5,
        STYLE_TABLE = 1000,    // 1000 + the line-style table's index
        STYLE_COMPLEX = 5000,  // 5000 + the drawing library's legacy id
    };
    // The widest line, half an inch at 1,000,000 logical units per inch.
    static constexpr LONG kMaxWidth = 500000;

    CLineAttr();
    CLineAttr(const CLineAttr& other);
    explicit CLineAttr(const plvc::CLineData& data);
    CLineAttr& operator=(const CLineAttr& other);
    ~CLineAttr() override;

    // Floating-point fields compare within 4 units in the last place.
    bool operator==(const CLineAttr& other) const;
    bool operator!=(const CLineAttr& other) const { return !(*this == other); }

    shr::Color4b GetColor4b() const { return shr::Color4b(m_color, m_opacity); }
    void SetColor4b(const shr::Color4b& color);
    // The opacity in percent, rounded half away from zero.
    double GetOpacityPercent() const;
    // Clamped to 0..100; the opacity byte is truncated.
    void SetOpacityPercent(double percent);

    // Fills this attribute from the common library's line data.
    void FromLineData(const plvc::CLineData& data);

    // The record, gated by the project-file version in effect. A stored
    // width is held to kMaxWidth.
    void Serialize(CArchive& ar) override;

    LONG m_width = 0;           // the common library's width x 1000
    COLORREF m_color = 0;       // 0x00BBGGRR
    LONG m_style = STYLE_SOLID;
    LONG m_startCap = 0;        // 0 none, 1 to 4 the cap shapes
    LONG m_endCap = 0;
    double m_capScale = 1.0;
    plvc::IMALINESTYLE m_dashes;  // lengths in thousandths of an inch
    BYTE m_opacity = 255;
};
