/*
 * Lays out and runs the two pages of the graticule and grid designer. As a page opens, LoadOptions
 * copies the document's options into m_opts; the data exchange then moves values between m_opts
 * and the controls, and OnCommand handles the clicks that change m_opts directly. OnApply checks
 * the working copy, builds the overlay from it and stores it in the document. COverlayPage holds
 * this whole path; the derived pages supply the stored options, the default ranges and the
 * builder, and the grid page adds a unit list. The sheet owns both pages and shows those that fit
 * the calibration.
 */
#include "DesignerPages.h"

#include "Builders.h"

#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "view/DlgUtil.h"
#include "view/GraticuleCommand.h"

#include "calib/CalibrationObject.h"

#include "objects/AttrConvert.h"
#include "objects/ui/AttrProps.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/OwnerDraw.h>
#include <plotix_err/ErrorReporter.h>
#include <plvc/LibraryState.h>

namespace plotix_grid {

namespace {

// Control ids of both pages.
enum : int {
    // The ids tie the templates, the data exchange and OnCommand together. CheckOverlayOptions
    // also hands one back as the control to report an error on, so the values here have to agree
    // with the ones it uses.
    IDC_X_LINE_STYLE = 1011,
    IDC_Y_LINE_STYLE = 1012,
    IDC_X_FONT = 1013,
    IDC_Y_FONT = 1014,
    IDC_DEFAULTS = 1016,
    IDC_Y_START = 1244,
    IDC_Y_END = 1245,
    IDC_X_START = 1246,
    IDC_X_END = 1247,
    IDC_X_ON = 1248,
    IDC_Y_ON = 1249,
    IDC_X_INCR = 1250,
    IDC_Y_INCR = 1251,
    IDC_X_PREFIX = 1252,
    IDC_X_SUFFIX = 1253,
    IDC_X_FREQ = 1254,
    IDC_X_ANGLE = 1255,
    IDC_Y_FREQ = 1256,
    IDC_Y_ANGLE = 1257,
    IDC_Y_PREFIX = 1258,
    IDC_X_FREQ_SPIN = 1259,
    IDC_Y_FREQ_SPIN = 1260,
    IDC_X_ANGLE_SPIN = 1261,
    IDC_Y_ANGLE_SPIN = 1262,
    IDC_Y_SUFFIX = 1263,
    IDC_X_TICK = 1264,
    IDC_X_TICK_SPIN = 1266,
    IDC_Y_TICK_SPIN = 1268,
    IDC_X_DECIMALS_SPIN = 1270,
    IDC_Y_DECIMALS_SPIN = 1274,
    IDC_GRID_UNITS = 1265,
    IDC_Y_TICK = 1267,
    IDC_X_DECIMALS = 1269,
    IDC_Y_DECIMALS = 1273,
    IDC_Y_SHOW_TICKS = 1312,
    IDC_X_SHOW_TICKS = 1363,
    IDC_Y_LABEL_START = 1364,
    IDC_Y_LABEL_END = 1365,
    IDC_X_LABEL_START = 1366,
    IDC_X_LABEL_END = 1367,
    IDC_USE_DEFAULT = 1368,
};

// The shared controls, the Y column at 200, the X column at 110.
std::vector<DlgItem> OverlayItems(const char16_t* xWord, const char16_t* yWord)
{
    std::vector<DlgItem> items = {
        {IDC_X_ON, DlgItemKind::CheckBox, xWord, 110, 6, 80, 10},
        {IDC_Y_ON, DlgItemKind::CheckBox, yWord, 200, 6, 80, 10},
    };
    // Each edit box is followed by its up-down arrows (0: none), which
    // take it as their buddy.
    struct Row {
        const char16_t* label;
        int x, xSpin, y, ySpin;
    } rows[] = {
        {u"&Start:", IDC_X_START, 0, IDC_Y_START, 0},
        {u"&End:", IDC_X_END, 0, IDC_Y_END, 0},
        {u"&Increment:", IDC_X_INCR, 0, IDC_Y_INCR, 0},
        {u"Label &Frequency:", IDC_X_FREQ, IDC_X_FREQ_SPIN, IDC_Y_FREQ, IDC_Y_FREQ_SPIN},
        {u"&Prefix:", IDC_X_PREFIX, 0, IDC_Y_PREFIX, 0},
        {u"S&uffix:", IDC_X_SUFFIX, 0, IDC_Y_SUFFIX, 0},
        {u"Label &Angle:", IDC_X_ANGLE, IDC_X_ANGLE_SPIN, IDC_Y_ANGLE, IDC_Y_ANGLE_SPIN},
        {u"&Tick Size/Label Offset:", IDC_X_TICK, IDC_X_TICK_SPIN, IDC_Y_TICK, IDC_Y_TICK_SPIN},
        {u"&Numeric Display Format:", IDC_X_DECIMALS, IDC_X_DECIMALS_SPIN, IDC_Y_DECIMALS, IDC_Y_DECIMALS_SPIN},
    };
    // Nine rows of 16 bring y from 22 to 166 and the three check box rows of 13 to 205; the line
    // style buttons sit there, the font buttons at 222 and the last row at 242. A row added above
    // pushes the rest down, towards the grid page's unit row at 298.
    int y = 22;
    for (const Row& r : rows) {
        items.push_back({-1, DlgItemKind::Text, r.label, 6, y + 2, 100, 10});
        const int column[2][2] = {{r.x, r.xSpin}, {r.y, r.ySpin}};
        for (int c = 0; c < 2; ++c) {
            const int left = c == 0 ? 110 : 200;
            items.push_back({column[c][0], DlgItemKind::Edit, u"", left, y, 80, 12});
            if (column[c][1])
                items.push_back({column[c][1], DlgItemKind::UpDown, u"", left + 70, y, 10, 12,
                                 UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS});
        }
        y += 16;
    }
    struct Check {
        const char16_t* label;
        int x, y;
    } checks[] = {
        {u"Show Tic&ks", IDC_X_SHOW_TICKS, IDC_Y_SHOW_TICKS},
        {u"Label at Start", IDC_X_LABEL_START, IDC_Y_LABEL_START},
        {u"Label at End", IDC_X_LABEL_END, IDC_Y_LABEL_END},
    };
    for (const Check& c : checks) {
        items.push_back({c.x, DlgItemKind::CheckBox, c.label, 110, y, 80, 10});
        items.push_back({c.y, DlgItemKind::CheckBox, c.label, 200, y, 80, 10});
        y += 13;
    }
    items.push_back({-1, DlgItemKind::Text, u"Line Style:", 6, y + 3, 100, 10});
    items.push_back({IDC_X_LINE_STYLE, DlgItemKind::OwnerDrawButton, u"", 110, y, 80, 14});
    items.push_back({IDC_Y_LINE_STYLE, DlgItemKind::OwnerDrawButton, u"", 200, y, 80, 14});
    y += 17;
    items.push_back({IDC_X_FONT, DlgItemKind::PushButton, u"Font...", 110, y, 80, 14});
    items.push_back({IDC_Y_FONT, DlgItemKind::PushButton, u"Font...", 200, y, 80, 14});
    y += 20;
    items.push_back({IDC_USE_DEFAULT, DlgItemKind::CheckBox, u"Use Default", 6, y, 90, 10});
    items.push_back({IDC_DEFAULTS, DlgItemKind::PushButton, u"&Defaults", 200, y - 2, 80, 14});
    return items;
}

const DlgTemplate& GraticuleTemplate()
{
    // Static, so that pages built from the template can refer to it for as long as the program
    // runs.
    static const DlgTemplate t{550, u"Graticule", 290, 300, u"Sans", 9, OverlayItems(u"Longitude (X)", u"Latitude (Y)")};
    return t;
}

const DlgTemplate& GridTemplate()
{
    static const DlgTemplate t = [] {
        DlgTemplate g{551, u"Grid", 290, 320, u"Sans", 9, OverlayItems(u"Easting (X)", u"Northing (Y)")};
        g.items.push_back({-1, DlgItemKind::Text, u"&Grid Units:", 6, 300, 60, 10});
        g.items.push_back({IDC_GRID_UNITS, DlgItemKind::ComboBox, u"", 110, 298, 120, 160, CBS_DROPDOWNLIST});
        return g;
    }();
    return t;
}

// The position in this list is the unit's value: the combo box's selection goes to m_Units as it
// is, and BuildGrid casts that to CALIB_UNITS. Reordering the names would therefore change the
// meaning of stored options.
const char16_t* const kGridUnits[15] = {u"<unspecified>", u"Centimeters", u"Chains",     u"Feet",
                                        u"Inches",        u"Kilometers",  u"Lat/Long (dec. deg)",
                                        u"Links",         u"Meters",      u"Miles",      u"Millimeters",
                                        u"Nautical Miles", u"Rods",       u"USFeet",     u"Yards"};

// A tick size in page units: shown with the unit, read by the dialogs'
// number rule (the unit after the number is ignored).
void ExchangeTickSize(CDataExchange* dx, int id, double& pageUnits)
{
    if (dx->m_bSaveAndValidate)
        DDX_Double(dx, id, pageUnits);
    else
        SetDlgItemPageUnits(dx->m_pDlgWnd, id, pageUnits, 2);
}

// The largest tick size, in thousandths of an inch.
constexpr int kMaxTickThousandths = 10000 * 1000;

}  // namespace

IMPLEMENT_DYNAMIC(COverlayPage, CPropertyPage)

COverlayPage::COverlayPage(const DlgTemplate& dialogTemplate, CPlotixDoc& doc, OverlayKind kind)
    : CPropertyPage(dialogTemplate), m_doc(doc), m_kind(kind)
{
}

BOOL COverlayPage::OnInitDialog()
{
    // While the controls are filled they send change messages; m_loading keeps OnCommand from
    // taking these for edits.
    m_loading = true;
    // Has to come before the base call, which fills the controls from m_opts.
    LoadOptions();
    CPropertyPage::OnInitDialog();
    ShowExtraControls();
    ShowLineStyles();
    ShowAngleState();
    m_loading = false;
    // The page counts as changed from the start, so OK builds the overlay even when no field was
    // edited. A page that was never opened stays unchanged and builds nothing.
    MarkChanged();
    return TRUE;
}

void COverlayPage::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    CGridGratOpts& o = m_opts;
    DDX_Control(dx, IDC_X_LINE_STYLE, m_XLineButton);
    DDX_Control(dx, IDC_Y_LINE_STYLE, m_YLineButton);
    DDX_Check(dx, IDC_X_ON, o.m_XLinesOn);
    DDX_Check(dx, IDC_Y_ON, o.m_YLinesOn);
    DDX_Text(dx, IDC_X_START, o.m_XStart);
    DDX_Text(dx, IDC_X_END, o.m_XEnd);
    DDX_Text(dx, IDC_X_INCR, o.m_XIncr);
    DDX_Text(dx, IDC_Y_START, o.m_YStart);
    DDX_Text(dx, IDC_Y_END, o.m_YEnd);
    DDX_Text(dx, IDC_Y_INCR, o.m_YIncr);
    plvc::DDX_Spin(dx, IDC_X_FREQ_SPIN, m_XFreqSpin, 0, 20, 1, plvc::WRAP_AROUND);
    plvc::DDX_Spin(dx, IDC_Y_FREQ_SPIN, m_YFreqSpin, 0, 20, 1, plvc::WRAP_AROUND);
    DDX_Text(dx, IDC_X_FREQ, o.m_XLabelFreq);
    // The range check comes directly after the field it belongs to, because a failure puts the
    // focus on the control exchanged last.
    DDV_MinMaxInt(dx, o.m_XLabelFreq, 0, 20);
    DDX_Text(dx, IDC_Y_FREQ, o.m_YLabelFreq);
    DDV_MinMaxInt(dx, o.m_YLabelFreq, 0, 20);
    DDX_Text(dx, IDC_X_PREFIX, o.m_XPrefix);
    DDX_Text(dx, IDC_X_SUFFIX, o.m_XSuffix);
    DDX_Text(dx, IDC_Y_PREFIX, o.m_YPrefix);
    DDX_Text(dx, IDC_Y_SUFFIX, o.m_YSuffix);
    DDX_Text(dx, IDC_X_ANGLE, o.m_XAngle);
    DDX_Text(dx, IDC_Y_ANGLE, o.m_YAngle);
    DDX_Check(dx, IDC_X_SHOW_TICKS, o.m_ShowXTicks);
    DDX_Check(dx, IDC_Y_SHOW_TICKS, o.m_ShowYTicks);
    ExchangeTickSize(dx, IDC_X_TICK, o.m_XTickSize);
    ExchangeTickSize(dx, IDC_Y_TICK, o.m_YTickSize);
    DDX_Check(dx, IDC_X_LABEL_START, o.m_XLabelStart);
    DDX_Check(dx, IDC_X_LABEL_END, o.m_XLabelEnd);
    DDX_Check(dx, IDC_Y_LABEL_START, o.m_YLabelStart);
    DDX_Check(dx, IDC_Y_LABEL_END, o.m_YLabelEnd);
    DDX_Text(dx, IDC_X_DECIMALS, o.m_XDecimals);
    DDX_Text(dx, IDC_Y_DECIMALS, o.m_YDecimals);
    const int units = GetSpinPageUnits();
    shrgui::DDX_SpinPageUnits(dx, IDC_X_TICK_SPIN, m_XTickSpin, units, 0, 3.0, 0.01, 2, shrgui::WRAP_AROUND);
    shrgui::DDX_SpinPageUnits(dx, IDC_Y_TICK_SPIN, m_YTickSpin, units, 0, 3.0, 0.01, 2, shrgui::WRAP_AROUND);
    if (dx->m_bSaveAndValidate) {
        // The tick fields again, as lengths on the page.
        const std::pair<int, double*> ticks[2] = {{IDC_X_TICK, &o.m_XTickLength}, {IDC_Y_TICK, &o.m_YTickLength}};
        for (const auto& [id, length] : ticks)
            if (!GetDlgItemLogicalDistance(this, id, length, 4, 0, kMaxTickThousandths)) {
                // PrepareEditCtrl names the field that gets the focus, and Fail ends the exchange
                // by an exception, so nothing below it runs.
                dx->PrepareEditCtrl(id);
                dx->Fail();
            }
    }
    shrgui::DDX_Spin(dx, IDC_X_ANGLE_SPIN, m_XAngleSpin, -360, 360, 1, shrgui::WRAP_AROUND);
    shrgui::DDX_Spin(dx, IDC_Y_ANGLE_SPIN, m_YAngleSpin, -360, 360, 1, shrgui::WRAP_AROUND);
    plvc::DDX_Spin(dx, IDC_X_DECIMALS_SPIN, m_XDecimalsSpin, 0, 9, 1, plvc::WRAP_AROUND);
    plvc::DDX_Spin(dx, IDC_Y_DECIMALS_SPIN, m_YDecimalsSpin, 0, 9, 1, plvc::WRAP_AROUND);
    if (dx->m_bSaveAndValidate) {
        // The check needs the values as a set, so it waits until the fields it judges have been
        // read. By then m_opts already holds the refused values, which is why OnApply checks once
        // more before building.
        const OverlayCheck check = CheckOverlayOptions(o, m_kind);
        if (!check.ok) {
            plotix_err::CErrorReporter::Instance().DlgErrorMsg(this, check.control, check.message, nullptr,
                                                               u"src\\grid_helpers", __LINE__);
            dx->PrepareEditCtrl(check.control);
            dx->Fail();
        }
    }
    DDX_Check(dx, IDC_USE_DEFAULT, o.m_UseDefaultAngles);
}

BOOL COverlayPage::OnApply()
{
    if (m_dirty) {
        // Writes the working copy back into the controls. The rewritten edit fields report a
        // change and so mark the page again, which is why m_dirty may be cleared only after this.
        UpdateData(FALSE);
        // Values that never passed the page's checks are not built.
        if (CheckOverlayOptions(m_opts, m_kind).ok) Build();
        m_dirty = false;
        SetModified(FALSE);
        CGridGratOpts& stored = StoredOptions();
        // Copied after Build, because the graticule's Build may set the default angles in m_opts.
        // The flag is set after the copy, which would otherwise bring back its old value; with it
        // set, the next opening keeps the stored graticule ranges.
        stored = m_opts;
        stored.m_bApplied = true;
    }
    return CPropertyPage::OnApply();
}

BOOL COverlayPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDC_USE_DEFAULT && code == BN_CLICKED) {
        m_opts.m_UseDefaultAngles = IsDlgButtonChecked(GetSafeHwnd(), IDC_USE_DEFAULT) == BST_CHECKED ? 1 : 0;
        if (m_opts.m_UseDefaultAngles) {
            m_opts.m_XAngle = 90.0;
            m_opts.m_YAngle = 0.0;
            // Written field by field, because an UpdateData(FALSE) would refill the other controls
            // from m_opts and lose text typed there but not yet read. Clearing the box later
            // leaves 90 and 0 as the starting values.
            if (CWnd* x = GetDlgItem(IDC_X_ANGLE)) x->SetWindowText(u"90");
            if (CWnd* y = GetDlgItem(IDC_Y_ANGLE)) y->SetWindowText(u"0");
        }
        ShowAngleState();
        MarkChanged();
        return TRUE;
    }
    if (code == BN_CLICKED && (id == IDC_X_LINE_STYLE || id == IDC_Y_LINE_STYLE)) {
        EditLineStyle(id == IDC_X_LINE_STYLE ? m_opts.m_XLineStyle : m_opts.m_YLineStyle);
        return TRUE;
    }
    if (code == BN_CLICKED && (id == IDC_X_FONT || id == IDC_Y_FONT)) {
        EditLabelFont(id == IDC_X_FONT ? m_opts.m_XLabelFont : m_opts.m_YLabelFont);
        return TRUE;
    }
    if (id == IDC_DEFAULTS && code == BN_CLICKED) {
        SetDefaultRanges();
        const std::pair<int, double> ranges[6] = {{IDC_X_START, m_opts.m_XStart}, {IDC_X_END, m_opts.m_XEnd},
                                                  {IDC_X_INCR, m_opts.m_XIncr},   {IDC_Y_START, m_opts.m_YStart},
                                                  {IDC_Y_END, m_opts.m_YEnd},     {IDC_Y_INCR, m_opts.m_YIncr}};
        for (const auto& [control, value] : ranges)
            if (CWnd* edit = GetDlgItem(control)) {
                CString text;
                // Fifteen significant digits hide the binary remainder: 0.1 shows as 0.1, where
                // seventeen digits would show 0.10000000000000001.
                text.Format(u"%.15g", value);
                edit->SetWindowText(text);
            }
        MarkChanged();
        return TRUE;
    }
    // Edit fields report EN_CHANGE and check boxes BN_CLICKED. The branches above return before
    // this point and mark the page on their own.
    if (!m_loading && (code == EN_CHANGE || code == BN_CLICKED)) MarkChanged();
    return CPropertyPage::OnCommand(wParam, lParam);
}

void COverlayPage::MarkChanged()
{
    m_dirty = true;
    SetModified(TRUE);
}

void COverlayPage::ShowLineStyles()
{
    m_XLineButton.SetLine(CLineDataPX(m_opts.m_XLineStyle), plvc::GetGlobalLineStyleTable());
    m_YLineButton.SetLine(CLineDataPX(m_opts.m_YLineStyle), plvc::GetGlobalLineStyleTable());
}

void COverlayPage::EditLineStyle(CLineAttr& style)
{
    CAttrProps sheet(u"Line Attributes", CAttrProps::PAGE_LINE, true, this);
    // The sheet works on a copy, so Cancel leaves the option's style as it was.
    sheet.m_LineAttr = style;
    if (sheet.DoModal() == IDOK) {
        style = sheet.m_LineAttr;
        ShowLineStyles();
    }
    MarkChanged();
}

void COverlayPage::EditLabelFont(CTextAttr& font)
{
    CAttrProps sheet(u"Font Attributes", CAttrProps::PAGE_TEXT, true, this);
    sheet.m_TextAttr = font;
    if (sheet.DoModal() == IDOK) font = sheet.m_TextAttr;
    MarkChanged();
}

void COverlayPage::ShowAngleState()
{
    // Goes by m_opts, not by the check box, so a caller has to update m_UseDefaultAngles first.
    // The arrows are disabled along with the fields, since they could still change the text.
    for (int id : {IDC_X_ANGLE, IDC_Y_ANGLE, IDC_X_ANGLE_SPIN, IDC_Y_ANGLE_SPIN})
        if (CWnd* edit = GetDlgItem(id)) edit->EnableWindow(m_opts.m_UseDefaultAngles ? FALSE : TRUE);
}

// ---- Graticule

CGraticulePage::CGraticulePage(CPlotixDoc& doc) : COverlayPage(GraticuleTemplate(), doc, OverlayKind::Graticule)
{
    m_opts.m_XStart = -180, m_opts.m_XEnd = 180, m_opts.m_XIncr = 30;
    m_opts.m_YStart = -90, m_opts.m_YEnd = 90, m_opts.m_YIncr = 30;
}

CGridGratOpts& CGraticulePage::StoredOptions() { return m_doc.m_GratOpts; }

void CGraticulePage::LoadOptions()
{
    m_opts = m_doc.m_GratOpts;
    CCalibrationObject& calib = m_doc.GetTabCalib();
    m_opts.m_Units = calib.HasCoordSystem() ? CALIB_METER : calib.GetCalibUnits();
    m_opts.m_XDecimals = m_opts.m_YDecimals = m_doc.GetDecimals();
    // Ranges that were applied before are kept; until then they are computed from the drawing's
    // objects.
    if (!m_opts.m_bApplied) SetDefaultRanges();
}

void CGraticulePage::SetDefaultRanges() { SetGraticuleDefaultRanges(m_doc, m_opts); }

bool CGraticulePage::Build()
{
    // Labels take the default angles when they are asked for.
    if (m_opts.m_UseDefaultAngles) {
        // Repeated from OnCommand, because stored options can have the box on without a click
        // since the page opened.
        m_opts.m_XAngle = 90.0;
        m_opts.m_YAngle = 0.0;
    }
    return BuildGraticule(m_doc, m_opts);
}

// ---- Grid

CGridPage::CGridPage(CPlotixDoc& doc) : COverlayPage(GridTemplate(), doc, OverlayKind::Grid)
{
    m_opts.m_XStart = -180, m_opts.m_XEnd = 180, m_opts.m_XIncr = 30;
    m_opts.m_YStart = -90, m_opts.m_YEnd = 90, m_opts.m_YIncr = 30;
    m_opts.m_Units = 0;
}

CGridGratOpts& CGridPage::StoredOptions() { return m_doc.m_GridOpts; }

void CGridPage::LoadOptions()
{
    m_opts = m_doc.m_GridOpts;
    // The unit is set before the ranges, because SetGridDefaultRanges converts the extents into
    // m_Units.
    if (!m_opts.m_bApplied) m_opts.m_Units = m_doc.GetTabCalib().GetCalibUnits();
    SetDefaultRanges();
}

void CGridPage::ShowExtraControls()
{
    for (const char16_t* unit : kGridUnits) m_Units.AddString(unit);
    // A value of 8 selects Meters; a value outside 0..14 shows the first entry, while m_opts keeps
    // it.
    m_Units.SetCurSel(m_opts.m_Units >= 0 && m_opts.m_Units < 15 ? m_opts.m_Units : 0);
}

void CGridPage::DoDataExchange(CDataExchange* dx)
{
    // Attaches the combo box but exchanges no value: the choice reaches m_opts in OnCommand.
    DDX_Control(dx, IDC_GRID_UNITS, m_Units);
    COverlayPage::DoDataExchange(dx);
}

BOOL CGridPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // Numbers in the old unit mean something else in the new one, so a change of unit is handled
    // as a click on Defaults: the ranges are computed anew and the fields rewritten. The unit has
    // to be stored first, as that computation reads it. GetCurSel gives -1 without a selection,
    // and the old unit then stays.
    if (LOWORD(wParam) == IDC_GRID_UNITS && HIWORD(wParam) == CBN_SELCHANGE) {
        const int sel = m_Units.GetCurSel();
        if (sel >= 0) m_opts.m_Units = sel;
        return COverlayPage::OnCommand(MAKELONG(IDC_DEFAULTS, BN_CLICKED), 0);
    }
    return COverlayPage::OnCommand(wParam, lParam);
}

void CGridPage::SetDefaultRanges() { SetGridDefaultRanges(m_doc, m_opts); }

bool CGridPage::Build() { return BuildGrid(m_doc, m_opts); }

// ---- Sheet

CGratGridDlg::CGratGridDlg(CPlotixDoc& doc, CWnd* parent)
    : CPropertySheet(u"Graticule and Grid Designer", parent), m_Graticule(doc), m_Grid(doc)
{
    m_bApplyButton = true;
    const DesignerPages pages = ChooseDesignerPages(doc.GetTabCalib());
    // A page that is not added is still constructed with the sheet but does not open, so its
    // options and overlay stay as they are.
    if (pages.graticule) AddPage(&m_Graticule);
    if (pages.grid) AddPage(&m_Grid);
}

BOOL CGratGridDlg::OnInitDialog()
{
    CPropertySheet::OnInitDialog();
    // the title bar's help button opens the help on the active page
    EnableContextHelp();
    return TRUE;
}

void RunGraticuleDesigner(CPlotixDoc& doc)
{
    CGratGridDlg sheet(doc, nullptr);
    sheet.DoModal();
}

void InstallGraticuleCommand()
{
    // Static because only its address is handed over, and that has to stay valid when the command
    // is used later.
    static class : public IGraticuleDesigner {
        void RunDesigner(CPlotixDoc& doc) override { RunGraticuleDesigner(doc); }
    } designer;
    SetGraticuleDesigner(&designer);
}

}  // namespace plotix_grid
