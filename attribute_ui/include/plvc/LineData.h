// The line attribute: how everything drawn with a pen is drawn, with its
// stored record and the conversions to and from the legacy description.
#pragma once

#include <plvc/LineItem.h>

#include <commonlib/Color4b.h>
#include <commonlib/ISerialize.h>
#include <mfc/CArchive.h>
#include <vtrender/LineStyle.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace vtio {
struct TrPen;
}

namespace plvc {

// End decoration: 0 none, 1 to 4 the legacy arrow heads, 5 and above the
// drawing library's caps (value minus 4).
enum LineCapStyle : std::uint8_t {
    LineCapNone = 0,
    LineCapSimpleHead = 1,
    LineCapFilledHead = 2,
    LineCapTriangleHead = 3,
    LineCapTwoStickHead = 4,
};

// Lets the drawing library's objects store themselves inside an archive.
class IPlotixSerialize : public shr::ISerialize {
public:
    explicit IPlotixSerialize(CArchive* ar) : m_ar(ar) {}
    bool IsStoring() const override { return !m_ar->IsLoading(); }
    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;

private:
    CArchive* m_ar;
};

// Stores a complex style through the adapter, or loads one; a style that
// cannot be read raises CArchiveException.
void SerializeComplexStyle(CArchive& ar, vtd::CXLineStyle& style);

class CLineData {
public:
    CLineData();
    CLineData(const CLineData& other);
    explicit CLineData(const vtio::TrPen& pen);
    CLineData(const LINEBUNDLE& bundle, const LINEENDSTYLE& endStyle, const LINEITEM& item);
    virtual ~CLineData();
    CLineData& operator=(const CLineData& other);
    bool operator==(const CLineData& other) const;
    bool operator!=(const CLineData& other) const { return !(*this == other); }

    virtual void Serialize(CArchive& ar);

    vtd::PenStyle GetStyle() const { return m_style; }
    void SetStyle(vtd::PenStyle style) { m_style = style; }
    shr::Color4b GetColor() const { return m_color; }
    void SetColor(shr::Color4b color) { m_color = color; }
    double GetWidth() const { return m_width; }
    void SetWidth(double width) { m_width = width; }
    LineCapStyle GetStartCap() const { return m_startCap; }
    void SetStartCap(LineCapStyle cap) { m_startCap = cap; }
    LineCapStyle GetEndCap() const { return m_endCap; }
    void SetEndCap(LineCapStyle cap) { m_endCap = cap; }
    double GetCapScale() const { return m_capScale; }
    void SetCapScale(double scale) { m_capScale = scale; }
    vtd::DashCap GetDashCap() const { return m_dashCap; }
    void SetDashCap(vtd::DashCap cap) { m_dashCap = cap; }
    vtd::LineJoin GetLineJoin() const { return m_lineJoin; }
    void SetLineJoin(vtd::LineJoin join) { m_lineJoin = join; }
    const std::vector<float>* GetDashLen() const { return &m_dashLen; }
    // Completes an odd list of 3 or more by repeating its last length.
    void SetDashLen(std::vector<float> dashes);
    const vtd::CXLineStyle* GetCXLineStyle() const { return m_pCXLineStyle.get(); }
    void SetCXLineStyle(const vtd::CXLineStyle& style);
    BYTE GetVersion() const { return m_version; }
    void SetVersion(BYTE version) { m_version = version; }

    // The legacy line-style number; a dash pattern new to the global
    // line-style table is added to it.
    std::int16_t GetLegacyStyle() const;
    void GetLegacyData(LINEBUNDLE& bundle, LINEITEM& item, LINEENDSTYLE& endStyle) const;
    void SetLineData(int legacyStyle, const LINEITEM& item);
    void SetLineData(const LINEBUNDLE& bundle, const LINEITEM& item);

private:
    BYTE m_version = 2;
    vtd::PenStyle m_style = vtd::PenStyleSolid;
    shr::Color4b m_color{0, 0, 0, 255};
    double m_width = 0.0;
    LineCapStyle m_startCap = LineCapNone;
    LineCapStyle m_endCap = LineCapNone;
    double m_capScale = 1.0;
    vtd::DashCap m_dashCap = vtd::DashCapFlat;
    vtd::LineJoin m_lineJoin = vtd::LineJoinMiter;
    std::vector<float> m_dashLen;
    std::unique_ptr<vtd::CXLineStyle> m_pCXLineStyle;
};

}  // namespace plvc
