// LAS well logs (Log ASCII Standard, versions 1.2 and 2.0) read and written
// as text. A file is a list of sections: the version block, parameter
// sections (WELL, CURVE, PARAMETER, OTHER and any other named block) and the
// log data section "A", whose curves are defined by the entries of CURVE.
//
// The reader checks every line and fails with a result code instead of
// guessing; it holds only what the file holds. A file is ASCII or UTF-8;
// one that starts with a byte-order mark of UTF-16 is read as UTF-16 (its
// text is handed out as UTF-8). The writer takes filled
// sections, checks their names, and writes one file in the standard's
// layout ("MNEM.UNIT VALUE : DESCRIPTION" lines, one data row per depth, or
// wrapped rows). Other LAS versions (3.0) are refused.
//
// Growing the library: a new section kind is a new ELASSECTIONTYPE value and
// a branch in the reader's section start; the text layout lives in
// LasText.h, shared by both directions.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace vtlas {

enum ELASFILEERROR {
    LAS_OK = 0,
    LAS_FILE_IO = 1,
    LAS_OUT_OF_MEMORY = 2,
    LAS_INVALID_FILE = 3,
    LAS_UNSUPPORTED_VERSION = 4,
    LAS_NOT_PRESENT = 5,
    LAS_NOT_READY = 6,
    LAS_BAD_PARAMETER = 7,
    LAS_USER_ABORT = 8,
    LAS_DUPLICATE_NAME = 9,
    LAS_INVALID_NAME = 10,
    LAS_OTHER_ERROR = 99,
};

enum ELASSECTIONTYPE {
    LAS_SECTION_ANY = 0,
    LAS_SECTION_VERSION = 1,
    LAS_SECTION_DATA = 2,
    LAS_SECTION_PARAMETER = 3,
};

// Content types of sections.
constexpr unsigned LAS_CONTENT_NONE = 0;
constexpr unsigned LAS_CONTENT_LOG_DATA = 16;
constexpr unsigned LAS_CONTENT_LOG_DEFINITION = 32;

// A section name as narrow text.
using CLasString = std::string;

// One "MNEM.UNIT VALUE : DESCRIPTION" entry; the last two strings are kept
// empty by this version of the format.
struct CLasParameter {
    std::string m_strMnemonic;
    std::string m_strUnit;
    std::string m_strValue;
    std::string m_strDescription;
    std::string m_strFormat;
    std::string m_strAssociation;
};

// One log curve: numeric (every sample a finite number) or text.
struct CLasCurve {
    CLasParameter m_Header;
    bool m_bNumeric = true;
    std::vector<double> m_Values;    // numeric curves
    std::vector<std::string> m_Texts;  // text curves
    std::size_t size() const { return m_bNumeric ? m_Values.size() : m_Texts.size(); }
};

struct CLasSection {
    std::string m_strName;
    ELASSECTIONTYPE m_Type = LAS_SECTION_PARAMETER;
    unsigned m_ContentType = LAS_CONTENT_NONE;
    std::string m_strAssociated;  // data sections: the definition section's name
    std::vector<CLasParameter> m_Parameters;
    std::vector<CLasCurve> m_Curves;
};

class CLasReader {
public:
    // True for a file that starts with a version block of version 1.2 or 2.0.
    static bool IsValidFile(const std::string& path);
    // The name of the encoding of a file that is text in an encoding the
    // reader does not read (UTF-32, UTF-16 without its byte-order mark),
    // else null.
    static const char* UnsupportedEncoding(const std::string& path);

    ELASFILEERROR Open(const std::string& path);
    // The same over text in memory.
    ELASFILEERROR OpenText(const std::string& text);
    void Close();

    // The names of the sections of one kind (LAS_SECTION_ANY: all), in file order.
    ELASFILEERROR GetSectionNames(ELASSECTIONTYPE type, std::vector<CLasString>& names) const;
    ELASFILEERROR GetSection(const std::string& name, CLasSection& section) const;
    ELASFILEERROR GetWellHeaders(CLasSection& section) const;

    // After a failed Open: what was wrong and on which line (1-based; 0 for
    // the whole file).
    const std::string& GetErrorText() const { return m_strError; }
    std::size_t GetErrorLine() const { return m_ErrorLine; }
    // True when the open file writes its numbers with a decimal comma
    // ("123,42"): some log data are written so and none with a decimal
    // point. Its curves that hold only such numbers are numeric then.
    bool UsesDecimalComma() const { return m_bDecimalComma; }

private:
    ELASFILEERROR Read(std::istream& in);

    std::vector<CLasSection> m_Sections;
    bool m_bOpen = false;
    bool m_bDecimalComma = false;
    std::string m_strError;
    std::size_t m_ErrorLine = 0;
};

class CLasWriter {
public:
    // wrap: data rows wrapped after the first value; delimiter: between values.
    ELASFILEERROR SetFormat(bool wrap, char delimiter);
    // The section is copied. Refused: an empty or malformed name (10), a name
    // or an entry mnemonic given twice (9), a data section whose curves differ
    // in length or whose definition section is missing (7).
    ELASFILEERROR AddSection(const CLasSection& section);
    // 0 when the sections form a file: a WELL section, and a data section
    // with its definitions, as many as its curves.
    ELASFILEERROR Validate() const;
    // Writes a temporary file beside the path and renames it over the path.
    ELASFILEERROR Write(const std::string& path) const;
    // The file's text.
    std::string Format() const;

private:
    std::vector<CLasSection> m_Sections;
    bool m_bWrap = false;
    char m_Delimiter = ' ';
};

}  // namespace vtlas
