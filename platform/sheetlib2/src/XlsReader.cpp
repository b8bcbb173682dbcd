// XLS workbooks (BIFF in a compound file), read through libfreexl. The
// library leaves out what formulas computed, so the cached results of the
// sheet's FORMULA records (with the STRING record that follows a text
// result) are read from the workbook stream here, over libgsf; so are the
// BOOLERR cells, whose booleans the library gives as 1 and 0: booleans
// come in as the texts TRUE and FALSE, as from XLSX workbooks.
#include "Internal.h"

#include <QString>
#include <QFile>
#include <QTextCodec>

#include <freexl.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <map>
#include <string_view>
#include <vector>

namespace wks2 {

namespace {

// The largest workbook stream read for the formula results.
constexpr std::size_t kStreamBudget = std::size_t(256) << 20;

// Record ids.
constexpr std::uint16_t BIFF_FORMULA = 0x0006;
constexpr std::uint16_t BIFF_EOF = 0x000A;
constexpr std::uint16_t BIFF_CONTINUE = 0x003C;
constexpr std::uint16_t BIFF_CODEPAGE = 0x0042;
constexpr std::uint16_t BIFF_DATEMODE = 0x0022;
constexpr std::uint16_t BIFF_BOUNDSHEET = 0x0085;
constexpr std::uint16_t BIFF_STRING = 0x0207;
constexpr std::uint16_t BIFF_BOOLERR = 0x0205;
constexpr std::uint16_t BIFF_BOF = 0x0809;
constexpr std::uint16_t BIFF_FORMAT = 0x041E;
constexpr std::uint16_t BIFF5_FORMAT = 0x001E;
constexpr std::uint16_t BIFF_XF = 0x00E0;
constexpr std::uint16_t BIFF_NUMBER = 0x0203;
constexpr std::uint16_t BIFF_RK = 0x027E;
constexpr std::uint16_t BIFF_MULRK = 0x00BD;
constexpr std::uint16_t BIFF8_VERSION = 0x0600;
// The mark in the last two bytes of a FORMULA record's result that is no number.
constexpr std::uint16_t kNotANumber = 0xFFFF;
// The kinds of such a result, in its first byte.
enum : std::uint8_t { RESULT_TEXT = 0, RESULT_BOOLEAN = 1, RESULT_ERROR = 2, RESULT_EMPTY = 3 };

std::uint16_t U16(const char* p)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8);
}

std::uint32_t U32(const char* p)
{
    return U16(p) | static_cast<std::uint32_t>(U16(p + 2)) << 16;
}

// The text of an error code, as workbooks show it; empty for a code of none.
const char16_t* ErrorText(std::uint8_t code)
{
    switch (code) {
    case 0x00: return u"#NULL!";
    case 0x07: return u"#DIV/0!";
    case 0x0F: return u"#VALUE!";
    case 0x17: return u"#REF!";
    case 0x1D: return u"#NAME?";
    case 0x24: return u"#NUM!";
    case 0x2A: return u"#N/A";
    case 0x2B: return u"#GETTING_DATA";
    default: return u"";
    }
}

// The workbook stream of the compound file; false when it has none, or
// one over the budget (error set).
bool ReadWorkbookStream(const shr::GString& path, std::string& bytes, int& error)
{
    static std::once_flag started;
    std::call_once(started, [] { gsf_init(); });
    GError* failure = nullptr;
    GsfInput* input = gsf_input_stdio_new(QFile::encodeName(QString::fromUtf16(path.GetString())).constData(), &failure);
    if (failure) g_error_free(failure);
    failure = nullptr;
    if (!input) return false;
    GsfInfile* file = gsf_infile_msole_new(input, &failure);
    if (failure) g_error_free(failure);
    g_object_unref(input);
    if (!file) return false;
    GsfInput* stream = nullptr;
    for (const char* name : {"Workbook", "WORKBOOK", "workbook", "Book", "BOOK"})
        if ((stream = gsf_infile_child_by_name(file, name))) break;
    bool ok = false;
    if (stream) {
        const gsf_off_t size = gsf_input_size(stream);
        if (size < 0 || static_cast<std::uint64_t>(size) > kStreamBudget) {
            error = WKS_ERR_MEMORY;
        } else {
            bytes.resize(static_cast<std::size_t>(size));
            ok = size == 0 || gsf_input_read(stream, static_cast<std::size_t>(size), reinterpret_cast<guint8*>(bytes.data()));
        }
        g_object_unref(stream);
    }
    g_object_unref(file);
    return ok;
}

// The records of a workbook stream from an offset. A record that runs
// past the stream's end ends the walk as damaged.
class BiffReader {
public:
    BiffReader(const std::string& stream, std::size_t offset) : m_stream(stream), m_at(offset) {}
    bool Next()
    {
        if (m_at + 4 > m_stream.size()) return false;
        id = U16(&m_stream[m_at]);
        const std::size_t size = U16(&m_stream[m_at + 2]);
        if (m_at + 4 + size > m_stream.size()) {
            damaged = true;
            return false;
        }
        data = std::string_view(m_stream).substr(m_at + 4, size);
        m_at += 4 + size;
        return true;
    }
    // The next record's id without reading it; 0 at the end.
    std::uint16_t PeekId() const { return m_at + 4 <= m_stream.size() ? U16(&m_stream[m_at]) : 0; }

    std::uint16_t id = 0;
    std::string_view data;
    bool damaged = false;

private:
    const std::string& m_stream;
    std::size_t m_at;
};

// 8-bit text of a BIFF5 workbook, in its code page.
std::u16string CodePageText(std::string_view bytes, std::uint16_t codePage)
{
    QTextCodec* codec = codePage ? QTextCodec::codecForName(("windows-" + std::to_string(codePage)).c_str()) : nullptr;
    const QByteArray raw(bytes.data(), static_cast<int>(bytes.size()));
    return (codec ? codec->toUnicode(raw) : QString::fromLatin1(raw)).toStdU16String();
}

// Characters of a BIFF8 string: 8-bit ("compressed", the low bytes of
// UTF-16) or 16-bit; at most count characters of bytes, the bytes used
// added to used.
void AppendChars(std::u16string& out, std::string_view bytes, bool wide, std::size_t count, std::size_t& used)
{
    const std::size_t size = wide ? 2 : 1;
    const std::size_t n = std::min(count, bytes.size() / size);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(wide ? static_cast<char16_t>(U16(&bytes[2 * i])) : static_cast<char16_t>(static_cast<unsigned char>(bytes[i])));
    used += n * size;
}

// The text of a STRING record, with the CONTINUE records that carry the
// rest of a long one (each starts again with its character size); false
// when the records end before the text does.
bool ReadStringRecord(BiffReader& records, bool biff8, std::uint16_t codePage, std::u16string& text)
{
    const std::string_view data = records.data;
    if (data.size() < (biff8 ? 3u : 2u)) return false;
    const std::size_t count = U16(data.data());
    if (!biff8) {
        if (data.size() < 2 + count) return false;
        text = CodePageText(data.substr(2, count), codePage);
        return true;
    }
    std::size_t used = 0;
    AppendChars(text, data.substr(3), (data[2] & 1) != 0, count, used);
    while (text.size() < count) {
        if (records.PeekId() != BIFF_CONTINUE || !records.Next() || records.data.empty()) return false;
        AppendChars(text, records.data.substr(1), (records.data[0] & 1) != 0, count - text.size(), used);
    }
    return true;
}

// A sheet's name in its BOUNDSHEET record.
std::u16string BoundSheetName(std::string_view data, bool biff8, std::uint16_t codePage)
{
    if (data.size() < 7) return {};
    const std::size_t count = static_cast<unsigned char>(data[6]);
    if (!biff8) return CodePageText(data.substr(7, count), codePage);
    if (data.size() < 8) return {};
    std::u16string name;
    std::size_t used = 0;
    AppendChars(name, data.substr(8), (data[7] & 1) != 0, count, used);
    return name;
}

// The kind of date of a built-in number format that workbooks name by its
// number alone, without a FORMAT record.
enum class DateKind { None, Date, Time, DateTime };
DateKind BuiltInDateKind(std::uint16_t format)
{
    if (format >= 14 && format <= 17) return DateKind::Date;
    if ((format >= 18 && format <= 21) || (format >= 45 && format <= 47)) return DateKind::Time;
    if (format == 22) return DateKind::DateTime;
    return DateKind::None;
}

// The kind of date of a format the workbook spells out (its code as
// workbooks write it).
DateKind CodeDateKind(const std::u16string& code)
{
    std::u16string pattern;
    if (!DatePatternFromCode(code, pattern)) return DateKind::None;
    bool date = false, time = false;
    bool quoted = false;
    for (const char16_t c : pattern) {
        if (c == u'\'') quoted = !quoted;
        if (quoted) continue;
        date = date || c == u'y' || c == u'M' || c == u'd' || c == u'L' || c == u'E';
        time = time || c == u'H' || c == u'h' || c == u'm' || c == u's' || c == u'k' || c == u'K';
    }
    return date && time ? DateKind::DateTime : date ? DateKind::Date : time ? DateKind::Time : DateKind::None;
}

// The number of an RK value (a 30-bit integer or the high bits of a
// double, either in hundredths).
double RkNumber(std::uint32_t rk)
{
    double value;
    if (rk & 2) {
        value = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        const std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 1) ? value / 100 : value;
}

// A serial date as the text that dates of the workbook come in as
// ("2006-12-07", "13:45:00", "2006-12-07 13:45:00"); empty where it is no
// day of the calendar.
std::u16string DateText(double serial, bool date1904, DateKind kind)
{
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return {};
    if (date1904) {
        serial += kDate1904Offset;
    } else if (kind != DateKind::Time) {
        // The 1900 system counts a 29 February 1900 that never was as its
        // day 60: the days before it are one later than the calendar's.
        if (std::floor(serial) == 60) return {};
        if (serial < 60) serial += 1;
    }
    const char16_t* pattern = kind == DateKind::Time   ? u"HH:mm:ss"
                              : kind == DateKind::Date ? u"yyyy-MM-dd"
                                                       : u"yyyy-MM-dd HH:mm:ss";
    std::u16string text;
    return FormatDateCell(serial, shr::GString(pattern), text) ? text : std::u16string();
}

// The cached results of the FORMULA records of the named sheet, put into
// the sheet: numbers, texts, booleans (TRUE or FALSE) and errors (their
// text); an empty text result leaves the cell empty. The BOOLERR cells
// likewise. The workbook's date system goes with them. False when the
// stream is damaged.
bool ReadComputedCells(const std::string& stream, const shr::GString& sheetName, Sheet& sheet)
{
    BiffReader globals(stream, 0);
    if (!globals.Next() || globals.id != BIFF_BOF || globals.data.size() < 4) return false;
    const bool biff8 = U16(globals.data.data()) == BIFF8_VERSION;
    std::uint16_t codePage = 0;
    std::size_t sheetOffset = 0;
    bool found = false;
    std::map<std::uint16_t, DateKind> formatRecords;  // the number formats the workbook spells out
    std::vector<std::uint16_t> cellFormats;          // the number format of each cell format (XF)
    while (globals.Next() && globals.id != BIFF_EOF) {
        if (globals.id == BIFF_CODEPAGE && globals.data.size() >= 2) codePage = U16(globals.data.data());
        if ((globals.id == BIFF_FORMAT || globals.id == BIFF5_FORMAT) && globals.data.size() >= 3) {
            // Its number, then its code: 8-bit in its code page with a
            // one-byte count, or a BIFF8 string.
            const std::string_view d = globals.data;
            std::u16string code;
            if (biff8 && d.size() >= 5) {
                std::size_t used = 0;
                AppendChars(code, d.substr(5), (d[4] & 1) != 0, U16(d.data() + 2), used);
            } else if (!biff8) {
                code = CodePageText(d.substr(3, static_cast<unsigned char>(d[2])), codePage);
            }
            formatRecords[U16(d.data())] = CodeDateKind(code);
        }
        if (globals.id == BIFF_XF && globals.data.size() >= 4) cellFormats.push_back(U16(globals.data.data() + 2));
        if (globals.id == BIFF_DATEMODE && globals.data.size() >= 2) sheet.date1904 = U16(globals.data.data()) == 1;
        if (globals.id == BIFF_BOUNDSHEET && !found &&
            shr::GString(BoundSheetName(globals.data, biff8, codePage)).CompareNoCase(sheetName) == 0) {
            sheetOffset = U32(globals.data.data());
            found = true;
        }
    }
    if (globals.damaged) return false;
    if (!found) return true;
    // A number in a date format is a date: the library reads it as a
    // number where the format is a built-in one that the workbook does not
    // spell out, and leaves formulas' results out. It comes in as the
    // library's dates do.
    const auto dateCell = [&](int row, int column, std::uint16_t xf, double number) {
        if (xf >= cellFormats.size()) return;
        const auto spelt = formatRecords.find(cellFormats[xf]);
        const DateKind kind = spelt != formatRecords.end() ? spelt->second : BuiltInDateKind(cellFormats[xf]);
        if (kind == DateKind::None) return;
        const Cell* cell = sheet.Find(row, column);
        if (!cell || cell->type != WKS_CELL_NUMBER) return;
        std::u16string text = DateText(number, sheet.date1904, kind);
        if (text.empty()) return;
        Cell& date = sheet.At(row, column);
        date.type = WKS_CELL_TEXT;
        date.text = std::move(text);
    };
    BiffReader records(stream, sheetOffset);
    if (!records.Next() || records.id != BIFF_BOF) return false;
    int depth = 1;  // charts inside the sheet have their own BOF and EOF
    int textRow = -1, textColumn = -1;  // the formula whose text result comes in the next STRING record
    while (depth > 0 && records.Next()) {
        const std::string_view d = records.data;
        if (records.id == BIFF_BOF) ++depth;
        if (records.id == BIFF_EOF) --depth;
        if (depth != 1) continue;
        if (records.id == BIFF_STRING && textRow >= 0) {
            std::u16string text;
            if (!ReadStringRecord(records, biff8, codePage, text)) return false;
            Cell& cell = sheet.At(textRow, textColumn);
            cell.type = text.empty() ? WKS_CELL_EMPTY : WKS_CELL_TEXT;
            cell.text = std::move(text);
            textRow = textColumn = -1;
            continue;
        }
        if (records.id == BIFF_BOOLERR && d.size() >= 8) {
            const int row = U16(d.data()), column = U16(d.data() + 2);
            if (row >= WKS_MAX_ROWS || column >= WKS_MAX_COLUMNS) return false;
            textRow = textColumn = -1;
            Cell cell;
            cell.text = d[7] ? ErrorText(static_cast<std::uint8_t>(d[6])) : d[6] ? u"TRUE" : u"FALSE";
            cell.type = cell.text.empty() ? WKS_CELL_EMPTY : WKS_CELL_TEXT;
            if (cell.type == WKS_CELL_EMPTY) sheet.Clear(row, column);
            else sheet.At(row, column) = std::move(cell);
            continue;
        }
        if (records.id == BIFF_NUMBER && d.size() >= 14) {
            double value;
            std::memcpy(&value, d.data() + 6, sizeof value);
            dateCell(U16(d.data()), U16(d.data() + 2), U16(d.data() + 4), value);
            continue;
        }
        if (records.id == BIFF_RK && d.size() >= 10) {
            dateCell(U16(d.data()), U16(d.data() + 2), U16(d.data() + 4), RkNumber(U32(d.data() + 6)));
            continue;
        }
        if (records.id == BIFF_MULRK && d.size() >= 6) {
            // Row, first column, then (cell format, RK value) per column.
            const int row = U16(d.data()), first = U16(d.data() + 2);
            for (std::size_t at = 4, column = static_cast<std::size_t>(first); at + 6 <= d.size() - 2; at += 6, ++column)
                dateCell(row, static_cast<int>(column), U16(d.data() + at), RkNumber(U32(d.data() + at + 2)));
            continue;
        }
        if (records.id != BIFF_FORMULA || d.size() < 14) continue;
        const int row = U16(d.data()), column = U16(d.data() + 2);
        if (row >= WKS_MAX_ROWS || column >= WKS_MAX_COLUMNS) return false;
        textRow = textColumn = -1;
        Cell cell;
        const char* result = d.data() + 6;
        if (U16(result + 6) != kNotANumber) {
            double value;
            std::memcpy(&value, result, sizeof value);  // little-endian, as the stream
            cell.type = WKS_CELL_NUMBER;
            cell.number = value;
        } else if (result[0] == RESULT_TEXT) {
            textRow = row;
            textColumn = column;
        } else if (result[0] == RESULT_BOOLEAN) {
            cell.type = WKS_CELL_TEXT;
            cell.text = result[2] ? u"TRUE" : u"FALSE";
        } else if (result[0] == RESULT_ERROR) {
            cell.text = ErrorText(static_cast<std::uint8_t>(result[2]));
            cell.type = cell.text.empty() ? WKS_CELL_EMPTY : WKS_CELL_TEXT;
        }
        const bool number = cell.type == WKS_CELL_NUMBER;
        if (cell.type != WKS_CELL_EMPTY) sheet.At(row, column) = std::move(cell);
        if (number) dateCell(row, column, U16(d.data() + 4), sheet.Find(row, column)->number);
    }
    return !records.damaged;
}

class XlsFile {
public:
    explicit XlsFile(const shr::GString& path)
    {
        m_ok = freexl_open(QString::fromUtf16(path.GetString()).toUtf8().constData(), &m_handle) == FREEXL_OK;
    }
    ~XlsFile()
    {
        if (m_handle) freexl_close(m_handle);
    }
    XlsFile(const XlsFile&) = delete;
    XlsFile& operator=(const XlsFile&) = delete;
    bool IsOpen() const { return m_ok; }
    const void* Handle() const { return m_handle; }

    bool Names(std::vector<shr::GString>& names) const
    {
        unsigned count = 0;
        if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count == 0 || count > 0xFFFF)
            return false;
        for (unsigned i = 0; i < count; ++i) {
            const char* name = nullptr;
            if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) != FREEXL_OK || !name)
                return false;
            names.emplace_back(name);
        }
        return true;
    }

private:
    const void* m_handle = nullptr;
    bool m_ok = false;
};

}  // namespace

bool ListXlsSheets(const shr::GString& path, std::vector<shr::GString>& names, int& error)
{
    XlsFile file(path);
    if (!file.IsOpen() || !file.Names(names)) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    return true;
}

bool ReadXls(const shr::GString& path, const shr::GString& sheetName, Sheet& sheet, shr::GString& chosen, int& error)
{
    XlsFile file(path);
    std::vector<shr::GString> names;
    if (!file.IsOpen() || !file.Names(names)) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    std::size_t index = 0;
    if (!sheetName.IsEmpty()) {
        index = names.size();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i].CompareNoCase(sheetName) == 0) {
                index = i;
                break;
            }
        if (index == names.size()) {
            error = WKS_ERR_NOT_FOUND;
            return false;
        }
    }
    unsigned rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(file.Handle(), static_cast<unsigned short>(index)) != FREEXL_OK ||
        freexl_worksheet_dimensions(file.Handle(), &rows, &columns) != FREEXL_OK) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    if (rows > static_cast<unsigned>(WKS_MAX_ROWS) || columns > WKS_MAX_COLUMNS) {
        error = WKS_ERR_LIMITS;
        return false;
    }
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v{};
            if (freexl_get_cell_value(file.Handle(), r, c, &v) != FREEXL_OK) {
                error = WKS_ERR_FORMAT;
                return false;
            }
            Cell cell;
            switch (v.type) {
            case FREEXL_CELL_INT:
                cell.type = WKS_CELL_NUMBER;
                cell.number = v.value.int_value;
                break;
            case FREEXL_CELL_DOUBLE:
                cell.type = WKS_CELL_NUMBER;
                cell.number = v.value.double_value;
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (v.value.text_value && *v.value.text_value) {
                    cell.type = WKS_CELL_TEXT;
                    cell.text = QString::fromUtf8(v.value.text_value).toStdU16String();
                }
                break;
            default:
                break;
            }
            if (cell.type != WKS_CELL_EMPTY) sheet.At(static_cast<int>(r), c) = std::move(cell);
        }
    std::string stream;
    if (ReadWorkbookStream(path, stream, error) && !ReadComputedCells(stream, names[index], sheet)) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    if (error != WKS_ERR_NONE) return false;
    sheet.Trim();
    chosen = names[index];
    return true;
}

}  // namespace wks2
