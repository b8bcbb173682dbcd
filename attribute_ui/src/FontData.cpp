/*
 * Holds a font's face, colours, height, style and alignment, and translates them to and from the
 * older bundle flags and number codes. A bundle comes in through the constructor and goes out
 * through GetLegacyData, while GetLegacyAlignment, GetLegacyStyle and SetStyleFromLegacy deal in
 * plain integers. Serialize writes layout 2 and also reads streams that lack the background
 * colour.
 */
#include <plvc/FontData.h>

namespace plvc {

CFontData::CFontData() = default;

CFontData::CFontData(const CFontData& other) { *this = other; }

CFontData::CFontData(const FONTBUNDLE& b, const FONTITEM& item)
    : m_face(item.face), m_color(b.color, 255), m_height(static_cast<float>(b.height))
{
    m_hAlign = (b.flags & 1) ? typo::HA_Center : (b.flags & 2) ? typo::HA_Right : typo::HA_Left;
    // Bits 4 and 8 together mean bottom, so the pair has to be tested before either bit alone.
    // With neither set, m_vAlign keeps its initial value.
    if ((b.flags & 12) == 12) m_vAlign = typo::VA_Bottom;
    else if (b.flags & 8) m_vAlign = typo::VA_Center;
    else if (b.flags & 4) m_vAlign = typo::VA_Top;
    if (b.flags & 16) m_style |= vtd::FS_Bold;
    if (b.flags & 32) m_style |= vtd::FS_Italic;
    if (b.flags & 128) m_style |= vtd::FS_Underline;
    if (b.flags & 64) m_style |= vtd::FS_Strikeout;
}

CFontData& CFontData::operator=(const CFontData& o)
{
    m_face = o.m_face;
    m_color = o.m_color;
    m_backColor = o.m_backColor;
    m_height = o.m_height;
    m_units = o.m_units;
    m_style = o.m_style;
    m_hAlign = o.m_hAlign;
    m_vAlign = o.m_vAlign;
    m_format = o.m_format;
    m_script = o.m_script;
    return *this;
}

bool CFontData::operator==(const CFontData& o) const
{
    return m_face == o.m_face && !(m_color != o.m_color) && m_height == o.m_height && m_units == o.m_units &&
           m_style == o.m_style && m_hAlign == o.m_hAlign && m_vAlign == o.m_vAlign && m_format == o.m_format &&
           m_script == o.m_script;
}

// Both branches must keep the same field order. The enums travel as 32-bit integers, so their
// stored width does not depend on the enum's own type.
void CFontData::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Always the current layout, whatever version the member was given.
        m_version = 2;
        ar << m_version << m_face << m_color.GetARGB() << m_backColor.GetARGB() << m_height
           << static_cast<std::int32_t>(m_units) << m_style << static_cast<std::int32_t>(m_hAlign)
           << static_cast<std::int32_t>(m_vAlign) << m_format << m_script;
        return;
    }
    BYTE version = 0;
    DWORD argb = 0;
    std::int32_t units = 0, h = 0, v = 0;
    ar >> version >> m_face >> argb;
    m_color.SetARGB(argb);
    // Older streams have no background colour here; m_backColor then keeps the value it had before
    // the call.
    if (version >= 2) {
        ar >> argb;
        m_backColor.SetARGB(argb);
    }
    ar >> m_height >> units >> m_style >> h >> v >> m_format >> m_script;
    m_units = static_cast<vtd::Unit>(units);
    m_hAlign = static_cast<typo::HAlignment>(h);
    m_vAlign = static_cast<typo::VAlignment>(v);
    m_version = 2;
}

// Horizontal codes 1 and 2 pass through, and vertical ones add 4, 8 or 12: m_hAlign 2 with
// m_vAlign 3 gives 14. Other values add nothing.
int CFontData::GetLegacyAlignment() const
{
    int code = (m_hAlign == 1 || m_hAlign == 2) ? m_hAlign : 0;
    if (m_vAlign == 1) code += 4;
    else if (m_vAlign == 2) code += 8;
    else if (m_vAlign == 3) code += 12;
    return code;
}

int CFontData::GetLegacyStyle() const
{
    int code = 0;
    if (IsBold()) code += 16;
    if (IsItalic()) code += 32;
    if (IsUnderline()) code += 128;
    if (IsStrikeout()) code += 64;
    if (m_script == 1) code += 0x1000;
    if (m_script == 2) code += 0x2000;
    return code;
}

void CFontData::SetStyleFromLegacy(int v)
{
    m_style = 0;
    m_script = 0;
    // Values 0 to 15 hold none of the legacy bits tested further down, so they are taken as
    // m_style itself. From 16 on the bits are decoded: 4240 (4096 + 128 + 16) gives bold,
    // underline and m_script 1.
    if (v < 16) {
        m_style = static_cast<std::uint32_t>(v);
        return;
    }
    if (v & 16) m_style |= vtd::FS_Bold;
    if (v & 32) m_style |= vtd::FS_Italic;
    if (v & 128) m_style |= vtd::FS_Underline;
    if (v & 64) m_style |= vtd::FS_Strikeout;
    if (v & 0x1000) m_script = 1;
    if (v & 0x2000) m_script = 2;
}

void CFontData::GetLegacyData(FONTBUNDLE& b, FONTITEM& item) const
{
    b.color = m_color.GetCOLORREF();
    b.height = m_height;
    WORD flags = (m_hAlign == 1 || m_hAlign == 2) ? static_cast<WORD>(m_hAlign) : 0;
    if (m_vAlign == 3) flags += 12;
    else if (m_vAlign == 2) flags += 8;
    else if (m_vAlign == 1) flags += 4;
    // Bold replaces 260 with 7, so it must be tested first; the later styles only add bits. Bold
    // italic ends as 7 + 16 = 23, italic alone as 260 + 16 = 276.
    WORD code = 260;
    if (IsBold()) {
        flags |= 16;
        code = 7;
    }
    if (IsItalic()) {
        flags |= 32;
        code |= 16;
    }
    if (IsUnderline()) {
        flags |= 128;
        code |= 32;
    }
    if (IsStrikeout()) {
        flags |= 64;
        code |= 64;
    }
    b.flags = flags;
    item.style = code;
    item.SetFace(m_face);
    item.last = 0;
}

}  // namespace plvc
