/*
 * Builds the two pages of the LAS export sheet from templates in code and moves their contents
 * between controls and members. The well page is a plain exchange of texts. The curve page fills
 * its lists from the document's data fields when it opens, and on being left it reads the
 * controls, has CheckDepthRange judge the range and lets the user go on or holds him on the page.
 * That check may turn the sign of the step, so the members are written back to the controls after
 * it passes. The document pointer may be null; the field lists then stay empty and no axis counts
 * as logarithmic.
 */
#include "LASPages.h"

#include "IoModule.h"

#include "doc/PlotixDoc.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <QLocale>
#include <QString>

#include <cmath>

namespace {

// The numbers are unique within a page, not across both: 1014 is the service company on one page
// and the comments on the other, and 1018 the location or the NULL value. A control must therefore
// be looked up through its own page.
enum : int {
    IDD_LAS_CURVE_INFO = 548,
    IDD_LAS_WELL_INFO = 549,
    IDC_SERVICE = 1014,
    IDC_COMPANY = 1015,
    IDC_WELL = 1016,
    IDC_FIELD = 1017,
    IDC_LOCATION = 1018,
    IDC_PROVINCE = 1019,
    IDC_COUNTRY = 1020,
    IDC_COUNTY = 1021,
    IDC_STATE = 1022,
    IDC_DATE = 1023,
    IDC_WELL_ID = 1024,
    IDC_API = 1025,
    IDC_LATITUDE = 1026,
    IDC_LONGITUDE = 1027,
    IDC_MISC1 = 1028,
    IDC_MISC2 = 1029,
    IDC_MISC3 = 1030,
    IDC_MISC4 = 1031,
    // Curve Info
    IDC_COMMENTS = 1014,
    IDC_NULL_VALUE = 1018,
    IDC_DEPTH_UNITS = 1044,
    IDC_START_DEPTH = 1240,
    IDC_END_DEPTH = 1241,
    IDC_STEP = 1242,
    IDC_CURVE_TYPE = 1330,
    IDC_CURVE_UNITS = 1331,
    IDC_CURVE_DESC = 1332,
    IDC_USE_X_AXIS = 1333,
};

// Shared by labels and group boxes, which take no part in the data exchange and need no id of
// their own.
constexpr int kStatic = -1;

// The template is built on the first call and then lives as long as the program, so the reference
// handed to the page stays valid.
const DlgTemplate& WellInfoTemplate()
{
    // Two columns of nine labels, in the order of the WELL entries' page.
    static const DlgTemplate t = [] {
        DlgTemplate d{IDD_LAS_WELL_INFO, u"Well Info", 302, 157, u"MS Sans Serif", 8, {}};
        d.items.push_back({kStatic, DlgItemKind::GroupBox, u"Well Information", 7, 4, 288, 146});
        const struct {
            const char16_t* label;
            int id;
        } fields[] = {{u"&Company:", IDC_COMPANY},   {u"&Well:", IDC_WELL},        {u"&Field:", IDC_FIELD},
                      {u"&Location:", IDC_LOCATION}, {u"&Province:", IDC_PROVINCE}, {u"C&ounty:", IDC_COUNTY},
                      {u"&State:", IDC_STATE},       {u"Country:", IDC_COUNTRY},    {u"Service Comp.:", IDC_SERVICE},
                      {u"&Date:", IDC_DATE},         {u"Well ID:", IDC_WELL_ID},    {u"&API Number:", IDC_API},
                      {u"Latitude:", IDC_LATITUDE},  {u"Longitude:", IDC_LONGITUDE}, {u"&Misc 1:", IDC_MISC1},
                      {u"Misc 2:", IDC_MISC2},       {u"Misc 3:", IDC_MISC3},       {u"Misc 4:", IDC_MISC4}};
        // Entries 0 to 8 fill the left column and 9 to 17 the right one. Entry 10, Well ID, gets x
        // = 154 and y = 17 + 1 * 14 = 31, its label at y 33 and its edit box at x 206. A further
        // entry needs a new limit here and more height in the box.
        for (int i = 0; i < 18; ++i) {
            const int x = i < 9 ? 14 : 154;
            const int y = 17 + (i % 9) * 14;
            // The label goes in directly before its edit box because the Alt key of a label moves
            // the focus to the next control in order that can take it.
            d.items.push_back({kStatic, DlgItemKind::Text, fields[i].label, x, y + 2, 50, 8});
            d.items.push_back({fields[i].id, DlgItemKind::Edit, u"", x + 52, y, 82, 12, ES_AUTOHSCROLL | WS_TABSTOP});
        }
        return d;
    }();
    return t;
}

// The depth units box is sorted while the three curve boxes are not: their entries must keep the
// order of the document's fields, since OnInitDialog selects them by field index.
const DlgTemplate& CurveInfoTemplate()
{
    static const DlgTemplate t{
        IDD_LAS_CURVE_INFO, u"Curve Info", 271, 156, u"MS Sans Serif", 8,
        {
            {kStatic, DlgItemKind::GroupBox, u"Depth Information:", 7, 4, 126, 84},
            {kStatic, DlgItemKind::Text, u"Start Depth:", 13, 18, 50, 8},
            {IDC_START_DEPTH, DlgItemKind::Edit, u"", 66, 16, 60, 12, ES_AUTOHSCROLL | WS_TABSTOP},
            {kStatic, DlgItemKind::Text, u"Ending Depth:", 13, 34, 50, 8},
            {IDC_END_DEPTH, DlgItemKind::Edit, u"", 66, 32, 60, 12, ES_AUTOHSCROLL | WS_TABSTOP},
            {kStatic, DlgItemKind::Text, u"Step:", 13, 50, 50, 8},
            {IDC_STEP, DlgItemKind::Edit, u"", 66, 48, 60, 12, ES_AUTOHSCROLL | WS_TABSTOP},
            {kStatic, DlgItemKind::Text, u"&Depth Units:", 13, 66, 50, 8},
            {IDC_DEPTH_UNITS, DlgItemKind::ComboBox, u"", 66, 64, 60, 80, CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP},
            {IDC_USE_X_AXIS, DlgItemKind::CheckBox, u"Use X Axis for Depth", 7, 94, 126, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
            {kStatic, DlgItemKind::GroupBox, u"Curve &Settings", 139, 4, 125, 84},
            {kStatic, DlgItemKind::Text, u"Curve &Type:", 145, 18, 44, 8},
            {IDC_CURVE_TYPE, DlgItemKind::ComboBox, u"", 192, 16, 66, 80, CBS_DROPDOWNLIST | WS_TABSTOP},
            {kStatic, DlgItemKind::Text, u"C&urve Units:", 145, 34, 44, 8},
            {IDC_CURVE_UNITS, DlgItemKind::ComboBox, u"", 192, 32, 66, 80, CBS_DROPDOWNLIST | WS_TABSTOP},
            {kStatic, DlgItemKind::Text, u"Curve &Desc:", 145, 50, 44, 8},
            {IDC_CURVE_DESC, DlgItemKind::ComboBox, u"", 192, 48, 66, 80, CBS_DROPDOWNLIST | WS_TABSTOP},
            {kStatic, DlgItemKind::Text, u"N&ULL Value:", 145, 66, 44, 8},
            {IDC_NULL_VALUE, DlgItemKind::Edit, u"", 192, 64, 66, 12, ES_AUTOHSCROLL | WS_TABSTOP},
            {kStatic, DlgItemKind::GroupBox, u"&Comments", 7, 108, 257, 42},
            {IDC_COMMENTS, DlgItemKind::Edit, u"", 13, 120, 245, 24, ES_MULTILINE | WS_TABSTOP},
        },
    };
    return t;
}

}  // namespace

// Exchanges a double in the C locale, so the decimal mark is a point whatever the user's settings.
// Blanks around the number are ignored on reading.
void DDX_Double(CDataExchange* dx, int id, double& value)
{
    CWnd* control = CWnd::FromHandle(dx->PrepareEditCtrl(id));
    if (!control) return;
    if (dx->m_bSaveAndValidate) {
        CString text;
        control->GetWindowText(text);
        const QString q = QString::fromStdU16String(text.GetString()).trimmed();
        bool ok = false;
        const double v = QLocale::c().toDouble(q, &ok);
        // QLocale reads "inf" and "nan" as valid numbers, so finiteness is tested separately;
        // CheckDepthRange can then count on finite bounds and step.
        if (!ok || !std::isfinite(v)) {
            plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, text), kIoModule,
                                                            plotix_err::SourceName(__FILE__), __LINE__);
            // As in MFC, Fail leaves the exchange by an exception, so the assignment below is not
            // reached and the member keeps its old value.
            dx->Fail();
        }
        value = v;
    } else {
        CString text;
        // Twelve significant digits hide the rounding noise of binary fractions: 0.1 + 0.2 is
        // shown as 0.3. A value with more digits comes back rounded when the page is next read.
        text.Format(u"%.12G", value);
        control->SetWindowText(text);
    }
}

IMPLEMENT_DYNCREATE(CLASWellInfo, CPropertyPage)

CLASWellInfo::CLASWellInfo() : CPropertyPage(WellInfoTemplate()) {}

// The same calls serve both directions, loading the controls or saving them, as the exchange
// object says. A new field needs its line here as well as in the template, under the same id.
void CLASWellInfo::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, IDC_COMPANY, m_strCompany);
    DDX_Text(dx, IDC_WELL, m_strWell);
    DDX_Text(dx, IDC_FIELD, m_strField);
    DDX_Text(dx, IDC_LOCATION, m_strLocation);
    DDX_Text(dx, IDC_PROVINCE, m_strProvince);
    DDX_Text(dx, IDC_COUNTY, m_strCounty);
    DDX_Text(dx, IDC_STATE, m_strState);
    DDX_Text(dx, IDC_COUNTRY, m_strCountry);
    DDX_Text(dx, IDC_SERVICE, m_strService);
    DDX_Text(dx, IDC_DATE, m_strDate);
    DDX_Text(dx, IDC_WELL_ID, m_strWellID);
    DDX_Text(dx, IDC_API, m_strAPI);
    DDX_Text(dx, IDC_LATITUDE, m_strLatitude);
    DDX_Text(dx, IDC_LONGITUDE, m_strLongitude);
    DDX_Text(dx, IDC_MISC1, m_strMisc1);
    DDX_Text(dx, IDC_MISC2, m_strMisc2);
    DDX_Text(dx, IDC_MISC3, m_strMisc3);
    DDX_Text(dx, IDC_MISC4, m_strMisc4);
}

// Judges a range and hands back the number of steps in it, which stays 0 when an earlier test
// already decides. The order of the tests matters, as each relies on the ones before it.
DepthRangeCheck CheckDepthRange(double start, double end, double& step, bool logDepthAxis, double& count)
{
    count = 0;
    if (start == end) return DepthRangeCheck::Equal;
    // Equal bounds are gone by now, so this is the falling range: from 100 to 50 with step 1 the
    // step becomes -1 and the count (50 - 100) / -1 = 50. The caller's own step is changed.
    if (start >= end && step > 0) step = -step;
    // A logarithmic axis has no place for zero or negative values.
    if (logDepthAxis && start <= 0) return DepthRangeCheck::LogAxis;
    // A zero step would sample for ever.
    if (step == 0) return DepthRangeCheck::OnePoint;
    count = (end - start) / step;
    // Also catches a step pointing away from the end: from 0 to 10 with step -1 the count is -10.
    // Written as a negation so that a count that is not a number would be refused too.
    if (!(count > 1)) return DepthRangeCheck::OnePoint;
    // The larger limit has to be tested first, or a count above both would merely be asked about.
    if (count > CLASCurvInfo::kMaxSamples) return DepthRangeCheck::TooMany;
    if (count > CLASCurvInfo::kAskSamples) return DepthRangeCheck::Ask;
    return DepthRangeCheck::Ok;
}

IMPLEMENT_DYNCREATE(CLASCurvInfo, CPropertyPage)

CLASCurvInfo::CLASCurvInfo() : CPropertyPage(CurveInfoTemplate()) {}

void CLASCurvInfo::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    // The first exchange ties these members to their windows; OnInitDialog can add entries to the
    // boxes only after that.
    DDX_Control(dx, IDC_DEPTH_UNITS, m_DepthUnits);
    DDX_Control(dx, IDC_CURVE_TYPE, m_CurveType);
    DDX_Control(dx, IDC_CURVE_UNITS, m_CurveUnits);
    DDX_Control(dx, IDC_CURVE_DESC, m_CurveDesc);
    DDX_Double(dx, IDC_START_DEPTH, m_StartDepth);
    DDX_Double(dx, IDC_END_DEPTH, m_EndDepth);
    DDX_Double(dx, IDC_STEP, m_Step);
    DDX_CBString(dx, IDC_DEPTH_UNITS, m_strDepthUnits);
    DDX_Check(dx, IDC_USE_X_AXIS, m_bUseXAxisForDepth);
    DDX_CBString(dx, IDC_CURVE_TYPE, m_strCurveType);
    DDX_CBString(dx, IDC_CURVE_UNITS, m_strCurveUnits);
    DDX_CBString(dx, IDC_CURVE_DESC, m_strCurveDesc);
    DDX_Text(dx, IDC_NULL_VALUE, m_NullValue);
    // Must directly follow the exchange of the NULL value, because an MFC range check that fails
    // puts the focus on the control exchanged last.
    DDV_MinMaxDouble(dx, m_NullValue, kNullMin, kNullMax);
    DDX_Text(dx, IDC_COMMENTS, m_strComments);
}

BOOL CLASCurvInfo::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    for (const char16_t* unit : {u"CM", u"FT", u"IN", u"KM", u"M", u"MM", u"MS", u"YD"}) m_DepthUnits.AddString(unit);
    // The exact search keeps "MM" and "MS" from matching, and finding the entry avoids relying on
    // its place in a sorted box.
    m_DepthUnits.SetCurSel(m_DepthUnits.FindStringExact(-1, u"M"));
    if (m_pDoc) {
        const CDataListManager& fields = m_pDoc->m_DataListMgr;
        for (int i = 0; i < fields.GetFieldCount(); ++i) {
            const CString name = fields.GetFieldName(i);
            m_CurveType.AddString(name);
            m_CurveUnits.AddString(name);
            m_CurveDesc.AddString(name);
        }
        // The first three fields, as far as there are.
        CComboBox* boxes[] = {&m_CurveType, &m_CurveUnits, &m_CurveDesc};
        // Preselects fields 0, 1 and 2 as type, units and description, the order in which the LAS
        // import stores mnemonic, unit and description. With two fields the description box stays
        // without a selection.
        for (int i = 0; i < 3 && i < fields.GetFieldCount(); ++i) boxes[i]->SetCurSel(i);
    }
    return TRUE;
}

// Called when the user changes pages or presses OK; returning FALSE keeps this page active so that
// the entries can be corrected.
BOOL CLASCurvInfo::OnKillActive()
{
    // The members must be read first, as the range check works on them and not on the controls. A
    // failed exchange has already been reported.
    if (!UpdateData(TRUE)) return FALSE;
    auto& reporter = plotix_err::CErrorReporter::Instance();
    const CString file = plotix_err::SourceName(__FILE__);
    bool logAxis = false;
    if (m_pDoc) {
        const CCalibrationObject& calib = m_pDoc->GetTabCalib();
        // The axis that matters is the one carrying depth, X when the box is ticked and otherwise
        // Y.
        logAxis = m_bUseXAxisForDepth ? calib.m_XAxisType == AXIS_LOGARITHMIC : calib.m_YAxisType == AXIS_LOGARITHMIC;
    }
    double count = 0;
    switch (CheckDepthRange(m_StartDepth, m_EndDepth, m_Step, logAxis, count)) {
    case DepthRangeCheck::Equal: reporter.ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_START_END_EQUAL), kIoModule, file, __LINE__); return FALSE;
    case DepthRangeCheck::LogAxis: reporter.ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_LOG_AXIS_VALUE), kIoModule, file, __LINE__); return FALSE;
    case DepthRangeCheck::OnePoint: reporter.ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_ONE_POINT_POLYLINE), kIoModule, file, __LINE__); return FALSE;
    case DepthRangeCheck::TooMany:
        reporter.ErrorMsg(plotix_err::FmtMsg(u"The specified values would create a line with more than %d points.  "
                                             u"Please use a larger step.",
                                             static_cast<int>(kMaxSamples)),
                          kIoModule, file, __LINE__);
        return FALSE;
    case DepthRangeCheck::Ask:
        // Any answer but Yes counts as a refusal and leaves the user on the page.
        if (reporter.WarnMsg(plotix_err::CErrorReporter::STYLE_YESNO,
                             plotix_err::FmtMsg(u"The specified values will create a new line with %i points. "
                                                u"Do you wish to continue?",
                                                static_cast<int>(count)),
                             kIoModule, file, __LINE__) != IDYES)
            return FALSE;
        break;
    case DepthRangeCheck::Ok: break;
    }
    // Shows the step with the sign the check may have given it, so that the page agrees with what
    // will be used.
    UpdateData(FALSE);
    return TRUE;
}
