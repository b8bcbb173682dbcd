/*
 * Writes a workbook of one sheet, OpenDocument or Office Open XML, into a zip archive through
 * minizip, row by row rather than from a sheet held whole in memory. Open writes the small fixed
 * parts first and leaves the sheet's own part open as the last entry; WriteRow adds to that part,
 * and Close ends its markup, the entry and the archive, in that order. Text gathers in m_buffer,
 * which Put hands to the archive when it has grown to kPiece bytes. AddEscaped writes to that
 * buffer alone, so Open also borrows it to escape the sheet's name and must empty it before the
 * sheet begins.
 */
#include "Workbook.h"

#include <minizip/zip.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace vtio::detail {

namespace {

// An archive with more than this many cells may pass 4 GB: it is written
// with the large archive's fields.
constexpr std::size_t kZip64Cells = 16u << 20;
// The sheet's text goes into the archive in pieces of this size.
constexpr std::size_t kPiece = 1 << 16;

// No line break at its end: the mimetype entry must hold these bytes and nothing more. The
// manifest's entry for "/" repeats the type, and the two must agree.
const char* const kOdsMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// Names the parts that Open adds beside mimetype and the manifest itself; a part added there needs
// its line here.
const char* const kOdsManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
    "manifest:version=\"1.2\">\n"
    "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
    "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
    "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
    "<manifest:file-entry manifest:full-path=\"settings.xml\" manifest:media-type=\"text/xml\"/>\n"
    "</manifest:manifest>\n";

// The sheet's first row stays in view as the rest scrolls: readers take it
// for the field names (GDAL's reader by this alone where a row has fewer
// cells than the names).
const char* const kOdsSettingsHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" office:version=\"1.2\">\n"
    "<office:settings>\n<config:config-item-set config:name=\"ooo:view-settings\">\n"
    "<config:config-item-map-indexed config:name=\"Views\">\n<config:config-item-map-entry>\n"
    "<config:config-item-map-named config:name=\"Tables\">\n<config:config-item-map-entry config:name=\"";

// Begins by closing the quote that the head leaves open around the sheet's name. The split at
// position 1 leaves one row above it, and the lower pane starts at row 1, the second row counted
// from 0.
const char* const kOdsSettingsTail =
    "\">\n<config:config-item config:name=\"VerticalSplitMode\" config:type=\"short\">2</config:config-item>\n"
    "<config:config-item config:name=\"VerticalSplitPosition\" config:type=\"int\">1</config:config-item>\n"
    "<config:config-item config:name=\"ActiveSplitRange\" config:type=\"short\">2</config:config-item>\n"
    "<config:config-item config:name=\"PositionTop\" config:type=\"int\">0</config:config-item>\n"
    "<config:config-item config:name=\"PositionBottom\" config:type=\"int\">1</config:config-item>\n"
    "</config:config-item-map-entry>\n</config:config-item-map-named>\n</config:config-item-map-entry>\n"
    "</config:config-item-map-indexed>\n</config:config-item-set>\n</office:settings>\n"
    "</office:document-settings>\n";

// A root without content: the sheet uses no styles, but the manifest lists the part.
const char* const kOdsStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-styles xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "office:version=\"1.2\"/>\n";

// Ends inside the name's quotes. Open adds the escaped name and then the closing quote and
// bracket, unlike the settings, whose tail brings its own. The name must be the one in the
// settings, which find their table by it.
const char* const kOdsContentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\">\n"
    "<office:body>\n<office:spreadsheet>\n<table:table table:name=\"";

// Closes the elements that the head opened, innermost first; Close writes it after the last row.
const char* const kOdsContentTail = "</table:table>\n</office:spreadsheet>\n</office:body>\n</office:document-content>\n";

// Both .rels parts get their type by extension; the workbook, sheet and styles need an Override,
// as the default for xml is only the general type. Part names start with a slash here, the
// archive's entry names do not.
const char* const kXlsxContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>\n";

// The way in for a reader: from the package to the workbook, whose own relations lead on to the
// sheet and the styles.
const char* const kXlsxRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>\n";

// rId1 is the id that the sheet element of the workbook written in Open refers to, so the two
// change together. Targets are relative to the folder xl.
const char* const kXlsxWorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>\n";

// The least a reader expects of a style sheet. WriteRow gives its cells no style index, so they
// take format 0, the one entry of cellXfs.
const char* const kXlsxStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>\n";

// The sheet's name is not here, as it is in OpenDocument: it stands in xl/workbook.xml.
const char* const kXlsxSheetHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>\n";

const char* const kXlsxSheetTail = "</sheetData></worksheet>\n";

// A column's letters ("A", "Z", "AA", ...).
std::string ColumnLetters(unsigned column)
{
    std::string letters;
    // Letters count from 1 without a zero digit, hence the n - 1 before each division. Column 25
    // gives n = 26: "Z", then 25 / 26 = 0 ends it. Column 26 gives n = 27: "A", then 26 / 26 = 1
    // puts another "A" before it, "AA".
    for (unsigned n = column + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

void AddNumber(std::string& out, double v)
{
    char buf[32];
    // The shortest text that reads back as the same double, with a point whatever the locale: 0.1
    // is "0.1". A double's shortest form takes at most 24 characters, so the buffer suffices and
    // the result needs no check.
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

WorkbookWriter::WorkbookWriter(WorkbookKind kind) : m_kind(kind) {}

WorkbookWriter::~WorkbookWriter()
{
    // After Close the handle is null and nothing is left to do. Without Close the archive is only
    // released: text still in m_buffer is dropped and the sheet gets no closing markup.
    if (!m_zip) return;
    if (m_inSheet) zipCloseFileInZip(m_zip);
    zipClose(m_zip, nullptr);
}

bool WorkbookWriter::Open(const std::string& path, const std::string& sheet, std::size_t cells)
{
    m_zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!m_zip) return false;
    // Decided before the sheet's entry is opened, since its size is not known while it is streamed
    // and the entry's header comes first. The limit is 16,777,216 cells, which reach 4 GB at 256
    // bytes a cell.
    m_zip64 = cells > kZip64Cells;
    m_sheetName = sheet;
    m_buffer.reserve(kPiece * 2);
    bool ok = true;
    if (m_kind == WorkbookKind::Ods) {
        m_buffer = kOdsSettingsHead;
        AddEscaped(sheet);
        m_buffer += kOdsSettingsTail;
        // the type first and stored, where a reader looks for it
        ok = AddPart("mimetype", kOdsMimeType, true) && AddPart("META-INF/manifest.xml", kOdsManifest, false) &&
             AddPart("styles.xml", kOdsStyles, false) && AddPart("settings.xml", m_buffer, false);
        m_buffer.clear();
    } else {
        // Built in a string of its own because m_buffer is needed for escaping the name.
        std::string workbook =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"";
        m_buffer.clear();
        AddEscaped(sheet);
        workbook += m_buffer + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>\n";
        m_buffer.clear();
        ok = AddPart("[Content_Types].xml", kXlsxContentTypes, false) && AddPart("_rels/.rels", kXlsxRels, false) &&
             AddPart("xl/workbook.xml", workbook, false) &&
             AddPart("xl/_rels/workbook.xml.rels", kXlsxWorkbookRels, false) &&
             AddPart("xl/styles.xml", kXlsxStyles, false);
    }
    // The handle stays open on failure, for Close or the destructor to release; m_inSheet is still
    // false, so WriteRow refuses rows.
    if (!ok) return false;
    zip_fileinfo info{};
    const char* name = m_kind == WorkbookKind::Ods ? "content.xml" : "xl/worksheets/sheet1.xml";
    if (zipOpenNewFileInZip64(m_zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                              m_zip64 ? 1 : 0) != ZIP_OK)
        return false;
    // From here until Close the sheet's entry is the archive's open one, so no AddPart may follow:
    // minizip writes one entry at a time.
    m_inSheet = true;
    if (m_kind == WorkbookKind::Ods) {
        m_buffer = kOdsContentHead;
        AddEscaped(sheet);
        m_buffer += "\">\n";
    } else {
        m_buffer = kXlsxSheetHead;
    }
    return true;
}

// Writes one whole entry, opened, filled and closed; the first step that fails stops the rest.
// Stored means method 0, the bytes as they are. These parts are small and never ask for the large
// archive's fields.
bool WorkbookWriter::AddPart(const char* name, std::string_view bytes, bool stored)
{
    zip_fileinfo info{};
    return zipOpenNewFileInZip64(m_zip, name, &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
                                 stored ? 0 : Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
           zipWriteInFileInZip(m_zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
           zipCloseFileInZip(m_zip) == ZIP_OK;
}

// Serves both element text and quoted attributes, hence the double quote among the four. Going
// byte by byte does not harm UTF-8, as no byte of a longer character equals an ASCII one.
void WorkbookWriter::AddEscaped(std::string_view text)
{
    for (const char ch : text) {
        switch (ch) {
        case '&': m_buffer += "&amp;"; break;
        case '<': m_buffer += "&lt;"; break;
        case '>': m_buffer += "&gt;"; break;
        case '"': m_buffer += "&quot;"; break;
        default: m_buffer += ch;
        }
    }
}

// An OpenDocument paragraph's readers take a run of blanks as one and
// none at its ends: a blank that would go so is written as <text:s/>, a
// tab as <text:tab/>, and a line break ends the paragraph.
void WorkbookWriter::AddParagraphs(std::string_view text)
{
    std::size_t i = 0;
    // True while the current paragraph has nothing in it yet, where a plain blank would be lost.
    bool start = true;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch == ' ') {
            std::size_t end = i;
            while (end < text.size() && text[end] == ' ') ++end;
            const bool last = end == text.size() || text[end] == '\n' || text[end] == '\r';
            std::size_t kept = end - i;
            // Inside a line the first blank can stay plain and only the others need the element:
            // "a  b" becomes a, a blank, <text:s/>, b. Two blanks at the start or end are both
            // kept by the element, with a count of 2.
            if (!start && !last) {
                m_buffer += ' ';
                --kept;
            }
            if (kept == 1) m_buffer += "<text:s/>";
            else if (kept > 1) m_buffer += "<text:s text:c=\"" + std::to_string(kept) + "\"/>";
            i = end;
            start = false;
            continue;
        }
        if (ch == '\t') {
            m_buffer += "<text:tab/>";
        } else if (ch == '\n' || ch == '\r') {
            // A CR LF pair is one break, not two; two breaks in a row give an empty paragraph
            // between them.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            m_buffer += "</text:p><text:p>";
            start = true;
            ++i;
            continue;
        } else {
            AddEscaped(text.substr(i, 1));
        }
        start = false;
        ++i;
    }
}

bool WorkbookWriter::Flush()
{
    if (m_buffer.empty()) return true;
    const bool ok = zipWriteInFileInZip(m_zip, m_buffer.data(), static_cast<unsigned>(m_buffer.size())) == ZIP_OK;
    // Emptied even when the write failed, so the caller must heed the result: the text is not kept
    // for another try.
    m_buffer.clear();
    return ok;
}

bool WorkbookWriter::Put(std::string_view bytes)
{
    m_buffer += bytes;
    // The size is looked at only here, at the end of a row or of the sheet, so the buffer can
    // exceed kPiece by the length of a row.
    return m_buffer.size() < kPiece || Flush();
}

bool WorkbookWriter::WriteRow(const std::vector<WorkbookCell>& cells)
{
    if (!m_inSheet) return false;
    // Counted before use, and for both kinds, though only the Office Open XML rows carry their
    // number. An empty row is still written and keeps its place.
    ++m_row;
    if (m_kind == WorkbookKind::Ods) {
        m_buffer += "<table:table-row>";
        unsigned next = 0;
        for (const WorkbookCell& cell : cells) {
            // An OpenDocument cell has no address, its place follows from the cells before it, so
            // cells must come in ascending column order. Columns 0 and 3: after the first, next is
            // 1, and one empty cell repeated 3 - 1 = 2 times fills the gap.
            if (cell.column > next) {
                m_buffer += "<table:table-cell table:number-columns-repeated=\"";
                m_buffer += std::to_string(cell.column - next);
                m_buffer += "\"/>";
            }
            next = cell.column + 1;
            // Infinity and NaN have no form as a numeric cell in either kind; they go out as text,
            // such as "inf" or "nan".
            if (cell.isNumber && std::isfinite(cell.number)) {
                m_buffer += "<table:table-cell office:value-type=\"float\" office:value=\"";
                AddNumber(m_buffer, cell.number);
                m_buffer += "\"/>";
            } else {
                m_buffer += "<table:table-cell office:value-type=\"string\"><text:p>";
                if (cell.isNumber) AddNumber(m_buffer, cell.number);
                else AddParagraphs(cell.text);
                m_buffer += "</text:p></table:table-cell>";
            }
        }
        return Put("</table:table-row>\n");
    }
    const std::string row = std::to_string(m_row);
    m_buffer += "<row r=\"" + row + "\">";
    for (const WorkbookCell& cell : cells) {
        const std::string at = ColumnLetters(cell.column) + row;
        if (cell.isNumber && std::isfinite(cell.number)) {
            m_buffer += "<c r=\"" + at + "\"><v>";
            AddNumber(m_buffer, cell.number);
            m_buffer += "</v></c>";
        } else {
            // Text stands in the cell itself, so no shared string table has to be gathered and
            // written. The preserve mark keeps blanks at the ends, which OpenDocument needs
            // AddParagraphs for.
            m_buffer += "<c r=\"" + at + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">";
            if (cell.isNumber) AddNumber(m_buffer, cell.number);
            else AddEscaped(cell.text);
            m_buffer += "</t></is></c>";
        }
    }
    return Put("</row>\n");
}

bool WorkbookWriter::Close()
{
    if (!m_zip) return false;
    // The tail may stay below kPiece, so Put alone would leave it in the buffer; Flush sends the
    // rest.
    bool ok = m_inSheet && Put(m_kind == WorkbookKind::Ods ? kOdsContentTail : kXlsxSheetTail) && Flush();
    if (m_inSheet && zipCloseFileInZip(m_zip) != ZIP_OK) ok = false;
    m_inSheet = false;
    // Done even after an earlier failure, so the handle is released in every case while ok
    // remembers the failure. Nulling it keeps the destructor from closing it again, and makes a
    // second Close return false.
    if (zipClose(m_zip, nullptr) != ZIP_OK) ok = false;
    m_zip = nullptr;
    return ok;
}

}  // namespace vtio::detail
