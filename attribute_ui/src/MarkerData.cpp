/*
 * Holds the look of one plot symbol (face, code, colours, size, style and flags) and converts it
 * between the older MARKERBUNDLE and FONTITEM pair, the live object and an archive. The
 * constructor and GetLegacyData are counterparts, as are the two halves of Serialize, so a change
 * to one side needs the same change on the other.
 */
#include <plvc/MarkerData.h>

namespace plvc {

CMarkerData::CMarkerData(const MARKERBUNDLE& b, const FONTITEM& item)
    : m_face(item.face), m_fillColor(b.fill, 255), m_lineColor(b.line & 0xFFFFFF, 255), m_code(b.code), m_size(b.size)
{
    // The marker is a signed field, so -1 has to be cast to WORD before it can equal 0xFFFF.
    m_style = static_cast<WORD>(b.styleMarker) == 0xFFFF ? b.code : 0;
    if (b.line & kMarkerOutlineInLineColor) m_flags |= kUseLineColor;
    if (b.line & kMarkerNoFill) m_flags |= kNoFill;
}

CMarkerData& CMarkerData::operator=(const CMarkerData& o)
{
    m_flags = o.m_flags;
    m_face = o.m_face;
    m_fillColor = o.m_fillColor;
    m_lineColor = o.m_lineColor;
    m_size = o.m_size;
    m_units = o.m_units;
    m_code = o.m_code;
    m_style = o.m_style;
    m_sizing = o.m_sizing;
    return *this;
}

bool CMarkerData::operator==(const CMarkerData& o) const
{
    return m_flags == o.m_flags && m_face == o.m_face && !(m_fillColor != o.m_fillColor) &&
           !(m_lineColor != o.m_lineColor) && m_size == o.m_size && m_units == o.m_units && m_style == o.m_style &&
           m_sizing == o.m_sizing && m_code == o.m_code;
}

void CMarkerData::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        m_version = 1;
        ar << m_version << m_flags << m_face << m_fillColor.GetARGB() << m_lineColor.GetARGB() << m_size
           << static_cast<std::int32_t>(m_units) << m_code << static_cast<std::int32_t>(m_style)
           << static_cast<std::int32_t>(m_sizing);
        return;
    }
    BYTE version = 0;
    DWORD fill = 0, line = 0;
    std::int32_t units = 0, style = 0, sizing = 0;
    // Fields must be read in the order and widths in which they were written above.
    ar >> version >> m_flags >> m_face >> fill >> line >> m_size >> units >> m_code >> style >> sizing;
    m_fillColor.SetARGB(fill);
    m_lineColor.SetARGB(line);
    m_units = static_cast<vtd::Unit>(units);
    m_style = style;
    m_sizing = static_cast<vtd::SymbolSizingMethod>(sizing);
    m_version = 1;
}

void CMarkerData::GetLegacyData(MARKERBUNDLE& b, FONTITEM& item) const
{
    // The reader takes the style from the code when the marker is 0xFFFF,
    // so the marker says whether the symbol has a style of its own.
    b.styleMarker = m_style != 0 ? static_cast<SHORT>(-1) : 0;
    // Negative codes survive the cut to 16 bits: -1 becomes 0xFFFF and reads back as -1 in a
    // SHORT.
    b.code = static_cast<SHORT>(m_code & 0xFFFF);
    b.fill = m_fillColor.GetCOLORREF();
    b.line = m_lineColor.GetCOLORREF();
    // The flags share a word with the line colour, so they are added after the colour is assigned;
    // the constructor masks them off again.
    if (UseLineColor()) b.line |= kMarkerOutlineInLineColor;
    if (NoFill()) b.line |= kMarkerNoFill;
    b.size = m_size;
    item.SetFace(m_face);
    item.style = 260;
    item.last = 0;
}

}  // namespace plvc
