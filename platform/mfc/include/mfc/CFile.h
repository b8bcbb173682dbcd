// Binary files: CFile over the file system, CMemFile over a growable buffer.
#pragma once

#include <mfc/Exceptions.h>

#include <cstdio>
#include <utility>
#include <vector>

// Gives binary reading, writing and seeking over a C stdio stream, and the same interface over
// bytes held in memory. Callers work through the virtual methods of the base, so code that takes a
// CFile can be handed a memory file without knowing it. The stream version depends on m_file,
// while the memory version keeps its own bytes and position in m_data and m_pos.
class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    // The share values are numbers in one field, not separate bits: shareDenyRead (0x30) equals
    // shareExclusive | shareDenyWrite (0x10 | 0x20). Compare them after masking with 0x70.
    // modeRead and shareCompat are zero, so a bit test can't detect them.
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
        osNoBuffer = 0x10000,
        osWriteThrough = 0x20000,
        osRandomAccess = 0x40000,
        osSequentialScan = 0x80000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens or throws CFileException.
    CFile(const char16_t* fileName, UINT openFlags);
    ~CFile() override;
    // The object holds a raw stream pointer, so a copy would leave two objects referring to one
    // stream.
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual BOOL Open(const char16_t* fileName, UINT openFlags, CFileException* error = nullptr);
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    // This goes through the virtual Seek, so derived classes get it, and SeekToEnd, by overriding
    // Seek alone.
    ULONGLONG SeekToBegin() { return Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG newLength);
    virtual void Flush();
    virtual void Close();
    virtual void Abort();
    virtual bool IsOpen() const { return m_file != nullptr; }

    CString GetFilePath() const { return m_strFileName; }
    CString GetFileName() const;
    CString GetFileTitle() const;

    static void Rename(const char16_t* oldName, const char16_t* newName);
    static void Remove(const char16_t* fileName);

protected:
    // Null means that no file is open, which is what IsOpen tests.
    std::FILE* m_file = nullptr;
    CString m_strFileName;
    bool m_openedForReading = false;  // read only: the length is the file system's
};

class CMemFile : public CFile {
    DECLARE_DYNAMIC(CMemFile)
public:
    explicit CMemFile(UINT growBytes = 1024) : m_nGrowBytes(growBytes) {}
    // Reads from (or writes into) a copy of the given bytes.
    CMemFile(const BYTE* buffer, UINT size, UINT growBytes = 0);
    // Takes the bytes over without copying them.
    explicit CMemFile(std::vector<BYTE>&& data, UINT growBytes = 0)
        : m_data(std::move(data)), m_nGrowBytes(growBytes), m_readOnly(growBytes == 0)
    {
    }

    // Always refuses and leaves the error object untouched, so a caller must look at the result
    // and not at the error's cause.
    BOOL Open(const char16_t*, UINT, CFileException* = nullptr) override { return FALSE; }
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override { return m_pos; }
    ULONGLONG GetLength() const override { return m_data.size(); }
    void SetLength(ULONGLONG newLength) override;
    void Flush() override {}
    void Close() override;
    void Abort() override { Close(); }
    // The base test of m_file says nothing about a memory buffer, so this answers true in every
    // state, even after Close.
    bool IsOpen() const override { return true; }

    void Attach(const BYTE* buffer, UINT size, UINT growBytes = 0);
    // Hands back the bytes written and empties the file.
    std::vector<BYTE> Detach();
    // A reference to the live buffer, not a snapshot, so it shows later changes to m_data.
    const std::vector<BYTE>& Data() const { return m_data; }

private:
    std::vector<BYTE> m_data;
    std::size_t m_pos = 0;
    UINT m_nGrowBytes = 1024;
    // The constructor that takes a vector over sets this when growBytes is 0: with the default the
    // file is read only, with 512 it is not.
    bool m_readOnly = false;
};
