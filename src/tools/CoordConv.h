// "Coordinate Conversion": the modeless dialog that collects how every object
// of the project is to be converted (a math operation per axis, or a
// georeference fitted to control points that the operator clicks on the map,
// types or loads), and the tool that feeds it the clicked points. On OK the
// dialog hands itself to the conversion function its creator gave it.
#pragma once

#include "calib/CalibrationObject.h"
#include "doc/Tool.h"

#include <mfcwnd/Controls.h>
#include <shrgui/DialogEx.h>
#include <shrgui/GridCtrl.h>

#include <functional>
#include <vector>

class CPlotixDoc;
class CCoordConv;

namespace coordconv {

constexpr UINT kToolId = 13;
constexpr int kMaxPoints = 256;
constexpr int kUnitsLatLong = 6;

// The space the conversion's georeference is fitted in, from the
// document's map (real) coordinates: with a coordinate system and input
// units other than latitude/longitude, latitude/longitude map points are
// projected into the document's system and the projected metres become
// input units; otherwise they stay. Clicked points and, in the conversion,
// every object's real points go through it, so that a clicked vertex is
// fitted exactly where the conversion finds it. False when a point could
// not be projected (the points are then left).
bool MapToFitSpace(CPlotixDoc& doc, int inputUnits, DPoint2* pts, int count);
// The logical position of a point of the fit space (a loaded source, for
// its marker): the inverse of MapToFitSpace, then the document's axes and
// world-to-logical matrix. False when it cannot be placed.
bool FitSpaceToLogical(CPlotixDoc& doc, int inputUnits, DPoint2& pt);
// The logical points of map (real) points as the document keeps them: map
// latitude/longitude projected, logarithmic axes taken (values at or below
// 0 clamped with warning MSG_LOG_AXIS_NORMALIZED), then the world-to-logical matrix.
void MapToLogical(CPlotixDoc& doc, const CCalibrationObject& calib, DPoint2* pts, int count);

// The math operations by their type (0 add, 1 subtract, 2 multiply, 3 divide).
struct MathOp {
    int type_;
    const char16_t* name;
    void (*apply)(double& v, double operand);
};
// The operation of the type; an unknown type is an internal error.
const MathOp& FindMathOp(int type);

}  // namespace coordconv

class CCoordConv : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDD = 200,
        IDC_GRID = 5255,
        IDC_GRID_PLACE = 1144,
        IDC_TOTAL_RMS = 1058,
        IDC_METHOD = 1043,
        IDC_UNITS = 1343,
        IDC_DEST_SYSTEM = 1046,
        IDC_MATH = 1145,
        IDC_GEOREF = 1146,
        IDC_X_OP = 1044,
        IDC_Y_OP = 1045,
        IDC_X_OPERAND = 1014,
        IDC_Y_OPERAND = 1015,
        IDC_ADD = 1013,
        IDC_REMOVE = 1016,
        IDC_LOAD = 1012,
        IDC_SAVE = 1042,
        IDC_RECALC = 1017,
    };
    enum Column { COL_USE = 1, COL_ID, COL_SRC_X, COL_SRC_Y, COL_WORLD_X, COL_WORLD_Y, COL_ERROR, COL_COUNT };

    // Runs the conversion of the document's objects with the dialog's settings.
    using Converter = std::function<void(CCoordConv&)>;
    // The document must not be null.
    CCoordConv(CPlotixDoc* doc, Converter converter);
    ~CCoordConv() override;

    BOOL OnInitDialog() override;

    // ---- what the tool calls
    // A point clicked on the map: its map coordinates and logical position.
    void OnMapPoint(const DPoint2& map, const DPoint2& logical);
    void MoveFocusRow(bool down);
    // Shift with the right button: a new row as Add makes it, then the focus moves up.
    void AddRowFromTool();
    void DrawMarkers(GraphicsPX& g);
    // The tool is going: the dialog closes unless it is closing already.
    void OnToolGone();

    // ---- the handlers (public for the tests)
    void SetMathMode();
    void SetGeoreferenceMode();
    bool Recalculate(bool warnings);
    bool BuildGeoreference(bool warnings);
    void PrepareConversionPoints();
    void OnAdd();
    void OnRemove();
    void OnLoad();
    void OnSave();
    void OnRecalc() { Recalculate(true); }
    void OnMethodChanged() { Recalculate(false); }
    void OnInputUnits();
    void OnDestinationSystem();
    void OnXOpChanged();
    void OnYOpChanged();
    void UpdateMethodList();
    // The grid's edits: false refuses.
    bool OnBeginCellEdit(int row, int column) const;
    bool OnEndCellEdit(int row, int column);
    // After the Assign Coordinate System dialog's OK: the destination takes its calibration.
    void TakeDestination(const CCalibrationObject& calib);
    void OnOK() override;
    void OnCancel() override;

    shrgui::CGridCtrl& GetGrid() { return m_grid; }
    int GetRowCount() const { return m_grid.GetRowCount() - 1; }
    const CCalibPoint& GetRowPoint(int row) const { return m_points[static_cast<std::size_t>(row - 1)]; }
    CPlotixDoc* GetDocument() const { return m_pDoc; }

    // ---- read by the conversion
    CCalibrationObject m_convCalib;
    int m_warpMethod = 0;
    CCalibrationObject m_destCalib;
    std::vector<CCalibPoint> m_convPoints;
    std::vector<CCalibPoint> m_points;
    int m_convType = 0;
    int m_xOp = 0, m_yOp = 0;
    double m_xOperand = 0, m_yOperand = 0;
    int m_inputUnits = 0;
    bool m_calibrated = false;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnOperandKillFocus() { SetMathMode(); }
    void OnMathRadio() { SetMathMode(); }
    void OnGeorefRadio() { SetGeoreferenceMode(); }

private:
    bool ReadNumber(int id, double& value);
    bool CheckOperand(int id, int op);
    void SetRowTexts(int row, const CCalibPoint& p, const char16_t* format);
    void FocusRow(int row, int firstColumn);
    void RepaintMarker(const DPoint2& logical);
    void EnableOK(bool enable);
    void Close();

    CPlotixDoc* m_pDoc;
    Converter m_converter;
    CCalibrationObject m_openedCalib;  // the document's calibration when the dialog opened
    shrgui::CGridCtrl m_grid;
    CComboBox m_UnitsBox, m_XOpBox, m_YOpBox, m_MethodBox;
    bool m_closing = false;
};

class CCoordConvTool : public CTool {
public:
    // Creates and shows the dialog over the document.
    CCoordConvTool(CPlotixDoc* doc, CCoordConv::Converter converter);
    ~CCoordConvTool() override;

    void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKeyUp(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnRButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    // Swallows every command the view routes while the tool is current.
    bool OnCommand(CPlotixView*, UINT) override { return false; }
    void DrawOverlay(GraphicsPX& g) override;

    void SetDialogFocus();
    CCoordConv* GetDialog() const { return m_pDlg; }

private:
    void ShowCursor(UINT id);
    CPlotixDoc* m_pDoc;
    CCoordConv* m_pDlg = nullptr;
    HCURSOR m_hModCursor = nullptr;
};
