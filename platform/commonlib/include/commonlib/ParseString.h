// commonlib's string-token reader: one name from a line of text.
#pragma once

#include <string>
#include <string_view>

namespace shr {

// Reads one token after leading blanks (spaces and tabs): a text in double
// quotes (without them; it may hold blanks) or a run of characters up to
// the next blank. Answers how many characters it consumed, the blanks and
// quotes included; 0 when there is no token or a quote is not closed.
std::size_t ParseString(std::string_view text, std::string& token);

}  // namespace shr
