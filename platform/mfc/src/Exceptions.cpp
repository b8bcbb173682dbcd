/*
 * Turns failures into exception objects and those objects into readable messages. The throw
 * helpers create the objects, system error numbers are mapped to file causes, and GetErrorMessage
 * copies the text chosen by GetErrorText into a caller's buffer. The cause picks the wording, and
 * for some file errors the original system error refines it.
 */
#include <mfc/Exceptions.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)

BOOL CException::GetErrorMessage(char16_t* buffer, UINT maxLen, UINT* helpContext) const
{
    // The help context is cleared before any early return, so the caller never reads an unset
    // value.
    if (helpContext) *helpContext = 0;
    CString text = GetErrorText();
    if (!buffer || maxLen == 0) return FALSE;
    // One place is kept for the terminator. The earlier test for a zero maxLen matters because
    // maxLen - 1 would wrap to a huge number.
    std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()), maxLen - 1);
    std::copy_n(text.GetString(), n, buffer);
    buffer[n] = u'\0';
    // A message cut to fit still returns TRUE; FALSE means there was no buffer or no text.
    return text.IsEmpty() ? FALSE : TRUE;
}

CString CArchiveException::GetErrorText() const
{
    CString name = m_strFileName.IsEmpty() ? CString(u"an unnamed file") : m_strFileName;
    CString text;
    switch (m_cause) {
    case none: text = u"No error occurred."; break;
    case readOnly: text.Format(u"Tried to write to an archive opened for loading: %s.", name); break;
    case endOfFile: text.Format(u"Unexpected file format: %s ended too early.", name); break;
    case writeOnly: text.Format(u"Tried to read from an archive opened for storing: %s.", name); break;
    case badIndex: text.Format(u"Unexpected file format: %s holds a bad object reference.", name); break;
    case badClass: text.Format(u"Unexpected object in %s.", name); break;
    case badSchema: text.Format(u"%s holds an object of a version that cannot be read.", name); break;
    case bufferFull: text = u"Archive buffer full."; break;
    // Causes without a case of their own still get a general message, so the text is never empty.
    default: text.Format(u"Error reading or writing %s.", name); break;
    }
    return text;
}

CString CFileException::GetErrorText() const
{
    CString name = m_strFileName.IsEmpty() ? CString(u"an unnamed file") : m_strFileName;
    CString text;
    switch (m_cause) {
    case none: text = u"No error occurred."; break;
    case fileNotFound: text.Format(u"%s was not found.", name); break;
    case badPath: text.Format(u"%s contains an invalid path.", name); break;
    case tooManyOpenFiles: text.Format(u"%s could not be opened because there are too many open files.", name); break;
    case accessDenied: text.Format(u"Access to %s was denied.", name); break;
    case invalidFile: text.Format(u"An invalid file handle was associated with %s.", name); break;
    case badSeek: text.Format(u"A seek error occurred in %s.", name); break;
    case hardIO: text.Format(u"A hardware I/O error was reported while accessing %s.", name); break;
    case diskFull:
        // A file-size limit or a quota is not a full disk: the system's reason.
        if (m_lOsError == EFBIG || m_lOsError == EDQUOT)
            text.Format(u"%s could not be written: %s.", name,
                        CString::FromUtf8(std::strerror(static_cast<int>(m_lOsError))));
        else
            text.Format(u"There was not enough space on the disk for %s.", name);
        break;
    case endOfFile: text.Format(u"An attempt was made to access %s beyond its end.", name); break;
    default: text.Format(u"An unexpected error occurred while accessing %s.", name); break;
    }
    return text;
}

// Several system errors share one cause, so the mapping cannot be reversed. Keep the original
// number in m_lOsError as well: GetErrorText needs it to tell a quota or size limit from a full
// disk, which all arrive as diskFull.
int CFileException::OsErrorToException(LONG osError)
{
    switch (osError) {
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return accessDenied;
    case ENOSPC:
    case EDQUOT:  // a quota
    case EFBIG:   // a file-size limit
        return diskFull;
    case EIO: return hardIO;
    // Unlisted errors are not lost, as the caller can still pass the number along with this
    // general cause.
    default: return genericException;
    }
}

// These helpers throw pointers to heap objects, so handlers must catch a pointer such as
// CFileException*; catching by reference does not match. A handler for CException* also receives
// the derived kinds.
void AfxThrowArchiveException(int cause, const char16_t* fileName) { throw new CArchiveException(cause, fileName); }
void AfxThrowFileException(int cause, LONG osError, const char16_t* fileName)
{
    throw new CFileException(cause, osError, fileName);
}
void AfxThrowMemoryException() { throw new CMemoryException; }
void AfxThrowResourceException() { throw new CResourceException; }
void AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AfxThrowInvalidArgException() { throw new CInvalidArgException; }
void AfxThrowUserException() { throw new CUserException; }
