// "Project Limits and Scale": the project limits (the map rectangle laid
// onto the page) and the map scale of each axis, or the page length that
// gives it, optionally taken from the calibration's points, the project's
// objects or a latitude/longitude rectangle. The caller gives and takes
// the values in calibration units (log10 values on logarithmic axes) and
// scales per inch; while the dialog is open they are document units, real
// values and scales per page unit.
#pragma once

#include "calib/CalibrationObject.h"

#include <shrgui/DialogEx.h>
#include <shrgui/SpinDoubleCtrl.h>

#include <functional>

// What the dialog needs of the document that opens it.
struct LimitScaleDocument {
    double pageWidthInches = 10.0;
    double pageHeightInches = 10.0;
    int pageUnits = 1;   // the page's units: 2 centimetres, otherwise inches
    int spinUnits = 2;   // the length spins' measure system (shrgui::SPIN_UNITS)
    // A number with the document's decimals.
    std::function<CString(double)> formatFixed;
    // The map-coordinate extents of all objects; false without objects.
    std::function<bool(DRect&)> objectExtents;
};

// The controls that this dialog and the tablet calibration wizard's limits
// page share.
struct LimitScaleControlIds {
    enum {
        IDC_XMIN = 1098,
        IDC_XMAX = 1099,
        IDC_YMIN = 1101,
        IDC_YMAX = 1100,
        IDC_FROM_SOURCE = 1102,
        IDC_SOURCE = 1138,
        IDC_LATLONG = 1011,
        IDC_PROPORTIONAL = 1124,
        IDC_XSCALE_LABEL = 1125,
        IDC_XSCALE = 1003,
        IDC_XLENGTH = 1120,
        IDC_XSPIN = 1122,
        IDC_YSCALE_LABEL = 1126,
        IDC_YSCALE = 1004,
        IDC_YLENGTH = 1121,
        IDC_YSPIN = 1123,
    };
};

class CLimitScaleDlg : public shrgui::CDialogEx, public LimitScaleControlIds {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDD = 185,
        IDC_LIMITS_GROUP = 1488,
        IDC_XSCALE_UNITS = 1489,
        IDC_XLENGTH_UNITS = 1493,
        IDC_YSCALE_UNITS = 1490,
        IDC_YLENGTH_UNITS = 1494,
        IDC_PRESERVE = 1353,
        IDC_CLIP = 1302,
    };
    // The calibration is the document's: its limits source and
    // latitude/longitude limits are written as the user chooses them.
    CLimitScaleDlg(CCalibrationObject& calibration, LimitScaleDocument document, CWnd* parent = nullptr);

    double m_Xmin = 0, m_Xmax = 1000, m_Ymin = 0, m_Ymax = 1000;
    double m_XScale = 100, m_YScale = 100;
    bool m_LimitsFromSource = true;
    int m_ClipOnExport = 0;
    int m_PreserveLimits = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnXminKillFocus();
    void OnXmaxKillFocus();
    void OnYminKillFocus();
    void OnYmaxKillFocus();
    void OnXScaleKillFocus();
    void OnYScaleKillFocus();
    void OnXLengthKillFocus();
    void OnYLengthKillFocus();
    void OnXSpin(NMHDR* header, LRESULT* result);
    void OnYSpin(NMHDR* header, LRESULT* result);
    void OnProportional();
    void OnFromSource();
    void OnSourceChanged();
    void OnLatLong();

private:
    void ConvertVarsToDisplayUnits();
    bool ConvertVarsToCalibUnits(double xLengthInches, double yLengthInches);
    bool IsCentimetrePage() const { return m_doc.pageUnits == 2; }
    CString Format(double v) const;
    void FillFields();
    void ShowLength(bool xAxis);
    // The number in a field (a length may carry its unit after it); false
    // when it is none or not finite.
    bool ReadField(int id, double& value) const;
    void SetField(int id, double value);
    bool IsChecked(int id) const;
    void SetChecked(int id, bool on);
    void OnLimitKillFocus(int id, double& stored, bool xAxis, bool clearsSource);
    void OnScaleKillFocus(bool xAxis);
    // Scale from the length in the field; with the range test only when asked.
    void ScaleFromLength(bool xAxis, bool rangeTest);
    void CarryScale(bool fromX);
    void OnLengthSpin(bool xAxis);
    int SelectedSource() const;
    DRect CalcProjLimits(int source) const;
    void ApplyRect(const DRect& r);
    void RefreshFromRect();
    bool IsVisible() const;

    CCalibrationObject& m_calibration;
    LimitScaleDocument m_doc;
    CComboBox m_source;
    shrgui::CSpinDoubleCtrl m_xSpin, m_ySpin;
};
