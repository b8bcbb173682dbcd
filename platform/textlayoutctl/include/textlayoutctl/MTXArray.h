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

#include <commonlib/Vec2d.h>

#include <cstddef>
#include <functional>
#include <vector>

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
    int legacyAlignment = 0;  // 0 left, 1 centre, 2 right, plus 4 top, 8 vertical centre, 12 bottom
    int justification = 0;
};

class CMTXArray : public CArray<CMTXElement> {
public:
    // Versions of the stored table: 10001 to 10004 are older forms whose
    // extra data their owners read; 10005 is written.
    static constexpr int kFirstVersion = 10001;
    static constexpr int kVersion = 10005;
    // Elements (characters, line ends among them) a table may hold: the
    // reader refuses more, so the writer and the editors refuse them too.
    static constexpr ULONGLONG kMaxElements = 1u << 20;
    // What the user is told of a text of `count` elements, above the limit.
    static CString TooLongMessage(ULONGLONG count);

    CMTXArray() = default;
    CMTXArray(const CMTXArray& other) = default;
    CMTXArray& operator=(const CMTXArray& other) = default;
    virtual ~CMTXArray() = default;

    // Replaces the content by the text in one format.
    void SetText(const CString& text, const MTXDefaultFont& font);
    CString GetText() const;

    // Alignment of the block (the legacy alignment word: 0 left, 1 centre,
    // 2 right, plus 0 baseline, 4 top, 8 vertical centre, 12 bottom) and
    // justification of its lines (0 left, 1 centre, 2 right).
    int GetAlignment() const { return m_alignment; }
    void SetAlignment(int a) { m_alignment = a; }
    int GetJustification() const { return m_justification; }
    void SetJustification(int j) { m_justification = j; }

    // The table's record: version, elements, alignment and justification,
    // then the owner's extra data. Damaged records raise CArchiveException;
    // storing more than kMaxElements raises shr::Exception (TooLongMessage).
    void Serialize(CArchive& ar) override;

    // ---- layout (MTXLayout.cpp). Sizes and positions are in points, y down;
    // the block's reference point is the start of its first baseline.
    // Measures the lines of the text, one run per stretch of characters in
    // one face, size and style; a width or height of -1 fits the block to
    // the text, any other value fixes it.
    void CalcBounds(const vtd::Graphics& g, double width, double height);
    // Places the lines with the reference point at (x, y); with `justify`
    // non-zero they follow the table's justification, else they start flush left.
    void CalcPositions(const vtd::Graphics& g, double x, double y, int justify);
    // The laid-out block; laid out again first when the text has changed
    // since. An empty table gives an empty box at the reference point.
    shr::Box2d GetBounds() const;
    // Draws the block aligned at (x, y) by the table's alignment, each run
    // in its characters' colour; with `background` non-zero the owner's
    // background (PrepareBackground) is filled under it first.
    void Draw(vtd::Graphics& g, double x, double y, int background);
    // Sets the face of every character (`all` non-zero) or of the one at `index`.
    void SetFace(const CString& face, int all, int index);

    // ---- editing (MTXEditor.cpp)
    // Opens the text editor on the table, which it edits in place; true
    // when the user accepted the edit. The editor offers `symbolFace` for
    // symbols; `options` bit 1 offers the text colour (ChooseColor), bit 2
    // the background (ChooseBackgroundColor); with `defaultFont` new text
    // in an empty table starts in the owner's default font (GetDefaultFont).
    // A text longer than kMaxElements is refused: the dialog says so and
    // stays open; the result of an installed editor is undone (false).
    bool Edit(const CString& symbolFace, int options, bool defaultFont);

    // Hooks.
    virtual void GetDefaultFont(MTXDefaultFont& font) const;
    // A colour for the text (the value tells the dialog what it edits).
    virtual bool ChooseColor(int value, DWORD& color);
    // The screen rectangle of the control that asks for a colour: the
    // choosers drop down under it (empty: none is known).
    void SetChooserAnchor(const RECT& screen) { m_chooserAnchor = screen; }
    const RECT& GetChooserAnchor() const { return m_chooserAnchor; }
    virtual bool ChooseBackgroundColor();
    // Sets the pen and brush of the block's background; false for none.
    virtual bool PrepareBackground(vtd::Graphics& g);
    // The owner's data after the table (version: the table's stored version).
    virtual void SerializeExtra(CArchive& ar, int version);

private:
    RECT m_chooserAnchor{};
    // One stretch of a line in one face, size and style (layout only).
    struct Run {
        std::size_t first = 0, count = 0;
        double x = 0, baseline = 0, width = 0;
    };
    struct Layout {
        std::size_t signature = 0;
        bool valid = false;
        std::vector<Run> runs;
        shr::Box2d bounds;
    };
    std::size_t Signature() const;
    void LayOut(const vtd::Graphics& g, Layout& out) const;
    const Layout& CurrentLayout() const;

    int m_alignment = 4;
    int m_justification = 0;
    // The arguments of the last CalcBounds and CalcPositions.
    double m_fixedWidth = -1, m_fixedHeight = -1;
    double m_originX = 0, m_originY = 0;
    int m_justify = 1;
    mutable Layout m_layout;
};

// Replaces the editor that Edit opens (null restores the built-in dialog).
using MTXEditor = std::function<bool(CMTXArray& text, const CString& symbolFace, int options, bool defaultFont)>;
void SetEditor(MTXEditor editor);

}  // namespace tlx
