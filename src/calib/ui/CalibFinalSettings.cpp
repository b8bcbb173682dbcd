// Step four of the tablet calibration wizard: tolerances, display units,
// the number of decimals (written into the document at once) and the
// function of each tablet button.
#include "CalibrationDialog.h"


#include <mfc/Format.h>
#include <mfcwnd/Dialog.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/UpDown.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>

#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Runs the wizard page that edits tolerances, display units, decimals and button functions, most
// of them straight in the sheet's members and the decimals in the host. ShowValues copies the
// sheet into the controls, and the small handlers copy single choices back as they are made. The
// typed fields go through Validate, which both checks and stores, so it runs when a field loses
// focus, on activation, on a spin step and before Next. List and combo positions serve as the
// stored codes, so the lists must be filled before ShowValues selects in them. m_Initialising
// keeps list notifications from touching the function combo while the page fills itself.
const DlgTemplate kCalibFinalSettingsTemplate = {
    CCalibFinalSettings::IDD,
    u"Calibration Settings",
    339,
    143,
    u"MS Shell Dlg",
    8,
    {
        {0xFFFF, DlgItemKind::Text, u"Step Four: Enter final calibration/project settings.", 7, 4, 325, 8},
        {0xFFFF, DlgItemKind::GroupBox, u"Tolerance Settings", 7, 16, 150, 52},
        {0xFFFF, DlgItemKind::Text, u"&Vertex Tolerance:", 12, 28, 65, 8},
        {CCalibFinalSettings::IDC_VERTEX_TOL, DlgItemKind::Edit, nullptr, 80, 26, 70, 12},
        {0xFFFF, DlgItemKind::Text, u"&Snap Tolerance:", 12, 42, 65, 8},
        {CCalibFinalSettings::IDC_SNAP_TOL, DlgItemKind::Edit, nullptr, 80, 40, 70, 12},
        {CCalibFinalSettings::IDC_AUTO_SNAP, DlgItemKind::CheckBox, u"&Auto Snap Nodes", 12, 55, 100, 10},
        {0xFFFF, DlgItemKind::GroupBox, u"Calculated Display Units", 7, 70, 150, 40},
        {0xFFFF, DlgItemKind::Text, u"Len&gth:", 12, 82, 30, 8},
        {CCalibFinalSettings::IDC_LENGTH_UNITS, DlgItemKind::ComboBox, nullptr, 45, 80, 105, 120, CBS_DROPDOWNLIST},
        {0xFFFF, DlgItemKind::Text, u"A&rea:", 12, 96, 30, 8},
        {CCalibFinalSettings::IDC_AREA_UNITS, DlgItemKind::ComboBox, nullptr, 45, 94, 105, 120, CBS_DROPDOWNLIST},
        {0xFFFF, DlgItemKind::GroupBox, u"Numeric &Display Format", 7, 112, 150, 28},
        {CCalibFinalSettings::IDC_DECIMALS, DlgItemKind::Edit, nullptr, 12, 123, 30, 12},
        {CCalibFinalSettings::IDC_DECIMALS_SPIN, DlgItemKind::UpDown, nullptr, 42, 123, 10, 12,
         UDS_AUTOBUDDY | UDS_ARROWKEYS},
        {CCalibFinalSettings::IDC_SAMPLE, DlgItemKind::Text, u"12345.123456789", 60, 125, 90, 8},
        {CCalibFinalSettings::IDC_BUTTON_GROUP, DlgItemKind::GroupBox, u"Tablet Button Settings", 162, 16, 170, 124},
        {CCalibFinalSettings::IDC_BUTTON_LIST, DlgItemKind::ListView, nullptr, 167, 27, 160, 90},
        {CCalibFinalSettings::IDC_SELECT_LABEL, DlgItemKind::Text, u"Select &Button:", 167, 124, 50, 8},
        {CCalibFinalSettings::IDC_FUNCTION, DlgItemKind::ComboBox, nullptr, 220, 122, 107, 150, CBS_DROPDOWNLIST},
    },
};

// The position in this table is the value kept in m_LengthUnits, since the combo is filled in this
// order and its selection index is stored as it is: "Meters" is 8. Inserting or sorting entries
// would change the meaning of values already stored.
const char16_t* const kLengthUnits[] = {u"<unspecified>", u"Centimeters", u"Chains",      u"Feet",
                                        u"Inches",        u"Kilometers",  u"Lat/Long (dec. deg)",
                                        u"Links",         u"Meters",      u"Miles",       u"Millimeters",
                                        u"Nautical Miles", u"Rods",       u"USFeet",      u"Yards"};
// Same rule as for the lengths: the index is the stored m_AreaUnits, so "Acres" is 1 and "Square
// Meters" is 5.
const char16_t* const kAreaUnits[] = {u"<unspecified>", u"Acres",        u"Square Kilometers",
                                      u"Square Miles",  u"Square Yards", u"Square Meters",
                                      u"Square Feet",   u"Square Centimeters", u"Square Inches"};
// Upper bound for both the spin range and the check in Validate. The range message there spells
// its 9.0 out, so the two have to change together.
constexpr int kMaxDecimals = 9;

// The text as a finite number; false for anything else ("nan" and "inf" too).
bool ReadNumber(const CString& text, double& value)
{
    // The UTF-8 copy must stay alive in s, because begin and end point into it until the last
    // test.
    const std::string s = text.ToUtf8();
    const char* begin = s.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    // strtod leaves end at the start when it finds no number, which covers empty and blank text.
    if (end == begin) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Trailing blanks have been skipped, so anything left means extra text: "12 " passes and "12
    // m" fails. An overflowing "1e999" becomes infinite and is refused here as well. The output is
    // written after this line, so a caller's value survives a failure.
    if (*end || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace

// The button list and the decimals spin have no entry here; their notifications are picked out in
// OnWndMsg before this map is searched.
BEGIN_MESSAGE_MAP(CCalibFinalSettings, CPropertyPage)
ON_CONTROL(EN_KILLFOCUS, CCalibFinalSettings::IDC_VERTEX_TOL, OnFieldKillFocus)
ON_CONTROL(EN_KILLFOCUS, CCalibFinalSettings::IDC_SNAP_TOL, OnFieldKillFocus)
ON_CONTROL(EN_KILLFOCUS, CCalibFinalSettings::IDC_DECIMALS, OnFieldKillFocus)
ON_CBN_SELCHANGE(CCalibFinalSettings::IDC_LENGTH_UNITS, OnLengthUnits)
ON_CBN_SELCHANGE(CCalibFinalSettings::IDC_AREA_UNITS, OnAreaUnits)
ON_BN_CLICKED(CCalibFinalSettings::IDC_AUTO_SNAP, OnAutoSnap)
ON_CBN_SELCHANGE(CCalibFinalSettings::IDC_FUNCTION, OnFunctionChosen)
END_MESSAGE_MAP()

CCalibFinalSettings::CCalibFinalSettings() : CCalibWizardPage(kCalibFinalSettingsTemplate) {}

// The base class's OnInitDialog gets here through UpdateData, so the controls are attached before
// the rest of OnInitDialog fills them.
void CCalibFinalSettings::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_BUTTON_LIST, m_ButtonList);
    DDX_Control(dx, IDC_FUNCTION, m_Function);
    DDX_Control(dx, IDC_LENGTH_UNITS, m_LengthUnits);
    DDX_Control(dx, IDC_AREA_UNITS, m_AreaUnits);
    plvc::DDX_Spin(dx, IDC_DECIMALS_SPIN, m_DecimalsSpin, 0, kMaxDecimals, 1, plvc::WRAP_AROUND);
}

void CCalibFinalSettings::ShowSample(int decimals)
{
    GetDlgItem(IDC_SAMPLE)->SetWindowText(Host().FormatFixed(decimals, 123.123456789));
}

// Takes the decimals as a parameter because the two callers use different sources: OnInitDialog
// passes the sheet's m_Decimals, OnSetActive the host's current number.
void CCalibFinalSettings::ShowValues(int decimals)
{
    const CCalibrationDialog& sheet = Sheet();
    // "%lf" writes six decimals whatever the display format is, so a tolerance of 0.05 appears as
    // 0.050000.
    GetDlgItem(IDC_VERTEX_TOL)->SetWindowText(CString(mfc::Format(u"%lf", sheet.m_VertexTol).c_str()));
    GetDlgItem(IDC_SNAP_TOL)->SetWindowText(CString(mfc::Format(u"%lf", sheet.m_SnapTol).c_str()));
    CheckDlgButton(GetSafeHwnd(), IDC_AUTO_SNAP, sheet.m_AutoSnapNodes ? BST_CHECKED : BST_UNCHECKED);
    m_LengthUnits.SetCurSel(sheet.m_LengthUnits);
    m_AreaUnits.SetCurSel(sheet.m_AreaUnits);
    GetDlgItem(IDC_DECIMALS)->SetWindowText(CString(mfc::Format(u"%i", decimals).c_str()));
    ShowSample(decimals);
    // The function combo doubles as the code-to-text table: each code is selected in it and the
    // text read back. The second bound keeps the loop within the rows that exist in the list.
    for (int button = 0; button < kTabletWizardButtonCount && button < m_ButtonList.GetItemCount(); ++button) {
        const int code = sheet.m_Buttons[static_cast<std::size_t>(button)];
        // The label is the list's text for the code: none for a code outside it.
        m_Function.SetCurSel(code);
        CString label;
        if (m_Function.GetCurSel() >= 0) m_Function.GetLBText(m_Function.GetCurSel(), label);
        m_ButtonList.SetItemText(button, 1, label);
        // The code travels with the row, so that OnButtonSelected can restore the combo without
        // consulting the sheet.
        m_ButtonList.SetItemData(button, static_cast<DWORD_PTR>(code));
    }
    // The loop leaves the last button's function selected, which would look like a choice for a
    // row the user has not picked.
    m_Function.SetCurSel(-1);
}

BOOL CCalibFinalSettings::OnInitDialog()
{
    m_Initialising = true;
    CPropertyPage::OnInitDialog();
    for (const char16_t* unit : kLengthUnits) m_LengthUnits.AddString(unit);
    for (const char16_t* unit : kAreaUnits) m_AreaUnits.AddString(unit);
    const ITabletWizardHost& host = Host();
    // Codes are added from 0 upwards, which makes the combo index equal to the host's function
    // code; m_Buttons stores that index.
    for (int code = 0; code < host.GetButtonFunctionCount(); ++code) m_Function.AddString(host.GetButtonFunctionText(code));
    for (int id : {IDC_BUTTON_GROUP, IDC_BUTTON_LIST, IDC_SELECT_LABEL, IDC_FUNCTION}) GetDlgItem(id)->EnableWindow(TRUE);
    m_ButtonList.InsertColumn(0, u"Tablet Button", LVCFMT_LEFT, 80);
    m_ButtonList.InsertColumn(1, u"Button Function", LVCFMT_LEFT, 150);
    for (int button = 0; button < kTabletWizardButtonCount; ++button)
        m_ButtonList.InsertItem(button, CString(mfc::Format(u"Button %i", button + 1).c_str()));
    ShowValues(Sheet().m_Decimals);
    m_Initialising = false;
    return TRUE;
}

BOOL CCalibFinalSettings::OnSetActive()
{
    m_Initialising = true;
    // The number of decimals lives in the host and may differ from the sheet's value by the time
    // the page is shown again, so it is fetched on each activation.
    ShowValues(Host().GetDecimals());
    m_Initialising = false;
    Validate(true);
    return CPropertyPage::OnSetActive();
}

LRESULT CCalibFinalSettings::OnWizardNext()
{
    // Returning -1 keeps the wizard on this page. Validate has already shown the message and put
    // the focus on the offending field.
    if (!Validate(false)) return -1;
    return CPropertyPage::OnWizardNext();
}

// Checks decimals, snap and vertex tolerance in that order and stores each as soon as it passes. A
// failure stops the sequence but takes nothing back: with a bad vertex tolerance the new decimals
// and snap tolerance are already in place. The quiet form drops the message and the focus change,
// yet stores just the same.
bool CCalibFinalSettings::Validate(bool quiet)
{
    CCalibrationDialog& sheet = Sheet();
    ITabletWizardHost& host = Host();
    auto fail = [&](int id, const CString& message) {
        if (!quiet) {
            plotix_err::CErrorReporter::Instance().DlgErrorMsg(this, id, message, nullptr, plotix_err::SourceName(__FILE__), __LINE__);
            mfcwnd::ReturnFocusToItem(this, id, u"");
        }
        // Next stays enabled even after a failure, because the refusal happens in OnWizardNext,
        // where the user gets to see the reason.
        SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
        return false;
    };
    auto text = [this](int id) {
        CString t;
        GetDlgItem(id)->GetWindowText(t);
        return t;
    };
    double decimals = 0;
    if (!ReadNumber(text(IDC_DECIMALS), decimals)) return fail(IDC_DECIMALS, plotix_err::FmtMsg(plotix_err::MSG_ENTER_NUMERIC_VALUE));
    if (decimals < 0 || decimals > kMaxDecimals) return fail(IDC_DECIMALS, plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, 0.0, 9.0));
    // The range is tested on the unrounded number and the cast then cuts the fraction: 2.7 becomes
    // 2, while 9.5 has been refused above.
    host.SetDecimals(static_cast<int>(decimals));
    m_DecimalsSpin.SetPos(host.GetDecimals());
    ShowSample(host.GetDecimals());

    // The largest extent of the project limits caps both tolerances; a tolerance equal to it still
    // passes.
    const double limit = host.GetLimitsMaxExtent();
    double snap = 0;
    if (!ReadNumber(text(IDC_SNAP_TOL), snap)) return fail(IDC_SNAP_TOL, plotix_err::FmtMsg(plotix_err::MSG_ENTER_NUMERIC_VALUE));
    if (snap > limit) return fail(IDC_SNAP_TOL, plotix_err::FmtMsg(plotix_err::MSG_TOLERANCE_EXCEEDS_LIMITS));
    sheet.m_SnapTol = snap;

    double vertex = 0;
    if (!ReadNumber(text(IDC_VERTEX_TOL), vertex)) return fail(IDC_VERTEX_TOL, plotix_err::FmtMsg(plotix_err::MSG_ENTER_NUMERIC_VALUE));
    if (vertex > limit) return fail(IDC_VERTEX_TOL, plotix_err::FmtMsg(plotix_err::MSG_TOLERANCE_EXCEEDS_LIMITS));
    sheet.m_VertexTol = vertex;
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    return true;
}

void CCalibFinalSettings::OnFieldKillFocus()
{
    // Focus can also leave a field while the page is hidden or has no widget; the fields are not
    // read then.
    if (GetWidget() && GetWidget()->isVisible()) Validate(true);
}

void CCalibFinalSettings::OnLengthUnits() { Sheet().m_LengthUnits = m_LengthUnits.GetCurSel(); }
void CCalibFinalSettings::OnAreaUnits() { Sheet().m_AreaUnits = m_AreaUnits.GetCurSel(); }

void CCalibFinalSettings::OnAutoSnap()
{
    Sheet().m_AutoSnapNodes = IsDlgButtonChecked(GetSafeHwnd(), IDC_AUTO_SNAP) == BST_CHECKED ? 1 : 0;
}

// Runs after the spin has moved. The decimals are set and the sample redrawn first, then the loud
// Validate checks all three fields, so a spin step can report a bad tolerance too.
void CCalibFinalSettings::OnDecimalsSpin()
{
    Host().SetDecimals(m_DecimalsSpin.GetPos());
    ShowSample(Host().GetDecimals());
    Validate(false);
}

void CCalibFinalSettings::OnFunctionChosen()
{
    const int row = m_ButtonList.GetNextItem(-1, LVNI_SELECTED);
    const int code = m_Function.GetCurSel();
    // Without a selected row there is no button to assign to, and without a combo choice there is
    // no code.
    if (row < 0 || code < 0) return;
    CString label;
    m_Function.GetLBText(code, label);
    m_ButtonList.SetItemText(row, 1, label);
    // Row text, row data and the sheet's array hold the same assignment, so all three are updated
    // together; a stale row code would bring the old function back when the row is selected again.
    m_ButtonList.SetItemData(row, static_cast<DWORD_PTR>(code));
    Sheet().m_Buttons.at(static_cast<std::size_t>(row)) = code;
}

void CCalibFinalSettings::OnButtonSelected(int row)
{
    // While the page fills itself, list changes are not user selections and must not move the
    // combo.
    if (m_Initialising || row < 0) return;
    m_Function.SetCurSel(static_cast<int>(m_ButtonList.GetItemData(row)));
}

BOOL CCalibFinalSettings::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header && header->idFrom == static_cast<UINT_PTR>(IDC_BUTTON_LIST) && header->code == LVN_ITEMCHANGED) {
            const auto* nm = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // The list sends this notification for the row losing the selection as well; testing
            // the new state lets just the row that gained it through.
            if (nm->uNewState & LVIS_SELECTED) OnButtonSelected(nm->iItem);
            if (result) *result = 0;
            return TRUE;
        }
        if (header && header->idFrom == static_cast<UINT_PTR>(IDC_DECIMALS_SPIN) && header->code == UDN_DELTAPOS) {
            // The spin has stepped the number in its box already.
            const BOOL handled = CPropertyPage::OnWndMsg(message, wParam, lParam, result);
            OnDecimalsSpin();
            if (result) *result = 0;
            return handled || TRUE;
        }
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, result);
}
