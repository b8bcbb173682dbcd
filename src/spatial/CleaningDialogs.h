// The parameter dialogs of the cleaning operations: Remove Duplicate
// Objects, Remove Polyline by Length and Resample Polyline.
#pragma once

#include <plotix_geom/DPoint2.h>
#include <shrgui/DialogEx.h>

class CDrawPolyline;

enum : int {
    IDC_DUPES_POINTS = 1149,
    IDC_DUPES_POLYLINES = 1150,
    IDC_DUPES_POLYGONS = 1151,
    IDC_DUPES_SNAPPED = 1152,
    IDC_LENGTH_VALUE = 1014,
    IDC_LENGTH_LINKED = 1154,
    IDC_LENGTH_UNIT = 1155,
    IDC_RESAMPLE_START = 1014,
    IDC_RESAMPLE_END = 1015,
    IDC_RESAMPLE_STEP = 1016,
    IDC_RESAMPLE_X = 1203,
    IDC_RESAMPLE_Y = 1204,
    IDC_RESAMPLE_NEW_LINE = 1205,
};

class CRemoveDupesDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    explicit CRemoveDupesDlg(CWnd* parent = nullptr);
    int m_bPoints = 1;
    int m_bPolylines = 1;
    int m_bPolygons = 1;
    int m_bSnapped = 0;  // its check box stays hidden

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnCheck();
};

class CRemoveLengthDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    explicit CRemoveLengthDlg(CWnd* parent = nullptr);
    double m_length = 0;
    int m_bRemoveLinked = 0;
    // The unit of the length, named beside it: set by the caller, "map
    // units" when it is empty.
    CString m_unit;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnLinked();
    // Leaving the length edit checks it as OK does.
    void OnLengthKillFocus();
    // The edit's text as the length; MSG_ENTER_NUMERIC_VALUE when it is no number.
    bool ReadLength();

private:
    bool m_bCheckingLength = false;  // the message box of a failed check takes the focus too
};

class CResampleDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    explicit CResampleDlg(CWnd* parent = nullptr);
    CDrawPolyline* m_pPolyline = nullptr;  // set by the caller; not owned
    bool m_bAlongX = false;                // after OK: the X axis was chosen
    DRect m_extents;
    double m_start = 0;
    double m_end = 0;
    double m_increment = 0;
    int m_bNewLine = 1;
    // The tablet calibration's logarithmic axes, set by the caller.
    bool m_bLogX = false;
    bool m_bLogY = false;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    int m_radioX = 1;
    int m_radioY = 0;
    void OnAxisX();
    void OnAxisY();
    void SetAxis(bool alongX);
};
