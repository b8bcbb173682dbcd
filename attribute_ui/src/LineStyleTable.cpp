/*
 * Keeps an ordered list of stock, dashed and complex line styles and moves it to and from an
 * attribute file section or an archive. Import, Serialize and Add put entries in through Insert,
 * which can search for a duplicate and numbers entries still marked -1. Position carries meaning:
 * name lookup returns 1000 plus an index, so inserting or removing shifts the line types of later
 * entries. Filtered views translate their positions with GetControlIndex and GetTableIndex. The
 * indexed accessors raise an internal error on a bad index, so callers check the range first.
 */
#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>

#include "AttribSection.h"
#include "LocalUtil.h"
#include "TextUtil.h"

#include <vector>

namespace plvc {

namespace {

// Entries without a style share bit 1 with stock ones. Filter 7 lets all four kinds through, which
// Add relies on to find the end of the table.
bool PassesFilter(LINEITEM::LS_TYPE type, unsigned filter)
{
    switch (type) {
    case LINEITEM::LS_NONE:
    case LINEITEM::LS_STOCK: return (filter & 1) != 0;
    case LINEITEM::LS_DASHED: return (filter & 2) != 0;
    case LINEITEM::LS_COMPLEX: return (filter & 4) != 0;
    }
    return false;
}

bool SameDashes(const LINEITEM& a, const LINEITEM& b)
{
    if (a.m_numDash != b.m_numDash) return false;
    for (int i = 0; i < a.m_numDash && i < LINEITEM::kMaxDashes; ++i)
        if (a.m_dash[i] != b.m_dash[i]) return false;
    return true;
}

}  // namespace

// The caller passes its own line, so the error report points to the method that was given the bad
// index.
void CLineStyleTable::CheckIndex(int index, int line) const
{
    if (index < 0 || index >= GetSize()) InternalError(u"LineStyleTable", line);
}

bool CLineStyleTable::Import(const char16_t* path)
{
    CString file = AttribFilePath(path);
    std::vector<char16_t> block;
    // The section is read before the table is emptied, so a failed read leaves the old entries in
    // place.
    if (!ReadAttribSection(u"Line Styles", file, block)) return false;
    RemoveAll();
    int k = 0;
    // The block is a run of null-terminated lines closed by an empty one.
    for (const char16_t* line = block.data(); *line; line = NextLine(line)) {
        LINEITEM item;
        const char16_t* text = SplitAttribLine(line, LINEITEM::kNameCapacity - 1, item.m_name);
        if (!text) continue;
        std::u16string_view value(text);
        std::size_t blanks = 0;
        while (blanks < value.size() && (value[blanks] == u' ' || value[blanks] == u'\t')) ++blanks;
        std::int16_t number = 0;
        // "A=#3" gives an entry with the fixed number 3, while "A=50 20" becomes a dashed entry
        // with lengths 50 and 20. Text after # that is no number goes to the dashed branch, yields
        // no lengths and is dropped.
        if (blanks < value.size() && value[blanks] == u'#' && ScanShort(value.substr(blanks + 1), number)) {
            // Complex numbers come only with the drawing library's styles.
            if (number >= 5000) continue;
            item.m_imaStyle = number;
        } else {
            // The counter moves on before the lengths are checked, so a dropped line still uses up
            // its number: good, empty, good gives 1000 and 1002.
            int dashedNumber = 1000 + k++;
            // The dashed numbers end at 4999; further dashed lines are dropped.
            if (dashedNumber > 4999) continue;
            item.m_imaStyle = static_cast<std::int16_t>(dashedNumber);
            while (item.m_numDash < LINEITEM::kMaxDashes) {
                std::int16_t len = 0;
                std::size_t used = ScanShort(value, len);
                if (!used) break;
                value.remove_prefix(used);
                // A zero or negative length is consumed but not stored, so "50 0 20" yields 50 and
                // 20.
                if (len > 0) item.m_dash[item.m_numDash++] = len;
            }
            if (item.m_numDash == 0) continue;
        }
        if (Add(item, true, 11, 0) == -1) return false;
    }
    // The library's complex styles go after the entries from the file. Export leaves them out, so
    // they are not stored twice.
    const auto& styles = vtd::SystemCXLineStyles::Instance();
    for (std::size_t i = 0; i < styles.GetCount(); ++i) {
        auto style = styles.GetItem(i);
        if (!style) continue;
        CString name = style->GetName().empty() ? CString(mfc::Format(u"Complex Style #%Iu", i + 1))
                                                : CString(style->GetName());
        // Leaves room for the terminator in the fixed name buffer.
        if (name.GetLength() >= LINEITEM::kNameCapacity) name.Truncate(LINEITEM::kNameCapacity - 1);
        if (Add(LINEITEM(name, *style), true, 11, 0) == -1) return false;
    }
    return true;
}

bool CLineStyleTable::Export(const char16_t* path)
{
    CString file = AttribFilePath(path);
    std::u16string block;
    block.reserve(1024);
    for (const auto& item : vec()) {
        switch (item.GetType()) {
        // This continues the outer loop, so a complex entry adds neither text nor a terminator. An
        // extra terminator would look like the empty line that ends the block.
        case LINEITEM::LS_COMPLEX: continue;
        case LINEITEM::LS_DASHED: {
            block += mfc::Format(u"%s=", item.m_name);
            for (int i = 0; i < item.m_numDash; ++i) block += mfc::Format(u"%d ", item.m_dash[i]);
            break;
        }
        default: block += mfc::Format(u"%s=#%d", item.m_name, item.m_imaStyle); break;
        }
        block += u'\0';
    }
    WriteAttribSection(u"Line Styles", file, std::move(block));
    return true;
}

void CLineStyleTable::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << static_cast<std::int32_t>(GetSize());
        for (auto& item : m_data) item.Serialize(ar);
        return;
    }
    RemoveAll();
    std::int32_t n = 0;
    ar >> n;
    // Each record holds at least its counts, number and ten lengths.
    if (n > 0) ar.EnsureAvailable(static_cast<ULONGLONG>(n), 26);
    for (std::int32_t i = 0; i < n; ++i) {
        LINEITEM item;
        item.Serialize(ar);
        // The table was emptied and duplicates are allowed, so each record must land at its own
        // position; any other index is an internal error.
        if (Add(item, true, 11, 0) != i) InternalError(u"LineStyleTable", __LINE__);
    }
}

int CLineStyleTable::GetCount(unsigned kindFilter) const
{
    int count = 0;
    for (const auto& item : m_data)
        if (PassesFilter(item.GetType(), kindFilter)) ++count;
    return count;
}

// Counts the passing entries in front of tableIndex without testing that entry itself, so the
// caller must know that it passes the filter. For stock, dashed, complex, dashed and filter 2,
// index 3 is position 1.
int CLineStyleTable::GetControlIndex(int tableIndex, unsigned kindFilter) const
{
    int count = 0;
    for (int i = 0; i < tableIndex && i < GetSize(); ++i)
        if (PassesFilter(m_data[i].GetType(), kindFilter)) ++count;
    return count;
}

int CLineStyleTable::GetTableIndex(int position, unsigned kindFilter) const
{
    if (position < 0) return -1;
    // The position counts down only on entries that pass the filter. With the kinds stock, dashed,
    // complex, dashed and filter 2, position 1 returns index 3; a position past the last match
    // returns -1.
    for (int i = 0; i < GetSize(); ++i)
        if (PassesFilter(m_data[i].GetType(), kindFilter) && position-- == 0) return i;
    return -1;
}

LINEITEM::LS_TYPE CLineStyleTable::GetType(int index) const
{
    CheckIndex(index, __LINE__);
    return m_data[index].GetType();
}

void CLineStyleTable::Get(int index, LINEITEM& item) const
{
    CheckIndex(index, __LINE__);
    item = m_data[index];
}

void CLineStyleTable::GetName(int index, char16_t* buffer, int size) const
{
    CheckIndex(index, __LINE__);
    CopyText(m_data[index].m_name, buffer, size);
}

int CLineStyleTable::GetImaStyle(int index) const
{
    CheckIndex(index, __LINE__);
    return m_data[index].m_imaStyle;
}

// Each flag adds a condition: 1 the name ignoring case, plus the kind if it is 1 to 3, 2 the
// dashes, 4 the number, 8 the complex style. The usual 11 combines 1, 2 and 8. With no flags set,
// the first entry matches.
int CLineStyleTable::Find(const LINEITEM& item, unsigned flags, int kind) const
{
    for (int i = 0; i < GetSize(); ++i) {
        const LINEITEM& e = m_data[i];
        if (flags & 1) {
            if (!EqualNoCase(e.m_name, item.m_name)) continue;
            if (kind >= 1 && kind <= 3 && e.GetType() != kind) continue;
        }
        if ((flags & 2) && (!(kind == 0 || kind == 2) || !SameDashes(e, item))) continue;
        if ((flags & 4) && e.m_imaStyle != item.m_imaStyle) continue;
        // Applies only when the searched item has a complex style, so for a dashed item flags 11
        // compare just name and dashes.
        if ((flags & 8) && item.m_pCLS) {
            if (!(kind == 0 || kind == 3) || !e.m_pCLS || !(*e.m_pCLS == *item.m_pCLS)) continue;
        }
        return i;
    }
    return -1;
}

// Returns where the entry is, whether it was inserted or already there, so the result alone does
// not show that the table grew. An index past the end is pulled back to the end, while a negative
// one is an internal error.
int CLineStyleTable::Insert(int index, const LINEITEM& item, bool allowDuplicate, unsigned flags, int kind)
{
    if (index < 0) InternalError(u"LineStyleTable", __LINE__);
    if (item.m_imaStyle >= 5000 && !item.m_pCLS) InternalError(u"LineStyleTable", __LINE__);
    if (index > GetSize()) index = static_cast<int>(GetSize());
    if (!allowDuplicate) {
        int found = Find(item, flags, kind);
        if (found >= 0) return found;
    }
    // Registering may change the number, so it works on a copy and the caller's item stays as it
    // was.
    LINEITEM copy(item);
    RegisterStyle(copy);
    m_data.insert(m_data.begin() + index, std::move(copy));
    return index;
}

int CLineStyleTable::Add(const LINEITEM& item, bool allowDuplicate, unsigned flags, int kind)
{
    return Insert(GetCount(7), item, allowDuplicate, flags, kind);
}

void CLineStyleTable::Replace(int index, const LINEITEM& item)
{
    CheckIndex(index, __LINE__);
    LINEITEM copy(item);
    RegisterStyle(copy);
    m_data[index] = copy;
}

void CLineStyleTable::Remove(int index)
{
    CheckIndex(index, __LINE__);
    m_data.erase(m_data.begin() + index);
}

bool CLineStyleTable::RegisterStyle(LINEITEM& item)
{
    // A number already set is kept; -1 marks an item that still needs one.
    if (item.m_imaStyle == -1) item.RegisterStyle(false);
    return true;
}

// Both numberings coincide here, so the conversion returns its input and merely refuses negative
// numbers.
int CLineStyleTable::LTtoLS(int number) const
{
    if (number < 0) InternalError(u"LineStyleTable", __LINE__);
    return number;
}

int CLineStyleTable::LStoLT(int number) const
{
    if (number < 0) InternalError(u"LineStyleTable", __LINE__);
    return number;
}

int CLineStyleTable::LTFromName(const char16_t* name) const
{
    if (!name) return -1;
    // The six stock names are tried first, so a table entry with the same name is not reached.
    for (int i = 0; i < 6; ++i)
        if (EqualNoCase(name, LoadResString(static_cast<UINT>(17876 + i)))) return i;
    // A name that does not fit an entry's buffer cannot match one, so the search is skipped.
    if (BoundedLength(name, LINEITEM::kNameCapacity) >= static_cast<std::size_t>(LINEITEM::kNameCapacity)) return -1;
    // The result comes from the position, not from the entry's own number: entry 7 gives 1007.
    for (int i = 0; i < GetSize(); ++i)
        if (EqualNoCase(name, m_data[i].m_name)) return 1000 + i;
    return -1;
}

void CLineStyleTable::NameFromLT(int lineType, char16_t* buffer, int size) const
{
    // The reverse of LTFromName: 1007 reads entry 7. Values from 6 to 999 give a negative index,
    // which GetName reports as an internal error.
    if (lineType < 6)
        CopyText(LoadResString(static_cast<UINT>(17876 + lineType)), buffer, size);
    else
        GetName(lineType - 1000, buffer, size);
}

}  // namespace plvc
