// The program's stored text attribute: text and background colours,
// alignment word, face, style bits, size and the size's unit.
#pragma once

#include <commonlib/Color4b.h>
#include <mfc/CArchive.h>
#include <mfc/CObject.h>
#include <mfc/CString.h>

namespace plvc {
class CFontData;
}
namespace vtd {
class TextFormat;
}

class CTextAttr : public CObject {
    DECLARE_SERIAL(CTextAttr)
public:
    // Alignment word: high byte horizontal, low byte vertical.
    enum : LONG {
        ALIGN_LEFT = 0x100,
        ALIGN_CENTER = 0x200,
        ALIGN_RIGHT = 0x300,
        ALIGN_TOP = 1,
        ALIGN_BASELINE = 2,
        ALIGN_BOTTOM = 3,
        ALIGN_VCENTER = 4,
    };
    // Style bits.
    enum : WORD {
        STYLE_BOLD = 0x7,  // bold only when all three bits are set
        STYLE_ITALIC = 0x10,
        STYLE_UNDERLINE = 0x20,
        STYLE_STRIKEOUT = 0x40,
    };

    CTextAttr();
    CTextAttr(const CTextAttr& other);
    CTextAttr& operator=(const CTextAttr& other);
    ~CTextAttr() override;

    // Size and size factor compare within 4 units in the last place.
    bool operator==(const CTextAttr& other) const;
    bool operator!=(const CTextAttr& other) const { return !(*this == other); }

    void SetBold(bool on);
    bool IsBold() const { return (m_style & STYLE_BOLD) == STYLE_BOLD; }
    void SetItalic(bool on);
    bool IsItalic() const { return (m_style & STYLE_ITALIC) != 0; }
    void SetUnderline(bool on);
    bool IsUnderline() const { return (m_style & STYLE_UNDERLINE) != 0; }
    void SetStrikeout(bool on);
    bool IsStrikeout() const { return (m_style & STYLE_STRIKEOUT) != 0; }

    // Sets the format's alignments from the alignment word; a byte that
    // names no alignment leaves that alignment of the format as it is.
    void ApplyToTextFormat(vtd::TextFormat& format) const;

    // Fills this attribute from the common library's font data.
    void FromFontData(const plvc::CFontData& data);

    // The record, gated by the project-file version in effect.
    void Serialize(CArchive& ar) override;

    shr::Color4b m_color{0, 0, 0, 255};
    shr::Color4b m_backColor = shr::Color4b::TransparentWhite();
    LONG m_align = ALIGN_LEFT | ALIGN_TOP;
    CString m_face = u"Arial";
    WORD m_style = 4;
    float m_size = 12.0f;
    // 0: m_size is in points; any other value: m_size is in logical units.
    double m_sizeFactor = 0.0;
};
