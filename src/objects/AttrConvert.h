// The common library's attribute data built from the program's stored
// attributes, for drawing, the attribute dialogs and the property pane.
// The way back is FromLineData, FromFillData, FromMarkerData and
// FromFontData of the attributes.
#pragma once

#include <cstdint>

#include <plvc/FillData.h>
#include <plvc/FontData.h>
#include <plvc/LineData.h>
#include <plvc/MarkerData.h>


class CLineAttr;
class CFillAttr;
class CMarkerAttr;
class CTextAttr;

class CLineDataPX : public plvc::CLineData {
public:
    explicit CLineDataPX(const CLineAttr& attr);
    ~CLineDataPX() override;

private:
    void FromLineAttr(const CLineAttr& attr);
};

class CFillData : public plvc::CFillData {
public:
    explicit CFillData(const CFillAttr& attr);
    ~CFillData() override;

private:
    void FromFillAttr(const CFillAttr& attr);
};

class CMarkerData : public plvc::CMarkerData {
public:
    explicit CMarkerData(const CMarkerAttr& attr);
    ~CMarkerData() override;

private:
    void FromMarkerAttr(const CMarkerAttr& attr);
};

class CFontData : public plvc::CFontData {
public:
    explicit CFontData(const CTextAttr& attr);
    ~CFontData() override;

private:
    void FromTextAttr(const CTextAttr& attr);
};

namespace plotix {

// The name a fill of pattern index 8, 9 or 10 looks its pattern up by:
// indices 8 and 9 replace older names through their tables, any other
// index keeps the name.
CString FillPatternLookupName(int patternIndex, const CString& name);

// The drawing library's style bits of a text attribute: bold, italic,
// underline and strike-out.
std::uint32_t TextStyleBits(const CTextAttr& attr);

}  // namespace plotix
