/*
 * Builds the option-tree rows for two kinds of text and carries an edited row back to the selected
 * objects. In both sections Create loads the members and rows from the first selected text,
 * OnItemChanged reads the changed row into those members and calls ApplyWithUndo, and Apply writes
 * them to the selection. The multi-line section remembers the last row id and writes that one
 * property, while the single-line section edits a private copy of a whole CTextAttr. Shared
 * helpers make the font and style rows, so both sections use the same row ids and Yes/No order.
 */
#include "TextSections.h"

#include "AttributeRows.h"
#include "PIHelpers.h"

#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "doc/undo/UndoMTextRecord.h"
#include "objects/DrawMText.h"
#include "objects/DrawText.h"
#include "objects/TextAttr.h"

#include <plotix_err/ErrorReporter.h>
#include <plvc/FontBundles.h>

#include <QComboBox>

namespace {

// Each style row with its bit in the sections' style word and the bit a
// character of a multi-line text carries, the one its layout draws.
struct StyleRow {
    UINT id;
    const char16_t* label;
    const char16_t* info;
    // CPIRegularTextSection::Create sets these same values by hand before it calls AddStyleRows,
    // so a changed bit has to change there too.
    int bit;
    DWORD charBit;
};
constexpr StyleRow kStyleRows[] = {
    {IDC_PI_TEXT_BOLD, u"Bold", u"Bold text", 0x10, tlx::CMTXElement::STYLE_BOLD},
    {IDC_PI_TEXT_ITALIC, u"Italic", u"Italic text", 0x20, tlx::CMTXElement::STYLE_ITALIC},
    {IDC_PI_TEXT_UNDERLINE, u"Underline", u"Underline text", 0x80, tlx::CMTXElement::STYLE_UNDERLINE},
    {IDC_PI_TEXT_STRIKEOUT, u"Strikethrough", u"Strikethrough text", 0x40, tlx::CMTXElement::STYLE_STRIKEOUT}};

// The style word of a character's style bits.
int StyleWordOf(DWORD charStyle)
{
    // Translates between the two bit layouts: a character that is bold and underlined gives 0x10 |
    // 0x80 = 0x90.
    int style = 0;
    for (const StyleRow& r : kStyleRows)
        if (charStyle & r.charBit) style |= r.bit;
    return style;
}

// Null means that the id is not a style row; the multi-line section uses this to choose between
// its style path and its switch.
const StyleRow* StyleRowOf(UINT id)
{
    for (const StyleRow& r : kStyleRows)
        if (r.id == id) return &r;
    return nullptr;
}

// The face, points, colour and opacity rows of both sections.
void AddFontRows(CPISection& s, const CString& face, double points, int color, double opacity)
{
    // The face row is sorted and read back by its text. The other combo rows are read back by
    // index, so their entries must stay in the order in which they are added.
    const DWORD sorted = vtpi::COptionTreeItemComboBox::kSorted;
    if (auto* faces = s.AddComboBoxItem(IDC_PI_TEXT_FACE, u"Face", u"Select face", &sorted)) {
        if (auto* list = qobject_cast<QComboBox*>(faces->GetEditor())) plvc::FillFaceList(list, face.GetString());
        faces->StoreOldValue();
    }
    s.AddSpinItem(IDC_PI_TEXT_POINTS, u"Points", u"Font size in points", points, 0, 720, 2);
    s.AddColorItem(IDC_PI_TEXT_COLOR, u"Color", u"Select text color", &color);
    s.AddSpinItemNoWrap(IDC_PI_TEXT_OPACITY, u"Opacity", kOpacityInfo, opacity, 0, 100, 1, u"%.3g %%");
}

// The Yes/No rows with the style bits.
void AddStyleRows(CPISection& s, int style)
{
    for (const StyleRow& r : kStyleRows)
        if (auto* combo = s.AddComboBoxItem(r.id, r.label, r.info, nullptr)) {
            combo->AddString(u"Yes");
            combo->AddString(u"No");
            combo->SetCurSel((style & r.bit) ? 0 : 1);
        }
}

// The selected index counts from 0. Callers pass an alignment code minus 1, so a code of 0 arrives
// as -1, which is no entry's index.
void AddChoices(CPISection& s, UINT id, const char16_t* label, const char16_t* info,
                std::initializer_list<const char16_t*> entries, int selected)
{
    if (auto* combo = s.AddComboBoxItem(id, label, info, nullptr)) {
        for (const char16_t* e : entries) combo->AddString(e);
        combo->SetCurSel(selected);
    }
}

bool IsYes(vtpi::COptionTreeItem* item)
{
    // Yes is entry 0 in AddStyleRows. Starting at -1 makes a row count as No if no index is
    // delivered.
    int index = -1;
    PIGetComboIndex(item, index);
    return index == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// multi-line texts

CPITextSection::CPITextSection(vtpi::COptionTree* tree, CDisplayList* objects) : CPISection(u"Basic Text Properties")
{
    // A virtual call in a constructor runs this class's Create; an override in a derived class
    // would not be reached from here.
    Create(tree, objects);
}

CPITextSection::~CPITextSection() = default;

void CPITextSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    CDrawObject* cobj = objects ? objects->GetFirstSelectedOfType(VTOBJ_MTTEXT) : nullptr;
    // The section needs a selected multi-line text, since every value below is read from it.
    Passert(cobj != nullptr);
    auto* dobj = dynamic_cast<CDrawMText*>(cobj);
    Passert(dobj != nullptr);
    m_Color = static_cast<int>(dobj->GetTextColor());
    m_Style = StyleWordOf(dobj->GetTextStyle());
    m_Points = dobj->GetTextSize();
    // Held as a percentage for the row, so 0.5 becomes 50; Apply divides by 100 again.
    m_Opacity = dobj->GetTextOpacity() * 100.0;
    m_Face = dobj->GetTextAttr() ? dobj->GetTextAttr()->m_face : dobj->GetTextFace();
    AddFontRows(*this, m_Face, m_Points, m_Color, m_Opacity);
    AddStyleRows(*this, m_Style);
}

void CPITextSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    if (!item) return;
    const UINT id = item->GetCtrlID();
    if (const StyleRow* r = StyleRowOf(id)) {
        // Sets or clears one bit and keeps the others: with 0x30, choosing No for Italic leaves
        // 0x30 & ~0x20 = 0x10.
        m_Style = IsYes(item) ? (m_Style | r->bit) : (m_Style & ~r->bit);
    } else {
        switch (id) {
        case IDC_PI_TEXT_OPACITY: m_Opacity = PIGetPercent(item); break;
        case IDC_PI_TEXT_FACE: PIGetComboText(item, m_Face); break;
        case IDC_PI_TEXT_POINTS: {
            // The value goes through a local, so m_Points is assigned only once CheckRange has
            // returned; if the check leaves by an exception, the old size stays.
            double points = m_Points;
            PIGetSpinValue(item, points);
            CheckRange(item, points, 0, 720);
            m_Points = points;
            break;
        }
        case IDC_PI_TEXT_COLOR: PIGetColor(item, m_Color); break;
        default: Passert(!"Unknown type!");
        }
    }
    // Must be set before ApplyWithUndo, because Apply chooses the property to write by this id.
    m_LastId = id;
    SetDirty();
    ApplyWithUndo(UNDO_PROPERTIES);
}

void CPITextSection::Apply(CUndo* step)
{
    if (!m_pObjects) return;
    const StyleRow* styleRow = StyleRowOf(m_LastId);
    ForEachSelected([&](CDrawObject& selected) {
        CDrawObject* obj = &selected;
        auto* text = dynamic_cast<CDrawMText*>(obj);
        if (!text) return;
        // Recorded before any setter runs, while the text still has its old content. Without a
        // step the change is made unrecorded.
        if (step) step->AddMTextEdit(*text);
        if (styleRow) {
            // only this style changes, on every character
            text->SetTextStyle((m_Style & styleRow->bit) ? styleRow->charBit : 0, styleRow->charBit);
            return;
        }
        switch (m_LastId) {
        case IDC_PI_TEXT_COLOR: text->SetTextColor(static_cast<COLORREF>(m_Color)); break;
        case IDC_PI_TEXT_OPACITY: text->SetTextOpacity(m_Opacity / 100.0); break;
        case IDC_PI_TEXT_FACE: text->SetTextFace(m_Face); break;
        case IDC_PI_TEXT_POINTS: text->SetTextSize(m_Points); break;
        default: break;
        }
    });
}

// ---------------------------------------------------------------------------
// single-line texts

CPIRegularTextSection::CPIRegularTextSection(vtpi::COptionTree* tree, CDisplayList* objects)
    : CPISection(u"Simple Text Properties "), m_attr(std::make_unique<CTextAttr>())
{
    // m_attr is already allocated by the initializer list, which Create relies on when it assigns
    // through the pointer.
    Create(tree, objects);
}

CPIRegularTextSection::~CPIRegularTextSection() = default;

void CPIRegularTextSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    auto* text = dynamic_cast<CDrawText*>(objects ? objects->GetFirstSelectedOfType(VTOBJ_TEXT) : nullptr);
    // With no single-line text selected, the section gets no rows and keeps a default attribute.
    if (!text) return;
    // Copied by value, so edits stay in the section until Apply. A text without an attribute
    // starts from the document's defaults.
    if (const CTextAttr* a = text->GetTextAttr())
        *m_attr = *a;
    else if (CPlotixDoc* doc = CPlotixDoc::GetCurrent())
        *m_attr = doc->GetDefaultTextAttr();
    m_Text = text->GetText();
    const CTextAttr& a = *m_attr;

    if (vtpi::COptionTreeItemEdit* edit = AddEditItem(IDC_PI_TEXT_STRING, u"Text", u"Set text", m_Text.GetString()))
        edit->SetOption(0x40000, TRUE);
    // The alpha byte becomes a percentage: 255 shows as 100, and 128 as about 50.2.
    AddFontRows(*this, a.m_face, a.m_size, static_cast<int>(RGB(a.m_color.r, a.m_color.g, a.m_color.b)),
                a.m_color.a / 255.0 * 100.0);
    int style = 0;
    if (a.IsBold()) style |= 0x10;
    if (a.IsItalic()) style |= 0x20;
    if (a.IsUnderline()) style |= 0x80;
    if (a.IsStrikeout()) style |= 0x40;
    AddStyleRows(*this, style);
    // The second byte of m_align holds the horizontal code and the lowest byte the vertical one,
    // both counted from 1. For 0x0203 the rows show index 1, Center, and index 2, Bottom.
    AddChoices(*this, IDC_PI_TEXT_HALIGN, u"Horizontal Alignment", u"Set horizontal alignmen",
               {u"Left", u"Center", u"Right"}, static_cast<int>((a.m_align >> 8) & 0xFF) - 1);
    AddChoices(*this, IDC_PI_TEXT_VALIGN, u"Vertical Alignment", u"Set vertical alignmen",
               {u"Top", u"Baseline", u"Bottom", u"Center"}, static_cast<int>(a.m_align & 0xFF) - 1);
}

void CPIRegularTextSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    if (!item) return;
    CTextAttr& a = *m_attr;
    const UINT id = item->GetCtrlID();
    int index = -1;
    switch (id) {
    case IDC_PI_TEXT_POINTS: {
        double points = a.m_size;
        PIGetSpinValue(item, points);
        CheckRange(item, points, 0, 720);
        a.m_size = static_cast<float>(points);
        break;
    }
    case IDC_PI_TEXT_BOLD: a.SetBold(IsYes(item)); break;
    case IDC_PI_TEXT_ITALIC: a.SetItalic(IsYes(item)); break;
    case IDC_PI_TEXT_UNDERLINE: a.SetUnderline(IsYes(item)); break;
    case IDC_PI_TEXT_STRIKEOUT: a.SetStrikeout(IsYes(item)); break;
    case IDC_PI_TEXT_COLOR: {
        // a new colour makes the text opaque
        int color = 0;
        PIGetColor(item, color);
        a.m_color = shr::Color4b(static_cast<COLORREF>(color), 255);
        // Keeps the opacity row in step with the alpha of 255 just stored.
        PISetSpinValue(GetPropItem(IDC_PI_TEXT_OPACITY), 100);
        break;
    }
    case IDC_PI_TEXT_OPACITY: a.m_color.a = OpacityByte(PIGetPercent(item)); break;
    case IDC_PI_TEXT_FACE: PIGetComboText(item, a.m_face); break;
    case IDC_PI_TEXT_HALIGN:
        PIGetComboIndex(item, index);
        // Keeps the vertical byte and replaces the rest: Right is index 2, so 0x0203 becomes
        // 0x0303. A negative index changes nothing.
        if (index >= 0) a.m_align = (a.m_align & 0xFF) | ((index + 1) << 8);
        break;
    case IDC_PI_TEXT_VALIGN:
        PIGetComboIndex(item, index);
        // The reverse case replaces only the lowest byte: Top is index 0, so 0x0203 becomes
        // 0x0201.
        if (index >= 0) a.m_align = (a.m_align & ~0xFF) | (index + 1);
        break;
    case IDC_PI_TEXT_STRING: PIGetEditText(item, m_Text); break;
    default: break;
    }
    // Marked before applying, because Apply asks HasChanged whether the string row was edited.
    SetChanged(id);
    ApplyWithUndo(UNDO_PROPERTIES);
}

void CPIRegularTextSection::Apply(CUndo* step)
{
    if (!m_pObjects) return;
    // the string goes to every text only when it was edited: a change of
    // style keeps each text's own string
    const bool textChanged = HasChanged(IDC_PI_TEXT_STRING);
    ForEachSelected([&](CDrawObject& selected) {
        CDrawObject* obj = &selected;
        auto* text = dynamic_cast<CDrawText*>(obj);
        // A text without its own attribute is skipped entirely, so it does not receive an edited
        // string either.
        if (!text || !text->HasTextAttr()) return;
        text->SetTextAttr(*m_attr, step);
        if (textChanged) {
            // Created before SetText, while the object still holds the string that undo has to
            // bring back.
            if (step) step->AddRecord(new CUndoTextString(text));
            text->SetText(m_Text);
        }
    });
}
