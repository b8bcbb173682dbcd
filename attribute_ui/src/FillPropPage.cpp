/*
 * Lets the user edit one fill on a property page and shows the result in a sample ellipse. The
 * handlers put a control's new value into m_data and then call Changed, which records a bit in
 * m_changed and repaints the sample. DoDataExchange carries scale and opacity between their edits
 * and m_data and applies the range checks. Opacity has no field of its own: it is the alpha of the
 * background colour, converted by the two percent functions.
 */
#include <plvc/FillPropPage.h>

#include <plvc/DrawGC.h>
#include <plvc/LibraryState.h>
#include <plvc/PatternManager.h>

#include "DialogFields.h"
#include "LocalUtil.h"
#include "PageSupport.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/OwnerDraw.h>
#include <vtrender/Graphics.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace plvc {

IMPLEMENT_DYNCREATE(CFillPropPage, CPropertyPage)

namespace {


// The sample is a disabled owner-drawn button: it takes no clicks and only gives OnDrawItem a
// surface. Both spinners lie over the right end of their edits, such as 185 + 10 = 167 + 28 for
// opacity.
const DlgTemplate kFillPage = {
    CFillPropPage::IDD, u"Fill Properties", 207, 164, u"MS Sans Serif", 8,
    {{-1, DlgItemKind::Text, u"Fill &Pattern:", 7, 8, 56, 8},
     {CFillPropPage::IDC_PATTERN, DlgItemKind::OwnerDrawButton, u"", 65, 5, 68, 14},
     {-1, DlgItemKind::Text, u"&Foreground:", 7, 23, 56, 8},
     {CFillPropPage::IDC_FOREGROUND, DlgItemKind::OwnerDrawButton, u"", 65, 20, 68, 14},
     {-1, DlgItemKind::Text, u"Background:", 7, 38, 56, 8},
     {CFillPropPage::IDC_BACKGROUND, DlgItemKind::OwnerDrawButton, u"", 65, 35, 68, 14},
     {-1, DlgItemKind::Text, u"Opacity:", 137, 39, 30, 8},
     {CFillPropPage::IDC_OPACITY, DlgItemKind::Edit, u"", 167, 37, 28, 12},
     {CFillPropPage::IDC_OPACITY_SPIN, DlgItemKind::UpDown, nullptr, 185, 37, 10, 12, kSpin | UDS_WRAP},
     {-1, DlgItemKind::Text, u"Sc&ale Factor:", 7, 67, 56, 8},
     {CFillPropPage::IDC_SCALE, DlgItemKind::Edit, u"", 64, 65, 49, 12},
     {CFillPropPage::IDC_SCALE_SPIN, DlgItemKind::UpDown, nullptr, 103, 65, 10, 12, kSpin},
     {-1, DlgItemKind::GroupBox, u"Sample", 141, 52, 58, 57},
     {CFillPropPage::IDC_SAMPLE, DlgItemKind::OwnerDrawButton, u"", 146, 63, 48, 40, WS_DISABLED},
     {CFillPropPage::IDC_COVER_GROUP, DlgItemKind::GroupBox, u"Cover Mode", 7, 84, 123, 26},
     {CFillPropPage::IDC_TILING, DlgItemKind::RadioButton, u"&Tiling", 14, 95, 50, 10},
     {CFillPropPage::IDC_STRETCHING, DlgItemKind::RadioButton, u"&Stretching", 70, 95, 55, 10}}};

long RoundHalfAway(double v) { return std::lround(v); }

}  // namespace

// Alpha 128 is 50.2 percent and shows as 50.
int AlphaToOpacityPercent(BYTE alpha) { return static_cast<int>(RoundHalfAway(alpha / 255.0 * 100.0)); }

// 50 percent is 127.5 and rounds up to 128. A whole percent from 0 to 100 survives the trip to
// alpha and back, because one alpha step is only about 0.39 percent. Values outside that range are
// clamped.
BYTE OpacityPercentToAlpha(int percent)
{
    return static_cast<BYTE>(std::clamp<long>(RoundHalfAway(percent / 100.0 * 255.0), 0, 255));
}

BEGIN_MESSAGE_MAP(CFillPropPage, CPropertyPage)
ON_NOTIFY(BN_VALUECHANGED, CFillPropPage::IDC_FOREGROUND, OnForeground)
ON_NOTIFY(BN_VALUECHANGED, CFillPropPage::IDC_BACKGROUND, OnBackground)
ON_NOTIFY(BN_VALUECHANGED, CFillPropPage::IDC_PATTERN, OnPattern)
ON_BN_CLICKED(CFillPropPage::IDC_TILING, OnCover)
ON_BN_CLICKED(CFillPropPage::IDC_STRETCHING, OnCover)
ON_EN_CHANGE(CFillPropPage::IDC_SCALE, OnScaleChange)
ON_EN_CHANGE(CFillPropPage::IDC_OPACITY, OnOpacityChange)
END_MESSAGE_MAP()

CFillPropPage::CFillPropPage(int) : CPropertyPage(kFillPage) {}

BOOL CFillPropPage::OnInitDialog()
{
    // The base call runs the data exchange that attaches the buttons, so it has to come before
    // they are initialized.
    CPropertyPage::OnInitDialog();
    m_foreButton.Initialize(m_data.GetForegroundColor(), m_colourFlag, IDD);
    m_backButton.Initialize(m_data.GetBackgroundColor(), m_colourFlag, IDD);
    // the button tells the page, which takes the manager's pattern (and drops a gradient)
    m_patternButton.Initialize(m_data.GetPatternData().GetIndex(), IDD);
    CheckRadioButton(GetSafeHwnd(), IDC_TILING, IDC_STRETCHING, IDC_STRETCHING);
    // Cleared after the controls are set up, because the pattern button notifies the page during
    // its own set-up and so sets a bit.
    m_changed = 0;
    return TRUE;
}

void CFillPropPage::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_FOREGROUND, m_foreButton);
    DDX_Control(dx, IDC_BACKGROUND, m_backButton);
    DDX_Control(dx, IDC_PATTERN, m_patternButton);
    DDX_Spin(dx, IDC_OPACITY_SPIN, m_opacitySpin, 0, 100, 1, plvc::WRAP_AROUND);
    shrgui::DDX_Spin(dx, IDC_SCALE_SPIN, m_scaleSpin, 0.1, 10.0, 0.1, shrgui::WRAP_AROUND);

    // One local serves both directions: it goes out to the edit on loading and comes back on
    // saving. The limits match those of the spinner.
    double scale = m_data.GetScale();
    DDX_Double(dx, IDC_SCALE, scale);
    DDV_Range(dx, scale, 4, 0.1, 10.0);
    m_data.SetScale(static_cast<float>(scale));

    shr::Color4b back = m_data.GetBackgroundColor();
    std::int32_t opacity = AlphaToOpacityPercent(back.a);
    DDX_Int(dx, IDC_OPACITY, opacity);
    // The colour is written back only on saving. Doing so on loading would round its alpha to a
    // whole percent: 127 shows as 50, which converts to 128.
    if (dx->m_bSaveAndValidate) {
        DDV_Range(dx, opacity, 4, 0, 100);
        back.a = OpacityPercentToAlpha(opacity);
        m_data.SetBackgroundColor(back);
    }
}

// Bits gather in m_changed until OnInitDialog clears them. SetModified, which enables Apply, is
// left out when modified is false, as for pattern, cover and opacity.
void CFillPropPage::Changed(std::uint32_t bit, bool modified)
{
    m_changed |= bit;
    if (CWnd* sample = GetDlgItem(IDC_SAMPLE)) sample->Invalidate();
    if (modified) SetModified();
}

void CFillPropPage::OnForeground(NMHDR*, LRESULT* result)
{
    // a colour for a fill without pattern means a solid fill
    SetFillForeground(m_data, m_foreButton.GetColor(), m_patternButton);
    Changed(FILL_CHANGED_FOREGROUND, true);
    if (result) *result = 0;
}

void CFillPropPage::OnBackground(NMHDR*, LRESULT* result)
{
    shr::Color4b c = m_backButton.GetColor();
    // Picking a background colour makes it opaque, whatever alpha the opacity edit had set.
    c.a = 255;
    m_data.SetBackgroundColor(c);
    Changed(FILL_CHANGED_BACKGROUND, true);
    if (result) *result = 0;
}

void CFillPropPage::OnPattern(NMHDR*, LRESULT* result)
{
    SetFillPattern(m_data, m_patternButton.GetPattern());
    Changed(FILL_CHANGED_PATTERN, false);
    if (result) *result = 0;
}

void CFillPropPage::OnCover()
{
    SetFillCover(this, IDC_TILING, m_data);
    Changed(FILL_CHANGED_COVER, false);
}

void CFillPropPage::OnScaleChange()
{
    if (ReadFillScale(this, IDC_SCALE, m_data)) Changed(FILL_CHANGED_SCALE, true);
}

void CFillPropPage::OnOpacityChange()
{
    // The edit can report a change before DoDataExchange has attached the spinner; such a change
    // is not the user's.
    if (!m_opacitySpin.GetSafeHwnd()) return;
    double value = 0;
    if (!ReadDlgItemDouble(this, IDC_OPACITY, value)) return;
    // Fractions count here: 12.5 percent is 31.875 and gives alpha 32. The clamp turns 250 percent
    // into 255 instead of letting the byte wrap.
    const BYTE alpha = static_cast<BYTE>(std::clamp<long>(RoundHalfAway(value / 100.0 * 255.0), 0, 255));
    shr::Color4b back = m_data.GetBackgroundColor();
    // Filling the edit with the current opacity ends here without setting a change bit, as does
    // retyping the same value.
    if (alpha == back.a) return;
    back.a = alpha;
    m_data.SetBackgroundColor(back);
    Changed(FILL_CHANGED_BACKGROUND, false);
}

void CFillPropPage::OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem)
{
    // Only full redraws paint the sample; focus and selection changes alone do not.
    if (controlId == IDC_SAMPLE && drawItem && (drawItem->itemAction & ODA_DRAWENTIRE)) {
        CDC* dc = mfcwnd::DCFromHandle(drawItem->hDC);
        if (QPainter* p = dc ? dc->GetPainter() : nullptr) {
            const RECT& r = drawItem->rcItem;
            // The rectangle's right and bottom edges are exclusive, so one is taken off to stay on
            // the last pixel: 0 to 48 becomes 0 to 47.
            const shr::Box2d box(r.left, r.top, r.right - 1, r.bottom - 1);
            vtd::Graphics g(p);
            BrushGC brush(m_data, &box);
            g.SetBrush(brush);
            // the ellipse inside the box, as a polygon fine enough for a sample
            const double cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
            const double rx = (box.x1 - box.x0) / 2, ry = (box.y1 - box.y0) / 2;
            std::vector<shr::Vec2d> ring(72);
            // The 72 points lie 5 degrees apart, from 0 to 355, so the first is not repeated at
            // the end.
            for (std::size_t i = 0; i < ring.size(); ++i) {
                const double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(ring.size());
                ring[i] = shr::Vec2d(cx + rx * std::cos(a), cy + ry * std::sin(a));
            }
            g.DrawPolygon(ring.data(), ring.size());
        }
    }
    CPropertyPage::OnDrawItem(controlId, drawItem);
}

}  // namespace plvc
