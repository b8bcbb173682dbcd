// Fonts and text formats.
#pragma once

#include <commonlib/Color4b.h>
#include <commonlib/GString.h>
#include <fontfaces/Faces.h>
#include <vtrender/DrawTypes.h>

namespace vtd {

// A plain value object: the height means nothing without its unit, and the setters change one
// field each without adjusting the others.
class Font {
public:
    Font(const shr::GString& face, double height, std::uint32_t style, Unit unit, const shr::Color4b& background)
        : m_face(face), m_height(height), m_style(style), m_unit(unit), m_background(background) {}
    virtual ~Font() = default;

    const shr::GString& GetFaceName() const { return m_face; }
    void SetFaceName(const shr::GString& face) { m_face = face; }
    double GetHeight() const { return m_height; }
    void SetHeight(double h) { m_height = h; }
    std::uint32_t GetStyle() const { return m_style; }
    // Replaces the whole set of FontStyle bits, so to add one, combine it with GetStyle(): bold
    // (1) with italic (2) is 3.
    void SetStyle(std::uint32_t style) { m_style = style; }
    Unit GetUnit() const { return m_unit; }
    // Relabels the height without converting it: 12 in U_Points becomes 12 millimetres after
    // SetUnit(U_Millimetres), so set the height as well.
    void SetUnit(Unit unit) { m_unit = unit; }
    const shr::Color4b& GetBackgroundColor() const { return m_background; }
    void SetBackgroundColor(const shr::Color4b& c) { m_background = c; }

private:
    shr::GString m_face;
    double m_height;
    std::uint32_t m_style;
    Unit m_unit;
    shr::Color4b m_background;
};

// Alignments and flags are kept apart from the font, so one font can serve differently placed
// texts.
class TextFormat {
public:
    TextFormat(typo::HAlignment h, typo::VAlignment v, std::uint32_t flags) : m_h(h), m_v(v), m_flags(flags) {}
    virtual ~TextFormat() = default;

    typo::HAlignment GetHorizontalAlignment() const { return m_h; }
    void SetHorizontalAlignment(typo::HAlignment h) { m_h = h; }
    typo::VAlignment GetVerticalAlignment() const { return m_v; }
    void SetVerticalAlignment(typo::VAlignment v) { m_v = v; }
    std::uint32_t GetFlags() const { return m_flags; }
    // Overwrites every TextFormatFlags bit; TF_NoClip with TF_NoWrap is 3.
    void SetFlags(std::uint32_t flags) { m_flags = flags; }

private:
    typo::HAlignment m_h;
    typo::VAlignment m_v;
    std::uint32_t m_flags;
};

}  // namespace vtd
