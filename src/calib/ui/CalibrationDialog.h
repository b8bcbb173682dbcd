// "Tablet Calibration Wizard": five pages that calibrate the digitizing
// tablet on a working copy of the document's tablet calibration: the
// coordinate system, the control points taken with the pen and typed, the
// residuals of the georeference method, tolerances, units, decimals and
// tablet buttons, and the project limits and scale. Nothing reaches the
// document before Finish, except the number of decimals, which the fourth
// page sets at once. The document's Tablet Calibration command runs it
// with a host over the document, settings and tablet (TabletWizardHost.h)
// and applies the result.
//
// Files: CalibrationDialog.cpp (the sheet), one file per page:
// CalibrationSettings.cpp, CalibrationEntry.cpp, CalibrationRMS.cpp,
// CalibFinalSettings.cpp, CalibLimitScale.cpp.
#pragma once

#include "calib/CalibrationObject.h"
#include "calib/LimitScale.h"
#include "calib/ui/LimitScaleDlg.h"
#include "calib/ui/TabletWizardHost.h"

#include <mfcwnd/ListCtrl.h>
#include <mfcwnd/PropertySheet.h>
#include <plvc/SpinIntCtrl.h>
#include <shrgui/GridCtrl.h>
#include <shrgui/SpinDoubleCtrl.h>

#include <array>
#include <functional>
#include <vector>

class CCalibrationDialog;

// What every page shares: the sheet it sits in.
class CCalibWizardPage : public CPropertyPage {
public:
    using CPropertyPage::CPropertyPage;

protected:
    // The sheet; a page outside a CCalibrationDialog is an internal error.
    CCalibrationDialog& Sheet() const;
    ITabletWizardHost& Host() const;
    void SetButtons(DWORD flags);
};

// Step one: the coordinate system.
class CCalibrationSettings : public CCalibWizardPage {
    DECLARE_MESSAGE_MAP()
public:
    enum { IDD = 111, IDC_COORD_SYSTEM = 1012, IDC_DETAILS = 1019 };
    CCalibrationSettings();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    void OnCoordinateSystem();

private:
    void ShowDetails();
};

// Step two: the control points.
class CCalibrationEntry : public CCalibWizardPage {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDD = 528,
        IDC_LIST_FRAME = 1057,
        IDC_PREVIEW = 1011,
        IDC_ADD_POINT = 1024,
        IDC_DELETE_POINT = 1022,
        IDC_LOAD = 1012,
        IDC_SAVE = 1042,
        IDC_ACTIVATE_TABLET = 1213,
        IDC_AUTO_ADVANCE = 1448,
        IDC_STATUS = 1488,
        IDC_GRID = 5255,
    };
    enum { COL_NUMBER, COL_USE, COL_ID, COL_TABLET_X, COL_TABLET_Y, COL_WORLD_X, COL_WORLD_Y, COL_COUNT };

    CCalibrationEntry();
    ~CCalibrationEntry() override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    LRESULT OnWizardNext() override;

    void FillFromCalibration();
    void StoreInCalibration();
    void RecordTabletPoint(int x, int y);
    void AdvanceRow();
    void UpdateStatus();
    void AddPreviewMarker(int row, const DPoint2& source);
    void RebuildPreviewMarkers();
    bool IsStatusValid() const { return m_StatusValid; }
    int GetPointRows() const { return m_Grid.GetRowCount() - 1; }

    // The table of the rows' points (256 entries).
    std::vector<CCalibPoint> m_Points;
    CSize m_TabletSize;  // output extents / 10
    CPoint m_PenPos;     // in preview units
    CDisplayList m_PreviewObjects;
    bool m_AutoAdvance = true;
    shrgui::CGridCtrl m_Grid;

protected:
    void OnAddPoint();
    void OnDeletePoint();
    void OnLoad();
    void OnSave();
    void OnActivateTablet();
    void OnAutoAdvance();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem) override;
    void OnDestroy() override;

private:
    void OnPacket(WPARAM serial, LPARAM context);
    // A cell edit ended: false refuses the text.
    bool OnEndEdit(int row, int column);
    void ShowRow(int row, const CCalibPoint& p, bool fromTable);
    void ResetEntry(int index);
    void SelectRowCells(int row);
    void RedrawPreview();
    void ActivateTablet(bool on);
    CPoint ToPreview(double x, double y) const;

    bool m_StatusValid = false;
};

// Step three: the residuals of the georeference method.
class CCalibrationRMS : public CCalibWizardPage {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDD = 530,
        IDC_TOTAL_RMS = 1058,
        IDC_METHOD = 1043,
        IDC_LIST_FRAME = 1084,
        IDC_RECALIBRATE = 1012,
        IDC_GRID = 5255,
    };
    enum {
        COL_NUMBER, COL_USE, COL_ID, COL_SOURCE_X, COL_SOURCE_Y, COL_WORLD_X, COL_WORLD_Y,
        COL_COMPUTED_X, COL_COMPUTED_Y, COL_PREDICTED_X, COL_PREDICTED_Y, COL_ERROR, COL_COUNT
    };
    CCalibrationRMS();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void OnMethodChange();
    // The use flag of a point row toggled as a double click does it.
    void ToggleUse(int row);

    void FillResidualList();
    bool ComputeResiduals();

    shrgui::CGridCtrl m_Grid;
    CComboBox m_Method;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void DoDataExchange(CDataExchange* dx) override;

private:
    CString Fmt(double v) const;
};

// Step four: tolerances, display units, decimals and tablet buttons.
class CCalibFinalSettings : public CCalibWizardPage {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDD = 529,
        IDC_VERTEX_TOL = 1014,
        IDC_SNAP_TOL = 1015,
        IDC_AUTO_SNAP = 1096,
        IDC_LENGTH_UNITS = 1044,
        IDC_AREA_UNITS = 1095,
        IDC_DECIMALS = 1019,
        IDC_DECIMALS_SPIN = 1010,
        IDC_SAMPLE = 1103,
        IDC_BUTTON_GROUP = 1132,
        IDC_BUTTON_LIST = 1128,
        IDC_SELECT_LABEL = 1131,
        IDC_FUNCTION = 1129,
    };
    CCalibFinalSettings();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardNext() override;
    // The three entries checked in order; messages unless quiet.
    bool Validate(bool quiet);

    CListCtrl m_ButtonList;
    CComboBox m_Function;
    CComboBox m_LengthUnits;
    CComboBox m_AreaUnits;
    plvc::CSpinIntCtrl m_DecimalsSpin;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnFieldKillFocus();
    void OnLengthUnits();
    void OnAreaUnits();
    void OnAutoSnap();
    void OnFunctionChosen();

private:
    void ShowValues(int decimals);
    void ShowSample(int decimals);
    void OnButtonSelected(int row);
    void OnDecimalsSpin();
    bool m_Initialising = true;
};

// Step five: the project limits and scale.
class CCalibLimitScale : public CCalibWizardPage, public LimitScaleControlIds {
    DECLARE_MESSAGE_MAP()
public:
    enum { IDD = 532, IDC_HEADING = 1127 };
    CCalibLimitScale();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    LRESULT OnWizardBack() override;
    BOOL OnWizardFinish() override;

    // The stored values: limits in calibration units (log10 on logarithmic
    // axes), scales per inch; shown as real values and per page unit.
    double m_Xmin = 0, m_Xmax = 1, m_Ymin = 0, m_Ymax = 1;
    double m_XUnits = 1, m_YUnits = 1;
    double m_LogPerInch = 0;
    int m_SetLimits = 0;

    CComboBox m_Source;
    shrgui::CSpinDoubleCtrl m_XSpin, m_YSpin;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnLimitKillFocus(UINT id);
    void OnScaleKillFocus(UINT id);
    void OnLengthKillFocus(UINT id);
    void OnXSpin(NMHDR* header, LRESULT* result);
    void OnYSpin(NMHDR* header, LRESULT* result);
    void OnProportional();
    void OnSetLimitsBox();
    void OnSourceChanged();
    void OnLatLong();

private:
    // The values as shown (real values, per page unit), converted from
    // the stored ones on activation and back by Finish and Back.
    using Shown = limitscale::Values;
    Shown ToShown() const;
    // The shown values back in stored form; false with MSG_LOG_AXIS_VALUE for a
    // logarithmic bound of 0 or less.
    bool FromShown(const Shown& s, bool report);
    bool ReadPageValues();
    bool ReadNumber(int id, double& value) const;
    void ShowValues();
    void ShowAxisLength(bool xAxis);
    void ApplyAxisLength(bool xAxis);
    void ApplySetLimitsBox();
    void SetLimitsFromSource(int source);
    bool IsCentimetrePage() const;
    bool LogAxis(bool xAxis) const;
    CString Fmt(double v) const;

    Shown m_Shown{};
};

class CCalibrationDialog : public CPropertySheet {
    DECLARE_MESSAGE_MAP()
public:
    CCalibrationDialog(ITabletWizardHost& host, bool flag, CWnd* parent = nullptr);
    ~CCalibrationDialog() override;

    INT_PTR DoModal();
    ITabletWizardHost& GetHost() const { return m_Host; }

    // The working copy and the settings the pages edit.
    CCalibrationObject m_Calib;
    // The function code of each tablet button.
    std::array<int, kTabletWizardButtonCount> m_Buttons{};
    double m_VertexTol = 0;
    double m_SnapTol = 0;
    int m_AutoSnapNodes = 0;
    int m_LengthUnits = 0;
    int m_AreaUnits = 0;
    int m_Decimals = 3;

    CCalibrationSettings m_Settings;
    CCalibrationEntry m_Entry;
    CCalibrationRMS m_RMS;
    CCalibFinalSettings m_Final;
    CCalibLimitScale m_Limits;

    // What the title bar's help button opens (installed by the caller).
    std::function<void()> m_ShowHelp;

protected:
    BOOL OnInitDialog() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    ITabletWizardHost& m_Host;
};
