// Data-attribute field files (.daf): plain text, one field a line, the
// name, a comma and the preferred export type in decimal ("Name,0").
// Lines end in LF or CR LF; names are UTF-8, with bytes that are not
// UTF-8 taken as Windows-1252.
#pragma once

#include "DataListManager.h"

#include <mfc/CString.h>

#include <string>
#include <string_view>
#include <vector>

namespace plotix {

using DafFields = std::vector<CDataListManager::DATA_ATTR_DEF>;

// Field files are small; a larger file is refused unread.
constexpr std::size_t kMaxDafFileBytes = 1 << 20;

// The fields of a file's bytes, one a line: the text before the first comma
// is the name (all of a line without one is read as the type), the type is
// the decimal number at the start of the rest, blanks skipped. The known
// types (FieldExportType) stay, any other reads as 0. NUL bytes are dropped.
DafFields ParseDafText(std::string_view bytes);
// "name,type\n" for each field.
std::string FormatDafText(const DafFields& fields);

enum class DafResult { Ok, CannotOpen, NoData };
// Reads a file: Ok with the fields, CannotOpen when it cannot be read (or
// is no regular file or too large), NoData when it holds no line.
DafResult ReadDafFile(const CString& path, DafFields& fields);
// Creates or empties the file and writes the fields; false when it cannot
// be created or written.
bool WriteDafFile(const CString& path, const DafFields& fields);

}  // namespace plotix
