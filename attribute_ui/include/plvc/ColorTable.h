// The table of named colours, kept in section "Colors" of "Attrib.ini".
#pragma once

#include <mfc/Collections.h>
#include <winapi/wintypes.h>

#include <cstdint>

namespace plvc {

struct COLORITEM {
    char16_t name[30];  // at most 29 characters and a NUL
    COLORREF color;     // red in the low byte
};

class CColorTable : public CArray<COLORITEM, COLORITEM&> {
public:
    CColorTable() = default;
    CColorTable(const CColorTable& other) : CArray() { Copy(other); }
    CColorTable& operator=(const CColorTable& other)
    {
        Copy(other);
        return *this;
    }

    // Replaces the table by section "Colors" of the file (null: the
    // library's "Attrib.ini"). False only for a section too big to read.
    bool Import(const char16_t* path);
    // Writes the whole table as section "Colors". Always true.
    bool Export(const char16_t* path);

    std::int64_t GetCount() const { return static_cast<std::int64_t>(GetSize()); }
    void Get(int index, COLORITEM& item) const;
    COLORREF GetColor(int index) const;
    void GetName(int index, char16_t* buffer, int size) const;
    // Flag 1: same name (case ignored); flag 2: same colour word.
    int Find(const COLORITEM& item, unsigned flags) const;
    int Insert(int index, const COLORITEM& item, bool allowDuplicate);
    int Add(const COLORITEM& item, bool allowDuplicate);
    void Replace(int index, const COLORITEM& item);
    void Remove(int index);
    // The colour of a name, or of the text "R%d G%d B%d"; 0xFFFFFFFF for neither.
    COLORREF LookupName(const char16_t* name) const;
    // The name of the first entry with that colour, or "R%u G%u B%u".
    void LookupRGB(COLORREF color, char16_t* buffer, int size) const;

private:
    void CheckIndex(int index, int line) const;
};

}  // namespace plvc
