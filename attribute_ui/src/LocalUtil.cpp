/*
 * Turns message ids and values into text, shows or throws that text, and converts the numbers,
 * lengths, paths and short strings the library works with. Messages start from one id-to-text
 * table: LoadMessageTextArgs looks up the format and fills it, and the box functions log the
 * result and pass it to ShowMessageBox, whose presenter can be swapped. Range checks are layered,
 * from InRange through RangeError to CheckRange. Length conversions read the page unit from the
 * library state at call time and raise an internal error for a unit other than 1 or 2.
 */
#include "LocalUtil.h"

#include <plvc/LibraryState.h>

#include <commonlib/Logger.h>
#include <mfc/Exceptions.h>

#include <plotix_err/Presenter.h>

#include <QCoreApplication>
#include <QString>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace plvc {

namespace {

// Built on first use, because other source files register their strings from static initialisers
// that may run before this file's own statics exist.
std::map<UINT, const char16_t*>& StringTable()
{
    static std::map<UINT, const char16_t*> table;
    return table;
}

MessageBoxPresenter& Presenter()
{
    static MessageBoxPresenter presenter;
    return presenter;
}

// The text goes in as an argument, never as the format, so a percent sign inside a message is
// logged as it stands.
void Log(const char16_t* format, const CString& text) { shr::g_Logger.SendVA(shr::LOG_INFO, format, text); }

}  // namespace

bool RegisterLibraryStrings(std::initializer_list<LibraryString> strings)
{
    // The table keeps the pointer, not a copy, so a text must live as long as the table, as a
    // literal does. An id registered twice ends up with the later text.
    for (const auto& s : strings) StringTable()[s.id] = s.text;
    return true;
}

bool LookupLibraryString(UINT id, CString& text)
{
    auto it = StringTable().find(id);
    if (it == StringTable().end()) return false;
    text = it->second;
    return true;
}

const char16_t* LoadResString(UINT id)
{
    static char16_t buffer[200];
    buffer[0] = 0;
    CString text;
    if (LookupLibraryString(id, text)) {
        // Leaves room for the terminator: a text of 250 characters is cut to 199.
        int n = std::min(text.GetLength(), 199);
        std::copy_n(text.GetString(), n, buffer);
        buffer[n] = 0;
    }
    return buffer;
}

CString LoadMessageTextArgs(UINT id, const mfc::FormatArg* args, std::size_t count)
{
    CString format;
    if (id != 0) {
        // An unknown id still gives the user something to report, the number itself, instead of an
        // empty box.
        if (!LookupLibraryString(id, format)) return CString(mfc::Format(u"Unable to load error message %d", id));
    } else {
        if (count == 0) return CString();
        const auto& first = args[0];
        if (first.kind == mfc::FormatArg::Kind::NarrowText)
            format = CString(mfc::FromCp1252(first.ns ? first.ns : ""));
        else if (first.kind == mfc::FormatArg::Kind::WideText)
            format = CString(first.ws ? first.ws : u"");
        // The format has been taken from the front of the list, so the first placeholder must now
        // match the second argument passed by the caller.
        ++args;
        --count;
    }
    CString text;
    text.FormatArgs(format.GetString(), args, count);
    return text;
}

CString AppName()
{
    if (auto* app = QCoreApplication::instance()) {
        QString name = app->applicationName();
        if (!name.isEmpty()) return CString(reinterpret_cast<const char16_t*>(name.utf16()));
    }
    return CString(u"Plotix");
}

int ShowMessageBox(const CString& caption, const CString& text, UINT type)
{
    // The presenter takes the caption first and the stock box takes the text first; keep the two
    // orders apart. An empty presenter selects the stock box, so passing one to
    // SetMessageBoxPresenter restores it.
    if (Presenter()) return Presenter()(caption, text, type);
    return plotix_err::ShowMessageBox(text, caption, type, plotix_err::GetSafeOwner());
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
    MessageBoxPresenter previous = std::move(Presenter());
    Presenter() = std::move(presenter);
    return previous;
}

UINT WarningBoxType(int kind)
{
    switch (kind) {
    case 0: return MB_OK | MB_ICONINFORMATION;
    case 1: return MB_OKCANCEL | MB_ICONEXCLAMATION;
    case 2: return MB_YESNO | MB_ICONEXCLAMATION;
    case 3: return MB_YESNOCANCEL | MB_ICONEXCLAMATION;
    default: return MB_OK;
    }
}

bool ErrorBoxText(const CString& text)
{
    Log(u"Error: %s", text);
    ShowMessageBox(AppName() + u" Error", text, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
    return false;
}

bool WarningBoxText(int kind, const CString& text)
{
    Log(u"Warning: %s", text);
    ShowMessageBox(AppName() + u" Warning", text, MB_TASKMODAL | WarningBoxType(kind));
    return false;
}

// The line number is taken here and not at the caller, so it is the same for every message raised
// this way.
void ThrowMessageText(const CString& text) { throw shr::Exception(AppName(), u"LocalUtil", __LINE__, text, false); }

void InternalError(const char16_t* source, int line) { shr::ThrowInternalError(u"Plotix VtComLib4", source, line); }

// A NaN fails in every mode, since comparisons with it are false and mode 1 tests for it. The id
// is stored even when the value passes, so look at the result first. Example: value 5 in mode 5
// with bounds 0 and 5 fails on 5 < 5 and gives id 17844.
bool InRange(double value, int mode, double min, double max, UINT* messageId)
{
    bool ok = false;
    UINT id = 0;
    switch (mode) {
    case 1: ok = !std::isnan(value); id = 17837; break;
    case 2: ok = value >= min; id = 17839; break;
    case 3: ok = value > min; id = 17838; break;
    case 4: ok = min <= value && value <= max; id = 17845; break;
    case 5: ok = min <= value && value < max; id = 17844; break;
    case 6: ok = min < value && value <= max; id = 17843; break;
    case 7: ok = min < value && value < max; id = 17842; break;
    case 8: ok = value <= max; id = 17841; break;
    case 9: ok = value < max; id = 17840; break;
    default: InternalError(u"LocalUtil", __LINE__);
    }
    if (messageId) *messageId = id;
    return ok;
}

// The result is the reverse of InRange: true means failure. The number of bounds passed must equal
// the placeholders in the text, hence the grouping by mode. Mode 6 with 0 and 4 gives "Value must
// be > 0 and <= 4". On success the message is left untouched.
bool RangeError(double value, int mode, double min, double max, CString& message)
{
    UINT id = 0;
    if (InRange(value, mode, min, max, &id)) return false;
    switch (mode) {
    case 1: message = LoadMessageText(id); break;
    case 2:
    case 3: message = LoadMessageText(id, min); break;
    case 8:
    case 9: message = LoadMessageText(id, max); break;
    default: message = LoadMessageText(id, min, max); break;
    }
    return true;
}

bool CheckRange(double value, int mode, double min, double max)
{
    CString message;
    return RangeError(value, mode, min, max, message) ? ErrorBoxText(message) : true;
}

bool ParseDialogNumber(const CString& text, double& value)
{
    const int n = text.GetLength();
    if (n < 1 || n > 78) return false;
    const std::u16string& wide = text.str();
    std::string narrow;
    narrow.reserve(wide.size());
    // Characters outside ASCII become 0x7F, which is no part of a number, so parsing stops there
    // and no wide digit is mistaken for a plain one.
    for (char16_t c : wide) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '\x7f');
    const char* p = narrow.c_str();
    const char* end = p + narrow.size();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    // from_chars takes no '+'; the sign is read here
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p < end && !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.')) return false;  // no nan, no inf
    double v = 0.0;
    // Parsing does not depend on the locale and stops at the first character that does not fit, so
    // "2.5 in" gives 2.5. A lone sign or blank text leaves nothing to parse and fails here; the
    // caller's value stays unchanged on failure.
    const auto result = std::from_chars(p, end, v, std::chars_format::general);
    // beyond the range of a double counts as no number
    if (result.ec != std::errc() || !std::isfinite(v)) return false;
    value = negative ? -v : v;
    return true;
}

std::int32_t PageUnitsToMils(double value)
{
    double mils = 0.0;
    switch (GetLibraryState().pageUnits) {
    case 1: mils = value * 1000.0; break;
    case 2: mils = value / 0.00254; break;
    default: InternalError(u"LocalUtil", __LINE__);
    }
    // NaN and out-of-range values are dealt with before the cast, whose result would otherwise be
    // undefined. In centimetres, 2.54 / 0.00254 gives 1000 mils; halves round away from zero, so
    // 12.5 becomes 13.
    if (std::isnan(mils)) return 0;
    if (mils < -2147483648.0) return INT32_MIN;
    if (mils > 2147483647.0) return INT32_MAX;
    return static_cast<std::int32_t>(std::round(mils));
}

double MilsToPageUnits(std::int32_t mils)
{
    switch (GetLibraryState().pageUnits) {
    case 1: return mils * 0.001;
    case 2: return mils * 0.00254;
    default: InternalError(u"LocalUtil", __LINE__);
    }
}

CString FormatLength(double mils, int decimals)
{
    // The format is patched in place: index 2 holds the single digit for the decimals, hence the
    // limit of 9, and indexes 5 and 6 hold the unit. 1000 mils with 2 decimals reads "1.00 in" or
    // "2.54 cm".
    if (decimals < 0 || decimals > 9) decimals = 2;
    char16_t format[16] = u"%.2f in";
    format[2] = static_cast<char16_t>(u'0' + decimals);
    switch (GetLibraryState().pageUnits) {
    case 1: return CString(mfc::Format(format, mils / 1000.0));
    case 2: format[5] = u'c'; format[6] = u'm'; return CString(mfc::Format(format, mils * 0.00254));
    default: InternalError(u"LocalUtil", __LINE__);
    }
}

std::int32_t PageUnitsSpinCode()
{
    switch (GetLibraryState().pageUnits) {
    case 1: return 2;
    case 2: return 1;
    default: return 0;
    }
}

CString GetFolderOfPath(const CString& path)
{
    // Takes whichever separator comes last, so mixed paths work: "a/b\c" gives "a/b\". A path
    // without a separator gives an empty folder.
    int slash = std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\'));
    return slash < 0 ? CString() : path.Left(slash + 1);
}

void WriteShortString(CArchive& ar, const char16_t* text)
{
    // Null writes nothing at all, while an empty string writes a count of 0.
    if (!text) return;
    // The count is a signed 16-bit number of bytes.
    std::size_t chars = std::min<std::size_t>(std::char_traits<char16_t>::length(text), 0x7FFF / 2);
    // The count is in bytes and has to stay within 16 signed bits, so text beyond 16383 characters
    // (32766 bytes) is cut.
    ar << static_cast<std::int16_t>(chars * 2);
    ar.Write(text, static_cast<UINT>(chars * 2));
}

void ReadShortString(CArchive& ar, char16_t* buffer, int capacity)
{
    if (!buffer) return;
    std::int16_t count = 0;
    ar >> count;
    // An odd count is rounded up to a whole character, and one place is kept for the terminator.
    // With capacity 10, a count of 18 needs 9 characters and fits; 19 needs 10 and raises.
    if (count < 0 || capacity < 1 || (count + 1) / 2 > capacity - 1)
        AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
    ar.EnsureAvailable(static_cast<ULONGLONG>(count));
    // Clearing first gives the last character its zero high byte when the count is odd, since Read
    // then supplies just the low one.
    std::fill_n(buffer, capacity, u'\0');
    if (ar.Read(buffer, static_cast<UINT>(count)) != static_cast<UINT>(count))
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    // An odd count leaves the last character with a zero high byte.
    buffer[(count + 1) / 2] = 0;
}

void* AllocOrThrow(std::size_t bytes)
{
    // malloc(0) may return null, which would look like exhausted memory, so at least one byte is
    // requested. Release the block with free.
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) AfxThrowMemoryException();
    return p;
}

// Unlike WarningBoxText, this uses the caller's caption as given and returns the button pressed.
int ErrorGC::Warning(WarnStyle style, const shr::GString& caption, const shr::GString& message)
{
    Log(u"Warning: %s", message);
    return ShowMessageBox(caption, message, MB_TASKMODAL | WarningBoxType(static_cast<int>(style)));
}

int ErrorGC::ErrorMsg(const shr::GString& caption, const shr::GString& message, const shr::GString& module, const shr::GString& file,
                      int line)
{
    CString text;
    text.Format(u"%s [Module: %s, File: %s, Line: %d]", message, module, file, line);
    // Hands the combined text to the shorter overload, so logging and showing happen once.
    return ErrorMsg(caption, text);
}

int ErrorGC::ErrorMsg(const shr::GString& caption, const shr::GString& message)
{
    Log(u"Error: %s", message);
    return ShowMessageBox(caption, message, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
}

}  // namespace plvc
