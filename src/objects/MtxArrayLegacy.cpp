/*
 * Supplies the text-layout table with what it asks of the program through its overrides: a default
 * font, colour choices, a background to paint and extra archive data. The dialogs come from one
 * set shared by all tables, so SetColorDialogs has to run before a colour can be chosen. The
 * background lives in m_backColor, which the opacity dialog and loading change and
 * PrepareBackground turns into a brush.
 */
#include "MtxArrayLegacy.h"

#include "AttrConvert.h"
#include "AttrServices.h"
#include "TextAttr.h"

#include <vtrender/Graphics.h>

#include <algorithm>

namespace plotix {

namespace {
ColorDialogs& Dialogs()
{
    // Built on the first call, so installing dialogs does not depend on the order of static
    // initialisation.
    static ColorDialogs dialogs;
    return dialogs;
}
}  // namespace

void SetColorDialogs(ColorDialogs dialogs) { Dialogs() = std::move(dialogs); }

MtxArrayLegacy::MtxArrayLegacy(const CString& text, const CString& face, double height, const shr::Color4b& color,
                               DWORD style, int legacyAlignment)
{
    tlx::MTXDefaultFont font;
    font.face = face;
    font.height = height;
    font.color = color.GetARGB();
    font.style = style;
    font.legacyAlignment = legacyAlignment;
    SetText(text, font);
}

MtxArrayLegacy::~MtxArrayLegacy() = default;

void MtxArrayLegacy::GetDefaultFont(tlx::MTXDefaultFont& font) const
{
    const CFontData data(AttrServices().GetDefaultTextAttr());
    font.face = data.GetFace();
    font.height = data.GetHeight();
    font.color = data.GetColor().GetARGB();
    font.style = data.GetStyle();
    font.legacyAlignment = data.GetLegacyAlignment();
    // The justification is the table's own; the other values come from the default text attribute.
    font.justification = GetJustification();
}

bool MtxArrayLegacy::ChooseColor(int value, DWORD& color)
{
    const ColorDialogs& d = Dialogs();
    if (!d.palette) return false;
    shr::Color4b current;
    current.SetARGB(color);
    COLORREF chosen = current.GetCOLORREF();
    switch (d.palette(value, chosen, GetChooserAnchor())) {
    case ColorDialogs::Chosen:
        // A palette colour keeps the old alpha, while one from the editor becomes opaque.
        color = shr::Color4b(chosen, current.a).GetARGB();
        return true;
    case ColorDialogs::EditorRequested: {
        COLORREF edited = current.GetCOLORREF();
        if (!d.editor || !d.editor(current.GetCOLORREF(), edited)) return false;
        color = shr::Color4b(edited, 255).GetARGB();
        return true;
    }
    default: return false;
    }
}

bool MtxArrayLegacy::ChooseBackgroundColor()
{
    const ColorDialogs& d = Dialogs();
    int percent = 0;
    if (!d.select || !d.select(m_backColor, percent)) return false;
    // Whole-number division rounds down: 50 percent gives 12750 / 100 = 127, and 100 gives 255.
    m_backColor.a = static_cast<BYTE>(std::clamp(percent, 0, 100) * 255 / 100);
    return true;
}

bool MtxArrayLegacy::PrepareBackground(vtd::Graphics& g)
{
    // Alpha 0 means no background; pen and brush stay untouched.
    if (m_backColor.a == 0) return false;
    g.SetPen(vtd::Pen::Null());
    g.SetBrush(vtd::Brush(m_backColor));
    return true;
}

void MtxArrayLegacy::SerializeExtra(CArchive& ar, int version)
{
    if (ar.IsStoring()) {
        ar << m_backColor.GetRGBA();
        return;
    }
    if (version >= 10001 && version <= 10004) {
        COLORREF color = 0;
        DWORD dropped32 = 0;
        WORD dropped16 = 0;
        SHORT style = 0;
        float droppedFloat = 0;
        ar >> color >> dropped32 >> dropped16 >> style >> droppedFloat;
        // Style -1 loads as a fully transparent background.
        m_backColor = shr::Color4b(color, style == -1 ? 0 : 255);
        if (version == 10004) {
            BYTE oldBundle[12];
            if (ar.Read(oldBundle, sizeof oldBundle) != sizeof oldBundle)
                AfxThrowArchiveException(CArchiveException::endOfFile);
        }
    }
    // An RGBA value read here replaces the colour from the older record above.
    if (AttrServices().HasDocument() && GetCurrentFileVersion() >= 281) {
        DWORD rgba = 0;
        ar >> rgba;
        m_backColor.SetRGBA(rgba);
    }
}

}  // namespace plotix
