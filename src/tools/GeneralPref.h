// The "General" page of Project Settings: page units, decimals, the circle
// tool's vertex offset and method, undo levels, the calculated length and
// area units, image export in display coordinates and the two update
// checks. The Project Settings command fills the members and takes them
// back after OK; the page shows and validates them.
#pragma once

#include <mfc/CString.h>
#include <mfcwnd/Controls.h>
#include <mfcwnd/PropertySheet.h>
#include <plvc/SpinIntCtrl.h>
#include <shrgui/SpinDoubleCtrl.h>

class CGeneralPref : public CPropertyPage {
    DECLARE_MESSAGE_MAP()
public:
    enum : int {
        IDD = 537,
        IDC_UPDATE_CHECK = 155,
        IDC_ANNOUNCEMENTS = 157,
        IDC_DECIMALS_SPIN = 1010,
        IDC_UNDO_LEVELS = 1014,
        IDC_VERTEX_OFFSET = 1016,
        IDC_DECIMALS = 1019,
        IDC_LENGTH_UNITS = 1044,
        IDC_AREA_UNITS = 1095,
        IDC_SAMPLE = 1103,
        IDC_UNDO_SPIN = 1195,
        IDC_INCHES = 1196,
        IDC_CENTIMETERS = 1197,
        IDC_OFFSET_SPIN = 1199,
        IDC_THREE_POINT = 1200,
        IDC_DISPLAY_COORDS = 1351,
    };

    CGeneralPref();

    // When false (no projection and no units in the active calibration)
    // both unit lists are disabled. Set before the page opens.
    bool m_bUnitsKnown = false;

    int m_PageUnits = 1;  // 1 inches, 2 centimetres
    int m_Decimals = 0;
    CString m_SampleText;
    double m_VertexOffset = 0.0;
    int m_ThreePoint = 0;
    int m_UndoLevels = 0;
    int m_LengthUnits = 0;  // CALIB_UNITS code
    int m_AreaUnits = 0;    // AREA_UNITS code
    int m_DisplayCoords = 0;
    int m_AllowUpdateCheck = 0;
    int m_AllowAnnouncements = 0;
    CString m_ProjectPath;
    CString m_ImportPath;
    CString m_BitmapPath;

    CComboBox m_LengthList;
    CComboBox m_AreaList;

    // A chosen area unit stays; an unspecified one becomes the default of
    // the length unit and is selected.
    void UpdateDefaultAreaUnits();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnInches();
    void OnCentimeters();
    void OnLengthChanged();
    void OnAreaChanged();

private:
    plvc::CSpinIntCtrl m_DecimalsSpin;
    plvc::CSpinIntCtrl m_UndoSpin;
    shrgui::CSpinDoubleCtrl m_OffsetSpin;
};
