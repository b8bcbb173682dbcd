/*
 * Translates line, fill, symbol and text attributes between the program's stored form and the
 * common library's data classes. Towards the library, each constructor hands its attribute to a
 * private From...Attr method that fills the new object through setters; the way back overwrites
 * the fields of an existing attribute. The two directions mirror each other's units and offsets,
 * so a change to one needs the matching change to the other. The round trip can lose detail, since
 * widths are rounded, symbol sizes truncated and long dash patterns cut. Only fills need a shared
 * service, the pattern manager, which may be absent.
 */
#include "AttrConvert.h"

#include "FillAttr.h"
#include "LineAttr.h"
#include "MarkerAttr.h"
#include "TextAttr.h"

#include <plotix_legacy/PenPattern.h>
#include <plvc/LibraryState.h>
#include <plvc/PatternManager.h>
#include <vtrender/LineStyle.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace {

// A double as a 32-bit integer, rounded half away from zero (or truncated)
// and clamped; a NaN gives 0.
LONG ToLong(double v, bool round)
{
    // Tested first because std::clamp lets a NaN through, and casting a NaN to an integer is
    // undefined.
    if (std::isnan(v)) return 0;
    v = round ? std::round(v) : std::trunc(v);
    // The clamp is done while the value is still a double, since casting one outside the range of
    // LONG is undefined. Both limits are exact as doubles, so 3e9 becomes 2147483647.
    v = std::clamp(v, static_cast<double>(std::numeric_limits<LONG>::min()),
                   static_cast<double>(std::numeric_limits<LONG>::max()));
    return static_cast<LONG>(v);
}

// A stored cap code as the common library's; codes it cannot hold are no cap.
plvc::LineCapStyle ToCapStyle(LONG code)
{
    return code >= 0 && code <= 255 ? static_cast<plvc::LineCapStyle>(code) : plvc::LineCapNone;
}

}  // namespace

namespace {

// The names for pattern index 8. They are kept apart from those for index 9 because the same key
// can lead elsewhere: "Sand" is "Large Confetti" here and "Sand V" there.
const std::map<std::u16string, std::u16string>& FillNameTable8()
{
    static const std::map<std::u16string, std::u16string> table = {
        {u"25.0% Black", u"25 Percent"},   {u"50.0% Black", u"50 Percent"},
        {u"75.0% Black", u"75 Percent"},   {u"Sand", u"Large Confetti"},
        {u"Tilted Limestone", u"Diagonal Brick"}, {u"Limestone", u"Horizontal Brick"},
        {u"Gravel", u"Gravel 2"},          {u"Schist", u"Schist 2"},
        {u"Dolomite", u"Dolomite 2"},
    };
    return table;
}

const std::map<std::u16string, std::u16string>& FillNameTable9()
{
    static const std::map<std::u16string, std::u16string> table = {
        {u"Checkerboard", u"Checkerboard V"}, {u"Dolomite", u"Dolomite V"},
        {u"Forest", u"Forest V"},             {u"Gravel", u"Gravel V"},
        {u"Iron", u"Iron V"},                 {u"Limestone", u"Horizontal Brick"},
        {u"Orchard", u"Orchard V"},           {u"Sand", u"Sand V"},
        {u"Schist", u"Schist V"},             {u"Shale", u"Shale V"},
        {u"Shingle", u"Shingle V"},           {u"Spheres", u"Spheres V"},
        {u"Swamp", u"Swamp V"},               {u"Thatch", u"Thatch V"},
        {u"Tilted Limestone", u"Diagonal Brick"}, {u"Water", u"Water V"},
    };
    return table;
}

}  // namespace

CString plotix::FillPatternLookupName(int patternIndex, const CString& name)
{
    if (patternIndex != 8 && patternIndex != 9) return name;
    const auto& table = patternIndex == 8 ? FillNameTable8() : FillNameTable9();
    // The match is exact, case included, and a name that is not in the table is returned as it
    // came. With index 9, "Water" gives "Water V" while "water" stays "water".
    const auto it = table.find(name.str());
    return it != table.end() ? CString(it->second.c_str()) : name;
}

// ---- lines

CLineDataPX::CLineDataPX(const CLineAttr& attr) { FromLineAttr(attr); }

CLineDataPX::~CLineDataPX() = default;

void CLineDataPX::FromLineAttr(const CLineAttr& attr)
{
    SetColor(shr::Color4b(attr.m_color, attr.m_opacity));
    // Stored widths are whole thousandths of the library's unit, so 1500 becomes 1.5. FromLineData
    // multiplies by 1000 again.
    SetWidth(attr.m_width / 1000.0);
    // The stored count is held to the size of the dash array before it is used as a length, so a
    // bad count cannot make the copy below read past the end.
    const int count = std::clamp<int>(attr.m_dashes.numDash, 0, plvc::IMALINESTYLE::kMaxDashes);
    // The order of these tests matters. A style from STYLE_TABLE up is a custom dash only if it
    // has dashes; with a count of 0 it goes on to the tests below.
    if (attr.m_style >= CLineAttr::STYLE_TABLE && count != 0) {
        std::vector<float> dashes(attr.m_dashes.dash, attr.m_dashes.dash + count);
        SetDashLen(std::move(dashes));
        SetStyle(vtd::PenStyleCustomDash);
    } else if (attr.m_style == CLineAttr::STYLE_INVISIBLE) {
        SetStyle(vtd::PenStyleNull);
    } else if (attr.m_style >= CLineAttr::STYLE_COMPLEX) {
        // The stored style is an offset: STYLE_COMPLEX + 3 asks for legacy id 3. The library
        // answers null for an id without a style.
        const auto style =
            vtd::SystemCXLineStyles::Instance().MapLegacyIdToStyle(attr.m_style - CLineAttr::STYLE_COMPLEX);
        if (style) {
            SetCXLineStyle(*style);
            SetStyle(vtd::PenStyleComplex);
        } else {
            SetStyle(vtd::PenStyleSolid);  // an id this library does not know draws solid
        }
    } else {
        SetStyle(vtd::PenStyleSolid);
    }
    SetStartCap(ToCapStyle(attr.m_startCap));
    SetEndCap(ToCapStyle(attr.m_endCap));
    SetCapScale(attr.m_capScale);
}

void CLineAttr::FromLineData(const plvc::CLineData& data)
{
    SetColor4b(data.GetColor());
    // Rounded rather than truncated, so that a width such as 0.29, whose product may fall just
    // under 290, still comes back as 290.
    m_width = ToLong(data.GetWidth() * 1000.0, true);
    // Cleared up front because the complex branch writes no dashes; those of the earlier style
    // would otherwise stay in the attribute.
    m_dashes = plvc::IMALINESTYLE();
    if (data.GetStyle() == vtd::PenStyleComplex) {
        const vtd::CXLineStyle* style = data.GetCXLineStyle();
        const std::u16string name = style ? style->GetName() : std::u16string();
        // A missing or unnamed complex style is stored as STYLE_COMPLEX itself, which is id 0.
        m_style = STYLE_COMPLEX + (name.empty() ? 0 : vtd::SystemCXLineStyles::Instance().MapNameToLegacyId(name));
    } else {
        const std::vector<float>* dashes = data.GetDashLen();
        const auto legacy = plotix::legacy::ConvertPenPattern({data.GetStyle(), dashes ? *dashes : std::vector<float>()});
        m_style = legacy.first;
        // The stored array has room for kMaxDashes lengths; any beyond that are dropped.
        const int count = static_cast<int>(std::min<std::size_t>(legacy.second.size(), plvc::IMALINESTYLE::kMaxDashes));
        m_dashes.numDash = count;
        for (int i = 0; i < count; ++i) m_dashes.dash[i] = legacy.second[static_cast<std::size_t>(i)];
    }
    m_startCap = data.GetStartCap();
    m_endCap = data.GetEndCap();
    m_capScale = data.GetCapScale();
}

// ---- fills

CFillData::CFillData(const CFillAttr& attr) { FromFillAttr(attr); }

CFillData::~CFillData() = default;

void CFillData::FromFillAttr(const CFillAttr& attr)
{
    CString name = attr.GetPatternName();
    // Pattern 1 goes in first as the fallback: it stays in place when the lookup at the end finds
    // nothing. Without a manager neither step happens. The std::int64_t argument selects the
    // lookup by number rather than by name.
    const plvc::CPatternManager* manager = plvc::GetPatternManager();
    if (manager)
        if (const plvc::CPatternData* first = manager->GetPatternData(std::int64_t{1})) SetPatternData(first);

    SetForegroundColor(shr::Color4b(attr.m_fgColor, attr.m_fgAlpha));
    SetBackgroundColor(shr::Color4b(attr.m_bgColor, attr.m_bgAlpha));
    SetScale(attr.m_scale);
    SetCoverMode(attr.m_coverMode == 1 ? vtd::WM_Tile : vtd::WM_Stretch);
    SetOutputDPI(attr.m_dpi);

    // Both the flag and the gradient itself are needed. An attribute flagged as gradient but
    // holding none is treated below as a picture or pattern.
    if (attr.IsGradient() && attr.GetGradient()) {
        SetStyle(vtd::BS_Gradient);
        SetGradient(*attr.GetGradient());
        SetGradientAngle(attr.IsHorizontalGradient() ? 0.0 : 90.0);
        SetName(name);
        return;
    }
    if (attr.m_patternIndex == CFillAttr::PATTERN_PICTURE) {
        if (!attr.m_patternDib.IsEmpty()) {
            SetBitmap(attr.m_patternDib);
            SetStyle(vtd::BS_Picture);
        } else {
            // A picture fill without a bitmap draws solid, yet keeps the picture index and its
            // name.
            SetStyle(vtd::BS_Solid);
        }
        SetPatternIndex(CFillAttr::PATTERN_PICTURE);
        SetName(name);
        return;
    }

    const plvc::CPatternData* found = nullptr;
    if (manager) {
        const int index = attr.m_patternIndex;
        // Indices 8 to 10 are looked up by name, the others by number. Index 8 with the name
        // "Sand" asks for "Large Confetti"; index 3 asks for pattern 3 whatever the name says.
        if (index >= 8 && index <= 10) {
            found = manager->GetPatternData(plotix::FillPatternLookupName(index, name));
        } else {
            found = manager->GetPatternData(static_cast<std::int64_t>(index));
        }
    }
    if (found) SetPatternData(found);
}

void CFillAttr::FromFillData(const plvc::CFillData& data)
{
    // These resets clear what an earlier fill left behind. m_patternIndex and m_patternDib are not
    // among them and keep their values unless the switch below sets them.
    m_fillType = 2;
    std::fill(std::begin(m_pattern), std::end(m_pattern), BYTE{0});
    m_coverMode = 2;
    m_legacyId = 0;
    m_dpi = 1000;
    m_flags = 0;
    SetGradient(nullptr);

    m_fgColor = data.GetForegroundColor().GetCOLORREF();
    m_fgAlpha = data.GetForegroundColor().a;
    m_bgColor = data.GetBackgroundColor().GetCOLORREF();
    m_bgAlpha = data.GetBackgroundColor().a;
    m_name = data.GetName();
    // Fill type 1 stands for a fully transparent background, 2 for one with any opacity.
    if (m_bgAlpha == 0) m_fillType = 1;
    m_scale = data.GetScale();
    m_coverMode = data.GetCoverMode() != vtd::WM_Tile ? 2 : 1;
    m_dpi = data.GetOutputDPI();
    m_flags |= FLAG_FROM_DATA;

    switch (data.GetStyle()) {
    case vtd::BS_Gradient:
        m_flags |= FLAG_GRADIENT;
        if (data.GetGradient()) {
            SetGradient(*data.GetGradient());
            if (data.GetGradient()->GetType() == vtd::Gradient::Radial) m_flags |= FLAG_RADIAL;
        }
        // Only an angle of exactly 0 counts as horizontal. The attribute has no field for other
        // angles, and FromFillAttr gives 90 for a gradient that is not horizontal.
        if (data.GetGradientAngle() == 0.0) m_flags |= FLAG_HORIZONTAL;
        break;
    case vtd::BS_Picture:
        m_patternIndex = data.GetPatternIndex();
        m_patternDib = data.GetConstBitmap() ? *data.GetConstBitmap() : shr::CDib();
        m_dpi = data.GetOutputDPI();
        m_coverMode = data.GetCoverMode() != vtd::WM_Tile ? 2 : 1;
        break;
    default:
        // A negative index in the data means there is none to take over, so the attribute's
        // present index stays.
        if (data.GetPatternIndex() >= 0) m_patternIndex = data.GetPatternIndex();
        break;
    }
    // Has to follow the switch, which settles the index. Indices of 0 and up leave the legacy id
    // at the 0 set above.
    if (m_patternIndex < 0) m_legacyId = static_cast<SHORT>(m_patternIndex);
}

// ---- symbols

CMarkerData::CMarkerData(const CMarkerAttr& attr) { FromMarkerAttr(attr); }

CMarkerData::~CMarkerData() = default;

void CMarkerData::FromMarkerAttr(const CMarkerAttr& attr)
{
    SetFillColor(shr::Color4b(attr.m_fillColor, attr.m_fillAlpha));
    SetLineColor(shr::Color4b(attr.m_lineColor, attr.m_lineAlpha));
    SetFace(attr.m_face);
    SetSize(static_cast<double>(attr.m_size));
    SetUnits(vtd::U_World);
    // Stored codes lie 32 above the library's: stored 33 is library code 1. FromMarkerData adds
    // the 32 back.
    SetCode(attr.m_code - 32);
    SetStyle(attr.m_style);
    SetSizingMethod(vtd::SSM_SymbolHeight);
    // The flags are carried over one by one because the two classes define their own bits; other
    // stored flags are not passed on.
    BYTE flags = 0;
    if (attr.m_flags & CMarkerAttr::FLAG_USE_LINE_COLOR) flags |= kUseLineColor;
    if (attr.m_flags & CMarkerAttr::FLAG_NO_FILL) flags |= kNoFill;
    SetFlags(flags);
}

void CMarkerAttr::FromMarkerData(const plvc::CMarkerData& data)
{
    m_fillColor = data.GetFillColor().GetCOLORREF();
    m_fillAlpha = data.GetFillColor().a;
    m_lineColor = data.GetLineColor().GetCOLORREF();
    m_lineAlpha = data.GetLineColor().a;
    SetFace(data.GetFace());
    // Truncated, unlike line widths: a size of 99.9 is stored as 99.
    m_size = ToLong(data.GetSize(), false);
    m_code = data.GetCode() + 32;
    m_style = data.GetStyle();
    m_flags = (data.UseLineColor() ? FLAG_USE_LINE_COLOR : 0) | (data.NoFill() ? FLAG_NO_FILL : 0);
}

// ---- text

CFontData::CFontData(const CTextAttr& attr) { FromTextAttr(attr); }

CFontData::~CFontData() = default;

void CFontData::FromTextAttr(const CTextAttr& attr)
{
    SetColor(attr.m_color);
    SetBackColor(attr.m_backColor);
    SetFace(attr.m_face);
    SetHeight(attr.m_size);
    // One field holds both alignments, the horizontal one in the high byte and the vertical one in
    // the low byte. Each is masked out by itself, and an unknown value falls back to left or top.
    switch (attr.m_align & 0xFF00) {
    case CTextAttr::ALIGN_CENTER: SetHAlign(typo::HA_Center); break;
    case CTextAttr::ALIGN_RIGHT: SetHAlign(typo::HA_Right); break;
    default: SetHAlign(typo::HA_Left); break;
    }
    switch (attr.m_align & 0xFF) {
    case CTextAttr::ALIGN_BASELINE: SetVAlign(typo::VA_Baseline); break;
    case CTextAttr::ALIGN_BOTTOM: SetVAlign(typo::VA_Bottom); break;
    case CTextAttr::ALIGN_VCENTER: SetVAlign(typo::VA_Center); break;
    default: SetVAlign(typo::VA_Top); break;
    }
    SetStyle(0);
    SetStyle(plotix::TextStyleBits(attr));
}

std::uint32_t plotix::TextStyleBits(const CTextAttr& attr)
{
    std::uint32_t bits = 0;
    if (attr.IsBold()) bits |= vtd::FS_Bold;
    if (attr.IsItalic()) bits |= vtd::FS_Italic;
    if (attr.IsUnderline()) bits |= vtd::FS_Underline;
    if (attr.IsStrikeout()) bits |= vtd::FS_Strikeout;
    return bits;
}

void CTextAttr::FromFontData(const plvc::CFontData& data)
{
    m_color = data.GetColor();
    m_backColor = data.GetBackColor();
    m_face = data.GetFace();
    m_size = data.GetHeight();
    LONG h = ALIGN_LEFT;
    if (data.GetHAlign() == typo::HA_Center) h = ALIGN_CENTER;
    else if (data.GetHAlign() == typo::HA_Right) h = ALIGN_RIGHT;
    LONG v = ALIGN_TOP;
    if (data.GetVAlign() == typo::VA_Center) v = ALIGN_VCENTER;
    else if (data.GetVAlign() == typo::VA_Bottom) v = ALIGN_BOTTOM;
    else if (data.GetVAlign() == typo::VA_Baseline) v = ALIGN_BASELINE;
    // The two parts occupy separate bytes, so joining them with "or" loses nothing and
    // FromTextAttr can split them again.
    m_align = h | v;
    SetBold(data.IsBold());
    SetItalic(data.IsItalic());
    SetStrikeout(data.IsStrikeout());
    SetUnderline(data.IsUnderline());
}
