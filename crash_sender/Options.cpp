/*
 * Fills the sender's option table from an initialization file and from command line tokens, then
 * checks that what a report needs is there. ReadOptionsFile and ParseCommandLine both write into
 * the same rows of state.options, converting by the row's kind with shared helpers, so whichever
 * runs later wins. ParseCommandLine also collects the report files. CheckRequiredOptions belongs
 * after both, as it judges the combined result and picks the URL slot. Problems are appended to
 * state.errorText as lines for the user.
 */
#include "Options.h"

#include <winapi/Profile.h>

#include <QDir>

namespace vtcrash {

const char16_t kDefaultPromptDetails[] =
    u"(Optional) In the space below, please briefly describe what you were doing when the error occurred.  Press OK to "
    u"proceed with sending the error report.";
const char16_t kDefaultPromptEmail[] =
    u"(Optional) If you want to allow Vantrel Software to contact you by e-mail to get additional information about "
    u"the circumstances of the error, you may enter your e-mail address in the space below.  This is entirely optional, "
    u"and the e-mail address will not be used for any other purpose.";
const char16_t kDefaultRepromptEmail[] =
    u"Your error report is ready to send.  \n\nAre you sure you do not wish to include your e-mail address?  Doing so "
    u"will allow us to contact you for additional information that may help us to resolve the error in future releases "
    u"of the software. Your e-mail address will remain confidential and will never be used for anything other than "
    u"resolving this issue.  \n\nAt this time you may enter your e-mail address in the space below (optional), or you "
    u"may proceed to send the error report without entering an e-mail address.";

namespace {

// Counted in characters, with the closing zero, so a longer value from the file is cut to 1022.
constexpr int kReadCapacity = 1023;
const char16_t kSection[] = u"VTCrash";

QString FromWide(const char16_t* text) { return QString::fromUtf16(text); }
// The pointer belongs to the QString and lasts only while that string lives unchanged, so the
// argument should be a named string that outlives the use.
const char16_t* Wide(const QString& text) { return reinterpret_cast<const char16_t*>(text.utf16()); }

// Flags are true only for "TRUE" (any case) and "1".
bool ParseFlag(const QString& value)
{
    return value.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1");
}

// The decimal number at the start (blanks and a sign may precede it); 0
// when there is none. A negative number wraps as an unsigned one.
std::uint32_t ParseNumber(const QString& value)
{
    // "12abc" gives 12, "-1" gives 4294967295, and "99999999999" also gives 4294967295 because it
    // is capped.
    int i = 0;
    while (i < value.size() && (value[i] == u' ' || value[i] == u'\t' || value[i] == u'\n' || value[i] == u'\r' ||
                                value[i] == u'\v' || value[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) negative = value[i++] == u'-';
    std::uint64_t number = 0;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
        number = number * 10 + static_cast<std::uint64_t>(value[i].unicode() - u'0');
        // Capping after each digit also keeps the 64-bit value from overflowing, however many
        // digits follow.
        if (number > 0xFFFFFFFFull) number = 0xFFFFFFFFull;  // saturate like the C library
    }
    const auto result = static_cast<std::uint32_t>(number);
    return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

// One place of the capacity is reserved, so a row with capacity 256 keeps at most 255 characters;
// the rest is dropped silently.
void StoreText(CrashOption& row, const QString& value) { row.text = value.left(row.capacity - 1); }

}  // namespace

void SetDefaultPrompts(SenderState& state)
{
    state.SetText(QStringLiteral("PROMPTDETAILS"), FromWide(kDefaultPromptDetails));
    state.SetText(QStringLiteral("PROMPTEMAIL"), FromWide(kDefaultPromptEmail));
    state.SetText(QStringLiteral("REPROMPTEMAIL"), FromWide(kDefaultRepromptEmail));
}

// The folder is joined as it stands, so it must already end with a separator.
QString OptionFilePath(const SenderState& state) { return state.programFolder + QStringLiteral("VTCrash.ini"); }

void ReadOptionsFile(SenderState& state)
{
    const QString file = OptionFilePath(state);
    char16_t buffer[kReadCapacity];
    for (CrashOption& row : state.options) {
        // The row's present value is handed over as the default. A key missing from the section,
        // or a missing file, thus returns that value to be parsed again, instead of emptying the
        // row.
        QString current;
        switch (row.kind) {
        case OptionKind::Text: current = row.text; break;
        case OptionKind::Flag: current = row.flag ? QStringLiteral("1") : QStringLiteral("0"); break;
        case OptionKind::Number: current = QString::number(row.number); break;
        }
        const DWORD length = GetPrivateProfileStringW(kSection, Wide(row.name), Wide(current), buffer, kReadCapacity, Wide(file));
        const QString value = QString::fromUtf16(buffer, static_cast<int>(length));
        switch (row.kind) {
        // A value in the file is a single line, so "|" stands for a line break: "one|two" becomes
        // two lines.
        case OptionKind::Text: StoreText(row, QString(value).replace(u'|', u'\n')); break;
        case OptionKind::Flag: row.flag = ParseFlag(value); break;
        case OptionKind::Number: row.number = ParseNumber(value); break;
        }
    }
}

// The name must be followed by the end of the token or by a character that is no letter, digit or
// underscore. So "/URL=x" matches URL, but "/URL2=x" does not, and names that begin alike stay
// distinct.
bool MatchOptionName(const QString& token, const QString& name)
{
    if (token.isEmpty() || (token[0] != u'/' && token[0] != u'-')) return false;
    if (token.size() < 1 + name.size()) return false;
    if (token.mid(1, name.size()).compare(name, Qt::CaseInsensitive) != 0) return false;
    if (token.size() == 1 + name.size()) return true;
    const QChar next = token[1 + name.size()];
    const bool word = (next >= u'A' && next <= u'Z') || (next >= u'a' && next <= u'z') || (next >= u'0' && next <= u'9') ||
                      next == u'_';
    return !word;
}

// Tells options from absolute paths, as both may begin with a slash. A second slash before any "="
// or ":" makes it a path: "/tmp/a.dmp" is a file, while "/URL=a/b" is an option because "=" comes
// first. A path with a single slash, such as "/a.dmp", counts as an option.
bool IsOptionToken(const QString& token)
{
    if (token.startsWith(u'-')) return true;
    if (!token.startsWith(u'/')) return false;
    for (int i = 1; i < token.size(); ++i) {
        if (token[i] == u'=' || token[i] == u':') return true;
        if (token[i] == u'/') return false;
    }
    return true;
}

bool ParseCommandLine(SenderState& state, const QStringList& tokens, const QString& currentFolder)
{
    for (const QString& token : tokens) {
        if (IsOptionToken(token)) {
            CrashOption* match = nullptr;
            for (CrashOption& row : state.options) {
                if (MatchOptionName(token, row.name)) {
                    match = &row;
                    break;
                }
            }
            // Parsing ends at the first unknown option; the tokens before it have already taken
            // effect.
            if (!match) {
                state.errorText += QStringLiteral("Unrecognized command line option:  ") + token + u'\n';
                return false;
            }
            // The first "=" or ":" separates name and value, so later ones stay in the value:
            // "/URL=a:b" gives "a:b". Without a separator the value is empty, which empties a
            // text, turns a flag off and sets a number to 0.
            const int separator = [&] {
                for (int i = 0; i < token.size(); ++i)
                    if (token[i] == u'=' || token[i] == u':') return i;
                return -1;
            }();
            const QString value = separator < 0 ? QString() : token.mid(separator + 1);
            switch (match->kind) {
            case OptionKind::Text: StoreText(*match, value); break;
            case OptionKind::Flag: match->flag = ParseFlag(value); break;
            case OptionKind::Number: match->number = ParseNumber(value); break;
            }
            continue;
        }
        QString path = token;
        if (!path.isEmpty() && !QDir::isAbsolutePath(path)) {
            // The current folder is needed only for relative paths, so an empty one is no error
            // while all files are given by absolute path.
            if (currentFolder.isEmpty()) {
                state.errorText += QStringLiteral(
                    "Failed retrieving current working directory.  getcwd system call failed.\n");
                return false;
            }
            path = currentFolder + u'/' + token;
        }
        state.reportFiles.push_back(ReportFile{path, false});
    }
    return true;
}

bool CheckRequiredOptions(SenderState& state)
{
    if (state.reportFiles.empty()) {
        state.errorText += QStringLiteral("No filenames specified on command line.\n");
        return false;
    }
    // Takes the lowest slot with a URL; the loop condition stops the search once one is found.
    state.urlSlot = -1;
    for (int slot = 0; slot < kUrlSlots && state.urlSlot < 0; ++slot)
        if (!state.Url(slot).isEmpty()) state.urlSlot = slot;
    if (state.urlSlot < 0) {
        // Keeps the slot a valid index even though the check is going to fail.
        state.urlSlot = 0;
        state.errorText += QStringLiteral("Required URL option not specified.\n");
    }
    if (state.Text(QStringLiteral("PRODUCT")).isEmpty())
        state.errorText += QStringLiteral("Required PRODUCT option not specified.\n");
    if (state.Text(QStringLiteral("VERSION")).isEmpty())
        state.errorText += QStringLiteral("Required VERSION option not specified.\n");
    // The missing options are gathered first, so the user sees them all at once. Text left in
    // errorText by an earlier step also makes the check fail.
    if (state.errorText.isEmpty()) return true;
    state.errorText += QStringLiteral("Initialization file '") + OptionFilePath(state) +
                       QStringLiteral("' may be missing or corrupt, or application software may need to be reinstalled.\n");
    return false;
}

}  // namespace vtcrash
