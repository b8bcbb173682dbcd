/*
 * Converts between strings and numbers without regard to the locale. The parsers first reduce the
 * text to trimmed ASCII, then let std::from_chars read it and demand that it uses up every
 * character. They write the caller's value only on success, so a default put there beforehand
 * survives bad input.
 */
#include <commonlib/StringConvert.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace shr {
namespace {

// The text without surrounding blanks, as ASCII; false when a character
// outside ASCII is left (no number holds one).
bool TrimmedAscii(const GString& text, std::string& out)
{
    const std::u16string& s = text.str();
    std::size_t begin = 0, end = s.size();
    auto blank = [](char16_t ch) { return ch == u' ' || (ch >= u'\t' && ch <= u'\r'); };
    while (begin < end && blank(s[begin])) ++begin;
    while (end > begin && blank(s[end - 1])) --end;
    out.clear();
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        if (s[i] > 0x7F) return false;
        out.push_back(static_cast<char>(s[i]));
    }
    // Blank text fails too, so the callers may read the first character unchecked.
    return !out.empty();
}

}  // namespace

bool StringToInt64(const GString& text, std::int64_t& value)
{
    std::string ascii;
    if (!TrimmedAscii(text, ascii)) return false;
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    // from_chars takes a minus sign but no plus, so one plus is skipped here: "+5" gives 5, "++5"
    // and "+" fail.
    if (*first == '+') ++first;
    if (first == last || *first == '+') return false;
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    if (error != std::errc() || end != last) return false;
    value = parsed;
    return true;
}

bool StringToInt(const GString& text, int& value)
{
    std::int64_t parsed = 0;
    if (!StringToInt64(text, parsed) || parsed < std::numeric_limits<int>::min() ||
        parsed > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool StringToDouble(const GString& text, double& value)
{
    std::string ascii;
    if (!TrimmedAscii(text, ascii)) return false;
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    if (*first == '+') ++first;
    if (first == last || *first == '+' || (*first == '-' && first + 1 < last && first[1] == '+')) return false;
    double parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which isfinite refuses; "1e999" already fails with a
    // range error.
    if (error != std::errc() || end != last || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

GString DoubleToString(double value)
{
    char buffer[64];
    char* end = buffer;
    // Takes the fewest digits, from 6 up, that read back as the same double; 17 are enough for
    // any. 1234567 gives 1.23457e+06 at six digits, which reads back as 1234570, so seven are
    // used.
    for (int digits = 6; digits <= 17; ++digits) {
        end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits).ptr;
        double back = 0.0;
        std::from_chars(buffer, end, back);
        // NaN never equals itself, so without the isfinite test it would run through all the
        // lengths.
        if (!std::isfinite(value) || back == value) break;
    }
    return GString::FromUtf8(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

}  // namespace shr
