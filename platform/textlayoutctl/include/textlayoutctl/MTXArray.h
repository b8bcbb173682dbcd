// The formatted-text table of the text-layout control: one element per
// character with its own face, size, style and colour, the block's
// alignment and justification, and the hooks its owner answers (default
// font, colour choice, background, extra stored data).
#pragma once

#include <commonlib/Color4b.h>
#include <mfc/CArchive.h>
#include <mfc/CObject.h>
#include <mfc/CString.h>
#include <mfc/Collections.h>

namespace vtd {
class Graphics;
}

namespace tlx {

class CMTXElement : public CObject {
public:
    // Style bits.
    enum : DWORD { STYLE_BOLD = 1, STYLE_ITALIC = 2, STYLE_UNDERLINE = 4, STYLE_STRIKEOUT = 8 };

    char16_t m_char = 0;
    CString m_face;
    double m_size = 12.0;  // points
    DWORD m_style = 0;
    shr::Color4b m_color{0, 0, 0, 255};
};

// What new text starts with.
struct MTXDefaultFont {
    CString face = u"Arial";
    double height = 12.0;
    DWORD color = 0xFF000000;  // 0xAARRGGBB
    DWORD style = 0;
    int legacyAlignment = 0;  // 0 left, 1 centre, 2 right, plus 4 top, 8 bottom, 12 vertical centre
    int justification = 0;
};

class CMTXArray : public CArray<CMTXElement> {
public:
    // Versions of the stored table: 10001 to 10004 are older forms whose
    // extra data their owners read; 10005 is written.
    static constexpr int kFirstVersion = 10001;
    static constexpr int kVersion = 10005;
    // Elements a stored table may hold.
    static constexpr ULONGLONG kMaxElements = 1u << 20;

    CMTXArray() = default;
    CMTXArray(const CMTXArray& other) = default;
    CMTXArray& operator=(const CMTXArray& other) = default;
    virtual ~CMTXArray() = default;

    // Replaces the content by the text in one format.
    void SetText(const CString& text, const MTXDefaultFont& font);
    CString GetText() const;

    // Alignment of the block (the legacy alignment word) and justification of its lines.
    int GetAlignment() const { return m_alignment; }
    void SetAlignment(int a) { m_alignment = a; }
    int GetJustification() const { return m_justification; }
    void SetJustification(int j) { m_justification = j; }

    // The table's record: version, elements, alignment and justification,
    // then the owner's extra data. Damaged records raise CArchiveException.
    void Serialize(CArchive& ar) override;

    // Hooks.
    virtual void GetDefaultFont(MTXDefaultFont& font) const;
    // A colour for the text (the value tells the dialog what it edits).
    virtual bool ChooseColor(int value, DWORD& color);
    virtual bool ChooseBackgroundColor();
    // Sets the pen and brush of the block's background; false for none.
    virtual bool PrepareBackground(vtd::Graphics& g);
    // The owner's data after the table (version: the table's stored version).
    virtual void SerializeExtra(CArchive& ar, int version);

private:
    int m_alignment = 4;
    int m_justification = 0;
};

}  // namespace tlx
