// The symbol attribute of point objects, with its archive record and its
// legacy marker bundle form.
#pragma once

#include <plvc/FontBundles.h>

#include <commonlib/Color4b.h>
#include <mfc/CArchive.h>
#include <vtrender/DrawTypes.h>

namespace plvc {

// Holds the drawing attributes of a point symbol as plain values: a face and a character code pick
// the symbol, and colours, size, units, style and flags say how it is drawn. The setters store
// what they are given without range checks or notification, so callers keep related fields
// consistent. Serialize can be overridden for the archive, while a bundle and font item pair
// carries the same attribute to and from the legacy form.
class CMarkerData {
public:
    static constexpr BYTE kUseLineColor = 1;
    static constexpr BYTE kNoFill = 2;

    CMarkerData() = default;
    // The members take their defaults first, so a field that operator= fails to copy would
    // silently keep its default here.
    CMarkerData(const CMarkerData& other) { *this = other; }
    CMarkerData(const MARKERBUNDLE& bundle, const FONTITEM& item);
    CMarkerData& operator=(const CMarkerData& other);
    bool operator==(const CMarkerData& other) const;
    bool operator!=(const CMarkerData& other) const { return !(*this == other); }
    virtual ~CMarkerData() = default;

    virtual void Serialize(CArchive& ar);
    void GetLegacyData(MARKERBUNDLE& bundle, FONTITEM& item) const;

    const CString& GetFace() const { return m_face; }
    void SetFace(const CString& face) { m_face = face; }
    const shr::Color4b& GetFillColor() const { return m_fillColor; }
    void SetFillColor(const shr::Color4b& c) { m_fillColor = c; }
    const shr::Color4b& GetLineColor() const { return m_lineColor; }
    void SetLineColor(const shr::Color4b& c) { m_lineColor = c; }
    std::int32_t GetCode() const { return m_code; }
    void SetCode(std::int32_t code) { m_code = code; }
    double GetSize() const { return m_size; }
    void SetSize(double s) { m_size = s; }
    vtd::Unit GetUnits() const { return m_units; }
    // Does not rescale m_size: a size of 200 stays 200 and is merely read in the new unit.
    void SetUnits(vtd::Unit u) { m_units = u; }
    vtd::SymbolStyle GetStyle() const { return m_style; }
    void SetStyle(vtd::SymbolStyle s) { m_style = s; }
    vtd::SymbolSizingMethod GetSizingMethod() const { return m_sizing; }
    void SetSizingMethod(vtd::SymbolSizingMethod m) { m_sizing = m; }
    BYTE GetFlags() const { return m_flags; }
    // Replaces the whole byte: SetFlags(kNoFill) on flags 1 gives 2 and drops kUseLineColor, so
    // combine with GetFlags() to keep other bits.
    void SetFlags(BYTE f) { m_flags = f; }
    BYTE GetVersion() const { return m_version; }
    void SetVersion(BYTE v) { m_version = v; }
    bool UseLineColor() const { return m_flags & kUseLineColor; }
    bool NoFill() const { return m_flags & kNoFill; }

private:
    BYTE m_version = 1;
    BYTE m_flags = 0;
    CString m_face = u"VTI Default Symbols";
    shr::Color4b m_fillColor{0, 0, 0, 255};
    shr::Color4b m_lineColor{0, 0, 0, 255};
    std::int32_t m_code = 0;
    double m_size = 200.0;
    vtd::Unit m_units = vtd::U_World;
    vtd::SymbolStyle m_style = 0;
    vtd::SymbolSizingMethod m_sizing = vtd::SSM_SymbolHeight;
};

}  // namespace plvc
