// "Line Thinning and Smoothing": the method and its values for Thin and
// Smooth, with Preview applying them at once (each application replaces
// the previous one through the undo list; Cancel takes the last back).
#pragma once

#include <mfcwnd/UpDown.h>
#include <shrgui/DialogEx.h>
#include <shrgui/SpinDoubleCtrl.h>

class CSpatEditFunc;
class CPlotixView;
class CPlotixDoc;

enum : int {
    IDC_THIN_REMOVAL = 1014,
    IDC_THIN_DEVIATION = 1015,
    IDC_THIN_AVERAGE = 1016,
    IDC_THIN_TENSION = 1017,
    IDC_THIN_POINTS = 1018,
    IDC_THIN_TENSION_SPIN = 1010,
    IDC_THIN_EVERY_NTH = 1155,
    IDC_THIN_AVERAGING = 1156,
    IDC_THIN_DEVIATION_METHOD = 1157,
    IDC_THIN_SPLINE = 1158,
    IDC_THIN_REMOVAL_SPIN = 1159,
    IDC_THIN_POINTS_SPIN = 1160,
    IDC_THIN_REMOVAL_LABEL = 1161,
    IDC_THIN_DEVIATION_LABEL = 1162,
    IDC_THIN_AVERAGE_SPIN = 1163,
    IDC_THIN_TENSION_LABEL = 1164,
    IDC_THIN_AVERAGE_LABEL = 1165,
    IDC_THIN_POINTS_LABEL = 1166,
    IDC_THIN_DEVIATION_SPIN = 1202,
    IDC_THIN_PREVIEW = 3,
};

class CThinSmoothDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    // The engine must not be null; the parent is the view whose selection
    // is thinned. Keeps at least one undo level while it lives.
    CThinSmoothDlg(CWnd* parent, CSpatEditFunc* pEditFunc);
    ~CThinSmoothDlg() override;

    int m_nMethod = 0;  // 0 every n-th, 1 deviation, 2 averaging, 3 spline
    int m_nRemovalRate = 3;
    double m_dDeviation = 0.5;  // inches on the page (logical units while applied)
    int m_nAverageRate = 3;
    int m_nTension = 5;
    int m_nGeneratePoints = 50;
    bool m_bPreviewed = false;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCancel() override;
    void OnPreview();
    void OnDeviationKillFocus();
    // Chooses the method and shows only its controls.
    void SetMethod(int method);

protected:
    void OnEveryNth() { SetMethod(0); }
    void OnDeviation() { SetMethod(1); }
    void OnAveraging() { SetMethod(2); }
    void OnSpline() { SetMethod(3); }
    // Takes back the previous preview and applies the values.
    void Apply();

    CSpatEditFunc* m_pEditFunc;
    CPlotixView* m_pView = nullptr;
    CPlotixDoc* m_pDoc = nullptr;
    bool m_bRaisedUndo = false;
    shrgui::CSpinDoubleCtrl m_DeviationSpin;
};
