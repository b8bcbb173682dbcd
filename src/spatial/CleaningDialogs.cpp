/*
 * Runs three modal dialogs that gather settings for cleaning up drawing objects, and the engine
 * operations that open them. An operation creates the dialog on the stack, sets the members it
 * needs before DoModal, and reads the results back only when DoModal returns IDOK. It then hands
 * those values to the function that does the work, so cancelling changes nothing. Inside a dialog,
 * the controls and the member variables are kept in step by data exchange, and OK closes the
 * length and resample dialogs only once their input has been accepted.
 */
#include "CleaningDialogs.h"

#include "SpatEditFunc.h"

#include "calib/CalibrationObject.h"
#include "doc/PlotixDoc.h"
#include "doc/Units.h"
#include "objects/DrawPolyline.h"
#include "objects/Services.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

const char* const kModule = "plotix_spatial";

// Built once, on the first call, and kept for the life of the program, so the reference handed to
// the dialog's base class stays valid. Items with id -1 are labels or frames that no handler looks
// up.
const DlgTemplate& DupesTemplate()
{
    static const DlgTemplate t{214,
                               u"Remove Duplicate Objects",
                               180,
                               100,
                               u"Sans",
                               9,
                               {{-1, DlgItemKind::GroupBox, u"Select Object Types to Remove", 6, 4, 168, 60},
                                {IDC_DUPES_POINTS, DlgItemKind::CheckBox, u"&Points", 14, 16, 120, 10},
                                {IDC_DUPES_POLYLINES, DlgItemKind::CheckBox, u"Po&lylines", 14, 30, 120, 10},
                                {IDC_DUPES_POLYGONS, DlgItemKind::CheckBox, u"Poly&gons", 14, 44, 120, 10},
                                {IDC_DUPES_SNAPPED, DlgItemKind::CheckBox, u"Remove &Snapped Polylines", 14, 68, 120, 10},
                                {IDOK, DlgItemKind::DefPushButton, u"OK", 34, 80, 50, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 96, 80, 50, 14}},
                               kModule};
    return t;
}

// The length edit's number style: typed characters other than digits are
// refused (pasted text is checked when the edit is left); editing keys and
// shortcuts pass.
class DigitKeys : public QObject {
public:
    using QObject::QObject;
    // Returning true swallows the key press before the edit sees it; false lets it through.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shortcuts such as Ctrl+V must be let through before the text is examined, because the
        // character test below could otherwise block them.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
        // Backspace yields a control character and the arrow keys yield no text, so neither is
        // refused. Typing "7" passes, while "-", "." and letters are swallowed.
        for (const QChar c : key->text())
            if (c.isPrint() && !c.isDigit()) return true;
        return false;
    }
};

// The unit label and the edit are blank here because OnInitDialog fills them in for each run; the
// template itself is shared and constant.
const DlgTemplate& LengthTemplate()
{
    static const DlgTemplate t{215,
                               u"Remove Polyline by Length",
                               212,
                               70,
                               u"Sans",
                               9,
                               {{-1, DlgItemKind::Text, u"&Specify Length:", 8, 10, 60, 10},
                                {IDC_LENGTH_VALUE, DlgItemKind::Edit, u"", 72, 8, 90, 12},
                                {IDC_LENGTH_UNIT, DlgItemKind::Text, u"", 166, 10, 42, 10},
                                {IDC_LENGTH_LINKED, DlgItemKind::CheckBox, u"&Remove Linked Polylines", 8, 28, 150, 10},
                                {IDOK, DlgItemKind::DefPushButton, u"&OK", 50, 48, 50, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"&Close", 112, 48, 50, 14}},
                               kModule};
    return t;
}

const DlgTemplate& ResampleTemplate()
{
    static const DlgTemplate t{248,
                               u"Resample Polyline",
                               200,
                               130,
                               u"Sans",
                               9,
                               {{IDC_RESAMPLE_X, DlgItemKind::RadioButton, u"Resample Along &X Axis", 8, 6, 120, 10},
                                {IDC_RESAMPLE_Y, DlgItemKind::RadioButton, u"Resample Along &Y Axis", 8, 20, 120, 10},
                                {-1, DlgItemKind::Text, u"&Starting Value:", 8, 38, 70, 10},
                                {IDC_RESAMPLE_START, DlgItemKind::Edit, u"", 84, 36, 108, 12},
                                {-1, DlgItemKind::Text, u"&Ending Value:", 8, 54, 70, 10},
                                {IDC_RESAMPLE_END, DlgItemKind::Edit, u"", 84, 52, 108, 12},
                                {-1, DlgItemKind::Text, u"&Increment Value:", 8, 70, 70, 10},
                                {IDC_RESAMPLE_STEP, DlgItemKind::Edit, u"", 84, 68, 108, 12},
                                {IDC_RESAMPLE_NEW_LINE, DlgItemKind::CheckBox, u"Create &New Line", 8, 88, 120, 10},
                                {IDOK, DlgItemKind::DefPushButton, u"OK", 44, 108, 50, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 106, 108, 50, 14}},
                               kModule};
    return t;
}

// Reports a message known by its id. The source line recorded is the one in this helper, so it is
// the same whichever check failed; the message id tells the cases apart.
void ShowError(int id)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(id), u"src\\ResampleDlg",
                                                    plotix_err::SourceName(__FILE__), __LINE__);
}

}  // namespace

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRemoveDupesDlg, shrgui::CDialogEx)
ON_BN_CLICKED(IDC_DUPES_POINTS, OnCheck)
ON_BN_CLICKED(IDC_DUPES_POLYLINES, OnCheck)
ON_BN_CLICKED(IDC_DUPES_POLYGONS, OnCheck)
END_MESSAGE_MAP()

CRemoveDupesDlg::CRemoveDupesDlg(CWnd* parent) : shrgui::CDialogEx(DupesTemplate(), parent) {}

BOOL CRemoveDupesDlg::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    // The box is hidden rather than left out of the template, so DoDataExchange still finds a
    // control for this id.
    if (CWnd* hidden = GetDlgItem(IDC_DUPES_SNAPPED)) hidden->ShowWindow(SW_HIDE);
    return TRUE;
}

// Serves both directions: the flag inside dx decides whether members are written to the boxes or
// boxes to the members.
void CRemoveDupesDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Check(dx, IDC_DUPES_POINTS, m_bPoints);
    DDX_Check(dx, IDC_DUPES_POLYLINES, m_bPolylines);
    DDX_Check(dx, IDC_DUPES_POLYGONS, m_bPolygons);
    DDX_Check(dx, IDC_DUPES_SNAPPED, m_bSnapped);
}

void CRemoveDupesDlg::OnCheck() { UpdateData(TRUE); }

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CRemoveLengthDlg, shrgui::CDialogEx)
ON_BN_CLICKED(IDC_LENGTH_LINKED, OnLinked)
ON_EN_KILLFOCUS(IDC_LENGTH_VALUE, OnLengthKillFocus)
END_MESSAGE_MAP()

CRemoveLengthDlg::CRemoveLengthDlg(CWnd* parent) : shrgui::CDialogEx(LengthTemplate(), parent) {}

// Loads the controls by hand instead of through UpdateData. The base call comes first because
// GetDlgItem needs the controls to exist.
BOOL CRemoveLengthDlg::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    CDataExchange dx(this, FALSE);
    DDX_Check(&dx, IDC_LENGTH_LINKED, m_bRemoveLinked);
    CString text;
    // Six decimals are shown, so 2.5 appears as "2.500000", and a length below 0.0000005 appears
    // as zero and is read back as zero.
    text.Format(u"%lf", m_length);
    CWnd* edit = GetDlgItem(IDC_LENGTH_VALUE);
    edit->SetWindowText(text);
    GetDlgItem(IDC_LENGTH_UNIT)->SetWindowText(m_unit.IsEmpty() ? CString(u"map units") : m_unit);
    // The filter is a child of the edit's widget, so Qt deletes it together with that widget and
    // nothing here has to.
    if (QWidget* widget = edit->GetWidget()) widget->installEventFilter(new DigitKeys(widget));
    return TRUE;
}

// Exchanges this one box only, so toggling it never triggers a check of a half-typed length.
void CRemoveLengthDlg::OnLinked()
{
    CDataExchange dx(this, TRUE);
    DDX_Check(&dx, IDC_LENGTH_LINKED, m_bRemoveLinked);
}

void CRemoveLengthDlg::OnLengthKillFocus()
{
    // Showing the error message can itself take the focus from the edit and bring control back
    // here, so the flag stops a second message from stacking on the first. A dialog that is no
    // longer visible is not checked either.
    if (m_bCheckingLength || !IsWindowVisible()) return;
    m_bCheckingLength = true;
    ReadLength();
    m_bCheckingLength = false;
}

// Parses the edit into m_length and returns whether it succeeded. On failure m_length keeps its
// last good value, so callers must test the result before relying on what was typed.
bool CRemoveLengthDlg::ReadLength()
{
    CString text;
    GetDlgItem(IDC_LENGTH_VALUE)->GetWindowText(text);
    text.Trim();
    if (!IsNumericString(text)) {
        plotix_err::CErrorReporter::Instance().DlgErrorMsg(this, IDC_LENGTH_VALUE, plotix_err::FmtMsg(plotix_err::MSG_ENTER_NUMERIC_VALUE), nullptr,
                                                           plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    }
    const double value = std::strtod(text.ToUtf8().c_str(), nullptr);
    // strtod gives infinity for a number too large for a double, such as 1e999; such a value must
    // not reach m_length.
    if (!std::isfinite(value)) return false;
    m_length = value;
    return true;
}

// Reads the text again because OnLengthKillFocus discards its result, so nothing else records that
// the length was bad. A failed read leaves the dialog open.
void CRemoveLengthDlg::OnOK()
{
    if (!ReadLength()) return;
    OnLinked();
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CResampleDlg, shrgui::CDialogEx)
ON_BN_CLICKED(IDC_RESAMPLE_X, OnAxisX)
ON_BN_CLICKED(IDC_RESAMPLE_Y, OnAxisY)
END_MESSAGE_MAP()

CResampleDlg::CResampleDlg(CWnd* parent) : shrgui::CDialogEx(ResampleTemplate(), parent) {}

// Needs m_pPolyline set before DoModal. Measures the polyline's bounding box, from which SetAxis
// derives the suggested values, so SetAxis must come last.
BOOL CResampleDlg::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    Passert(m_pPolyline);
    const DPoint2* pts = m_pPolyline->GetRealPoints();
    const int n = m_pPolyline->GetPointCount();
    m_extents = DRect();
    if (n > 0) {
        // Starting from the first point rather than from zero keeps the box tight: x values 5 to 9
        // give left 5, not 0.
        m_extents = DRect(pts[0].x, pts[0].y, pts[0].x, pts[0].y);
        for (int i = 1; i < n; ++i) {
            m_extents.left = std::min(m_extents.left, pts[i].x);
            m_extents.right = std::max(m_extents.right, pts[i].x);
            m_extents.bottom = std::min(m_extents.bottom, pts[i].y);
            m_extents.top = std::max(m_extents.top, pts[i].y);
        }
    }
    SetAxis(true);
    return TRUE;
}

// Makes one axis current and replaces start, end and increment with suggestions for it,
// overwriting whatever was typed for the other axis. The two radio members are always set as
// opposites here.
void CResampleDlg::SetAxis(bool alongX)
{
    m_radioX = alongX ? 1 : 0;
    m_radioY = alongX ? 0 : 1;
    m_start = alongX ? m_extents.left : m_extents.bottom;
    m_end = alongX ? m_extents.right : m_extents.top;
    // Splits the extent into 100 steps: 200 to 700 gives an increment of 5. A polyline with no
    // extent along the axis gives 0, which is left for the check in OnOK to judge.
    m_increment = std::fabs(m_end - m_start) / 100.0;
    UpdateData(FALSE);
}

void CResampleDlg::OnAxisX() { SetAxis(true); }
void CResampleDlg::OnAxisY() { SetAxis(false); }

void CResampleDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Check(dx, IDC_RESAMPLE_X, m_radioX);
    DDX_Check(dx, IDC_RESAMPLE_Y, m_radioY);
    DDX_Text(dx, IDC_RESAMPLE_START, m_start);
    DDX_Text(dx, IDC_RESAMPLE_END, m_end);
    DDX_Text(dx, IDC_RESAMPLE_STEP, m_increment);
    DDX_Check(dx, IDC_RESAMPLE_NEW_LINE, m_bNewLine);
}

// Closes the dialog only if the fields can be read, the values pass CheckResampleValues and, where
// it asks for it, the user confirms the point count. Each early return keeps the dialog open for
// correction.
void CResampleDlg::OnOK()
{
    if (!UpdateData(TRUE)) return;
    // Must be set before the check, which needs the logarithmic flag of the chosen axis;
    // ResamplePolylines also reads it after the dialog closes.
    m_bAlongX = m_radioX != 0;
    double count = 0;
    const int check =
        spatial::CheckResampleValues(m_start, m_end, m_increment, m_bAlongX ? m_bLogX : m_bLogY, count);
    // The two special codes have to be tested before the general nonzero case, since that branch
    // treats the result as a message id. Zero means the values are accepted.
    if (check == spatial::kResampleTooMany) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(
            plotix_err::FmtMsg(u"The current settings would create more than %i points.  Please use a larger "
                               u"increment.",
                               spatial::kMaxObjectPoints),
            u"src\\ResampleDlg", plotix_err::SourceName(__FILE__), __LINE__);
        return;
    }
    if (check == spatial::kResampleAsk) {
        if (plotix_err::CErrorReporter::Instance().WarnMsg(
                plotix_err::CErrorReporter::STYLE_YESNO,
                plotix_err::FmtMsg(u"The specified values will create a new line with %i points. Do you wish to "
                                   u"continue?",
                                   static_cast<int>(count)),
                u"src\\ResampleDlg", plotix_err::SourceName(__FILE__), __LINE__) != IDYES)
            return;
    } else if (check != 0) {
        ShowError(check);
        return;
    }
    UpdateData(FALSE);
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// The engine's operations that ask first

void CSpatEditFunc::RemoveByLength()
{
    CRemoveLengthDlg dlg;
    // Set before DoModal because OnInitDialog copies it to the label; an empty abbreviation shows
    // as "map units".
    dlg.m_unit = LengthUnitAbbreviation(Doc());
    if (dlg.DoModal() != IDOK) return;
    RemoveByLength(dlg.m_length, dlg.m_bRemoveLinked != 0);
}

void CSpatEditFunc::RemoveDuplicates()
{
    CRemoveDupesDlg dlg;
    if (dlg.DoModal() != IDOK) return;
    RemoveDuplicates(dlg.m_bPoints != 0, dlg.m_bPolylines != 0, dlg.m_bPolygons != 0);
}

// Works on the first selected object only. If that is not a polyline, nothing happens and no
// message appears, even when a polyline follows it in the selection.
void CSpatEditFunc::ResamplePolylines()
{
    Passert(m_pView);
    CPlotixDoc& doc = Doc();
    CDrawObject* first = doc.m_DispList.GetFirstSelected();
    auto* line = dynamic_cast<CDrawPolyline*>(first);
    // The cast alone would also accept a class derived from CDrawPolyline, so the type code is
    // compared too. With nothing selected, the cast of a null pointer simply yields null.
    if (!first || first->Type() != VTOBJ_POLYLINE || !line) return;
    CResampleDlg dlg;
    dlg.m_pPolyline = line;
    // Both flags are passed in because the user may switch axis inside the dialog, and OnOK picks
    // the one that matches.
    dlg.m_bLogX = doc.GetTabCalib().m_XAxisType == AXIS_LOGARITHMIC;
    dlg.m_bLogY = doc.GetTabCalib().m_YAxisType == AXIS_LOGARITHMIC;
    if (dlg.DoModal() != IDOK) return;
    if (dlg.m_bAlongX)
        ResampleAlongX(line, dlg.m_start, dlg.m_end, dlg.m_increment, dlg.m_bNewLine != 0);
    else
        ResampleAlongY(line, dlg.m_start, dlg.m_end, dlg.m_increment, dlg.m_bNewLine != 0);
}
