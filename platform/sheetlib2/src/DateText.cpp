// The display text of a number cell of the Date/Time type: the cell's
// number is a serial date (days since 30 December 1899, the fraction the
// time of day) shown with the format's pattern (ICU's pattern letters),
// which may start with a locale code "[$-XXXX]" (a locale id in hexadecimal)
// naming the language of month and day names. A code of no known locale
// uses the default locale; a pattern that cannot be used gives no text.
#include <commonlib/GString.h>

#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>

#include <cmath>
#include <memory>
#include <string>

namespace wks2 {

bool FormatDateCell(double serial, const shr::GString& text, std::u16string& out)
{
    // days between the serial dates' day 0 and 1 January 1970
    constexpr double kUnixEpoch = 25569.0;
    if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6) return false;
    std::u16string pattern = text.str();
    icu::Locale locale = icu::Locale::getDefault();
    if (pattern.rfind(u"[$-", 0) == 0) {
        const std::size_t end = pattern.find(u']');
        if (end == std::u16string::npos) return false;
        std::uint32_t lcid = 0;
        for (std::size_t i = 3; i < end && i < 11; ++i) {
            const char16_t c = pattern[i];
            const int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10 : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
            if (d < 0) break;
            lcid = lcid * 16 + static_cast<std::uint32_t>(d);
        }
        char name[ULOC_FULLNAME_CAPACITY] = {};
        UErrorCode status = U_ZERO_ERROR;
        if (lcid != 0 && uloc_getLocaleForLCID(lcid, name, sizeof name - 1, &status) > 0 && U_SUCCESS(status))
            locale = icu::Locale(name);
        pattern.erase(0, end + 1);
    }
    if (pattern.empty()) return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(pattern.data(), static_cast<int32_t>(pattern.size())), locale, status);
    if (U_FAILURE(status)) return false;
    // wall-clock time: no zone shifts it
    format.adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    const UDate when = std::round((serial - kUnixEpoch) * 86400000.0);
    icu::UnicodeString result;
    format.format(when, result);
    out.assign(result.getBuffer(), static_cast<std::size_t>(result.length()));
    return true;
}

}  // namespace wks2
