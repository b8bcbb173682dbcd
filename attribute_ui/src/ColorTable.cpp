/*
 * Keeps an ordered list of named colours and moves it to and from the "Colors" section of the
 * attribute file, one "name=red green blue" line per entry. Positions matter to callers, which
 * hold them as indexes, so inserting or removing an entry shifts the meaning of later ones.
 * Searches run from the front, and the first match wins.
 */
#include <plvc/ColorTable.h>
#include <plvc/LibraryState.h>

#include "AttribSection.h"
#include "LocalUtil.h"
#include "TextUtil.h"

#include <vector>

namespace plvc {

namespace {

COLORREF FromComponents(long r, long g, long b)
{
    // Red goes into the low byte. Each component keeps only its low eight bits, so 300 is stored
    // as 44.
    return (static_cast<COLORREF>(r) & 0xFF) | ((static_cast<COLORREF>(g) & 0xFF) << 8) |
           ((static_cast<COLORREF>(b) & 0xFF) << 16);
}

}  // namespace

void CColorTable::CheckIndex(int index, int line) const
{
    if (index < 0 || index >= GetSize()) InternalError(u"ColorTable", line);
}

bool CColorTable::Import(const char16_t* path)
{
    CString file = AttribFilePath(path);
    std::vector<char16_t> block;
    if (!ReadAttribSection(u"Colors", file, block)) return false;
    // The old entries go only after a successful read, so an oversized section leaves the table as
    // it was. A missing section reads as empty and empties the table.
    RemoveAll();
    for (const char16_t* line = block.data(); *line; line = NextLine(line)) {
        COLORITEM item{};
        const char16_t* value = SplitAttribLine(line, 29, item.name);
        long rgb[3];
        // Lines without "=" after at most 29 characters, or with fewer than three numbers, are
        // skipped.
        if (!value || ScanIntegers(value, rgb, 3) < 3) continue;
        item.color = FromComponents(rgb[0], rgb[1], rgb[2]);
        Add(item, true);
    }
    return true;
}

bool CColorTable::Export(const char16_t* path)
{
    CString file = AttribFilePath(path);
    std::u16string block;
    block.reserve(1024);
    for (const auto& item : vec()) {
        std::u16string line = mfc::Format(u"%s=%u %u %u", item.name, GetRValue(item.color), GetGValue(item.color),
                                          GetBValue(item.color));
        if (line.size() > 255) line.resize(255);
        block += line;
        block += u'\0';
    }
    WriteAttribSection(u"Colors", file, std::move(block));
    return true;
}

void CColorTable::Get(int index, COLORITEM& item) const
{
    CheckIndex(index, __LINE__);
    item = GetAt(index);
}

COLORREF CColorTable::GetColor(int index) const
{
    CheckIndex(index, __LINE__);
    return GetAt(index).color;
}

void CColorTable::GetName(int index, char16_t* buffer, int size) const
{
    CheckIndex(index, __LINE__);
    CopyText(GetAt(index).name, buffer, size);
}

// Bit 0 of the flags compares names without regard to case, bit 1 compares colours, and both
// together need both to match. With neither set, the first entry matches.
int CColorTable::Find(const COLORITEM& item, unsigned flags) const
{
    for (int i = 0; i < GetSize(); ++i) {
        const auto& e = GetAt(i);
        if ((flags & 1) && !EqualNoCase(e.name, item.name)) continue;
        if ((flags & 2) && e.color != item.color) continue;
        return i;
    }
    return -1;
}

int CColorTable::Insert(int index, const COLORITEM& item, bool allowDuplicate)
{
    if (index < 0) InternalError(u"ColorTable", __LINE__);
    // An index past the end appends.
    if (index > GetSize()) index = static_cast<int>(GetSize());
    if (!allowDuplicate) {
        int found = Find(item, 3);
        // The answer is then the existing entry's index, which may differ from the one asked for.
        if (found >= 0) return found;
    }
    COLORITEM copy = item;
    // Cuts an overlong or unterminated name to 29 characters, which the name searches depend on.
    copy.name[29] = 0;
    InsertAt(index, copy);
    return index;
}

int CColorTable::Add(const COLORITEM& item, bool allowDuplicate)
{
    return Insert(static_cast<int>(GetSize()), item, allowDuplicate);
}

void CColorTable::Replace(int index, const COLORITEM& item)
{
    CheckIndex(index, __LINE__);
    GetAt(index) = item;
    GetAt(index).name[29] = 0;
}

void CColorTable::Remove(int index)
{
    CheckIndex(index, __LINE__);
    RemoveAt(index);
}

COLORREF CColorTable::LookupName(const char16_t* name) const
{
    if (!name) return 0xFFFFFFFFu;
    if (std::char_traits<char16_t>::length(name) <= 29) {
        for (const auto& e : vec())
            if (EqualNoCase(e.name, name)) return e.color;
    }
    long rgb[3];
    if (ScanColorText(name, rgb)) return FromComponents(rgb[0], rgb[1], rgb[2]);
    // FromComponents leaves the top byte zero, so this value cannot be mistaken for a colour read
    // from text.
    return 0xFFFFFFFFu;
}

void CColorTable::LookupRGB(COLORREF color, char16_t* buffer, int size) const
{
    COLORREF key = color & 0xFFFFFF;
    for (const auto& e : vec()) {
        if (e.color != key) continue;
        if (e.name[0]) {
            CopyText(e.name, buffer, size);
            return;
        }
        // The first entry with this colour decides: if it has no name, later ones are not tried
        // and the text becomes, for pure red, "R255 G0 B0".
        break;
    }
    CopyText(mfc::Format(u"R%u G%u B%u", GetRValue(color), GetGValue(color), GetBValue(color)).c_str(), buffer, size);
}

}  // namespace plvc
