// Delimited text (generic data text, CSV, tab-separated and Unicode text) and the shared text helpers.
#include "Internal.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace wks2 {

namespace {

// Windows-1252 for the bytes 0x80 to 0x9F; the rest map to themselves.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// UTF-8 to UTF-16; false on any malformed sequence.
bool DecodeUtf8(const unsigned char* p, std::size_t n, std::u16string& out)
{
    out.clear();
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            out.push_back(static_cast<char16_t>(c));
            ++i;
            continue;
        }
        int len;
        unsigned cp;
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
            return false;
        }
        if (i + static_cast<std::size_t>(len) > n) return false;
        for (int k = 1; k < len; ++k) {
            const unsigned cc = p[i + static_cast<std::size_t>(k)];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000) {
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

}  // namespace

std::u16string DecodeText(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::u16string out;
    if (n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
        const bool little = p[0] == 0xFF;
        out.reserve(n / 2);
        for (std::size_t i = 2; i + 1 < n; i += 2)
            out.push_back(static_cast<char16_t>(little ? (p[i] | (p[i + 1] << 8)) : ((p[i] << 8) | p[i + 1])));
        return out;
    }
    std::size_t start = 0;
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) start = 3;
    if (DecodeUtf8(p + start, n - start, out)) return out;
    // not UTF-8: Windows-1252
    out.clear();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(p[i] >= 0x80 && p[i] < 0xA0 ? kCp1252High[p[i] - 0x80] : static_cast<char16_t>(p[i]));
    return out;
}

bool ParseNumber(std::u16string_view text, double& value)
{
    std::size_t b = 0, e = text.size();
    while (b < e && (text[b] == u' ' || text[b] == u'\t')) ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t')) --e;
    if (b == e || e - b > 64) return false;
    char buf[66] = {};
    std::size_t n = 0;
    for (std::size_t i = b; i < e; ++i) {
        const char16_t ch = text[i];
        if (ch >= 0x80) return false;
        buf[n++] = static_cast<char>(ch);
    }
    const char* first = buf;
    const char* last = buf + n;
    if (*first == '+') ++first;
    if (first == last) return false;
    const char lead = first[0] == '-' && first + 1 < last ? first[1] : first[0];
    if (!((lead >= '0' && lead <= '9') || lead == '.')) return false;  // no inf, nan or hex
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    return ec == std::errc() && ptr == last;
}

std::u16string FormatNumber(double value)
{
    char buf[64];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return u"0";
    return std::u16string(buf, ptr);
}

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
    if (size > 0 && file.read(bytes.data(), size) != size) {
        error = WKS_ERR_FILE;
        return false;
    }
    return true;
}

namespace {

char16_t GuessDelimiter(const std::u16string& text)
{
    std::size_t comma = 0, tab = 0, semicolon = 0;
    bool quoted = false;
    for (char16_t ch : text) {
        if (ch == u'"') quoted = !quoted;
        if (quoted) continue;
        if (ch == u'\r' || ch == u'\n') break;
        comma += ch == u',';
        tab += ch == u'\t';
        semicolon += ch == u';';
    }
    if (tab >= comma && tab >= semicolon && tab > 0) return u'\t';
    if (comma >= semicolon && comma > 0) return u',';
    if (semicolon > 0) return u';';
    return u' ';  // blank-separated columns
}

void PutField(Row& row, int column, std::u16string_view field)
{
    if (field.empty()) return;
    Cell& cell = row.cells.emplace_back(Row::Entry{column, Cell{}}).cell;
    double v;
    if (ParseNumber(field, v)) {
        cell.type = WKS_CELL_NUMBER;
        cell.number = v;
    } else {
        cell.type = WKS_CELL_TEXT;
        cell.text.assign(field);
    }
}

}  // namespace

bool ReadDelimitedText(const std::string& bytes, char16_t delimiter, Sheet& sheet, int& error)
{
    const std::u16string text = DecodeText(bytes);
    if (delimiter == 0) delimiter = GuessDelimiter(text);
    const bool blanks = delimiter == u' ';
    const std::size_t n = text.size();
    const char16_t* p = text.data();
    std::size_t i = 0;
    std::u16string quotedField;
    std::size_t width = 0;  // cells of the last row, to reserve the next
    while (i < n) {
        Row row;
        row.cells.reserve(width);
        if (blanks)
            while (i < n && (p[i] == u' ' || p[i] == u'\t')) ++i;
        bool lineEnd = i >= n || p[i] == u'\r' || p[i] == u'\n';
        int column = 0;
        // the fields of one line
        for (; !lineEnd; ++column) {
            if (column >= WKS_MAX_COLUMNS) {
                error = WKS_ERR_LIMITS;
                return false;
            }
            if (p[i] == u'"') {
                // a quoted field: "" stands for one quote; line breaks are kept
                quotedField.clear();
                for (++i; i < n; ++i) {
                    if (p[i] == u'"') {
                        if (i + 1 < n && p[i + 1] == u'"') {
                            quotedField.push_back(u'"');
                            ++i;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    quotedField.push_back(p[i]);
                }
                // anything between the closing quote and the delimiter is dropped
                while (i < n && p[i] != delimiter && p[i] != u'\r' && p[i] != u'\n' && !(blanks && p[i] == u'\t')) ++i;
                PutField(row, column, quotedField);
            } else {
                const std::size_t start = i;
                while (i < n && p[i] != delimiter && p[i] != u'\r' && p[i] != u'\n' && !(blanks && p[i] == u'\t')) ++i;
                PutField(row, column, std::u16string_view(p + start, i - start));
            }
            if (i < n && (p[i] == delimiter || (blanks && p[i] == u'\t'))) {
                ++i;
                if (blanks)
                    while (i < n && (p[i] == u' ' || p[i] == u'\t')) ++i;
                lineEnd = i >= n || p[i] == u'\r' || p[i] == u'\n';
            } else {
                lineEnd = true;
            }
        }
        if (i < n) i += (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n') ? 2 : 1;
        if (static_cast<int>(sheet.rows.size()) >= WKS_MAX_ROWS) {
            error = WKS_ERR_LIMITS;
            return false;
        }
        width = std::max(width, row.cells.size());
        sheet.rows.push_back(std::move(row));
    }
    sheet.Trim();
    return true;
}

bool ParseCellReference(std::u16string_view ref, int& row, int& column)
{
    std::size_t i = 0;
    long long col = 0;
    while (i < ref.size() && ((ref[i] >= u'A' && ref[i] <= u'Z') || (ref[i] >= u'a' && ref[i] <= u'z'))) {
        const int letter = (ref[i] | 0x20) - u'a';
        col = col * 26 + letter + 1;
        if (col > WKS_MAX_COLUMNS) return false;
        ++i;
    }
    if (i == 0 || i == ref.size()) return false;
    long long r = 0;
    for (; i < ref.size(); ++i) {
        if (ref[i] < u'0' || ref[i] > u'9') return false;
        r = r * 10 + (ref[i] - u'0');
        if (r > WKS_MAX_ROWS) return false;
    }
    if (r < 1) return false;
    row = static_cast<int>(r - 1);
    column = static_cast<int>(col - 1);
    return true;
}

}  // namespace wks2
