/*
 * Implements file access over a C stdio stream, plus an in-memory variant that keeps its bytes in
 * a vector. Open turns the flag bits into an fopen mode, and the other stream methods work on the
 * resulting m_file, which is null whenever nothing is open. Failures are mostly raised as file
 * exceptions whose cause is derived from errno; Open instead fills in the caller's exception
 * object and returns FALSE. The memory variant replaces the stream with m_data and a position,
 * m_pos, that may lie beyond the end of the data.
 */
#include <mfc/CFile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CFile, CObject)
IMPLEMENT_DYNAMIC(CMemFile, CFile)

namespace {

// A null name becomes an empty path, so the filesystem call reports the error instead of a null
// pointer being read.
std::filesystem::path ToPath(const char16_t* name) { return std::filesystem::path(mfc::ToUtf8(name ? name : u"")); }

int CauseFromErrno(int err) { return CFileException::OsErrorToException(err); }

}  // namespace

CFile::CFile(const char16_t* fileName, UINT openFlags)
{
    CFileException error;
    if (!Open(fileName, openFlags, &error)) AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile()
{
    // The result of this last flush is dropped. Call Close first when a failed final write has to
    // be noticed.
    if (m_file) std::fclose(m_file);
}

BOOL CFile::Open(const char16_t* fileName, UINT openFlags, CFileException* error)
{
    // Reopening closes the earlier file first, and that Close can throw.
    if (m_file) Close();
    m_strFileName = fileName ? fileName : u"";
    std::string path = mfc::ToUtf8(m_strFileName.str());
    const char* mode = "rb";
    UINT access = openFlags & 3;
    if (openFlags & modeCreate) {
        if (openFlags & modeNoTruncate) {
            // open existing or create, keep the contents
            std::FILE* probe = std::fopen(path.c_str(), "ab");
            if (probe) std::fclose(probe);
            // Neither mode creates a missing file, which is why the append-mode probe runs first.
            // A failed probe is not reported here; the fopen below decides the outcome.
            mode = access == modeRead ? "rb" : "r+b";
        } else {
            mode = access == modeRead ? "w+b" : (access == modeWrite ? "wb" : "w+b");
        }
    } else {
        // Write access also uses r+b, because wb would empty an existing file.
        mode = access == modeRead ? "rb" : "r+b";
    }
    m_file = std::fopen(path.c_str(), mode);
    m_openedForReading = std::strcmp(mode, "rb") == 0;
    if (!m_file) {
        // errno is saved at once, since the assignments below may run library code that changes
        // it.
        int err = errno;
        if (error) {
            error->m_cause = CauseFromErrno(err);
            error->m_lOsError = err;
            error->m_strFileName = m_strFileName;
        }
        return FALSE;
    }
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count)
{
    if (!m_file) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    if (count == 0) return 0;
    std::size_t n = std::fread(buffer, 1, count, m_file);
    // A short count alone just means the end of the file; only the stream's error flag turns it
    // into an exception.
    if (n < count && std::ferror(m_file)) AfxThrowFileException(CFileException::hardIO, errno, m_strFileName);
    return static_cast<UINT>(n);
}

void CFile::Write(const void* buffer, UINT count)
{
    if (!m_file) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    if (count == 0) return;
    if (std::fwrite(buffer, 1, count, m_file) != count) AfxThrowFileException(CauseFromErrno(errno), errno, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from)
{
    if (!m_file) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    // Values other than begin and current count from the end.
    int whence = from == begin ? SEEK_SET : (from == current ? SEEK_CUR : SEEK_END);
    if (fseeko(m_file, offset, whence) != 0) AfxThrowFileException(CFileException::badSeek, errno, m_strFileName);
    return GetPosition();
}

ULONGLONG CFile::GetPosition() const
{
    // Zero is also the answer for a closed file or a failed ftello, so it does not prove that the
    // file is at its start.
    if (!m_file) return 0;
    off_t p = ftello(m_file);
    return p < 0 ? 0 : static_cast<ULONGLONG>(p);
}

ULONGLONG CFile::GetLength() const
{
    if (!m_file) return 0;
    if (m_openedForReading) {
        // nothing of ours is buffered for writing, and seeking would drop the read buffer
        struct stat st {};
        if (::fstat(fileno(m_file), &st) == 0) return static_cast<ULONGLONG>(st.st_size);
    }
    // Seeking to the end writes out pending data first, so the length includes bytes still
    // buffered. The old position is then restored.
    off_t here = ftello(m_file);
    fseeko(m_file, 0, SEEK_END);
    off_t len = ftello(m_file);
    fseeko(m_file, here, SEEK_SET);
    return len < 0 ? 0 : static_cast<ULONGLONG>(len);
}

void CFile::SetLength(ULONGLONG newLength)
{
    if (!m_file) AfxThrowFileException(CFileException::invalidFile, -1, m_strFileName);
    // ftruncate works on the descriptor beneath the stream. Bytes still in the buffer would
    // otherwise be written after the cut and could lengthen the file again.
    std::fflush(m_file);
    if (ftruncate(fileno(m_file), static_cast<off_t>(newLength)) != 0)
        AfxThrowFileException(CauseFromErrno(errno), errno, m_strFileName);
}

void CFile::Flush()
{
    if (!m_file) return;
    // fflush hands the data to the system and fsync asks for it to reach the device, so the order
    // matters.
    if (std::fflush(m_file) != 0 || fsync(fileno(m_file)) != 0)
        AfxThrowFileException(CauseFromErrno(errno), errno, m_strFileName);
}

void CFile::Close()
{
    if (!m_file) return;
    int rc = std::fclose(m_file);
    // fclose gives up the stream even when it fails. The pointer is cleared before the throw so
    // that the destructor cannot close it twice.
    m_file = nullptr;
    if (rc != 0) AfxThrowFileException(CauseFromErrno(errno), errno, m_strFileName);
}

void CFile::Abort()
{
    // Unlike Close, this ignores a failed flush and does not throw.
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
}

CString CFile::GetFileName() const
{
    // ReverseFind gives -1 when there is no separator, so slash + 1 is then 0 and the whole name
    // is returned.
    int slash = std::max(m_strFileName.ReverseFind(u'/'), m_strFileName.ReverseFind(u'\\'));
    return m_strFileName.Mid(slash + 1);
}

CString CFile::GetFileTitle() const
{
    CString name = GetFileName();
    int dot = name.ReverseFind(u'.');
    // A dot in first place does not start an extension: ".profile" stays whole, while "a.tar.gz"
    // gives "a.tar".
    return dot > 0 ? name.Left(dot) : name;
}

void CFile::Rename(const char16_t* oldName, const char16_t* newName)
{
    std::error_code ec;
    // The error_code overload keeps filesystem exceptions out, so callers see only the file
    // exception thrown below.
    std::filesystem::rename(ToPath(oldName), ToPath(newName), ec);
    if (ec) AfxThrowFileException(CauseFromErrno(ec.value()), ec.value(), oldName);
}

void CFile::Remove(const char16_t* fileName)
{
    std::error_code ec;
    // remove returns false without an error code when the file did not exist, hence the separate
    // fileNotFound case.
    if (!std::filesystem::remove(ToPath(fileName), ec))
        AfxThrowFileException(ec ? CauseFromErrno(ec.value()) : CFileException::fileNotFound, ec.value(), fileName);
}

// --- CMemFile

CMemFile::CMemFile(const BYTE* buffer, UINT size, UINT growBytes) { Attach(buffer, size, growBytes); }

void CMemFile::Attach(const BYTE* buffer, UINT size, UINT growBytes)
{
    // The bytes are copied, so later writes do not reach the caller's buffer. A growBytes of zero
    // fixes the size for Write.
    m_data.assign(buffer, buffer + size);
    m_pos = 0;
    m_nGrowBytes = growBytes;
    m_readOnly = growBytes == 0;
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    if (m_pos >= m_data.size()) return 0;
    std::size_t n = std::min<std::size_t>(count, m_data.size() - m_pos);
    std::memcpy(buffer, m_data.data() + m_pos, n);
    m_pos += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count)
{
    if (count == 0) return;
    // A fixed-size file still accepts writes within its size. With 10 bytes and m_pos 8, writing 2
    // succeeds, but writing 4 throws before anything is changed.
    if (m_readOnly && m_pos + count > m_data.size()) AfxThrowFileException(CFileException::diskFull);
    // After a seek past the end, the resize also fills the gap with zero bytes.
    if (m_pos + count > m_data.size()) m_data.resize(m_pos + count);
    std::memcpy(m_data.data() + m_pos, buffer, count);
    m_pos += count;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from)
{
    LONGLONG base = from == begin ? 0 : (from == current ? static_cast<LONGLONG>(m_pos) : static_cast<LONGLONG>(m_data.size()));
    LONGLONG target = base + offset;
    if (target < 0) AfxThrowFileException(CFileException::badSeek);
    // Positions past the end are allowed; Read then returns 0.
    m_pos = static_cast<std::size_t>(target);
    return m_pos;
}

void CMemFile::SetLength(ULONGLONG newLength)
{
    m_data.resize(static_cast<std::size_t>(newLength));
    if (m_pos > m_data.size()) m_pos = m_data.size();
}

void CMemFile::Close()
{
    // The contents are gone after this, so call Detach beforehand to keep them.
    m_data.clear();
    m_pos = 0;
}

std::vector<BYTE> CMemFile::Detach()
{
    std::vector<BYTE> out;
    // The swap hands the bytes over without copying and leaves this file empty.
    out.swap(m_data);
    m_pos = 0;
    return out;
}
