// Legacy line descriptions: the line-style item (one entry of a line-style
// table), the line bundle and the end-style record, and the one-line text
// forms of bundles.
//
// Legacy line-style numbers: 0 to 5 the stock styles, 1000 to 4999 dashed
// styles, 5000 plus a legacy id for a complex style of the drawing library;
// -1 an item not yet numbered.
#pragma once

#include <mfc/CArchive.h>
#include <mfc/CString.h>
#include <vtrender/LineStyle.h>
#include <winapi/wintypes.h>

#include <cstdint>
#include <memory>

namespace plvc {

class CLineStyleTable;
class CLineData;

struct LINEITEM {
    enum LS_TYPE { LS_NONE = 0, LS_STOCK = 1, LS_DASHED = 2, LS_COMPLEX = 3 };
    static constexpr int kNameCapacity = 120;
    static constexpr int kMaxDashes = 10;

    LINEITEM();
    // A stock item: name shorter than 120 characters, number 0 to 5.
    LINEITEM(const char16_t* name, int stockNumber);
    // A dashed item of 1 to 10 lengths, numbered from the global table.
    LINEITEM(const char16_t* name, const std::int16_t* dashes, int count);
    // A complex item numbered 5000 plus the style's legacy id.
    LINEITEM(const char16_t* name, const vtd::CXLineStyle& style);
    LINEITEM(const LINEITEM& other);
    LINEITEM& operator=(const LINEITEM& other);
    ~LINEITEM() = default;

    void Copy(const LINEITEM& other);
    // Back to the empty item: no name, number 5, no dashes, no complex style.
    void EmptyObject();
    void FreeDataMemory() { m_pCLS.reset(); }

    LS_TYPE GetType() const { return TypeOf(m_imaStyle); }
    static LS_TYPE TypeOf(int number);
    bool IsStdStyle() const { return IsStyleStd(m_imaStyle); }
    static bool IsStyleStd(int number) { return static_cast<unsigned>(number) < 6; }

    const char16_t* GetNamePtr() const { return m_name; }
    int GetImaStyle() const { return m_imaStyle; }
    int GetNumDash() const { return m_numDash; }
    const std::int16_t* GetDashPtr() const { return m_dash; }
    const vtd::CXLineStyle* GetCLSPtr() const { return m_pCLS.get(); }

    // Numbers a dashed item from the global line-style table; with `add` the
    // item is also inserted there.
    void RegisterStyle(bool add);
    void Serialize(CArchive& ar);

    char16_t m_name[kNameCapacity];
    std::int16_t m_imaStyle;
    std::int16_t m_numDash;
    std::int16_t m_dash[kMaxDashes];
    std::unique_ptr<vtd::CXLineStyle> m_pCLS;
};

// Finds an entry of the item's kind in the global table; true and a copy in
// `out` when found.
bool FindGlobalLineItem(LINEITEM& out, const LINEITEM& item, unsigned findFlags);

struct LINEBUNDLE {
    COLORREF color = 0;
    std::int16_t style = 5;
    std::int16_t width = 0;
    DWORD reserved = 0;
};

#pragma pack(push, 1)
struct LINEENDSTYLE {
    BYTE start = 0;
    BYTE end = 0;
    double capScale = 1.0;
};
#pragma pack(pop)

void InitLineBundle(LINEBUNDLE& bundle, COLORREF color, int style, int width);
// Mask bit 1 copies the colour, 8 the style, 16 the width.
void ModifyLineBundle(LINEBUNDLE& bundle, unsigned mask, const LINEBUNDLE& source);

// "\"colour\" \"style\" width" into `out` (`size` characters).
void LineBundleToAscii(CLineStyleTable* table, const LINEBUNDLE& bundle, char16_t* out, int size);
// Reads that form; the characters consumed, or 0 (bundle untouched).
int AsciiToLineBundle(CLineStyleTable* table, const char16_t* text, LINEBUNDLE& bundle);
// The line-type number of a style name in `table`, taking the entry over
// from the global table when only that one has it; -1 when unknown.
int AsciiToLineStyle(const char16_t* name, CLineStyleTable* table);
CString LineStyleToAscii(int number, const CLineStyleTable* table);
CString LineStyleToAscii(const CLineData& line);

}  // namespace plvc
