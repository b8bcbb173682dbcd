// A symbol: a character of a symbol face drawn at a point with the current
// pen (outline) and brush (fill). The face "VTI Default Symbols" is the
// built-in set of vector symbols; any other face draws the font's glyph.
#pragma once

#include <commonlib/GString.h>
#include <vtrender/DrawTypes.h>

class QPainterPath;

namespace vtd {

class Marker {
public:
    static constexpr const char16_t* kDefaultFace = u"VTI Default Symbols";

    Marker(SymbolStyle style, double size, Unit unit, SymbolSizingMethod method, const shr::GString& face, std::int32_t code)
        : m_style(style), m_size(size), m_unit(unit), m_method(method), m_face(face), m_code(code) {}
    virtual ~Marker() = default;

    SymbolStyle GetStyle() const { return m_style; }
    void SetStyle(SymbolStyle s) { m_style = s; }
    double GetSize() const { return m_size; }
    void SetSize(double s) { m_size = s; }
    Unit GetUnit() const { return m_unit; }
    void SetUnit(Unit u) { m_unit = u; }
    SymbolSizingMethod GetSizingMethod() const { return m_method; }
    void SetSizingMethod(SymbolSizingMethod m) { m_method = m; }
    const shr::GString& GetFaceName() const { return m_face; }
    void SetFaceName(const shr::GString& face) { m_face = face; }
    std::int32_t GetCode() const { return m_code; }
    void SetCode(std::int32_t code) { m_code = code; }

    // Number of built-in vector symbols (codes 0 to count - 1).
    static int DefaultSymbolCount();
    // The symbol's outline, centred on (0, 0) and sizePx pixels high; an
    // empty path for a code the face does not have. filled tells whether
    // the symbol is an area (filled with the brush) or only strokes.
    QPainterPath SymbolPath(double sizePx, bool* filled) const;

private:
    SymbolStyle m_style;
    double m_size;
    Unit m_unit;
    SymbolSizingMethod m_method;
    shr::GString m_face;
    std::int32_t m_code;
};

}  // namespace vtd
