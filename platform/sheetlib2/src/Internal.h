// The engine's own records: cells, sheets, data sets, windows, the instance.
#pragma once

#include <sheetlib2/Wks.h>

#include <QFont>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wks2 {

// A cell's text, one pointer wide: most cells of large sheets hold numbers,
// and only a cell with a text keeps one on the heap. It never holds an
// empty text: an empty one is none.
class CellText {
public:
    CellText() = default;
    CellText(const CellText& other) { assign(other.str()); }
    CellText(CellText&&) noexcept = default;
    CellText& operator=(const CellText& other)
    {
        if (this != &other) assign(other.str());
        return *this;
    }
    CellText& operator=(CellText&&) noexcept = default;
    CellText& operator=(std::u16string&& text)
    {
        if (text.empty()) m_text.reset();
        else if (m_text) *m_text = std::move(text);
        else m_text = std::make_unique<std::u16string>(std::move(text));
        return *this;
    }
    CellText& operator=(std::u16string_view text)
    {
        assign(text);
        return *this;
    }
    CellText& operator=(const std::u16string& text)
    {
        assign(text);
        return *this;
    }
    CellText& operator=(const char16_t* text)
    {
        assign(text ? std::u16string_view(text) : std::u16string_view());
        return *this;
    }
    void assign(std::u16string_view text)
    {
        if (text.empty()) m_text.reset();
        else if (m_text) m_text->assign(text);
        else m_text = std::make_unique<std::u16string>(text);
    }
    void clear() { m_text.reset(); }
    bool empty() const { return !m_text; }
    std::size_t size() const { return m_text ? m_text->size() : 0; }
    const char16_t* c_str() const { return m_text ? m_text->c_str() : u""; }
    const std::u16string& str() const
    {
        static const std::u16string none;
        return m_text ? *m_text : none;
    }

private:
    std::unique_ptr<std::u16string> m_text;
};

// Its members run from the widest down, so that a cell with its column
// takes 32 bytes: large sheets hold millions of them.
struct Cell {
    CellText text;
    double number = 0;
    int format = -1;  // the cell's own format in the sheet's format table, or none
    std::uint8_t type = WKS_CELL_EMPTY;
};

// The cells of one row, sparse: sorted by column, so that memory follows
// the cells a row holds and not its last column.
struct Row {
    struct Entry {
        int column;
        Cell cell;
    };
    static_assert(sizeof(Entry) <= 32);
    std::vector<Entry> cells;

    // The cell holding a value, or null.
    const Cell* Find(int column) const;
    // The cell holding a value or a format of its own, or null.
    const Cell* FindAny(int column) const;
    Cell& At(int column);
    void Clear(int column);
    // Moves the cells from column `from` on by delta columns; with a
    // negative delta the cells of columns from + delta .. from - 1 go.
    void Shift(int from, int delta);
    // Takes out the cells of columns c1..c2 (for moving them to another row).
    std::vector<Entry> Take(int c1, int c2);
    void Put(std::vector<Entry>&& entries);
};

// The cells and sizes of one worksheet.
struct Sheet {
    std::vector<Row> rows;  // up to the last row that holds a cell
    std::vector<int> columnWidths;  // 0: the default
    std::vector<int> rowHeights;
    int defaultColumnWidth = 1152;  // twips
    int defaultRowHeight = 288;
    // The format table: each format once; cells, rows and columns name theirs by index.
    std::vector<WKSFORMAT> formats{WKSFORMAT{}};
    int worksheetFormat = 0;
    std::vector<std::pair<int, int>> rowFormats, columnFormats;  // (index, format), sorted
    // The workbook's date system: its serial dates count from 1 January
    // 1904 (kDate1904Offset days after the usual day 0) in place of 1900.
    // Cells keep the file's numbers; showing and writing follow this.
    bool date1904 = false;

    int FormatIndex(const WKSFORMAT& format);

    const Cell* Find(int row, int column) const;
    // The cell, created with the rows and columns before it.
    Cell& At(int row, int column);
    void Clear(int row, int column);
    bool Empty() const;
    // The used area; false when there are no cells.
    bool UsedLimits(int& r1, int& c1, int& r2, int& c2) const;
    // Drops empty cells at the ends of rows and empty rows at the end.
    void Trim();
};

// Days from the 1900 date system's day 0 to the 1904 system's.
constexpr double kDate1904Offset = 1462.0;

// DateText.cpp: a serial date (of the 1900 system) in a Date/Time format's
// pattern; false where the pattern cannot be used.
bool FormatDateCell(double serial, const shr::GString& text, std::u16string& out);

// Reads files into a sheet; false with the error code set.
struct LoadResult {
    int error = WKS_ERR_NONE;
    WKS_FILE_FORMAT format = WKS_FORMAT_UNKNOWN;
    shr::GString sheetName;
};

// The text readers of formats 1, 4, 13 and 21 (delimiter 0: find it from the first line).
bool ReadDelimitedText(const std::string& bytes, char16_t delimiter, Sheet& sheet, int& error);
bool ReadSylk(const std::string& bytes, Sheet& sheet, int& error);
// Workbooks: the sheet names in order, and a sheet's cells (empty name: the first sheet).
bool ListXlsxSheets(const shr::GString& path, std::vector<shr::GString>& names, int& error);
bool ReadXlsx(const shr::GString& path, const shr::GString& sheetName, Sheet& sheet, shr::GString& chosen, int& error);
bool ListXlsSheets(const shr::GString& path, std::vector<shr::GString>& names, int& error);
bool ReadXls(const shr::GString& path, const shr::GString& sheetName, Sheet& sheet, shr::GString& chosen, int& error);
// A database table: its field names in row 0, then its records (empty table: the first).
bool ReadSqliteTable(const shr::GString& path, const shr::GString& table, Sheet& sheet, shr::GString& chosen, int& error);

// The engine's side for the loaders and the grid widget.
Sheet& EngineChangeSheet(HWKS window);  // the sheet, about to change (undo, dirty flag)
void EngineRepaint(HWKS window);
bool EngineFail(HWKS window, int error);
bool EngineValid(HWKS window);
WksSheetPickerFn EnginePicker(HWKSINST instance);
HWKSINST EngineInstance(HWKS window);
int EngineNotify(HWKS window, int code, void* data);
// Whether the window's data set counts dates in the 1904 system.
bool EngineDate1904(HWKS window);
// The engine font a cell of the type is drawn with, at its size in points:
// numbers in the fixed-pitch font, so that their digits line up, all other
// text in the variable-pitch one.
QFont EngineFont(HWKSINST instance, int cellType);

// Writing workbooks.
struct CellValue {
    int type = WKS_CELL_EMPTY;
    double number = 0;
    shr::GString text;
};
// A cell's value (empty when it cannot be read).
CellValue ReadValue(HWKS window, int row, int column);
// The text a workbook holds in place of NaN or an infinity.
const char* NonFiniteText(double value);
// Twips of the default column width (8.43 characters).
constexpr double kTwipsPerCharacter = 1152.0 / 8.43;
// The cells r1..r2, c1..c2 of a window, written as one sheet under a name.
struct SheetBlock {
    HWKS window;
    shr::GString name;
    int r1, c1, r2, c2;
};
// An XLS workbook (BIFF8 in a compound file) of one sheet.
bool WriteXls(const SheetBlock& sheet, const QString& path, int& error);

// Number formats as workbooks spell them ("0.00", "#,##0", "0.00E+00", ...);
// parsing fills the number type, decimals, separator flag and date pattern.
std::string ExcelNumberFormat(const WKSFORMAT& format);
bool ParseExcelNumberFormat(const std::string& code, WKSFORMAT& format);
// A workbook's date format code as the engine's date pattern (false when
// the code shows no date or time), and back.
bool DatePatternFromCode(std::u16string_view code, std::u16string& pattern);
std::u16string DateCodeFromPattern(std::u16string_view pattern);

// Text helpers shared by the readers.
std::u16string DecodeText(const std::string& bytes);
// A number in the C locale spelled by the whole text (blanks around it allowed).
bool ParseNumber(std::u16string_view text, double& value);
bool ParseNumber(std::string_view text, double& value);
std::u16string FormatNumber(double value);
// Reads a whole file, at most limit bytes; false when it cannot be read or is larger.
bool ReadFileBytes(const shr::GString& path, std::string& bytes, std::size_t limit, int& error);
// "A1"-style reference to zero-based row and column; false when malformed or beyond the sheet.
bool ParseCellReference(std::u16string_view ref, int& row, int& column);

}  // namespace wks2
