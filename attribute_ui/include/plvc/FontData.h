// The text attribute of labels and text objects, with its archive record
// and its legacy font bundle form.
#pragma once

#include <plvc/FontBundles.h>

#include <commonlib/Color4b.h>
#include <fontfaces/Faces.h>
#include <mfc/CArchive.h>
#include <vtrender/DrawTypes.h>

namespace plvc {

// Holds the text attribute as plain values that the inline accessors read and replace without
// checking or converting them. Setters do not adjust related fields, so callers keep combinations
// such as height and units consistent. Serialize moves the values through an archive, and the
// legacy methods translate them to and from the FONTBUNDLE and FONTITEM pair.
class CFontData {
public:
    CFontData();
    CFontData(const CFontData& other);
    CFontData(const FONTBUNDLE& bundle, const FONTITEM& item);
    CFontData& operator=(const CFontData& other);
    // Background colour and version are not compared.
    bool operator==(const CFontData& other) const;
    // Being the negation of ==, this also reports no change when only the background colour or
    // version differs.
    bool operator!=(const CFontData& other) const { return !(*this == other); }
    virtual ~CFontData() = default;

    virtual void Serialize(CArchive& ar);

    const CString& GetFace() const { return m_face; }
    void SetFace(const CString& face) { m_face = face; }
    const shr::Color4b& GetColor() const { return m_color; }
    void SetColor(const shr::Color4b& c) { m_color = c; }
    // Replaces alpha alone; SetColor overwrites alpha together with the colour, so set the opacity
    // after it.
    void SetOpacity(BYTE alpha) { m_color.a = alpha; }
    const shr::Color4b& GetBackColor() const { return m_backColor; }
    void SetBackColor(const shr::Color4b& c) { m_backColor = c; }
    float GetHeight() const { return m_height; }
    void SetHeight(float h) { m_height = h; }
    vtd::Unit GetUnits() const { return m_units; }
    // The height number is not converted: 12 points becomes 12 of the new unit.
    void SetUnits(vtd::Unit u) { m_units = u; }
    std::uint32_t GetStyle() const { return m_style; }
    // Adds the bits; 0 clears them all.
    void SetStyle(std::uint32_t bits) { m_style = bits ? (m_style | bits) : 0; }
    // Removes single bits, which SetStyle cannot do because it only adds; to replace a style, call
    // SetStyle(0) first.
    void ClearStyle(std::uint32_t bits) { m_style &= ~bits; }
    bool IsBold() const { return m_style & vtd::FS_Bold; }
    bool IsItalic() const { return m_style & vtd::FS_Italic; }
    bool IsUnderline() const { return m_style & vtd::FS_Underline; }
    bool IsStrikeout() const { return m_style & vtd::FS_Strikeout; }
    // Tests bit 0, so a flag of 3 counts as superscript and not as subscript, which needs exactly
    // 2.
    bool IsSuperScript() const { return m_script & 1; }
    bool IsSubScript() const { return m_script == 2; }
    BYTE GetScriptFlag() const { return m_script; }
    void SetScriptFlag(BYTE f) { m_script = f; }
    typo::HAlignment GetHAlign() const { return m_hAlign; }
    void SetHAlign(typo::HAlignment a) { m_hAlign = a; }
    typo::VAlignment GetVAlign() const { return m_vAlign; }
    void SetVAlign(typo::VAlignment a) { m_vAlign = a; }
    std::uint32_t GetFormat() const { return m_format; }
    void SetFormat(std::uint32_t f) { m_format = f; }
    BYTE GetVersion() const { return m_version; }
    void SetVersion(BYTE v) { m_version = v; }

    int GetLegacyAlignment() const;
    int GetLegacyStyle() const;
    void SetStyleFromLegacy(int value);
    // The face goes in the item, which holds 31 characters and a terminator, while m_face has no
    // such limit.
    void GetLegacyData(FONTBUNDLE& bundle, FONTITEM& item) const;

private:
    BYTE m_version = 2;
    CString m_face = u"Arial";
    shr::Color4b m_color{0, 0, 0, 255};
    shr::Color4b m_backColor = shr::Color4b::TransparentWhite();
    float m_height = 12.0f;
    vtd::Unit m_units = vtd::U_Points;
    std::uint32_t m_style = 0;
    typo::HAlignment m_hAlign = typo::HA_Left;
    typo::VAlignment m_vAlign = typo::VA_Baseline;
    std::uint32_t m_format = 0;
    BYTE m_script = 0;
};

}  // namespace plvc
