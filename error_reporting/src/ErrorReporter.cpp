/*
 * Turns errors, warnings and caught exceptions into a log line and, when the flags allow, a
 * message box. Reports pass through ErrorMsg or WarnMsg, which log first and then call DoMessage;
 * that fills in missing values, holds back repeated errors and hands the rest to DoMessageWorker,
 * which lets one box be open at a time. Creating the reporter also registers it for internal
 * errors, which are reported, passed to CrashSimulate and ended with an AbortException.
 * HandleException is called from a catch block and sends the current exception down the same path
 * by type.
 */
#include <plotix_err/ErrorReporter.h>

#include <commonlib/Logger.h>
#include <mfcwnd/Dialog.h>
#include <plotix_err/CrashHandler.h>
#include <plotix_err/Presenter.h>
#include <winapi/debugapi.h>
#include <winapi/winuser.h>


#include <new>
#include <string_view>

namespace plotix_err {
namespace {

constexpr const char16_t* kProduct = u"Plotix";
constexpr UINT kBoxBase = MB_TASKMODAL | MB_ICONEXCLAMATION;

// Process-wide marks: a box of the reporter is open; the internal-error
// handler is reporting.
std::atomic<bool> g_boxOpen{false};
std::atomic<bool> g_handlerRunning{false};

// Sets a mark for the life of a scope.
class MarkGuard {
public:
    // The destructor clears the mark whatever its earlier value, so guards on one mark must not
    // nest: the inner one would clear it while the outer scope still runs. HandleInternalError
    // therefore tests the mark before it creates a guard.
    explicit MarkGuard(std::atomic<bool>& mark) : m_mark(mark) { m_mark = true; }
    ~MarkGuard() { m_mark = false; }
    MarkGuard(const MarkGuard&) = delete;
    MarkGuard& operator=(const MarkGuard&) = delete;

private:
    std::atomic<bool>& m_mark;
};

// Source name of this file for reports that come without a location of their own.
CString OwnSource() { return SourceName(__FILE__); }

// One log line of a report, from the values as the caller passed them.
CString ReportLine(const char16_t* caption, const CString& message, const char16_t* module, const char16_t* file,
                   int line)
{
    // Missing values stay visible in the log: a null caption is written as "nullptr" and a null
    // file as "(nullptr)", whereas the box shows a default caption and "unknown".
    return CString(mfc::Format(u"caption: %s, msg: %s, module: %s, file: %s, line: %d", caption ? caption : u"nullptr",
                               message.IsEmpty() ? CString(u"empty") : message, module ? module : kProduct,
                               file ? file : u"(nullptr)", line));
}

CString DefaultCaption(int style) { return CString(kProduct) + (style == 0 ? u" Error" : u" Warning"); }

UINT BoxStyle(int style)
{
    // Error and plain warning styles have no case of their own and fall to the default, a box with
    // a single OK button.
    switch (style) {
    case CErrorReporter::STYLE_OKCANCEL: return kBoxBase | MB_OKCANCEL;
    case CErrorReporter::STYLE_YESNO: return kBoxBase | MB_YESNO;
    case CErrorReporter::STYLE_YESNOCANCEL: return kBoxBase | MB_YESNOCANCEL;
    default: return kBoxBase | MB_OK;
    }
}

void BreakIntoDebugger()
{
    // Without a debugger attached, the breakpoint would be an unhandled exception and end the
    // process, so it is raised only when one is there.
    if (IsDebuggerPresent()) DebugBreak();
}

}  // namespace

PlotixWarning::PlotixWarning(const shr::GString& file, int line, const shr::GString& message)
    : shr::Exception(kProduct, file, line, message, false)
{
}

// The reporter is built on the first call, and only then is the internal-error handler registered.
CErrorReporter& CErrorReporter::Instance()
{
    static CErrorReporter reporter;
    return reporter;
}

CErrorReporter::CErrorReporter()
{
    // The handler captures this, so it must not outlive the reporter; the destructor takes it out
    // again.
    shr::CSystemInfo::Instance().InternalErrorHandler(
        [this](const shr::InternalErrorException& e) { HandleInternalError(e); });
}

CErrorReporter::~CErrorReporter()
{
    // Internal errors raised while the process winds down go unreported.
    shr::CSystemInfo::Instance().InternalErrorHandler(nullptr);
}

// Returns the box result. Warnings skip the repeat check, since each question needs its own
// answer.
int CErrorReporter::WarnMsg(int style, const CString& message, const char16_t* module, const char16_t* file, int line,
                            const char16_t* caption)
{
    shr::g_Logger.Send(shr::LOG_WARNING, ReportLine(caption, message, module, file, line));
    return DoMessage(style, m_flags, message, module, file, line, caption);
}

// Returns false on every normal return, so a failing function can report and return in one
// statement.
bool CErrorReporter::ErrorMsg(const CString& message, const char16_t* module, const char16_t* file, int line,
                              const char16_t* caption, bool)
{
    unsigned flags = m_flags;
    shr::g_Logger.Send(shr::LOG_ERROR, ReportLine(caption, message, module, file, line));
    DoMessage(STYLE_ERROR, flags, message, module, file, line, caption);
    return false;
}

// Reports as a warning, so the same bad input brings up a box each time. The focus moves to the
// control after the box has closed, not while it is open.
bool CErrorReporter::DlgErrorMsg(CWnd* dialog, int controlId, const CString& message, const char16_t* module,
                                 const char16_t* file, int line, const char16_t* caption)
{
    WarnMsg(STYLE_WARNING, message, module, file, line, caption);
    mfcwnd::ReturnFocusToItem(dialog, controlId);
    return false;
}

bool CErrorReporter::ExceptionMsg(const shr::Exception& e, const char16_t* caption)
{
    return ErrorMsg(e.message, e.module, e.file, e.line, caption);
}

bool CErrorReporter::ExceptionMsg(CException* e, bool deleteIt, const char16_t* module, const char16_t* file, int line,
                                  const char16_t* caption)
{
    if (!e) return false;
    // A CUserException gets no report, but it is still deleted below when the caller hands over
    // ownership.
    if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) {
        char16_t text[512] = {};
        // If the exception has no text of its own, the report names its runtime class instead.
        if (!e->GetErrorMessage(text, 512) || text[0] == u'\0')
            ErrorMsg(FmtMsg(5112, e->GetRuntimeClass()->m_lpszClassName), module, file, line, caption);
        else
            ErrorMsg(CString(text), module, file, line, caption);
    }
    // Deleted last, because the class name and text above are read from the object.
    if (deleteIt) e->Delete();
    return false;
}

bool CErrorReporter::ExceptionMsg(const std::exception& e, const char16_t* module, const char16_t* file, int line,
                                  const char16_t* caption)
{
    return ErrorMsg(FmtMsg(5313, e.what()), module, file, line, caption);
}

// The message text goes to the log only; the exception is raised with just the product name, file
// and line.
void CErrorReporter::Throw(const CString& message, const char16_t* module, const char16_t* file, int line) const
{
    BreakIntoDebugger();
    shr::g_Logger.Send(shr::LOG_ERROR, ReportLine(u"Throwing InternalError", message, module, file, line));
    shr::ThrowInternalError(kProduct, file, line);
}

void CErrorReporter::ThrowWarn(const CString& message, const char16_t* module, const char16_t* file, int line) const
{
    BreakIntoDebugger();
    shr::g_Logger.Send(shr::LOG_WARNING, ReportLine(u"Throwing PlotixWarning", message, module, file, line));
    throw PlotixWarning(file, line, message);
}

int CErrorReporter::DoMessage(int style, unsigned flags, const CString& message, const char16_t* module,
                              const char16_t* file, int line, const char16_t* caption)
{
    CString cap = caption ? CString(caption) : DefaultCaption(style);
    CString mod = module ? module : kProduct;
    CString src = file ? file : u"unknown";
    // Only errors are checked for repeats. A suppressed one yields IDCANCEL, which ErrorMsg
    // ignores.
    if (style == STYLE_ERROR && IsRepeatingMessage(message, mod, src, line, cap)) return IDCANCEL;
    return DoMessageWorker(style, flags, message, mod, src, line, cap);
}

int CErrorReporter::DoMessageWorker(int style, unsigned flags, const CString& message, const CString& module,
                                    const CString& file, int line, const CString& caption)
{
    // While a box is open its message loop can bring in further reports; these get IDCANCEL and no
    // second box. The clearing object is declared after this test, so a refused call leaves the
    // mark of the open box alone.
    if (g_boxOpen.exchange(true)) return IDCANCEL;
    struct Clear {
        ~Clear() { g_boxOpen = false; }
    } clear;
    // With boxes switched off the result is IDOK whatever the style; ErrorMsg or WarnMsg has
    // logged the report by now.
    if (!(flags & FLAG_SHOW_BOXES)) return IDOK;
    if (flags & FLAG_BEEP) MessageBeep(MB_ICONEXCLAMATION);
    CString text = message;
    if (flags & FLAG_SHOW_SOURCE) text.AppendFormat(u"\nModule %s, File %s, Line %d", module, file, line);
    UINT boxStyle = BoxStyle(style);
    QWidget* owner = GetSafeOwner();
    // With no owner window to come up over, the box asks for the foreground itself.
    if (!owner) boxStyle |= MB_SETFOREGROUND;
    return ShowMessageBox(text, caption, boxStyle, owner);
}

// Compares an error with the last one and returns true if it is to be held back. A count of 0
// means nothing is remembered, so the stored values are then ignored; 1 means shown once, and
// higher counts include held-back repeats.
bool CErrorReporter::IsRepeatingMessage(const CString& message, const CString& module, const CString& file, int line,
                                        const CString& caption)
{
    if (m_repeatCount != 0 && message == m_lastMessage && module == m_lastModule && file == m_lastFile &&
        line == m_lastLine && caption == m_lastCaption) {
        // The flush is posted at the second occurrence only, so a run of repeats queues one
        // message, not one for each.
        if (++m_repeatCount == 2) PostToMainWindow(FLUSH_ERROR_MESSAGE, 0, 0);
        return true;
    }
    // The old run must be flushed before its values are overwritten: for errors A, A, B the repeat
    // of A is shown first, then B.
    FlushRepeatedMessages();
    m_lastMessage = message;
    m_lastModule = module;
    m_lastFile = file;
    m_lastLine = line;
    m_lastCaption = caption;
    m_repeatCount = 1;
    return false;
}

// Shows the last error once more with the number of repeats the user never saw. That is the count
// less 2, for the first box and this one: five equal errors give a count of 5 and "3 similar
// errors were suppressed".
void CErrorReporter::FlushRepeatedMessages()
{
    if (m_repeatCount < 2) return;
    CString text = m_lastMessage;
    if (m_repeatCount == 3)
        text += u"\r\n(1 similar error was suppressed)";
    else if (m_repeatCount > 3)
        text.AppendFormat(u"\r\n(%u similar errors were suppressed)", m_repeatCount - 2);
    // Reset before the box opens, so a flush that arrives while it is up finds nothing to do.
    m_repeatCount = 0;
    DoMessageWorker(STYLE_ERROR, m_flags, text, m_lastModule, m_lastFile, m_lastLine, m_lastCaption);
}

void CErrorReporter::AllowRepeatedMessages()
{
    // Lets the next equal error show again. A count of 2 or more is left alone, as its repeats
    // still wait for the flush.
    if (m_repeatCount == 1) m_repeatCount = 0;
}

void CErrorReporter::HandleInternalError(const shr::InternalErrorException& e)
{
    // Internal errors show their source location whatever the settings. The old flags come back on
    // every way out, including the throws below; a nested call saves and restores the flags with
    // the bit already set, and the outer call then restores the original.
    unsigned saved = m_flags.fetch_or(FLAG_SHOW_SOURCE);
    struct Restore {
        std::atomic<unsigned>& flags;
        unsigned value;
        ~Restore() { flags = value; }
    } restore{m_flags, saved};
    shr::ScopedLogMessage scope(u"`anonymous-namespace'::InternalErrorHandler");

    // An internal error raised while another is being reported is only logged and aborts at once;
    // reporting it again could recurse without end.
    if (g_handlerRunning) {
        shr::g_Logger.Send(shr::LOG_ERROR, ReportLine(u"Error while processing earlier error.", e.message, e.module,
                                                      e.file, e.line));
        throw shr::AbortException(shr::GString(), OwnSource(), __LINE__);
    }
    {
        MarkGuard running(g_handlerRunning);
        ErrorMsg(e.message, e.module, e.file, e.line);
    }
    shr::g_Logger.Send(shr::LOG_INFO, u"Calling CrashSimulate()");
    try {
        CrashSimulate();
    } catch (...) {
        // A failed report must not replace the abort below.
        shr::g_Logger.Send(shr::LOG_ERROR, u"CrashSimulate() failed.");
    }
    shr::g_Logger.Send(shr::LOG_INFO, u"throwing abort exception.");
    // HandleException only logs an AbortException, so the user does not get a second box for the
    // same failure.
    throw shr::AbortException(shr::GString(), OwnSource(), __LINE__);
}

// The caller gives no location, so the report carries the one of this function.
int PlotixError::Warning(WarnStyle style, const shr::GString& caption, const shr::GString& message)
{
    int reporterStyle;
    switch (style) {
    case WarnOkCancel: reporterStyle = CErrorReporter::STYLE_OKCANCEL; break;
    case WarnYesNo: reporterStyle = CErrorReporter::STYLE_YESNO; break;
    case WarnYesNoCancel: reporterStyle = CErrorReporter::STYLE_YESNOCANCEL; break;
    default: reporterStyle = CErrorReporter::STYLE_WARNING; break;
    }
    return CErrorReporter::Instance().WarnMsg(reporterStyle, message, nullptr, OwnSource(), __LINE__, caption);
}

int PlotixError::ErrorMsg(const shr::GString& caption, const shr::GString& message, const shr::GString& module,
                          const shr::GString& file, int line)
{
    // The reporter's ErrorMsg returns false, so the result here is 0.
    return CErrorReporter::Instance().ErrorMsg(message, module, file, line, caption) ? 1 : 0;
}

int PlotixError::ErrorMsg(const shr::GString& caption, const shr::GString& message)
{
    return CErrorReporter::Instance().ErrorMsg(message, nullptr, OwnSource(), __LINE__, caption) ? 1 : 0;
}

void HandleException(const char16_t* file, int line, bool handleClassLibraryExceptions)
{
    if (!std::current_exception()) return;  // not inside a handler: nothing to report
    CErrorReporter& reporter = CErrorReporter::Instance();
    try {
        // Rethrows the current exception so that the clauses below can sort it by type. Derived
        // types must come before their bases: PlotixWarning before shr::Exception, bad_alloc
        // before std::exception.
        throw;
    } catch (const shr::AbortException& e) {
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Caught shr::AbortException at %s, line %d (thrown from %s, line %d)",
                             file ? file : u"", line, e.file, e.line);
    } catch (const PlotixWarning& e) {
        reporter.WarnMsg(CErrorReporter::STYLE_WARNING, e.message, e.module, e.file, e.line);
    } catch (const shr::Exception& e) {
        reporter.ExceptionMsg(e);
    } catch (const std::bad_alloc&) {
        CString text;
        if (!LoadMessageText(5001, text)) text.Format(u"Couldn't load resource string %d", 5001);
        reporter.ErrorMsg(text, nullptr, file, line);
    } catch (const std::exception& e) {
        reporter.ExceptionMsg(e, nullptr, file, line);
    } catch (CException* e) {
        // When the caller declines these, the exception leaves this function undeleted and an
        // outer handler takes over the pointer.
        if (!handleClassLibraryExceptions) throw;
        reporter.ExceptionMsg(e, true, nullptr, file, line);
    } catch (...) {
        shr::g_Logger.SendVA(shr::LOG_ERROR | shr::LOG_EMPHASIS, u"Unhandled exception [file %s, line %d]",
                             file ? file : u"", line);
        // Unknown types are logged and passed on, so callers must expect HandleException itself to
        // throw.
        throw;
    }
}

// Keeps the last folder and the file name without its extension:
// "error_reporting/src/ErrorReporter.cpp" gives "src/ErrorReporter". A null path gives an empty
// name.
CString SourceName(const char* path)
{
    std::string_view p = path ? path : "";
    std::size_t slash = p.find_last_of("/\\");
    std::size_t start = 0;
    // A slash at position 0 has nothing before it, and slash - 1 would wrap round and search the
    // whole path again. "/a.cpp" thus gives "/a".
    if (slash != std::string_view::npos && slash > 0) {
        std::size_t folder = p.find_last_of("/\\", slash - 1);
        if (folder != std::string_view::npos) start = folder + 1;
    }
    std::size_t end = p.size();
    std::size_t dot = p.find_last_of('.');
    // A dot before the last slash belongs to a folder, so "a.b/file" stays whole.
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) end = dot;
    return CString::FromUtf8(p.substr(start, end - start));
}

}  // namespace plotix_err
