// "Specify Lat/Long Limits": a latitude/longitude rectangle in degrees for
// the project limits. The callers fill it from the calibration's
// latitude/longitude limits and project the rectangle after OK.
#pragma once

#include <shrgui/DialogEx.h>

#include <plotix_geom/DPoint2.h>

class CCalibrationObject;

class CEnterLLLimits : public shrgui::CDialogEx {
public:
    enum { IDD = 241, IDC_LON_MIN = 1098, IDC_LON_MAX = 1099, IDC_LAT_MAX = 1100, IDC_LAT_MIN = 1101 };
    explicit CEnterLLLimits(CWnd* parent = nullptr);

    double m_LonMin = 0;
    double m_LonMax = 0;
    double m_LatMax = 0;
    double m_LatMin = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
};

// Asks for the calibration's latitude/longitude limits in the dialog and,
// after OK, stores them into its coordinate-system part and projects them
// into `projected`. False when cancelled, and false with a warning (the
// limits left to the caller unchanged) when the rectangle cannot be projected.
bool AskLatLonLimits(CCalibrationObject& calibration, CWnd* parent, DRect& projected);
