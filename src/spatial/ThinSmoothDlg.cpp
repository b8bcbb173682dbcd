/*
 * Runs the modal choice of a thinning or smoothing method and hands its values to the edit engine.
 * SetMethod swaps which controls show, DoDataExchange moves the values between controls and
 * members, and Apply lets the engine read them from the dialog itself. Preview and OK both go
 * through Apply, which first takes back the preceding preview, so trials do not pile up on the
 * lines. Cancel undoes the last preview and drops it from the redo list. The undo depth is shared
 * with the document: the constructor may raise it and the destructor lowers it again.
 */
#include "ThinSmoothDlg.h"

#include "SpatEditFunc.h"

#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "view/DlgUtil.h"
#include "view/PlotixView.h"

#include <mfcwnd/DialogProc.h>
#include <plotix_err/ErrorReporter.h>

namespace {

constexpr double kDeviationMin = 0.00001;
constexpr double kDeviationMax = 3.0;
constexpr double kDeviationSpinMax = 6.0;
constexpr int kThinSmoothRangeInclusive = 4;

// UDS_AUTOBUDDY ties a spin to the control created just before it, so each UpDown entry must stay
// directly behind its Edit.
const DlgTemplate& ThinSmoothTemplate()
{
    // Every method's values sit at the same place; only the chosen ones show.
    static const DlgTemplate t{
        216,
        u"Line Thinning and Smoothing",
        220,
        120,
        u"Sans",
        9,
        {{-1, DlgItemKind::GroupBox, u"Select Method", 6, 4, 100, 70},
         {IDC_THIN_EVERY_NTH, DlgItemKind::RadioButton, u"&Keep Every nth Point", 12, 16, 90, 10},
         {IDC_THIN_DEVIATION_METHOD, DlgItemKind::RadioButton, u"&Deviation Distance", 12, 30, 90, 10},
         {IDC_THIN_AVERAGING, DlgItemKind::RadioButton, u"&Vertex Averaging", 12, 44, 90, 10},
         {IDC_THIN_SPLINE, DlgItemKind::RadioButton, u"&Spline Smooth", 12, 58, 90, 10},
         {IDC_THIN_REMOVAL_LABEL, DlgItemKind::Text, u"&Removal Rate:", 114, 16, 50, 10},
         {IDC_THIN_REMOVAL, DlgItemKind::Edit, u"", 166, 14, 40, 12},
         {IDC_THIN_REMOVAL_SPIN, DlgItemKind::UpDown, u"", 206, 14, 10, 12, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
         {IDC_THIN_DEVIATION_LABEL, DlgItemKind::Text, u"Devi&ation Value:", 114, 16, 50, 10},
         {IDC_THIN_DEVIATION, DlgItemKind::Edit, u"", 166, 14, 40, 12},
         {IDC_THIN_DEVIATION_SPIN, DlgItemKind::UpDown, u"", 206, 14, 10, 12, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
         {IDC_THIN_AVERAGE_LABEL, DlgItemKind::Text, u"Av&erage Rate:", 114, 16, 50, 10},
         {IDC_THIN_AVERAGE, DlgItemKind::Edit, u"", 166, 14, 40, 12},
         {IDC_THIN_AVERAGE_SPIN, DlgItemKind::UpDown, u"", 206, 14, 10, 12, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
         {IDC_THIN_TENSION_LABEL, DlgItemKind::Text, u"Spline &Tension:", 114, 16, 50, 10},
         {IDC_THIN_TENSION, DlgItemKind::Edit, u"", 166, 14, 40, 12},
         {IDC_THIN_TENSION_SPIN, DlgItemKind::UpDown, u"", 206, 14, 10, 12, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
         {IDC_THIN_POINTS_LABEL, DlgItemKind::Text, u"&Generate Points:", 114, 32, 50, 10},
         {IDC_THIN_POINTS, DlgItemKind::Edit, u"", 166, 30, 40, 12},
         {IDC_THIN_POINTS_SPIN, DlgItemKind::UpDown, u"", 206, 30, 10, 12, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS},
         {IDOK, DlgItemKind::DefPushButton, u"&OK", 20, 96, 50, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"&Cancel", 85, 96, 50, 14},
         {IDC_THIN_PREVIEW, DlgItemKind::PushButton, u"&Preview", 150, 96, 50, 14}},
        "plotix_spatial"};
    return t;
}

// The label, edit and spin of each method (the spline's two values).
const int kMethodControls[4][6] = {
    {IDC_THIN_REMOVAL_LABEL, IDC_THIN_REMOVAL, IDC_THIN_REMOVAL_SPIN, 0, 0, 0},
    {IDC_THIN_DEVIATION_LABEL, IDC_THIN_DEVIATION, IDC_THIN_DEVIATION_SPIN, 0, 0, 0},
    {IDC_THIN_AVERAGE_LABEL, IDC_THIN_AVERAGE, IDC_THIN_AVERAGE_SPIN, 0, 0, 0},
    {IDC_THIN_TENSION_LABEL, IDC_THIN_TENSION, IDC_THIN_TENSION_SPIN, IDC_THIN_POINTS_LABEL, IDC_THIN_POINTS,
     IDC_THIN_POINTS_SPIN}};
// Indexed by method number, because the IDs run in another order: averaging is method 2 but has ID
// 1156, below the deviation's 1157. The four IDs must stay consecutive, as CheckRadioButton clears
// the whole range from the first to the last.
const int kMethodRadios[4] = {IDC_THIN_EVERY_NTH, IDC_THIN_DEVIATION_METHOD, IDC_THIN_AVERAGING, IDC_THIN_SPLINE};

}  // namespace

BEGIN_MESSAGE_MAP(CThinSmoothDlg, shrgui::CDialogEx)
ON_BN_CLICKED(IDC_THIN_EVERY_NTH, OnEveryNth)
ON_BN_CLICKED(IDC_THIN_DEVIATION_METHOD, OnDeviation)
ON_BN_CLICKED(IDC_THIN_AVERAGING, OnAveraging)
ON_BN_CLICKED(IDC_THIN_SPLINE, OnSpline)
ON_BN_CLICKED(IDC_THIN_PREVIEW, OnPreview)
ON_EN_KILLFOCUS(IDC_THIN_DEVIATION, OnDeviationKillFocus)
END_MESSAGE_MAP()

CThinSmoothDlg::CThinSmoothDlg(CWnd* parent, CSpatEditFunc* pEditFunc)
    : shrgui::CDialogEx(ThinSmoothTemplate(), parent), m_pEditFunc(pEditFunc)
{
    Passert(pEditFunc);
    // A parent that is no view, or null, gives a null m_pView; the document then comes from
    // GetCurrent, and the take-back steps test the view before using it.
    m_pView = dynamic_cast<CPlotixView*>(parent);
    m_pDoc = m_pView ? m_pView->GetDocument() : CPlotixDoc::GetCurrent();
    Passert(m_pDoc);
    // a preview must always be possible to take back
    if (m_pDoc->GetUndoLevels() == 0) {
        // With no levels the undo list would keep no step for Cancel or the next preview to take
        // back.
        m_pDoc->SetUndoLevels(1);
        m_bRaisedUndo = true;
    }
}

CThinSmoothDlg::~CThinSmoothDlg()
{
    // Restores zero only if the constructor changed it, so a depth chosen by the user is left
    // alone. The document must outlive the dialog.
    if (m_bRaisedUndo) m_pDoc->SetUndoLevels(0);
}

void CThinSmoothDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    // The checks cover all methods and not just the visible one: a tension of 0 stops OK even
    // while every n-th point is chosen.
    DDX_Int(dx, IDC_THIN_REMOVAL, m_nRemovalRate);
    DDV_IntRange(dx, m_nRemovalRate, kThinSmoothRangeInclusive, 1, 100);
    DDX_Int(dx, IDC_THIN_AVERAGE, m_nAverageRate);
    DDV_IntRange(dx, m_nAverageRate, kThinSmoothRangeInclusive, 1, 30);
    DDX_Int(dx, IDC_THIN_TENSION, m_nTension);
    DDV_IntRange(dx, m_nTension, kThinSmoothRangeInclusive, 1, 100);
    DDX_Int(dx, IDC_THIN_POINTS, m_nGeneratePoints);
    DDV_IntRange(dx, m_nGeneratePoints, kThinSmoothRangeInclusive, 3, 100000);
    shrgui::DDX_SpinPageUnits(dx, IDC_THIN_DEVIATION_SPIN, m_DeviationSpin, GetSpinPageUnits(), kDeviationMin,
                              kDeviationSpinMax, 0.01, 2, shrgui::WRAP_AROUND);
    // Only saving handles the deviation text here. When loading, OnInitDialog and OnOK write it
    // themselves in their own format.
    if (dx->m_bSaveAndValidate) {
        // the value the routines get is checked as the edit's leaving checks it
        DDX_Double(dx, IDC_THIN_DEVIATION, m_dDeviation);
        DDV_DoubleRange(dx, m_dDeviation, kThinSmoothRangeInclusive, kDeviationMin, kDeviationMax);
    }
}

BOOL CThinSmoothDlg::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    const std::pair<int, std::pair<int, int>> spins[] = {{IDC_THIN_REMOVAL_SPIN, {1, 100}},
                                                         {IDC_THIN_AVERAGE_SPIN, {1, 30}},
                                                         {IDC_THIN_TENSION_SPIN, {1, 50}},
                                                         {IDC_THIN_POINTS_SPIN, {3, 10000}}};
    // The arrows stop earlier than the validation for two values: tension at 50 against 100,
    // points at 10000 against 100000. Larger values can be typed.
    for (const auto& [id, range] : spins)
        if (auto* spin = dynamic_cast<CSpinButtonCtrl*>(GetDlgItem(id))) spin->SetRange32(range.first, range.second);
    SetDlgItemDouble(this, IDC_THIN_DEVIATION, u"%lf", m_dDeviation);
    // Called directly to run the fresh text through the usual check and format, turning 0.500000
    // into 0.50.
    OnDeviationKillFocus();
    CheckRadioButton(GetSafeHwnd(), IDC_THIN_EVERY_NTH, IDC_THIN_SPLINE, IDC_THIN_EVERY_NTH);
    // The dialog opens on method 0 whatever m_nMethod held before.
    SetMethod(0);
    return TRUE;
}

void CThinSmoothDlg::SetMethod(int method)
{
    if (method < 0 || method > 3) return;
    m_nMethod = method;
    CheckRadioButton(GetSafeHwnd(), IDC_THIN_EVERY_NTH, IDC_THIN_SPLINE, kMethodRadios[method]);
    // Zeros pad the shorter rows and are skipped. Method 3 shows its six controls and hides the
    // nine of the others.
    for (int m = 0; m < 4; ++m)
        for (int id : kMethodControls[m])
            if (CWnd* c = id ? GetDlgItem(id) : nullptr) c->ShowWindow(m == method ? SW_SHOW : SW_HIDE);
}

void CThinSmoothDlg::OnDeviationKillFocus()
{
    double value = 0;
    // On a failed check m_dDeviation keeps its last good value.
    if (!GetDlgItemDouble(this, IDC_THIN_DEVIATION, &value, kThinSmoothRangeInclusive, kDeviationMin, kDeviationMax, true))
        return;
    // The edit shows two decimals, so a typed 0.126 reads 0.13 afterwards.
    SetDlgItemDouble(this, IDC_THIN_DEVIATION, u"%.2lf", value);
    m_dDeviation = value;
}

void CThinSmoothDlg::Apply()
{
    // Undo comes before the new run; otherwise the engine would thin lines that are already
    // thinned.
    if (m_bPreviewed && m_pView) m_pView->UndoLastStep();
    const double perInch = m_pDoc->GetLogPerInch();
    const double inches = m_dDeviation;
    // The engine reads the deviation from this object, so the member holds logical units during
    // the call. At 1000 units per inch, 0.5 becomes 500.
    m_dDeviation = inches * perInch;
    try {
        m_pEditFunc->ApplyThinSmooth(*this);
    } catch (...) {
        // Inches must be back before the exception leaves; a later Apply would otherwise scale 500
        // once more, to 500000.
        m_dDeviation = inches;
        throw;
    }
    m_dDeviation = inches;
    m_bPreviewed = true;
}

void CThinSmoothDlg::OnPreview()
{
    if (!UpdateData(TRUE)) return;
    Apply();
}

void CThinSmoothDlg::OnOK()
{
    // A value that fails validation keeps the dialog open with nothing applied.
    if (!UpdateData(TRUE)) return;
    UpdateData(FALSE);
    SetDlgItemDouble(this, IDC_THIN_DEVIATION, u"%.2lf", m_dDeviation);
    Apply();
    EndDialog(IDOK);
}

void CThinSmoothDlg::OnCancel()
{
    if (m_bPreviewed && m_pView) {
        m_pView->UndoLastStep();
        // the preview taken back cannot be redone
        CUndoList& redo = m_pDoc->GetRedoList();
        // RemoveHead takes the step out of the list, so it has to be freed here.
        if (!redo.IsEmpty()) delete redo.RemoveHead();
        m_bPreviewed = false;
    }
    EndDialog(IDCANCEL);
}
