// Sections of the attribute file ("Attrib.ini") as the tables read and write
// them: the whole section at once, one "name=value" line per entry.
#pragma once

#include <mfc/CString.h>

#include <string>
#include <vector>

namespace plvc {

// The given path, or the library's "Attrib.ini".
CString AttribFilePath(const char16_t* path);

// Reads the section into `block` (NUL-terminated lines ended by an empty
// one) through a buffer of 32767 characters. A section too big for it shows
// message 17871 and answers false.
bool ReadAttribSection(const char16_t* section, const CString& file, std::vector<char16_t>& block);
inline const char16_t* NextLine(const char16_t* line) { return line + std::char_traits<char16_t>::length(line) + 1; }

// Copies the name (up to "=", at most `maxName` characters) into `name` and
// returns the value after "="; null when "=" does not follow within reach.
const char16_t* SplitAttribLine(const char16_t* line, int maxName, char16_t* name);

// Writes NUL-terminated lines, ended by one more NUL, as the whole section.
void WriteAttribSection(const char16_t* section, const CString& file, std::u16string block);

}  // namespace plvc
