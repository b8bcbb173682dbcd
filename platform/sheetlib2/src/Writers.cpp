// Writing a block of a worksheet: delimited text (data text, CSV, tab text,
// Unicode text), SYLK and XLSX workbooks; XLS workbooks in XlsWriter.cpp.
// Files are written to a temporary file in the same folder and renamed over
// the old one once complete.
#include "Internal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <xlsxwriter.h>

#include <winapi/Files.h>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace wks2 {

// The text is fetched along with the type, and a second call fetches the number for number cells.
// A negative type, the sign that the cell gave nothing, becomes an empty cell, so callers compare
// against the cell types alone.
CellValue ReadValue(HWKS window, int row, int column)
{
    CellValue v;
    v.type = wksGetCell(window, row, column, v.text);
    if (v.type == WKS_CELL_NUMBER) wksGetCell(window, row, column, &v.number, sizeof v.number);
    if (v.type < 0) v.type = WKS_CELL_EMPTY;
    return v;
}

// Meant for values that are not finite: infinity of either sign takes the same text, and a finite
// value would get it too. WriteXlsxSheet checks std::isfinite first.
const char* NonFiniteText(double value) { return std::isnan(value) ? "#NUM!" : "#DIV/0!"; }

namespace {

// The block of an export, clipped to the sheet; false when it is not a block.
bool ExportBlock(const WKS_EXPORT_INFO& info, int& r1, int& c1, int& r2, int& c2)
{
    // The caller's end row and end column lie one past the block, while r2 and c2 are its last row
    // and column: firstRow 0 with endRow 3 gives rows 0 to 2.
    r1 = info.firstRow;
    c1 = info.firstColumn;
    r2 = info.endRow - 1;
    c2 = info.endColumn - 1;
    // The ends are exclusive, so an endRow equal to WKS_MAX_ROWS is still accepted.
    if (r1 < 0 || c1 < 0 || info.endRow > WKS_MAX_ROWS || info.endColumn > WKS_MAX_COLUMNS) return false;
    // an empty block is written as its first cell
    if (r2 < r1) r2 = r1;
    if (c2 < c1) c2 = c1;
    return true;
}

// ---- delimited text ----

bool NeedsQuotes(const std::u16string& text, char16_t delimiter)
{
    // A blank forces quotes only in comma-delimited text: "a b" is quoted there but goes out bare
    // between tabs.
    for (char16_t ch : text)
        if (ch == delimiter || ch == u'"' || ch == u'\r' || ch == u'\n' || (delimiter == u',' && ch == u' '))
            return true;
    // An empty text is written as a pair of quotes, which keeps it apart from an empty cell, for
    // which DelimitedText writes nothing.
    return text.empty();
}

std::u16string DelimitedText(HWKS window, int r1, int c1, int r2, int c2, char16_t delimiter)
{
    std::u16string out;
    for (int r = r1; r <= r2; ++r) {
        for (int c = c1; c <= c2; ++c) {
            // The delimiter is written before every column but the first, whatever the cells hold,
            // so empty cells keep their place and a row of four columns has three delimiters.
            if (c > c1) out.push_back(delimiter);
            const CellValue v = ReadValue(window, r, c);
            if (v.type == WKS_CELL_NUMBER) {
                out += FormatNumber(v.number);
            } else if (v.type == WKS_CELL_TEXT) {
                const std::u16string& t = v.text.str();
                if (!NeedsQuotes(t, delimiter)) {
                    out += t;
                    // This skips the quoting only. The delimiter for the next column is added at
                    // the start of the next pass, so none is lost.
                    continue;
                }
                out.push_back(u'"');
                for (char16_t ch : t) {
                    // A quote inside a quoted text is doubled: a"b comes out as "a""b".
                    if (ch == u'"') out.push_back(u'"');
                    out.push_back(ch);
                }
                out.push_back(u'"');
            }
        }
        // The last row gets its line end too, so the text ends in a line break.
        out += u"\r\n";
    }
    return out;
}

// ---- SYLK ----

std::u16string SylkText(HWKS window, int r1, int c1, int r2, int c2)
{
    std::u16string out = u"ID;PWXL;N;E\r\n";
    const auto number = [](int v) { return QString::number(v).toStdU16String(); };
    // The B record gives the size of the block, not its place in the sheet: rows 4 to 6 give Y3.
    out += u"B;Y" + number(r2 - r1 + 1) + u";X" + number(c2 - c1 + 1) + u"\r\n";
    for (int r = r1; r <= r2; ++r) {
        for (int c = c1; c <= c2; ++c) {
            const CellValue v = ReadValue(window, r, c);
            // Each C record names its own row and column, so an empty cell can be left out without
            // shifting its neighbours.
            if (v.type == WKS_CELL_EMPTY) continue;
            // Positions count from 1 at the block's corner: with r1 at 4, row 6 is written as Y3.
            out += u"C;Y" + number(r - r1 + 1) + u";X" + number(c - c1 + 1) + u";K";
            if (v.type == WKS_CELL_NUMBER) {
                out += FormatNumber(v.number);
            } else {
                // a record is one line: line breaks become blanks; ';' is doubled
                out.push_back(u'"');
                for (char16_t ch : v.text.str()) {
                    // ch is a copy, so the cell's text stays as it is. A carriage return with a
                    // line feed becomes two blanks.
                    if (ch == u'\r' || ch == u'\n') ch = u' ';
                    // Quotes are doubled in the same way as semicolons, because the text itself
                    // stands between quotes.
                    if (ch == u';' || ch == u'"') out.push_back(ch);
                    out.push_back(ch);
                }
                out.push_back(u'"');
            }
            out += u"\r\n";
        }
    }
    out += u"E\r\n";
    return out;
}

// No byte order mark is put in front, unlike in Utf16WithMark.
std::string Utf8(const std::u16string& text) { return QString::fromStdU16String(text).toUtf8().toStdString(); }

std::string Utf16WithMark(const std::u16string& text)
{
    // The mark FF FE announces the low byte first, and the loop below must keep to that order:
    // U+20AC is written as AC 20. Characters outside the basic plane go out as their two surrogate
    // units.
    std::string out("\xFF\xFE", 2);
    out.reserve(2 + text.size() * 2);
    for (char16_t ch : text) {
        out.push_back(static_cast<char>(ch & 0xFF));
        out.push_back(static_cast<char>(ch >> 8));
    }
    return out;
}

}  // namespace

// ---- number formats as workbooks spell them ----

std::string ExcelNumberFormat(const WKSFORMAT& f)
{
    // More than 15 decimals are cut to 15. Two decimals give the fraction ".00", which with the
    // grouping flag makes "#,##0.00" for number type 1.
    const int decimals = std::min<int>(f.decimals, 15);
    const std::string fraction = decimals > 0 ? "." + std::string(static_cast<std::size_t>(decimals), '0') : "";
    const std::string integer = (f.flags & 1) ? "#,##0" : "0";
    switch (f.numberType) {
        case 1:
            return integer + fraction;
        case 2:
            return "0" + fraction + "E+00";
        case 3:
            // Currency is always grouped, whatever the flag says; ParseExcelNumberFormat clears
            // the flag for this type to match.
            return "\"$\"#,##0" + fraction;
        case 4: {
            // A pattern that yields no date code falls back to a plain date, so the cell still
            // shows as a date and not as a bare serial number.
            const std::u16string code = DateCodeFromPattern(f.text.str());
            return code.empty() ? std::string("yyyy-mm-dd") : QString::fromStdU16String(code).toStdString();
        }
        case 5:
            return integer + fraction + "%";
        default:
            return "General";
    }
}

// The reverse of ExcelNumberFormat for the codes it writes, with other codes sorted by the marks
// they contain. False means no usable number format; by then f.flags and f.decimals may already be
// overwritten, so a caller cannot count on f being unchanged.
bool ParseExcelNumberFormat(const std::string& code, WKSFORMAT& f)
{
    if (code.empty() || code == "General" || code == "@") return false;
    std::u16string pattern;
    // Dates are tried before the number tests, since those look for single characters anywhere in
    // the code.
    if (DatePatternFromCode(QString::fromStdString(code).toStdU16String(), pattern)) {
        f.numberType = 4;
        f.decimals = 0;
        f.flags = 0;
        f.text = shr::GString(pattern);
        return true;
    }
    // Counts the zeros that directly follow the first dot: "0.00E+00" gives 2, "0.0#" gives 1, and
    // a code without a dot gives 0.
    const auto decimalsOf = [&](std::size_t from) {
        int n = 0;
        const std::size_t dot = code.find('.', from);
        if (dot != std::string::npos)
            for (std::size_t i = dot + 1; i < code.size() && code[i] == '0'; ++i) ++n;
        return n;
    };
    f.flags = code.find("#,##0") != std::string::npos ? 1 : 0;
    f.decimals = static_cast<std::uint8_t>(decimalsOf(0));
    // The order of these tests matters. Currency, scientific and percent codes usually contain a
    // '0' as well, so the plain number test has to come last: "0.00%" would otherwise become
    // number type 1.
    if (code.find('$') != std::string::npos) {
        f.numberType = 3;
        f.flags = 0;
    } else if (code.find("E+") != std::string::npos || code.find("e+") != std::string::npos) {
        f.numberType = 2;
        f.flags = 0;
    } else if (code.find('%') != std::string::npos) {
        f.numberType = 5;
    } else if (code.find('0') != std::string::npos) {
        f.numberType = 1;
    } else {
        return false;
    }
    return true;
}

namespace {

// ---- XLSX ----

// 0x00BBGGRR to the workbook's 0xRRGGBB.
lxw_color_t ToRgb(std::uint32_t color) { return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF); }

// Hands out one workbook format per distinct look, so cells that look alike share it. The workbook
// owns the formats and frees them when it is closed, so the pointers kept here must not be used
// after workbook_close.
class XlsxFormats {
public:
    explicit XlsxFormats(lxw_workbook* book) : m_book(book) {}
    lxw_format* Get(const WKSFORMAT& f)
    {
        // A default format needs no entry in the workbook; the null tells the caller to write the
        // cell unformatted.
        if (f == WKSFORMAT{}) return nullptr;
        const std::string code = ExcelNumberFormat(f);
        // The key is built from the resulting code and not from the fields behind it, so formats
        // asking for 15 and for 20 decimals share one entry.
        const std::string key = code + "|" + std::to_string(f.alignment) + "|" + std::to_string(f.background);
        auto it = m_formats.find(key);
        if (it != m_formats.end()) return it->second;
        lxw_format* format = workbook_add_format(m_book);
        // General is what a new format has already.
        if (code != "General") format_set_num_format(format, code.c_str());
        if (f.alignment >= 1 && f.alignment <= 3)
            format_set_align(format, f.alignment == 1   ? LXW_ALIGN_LEFT
                                     : f.alignment == 2 ? LXW_ALIGN_CENTER
                                                        : LXW_ALIGN_RIGHT);
        // 0xFFFFFFFF stands for no background. Without this test ToRgb would turn it into 0xFFFFFF
        // and paint the cell white.
        if (f.background != 0xFFFFFFFF) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, ToRgb(f.background));
        }
        m_formats.emplace(key, format);
        return format;
    }

private:
    lxw_workbook* m_book;
    std::map<std::string, lxw_format*> m_formats;
};

// Writes one block as one worksheet, moved so that its first cell lands in A1. It stops at the
// first cell the library refuses; the caller still has to close the workbook.
bool WriteXlsxSheet(lxw_workbook* book, XlsxFormats& formats, HWKS window, const shr::GString& name, int r1, int c1,
                    int r2, int c2, bool book1904)
{
    // dates of a sheet in the other date system move into the workbook's
    const double shift = EngineDate1904(window) == book1904 ? 0 : book1904 ? -kDate1904Offset : kDate1904Offset;
    // The workbook's parts are XML: a character that XML does not hold is U+FFFD.
    const std::string sheetName = name.IsEmpty() ? std::string() : name.Left(31).ToXmlUtf8();
    // The name is cut to the 31 characters a workbook allows before it is encoded, so no character
    // is split. With a null name the library picks one itself; a name that is invalid or already
    // taken gives no sheet.
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetName.empty() ? nullptr : sheetName.c_str());
    if (!sheet) return false;
    const int defaultWidth = wksGetDefaultColumnWidth(window), defaultHeight = wksGetDefaultRowHeight(window);
    for (int c = c1; c <= c2; ++c) {
        const int width = wksGetColumnWidth(window, c);
        // Only widths that differ from the default are written. The sheet's width is in twips, the
        // workbook's in characters.
        if (width > 0 && width != defaultWidth)
            worksheet_set_column(sheet, static_cast<lxw_col_t>(c - c1), static_cast<lxw_col_t>(c - c1),
                                 width / kTwipsPerCharacter, nullptr);
    }
    for (int r = r1; r <= r2; ++r) {
        const auto row = static_cast<lxw_row_t>(r - r1);
        const int height = wksGetRowHeight(window, r);
        // Heights go from twips to points, 20 to the point: 300 becomes 15.0.
        if (height > 0 && height != defaultHeight) worksheet_set_row(sheet, row, height / 20.0, nullptr);
        for (int c = c1; c <= c2; ++c) {
            const auto column = static_cast<lxw_col_t>(c - c1);
            // Declared inside the loop so that nothing of the previous cell's format carries over.
            WKSFORMAT f;
            lxw_format* format = wksGetCellFormat(window, r, c, f) ? formats.Get(f) : nullptr;
            CellValue v = ReadValue(window, r, c);
            // Only numbers shown as dates are moved between the date systems; the same value in a
            // plain number format is a quantity and must stay.
            if (format && f.numberType == 4 && v.type == WKS_CELL_NUMBER) v.number += shift;
            lxw_error e = LXW_NO_ERROR;
            // A workbook number cannot be infinite or NaN, so such values are written as their
            // error text. An empty cell is written only when it has a format to carry, such as a
            // background.
            if (v.type == WKS_CELL_NUMBER && std::isfinite(v.number))
                e = worksheet_write_number(sheet, row, column, v.number, format);
            else if (v.type == WKS_CELL_NUMBER)
                e = worksheet_write_string(sheet, row, column, NonFiniteText(v.number), format);
            else if (v.type == WKS_CELL_TEXT)
                e = worksheet_write_string(sheet, row, column, v.text.ToXmlUtf8().c_str(), format);
            else if (format) e = worksheet_write_blank(sheet, row, column, format);
            if (e != LXW_NO_ERROR) return false;
        }
    }
    return true;
}

// Marks a written workbook as one of the 1904 date system: its workbook
// part gets the flag (the writer library has no setting for it). The other
// parts are copied as they are compressed.
bool MarkDate1904(const QString& path)
{
    // The marked copy is built beside the original, so the rename at the end stays within one file
    // system.
    const QByteArray source = QFile::encodeName(path), target = QFile::encodeName(path + ".1904");
    unzFile in = unzOpen(source.constData());
    zipFile out = in ? zipOpen(target.constData(), APPEND_STATUS_CREATE) : nullptr;
    bool ok = in && out && unzGoToFirstFile(in) == UNZ_OK;
    bool marked = false;
    while (ok) {
        char name[512];
        unz_file_info info{};
        ok = unzGetCurrentFileInfo(in, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK;
        const bool workbook = ok && std::strcmp(name, "xl/workbook.xml") == 0;
        int method = 0, level = 0;
        // The last argument asks for raw bytes. The workbook part is unpacked so that it can be
        // edited; the other parts come as stored, with method and level reported for writing them
        // back.
        ok = ok && unzOpenCurrentFile2(in, &method, &level, workbook ? 0 : 1) == UNZ_OK;
        // The size must match the way the part was opened: unpacked for the workbook part,
        // compressed for the others.
        std::string bytes(workbook ? info.uncompressed_size : info.compressed_size, '\0');
        if (ok && !bytes.empty())
            ok = unzReadCurrentFile(in, bytes.data(), static_cast<unsigned>(bytes.size())) ==
                 static_cast<int>(bytes.size());
        // The result counts: for an unpacked part that was read to its end, closing is where the
        // library reports a checksum mismatch.
        if (unzCloseCurrentFile(in) != UNZ_OK) ok = false;
        zip_fileinfo zi{};
        zi.dosDate = info.dosDate;
        if (ok && workbook) {
            const std::size_t at = bytes.find("<workbookPr");
            if (at != std::string::npos) {
                // 11 is the length of "<workbookPr", so the attribute lands right after the
                // element's name, ahead of those already there.
                bytes.insert(at + 11, " date1904=\"1\"");
            } else {
                // Without that element a new one is put before the sheet list. If that is missing
                // as well, ok turns false and the copy is given up.
                const std::size_t sheets = bytes.find("<sheets");
                ok = sheets != std::string::npos;
                if (ok) bytes.insert(sheets, "<workbookPr date1904=\"1\"/>");
            }
            marked = ok;
            ok = ok &&
                 zipOpenNewFileInZip(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION) == ZIP_OK &&
                 zipWriteInFileInZip(out, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
                 zipCloseFileInZip(out) == ZIP_OK;
        } else if (ok) {
            // The final 1 says the bytes are already compressed. The library cannot work out the
            // unpacked size and checksum from them, so the raw close below is given those of the
            // source.
            ok = zipOpenNewFileInZip2(out, name, &zi, nullptr, 0, nullptr, 0, nullptr, method, level, 1) == ZIP_OK &&
                 (bytes.empty() ||
                  zipWriteInFileInZip(out, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK) &&
                 zipCloseFileInZipRaw(out, info.uncompressed_size, info.crc) == ZIP_OK;
        }
        if (!ok) break;
        // Running out of parts is the normal end and leaves ok true; any other failure to advance
        // clears it.
        const int next = unzGoToNextFile(in);
        if (next == UNZ_END_OF_LIST_OF_FILE) break;
        ok = next == UNZ_OK;
    }
    // Closing writes the archive's directory, so it has to succeed before the rename. It also runs
    // after a failure, to release the handle.
    if (out && zipClose(out, nullptr) != ZIP_OK) ok = false;
    if (in) unzClose(in);
    // An archive in which no workbook part was found counts as a failure, even if each part was
    // copied.
    ok = ok && marked;
    std::error_code failed;
    if (ok) std::filesystem::rename(target.toStdString(), source.toStdString(), failed);
    // The unfinished copy is removed; the source stays in place, without the mark.
    if (!ok || failed) {
        QFile::remove(path + ".1904");
        return false;
    }
    return true;
}

// A workbook of the sheets, in the date system of the first.
bool WriteXlsx(const std::vector<SheetBlock>& sheets, const QString& temporary, int& error)
{
    lxw_workbook* book = workbook_new(QFile::encodeName(temporary).constData());
    bool ok = book != nullptr;
    // One workbook has one date system. WriteXlsxSheet shifts the dates of sheets that use the
    // other.
    const bool book1904 = !sheets.empty() && EngineDate1904(sheets.front().window);
    if (ok) {
        XlsxFormats formats(book);
        for (const SheetBlock& s : sheets) {
            ok = WriteXlsxSheet(book, formats, s.window, s.name, s.r1, s.c1, s.r2, s.c2, book1904);
            if (!ok) break;
        }
        // closing writes the file; the workbook is freed either way
        if (workbook_close(book) != LXW_NO_ERROR) ok = false;
    }
    // The mark can be set only now, because the file does not exist in full until the workbook is
    // closed.
    if (ok && book1904) ok = MarkDate1904(temporary);
    if (!ok) error = WKS_ERR_FILE;
    return ok;
}

bool WriteBytes(const QString& path, const std::string& bytes, int& error)
{
    if (!winapi::WriteFileReplacing(QFile::encodeName(path).toStdString(), bytes)) {
        error = WKS_ERR_FILE;
        return false;
    }
    return true;
}

// The bytes of a text format.
bool TextBytes(HWKS window, WKS_FILE_FORMAT format, int r1, int c1, int r2, int c2, std::string& bytes)
{
    // Formats 1 and 4 give the same bytes, and 21 is the text of 13 in UTF-16. The workbook
    // formats 5 and 18 end in the default, which leaves bytes untouched.
    switch (format) {
        case 1:
            bytes = Utf8(DelimitedText(window, r1, c1, r2, c2, u','));
            return true;
        case 2:
            bytes = Utf8(SylkText(window, r1, c1, r2, c2));
            return true;
        case 4:
            bytes = Utf8(DelimitedText(window, r1, c1, r2, c2, u','));
            return true;
        case 13:
            bytes = Utf8(DelimitedText(window, r1, c1, r2, c2, u'\t'));
            return true;
        case 21:
            bytes = Utf16WithMark(DelimitedText(window, r1, c1, r2, c2, u'\t'));
            return true;
        default:
            return false;
    }
}

// Writes a file through write on a temporary file in its folder, which then
// replaces the file in one step; false with the error set (write sets its own).
bool WriteThroughTemporary(const QString& path, const std::function<bool(const QString&, int&)>& write, int& error)
{
    // named as the replacing files of the other saves are, so that the next
    // save removes what a killed one left
    const std::filesystem::path target = QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString();
    winapi::RemoveStaleTemporaries(target);
    QTemporaryFile file(QFile::decodeName(winapi::NamedTemporaryPattern(target).c_str()));
    // The file is renamed or removed by hand below, so the object must not delete it by name when
    // it goes out of scope.
    file.setAutoRemove(false);
    if (!file.open()) {
        error = WKS_ERR_FILE;
        return false;
    }
    const QString temporary = file.fileName();
    // Only the reserved name is needed from here on; write opens the file itself.
    file.close();
    bool ok = write(temporary, error);
    // the temporary file is private; a saved worksheet is an ordinary document
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QByteArray from = QFile::encodeName(temporary), to = QFile::encodeName(path);
    // The umask can only be read by setting it, hence the two calls above. With a mask of 022 the
    // file gets 0644.
    if (ok) ::chmod(from.constData(), 0666 & ~mask);
    // on the disk before it replaces the old file
    if (ok) {
        // Opened afresh by name, because write may have put another file under it, as MarkDate1904
        // does with its rename.
        const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (!ok) error = WKS_ERR_FILE;
    }
    // the complete file replaces the old one in one step, which the folder
    // then keeps on the disk
    const int folder =
        ok ? ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
           : -1;
    if (ok && ::rename(from.constData(), to.constData()) != 0) {
        ok = false;
        error = WKS_ERR_FILE;
    }
    // Up to and including a failed rename the old file is untouched, so only the temporary file
    // has to go.
    if (!ok) {
        if (folder >= 0) ::close(folder);
        QFile::remove(temporary);
        return false;
    }
    // a folder that may not be read cannot be synced; the rename stands all the same
    const int synced = folder >= 0 ? winapi::SyncFolder(folder) : 0;
    if (folder >= 0) ::close(folder);
    // The rename has already happened here: false then means that the new file is in place but may
    // not survive a crash.
    if (synced != 0) {
        error = WKS_ERR_FILE;
        return false;
    }
    return true;
}

}  // namespace

bool wksSaveToFile(HWKS window, WKS_EXPORT_INFO& info)
{
    if (!EngineValid(window)) return false;
    int r1, c1, r2, c2;
    if (!ExportBlock(info, r1, c1, r2, c2)) return EngineFail(window, WKS_ERR_ARGUMENT);
    if (info.fileName.IsEmpty()) return EngineFail(window, WKS_ERR_ARGUMENT);
    const QString path = QString::fromUtf16(info.fileName.GetString());
    int error = WKS_ERR_NONE;
    // Workbooks are built by libraries that write to a path, so they go through a temporary file.
    // Text formats are put together in memory and handed to WriteBytes.
    if (info.format == 5 || info.format == 18) {
        // The name is the caller's, else the sheet's own, else Sheet1.
        shr::GString name = info.sheetName;
        if (name.IsEmpty()) wksGetSheetName(window, name);
        if (name.IsEmpty()) name = u"Sheet1";
        const SheetBlock block{window, name, r1, c1, r2, c2};
        const bool ok = WriteThroughTemporary(
            path,
            [&](const QString& temporary, int& e) {
                return info.format == 5 ? WriteXls(block, temporary, e) : WriteXlsx({block}, temporary, e);
            },
            error);
        return ok || EngineFail(window, error);
    }
    std::string bytes;
    // An unknown format is refused before anything on the disk is touched.
    if (!TextBytes(window, info.format, r1, c1, r2, c2, bytes)) return EngineFail(window, WKS_ERR_FORMAT);
    if (!WriteBytes(path, bytes, error)) return EngineFail(window, error);
    return true;
}

bool wksSaveToMemory(HWKS window, WKS_EXPORT_INFO& info)
{
    if (!EngineValid(window)) return false;
    int r1, c1, r2, c2;
    if (!info.memory || !ExportBlock(info, r1, c1, r2, c2)) return EngineFail(window, WKS_ERR_ARGUMENT);
    // The bytes go straight into the caller's string, replacing what it held. Workbook formats
    // fail here, since TextBytes makes text formats only.
    if (!TextBytes(window, info.format, r1, c1, r2, c2, *info.memory)) return EngineFail(window, WKS_ERR_FORMAT);
    return true;
}

bool wksMultiSaveToFile(const WKSEXPSHEETINFO* sheets, int count, const shr::GString& fileName, WKS_FILE_FORMAT format,
                        const shr::GString& options)
{
    (void)options;
    // These early refusals return false without recording an error on a window.
    if (!sheets || count < 1 || fileName.IsEmpty() || format != 18) return false;
    std::vector<SheetBlock> blocks;
    for (int i = 0; i < count; ++i) {
        // Each window is checked before the writing starts, so an invalid one later in the list
        // leaves the old file alone.
        if (!EngineValid(sheets[i].window)) return false;
        int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        // Only the end of the used area is taken. The block starts at the sheet's first cell, so
        // leading empty rows and columns keep their place; a sheet with nothing used gives that
        // one cell.
        if (!wksGetUsedLimits(sheets[i].window, r1, c1, r2, c2)) r2 = c2 = 0;
        blocks.push_back({sheets[i].window, sheets[i].sheetName, 0, 0, r2, c2});
    }
    int error = WKS_ERR_NONE;
    if (WriteThroughTemporary(
            QString::fromUtf16(fileName.GetString()),
            [&](const QString& temporary, int& e) { return WriteXlsx(blocks, temporary, e); }, error))
        return true;
    // A failed write is recorded on the first sheet's window, whichever sheet caused it.
    EngineFail(sheets[0].window, error);
    return false;
}

}  // namespace wks2
