/*
 * Holds how an area is filled: two colours, a pattern, a scale, a cover mode and an optional
 * gradient. A fill can be built from a pattern, a brush or a FILLBUNDLE; stock entries are copied
 * out of the pattern manager, so later changes to the fill do not reach the manager. The gradient
 * is owned by the fill, and taking a manager pattern drops it. Serialize stores and loads the
 * fields in one fixed order, with SerializeGradient covering the part that may be absent.
 */
#include <plvc/FillData.h>
#include <plvc/LibraryState.h>

#include "LocalUtil.h"

#include <vtexchange/TrBrush.h>

namespace plvc {

namespace {

// Manager entry of a stock style: none 0, solid 1, hatch s at s - 98.
const CPatternData* StockEntry(vtd::BrushStyle style)
{
    const CPatternManager* pm = GetPatternManager();
    if (!pm) return nullptr;
    const std::int64_t index = style == vtd::BS_Null ? 0 : style == vtd::BS_Solid ? 1 : style - 98;
    return pm->GetPatternData(index);
}

}  // namespace

// Indexes the table with -code - 1: -1 gives none, -2 solid, -3 hatch 105 and -8 hatch 100, so the
// hatches run downwards. A code outside -8 to -1 gives BS_Null.
vtd::BrushStyle StockPatternStyle(int code)
{
    static const vtd::BrushStyle kStyles[] = {vtd::BS_Null, vtd::BS_Solid, static_cast<vtd::BrushStyle>(105),
                                              static_cast<vtd::BrushStyle>(104), static_cast<vtd::BrushStyle>(103),
                                              static_cast<vtd::BrushStyle>(102), static_cast<vtd::BrushStyle>(101),
                                              static_cast<vtd::BrushStyle>(100)};
    return code <= -1 && code >= -8 ? kStyles[-code - 1] : vtd::BS_Null;
}

CFillData::CFillData(const CPatternData* pattern)
{
    if (pattern) m_pattern = *pattern;
}

CFillData::CFillData(const vtio::TrBrush& b) : m_fg(b.foreground), m_bg(b.background), m_coverMode(b.coverMode)
{
    const CPatternManager* pm = GetPatternManager();
    const std::int64_t count = pm ? pm->GetCount() : 0;
    switch (b.kind) {
    case 0:
    case 2:
        // Entry 1 exists only from two patterns up; with fewer, or no manager, the pattern stays
        // as constructed.
        if (count >= 2) m_pattern = *pm->GetPatternData(std::int64_t{1});
        m_gradient.reset();
        break;
    case 1: SetPatternData(count ? pm->GetPatternData(std::int64_t{0}) : nullptr); break;
    case 3:
        m_pattern.SetStyle(vtd::BS_Picture);
        m_pattern.SetDib(b.bitmap.IsEmpty() ? nullptr : &b.bitmap);
        m_pattern.SetIndex(-1);
        break;
    case 4: {
        m_pattern.SetStyle(vtd::BS_Gradient);
        vtd::Gradient* g = b.gradientKind == 1
                               ? static_cast<vtd::Gradient*>(new vtd::RadialGradient({0, 0}, 10, {10, 10}))
                               : new vtd::LinearGradient({0, 0}, {10, 10});
        // Owned before the stops are set, so an exception in SetStops cannot leak it.
        m_gradient.reset(g);
        g->SetStops(b.gradientStops);
        g->SetWrapMode(b.gradientWrap);
        break;
    }
    default:
        if (b.kind >= 5 && b.kind <= 10) {
            // Kinds 5 to 10 take entries 2 to 7, the places StockEntry gives hatches 100 to 105;
            // kind 5 gives 5 - 3 = 2.
            SetPatternData(pm ? pm->GetPatternData(std::int64_t{b.kind - 3}) : nullptr);
        } else {
            m_pattern.SetStyle(vtd::BS_Solid);
        }
    }
}

CFillData& CFillData::operator=(const CFillData& o)
{
    if (this != &o) {
        m_fg = o.m_fg;
        m_bg = o.m_bg;
        m_scale = o.m_scale;
        m_coverMode = o.m_coverMode;
        m_gradientAngle = o.m_gradientAngle;
        m_pattern = o.m_pattern;
        // Cloned, so two fills do not share one gradient.
        m_gradient.reset(o.m_gradient ? o.m_gradient->Clone() : nullptr);
    }
    return *this;
}

bool CFillData::operator==(const CFillData& o) const
{
    return !(m_fg != o.m_fg) && !(m_bg != o.m_bg) && m_pattern.GetStyle() == o.m_pattern.GetStyle() &&
           m_pattern.GetIndex() == o.m_pattern.GetIndex() && m_scale == o.m_scale && m_coverMode == o.m_coverMode &&
           m_pattern.GetName() == o.m_pattern.GetName();
}

// A null pattern keeps the present one, but the gradient goes either way.
void CFillData::SetPatternData(const CPatternData* pattern)
{
    if (pattern) m_pattern = *pattern;
    m_gradient.reset();
}

void CFillData::SetFillData(const FILLBUNDLE& b)
{
    m_fg = shr::Color4b(b.foreground, 255);
    m_bg = shr::Color4b(b.background, 255);
    m_scale = b.scale;
    m_coverMode = b.cover == 1 ? vtd::WM_Tile : vtd::WM_Stretch;
    const CPatternData* found = nullptr;
    // Only the negative stock codes look at the transparency field. The style is set before the
    // lookup, so it holds even when the manager has no entry to copy.
    if (b.pattern < 0) {
        const vtd::BrushStyle style = StockPatternStyle(b.pattern);
        m_pattern.SetStyle(style);
        if (b.transparency == 1) m_bg.a = 0;
        found = StockEntry(style);
    } else if (const CPatternManager* pm = GetPatternManager()) {
        found = pm->GetLegacyPattern(b.pattern);
    }
    if (found) {
        m_pattern = *found;
        m_gradient.reset();
    }
}

// A 16-bit count comes first, and zero stands for no gradient. Otherwise a type byte follows, then
// position and ARGB for each stop. The pointer may be null when storing, but not when loading.
void SerializeGradient(CArchive& ar, std::unique_ptr<vtd::Gradient>* gradient)
{
    if (ar.IsStoring()) {
        const vtd::Gradient* g = gradient ? gradient->get() : nullptr;
        // The cap keeps the count positive in 16 signed bits: 40000 stops are stored as 32767.
        const std::size_t n = g ? std::min<std::size_t>(g->GetStopCount(), 0x7FFF) : 0;
        ar << static_cast<std::int16_t>(n);
        if (!n) return;
        ar << static_cast<BYTE>(g->GetType());
        for (std::size_t i = 0; i < n; ++i) ar << g->GetStops()[i].position << g->GetStops()[i].color.GetARGB();
        return;
    }
    gradient->reset();
    std::int16_t n = 0;
    ar >> n;
    if (n == 0) return;
    if (n < 0) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    BYTE type = 0;
    ar >> type;
    // Asked for before the vector is sized, with 8 bytes for each stop.
    ar.EnsureAvailable(static_cast<ULONGLONG>(n), 8);
    std::vector<vtd::GradientStop> stops(static_cast<std::size_t>(n));
    for (vtd::GradientStop& s : stops) {
        DWORD argb = 0;
        ar >> s.position >> argb;
        s.color.SetARGB(argb);
    }
    std::unique_ptr<vtd::Gradient> g;
    // The archive holds only type and stops, so the geometry starts from these fixed points.
    if (type == 1) g = std::make_unique<vtd::RadialGradient>(shr::Vec2d(0, 0), 100.0, shr::Vec2d(0, 0));
    else if (type == 0) g = std::make_unique<vtd::LinearGradient>(shr::Vec2d(0, 0), shr::Vec2d(0, 100));
    else InternalError(u"FillData", 61);
    g->SetStops(std::move(stops));
    *gradient = std::move(g);
}

void CFillData::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        m_version = 1;
        ar << m_version << m_fg.GetARGB() << m_bg.GetARGB() << m_scale;
        SerializeGradient(ar, &m_gradient);
        // The cover mode travels as one byte, matching the BYTE read on loading.
        ar << m_gradientAngle << static_cast<BYTE>(m_coverMode & 0xFF);
        m_pattern.Serialize(ar);
        return;
    }
    BYTE version = 0, cover = 0;
    DWORD fg = 0, bg = 0;
    ar >> version >> fg >> bg >> m_scale;
    m_fg.SetARGB(fg);
    m_bg.SetARGB(bg);
    SerializeGradient(ar, &m_gradient);
    ar >> m_gradientAngle >> cover;
    m_coverMode = static_cast<vtd::WrapMode>(cover);
    m_pattern.Serialize(ar);
    m_version = 1;
}

}  // namespace plvc
