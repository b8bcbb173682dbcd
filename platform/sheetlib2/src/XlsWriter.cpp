// XLS workbooks of one sheet: BIFF8 records in the "Workbook" stream of a
// compound file written through libgsf. The workbook globals hold the
// fonts, number formats, cell formats (XF records), the colours of the
// cell backgrounds, the sheet's name and the shared strings; the sheet
// holds its column widths, row heights, numbers, texts (as shared strings)
// and blank cells that carry a format.
#include "Internal.h"

#include <QFile>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace wks2 {

namespace {

// What a BIFF8 sheet holds.
constexpr int kXlsRows = 65536;
constexpr int kXlsColumns = 256;
constexpr int kXlsTextLength = 32767;
// The longest number format code; a longer one (a date pattern from an
// imported workbook) would overrun its FORMAT record, so it shows as General.
constexpr int kXlsFormatLength = 255;
// The largest record body; longer data goes on in CONTINUE records.
constexpr std::size_t kRecordData = 8224;

// Record types.
enum : std::uint16_t {
    kBof = 0x0809,
    kEof = 0x000A,
    kCodepage = 0x0042,
    kWindow1 = 0x003D,
    kDateMode = 0x0022,
    kFont = 0x0031,
    kFormat = 0x041E,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kPalette = 0x0092,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kExtSst = 0x00FF,
    kDefaultRowHeight = 0x0225,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kDimensions = 0x0200,
    kRow = 0x0208,
    kNumber = 0x0203,
    kLabelSst = 0x00FD,
    kBlank = 0x0201,
    kWindow2 = 0x023E,
};

// BOF: the version, the build and year of the application that wrote it,
// and the kinds of substreams.
constexpr unsigned kBiff8 = 0x0600;
constexpr unsigned kBiffBuild = 0x0DBB;
constexpr unsigned kBiffYear = 0x07CC;
constexpr unsigned kGlobalsStream = 0x0005;
constexpr unsigned kWorksheetStream = 0x0010;

// Bits of an XF record: its protection and parent, horizontal alignment
// (bottom vertically), the attributes a cell format sets itself, and a solid fill.
constexpr unsigned kXfLocked = 0x0001;
constexpr unsigned kXfStyle = 0xFFF5;  // locked, a style, no parent
constexpr unsigned kXfAlignBottom = 0x20;
constexpr unsigned kXfSetsNumberFormat = 0x04;
constexpr unsigned kXfSetsAlignment = 0x10;
constexpr unsigned kXfSetsPattern = 0x40;
constexpr std::uint32_t kXfSolidFill = 1u << 26;
constexpr unsigned kSystemForeground = 0x40;
constexpr unsigned kSystemBackground = 0x41;
// STYLE: the built-in "Normal" style of XF 0.
constexpr unsigned kBuiltInStyle = 0x8000;
// COLINFO: a width set by the user.
constexpr unsigned kColumnUserSet = 0x0002;
// ROW: a height of its own (with the reserved bit that is always set, XF 15).
constexpr std::uint32_t kRowOwnHeight = 0x000F0140;
// WINDOW2: grid lines, headers, zeros, default grid colour, outline symbols, selected, shown.
constexpr unsigned kWindow2Shown = 0x06B6;
// FONT: the automatic colour.
constexpr unsigned kAutomaticColour = 0x7FFF;

// The cell formats every workbook has: 15 style formats and the default cell format.
constexpr std::uint16_t kDefaultXf = 15;
constexpr std::uint16_t kFirstOwnXf = 16;
constexpr std::uint16_t kFirstOwnNumberFormat = 164;
// Palette entries 8..63 can be set; 0x40 and 0x41 are the system's window colours.
constexpr int kFirstPaletteColour = 8;
constexpr int kPaletteColours = 56;

// Little-endian record bytes.
class Biff {
public:
    std::string bytes;

    void U8(unsigned v) { bytes.push_back(static_cast<char>(v & 0xFF)); }
    void U16(unsigned v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void F64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(static_cast<std::uint32_t>(bits));
        U32(static_cast<std::uint32_t>(bits >> 32));
    }
    // Opens a record; End sets its length.
    std::size_t Begin(std::uint16_t type)
    {
        const std::size_t start = bytes.size();
        U16(type);
        U16(0);
        return start;
    }
    void End(std::size_t start)
    {
        const std::size_t length = bytes.size() - start - 4;
        bytes[start + 2] = static_cast<char>(length & 0xFF);
        bytes[start + 3] = static_cast<char>(length >> 8);
    }
    std::size_t DataSize(std::size_t start) const { return bytes.size() - start - 4; }
    void Patch32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    // A text with a 16-bit length, in two-byte characters.
    void WideText(const std::u16string& text)
    {
        U16(static_cast<unsigned>(text.size()));
        U8(1);
        for (char16_t ch : text) U16(ch);
    }
};

bool Compressible(const std::u16string& text)
{
    return std::all_of(text.begin(), text.end(), [](char16_t ch) { return ch <= 0xFF; });
}

// The shared-string table: each text once, written into the SST record and
// as many CONTINUE records as it needs. A string's header never splits; its
// characters may, and each continuation starts with the width of the
// characters that follow. Every eighth string (or more, for large tables)
// is listed in EXTSST with its place in the stream.
void WriteStrings(Biff& out, const std::vector<const std::u16string*>& strings, std::uint32_t total)
{
    const std::size_t count = strings.size();
    std::size_t perBucket = 8;
    while ((count + perBucket - 1) / perBucket > 1024) perBucket *= 2;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;

    std::size_t record = out.Begin(kSst);
    out.U32(total);
    out.U32(static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::u16string& text = *strings[i];
        const bool narrow = Compressible(text);
        const std::size_t width = narrow ? 1 : 2;
        // the records a text takes when it starts with used bytes of its record taken
        const auto records = [&](std::size_t used) -> std::size_t {
            if (used + 3 + (text.empty() ? 0 : width) > kRecordData) return 3;
            const std::size_t first = (kRecordData - used - 3) / width, next = (kRecordData - 1) / width;
            return text.size() <= first ? 1 : 1 + (text.size() - first + next - 1) / next;
        };
        // a text goes to a record of its own when it then spans two records
        // instead of more: some readers (libfreexl, which reads our own XLS
        // files) take a text over two records but not over three
        const std::size_t used = out.DataSize(record);
        if (records(used) > 2 && (used + 3 + width > kRecordData || records(0) <= 2)) {
            out.End(record);
            record = out.Begin(kContinue);
        }
        if (i % perBucket == 0)
            buckets.emplace_back(static_cast<std::uint32_t>(out.bytes.size()), static_cast<std::uint16_t>(out.bytes.size() - record));
        out.U16(static_cast<unsigned>(text.size()));
        out.U8(narrow ? 0 : 1);
        std::size_t done = 0;
        for (;;) {
            const std::size_t room = (kRecordData - out.DataSize(record)) / width;
            const std::size_t n = std::min(room, text.size() - done);
            for (std::size_t k = done; k < done + n; ++k) narrow ? out.U8(text[k]) : out.U16(text[k]);
            done += n;
            if (done == text.size()) break;
            out.End(record);
            record = out.Begin(kContinue);
            out.U8(narrow ? 0 : 1);
        }
    }
    out.End(record);

    record = out.Begin(kExtSst);
    out.U16(static_cast<unsigned>(perBucket));
    for (const auto& [position, offset] : buckets) {
        out.U32(position);
        out.U16(offset);
        out.U16(0);
    }
    out.End(record);
}

// 0x00BBGGRR colours of cell backgrounds, up to the 56 the palette holds;
// further colours take the nearest one already there.
class Palette {
public:
    int Index(std::uint32_t colour)
    {
        for (std::size_t i = 0; i < m_colours.size(); ++i)
            if (m_colours[i] == colour) return kFirstPaletteColour + static_cast<int>(i);
        if (m_colours.size() < kPaletteColours) {
            m_colours.push_back(colour);
            return kFirstPaletteColour + static_cast<int>(m_colours.size()) - 1;
        }
        const auto distance = [&](std::uint32_t other) {
            long long d = 0;
            for (int shift : {0, 8, 16}) {
                const long long x = static_cast<long long>((colour >> shift) & 0xFF) - static_cast<long long>((other >> shift) & 0xFF);
                d += x * x;
            }
            return d;
        };
        std::size_t best = 0;
        for (std::size_t i = 1; i < m_colours.size(); ++i)
            if (distance(m_colours[i]) < distance(m_colours[best])) best = i;
        return kFirstPaletteColour + static_cast<int>(best);
    }
    bool Empty() const { return m_colours.empty(); }
    void Write(Biff& out) const
    {
        const std::size_t record = out.Begin(kPalette);
        out.U16(kPaletteColours);
        for (int i = 0; i < kPaletteColours; ++i) {
            const std::uint32_t c = i < static_cast<int>(m_colours.size()) ? m_colours[static_cast<std::size_t>(i)] : 0;
            out.U8(c & 0xFF);  // red
            out.U8((c >> 8) & 0xFF);
            out.U8((c >> 16) & 0xFF);
            out.U8(0);
        }
        out.End(record);
    }

private:
    std::vector<std::uint32_t> m_colours;
};

// The cell formats of the sheet: number format, alignment and background.
class CellFormats {
public:
    std::uint16_t Get(const WKSFORMAT& f)
    {
        if (f == WKSFORMAT{}) return kDefaultXf;
        const std::string code = ExcelNumberFormat(f);
        std::uint16_t numberFormat = 0;  // General
        if (code != "General" && QString::fromStdString(code).size() <= kXlsFormatLength) {
            auto it = m_numberFormats.find(code);
            if (it == m_numberFormats.end())
                it = m_numberFormats.emplace(code, static_cast<std::uint16_t>(kFirstOwnNumberFormat + m_numberFormats.size())).first;
            numberFormat = it->second;
        }
        const unsigned alignment = f.alignment <= 3 ? f.alignment : 0;
        const int colour = f.background != 0xFFFFFFFF ? m_palette.Index(f.background & 0xFFFFFF) : -1;
        const Xf xf{numberFormat, alignment, colour};
        for (std::size_t i = 0; i < m_xfs.size(); ++i)
            if (m_xfs[i] == xf) return static_cast<std::uint16_t>(kFirstOwnXf + i);
        // a workbook holds at most 4050 cell formats; further ones share the default
        if (m_xfs.size() >= 4000) return kDefaultXf;
        m_xfs.push_back(xf);
        return static_cast<std::uint16_t>(kFirstOwnXf + m_xfs.size() - 1);
    }

    void Write(Biff& out) const
    {
        std::vector<std::pair<std::uint16_t, const std::string*>> formats;
        for (const auto& [code, index] : m_numberFormats) formats.emplace_back(index, &code);
        std::sort(formats.begin(), formats.end());
        for (const auto& [index, code] : formats) {
            const std::size_t record = out.Begin(kFormat);
            out.U16(index);
            out.WideText(QString::fromStdString(*code).toStdU16String());
            out.End(record);
        }
        // the style formats, then the default cell format
        for (std::uint16_t i = 0; i < kDefaultXf; ++i) WriteXf(out, Xf{}, true);
        WriteXf(out, Xf{}, false);
        for (const Xf& xf : m_xfs) WriteXf(out, xf, false);
        const std::size_t record = out.Begin(kStyle);
        out.U16(kBuiltInStyle);
        out.U8(0);
        out.U8(0xFF);
        out.End(record);
        if (!m_palette.Empty()) m_palette.Write(out);
    }

private:
    struct Xf {
        std::uint16_t numberFormat = 0;
        unsigned alignment = 0;
        int colour = -1;
        friend bool operator==(const Xf&, const Xf&) = default;
    };

    static void WriteXf(Biff& out, const Xf& xf, bool style)
    {
        const std::size_t record = out.Begin(kXf);
        out.U16(0);  // font
        out.U16(xf.numberFormat);
        out.U16(style ? kXfStyle : kXfLocked);
        out.U8(kXfAlignBottom | xf.alignment);
        out.U8(0);
        out.U8(0);
        out.U8(style ? 0 : (kXfSetsNumberFormat | kXfSetsAlignment | (xf.colour >= 0 ? kXfSetsPattern : 0)));
        out.U32(0);  // borders
        out.U32(xf.colour >= 0 ? kXfSolidFill : 0);
        const unsigned fore = xf.colour >= 0 ? static_cast<unsigned>(xf.colour) : kSystemForeground;
        out.U16(fore | (kSystemBackground << 7));
        out.End(record);
    }

    std::map<std::string, std::uint16_t> m_numberFormats;
    std::vector<Xf> m_xfs;
    Palette m_palette;
};

void WriteBof(Biff& out, unsigned kind)
{
    const std::size_t record = out.Begin(kBof);
    out.U16(kBiff8);
    out.U16(kind);
    out.U16(kBiffBuild);
    out.U16(kBiffYear);
    out.U32(0);
    out.U32(6);
    out.End(record);
}

void WriteEof(Biff& out)
{
    out.End(out.Begin(kEof));
}

// The workbook globals; the sheet's BOF lies right after them.
Biff Globals(const std::u16string& sheetName, const CellFormats& formats,
             const std::vector<const std::u16string*>& strings, std::uint32_t textCells, bool date1904)
{
    Biff out;
    WriteBof(out, kGlobalsStream);
    std::size_t record = out.Begin(kCodepage);
    out.U16(1200);  // UTF-16
    out.End(record);
    record = out.Begin(kWindow1);
    // the window's place and size in twips, scroll bars and sheet tabs shown,
    // the first sheet active and selected, and the tabs' share of the bar
    for (unsigned v : {0x0168u, 0x001Eu, 0x3840u, 0x2328u, 0x0038u, 0u, 0u, 1u, 0x0258u}) out.U16(v);
    out.End(record);
    record = out.Begin(kDateMode);
    out.U16(date1904 ? 1 : 0);  // the sheet's date system: 1900 or 1904
    out.End(record);
    // fonts 0 to 3 (there is no font 4)
    for (int i = 0; i < 4; ++i) {
        record = out.Begin(kFont);
        out.U16(200);  // 10 points
        out.U16(0);
        out.U16(kAutomaticColour);
        out.U16(400);
        out.U16(0);
        out.U8(0);
        out.U8(0);
        out.U8(0);
        out.U8(0);
        const char name[] = "Arial";
        out.U8(sizeof name - 1);
        out.U8(0);
        for (const char* p = name; *p; ++p) out.U8(static_cast<unsigned char>(*p));
        out.End(record);
    }
    formats.Write(out);
    record = out.Begin(kBoundSheet);
    const std::size_t sheetOffset = out.bytes.size();
    out.U32(0);  // set below
    out.U8(0);   // visible
    out.U8(0);   // worksheet
    out.U8(static_cast<unsigned>(sheetName.size()));
    out.U8(1);
    for (char16_t ch : sheetName) out.U16(ch);
    out.End(record);
    WriteStrings(out, strings, textCells);
    WriteEof(out);
    out.Patch32(sheetOffset, static_cast<std::uint32_t>(out.bytes.size()));
    return out;
}

// A stream of the compound file, with the file it belongs to.
class CompoundFile {
public:
    explicit CompoundFile(const QString& path)
    {
        static std::once_flag started;
        std::call_once(started, [] { gsf_init(); });
        GError* error = nullptr;
        GsfOutput* sink = gsf_output_stdio_new(QFile::encodeName(path).constData(), &error);
        if (error) g_error_free(error);
        if (!sink) return;
        m_file = gsf_outfile_msole_new(sink);
        g_object_unref(sink);
        if (m_file) m_stream = gsf_outfile_new_child(m_file, "Workbook", FALSE);
    }
    ~CompoundFile() { Close(); }
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    bool IsOpen() const { return m_stream != nullptr; }
    bool Write(Biff& out)
    {
        if (!out.bytes.empty() &&
            (!m_stream || !gsf_output_write(m_stream, out.bytes.size(), reinterpret_cast<const guint8*>(out.bytes.data()))))
            m_ok = false;
        m_written += out.bytes.size();
        out.bytes.clear();
        return m_ok;
    }
    // Completes the file; false when anything could not be written.
    bool Close()
    {
        if (m_stream && m_ok && m_written < kSmallStream) {
            // a stream this small would go to the file's mini stream, which
            // some readers mishandle: zeros after the last record keep it out
            Biff padding;
            padding.bytes.assign(kSmallStream - m_written, '\0');
            Write(padding);
        }
        if (m_stream) {
            if (!gsf_output_close(m_stream)) m_ok = false;
            g_object_unref(m_stream);
            m_stream = nullptr;
        }
        if (m_file) {
            if (!gsf_output_close(GSF_OUTPUT(m_file))) m_ok = false;
            g_object_unref(m_file);
            m_file = nullptr;
        }
        return m_ok;
    }

private:
    static constexpr std::size_t kSmallStream = 4096;
    GsfOutfile* m_file = nullptr;
    std::size_t m_written = 0;
    GsfOutput* m_stream = nullptr;
    bool m_ok = true;
};

bool IsSheetNameCharacter(char16_t ch)
{
    return ch >= 0x20 && std::u16string_view(u"[]:*?/\\").find(ch) == std::u16string_view::npos;
}

}  // namespace

bool WriteXls(const SheetBlock& sheet, const QString& path, int& error)
{
    const int rows = sheet.r2 - sheet.r1 + 1, columns = sheet.c2 - sheet.c1 + 1;
    const std::u16string name = sheet.name.Left(31).str();
    if (rows > kXlsRows || columns > kXlsColumns) {
        error = WKS_ERR_LIMITS;
        return false;
    }
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsSheetNameCharacter)) {
        error = WKS_ERR_ARGUMENT;
        return false;
    }
    // first the texts and formats, which the globals hold
    CellFormats formats;
    std::unordered_map<std::u16string, std::uint32_t> stringIndex;
    std::vector<const std::u16string*> strings;
    std::uint32_t textCells = 0;
    const auto textOf = [](const CellValue& v) {
        return v.type == WKS_CELL_TEXT ? v.text.str() : QString::fromLatin1(NonFiniteText(v.number)).toStdU16String();
    };
    for (int r = sheet.r1; r <= sheet.r2; ++r)
        for (int c = sheet.c1; c <= sheet.c2; ++c) {
            WKSFORMAT f;
            if (wksGetCellFormat(sheet.window, r, c, f)) formats.Get(f);
            const CellValue v = ReadValue(sheet.window, r, c);
            if (v.type == WKS_CELL_EMPTY || (v.type == WKS_CELL_NUMBER && std::isfinite(v.number))) continue;
            std::u16string text = textOf(v);
            if (text.size() > static_cast<std::size_t>(kXlsTextLength)) {
                error = WKS_ERR_LIMITS;
                return false;
            }
            ++textCells;
            const auto [it, added] = stringIndex.emplace(std::move(text), static_cast<std::uint32_t>(strings.size()));
            if (added) strings.push_back(&it->first);
        }

    CompoundFile file(path);
    if (!file.IsOpen()) {
        error = WKS_ERR_FILE;
        return false;
    }
    Biff out = Globals(name, formats, strings, textCells, EngineDate1904(sheet.window));
    file.Write(out);

    WriteBof(out, kWorksheetStream);
    const int defaultWidth = wksGetDefaultColumnWidth(sheet.window), defaultHeight = wksGetDefaultRowHeight(sheet.window);
    std::size_t record = out.Begin(kDefaultRowHeight);
    out.U16(0);
    out.U16(static_cast<unsigned>(defaultHeight));
    out.End(record);
    record = out.Begin(kDefColWidth);
    out.U16(static_cast<unsigned>(std::lround(defaultWidth / kTwipsPerCharacter)));
    out.End(record);
    for (int c = sheet.c1; c <= sheet.c2; ++c) {
        const int width = wksGetColumnWidth(sheet.window, c);
        if (width <= 0 || width == defaultWidth) continue;
        record = out.Begin(kColInfo);
        out.U16(static_cast<unsigned>(c - sheet.c1));
        out.U16(static_cast<unsigned>(c - sheet.c1));
        out.U16(static_cast<unsigned>(std::min(std::lround(width / kTwipsPerCharacter * 256), 0xFFFFL)));
        out.U16(kDefaultXf);
        out.U16(kColumnUserSet);
        out.U16(0);
        out.End(record);
    }
    record = out.Begin(kDimensions);
    out.U32(0);
    out.U32(static_cast<std::uint32_t>(rows));
    out.U16(0);
    out.U16(static_cast<unsigned>(columns));
    out.U16(0);
    out.End(record);

    for (int r = sheet.r1; r <= sheet.r2; ++r) {
        const unsigned row = static_cast<unsigned>(r - sheet.r1);
        const int height = wksGetRowHeight(sheet.window, r);
        if (height > 0 && height != defaultHeight) {
            record = out.Begin(kRow);
            out.U16(row);
            out.U16(0);
            out.U16(static_cast<unsigned>(columns));
            out.U16(static_cast<unsigned>(std::min(height, 0x7FFF)));
            out.U16(0);
            out.U16(0);
            out.U32(kRowOwnHeight);
            out.End(record);
        }
        for (int c = sheet.c1; c <= sheet.c2; ++c) {
            const unsigned column = static_cast<unsigned>(c - sheet.c1);
            WKSFORMAT f;
            const std::uint16_t xf = wksGetCellFormat(sheet.window, r, c, f) ? formats.Get(f) : kDefaultXf;
            const CellValue v = ReadValue(sheet.window, r, c);
            if (v.type == WKS_CELL_EMPTY && xf == kDefaultXf) continue;
            record = out.Begin(v.type == WKS_CELL_EMPTY                                    ? kBlank
                               : v.type == WKS_CELL_NUMBER && std::isfinite(v.number) ? kNumber
                                                                                       : kLabelSst);
            out.U16(row);
            out.U16(column);
            out.U16(xf);
            if (v.type == WKS_CELL_NUMBER && std::isfinite(v.number))
                out.F64(v.number);
            else if (v.type != WKS_CELL_EMPTY)
                out.U32(stringIndex.at(textOf(v)));
            out.End(record);
        }
        if (out.bytes.size() > (1u << 20) && !file.Write(out)) break;
    }

    record = out.Begin(kWindow2);
    out.U16(kWindow2Shown);
    out.U16(0);
    out.U16(0);
    out.U16(kSystemForeground);  // the headers' colour
    out.U16(0);
    out.U16(0);
    out.U16(0);
    out.U32(0);
    out.End(record);
    WriteEof(out);
    file.Write(out);
    if (!file.Close()) {
        error = WKS_ERR_FILE;
        return false;
    }
    return true;
}

}  // namespace wks2
