/*
 * Edits one line's style, colour, width and, where the template has them, its end caps and cap
 * scale. Control notifications write straight into m_data, set a bit in m_changed and invalidate
 * the sample, which is drawn from m_data rather than from the controls. DoDataExchange attaches
 * the controls and exchanges width and cap scale with the same object. OnInitDialog lets the base
 * do that first, then fills the buttons and lists, and finally clears the change bits and sets
 * m_ready, which the two edit handlers wait for.
 */
#include <plvc/LinePropPage.h>

#include <plvc/DrawGC.h>
#include <plvc/DrawSamples.h>
#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>

#include "DialogFields.h"
#include "LocalUtil.h"
#include "PageSupport.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/OwnerDraw.h>
#include <vtrender/LineStyle.h>

#include <QComboBox>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace plvc {

IMPLEMENT_DYNCREATE(CLinePropPage, CPropertyPage)

namespace {


std::vector<DlgItem> LineItems(bool endStyles)
{
    // The group box spans the page: 163 units with end controls, 93 without. The sample inside is
    // 4 units narrower, so 159 or 89.
    const int sampleWidth = endStyles ? 163 : 93;
    std::vector<DlgItem> items = {
        {-1, DlgItemKind::Text, u"&Style:", 7, 10, 24, 8},
        {CLinePropPage::IDC_STYLE, DlgItemKind::OwnerDrawButton, u"", 32, 7, 68, 14},
        {-1, DlgItemKind::Text, u"&Color:", 7, 29, 24, 8},
        {CLinePropPage::IDC_COLOR, DlgItemKind::OwnerDrawButton, u"", 32, 26, 68, 14},
        {-1, DlgItemKind::Text, u"&Width:", 7, 47, 24, 8},
        {CLinePropPage::IDC_WIDTH, DlgItemKind::Edit, u"", 31, 45, 69, 12},
        {CLinePropPage::IDC_WIDTH_SPIN, DlgItemKind::UpDown, nullptr, 90, 45, 10, 12, kSpin | UDS_WRAP},
        {-1, DlgItemKind::GroupBox, u"Sample", 7, 63, sampleWidth, 29},
        {IDC_LINE_SAMPLE, DlgItemKind::OwnerDrawButton, u"", 9, 72, sampleWidth - 4, 17, WS_DISABLED}};
    if (endStyles) {
        const std::vector<DlgItem> ends = {
            {IDC_ENDS_GROUP, DlgItemKind::GroupBox, u"End Styles", 7, 98, 163, 36},
            {IDC_START_LABEL, DlgItemKind::Text, u"Start", 13, 108, 50, 8},
            {IDC_START_CAP, DlgItemKind::ComboBox, nullptr, 13, 117, 60, 80, CBS_DROPDOWNLIST | WS_VSCROLL},
            {IDC_SCALE_LABEL, DlgItemKind::Text, u"Scale", 78, 108, 30, 8},
            {IDC_END_SCALE, DlgItemKind::Edit, u"", 78, 117, 30, 12},
            {IDC_END_SCALE_SPIN, DlgItemKind::UpDown, nullptr, 98, 117, 10, 12, kSpin | UDS_WRAP},
            {IDC_END_LABEL, DlgItemKind::Text, u"End", 113, 108, 50, 8},
            {IDC_END_CAP, DlgItemKind::ComboBox, nullptr, 113, 117, 52, 80, CBS_DROPDOWNLIST | WS_VSCROLL}};
        items.insert(items.end(), ends.begin(), ends.end());
    }
    return items;
}

const DlgTemplate kLinePage = {CLinePropPage::IDD, u"Line Properties", 177, 142, u"MS Sans Serif", 8, LineItems(true)};
const DlgTemplate kPlainLinePage = {CLinePropPage::IDD_PLAIN, u"Line Properties", 107, 98, u"MS Sans Serif", 8, LineItems(false)};

// A negative id lets endStyles choose the layout. The page's own two ids win over endStyles, and
// another id goes to PageTemplate, so the layout and m_endStyles can disagree; HasEndControls
// covers that case.
const DlgTemplate& LineTemplate(bool endStyles, int id)
{
    if (id < 0) return endStyles ? kLinePage : kPlainLinePage;
    if (id == CLinePropPage::IDD) return kLinePage;
    if (id == CLinePropPage::IDD_PLAIN) return kPlainLinePage;
    return PageTemplate(id, kLinePage);
}

}  // namespace

// Numbers from 5000 are looked up in the drawing library and numbers from 1000 are positions in
// the global table: 5002 asks for id 2, 1003 reads entry 3. A number below 1000, an unknown id or
// a position past the end gives a default item instead of an error.
LINEITEM LineItemOfStyle(int style)
{
    if (style >= 5000) {
        const auto complex = vtd::SystemCXLineStyles::Instance().MapLegacyIdToStyle(style - 5000);
        if (complex) return LINEITEM(complex->GetName().c_str(), *complex);
        return LINEITEM();
    }
    LINEITEM item;
    if (style >= 1000) {
        const CLineStyleTable* table = GetGlobalLineStyleTable();
        const int index = style - 1000;
        if (table && index < table->GetSize()) table->Get(index, item);
    }
    return item;
}

// ---- the line page

BEGIN_MESSAGE_MAP(CLinePropPage, CPropertyPage)
ON_NOTIFY(BN_VALUECHANGED, CLinePropPage::IDC_COLOR, OnColour)
ON_NOTIFY(BN_VALUECHANGED, CLinePropPage::IDC_STYLE, OnStyle)
ON_EN_CHANGE(CLinePropPage::IDC_WIDTH, OnWidthChange)
ON_EN_CHANGE(IDC_END_SCALE, OnEndScaleChange)
ON_CBN_SELCHANGE(IDC_START_CAP, OnStartCap)
ON_CBN_SELCHANGE(IDC_END_CAP, OnEndCap)
END_MESSAGE_MAP()

CLinePropPage::CLinePropPage(bool endStyles, int templateId, int unused)
    : CPropertyPage(LineTemplate(endStyles, templateId)), m_templateId(static_cast<int>(LineTemplate(endStyles, templateId).id)),
      m_endStyles(endStyles), m_unused(unused)
{
}

// Asks the window itself, because the template may lack the end controls whatever m_endStyles
// says.
bool CLinePropPage::HasEndControls() const { return GetDlgItem(IDC_START_CAP) && GetDlgItem(IDC_END_CAP); }

BOOL CLinePropPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_colourButton.Initialize(m_data.GetColor(), m_colourFlag, m_templateId);
    // the button tells the page, whose handler applies the style again
    m_styleButton.Initialize(m_data.GetLegacyStyle(), *GetGlobalLineStyleTable(), m_templateId);
    InitEndStyleControls(this, m_data, m_endStyles && HasEndControls());
    // Filling the controls sends notifications, and OnStyle sets its change bit for the one from
    // the style button. Clearing the bits here, after the filling, leaves just the user's changes
    // recorded.
    m_changed = 0;
    m_ready = true;
    return TRUE;
}

void CLinePropPage::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_COLOR, m_colourButton);
    DDX_Control(dx, IDC_STYLE, m_styleButton);
    shrgui::DDX_SpinPageUnits(dx, IDC_WIDTH_SPIN, m_widthSpin, PageUnitsSpinCode(), 0.0, 0.5, 0.01, 3,
                              shrgui::WRAP_AROUND);
    // The end controls are attached whenever they exist, but the scale is exchanged only if end
    // styles were asked for as well.
    const bool ends = HasEndControls();
    if (ends) {
        shrgui::DDX_Spin(dx, IDC_END_SCALE_SPIN, m_endScaleSpin, 0.1, 100.0, 0.1, shrgui::WRAP_AROUND);
        DDX_Control(dx, IDC_START_CAP, m_startList);
        DDX_Control(dx, IDC_END_CAP, m_endList);
    }
    if (m_endStyles && ends) {
        double scale = m_data.GetCapScale();
        DDX_Double(dx, IDC_END_SCALE, scale);
        DDV_Range(dx, scale, 3, 0.1, 0.0);
        DDV_Range(dx, scale, 8, 0.0, 100.0);
        m_data.SetCapScale(scale);
    }
    // Converting a double outside the 32-bit range to an integer is undefined, so the width is
    // clamped first. The fraction is dropped: 12.7 is exchanged as 12.
    std::int32_t width = static_cast<std::int32_t>(std::clamp(m_data.GetWidth(), -2147483648.0, 2147483647.0));
    DDX_Length(dx, IDC_WIDTH, width, 3);
    DDV_LengthRange(dx, width, 4, 0, 500);
    m_data.SetWidth(width);
}

// Bits add up in m_changed until the page is initialised again. The sample is repainted for each
// change, while SetModified is called only on request.
void CLinePropPage::Changed(std::uint32_t bit, bool modified)
{
    m_changed |= bit;
    if (CWnd* sample = GetDlgItem(IDC_LINE_SAMPLE)) sample->Invalidate();
    if (modified) SetModified();
}

void CLinePropPage::OnColour(NMHDR*, LRESULT* result)
{
    m_data.SetColor(m_colourButton.GetColor());
    Changed(LINE_CHANGED_COLOR, true);
    if (result) *result = 0;
}

// Also runs while the page opens, since the button notifies from its Initialize. Passing false
// keeps that from calling SetModified.
void CLinePropPage::OnStyle(NMHDR*, LRESULT* result)
{
    SetLineStyle(m_data, m_styleButton.GetStyle());
    Changed(LINE_CHANGED_STYLE, false);
    if (result) *result = 0;
}

void CLinePropPage::OnWidthChange()
{
    // Filling the edit during initialisation raises a change as well; before m_ready that must not
    // write back into m_data.
    if (!m_ready) return;
    if (ReadLineWidth(this, IDC_WIDTH, m_data)) Changed(LINE_CHANGED_WIDTH, true);
}

void CLinePropPage::OnEndScaleChange()
{
    if (!m_ready) return;
    double value = 0;
    // Half-typed or out-of-range text leaves the last good scale in place: 0 is refused, 100 is
    // accepted. The negated test also refuses a value that is not a number.
    if (!ReadDlgItemDouble(this, IDC_END_SCALE, value) || !(value > 0.0 && value <= 100.0)) return;
    m_data.SetCapScale(value);
    Changed(LINE_CHANGED_ENDS, true);
}

void CLinePropPage::OnStartCap()
{
    m_data.SetStartCap(CapOfList(this, IDC_START_CAP));
    Changed(LINE_CHANGED_ENDS, true);
}

void CLinePropPage::OnEndCap()
{
    m_data.SetEndCap(CapOfList(this, IDC_END_CAP));
    Changed(LINE_CHANGED_ENDS, true);
}

void CLinePropPage::OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem)
{
    // Focus and selection repaints are skipped for the sample. The base still gets the call for
    // every control, as the other owner-drawn buttons need it.
    if (controlId == IDC_LINE_SAMPLE && drawItem && (drawItem->itemAction & ODA_DRAWENTIRE))
        DrawLineSample(drawItem, m_data);
    CPropertyPage::OnDrawItem(controlId, drawItem);
}

}  // namespace plvc
