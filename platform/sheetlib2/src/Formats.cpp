// The engine's file formats: the format table, file checks, loading and workbook sheet data.
#include "Internal.h"

#include <commonlib/IProgress.h>

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <fstream>

namespace wks2 {

namespace {

// One row of the format table that the lookups and file functions below read. An empty reader
// makes wksLoadFromFile refuse the format, an empty writer means that the table names none, and
// entries that leave out maxRows and maxColumns get 0, no limit being named.
struct FormatEntry {
    WKS_FILE_FORMAT code;
    const char16_t* filterId;
    const char16_t* description;
    const char16_t* extension;
    unsigned flags;
    const char16_t* reader;
    const char16_t* clipboardNames;
    const char16_t* writer;
    const char16_t* clipboardName;
    int maxRows = 0;
    int maxColumns = 0;
};

// The generic data text (1) shares its reader with CSV (4), tab-separated
// text (13) and Unicode text (21); XLSM (23) is read as XLSX and never written.
// SYLK keeps to the block that its classic readers take, XLS to a BIFF8 sheet.
constexpr FormatEntry kFormats[] = {
    {1, u"dat", u"Data Text", u"dat", 0, u"text", u"", u"text", u""},
    {2, u"slk", u"SYLK", u"slk", 0, u"sylk", u"Sylk", u"sylk", u"Sylk", 65536, 256},
    {4, u"csv", u"Comma Separated Values", u"csv", 0, u"text", u"", u"text", u""},
    {5, u"xls", u"XLS Excel 97-2003 Workbook", u"xls", 0, u"xls", u"", u"xls", u"", 65536, 256},
    {13, u"txt", u"Tab Separated Text", u"txt", 0, u"text", u"Text", u"text", u"Text"},
    {18, u"xlsx", u"XLSX Excel 2007 Spreadsheet", u"xlsx", 0, u"xlsx", u"", u"xlsx", u""},
    {19, u"sqlite", u"SQLite Database", u"sqlite", 0, u"sqlite", u"", u"", u""},
    {21, u"utxt", u"Unicode Text", u"txt", 0, u"text", u"Unicode Text", u"text", u"Unicode Text"},
    {23, u"xlsm", u"XLSM Excel Macro-Enabled Workbook", u"xlsm", 0, u"xlsx", u"", u"", u""},
};

// Null for an unknown code. Codes are not positions (18 is the sixth entry), so the table is
// searched; the pointer goes to static data and stays valid.
const FormatEntry* FindFormat(WKS_FILE_FORMAT code)
{
    for (const auto& f : kFormats)
        if (f.code == code) return &f;
    return nullptr;
}

// The formats whose files hold named sheets. The sheet functions below must turn the others away
// here, because ListSheets takes everything but 5 for XLSX.
bool IsWorkbook(WKS_FILE_FORMAT f)
{
    return f == 5 || f == 18 || f == 23;
}

// Files larger than this are not read (text and SYLK are held whole).
constexpr std::size_t kFileBudget = std::size_t(1) << 31;

// Gives the part after the last dot in lower case, so that "Book.XLS" becomes "xls" and compares
// equal to the literals in wksVTIOCheckFile.
std::u16string Extension(const shr::GString& path)
{
    return QFileInfo(QString::fromUtf16(path.GetString())).suffix().toLower().toStdU16String();
}

// A file shorter than n bytes is no failure: head is cut to the bytes really read, so an empty
// file gives an empty head and true.
bool ReadHead(const shr::GString& path, std::string& head, std::size_t n)
{
    std::ifstream in(QString::fromUtf16(path.GetString()).toStdString(), std::ios::binary);
    if (!in) return false;
    head.resize(n);
    in.read(head.data(), static_cast<std::streamsize>(n));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

// The length is passed in because a prefix may hold a NUL byte, as the SQLite one does. The size
// test comes first so that memcmp does not read past a short head.
bool StartsWith(const std::string& s, const char* prefix, std::size_t n)
{
    return s.size() >= n && std::memcmp(s.data(), prefix, n) == 0;
}

// Text: no NUL bytes unless the head is UTF-16 with a byte-order mark.
bool IsUtf16(const std::string& head)
{
    return StartsWith(head, "\xFF\xFE", 2) || StartsWith(head, "\xFE\xFF", 2);
}

// The byte-order mark is tested first, since UTF-16 spells plain ASCII letters with a zero byte
// each. An empty head counts as text.
bool LooksLikeText(const std::string& head)
{
    if (IsUtf16(head)) return true;
    return head.find('\0') == std::string::npos;
}

// A line longer than the head is cut where the head ends, so a separator further on is not seen.
std::u16string FirstLine(const std::string& head)
{
    const std::u16string text = DecodeText(head);
    const auto end = text.find_first_of(u"\r\n");
    return end == std::u16string::npos ? text : text.substr(0, end);
}

}  // namespace

// Returns the number of formats whatever max is, so a caller can pass null first, size its array
// and call again.
int wksGetFileFormatCodes(WKS_FILE_FORMAT* codes, int max)
{
    const int n = static_cast<int>(std::size(kFormats));
    if (codes)
        for (int i = 0; i < n && i < max; ++i) codes[i] = kFormats[i].code;
    return n;
}

// For an unknown code info is left untouched.
bool wksGetFileFormatInfo(WKS_FILE_FORMAT format, WKS_FILEFORMAT_INFO& info)
{
    const FormatEntry* f = FindFormat(format);
    if (!f) return false;
    info.description = f->description;
    info.extension = f->extension;
    info.flags = f->flags;
    info.readerName = f->reader;
    info.clipboardNames = f->clipboardNames;
    info.writerName = f->writer;
    info.clipboardName = f->clipboardName;
    info.maxRows = f->maxRows;
    info.maxColumns = f->maxColumns;
    return true;
}

WKS_FILE_FORMAT FilterIDToWksFormat(const shr::GString& filterId)
{
    for (const auto& f : kFormats)
        if (filterId.CompareNoCase(f.filterId) == 0) return f.code;
    return WKS_FORMAT_UNKNOWN;
}

shr::GString WksFormatToFilterID(WKS_FILE_FORMAT format)
{
    const FormatEntry* f = FindFormat(format);
    return f ? shr::GString(f->filterId) : shr::GString();
}

// Answers 0 when the file does not fit the format, 1 when it clearly does, 2 when it may, and 3
// when it cannot be opened. An unknown format gives 0 before the file is touched.
int wksVTIOCheckFile(const shr::GString& fileName, WKS_FILE_FORMAT format)
{
    const FormatEntry* f = FindFormat(format);
    if (!f) return 0;
    std::string head;
    if (!ReadHead(fileName, head, 4096)) return 3;
    const std::u16string ext = Extension(fileName);
    switch (format) {
    case 1:  // generic data text: any text; certain by its extension
        // UTF-16 text is refused here and for formats 4 and 13, which leaves it to format 21.
        if (!LooksLikeText(head) || IsUtf16(head)) return 0;
        return ext == u"dat" ? 1 : 2;
    case 4: {
        if (!LooksLikeText(head) || IsUtf16(head)) return 0;
        // A first line "a,b" gives 1. Without a comma the file may still be a table of one column,
        // hence 2 and not 0.
        return FirstLine(head).find(u',') != std::u16string::npos ? 1 : 2;
    }
    case 13: {
        if (!LooksLikeText(head) || IsUtf16(head)) return 0;
        return FirstLine(head).find(u'\t') != std::u16string::npos ? 1 : 2;
    }
    case 21:
        return IsUtf16(head) ? 1 : 0;
    case 2:
        return StartsWith(head, "ID;", 3) ? 1 : 0;
    case 5:
        // The signature belongs to the compound file container, which other kinds of document use
        // too, so the extension decides between 1 and 2.
        if (!StartsWith(head, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return 0;
        return ext == u"xls" ? 1 : 2;
    case 18:
    case 23:
        if (!StartsWith(head, "PK\x03\x04", 4)) return 0;
        // Both formats are ZIP packages and only the extension tells them apart: asked for 18,
        // "xlsx" gives 1, "xlsm" 0 and any other extension 2.
        if (ext == f->extension) return 1;
        return (ext == u"xlsx" || ext == u"xlsm") ? 0 : 2;
    case 19:
        // The count of 16 takes in the literal's closing NUL, which is also the last byte of the
        // SQLite header string.
        return StartsWith(head, "SQLite format 3", 16) ? 1 : 0;
    default:
        return 0;
    }
}

namespace {

// The value of key in "key=value;..."; a value in double quotes may hold
// ';' and doubled quotes. False when the key is absent.
bool OptionValue(const shr::GString& options, const char16_t* key, shr::GString& value)
{
    const std::u16string& s = options.str();
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t eq = s.find(u'=', start);
        std::size_t semicolon = s.find(u';', start);
        // A part without '=' is skipped: in "Fast;Sheet=A" the ';' at 4 comes before the '=' at
        // 10, so the search goes on from 5.
        if (eq == std::u16string::npos || (semicolon != std::u16string::npos && semicolon < eq)) {
            if (semicolon == std::u16string::npos) return false;
            start = semicolon + 1;
            continue;
        }
        std::u16string v;
        std::size_t end = eq + 1;
        if (end < s.size() && s[end] == u'"') {
            for (++end; end < s.size(); ++end) {
                if (s[end] == u'"') {
                    // A doubled quote stands for one and does not end the value: "a""b;c" in
                    // quotes gives a"b;c.
                    if (end + 1 < s.size() && s[end + 1] == u'"') {
                        v.push_back(u'"');
                        ++end;
                        continue;
                    }
                    ++end;
                    break;
                }
                v.push_back(s[end]);
            }
            // Text between the closing quote and the next ';' is dropped. With the quote left
            // open, end is already at the end of the string and the search stops after this part.
            end = s.find(u';', end);
        } else {
            end = s.find(u';', eq + 1);
            v = s.substr(eq + 1, end == std::u16string::npos ? std::u16string::npos : end - eq - 1);
        }
        // The name is compared only after its value has been passed over, so a "key=" inside
        // another option's quoted value is not taken for an option. Case and blanks around the
        // name do not count.
        if (shr::GString(s.substr(start, eq - start)).Trim().CompareNoCase(key) == 0) {
            value = shr::GString(v);
            return true;
        }
        if (end == std::u16string::npos) return false;
        start = end + 1;
    }
    return false;
}

bool ReadWorkbook(const shr::GString& path, WKS_FILE_FORMAT format, const shr::GString& sheet, Sheet& out,
                  shr::GString& chosen, int& error)
{
    if (format == 5) return ReadXls(path, sheet, out, chosen, error);
    return ReadXlsx(path, sheet, out, chosen, error);
}

bool ListSheets(const shr::GString& path, WKS_FILE_FORMAT format, std::vector<shr::GString>& names, int& error)
{
    if (format == 5) return ListXlsSheets(path, names, error);
    return ListXlsxSheets(path, names, error);
}

}  // namespace

// Reads into a sheet of its own and asks for the window's sheet only after success, so a failed
// load leaves the window's cells as they were.
bool wksLoadFromFile(HWKS window, WKS_IMPORT_INFO& info)
{
    if (!EngineValid(window)) return false;
    const FormatEntry* f = FindFormat(info.format);
    if (!f || !*f->reader) return EngineFail(window, WKS_ERR_FORMAT);
    Sheet loaded;
    int error = WKS_ERR_NONE;
    bool ok = false;
    shr::GString chosen;
    shr::GString sheet;
    switch (info.format) {
    case 1:
    case 4:
    case 13:
    case 21: {
        std::string bytes;
        // Comma for CSV, tab for 13 and 21; for 1 the zero tells the reader to find the delimiter
        // from the first line.
        const char16_t delimiter = info.format == 4 ? u',' : info.format == 1 ? u'\0' : u'\t';
        ok = ReadFileBytes(info.fileName, bytes, kFileBudget, error) && ReadDelimitedText(bytes, delimiter, loaded, error);
        break;
    }
    case 2: {
        std::string bytes;
        ok = ReadFileBytes(info.fileName, bytes, kFileBudget, error) && ReadSylk(bytes, loaded, error);
        break;
    }
    case 5:
    case 18:
    case 23:
        // The result is not needed: without the option the name stays empty, and the reader takes
        // the first sheet.
        OptionValue(info.options, u"Sheet", sheet);
        ok = ReadWorkbook(info.fileName, info.format, sheet, loaded, chosen, error);
        break;
    case 19:
        OptionValue(info.options, u"Table", sheet);
        ok = ReadSqliteTable(info.fileName, sheet, loaded, chosen, error);
        break;
    default:
        error = WKS_ERR_FORMAT;
    }
    // A reader that failed without setting a code is reported as a format error, so that a failure
    // does not go out as WKS_ERR_NONE.
    if (!ok) return EngineFail(window, error == WKS_ERR_NONE ? WKS_ERR_FORMAT : error);
    // the file's cells go over what the window holds
    Sheet& target = EngineChangeSheet(window);
    // With no cells or sizes to keep, the loaded sheet is taken whole, along with its format table
    // and date system, so its cells' format indexes stay right.
    if (target.Empty() && target.columnWidths.empty() && target.rowHeights.empty()) {
        target = std::move(loaded);
    } else {
        // a cell's format goes into the window's format table, and its date
        // into the window's date system
        const double shift = loaded.date1904 == target.date1904 ? 0 : loaded.date1904 ? kDate1904Offset : -kDate1904Offset;
        for (std::size_t r = 0; r < loaded.rows.size(); ++r)
            for (Row::Entry& e : loaded.rows[r].cells) {
                // Entries without a value are passed over, so a cell that only carries a format
                // does not wipe out what the window holds there.
                if (e.cell.type == WKS_CELL_EMPTY) continue;
                Cell cell = std::move(e.cell);
                if (cell.format >= 0 && static_cast<std::size_t>(cell.format) < loaded.formats.size()) {
                    // The reference points into the loaded table, so it stays valid while
                    // FormatIndex adds to the target's.
                    const WKSFORMAT& f = loaded.formats[static_cast<std::size_t>(cell.format)];
                    // Day 0 of a 1904 file becomes 1462 in a 1900 window, the same calendar day.
                    // Numbers in other formats are no dates and stay as they are.
                    if (cell.type == WKS_CELL_NUMBER && f.numberType == 4) cell.number += shift;
                    cell.format = target.FormatIndex(f);
                } else {
                    cell.format = -1;
                }
                target.At(static_cast<int>(r), e.column) = std::move(cell);
            }
    }
    // Text and SYLK files leave chosen empty, so the window's sheet name is then set to an empty
    // one.
    info.sheetName = chosen;
    wksSetSheetName(window, chosen);
    EngineRepaint(window);
    return true;
}

// Takes only SYLK and tab-separated text, and replaces the window's sheet whole where
// wksLoadFromFile would merge. The counts stay 0 on failure.
bool wksLoadFromMemory(HWKS window, const std::string& bytes, WKS_IMPORT_INFO& info, int& rows, int& columns)
{
    rows = columns = 0;
    if (!EngineValid(window)) return false;
    Sheet loaded;
    int error = WKS_ERR_NONE;
    bool ok = false;
    if (bytes.size() > kFileBudget) return EngineFail(window, WKS_ERR_MEMORY);
    switch (info.format) {
    case 13:
    case 21: ok = ReadDelimitedText(bytes, u'\t', loaded, error); break;
    case 2: ok = ReadSylk(bytes, loaded, error); break;
    default: error = WKS_ERR_FORMAT;
    }
    if (!ok) return EngineFail(window, error == WKS_ERR_NONE ? WKS_ERR_FORMAT : error);
    int r1, c1, r2, c2;
    // Measured before the move below empties loaded. The counts run from row and column 0: a
    // single cell at row 4, column 2 gives 5 rows and 3 columns.
    if (loaded.UsedLimits(r1, c1, r2, c2)) {
        rows = r2 + 1;
        columns = c2 + 1;
    }
    Sheet& target = EngineChangeSheet(window);
    target = std::move(loaded);
    EngineRepaint(window);
    return true;
}

// As with the format codes, count is the full number of sheets even when names is null or max is
// smaller.
bool wksGetSheetNames(const shr::GString& fileName, WKS_FILE_FORMAT format, shr::GString* names, int max, int& count)
{
    count = 0;
    if (!IsWorkbook(format)) return false;
    std::vector<shr::GString> list;
    int error = WKS_ERR_NONE;
    if (!ListSheets(fileName, format, list, error)) return false;
    count = static_cast<int>(list.size());
    if (names)
        for (int i = 0; i < count && i < max; ++i) names[i] = list[static_cast<std::size_t>(i)];
    return true;
}

// Reads no cells: it answers questions about the workbook's sheets as the options ask. several is
// set as soon as the names are known, even where the result is false because neither option is
// "1".
bool wksVTIOGetXlsSheetData(HWKSINST instance, const shr::GString& fileName, WKS_FILE_FORMAT format,
                            const shr::GString& options, shr::GString& sheetName, bool& several, bool interactive,
                            bool noQuestions)
{
    several = false;
    if (!IsWorkbook(format)) return false;
    std::vector<shr::GString> names;
    int error = WKS_ERR_NONE;
    if (!ListSheets(fileName, format, names, error) || names.empty()) return false;
    several = names.size() > 1;
    shr::GString flag;
    // Counting goes before picking when both options are set, and leaves sheetName alone.
    if (OptionValue(options, u"CountSheetsAndStop", flag) && flag == u"1") return true;
    if (OptionValue(options, u"PickSheetAndStop", flag) && flag == u"1") {
        int index = 0;
        WksSheetPickerFn picker = EnginePicker(instance);
        // The user is asked only when there is a choice to make and questions are allowed;
        // otherwise index 0, the first sheet, is taken.
        if (several && interactive && !noQuestions && picker)
            index = picker(fileName, names.data(), static_cast<int>(names.size()));
        // A picker's index outside the list ends the call with false and leaves sheetName
        // unchanged.
        if (index < 0 || index >= static_cast<int>(names.size())) return false;
        sheetName = names[static_cast<std::size_t>(index)];
        return true;
    }
    return false;
}

}  // namespace wks2
