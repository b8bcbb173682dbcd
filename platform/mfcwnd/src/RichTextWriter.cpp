// Rich text of a text document: our own small writer. A font table and a
// colour table (entry 0 is the automatic colour), then one \pard group of
// paragraph properties per paragraph and one \plain run per stretch of
// equal characters. Text beyond ASCII goes out in the Windows-1252 code
// page (\'hh) where it has the character, otherwise as \uN followed by
// \'3f ("?") for readers that do not know \uN.
#include <mfcwnd/RichEdit.h>

#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One row of the font table. Character set and pitch count too, so one face with two character
// sets takes two rows.
struct FontEntry {
    std::u16string face;
    int charSet;
    int pitchFamily;
    bool operator==(const FontEntry& o) const
    {
        return face == o.face && charSet == o.charSet && pitchFamily == o.pitchFamily;
    }
};

// Returns the position of value, adding it at the end if it is new. Nothing is moved or removed,
// so numbers already written into the body stay valid.
template <typename T>
int IndexOf(std::vector<T>& list, const T& value)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == value) return static_cast<int>(i);
    list.push_back(value);
    return static_cast<int>(list.size() - 1);
}

// Text with the characters that rich text reserves escaped.
void AppendText(std::string& out, std::u16string_view text)
{
    for (char16_t c : text) {
        switch (c) {
        case u'\\': out += "\\\\"; break;
        case u'{': out += "\\{"; break;
        case u'}': out += "\\}"; break;
        // The space ends the control word and is not read as text.
        case u'\t': out += "\\tab "; break;
        case u'\n':
        case 0x2028: out += "\\line "; break;
        case 0x00A0: out += "\\~"; break;
        case 0xFFFC: break;  // an embedded object has no text
        default:
            if (c < 0x20) break;
            if (c < 0x80) {
                out += static_cast<char>(c);
                break;
            }
            const std::string code = mfc::ToCp1252(std::u16string_view(&c, 1));
            // A real question mark is ASCII and was handled above, so "?" here means that the code
            // page lacks the character. U+00E9 has a place there and becomes \'e9.
            if (code != "?") {
                static const char* const kHex = "0123456789abcdef";
                const auto byte = static_cast<unsigned char>(code[0]);
                out += "\\'";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
            } else {
                out += "\\u" + std::to_string(static_cast<int16_t>(c)) + "\\'3f";
            }
        }
    }
}

// The upper four bits hold the family and the lowest two the pitch, which WriteRtf writes itself:
// 0x22 gives \fswiss and \fprq2.
const char* FamilyWord(int pitchFamily)
{
    switch (pitchFamily & 0xF0) {
    case 0x10: return "\\froman";
    case 0x20: return "\\fswiss";
    case 0x30: return "\\fmodern";
    case 0x40: return "\\fscript";
    case 0x50: return "\\fdecor";
    default: return "\\fnil";
    }
}

// Half-points of a length in twips.
long HalfPoints(long twips) { return std::lround(twips / 10.0); }

}  // namespace

namespace mfcwnd {

// Builds the body first, because the font and colour tables fill up as the runs are written, and
// then puts the finished tables in front of it. Font 0 is the document's default, to which \deff0
// refers.
std::string WriteRtf(const QTextDocument& document)
{
    const QFont defaults = document.defaultFont();
    const double dpi = LayoutDpi(&document);
    std::vector<FontEntry> fonts{{defaults.family().toStdU16String(), 0, 0}};
    std::vector<COLORREF> colors;  // entry k is \cf(k + 1)

    // The characters of each run with the defaults filled in.
    auto resolve = [&](const QTextCharFormat& f) {
        CHARFORMATW cf = FromQtCharFormat(f);
        // A run without a size of its own takes the default font's, in twips: 10.5 points are 210,
        // which HalfPoints later turns into \fs21.
        if (cf.yHeight <= 0) cf.yHeight = std::lround(defaults.pointSizeF() * 20);
        if (cf.szFaceName[0] == 0) {
            const std::u16string face = defaults.family().toStdU16String();
            std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), cf.szFaceName);
        }
        return cf;
    };
    auto faceOf = [](const CHARFORMATW& cf) {
        return FontEntry{std::u16string(cf.szFaceName), cf.bCharSet, cf.bPitchAndFamily};
    };

    std::string body;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const PARAFORMAT pf = FromQtBlockFormat(block.blockFormat(), dpi);
        body += "\\pard";
        if (pf.wAlignment == PFA_CENTER) body += "\\qc";
        if (pf.wAlignment == PFA_RIGHT) body += "\\qr";
        if (pf.dxStartIndent) body += "\\li" + std::to_string(pf.dxStartIndent);
        if (pf.dxRightIndent) body += "\\ri" + std::to_string(pf.dxRightIndent);
        if (pf.dxOffset) body += "\\fi" + std::to_string(-pf.dxOffset);
        for (int i = 0; i < pf.cTabCount; ++i) body += "\\tx" + std::to_string(pf.rgxTabs[i]);
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const CHARFORMATW cf = resolve(fragment.charFormat());
            // \plain resets the character properties, so a run names only the effects it turns on
            // and inherits none from the run before.
            body += "\\plain\\f" + std::to_string(IndexOf(fonts, faceOf(cf)));
            body += "\\fs" + std::to_string(HalfPoints(cf.yHeight));
            if (cf.dwEffects & CFE_BOLD) body += "\\b";
            if (cf.dwEffects & CFE_ITALIC) body += "\\i";
            if (cf.dwEffects & CFE_UNDERLINE) body += "\\ul";
            if (cf.dwEffects & CFE_STRIKEOUT) body += "\\strike";
            // Entry 0 of the colour table is the automatic colour, so the first colour in the list
            // is \cf1. Automatic runs need no \cf after \plain.
            if (!(cf.dwEffects & CFE_AUTOCOLOR)) body += "\\cf" + std::to_string(IndexOf(colors, cf.crTextColor) + 1);
            if (cf.yOffset > 0) body += "\\up" + std::to_string(HalfPoints(cf.yOffset));
            if (cf.yOffset < 0) body += "\\dn" + std::to_string(HalfPoints(-cf.yOffset));
            // Ends the last control word. Without the space, a run starting with the digit 5 after
            // \fs20 would be read as \fs205.
            body += ' ';
            AppendText(body, fragment.text().toStdU16String());
        }
        // \par goes between paragraphs only; one after the last would read back as an extra empty
        // paragraph.
        if (block.next().isValid()) body += "\\par";
        body += "\n";
    }

    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + std::to_string(i) + FamilyWord(fonts[i].pitchFamily) + "\\fcharset" +
               std::to_string(fonts[i].charSet);
        if (fonts[i].pitchFamily & 3) out += "\\fprq" + std::to_string(fonts[i].pitchFamily & 3);
        out += ' ';
        AppendText(out, fonts[i].face);
        out += ";}";
    }
    // The semicolon right after \colortbl is the empty entry 0, which the + 1 in \cf counts on.
    out += "}\n{\\colortbl;";
    for (COLORREF c : colors)
        out += "\\red" + std::to_string(GetRValue(c)) + "\\green" + std::to_string(GetGValue(c)) + "\\blue" +
               std::to_string(GetBValue(c)) + ";";
    out += "}\n";
    out += body;
    out += "}\n";
    return out;
}

}  // namespace mfcwnd
