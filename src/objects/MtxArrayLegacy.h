// The formatted-text table of multi-line text objects: the text-layout
// control's table with a background colour, the program's default font,
// its colour dialogs and the extra data of earlier file versions.
#pragma once

#include <commonlib/Color4b.h>
#include <textlayoutctl/MTXArray.h>

#include <functional>

namespace plotix {

// The colour dialogs the table opens; the dialogs' library installs them.
// Without them no colour is chosen.
struct ColorDialogs {
    enum PaletteResult { Cancelled = 0, Chosen = 1, EditorRequested = 2 };
    // The palette dialog over the colour (the table's value passed on),
    // dropped down under the anchor (screen pixels; empty: none is known).
    std::function<PaletteResult(int value, COLORREF& color, const RECT& anchor)> palette;
    // The custom colour editor, starting from the colour; true on OK.
    std::function<bool(COLORREF initial, COLORREF& chosen)> editor;
    // The colour-with-opacity dialog, editing the colour in place; true on
    // OK with the opacity in percent.
    std::function<bool(shr::Color4b& color, int& opacityPercent)> select;
};
void SetColorDialogs(ColorDialogs dialogs);

class MtxArrayLegacy : public tlx::CMTXArray {
public:
    MtxArrayLegacy() = default;
    // The text in one format; alignment as the common library's legacy alignment.
    MtxArrayLegacy(const CString& text, const CString& face, double height, const shr::Color4b& color, DWORD style,
                   int legacyAlignment);
    MtxArrayLegacy(const MtxArrayLegacy& other) = default;
    MtxArrayLegacy& operator=(const MtxArrayLegacy& other) = default;
    ~MtxArrayLegacy() override;

    void GetDefaultFont(tlx::MTXDefaultFont& font) const override;
    bool ChooseColor(int value, DWORD& color) override;
    bool ChooseBackgroundColor() override;
    bool PrepareBackground(vtd::Graphics& g) override;
    void SerializeExtra(CArchive& ar, int version) override;

    shr::Color4b m_backColor{0, 0, 0, 0};
};

}  // namespace plotix
