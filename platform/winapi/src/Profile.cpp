/*
 * Reads and writes INI files through the private profile calls, with no state kept between calls.
 * A call loads the file into a vector of lines, finds a section by its header and works on the
 * lines up to the next header. Text answers end in CopyValue or CopyList, which cut them to the
 * caller's buffer. Writes edit the lines and save the whole file again, so the other lines,
 * comments included, stay in place. A lookup takes the first section or key that matches.
 */
#include <winapi/Profile.h>
#include <winapi/Files.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

namespace {

// A file larger than this is not an INI file; it is treated as unreadable.
constexpr std::uintmax_t kMaxProfileBytes = 64u * 1024u * 1024u;

struct ProfileFile {
    std::vector<std::u16string> lines;
    // Set by Load from the byte order mark and read by Save, so a rewrite keeps the encoding; a
    // new file is written as UTF-8.
    bool utf16 = false;
    bool exists = false;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\f' || c == u'\v'; }

std::u16string Trim(std::u16string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::u16string(s.substr(b, e - b));
}

char16_t Fold(char16_t c) { return QChar::toCaseFolded(c); }

bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Takes the name between '[' and the first ']', trimmed, and ignores what follows: " [ Main ] x"
// gives "Main". A line without ']' is no header. "[]" gives an empty name, which is still a header
// and so ends the section before it.
std::optional<std::u16string> SectionName(const std::u16string& line)
{
    std::u16string t = Trim(line);
    if (t.size() < 2 || t.front() != u'[') return std::nullopt;
    std::size_t close = t.find(u']');
    if (close == std::u16string::npos) return std::nullopt;
    return Trim(std::u16string_view(t).substr(1, close - 1));
}

bool IsComment(const std::u16string& trimmed) { return trimmed.empty() || trimmed.front() == u';'; }

// Splits a key line into trimmed key and value; false for lines without "=".
bool SplitKey(const std::u16string& line, std::u16string& key, std::u16string& value)
{
    // The first '=' splits, so a value may hold more of them: "a = b=c" gives "a" and "b=c".
    std::size_t eq = line.find(u'=');
    if (eq == std::u16string::npos) return false;
    key = Trim(std::u16string_view(line).substr(0, eq));
    value = Trim(std::u16string_view(line).substr(eq + 1));
    return true;
}

// Answers a ProfileFile without lines for a null or empty name and for a file that is missing, too
// large or does not open; readers then simply find no section.
ProfileFile Load(LPCWSTR fileName)
{
    ProfileFile pf;
    if (!fileName || !*fileName) return pf;
    std::filesystem::path path = winapi::ToFsPath(fileName);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return pf;
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxProfileBytes) return pf;
    std::ifstream in(path, std::ios::binary);
    if (!in) return pf;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    pf.exists = true;

    std::u16string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
        pf.utf16 = true;
        // Two bytes make one unit after the 2-byte mark, low byte first, and an odd last byte is
        // dropped: 7 bytes give (7 - 2) / 2 = 2 units.
        text.resize((bytes.size() - 2) / 2);
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                            (static_cast<unsigned char>(bytes[3 + 2 * i]) << 8));
    } else {
        // A UTF-8 mark is skipped so that it does not become part of the first line and hide a
        // header there.
        std::size_t skip = (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) ? 3 : 0;
        QString q = QString::fromUtf8(bytes.data() + skip, static_cast<int>(bytes.size() - skip));
        text.assign(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<std::size_t>(q.size()));
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find(u'\n', start);
        std::size_t end = nl == std::u16string::npos ? text.size() : nl;
        std::u16string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        // NUL characters cannot be part of a profile line.
        line.erase(std::remove(line.begin(), line.end(), u'\0'), line.end());
        // Text after the last line break counts as a line only if it is not empty: "a\n" gives one
        // line, not two, so load and save do not add a blank line each time.
        if (nl == std::u16string::npos) {
            if (!line.empty()) pf.lines.push_back(std::move(line));
            break;
        }
        pf.lines.push_back(std::move(line));
        start = nl + 1;
    }
    return pf;
}

bool Save(LPCWSTR fileName, const ProfileFile& pf)
{
    std::filesystem::path path = winapi::ToFsPath(fileName);
    std::string bytes;
    if (pf.utf16) {
        bytes = "\xFF\xFE";
        for (const auto& line : pf.lines) {
            for (char16_t c : line + u"\r\n") {
                bytes.push_back(static_cast<char>(c & 0xFF));
                bytes.push_back(static_cast<char>(c >> 8));
            }
        }
    } else {
        for (const auto& line : pf.lines) {
            QString q = QString::fromUtf16(line.data(), static_cast<int>(line.size()));
            bytes += q.toUtf8().toStdString();
            bytes += "\r\n";
        }
    }
    return winapi::WriteFileReplacing(path, bytes);
}

// Index of the section header line, or npos.
std::size_t FindSection(const ProfileFile& pf, std::u16string_view section)
{
    for (std::size_t i = 0; i < pf.lines.size(); ++i) {
        auto name = SectionName(pf.lines[i]);
        if (name && EqualNoCase(*name, section)) return i;
    }
    return std::u16string::npos;
}

// One past the last line that belongs to the section starting at `header`.
std::size_t SectionEnd(const ProfileFile& pf, std::size_t header)
{
    std::size_t i = header + 1;
    while (i < pf.lines.size() && !SectionName(pf.lines[i])) ++i;
    return i;
}

// Copies NUL-separated items into the caller's buffer with the list answers.
DWORD CopyList(const std::vector<std::u16string>& items, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    if (size == 1) {
        buffer[0] = 0;
        return 0;
    }
    // pos counts the characters written so far, NULs included. With "ab", "cd" and size 6, the
    // first item fits (0 + 2 + 2 <= 6) and pos becomes 3; the second needs 3 + 2 + 2 = 7, so room
    // is 6 - 2 - 3 = 1, the buffer holds "ab", NUL, "c", NUL, NUL, and the answer is 4.
    DWORD pos = 0;
    for (const auto& item : items) {
        // The item, its NUL and the block's final NUL must fit.
        if (pos + item.size() + 2 > size) {
            // Cut: keep what fits, end with two NULs.
            DWORD room = pos + 2 <= size ? size - 2 - pos : 0;
            std::copy_n(item.data(), std::min<std::size_t>(room, item.size()), buffer + pos);
            buffer[size - 2] = 0;
            buffer[size - 1] = 0;
            return size - 2;
        }
        std::copy(item.begin(), item.end(), buffer + pos);
        pos += static_cast<DWORD>(item.size());
        buffer[pos++] = 0;
    }
    buffer[pos] = 0;
    // An empty list still ends in two NULs, so a caller walking the items stops at once.
    if (pos == 0 && size > 1) buffer[1] = 0;
    return pos;
}

// Answers the length without the NUL. A value that does not fit is cut: "hello" with size 4 stores
// "hel" and answers 3, so an answer of size - 1 may mean a cut.
DWORD CopyValue(std::u16string_view value, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    if (value.size() + 1 > size) {
        std::copy_n(value.data(), size - 1, buffer);
        buffer[size - 1] = 0;
        return size - 1;
    }
    std::copy(value.begin(), value.end(), buffer);
    buffer[value.size()] = 0;
    return static_cast<DWORD>(value.size());
}

std::u16string StripQuotes(std::u16string v)
{
    // Two characters are needed so that a lone quote is not taken for a pair; one matching outer
    // pair goes, inner quotes stay.
    if (v.size() >= 2 && ((v.front() == u'"' && v.back() == u'"') || (v.front() == u'\'' && v.back() == u'\'')))
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

// A null section lists the section names, a null key lists the section's keys, and otherwise the
// first matching key gives the value. A key with nothing after its '=' answers an empty text, not
// the default.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName)
{
    ProfileFile pf = Load(fileName);
    if (!section) {
        std::vector<std::u16string> names;
        for (const auto& line : pf.lines)
            if (auto name = SectionName(line)) names.push_back(*name);
        return CopyList(names, buffer, size);
    }
    std::size_t header = FindSection(pf, section);
    if (!key) {
        std::vector<std::u16string> keys;
        if (header != std::u16string::npos) {
            std::size_t end = SectionEnd(pf, header);
            std::u16string k, v;
            for (std::size_t i = header + 1; i < end; ++i)
                if (!IsComment(Trim(pf.lines[i])) && SplitKey(pf.lines[i], k, v)) keys.push_back(k);
        }
        return CopyList(keys, buffer, size);
    }
    if (header != std::u16string::npos) {
        std::size_t end = SectionEnd(pf, header);
        std::u16string k, v;
        for (std::size_t i = header + 1; i < end; ++i)
            if (!IsComment(Trim(pf.lines[i])) && SplitKey(pf.lines[i], k, v) && EqualNoCase(k, key))
                return CopyValue(StripQuotes(v), buffer, size);
    }
    std::u16string def = defaultValue ? std::u16string(defaultValue) : std::u16string();
    while (!def.empty() && def.back() == u' ') def.pop_back();
    return CopyValue(def, buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName)
{
    if (!section || !key) return static_cast<UINT>(defaultValue);
    char16_t buf[64];
    DWORD n = GetPrivateProfileStringW(section, key, u"", buf, 64, fileName);
    // No characters means a missing key, since the default passed above is empty, or an empty
    // value; both give defaultValue. Text that does not start with a number gives 0 instead: "abc"
    // is 0, while "12abc" is 12.
    if (n == 0) return static_cast<UINT>(defaultValue);
    std::string narrow;
    for (DWORD i = 0; i < n; ++i) narrow.push_back(buf[i] < 128 ? static_cast<char>(buf[i]) : '?');
    long long v = 0;
    bool neg = false;
    std::size_t i = 0;
    if (i < narrow.size() && (narrow[i] == '-' || narrow[i] == '+')) neg = narrow[i++] == '-';
    bool any = false;
    while (i < narrow.size() && narrow[i] >= '0' && narrow[i] <= '9') {
        any = true;
        // The cap after each digit keeps v * 10 within long long, however many digits follow.
        v = std::min<long long>(v * 10 + (narrow[i++] - '0'), 0xFFFFFFFFll);
    }
    if (!any) return 0;
    // A negative number wraps into the unsigned answer: -5 becomes 4294967291, which a cast to INT
    // turns back into -5.
    return static_cast<UINT>(neg ? -v : v);
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName)
{
    std::vector<std::u16string> lines;
    if (section) {
        ProfileFile pf = Load(fileName);
        std::size_t header = FindSection(pf, section);
        if (header != std::u16string::npos) {
            std::size_t end = SectionEnd(pf, header);
            for (std::size_t i = header + 1; i < end; ++i) {
                std::u16string t = Trim(pf.lines[i]);
                if (IsComment(t)) continue;
                std::u16string k, v;
                // Blanks around '=' go, so "a = 1" is listed as "a=1", but quotes stay, unlike in
                // GetPrivateProfileStringW. A line without '=' is listed trimmed.
                lines.push_back(SplitKey(t, k, v) ? k + u"=" + v : t);
            }
        }
    }
    return CopyList(lines, buffer, size);
}

// A null key removes the section and a null value removes the key; removing what is not there
// succeeds without writing the file. Otherwise the first matching key is replaced, or a new line
// is added.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName)
{
    if (!section || !fileName || !*fileName) return FALSE;
    ProfileFile pf = Load(fileName);
    std::size_t header = FindSection(pf, section);
    if (!key) {
        if (header == std::u16string::npos) return TRUE;
        pf.lines.erase(pf.lines.begin() + static_cast<std::ptrdiff_t>(header),
                       pf.lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(pf, header)));
        return Save(fileName, pf) ? TRUE : FALSE;
    }
    if (header == std::u16string::npos) {
        if (!value) return TRUE;
        pf.lines.push_back(u"[" + std::u16string(section) + u"]");
        pf.lines.push_back(std::u16string(key) + u"=" + value);
        return Save(fileName, pf) ? TRUE : FALSE;
    }
    std::size_t end = SectionEnd(pf, header);
    std::u16string k, v;
    for (std::size_t i = header + 1; i < end; ++i) {
        if (IsComment(Trim(pf.lines[i])) || !SplitKey(pf.lines[i], k, v) || !EqualNoCase(k, key)) continue;
        // The key keeps the spelling it has in the file, not the caller's.
        if (value)
            pf.lines[i] = k + u"=" + value;
        else
            pf.lines.erase(pf.lines.begin() + static_cast<std::ptrdiff_t>(i));
        return Save(fileName, pf) ? TRUE : FALSE;
    }
    if (!value) return TRUE;
    // New keys go after the section's last non-blank line.
    std::size_t at = end;
    while (at > header + 1 && Trim(pf.lines[at - 1]).empty()) --at;
    pf.lines.insert(pf.lines.begin() + static_cast<std::ptrdiff_t>(at), std::u16string(key) + u"=" + value);
    return Save(fileName, pf) ? TRUE : FALSE;
}

// Replaces the whole body of a section, comment lines included, and adds the section at the end
// when it is missing. Null or empty lines leave just the header.
BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName)
{
    if (!section || !fileName || !*fileName) return FALSE;
    std::vector<std::u16string> body;
    if (lines) {
        // lines is a run of NUL-ended items closed by an empty one, so each step is the item's
        // length plus its NUL: 4 for "a=1".
        for (const char16_t* p = lines; *p; p += std::char_traits<char16_t>::length(p) + 1)
            body.emplace_back(p);
    }
    ProfileFile pf = Load(fileName);
    std::size_t header = FindSection(pf, section);
    if (header == std::u16string::npos) {
        pf.lines.push_back(u"[" + std::u16string(section) + u"]");
        pf.lines.insert(pf.lines.end(), body.begin(), body.end());
    } else {
        std::size_t end = SectionEnd(pf, header);
        // Keep the blank lines that separate this section from the next.
        std::size_t keepFrom = end;
        while (keepFrom > header + 1 && Trim(pf.lines[keepFrom - 1]).empty()) --keepFrom;
        pf.lines.erase(pf.lines.begin() + static_cast<std::ptrdiff_t>(header + 1),
                       pf.lines.begin() + static_cast<std::ptrdiff_t>(keepFrom));
        pf.lines.insert(pf.lines.begin() + static_cast<std::ptrdiff_t>(header + 1), body.begin(), body.end());
    }
    return Save(fileName, pf) ? TRUE : FALSE;
}
