// The library's own messages, number and length text, unit conversions,
// string table and short strings. Internal to PlvComLib4u.
#pragma once

#include <commonlib/Exception.h>
#include <commonlib/IError.h>
#include <mfc/CArchive.h>
#include <mfc/CString.h>
#include <plvc/NumberText.h>
#include <winapi/winuser.h>

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace plvc {

// ---- string table
// The library keeps its own string table, apart from other modules' ids.
struct LibraryString {
    UINT id;
    const char16_t* text;
};
// Adds strings; each file that owns strings registers them at load time.
bool RegisterLibraryStrings(std::initializer_list<LibraryString> strings);
bool LookupLibraryString(UINT id, CString& text);
// The library's string, or "" when there is none. The text lives in a
// process-wide buffer of 200 characters that the next call overwrites.
const char16_t* LoadResString(UINT id);

// ---- messages
// Message text: string `id` formatted with `args`; with id 0 the first
// argument is the (8-bit) format. Formats are always the program's own
// text: outside text is passed as an argument to "%s".
CString LoadMessageTextArgs(UINT id, const mfc::FormatArg* args, std::size_t count);
template <typename... Args>
CString LoadMessageText(UINT id, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return LoadMessageTextArgs(id, nullptr, 0);
    } else {
        const mfc::FormatArg list[] = {mfc::FormatArg(args)...};
        return LoadMessageTextArgs(id, list, sizeof...(Args));
    }
}

// The caption prefix: the application's name.
CString AppName();

// Shows a message box; the answer is the button pressed. The library's boxes
// all go through here. Without a widget application nothing is shown and the
// answer is IDOK.
int ShowMessageBox(const CString& caption, const CString& text, UINT type);
// Replaces how boxes are shown (tests record them); returns the previous way.
using MessageBoxPresenter = std::function<int(const CString& caption, const CString& text, UINT type)>;
MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter);

// Box kinds: 0 OK (information), 1 OK/Cancel, 2 Yes/No, 3 Yes/No/Cancel
// (exclamation), other: OK without an icon.
UINT WarningBoxType(int kind);

bool ErrorBoxText(const CString& text);
bool WarningBoxText(int kind, const CString& text);

// Error box captioned "<app> Error"; logs "Error: %s" first. Always false.
template <typename... Args>
bool ErrorBox(UINT id, const Args&... args)
{
    return ErrorBoxText(LoadMessageText(id, args...));
}
// Warning box captioned "<app> Warning"; logs "Warning: %s" first. Always false.
template <typename... Args>
bool WarningBox(int kind, UINT id, const Args&... args)
{
    return WarningBoxText(kind, LoadMessageText(id, args...));
}

// Raises shr::Exception with the message (source "LocalUtil").
[[noreturn]] void ThrowMessageText(const CString& text);
template <typename... Args>
[[noreturn]] void ThrowMessage(UINT id, const Args&... args)
{
    ThrowMessageText(LoadMessageText(id, args...));
}

// The library's internal error: module "Plotix VtComLib4", the source name
// and the line.
[[noreturn]] void InternalError(const char16_t* source, int line);

// ---- numbers and lengths
// Range check with an error box naming the bounds; modes 1 to 9 (any
// number, >= min, > min, [min,max], [min,max), (min,max], (min,max), <= max,
// < max). Another mode is an internal error.
bool CheckRange(double value, int mode, double min, double max);
// True when the value fails the mode, with the message that says why.
bool RangeError(double value, int mode, double min, double max, CString& message);
// Whether the value passes the mode, and the message id that says why not.
bool InRange(double value, int mode, double min, double max, UINT* messageId = nullptr);


// Page units (1 inches, 2 centimetres) to and from thousandths of an inch.
std::int32_t PageUnitsToMils(double value);
double MilsToPageUnits(std::int32_t mils);
// The text of a length in page units: "%.Nf in" or "%.Nf cm", N > 9 gives 2.
CString FormatLength(double mils, int decimals);
// 2 inches, 1 centimetres, 0 otherwise: the unit code of page-unit spinners.
std::int32_t PageUnitsSpinCode();

// The folder part of a path, with its trailing separator.
CString GetFolderOfPath(const CString& path);

// ---- short strings in archives
// A signed 16-bit byte count, then the string's UTF-16 bytes. Reading puts
// the text into `buffer` (room for `capacity` characters with the
// terminator); a count that does not fit, is negative or runs past the end
// of the archive raises CArchiveException.
void WriteShortString(CArchive& ar, const char16_t* text);
void ReadShortString(CArchive& ar, char16_t* buffer, int capacity);

// Allocates, or raises the class library's memory exception.
void* AllocOrThrow(std::size_t bytes);

// ---- commonlib's error sink, for outside libraries
class ErrorGC : public shr::IError {
public:
    int Warning(WarnStyle style, const shr::GString& caption, const shr::GString& message) override;
    int ErrorMsg(const shr::GString& caption, const shr::GString& message, const shr::GString& module, const shr::GString& file,
                 int line) override;
    int ErrorMsg(const shr::GString& caption, const shr::GString& message) override;
};

}  // namespace plvc
