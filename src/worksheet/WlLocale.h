// Locales of the Format Cells sheet's date/time patterns, through ICU: the
// list of locales that have a numeric locale id (LCID), each locale's date
// and time patterns, the application's locale, and the locale codes
// "[$-XXXX]" (the id in upper-case hexadecimal) that a date/time pattern
// may start with.
//
// Patterns are ICU's (yyyy, MMM, HH, a, ...); the engine formats dates with
// the same patterns.
#pragma once

#include <commonlib/GString.h>

#include <cstdint>
#include <vector>

namespace wkslib2 {

struct LocaleEntry {
    std::uint32_t lcid;
    shr::GString name;  // English display name
};

// Every locale with an id, one entry per id, by name.
const std::vector<LocaleEntry>& LocaleList();
// The index of the id in LocaleList(), or -1.
int FindLocale(std::uint32_t lcid);
// The locale's date patterns (full to short) followed by its time patterns, without repeats.
std::vector<shr::GString> LocaleDateTimePatterns(std::uint32_t lcid);
// The id of the application's locale (the user's, else US English).
std::uint32_t AppLocaleId();
// "[$-" + the id in upper-case hexadecimal + "]".
shr::GString LocaleCode(std::uint32_t lcid);
// The id of the first well-formed locale code in the text; 0 when there is none.
std::uint32_t GetFirstEmbeddedLocale(const shr::GString& text);
// The ICU name of an id ("de_DE"); empty for an unknown id.
std::string LocaleNameOf(std::uint32_t lcid);

}  // namespace wkslib2
