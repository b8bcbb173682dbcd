// The text layout shared by the reader and the writer: section names by
// their first letter, the entry line split, numbers in the C locale.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace vtlas::text {

inline std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string UpperCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out) c = Upper(c);
    return out;
}

// A finite number in the C locale, the whole text ("+" allowed in front).
inline bool ParseNumber(std::string_view s, double& value)
{
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(value);
}

// A number written with a decimal comma ("-123,42", "1,5E+03"): digits on
// both sides of the one comma, no point.
inline bool ParseCommaNumber(std::string_view s, double& value)
{
    const std::size_t comma = s.find(',');
    if (comma == std::string_view::npos || comma == 0 || comma + 1 >= s.size() || s.find(',', comma + 1) != std::string_view::npos ||
        s.find('.') != std::string_view::npos)
        return false;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(s[comma - 1]) || !digit(s[comma + 1])) return false;
    std::string dotted(s);
    dotted[comma] = '.';
    return ParseNumber(dotted, value);
}

// The section name of a "~X..." line: the standard sections by their letter,
// others by their first word.
inline std::string SectionName(std::string_view line)
{
    line.remove_prefix(1);
    if (line.empty()) return {};
    switch (Upper(line.front())) {
    case 'V': return "VERSION";
    case 'W': return "WELL";
    case 'C': return "CURVE";
    case 'P': return "PARAMETER";
    case 'O': return "OTHER";
    case 'A': return "A";
    default: break;
    }
    std::size_t n = 0;
    while (n < line.size() && line[n] != ' ' && line[n] != '\t' && line[n] != '\r') ++n;
    return UpperCase(line.substr(0, n));
}

}  // namespace vtlas::text
