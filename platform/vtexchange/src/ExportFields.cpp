#include "ExportFields.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace vtio::detail {

namespace {

constexpr int kMaxIntegerDigits = 18;    // whole numbers of 64 bits, safely
constexpr int kSafeSignificantDigits = 15;  // every decimal number of these comes back from a double
constexpr int kMaxSignificantDigits = 17;   // the most that the shortest form of a double has

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The first bytes of UTF-8 text, not cutting a character apart.
std::string Cut(const std::string& s, std::size_t bytes)
{
    if (s.size() <= bytes) return s;
    while (bytes > 0 && (static_cast<unsigned char>(s[bytes]) & 0xC0) == 0x80) --bytes;
    return s.substr(0, bytes);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a decimal number is written as the shortest form of its double,
// which is how it comes back.
bool ShortestForm(const std::string& value)
{
    double v = 0;
    if (std::from_chars(value.data(), value.data() + value.size(), v).ec != std::errc()) return false;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return r.ec == std::errc() && std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)) == value;
}

// The digits of a whole number without leading zeros ("0" alone may be).
bool CanonicalDigits(const std::string& s, std::size_t from, std::size_t to)
{
    if (to <= from) return false;
    for (std::size_t i = from; i < to; ++i)
        if (!IsDigit(s[i])) return false;
    return s[from] != '0' || to - from == 1;
}

}  // namespace

bool FieldNames::Taken(const std::string& name) const { return m_taken.count(Upper(name)) != 0; }

std::string FieldNames::Fit(const std::string& name) const
{
    std::string s = name;
    if (m_xml) {
        // Letters, digits, "_" and ".", as GDAL's XML writers take them;
        // other characters than ASCII are letters of some script and stay.
        for (char& c : s) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x80 && !std::isalnum(u) && c != '_' && c != '.') c = '_';
        }
        if (s.empty() || IsDigit(s[0]) || s[0] == '.') s = "_" + s;
    }
    if (s.empty()) s = "field";
    if (m_maxBytes == 0 || s.size() <= m_maxBytes) return s;
    // A long name keeps its end of digits ("_96") and what fits of its start.
    std::size_t tail = s.size();
    while (tail > 0 && IsDigit(s[tail - 1])) --tail;
    if (tail < s.size() && tail > 0 && (s[tail - 1] == '_' || s[tail - 1] == '-')) --tail;
    std::string suffix = s.substr(tail);
    if (tail == 0 || suffix.size() + 1 > m_maxBytes) suffix.clear();
    return Cut(s.substr(0, s.size() - suffix.size()), m_maxBytes - suffix.size()) + suffix;
}

std::string FieldNames::Add(const std::string& name)
{
    const std::string fitted = Fit(name);
    std::string candidate = fitted;
    for (int k = 1; Taken(candidate) && k < INT_MAX; ++k) {
        const std::string number = "_" + std::to_string(k);
        const std::size_t room = m_maxBytes == 0 ? fitted.size() : m_maxBytes - std::min(m_maxBytes, number.size());
        candidate = Cut(fitted, room) + number;
    }
    m_taken.insert(Upper(candidate));
    return candidate;
}

void FieldProfile::Observe(const std::string& value)
{
    m_longest = std::max(m_longest, static_cast<int>(std::min<std::size_t>(value.size(), INT_MAX)));
    if (value.empty()) return;  // written as no value
    m_any = true;
    if (!m_real) return;
    const std::size_t sign = value[0] == '-' ? 1 : 0;
    const std::size_t point = value.find('.');
    const std::size_t intEnd = point == std::string::npos ? value.size() : point;
    if (!CanonicalDigits(value, sign, intEnd) || value == "-0") {
        m_integer = m_real = false;
        return;
    }
    const int intDigits = static_cast<int>(intEnd - sign);
    int decimals = 0;
    if (point != std::string::npos) {
        m_integer = false;
        for (std::size_t i = point + 1; i < value.size(); ++i)
            if (!IsDigit(value[i])) {
                m_real = false;
                return;
            }
        decimals = static_cast<int>(value.size() - point - 1);
        // "1." and "1.50" would not be written back as they stand.
        if (decimals == 0 || value.back() == '0') {
            m_real = false;
            return;
        }
    }
    if (intDigits > kMaxIntegerDigits) m_integer = false;
    int significant = (value[sign] == '0' ? 0 : intDigits) + decimals;
    if (value[sign] == '0' && point != std::string::npos)
        for (std::size_t i = point + 1; i < value.size() && value[i] == '0'; ++i) --significant;
    if (significant > kMaxSignificantDigits) m_real = false;
    else if (significant > kSafeSignificantDigits && !ShortestForm(value)) m_real = false;
    if (m_integer) {
        const long long v = std::strtoll(value.c_str(), nullptr, 10);
        if (v < INT_MIN || v > INT_MAX) m_int32 = false;
    }
    m_intDigits = std::max(m_intDigits, intDigits + static_cast<int>(sign));
    m_decimals = std::max(m_decimals, decimals);
}

OGRFieldType FieldProfile::Type() const
{
    if (!m_any) return OFTString;
    if (m_integer) return m_int32 ? OFTInteger : OFTInteger64;
    if (!m_real) return OFTString;
    if (m_maxWidth && m_intDigits + 1 + m_decimals > m_maxWidth) return OFTString;
    if (m_maxPrecision && m_decimals > m_maxPrecision) return OFTString;
    return OFTReal;
}

int FieldProfile::Width(int maxText) const
{
    switch (Type()) {
    case OFTInteger:
    case OFTInteger64: return std::max(1, m_longest);
    case OFTReal: return m_intDigits + 1 + m_decimals;
    default: return std::clamp(m_longest, 1, maxText);
    }
}

}  // namespace vtio::detail
