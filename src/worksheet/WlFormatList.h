// Lists of the engine's file-format codes of one kind: readable (0),
// writable (1), either (2), accepted from the clipboard (3), with a
// clipboard name of their own (4).
#pragma once

#include "worksheet/WksLib.h"

#include <memory>

namespace vtio {
class IoFilterList;
}

namespace wkslib2 {

class FormatCodeList {
public:
    FormatCodeList() = default;
    FormatCodeList(const FormatCodeList& other) { Assign(other.Codes(), other.m_count); }
    FormatCodeList& operator=(const FormatCodeList& other);

    void Build(int kind);
    void Assign(const int* codes, int n);
    void Clear();
    int Count() const { return m_count; }
    int At(int index) const;
    int IndexOf(int code) const;
    // The first code whose default extension is ext (no dot, any case); -3 when none, -1 on failure.
    int CodeForExtension(const shr::GString& ext) const;
    bool GetMaskString(shr::GString& text) const;
    bool GetSortedFilterString(shr::GString& text) const;
    bool GetDescriptionList(shr::GString& text) const;
    // The formats as file-dialog filters in list order, each with the
    // engine's filter id, so that FilterIDToWksFormat gives the code back.
    bool GetFilterList(vtio::IoFilterList& filters) const;
    // True while the codes fit in the list itself.
    bool IsInline() const { return !m_heap; }

private:
    const int* Codes() const { return m_heap ? m_heap.get() : m_inline; }
    int* Codes() { return m_heap ? m_heap.get() : m_inline; }
    // Storage for n codes; false (and an empty list) when it cannot be had.
    bool Reserve(int n);

    int m_count = 0;
    int m_inline[30] = {};
    std::unique_ptr<int[]> m_heap;
};

}  // namespace wkslib2
