/*
 * Builds, reads back and refreshes the rows of line, fill and symbol attributes. The pistyle
 * functions do this work for two families of sections. An object section keeps its own copy of the
 * first selected object's attribute and writes it to the selected objects with undo; a dialog
 * section edits its caller's attribute in place, without undo. In both, Create adds the rows,
 * OnItemChanged reads the one that changed and Update shows the attribute again. Row ids tie these
 * steps together, so a new row needs its place in the Add, Read and Show functions alike.
 */
#include "StyleSections.h"

#include "AttributeRows.h"
#include "PIHelpers.h"

#include "doc/ui/LayerFormatDlg.h"
#include "doc/undo/Undo.h"
#include "objects/AttrConvert.h"
#include "objects/DisplayList.h"
#include "objects/DrawObject.h"
#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"

#include <plotix_err/ErrorReporter.h>
#include <plvc/FontBundles.h>

#include <QComboBox>

#include <array>

namespace {

// Three significant digits and a literal percent sign: 62.745 shows as "62.7 %" and 100 as "100
// %".
constexpr const char16_t* kPercentFormat = u"%.3g %%";
// The position in this list is the cap value stored in the attribute: 0 is no head, 2 the filled
// one. Reordering the entries would change the meaning of stored lines.
constexpr const char16_t* kLineEnds[] = {u"None", u"Simple head", u"Filled head", u"Triangle head", u"2-Stick head"};
// The widest line and the largest symbol, in millionths of an inch.
constexpr double kMaxLineWidth = 500000;
// In inches these limits are 0.5 for the line width and 4 for the symbol size.
constexpr double kMaxSymbolSize = 4000000;

// Gives null both for an id without a row and for a row of another class, so callers test the
// result before they use it.
template <class Row>
Row* RowOf(const vtpi::CPISection& section, UINT id)
{
    return dynamic_cast<Row*>(section.GetPropItem(id));
}

}  // namespace

// ---------------------------------------------------------------------------
// the rows

namespace pistyle {

// Adds the four rows every line section has. The attribute is just read here; later edits come
// back through ReadLineRow.
void AddLineRows(CPISection& s, const CLineAttr& a)
{
    // AddLineItem passes no start value to the factory, so the sample line is set on the finished
    // row.
    if (COptionTreeItemVTLine* style = s.AddLineItem(IDC_PI_LINE_STYLE, u"Style", u"Select line style"))
        style->SetLine(CLineDataPX(a));
    // AddColorItem wants a pointer to an int, and the attribute is const and holds a COLORREF,
    // hence the local copy.
    int color = static_cast<int>(a.m_color);
    s.AddColorItem(IDC_PI_LINE_COLOR, u"Color", u"Select line color", &color);
    // The value and the upper limit go through the same conversion from millionths of an inch, so
    // they stay comparable whatever the page units are.
    s.AddPageSpinItem(IDC_PI_LINE_WIDTH, u"Width", u"Line width in page units", CPISection::PageSpinUnits(a.m_width),
                      0, CPISection::PageSpinUnits(kMaxLineWidth), 0.01, true);
    s.AddSpinItemNoWrap(IDC_PI_OPACITY, u"Opacity", kOpacityInfo, a.GetOpacityPercent(), 0, 100, 1, kPercentFormat);
}

// Adds the start, end and scale rows. Sections call it after AddLineRows, and just for lines that
// can have ends.
void AddLineEndRows(CPISection& s, const CLineAttr& a)
{
    const std::pair<UINT, const char16_t*> ends[] = {{IDC_PI_LINE_START, u"Start Style"}, {IDC_PI_LINE_END, u"End Style"}};
    for (const auto& [id, label] : ends) {
        // The null options leave out the sorted flag that the symbol set passes. The entries must
        // keep the order of kLineEnds, because their index is the stored cap value.
        auto* combo = s.AddComboBoxItem(
            id, label, id == IDC_PI_LINE_START ? u"Select starting arrow style" : u"Select ending arrow style", nullptr);
        if (!combo) continue;
        for (const char16_t* end : kLineEnds) combo->AddString(end);
        combo->SetCurSel(id == IDC_PI_LINE_START ? a.m_startCap : a.m_endCap);
    }
    s.AddSpinItemNoWrap(IDC_PI_LINE_SCALE, u"Scale", u"Scale of line end styles", a.m_capScale, 0.1, 100, 0.1);
}

// Takes over the value of the one row that changed and leaves the rest of the attribute alone. The
// object section passes true for objectSection, which adds the recolouring of the style sample and
// the range check of the scale; the dialog section passes false.
void ReadLineRow(CPISection& s, vtpi::COptionTreeItem* item, CLineAttr& a, bool objectSection)
{
    switch (item->GetCtrlID()) {
    case IDC_PI_OPACITY: a.SetOpacityPercent(s.PIGetPercent(item)); break;
    case IDC_PI_LINE_STYLE:
        // the chosen style's dashes; its colour, width and ends are not taken
        if (auto* row = dynamic_cast<COptionTreeItemVTLine*>(item)) {
            const CLineAttr chosen(row->GetLine());
            a.m_style = chosen.m_style;
            a.m_dashes = chosen.m_dashes;
        }
        break;
    case IDC_PI_LINE_COLOR: {
        // The variable starts with the present colour. PIGetColor leaves it alone when the row is
        // of another class, and the assignment below then changes nothing.
        int color = static_cast<int>(a.m_color);
        PIGetColor(item, color);
        a.m_color = static_cast<COLORREF>(color);
        // The style row draws its sample in the line's colour, so it is recoloured along with the
        // attribute. Alpha 255 keeps the sample opaque whatever the opacity row says.
        if (auto* style = RowOf<COptionTreeItemVTLine>(s, IDC_PI_LINE_STYLE); style && objectSection) {
            plvc::CLineData line = style->GetLine();
            line.SetColor(shr::Color4b(a.m_color, 255));
            style->SetLine(line);
        }
        break;
    }
    case IDC_PI_LINE_WIDTH: a.m_width = s.GetPageWidth(item); break;
    case IDC_PI_LINE_START:
    case IDC_PI_LINE_END: {
        // -1 stands for no selection and must not be stored, while 0 is a real choice, "None".
        // Picking "Filled head" stores 2 in the start or the end cap, depending on the row's id.
        int index = -1;
        PIGetComboIndex(item, index);
        if (index >= 0) (item->GetCtrlID() == IDC_PI_LINE_START ? a.m_startCap : a.m_endCap) = index;
        break;
    }
    case IDC_PI_LINE_SCALE: {
        double scale = a.m_capScale;
        PIGetSpinValue(item, scale);
        // The bounds repeat those of the spin row in AddLineEndRows; change both together.
        if (objectSection) s.CheckRange(item, scale, 0.1, 100);
        a.m_capScale = scale;
        break;
    }
    default: break;
    }
}

// The reverse of ReadLineRow: writes the whole attribute into the rows. The flag lineEnds tells
// whether AddLineEndRows was called; without it the last three rows do not exist.
void ShowLineRows(CPISection& s, const CLineAttr& a, bool lineEnds)
{
    if (auto* style = RowOf<COptionTreeItemVTLine>(s, IDC_PI_LINE_STYLE)) style->SetLine(CLineDataPX(a));
    PISetColor(s.GetPropItem(IDC_PI_LINE_COLOR), static_cast<int>(a.m_color));
    PISetSpinValue(s.GetPropItem(IDC_PI_LINE_WIDTH), CPISection::PageSpinUnits(a.m_width));
    PISetSpinValue(s.GetPropItem(IDC_PI_OPACITY), a.GetOpacityPercent());
    if (!lineEnds) return;
    PISetComboIndex(s.GetPropItem(IDC_PI_LINE_START), a.m_startCap);
    PISetComboIndex(s.GetPropItem(IDC_PI_LINE_END), a.m_endCap);
    PISetSpinValue(s.GetPropItem(IDC_PI_LINE_SCALE), a.m_capScale);
}

// Adds the fill rows. The alphas are stored as bytes but shown as percentages, so OpacityPercent
// converts them here and OpacityByte converts them back in ReadFillRow.
void AddFillRows(CPISection& s, const CFillAttr& a)
{
    if (COptionTreeItemVTFill* pattern = s.AddFillItem(IDC_PI_FILL_PATTERN, u"Pattern", u"Select fill pattern"))
        pattern->SetFill(CFillData(a));
    int fore = static_cast<int>(a.m_fgColor);
    s.AddColorItem(IDC_PI_FILL_FORE, u"Foreground", u"Select foreground fill color", &fore);
    s.AddSpinItemNoWrap(IDC_PI_OPACITY, u"Foreground Opacity", kOpacityInfo, CPISection::OpacityPercent(a.m_fgAlpha), 0,
                        100, 1, kPercentFormat);
    int back = static_cast<int>(a.m_bgColor);
    s.AddColorItem(IDC_PI_FILL_BACK, u"Background", u"Select background fill color", &back);
    s.AddSpinItemNoWrap(IDC_PI_BACK_OPACITY, u"Background Opacity", kOpacityInfo,
                        CPISection::OpacityPercent(a.m_bgAlpha), 0, 100, 1, kPercentFormat);
    s.AddSpinItem(IDC_PI_FILL_SCALE, u"Scale", u"Select vector pattern scale factor", a.m_scale, 0.1, 10, 0.1);
    if (auto* cover = s.AddComboBoxItem(IDC_PI_FILL_COVER, u"Cover Mode", u"Select the appropriate picture cover mode",
                                        nullptr)) {
        // Cover modes count from 1 and entries from 0. The mode is kept as item data for reading,
        // and the selection is the mode less one: mode 2 selects entry 1, "Stretch".
        cover->SetItemData(cover->AddString(u"Tile"), 1);
        cover->SetItemData(cover->AddString(u"Stretch"), 2);
        cover->SetCurSel(a.m_coverMode - 1);
    }
}

// Takes over the changed row's value and then, for most rows, redraws the pattern row, whose
// sample shows the colours, scale and cover mode as well.
void ReadFillRow(CPISection& s, vtpi::COptionTreeItem* item, CFillAttr& a)
{
    bool refresh = true;
    switch (item->GetCtrlID()) {
    case IDC_PI_FILL_COVER:
        // Without a selection the index is -1, which has no item data to read, so the mode stays
        // as it was.
        if (auto* combo = dynamic_cast<vtpi::COptionTreeItemComboBox*>(item); combo && combo->GetCurSel() >= 0)
            a.m_coverMode = static_cast<SHORT>(combo->GetItemData(combo->GetCurSel()));
        break;
    case IDC_PI_OPACITY:
    case IDC_PI_BACK_OPACITY:
        (item->GetCtrlID() == IDC_PI_OPACITY ? a.m_fgAlpha : a.m_bgAlpha) = CPISection::OpacityByte(s.PIGetPercent(item));
        break;
    case IDC_PI_FILL_SCALE: {
        // a scale of 0 makes no pattern: the row's own minimum is the bound
        double scale = a.m_scale;
        PIGetSpinValue(item, scale);
        s.CheckRange(item, scale, 0.1, 10);
        a.m_scale = static_cast<float>(scale);
        break;
    }
    case IDC_PI_FILL_PATTERN:
        // the chosen pattern; colours, alphas, scale and cover mode stay
        if (auto* row = dynamic_cast<COptionTreeItemVTFill*>(item)) {
            // These fields together describe one pattern, so they are taken over together. Leaving
            // one out would mix the new pattern with data of the old one.
            const CFillAttr chosen(row->GetFill());
            a.m_legacyId = chosen.m_legacyId;
            a.m_patternIndex = chosen.m_patternIndex;
            a.m_dpi = chosen.m_dpi;
            a.m_vectors.Copy(chosen.m_vectors);
            a.m_patternDib = chosen.m_patternDib;
            std::copy(std::begin(chosen.m_pattern), std::end(chosen.m_pattern), std::begin(a.m_pattern));
        }
        // The pattern row already shows the choice just made there, so it is not set again.
        refresh = false;
        break;
    case IDC_PI_FILL_FORE: {
        int color = static_cast<int>(a.m_fgColor);
        PIGetColor(item, color);
        a.m_fgColor = static_cast<COLORREF>(color);
        if (a.m_patternIndex == CFillAttr::PATTERN_PICTURE) a.m_legacyId = -2;
        break;
    }
    case IDC_PI_FILL_BACK: {
        int color = static_cast<int>(a.m_bgColor);
        PIGetColor(item, color);
        a.m_bgColor = static_cast<COLORREF>(color);
        break;
    }
    default: refresh = false; break;
    }
    // Runs after the switch, so the sample is built from the attribute with the new value already
    // in it.
    if (refresh)
        if (auto* pattern = RowOf<COptionTreeItemVTFill>(s, IDC_PI_FILL_PATTERN)) pattern->SetFill(CFillData(a));
}

void ShowFillRows(CPISection& s, const CFillAttr& a)
{
    if (auto* pattern = RowOf<COptionTreeItemVTFill>(s, IDC_PI_FILL_PATTERN)) pattern->SetFill(CFillData(a));
    PISetColor(s.GetPropItem(IDC_PI_FILL_FORE), static_cast<int>(a.m_fgColor));
    PISetColor(s.GetPropItem(IDC_PI_FILL_BACK), static_cast<int>(a.m_bgColor));
    // The same shift by one as in AddFillRows: mode 1 shows entry 0, "Tile".
    PISetComboIndex(s.GetPropItem(IDC_PI_FILL_COVER), a.m_coverMode - 1);
    PISetSpinValue(s.GetPropItem(IDC_PI_FILL_SCALE), a.m_scale);
    PISetSpinValue(s.GetPropItem(IDC_PI_OPACITY), CPISection::OpacityPercent(a.m_fgAlpha));
    PISetSpinValue(s.GetPropItem(IDC_PI_BACK_OPACITY), CPISection::OpacityPercent(a.m_bgAlpha));
}

namespace {
// Rebuilds the sample from the whole marker, so the caller must have stored the new value first.
// Does nothing when the section has no symbol row.
void RefreshSymbol(CPISection& s, const CMarkerAttr& a)
{
    if (auto* symbol = RowOf<COptionTreeItemVTSymbol>(s, IDC_PI_SYMBOL)) symbol->SetSymbol(CMarkerData(a));
}
}  // namespace

// Adds the symbol rows. The symbol row is kept at hand because the set row below has to tell it
// which set is selected.
void AddSymbolRows(CPISection& s, const CMarkerAttr& a)
{
    COptionTreeItemVTSymbol* symbol = s.AddSymbolItem(IDC_PI_SYMBOL, u"Symbol", u"Select symbol");
    if (symbol) symbol->SetSymbol(CMarkerData(a));
    const DWORD sorted = vtpi::COptionTreeItemComboBox::kSorted;
    if (auto* set = s.AddComboBoxItem(IDC_PI_SYMBOL_SET, u"Symbol Set", u"Select symbol set", &sorted)) {
        // The faces go straight into the row's Qt combo box. StoreOldValue and GetCurSel follow
        // because both depend on the filled list and its selection.
        if (auto* list = qobject_cast<QComboBox*>(set->GetEditor())) plvc::FillFaceList(list, a.m_face.GetString());
        set->StoreOldValue();
        if (symbol) symbol->SetSetIndex(set->GetCurSel());
    }
    int fill = static_cast<int>(a.m_fillColor);
    s.AddColorItem(IDC_PI_SYMBOL_FILL, u"Fill Color", u"Select symbol color", &fill);
    s.AddSpinItemNoWrap(IDC_PI_SYMBOL_FILL_OPACITY, u"Fill Opacity", kOpacityInfo,
                        CPISection::OpacityPercent(a.m_fillAlpha), 0, 100, 1, kPercentFormat);
    // The flag means "no fill" while the box means "draw fill", so the value is turned round: flag
    // set gives 0, flag clear gives 1. ReadSymbolRow and ShowSymbolRows turn it the same way.
    const int drawFill = (a.m_flags & CMarkerAttr::FLAG_NO_FILL) ? 0 : 1;
    s.AddCheckboxItem(IDC_PI_SYMBOL_DRAW_FILL, u"Draw fill", u"Turn on/off drawing of symbol fill", &drawFill);
    int line = static_cast<int>(a.m_lineColor);
    s.AddColorItem(IDC_PI_SYMBOL_LINE, u"Line color", u"Select symbol line color", &line);
    s.AddSpinItemNoWrap(IDC_PI_SYMBOL_LINE_OPACITY, u"Line opacity", kOpacityInfo,
                        CPISection::OpacityPercent(a.m_lineAlpha), 0, 100, 1, kPercentFormat);
    s.AddPageSpinItem(IDC_PI_SYMBOL_SIZE, u"Size", u"Symbol size in page units", CPISection::PageSpinUnits(a.m_size), 0,
                      CPISection::PageSpinUnits(kMaxSymbolSize), 0.01, true);
}

// Takes over the value of the changed row. The object section passes true for rebuildOnColour, so
// its symbol sample follows a new colour at once; the dialog section passes false. A new set or
// the fill box redraws the sample in both.
void ReadSymbolRow(CPISection& s, vtpi::COptionTreeItem* item, CMarkerAttr& a, bool rebuildOnColour)
{
    switch (item->GetCtrlID()) {
    case IDC_PI_SYMBOL:
        if (auto* row = dynamic_cast<COptionTreeItemVTSymbol*>(item)) a.FromMarkerData(row->GetSymbol());
        break;
    case IDC_PI_SYMBOL_SET:
        if (auto* combo = dynamic_cast<vtpi::COptionTreeItemComboBox*>(item); combo && combo->GetCurSel() >= 0) {
            // The face name is stored first, then the symbol row is moved to the new set, and last
            // the sample is rebuilt from the marker that now names that face.
            combo->GetLBText(combo->GetCurSel(), a.m_face);
            if (auto* symbol = RowOf<COptionTreeItemVTSymbol>(s, IDC_PI_SYMBOL)) symbol->SetSetIndex(combo->GetCurSel());
            RefreshSymbol(s, a);
        }
        break;
    case IDC_PI_SYMBOL_FILL:
    case IDC_PI_SYMBOL_LINE: {
        // The reference lets one piece of code serve both colours. As with the line colour, the
        // present value is the starting point and survives a row of another class.
        COLORREF& target = item->GetCtrlID() == IDC_PI_SYMBOL_FILL ? a.m_fillColor : a.m_lineColor;
        int color = static_cast<int>(target);
        PIGetColor(item, color);
        target = static_cast<COLORREF>(color);
        if (rebuildOnColour) RefreshSymbol(s, a);
        break;
    }
    case IDC_PI_SYMBOL_SIZE: a.m_size = s.GetPageSize(item); break;
    case IDC_PI_SYMBOL_FILL_OPACITY:
    case IDC_PI_SYMBOL_LINE_OPACITY:
        (item->GetCtrlID() == IDC_PI_SYMBOL_FILL_OPACITY ? a.m_fillAlpha : a.m_lineAlpha) =
            CPISection::OpacityByte(s.PIGetPercent(item));
        break;
    case IDC_PI_SYMBOL_DRAW_FILL: {
        bool checked = true;
        PIGetCheckBool(item, checked);
        // Just the one bit changes; the marker's other flags are kept.
        if (checked)
            a.m_flags &= ~static_cast<LONG>(CMarkerAttr::FLAG_NO_FILL);
        else
            a.m_flags |= CMarkerAttr::FLAG_NO_FILL;
        RefreshSymbol(s, a);
        break;
    }
    default: break;
    }
}

void ShowSymbolRows(CPISection& s, const CMarkerAttr& a)
{
    RefreshSymbol(s, a);
    if (auto* set = RowOf<vtpi::COptionTreeItemComboBox>(s, IDC_PI_SYMBOL_SET)) {
        // the entry of that very face, else the first
        int at = -1;
        // The set list is sorted and its positions follow the faces found, so the face is looked
        // up by name. The loop ends at the first match: for faces A, B and C and a marker using B,
        // it stops with 1.
        for (int i = 0; i < set->GetCount() && at < 0; ++i) {
            CString text;
            set->GetLBText(i, text);
            if (text == a.m_face) at = i;
        }
        // The fallback changes the shown entry alone; the marker is const here and keeps its face
        // name.
        set->SetCurSel(at >= 0 ? at : 0);
    }
    PISetColor(s.GetPropItem(IDC_PI_SYMBOL_FILL), static_cast<int>(a.m_fillColor));
    PISetColor(s.GetPropItem(IDC_PI_SYMBOL_LINE), static_cast<int>(a.m_lineColor));
    PISetSpinValue(s.GetPropItem(IDC_PI_SYMBOL_SIZE), CPISection::PageSpinUnits(a.m_size));
    PISetSpinValue(s.GetPropItem(IDC_PI_SYMBOL_FILL_OPACITY), CPISection::OpacityPercent(a.m_fillAlpha));
    PISetSpinValue(s.GetPropItem(IDC_PI_SYMBOL_LINE_OPACITY), CPISection::OpacityPercent(a.m_lineAlpha));
    PISetCheck(s.GetPropItem(IDC_PI_SYMBOL_DRAW_FILL), (a.m_flags & CMarkerAttr::FLAG_NO_FILL) == 0);
}

}  // namespace pistyle

// ---------------------------------------------------------------------------
// the object sections

namespace {
// The first selected object with the attribute flag; "Passert failed: pObj"
// when there is none.
CDrawObject* FirstWith(CDisplayList* objects, WORD flag)
{
    // Callers use the result without a test of their own, so a section needs a selected object
    // with that attribute when it is built and again at each Update.
    CDrawObject* pObj = objects ? objects->GetFirstSelectedWithAttr(flag) : nullptr;
    Passert(pObj);
    return pObj;
}
}  // namespace

CPILineSection::CPILineSection(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title)
    : CPISection(title), m_attr(std::make_unique<CLineAttr>())
{
    // Create copies into m_attr and builds the rows from it, so the attribute has to exist before
    // this call.
    Create(tree, objects);
}

const CLineAttr& CPILineSection::GetAttr() const { return *m_attr; }

void CPILineSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    // With several objects selected the rows show the values of the first one that has a line. If
    // it returns no attribute, the default one made in the constructor stays.
    if (const CLineAttr* a = FirstWith(objects, ATTR_LINE)->GetLineAttr()) *m_attr = *a;
    pistyle::AddLineRows(*this, *m_attr);
}

// Called by the maker after construction, for lines that can have ends. The flag makes Update
// refresh these rows too.
void CPILineSection::AddLineEndItems()
{
    pistyle::AddLineEndRows(*this, *m_attr);
    m_lineEnds = true;
}

// The row is read into m_attr before anything is applied, because Apply hands out m_attr and not
// the row's value.
void CPILineSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    if (!item) return;
    pistyle::ReadLineRow(*this, item, *m_attr, true);
    SetDirty();
    ApplyWithUndo(UNDO_PROPERTIES);
}

// Reads the attribute from the selection again before showing it, so a change made outside this
// section replaces the copy held here.
void CPILineSection::Update()
{
    if (const CLineAttr* a = FirstWith(m_pObjects, ATTR_LINE)->GetLineAttr()) *m_attr = *a;
    pistyle::ShowLineRows(*this, *m_attr, m_lineEnds);
}

void CPILineSection::Apply(CUndo* step)
{
    if (!m_pObjects) return;
    // the "Properties" step recorded every selected object's state when it
    // was opened: the style's own record is added here
    ForEachSelected([&](CDrawObject& obj) {
        // Each object with a line is given the whole of m_attr, not just the field that was
        // edited. Selected objects without a line are passed over.
        if (obj.HasLineAttr()) obj.SetLineAttr(*m_attr, step);
    });
}

CPIFillSection::CPIFillSection(vtpi::COptionTree* tree, CDisplayList* objects)
    : CPISection(u"Fill Properties"), m_attr(std::make_unique<CFillAttr>())
{
    Create(tree, objects);
    // Initialize looks the rows up by their ids, so it has to follow Create.
    Initialize();
}

const CFillAttr& CPIFillSection::GetAttr() const { return *m_attr; }

void CPIFillSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    if (const CFillAttr* a = FirstWith(objects, ATTR_FILL)->GetFillAttr()) *m_attr = *a;
    pistyle::AddFillRows(*this, *m_attr);
}

// Sets which fill rows can be edited, judged by the style of the present fill. It has to run again
// whenever m_attr may have changed.
void CPIFillSection::Initialize()
{
    const CFillData fill(*m_attr);
    const int style = fill.GetStyle();
    // read-only flags of 201, 1000, 202, 1001, 204 and 205
    std::array<bool, 6> ro{};
    // The flags stand in the order of the ids array below, and true locks a row. Style 0 locks all
    // six and style 1 leaves the foreground and its opacity. Style 2 opens all six if it uses both
    // colours, otherwise the foreground opacity, scale and cover mode. Styles 100 to 152 open the
    // colours and opacities and lock scale and cover mode.
    if (style == 0)
        ro = {true, true, true, true, true, true};
    else if (style == 1)
        ro = {false, false, true, true, true, true};
    else if (style == 2 && fill.UsesFGAndBGColors())
        ro = {false, false, false, false, false, false};
    else if (style == 2)
        ro = {true, false, true, true, false, false};
    else if (style >= 100 && style <= 152)
        ro = {false, false, false, false, true, true};
    else
        return;  // gradients and other styles keep their states
    // The order must match the flags above, since both are read with the same index.
    const UINT ids[6] = {IDC_PI_FILL_FORE, IDC_PI_OPACITY, IDC_PI_FILL_BACK, IDC_PI_BACK_OPACITY, IDC_PI_FILL_SCALE,
                         IDC_PI_FILL_COVER};
    for (int i = 0; i < 6; ++i)
        if (vtpi::COptionTreeItem* row = GetPropItem(ids[i])) row->ReadOnly(ro[static_cast<std::size_t>(i)]);
}

void CPIFillSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    if (!item) return;
    pistyle::ReadFillRow(*this, item, *m_attr);
    // A newly chosen pattern can have another style, so the locks are set from the attribute just
    // read.
    Initialize();
    SetDirty();
    ApplyWithUndo(UNDO_PROPERTIES);
    // Sets the locks once more from m_attr as it stands after the apply.
    Initialize();
}

void CPIFillSection::Update()
{
    if (const CFillAttr* a = FirstWith(m_pObjects, ATTR_FILL)->GetFillAttr()) *m_attr = *a;
    pistyle::ShowFillRows(*this, *m_attr);
    // Comes after the rows are refilled, since the object now shown may have a fill of another
    // style.
    Initialize();
}

void CPIFillSection::Apply(CUndo* step)
{
    if (!m_pObjects) return;
    ForEachSelected([&](CDrawObject& obj) {
        // As with lines, the whole attribute goes to each selected object that has a fill.
        if (obj.HasFillAttr()) obj.SetFillAttr(*m_attr, step);
    });
}

CPISymbolSection::CPISymbolSection(vtpi::COptionTree* tree, CDisplayList* objects)
    : CPISection(u"Symbol Properties"), m_attr(std::make_unique<CMarkerAttr>())
{
    Create(tree, objects);
}

const CMarkerAttr& CPISymbolSection::GetAttr() const { return *m_attr; }

void CPISymbolSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    if (const CMarkerAttr* a = FirstWith(objects, ATTR_MARKER)->GetMarkerAttr()) *m_attr = *a;
    pistyle::AddSymbolRows(*this, *m_attr);
}

void CPISymbolSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    if (!item) return;
    // The last argument makes the symbol sample follow a change of its fill or line colour.
    pistyle::ReadSymbolRow(*this, item, *m_attr, true);
    SetDirty();
    ApplyWithUndo(UNDO_PROPERTIES);
}

void CPISymbolSection::Update()
{
    if (const CMarkerAttr* a = FirstWith(m_pObjects, ATTR_MARKER)->GetMarkerAttr()) *m_attr = *a;
    pistyle::ShowSymbolRows(*this, *m_attr);
}

void CPISymbolSection::Apply(CUndo* step)
{
    if (!m_pObjects) return;
    ForEachSelected([&](CDrawObject& obj) {
        if (obj.HasMarkerAttr()) obj.SetMarkerAttr(*m_attr, step);
    });
}

// ---------------------------------------------------------------------------
// the dialog sections

CPILineDlgSection::CPILineDlgSection(vtpi::COptionTree* tree, CLineAttr* attr, const CString& title)
    : CPISection(title), m_plineAttr(attr)
{
    // The section keeps the caller's pointer and makes no copy, so the attribute must outlive the
    // section. Create is given no object list because there is no selection to work on.
    Passert(attr);
    Create(tree, nullptr);
}

void CPILineDlgSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    pistyle::AddLineRows(*this, *m_plineAttr);
}

void CPILineDlgSection::AddLineEndItems()
{
    pistyle::AddLineEndRows(*this, *m_plineAttr);
    m_lineEnds = true;
}

// The new value goes straight into the caller's attribute. Nothing is applied to objects and no
// undo step is opened.
void CPILineDlgSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    Passert(m_plineAttr != nullptr);
    if (!item) return;
    pistyle::ReadLineRow(*this, item, *m_plineAttr, false);
}

// There is no selection to read from: the rows are refilled from the caller's attribute as it is
// now.
void CPILineDlgSection::Update() { pistyle::ShowLineRows(*this, *m_plineAttr, m_lineEnds); }

CPIFillDlgSection::CPIFillDlgSection(vtpi::COptionTree* tree, CFillAttr* attr, const CString& title)
    : CPISection(title), m_pFillAttr(attr)
{
    Passert(attr);
    Create(tree, nullptr);
    Initialize();
}

void CPIFillDlgSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    pistyle::AddFillRows(*this, *m_pFillAttr);
}

// Unlike the object section, this one goes by the pattern index and locks just two rows. Index 9
// opens the scale and keeps the cover mode locked, 10 opens both, and others lock both. The colour
// and opacity rows are left alone.
void CPIFillDlgSection::Initialize()
{
    const int index = m_pFillAttr->m_patternIndex;
    if (auto* scale = GetPropItem(IDC_PI_FILL_SCALE)) scale->ReadOnly(index != 9 && index != 10);
    if (auto* cover = GetPropItem(IDC_PI_FILL_COVER)) cover->ReadOnly(index != 10);
}

void CPIFillDlgSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    Passert(m_pFillAttr != nullptr);
    if (!item) return;
    pistyle::ReadFillRow(*this, item, *m_pFillAttr);
    // The row just read may have been the pattern, and the locks depend on its index.
    Initialize();
}

void CPIFillDlgSection::Update()
{
    pistyle::ShowFillRows(*this, *m_pFillAttr);
    Initialize();
}

CPISymbolDlgSection::CPISymbolDlgSection(vtpi::COptionTree* tree, CMarkerAttr* attr, const CString& title)
    : CPISection(title), m_pMarkerAttr(attr)
{
    Passert(attr);
    Create(tree, nullptr);
}

void CPISymbolDlgSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    pistyle::AddSymbolRows(*this, *m_pMarkerAttr);
}

void CPISymbolDlgSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    Passert(m_pMarkerAttr != nullptr);
    if (!item) return;
    // With false the symbol sample is not rebuilt for a new colour, though it still is for a new
    // set or the fill box.
    pistyle::ReadSymbolRow(*this, item, *m_pMarkerAttr, false);
}

void CPISymbolDlgSection::Update() { pistyle::ShowSymbolRows(*this, *m_pMarkerAttr); }

// ---------------------------------------------------------------------------
// the Layer Formatter's sections

namespace {

class SchemeStyleSections final : public ISchemeAttributeSections {
public:
    // The sections keep the addresses of the three attributes and write edits into them directly,
    // so the caller must keep these alive as long as the tree's sections.
    void AddSections(vtpi::COptionTree& tree, CFillAttr& fill, CLineAttr& line, CMarkerAttr& marker) override
    {
        // the tree owns the sections
        new CPIFillDlgSection(&tree, &fill, u"Fill Properties");
        auto* lineSection = new CPILineDlgSection(&tree, &line, u"Line Properties");
        lineSection->AddLineEndItems();
        new CPISymbolDlgSection(&tree, &marker, u"Symbol Properties");
    }
};

}  // namespace

void InstallSchemeStyleSections()
{
    // Registered by address, so the object is static and outlives this call.
    static SchemeStyleSections sections;
    SetSchemeAttributeSections(&sections);
}
