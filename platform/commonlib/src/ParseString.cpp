/*
 * Splits one token, bare or in double quotes, off the front of a text and returns the offset just
 * past it; 0 means no token.
 */
#include <commonlib/ParseString.h>

namespace shr {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::size_t ParseString(std::string_view text, std::string& token)
{
    token.clear();
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) return 0;
    if (text[i] == '"') {
        const std::size_t close = text.find('"', i + 1);
        if (close == std::string_view::npos) return 0;
        token.assign(text.substr(i + 1, close - i - 1));
        // Empty quotes give an empty token but not 0: `"" x` returns 2.
        return close + 1;
    }
    const std::size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    token.assign(text.substr(start, i - start));
    return i;
}

}  // namespace shr
