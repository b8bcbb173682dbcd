/*
 * Registers the collection classes with the run-time type system and defines how they are stored
 * and loaded. Each Serialize handles both directions: it writes a count and then the elements, or
 * reads them back in the same order. Numeric arrays go through one shared template as a single
 * block of memory, while strings and objects go one by one through the archive's operators.
 */
#include <mfc/Collections.h>

// The classes declared serializable are those with a Serialize here; the pointer collections and
// CUIntArray get type information only.
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)

namespace {

// Every object reference takes at least its two-byte tag, every string at
// least its one-byte length.
template <typename Array>
void SerializeValues(CArchive& ar, Array& a)
{
    using T = std::remove_reference_t<decltype(a.vec()[0])>;
    if (ar.IsStoring()) {
        ar.WriteCount(a.vec().size());
        // The elements are written as they lie in memory, in the machine's own byte order. Three
        // WORDs make a block of 6 bytes.
        ar.Write(a.vec().data(), static_cast<UINT>(a.vec().size() * sizeof(T)));
        return;
    }
    ULONGLONG n = ar.ReadCount();
    // The count comes from the archive, so it is checked before it is used to size memory.
    ar.EnsureAvailable(n, sizeof(T));
    a.vec().resize(static_cast<std::size_t>(n));
    UINT bytes = static_cast<UINT>(n * sizeof(T));
    // A short read is an error, since the remaining elements would be left as zeros.
    if (ar.Read(a.vec().data(), bytes) != bytes) AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
}

}  // namespace

void CObList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<ULONGLONG>(GetCount()));
        for (POSITION pos = GetHeadPosition(); pos;) ar << GetNext(pos);
        return;
    }
    ULONGLONG n = ar.ReadCount();
    ar.EnsureAvailable(n, 2);
    // Loading appends, so a list that already holds elements keeps them in front of the loaded
    // ones.
    while (n--) {
        CObject* object = nullptr;
        ar >> object;
        AddTail(object);
    }
}

void CStringList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<ULONGLONG>(GetCount()));
        for (POSITION pos = GetHeadPosition(); pos;) ar << GetNext(pos);
        return;
    }
    ULONGLONG n = ar.ReadCount();
    ar.EnsureAvailable(n, 1);
    while (n--) {
        CString s;
        ar >> s;
        AddTail(s);
    }
}

void CObArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(m_data.size());
        for (CObject* o : m_data) ar << o;
        return;
    }
    ULONGLONG n = ar.ReadCount();
    ar.EnsureAvailable(n, 2);
    // Unlike the lists, loading replaces the old contents. Slots start as null, so if a read
    // throws midway the rest hold no stray pointers.
    m_data.assign(static_cast<std::size_t>(n), nullptr);
    for (auto& o : m_data) ar >> o;
}

void CStringArray::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(m_data.size());
        for (const CString& s : m_data) ar << s;
        return;
    }
    ULONGLONG n = ar.ReadCount();
    ar.EnsureAvailable(n, 1);
    m_data.assign(static_cast<std::size_t>(n), CString());
    for (auto& s : m_data) ar >> s;
}

void CByteArray::Serialize(CArchive& ar) { SerializeValues(ar, *this); }
void CWordArray::Serialize(CArchive& ar) { SerializeValues(ar, *this); }
void CDWordArray::Serialize(CArchive& ar) { SerializeValues(ar, *this); }
