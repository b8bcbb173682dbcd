/*
 * Builds LAS 2.0 text from sections handed over one at a time and puts it in a file. AddSection
 * checks a section against those already held and stores a copy, Format turns the held list into
 * text, and Write runs Validate, then Format, then the replacing file write. A definition section
 * has to be added before the data section that names it. Names, units and curve lengths are
 * checked on entry, so Format can lay out lines and index rows without checks of its own.
 */
#include <welllog/Las.h>

#include "LasText.h"

#include <winapi/Files.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <set>

namespace vtlas {

namespace {

// These characters have a meaning in a LAS line: a period ends the mnemonic, a colon starts the
// description, "~" opens a section and "#" a comment. A mnemonic "GR.API" would look like GR with
// the unit API.
bool ValidName(const std::string& name)
{
    if (name.empty()) return false;
    for (char c : name)
        if (c == ' ' || c == '\t' || c == '.' || c == ':' || c == '~' || c == '\n' || c == '\r' || c == '#')
            return false;
    return true;
}

// An empty unit passes; a blank is refused because it parts the unit from the value.
bool ValidUnit(const std::string& unit)
{
    for (char c : unit)
        if (c == ' ' || c == '\t' || c == ':' || c == '\n' || c == '\r') return false;
    return true;
}

// A typed text on one line: line breaks become blanks.
std::string OneLine(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out;
}

// The shortest text that reads back as the same double, whatever the locale: 1000 gives "1000",
// 0.1 gives "0.1".
std::string Number(double v)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// The head is filled to 16 characters and the value to 20, which puts the colon under the one in
// the Title lines. Longer texts are not cut; they push the colon to the right.
void WriteEntry(std::string& out, const CLasParameter& p)
{
    std::string head = " " + p.m_strMnemonic + "." + p.m_strUnit;
    if (head.size() < 16) head.resize(16, ' ');
    std::string value = OneLine(p.m_strValue);
    out += head + " " + value;
    out += value.size() < 20 ? std::string(20 - value.size(), ' ') : std::string();
    out += " : " + OneLine(p.m_strDescription) + "\n";
}

const char* Title(const std::string& name)
{
    if (name == "WELL") return "~WELL INFORMATION\n#MNEM.UNIT       VALUE                : DESCRIPTION\n";
    if (name == "CURVE") return "~CURVE INFORMATION\n#MNEM.UNIT       API CODE             : CURVE DESCRIPTION\n";
    if (name == "OTHER") return "~OTHER INFORMATION\n";
    if (name == "PARAMETER") return "~PARAMETER INFORMATION\n";
    return nullptr;
}

}  // namespace

ELASFILEERROR CLasWriter::SetFormat(bool wrap, char delimiter)
{
    if (delimiter != ' ' && delimiter != '\t') return LAS_BAD_PARAMETER;
    m_bWrap = wrap;
    m_Delimiter = delimiter;
    return LAS_OK;
}

// The push comes after the checks, so a refused section leaves the list as it was. VERSION is
// refused because Format writes that section itself.
ELASFILEERROR CLasWriter::AddSection(const CLasSection& section)
{
    if (!ValidName(section.m_strName) || section.m_strName == "VERSION") return LAS_INVALID_NAME;
    for (const CLasSection& s : m_Sections)
        if (s.m_strName == section.m_strName) return LAS_DUPLICATE_NAME;
    std::set<std::string> mnemonics;
    for (const CLasParameter& p : section.m_Parameters) {
        // Format writes only the values of OTHER, as free text, so its mnemonics may be empty or
        // repeat.
        if (section.m_strName == "OTHER") continue;
        if (!ValidName(p.m_strMnemonic) || !ValidUnit(p.m_strUnit)) return LAS_INVALID_NAME;
        if (!mnemonics.insert(text::UpperCase(p.m_strMnemonic)).second) return LAS_DUPLICATE_NAME;
    }
    if (section.m_Type == LAS_SECTION_DATA) {
        if (section.m_strName != "A" || section.m_strAssociated.empty()) return LAS_INVALID_NAME;
        const CLasSection* defs = nullptr;
        for (const CLasSection& s : m_Sections)
            if (s.m_strName == section.m_strAssociated) defs = &s;
        if (!defs || defs->m_Parameters.size() != section.m_Curves.size() || section.m_Curves.empty())
            return LAS_BAD_PARAMETER;
        for (const CLasCurve& c : section.m_Curves) {
            // Format takes the row count from the first curve and indexes the others with it; a
            // shorter curve would be read past its end.
            if (!c.m_bNumeric || c.size() != section.m_Curves.front().size()) return LAS_BAD_PARAMETER;
            if (!ValidName(c.m_Header.m_strMnemonic)) return LAS_INVALID_NAME;
        }
    }
    m_Sections.push_back(section);
    return LAS_OK;
}

ELASFILEERROR CLasWriter::Validate() const
{
    bool well = false;
    bool data = false;
    for (const CLasSection& s : m_Sections) {
        well = well || s.m_strName == "WELL";
        data = data || s.m_Type == LAS_SECTION_DATA;
    }
    return well && data ? LAS_OK : LAS_NOT_PRESENT;
}

std::string CLasWriter::Format() const
{
    std::string out = "~VERSION INFORMATION\n";
    WriteEntry(out, {"VERS", "", "2.0", "CWLS LOG ASCII STANDARD - VERSION 2.0", "", ""});
    WriteEntry(out, {"WRAP", "", m_bWrap ? "YES" : "NO",
                     m_bWrap ? "MULTIPLE LINES PER DEPTH STEP" : "ONE LINE PER DEPTH STEP", "", ""});
    // The data section comes last whatever the order of adding.
    const CLasSection* data = nullptr;
    for (const CLasSection& s : m_Sections) {
        if (s.m_Type == LAS_SECTION_DATA) {
            data = &s;
            continue;
        }
        const char* title = Title(s.m_strName);
        out += title ? std::string(title) : "~" + s.m_strName + "\n";
        if (s.m_strName == "OTHER") {
            // Free text; a leading blank keeps a typed "~" or "#" from opening a section or a comment.
            for (const CLasParameter& p : s.m_Parameters) out += " " + OneLine(p.m_strValue) + "\n";
            continue;
        }
        for (const CLasParameter& p : s.m_Parameters) WriteEntry(out, p);
    }
    if (!data) return out;
    out += "~A";
    for (const CLasCurve& c : data->m_Curves) out += " " + c.m_Header.m_strMnemonic;
    out += "\n";
    const std::size_t rows = data->m_Curves.empty() ? 0 : data->m_Curves.front().size();
    for (std::size_t r = 0; r < rows; ++r) {
        std::string line;
        for (std::size_t c = 0; c < data->m_Curves.size(); ++c) {
            const std::string v = Number(data->m_Curves[c].m_Values[r]);
            if (c == 0) {
                line = v;
                continue;
            }
            // A wrapped row has its first value alone on a line, then lines of up to 79
            // characters: 1000, 0.1, 2.5 become "1000" and "0.1 2.5".
            if (m_bWrap && (c == 1 || line.size() + v.size() + 1 > 79)) {
                out += line + "\n";
                line = v;
                continue;
            }
            line += m_Delimiter + v;
        }
        out += line + "\n";
    }
    return out;
}

ELASFILEERROR CLasWriter::Write(const std::string& path) const
{
    if (path.empty()) return LAS_BAD_PARAMETER;
    // An incomplete log is refused before the target file is touched.
    if (ELASFILEERROR rc = Validate(); rc != LAS_OK) return rc;
    // Beside the old file, which it replaces whole once it is on the disk.
    if (!winapi::WriteFileReplacing(path, Format())) return LAS_FILE_IO;
    return LAS_OK;
}

}  // namespace vtlas
