/*
 * Turns numeric locale ids into ICU names, display names and date/time patterns, and back. The
 * list of locales is built once, on the first call of LocaleList, and the lookups by index and the
 * choice of the application's locale rest on it. Pattern requests skip the list: they convert the
 * id to an ICU name and ask ICU for the formats. LocaleCode writes an id as a bracketed code, and
 * GetFirstEmbeddedLocale reads such a code back out of a longer text.
 */
#include "worksheet/WlLocale.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace wkslib2 {

namespace {

shr::GString FromUnicode(const icu::UnicodeString& text)
{
    return shr::GString(std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length())));
}

std::vector<LocaleEntry> BuildList()
{
    std::vector<LocaleEntry> list;
    std::set<std::uint32_t> seen;
    const int32_t n = uloc_countAvailable();
    for (int32_t i = 0; i < n; ++i) {
        const char* locale = uloc_getAvailable(i);
        const std::uint32_t lcid = uloc_getLCID(locale);
        // ICU answers 0 for a locale without an id, and several locales can share one; the first
        // that ICU lists keeps it.
        if (lcid == 0 || !seen.insert(lcid).second) continue;
        UChar name[256] = {};
        UErrorCode status = U_ZERO_ERROR;
        // The capacity of 255 leaves the last element zero. A longer name gives an overflow
        // status, so that locale is left out, not cut short.
        const int32_t length = uloc_getDisplayName(locale, "en", name, 255, &status);
        if (U_FAILURE(status) || length <= 0) continue;
        list.push_back({lcid, shr::GString(std::u16string(name, static_cast<std::size_t>(std::min(length, 255))))});
    }
    std::stable_sort(list.begin(), list.end(), [](const LocaleEntry& a, const LocaleEntry& b) { return a.name.str() < b.name.str(); });
    return list;
}

}  // namespace

const std::vector<LocaleEntry>& LocaleList()
{
    static const std::vector<LocaleEntry> list = BuildList();
    return list;
}

int FindLocale(std::uint32_t lcid)
{
    const auto& list = LocaleList();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].lcid == lcid) return static_cast<int>(i);
    return -1;
}

std::string LocaleNameOf(std::uint32_t lcid)
{
    char name[ULOC_FULLNAME_CAPACITY] = {};
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = uloc_getLocaleForLCID(lcid, name, sizeof name - 1, &status);
    if (U_FAILURE(status) || length <= 0) return {};
    return name;
}

std::vector<shr::GString> LocaleDateTimePatterns(std::uint32_t lcid)
{
    const icu::Locale locale(LocaleNameOf(lcid).c_str());
    std::vector<shr::GString> patterns;
    // Takes ownership of the format. A null or a format without a pattern fails the cast and adds
    // nothing.
    auto add = [&](icu::DateFormat* format) {
        std::unique_ptr<icu::DateFormat> owned(format);
        auto* simple = dynamic_cast<icu::SimpleDateFormat*>(owned.get());
        if (!simple) return;
        icu::UnicodeString pattern;
        simple->toPattern(pattern);
        const shr::GString text = FromUnicode(pattern);
        if (!text.IsEmpty() && std::find(patterns.begin(), patterns.end(), text) == patterns.end()) patterns.push_back(text);
    };
    for (auto style : {icu::DateFormat::kFull, icu::DateFormat::kLong, icu::DateFormat::kMedium, icu::DateFormat::kShort})
        add(icu::DateFormat::createDateInstance(style, locale));
    for (auto style : {icu::DateFormat::kMedium, icu::DateFormat::kShort})
        add(icu::DateFormat::createTimeInstance(style, locale));
    return patterns;
}

std::uint32_t AppLocaleId()
{
    const std::uint32_t user = uloc_getLCID(uloc_getDefault());
    // A user locale missing from the list is replaced by US English.
    return user != 0 && FindLocale(user) >= 0 ? user : 0x0409;
}

shr::GString LocaleCode(std::uint32_t lcid)
{
    char code[32];
    // The id is not padded: 0x0407 gives "[$-407]".
    std::snprintf(code, sizeof code, "[$-%X]", lcid);
    return shr::GString(code);
}

std::uint32_t GetFirstEmbeddedLocale(const shr::GString& text)
{
    const std::u16string& s = text.str();
    // A malformed code does not end the search: "[$-x] [$-409]" gives 0x409.
    for (std::size_t at = s.find(u"[$-"); at != std::u16string::npos; at = s.find(u"[$-", at + 1)) {
        std::uint32_t value = 0;
        std::size_t i = at + 3, digits = 0;
        // Eight hexadecimal digits fill the 32-bit value. A ninth is left where the "]" must
        // stand, so the code is rejected instead of overflowing.
        for (; i < s.size() && digits < 8; ++i, ++digits) {
            const char16_t ch = s[i];
            int d = -1;
            if (ch >= u'0' && ch <= u'9') d = ch - u'0';
            else if (ch >= u'A' && ch <= u'F') d = ch - u'A' + 10;
            else if (ch >= u'a' && ch <= u'f') d = ch - u'a' + 10;
            if (d < 0) break;
            value = value * 16 + static_cast<std::uint32_t>(d);
        }
        if (digits > 0 && i < s.size() && s[i] == u']') return value;
    }
    return 0;
}

}  // namespace wkslib2
