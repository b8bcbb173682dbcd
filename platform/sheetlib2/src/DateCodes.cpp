// Date and time formats between the two spellings the engine meets: the
// workbooks' format codes ("mm-dd-yy h:mm AM/PM", where "m" is a month or,
// next to hours or seconds, a minute; "\-" and "..." literals) and the
// engine's own patterns (ICU's pattern letters, after an optional locale
// code "[$-XXXX]"). Only the first section of a code counts; colours and
// conditions in brackets are dropped, and elapsed time ("[h]") is shown as
// the time of day.
#include "Internal.h"

#include <cctype>
#include <vector>

namespace wks2 {

namespace {

enum class Part { Literal, Year, MonthOrMinute, Day, Hour, Second, Fraction, AmPm, Digit };

struct Token {
    Part part;
    std::size_t length = 0;  // letters of the field
    std::u16string text;     // a literal's characters
};

char16_t Lower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool StartsWithNoCase(std::u16string_view s, std::size_t at, std::u16string_view word)
{
    if (s.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Lower(s[at + i]) != Lower(word[i])) return false;
    return true;
}

bool IsHex(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

void AddLiteral(std::vector<Token>& tokens, std::u16string_view text)
{
    if (text.empty()) return;
    if (tokens.empty() || tokens.back().part != Part::Literal) tokens.push_back({Part::Literal, 0, {}});
    tokens.back().text += text;
}

// The fields and literals of a code's first section, and its locale code ("[$-409]") if any.
std::vector<Token> Tokenize(std::u16string_view code, std::u16string& locale)
{
    std::vector<Token> tokens;
    for (std::size_t i = 0; i < code.size();) {
        const char16_t c = code[i];
        const char16_t l = Lower(c);
        if (c == u';') break;
        if (c == u'"') {
            const std::size_t end = code.find(u'"', i + 1);
            AddLiteral(tokens, code.substr(i + 1, (end == std::u16string_view::npos ? code.size() : end) - i - 1));
            i = end == std::u16string_view::npos ? code.size() : end + 1;
        } else if (c == u'\\') {
            if (i + 1 < code.size()) AddLiteral(tokens, code.substr(i + 1, 1));
            i += 2;
        } else if (c == u'_') {  // the width of the next character
            AddLiteral(tokens, u" ");
            i += 2;
        } else if (c == u'*') {  // fill with the next character
            i += 2;
        } else if (c == u'[') {
            const std::size_t end = code.find(u']', i);
            const std::u16string_view inside = code.substr(i + 1, (end == std::u16string_view::npos ? code.size() : end) - i - 1);
            i = end == std::u16string_view::npos ? code.size() : end + 1;
            if (!inside.empty() && inside[0] == u'$') {
                // "[$symbol-locale]": the symbol is text, the locale names the language
                const std::size_t dash = inside.find(u'-');
                AddLiteral(tokens, inside.substr(1, dash == std::u16string_view::npos ? inside.size() - 1 : dash - 1));
                if (dash != std::u16string_view::npos && locale.empty()) {
                    const std::u16string_view id = inside.substr(dash + 1);
                    bool hex = !id.empty() && id.size() <= 8;
                    for (char16_t h : id) hex = hex && IsHex(h);
                    if (hex) locale = u"[$-" + std::u16string(id) + u"]";
                }
                continue;
            }
            // elapsed time: its field; colours and conditions are dropped
            const char16_t first = inside.empty() ? 0 : Lower(inside[0]);
            bool same = !inside.empty();
            for (char16_t x : inside) same = same && Lower(x) == first;
            if (same && (first == u'h' || first == u'm' || first == u's'))
                tokens.push_back({first == u'h' ? Part::Hour : first == u'm' ? Part::MonthOrMinute : Part::Second, inside.size(), {}});
        } else if (StartsWithNoCase(code, i, u"AM/PM")) {
            tokens.push_back({Part::AmPm, 0, {}});
            i += 5;
        } else if (StartsWithNoCase(code, i, u"A/P")) {
            tokens.push_back({Part::AmPm, 0, {}});
            i += 3;
        } else if (l == u'y' || l == u'm' || l == u'd' || l == u'h' || l == u's') {
            std::size_t n = 1;
            while (i + n < code.size() && Lower(code[i + n]) == l) ++n;
            const Part part = l == u'y'              ? Part::Year
                            : l == u'm'              ? Part::MonthOrMinute
                            : l == u'd'              ? Part::Day
                            : l == u'h'              ? Part::Hour
                                                     : Part::Second;
            tokens.push_back({part, n, {}});
            i += n;
        } else if (c == u'.' && i + 1 < code.size() && code[i + 1] == u'0' && !tokens.empty() &&
                   tokens.back().part == Part::Second) {
            std::size_t n = 0;
            while (i + 1 + n < code.size() && code[i + 1 + n] == u'0') ++n;
            tokens.push_back({Part::Fraction, n, {}});
            i += 1 + n;
        } else if (c == u'@') {
            ++i;
        } else if (c == u'0' || c == u'#' || c == u'?') {  // a number's digit: no date code
            tokens.push_back({Part::Digit, 1, {}});
            ++i;
        } else {
            AddLiteral(tokens, code.substr(i, 1));
            ++i;
        }
    }
    return tokens;
}

// Whether the field at index i is a minute: "m" or "mm" after hours or before seconds.
bool IsMinute(const std::vector<Token>& tokens, std::size_t i)
{
    if (tokens[i].length > 2) return false;
    for (std::size_t j = i; j-- > 0;)
        if (tokens[j].part != Part::Literal) {
            if (tokens[j].part == Part::Hour) return true;
            break;
        }
    for (std::size_t j = i + 1; j < tokens.size(); ++j)
        if (tokens[j].part != Part::Literal) return tokens[j].part == Part::Second;
    return false;
}

// A literal in ICU's spelling: letters and apostrophes quoted.
void AppendQuoted(std::u16string& out, std::u16string_view text)
{
    bool quoted = false;
    for (char16_t c : text) {
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (c == u'\'') {
            if (quoted) out += u"'";
            quoted = false;
            out += u"''";
            continue;
        }
        if (letter != quoted) {
            out += u"'";
            quoted = letter;
        }
        out.push_back(c);
    }
    if (quoted) out += u"'";
}

}  // namespace

bool DatePatternFromCode(std::u16string_view code, std::u16string& pattern)
{
    std::u16string locale;
    const std::vector<Token> tokens = Tokenize(code, locale);
    bool date = false, twelveHours = false;
    for (const Token& t : tokens) {
        if (t.part == Part::Digit) return false;
        date = date || (t.part != Part::Literal && t.part != Part::AmPm);
        twelveHours = twelveHours || t.part == Part::AmPm;
    }
    if (!date) return false;
    pattern = locale;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        const std::size_t n = t.length;
        switch (t.part) {
        case Part::Literal: AppendQuoted(pattern, t.text); break;
        case Part::Year: pattern += n <= 2 ? u"yy" : u"yyyy"; break;
        case Part::MonthOrMinute:
            if (IsMinute(tokens, i)) pattern += n == 1 ? u"m" : u"mm";
            else pattern += std::u16string(std::min<std::size_t>(n, 5), u'M');
            break;
        case Part::Day: pattern += n == 1 ? u"d" : n == 2 ? u"dd" : n == 3 ? u"EEE" : u"EEEE"; break;
        case Part::Hour: pattern += std::u16string(n == 1 ? 1 : 2, twelveHours ? u'h' : u'H'); break;
        case Part::Second: pattern += n == 1 ? u"s" : u"ss"; break;
        case Part::Fraction: pattern += u"." + std::u16string(std::min<std::size_t>(n, 9), u'S'); break;
        case Part::AmPm: pattern += u"a"; break;
        case Part::Digit: break;
        }
    }
    return true;
}

std::u16string DateCodeFromPattern(std::u16string_view pattern)
{
    std::u16string code;
    std::size_t i = 0;
    if (pattern.rfind(u"[$-", 0) == 0) {
        const std::size_t end = pattern.find(u']');
        if (end != std::u16string_view::npos) {
            code = pattern.substr(0, end + 1);
            i = end + 1;
        }
    }
    // characters a code shows as they stand; others are escaped
    const auto literal = [&code](char16_t c) {
        if (std::u16string_view(u" -/:,.()").find(c) == std::u16string_view::npos) code.push_back(u'\\');
        code.push_back(c);
    };
    while (i < pattern.size()) {
        const char16_t c = pattern[i];
        if (c == u'\'') {
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                literal(u'\'');
                i += 2;
                continue;
            }
            // a quoted run; '' inside it is an apostrophe
            for (++i; i < pattern.size(); ++i) {
                if (pattern[i] == u'\'') {
                    if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                        literal(u'\'');
                        ++i;
                        continue;
                    }
                    break;
                }
                literal(pattern[i]);
            }
            ++i;
            continue;
        }
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) {
            literal(c);
            ++i;
            continue;
        }
        std::size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        i += n;
        switch (c) {
        case u'y':
        case u'Y':
        case u'u': code += n == 2 ? u"yy" : u"yyyy"; break;
        case u'M':
        case u'L': code += std::u16string(std::min<std::size_t>(n, 5), u'm'); break;
        case u'd': code += n == 1 ? u"d" : u"dd"; break;
        case u'E':
        case u'c':
        case u'e': code += n <= 3 ? u"ddd" : u"dddd"; break;
        case u'H':
        case u'k':
        case u'h':
        case u'K': code += n == 1 ? u"h" : u"hh"; break;
        case u'm': code += n == 1 ? u"m" : u"mm"; break;
        case u's': code += n == 1 ? u"s" : u"ss"; break;
        case u'S': code += std::u16string(n, u'0'); break;
        case u'a':
        case u'b':
        case u'B': code += u"AM/PM"; break;
        default: break;  // eras, zones, quarters and weeks have no field in a code
        }
    }
    return code;
}

}  // namespace wks2
