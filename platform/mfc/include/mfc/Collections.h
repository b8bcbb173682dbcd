// The class library's lists and arrays, with the archive forms of the
// serializable ones: a count (CArchive::WriteCount) followed by the items.
#pragma once

#include <mfc/CArchive.h>

#include <cstdint>
#include <list>
#include <vector>

// Builds the list and array classes on std::list and std::vector. The two templates hold the
// elements and operations, and the concrete classes join one of them to CObject for run-time class
// information and, where declared, Serialize. Lists are walked with opaque POSITION values that
// are really node addresses, while arrays use checked indexes for element access. Containers of
// pointers hold only the pointers: removing an element or destroying the container does not delete
// the object behind it.
struct __POSITION {};
using POSITION = __POSITION*;

// A doubly linked list addressed by POSITIONs, which stay valid until their
// element is removed.
template <typename T>
class PlxList {
public:
    PlxList() = default;
    // Each node stores an iterator to itself, so copied nodes would still point into the source
    // list and their POSITIONs would lead there.
    PlxList(const PlxList&) = delete;
    PlxList& operator=(const PlxList&) = delete;

    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_items.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    bool IsEmpty() const { return m_items.empty(); }

    // The list must not be empty; test IsEmpty first. The same holds for GetTail, RemoveHead and
    // RemoveTail.
    T& GetHead() { return m_items.front().value; }
    const T& GetHead() const { return m_items.front().value; }
    T& GetTail() { return m_items.back().value; }
    const T& GetTail() const { return m_items.back().value; }
    // Null for an empty list, so a loop on `while (pos)` needs no separate test for emptiness.
    POSITION GetHeadPosition() const { return m_items.empty() ? nullptr : ToPos(m_items.begin()); }
    POSITION GetTailPosition() const { return m_items.empty() ? nullptr : ToPos(std::prev(m_items.end())); }

    // Returns the element at pos and moves pos on, to null after the last one. In a list A, B the
    // first call returns A and leaves pos at B; the second returns B and leaves null. Since pos
    // has already moved, a caller that saved the old value can remove that element and carry on.
    // pos must not be null on entry.
    T& GetNext(POSITION& pos)
    {
        auto it = FromPos(pos);
        auto next = std::next(it);
        pos = next == m_items.end() ? nullptr : ToPos(next);
        return it->value;
    }
    // The cast only reuses the other overload, which changes pos but not the list.
    const T& GetNext(POSITION& pos) const { return const_cast<PlxList*>(this)->GetNext(pos); }
    T& GetPrev(POSITION& pos)
    {
        auto it = FromPos(pos);
        pos = it == m_items.begin() ? nullptr : ToPos(std::prev(it));
        return it->value;
    }
    const T& GetPrev(POSITION& pos) const { return const_cast<PlxList*>(this)->GetPrev(pos); }
    T& GetAt(POSITION pos) { return FromPos(pos)->value; }
    const T& GetAt(POSITION pos) const { return FromPos(pos)->value; }
    void SetAt(POSITION pos, const T& v)
    {
        ++m_changes;
        FromPos(pos)->value = v;
    }

    POSITION AddHead(const T& v)
    {
        ++m_changes;
        // The node's own iterator exists only once the node is in the list, so self starts empty
        // and Fix fills it in before the POSITION is handed out.
        m_items.push_front(Node{v, {}});
        return Fix(m_items.begin());
    }
    POSITION AddTail(const T& v)
    {
        ++m_changes;
        m_items.push_back(Node{v, {}});
        return Fix(std::prev(m_items.end()));
    }
    POSITION InsertBefore(POSITION pos, const T& v)
    {
        // With no position to insert before, the element goes to the head; InsertAfter goes to the
        // tail instead.
        if (!pos) return AddHead(v);
        ++m_changes;
        return Fix(m_items.insert(FromPos(pos), Node{v, {}}));
    }
    POSITION InsertAfter(POSITION pos, const T& v)
    {
        if (!pos) return AddTail(v);
        ++m_changes;
        // std::list inserts before the given iterator, so the one after pos is passed. After the
        // last element that is end(), which appends.
        return Fix(m_items.insert(std::next(FromPos(pos)), Node{v, {}}));
    }
    T RemoveHead()
    {
        // The value is copied out first because pop_front destroys the node.
        T v = m_items.front().value;
        ++m_changes;
        m_items.pop_front();
        return v;
    }
    T RemoveTail()
    {
        T v = m_items.back().value;
        ++m_changes;
        m_items.pop_back();
        return v;
    }
    void RemoveAt(POSITION pos)
    {
        ++m_changes;
        // Ends this POSITION only; those of other elements stay good. When removing during a walk,
        // call GetNext before this.
        m_items.erase(FromPos(pos));
    }
    void RemoveAll()
    {
        ++m_changes;
        m_items.clear();
    }
    // Counts the changes of membership and order (adds, removals, SetAt),
    // for caches that must know when the list has changed under them.
    std::uint64_t GetChangeCount() const { return m_changes; }

    // Searches from the element after startAfter, so the last result can be passed back to find
    // duplicates: in 5, 7, 5, Find(5) gives the first, Find(5, first) the third, and one more call
    // null. For lists of pointers this compares addresses, not objects.
    POSITION Find(const T& v, POSITION startAfter = nullptr) const
    {
        auto it = startAfter ? std::next(FromPos(startAfter)) : m_items.begin();
        for (; it != m_items.end(); ++it)
            if (it->value == v) return ToPos(it);
        return nullptr;
    }
    // Walks from the head, so the cost grows with the index; an index out of range gives null.
    POSITION FindIndex(INT_PTR index) const
    {
        if (index < 0 || index >= GetCount()) return nullptr;
        auto it = m_items.begin();
        std::advance(it, index);
        return ToPos(it);
    }

private:
    struct Node {
        T value;
        // Leads from a node's address back to its iterator without a search. Each insertion must
        // go through Fix, or FromPos would return an empty iterator.
        typename std::list<Node>::iterator self;
    };
    using Iter = typename std::list<Node>::iterator;
    // A POSITION is the address of the node, which std::list keeps stable.
    static POSITION ToPos(typename std::list<Node>::const_iterator it)
    {
        return reinterpret_cast<POSITION>(const_cast<Node*>(&*it));
    }
    // Makes no check: pos must be non-null and name an element still in this list.
    Iter FromPos(POSITION pos) const { return reinterpret_cast<Node*>(pos)->self; }
    POSITION Fix(Iter it)
    {
        it->self = it;
        return ToPos(it);
    }
    std::list<Node> m_items;
    // RemoveAll raises this and does not reset it, so a cache can compare for inequality. Writes
    // through the references from GetAt, GetNext or GetHead are not counted; SetAt is.
    std::uint64_t m_changes = 0;
};

class CObList : public CObject, public PlxList<CObject*> {
    DECLARE_SERIAL(CObList)
public:
    void Serialize(CArchive& ar) override;
};

// A list of typed pointers (the base names the untyped list it stands for);
// the block size is only a growth hint.
template <typename BASE, typename TYPE>
class CTypedPtrList : public PlxList<TYPE> {
public:
    explicit CTypedPtrList(INT_PTR blockSize = 10) { (void)blockSize; }
};

class CPtrList : public CObject, public PlxList<void*> {
    DECLARE_DYNAMIC(CPtrList)
};

class CStringList : public CObject, public PlxList<CString> {
    DECLARE_SERIAL(CStringList)
public:
    void Serialize(CArchive& ar) override;
};

// A growable array with the class library's operations.
template <typename T>
class PlxArray {
public:
    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_data.empty(); }
    // The second argument is ignored. Added elements are value-initialized, so numbers become 0
    // and pointers null; a negative size empties the array.
    void SetSize(INT_PTR n, INT_PTR = -1) { m_data.resize(n < 0 ? 0 : static_cast<std::size_t>(n)); }
    // Throws std::out_of_range for an index outside the array; a negative one becomes a huge
    // size_t and is caught too. The array does not grow here.
    T& GetAt(INT_PTR i) { return m_data.at(static_cast<std::size_t>(i)); }
    const T& GetAt(INT_PTR i) const { return m_data.at(static_cast<std::size_t>(i)); }
    T& ElementAt(INT_PTR i) { return GetAt(i); }
    T& operator[](INT_PTR i) { return GetAt(i); }
    const T& operator[](INT_PTR i) const { return GetAt(i); }
    void SetAt(INT_PTR i, const T& v) { GetAt(i) = v; }
    // Grows just enough to hold i: with 2 elements, SetAtGrow(5, v) makes the size 6 and leaves 2
    // to 4 value-initialized.
    void SetAtGrow(INT_PTR i, const T& v)
    {
        if (i >= GetSize()) SetSize(i + 1);
        GetAt(i) = v;
    }
    INT_PTR Add(const T& v)
    {
        m_data.push_back(v);
        return GetSize() - 1;
    }
    void InsertAt(INT_PTR i, const T& v, INT_PTR count = 1)
    {
        // Fills the gap first when i lies past the end: with 2 elements, InsertAt(4, v) resizes to
        // 4 and then inserts, giving size 5 with v at index 4.
        if (i > GetSize()) SetSize(i);
        m_data.insert(m_data.begin() + i, static_cast<std::size_t>(count), v);
    }
    void RemoveAt(INT_PTR i, INT_PTR count = 1)
    {
        if (i < 0 || count <= 0 || i >= GetSize()) return;
        // Cuts the range at the end of the array: with 5 elements, RemoveAt(3, 10) gives last = 5
        // and removes elements 3 and 4.
        auto last = std::min<INT_PTR>(GetSize(), i + count);
        m_data.erase(m_data.begin() + i, m_data.begin() + last);
    }
    void RemoveAll() { m_data.clear(); }
    T* GetData() { return m_data.data(); }
    const T* GetData() const { return m_data.data(); }
    void Copy(const PlxArray& other) { m_data = other.m_data; }
    // Returns the index where the first appended element lands, which is the old size.
    INT_PTR Append(const PlxArray& other)
    {
        INT_PTR at = GetSize();
        m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
        return at;
    }
    std::vector<T>& vec() { return m_data; }
    const std::vector<T>& vec() const { return m_data; }

protected:
    std::vector<T> m_data;
};

class CObArray : public CObject, public PlxArray<CObject*> {
    DECLARE_SERIAL(CObArray)
public:
    void Serialize(CArchive& ar) override;
};

class CPtrArray : public CObject, public PlxArray<void*> {
    DECLARE_DYNAMIC(CPtrArray)
};

class CUIntArray : public CObject, public PlxArray<UINT> {
    DECLARE_DYNAMIC(CUIntArray)
};

class CStringArray : public CObject, public PlxArray<CString> {
    DECLARE_SERIAL(CStringArray)
public:
    void Serialize(CArchive& ar) override;
};

class CByteArray : public CObject, public PlxArray<BYTE> {
    DECLARE_SERIAL(CByteArray)
public:
    void Serialize(CArchive& ar) override;
};

class CWordArray : public CObject, public PlxArray<WORD> {
    DECLARE_SERIAL(CWordArray)
public:
    void Serialize(CArchive& ar) override;
};

class CDWordArray : public CObject, public PlxArray<DWORD> {
    DECLARE_SERIAL(CDWordArray)
public:
    void Serialize(CArchive& ar) override;
};

// The template array; its archive form stores the elements' bytes (as the
// class library's default SerializeElements does), so only plain values;
// arrays of other elements have no generic archive form.
template <typename TYPE, typename ARG_TYPE = const TYPE&>
class CArray : public CObject, public PlxArray<TYPE> {
public:
    void Serialize(CArchive& ar) override
    {
        // Decided at compile time, so the byte copying below is never used for elements that own
        // memory, such as strings.
        if constexpr (!std::is_trivially_copyable_v<TYPE>) {
            AfxThrowNotSupportedException();
        } else if (ar.IsStoring()) {
            ar.WriteCount(this->m_data.size());
            // Writes the elements as they lie in memory, padding included, so changing TYPE's
            // layout changes the stored form. Three 4-byte elements give a count of 3, then 12
            // bytes.
            ar.Write(this->m_data.data(), static_cast<UINT>(this->m_data.size() * sizeof(TYPE)));
        } else {
            ULONGLONG n = ar.ReadCount();
            // The count comes from the stream, so it is passed on with the element size before
            // resize allocates memory for it.
            ar.EnsureAvailable(n, sizeof(TYPE));
            this->m_data.resize(static_cast<std::size_t>(n));
            UINT bytes = static_cast<UINT>(n * sizeof(TYPE));
            // A short read throws after the resize, so the array then already has n elements and
            // should not be taken as loaded.
            if (ar.Read(this->m_data.data(), bytes) != bytes) AfxThrowArchiveException(CArchiveException::endOfFile);
        }
    }
};
