#include "ExportFields.h"

#include <vtexchange/ValueNumber.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string_view>

#include <ogr_p.h>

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

std::string Cut(const std::string& s, std::size_t bytes) { return std::string(Utf8Prefix(s, bytes)); }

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

// A finite number written whole in decimal or exponent form.
bool ParseNumber(const std::string& value, double& v)
{
    const char* end = value.data() + value.size();
    const auto r = std::from_chars(value.data(), end, v);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(v);
}

// The shortest decimal form of a number without an exponent, with the
// digits before the point (a sign counted) and after it.
std::string FixedForm(double v, int& intDigits, int& decimals)
{
    char buf[512];  // a double's longest fixed form has some 330 characters
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    const std::string text(buf, r.ec == std::errc() ? r.ptr : buf);
    const std::size_t point = text.find('.');
    intDigits = static_cast<int>(point == std::string::npos ? text.size() : point);
    decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    return text;
}

}  // namespace

std::string_view Utf8Prefix(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes) return text;
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
    return text.substr(0, bytes);
}

std::string ShapefileSideStem(const std::string& stem, const std::string& suffix)
{
    constexpr std::size_t kNameBytes = 255, kExtensionBytes = 4;
    const std::size_t room = kNameBytes - kExtensionBytes;
    if (stem.size() + suffix.size() <= room || suffix.size() >= room) return stem + suffix;
    return std::string(Utf8Prefix(stem, room - suffix.size())) + suffix;
}

std::string_view Utf16Prefix(std::string_view text, std::size_t units)
{
    std::size_t used = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;  // within a character
        used += c >= 0xF0 ? 2 : 1;
        if (used > units) return text.substr(0, i);
    }
    return text;
}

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

void FieldProfile::ObserveDecimal(const std::string& value)
{
    double v = 0;
    if (!ValueAsNumber(value, v)) {
        m_real = false;
        return;
    }
    int intDigits = 0, decimals = 0;
    FixedForm(v, intDigits, decimals);
    // At least one decimal, so that a format of fixed widths reads a
    // decimal number back as one (3540.0).
    decimals = std::max(decimals, 1);
    if ((m_maxWidth && intDigits + 1 + decimals > m_maxWidth) || (m_maxPrecision && decimals > m_maxPrecision)) {
        m_exponent = true;
        return;
    }
    m_intDigits = std::max(m_intDigits, intDigits);
    m_decimals = std::max(m_decimals, decimals);
}

void FieldProfile::ObserveDate(const std::string& value)
{
    // GDAL's parser passes over blanks around the value, which would go.
    OGRField parsed{};
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    if (blank(value.front()) || blank(value.back()) || !OGRParseDate(value.c_str(), &parsed, 0)) {
        m_dated = false;
        return;
    }
    const bool date = parsed.Date.Year != 0 || parsed.Date.Month != 0 || parsed.Date.Day != 0;
    const bool time = value.find(':') != std::string::npos;
    // A date field holds no time (it would be cut off), a time field no
    // date; a date with its time may be midnight.
    if (m_declared == DATE) m_dated = m_dated && date && !time;
    else if (m_declared == TIME) m_dated = m_dated && time && !date;
    else m_dated = m_dated && date;
}

std::string FieldProfile::CellText(const std::string& value, int width, int precision)
{
    double v = 0;
    if (!ParseNumber(value, v)) return value;
    int intDigits = 0, decimals = 0;
    std::string fixed = FixedForm(v, intDigits, decimals);
    if (intDigits + 1 + decimals <= width && decimals <= precision) return fixed;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return std::string(buf, r.ptr);
}

void FieldProfile::Observe(const std::string& value)
{
    m_longest = std::max(m_longest, static_cast<int>(std::min<std::size_t>(value.size(), INT_MAX)));
    if (value.empty()) return;  // written as no value
    m_any = true;
    if (m_declared == TEXT || !m_real) return;
    if (m_declared == DECIMAL) return ObserveDecimal(value);
    if (m_declared == DATE || m_declared == TIME || m_declared == DATE_TIME) return ObserveDate(value);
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
    if (m_declared == TEXT) return OFTString;
    if (m_declared == DECIMAL) return m_real ? OFTReal : OFTString;
    if (m_declared == DATE) return m_dated ? OFTDate : OFTString;
    if (m_declared == TIME) return m_dated ? OFTTime : OFTString;
    if (m_declared == DATE_TIME) return m_dated ? OFTDateTime : OFTString;
    if (!m_any) return m_declared == WHOLE ? OFTInteger : OFTString;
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
    case OFTReal: return HoldsExponents() || !m_any ? m_maxWidth : m_intDigits + 1 + m_decimals;
    case OFTDate: return 8;  // dBASE's YYYYMMDD
    default: return std::clamp(m_longest, 1, maxText);
    }
}

int FieldProfile::Precision() const
{
    if (Type() != OFTReal) return 0;
    return HoldsExponents() || !m_any ? m_maxPrecision : m_decimals;
}

bool WriteDbfCells(const std::string& path, const std::vector<DbfCell>& cells, std::string& error)
{
    if (cells.empty()) return true;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char header[32] = {};
    if (!file || !file.read(reinterpret_cast<char*>(header), sizeof header)) {
        error = path + " cannot be read";
        return false;
    }
    const auto le = [](const unsigned char* p, int bytes) {
        std::uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
        return v;
    };
    const std::uint64_t records = le(header + 4, 4), headerBytes = le(header + 8, 2), recordBytes = le(header + 10, 2);
    // The field descriptors, 32 bytes each up to the terminator: name,
    // width, and the offset in the record after its deletion flag.
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> fields;
    std::uint64_t offset = 1;
    for (std::uint64_t at = 32; at + 32 <= headerBytes; at += 32) {
        unsigned char d[32];
        if (!file.read(reinterpret_cast<char*>(d), 1) || d[0] == 0x0D || !file.read(reinterpret_cast<char*>(d) + 1, 31))
            break;
        const std::string name(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
        fields[name] = {offset, d[16]};
        offset += d[16];
    }
    for (const DbfCell& cell : cells) {
        const auto it = fields.find(cell.field);
        if (it == fields.end() || cell.record >= records || cell.text.size() > it->second.second) {
            error = "field " + cell.field + " of " + path + " cannot hold " + cell.text;
            return false;
        }
        const std::string text = std::string(it->second.second - cell.text.size(), ' ') + cell.text;
        file.seekp(static_cast<std::streamoff>(headerBytes + cell.record * recordBytes + it->second.first));
        if (!file.write(text.data(), static_cast<std::streamsize>(text.size()))) break;
    }
    file.flush();
    if (!file) {
        error = path + " could not be written";
        return false;
    }
    return true;
}

}  // namespace vtio::detail
