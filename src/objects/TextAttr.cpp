/*
 * Holds the look of a text: colors, alignment, face, style bits and sizes. The copy constructor
 * goes through assignment, while assignment, comparison and serialization each name the fields
 * themselves, so a new field has to be added to all three. Only the alignment is handed on to a
 * text format here.
 */
#include "TextAttr.h"

#include "AttrConvert.h"
#include "AttrServices.h"

#include <commonlib/AlmostEqual.h>
#include <vtrender/Font.h>

IMPLEMENT_SERIAL(CTextAttr, CObject, 0)

CTextAttr::CTextAttr() = default;

CTextAttr::CTextAttr(const CTextAttr& other) : CObject() { *this = other; }

CTextAttr& CTextAttr::operator=(const CTextAttr& other)
{
    if (this == &other) return *this;
    m_color = other.m_color;
    m_backColor = other.m_backColor;
    m_align = other.m_align;
    m_face = other.m_face;
    m_style = other.m_style;
    m_size = other.m_size;
    m_sizeFactor = other.m_sizeFactor;
    return *this;
}

CTextAttr::~CTextAttr() = default;

bool CTextAttr::operator==(const CTextAttr& other) const
{
    // The two sizes compare through AlmostEqual, so attributes that count as equal may still
    // differ slightly in them.
    return m_color == other.m_color && m_backColor == other.m_backColor && m_align == other.m_align &&
           m_style == other.m_style && m_face == other.m_face && shr::AlmostEqual(m_size, other.m_size, 4) &&
           shr::AlmostEqual(m_sizeFactor, other.m_sizeFactor, 4);
}

namespace {
// Leaves the other bits alone: style 5 with bits 4 turned off gives 1.
void SetBits(WORD& style, WORD bits, bool on) { style = on ? (style | bits) : (style & ~bits); }
}  // namespace

void CTextAttr::SetBold(bool on) { SetBits(m_style, STYLE_BOLD, on); }
void CTextAttr::SetItalic(bool on) { SetBits(m_style, STYLE_ITALIC, on); }
void CTextAttr::SetUnderline(bool on) { SetBits(m_style, STYLE_UNDERLINE, on); }
void CTextAttr::SetStrikeout(bool on) { SetBits(m_style, STYLE_STRIKEOUT, on); }

void CTextAttr::ApplyToTextFormat(vtd::TextFormat& format) const
{
    // The high byte holds the horizontal choice and the low byte the vertical one; an unlisted
    // value leaves that alignment of the format as it was.
    switch (m_align & 0xFF00) {
    case ALIGN_LEFT: format.SetHorizontalAlignment(typo::HA_Left); break;
    case ALIGN_CENTER: format.SetHorizontalAlignment(typo::HA_Center); break;
    case ALIGN_RIGHT: format.SetHorizontalAlignment(typo::HA_Right); break;
    default: break;
    }
    switch (m_align & 0xFF) {
    case ALIGN_TOP: format.SetVerticalAlignment(typo::VA_Top); break;
    case ALIGN_BASELINE: format.SetVerticalAlignment(typo::VA_Baseline); break;
    case ALIGN_BOTTOM: format.SetVerticalAlignment(typo::VA_Bottom); break;
    case ALIGN_VCENTER: format.SetVerticalAlignment(typo::VA_Center); break;
    default: break;
    }
}

void CTextAttr::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Loading reads in this same order, so the two must change together.
        ar << m_size << m_color.GetRGBA() << m_align << m_sizeFactor << m_face << m_style << m_backColor.GetRGBA();
        return;
    }

    const int version = GetCurrentFileVersion();
    DWORD color = 0;
    ar >> m_size >> color >> m_align >> m_sizeFactor >> m_face >> m_style;
    // The color's meaning depends on the version: from 280 it carries its own alpha, before that
    // it is a plain COLORREF.
    if (version >= 280) {
        m_color.SetRGBA(color);
        DWORD back = 0;
        ar >> back;
        m_backColor.SetRGBA(back);
    } else {
        WORD dropped = 0;
        // Read only to move past it; the background color keeps its present value for these files.
        ar >> dropped;
        BYTE alpha = 255;
        // Versions 277 to 279 store alpha separately; older ones load as opaque.
        if (version >= 277) ar >> alpha;
        m_color = shr::Color4b(static_cast<COLORREF>(color), alpha);
    }
}
