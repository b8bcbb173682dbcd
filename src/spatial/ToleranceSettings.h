// The "Tolerance Settings" page of Project Settings: the snap and vertex
// (weed) tolerances, the colours of their circles, and the node flags.
#pragma once

#include <commonlib/Color4b.h>
#include <mfcwnd/PropertySheet.h>
#include <plvc/ColorPicker.h>

class CPlotixDoc;

enum : int {
    IDC_TOL_SNAP_COLOR = 1011,
    IDC_TOL_VERTEX_COLOR = 1012,
    IDC_TOL_SNAP = 1014,
    IDC_TOL_VERTEX = 1015,
    // the unit beside each tolerance
    IDC_TOL_SNAP_UNIT = 1016,
    IDC_TOL_VERTEX_UNIT = 1017,
    IDC_TOL_AUTO_SNAP = 1148,
    IDC_TOL_SHOW_NODES = 1149,
    IDC_TOL_SHOW_SNAP_CIRCLES = 1150,
    IDC_TOL_SHOW_VERTEX_CIRCLES = 1151,
};

namespace spatial {
// The test of a tolerance edit that is left: 0 when the text is a number
// from 0 to `maxExtent`, else MSG_ENTER_NUMERIC_VALUE (no number), MSG_VALUE_MIN (below 0) or
// MSG_TOLERANCE_EXCEEDS_LIMITS (beyond the project limits).
int CheckToleranceText(const CString& text, double maxExtent, double& value);
}  // namespace spatial

class CToleranceSettings : public CPropertyPage {
    DECLARE_MESSAGE_MAP()
public:
    CToleranceSettings();

    // The project's values: copied in before the sheet opens, out after OK.
    void Load(const CPlotixDoc& doc);
    void Store(CPlotixDoc& doc) const;

    double m_snapTolerance = 0;
    double m_vertexTolerance = 0;
    COLORREF m_snapColor = 0x0000FF;
    COLORREF m_vertexColor = 0xFF0000;
    int m_autoSnapNodes = 1;
    int m_showLineNodes = 0;
    int m_showSnapCircles = 0;
    int m_showVertexCircles = 0;
    // The project limits' width, height and larger extent.
    double m_limitsWidth = 0;
    double m_limitsHeight = 0;
    // The unit of the tolerances: the abbreviation of the map's unit, else "map units".
    CString m_unit = u"map units";

    plvc::CColorButton m_snapButton;
    plvc::CColorButton m_vertexButton;

    // Leaving the edits (only while the page is visible).
    void OnKillFocusSnap();
    void OnKillFocusVertex();

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnColorClicked();
    void OnCheck();
    void LeaveEdit(int id, double& member, const char16_t* resetText);
};
