/*
 * Reads LAS text into a list of sections in one pass and answers queries on the result. Open and
 * OpenText first drop what was held, then hand a stream of narrow text to Read, converting UTF-16
 * to UTF-8 on the way; Read runs a Parser that fills the reader's own section vector. The parser
 * works line by line: a line starting with a tilde opens a section, and other lines become entries
 * or, in the data section, samples added to the curves in turn. A failure empties the sections, so
 * queries see a complete file or none. IsValidFile and UnsupportedEncoding look only at the start
 * of a file and leave the reader's state alone.
 */
#include <welllog/Las.h>

#include "LasText.h"

#include <mfc/Format.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <new>
#include <sstream>

namespace vtlas {

namespace {

using text::ParseNumber;
using text::Trim;

// Splits "MNEM.UNIT VALUE : DESCRIPTION": the first period ends the
// mnemonic, the first blank after it ends the unit, the last colon ends the
// value.
bool SplitEntry(std::string_view line, CLasParameter& entry)
{
    // "STRT.M 1670.0 : START" gives mnemonic STRT, unit M, value 1670.0 and description START.
    // Cutting at the last colon keeps a value such as 12:30 whole, and a blank right after the
    // period means an empty unit. A line whose last colon comes before its first period is
    // refused.
    line = Trim(line);
    const std::size_t dot = line.find('.');
    const std::size_t colon = line.rfind(':');
    if (dot == std::string_view::npos || colon == std::string_view::npos || colon < dot) return false;
    entry.m_strMnemonic = std::string(Trim(line.substr(0, dot)));
    if (entry.m_strMnemonic.empty()) return false;
    std::size_t unitEnd = dot + 1;
    while (unitEnd < colon && line[unitEnd] != ' ' && line[unitEnd] != '\t') ++unitEnd;
    entry.m_strUnit = std::string(line.substr(dot + 1, unitEnd - dot - 1));
    entry.m_strValue = std::string(Trim(line.substr(unitEnd, colon - unitEnd)));
    entry.m_strDescription = std::string(Trim(line.substr(colon + 1)));
    return true;
}

// Fills the caller's vector, which must be empty at the start, since an empty vector is how it
// knows that no section has been opened yet. One object serves one Run; the last element of the
// vector is the section being read. After a failure the vector still holds the part read so far,
// and the caller clears it.
class Parser {
public:
    explicit Parser(std::vector<CLasSection>& sections) : m_Sections(sections) {}

    ELASFILEERROR Run(std::istream& in)
    {
        const std::streamoff end = StreamEnd(in);
        std::string line;
        while (std::getline(in, line)) {
            ++m_Line;
            const std::string_view t = Trim(line);
            if (t.empty() || t.front() == '#') continue;
            if (t.front() != '~' && !m_bReserved && !m_Sections.empty() &&
                m_Sections.back().m_Type == LAS_SECTION_DATA) {
                // The row has already been read, so its length is added back to what follows it.
                // When the row ended the stream without a line break, tellg gives -1 and no room
                // is reserved.
                const std::streamoff at = in.tellg();
                ReserveSamples(end > 0 && at >= 0 && end >= at ? static_cast<std::size_t>(end - at) + line.size() + 1 : 0,
                               line.size() + 1);
            }
            ELASFILEERROR rc = t.front() == '~' ? StartSection(t) : Content(t);
            if (rc != LAS_OK) return rc;
        }
        // The loop also ends with the fail bit set at a normal end of text; only the bad bit tells
        // a read error apart.
        if (in.bad()) return Fail(LAS_FILE_IO, "the file could not be read", 0);
        return Finish();
    }

    std::string m_strError;
    std::size_t m_ErrorLine = 0;

private:
    // The size of a stream that can tell it (a file, text in memory), else 0.
    static std::streamoff StreamEnd(std::istream& in)
    {
        const std::streampos at = in.tellg();
        if (at < 0) return 0;
        in.seekg(0, std::ios::end);
        const std::streamoff end = in.tellg();
        // A failed seek to the end would leave the fail bit set, and the seek back would then do
        // nothing. The old position matters: it may lie just after a byte-order mark.
        in.clear();
        in.seekg(at);
        return end > 0 ? end : 0;
    }

    // Before the first data row of an unwrapped log: room in each curve for
    // the rows that the rest of the text holds if they are as long as that
    // row (at most one for every two bytes a row's values take), so that a
    // log of a million rows is not copied and faulted in anew each time a
    // curve fills up.
    void ReserveSamples(std::size_t bytesLeft, std::size_t rowBytes)
    {
        m_bReserved = true;
        std::vector<CLasCurve>& curves = m_Sections.back().m_Curves;
        // A wrapped row's first line says nothing of the row's length.
        if (m_bWrap || bytesLeft == 0 || curves.empty()) return;
        // With 1,000,000 bytes left, rows of 50 bytes and 5 curves, the first bound gives 20,000
        // rows and the second 100,000, so 20,001 are reserved. The second bound keeps a very short
        // first row from claiming too much memory.
        const std::size_t rows =
            std::min(bytesLeft / std::max<std::size_t>(rowBytes, 1), bytesLeft / (2 * curves.size())) + 1;
        try {
            for (CLasCurve& curve : curves) curve.m_Values.reserve(rows);
        } catch (const std::bad_alloc&) {
            // the curves grow as they fill instead
        }
    }

    ELASFILEERROR Fail(ELASFILEERROR rc, const std::string& what, std::size_t line)
    {
        m_strError = what;
        m_ErrorLine = line;
        return rc;
    }

    // The pointer refers into the vector and is good only until the next section is added.
    CLasSection* Find(const std::string& name)
    {
        for (CLasSection& s : m_Sections)
            if (s.m_strName == name) return &s;
        return nullptr;
    }

    ELASFILEERROR StartSection(std::string_view line)
    {
        // Closing the data comes first, so that a wrapped row cut short is reported before any
        // complaint about the new section. It also sets m_bDataDone, which makes the section after
        // the data fail below.
        if (ELASFILEERROR rc = EndData(); rc != LAS_OK) return rc;
        const std::string name = text::SectionName(line);
        if (name.empty()) return Fail(LAS_INVALID_FILE, "a section mark without a name", m_Line);
        if (m_Sections.empty() && name != "VERSION")
            return Fail(LAS_INVALID_FILE, "the file does not start with the version section", m_Line);
        if (Find(name)) return Fail(LAS_INVALID_FILE, "section ~" + name + " given twice", m_Line);
        if (m_bDataDone) return Fail(LAS_INVALID_FILE, "a section after the log data", m_Line);
        CLasSection section;
        section.m_strName = name;
        if (name == "VERSION") {
            section.m_Type = LAS_SECTION_VERSION;
        } else if (name == "A") {
            section.m_Type = LAS_SECTION_DATA;
            section.m_ContentType = LAS_CONTENT_LOG_DATA;
            section.m_strAssociated = "CURVE";
            const CLasSection* curves = Find("CURVE");
            // The definitions must come before the data. Refusing an empty list here also keeps
            // m_Columns above zero, which DataLine needs for its remainder.
            if (!curves || curves->m_Parameters.empty())
                return Fail(LAS_INVALID_FILE, "log data without curve definitions", m_Line);
            for (const CLasParameter& p : curves->m_Parameters) {
                CLasCurve curve;
                curve.m_Header = p;
                section.m_Curves.push_back(std::move(curve));
            }
            m_Columns = section.m_Curves.size();
        } else if (name == "CURVE") {
            section.m_ContentType = LAS_CONTENT_LOG_DEFINITION;
        }
        m_Sections.push_back(std::move(section));
        return LAS_OK;
    }

    ELASFILEERROR Content(std::string_view line)
    {
        if (m_Sections.empty()) return Fail(LAS_INVALID_FILE, "text before the first section", m_Line);
        CLasSection& s = m_Sections.back();
        if (s.m_Type == LAS_SECTION_DATA) return DataLine(line);
        if (s.m_strName == "OTHER") {
            // Free text: one entry "OTHER" holding the lines joined by blanks.
            if (s.m_Parameters.empty()) {
                s.m_Parameters.push_back({"OTHER", "", "", "", "", ""});
            } else {
                s.m_Parameters.front().m_strValue += ' ';
            }
            s.m_Parameters.front().m_strValue += std::string(line);
            return LAS_OK;
        }
        CLasParameter entry;
        if (!SplitEntry(line, entry))
            return Fail(LAS_INVALID_FILE, "not a \"MNEM.UNIT VALUE : DESCRIPTION\" line", m_Line);
        if (s.m_Type == LAS_SECTION_VERSION) {
            const std::string mnemonic = text::UpperCase(entry.m_strMnemonic);
            if (mnemonic == "VERS") {
                double v = 0;
                if (!ParseNumber(entry.m_strValue, v)) return Fail(LAS_INVALID_FILE, "VERS is not a number", m_Line);
                // The parsed number is compared, not its text, so 2.0 and 2.00 are the same
                // version, while 3.0 is refused.
                if (v != 1.2 && v != 2.0) return Fail(LAS_UNSUPPORTED_VERSION, "LAS version " + entry.m_strValue, m_Line);
                m_bVersion = true;
                m_bVersion12 = v == 1.2;
            } else if (mnemonic == "WRAP") {
                const std::string w = text::UpperCase(entry.m_strValue);
                if (w != "YES" && w != "NO") return Fail(LAS_INVALID_FILE, "WRAP is neither YES nor NO", m_Line);
                m_bWrap = w == "YES";
            }
        } else if (m_bVersion12 && s.m_strName == "WELL") {
            // Version 1.2 writes the well's texts where 2.0 has the description.
            const std::string mnemonic = text::UpperCase(entry.m_strMnemonic);
            // In version 1.2, "COMP. COMPANY : ANY OIL" holds the name after the colon; the swap
            // makes ANY OIL the value, as in 2.0. The four mnemonics named here have their numbers
            // before the colon in both versions and stay as they are. The version is known by now,
            // since its section must come first.
            if (mnemonic != "STRT" && mnemonic != "STOP" && mnemonic != "STEP" && mnemonic != "NULL")
                std::swap(entry.m_strValue, entry.m_strDescription);
        }
        s.m_Parameters.push_back(std::move(entry));
        return LAS_OK;
    }

    ELASFILEERROR DataLine(std::string_view line)
    {
        const std::size_t columns = m_Columns;
        std::vector<CLasCurve>& curves = m_Sections.back().m_Curves;
        std::size_t count = 0;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
            if (i >= line.size()) break;
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
            // Stopping before the extra token leaves i short of the line's end, which marks the
            // row as too long: "1 2 3 4" for 3 curves stops at the 4 and is reported as having
            // more values.
            if (!m_bWrap && count == columns) break;  // counted below as too many
            AddSample(curves[m_Next], line.substr(i, j - i));
            // Carries over from line to line, so a wrapped row of 4 curves may come as "100.0" and
            // then "1 2 3": the index goes to 1, then through 2 and 3 back to 0.
            m_Next = (m_Next + 1) % columns;
            ++count;
            i = j;
        }
        if (!m_bWrap && (count != columns || i < line.size()))
            return Fail(LAS_INVALID_FILE,
                        "a data row with " + std::string(i < line.size() ? "more" : std::to_string(count)) +
                            " values for " + std::to_string(columns) + " curves",
                        m_Line);
        return LAS_OK;
    }

    // A numeric curve keeps numbers; its first token that is none turns it
    // into a text curve, whose earlier samples keep their numbers' shortest
    // form. Which decimal mark the numbers use is noted on the way.
    void AddSample(CLasCurve& curve, std::string_view token)
    {
        double v = 0;
        const bool number = ParseNumber(token, v);
        if (number && token.find('.') != std::string_view::npos) m_bDecimalPoint = true;
        // Once a comma number has been seen the test is skipped. The value parsed here is not
        // used: the token is kept as text until the whole log is read.
        if (!number && !m_bDecimalComma && text::ParseCommaNumber(token, v)) m_bDecimalComma = true;
        if (curve.m_bNumeric) {
            if (number) {
                curve.m_Values.push_back(v);
                return;
            }
            curve.m_bNumeric = false;
            curve.m_Texts.reserve(curve.m_Values.size() + 1);
            for (double x : curve.m_Values) {
                char buf[32];
                // The shortest form drops trailing zeros, so a sample written as 100.50 comes back
                // as 100.5. to_chars writes no ending zero, hence the string is built from the two
                // pointers.
                const auto r = std::to_chars(buf, buf + sizeof buf, x);
                curve.m_Texts.emplace_back(buf, r.ptr);
            }
            curve.m_Values.clear();
            curve.m_Values.shrink_to_fit();
        }
        curve.m_Texts.emplace_back(token);
    }

    ELASFILEERROR EndData()
    {
        if (m_Sections.empty() || m_Sections.back().m_Type != LAS_SECTION_DATA || m_bDataDone) return LAS_OK;
        m_bDataDone = true;
        // Only wrapped data can get here with a row begun, because an unwrapped row of the wrong
        // length has already failed in DataLine.
        if (m_Next != 0) return Fail(LAS_INVALID_FILE, "the wrapped data end inside a row", m_Line);
        // This has to wait for the end of the data: a single decimal point anywhere, even in the
        // last row, rules out the decimal comma for the whole log.
        if (UsesDecimalComma()) ReadCommaCurves(m_Sections.back());
        return LAS_OK;
    }

    // In a file of decimal commas, a text curve whose every sample is a
    // number in that form (or a whole number) becomes numeric.
    static void ReadCommaCurves(CLasSection& data)
    {
        for (CLasCurve& curve : data.m_Curves) {
            if (curve.m_bNumeric) continue;
            // The numbers are gathered apart, so a curve with one sample that does not parse keeps
            // its texts untouched. "123,42" and "7" together make a numeric curve; "123,42" and
            // "n/a" stay text, as the early break leaves the sizes unequal.
            std::vector<double> values;
            values.reserve(curve.m_Texts.size());
            for (const std::string& t : curve.m_Texts) {
                double v = 0;
                if (!ParseNumber(t, v) && !text::ParseCommaNumber(t, v)) break;
                values.push_back(v);
            }
            if (values.size() != curve.m_Texts.size()) continue;
            curve.m_bNumeric = true;
            curve.m_Values = std::move(values);
            curve.m_Texts.clear();
            curve.m_Texts.shrink_to_fit();
        }
    }

public:
    bool UsesDecimalComma() const { return m_bDecimalComma && !m_bDecimalPoint; }

private:

    ELASFILEERROR Finish()
    {
        // The data section is usually the last, with no later section to close it, so it is closed
        // here. A file without log data passes too; only VERS and the well section are required.
        if (ELASFILEERROR rc = EndData(); rc != LAS_OK) return rc;
        if (!m_bVersion) return Fail(LAS_INVALID_FILE, "no VERS entry in the version section", 0);
        if (!Find("WELL")) return Fail(LAS_INVALID_FILE, "no well section", 0);
        return LAS_OK;
    }

    std::vector<CLasSection>& m_Sections;
    std::size_t m_Columns = 0;
    // Index of the curve that takes the next sample; 0 between complete rows.
    std::size_t m_Next = 0;
    std::size_t m_Line = 0;
    bool m_bWrap = false;
    bool m_bReserved = false;
    bool m_bVersion = false;
    bool m_bVersion12 = false;
    bool m_bDataDone = false;
    bool m_bDecimalPoint = false;  // a data value written with a decimal point
    bool m_bDecimalComma = false;  // one written with a decimal comma
};

// Byte-order marks at the start of a file.
enum class Mark { None, Utf8, Utf16LittleEndian, Utf16BigEndian };

Mark ReadMark(std::istream& in)
{
    char head[3] = {};
    in.read(head, 3);
    // A file shorter than three bytes sets the fail bit, so the count of bytes read decides which
    // marks can match, and the state is cleared to let the seek below work.
    const std::streamsize got = in.gcount();
    in.clear();
    const auto is = [&](const char* mark, std::streamsize n) { return got >= n && std::equal(mark, mark + n, head); };
    Mark mark = Mark::None;
    std::streamoff skip = 0;
    if (is("\xEF\xBB\xBF", 3)) {
        mark = Mark::Utf8;
        skip = 3;
    } else if (is("\xFF\xFE", 2)) {
        mark = Mark::Utf16LittleEndian;
        skip = 2;
    } else if (is("\xFE\xFF", 2)) {
        mark = Mark::Utf16BigEndian;
        skip = 2;
    }
    in.seekg(skip);
    return mark;
}

// UTF-16 text (after its mark) as UTF-8; at most limit bytes of it are
// read. A lone surrogate becomes U+FFFD.
std::string ReadUtf16(std::istream& in, bool bigEndian, std::size_t limit)
{
    std::u16string units;
    char pair[2];
    // Stops at the limit or at the end, and an odd last byte is dropped. The bytes 7E 00 give the
    // unit 0x007E in little-endian order. The casts below keep a byte above 0x7F from being
    // widened as a negative number and spoiling the other half.
    while (limit >= 2 && in.read(pair, 2)) {
        limit -= 2;
        const unsigned char a = static_cast<unsigned char>(pair[0]), b = static_cast<unsigned char>(pair[1]);
        units.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    return mfc::ToUtf8(units);
}

// The head of a file that the version check reads.
constexpr std::size_t kHeadBytes = std::size_t(64) << 10;

// Reads the version block only: the first section must be ~V with VERS 1.2 or 2.0.
bool HasSupportedVersion(std::istream& in)
{
    std::string line;
    bool inVersion = false;
    while (std::getline(in, line)) {
        const std::string_view t = Trim(line);
        if (t.empty() || t.front() == '#') continue;
        if (t.front() == '~') {
            // A second section before VERS ends the search: the version can stand only in the
            // first one.
            if (inVersion || text::SectionName(t) != "VERSION") return false;
            inVersion = true;
            continue;
        }
        if (!inVersion) return false;
        CLasParameter entry;
        if (!SplitEntry(t, entry)) return false;
        if (text::UpperCase(entry.m_strMnemonic) == "VERS") {
            double v = 0;
            return ParseNumber(entry.m_strValue, v) && (v == 1.2 || v == 2.0);
        }
    }
    return false;
}

}  // namespace

bool CLasReader::IsValidFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are, which the mark and the 16-bit units depend on.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const Mark mark = ReadMark(in);
    if (mark == Mark::Utf16LittleEndian || mark == Mark::Utf16BigEndian) {
        std::istringstream text(ReadUtf16(in, mark == Mark::Utf16BigEndian, kHeadBytes));
        return HasSupportedVersion(text);
    }
    return HasSupportedVersion(in);
}

const char* CLasReader::UnsupportedEncoding(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[512];
    in.read(head, sizeof head);
    const std::size_t n = static_cast<std::size_t>(in.gcount());
    const std::string_view h(head, n);
    // UTF-32 is tested first, because its little-endian mark begins with the UTF-16 one. The
    // lengths are given since the marks contain zero bytes, at which a plain literal would end.
    if (h.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) || h.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
        return "UTF-32";
    if (h.substr(0, 2) == "\xFF\xFE" || h.substr(0, 2) == "\xFE\xFF" || n < 4) return nullptr;
    // ASCII text in 16-bit units: every second byte is zero
    for (std::size_t first : {0u, 1u}) {
        bool wide = true;
        // The first pass looks for zeros at even positions (big-endian), the second at odd ones
        // (little-endian): "~V" stored as 7E 00 56 00 matches the second. The other byte of each
        // pair must not be zero, and one pair that breaks the pattern rules the order out.
        for (std::size_t i = 0; i + 1 < n && wide; i += 2) wide = h[i + first] == '\0' && h[i + 1 - first] != '\0';
        if (wide) return "UTF-16 without a byte-order mark";
    }
    return nullptr;
}

ELASFILEERROR CLasReader::Open(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Comes after the path has been used, so the path may even be the string from GetErrorText,
    // which Close empties.
    Close();
    if (!in) {
        m_strError = "the file could not be opened";
        return LAS_FILE_IO;
    }
    const Mark mark = ReadMark(in);
    if (mark == Mark::Utf16LittleEndian || mark == Mark::Utf16BigEndian) {
        std::istringstream text;
        try {
            text.str(ReadUtf16(in, mark == Mark::Utf16BigEndian, std::string::npos));
        } catch (const std::bad_alloc&) {
            m_strError = "out of memory";
            return LAS_OUT_OF_MEMORY;
        }
        // The conversion stops in the same way at the end and at a read error, so the stream is
        // asked which it was before the text is parsed.
        if (in.bad()) {
            m_strError = "the file could not be read";
            return LAS_FILE_IO;
        }
        return Read(text);
    }
    return Read(in);
}

ELASFILEERROR CLasReader::OpenText(const std::string& text)
{
    std::istringstream in(text);
    Close();
    return Read(in);
}

ELASFILEERROR CLasReader::Read(std::istream& in)
{
    // Relies on the caller having called Close: the sections must be empty, and m_bOpen stays
    // false unless the parse succeeds.
    Parser parser(m_Sections);
    ELASFILEERROR rc = LAS_OK;
    try {
        rc = parser.Run(in);
    } catch (const std::bad_alloc&) {
        parser.m_strError = "out of memory";
        rc = LAS_OUT_OF_MEMORY;
    }
    m_strError = parser.m_strError;
    m_ErrorLine = parser.m_ErrorLine;
    m_bDecimalComma = parser.UsesDecimalComma();
    if (rc != LAS_OK) {
        m_Sections.clear();
        return rc;
    }
    m_bOpen = true;
    return LAS_OK;
}

void CLasReader::Close()
{
    m_Sections.clear();
    m_bOpen = false;
    m_bDecimalComma = false;
    m_strError.clear();
    m_ErrorLine = 0;
}

ELASFILEERROR CLasReader::GetSectionNames(ELASSECTIONTYPE type, std::vector<CLasString>& names) const
{
    names.clear();
    if (!m_bOpen) return LAS_NOT_READY;
    for (const CLasSection& s : m_Sections)
        if (type == LAS_SECTION_ANY || s.m_Type == type) names.push_back(s.m_strName);
    return LAS_OK;
}

ELASFILEERROR CLasReader::GetSection(const std::string& name, CLasSection& section) const
{
    if (!m_bOpen) return LAS_NOT_READY;
    for (const CLasSection& s : m_Sections) {
        if (s.m_strName == name) {
            // Copies the whole section, for log data every sample of every curve. When no name
            // matches, the caller's section is left as it was.
            section = s;
            return LAS_OK;
        }
    }
    return LAS_NOT_PRESENT;
}

ELASFILEERROR CLasReader::GetWellHeaders(CLasSection& section) const { return GetSection("WELL", section); }

}  // namespace vtlas
