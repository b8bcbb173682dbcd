/*
 * Runs a property page that edits one line and one fill side by side, with a sample drawing of
 * each. Controls report a change to a handler, which updates m_line or m_fill, sets a bit in the
 * matching change mask and has the samples repainted. Numeric fields also pass through
 * DoDataExchange, which checks their ranges. The template, with or without cover modes, is settled
 * in the constructor, so code that touches the cover buttons must cope with their absence.
 */
#include <plvc/LineFillPage.h>

#include <plvc/DrawGC.h>
#include <plvc/DrawSamples.h>
#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>
#include <plvc/PatternManager.h>

#include "DialogFields.h"
#include "LocalUtil.h"
#include "PageSupport.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/OwnerDraw.h>
#include <vtrender/Graphics.h>

#include <QPainter>

#include <algorithm>
#include <cfloat>

namespace plvc {

// Lets the framework create the page from its run-time class, which needs a constructor callable
// without arguments.
IMPLEMENT_DYNCREATE(CLineFillPage, CPropertyPage)

namespace {


// Builds the control list for both page variants. Order matters: in a Windows dialog the mnemonic
// of a text label moves the focus to the control after it, so each such label has to stay directly
// before its field.
std::vector<DlgItem> LineFillItems(bool coverModes)
{
    std::vector<DlgItem> items = {
        {-1, DlgItemKind::GroupBox, u"Line Properties", 2, 1, 104, 65},
        {-1, DlgItemKind::Text, u"&Style:", 8, 14, 26, 8},
        {CLineFillPage::IDC_STYLE, DlgItemKind::OwnerDrawButton, u"", 34, 11, 66, 14},
        {-1, DlgItemKind::Text, u"&Color:", 8, 32, 26, 8},
        {CLineFillPage::IDC_LINE_COLOR, DlgItemKind::OwnerDrawButton, u"", 34, 29, 66, 14},
        {-1, DlgItemKind::Text, u"&Width:", 8, 50, 26, 8},
        {CLineFillPage::IDC_WIDTH, DlgItemKind::Edit, u"", 34, 48, 66, 12},
        {CLineFillPage::IDC_WIDTH_SPIN, DlgItemKind::UpDown, nullptr, 90, 48, 10, 12, kSpin | UDS_WRAP},
        {-1, DlgItemKind::GroupBox, u"Sample", 1, 83, 104, 41},
        {IDC_LINE_SAMPLE, DlgItemKind::OwnerDrawButton, u"", 6, 94, 94, 24, WS_DISABLED},
        {IDC_ENDS_GROUP, DlgItemKind::GroupBox, u"End Styles", 1, 127, 104, 58},
        {IDC_START_LABEL, DlgItemKind::Text, u"Start", 6, 138, 40, 8},
        {IDC_START_CAP, DlgItemKind::ComboBox, nullptr, 6, 147, 60, 80, CBS_DROPDOWNLIST | WS_VSCROLL},
        {IDC_SCALE_LABEL, DlgItemKind::Text, u"Scale", 70, 138, 30, 8},
        {IDC_END_SCALE, DlgItemKind::Edit, u"", 70, 147, 30, 12},
        {IDC_END_SCALE_SPIN, DlgItemKind::UpDown, nullptr, 90, 147, 10, 12, kSpin | UDS_WRAP},
        {IDC_END_LABEL, DlgItemKind::Text, u"End", 6, 163, 40, 8},
        {IDC_END_CAP, DlgItemKind::ComboBox, nullptr, 6, 172, 60, 80, CBS_DROPDOWNLIST | WS_VSCROLL},
        {-1, DlgItemKind::GroupBox, u"Fill Properties", 110, 1, 115, 81},
        {-1, DlgItemKind::Text, u"Pattern:", 115, 14, 40, 8},
        {CLineFillPage::IDC_PATTERN, DlgItemKind::OwnerDrawButton, u"", 160, 11, 60, 14},
        {-1, DlgItemKind::Text, u"Foreground:", 115, 32, 42, 8},
        {CLineFillPage::IDC_FOREGROUND, DlgItemKind::OwnerDrawButton, u"", 160, 29, 60, 14},
        {CLineFillPage::IDC_BACKGROUND_SWITCH, DlgItemKind::CheckBox, u"Background:", 115, 49, 44, 10},
        {CLineFillPage::IDC_BACKGROUND, DlgItemKind::OwnerDrawButton, u"", 160, 47, 60, 14},
        {22045, DlgItemKind::Text, coverModes ? u"Scale &Factor:" : u"Sc&ale Factor:", 115, 67, 44, 8},
        {CLineFillPage::IDC_SCALE, DlgItemKind::Edit, u"", 160, 65, 50, 12},
        {CLineFillPage::IDC_SCALE_SPIN, DlgItemKind::UpDown, nullptr, 200, 65, 10, 12, kSpin | UDS_WRAP}};
    // Cover modes take the left part of the area below the fill group, which shrinks the fill
    // sample from 105 to 43 units wide. Without them the sample gets the whole width.
    if (coverModes) {
        const std::vector<DlgItem> more = {
            {CLineFillPage::IDC_COVER_GROUP, DlgItemKind::GroupBox, u"Cover Mode", 109, 85, 60, 40},
            {CLineFillPage::IDC_TILING, DlgItemKind::RadioButton, u"&Tiling", 114, 96, 50, 10},
            {CLineFillPage::IDC_STRETCHING, DlgItemKind::RadioButton, u"Stretc&hing", 114, 109, 50, 10},
            {-1, DlgItemKind::GroupBox, u"Sample", 172, 85, 53, 40},
            {CLineFillPage::IDC_FILL_SAMPLE, DlgItemKind::OwnerDrawButton, u"", 177, 95, 43, 25, WS_DISABLED}};
        items.insert(items.end(), more.begin(), more.end());
    } else {
        items.push_back({-1, DlgItemKind::GroupBox, u"Sample", 110, 83, 115, 41});
        items.push_back({CLineFillPage::IDC_FILL_SAMPLE, DlgItemKind::OwnerDrawButton, u"", 115, 94, 105, 25, WS_DISABLED});
    }
    return items;
}

// Both templates live for the whole run, because LineFillTemplate hands out references to them.
const DlgTemplate kLineFillPage = {CLineFillPage::IDD, u"Line-Fill", 228, 188, u"MS Sans Serif", 8, LineFillItems(true)};
const DlgTemplate kLineFillNoCover = {CLineFillPage::IDD_NO_COVER, u"Line-Fill", 228, 187, u"MS Sans Serif", 8,
                                      LineFillItems(false)};

const DlgTemplate& LineFillTemplate(int id)
{
    // A negative id means the library default: pictureFillPage, which InitvtcomLib sets to 1,
    // selects the variant with cover modes.
    if (id < 0) id = GetLibraryState().pictureFillPage ? CLineFillPage::IDD : CLineFillPage::IDD_NO_COVER;
    if (id == CLineFillPage::IDD) return kLineFillPage;
    if (id == CLineFillPage::IDD_NO_COVER) return kLineFillNoCover;
    return PageTemplate(id, kLineFillPage);
}

}  // namespace

// Buttons report through BN_VALUECHANGED, edit fields through EN_CHANGE. An edit field can also
// send EN_CHANGE when the program sets its text, so these handlers may run without any user input.
BEGIN_MESSAGE_MAP(CLineFillPage, CPropertyPage)
ON_NOTIFY(BN_VALUECHANGED, CLineFillPage::IDC_FOREGROUND, OnForeground)
ON_NOTIFY(BN_VALUECHANGED, CLineFillPage::IDC_BACKGROUND, OnBackground)
ON_BN_CLICKED(CLineFillPage::IDC_BACKGROUND_SWITCH, OnBackgroundSwitch)
ON_NOTIFY(BN_VALUECHANGED, CLineFillPage::IDC_PATTERN, OnPattern)
ON_BN_CLICKED(CLineFillPage::IDC_TILING, OnCover)
ON_BN_CLICKED(CLineFillPage::IDC_STRETCHING, OnCover)
ON_EN_CHANGE(CLineFillPage::IDC_SCALE, OnScaleChange)
ON_NOTIFY(BN_VALUECHANGED, CLineFillPage::IDC_LINE_COLOR, OnLineColour)
ON_NOTIFY(BN_VALUECHANGED, CLineFillPage::IDC_STYLE, OnStyle)
ON_EN_CHANGE(CLineFillPage::IDC_WIDTH, OnWidthChange)
ON_EN_CHANGE(IDC_END_SCALE, OnEndScaleChange)
ON_CBN_SELCHANGE(IDC_START_CAP, OnStartCap)
ON_CBN_SELCHANGE(IDC_END_CAP, OnEndCap)
END_MESSAGE_MAP()

CLineFillPage::CLineFillPage(int templateId, int unused)
    : CPropertyPage(LineFillTemplate(templateId)), m_templateId(static_cast<int>(LineFillTemplate(templateId).id)),
      m_unused(unused)
{
}

BOOL CLineFillPage::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches the button members to their controls.
    // Initialize must come after it.
    CPropertyPage::OnInitDialog();
    SetWindowText(m_caption);
    m_foreButton.Initialize(m_fill.GetForegroundColor(), m_colourFlag, m_templateId);
    m_backButton.Initialize(m_fill.GetBackgroundColor(), m_colourFlag, m_templateId);
    // the pattern button tells the page, which takes the manager's pattern (and drops a gradient)
    m_patternButton.Initialize(m_fill.GetPatternData().GetIndex(), m_templateId);
    m_lineColourButton.Initialize(m_line.GetColor(), m_colourFlag, m_templateId);
    // so does the style button, which marks the page modified
    m_styleButton.Initialize(m_line.GetLegacyStyle(), *GetGlobalLineStyleTable(), m_templateId);
    // The template without cover modes has no such button, so the lookup doubles as the test for
    // the variant. Any cover mode other than tiling shows as stretching.
    if (GetDlgItem(IDC_TILING))
        CheckRadioButton(GetSafeHwnd(), IDC_TILING, IDC_STRETCHING,
                         m_fill.GetCoverMode() == vtd::WM_Tile ? IDC_TILING : IDC_STRETCHING);
    // Filling the edit fields above can already have set change bits through EN_CHANGE. Clearing
    // them here makes the masks count only what changes afterwards.
    m_lineChanged = 0;
    m_fillChanged = 0;
    InitEndStyleControls(this, m_line, m_endStyles);
    return TRUE;
}

// Runs in both directions: it fills the controls when the page opens and reads them back when the
// page is saved. Controls are attached first, since the later steps work on them.
void CLineFillPage::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_START_CAP, m_startList);
    DDX_Control(dx, IDC_END_CAP, m_endList);
    DDX_Control(dx, IDC_FOREGROUND, m_foreButton);
    DDX_Control(dx, IDC_BACKGROUND, m_backButton);
    DDX_Control(dx, IDC_PATTERN, m_patternButton);
    DDX_Control(dx, IDC_LINE_COLOR, m_lineColourButton);
    DDX_Control(dx, IDC_STYLE, m_styleButton);

    shrgui::DDX_SpinPageUnits(dx, IDC_WIDTH_SPIN, m_widthSpin, PageUnitsSpinCode(), 0.0, 0.5, 0.01, 3,
                              shrgui::WRAP_AROUND);
    // The field works on whole 32-bit values, so the width is limited to that range before the
    // cast, and a fraction is cut: 12.7 becomes 12.
    std::int32_t width = static_cast<std::int32_t>(std::clamp(m_line.GetWidth(), -2147483648.0, 2147483647.0));
    DDX_Length(dx, IDC_WIDTH, width, 3);
    // A range check has to follow the exchange of its own field, because a failure is reported
    // against the control exchanged last. A failed check leaves by exception, so the assignment
    // below is not reached and m_line keeps its width.
    DDV_LengthRange(dx, width, 4, 0, 500);
    m_line.SetWidth(width);

    shrgui::DDX_Spin(dx, IDC_END_SCALE_SPIN, m_endScaleSpin, 0.1, 100.0, 0.1, shrgui::WRAP_AROUND);
    shrgui::DDX_Spin(dx, IDC_SCALE_SPIN, m_scaleSpin, 0.1, 10.0, 0.1, shrgui::WRAP_AROUND);

    // The fill stores its scale as a float, so a double travels through the exchange and is
    // narrowed only after passing the check from 0.1 to 10.
    double scale = m_fill.GetScale();
    DDX_Double(dx, IDC_SCALE, scale);
    DDV_Range(dx, scale, 4, 0.1, 10.0);
    m_fill.SetScale(static_cast<float>(scale));

    // Without end styles the cap scale of the line is neither shown nor changed.
    if (m_endStyles) {
        double capScale = m_line.GetCapScale();
        DDX_Double(dx, IDC_END_SCALE, capScale);
        DDV_Range(dx, capScale, 3, DBL_MIN, 0.0);
        m_line.SetCapScale(capScale);
    }
}

// Bits add up until OnInitDialog clears them, so the mask tells which fill attributes were
// touched. With modified false the sample is still redrawn, but the page is not flagged as
// modified from here.
void CLineFillPage::FillChanged(std::uint16_t bit, bool modified)
{
    m_fillChanged |= bit;
    if (CWnd* sample = GetDlgItem(IDC_FILL_SAMPLE)) sample->Invalidate();
    if (modified) SetModified();
}

// The fill sample is outlined with the same line, so colour, style and width need both samples
// repainted. End caps do not show on a closed rectangle, and their handlers pass false.
void CLineFillPage::LineChanged(std::uint16_t bit, bool bothSamples)
{
    m_lineChanged |= bit;
    if (CWnd* sample = GetDlgItem(IDC_LINE_SAMPLE)) sample->Invalidate();
    if (bothSamples)
        if (CWnd* sample = GetDlgItem(IDC_FILL_SAMPLE)) sample->Invalidate();
    SetModified();
}

void CLineFillPage::OnForeground(NMHDR*, LRESULT* result)
{
    // a colour for a fill without pattern means a solid fill
    SetFillForeground(m_fill, m_foreButton.GetColor(), m_patternButton);
    FillChanged(FILL_CHANGED_FOREGROUND, true);
    if (result) *result = 0;
}

void CLineFillPage::OnBackground(NMHDR*, LRESULT* result)
{
    m_fill.SetBackgroundColor(m_backButton.GetColor());
    FillChanged(FILL_CHANGED_BACKGROUND, true);
    if (result) *result = 0;
}

void CLineFillPage::OnBackgroundSwitch() { FillChanged(FILL_CHANGED_BACKGROUND_SWITCH, true); }

// Passes false for modified, so this handler does not flag the page itself.
void CLineFillPage::OnPattern(NMHDR*, LRESULT* result)
{
    SetFillPattern(m_fill, m_patternButton.GetPattern());
    FillChanged(FILL_CHANGED_PATTERN, false);
    if (result) *result = 0;
}

// Serves both radio buttons. The helper gets only the tiling id and works out the mode from it.
void CLineFillPage::OnCover()
{
    SetFillCover(this, IDC_TILING, m_fill);
    FillChanged(FILL_CHANGED_COVER, true);
}

void CLineFillPage::OnScaleChange()
{
    // When the helper returns false, no bit is set and the sample keeps its last picture.
    if (ReadFillScale(this, IDC_SCALE, m_fill)) FillChanged(FILL_CHANGED_SCALE, false);
}

void CLineFillPage::OnLineColour(NMHDR*, LRESULT* result)
{
    m_line.SetColor(m_lineColourButton.GetColor());
    LineChanged(LINE_CHANGED_COLOR, true);
    if (result) *result = 0;
}

void CLineFillPage::OnStyle(NMHDR*, LRESULT* result)
{
    SetLineStyle(m_line, m_styleButton.GetStyle());
    LineChanged(LINE_CHANGED_STYLE, true);
    if (result) *result = 0;
}

void CLineFillPage::OnWidthChange()
{
    if (ReadLineWidth(this, IDC_WIDTH, m_line)) LineChanged(LINE_CHANGED_WIDTH, true);
}

// Records the change without reading the field; the typed scale reaches m_line through
// DoDataExchange.
void CLineFillPage::OnEndScaleChange() { LineChanged(LINE_CHANGED_ENDS, false); }

// The list selection goes into the line before the repaint is requested, so the sample is drawn
// with the new cap.
void CLineFillPage::OnStartCap()
{
    m_line.SetStartCap(CapOfList(this, IDC_START_CAP));
    LineChanged(LINE_CHANGED_ENDS, false);
}

void CLineFillPage::OnEndCap()
{
    m_line.SetEndCap(CapOfList(this, IDC_END_CAP));
    LineChanged(LINE_CHANGED_ENDS, false);
}

void CLineFillPage::OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem)
{
    // Only full redraws matter: the samples are disabled controls, so focus and selection changes
    // need no drawing.
    if (drawItem && (drawItem->itemAction & ODA_DRAWENTIRE)) {
        if (controlId == IDC_LINE_SAMPLE) DrawLineSample(drawItem, m_line);
        if (controlId == IDC_FILL_SAMPLE) {
            if (QPainter* p = PainterOf(drawItem->hDC)) {
                const RECT& r = drawItem->rcItem;
                // The right and bottom edges of a RECT lie outside it, so the box ends one pixel
                // earlier. For a 100 x 40 item the box runs to 99 and 39, and the clip keeps
                // pixels 1 to 98 and 1 to 38, which leaves the border alone.
                const shr::Box2d box(r.left, r.top, r.right - 1, r.bottom - 1);
                // The painter belongs to the device context and is used again afterwards, so the
                // clip, pen and brush must not outlast this block.
                p->save();
                p->setClipRect(QRect(r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2));
                const CLibraryState& state = GetLibraryState();
                // Draws the outline at half the screen's scale: 96 pixels and 1200 logical units
                // per inch give 96 * 0.5 / 1200 = 0.04. The 0.5 also keeps the division from being
                // an integer one.
                const double factor = state.displayLogPerInchX * 0.5 / state.logPerInch;
                vtd::Graphics g(p);
                PenGC pen(m_line, &factor);
                BrushGC brush(m_fill, &box);
                g.SetPen(pen);
                g.SetBrush(brush);
                g.DrawRectangle(box);
                p->restore();
            }
        }
    }
    // Each item goes on to the base class, whether or not a sample was drawn for it above.
    CPropertyPage::OnDrawItem(controlId, drawItem);
}

}  // namespace plvc
