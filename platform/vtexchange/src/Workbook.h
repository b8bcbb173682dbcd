// Workbooks of the worksheet export, OpenDocument spreadsheets (".ods") and
// Office Open XML workbooks (".xlsx"), written row by row into their
// archive and read back the same way: the memory of a row and a buffer
// whatever the sheet's size, and a failure (out of memory, a full disk) is
// an answer, never an exception out of a library's close.
#pragma once

#include <vtexchange/SheetReader.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vtio::detail {

using vtio::WorkbookKind;

// A cell of a row: a number, or else a text. Texts, the sheet's name among
// them, are UTF-8 of characters that XML holds (mfc::ToXmlUtf8).
struct WorkbookCell {
    unsigned column = 0;
    bool isNumber = false;
    double number = 0;
    std::string_view text;
};

class WorkbookWriter {
public:
    explicit WorkbookWriter(WorkbookKind kind);
    // A workbook that was not closed is left unfinished: its archive's
    // file is closed as it stands.
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // Makes the file with a sheet of the name, for a sheet of about so many
    // cells (an archive for more than 4 GB is marked so); false when the
    // file cannot be made.
    bool Open(const std::string& path, const std::string& sheet, std::size_t cells);
    // The next row, its cells by column (columns not given stay empty);
    // false when it could not be written.
    bool WriteRow(const std::vector<WorkbookCell>& cells);
    // Ends the sheet and the archive; false when they could not be written.
    bool Close();

private:
    bool Put(std::string_view bytes);
    bool Flush();
    bool AddPart(const char* name, std::string_view bytes, bool stored);
    void AddEscaped(std::string_view text);
    void AddParagraphs(std::string_view text);

    WorkbookKind m_kind;
    void* m_zip = nullptr;
    bool m_zip64 = false;
    bool m_inSheet = false;
    std::string m_sheetName;
    std::string m_buffer;
    unsigned m_row = 0;
};

// The rows below the first (the field names) that hold a value in the
// first sheet of the workbook at the path (SheetReader.cpp). False with the
// reason when the sheet cannot be read to its end: its archive or its XML
// is damaged or cut short, or its bytes are not those that the archive's
// check sum says.
bool CountWorkbookRows(const std::string& path, WorkbookKind kind, std::size_t& rows, std::string& why);

}  // namespace vtio::detail
