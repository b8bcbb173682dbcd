// The format rows of File Export's save dialog and the filter id of the
// chosen row: the exchange library's export filters (from its file-dialog
// filter string) plus the LAS row, sorted ordinally by description; the LAS
// row's index is the number of exchange filters. A chosen LAS row names its
// filter "plotix-" + the file's extension.
#pragma once

#include <mfc/CString.h>

#include <vector>

struct ExportFormatEntry {
    CString description;
    CString pattern;
    int index = 0;  // position in the exchange library's list; its length for the LAS row
};

inline constexpr const char16_t* kLasFormatDescription = u"LAS Log ASCII Standard (*.las)";
inline constexpr const char16_t* kCustomFilterPrefix = u"plotix-";

// The rows from a "description|pattern|..." string (up to the first empty
// description or pattern) and the LAS row, sorted by description one UTF-16
// unit after the other, case-sensitively.
std::vector<ExportFormatEntry> BuildExportFormatList(const CString& filterString);
// The dialog's filter string: "description|pattern|" per row and one more "|".
CString JoinExportFormatList(const std::vector<ExportFormatEntry>& rows);
// Whether the id stands for the LAS format (it begins with "plotix-").
bool IsCustomFilterId(const CString& id);
// "plotix-" and the path's extension without its dot; false (with the log
// line "Not able to determine custom filter for %s") for a path without one.
bool CustomFilterIdFor(const CString& path, CString& id);
