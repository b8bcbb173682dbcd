// A pen strokes lines: colour, width, style (solid, dashes, complex line
// style or none), dash pattern, caps and join.
#pragma once

#include <commonlib/Color4b.h>
#include <vtrender/DrawTypes.h>
#include <vtrender/LineStyle.h>

#include <memory>
#include <vector>

namespace vtd {

class Pen {
public:
    Pen() = default;
    Pen(const shr::Color4b& color, double width) : m_color(color), m_width(width) {}
    Pen(const Pen& o);
    Pen& operator=(const Pen& o);
    virtual ~Pen() = default;

    // The pen that draws nothing.
    static Pen Null();

    const shr::Color4b& GetColor() const { return m_color; }
    void SetColor(const shr::Color4b& c) { m_color = c; }
    // Width in the graphics' world units; 0 is the thinnest line the device
    // draws, and a negative width is an absolute width of |width| points.
    double GetWidth() const { return m_width; }
    void SetWidth(double w) { m_width = w; }
    PenStyle GetStyle() const { return m_style; }
    void SetStyle(PenStyle s) { m_style = s; }
    // Alternating dash and gap lengths in inches; setting a pattern makes
    // the pen dashed.
    const std::vector<float>& GetDashPattern() const { return m_dashes; }
    void SetDashPattern(const float* lengths, std::size_t count);
    void SetDashPattern(const std::vector<float>& lengths) { SetDashPattern(lengths.data(), lengths.size()); }
    DashCap GetDashCap() const { return m_dashCap; }
    void SetDashCap(DashCap c) { m_dashCap = c; }
    LineJoin GetLineJoin() const { return m_join; }
    void SetLineJoin(LineJoin j) { m_join = j; }
    LineCap GetStartCap() const { return m_startCap; }
    void SetStartCap(LineCap c) { m_startCap = c; }
    LineCap GetEndCap() const { return m_endCap; }
    void SetEndCap(LineCap c) { m_endCap = c; }
    // The complex line style of a complex pen (a copy is kept); null for none.
    const CXLineStyle* GetCXLStyle() const { return m_complex.get(); }
    void SetCXLStyle(const CXLineStyle* style);

private:
    shr::Color4b m_color;
    double m_width = 0.0;
    PenStyle m_style = PenStyleSolid;
    std::vector<float> m_dashes;
    DashCap m_dashCap = DashCapFlat;
    LineJoin m_join = LineJoinMiter;
    LineCap m_startCap = LC_None;
    LineCap m_endCap = LC_None;
    std::unique_ptr<CXLineStyle> m_complex;
};

}  // namespace vtd
