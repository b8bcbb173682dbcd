/*
 * Scans numbers, quoted strings and colour texts from the front of UTF-16 views, and compares and
 * copies text. The single-value scanners return the characters consumed, or 0 with the output
 * untouched, so a caller drops that many characters and scans on. ScanIntegers and ScanColorText
 * walk their text this way over ScanLong.
 */
#include "TextUtil.h"

#include <QChar>

#include <climits>
#include <cstdlib>
#include <string>

namespace plvc {

namespace {

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

}  // namespace

std::size_t ScanLong(std::u16string_view text, long& value)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    std::size_t digits = i;
    long long v = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        if (v <= LLONG_MAX / 100) v = v * 10 + (text[i] - u'0');
        ++i;
    }
    // Blanks or a sign without digits count as no number.
    if (i == digits) return 0;
    if (negative) v = -v;
    value = v > LONG_MAX ? LONG_MAX : v < LONG_MIN ? LONG_MIN : static_cast<long>(v);
    return i;
}

// Entries past the returned count are not written: "3 -4 x" with a count of 3 returns 2.
int ScanIntegers(std::u16string_view text, long* values, int count)
{
    int read = 0;
    while (read < count) {
        std::size_t used = ScanLong(text, values[read]);
        if (!used) break;
        text.remove_prefix(used);
        ++read;
    }
    return read;
}

std::size_t ScanShort(std::u16string_view text, std::int16_t& value)
{
    long v = 0;
    std::size_t used = ScanLong(text, v);
    // Keeps the low 16 bits, so 65537 becomes 1 and 40000 becomes -25536.
    if (used) value = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned long>(v) & 0xFFFF));
    return used;
}

std::size_t ScanQuoted(std::u16string_view text, std::size_t max, std::u16string& value)
{
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    if (i >= text.size() || text[i] != u'"') return 0;
    ++i;
    // A text longer than max fails instead of being cut: with max 3, "abcd" in quotes stops at d,
    // which is not the closing quote.
    std::size_t start = i;
    while (i < text.size() && text[i] != u'"' && i - start < max) ++i;
    if (i == start || i >= text.size() || text[i] != u'"') return 0;
    value.assign(text.substr(start, i - start));
    return i + 1;
}

std::size_t ScanDouble(std::u16string_view text, double& value)
{
    // The C library reads the number; text beyond plain ASCII ends it.
    std::string narrow;
    // One char per UTF-16 unit keeps the offset strtod reports valid as a count in text. Only the
    // first 128 units are looked at.
    for (char16_t c : text.substr(0, 128)) narrow.push_back(c < 128 ? static_cast<char>(c) : '\x7f');
    char* end = nullptr;
    const double v = std::strtod(narrow.c_str(), &end);
    if (end == narrow.c_str()) return 0;
    value = v;
    return static_cast<std::size_t>(end - narrow.c_str());
}

// Blanks may follow a letter or a number but not precede the R; text after the third number is
// ignored. On false, rgb may already hold the earlier numbers.
bool ScanColorText(std::u16string_view text, long rgb[3])
{
    static constexpr char16_t kLetters[3] = {u'R', u'G', u'B'};
    for (int k = 0; k < 3; ++k) {
        if (k > 0)
            while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
        if (text.empty() || text.front() != kLetters[k]) return false;
        text.remove_prefix(1);
        std::size_t used = ScanLong(text, rgb[k]);
        if (!used) return false;
        text.remove_prefix(used);
    }
    return true;
}

// Folds unit by unit, so surrogate pairs match only when identical.
bool EqualNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && QChar::toCaseFolded(a[i]) != QChar::toCaseFolded(b[i])) return false;
    return true;
}

bool EqualNoCase(const char16_t* a, const char16_t* b)
{
    // Null compares as an empty text.
    return EqualNoCase(std::u16string_view(a ? a : u""), std::u16string_view(b ? b : u""));
}

void CopyText(const char16_t* text, char16_t* buffer, int size)
{
    if (!buffer || size <= 0) return;
    // One place is kept for the terminator: size 4 leaves "abc" of "abcdef".
    std::size_t n = BoundedLength(text, static_cast<std::size_t>(size - 1));
    std::char_traits<char16_t>::copy(buffer, text ? text : u"", n);
    buffer[n] = 0;
}

std::size_t BoundedLength(const char16_t* text, std::size_t max)
{
    std::size_t n = 0;
    if (text)
        while (n < max && text[n]) ++n;
    return n;
}

}  // namespace plvc
