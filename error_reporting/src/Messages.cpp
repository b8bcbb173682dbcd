#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <algorithm>
#include <iterator>

namespace plotix_err {
namespace {

struct MessageEntry {
    int id;
    const char16_t* text;
};

// The library's own table: the ids would clash with string resources of
// other modules if they went into the program's common string table.
constexpr MessageEntry kMessages[] = {
#define PLOTIX_MESSAGE(name, id, text) {id, text},
#include <plotix_err/MessageTable.inc>
#undef PLOTIX_MESSAGE
};

}  // namespace

bool LoadMessageText(int id, CString& text)
{
    auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), id,
                               [](const MessageEntry& e, int key) { return e.id < key; });
    if (it == std::end(kMessages) || it->id != id) return false;
    text = it->text;
    return true;
}

CString FmtMsgV(int id, const mfc::FormatArg* args, std::size_t count)
{
    if (!args) count = 0;
    CString format;
    if (id == 0) {
        // The format is the first argument; the rest fill it.
        if (count > 0) {
            if (args[0].kind == mfc::FormatArg::Kind::NarrowText && args[0].ns)
                format = CString(args[0].ns);
            else if (args[0].kind == mfc::FormatArg::Kind::WideText && args[0].ws)
                format = CString(args[0].ws);
            ++args;
            --count;
        }
    } else {
        if (id == -1) id = MSG_INTERNAL_ERROR;
        if (!LoadMessageText(id, format)) return CString(mfc::Format(u"Unable to load error message %d", id));
    }
    return CString(mfc::FormatArgs(format.str(), count ? args : nullptr, count));
}

}  // namespace plotix_err
