// The table of named line styles, kept in section "Line Styles" of
// "Attrib.ini" and completed by the drawing library's complex styles.
//
// Kind filters: 1 kinds 0 and 1 (none, stock), 2 dashed, 4 complex; 7 all.
// Find flags: 1 same name (case ignored), 2 same dashes, 4 same number,
// 8 same complex style. Line-type numbers: 0 to 5 the stock styles,
// 1000 + i entry i.
#pragma once

#include <plvc/LineItem.h>

#include <mfc/Collections.h>

namespace plvc {

class CLineStyleTable : public CArray<LINEITEM, LINEITEM&> {
public:
    CLineStyleTable() = default;
    CLineStyleTable(const CLineStyleTable& other) : CArray() { m_data = other.m_data; }
    CLineStyleTable& operator=(const CLineStyleTable& other)
    {
        if (this != &other) m_data = other.m_data;
        return *this;
    }

    // Replaces the table by section "Line Styles" of the file (null: the
    // library's "Attrib.ini") and the drawing library's complex styles.
    bool Import(const char16_t* path);
    bool Export(const char16_t* path);
    void Serialize(CArchive& ar) override;

    int GetCount(unsigned kindFilter) const;
    int GetControlIndex(int tableIndex, unsigned kindFilter) const;
    int GetTableIndex(int position, unsigned kindFilter) const;
    LINEITEM::LS_TYPE GetType(int index) const;
    void Get(int index, LINEITEM& item) const;
    void GetName(int index, char16_t* buffer, int size) const;
    int GetImaStyle(int index) const;
    int Find(const LINEITEM& item, unsigned flags, int kind) const;
    int Insert(int index, const LINEITEM& item, bool allowDuplicate, unsigned flags, int kind);
    int Add(const LINEITEM& item, bool allowDuplicate, unsigned flags, int kind);
    void Replace(int index, const LINEITEM& item);
    void Remove(int index);
    int LTtoLS(int number) const;
    int LStoLT(int number) const;
    int LTFromName(const char16_t* name) const;
    void NameFromLT(int lineType, char16_t* buffer, int size) const;

protected:
    bool RegisterStyle(LINEITEM& item);

private:
    void CheckIndex(int index, int line) const;
};

}  // namespace plvc
