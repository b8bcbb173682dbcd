/*
 * Decides whether a text can become a double without changing the decimal value it writes. The
 * text must fit a strict form, then its digits and those of the parsed double's shortest form are
 * trimmed alike and compared. On failure the caller's number is left untouched.
 */
#include <vtexchange/ValueNumber.h>

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace vtio {

namespace {

// Tested before the sign is applied, so it bounds negative exponents too and keeps the later sums
// far from overflow.
constexpr long long kMostExponent = 100000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number's significant digits without zeros at either end, and the power
// of ten of the last one: 1.50 is ("15", -1), 1200 is ("12", 2), 0 is ("", 0).
struct Digits {
    std::string digits;
    long long exponent = 0;
    bool operator==(const Digits& o) const { return digits == o.digits && (digits.empty() || exponent == o.exponent); }
};

// Leading zeros go freely, but each trailing zero dropped raises the exponent by one: "01200" with
// 0 becomes "12" with 2.
void Trim(Digits& d)
{
    const std::size_t first = d.digits.find_first_not_of('0');
    if (first == std::string::npos) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    d.digits.erase(0, first);
    const std::size_t last = d.digits.find_last_not_of('0');
    d.exponent += static_cast<long long>(d.digits.size() - last - 1);
    d.digits.resize(last + 1);
}

}  // namespace

bool ValueAsNumber(std::string_view text, double& number)
{
    // The form: [-]digits[.digits][(e|E)[+|-]digits], a digit in the mantissa.
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && text[i] == '-') ++i;
    const std::size_t intBegin = i;
    while (i < n && IsDigit(text[i])) ++i;
    const std::size_t intEnd = i;
    // Without a point this range stays empty, and appending it later adds nothing.
    std::size_t fracBegin = i, fracEnd = i;
    if (i < n && text[i] == '.') {
        fracBegin = ++i;
        while (i < n && IsDigit(text[i])) ++i;
        fracEnd = i;
    }
    // "5." and ".5" pass here; "-" and "." do not.
    if (intEnd == intBegin && fracEnd == fracBegin) return false;
    // "069" and "00.5" say more than 69 and 0.5.
    if (intEnd - intBegin > 1 && text[intBegin] == '0') return false;
    long long exponent = 0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < n && text[i] == '-';
        if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
        // from_chars would accept a minus of its own, so "1e--5" has to be stopped here.
        if (i == n || !IsDigit(text[i])) return false;
        const auto r = std::from_chars(text.data() + i, text.data() + n, exponent);
        if (r.ec != std::errc() || r.ptr != text.data() + n) return false;
        // Far past a double's range, whatever zeros the digits hold: text.
        if (exponent > kMostExponent) return false;
        if (negative) exponent = -exponent;
        i = n;
    }
    if (i != n) return false;

    double v = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + n, v);
    if (parsed.ec != std::errc() || parsed.ptr != text.data() + n || !std::isfinite(v)) return false;

    // The text's digits and those of the shortest form of its double.
    Digits said;
    said.digits.assign(text.substr(intBegin, intEnd - intBegin));
    said.digits.append(text.substr(fracBegin, fracEnd - fracBegin));
    // "1.50" gives "150" with -2, which Trim makes "15" with -1. The sign is left out on both
    // sides.
    said.exponent = exponent - static_cast<long long>(fracEnd - fracBegin);
    Trim(said);
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
    if (r.ec != std::errc()) return false;
    const std::string_view form(buf, static_cast<std::size_t>(r.ptr - buf));
    const std::size_t e = form.find('e');
    Digits held;
    long long power = 0;
    // from_chars takes no plus, so it is stepped over; a minus is kept.
    std::from_chars(form.data() + e + (form[e + 1] == '+' ? 2 : 1), form.data() + form.size(), power);
    const std::string_view mantissa = form.substr(0, e);
    held.digits.assign(mantissa.substr(0, 1));
    if (mantissa.size() > 2) held.digits.append(mantissa.substr(2));
    // 150 is written "1.5e+02": digits "15", exponent 2 - 1 = 1.
    held.exponent = power - static_cast<long long>(held.digits.size() - 1);
    Trim(held);
    // "9007199254740993" parses to a double ending in 2, so the digits differ and it stays text.
    if (!(said == held)) return false;
    number = v;
    return true;
}

}  // namespace vtio
