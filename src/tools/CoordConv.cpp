/*
 * Converts a document's coordinates through a modeless dialog and the map tool that owns it. The
 * operator sets either an arithmetic operation per axis or a table of point pairs from which a
 * georeference is fitted; map clicks go from the tool to the dialog, are brought into the input
 * units and fill the focused row. Each such change refits and enables or disables OK. OnOK hands
 * the dialog to the converter callback, replaces the document's calibration if the destination
 * changed, and ends the tool. Tool and dialog can each end the other, with m_closing preventing a
 * second close.
 */
#include "tools/CoordConv.h"

#include "ToolResources.h"

#include "calib/UnitConversions.h"
#include "calib/ui/CoordinateSystemCommands.h"
#include "doc/DocHooks.h"
#include "doc/PlotixDoc.h"
#include "doc/Units.h"
#include "objects/DrawMarker.h"
#include "objects/Services.h"
#include "view/PlotixView.h"
#include "view/ZoomTool.h"

#include <mfcwnd/Dialog.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <plotix_util/WarpMethods.h>
#include <winapi/KeyState.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <cfloat>
#include <cmath>
#include <iterator>

namespace coordconv {

namespace {

void Add(double& v, double a) { v += a; }
void Subtract(double& v, double a) { v -= a; }
void Multiply(double& v, double a) { v *= a; }
void Divide(double& v, double a) { v /= a; }

// The type numbers follow the order of kOpTexts, so the index chosen in an operation list is also
// the type to look up here. Change both together.
const MathOp MATH_OPS[] = {
    {0, u"add", &Add},
    {1, u"subtract", &Subtract},
    {2, u"multiply", &Multiply},
    {3, u"divide", &Divide},
};

// Map points are latitude/longitude when the coordinate system's units are degrees.
bool MapIsGeographic(const CCalibrationObject& calib)
{
    return calib.HasCoordSystem() && calib.GetProjCalib().GetCalibUnits() == kUnitsLatLong;
}

}  // namespace

const MathOp& FindMathOp(int type)
{
    // The type must be one of the four in the table; there is no fallback entry, and an unknown
    // type ends in the Passert.
    const MathOp* mathOp = std::find_if(std::begin(MATH_OPS), std::end(MATH_OPS),
                                        [type](const MathOp& op) { return op.type_ == type; });
    Passert(mathOp != std::end(MATH_OPS));
    Passert(mathOp->type_ == type);
    return *mathOp;
}

// Brings map points into the space in which the georeference is fitted, the input units. Without a
// coordinate system, or with Lat/Long input, the points stay as they are and the result is true.
// Otherwise degrees are projected first, then metres become input units: x = 1000 m with input in
// feet gives about 3280.84.
bool MapToFitSpace(CPlotixDoc& doc, int inputUnits, DPoint2* pts, int count)
{
    const CCalibrationObject& calib = doc.GetTabCalib();
    if (!calib.HasCoordSystem() || inputUnits == kUnitsLatLong) return true;
    // The work is done on a copy, so a failed projection or a non-finite result leaves the
    // caller's points untouched.
    std::vector<DPoint2> copy(pts, pts + count);
    if (MapIsGeographic(calib) && !calib.GetProjCalib().GeographicToProjected(copy.data(), count)) return false;
    ConvertPointsFromMeters(inputUnits, copy.data(), count);
    for (const DPoint2& p : copy)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    std::copy(copy.begin(), copy.end(), pts);
    return true;
}

// Goes the opposite way to MapToFitSpace and on to logical coordinates, to find where a point's
// marker belongs on the page. On failure pt keeps its old value, and OnLoad then gives the point
// no marker.
bool FitSpaceToLogical(CPlotixDoc& doc, int inputUnits, DPoint2& pt)
{
    const CCalibrationObject& calib = doc.GetTabCalib();
    DPoint2 world = pt;
    if (calib.HasCoordSystem()) {
        if (inputUnits == kUnitsLatLong) {
            if (!MapIsGeographic(calib)) return false;  // the fit space is the map's own
            if (!calib.GetProjCalib().GeographicToProjected(&world, 1)) return false;
        } else {
            ConvertPointsToMeters(inputUnits, &world, 1);
        }
    } else {
        // Logarithmic axes are linear in the exponent: 100 becomes 2. Zero and negative values
        // have no logarithm and are put at log10(1e-9), that is -9, instead of making the point
        // non-finite.
        if (calib.m_XAxisType == AXIS_LOGARITHMIC) world.x = world.x > 0 ? std::log10(world.x) : std::log10(1e-9);
        if (calib.m_YAxisType == AXIS_LOGARITHMIC) world.y = world.y > 0 ? std::log10(world.y) : std::log10(1e-9);
    }
    world = doc.GetWorldToLogicalMatrix().Transform(world);
    if (!std::isfinite(world.x) || !std::isfinite(world.y)) return false;
    pt = world;
    return true;
}

// Converts in place, unlike the two functions above, with no result to test. The calibration
// passed in decides about projection and log axes, while the matrix comes from the document.
void MapToLogical(CPlotixDoc& doc, const CCalibrationObject& calib, DPoint2* pts, int count)
{
    if (calib.HasCoordSystem()) {
        if (MapIsGeographic(calib)) calib.GetProjCalib().GeographicToProjected(pts, count);
    } else {
        if (calib.m_XAxisType == AXIS_LOGARITHMIC) calib.LogAxis(pts, count, true);
        if (calib.m_YAxisType == AXIS_LOGARITHMIC) calib.LogAxis(pts, count, false);
    }
    const DMat2 m = doc.GetWorldToLogicalMatrix();
    for (int i = 0; i < count; ++i) pts[i] = m.Transform(pts[i]);
}

}  // namespace coordconv

using coordconv::kMaxPoints;
using coordconv::kUnitsLatLong;

namespace {

constexpr UINT kCursorPlace = 144;
constexpr UINT kCursorZoomIn = 135;
constexpr UINT kCursorZoomOut = 136;
constexpr DWORD_PTR kHelpContext = 0x20000 + CCoordConv::IDD;
// Multipliers and divisors no larger than this in absolute value count as zero in CheckOperand.
constexpr double kTinyOperand = 2.220446049250313e-16;

// The position in this list is the unit code: the list index goes straight into m_inputUnits, and
// entry 0 means that no unit has been chosen. The order must therefore stay, and the combo box
// must not get a sorting style.
const char16_t* const kUnitTexts[] = {u"<unspecified>", u"Centimeters", u"Chains",  u"Feet",
                                      u"Inches",        u"Kilometers",  u"Lat/Long (dec. deg)",
                                      u"Links",         u"Meters",      u"Miles",   u"Millimeters",
                                      u"Nautical Miles", u"Rods",       u"USFeet",  u"Yards"};
const char16_t* const kOpTexts[] = {u"+ (Add)", u"- (Subtract)", u"* (Multiply)", u"\\ (Divide)"};

// The frame IDC_GRID_PLACE only reserves room: OnInitDialog reads its rectangle, hides it and
// creates the grid there. Moving or resizing the grid is done by changing the frame.
const DlgTemplate kCoordConvTemplate{
    CCoordConv::IDD,
    u"Coordinate Conversion",
    377,
    231,
    u"MS Sans Serif",
    8,
    {{-1, DlgItemKind::Text, u"Input Data Units:", 7, 9, 60, 8},
     {CCoordConv::IDC_UNITS, DlgItemKind::ComboBox, u"", 70, 7, 110, 150, CBS_DROPDOWNLIST | WS_VSCROLL},
     {CCoordConv::IDC_DEST_SYSTEM, DlgItemKind::PushButton, u"&Destination System", 190, 6, 90, 14},
     {CCoordConv::IDC_MATH, DlgItemKind::RadioButton, u"&Math Operation", 7, 28, 80, 10},
     {-1, DlgItemKind::Text, u"&X Axis Operation:", 15, 42, 65, 8},
     {CCoordConv::IDC_X_OP, DlgItemKind::ComboBox, u"", 82, 40, 70, 80, CBS_DROPDOWNLIST},
     {CCoordConv::IDC_X_OPERAND, DlgItemKind::Edit, u"", 156, 40, 60, 12},
     {-1, DlgItemKind::Text, u"&Y Axis Operation:", 15, 58, 65, 8},
     {CCoordConv::IDC_Y_OP, DlgItemKind::ComboBox, u"", 82, 56, 70, 80, CBS_DROPDOWNLIST},
     {CCoordConv::IDC_Y_OPERAND, DlgItemKind::Edit, u"", 156, 56, 60, 12},
     {CCoordConv::IDC_GEOREF, DlgItemKind::RadioButton, u"Geo&reference", 7, 76, 80, 10},
     {CCoordConv::IDC_GRID_PLACE, DlgItemKind::Frame, u"", 7, 90, 300, 110},
     {CCoordConv::IDC_ADD, DlgItemKind::PushButton, u"&Add", 314, 90, 56, 14},
     {CCoordConv::IDC_REMOVE, DlgItemKind::PushButton, u"R&emove", 314, 108, 56, 14},
     {CCoordConv::IDC_LOAD, DlgItemKind::PushButton, u"&Load...", 314, 126, 56, 14},
     {CCoordConv::IDC_SAVE, DlgItemKind::PushButton, u"&Save...", 314, 144, 56, 14},
     {-1, DlgItemKind::Text, u"&Georeference Method:", 7, 207, 75, 8},
     {CCoordConv::IDC_METHOD, DlgItemKind::ComboBox, u"", 84, 205, 90, 80, CBS_DROPDOWNLIST},
     {CCoordConv::IDC_RECALC, DlgItemKind::PushButton, u"Re&calc", 178, 204, 40, 14},
     {-1, DlgItemKind::Text, u"Total RMS:", 222, 207, 36, 8},
     {CCoordConv::IDC_TOTAL_RMS, DlgItemKind::Text, u"Not Calibrated", 258, 207, 52, 8},
     {IDOK, DlgItemKind::DefPushButton, u"OK", 314, 186, 56, 14},
     {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 314, 204, 56, 14}}};

CString Number(const char16_t* format, double v)
{
    CString s;
    s.Format(format, v);
    return s;
}

void Report(const CString& message, int style = plotix_err::CErrorReporter::STYLE_WARNING)
{
    plotix_err::CErrorReporter::Instance().WarnMsg(style, message, nullptr, plotix_err::SourceName(__FILE__), __LINE__);
}

void SetItemText(CWnd& dlg, int id, const CString& text)
{
    if (CWnd* item = dlg.GetDlgItem(id)) item->SetWindowText(text);
}

// An id without a control gives an empty string rather than an error.
CString GetItemText(CWnd& dlg, int id)
{
    CString text;
    if (CWnd* item = dlg.GetDlgItem(id)) item->GetWindowText(text);
    return text;
}

void CheckItem(CWnd& dlg, int id, bool on)
{
    CheckDlgButton(dlg.GetSafeHwnd(), id, on ? BST_CHECKED : BST_UNCHECKED);
}

// Deletes the dialog once the current message has been handled.
void DeleteLater(CCoordConv* dlg)
{
    // The timer holds a plain pointer, so this may run only once for a dialog. OnToolGone tests
    // m_closing for that reason.
    QTimer::singleShot(0, QCoreApplication::instance(), [dlg] { delete dlg; });
}

}  // namespace

// The grid's edit notifications are not in this map; OnWndMsg picks them out before the map is
// consulted.
BEGIN_MESSAGE_MAP(CCoordConv, shrgui::CDialogEx)
ON_BN_CLICKED(CCoordConv::IDC_MATH, OnMathRadio)
ON_BN_CLICKED(CCoordConv::IDC_GEOREF, OnGeorefRadio)
ON_EN_KILLFOCUS(CCoordConv::IDC_X_OPERAND, OnOperandKillFocus)
ON_EN_KILLFOCUS(CCoordConv::IDC_Y_OPERAND, OnOperandKillFocus)
ON_CBN_SELCHANGE(CCoordConv::IDC_X_OP, OnXOpChanged)
ON_CBN_SELCHANGE(CCoordConv::IDC_Y_OP, OnYOpChanged)
ON_CBN_SELCHANGE(CCoordConv::IDC_METHOD, OnMethodChanged)
ON_CBN_SELCHANGE(CCoordConv::IDC_UNITS, OnInputUnits)
ON_BN_CLICKED(CCoordConv::IDC_ADD, OnAdd)
ON_BN_CLICKED(CCoordConv::IDC_REMOVE, OnRemove)
ON_BN_CLICKED(CCoordConv::IDC_RECALC, OnRecalc)
ON_BN_CLICKED(CCoordConv::IDC_DEST_SYSTEM, OnDestinationSystem)
ON_BN_CLICKED(CCoordConv::IDC_LOAD, OnLoad)
ON_BN_CLICKED(CCoordConv::IDC_SAVE, OnSave)
END_MESSAGE_MAP()

CCoordConv::CCoordConv(CPlotixDoc* doc, Converter converter)
    : shrgui::CDialogEx(kCoordConvTemplate, nullptr), m_pDoc(doc), m_converter(std::move(converter)), m_grid(0, 0, 0, 0)
{
    // The document is used later without null tests, so it has to be there from the start.
    Passert(doc);
}

CCoordConv::~CCoordConv()
{
    // Close has normally destroyed the window already; this covers a dialog deleted in some other
    // way.
    if (GetSafeHwnd()) DestroyWindow();
}

// Binds the combo boxes, builds the grid in place of the frame, fills the lists and starts in math
// mode with one empty point. The calibration is copied last, since the input units shown at first
// come from it.
BOOL CCoordConv::OnInitDialog()
{
    m_UnitsBox.SubclassDlgItem(IDC_UNITS, this);
    m_XOpBox.SubclassDlgItem(IDC_X_OP, this);
    m_YOpBox.SubclassDlgItem(IDC_Y_OP, this);
    m_MethodBox.SubclassDlgItem(IDC_METHOD, this);
    shrgui::CDialogEx::OnInitDialog();
    CRect place(0, 0, 400, 200);
    CWnd* frame = GetDlgItem(IDC_GRID_PLACE);
    Passert(frame);
    // GetWindowRect gives screen coordinates, but a child window is placed in its parent's client
    // area, so both corners are converted. With the client origin at (100, 50), a corner at (110,
    // 200) becomes (10, 150).
    frame->GetWindowRect(&place);
    CPoint topLeft = place.TopLeft(), bottomRight = place.BottomRight();
    ScreenToClient(&topLeft);
    ScreenToClient(&bottomRight);
    place = CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    frame->ShowWindow(SW_HIDE);
    m_grid.Create(place, this, IDC_GRID, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    m_grid.SetColumnCount(COL_COUNT);
    m_grid.SetRowCount(1);
    m_grid.SetFixedRowCount(1);
    m_grid.SetFixedColumnCount(1);
    // The Use column has width 0 and is not visible, yet its text is still kept in step with
    // m_InUse when rows are added, moved or loaded.
    const int widths[COL_COUNT] = {20, 0, 80, 75, 75, 90, 90, 75};
    const char16_t* headers[COL_COUNT] = {u"", u"Use", u"Point ID", u"Source X", u"Source Y",
                                          u"World X", u"World Y", u"Point Error"};
    for (int c = 0; c < COL_COUNT; ++c) {
        m_grid.SetColumnWidth(c, widths[c]);
        m_grid.SetItemText(0, c, headers[c]);
        if (c > 0) m_grid.SetItemFormat(0, c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    // Cells get a fifth more height, cut to a whole number: 21 becomes 25. The header row is then
    // set to the same height.
    m_grid.SetDefCellHeight(static_cast<int>(m_grid.GetDefCellHeight() * 1.2));
    m_grid.SetRowHeight(0, m_grid.GetDefCellHeight());
    m_grid.SetSingleRowSelection(TRUE);
    m_grid.SetSingleColSelection(TRUE);
    m_grid.SetFixedRowSelection(FALSE);
    m_grid.SetFixedColumnSelection(FALSE);
    m_grid.SetListMode(TRUE);
    m_grid.SetEditable(TRUE);

    // The table has its full size from the start, and the grid's row count tells how much of it is
    // in use. Grid row 0 is the header, so row r belongs to m_points[r - 1]; whatever adds, moves
    // or removes rows must keep the two in step.
    m_points.assign(kMaxPoints, CCalibPoint{});
    m_grid.SetRowCount(2);
    for (int c = COL_SRC_X; c <= COL_WORLD_Y; ++c) m_grid.SetItemText(1, c, u"0.00");
    m_points[0].m_InUse = true;

    auto* units = &m_UnitsBox;
    auto* xOp = &m_XOpBox;
    auto* yOp = &m_YOpBox;
    Passert(units && xOp && yOp);
    for (const char16_t* t : kUnitTexts) units->AddString(t);
    for (const char16_t* t : kOpTexts) {
        xOp->AddString(t);
        yOp->AddString(t);
    }
    SetMathMode();
    SetItemText(*this, IDC_X_OPERAND, u"0.00");
    SetItemText(*this, IDC_Y_OPERAND, u"0.00");
    xOp->SetCurSel(0);
    yOp->SetCurSel(0);

    // m_destCalib is the working copy that the dialog changes, m_openedCalib the state at opening.
    // OnOK compares them to see whether the destination has to be written back.
    m_destCalib = m_pDoc->GetTabCalib();
    m_openedCalib = m_destCalib;
    m_inputUnits = m_destCalib.GetCalibUnits();
    // A unit code outside the list would leave the combo box without a matching entry, so it is
    // treated as unspecified.
    if (m_inputUnits < 0 || m_inputUnits >= static_cast<int>(std::size(kUnitTexts))) m_inputUnits = 0;
    units->SetCurSel(m_inputUnits);
    UpdateMethodList();
    return TRUE;
}

// ---- modes and the georeference

void CCoordConv::EnableOK(bool enable)
{
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(enable);
}

// Sets both radio buttons itself because it is also called without a click on them, for instance
// after an operation was chosen. OK is enabled at once, as the operands are not tested before
// OnOK.
void CCoordConv::SetMathMode()
{
    CheckItem(*this, IDC_MATH, true);
    CheckItem(*this, IDC_GEOREF, false);
    EnableOK(true);
    m_convType = 0;
}

void CCoordConv::SetGeoreferenceMode()
{
    // Clicked points are converted into the input units, so a georeference needs them. Without a
    // unit the dialog falls back to math mode and puts the focus on the unit list.
    if (m_inputUnits == 0) {
        Report(u"Input units must be specified.");
        SetMathMode();
        if (CWnd* units = GetDlgItem(IDC_UNITS)) units->SetFocus();
        return;
    }
    CheckItem(*this, IDC_MATH, false);
    CheckItem(*this, IDC_GEOREF, true);
    // Runs without warnings, because this is also called after each added or clicked point, when
    // an incomplete set is normal. The result shows in the state of the OK button.
    Recalculate(false);
    m_convType = 1;
    UpdateMethodList();
}

// Chooses a warp method for the points in use, fits the georeference and lets OK follow the
// result. Pass true for warnings when the operator has asked for the result, as OnOK does.
bool CCoordConv::Recalculate(bool warnings)
{
    auto* methods = &m_MethodBox;
    Passert(methods);
    const int sel = methods->GetCurSel();
    // With nothing selected, as after OnAdd, method 2 is requested.
    const int requested = sel >= 0 ? static_cast<int>(methods->GetItemData(sel)) : 2;
    // Fewer than three rows are not fitted at all. This counts rows, whereas the method is chosen
    // below by the number of points in use.
    if (GetRowCount() < 3) {
        SetItemText(*this, IDC_TOTAL_RMS, u"Not Calibrated");
        m_calibrated = false;
        EnableOK(false);
        return false;
    }
    int inUse = 0;
    for (int i = 0; i < GetRowCount(); ++i) inUse += m_points[static_cast<std::size_t>(i)].m_InUse ? 1 : 0;
    m_warpMethod = plotix_util::SelectWarpMethod(requested, inUse);
    const bool ok = BuildGeoreference(warnings);
    if (ok) {
        // The list goes back to the method requested, not to m_warpMethod, which SelectWarpMethod
        // may have chosen differently for this number of points.
        for (int i = 0; i < methods->GetCount(); ++i)
            if (static_cast<int>(methods->GetItemData(i)) == requested) methods->SetCurSel(i);
    }
    m_calibrated = ok;
    EnableOK(ok);
    return ok;
}

// Checks the points, fits m_convCalib to them, shows the errors and prepares the points for the
// converter. A false result comes before any error text is written and before m_convPoints is
// renewed.
bool CCoordConv::BuildGeoreference(bool warnings)
{
    const int n = GetRowCount();
    const bool valid = warnings ? ValidateCalibPoints(n, m_points.data(), m_warpMethod, 0, 0)
                                : IsValidCalibPointSet(n, m_points.data(), 0, 0);
    if (!valid) return false;
    m_convCalib.m_WarpMethod = m_warpMethod;
    m_convCalib.SetPoints(n, m_points);
    if (!m_convCalib.BuildGeoRef(m_warpMethod, false)) return false;
    std::vector<double> errors(static_cast<std::size_t>(n), 0.0);
    double rms = 0;
    m_convCalib.ComputeError(&rms, errors.data(), n);
    const int decimals = m_pDoc->GetDecimals();
    SetItemText(*this, IDC_TOTAL_RMS, FormatFixed(decimals, rms));
    // The errors are packed, with one entry per point in use, so k advances only for those. With
    // row 2 of four out of use, errors 0, 1 and 2 go to rows 1, 3 and 4.
    for (int i = 0, k = 0; i < n; ++i) {
        if (!m_points[static_cast<std::size_t>(i)].m_InUse) continue;
        m_grid.SetItemText(i + 1, COL_ERROR, FormatFixed(decimals, errors[static_cast<std::size_t>(k++)]));
    }
    PrepareConversionPoints();
    return true;
}

void CCoordConv::PrepareConversionPoints()
{
    const bool projected = m_destCalib.m_UseCoordSys == 1;
    // The projection has to be set up before the loop below can project degrees with it.
    if (projected) {
        CProjectionCalibObj& proj = m_destCalib.GetProjCalib();
        proj.CheckProjection();
        Passert(proj.HasProjection());
    }
    const int units = m_destCalib.GetProjCalib().GetCalibUnits();
    // Only the copy is converted. m_points keeps the world values as typed, so the next fit starts
    // from them again and does not convert them twice, and its m_CalcX and m_CalcY remain marker
    // positions.
    m_convPoints.assign(m_points.begin(), m_points.begin() + GetRowCount());
    for (CCalibPoint& p : m_convPoints) {
        // The sources stay in the space the georeference is fitted in; the
        // conversion brings every object's points into the same space.
        DPoint2 world(p.m_WorldX, p.m_WorldY);
        // World values end up projected in metres: degrees are projected, and 1000 ft becomes
        // 304.8. Code 8 is Meters in kUnitTexts and needs no conversion.
        if (projected && units == kUnitsLatLong) m_destCalib.GetProjCalib().GeographicToProjected(&world, 1);
        else if (projected && units != 8) ConvertPointsToMeters(units, &world, 1);
        p.m_WorldX = p.m_CalcX = world.x;
        p.m_WorldY = p.m_CalcY = world.y;
    }
}

// The methods offered depend on the number of points in use. The current choice is remembered by
// its item data, since its index can change when the list is refilled; if it is no longer offered,
// the selection stays as SetWarpComboMethods left it.
void CCoordConv::UpdateMethodList()
{
    auto* methods = &m_MethodBox;
    Passert(methods);
    int inUse = 0;
    for (int i = 0; i < GetRowCount(); ++i) inUse += m_points[static_cast<std::size_t>(i)].m_InUse ? 1 : 0;
    const int sel = methods->GetCurSel();
    const int current = sel >= 0 ? static_cast<int>(methods->GetItemData(sel)) : -1;
    plotix_util::SetWarpComboMethods(*methods, inUse);
    for (int i = 0; current >= 0 && i < methods->GetCount(); ++i)
        if (static_cast<int>(methods->GetItemData(i)) == current) methods->SetCurSel(i);
}

// ---- rows

void CCoordConv::FocusRow(int row, int firstColumn)
{
    // The focus cell's row is what OnMapPoint, OnRemove and MoveFocusRow take as the current
    // point, so focus and selection are moved together.
    m_grid.SetFocusCell(row, COL_SRC_X);
    m_grid.SetSelectedRange(row, firstColumn, row, COL_WORLD_Y);
}

// Leaves the error column alone, which is why OnLoad clears it separately.
void CCoordConv::SetRowTexts(int row, const CCalibPoint& p, const char16_t* format)
{
    m_grid.SetItemText(row, COL_ID, p.m_Id);
    m_grid.SetItemText(row, COL_SRC_X, Number(format, p.m_SrcX));
    m_grid.SetItemText(row, COL_SRC_Y, Number(format, p.m_SrcY));
    m_grid.SetItemText(row, COL_WORLD_X, Number(format, p.m_WorldX));
    m_grid.SetItemText(row, COL_WORLD_Y, Number(format, p.m_WorldY));
    m_grid.SetItemText(row, COL_USE, p.m_InUse ? u"Yes" : u"No");
}

void CCoordConv::OnAdd()
{
    const int rows = GetRowCount();
    if (rows >= kMaxPoints) return;
    // With three points the new row is 4, the grid grows to five rows including the header, and
    // the point goes into m_points[3].
    const int row = rows + 1;
    m_grid.SetRowCount(row + 1);
    m_grid.SetItemText(row, COL_USE, u"Yes");
    m_grid.SetItemText(row, COL_SRC_X, u"0");
    m_grid.SetItemText(row, COL_SRC_Y, u"0");
    m_grid.SetItemText(row, COL_WORLD_X, u"0.00");
    m_grid.SetItemText(row, COL_WORLD_Y, u"0.00");
    FocusRow(row, COL_SRC_X);
    // The slot can still hold an old point, because loading a shorter list lowers the row count
    // without clearing the rest of the table.
    m_points[static_cast<std::size_t>(row - 1)] = CCalibPoint{};
    m_points[static_cast<std::size_t>(row - 1)].m_InUse = true;
    // Drops the chosen method, so the refit below requests the default one.
    if (auto* methods = &m_MethodBox) methods->SetCurSel(-1);
    SetGeoreferenceMode();
}

void CCoordConv::AddRowFromTool()
{
    // OnAdd does nothing when the table is full; without this test the focus would still move.
    if (GetRowCount() >= kMaxPoints) return;
    OnAdd();
    MoveFocusRow(false);
}

void CCoordConv::OnRemove()
{
    const int rows = GetRowCount();
    const int r = m_grid.GetFocusCell().row;
    if (rows < 1 || r < 1 || r > rows) return;
    // Closes the gap by moving each later row up by one, in the grid and in m_points alike.
    // Removing row 2 of five moves rows 3 to 5 into 2 to 4 and then clears m_points[4].
    for (int row = r; row < rows; ++row) {
        for (int c : {COL_USE, COL_SRC_X, COL_SRC_Y, COL_WORLD_X, COL_WORLD_Y})
            m_grid.SetItemText(row, c, m_grid.GetItemText(row + 1, c));
        m_points[static_cast<std::size_t>(row - 1)] = m_points[static_cast<std::size_t>(row)];
    }
    m_points[static_cast<std::size_t>(rows - 1)] = CCalibPoint{};
    // The count includes the header, so the old number of points leaves one point fewer.
    m_grid.SetRowCount(rows);
    if (rows > 1) FocusRow(1, COL_SRC_X);
    if (auto* view = HookedView()) view->Redraw();
    Recalculate(false);
    if (auto* view = HookedView()) view->Redraw();
    UpdateMethodList();
}

// Wraps at both ends: with four points, down from 4 goes to 1 and up from 1 goes to 4. Without a
// valid focus row, down starts at the first and up at the last. Moving also switches to
// georeference mode and refits.
void CCoordConv::MoveFocusRow(bool down)
{
    const int rows = GetRowCount();
    if (rows < 1) return;
    const int r = m_grid.GetFocusCell().row;
    int next;
    if (r < 1 || r > rows) next = down ? 1 : rows;
    else if (down) next = r == rows ? 1 : r + 1;
    else next = r == 1 ? rows : r - 1;
    FocusRow(next, COL_SRC_X);
    SetGeoreferenceMode();
}

// The Use flag is set by the code and the error is computed, so neither can be typed.
bool CCoordConv::OnBeginCellEdit(int, int column) const { return column != COL_USE && column != COL_ERROR; }

// Stores the edited text in the point; false refuses text that is not a number. The edit alone
// does not refit, so OnOK and OnSave fit again before they use the points.
bool CCoordConv::OnEndCellEdit(int row, int column)
{
    if (row < 1 || row > GetRowCount() || column == COL_USE) return true;
    CCalibPoint& p = m_points[static_cast<std::size_t>(row - 1)];
    const CString text = m_grid.GetItemText(row, column);
    if (column == COL_ID) {
        p.m_Id = text;
        return true;
    }
    double v = 0;
    if (!ParseNumericString(text, v)) return false;
    switch (column) {
    case COL_SRC_X: p.m_SrcX = v; break;
    case COL_SRC_Y: p.m_SrcY = v; break;
    // The typed world value; the marker keeps the logical position of the source.
    case COL_WORLD_X: p.m_WorldX = v; break;
    case COL_WORLD_Y: p.m_WorldY = v; break;
    default: break;
    }
    return true;
}

BOOL CCoordConv::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_HELP)
        if (CWinApp* app = AfxGetApp()) app->HtmlHelp(kHelpContext, HH_HELP_CONTEXT);
    if (message == WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const shrgui::NM_GRIDVIEW*>(lParam);
        // Other controls send WM_NOTIFY too, and their data is sure to hold only the header. The
        // id and code are therefore tested before iRow and iColumn are read.
        if (nm && nm->hdr.idFrom == static_cast<UINT_PTR>(IDC_GRID) &&
            (nm->hdr.code == shrgui::GVN_BEGINLABELEDIT || nm->hdr.code == shrgui::GVN_ENDLABELEDIT)) {
            const bool ok = nm->hdr.code == shrgui::GVN_BEGINLABELEDIT ? OnBeginCellEdit(nm->iRow, nm->iColumn)
                                                                         : OnEndCellEdit(nm->iRow, nm->iColumn);
            // For the grid, 0 accepts the edit and -1 refuses it.
            if (result) *result = ok ? 0 : -1;
            return TRUE;
        }
    }
    return shrgui::CDialogEx::OnWndMsg(message, wParam, lParam, result);
}

// ---- points from the map and from files

void CCoordConv::RepaintMarker(const DPoint2& logical)
{
    CPlotixView* view = HookedView();
    // Points without a place on the map have NaN here, which must not be cast to an integer.
    if (!view || !std::isfinite(logical.x) || !std::isfinite(logical.y)) return;
    const int size = std::max(1, static_cast<int>(m_pDoc->GetCalibMarkerAttr().m_size));
    // A marker of size 50 at (1000, 2000) covers 950 to 1050 by 1950 to 2050 and is invalidated
    // with a margin of 10. The minimum of 1 for both size and margin keeps the area from being
    // empty.
    CRect r(static_cast<int>(logical.x) - size, static_cast<int>(logical.y) - size, static_cast<int>(logical.x) + size,
            static_cast<int>(logical.y) + size);
    view->InvalidateLogicalRect(r, TRUE, std::max(1, r.Width() / 10));
    view->SetModifiedAndUpdate(&r);
}

// Takes a click from the tool as the source of the focused row. It needs the point twice: as map
// coordinates for the fit and as logical coordinates for the marker.
void CCoordConv::OnMapPoint(const DPoint2& map, const DPoint2& logical)
{
    DPoint2 source = map;
    if (!coordconv::MapToFitSpace(*m_pDoc, m_inputUnits, &source, 1)) return;
    const int r = m_grid.GetFocusCell().row;
    // With no row in focus the click only moves the focus to the first row; its position is not
    // stored.
    if (r < 1 || r > GetRowCount()) {
        MoveFocusRow(true);
        return;
    }
    m_grid.SetItemText(r, COL_SRC_X, Number(u"%lf", source.x));
    m_grid.SetItemText(r, COL_SRC_Y, Number(u"%lf", source.y));
    CCalibPoint& p = m_points[static_cast<std::size_t>(r - 1)];
    // The old marker position is saved before it is overwritten, so that both places can be
    // repainted.
    const DPoint2 old(p.m_CalcX, p.m_CalcY);
    p.m_SrcX = source.x;
    p.m_SrcY = source.y;
    p.m_CalcX = logical.x;
    p.m_CalcY = logical.y;
    RepaintMarker(old);
    RepaintMarker(logical);
    QApplication::beep();
    m_grid.Refresh();
    SetGeoreferenceMode();
}

void CCoordConv::OnLoad()
{
    CCalibrationObject loaded;
    if (!loaded.LoadPointsFromFile(this) || loaded.GetNumPoints() == 0) return;
    const int n = std::min(loaded.GetNumPoints(), kMaxPoints);
    m_grid.SetRowCount(n + 1);
    for (int i = 0; i < n; ++i) {
        CCalibPoint p = loaded.GetPoint(i);
        DPoint2 marker(p.m_SrcX, p.m_SrcY);
        // A point that cannot be placed on this map is still loaded. NaN marks it as having no
        // position, and DrawMarkers skips it.
        if (!coordconv::FitSpaceToLogical(*m_pDoc, m_inputUnits, marker)) marker = DPoint2(NAN, NAN);
        p.m_CalcX = marker.x;
        p.m_CalcY = marker.y;
        m_points[static_cast<std::size_t>(i)] = p;
        SetRowTexts(i + 1, p, u"%.14G");
        m_grid.SetItemText(i + 1, COL_ERROR, u"");
    }
    m_grid.SetFocusCell(1, COL_SRC_X);
    m_grid.SetSelectedRange(1, COL_USE, 1, COL_WORLD_Y);
    if (auto* view = HookedView()) view->Redraw();
    SetGeoreferenceMode();
}

void CCoordConv::OnSave()
{
    if (GetRowCount() < 3) return;
    // Fits again, this time with warnings, so that m_convCalib holds the values now in the table
    // before its points are exported.
    if (!BuildGeoreference(true)) return;
    m_convCalib.ExportPoints(this);
}

void CCoordConv::OnInputUnits()
{
    auto* units = &m_UnitsBox;
    Passert(units);
    m_inputUnits = std::max(0, units->GetCurSel());
    m_destCalib.SetCalibUnits(m_inputUnits);
}

void CCoordConv::OnDestinationSystem()
{
    CCalibrationObject result;
    // The result goes into a separate object, so a cancelled choice leaves the destination as it
    // was.
    if (!RunAssignCoordinateSystem(m_destCalib, result, this)) return;
    TakeDestination(result);
}

// Keeps m_CoordSysActive in line with m_UseCoordSys and has the projection checked before the new
// destination is used.
void CCoordConv::TakeDestination(const CCalibrationObject& calib)
{
    CWaitCursor wait;
    m_destCalib = calib;
    if (m_destCalib.m_UseCoordSys == 1) {
        m_destCalib.GetProjCalib().CheckProjection();
        m_destCalib.m_CoordSysActive = 1;
    } else {
        // A Cartesian destination has no projection to apply.
        m_destCalib.m_CoordSysActive = 0;
    }
}

void CCoordConv::OnXOpChanged()
{
    // No selection counts as entry 0, add. Choosing an operation also returns the dialog to math
    // mode.
    if (auto* box = &m_XOpBox) m_xOp = std::max(0, box->GetCurSel());
    SetMathMode();
}

void CCoordConv::OnYOpChanged()
{
    if (auto* box = &m_YOpBox) m_yOp = std::max(0, box->GetCurSel());
    SetMathMode();
}

// ---- OK and Cancel

bool CCoordConv::ReadNumber(int id, double& value)
{
    CString text;
    text = GetItemText(*this, id);
    // A failure is reported and the focus put back here, so a caller only has to stop.
    if (ParseNumericString(text, value)) return true;
    plotix_err::CErrorReporter::Instance().DlgErrorMsg(this, id, plotix_err::FmtMsg(plotix_err::MSG_ENTER_NUMERIC_VALUE), nullptr,
                                                       plotix_err::SourceName(__FILE__), __LINE__);
    mfcwnd::ReturnFocusToItem(this, id, u"");
    return false;
}

bool CCoordConv::CheckOperand(int id, int op)
{
    double v = 0;
    if (!ReadNumber(id, v)) return false;
    // Only multiply (2) and divide (3) refuse zero: it would collapse the coordinates or divide by
    // nothing. Adding or subtracting 0 is allowed and leaves the axis unchanged.
    if ((op == 2 || op == 3) && std::fabs(v) <= kTinyOperand) {
        Report(plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, CString(u"Value cannot be close to or equal to zero.")));
        mfcwnd::ReturnFocusToItem(this, id, u"");
        return false;
    }
    return true;
}

// Anything that fails validation returns before m_closing is set, leaving dialog and tool open for
// a correction. After that point the conversion runs, the document is updated and both are ended.
void CCoordConv::OnOK()
{
    bool convert = false;
    if (m_convType == 1) {
        if (!Recalculate(true)) {
            Report(plotix_err::FmtMsg(plotix_err::MSG_NO_GEOREFERENCE));
            return;
        }
        convert = true;
    } else if (m_convType == 0) {
        // Both operands are checked before either is stored, so an error in the second leaves the
        // stored values as they were.
        if (!CheckOperand(IDC_X_OPERAND, m_xOp) || !CheckOperand(IDC_Y_OPERAND, m_yOp)) return;
        ReadNumber(IDC_X_OPERAND, m_xOperand);
        ReadNumber(IDC_Y_OPERAND, m_yOperand);
        // Adding 0 on both axes changes nothing, so the converter is not called.
        convert = !(m_xOp == 0 && m_yOp == 0 && m_xOperand == 0 && m_yOperand == 0);
    } else {
        Passert(!"Unknown conversion type!");
    }
    m_closing = true;
    CPlotixDoc* doc = m_pDoc;
    // The destructor ends the tool on leaving the function, after Close has run, and also if an
    // exception is thrown on the way. The dialog object still exists then because its deletion is
    // deferred.
    struct EndTool {
        CPlotixDoc* doc;
        ~EndTool() { doc->PushStandardTool(CPlotixDoc::TOOL_SELECT); }
    } endTool{doc};
    if (convert && m_converter) m_converter(*this);
    // Only a destination the operator changed replaces the calibration: the
    // math conversion has moved the calibration's own point sources meanwhile.
    if (m_destCalib != m_openedCalib) {
        // The points that came with the destination are not taken over into the document's
        // calibration.
        m_destCalib.SetNumPoints(0);
        doc->GetTabCalib() = m_destCalib;
    }
    doc->m_DispList.DeselectAll();
    doc->UpdateAllViews(nullptr, 0, nullptr);
    doc->SetModifiedFlag(TRUE);
    if (CPlotixView* view = HookedView()) view->UpdateSelectionStatus();
    Close();
}

// The document pointer is copied first and the tool is changed after Close. With m_closing set, a
// call of OnToolGone from the tool's destructor does nothing.
void CCoordConv::OnCancel()
{
    m_closing = true;
    CPlotixDoc* doc = m_pDoc;
    Close();
    doc->UpdateAllViews(nullptr, 0, nullptr);
    doc->PushStandardTool(CPlotixDoc::TOOL_SELECT);
}

// Destroys the window at once but the object later, since the callers and the tool can still use
// it until the event loop runs again.
void CCoordConv::Close()
{
    m_closing = true;
    if (GetSafeHwnd()) DestroyWindow();
    DeleteLater(this);
}

// Called from the tool's destructor. When the dialog itself started the closing there is nothing
// left to do; otherwise another tool has taken over and the dialog has to go too.
void CCoordConv::OnToolGone()
{
    if (!m_closing) Close();
}

void CCoordConv::DrawMarkers(GraphicsPX& g)
{
    const BYTE layer = static_cast<BYTE>(m_pDoc->GetCurrentLayerId());
    for (int i = 0; i < GetRowCount(); ++i) {
        const CCalibPoint& p = m_points[static_cast<std::size_t>(i)];
        // Points not in use and points without a map position have no marker.
        if (!p.m_InUse || !std::isfinite(p.m_CalcX) || !std::isfinite(p.m_CalcY)) continue;
        const DPoint2 at(p.m_CalcX, p.m_CalcY);
        CDrawMarker marker(at, at, m_pDoc->GetCalibMarkerAttr(), layer);
        marker.Draw(g);
    }
}

// ---- the tool

CCoordConvTool::CCoordConvTool(CPlotixDoc* doc, CCoordConv::Converter converter)
    : CTool(coordconv::kToolId), m_pDoc(doc)
{
    // The dialog is modeless and deletes itself through Close, so the tool does not delete it.
    m_pDlg = new CCoordConv(doc, std::move(converter));
    m_pDlg->Create(nullptr);
    m_pDlg->ShowWindow(SW_SHOW);
    m_hCursor = LoadToolCursor(kCursorPlace);
}

CCoordConvTool::~CCoordConvTool()
{
    // The dialog is told first, as it would otherwise stay open without a tool to feed it map
    // points.
    if (m_pDlg) m_pDlg->OnToolGone();
    if (m_hModCursor) DestroyIcon(m_hModCursor);
    if (m_hCursor) DestroyIcon(m_hCursor);
}

void CCoordConvTool::SetDialogFocus()
{
    if (m_pDlg && m_pDlg->GetSafeHwnd()) m_pDlg->SetFocus();
}

// Zoom cursors are loaded anew each time and belong to m_hModCursor; the placing cursor stays in
// m_hCursor and also stands in when loading fails. The new cursor is set before the previous one
// is destroyed, so the one in use is not the one destroyed.
void CCoordConvTool::ShowCursor(UINT id)
{
    HCURSOR next = id == kCursorPlace ? nullptr : LoadZoomCursor(id);
    m_pDoc->SetCursor(next ? next : m_hCursor);
    if (m_hModCursor) DestroyIcon(m_hModCursor);
    m_hModCursor = next;
}

void CCoordConvTool::OnKeyDown(CPlotixView*, UINT nChar, UINT, UINT)
{
    // Shift and Ctrl show in advance what a click in OnLButtonDown will do with that key held.
    if (nChar == VK_SHIFT) ShowCursor(kCursorZoomIn);
    else if (nChar == VK_CONTROL) ShowCursor(kCursorZoomOut);
    else if (nChar == VK_MENU) ShowCursor(kCursorPlace);
}

void CCoordConvTool::OnKeyUp(CPlotixView*, UINT nChar, UINT, UINT)
{
    if (nChar == VK_SHIFT || nChar == VK_CONTROL || nChar == VK_MENU) ShowCursor(kCursorPlace);
}

void CCoordConvTool::OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point)
{
    if (!view || !view->IsInPage(point)) return;
    // Shift is tested before Ctrl, so with both held the view zooms in. A zooming click does not
    // reach the dialog.
    if (flags & MK_SHIFT) {
        ZoomActiveView(point, 2.0);
        return;
    }
    if (flags & MK_CONTROL) {
        ZoomActiveView(point, 0.5);
        return;
    }
    if (!m_pDlg) return;
    const DPoint2 logical(point.x, point.y);
    // LogicalToMap converts in place, so the logical position is kept apart for the marker.
    DPoint2 map = logical;
    if (!m_pDoc->LogicalToMap(&map, 1)) return;
    m_pDlg->OnMapPoint(map, logical);
}

void CCoordConvTool::OnRButtonDown(CPlotixView*, UINT flags, const CPoint&)
{
    if (!m_pDlg) return;
    // Shift adds a row; otherwise the focus moves down, or up with Ctrl held.
    if (flags & MK_SHIFT) m_pDlg->AddRowFromTool();
    else m_pDlg->MoveFocusRow(!(flags & MK_CONTROL));
}

void CCoordConvTool::DrawOverlay(GraphicsPX& g)
{
    if (m_pDlg) m_pDlg->DrawMarkers(g);
}
