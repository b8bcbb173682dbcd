// The program's stored symbol attribute: a character of a symbol face with
// its size, fill and line colours with their alphas and two flags.
#pragma once

#include <mfc/CArchive.h>
#include <mfc/CObject.h>
#include <mfc/CString.h>

namespace plvc {
class CMarkerData;
}

class CMarkerAttr : public CObject {
    DECLARE_SERIAL(CMarkerAttr)
public:
    // Bits of m_flags.
    enum : LONG {
        FLAG_USE_LINE_COLOR = 0x1,  // outline drawn in the line colour
        FLAG_NO_FILL = 0x2,
    };
    static constexpr const char16_t* kDefaultFace = u"VTI Default Symbols";
    static constexpr const char16_t* kFallbackFace = u"Symbol";
    // The largest symbol, 4 inches at 1,000,000 logical units per inch.
    static constexpr LONG kMaxSize = 4000000;

    CMarkerAttr();
    CMarkerAttr(const CMarkerAttr& other);
    CMarkerAttr& operator=(const CMarkerAttr& other);
    ~CMarkerAttr() override;

    bool operator==(const CMarkerAttr& other) const;
    bool operator!=(const CMarkerAttr& other) const { return !(*this == other); }

    // Style 0 and the default face ("VTI Default Symbols" when such a font
    // can be created, else "Symbol").
    void SetDefaultFace();
    // Replaces the face unless the text is empty.
    void SetFace(const CString& face);

    // Fills this attribute from the common library's symbol data.
    void FromMarkerData(const plvc::CMarkerData& data);

    // The record, gated by the project-file version in effect. A stored
    // size is held to kMaxSize.
    void Serialize(CArchive& ar) override;

    LONG m_style = 0;
    LONG m_code = 32;  // the symbol's index + 32
    LONG m_size = 100000;  // logical units
    COLORREF m_fillColor = 0;
    WORD m_extra = 4;
    LONG m_flags = FLAG_USE_LINE_COLOR;
    CString m_face;
    COLORREF m_lineColor = 0;
    BYTE m_fillAlpha = 255;
    BYTE m_lineAlpha = 255;
};
