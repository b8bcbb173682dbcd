// The fill attribute of closed shapes: colours, a pattern (none, solid,
// hatch, picture or gradient), its scale and how it covers the shape.
#pragma once

#include <plvc/FillAttrib.h>
#include <plvc/PatternManager.h>

#include <commonlib/Color4b.h>
#include <mfc/CArchive.h>
#include <vtrender/Gradient.h>

#include <memory>

namespace vtio {
struct TrBrush;
}

namespace plvc {

class CFillData {
public:
    CFillData() = default;
    CFillData(const CFillData& other) { *this = other; }
    explicit CFillData(const CPatternData* pattern);
    explicit CFillData(const vtio::TrBrush& brush);
    CFillData& operator=(const CFillData& other);
    // Gradient, gradient angle, bitmap, output DPI, pattern flags and version are not compared.
    bool operator==(const CFillData& other) const;
    bool operator!=(const CFillData& other) const { return !(*this == other); }
    virtual ~CFillData() = default;

    virtual void Serialize(CArchive& ar);

    // Copies the pattern (when given) and drops the gradient.
    void SetPatternData(const CPatternData* pattern);
    void SetFillData(const FILLBUNDLE& bundle);
    const CPatternData& GetPatternData() const { return m_pattern; }

    const shr::Color4b& GetForegroundColor() const { return m_fg; }
    void SetForegroundColor(const shr::Color4b& c) { m_fg = c; }
    const shr::Color4b& GetBackgroundColor() const { return m_bg; }
    void SetBackgroundColor(const shr::Color4b& c) { m_bg = c; }
    void SetForegroundOpacity(BYTE alpha) { m_fg.a = alpha; }
    void SetBackgroundOpacity(BYTE alpha) { m_bg.a = alpha; }
    float GetScale() const { return m_scale; }
    void SetScale(float s) { m_scale = s; }
    vtd::WrapMode GetCoverMode() const { return m_coverMode; }
    void SetCoverMode(vtd::WrapMode m) { m_coverMode = m; }
    vtd::WrapMode GetPreferredCoverMode() const { return m_pattern.GetCoverMode(); }
    vtd::Gradient* GetGradient() const { return m_gradient.get(); }
    void SetGradient(const vtd::Gradient& g) { m_gradient.reset(g.Clone()); }
    void SetGradient(vtd::Gradient* g) { m_gradient.reset(g); }
    double GetGradientAngle() const { return m_gradientAngle; }
    void SetGradientAngle(double a) { m_gradientAngle = a; }
    vtd::BrushStyle GetStyle() const { return m_pattern.GetStyle(); }
    void SetStyle(vtd::BrushStyle s) { m_pattern.SetStyle(s); }
    const CString& GetName() const { return m_pattern.GetName(); }
    void SetName(const CString& n) { m_pattern.SetName(n); }
    int GetPatternIndex() const { return m_pattern.GetIndex(); }
    void SetPatternIndex(int i) { m_pattern.SetIndex(i); }
    shr::CDib* GetBitmap() { return m_pattern.GetDib(); }
    const shr::CDib* GetConstBitmap() const { return m_pattern.GetConstDib(); }
    void SetBitmap(const shr::CDib& dib) { m_pattern.SetDib(dib); }
    void SetBitmap(const shr::CDib* dib) { m_pattern.SetDib(dib); }
    DWORD GetOutputDPI() const { return m_pattern.GetOutputDPI(); }
    void SetOutputDPI(DWORD dpi) { m_pattern.SetOutputDPI(dpi); }
    bool UsesFGAndBGColors() const { return m_pattern.GetUseFgBgColors(); }
    void SetUsesFGAndBGColors(bool use) { m_pattern.SetUseFgBgColors(use); }
    bool IsConvertedVector() const { return m_pattern.IsConvertedVector(); }
    BYTE GetVersion() const { return m_version; }
    void SetVersion(BYTE v) { m_version = v; }

private:
    BYTE m_version = 1;
    shr::Color4b m_fg{0, 0, 0, 255};
    shr::Color4b m_bg{255, 255, 255, 255};
    float m_scale = 1.0f;
    std::unique_ptr<vtd::Gradient> m_gradient;
    double m_gradientAngle = 0.0;
    CPatternData m_pattern;
    vtd::WrapMode m_coverMode = vtd::WM_Tile;
};

// Stores or loads a gradient block: a 16-bit stop count, then (for a
// count above 0) the type byte and the stops. Loading replaces *gradient;
// a negative count or an unknown type is a damaged record.
void SerializeGradient(CArchive& ar, std::unique_ptr<vtd::Gradient>* gradient);

// A colour's alpha.
inline BYTE GetTransparency(const shr::Color4b& c) { return static_cast<BYTE>(c.GetRGBA() & 0xFF); }

// The brush style of a legacy stock pattern code (-1 none, -2 solid, -3 to
// -8 hatches 105 down to 100); 0 for an unknown code.
vtd::BrushStyle StockPatternStyle(int code);

}  // namespace plvc
