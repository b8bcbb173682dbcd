// XLSX and XLSM workbooks: a zip archive of XML parts, read with minizip and QXmlStreamReader.
// Every part is checked for its uncompressed size before it is inflated.
#include "Internal.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

#include <map>

namespace wks2 {

namespace {

// Both limits are in bytes and apply to uncompressed sizes: 256 << 20 is 256 MiB and 512 << 20 is
// 512 MiB. Zip::Read applies them before it allocates a buffer.
constexpr std::size_t kPartBudget = std::size_t(256) << 20;   // one XML part
constexpr std::size_t kTotalBudget = std::size_t(512) << 20;  // all parts read for one load

// Owns the minizip handle, which has one current entry at a time. Has and Read both move that
// entry, so Read locates its part afresh and closes it again before it returns. Copying is deleted
// because two owners would close the same handle twice.
class Zip {
public:
    explicit Zip(const shr::GString& path)
    {
        // unzOpen gives null both for a file it cannot open and for one that is not a zip archive.
        // The object is then still valid to destroy, but IsOpen has to be asked before any part is
        // read.
        m_zip = unzOpen(QString::fromUtf16(path.GetString()).toUtf8().constData());
    }
    ~Zip()
    {
        if (m_zip) unzClose(m_zip);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;
    bool IsOpen() const { return m_zip != nullptr; }

    // The part's bytes; false when it is missing, damaged or over the budget.
    bool Read(const std::string& name, QByteArray& out, int& error)
    {
        // The last argument 1 makes the name comparison case sensitive, here and in Has.
        if (unzLocateFile(m_zip, name.c_str(), 1) != UNZ_OK) {
            error = WKS_ERR_FORMAT;
            return false;
        }
        unz_file_info info{};
        if (unzGetCurrentFileInfo(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            error = WKS_ERR_FORMAT;
            return false;
        }
        const std::size_t size = info.uncompressed_size;
        // The single-part test comes first, so the sum cannot overflow: m_used never exceeds 512
        // MiB and size is at most 256 MiB by then. A part of 300 MiB fails the first test; three
        // parts of 200 MiB each pass it, but the third fails the second because 600 is more than
        // 512.
        if (size > kPartBudget || m_used + size > kTotalBudget) {
            error = WKS_ERR_MEMORY;
            return false;
        }
        if (unzOpenCurrentFile(m_zip) != UNZ_OK) {
            error = WKS_ERR_FORMAT;
            return false;
        }
        // The cast to int cannot lose anything, since the size is at most 256 MiB here.
        out.resize(static_cast<int>(size));
        std::size_t got = 0;
        bool ok = true;
        while (got < size) {
            // Asks for at most 1 MiB at a time and may get less, hence the loop. A result of 0
            // before size bytes have arrived means the part is shorter than it claims, and a
            // negative one is a minizip error; both count as damage.
            const int n = unzReadCurrentFile(m_zip, out.data() + got, static_cast<unsigned>(std::min<std::size_t>(size - got, 1 << 20)));
            if (n <= 0) {
                ok = false;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        char extra;
        // a part longer than it claims is damaged
        if (ok && unzReadCurrentFile(m_zip, &extra, 1) != 0) ok = false;
        // minizip reports a checksum mismatch when the entry is closed, so this result decides
        // about the data as well. The close also has to happen after a failed read, which is why
        // the loop breaks instead of returning.
        if (unzCloseCurrentFile(m_zip) != UNZ_OK) ok = false;
        if (!ok) {
            error = WKS_ERR_FORMAT;
            return false;
        }
        // Charged only after a successful read, and never given back when the caller drops the
        // bytes: the total covers the life of the Zip object, not what is in memory at one time.
        m_used += size;
        return true;
    }

    // For optional parts. Read reports a missing part as a format error, so callers ask here first
    // when absence is allowed.
    bool Has(const std::string& name) { return unzLocateFile(m_zip, name.c_str(), 1) == UNZ_OK; }

private:
    unzFile m_zip = nullptr;
    std::size_t m_used = 0;
};

// A sheet as the workbook lists it: the name users see, and the path of its XML part inside the
// archive.
struct SheetRef {
    shr::GString name;
    std::string part;
};

// Turns a relationship target into an archive path, which has no leading slash. Targets are
// relative to xl/, where the workbook part lies: "worksheets/sheet1.xml" becomes
// "xl/worksheets/sheet1.xml", "/xl/a.xml" becomes "xl/a.xml", and "../a.xml" becomes "a.xml".
// Going up from xl/ reaches the root, so further "../" steps change nothing.
std::string ResolveTarget(const QString& target)
{
    QString t = target;
    if (t.startsWith('/')) return t.mid(1).toStdString();
    while (t.startsWith("./")) t = t.mid(2);
    QString base = "xl/";
    while (t.startsWith("../")) {
        t = t.mid(3);
        base.clear();
    }
    return (base + t).toStdString();
}

// The namespace of the workbook's own elements, transitional or strict (or
// none, from writers that declare none).
bool IsMainNamespace(const QStringRef& uri)
{
    return uri.isEmpty() || uri == QLatin1String("http://schemas.openxmlformats.org/spreadsheetml/2006/main") ||
           uri == QLatin1String("http://purl.oclc.org/ooxml/spreadsheetml/main");
}

// The sheets in order, and whether the workbook's dates count from 1904.
bool ListSheetParts(Zip& zip, std::vector<SheetRef>& sheets, bool& date1904, int& error)
{
    QByteArray workbook, rels;
    if (!zip.Read("xl/workbook.xml", workbook, error)) return false;
    if (!zip.Read("xl/_rels/workbook.xml.rels", rels, error)) return false;
    // Relationship id to target. It is filled before the workbook part is parsed, because each
    // sheet element names its part only through such an id.
    std::map<QString, QString> targets;
    QXmlStreamReader r(rels);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("Relationship"))
            targets[r.attributes().value("Id").toString()] = r.attributes().value("Target").toString();
    }
    // A syntax error ends the loop just as the end of the document does, so it has to be told
    // apart afterwards. The other parsing loops here follow the same pattern.
    if (r.hasError()) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    QXmlStreamReader w(workbook);
    while (!w.atEnd()) {
        w.readNext();
        // Extensions repeat the name in namespaces of their own (x14:workbookPr).
        if (w.isStartElement() && w.name() == QLatin1String("workbookPr") && IsMainNamespace(w.namespaceUri())) {
            const auto flag = w.attributes().value("date1904");
            date1904 = flag == QLatin1String("1") || flag == QLatin1String("true");
        }
        if (!w.isStartElement() || w.name() != QLatin1String("sheet")) continue;
        QString id;
        // Compares the local name, so the prefix bound to the relationships namespace does not
        // matter. The sheet's own sheetId attribute has a different local name and is not mistaken
        // for it.
        for (const auto& a : w.attributes())
            if (a.name() == QLatin1String("id")) id = a.value().toString();
        const auto it = targets.find(id);
        // A sheet whose id has no relationship has no part to read; it is left out of the list and
        // does not fail the load.
        if (it == targets.end()) continue;
        sheets.push_back({shr::GString(w.attributes().value("name").toString().toStdU16String()), ResolveTarget(it->second)});
    }
    // An empty list is an error, which lets ReadXlsx take the first sheet without a check of its
    // own.
    if (w.hasError() || sheets.empty()) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    return true;
}

// The text of the element the reader stands on, with its runs (<r><t>) joined and phonetic runs left out.
QString ElementText(QXmlStreamReader& r)
{
    QString text;
    const QString end = r.name().toString();
    // Counts the element the reader already stands on. The loop therefore stops with the reader on
    // that element's end tag, and callers must not count that tag again.
    int depth = 1;
    bool phonetic = false;
    while (depth > 0 && !r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            ++depth;
            if (r.name() == QLatin1String("rPh")) phonetic = true;
        } else if (r.isEndElement()) {
            --depth;
            if (r.name() == QLatin1String("rPh")) phonetic = false;
        } else if (r.isCharacters() && !phonetic) {
            text += r.text();
        }
    }
    return text;
}

// Fills the table that cells of type "s" index. An empty si element still adds an empty string,
// since dropping it would shift the index of each later text.
bool ReadSharedStrings(Zip& zip, std::vector<std::u16string>& strings, int& error)
{
    // A workbook without shared texts may lack this part. The table then stays empty, and a cell
    // that refers to it fails in ReadSheetPart.
    if (!zip.Has("xl/sharedStrings.xml")) return true;
    QByteArray bytes;
    if (!zip.Read("xl/sharedStrings.xml", bytes, error)) return false;
    QXmlStreamReader r(bytes);
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("si")) strings.push_back(ElementText(r).toStdU16String());
    }
    if (r.hasError()) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    return true;
}

// The number format codes that workbooks name by id alone.
const char* BuiltInNumberFormat(int id)
{
    switch (id) {
    case 1: return "0";
    case 2: return "0.00";
    case 3: return "#,##0";
    case 4: return "#,##0.00";
    case 9: return "0%";
    case 10: return "0.00%";
    case 11: return "0.00E+00";
    case 14: return "mm-dd-yy";
    case 15: return "d-mmm-yy";
    case 16: return "d-mmm";
    case 17: return "mmm-yy";
    case 18: return "h:mm AM/PM";
    case 19: return "h:mm:ss AM/PM";
    case 20: return "h:mm";
    case 21: return "h:mm:ss";
    case 22: return "m/d/yy h:mm";
    case 45: return "mm:ss";
    case 46: return "[h]:mm:ss";
    case 47: return "mm:ss.0";
    // Id 0 and the ids not listed above give an empty code.
    default: return "";
    }
}

// The cell formats of the workbook's styles, by style index: number format,
// horizontal alignment and a solid fill's colour.
bool ReadStyles(Zip& zip, std::vector<WKSFORMAT>& styles, int& error)
{
    // Without a styles part the list stays empty, and cells keep format -1 whatever style they
    // name.
    if (!zip.Has("xl/styles.xml")) return true;
    QByteArray bytes;
    if (!zip.Read("xl/styles.xml", bytes, error)) return false;
    std::map<int, std::string> codes;
    std::vector<std::uint32_t> fills;
    QXmlStreamReader r(bytes);
    // The section tells apart elements that share a name: xf also occurs in cellStyleXfs and fill
    // also in dxfs. Counting those would shift the indexes that cells and cell formats refer to.
    enum { None, Fills, CellXfs } section = None;
    bool solid = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isEndElement() && (r.name() == QLatin1String("fills") || r.name() == QLatin1String("cellXfs"))) section = None;
        if (!r.isStartElement()) continue;
        const auto a = r.attributes();
        if (r.name() == QLatin1String("numFmt")) {
            codes[a.value("numFmtId").toInt()] = a.value("formatCode").toString().toStdString();
        } else if (r.name() == QLatin1String("fills")) {
            section = Fills;
        } else if (r.name() == QLatin1String("cellXfs")) {
            section = CellXfs;
        } else if (section == Fills && r.name() == QLatin1String("fill")) {
            // Each fill takes a slot, with or without a usable colour, so that fillId stays a
            // valid index. 0xFFFFFFFF means no background.
            fills.push_back(0xFFFFFFFF);
            solid = false;
        } else if (section == Fills && r.name() == QLatin1String("patternFill")) {
            solid = a.value("patternType") == QLatin1String("solid");
        } else if (section == Fills && r.name() == QLatin1String("fgColor") && solid && !fills.empty()) {
            bool ok = false;
            const std::uint32_t argb = a.value("rgb").toUInt(&ok, 16);
            // Swaps red and blue and drops alpha, from AARRGGBB to 0x00BBGGRR: "FFFF8000" becomes
            // 0x000080FF. A colour given by theme or palette index has no rgb attribute, so the
            // conversion fails and the fill keeps 0xFFFFFFFF.
            if (ok) fills.back() = ((argb & 0xFF) << 16) | (argb & 0xFF00) | ((argb >> 16) & 0xFF);
        } else if (section == CellXfs && r.name() == QLatin1String("xf")) {
            if (styles.size() >= 65536) {
                error = WKS_ERR_FORMAT;
                return false;
            }
            WKSFORMAT f;
            const int id = a.value("numFmtId").toInt();
            const auto it = codes.find(id);
            // A code defined in the workbook wins over the built-in one of the same id. This
            // lookup and the one for fills need numFmts and fills to come before cellXfs, which is
            // the order the format prescribes.
            ParseExcelNumberFormat(it != codes.end() ? it->second : std::string(BuiltInNumberFormat(id)), f);
            const int fill = a.value("fillId").toInt();
            if (fill > 0 && fill < static_cast<int>(fills.size())) f.background = fills[static_cast<std::size_t>(fill)];
            styles.push_back(f);
        } else if (section == CellXfs && r.name() == QLatin1String("alignment") && !styles.empty()) {
            const auto h = a.value("horizontal");
            styles.back().alignment = h == QLatin1String("left") ? 1 : h == QLatin1String("center") ? 2 : h == QLatin1String("right") ? 3 : 0;
        }
    }
    if (r.hasError()) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    return true;
}

// Reads the cells of one sheet into zero-based rows and columns. On failure the sheet may already
// hold the cells read so far.
bool ReadSheetPart(Zip& zip, const std::string& part, const std::vector<std::u16string>& strings,
                   const std::vector<WKSFORMAT>& styles, Sheet& sheet, int& error)
{
    QByteArray bytes;
    if (!zip.Read(part, bytes, error)) return false;
    QXmlStreamReader r(bytes);
    int row = -1, column = -1;
    // Caches the sheet's format index for each style: -2 is not looked up yet, -1 is the default
    // format, and 0 or more is an index. FormatIndex thus runs at most once per style, however
    // many cells share it.
    std::vector<int> formatIndexes(styles.size(), -2);
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        if (r.name() == QLatin1String("row")) {
            bool ok = false;
            const int n = r.attributes().value("r").toInt(&ok);
            if (ok && (n < 1 || n > WKS_MAX_ROWS)) {
                error = WKS_ERR_LIMITS;
                return false;
            }
            // Row numbers count from 1 in the file. A row without one follows the row before:
            // after r="5", stored as 4, the next becomes 5. The start value -1 makes a first row
            // without a number row 0.
            row = ok ? n - 1 : row + 1;
            if (row >= WKS_MAX_ROWS) {
                error = WKS_ERR_LIMITS;
                return false;
            }
            column = -1;
            continue;
        }
        if (r.name() != QLatin1String("c")) continue;
        const QString ref = r.attributes().value("r").toString();
        const QString type = r.attributes().value("t").toString();
        bool styled = false;
        const int style = r.attributes().value("s").toInt(&styled);
        int format = -1;  // the style's index in the sheet's format table
        // Style 0, a missing style and one outside the table all leave the format at -1.
        if (styled && style > 0 && style < static_cast<int>(styles.size())) {
            int& index = formatIndexes[static_cast<std::size_t>(style)];
            if (index == -2) index = styles[static_cast<std::size_t>(style)] == WKSFORMAT{} ? -1 : sheet.FormatIndex(styles[static_cast<std::size_t>(style)]);
            format = index;
        }
        if (!ref.isEmpty()) {
            int rr, cc;
            if (!ParseCellReference(ref.toStdU16String(), rr, cc)) {
                error = WKS_ERR_LIMITS;
                return false;
            }
            // The cell's own reference overrides the position counted so far, and later cells
            // without one go on from there: after B3 the next is C3.
            row = rr;
            column = cc;
        } else {
            ++column;
            if (row < 0) row = 0;
        }
        if (column >= WKS_MAX_COLUMNS) {
            error = WKS_ERR_LIMITS;
            return false;
        }
        // the value: <v> or, for inline strings, <is>
        QString value;
        bool have = false;
        // Walks to the end of the c element. ElementText consumes the end tags of v and is, so
        // those two do not change the depth. Other children, such as the formula in f, are passed
        // over, so a formula cell yields its stored result.
        int depth = 1;
        while (depth > 0 && !r.atEnd()) {
            r.readNext();
            if (r.isStartElement()) {
                if (r.name() == QLatin1String("v") || r.name() == QLatin1String("is")) {
                    value = ElementText(r);
                    have = true;
                } else {
                    ++depth;
                }
            } else if (r.isEndElement()) {
                --depth;
            }
        }
        if (!have) {
            // A cell without a value matters only for its format, such as a coloured blank cell;
            // the rest of the stored cell is left alone.
            if (format >= 0) sheet.At(row, column).format = format;
            continue;
        }
        Cell cell;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qulonglong index = value.trimmed().toULongLong(&ok);
            // Fails the load instead of leaving the cell blank, since an index outside the table
            // means that the parts do not belong together.
            if (!ok || index >= strings.size()) {
                error = WKS_ERR_FORMAT;
                return false;
            }
            cell.text = strings[index];
            cell.type = cell.text.empty() ? WKS_CELL_EMPTY : WKS_CELL_TEXT;
        } else if (type == QLatin1String("str") || type == QLatin1String("inlineStr") || type == QLatin1String("e") ||
                   type == QLatin1String("d")) {
            // Error codes such as #DIV/0! and ISO dates are kept as the text in the file, without
            // conversion.
            cell.text = value.toStdU16String();
            cell.type = cell.text.empty() ? WKS_CELL_EMPTY : WKS_CELL_TEXT;
        } else if (type == QLatin1String("b")) {
            cell.text = value.trimmed() == QLatin1String("1") ? u"TRUE" : u"FALSE";
            cell.type = WKS_CELL_TEXT;
        } else {
            double v;
            // Numbers carry type "n" or no type at all. A value that does not parse is kept as
            // text so that its content is not lost; an empty one leaves the cell empty.
            if (ParseNumber(value.toStdU16String(), v)) {
                cell.type = WKS_CELL_NUMBER;
                cell.number = v;
            } else if (!value.isEmpty()) {
                cell.type = WKS_CELL_TEXT;
                cell.text = value.toStdU16String();
            }
        }
        cell.format = format;
        // An empty cell is stored only when it carries a format.
        if (cell.type != WKS_CELL_EMPTY || format >= 0) sheet.At(row, column) = std::move(cell);
    }
    if (r.hasError()) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    sheet.Trim();
    return true;
}

// Shared start of listing and reading. A file that cannot be opened as an archive is reported as a
// format error, also when it does not exist.
bool OpenWorkbook(Zip& zip, std::vector<SheetRef>& sheets, bool& date1904, int& error)
{
    if (!zip.IsOpen()) {
        error = WKS_ERR_FORMAT;
        return false;
    }
    return ListSheetParts(zip, sheets, date1904, error);
}

}  // namespace

// Reads just the workbook part and its relationships, so listing does not inflate any sheet. Names
// are appended in workbook order; the date system is read along and dropped.
bool ListXlsxSheets(const shr::GString& path, std::vector<shr::GString>& names, int& error)
{
    Zip zip(path);
    std::vector<SheetRef> sheets;
    bool date1904 = false;
    if (!OpenWorkbook(zip, sheets, date1904, error)) return false;
    for (const auto& s : sheets) names.push_back(s.name);
    return true;
}

// An empty sheetName picks the first sheet; otherwise the first name that matches regardless of
// case. chosen gets the workbook's own spelling, and is set, like the date system, only once the
// cells have been read.
bool ReadXlsx(const shr::GString& path, const shr::GString& sheetName, Sheet& sheet, shr::GString& chosen, int& error)
{
    Zip zip(path);
    std::vector<SheetRef> sheets;
    bool date1904 = false;
    if (!OpenWorkbook(zip, sheets, date1904, error)) return false;
    const SheetRef* ref = &sheets.front();
    if (!sheetName.IsEmpty()) {
        ref = nullptr;
        for (const auto& s : sheets)
            if (s.name.CompareNoCase(sheetName) == 0) {
                ref = &s;
                break;
            }
        if (!ref) {
            error = WKS_ERR_NOT_FOUND;
            return false;
        }
    }
    // Texts and styles have to be loaded before the sheet part, because its cells refer to both by
    // index.
    std::vector<std::u16string> strings;
    if (!ReadSharedStrings(zip, strings, error)) return false;
    std::vector<WKSFORMAT> styles;
    if (!ReadStyles(zip, styles, error)) return false;
    if (!ReadSheetPart(zip, ref->part, strings, styles, sheet, error)) return false;
    sheet.date1904 = date1904;
    chosen = ref->name;
    return true;
}

}  // namespace wks2
