// Private-profile (INI) files with the platform's semantics: section and key
// names compare without regard to case, whole sections are read and
// replaced, and buffer-size answers match what callers test for.
//
// Files are read as UTF-16 when they start with its byte-order mark and as
// UTF-8 otherwise; a rewritten file keeps the encoding it was read in (new
// files are UTF-8). Writes go to a temporary file that then replaces the old
// one, so an interrupted write never leaves half a file.
#pragma once

#include <winapi/wintypes.h>

// Value of `key` in `section`, or `defaultValue` (trailing blanks removed)
// when absent. A null `key` lists the section's keys, a null `section` the
// file's sections, as NUL-terminated names ended by one more NUL.
// Returns the characters copied without the final NUL; a value cut to fit
// answers size - 1, a cut list size - 2.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR fileName);

// The integer at the start of the value, or `defaultValue`.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);

// Every line of the section as "key=value", each ending in NUL, the block
// ended by one more NUL. A block cut to fit answers size - 2.
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR fileName);

// Sets one value (creating file and section as needed); a null `value`
// removes the key, a null `key` removes the whole section.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

// Replaces every line of the section by the NUL-separated "key=value" lines
// of `lines` (ended by an empty line). An empty block leaves the section
// header with no keys.
BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR fileName);
