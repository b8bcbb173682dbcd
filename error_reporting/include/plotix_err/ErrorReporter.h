// The process-wide error reporter, the warning exception, the error sink
// handed to outside libraries, the reporting step of catch-all handlers,
// and the checks that stay in release builds (Passert).
#pragma once

#include <commonlib/Exception.h>
#include <commonlib/IError.h>
#include <mfc/Exceptions.h>
#include <plotix_err/Messages.h>

#include <atomic>
#include <exception>

class CWnd;

namespace plotix_err {

// The warning exception: the module is always the product name.
class PlotixWarning : public shr::Exception {
public:
    PlotixWarning(const shr::GString& file, int line, const shr::GString& message);
};

class CErrorReporter {
public:
    // The box of a report; only errors (0) take part in repeat suppression.
    enum Style : int {
        STYLE_ERROR = 0,        // OK
        STYLE_WARNING = 1,      // OK
        STYLE_OKCANCEL = 2,     // OK and Cancel
        STYLE_YESNO = 3,        // Yes and No
        STYLE_YESNOCANCEL = 4,  // Yes, No and Cancel
    };
    enum : unsigned {
        FLAG_SHOW_BOXES = 0x10,
        FLAG_BEEP = 0x80,
        FLAG_SHOW_SOURCE = 0x100,
    };
    // The window message that asks the main window to show the suppressed run.
    static constexpr int FLUSH_ERROR_MESSAGE = 0x8400;

    static CErrorReporter& Instance();

    unsigned GetFlags() const { return m_flags; }
    void SetFlags(unsigned flags) { m_flags = flags; }
    void SetFlag(unsigned bits) { m_flags |= bits; }
    void ClearFlag(unsigned bits) { m_flags &= ~bits; }

    // Null module, file or caption take their defaults.
    int WarnMsg(int style, const CString& message, const char16_t* module, const char16_t* file, int line,
                const char16_t* caption = nullptr);
    bool ErrorMsg(const CString& message, const char16_t* module, const char16_t* file, int line,
                  const char16_t* caption = nullptr, bool flag = false);
    bool DlgErrorMsg(CWnd* dialog, int controlId, const CString& message, const char16_t* module, const char16_t* file,
                     int line, const char16_t* caption = nullptr);
    bool ExceptionMsg(const shr::Exception& e, const char16_t* caption = nullptr);
    bool ExceptionMsg(CException* e, bool deleteIt, const char16_t* module, const char16_t* file, int line,
                      const char16_t* caption = nullptr);
    bool ExceptionMsg(const std::exception& e, const char16_t* module, const char16_t* file, int line,
                      const char16_t* caption = nullptr);

    // Raises an internal error through commonlib; the message and module reach the log only.
    [[noreturn]] void Throw(const CString& message, const char16_t* module, const char16_t* file, int line) const;
    // Raises a PlotixWarning.
    [[noreturn]] void ThrowWarn(const CString& message, const char16_t* module, const char16_t* file, int line) const;

    // Shows the run of suppressed errors once more, with a note of how many were suppressed.
    void FlushRepeatedMessages();
    // Lets the last error show again at once.
    void AllowRepeatedMessages();

    CErrorReporter(const CErrorReporter&) = delete;
    CErrorReporter& operator=(const CErrorReporter&) = delete;

private:
    CErrorReporter();
    ~CErrorReporter();

    int DoMessage(int style, unsigned flags, const CString& message, const char16_t* module, const char16_t* file,
                  int line, const char16_t* caption);
    int DoMessageWorker(int style, unsigned flags, const CString& message, const CString& module, const CString& file,
                        int line, const CString& caption);
    bool IsRepeatingMessage(const CString& message, const CString& module, const CString& file, int line,
                            const CString& caption);
    void HandleInternalError(const shr::InternalErrorException& e);

    std::atomic<unsigned> m_flags{0x90};
    unsigned m_repeatCount = 0;
    CString m_lastMessage;
    CString m_lastModule;
    CString m_lastFile;
    int m_lastLine = 0;
    CString m_lastCaption;
};

// The error sink that the program hands to outside libraries.
class PlotixError : public shr::IError {
public:
    int Warning(WarnStyle style, const shr::GString& caption, const shr::GString& message) override;
    int ErrorMsg(const shr::GString& caption, const shr::GString& message, const shr::GString& module,
                 const shr::GString& file, int line) override;
    int ErrorMsg(const shr::GString& caption, const shr::GString& message) override;
};

// Called inside a catch-all handler with the handler's own source and
// line: rethrows the exception in hand and reports it by its type.
// Class-library exceptions (CException*) are reported only when
// `handleClassLibraryExceptions` is true; otherwise they pass on.
void HandleException(const char16_t* file, int line, bool handleClassLibraryExceptions);

// The name of a source file as reports give it: its folder and its name
// without extension ("objects/DrawPostObj").
CString SourceName(const char* path);

}  // namespace plotix_err

// Saves the error reporter's flags, clears and sets the given bits, and
// writes the saved flags back when it goes.
class ScopedErrorReporterFlags {
public:
    ScopedErrorReporterFlags(unsigned clear, unsigned set)
    {
        auto& reporter = plotix_err::CErrorReporter::Instance();
        m_saved = reporter.GetFlags();
        reporter.ClearFlag(clear);
        reporter.SetFlag(set);
    }
    ~ScopedErrorReporterFlags() { plotix_err::CErrorReporter::Instance().SetFlags(m_saved); }
    ScopedErrorReporterFlags(const ScopedErrorReporterFlags&) = delete;
    ScopedErrorReporterFlags& operator=(const ScopedErrorReporterFlags&) = delete;

private:
    unsigned m_saved;
};

#define PLOTIX_WIDEN_(x) u##x
#define PLOTIX_WIDEN(x) PLOTIX_WIDEN_(x)

// A check that stays in release builds: a failure raises the internal error
// "Passert failed: " followed by the expression, at this source and line.
#define Passert(expr)                                                                                       \
    do {                                                                                                    \
        if (!(expr))                                                                                        \
            ::plotix_err::CErrorReporter::Instance().Throw(CString(u"Passert failed: " PLOTIX_WIDEN(#expr)), \
                                                           nullptr, ::plotix_err::SourceName(__FILE__),     \
                                                           __LINE__);                                       \
    } while (0)
