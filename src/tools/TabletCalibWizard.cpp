/*
 * Connects the tablet calibration sheet to a document. The host passes the sheet's questions on to
 * the document, the user's settings or the tablet, and looks the settings and the tablet up anew
 * on each call. A run copies the command's values into the sheet, shows it modally and copies them
 * back only after Finish. What the sheet sets through the host, such as the decimals, goes
 * straight to its target without waiting for that copy.
 */
#include "TabletCalibWizard.h"

#include "calib/ui/CalibrationDialog.h"
#include "doc/DocSettings.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "doc/Tablet.h"
#include "doc/Units.h"
#include "doc/WintabButton.h"
#include "view/DlgUtil.h"

#include <cmath>
#include <limits>

// TakeValues and GiveValues index the sheet's array and the command's button map with the same
// counter, so the two counts have to agree.
static_assert(kTabletWizardButtonCount == CWintabButton::kButtonCount);

int CDocTabletWizardHost::GetDecimals() const { return m_Doc.GetDecimals(); }
void CDocTabletWizardHost::SetDecimals(int decimals) { m_Doc.m_Decimal = decimals; }
double CDocTabletWizardHost::GetLimitsMaxExtent() const { return m_Doc.GetLimitsMaxExtent(); }

// The rectangle starts as NaN because an ordinary number, zero included, could be a real
// coordinate. If it is still NaN after the call, nothing was written to it and the answer is
// false, as for an empty list; the caller's rectangle then stays as it was.
bool CDocTabletWizardHost::GetObjectExtents(DRect& extents) const
{
    if (m_Doc.GetDisplayList().IsEmpty()) return false;
    constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();
    DRect r(kUnset, kUnset, kUnset, kUnset);
    m_Doc.GetRealObjectExtents(r);
    if (std::isnan(r.left)) return false;
    extents = r;
    return true;
}

const CCalibrationObject& CDocTabletWizardHost::GetCurrentCalibration() const { return m_Doc.GetTabCalib(); }
int CDocTabletWizardHost::GetPrimaryIdField() const { return m_Doc.GetPrimaryIdField(); }
int CDocTabletWizardHost::GetCurrentLayerId() const { return m_Doc.GetCurrentLayerId(); }
int CDocTabletWizardHost::GetLogPerInch() const { return m_Doc.GetLogPerInch(); }

// The leading :: matters: without it the name would resolve to this member, which would call
// itself without end. The same holds for the two unit getters below.
CString CDocTabletWizardHost::FormatFixed(int decimals, double value) const { return ::FormatFixed(decimals, value); }
int CDocTabletWizardHost::GetPageUnits() const { return ::GetPageUnits(); }
int CDocTabletWizardHost::GetSpinPageUnits() const { return ::GetSpinPageUnits(); }

bool CDocTabletWizardHost::ReadDlgNumber(CWnd* dialog, int id, double* out, int op, double lo, double hi,
                                         bool report) const
{
    return GetDlgItemDouble(dialog, id, out, op, lo, hi, report);
}

int CDocTabletWizardHost::GetSettingInt(const char16_t* section, const char16_t* key, int defaultValue)
{
    return GetDocSettings().GetSettingInt(section, key, defaultValue);
}

void CDocTabletWizardHost::SetSettingInt(const char16_t* section, const char16_t* key, int value)
{
    GetDocSettings().SetSettingInt(section, key, value);
}

void CDocTabletWizardHost::LoadDefaultCalibMarkerAttr(CMarkerAttr& attr)
{
    GetDocSettings().LoadDefaultCalibMarkerAttr(attr);
}
bool CDocTabletWizardHost::GetAliasLines() { return GetDocSettings().GetAliasLines(); }
bool CDocTabletWizardHost::GetAliasText() { return GetDocSettings().GetAliasText(); }

// 0 x 0 stands for no tablet, so a caller must test for it before dividing by the size.
CSize CDocTabletWizardHost::GetTabletExtents()
{
    Tablet* tablet = GetDocSettings().GetTablet();
    return tablet ? tablet->GetOutputExtents() : CSize(0, 0);
}

void CDocTabletWizardHost::ActivateTablet(HWND window)
{
    if (Tablet* tablet = GetDocSettings().GetTablet()) tablet->Activate(window);
}

void CDocTabletWizardHost::DeactivateTablet()
{
    if (Tablet* tablet = GetDocSettings().GetTablet()) tablet->Deactivate();
}

UINT CDocTabletWizardHost::GetPacketMessage() const { return WT_PACKET; }

// The low word of pkButtons is the button number, the high word what happened to it: 0x00020001
// reads as button 1 pressed, as TBN_DOWN is 2. A release and a packet without a button change both
// give buttonDown false. Without a tablet or a matching packet the caller's packet is left
// untouched.
bool CDocTabletWizardHost::GetTabletPacket(WPARAM serial, LPARAM context, TabletWizardPacket& packet)
{
    Tablet* tablet = GetDocSettings().GetTablet();
    TabletPacket p;
    if (!tablet || !tablet->GetPacket(context, static_cast<UINT>(serial), &p)) return false;
    packet.x = p.pkX;
    packet.y = p.pkY;
    packet.button = LOWORD(p.pkButtons);
    packet.buttonDown = HIWORD(p.pkButtons) == TBN_DOWN;
    return true;
}

int CDocTabletWizardHost::GetButtonFunctionCount() const { return kTabButtonFunctionCount; }
CString CDocTabletWizardHost::GetButtonFunctionText(int code) const { return GetTabButtonText(code); }

namespace {

// Fills the sheet from the command's values.
void TakeValues(CCalibrationDialog& sheet, const TabletCalibValues& v)
{
    sheet.m_Calib = v.calib;
    sheet.m_Calib.m_TabletCalib = 1;
    sheet.m_Calib.ClearPointMarkers();
    for (int i = 0; i < kTabletWizardButtonCount; ++i)
        sheet.m_Buttons[static_cast<std::size_t>(i)] = v.buttons.GetFunctionAt(i);
    sheet.m_VertexTol = v.vertexTol;
    sheet.m_SnapTol = v.snapTol;
    sheet.m_AutoSnapNodes = v.autoSnapNodes;
    sheet.m_LengthUnits = v.calibUnits;
    sheet.m_AreaUnits = v.areaUnits;
    sheet.m_Decimals = v.decimals;
    CCalibLimitScale& limits = sheet.m_Limits;
    limits.m_Xmin = v.xmin;
    limits.m_Xmax = v.xmax;
    limits.m_Ymin = v.ymin;
    limits.m_Ymax = v.ymax;
    limits.m_XUnits = v.xunits;
    limits.m_YUnits = v.yunits;
    limits.m_LogPerInch = v.logPerInch;
    limits.m_SetLimits = v.limitsFromBasis;
}

// Takes the sheet's values back into the command's.
void GiveValues(const CCalibrationDialog& sheet, TabletCalibValues& v)
{
    v.calib = sheet.m_Calib;
    v.calib.ClearPointMarkers();
    for (int i = 0; i < kTabletWizardButtonCount; ++i)
        v.buttons.SetFunctionAt(i, static_cast<TAB_BUTTON>(sheet.m_Buttons[static_cast<std::size_t>(i)]));
    v.vertexTol = sheet.m_VertexTol;
    v.snapTol = sheet.m_SnapTol;
    v.autoSnapNodes = sheet.m_AutoSnapNodes;
    v.calibUnits = sheet.m_LengthUnits;
    v.areaUnits = sheet.m_AreaUnits;
    // v.decimals keeps its value from before the run; a new number of decimals reaches the
    // document through the host's SetDecimals instead.
    const CCalibLimitScale& limits = sheet.m_Limits;
    v.xmin = limits.m_Xmin;
    v.xmax = limits.m_Xmax;
    v.ymin = limits.m_Ymin;
    v.ymax = limits.m_Ymax;
    v.xunits = limits.m_XUnits;
    v.yunits = limits.m_YUnits;
    v.logPerInch = limits.m_LogPerInch;
    v.limitsFromBasis = limits.m_SetLimits;
}

}  // namespace

int RunTabletCalibrationWizard(CPlotixDoc& doc, TabletCalibValues& values, CWnd* parent, std::function<void()> showHelp)
{
    // Declared first so that it outlives the sheet that is built on it.
    CDocTabletWizardHost host(doc);
    CCalibrationDialog sheet(host, false, parent);
    TakeValues(sheet, values);
    sheet.m_ShowHelp = std::move(showHelp);
    const INT_PTR result = sheet.DoModal();
    // A result other than Finish is passed on as it came, IDCANCEL for example as 2, and the
    // command's values stay as they were.
    if (result != ID_WIZFINISH) return static_cast<int>(result);
    GiveValues(sheet, values);
    return CALIB_WIZARD_FINISHED;
}
