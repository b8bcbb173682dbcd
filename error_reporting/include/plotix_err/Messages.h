// The numbered message texts of the whole system (ids 5000 and up) and
// their formatting.
#pragma once

#include <mfc/CString.h>

#include <cstddef>

namespace plotix_err {

// The raw text of a message, as a printf-style format; false when the id
// has no text.
bool LoadMessageText(int id, CString& text);

// Formats message `id` with the arguments. Id -1 stands for 5000 (the
// generic internal error). Id 0 takes its format from the first argument
// (8-bit text, taken as UTF-8). An id without text gives
// "Unable to load error message %d" with the id.
CString FmtMsgV(int id, const mfc::FormatArg* args, std::size_t count);

template <typename... Args>
CString FmtMsg(int id, const Args&... args)
{
    if constexpr (sizeof...(Args) == 0) {
        return FmtMsgV(id, nullptr, 0);
    } else {
        const mfc::FormatArg list[] = {mfc::FormatArg(args)...};
        return FmtMsgV(id, list, sizeof...(Args));
    }
}

// Formats a literal format without any table lookup.
template <typename... Args>
CString FmtMsg(const char16_t* format, const Args&... args)
{
    return CString(mfc::Format(format ? format : u"", args...));
}

}  // namespace plotix_err
