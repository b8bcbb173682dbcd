/*
 * Shows the label layout as a property page. OnInitDialog fills the lists and builds a
 * CLabelLayout; after that the handlers pass each change to it, then refresh the edits and the
 * preview from its state. List item i stands for layout row i, so items and rows are added and
 * removed in step. One template holds two sets of controls, offsets and position buttons for
 * anchored labels and radio buttons with lists for polyline labels, and one set is hidden. The
 * source labels are not replaced until TakeLabels is called.
 */
#include "LabelPosDlg.h"

#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawLabel.h"
#include "objects/DrawPlineLabel.h"
#include "objects/GraphicsPX.h"
#include "objects/ui/AttrProps.h"

#include <mfc/Format.h>
#include <mfcwnd/Dialog.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/OwnerDraw.h>
#include <plotix_err/ErrorReporter.h>

namespace {

// Built once and shared by each page. The anchored controls and the polyline controls occupy the
// same area from y 108 down, since OnInitDialog hides one set. Each spin follows its edit directly
// because UDS_AUTOBUDDY takes the preceding window as the buddy.
const DlgTemplate& LabelLayoutTemplate()
{
    static const DlgTemplate t{IDD_LABEL_LAYOUT,
                               u"Label Layout",
                               226,
                               220,
                               u"MS Shell Dlg",
                               8,
                               {{IDC_LABEL_FIELD, DlgItemKind::ComboBox, u"", 7, 7, 150, 100, CBS_DROPDOWNLIST},
                                {IDC_LABEL_ADD, DlgItemKind::PushButton, u"A&dd", 165, 6, 54, 14},
                                {IDC_LABEL_LIST, DlgItemKind::ListView, u"", 7, 24, 212, 60},
                                {IDC_LABEL_FONT, DlgItemKind::PushButton, u"&Font...", 7, 88, 54, 14},
                                {IDC_LABEL_REMOVE, DlgItemKind::PushButton, u"&Remove", 65, 88, 54, 14},
                                {CLabelLayout::IDC_POS_TOP_LEFT, DlgItemKind::PushButton, u"", 7, 108, 18, 18},
                                {CLabelLayout::IDC_POS_TOP, DlgItemKind::PushButton, u"", 27, 108, 18, 18},
                                {CLabelLayout::IDC_POS_TOP_RIGHT, DlgItemKind::PushButton, u"", 47, 108, 18, 18},
                                {CLabelLayout::IDC_POS_LEFT, DlgItemKind::PushButton, u"", 7, 128, 18, 18},
                                {CLabelLayout::IDC_POS_CENTER, DlgItemKind::PushButton, u"", 27, 128, 18, 18},
                                {CLabelLayout::IDC_POS_RIGHT, DlgItemKind::PushButton, u"", 47, 128, 18, 18},
                                {CLabelLayout::IDC_POS_BOTTOM_LEFT, DlgItemKind::PushButton, u"", 7, 148, 18, 18},
                                {CLabelLayout::IDC_POS_BOTTOM, DlgItemKind::PushButton, u"", 27, 148, 18, 18},
                                {CLabelLayout::IDC_POS_BOTTOM_RIGHT, DlgItemKind::PushButton, u"", 47, 148, 18, 18},
                                {1093, DlgItemKind::Text, u"X Pos:", 7, 172, 30, 8},
                                {IDC_LABEL_X, DlgItemKind::Edit, u"", 40, 170, 50, 12},
                                {IDC_LABEL_X_SPIN, DlgItemKind::UpDown, u"", 90, 170, 10, 12, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                                {1094, DlgItemKind::Text, u"Y Pos:", 7, 188, 30, 8},
                                {IDC_LABEL_Y, DlgItemKind::Edit, u"", 40, 186, 50, 12},
                                {IDC_LABEL_Y_SPIN, DlgItemKind::UpDown, u"", 90, 186, 10, 12, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                                {1092, DlgItemKind::Text, u"Angle:", 7, 204, 30, 8},
                                {IDC_LABEL_ANGLE, DlgItemKind::Edit, u"", 40, 202, 50, 12},
                                {IDC_LABEL_ANGLE_SPIN, DlgItemKind::UpDown, u"", 90, 202, 10, 12, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
                                {IDC_LABEL_ALONG_LINE, DlgItemKind::RadioButton, u"&Position Along Line:", 7, 108, 110, 10},
                                {1090, DlgItemKind::Text, u"Label &Alignment On Line:", 15, 120, 100, 8},
                                {IDC_LABEL_SIDE, DlgItemKind::ComboBox, u"", 15, 130, 100, 60, CBS_DROPDOWNLIST},
                                {1091, DlgItemKind::Text, u"Label P&osition Along Line:", 15, 146, 100, 8},
                                {IDC_LABEL_LINE_POSITION, DlgItemKind::ComboBox, u"", 15, 156, 100, 80, CBS_DROPDOWNLIST},
                                {IDC_LABEL_FROM_EXTENTS, DlgItemKind::RadioButton, u"Position From Li&ne Extents:", 7, 174, 110, 10},
                                {IDC_LABEL_EXTENTS, DlgItemKind::ComboBox, u"", 15, 186, 100, 80, CBS_DROPDOWNLIST},
                                {IDC_LABEL_PREVIEW, DlgItemKind::OwnerDrawButton, u"", 126, 108, 93, 93}},
                               "plotix"};
    return t;
}

// Controls shown for one family of kinds only.
constexpr int kAnchoredControls[] = {1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023, 1093, IDC_LABEL_X,
                                     IDC_LABEL_X_SPIN, 1094, IDC_LABEL_Y, IDC_LABEL_Y_SPIN, 1092, IDC_LABEL_ANGLE,
                                     IDC_LABEL_ANGLE_SPIN};
constexpr int kLineControls[] = {IDC_LABEL_ALONG_LINE, 1090, IDC_LABEL_SIDE, 1091, IDC_LABEL_LINE_POSITION,
                                 IDC_LABEL_FROM_EXTENTS, IDC_LABEL_EXTENTS};
constexpr int kAnchoredEditable[] = {1015, 1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023, IDC_LABEL_X,
                                     IDC_LABEL_X_SPIN, IDC_LABEL_Y, IDC_LABEL_Y_SPIN, IDC_LABEL_ANGLE, IDC_LABEL_ANGLE_SPIN};

// The preview's scale: 50 device units per inch.
constexpr double kPreviewDotsPerInch = 50.0;

}  // namespace

// ON_COMMAND_RANGE depends on the nine button ids being consecutive, 1015 to 1023. IDC_POS_TOP and
// IDC_POS_BOTTOM_RIGHT are the lowest and highest number, though top left comes first on screen.
BEGIN_MESSAGE_MAP(CLabelPosDlg, CPropertyPage)
ON_BN_CLICKED(IDC_LABEL_ADD, OnAdd)
ON_BN_CLICKED(IDC_LABEL_REMOVE, OnRemove)
ON_BN_CLICKED(IDC_LABEL_FONT, OnFont)
ON_NOTIFY(UDN_DELTAPOS, IDC_LABEL_X_SPIN, OnXSpin)
ON_NOTIFY(UDN_DELTAPOS, IDC_LABEL_Y_SPIN, OnYSpin)
ON_NOTIFY(UDN_DELTAPOS, IDC_LABEL_ANGLE_SPIN, OnAngleSpin)
ON_COMMAND_RANGE(CLabelLayout::IDC_POS_TOP, CLabelLayout::IDC_POS_BOTTOM_RIGHT, OnPosition)
ON_EN_KILLFOCUS(IDC_LABEL_X, OnXKillFocus)
ON_EN_KILLFOCUS(IDC_LABEL_Y, OnYKillFocus)
ON_EN_KILLFOCUS(IDC_LABEL_ANGLE, OnAngleKillFocus)
ON_BN_CLICKED(IDC_LABEL_ALONG_LINE, OnAlongLine)
ON_BN_CLICKED(IDC_LABEL_FROM_EXTENTS, OnFromExtents)
ON_CBN_SELCHANGE(IDC_LABEL_SIDE, OnSide)
ON_CBN_SELCHANGE(IDC_LABEL_LINE_POSITION, OnLinePosition)
ON_CBN_SELCHANGE(IDC_LABEL_EXTENTS, OnExtents)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_LABEL_LIST, OnSelectionChanged)
END_MESSAGE_MAP()

CLabelPosDlg::CLabelPosDlg() : CPropertyPage(LabelLayoutTemplate()) {}

void CLabelPosDlg::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_LABEL_FIELD, m_FieldList);
    DDX_Control(dx, IDC_LABEL_LIST, m_LabelList);
    DDX_Control(dx, IDC_LABEL_SIDE, m_SideList);
    DDX_Control(dx, IDC_LABEL_LINE_POSITION, m_LinePositionList);
    DDX_Control(dx, IDC_LABEL_EXTENTS, m_ExtentsList);
    if (IsAnchoredKind()) {
        const int units = GetSpinPageUnits();
        // CLabelLayout::OffsetStepped tests no range, so these limits bound an arrow step.
        shrgui::DDX_SpinPageUnits(dx, IDC_LABEL_X_SPIN, m_XSpin, units, -2, 2, 0.01, 2, shrgui::WRAP_AROUND);
        shrgui::DDX_SpinPageUnits(dx, IDC_LABEL_Y_SPIN, m_YSpin, units, -2, 2, 0.01, 2, shrgui::WRAP_AROUND);
        shrgui::DDX_Spin(dx, IDC_LABEL_ANGLE_SPIN, m_AngleSpin, -360, 360, 1, shrgui::WRAP_AROUND);
    }
}

CString CLabelPosDlg::EditText(int id) const
{
    CString text;
    if (CWnd* control = GetDlgItem(id)) control->GetWindowText(text);
    return text;
}

void CLabelPosDlg::SetEditText(int id, const CString& text)
{
    if (CWnd* control = GetDlgItem(id)) control->SetWindowText(text);
}

void CLabelPosDlg::ShowTaken(int id, bool taken, const CString& text)
{
    // An accepted text is rewritten from the stored value too, so 0.5 typed as an offset reads
    // 0.50 afterwards.
    if (taken)
        SetEditText(id, text);
    else  // refused: the value in force back, selected, where the user was typing
        mfcwnd::ReturnFocusToItem(this, id, text);
}

BOOL CLabelPosDlg::OnInitDialog()
{
    // The base call comes first: it runs DoDataExchange, which attaches the list members used
    // below.
    CPropertyPage::OnInitDialog();
    m_LabelList.InsertColumn(0, u"Label Field Name", LVCFMT_LEFT, 120);
    m_LabelList.InsertColumn(1, u"Font", LVCFMT_LEFT, 100);
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    Passert(doc);
    // The item data carries the field index, so OnAdd does not depend on the order in which the
    // list shows the names.
    for (int i = 0; i < doc->GetFieldCount(); ++i) m_FieldList.SetItemData(m_FieldList.AddString(doc->GetFieldName(i)), i);
    m_FieldList.SetCurSel(0);

    // The order of these three lists is part of the data: a list index goes unchanged to SetSide,
    // SetLinePosition or SetExtentsPosition.
    for (const char16_t* side : {u"Above", u"On", u"Below"}) m_SideList.AddString(side);
    for (const char16_t* at : {u"Before the start", u"Beginning", u"Middle", u"End", u"At the end"})
        m_LinePositionList.AddString(at);
    for (const char16_t* at : {u"Center", u"Left", u"Right", u"Top", u"Bottom"})
        m_ExtentsList.AddString(at);

    m_layout = std::make_unique<CLabelLayout>(*doc, m_kind, m_sourceLabels);
    // Appending in row order gives list item i the same number as layout row i, and the handlers
    // rely on that.
    for (const CLabelLayout::Row& row : m_layout->GetRows()) {
        const int item = m_LabelList.InsertItem(m_LabelList.GetItemCount(), row.field);
        m_LabelList.SetItemText(item, 1, row.face);
    }
    for (int id : kAnchoredControls)
        if (CWnd* c = GetDlgItem(id)) c->ShowWindow(IsAnchoredKind() ? SW_SHOW : SW_HIDE);
    for (int id : kLineControls)
        if (CWnd* c = GetDlgItem(id)) c->ShowWindow(IsAnchoredKind() ? SW_HIDE : SW_SHOW);
    // Without data fields there is nothing a label could show.
    GetDlgItem(IDC_LABEL_ADD)->EnableWindow(doc->GetFieldCount() > 0 ? TRUE : FALSE);
    // The constructor leaves the last row selected; this makes the list agree. ShowSelection still
    // runs afterwards because an empty list sends no selection notice, yet its controls must be
    // disabled.
    if (m_layout->GetSelected() >= 0) m_LabelList.SetItemState(m_layout->GetSelected(), LVIS_SELECTED, LVIS_SELECTED);
    ShowSelection();
    return TRUE;
}

void CLabelPosDlg::ShowSelection()
{
    CDrawLabel* label = m_layout ? m_layout->GetSelectedLabel() : nullptr;
    const BOOL on = label ? TRUE : FALSE;
    GetDlgItem(IDC_LABEL_REMOVE)->EnableWindow(on);
    GetDlgItem(IDC_LABEL_FONT)->EnableWindow(on);
    if (IsAnchoredKind()) {
        for (int id : kAnchoredEditable)
            if (CWnd* c = GetDlgItem(id)) c->EnableWindow(on);
        // With no selection the edits are disabled but keep their last text.
        if (label) {
            SetEditText(IDC_LABEL_X, m_layout->OffsetText(true));
            SetEditText(IDC_LABEL_Y, m_layout->OffsetText(false));
            SetEditText(IDC_LABEL_ANGLE, mfc::Format(u"%.12G", label->GetAngle()));
        }
        RepaintPreview();
        return;
    }
    for (int id : {IDC_LABEL_ALONG_LINE, IDC_LABEL_FROM_EXTENTS, IDC_LABEL_SIDE, IDC_LABEL_LINE_POSITION,
                   IDC_LABEL_EXTENTS})
        GetDlgItem(id)->EnableWindow(on);
    auto* line = dynamic_cast<plotix_ui::CDrawPlineLabel*>(label);
    if (!line) {
        RepaintPreview();
        return;
    }
    // The label's placement in the lists, then the chosen radio button's
    // handler places it on the sample line again.
    const bool fromExtents = line->GetAtVertex() != 0;
    // SetCurSel sends no CBN_SELCHANGE, so filling the lists does not trigger OnExtents, OnSide or
    // OnLinePosition.
    m_ExtentsList.SetCurSel(line->GetVertexIndex());
    if (!fromExtents) {
        m_SideList.SetCurSel(line->GetOffsetSide());
        m_LinePositionList.SetCurSel(line->GetLinePosition());
    }
    CheckDlgButton(GetSafeHwnd(), IDC_LABEL_FROM_EXTENTS, fromExtents ? 1 : 0);
    CheckDlgButton(GetSafeHwnd(), IDC_LABEL_ALONG_LINE, fromExtents ? 0 : 1);
    // The handler also sets the final enabled state: the loop above enabled both groups, and one
    // must be disabled again. It repaints as well, so no repaint is needed here.
    if (fromExtents)
        OnFromExtents();
    else
        OnAlongLine();
}

void CLabelPosDlg::RepaintPreview()
{
    if (CWnd* preview = GetDlgItem(IDC_LABEL_PREVIEW)) preview->Invalidate(FALSE);
}

void CLabelPosDlg::OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem)
{
    if (controlId != IDC_LABEL_PREVIEW || !drawItem || !m_layout) {
        CPropertyPage::OnDrawItem(controlId, drawItem);
        return;
    }
    CDC* dc = mfcwnd::DCFromHandle(drawItem->hDC);
    if (!dc) return;
    RECT edge = drawItem->rcItem;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT);
    GraphicsPX g(drawItem->hDC, false);
    if (!g.IsValid()) return;
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    // A missing document or a resolution of zero falls back to 1000000, which also keeps the
    // division below valid.
    const double logPerInch = doc && doc->GetLogPerInch() > 0 ? doc->GetLogPerInch() : 1000000.0;
    shr::Mat3d scale;
    // At 1000000 units per inch the factor is 0.00005, so the symbol position of 1500000 lands at
    // 75 device units on each axis.
    scale.Scale(shr::Vec2d(kPreviewDotsPerInch / logPerInch, kPreviewDotsPerInch / logPerInch), 1);
    g.PushTransform(scale, 0);
    m_layout->DrawPreview(g);
    g.PopTransform();
}

// Moving the selection can bring one notice for the row that loses it and one for the row that
// gains it. In between, GetNextItem may return -1, which Select turns into no selection, so the
// controls can go off and on again.
void CLabelPosDlg::OnSelectionChanged(NMHDR*, LRESULT* result)
{
    if (m_layout) m_layout->Select(m_LabelList.GetNextItem(-1, LVNI_SELECTED));
    ShowSelection();
    if (result) *result = 0;
}

void CLabelPosDlg::OnAdd()
{
    const int sel = m_FieldList.GetCurSel();
    if (sel < 0 || !m_layout) return;
    m_layout->Add(static_cast<int>(m_FieldList.GetItemData(sel)));
    const CLabelLayout::Row& row = m_layout->GetRows().back();
    const int item = m_LabelList.InsertItem(m_LabelList.GetItemCount(), row.field);
    m_LabelList.SetItemText(item, 1, row.face);
    m_LabelList.SetItemState(item, LVIS_SELECTED, LVIS_SELECTED);
    // Setting the item state may already have run OnSelectionChanged; selecting again makes the
    // layout end on the new row whatever the list reported.
    m_layout->Select(item);
    ShowSelection();
}

void CLabelPosDlg::OnFont()
{
    if (!m_layout || !m_layout->GetSelectedLabel()) return;
    CTextAttr attr = m_layout->GetSelectedFont();
    if (!EditTextAttr(attr, this, true, u"Font Attributes")) return;
    m_layout->SetSelectedFont(attr);
    const int item = m_layout->GetSelected();
    m_LabelList.SetItemText(item, 1, m_layout->GetRows()[item].face);
    RepaintPreview();
}

void CLabelPosDlg::OffsetStepped(bool x, const shrgui::CSpinDoubleCtrl& spin)
{
    if (!m_layout || !m_layout->GetSelectedLabel()) return;
    m_layout->OffsetStepped(x, spin.GetPos());
    SetEditText(x ? IDC_LABEL_X : IDC_LABEL_Y, m_layout->OffsetText(x));
    RepaintPreview();
}

void CLabelPosDlg::OnXSpin(NMHDR*, LRESULT* result)
{
    OffsetStepped(true, m_XSpin);
    // Zero lets the up-down control carry on with the step; a nonzero result for UDN_DELTAPOS
    // would stop it.
    if (result) *result = 0;
}

void CLabelPosDlg::OnYSpin(NMHDR*, LRESULT* result)
{
    OffsetStepped(false, m_YSpin);
    if (result) *result = 0;
}

void CLabelPosDlg::OnAngleSpin(NMHDR*, LRESULT* result)
{
    if (result) *result = 0;
    CDrawLabel* label = m_layout ? m_layout->GetSelectedLabel() : nullptr;
    if (!label) return;
    label->SetAngle(m_AngleSpin.GetPos());
    SetEditText(IDC_LABEL_ANGLE, mfc::Format(u"%.12G", label->GetAngle()));
    RepaintPreview();
}

void CLabelPosDlg::OnRemove()
{
    // The index is saved first because Remove resets the layout's selection to -1.
    const int item = m_layout ? m_layout->GetSelected() : -1;
    if (item < 0) return;
    // The layout row and the list item go under the same saved index, which keeps the numbering in
    // step. The selection is then read back from the list, since the remaining rows may have moved
    // up.
    m_layout->Remove();
    m_LabelList.DeleteItem(item);
    m_layout->Select(m_LabelList.GetNextItem(-1, LVNI_SELECTED));
    ShowSelection();
}

void CLabelPosDlg::OnPosition(UINT id)
{
    if (m_layout) m_layout->SetPosition(id);
    RepaintPreview();
}

// Runs whenever the edit loses focus, changed or not. OffsetText is read after the edit, so it
// yields the new value when the text was taken and the old one when it was refused; ShowTaken
// needs no other source for either case.
void CLabelPosDlg::OnXKillFocus()
{
    if (!m_layout || !m_layout->GetSelectedLabel()) return;
    const bool taken = m_layout->OffsetEdited(true, EditText(IDC_LABEL_X));
    ShowTaken(IDC_LABEL_X, taken, m_layout->OffsetText(true));
    RepaintPreview();
}

void CLabelPosDlg::OnYKillFocus()
{
    if (!m_layout || !m_layout->GetSelectedLabel()) return;
    const bool taken = m_layout->OffsetEdited(false, EditText(IDC_LABEL_Y));
    ShowTaken(IDC_LABEL_Y, taken, m_layout->OffsetText(false));
    RepaintPreview();
}

void CLabelPosDlg::OnAngleKillFocus()
{
    CDrawLabel* label = m_layout ? m_layout->GetSelectedLabel() : nullptr;
    if (!label) return;
    const bool taken = m_layout->AngleEdited(EditText(IDC_LABEL_ANGLE));
    // %.12G prints no trailing zeros: 45 reads 45 and 22.5 reads 22.5, unlike the fixed two
    // decimals of the offsets.
    ShowTaken(IDC_LABEL_ANGLE, taken, mfc::Format(u"%.12G", label->GetAngle()));
    RepaintPreview();
}

// Reached from the radio button and from ShowSelection. The label goes back to the line position
// it remembers, and the extents list is disabled so that it cannot move the label meanwhile.
void CLabelPosDlg::OnAlongLine()
{
    if (!m_layout || !m_layout->GetSelectedLabel()) return;
    m_layout->SetFromExtents(false);
    GetDlgItem(IDC_LABEL_SIDE)->EnableWindow(TRUE);
    GetDlgItem(IDC_LABEL_LINE_POSITION)->EnableWindow(TRUE);
    GetDlgItem(IDC_LABEL_EXTENTS)->EnableWindow(FALSE);
    RepaintPreview();
}

// The counterpart of OnAlongLine: the label's angle is reset and its remembered extents index is
// applied, with just the extents list left enabled.
void CLabelPosDlg::OnFromExtents()
{
    if (!m_layout || !m_layout->GetSelectedLabel()) return;
    m_layout->SetFromExtents(true);
    GetDlgItem(IDC_LABEL_SIDE)->EnableWindow(FALSE);
    GetDlgItem(IDC_LABEL_LINE_POSITION)->EnableWindow(FALSE);
    GetDlgItem(IDC_LABEL_EXTENTS)->EnableWindow(TRUE);
    RepaintPreview();
}

void CLabelPosDlg::OnSide()
{
    if (m_layout) m_layout->SetSide(m_SideList.GetCurSel());
    RepaintPreview();
}

void CLabelPosDlg::OnLinePosition()
{
    // Index 1, "Beginning", puts the label at (740u, 1490u) of the sample.
    if (m_layout) m_layout->SetLinePosition(m_LinePositionList.GetCurSel());
    RepaintPreview();
}

void CLabelPosDlg::OnExtents()
{
    if (m_layout) m_layout->SetExtentsPosition(m_ExtentsList.GetCurSel());
    RepaintPreview();
}

// A page that was never opened has no layout, so its source labels stay as they were.
void CLabelPosDlg::TakeLabels()
{
    if (m_layout) m_layout->TakeLabels();
}

CLabelEditSheet::CLabelEditSheet(LPCTSTR caption, CWnd* parent, UINT selectPage) : CPropertySheet(caption, parent, selectPage)
{
    // The sheet refers to its own member, so page and sheet end together. The page's kind and
    // source labels must be set before it opens, because OnInitDialog builds the layout from them.
    AddPage(&m_page);
}
