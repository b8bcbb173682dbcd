#include <vtexchange/SheetReader.h>

#include "Workbook.h"
#include "XmlStream.h"

#include <minizip/unzip.h>

#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>

namespace vtio {

namespace {

const QString kOdsTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOdsOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kOdsText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");

using Take = std::function<bool(const QXmlStreamReader&)>;

// What a sheet may hold in memory at once. A part packed into a small file
// can unpack to gigabytes of one text, one row or one table of shared
// texts, which would take all the memory before its end: past these, the
// workbook is refused with the reason.
constexpr std::size_t kMaxText = std::size_t(1) << 24;         // a cell's text
constexpr std::size_t kMaxRow = std::size_t(1) << 28;          // a row's cells with their texts
constexpr std::size_t kMaxSharedTexts = std::size_t(1) << 28;  // a workbook's shared texts
// The reader of a part's XML holds a token whole before the sheet sees it:
// a token is stopped past the bytes of a cell's text with room for its
// escapes, before a text of gigabytes is held.
constexpr std::size_t kMaxToken = 2 * kMaxText;
const char* const kTextTooLarge = "a cell's text passes 16 MiB";

struct TooLarge : std::length_error {
    using std::length_error::length_error;
};

// A sheet's values stay within its grid: a row or cell repeated past it
// would stand for more cells than any sheet holds.
const char* const kPastRows = "a value lies past the sheet's 1,048,576 rows";
const char* const kPastColumns = "a value lies past the sheet's 16,384 columns";

// A place after `count` more rows or columns: counted, never past the largest.
std::size_t Advance(std::size_t at, std::size_t count) { return count > SIZE_MAX - at ? SIZE_MAX : at + count; }

// Checks that a value's row, or its cell's column, and its repeats lie within the grid.
void CheckWithin(std::size_t at, std::size_t repeat, std::size_t size, const char* past)
{
    if (at >= size || repeat > size - at) throw TooLarge(past);
}

// Checks a text that grew.
void CheckText(const std::string& text)
{
    if (text.size() > kMaxText) throw TooLarge(kTextTooLarge);
}

// Adds the cell to the row, whose bytes `rowBytes` counts.
void AddCell(std::vector<SheetCell>& cells, std::size_t& rowBytes, SheetCell&& cell)
{
    rowBytes += sizeof(SheetCell) + cell.text.size();
    if (rowBytes > kMaxRow) throw TooLarge("a row passes 256 MiB");
    cells.push_back(std::move(cell));
}

struct UnzipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using Archive = std::unique_ptr<void, UnzipCloser>;

bool HasPart(void* zip, const std::string& name) { return unzLocateFile(zip, name.c_str(), 1) == UNZ_OK; }

// Reads the part of the archive through `take` to the part's end, its
// check sum weighed; `what` names the part in the reason of a failure, and
// `missing` is the reason when the archive holds no such part. A part of
// cells is refused as TooLarge at a token past kMaxToken; another part is
// damaged there.
bool ReadPart(void* zip, const std::string& name, const char* what, const char* missing, const Take& take,
              std::string& why, bool ofCells = false)
{
    if (!HasPart(zip, name) || unzOpenCurrentFile(zip) != UNZ_OK) {
        why = missing;
        return false;
    }
    QXmlStreamReader xml;
    bool readFailed = false;
    const auto source = [zip](char* buffer, std::size_t size) {
        return static_cast<long>(unzReadCurrentFile(zip, buffer, static_cast<unsigned>(size)));
    };
    const bool whole = detail::StreamXml(xml, source, take, readFailed, kMaxToken);
    if (xml.error() == QXmlStreamReader::CustomError) {  // a token past kMaxToken
        unzCloseCurrentFile(zip);
        if (ofCells) throw TooLarge(kTextTooLarge);
        why = std::string(what) + " is damaged: " + xml.errorString().toStdString();
        return false;
    }
    if (!whole && !readFailed && !xml.hasError()) {
        unzCloseCurrentFile(zip);
        why.clear();
        return false;  // stopped by the taker
    }
    // the check sum is weighed as the part is closed, once its last byte is read
    std::vector<char> rest(1 << 16);
    for (int n = 1; !readFailed && n > 0;) {
        n = unzReadCurrentFile(zip, rest.data(), static_cast<unsigned>(rest.size()));
        readFailed = n < 0;
    }
    const int closed = unzCloseCurrentFile(zip);
    if (readFailed || closed != UNZ_OK) {
        why =
            std::string(what) + (closed == UNZ_CRCERROR ? "'s bytes do not match their check sum" : " cannot be read");
        return false;
    }
    if (xml.hasError()) {
        why = xml.error() == QXmlStreamReader::PrematureEndOfDocumentError
                  ? std::string(what) + " is cut short"
                  : std::string(what) + " is damaged: " + xml.errorString().toStdString();
        return false;
    }
    return true;
}

// A number as the whole of the text writes it.
bool ParseNumber(const std::string& text, double& number)
{
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(*first))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(last[-1]))) --last;
    if (first < last && *first == '+') ++first;
    const auto r = std::from_chars(first, last, number);
    return r.ec == std::errc() && r.ptr == last && std::isfinite(number);
}

// A repetition count of an attribute, 1 where it gives none.
std::size_t Repeat(const QXmlStreamReader& xml, const QString& ns, const char* name)
{
    bool ok = false;
    const qulonglong n = xml.attributes().value(ns, QLatin1String(name)).toULongLong(&ok);
    return ok && n > 0 ? static_cast<std::size_t>(n) : 1;
}

// The first table of an OpenDocument spreadsheet's content, row by row.
class OdsSheet {
public:
    OdsSheet(const SheetRowTaker& take, std::string* name) : m_take(take), m_name(name) {}

    bool Token(const QXmlStreamReader& xml)
    {
        if (xml.isStartElement()) {
            const bool go = Start(xml);
            CheckText(m_text);  // spaces, tabs and line ends
            return go;
        }
        if (xml.isEndElement()) return End(xml);
        if (xml.isCharacters() && m_paragraphs > 0 && m_annotation == 0) {
            m_text += xml.text().toString().toStdString();
            CheckText(m_text);
        }
        return true;
    }

private:
    bool Start(const QXmlStreamReader& xml)
    {
        const auto name = xml.name();
        const auto ns = xml.namespaceUri();
        if (ns == kOdsTable && name == QLatin1String("table")) {
            if (m_tables++ == 0) {
                m_inSheet = true;
                if (m_name) *m_name = xml.attributes().value(kOdsTable, QLatin1String("name")).toString().toStdString();
            }
            if (m_inSheet) ++m_depth;
            return true;
        }
        if (!m_inSheet || m_depth != 1) return true;
        if (ns == kOdsTable && name == QLatin1String("table-row")) {
            m_cells.clear();
            m_rowBytes = 0;
            m_column = 0;
            m_rowRepeat = Repeat(xml, kOdsTable, "number-rows-repeated");
        } else if (ns == kOdsTable &&
                   (name == QLatin1String("table-cell") || name == QLatin1String("covered-table-cell"))) {
            StartCell(xml);
        } else if (ns == kOdsOffice && name == QLatin1String("annotation")) {
            ++m_annotation;
        } else if (m_inCell && m_annotation == 0 && ns == kOdsText) {
            if (name == QLatin1String("p") || name == QLatin1String("h")) {
                if (m_paragraphs++ == 0 && m_lines++ > 0) m_text += '\n';
            } else if (m_paragraphs > 0 && name == QLatin1String("s")) {
                m_text.append(std::min<std::size_t>(Repeat(xml, kOdsText, "c"), kMaxSpaces), ' ');
            } else if (m_paragraphs > 0 && name == QLatin1String("tab")) {
                m_text += '\t';
            } else if (m_paragraphs > 0 && name == QLatin1String("line-break")) {
                m_text += '\n';
            }
        }
        return true;
    }

    void StartCell(const QXmlStreamReader& xml)
    {
        m_inCell = true;
        m_paragraphs = m_lines = 0;
        m_text.clear();
        m_cellRepeat = Repeat(xml, kOdsTable, "number-columns-repeated");
        const QXmlStreamAttributes attributes = xml.attributes();
        m_type = attributes.value(kOdsOffice, QLatin1String("value-type")).toString().toStdString();
        m_value.clear();
        // the value's attribute of the type; without it, the text of the cell's paragraphs
        const char* attribute = IsNumberType()        ? "value"
                                : m_type == "date"    ? "date-value"
                                : m_type == "time"    ? "time-value"
                                : m_type == "boolean" ? "boolean-value"
                                                      : "string-value";
        m_fromValue = attributes.hasAttribute(kOdsOffice, QLatin1String(attribute));
        if (m_fromValue) m_value = attributes.value(kOdsOffice, QLatin1String(attribute)).toString().toStdString();
    }

    bool IsNumberType() const { return m_type == "float" || m_type == "percentage" || m_type == "currency"; }

    bool End(const QXmlStreamReader& xml)
    {
        const auto name = xml.name();
        const auto ns = xml.namespaceUri();
        if (ns == kOdsTable && name == QLatin1String("table")) {
            if (m_inSheet && --m_depth == 0) m_inSheet = false;
            return true;
        }
        if (!m_inSheet || m_depth != 1) return true;
        if (ns == kOdsTable && name == QLatin1String("table-row")) {
            // empty rows are only counted
            if (!m_cells.empty()) CheckWithin(m_row, m_rowRepeat, kSheetRows, kPastRows);
            const bool go = m_cells.empty() || m_take(m_row, m_rowRepeat, m_cells);
            m_row = Advance(m_row, m_rowRepeat);
            return go;
        }
        if (ns == kOdsTable && (name == QLatin1String("table-cell") || name == QLatin1String("covered-table-cell"))) {
            EndCell();
        } else if (ns == kOdsOffice && name == QLatin1String("annotation")) {
            --m_annotation;
        } else if (m_inCell && m_annotation == 0 && ns == kOdsText &&
                   (name == QLatin1String("p") || name == QLatin1String("h"))) {
            --m_paragraphs;
        }
        return true;
    }

    void EndCell()
    {
        m_inCell = false;
        const std::size_t column = m_column;
        m_column = Advance(m_column, m_cellRepeat);
        if (m_type.empty()) return;  // no value: only counted
        CheckWithin(column, m_cellRepeat, kSheetColumns, kPastColumns);
        SheetCell cell;
        cell.column = static_cast<unsigned>(column);
        cell.repeat = static_cast<unsigned>(m_cellRepeat);
        cell.text = m_fromValue ? m_value : m_text;
        cell.isNumber = IsNumberType() && ParseNumber(cell.text, cell.number);
        AddCell(m_cells, m_rowBytes, std::move(cell));
    }

    // A cell's spaces are so many at most.
    static constexpr std::size_t kMaxSpaces = 1 << 16;

    const SheetRowTaker& m_take;
    std::string* m_name;
    int m_tables = 0;
    int m_depth = 0;  // of tables within the first, itself 1
    bool m_inSheet = false;
    std::size_t m_row = 0, m_rowRepeat = 1, m_column = 0, m_cellRepeat = 1;
    std::vector<SheetCell> m_cells;
    std::size_t m_rowBytes = 0;
    bool m_inCell = false, m_fromValue = false;
    int m_paragraphs = 0, m_lines = 0, m_annotation = 0;
    std::string m_type, m_value, m_text;
};

// A column's index from the letters of a cell's reference ("B3" is 1);
// false when the reference holds none.
bool ColumnOf(const QStringRef& reference, std::size_t& column)
{
    std::size_t n = 0;
    int letters = 0;
    for (const QChar c : reference) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') n = n * 26 + (u - u'A' + 1);
        else if (u >= u'a' && u <= u'z') n = n * 26 + (u - u'a' + 1);
        else break;
        if (++letters > 7) return false;
    }
    if (letters == 0) return false;
    column = n - 1;
    return true;
}

// A workbook's shared texts, in the order its cells number them.
class SharedTexts {
public:
    bool Token(const QXmlStreamReader& xml)
    {
        const auto name = xml.name();
        if (xml.isStartElement()) {
            if (name == QLatin1String("si")) {
                Count(sizeof(std::string));
                texts.emplace_back();
            } else if (name == QLatin1String("rPh")) {
                ++m_phonetic;
            } else if (name == QLatin1String("t") && m_phonetic == 0 && !texts.empty()) {
                m_inText = true;
            }
        } else if (xml.isEndElement()) {
            if (name == QLatin1String("rPh")) --m_phonetic;
            else if (name == QLatin1String("t")) m_inText = false;
        } else if (xml.isCharacters() && m_inText) {
            std::string& text = texts.back();
            const std::size_t before = HeapBytes(text);
            text += xml.text().toString().toStdString();
            CheckText(text);
            Count(HeapBytes(text) - before);
        }
        return true;
    }
    // Never moved as more come: each cell refers to its text where it stands.
    std::deque<std::string> texts;

private:
    // What the memory holds of a text beyond its object: a short one is
    // kept within it.
    static std::size_t HeapBytes(const std::string& text)
    {
        return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
    }
    void Count(std::size_t bytes)
    {
        m_bytes += bytes;
        if (m_bytes > kMaxSharedTexts) throw TooLarge("its shared texts pass 256 MiB");
    }

    std::size_t m_bytes = 0;
    int m_phonetic = 0;
    bool m_inText = false;
};

// The rows of a workbook's sheet.
class XlsxSheet {
public:
    XlsxSheet(const SheetRowTaker& take, const std::deque<std::string>& shared) : m_take(take), m_shared(shared) {}

    bool Token(const QXmlStreamReader& xml)
    {
        const auto name = xml.name();
        if (xml.isStartElement()) {
            if (name == QLatin1String("sheetData")) {
                m_inData = true;
            } else if (!m_inData) {
            } else if (name == QLatin1String("row")) {
                bool ok = false;
                const qulonglong r = xml.attributes().value(QLatin1String("r")).toULongLong(&ok);
                m_row = ok && r > 0 ? static_cast<std::size_t>(r - 1) : m_next;
                m_next = Advance(m_row, 1);
                m_cells.clear();
                m_rowBytes = 0;
                m_column = 0;
            } else if (name == QLatin1String("c")) {
                std::size_t column = 0;
                m_column = ColumnOf(xml.attributes().value(QLatin1String("r")), column) ? column : m_column;
                m_type = xml.attributes().value(QLatin1String("t")).toString().toStdString();
                m_text.clear();
                m_valued = false;
                m_inCell = true;
            } else if (m_inCell && name == QLatin1String("v")) {
                m_valued = m_inValue = true;
            } else if (m_inCell && name == QLatin1String("is")) {
                m_valued = true;
            } else if (m_inCell && name == QLatin1String("rPh")) {
                ++m_phonetic;
            } else if (m_inCell && name == QLatin1String("t") && m_phonetic == 0) {
                m_inValue = true;
            }
        } else if (xml.isEndElement()) {
            if (name == QLatin1String("sheetData")) {
                m_inData = false;
            } else if (!m_inData) {
            } else if (name == QLatin1String("row")) {
                if (m_cells.empty()) return true;
                CheckWithin(m_row, 1, kSheetRows, kPastRows);
                return m_take(m_row, 1, m_cells);
            } else if (name == QLatin1String("c")) {
                EndCell();
            } else if (name == QLatin1String("v") || name == QLatin1String("t")) {
                m_inValue = false;
            } else if (name == QLatin1String("rPh")) {
                --m_phonetic;
            }
        } else if (xml.isCharacters() && m_inValue) {
            m_text += xml.text().toString().toStdString();
            CheckText(m_text);
        }
        return true;
    }

    // The cells that name a shared text the workbook does not hold.
    std::size_t MissingShared() const { return m_missing; }

private:
    void EndCell()
    {
        m_inCell = false;
        const std::size_t column = m_column;
        m_column = Advance(m_column, 1);
        if (!m_valued) return;
        SheetCell cell;
        if (m_type == "s") {
            std::size_t index = 0;
            const auto r = std::from_chars(m_text.data(), m_text.data() + m_text.size(), index);
            if (r.ec != std::errc() || index >= m_shared.size()) {
                ++m_missing;  // no text of the workbook's: the cell is left empty, and the reader says so
                return;
            }
            cell.shared = &m_shared[index];  // held once, however many cells use it
        } else if (m_type.empty() || m_type == "n" || m_type == "b") {
            cell.isNumber = ParseNumber(m_text, cell.number);
            cell.text = m_text;
        } else {
            cell.text = m_text;  // "str", "inlineStr", "e", "d"
        }
        CheckWithin(column, 1, kSheetColumns, kPastColumns);
        cell.column = static_cast<unsigned>(column);
        AddCell(m_cells, m_rowBytes, std::move(cell));
    }

    const SheetRowTaker& m_take;
    const std::deque<std::string>& m_shared;
    bool m_inData = false, m_inCell = false, m_inValue = false, m_valued = false;
    int m_phonetic = 0;
    std::size_t m_row = 0, m_next = 0, m_column = 0, m_missing = 0;
    std::string m_type, m_text;
    std::vector<SheetCell> m_cells;
    std::size_t m_rowBytes = 0;
};

// The parts of a workbook's first sheet and of its shared texts, by the
// workbook's relations; the usual names where it gives none.
struct XlsxParts {
    std::string sheet = "xl/worksheets/sheet1.xml";
    std::string shared = "xl/sharedStrings.xml";
    std::string name;
};

std::string UnderWorkbook(const QString& target)
{
    const std::string t = target.toStdString();
    return !t.empty() && t[0] == '/' ? t.substr(1) : "xl/" + t;
}

bool FindXlsxParts(void* zip, XlsxParts& parts, std::string& why)
{
    QString sheetId;
    bool first = true;
    const auto workbook = [&](const QXmlStreamReader& xml) {
        if (first && xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
            first = false;
            parts.name = xml.attributes().value(QLatin1String("name")).toString().toStdString();
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty()) sheetId = a.value().toString();
        }
        return true;
    };
    if (HasPart(zip, "xl/workbook.xml") && !ReadPart(zip, "xl/workbook.xml", "its workbook part", "", workbook, why))
        return false;
    const auto relations = [&](const QXmlStreamReader& xml) {
        if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship")) return true;
        const QXmlStreamAttributes a = xml.attributes();
        const QString target = a.value(QLatin1String("Target")).toString();
        if (!sheetId.isEmpty() && a.value(QLatin1String("Id")) == sheetId) parts.sheet = UnderWorkbook(target);
        if (a.value(QLatin1String("Type")).endsWith(QLatin1String("/sharedStrings")))
            parts.shared = UnderWorkbook(target);
        return true;
    };
    const std::string rels = "xl/_rels/workbook.xml.rels";
    return !HasPart(zip, rels) || ReadPart(zip, rels, "its workbook's relations", "", relations, why);
}

}  // namespace

bool WorkbookKindOf(const std::string& path, WorkbookKind& kind)
{
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".ods") kind = WorkbookKind::Ods;
    else if (ext == ".xlsx" || ext == ".xlsm") kind = WorkbookKind::Xlsx;
    else return false;
    return true;
}

bool IsWorkbookFile(const std::string& path, WorkbookKind& kind, std::string* why)
{
    if (why) why->clear();
    if (!WorkbookKindOf(path, kind)) return false;
    const Archive zip(unzOpen64(path.c_str()));
    const char* part = kind == WorkbookKind::Ods ? "content.xml" : "xl/workbook.xml";
    if (zip && HasPart(zip.get(), part)) return true;
    if (why) *why = zip ? std::string("its archive holds no ") + part : "it is no archive";
    return false;
}

bool ReadWorkbookSheet(const std::string& path, WorkbookKind kind, const SheetRowTaker& take, std::string& why,
                       std::string* sheetName)
{
    why.clear();
    try {
        const Archive zip(unzOpen64(path.c_str()));
        if (!zip) {
            why = "it is no archive";
            return false;
        }
        if (kind == WorkbookKind::Ods) {
            OdsSheet sheet(take, sheetName);
            return ReadPart(
                zip.get(), "content.xml", "its sheet", "its archive holds no content.xml",
                [&sheet](const QXmlStreamReader& xml) { return sheet.Token(xml); }, why, true);
        }
        XlsxParts parts;
        if (!FindXlsxParts(zip.get(), parts, why)) return false;
        if (sheetName) *sheetName = parts.name;
        SharedTexts shared;
        if (HasPart(zip.get(), parts.shared) &&
            !ReadPart(
                zip.get(), parts.shared, "its shared texts", "",
                [&shared](const QXmlStreamReader& xml) { return shared.Token(xml); }, why, true))
            return false;
        XlsxSheet sheet(take, shared.texts);
        if (!ReadPart(
                zip.get(), parts.sheet, "its sheet", "its archive holds no first sheet",
                [&sheet](const QXmlStreamReader& xml) { return sheet.Token(xml); }, why, true))
            return false;
        // the sheet came whole, but for the cells of texts that are not there
        const std::size_t missing = sheet.MissingShared();
        if (missing == 0) return true;
        why = missing == 1 ? std::string("a cell names a shared text that it does not hold")
                           : std::to_string(missing) + " cells name shared texts that it does not hold";
        return false;
    } catch (const TooLarge& e) {
        why = e.what();
        return false;
    } catch (const std::bad_alloc&) {
        why = "not enough memory";
        return false;
    }
}

namespace detail {

bool CountWorkbookRows(const std::string& path, WorkbookKind kind, std::size_t& rows, std::string& why)
{
    std::size_t valued = 0;
    const bool whole = ReadWorkbookSheet(
        path, kind,
        [&valued](std::size_t, std::size_t repeat, const std::vector<SheetCell>&) {
            valued += repeat;
            return true;
        },
        why);
    rows = valued > 0 ? valued - 1 : 0;
    return whole;
}

}  // namespace detail

}  // namespace vtio
