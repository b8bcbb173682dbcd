// The class library's exceptions. They are thrown as pointers made with new
// (AfxThrow...) and the catcher calls Delete(), as the program expects.
#pragma once

#include <mfc/CObject.h>
#include <mfc/CString.h>

// Carries failures up to the catcher as one class tree, so a handler for CException* takes every
// kind and a narrower one picks out files or archives. The base supplies disposal and an empty
// default text, which derived classes override with their message. The archive and file classes
// add a cause code and a file name for handlers that need to tell cases apart.
class CException : public CObject {
    DECLARE_DYNAMIC(CException)
public:
    explicit CException(BOOL autoDelete = TRUE) : m_bAutoDelete(autoDelete) {}
    void Delete()
    {
        // The object must have come from new when the flag is set, and must not be touched after
        // this call. With the flag FALSE this does nothing, which suits objects whose lifetime is
        // managed elsewhere.
        if (m_bAutoDelete) delete this;
    }
    // Copies the message (cut to maxLen - 1 characters); false when there is none.
    virtual BOOL GetErrorMessage(char16_t* buffer, UINT maxLen, UINT* helpContext = nullptr) const;
    virtual CString GetErrorText() const { return CString(); }

protected:
    // The derived classes here pass no value to the base constructor, so they start with TRUE.
    BOOL m_bAutoDelete;
};

class CMemoryException : public CException {
    DECLARE_DYNAMIC(CMemoryException)
public:
    CString GetErrorText() const override { return u"Out of memory."; }
};

class CNotSupportedException : public CException {
    DECLARE_DYNAMIC(CNotSupportedException)
public:
    CString GetErrorText() const override { return u"An unsupported operation was attempted."; }
};

class CInvalidArgException : public CException {
    DECLARE_DYNAMIC(CInvalidArgException)
public:
    CString GetErrorText() const override { return u"Encountered an improper argument."; }
};

// Adds no text of its own, so GetErrorText returns the empty base string.
class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
};

// A window or another system resource could not be had.
class CResourceException : public CException {
    DECLARE_DYNAMIC(CResourceException)
public:
    CString GetErrorText() const override { return u"A required resource was unavailable."; }
};

class CArchiveException : public CException {
    DECLARE_DYNAMIC(CArchiveException)
public:
    // Values for m_cause. They have meaning only together with the class: endOfFile is 3 here but
    // 14 in CFileException.
    enum {
        none = 0,
        genericException = 1,
        generic = genericException,
        readOnly = 2,
        endOfFile = 3,
        writeOnly = 4,
        badIndex = 5,
        badClass = 6,
        badSchema = 7,
        bufferFull = 8,
    };
    explicit CArchiveException(int cause = none, const char16_t* fileName = nullptr)
        : m_cause(cause), m_strFileName(fileName) {}
    CString GetErrorText() const override;

    int m_cause;
    CString m_strFileName;
};

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
public:
    enum {
        none = 0,
        genericException = 1,
        generic = genericException,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };
    // The default osError of -1 stands for no system error code given, and a null fileName leaves
    // m_strFileName empty.
    explicit CFileException(int cause = none, LONG osError = -1, const char16_t* fileName = nullptr)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}
    CString GetErrorText() const override;
    static int OsErrorToException(LONG osError);

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

// [[noreturn]] tells the compiler that control does not come back, so a caller needs no return
// value or fallback after the call.
[[noreturn]] void AfxThrowArchiveException(int cause, const char16_t* fileName = nullptr);
[[noreturn]] void AfxThrowFileException(int cause, LONG osError = -1, const char16_t* fileName = nullptr);
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowInvalidArgException();
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowResourceException();
