/*
 * Implements line-style items, the entries of a line-style table, and the text form of line
 * bundles. The number of an item tells its type: 0 to 5 is stock, 1000 to 4999 dashed, 5000 and up
 * complex with a style of its own. New and loaded dashed items are matched against the global
 * table, which must therefore exist before they are built. The text functions find names in the
 * caller's table first and bring in missing ones from the global table.
 */
#include <plvc/ColorTable.h>
#include <plvc/LibraryState.h>
#include <plvc/LineData.h>
#include <plvc/LineItem.h>
#include <plvc/LineStyleTable.h>

#include "LocalUtil.h"
#include "TextUtil.h"

#include <algorithm>
#include <cstdlib>

namespace plvc {

namespace {

void SetName(LINEITEM& item, const char16_t* name)
{
    CopyText(name, item.m_name, LINEITEM::kNameCapacity);
}

// The capacity includes the terminator, so a name must be at least one character shorter. The
// bounded length keeps an unterminated name from being read past that limit.
bool NameFits(const char16_t* name)
{
    return name && BoundedLength(name, LINEITEM::kNameCapacity) < static_cast<std::size_t>(LINEITEM::kNameCapacity);
}

}  // namespace

LINEITEM::LINEITEM() { EmptyObject(); }

// Stock numbers run from 0 to 5, the same range that TypeOf reports as stock.
LINEITEM::LINEITEM(const char16_t* name, int stockNumber)
{
    if (!NameFits(name)) InternalError(u"LineAttrib", 49);
    if (stockNumber < 0 || stockNumber > 5) InternalError(u"LineAttrib", 50);
    EmptyObject();
    SetName(*this, name);
    m_imaStyle = static_cast<std::int16_t>(stockNumber);
}

LINEITEM::LINEITEM(const char16_t* name, const std::int16_t* dashes, int count)
{
    if (!NameFits(name)) InternalError(u"LineAttrib", 63);
    if (count < 1 || count > kMaxDashes) InternalError(u"LineAttrib", 64);
    if (!dashes) InternalError(u"LineAttrib", 65);
    EmptyObject();
    SetName(*this, name);
    m_numDash = static_cast<std::int16_t>(count);
    std::copy_n(dashes, count, m_dash);
    // Must come last, because the search compares the dashes set above. If the table already holds
    // the pattern, the whole item is replaced by that entry, including the name given here.
    RegisterStyle(false);
}

LINEITEM::LINEITEM(const char16_t* name, const vtd::CXLineStyle& style)
{
    if (!NameFits(name)) InternalError(u"LineAttrib", 86);
    EmptyObject();
    m_pCLS = std::make_unique<vtd::CXLineStyle>(style);
    SetName(*this, name);
    const auto& styleName = style.GetName();
    int id = styleName.empty() ? 0 : vtd::SystemCXLineStyles::Instance().MapNameToLegacyId(styleName);
    // An unnamed style gets 5000; a name that maps to 12 gives 5012.
    m_imaStyle = static_cast<std::int16_t>(5000 + id);
}

LINEITEM::LINEITEM(const LINEITEM& other)
{
    // Copy writes only the dashes in use, but Serialize stores the whole array, so the rest has to
    // be zeroed first.
    EmptyObject();
    Copy(other);
}

LINEITEM& LINEITEM::operator=(const LINEITEM& other)
{
    // Clearing comes before copying, so assigning an item to itself would erase it without this
    // test.
    if (this != &other) {
        EmptyObject();
        Copy(other);
    }
    return *this;
}

// Needs a cleared target: it does not reset dash slots beyond the copied count. The count is
// clamped, so a wrong one in the source cannot overrun the array.
void LINEITEM::Copy(const LINEITEM& other)
{
    if (this == &other) return;
    std::copy_n(other.m_name, kNameCapacity, m_name);
    m_name[kNameCapacity - 1] = 0;
    m_imaStyle = other.m_imaStyle;
    m_numDash = std::clamp<std::int16_t>(other.m_numDash, 0, kMaxDashes);
    std::copy_n(other.m_dash, m_numDash, m_dash);
    if (other.m_pCLS) {
        // A style may only travel with a complex number, so the mismatch is reported before the
        // style is cloned.
        if (other.m_imaStyle < 5000) ThrowMessage(17836);
        m_pCLS = std::make_unique<vtd::CXLineStyle>(*other.m_pCLS);
    } else {
        m_pCLS.reset();
    }
}

void LINEITEM::EmptyObject()
{
    m_pCLS.reset();
    std::fill_n(m_name, kNameCapacity, u'\0');
    m_imaStyle = 5;
    m_numDash = 0;
    std::fill_n(m_dash, kMaxDashes, std::int16_t{0});
}

// Numbers from 6 to 999 and negative ones belong to no type, so 700 gives LS_NONE.
LINEITEM::LS_TYPE LINEITEM::TypeOf(int number)
{
    if (number >= 0 && number <= 5) return LS_STOCK;
    if (number >= 1000 && number <= 4999) return LS_DASHED;
    if (number >= 5000) return LS_COMPLEX;
    return LS_NONE;
}

// Gives a dashed item its number. A pattern already in the global table turns this item into a
// copy of that entry; otherwise it gets a new number, and add decides whether it also enters the
// table.
void LINEITEM::RegisterStyle(bool add)
{
    CLineStyleTable* table = GetGlobalLineStyleTable();
    int found = table->Find(*this, 2, 0);
    if (found >= 0) {
        LINEITEM entry;
        table->Get(found, entry);
        *this = entry;
        return;
    }
    int k = table->GetCount(2) - 1;
    int last = -1;
    for (int i = 0; i < table->GetSize(); ++i)
        if (table->GetType(i) == LS_DASHED) last = i;
    // Without add the number follows that of the last dashed entry: 1007 gives 1008, and a table
    // without dashed entries gives 1000.
    int number = add ? 1000 + k : (last >= 0 ? table->GetImaStyle(last) + 1 : 1000);
    // The limits keep the number inside the range that TypeOf treats as dashed.
    m_imaStyle = static_cast<std::int16_t>(std::clamp(number, 1000, 4999));
    // Inserting right behind the last dashed entry keeps the dashed ones together; with none, last
    // is -1 and the item goes to the front.
    if (add) table->Insert(last + 1, *this, false, 11, 0);
}

void LINEITEM::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // A complex item writes its number negated, a marker and its style,
        // so that a table's record holds every item it counts.
        bool complex = m_pCLS && m_imaStyle >= 5000;
        WriteShortString(ar, m_name);
        ar << static_cast<std::int16_t>(complex ? -m_imaStyle : m_imaStyle) << m_numDash;
        // Every slot is written, used or not, so the length of this part does not depend on the
        // dash count.
        for (std::int16_t d : m_dash) ar << d;
        if (complex) {
            ar << static_cast<DWORD>(0);
            SerializeComplexStyle(ar, *m_pCLS);
        }
        return;
    }
    EmptyObject();
    ReadShortString(ar, m_name, kNameCapacity);
    if (!m_name[0]) SetName(*this, u"Unnamed");
    std::int16_t number = 0, count = 0;
    ar >> number >> count;
    for (std::int16_t& d : m_dash) ar >> d;
    // The count is checked before it is stored, since later loops use it as the bound for m_dash.
    if (count < 0 || count > kMaxDashes) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    m_numDash = count;
    if (number < 0) {
        // Only complex numbers (5000 and above) can carry a style.
        if (number > -5000) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
        m_imaStyle = static_cast<std::int16_t>(-number);
        DWORD marker = 0;
        ar >> marker;
        auto style = std::make_unique<vtd::CXLineStyle>();
        SerializeComplexStyle(ar, *style);
        m_pCLS = std::move(style);
        return;
    }
    m_imaStyle = number;
    // A stored number belongs to the table it was saved from, so it is replaced by one that fits
    // the current global table. Stock numbers mean the same everywhere and stay.
    if (number >= 6) RegisterStyle(false);
}

// Searches only among entries of the item's own type; out is left untouched when nothing matches.
bool FindGlobalLineItem(LINEITEM& out, const LINEITEM& item, unsigned findFlags)
{
    CLineStyleTable* table = GetGlobalLineStyleTable();
    int found = table->Find(item, findFlags, item.GetType());
    if (found < 0) return false;
    table->Get(found, out);
    return true;
}

void InitLineBundle(LINEBUNDLE& bundle, COLORREF color, int style, int width)
{
    bundle.color = color;
    bundle.style = static_cast<std::int16_t>(style);
    bundle.width = static_cast<std::int16_t>(width);
    bundle.reserved = 0;
}

// Mask bits are 1 for colour, 8 for style and 16 for width, so 9 copies colour and style and
// leaves the width.
void ModifyLineBundle(LINEBUNDLE& bundle, unsigned mask, const LINEBUNDLE& source)
{
    if (mask & 1) bundle.color = source.color;
    if (mask & 8) bundle.style = source.style;
    if (mask & 16) bundle.width = source.width;
}

// Writes two quoted names and a number, the layout AsciiToLineBundle reads back. The 30-character
// colour buffer matches its limit of 29 plus terminator.
void LineBundleToAscii(CLineStyleTable* table, const LINEBUNDLE& bundle, char16_t* out, int size)
{
    char16_t colorName[30];
    GetGlobalColorTable()->LookupRGB(bundle.color, colorName, 30);
    CString styleName = LineStyleToAscii(bundle.style, table);
    CopyText(mfc::Format(u"\"%s\" \"%s\" %d", colorName, styleName, bundle.width).c_str(), out, size);
}

// Returns the number of characters consumed, so a caller can go on behind the bundle, or 0 on any
// failure. The bundle is written only after all three parts have been accepted.
int AsciiToLineBundle(CLineStyleTable* table, const char16_t* text, LINEBUNDLE& bundle)
{
    if (!text) return 0;
    std::u16string_view rest(text);
    std::u16string colorName, styleName;
    std::size_t used = ScanQuoted(rest, 29, colorName);
    if (!used) return 0;
    std::size_t more = ScanQuoted(rest.substr(used), 119, styleName);
    if (!more) return 0;
    used += more;
    std::int16_t width = 0;
    more = ScanShort(rest.substr(used), width);
    if (!more) return 0;
    used += more;
    COLORREF color = GetGlobalColorTable()->LookupName(colorName.c_str());
    // This value is no real colour, as the top byte of a COLORREF is zero, so it can stand for an
    // unknown name.
    if (color == 0xFFFFFFFFu) return 0;
    int style = AsciiToLineStyle(styleName.c_str(), table);
    if (style == -1) return 0;
    InitLineBundle(bundle, color, style, width);
    return static_cast<int>(used);
}

// Not a pure lookup: a name known only to the global table is copied into the given one, and the
// result is 1000 plus its new index there, so index 12 gives 1012.
int AsciiToLineStyle(const char16_t* name, CLineStyleTable* table)
{
    if (!name || !table) return -1;
    int lt = table->LTFromName(name);
    if (lt != -1) return lt;
    LINEITEM probe;
    CopyText(name, probe.m_name, LINEITEM::kNameCapacity);
    CLineStyleTable* global = GetGlobalLineStyleTable();
    int found = global->Find(probe, 1, 0);
    if (found < 0) return -1;
    LINEITEM entry;
    global->Get(found, entry);
    int at = table->Insert(table->GetCount(7), entry, false, 11, 0);
    return at < 0 ? -1 : 1000 + at;
}

CString LineStyleToAscii(int number, const CLineStyleTable* table)
{
    if (!table) table = GetGlobalLineStyleTable();
    // From 6 up the table index is the number less 1000, so 1003 reads entry 3. Smaller numbers
    // select a string resource directly.
    if (number >= 6) {
        char16_t name[LINEITEM::kNameCapacity];
        table->GetName(number - 1000, name, LINEITEM::kNameCapacity);
        return name[0] ? CString(name) : CString(LoadResString(17876));
    }
    return CString(LoadResString(static_cast<UINT>(17876 + number)));
}

// Getting the number can register a new dashed style in the global table. Dashed lines are not
// looked up by name here, so they end up as "Custom", as does a complex line with an empty name.
CString LineStyleToAscii(const CLineData& line)
{
    int n = line.GetLegacyStyle();
    CString text;
    if (n < 6)
        text = LoadResString(static_cast<UINT>(17876 + n));
    else if (n >= 5000 && line.GetCXLineStyle())
        text = CString(line.GetCXLineStyle()->GetName());
    return text.IsEmpty() ? CString(u"Custom") : text;
}

}  // namespace plvc
