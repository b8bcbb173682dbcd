// Arbitrary bytes for the streaming sheet reader of imports. The first byte
// says what the rest is: 0 a whole archive, read as an OpenDocument
// spreadsheet and as an Office Open XML workbook; 1 the content of an
// OpenDocument spreadsheet; 2 the first sheet of a workbook and 3 its shared
// texts, each packed with the other parts of a small workbook, so that the
// XML itself is what changes, not an archive whose check sums then fail.
// Every value is touched. Each workbook is also opened as File Import
// opens an ".ods", ".xlsx" or ".xlsm" (its filter chosen among the table
// formats', then the table of the data-file import, under a memory limit
// of 1 GB) and its cells walked. Each input must end
// in the rows read and a sheet read whole, or in a reason, never in a
// crash, a hang or an allocation that grows with a repeat count.
// Seeds: fuzz/seeds/sheet_reader and the worksheet engine's workbook.
#include "FuzzScratch.h"

#include "io/WksDoc.h"

#include <plotix_err/ErrorReporter.h>
#include <rasterlib2/Bitmap.h>
#include <vtexchange/IoManager.h>
#include <vtexchange/SheetReader.h>

#include <minizip/zip.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

std::size_t touched = 0;  // every value read adds to it

const char* const kRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"sharedStrings.xml\"/></Relationships>";
const char* const kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
const char* const kShared =
    "<sst "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>x</t></si><si><t>name</t></si></sst>";
const char* const kSheet =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
    "<row r=\"2\"><c r=\"A2\"><v>1.5</v></c><c r=\"B2\" "
    "t=\"inlineStr\"><is><t>a</t></is></c></row></sheetData></worksheet>";

// The parts as a stored archive at the path.
bool Pack(const std::string& path, const std::vector<std::pair<const char*, std::string>>& parts)
{
    zipFile zip = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) return false;
    bool ok = true;
    for (const auto& [name, text] : parts) {
        zip_fileinfo info{};
        ok = ok && zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, 0, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// The workbook as File Import's data-file route opens it, its cells walked.
void Import(const std::string& path)
{
    static const vtio::IoFilterList filters = [] {
        vtio::IoFilterList list;
        list.LoadImportFilters(vtio::FILTER_WORKSHEET, VTIO_INI);
        return list;
    }();
    vtio::IoFilterList candidates;
    const int index = vtio::IoManager().MatchFilter(CString::FromUtf8(path), filters, candidates, true);
    touched += static_cast<std::size_t>(index < 0 ? -index : index) + candidates.size();
    const std::unique_ptr<wkslib2::IDataWorksheet> table = CreateWksDoc();
    if (!table->OpenDataFile(CString::FromUtf8(path), CString(), wkslib2::IDataWorksheet::OPEN_ASK_FORMAT, nullptr))
        return;
    int firstRow = 0, firstColumn = 0, lastRow = -1, lastColumn = -1;
    table->GetUsedLimits(firstRow, firstColumn, lastRow, lastColumn);
    touched += static_cast<std::size_t>(lastRow + lastColumn);
    double number = 0;
    CString text;
    for (int row = 0, column = 0; table->GetNextCell(row, column); ++column) {
        touched += static_cast<std::size_t>(table->GetCellType(row, column));
        if (table->GetCellValue(row, column, number)) touched += number != 0;
        if (table->GetCellText(row, column, text)) touched += static_cast<std::size_t>(text.GetLength());
    }
}

void Read(const std::string& path, vtio::WorkbookKind kind)
{
    std::string why, name;
    vtio::ReadWorkbookSheet(
        path, kind,
        [](std::size_t row, std::size_t repeat, const std::vector<vtio::SheetCell>& cells) {
            touched += row + repeat;
            for (const vtio::SheetCell& c : cells) {
                touched += c.column + c.repeat + (c.number != 0);
                for (const char ch : c.Text()) touched += static_cast<unsigned char>(ch);
            }
            return true;
        },
        why, &name);
    touched += why.size() + name.size();
    Import(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > (1u << 24)) return 0;
    static const bool quiet = [] {
        plotix_err::CErrorReporter::Instance().ClearFlag(plotix_err::CErrorReporter::FLAG_SHOW_BOXES);
        pxm::SetMemoryLimit(std::uint64_t(1) << 30);
        return true;
    }();
    (void)quiet;
    // the route of File Import goes by the extension
    static const std::string ods = fuzzscratch::File("input.ods");
    static const std::string xlsx = fuzzscratch::File("input.xlsx");
    static const std::string xlsm = fuzzscratch::File("input.xlsm");
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (const std::string* path : {&ods, &xlsx, &xlsm}) std::remove(path->c_str());
    const std::string& path = data[0] & 4 ? xlsm : xlsx;
    switch (data[0] % 4) {
        case 0:
            for (const std::string* file : {&ods, &path})
                if (FILE* f = std::fopen(file->c_str(), "wb")) {
                    std::fwrite(rest.data(), 1, rest.size(), f);
                    std::fclose(f);
                }
            Read(ods, vtio::WorkbookKind::Ods);
            Read(path, vtio::WorkbookKind::Xlsx);
            break;
        case 1:
            if (Pack(ods, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", rest}}))
                Read(ods, vtio::WorkbookKind::Ods);
            break;
        case 2:
        case 3: {
            const bool sheet = data[0] % 4 == 2;
            if (Pack(path, {{"xl/workbook.xml", kWorkbook},
                            {"xl/_rels/workbook.xml.rels", kRels},
                            {"xl/sharedStrings.xml", sheet ? std::string(kShared) : rest},
                            {"xl/worksheets/sheet1.xml", sheet ? rest : std::string(kSheet)}}))
                Read(path, vtio::WorkbookKind::Xlsx);
            break;
        }
    }
    return 0;
}
