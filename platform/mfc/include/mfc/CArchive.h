// The class library's binary archive: little-endian values, the string
// forms with their length escapes, and the persistent-object protocol with
// class tags and back references.
//
// Reading treats its input as untrusted: every count and length is checked
// against the bytes that remain before anything is allocated, references to
// classes and objects are checked by kind and index, and nesting is bounded,
// so that a bad archive ends in a CArchiveException.
#pragma once

#include <mfc/CFile.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class CDocument;

class CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };

    // Tags of the object protocol.
    static constexpr WORD wNullTag = 0;
    static constexpr WORD wNewClassTag = 0xFFFF;
    static constexpr WORD wClassTag = 0x8000;
    static constexpr WORD wBigObjectTag = 0x7FFF;
    static constexpr DWORD dwBigClassTag = 0x80000000u;
    static constexpr DWORD nMaxMapCount = 0x3FFFFFFEu;
    // How deep objects may nest while loading.
    static constexpr int kMaxLoadDepth = 1000;

    CArchive(CFile* file, UINT mode, int bufferSize = 4096, void* buffer = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    bool IsLoading() const { return (m_nMode & load) != 0; }
    bool IsStoring() const { return (m_nMode & load) == 0; }
    bool IsByteSwapping() const { return false; }
    bool IsBufferEmpty() const { return m_bufPos >= m_bufEnd; }
    CFile* GetFile() const { return m_pFile; }

    // The schema of the object being loaded; reading it resets it to (UINT)-1.
    UINT GetObjectSchema();
    void SetObjectSchema(UINT schema) { m_nObjectSchema = schema; }

    // Raw bytes. Read returns how many it could read.
    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    void Flush();
    void Close();
    void Abort();

    // Bytes that remain to be read (loading only).
    ULONGLONG GetRemaining() const;
    // Throws endOfFile unless count items of itemSize bytes can still be read.
    void EnsureAvailable(ULONGLONG count, ULONGLONG itemSize = 1) const;

    // Text lines of UTF-16 characters ending in "\r\n" (WriteString writes no line end).
    void WriteString(const char16_t* text);
    BOOL ReadString(CString& line);

    // --- the object protocol
    CObject* ReadObject(const CRuntimeClass* requested);
    void WriteObject(const CObject* object);
    CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, UINT* schema = nullptr, DWORD* objectTag = nullptr);
    void WriteClass(const CRuntimeClass* cls);
    void SerializeClass(const CRuntimeClass* cls);
    void MapObject(const CObject* object);
    // Loading: with a list set, a class that the archive names and that is
    // not in the list is refused (badClass) before any object of it is
    // made, so a file from anywhere builds only the classes its reader expects.
    void SetAllowedClasses(std::vector<const CRuntimeClass*> classes) { m_allowedClasses = std::move(classes); }

    // Counts: WORD, escaping to DWORD and ULONGLONG.
    void WriteCount(ULONGLONG count);
    ULONGLONG ReadCount();

    // --- values
    CArchive& operator<<(bool v);
    CArchive& operator<<(char v) { return WriteValue(static_cast<BYTE>(v)); }
    CArchive& operator<<(signed char v) { return WriteValue(static_cast<BYTE>(v)); }
    CArchive& operator<<(unsigned char v) { return WriteValue(v); }
    CArchive& operator<<(short v) { return WriteValue(v); }
    CArchive& operator<<(unsigned short v) { return WriteValue(v); }
    CArchive& operator<<(char16_t v) { return WriteValue(static_cast<WORD>(v)); }
    CArchive& operator<<(int v) { return WriteValue(v); }
    CArchive& operator<<(unsigned int v) { return WriteValue(v); }
    CArchive& operator<<(long v) { return WriteValue(static_cast<std::int64_t>(v)); }
    CArchive& operator<<(unsigned long v) { return WriteValue(static_cast<std::uint64_t>(v)); }
    CArchive& operator<<(long long v) { return WriteValue(v); }
    CArchive& operator<<(unsigned long long v) { return WriteValue(v); }
    CArchive& operator<<(float v) { return WriteValue(v); }
    CArchive& operator<<(double v) { return WriteValue(v); }
    CArchive& operator<<(const CString& s);
    CArchive& operator<<(const char16_t* s) { return *this << CString(s); }
    CArchive& operator<<(const CObject* object)
    {
        WriteObject(object);
        return *this;
    }

    CArchive& operator>>(bool& v);
    CArchive& operator>>(char& v) { return ReadValue(v); }
    CArchive& operator>>(signed char& v) { return ReadValue(v); }
    CArchive& operator>>(unsigned char& v) { return ReadValue(v); }
    CArchive& operator>>(short& v) { return ReadValue(v); }
    CArchive& operator>>(unsigned short& v) { return ReadValue(v); }
    CArchive& operator>>(char16_t& v) { return ReadValue(v); }
    CArchive& operator>>(int& v) { return ReadValue(v); }
    CArchive& operator>>(unsigned int& v) { return ReadValue(v); }
    CArchive& operator>>(long& v) { return ReadValue(v); }
    CArchive& operator>>(unsigned long& v) { return ReadValue(v); }
    CArchive& operator>>(long long& v) { return ReadValue(v); }
    CArchive& operator>>(unsigned long long& v) { return ReadValue(v); }
    CArchive& operator>>(float& v) { return ReadValue(v); }
    CArchive& operator>>(double& v) { return ReadValue(v); }
    CArchive& operator>>(CString& s);
    CArchive& operator>>(CObject*& object)
    {
        object = ReadObject(nullptr);
        return *this;
    }
    CArchive& operator>>(const CObject*& object)
    {
        object = ReadObject(nullptr);
        return *this;
    }

    // The length prefix of a string; `unicode` marks UTF-16 text.
    void WriteStringLength(ULONGLONG length, bool unicode);
    ULONGLONG ReadStringLength(int& charSize);
    // The same prefix in memory: with `unicode` the tag FF FE FF first, then
    // the length in a byte, or escaped to 16, 32 or 64 bits. PutStringMark
    // writes it (at most kLongestStringMark bytes) and gives its size;
    // TakeStringMark reads one that lies whole in the `held` bytes at `at`
    // and gives its size, or 0 when it does not lie whole there.
    static constexpr std::size_t kLongestStringMark = 18;
    static std::size_t PutStringMark(ULONGLONG length, bool unicode, BYTE* out);
    static std::size_t TakeStringMark(const BYTE* at, std::size_t held, ULONGLONG& length, int& charSize);
    // A string in its stored form, read as operator>> reads it and added to
    // the end of `text`; on a bad archive `text` keeps what it held.
    void ReadStringAppend(std::u16string& text);
    // A string written as operator<< writes a CString of the same text.
    void WriteString16(std::u16string_view text);
    // Loading, for a reader that takes many stored values from the buffer
    // in place: the bytes buffered from the read position, after reading
    // more when fewer than `wanted` (at most the buffer's size) are held;
    // fewer only at the end of the file. Skip(n) then moves past n of them.
    std::pair<const BYTE*, std::size_t> Buffered(std::size_t wanted)
    {
        if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
        if (m_bufEnd - m_bufPos < std::min(wanted, m_bufSize)) Refill();
        return {m_buf.get() + m_bufPos, m_bufEnd - m_bufPos};
    }
    void Skip(std::size_t n) { m_bufPos += std::min(n, m_bufEnd - m_bufPos); }
    // Loading from a file that nothing else reads or moves while the
    // archive reads it: from now on a thread of the archive's own reads the
    // next part of the file while the bytes held are taken. Flush (which
    // gives the unread bytes back to the file) and Close end it. A file
    // that cannot tell its length and place is read as before.
    void ReadAhead();

    CDocument* m_pDocument = nullptr;
    CString m_strFileName;
    BOOL m_bForceFlat = TRUE;

private:
    std::vector<const CRuntimeClass*> m_allowedClasses;

    template <typename T>
    CArchive& WriteValue(T v)
    {
        if (!IsStoring()) AfxThrowArchiveException(CArchiveException::readOnly, m_strFileName);
        if (m_bufSize - m_bufPos >= sizeof v) {
            // the common case: room in the buffer
            std::memcpy(m_buf.get() + m_bufPos, &v, sizeof v);
            m_bufPos += sizeof v;
            return *this;
        }
        Write(&v, sizeof v);
        return *this;
    }
    template <typename T>
    CArchive& ReadValue(T& v)
    {
        if (!IsLoading()) AfxThrowArchiveException(CArchiveException::writeOnly, m_strFileName);
        T tmp;
        if (m_bufEnd - m_bufPos >= sizeof tmp) {
            // the common case: the value lies wholly in the buffer
            std::memcpy(&tmp, m_buf.get() + m_bufPos, sizeof tmp);
            m_bufPos += sizeof tmp;
        } else if (Read(&tmp, sizeof tmp) != sizeof tmp) {
            AfxThrowArchiveException(CArchiveException::endOfFile, m_strFileName);
        }
        v = tmp;
        return *this;
    }
    void FillBuffer();
    // Keeps the unread bytes at the buffer's start and reads to its end.
    void Refill();
    void FlushBuffer();
    // Reading ahead: the part read on the thread becomes the buffer, after
    // the unread bytes. Dropping m_ahead ends the thread.
    struct Ahead;
    void TakeAhead();

    struct LoadEntry {
        enum class Kind { Null, Class, Object } kind;
        void* ptr;
        UINT schema;
    };

    CFile* m_pFile;
    UINT m_nMode;
    // Not zeroed when made: only bytes read into it or written to it are
    // ever looked at.
    std::unique_ptr<BYTE[]> m_buf;
    std::size_t m_bufPos = 0;
    std::size_t m_bufEnd = 0;
    std::size_t m_bufSize;
    // The length of the file being read, asked once: it does not change
    // while an archive reads it.
    mutable ULONGLONG m_loadLength = ~0ULL;
    UINT m_nObjectSchema = static_cast<UINT>(-1);
    int m_depth = 0;
    // Load-array slots of the objects whose records are being read now.
    std::vector<std::size_t> m_loadingSlots;
    bool m_closed = false;
    std::unique_ptr<Ahead> m_ahead;
    // While reading ahead: the place in the file after the bytes delivered
    // to the buffer.
    ULONGLONG m_fileAt = 0;

    // storing: pointers of written classes and objects to their indices
    std::unordered_map<const void*, DWORD> m_storeMap;
    DWORD m_nMapCount = 1;
    // loading: index 0 is the null object
    std::vector<LoadEntry> m_loadArray;
};

static_assert(sizeof(char16_t) == 2);
