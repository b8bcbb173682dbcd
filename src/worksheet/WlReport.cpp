/*
 * Builds the worksheet layer's message texts and delivers reports to the host's error bridge,
 * Wl().error. The message builders only return strings; showing them is left to the report
 * functions, which return false whether or not anything was shown. Most reports funnel through
 * BridgeError, which drops the message when the host has set no bridge. Exception reports go
 * through ReportErrorText instead, which falls back to the log and a message box. Captions are
 * made from Wl().applicationName at the time of the report.
 */
#include "worksheet/WlReport.h"

#include <commonlib/Exception.h>
#include <commonlib/IError.h>
#include <commonlib/Logger.h>
#include <mfc/Exceptions.h>
#include <mfcwnd/Dialog.h>

#include <cstring>

namespace wkslib2 {

// These constants have external linkage only because the included header declares them extern
// first; without that, const at namespace scope would keep them local to this source.
const char16_t* const kModuleName = u"Wkslib2";
const char16_t* const kMiscSource = u"_misc";
const char16_t* const kInternalError = u"Internal Error";
const char16_t* const kOutOfMemory = u"Out of memory";
const char16_t* const kMultipleSelections = u"Cannot use this command on multiple selections";
const char16_t* const kNotEnoughData = u"The selection does not include enough data";

shr::GString MsgCannotInitialize(const shr::GString& name)
{
    return u"Unable to initialize " + name;
}

shr::GString MsgCannotCreateWindow(const shr::GString& kind)
{
    shr::GString s;
    s.Format(u"Unable to create %s window", kind.GetString());
    return s;
}

shr::GString MsgUnknownExportFormat(const shr::GString& name)
{
    return u"Unknown or unsupported worksheet export format '" + name + u"'";
}

shr::GString MsgUnsupportedExportFormat(const shr::GString& name)
{
    return u"Unsupported worksheet export format '" + name +
           u"'.\nClick the Save As command and save to a single sheet 'XLSX Excel 2007 Spreadsheet'.  No Excel macros "
           u"will be saved.";
}

shr::GString MsgInvalid(const shr::GString& subject)
{
    return u"Invalid " + subject;
}

shr::GString MsgMissingFile(const shr::GString& name)
{
    return u"Can't find file '" + name + u"'";
}

shr::GString MsgBadTransform(const shr::GString& equation)
{
    return u"Invalid transform equation -- " + equation;
}

namespace {

// Each phrase carries its own spaces at both ends, so subject, phrase and number are joined
// without adding any.
const char16_t* const kAtLeast = u" must be greater than or equal to ";
const char16_t* const kAbove = u" must be greater than ";
const char16_t* const kAtMost = u" must be less than or equal to ";
const char16_t* const kBelow = u" must be less than ";
const char16_t* const kAndAtMost = u" and less than or equal to ";
const char16_t* const kAndBelow = u" and less than ";

// The wording for one range kind. firstIsLow picks the bound printed after the first phrase; a
// null second phrase means a one-sided range, and a second bound is always the high one.
struct Phrases {
    const char16_t* first;
    bool firstIsLow;
    const char16_t* second;
};

// Returns false for a kind outside 1 to 8 and leaves p untouched, so callers must check the result
// or the kind before using p.first.
bool PhrasesOf(int kind, Phrases& p)
{
    switch (kind) {
    case 1: p = {kAtLeast, true, nullptr}; return true;
    case 2: p = {kAbove, true, nullptr}; return true;
    case 3: p = {kAtLeast, true, kAndAtMost}; return true;
    case 4: p = {kAtLeast, true, kAndBelow}; return true;
    case 5: p = {kAbove, true, kAndAtMost}; return true;
    case 6: p = {kAbove, true, kAndBelow}; return true;
    case 7: p = {kAtMost, false, nullptr}; return true;
    case 8: p = {kBelow, false, nullptr}; return true;
    default: return false;
    }
}

}  // namespace

// For subject "Width", kind 4, low 1 and high 10 this gives "Width must be greater than or equal
// to 1 and less than 10". Kinds 7 and 8 print only high, kinds 1 and 2 only low; the unused bound
// is ignored.
shr::GString RangeMessage(const shr::GString& subject, int kind, double low, double high)
{
    Phrases p{};
    if (!PhrasesOf(kind, p)) ThrowInternal(u"_misc", __LINE__);
    shr::GString s = subject + p.first;
    s.AppendFormat(u"%g", p.firstIsLow ? low : high);
    if (p.second) {
        s += p.second;
        s.AppendFormat(u"%g", high);
    }
    return s;
}

shr::GString RangeMessageInt(const shr::GString& subject, int kind, int low, int high)
{
    Phrases p{};
    // The accepted kinds all start with the low bound, which is why low is printed below without
    // looking at firstIsLow. Admitting 7 or 8 here would print the wrong bound.
    if (kind != 1 && kind != 2 && kind != 3 && kind != 5) ThrowInternal(u"_misc", __LINE__);
    PhrasesOf(kind, p);
    shr::GString s = subject + p.first;
    s.AppendFormat(u"%d", low);
    if (p.second) {
        s += p.second;
        s.AppendFormat(u"%d", high);
    }
    return s;
}

void ThrowInternal(const char16_t* file, int line)
{
    shr::ThrowInternalError(kModuleName, file, line);
}

namespace {

bool BridgeError(const shr::GString& caption, const shr::GString& message, const char16_t* module, const char16_t* file,
                 int line)
{
    if (shr::IError* error = Wl().error) error->ErrorMsg(caption, message, module, file, line);
    return false;
}

}  // namespace

bool ReportError(const char16_t* file, int line, const shr::GString& message)
{
    return BridgeError(Wl().applicationName + u" Error", message, kModuleName, file, line);
}

bool ReportWarning(const char16_t* file, int line, const shr::GString& message)
{
    return BridgeError(Wl().applicationName + u" Warning", message, kModuleName, file, line);
}

// The Warning call takes no source arguments, so module, file and line are written into the text
// itself. Focus goes back to the control even when there is no bridge to show the message.
bool ReportFieldWarning(const char16_t* file, int line, CWnd* dialog, int control, const shr::GString& message)
{
    if (shr::IError* error = Wl().error) {
        shr::GString text = message + u"\nModule " + kModuleName + u", File " + file + u", Line ";
        text.AppendFormat(u"%d", line);
        error->Warning(shr::IError::WarnOk, Wl().applicationName + u" Warning", text);
    }
    mfcwnd::ReturnFocusToItem(dialog, control);
    return false;
}

// Takes an errno-style code, as strerror expects. Zero means no error and reports nothing.
bool ReportSystemError(const char16_t* file, int line, bool asWarning, int systemError)
{
    if (systemError == 0) return false;
    const char* text = std::strerror(systemError);
    if (!text || !*text) return false;
    return BridgeError(Wl().applicationName + (asWarning ? u" Warning" : u" Error"), shr::GString(text), kModuleName,
                       file, line);
}

// Stays silent when the engine holds no error for the window. The false result therefore does not
// tell whether an error was found.
bool ReportEngineError(const char16_t* file, int line, HWKS window)
{
    const int code = wks2::wksGetError(window);
    if (code == wks2::WKS_ERR_NONE) return false;
    shr::GString message = u"Unable to complete the operation (worksheet error ";
    // The format also closes the parenthesis opened above: code 7 ends the text with "(worksheet
    // error 7)".
    message.AppendFormat(u"%d)", code);
    return ReportError(file, line, message);
}

// A CUserException is skipped, since MFC uses it to stop an operation the user has already been
// told about. The exception is not deleted here; that stays with the caller.
bool ReportClassLibraryException(CException* e, const char16_t* module, const char16_t* file, int line)
{
    if (!e || dynamic_cast<CUserException*>(e)) return false;
    char16_t buffer[513] = {};
    shr::GString text;
    if (e->GetErrorMessage(buffer, 512)) text = buffer;
    // An exception without a message is still identified, by its runtime class name.
    if (text.IsEmpty()) text = shr::GString(e->GetRuntimeClass()->m_lpszClassName);
    return ReportErrorText(text, module, file, line);
}

// Rethrows the exception being handled to sort it by type, so it must be called from within a
// catch block; with no active exception, the bare throw ends the program.
bool ReportCurrentException(const char16_t* file, int line)
{
    try {
        throw;
    } catch (CException* e) {
        ReportClassLibraryException(e, kModuleName, file, line);
        // MFC exceptions are caught by pointer and must be released with Delete, after the report
        // has read the text from them.
        e->Delete();
    } catch (const shr::AbortException&) {
        // A cancelled operation is only logged, so the user sees no error for it.
        shr::g_Logger.Send(shr::LOG_INFO, shr::GString(u"Wkslib2: operation cancelled"));
    } catch (const shr::Exception& e) {
        ReportErrorText(e.GetMessage().IsEmpty() ? shr::GString(kInternalError) : e.GetMessage(), kModuleName, file, line);
    } catch (const std::bad_alloc&) {
        // Must come before std::exception, the base of bad_alloc, or the fixed text would never be
        // used.
        ReportErrorText(kOutOfMemory, kModuleName, file, line);
    } catch (const std::exception& e) {
        ReportErrorText(shr::GString(e.what()), kModuleName, file, line);
    }
    return false;
}

bool ReportErrorText(const shr::GString& text, const char16_t* module, const char16_t* file, int line)
{
    const shr::GString caption = Wl().applicationName + u" Error";
    if (Wl().error) return BridgeError(caption, text, module, file, line);
    // Without a bridge the source location goes only to the log; the message box shows the bare
    // text.
    shr::GString logLine;
    logLine.Format(u"%s [Module %s, File %s, Line %d]", text.GetString(), module, file, line);
    shr::g_Logger.Send(17, logLine);
    MessageBox(nullptr, text, caption, MB_ICONEXCLAMATION);
    return false;
}

}  // namespace wkslib2
