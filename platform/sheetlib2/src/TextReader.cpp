// Delimited text (generic data text, CSV, tab-separated and Unicode text) and the shared text helpers.
#include "Internal.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace wks2 {

namespace {

// Windows-1252 for the bytes 0x80 to 0x9F; the rest map to themselves.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The number of leading bytes below 0x80, taken eight at a time.
std::size_t AsciiRun(const unsigned char* p, std::size_t n)
{
    // The mask picks the top bit of each of the eight bytes, so the byte order of the machine does
    // not matter, and memcpy allows any alignment. The loop stops before the word with a high
    // byte, and the byte loop after it finds the exact place.
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

// One sequence of two to four bytes at p (p[0] >= 0x80): its length, or 0
// when it is malformed or cut short.
int Utf8Sequence(const unsigned char* p, std::size_t n, unsigned& cp)
{
    const unsigned c = p[0];
    int len;
    // The lead byte gives the length and the top bits of the code point. A continuation byte in
    // this place, 0x80 to 0xBF, matches none of the patterns and is refused.
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(len) > n) return 0;
    // Each further byte adds six bits: E2 82 AC gives 2, then 0x82, then 0x20AC.
    for (int k = 1; k < len; ++k) {
        const unsigned cc = p[k];
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses forms longer than needed, values above 0x10FFFF and surrogates. C0 AF, for example,
    // decodes to 0x2F, which fits in one byte.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

// Makes the same tests as AppendUtf8 without storing anything, so bytes accepted here cannot fail
// there.
bool IsUtf8(const unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n;) {
        i += AsciiRun(p + i, n - i);
        if (i == n) break;
        unsigned cp;
        const int len = Utf8Sequence(p + i, n - i, cp);
        if (len == 0) return false;
        i += static_cast<std::size_t>(len);
    }
    return true;
}

// UTF-8 to UTF-16, appended; false on any malformed sequence.
bool AppendUtf8(const unsigned char* p, std::size_t n, std::u16string& out)
{
    for (std::size_t i = 0; i < n;) {
        const std::size_t ascii = AsciiRun(p + i, n - i);
        if (ascii > 0) {
            // A whole ASCII run is widened in one copy, since each such byte is one UTF-16 unit.
            // When a later sequence is malformed, what was appended before it stays in out.
            const std::size_t at = out.size();
            out.resize(at + ascii);
            std::copy(p + i, p + i + ascii, out.begin() + static_cast<std::ptrdiff_t>(at));
            i += ascii;
            if (i == n) break;
        }
        unsigned cp;
        const int len = Utf8Sequence(p + i, n - i, cp);
        if (len == 0) return false;
        if (cp >= 0x10000) {
            // Code points above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
            // whose upper part 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += static_cast<std::size_t>(len);
    }
    return true;
}

// Only 0x80 to 0x9F need the table: 0x80 becomes 0x20AC, while 0xE9 stays 0x00E9.
char16_t FromCp1252(unsigned char c)
{
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<char16_t>(c);
}

}  // namespace

// Looks for a UTF-16 mark first, then tries UTF-8, then falls back to Windows-1252, which has a
// character for each byte; decoding therefore has no failure to report.
std::u16string DecodeText(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::u16string out;
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        const bool little = p[0] == 0xFF;
        out.reserve(n / 2);
        // Starts after the two bytes of the mark. A single byte left over at the end is dropped.
        for (std::size_t i = 2; i + 1 < n; i += 2)
            out.push_back(static_cast<char16_t>(little ? (p[i] | (p[i + 1] << 8)) : ((p[i] << 8) | p[i + 1])));
        return out;
    }
    std::size_t start = 0;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) start = 3;
    out.reserve(n - start);
    if (AppendUtf8(p + start, n - start, out)) return out;
    // not UTF-8: Windows-1252
    out.resize(n);
    // Overwrites whatever the failed UTF-8 attempt had put in out, and starts again from the first
    // byte.
    std::transform(p, p + n, out.begin(), FromCp1252);
    return out;
}

// Accepts text only when the whole of it, apart from blanks at the ends, is one number. value may
// have been written even when the result is false, so use it only after true.
bool ParseNumber(std::string_view text, double& value)
{
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (b == e || e - b > 64) return false;
    const char* first = text.data() + b;
    const char* last = text.data() + e;
    // from_chars does not accept a leading plus, so it is stepped over.
    if (*first == '+') ++first;
    if (first == last) return false;
    // Looks past a minus sign: -.5 has the lead '.' and goes on, -inf has the lead i and is
    // refused, and a lone minus is its own lead and is refused too.
    const char lead = first[0] == '-' && first + 1 < last ? first[1] : first[0];
    if (!((lead >= '0' && lead <= '9') || lead == '.')) return false;  // no inf, nan or hex
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // The number must reach the end of the text, so 12 kg, 1,5 and 0x10 are not numbers. One out
    // of range, such as 1e999, fails through ec and can be kept as text.
    return ec == std::errc() && ptr == last;
}

bool ParseNumber(std::u16string_view text, double& value)
{
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t')) ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t')) --e;
    // Checked after trimming; it keeps the copy below within buf.
    if (b == e || e - b > 64) return false;
    char buf[64];
    for (std::size_t i = b; i < e; ++i) {
        const char16_t ch = text[i];
        // Refused before the cast, which would otherwise cut a wider character down to some ASCII
        // one.
        if (ch >= 0x80) return false;
        buf[i - b] = static_cast<char>(ch);
    }
    return ParseNumber(std::string_view(buf, e - b), value);
}

std::u16string FormatNumber(double value)
{
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return u"0";
    return std::u16string(buf, ptr);
}

// An empty file succeeds with empty bytes. The size is held against limit before memory is taken
// for it, and a larger file is reported as WKS_ERR_MEMORY.
bool ReadFileBytes(const shr::GString& path, std::string& bytes, std::size_t limit, int& error)
{
    QFile file(QString::fromUtf16(path.GetString()));
    if (!file.open(QIODevice::ReadOnly)) {
        error = WKS_ERR_FILE;
        return false;
    }
    const qint64 size = file.size();
    if (size < 0 || static_cast<std::size_t>(size) > limit) {
        error = WKS_ERR_MEMORY;
        return false;
    }
    bytes.resize(static_cast<std::size_t>(size));
    // A short read counts as a failure, so bytes is never passed on with an unread tail.
    if (size > 0 && file.read(bytes.data(), size) != size) {
        error = WKS_ERR_FILE;
        return false;
    }
    return true;
}

namespace {

template <typename Char>
char16_t GuessDelimiter(const Char* text, std::size_t n)
{
    // Judges by the first line, leaving out what stands in quotes: "a,b";c;d has two semicolons
    // and no comma, so the semicolon wins. A line break inside quotes does not end the line.
    std::size_t comma = 0, tab = 0, semicolon = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < n; ++i) {
        const Char ch = text[i];
        // A doubled quote flips the state twice and so leaves it unchanged.
        if (ch == '"') quoted = !quoted;
        if (quoted) continue;
        if (ch == '\r' || ch == '\n') break;
        comma += ch == ',';
        tab += ch == '\t';
        semicolon += ch == ';';
    }
    // On equal counts a tab goes before a comma and a comma before a semicolon.
    if (tab >= comma && tab >= semicolon && tab > 0) return u'\t';
    if (comma >= semicolon && comma > 0) return u',';
    if (semicolon > 0) return u';';
    return u' ';  // blank-separated columns
}

// A field's text as the cell keeps it: UTF-16 as it is, or the file's bytes
// in UTF-8 (checked beforehand) or Windows-1252, a whole field at once.
struct Utf8Fields {
    // The result of AppendUtf8 can be ignored: the whole text has passed IsUtf8, and fields are
    // cut at ASCII bytes, so no sequence is split.
    std::u16string operator()(std::string_view field) const
    {
        std::u16string text;
        text.reserve(field.size());
        AppendUtf8(reinterpret_cast<const unsigned char*>(field.data()), field.size(), text);
        return text;
    }
};

struct Cp1252Fields {
    // One byte gives one UTF-16 unit, so the text has its final size from the start.
    std::u16string operator()(std::string_view field) const
    {
        std::u16string text(field.size(), u'\0');
        std::transform(field.begin(), field.end(), text.begin(),
                       [](char c) { return FromCp1252(static_cast<unsigned char>(c)); });
        return text;
    }
};

struct Utf16Fields {
    std::u16string operator()(std::u16string_view field) const { return std::u16string(field); }
};

// Appends to the row without searching it. ReadFields calls this with rising columns, which keeps
// the entries in column order; another caller would have to do the same. toText runs only for
// fields that are not numbers.
template <typename Char, typename ToText>
void PutField(Row& row, int column, std::basic_string_view<Char> field, const ToText& toText)
{
    // An empty field stores nothing, yet ReadFields still counts its column: in a,,b the b lands
    // in column 2.
    if (field.empty()) return;
    Cell& cell = row.cells.emplace_back(Row::Entry{column, Cell{}}).cell;
    double v;
    if (ParseNumber(field, v)) {
        cell.type = WKS_CELL_NUMBER;
        cell.number = v;
    } else {
        cell.type = WKS_CELL_TEXT;
        cell.text = toText(field);
    }
}

// The rows of delimited text in UTF-16, or in bytes whose delimiters,
// quotes and line ends are ASCII (which no byte of another character is).
template <typename Char, typename ToText>
bool ReadFields(const Char* p, std::size_t n, char16_t delimiter, const ToText& toText, Sheet& sheet, int& error)
{
    using View = std::basic_string_view<Char>;
    // A delimiter of 0 asks for a guess; if that finds none, the space it returns switches on the
    // blank-separated reading.
    if (delimiter == 0) delimiter = GuessDelimiter(p, n);
    const bool blanks = delimiter == u' ';
    const auto d = static_cast<Char>(delimiter);
    const auto fieldEnd = [&](std::size_t i) {
        // With blank-separated columns a tab ends a field as well, and a run of blanks and tabs
        // counts as one delimiter.
        return i >= n || p[i] == d || p[i] == '\r' || p[i] == '\n' || (blanks && p[i] == '\t');
    };
    std::size_t i = 0;
    std::basic_string<Char> quotedField;
    std::size_t width = 0;  // cells of the last row, to reserve the next
    while (i < n) {
        Row row;
        row.cells.reserve(width);
        if (blanks)
            while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
        // A blank line has no fields but is still added as an empty row, so the lines after it
        // keep their row numbers.
        bool lineEnd = i >= n || p[i] == '\r' || p[i] == '\n';
        int column = 0;
        // the fields of one line
        for (; !lineEnd; ++column) {
            if (column >= WKS_MAX_COLUMNS) {
                error = WKS_ERR_LIMITS;
                return false;
            }
            if (p[i] == '"') {
                // a quoted field: "" stands for one quote; line breaks are kept
                quotedField.clear();
                // Copies up to the next quote in one piece, then decides whether it is doubled or
                // closes the field: "a""b" gives a"b. Without a closing quote the field runs to
                // the end of the text.
                for (++i; i < n;) {
                    const Char* quote = std::find(p + i, p + n, Char('"'));
                    quotedField.append(p + i, quote);
                    i = static_cast<std::size_t>(quote - p);
                    if (i >= n) break;
                    if (i + 1 < n && p[i + 1] == '"') {
                        quotedField.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // anything between the closing quote and the delimiter is dropped
                while (!fieldEnd(i)) ++i;
                // Quotes do not force text here: a quoted 12 also becomes a number.
                PutField(row, column, View(quotedField), toText);
            } else {
                const std::size_t start = i;
                while (!fieldEnd(i)) ++i;
                PutField(row, column, View(p + start, i - start), toText);
            }
            if (i < n && (p[i] == d || (blanks && p[i] == '\t'))) {
                ++i;
                if (blanks)
                    while (i < n && (p[i] == ' ' || p[i] == '\t')) ++i;
                // A delimiter at the end of a line ends the line without another field; that field
                // would be empty and store nothing.
                lineEnd = i >= n || p[i] == '\r' || p[i] == '\n';
            } else {
                lineEnd = true;
            }
        }
        // CR LF is taken as one line end, a lone CR or LF also as one. Without this "a" CR LF "b"
        // would get an empty row in between.
        if (i < n) i += (p[i] == '\r' && i + 1 < n && p[i + 1] == '\n') ? 2 : 1;
        if (static_cast<int>(sheet.rows.size()) >= WKS_MAX_ROWS) {
            error = WKS_ERR_LIMITS;
            return false;
        }
        // Keeps the largest number of cells in a row so far, so a short row does not shrink the
        // next reservation.
        width = std::max(width, row.cells.size());
        sheet.rows.push_back(std::move(row));
    }
    sheet.Trim();
    return true;
}

}  // namespace

// Chooses how the input is decoded and hands it to ReadFields, which works on bytes or UTF-16
// alike. Reading bytes directly saves decoding the fields that turn out to be numbers.
bool ReadDelimitedText(const std::string& bytes, char16_t delimiter, Sheet& sheet, int& error)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const bool utf16 = n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF));
    // A delimiter outside ASCII cannot be matched against single bytes, so the text is decoded as
    // a whole first, as it is for UTF-16.
    if (utf16 || delimiter >= 0x80) {
        const std::u16string text = DecodeText(bytes);
        return ReadFields(text.data(), text.size(), delimiter, Utf16Fields(), sheet, error);
    }
    // UTF-8 (after its mark) or else Windows-1252, as DecodeText reads them,
    // but only the fields that are not numbers are decoded
    const std::size_t start = n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF ? 3 : 0;
    // The whole text is checked before any field is read, so a single malformed sequence moves the
    // entire file to Windows-1252 and the encoding does not change midway.
    if (IsUtf8(p + start, n - start))
        return ReadFields(bytes.data() + start, n - start, delimiter, Utf8Fields(), sheet, error);
    return ReadFields(bytes.data(), n, delimiter, Cp1252Fields(), sheet, error);
}

// Reads letters, then digits, into 0-based positions: AB12 gives 1 * 26 + 2 = 28, so column 27,
// and row 11. row and column are written only on success, and signs such as $ are refused.
bool ParseCellReference(std::u16string_view ref, int& row, int& column)
{
    std::size_t i = 0;
    long long col = 0;
    while (i < ref.size() && ((ref[i] >= u'A' && ref[i] <= u'Z') || (ref[i] >= u'a' && ref[i] <= u'z'))) {
        // Setting bit 0x20 turns a capital into its small letter, so both cases count alike.
        const int letter = (ref[i] | 0x20) - u'a';
        col = col * 26 + letter + 1;
        // Tested after each letter, as the row is after each digit, so a long reference stops
        // before the value can overflow.
        if (col > WKS_MAX_COLUMNS) return false;
        ++i;
    }
    // Refuses a reference with no letters or with nothing after them.
    if (i == 0 || i == ref.size()) return false;
    long long r = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < u'0' || ref[i] > u'9') return false;
        r = r * 10 + (ref[i] - u'0');
        if (r > WKS_MAX_ROWS) return false;
    }
    // Rows are written from 1, so A0 is refused.
    if (r < 1) return false;
    row = static_cast<int>(r - 1);
    column = static_cast<int>(col - 1);
    return true;
}

}  // namespace wks2
