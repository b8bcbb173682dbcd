/*
 * Shows project settings on a property page and validates them. DoDataExchange moves most values
 * between members and controls, while the page, length and area units are kept current by the
 * click and selection handlers, as the exchange doesn't cover them. The index of a row in a unit
 * list is the unit's code, so the name tables and the lists must keep the same order. An area unit
 * of 0 is replaced by the default of the length unit, both on opening and after a change of
 * length.
 */
#include "GeneralPref.h"

#include <mfcwnd/DialogProc.h>
#include <plotix_geom/Units.h>

namespace {

using P = CGeneralPref;
// UDS_AUTOBUDDY ties a spin control to the control before it in the z-order, so each UpDown row in
// the template must directly follow its edit field.
constexpr DWORD kSpin = UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS;

const DlgTemplate kGeneralPrefTemplate{
    P::IDD,
    u"General",
    250,
    206,
    u"MS Shell Dlg",
    8,
    {{-1, DlgItemKind::GroupBox, u"Page &Units", 7, 7, 112, 38},
     {P::IDC_INCHES, DlgItemKind::RadioButton, u"&Inches", 14, 18, 90, 10},
     {P::IDC_CENTIMETERS, DlgItemKind::RadioButton, u"&Centimeters", 14, 30, 90, 10},
     {-1, DlgItemKind::GroupBox, u"Numeric &Display Format", 126, 7, 117, 38},
     {P::IDC_DECIMALS, DlgItemKind::Edit, u"", 133, 20, 36, 12},
     {P::IDC_DECIMALS_SPIN, DlgItemKind::UpDown, nullptr, 169, 20, 10, 12, kSpin},
     {P::IDC_SAMPLE, DlgItemKind::Text, u"", 184, 22, 55, 8},
     {-1, DlgItemKind::GroupBox, u"Circle Options", 7, 50, 112, 46},
     {-1, DlgItemKind::Text, u"Vertex Offset:", 14, 63, 50, 8},
     {P::IDC_VERTEX_OFFSET, DlgItemKind::Edit, u"", 66, 61, 40, 12},
     {P::IDC_OFFSET_SPIN, DlgItemKind::UpDown, nullptr, 106, 61, 10, 12, kSpin},
     {P::IDC_THREE_POINT, DlgItemKind::CheckBox, u"Use 3 Point Method", 14, 80, 100, 10},
     {-1, DlgItemKind::GroupBox, u"Undo &Levels", 126, 50, 117, 46},
     {P::IDC_UNDO_LEVELS, DlgItemKind::Edit, u"", 133, 63, 36, 12},
     {P::IDC_UNDO_SPIN, DlgItemKind::UpDown, nullptr, 169, 63, 10, 12, kSpin},
     {-1, DlgItemKind::GroupBox, u"Calculated Display Units", 7, 101, 236, 48},
     {-1, DlgItemKind::Text, u"Len&gth:", 14, 116, 30, 8},
     {P::IDC_LENGTH_UNITS, DlgItemKind::ComboBox, u"", 46, 114, 190, 120, CBS_DROPDOWNLIST},
     {-1, DlgItemKind::Text, u"A&rea:", 14, 133, 30, 8},
     {P::IDC_AREA_UNITS, DlgItemKind::ComboBox, u"", 46, 131, 190, 120, CBS_DROPDOWNLIST},
     {-1, DlgItemKind::GroupBox, u"Image Export Options", 7, 154, 236, 22},
     {P::IDC_DISPLAY_COORDS, DlgItemKind::CheckBox, u"Export in Display Coordinates", 14, 163, 200, 10},
     {P::IDC_UPDATE_CHECK, DlgItemKind::CheckBox, u"&Allow check for updates", 7, 181, 200, 10},
     {P::IDC_ANNOUNCEMENTS, DlgItemKind::CheckBox, u"Allow check for announce&ments", 7, 193, 200, 10}}};

// The names of the length (CALIB_UNITS) and area (AREA_UNITS) codes in code order.
const char16_t* const kLengthNames[] = {u"<unspecified>", u"Centimeters", u"Chains", u"Feet", u"Inches",
                                        u"Kilometers", u"Lat/Long (dec. deg)", u"Links", u"Meters", u"Miles",
                                        u"Millimeters", u"Nautical Miles", u"Rods", u"USFeet", u"Yards"};
// Choosing "Acres", at index 1, stores 1 in m_AreaUnits; a new name therefore has to stand at the
// position of its code.
const char16_t* const kAreaNames[] = {u"<unspecified>", u"Acres", u"Square Kilometers", u"Square Miles",
                                      u"Square Yards", u"Square Meters", u"Square Feet", u"Square Centimeters",
                                      u"Square Inches"};

}  // namespace

BEGIN_MESSAGE_MAP(CGeneralPref, CPropertyPage)
ON_BN_CLICKED(CGeneralPref::IDC_INCHES, OnInches)
ON_BN_CLICKED(CGeneralPref::IDC_CENTIMETERS, OnCentimeters)
ON_CBN_SELCHANGE(CGeneralPref::IDC_AREA_UNITS, OnAreaChanged)
ON_CBN_SELCHANGE(CGeneralPref::IDC_LENGTH_UNITS, OnLengthChanged)
END_MESSAGE_MAP()

CGeneralPref::CGeneralPref() : CPropertyPage(kGeneralPrefTemplate) {}

// Runs in both directions: it fills the controls when the page opens and reads them back on
// saving. Each DDV call must directly follow the DDX call of its field, because a failed check
// returns the focus to the control exchanged last.
void CGeneralPref::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_LENGTH_UNITS, m_LengthList);
    DDX_Control(dx, IDC_AREA_UNITS, m_AreaList);
    DDX_Text(dx, IDC_VERTEX_OFFSET, m_VertexOffset);
    // The member starts at 0.0, below this range, so the caller has to set it before the page
    // opens.
    DDV_MinMaxDouble(dx, m_VertexOffset, 0.1, 10.0);
    DDX_Text(dx, IDC_DECIMALS, m_Decimals);
    DDV_MinMaxInt(dx, m_Decimals, 0, 9);
    DDX_Text(dx, IDC_SAMPLE, m_SampleText);
    DDX_Text(dx, IDC_UNDO_LEVELS, m_UndoLevels);
    DDV_MinMaxInt(dx, m_UndoLevels, 0, 25);
    DDX_Check(dx, IDC_THREE_POINT, m_ThreePoint);
    plvc::DDX_Spin(dx, IDC_DECIMALS_SPIN, m_DecimalsSpin, 0, 9, 1, plvc::WRAP_AROUND);
    plvc::DDX_Spin(dx, IDC_UNDO_SPIN, m_UndoSpin, 1, 25, 1, plvc::WRAP_AROUND);
    shrgui::DDX_Spin(dx, IDC_OFFSET_SPIN, m_OffsetSpin, 0.1, 10.0, 0.1, shrgui::WRAP_AROUND);
    DDX_Check(dx, IDC_DISPLAY_COORDS, m_DisplayCoords);
    DDX_Check(dx, IDC_UPDATE_CHECK, m_AllowUpdateCheck);
    DDX_Check(dx, IDC_ANNOUNCEMENTS, m_AllowAnnouncements);
}

BOOL CGeneralPref::OnInitDialog()
{
    // The base call runs the first data exchange, which attaches the lists and spin controls; they
    // can't be filled before it.
    CPropertyPage::OnInitDialog();
    for (const char16_t* name : kLengthNames) m_LengthList.AddString(name);
    for (const char16_t* name : kAreaNames) m_AreaList.AddString(name);
    m_DecimalsSpin.SetRange(0, 9, 1, plvc::WRAP_AROUND);
    m_OffsetSpin.SetRange(0.1, 10.0, 0.1, 1, shrgui::WRAP_AROUND);
    // the undo spin reaches 0, which the validation accepts
    m_UndoSpin.SetRange(0, 25, 1, plvc::WRAP_AROUND);
    // Any value other than 1 shows as centimetres, but m_PageUnits itself changes only on a click.
    CheckRadioButton(GetSafeHwnd(), IDC_INCHES, IDC_CENTIMETERS, m_PageUnits == 1 ? IDC_INCHES : IDC_CENTIMETERS);
    if (m_bUnitsKnown) {
        m_LengthList.SetCurSel(m_LengthUnits);
        m_AreaList.SetCurSel(m_AreaUnits);
        UpdateDefaultAreaUnits();
    } else {
        // Disabled lists get no selection, and the unit members keep what the caller put in them.
        m_LengthList.EnableWindow(FALSE);
        m_AreaList.EnableWindow(FALSE);
    }
    return TRUE;
}

void CGeneralPref::OnInches() { m_PageUnits = 1; }
void CGeneralPref::OnCentimeters() { m_PageUnits = 2; }

// Choosing "<unspecified>" stores 0, which stays until the next change of length unit fills in a
// default.
void CGeneralPref::OnAreaChanged() { m_AreaUnits = m_AreaList.GetCurSel(); }

void CGeneralPref::OnLengthChanged()
{
    m_LengthUnits = m_LengthList.GetCurSel();
    UpdateDefaultAreaUnits();
}

// Once a default is filled in, it counts as chosen: if "Feet" set an area unit, a later change to
// "Meters" leaves it alone. A negative length unit is GetCurSel's answer for no selection and has
// no default.
void CGeneralPref::UpdateDefaultAreaUnits()
{
    if (m_AreaUnits != 0 || m_LengthUnits < 0) return;
    m_AreaUnits = static_cast<int>(GetDefaultAreaUnits(static_cast<CALIB_UNITS>(m_LengthUnits)));
    // Before the page opens the list has no window; the member alone is set then, and OnInitDialog
    // selects it later. SetCurSel sends no CBN_SELCHANGE, so OnAreaChanged doesn't run.
    if (m_AreaList.GetSafeHwnd()) m_AreaList.SetCurSel(m_AreaUnits);
}
