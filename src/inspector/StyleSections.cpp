#include "StyleSections.h"

#include "AttributeRows.h"

#include "doc/GlobalOptions.h"
#include "doc/ui/LayerFormatDlg.h"
#include "objects/AttrConvert.h"
#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"

#include <plotix_err/ErrorReporter.h>
#include <plvc/FontBundles.h>

#include <QComboBox>

namespace {

constexpr const char16_t* kOpacityInfo = u"Set level of opacity (0=transparent)";
constexpr const char16_t* kPercentFormat = u"%.3g %%";
constexpr const char16_t* kLineEnds[] = {u"None", u"Simple head", u"Filled head", u"Triangle head", u"2-Stick head"};
// The widest line and the largest symbol, in millionths of an inch.
constexpr double kMaxLineWidth = 500000;
constexpr double kMaxSymbolSize = 4000000;
constexpr double kInchesPerCentimetre = 0.3937;
constexpr double kCentimetresPerInch = 2.540005;

template <class Row>
Row* RowOf(const vtpi::CPISection& section, UINT id)
{
    return dynamic_cast<Row*>(section.GetPropItem(id));
}

void SetSpin(const vtpi::CPISection& section, UINT id, double value)
{
    if (auto* spin = RowOf<vtpi::COptionTreeItemSpinner>(section, id)) spin->SetValue(value);
}

void SetCombo(const vtpi::CPISection& section, UINT id, int index)
{
    if (auto* combo = RowOf<vtpi::COptionTreeItemComboBox>(section, id)) combo->SetCurSel(index);
}

}  // namespace

// ---------------------------------------------------------------------------
// line

CPILineDlgSection::CPILineDlgSection(vtpi::COptionTree* tree, CLineAttr* attr, const CString& title)
    : CPISection(title), m_plineAttr(attr)
{
    Passert(attr);
    Create(tree, nullptr);
}

void CPILineDlgSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    const CLineAttr& a = *m_plineAttr;
    auto* style = static_cast<COptionTreeItemVTLine*>(
        Place(new COptionTreeItemVTLine, IDC_PI_LINE_STYLE, u"Style", u"Select line style", nullptr, 0));
    if (style) style->SetLine(CLineDataPX(a));
    auto* color = static_cast<COptionTreeItemVTColor*>(
        Place(new COptionTreeItemVTColor, IDC_PI_LINE_COLOR, u"Color", u"Select line color", nullptr, 0));
    if (color) color->SetColor(a.m_color);
    AddPageSpinItem(IDC_PI_LINE_WIDTH, u"Width", u"Line width in page units", PageSpinUnits(a.m_width), 0,
                    PageSpinUnits(kMaxLineWidth), 0.01, true);
    AddSpinItemNoWrap(IDC_PI_OPACITY, u"Opacity", kOpacityInfo, a.GetOpacityPercent(), 0, 100, 1, kPercentFormat);
}

void CPILineDlgSection::AddLineEndItems()
{
    const CLineAttr& a = *m_plineAttr;
    const std::pair<UINT, const char16_t*> ends[] = {{IDC_PI_LINE_START, u"Start Style"}, {IDC_PI_LINE_END, u"End Style"}};
    for (const auto& [id, label] : ends) {
        auto* combo = AddComboBoxItem(id, label,
                                      id == IDC_PI_LINE_START ? u"Select starting arrow style" : u"Select ending arrow style",
                                      nullptr);
        if (!combo) continue;
        for (const char16_t* end : kLineEnds) combo->AddString(end);
        combo->SetCurSel(id == IDC_PI_LINE_START ? a.m_startCap : a.m_endCap);
    }
    AddSpinItemNoWrap(IDC_PI_LINE_SCALE, u"Scale", u"Scale of line end styles", a.m_capScale, 0.1, 100, 0.1);
    m_lineEnds = true;
}

void CPILineDlgSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    Passert(m_plineAttr != nullptr);
    if (!item) return;
    CLineAttr& a = *m_plineAttr;
    switch (item->GetCtrlID()) {
    case IDC_PI_OPACITY: {
        double percent = 0;
        if (PIGetPercent(item, percent)) a.SetOpacityPercent(percent);
        break;
    }
    case IDC_PI_LINE_STYLE:
        // the chosen style's dashes; its colour, width and ends are not taken
        if (auto* row = dynamic_cast<COptionTreeItemVTLine*>(item)) {
            const CLineAttr chosen(row->GetLine());
            a.m_style = chosen.m_style;
            a.m_dashes = chosen.m_dashes;
        }
        break;
    case IDC_PI_LINE_COLOR:
        if (auto* row = dynamic_cast<COptionTreeItemVTColor*>(item)) a.m_color = row->GetColor();
        break;
    case IDC_PI_LINE_WIDTH: {
        LONG width = 0;
        if (GetPageWidth(item, width)) a.m_width = width;
        break;
    }
    case IDC_PI_LINE_START:
    case IDC_PI_LINE_END:
        if (auto* combo = dynamic_cast<vtpi::COptionTreeItemComboBox*>(item)) {
            const int index = combo->GetCurSel();
            if (index >= 0) (item->GetCtrlID() == IDC_PI_LINE_START ? a.m_startCap : a.m_endCap) = index;
        }
        break;
    case IDC_PI_LINE_SCALE:
        if (auto* spin = dynamic_cast<vtpi::COptionTreeItemSpinner*>(item)) a.m_capScale = spin->GetValue();
        break;
    default: break;
    }
    Update();
}

void CPILineDlgSection::Update()
{
    const CLineAttr& a = *m_plineAttr;
    if (auto* style = RowOf<COptionTreeItemVTLine>(*this, IDC_PI_LINE_STYLE)) style->SetLine(CLineDataPX(a));
    if (auto* color = RowOf<COptionTreeItemVTColor>(*this, IDC_PI_LINE_COLOR)) color->SetColor(a.m_color);
    SetSpin(*this, IDC_PI_LINE_WIDTH, PageSpinUnits(a.m_width));
    SetSpin(*this, IDC_PI_OPACITY, a.GetOpacityPercent());
    if (!m_lineEnds) return;
    SetCombo(*this, IDC_PI_LINE_START, a.m_startCap);
    SetCombo(*this, IDC_PI_LINE_END, a.m_endCap);
    SetSpin(*this, IDC_PI_LINE_SCALE, a.m_capScale);
}

// ---------------------------------------------------------------------------
// fill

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
    const CFillAttr& a = *m_pFillAttr;
    auto* pattern = static_cast<COptionTreeItemVTFill*>(
        Place(new COptionTreeItemVTFill, IDC_PI_FILL_PATTERN, u"Pattern", u"Select fill pattern", nullptr, 0));
    if (pattern) pattern->SetFill(CFillData(a));
    auto* fore = static_cast<COptionTreeItemVTColor*>(Place(new COptionTreeItemVTColor, IDC_PI_FILL_FORE, u"Foreground",
                                                             u"Select foreground fill color", nullptr, 0));
    if (fore) fore->SetColor(a.m_fgColor);
    AddSpinItemNoWrap(IDC_PI_OPACITY, u"Foreground Opacity", kOpacityInfo, OpacityPercent(a.m_fgAlpha), 0, 100, 1,
                      kPercentFormat);
    auto* back = static_cast<COptionTreeItemVTColor*>(Place(new COptionTreeItemVTColor, IDC_PI_FILL_BACK, u"Background",
                                                             u"Select background fill color", nullptr, 0));
    if (back) back->SetColor(a.m_bgColor);
    AddSpinItemNoWrap(IDC_PI_BACK_OPACITY, u"Background Opacity", kOpacityInfo, OpacityPercent(a.m_bgAlpha), 0, 100, 1,
                      kPercentFormat);
    AddSpinItem(IDC_PI_FILL_SCALE, u"Scale", u"Select vector pattern scale factor", a.m_scale, 0.1, 10, 0.1);
    if (auto* cover = AddComboBoxItem(IDC_PI_FILL_COVER, u"Cover Mode", u"Select the appropriate picture cover mode", nullptr)) {
        cover->SetItemData(cover->AddString(u"Tile"), 1);
        cover->SetItemData(cover->AddString(u"Stretch"), 2);
        cover->SetCurSel(a.m_coverMode - 1);
    }
}

void CPIFillDlgSection::Initialize()
{
    const int index = m_pFillAttr->m_patternIndex;
    if (auto* scale = GetPropItem(IDC_PI_FILL_SCALE)) scale->ReadOnly(index != 9 && index != 10);
    if (auto* cover = GetPropItem(IDC_PI_FILL_COVER)) cover->ReadOnly(index != 10);
}

void CPIFillDlgSection::RefreshPattern()
{
    if (auto* pattern = RowOf<COptionTreeItemVTFill>(*this, IDC_PI_FILL_PATTERN)) pattern->SetFill(CFillData(*m_pFillAttr));
}

void CPIFillDlgSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    Passert(m_pFillAttr != nullptr);
    if (!item) return;
    CFillAttr& a = *m_pFillAttr;
    bool refresh = true;
    switch (item->GetCtrlID()) {
    case IDC_PI_FILL_COVER:
        if (auto* combo = dynamic_cast<vtpi::COptionTreeItemComboBox*>(item); combo && combo->GetCurSel() >= 0)
            a.m_coverMode = static_cast<SHORT>(combo->GetItemData(combo->GetCurSel()));
        break;
    case IDC_PI_OPACITY:
    case IDC_PI_BACK_OPACITY: {
        double percent = 0;
        if (PIGetPercent(item, percent))
            (item->GetCtrlID() == IDC_PI_OPACITY ? a.m_fgAlpha : a.m_bgAlpha) = OpacityByte(percent);
        break;
    }
    case IDC_PI_FILL_SCALE:
        if (auto* spin = dynamic_cast<vtpi::COptionTreeItemSpinner*>(item); spin && CheckRange(spin->GetValue(), 0, 10))
            a.m_scale = static_cast<float>(spin->GetValue());
        break;
    case IDC_PI_FILL_PATTERN:
        // the chosen pattern; colours, alphas, scale and cover mode stay
        if (auto* row = dynamic_cast<COptionTreeItemVTFill*>(item)) {
            const CFillAttr chosen(row->GetFill());
            a.m_legacyId = chosen.m_legacyId;
            a.m_patternIndex = chosen.m_patternIndex;
            a.m_dpi = chosen.m_dpi;
            a.m_vectors.Copy(chosen.m_vectors);
            a.m_patternDib = chosen.m_patternDib;
            std::copy(std::begin(chosen.m_pattern), std::end(chosen.m_pattern), std::begin(a.m_pattern));
        }
        refresh = false;
        break;
    case IDC_PI_FILL_FORE:
        if (auto* row = dynamic_cast<COptionTreeItemVTColor*>(item)) {
            a.m_fgColor = row->GetColor();
            if (a.m_patternIndex == CFillAttr::PATTERN_PICTURE) a.m_legacyId = -2;
        }
        break;
    case IDC_PI_FILL_BACK:
        if (auto* row = dynamic_cast<COptionTreeItemVTColor*>(item)) a.m_bgColor = row->GetColor();
        break;
    default: refresh = false; break;
    }
    if (refresh) RefreshPattern();
    Initialize();
    Update();
}

void CPIFillDlgSection::Update()
{
    const CFillAttr& a = *m_pFillAttr;
    RefreshPattern();
    if (auto* fore = RowOf<COptionTreeItemVTColor>(*this, IDC_PI_FILL_FORE)) fore->SetColor(a.m_fgColor);
    if (auto* back = RowOf<COptionTreeItemVTColor>(*this, IDC_PI_FILL_BACK)) back->SetColor(a.m_bgColor);
    SetCombo(*this, IDC_PI_FILL_COVER, a.m_coverMode - 1);
    SetSpin(*this, IDC_PI_FILL_SCALE, a.m_scale);
    SetSpin(*this, IDC_PI_OPACITY, OpacityPercent(a.m_fgAlpha));
    SetSpin(*this, IDC_PI_BACK_OPACITY, OpacityPercent(a.m_bgAlpha));
}

// ---------------------------------------------------------------------------
// symbol

CPISymbolDlgSection::CPISymbolDlgSection(vtpi::COptionTree* tree, CMarkerAttr* attr, const CString& title)
    : CPISection(title), m_pMarkerAttr(attr)
{
    Passert(attr);
    Create(tree, nullptr);
}

void CPISymbolDlgSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    const CMarkerAttr& a = *m_pMarkerAttr;
    auto* symbol = static_cast<COptionTreeItemVTSymbol*>(
        Place(new COptionTreeItemVTSymbol, IDC_PI_SYMBOL, u"Symbol", u"Select symbol", nullptr, 0));
    if (symbol) symbol->SetSymbol(CMarkerData(a));
    const DWORD sorted = vtpi::COptionTreeItemComboBox::kSorted;
    if (auto* set = AddComboBoxItem(IDC_PI_SYMBOL_SET, u"Symbol Set", u"Select symbol set", &sorted)) {
        if (auto* list = qobject_cast<QComboBox*>(set->GetEditor())) plvc::FillFaceList(list, a.m_face.GetString());
        if (symbol) symbol->SetSetIndex(set->GetCurSel());
    }
    auto* fill = static_cast<COptionTreeItemVTColor*>(
        Place(new COptionTreeItemVTColor, IDC_PI_SYMBOL_FILL, u"Fill Color", u"Select symbol color", nullptr, 0));
    if (fill) fill->SetColor(a.m_fillColor);
    AddSpinItemNoWrap(IDC_PI_SYMBOL_FILL_OPACITY, u"Fill Opacity", kOpacityInfo, OpacityPercent(a.m_fillAlpha), 0, 100, 1,
                      kPercentFormat);
    const int drawFill = (a.m_flags & CMarkerAttr::FLAG_NO_FILL) ? 0 : 1;
    AddCheckboxItem(IDC_PI_SYMBOL_DRAW_FILL, u"Draw fill", u"Turn on/off drawing of symbol fill", &drawFill);
    auto* line = static_cast<COptionTreeItemVTColor*>(
        Place(new COptionTreeItemVTColor, IDC_PI_SYMBOL_LINE, u"Line color", u"Select symbol line color", nullptr, 0));
    if (line) line->SetColor(a.m_lineColor);
    AddSpinItemNoWrap(IDC_PI_SYMBOL_LINE_OPACITY, u"Line opacity", kOpacityInfo, OpacityPercent(a.m_lineAlpha), 0, 100, 1,
                      kPercentFormat);
    AddPageSpinItem(IDC_PI_SYMBOL_SIZE, u"Size", u"Symbol size in page units", PageSpinUnits(a.m_size), 0,
                    PageSpinUnits(kMaxSymbolSize), 0.01, true);
}

void CPISymbolDlgSection::RefreshSymbol()
{
    if (auto* symbol = RowOf<COptionTreeItemVTSymbol>(*this, IDC_PI_SYMBOL)) symbol->SetSymbol(CMarkerData(*m_pMarkerAttr));
}

void CPISymbolDlgSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    Passert(m_pMarkerAttr != nullptr);
    if (!item) return;
    CMarkerAttr& a = *m_pMarkerAttr;
    switch (item->GetCtrlID()) {
    case IDC_PI_SYMBOL:
        if (auto* row = dynamic_cast<COptionTreeItemVTSymbol*>(item)) a.FromMarkerData(row->GetSymbol());
        break;
    case IDC_PI_SYMBOL_SET:
        if (auto* combo = dynamic_cast<vtpi::COptionTreeItemComboBox*>(item); combo && combo->GetCurSel() >= 0) {
            combo->GetLBText(combo->GetCurSel(), a.m_face);
            if (auto* symbol = RowOf<COptionTreeItemVTSymbol>(*this, IDC_PI_SYMBOL)) symbol->SetSetIndex(combo->GetCurSel());
            RefreshSymbol();
        }
        break;
    case IDC_PI_SYMBOL_FILL:
        if (auto* row = dynamic_cast<COptionTreeItemVTColor*>(item)) a.m_fillColor = row->GetColor();
        break;
    case IDC_PI_SYMBOL_LINE:
        if (auto* row = dynamic_cast<COptionTreeItemVTColor*>(item)) a.m_lineColor = row->GetColor();
        break;
    case IDC_PI_SYMBOL_SIZE:
        if (auto* spin = dynamic_cast<vtpi::COptionTreeItemSpinner*>(item)) {
            // at most four inches, in the unit shown
            const bool centimetres = GetPageUnits() == 2;
            double value = PageSpinValue(*spin);
            if (CheckRange(value, 0, centimetres ? 4 * kCentimetresPerInch : 4)) {
                if (centimetres) value *= kInchesPerCentimetre;
                a.m_size = static_cast<LONG>(value * 1000000.0);
            }
        }
        break;
    case IDC_PI_SYMBOL_FILL_OPACITY:
    case IDC_PI_SYMBOL_LINE_OPACITY: {
        double percent = 0;
        if (PIGetPercent(item, percent))
            (item->GetCtrlID() == IDC_PI_SYMBOL_FILL_OPACITY ? a.m_fillAlpha : a.m_lineAlpha) = OpacityByte(percent);
        break;
    }
    case IDC_PI_SYMBOL_DRAW_FILL:
        if (auto* check = dynamic_cast<vtpi::COptionTreeItemCheckBox*>(item)) {
            if (check->GetCheck())
                a.m_flags &= ~static_cast<LONG>(CMarkerAttr::FLAG_NO_FILL);
            else
                a.m_flags |= CMarkerAttr::FLAG_NO_FILL;
            RefreshSymbol();
        }
        break;
    default: break;
    }
    Update();
}

void CPISymbolDlgSection::Update()
{
    const CMarkerAttr& a = *m_pMarkerAttr;
    RefreshSymbol();
    if (auto* set = RowOf<vtpi::COptionTreeItemComboBox>(*this, IDC_PI_SYMBOL_SET)) {
        const int at = set->SelectString(-1, a.m_face);
        if (at < 0 && set->GetCount() > 0) set->SetCurSel(0);
    }
    if (auto* fill = RowOf<COptionTreeItemVTColor>(*this, IDC_PI_SYMBOL_FILL)) fill->SetColor(a.m_fillColor);
    if (auto* line = RowOf<COptionTreeItemVTColor>(*this, IDC_PI_SYMBOL_LINE)) line->SetColor(a.m_lineColor);
    SetSpin(*this, IDC_PI_SYMBOL_SIZE, PageSpinUnits(a.m_size));
    SetSpin(*this, IDC_PI_SYMBOL_FILL_OPACITY, OpacityPercent(a.m_fillAlpha));
    SetSpin(*this, IDC_PI_SYMBOL_LINE_OPACITY, OpacityPercent(a.m_lineAlpha));
    if (auto* check = RowOf<vtpi::COptionTreeItemCheckBox>(*this, IDC_PI_SYMBOL_DRAW_FILL))
        check->SetCheck((a.m_flags & CMarkerAttr::FLAG_NO_FILL) ? FALSE : TRUE);
}

// ---------------------------------------------------------------------------
// the Layer Formatter's sections

namespace {

class SchemeStyleSections final : public ISchemeAttributeSections {
public:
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
    static SchemeStyleSections sections;
    SetSchemeAttributeSections(&sections);
}
