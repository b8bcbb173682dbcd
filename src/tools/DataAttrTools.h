// The two data-attribute tools of the Map menu's Data submenu.
//
// "Assign Attributes" stamps the digitizing defaults (values, labels and
// the next automatic ID) onto each object clicked. "Assign Elevations"
// takes one drag across polylines, asks for a start value, an increment and
// a field, and numbers the crossed polylines in the order the line meets
// them, in one undo step.
#pragma once

#include "doc/Tool.h"

#include <mfc/CString.h>
#include <mfcwnd/Controls.h>
#include <shrgui/DialogEx.h>

#include <vector>

class CDrawObject;
class CPlotixDoc;
class CPlotixView;

class CDataAttrTool : public CTool {
public:
    CDataAttrTool();
    ~CDataAttrTool() override;

    void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;
};

// "Assign Elevations": the starting value, the increment and the field.
class CAssignElevDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    enum : UINT { IDD = 401, IDC_START = 1014, IDC_INCREMENT = 1016, IDC_FIELD = 1044 };

    // The fields of the document (the current one when null).
    explicit CAssignElevDlg(CWnd* parent = nullptr, CPlotixDoc* doc = nullptr);

    BOOL OnInitDialog() override;

    double m_StartValue = 1000.0;
    double m_Increment = 20.0;
    CString m_FieldName;
    CComboBox m_FieldList;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnFieldChanged();

private:
    CPlotixDoc* m_pDoc;
};

// One crossed polyline and how far along the drag line it is met.
struct ELEV_DIST_LIST {
    CDrawObject* obj = nullptr;
    double dist = 0.0;
};

class CElevDataAttrTool : public CTool {
public:
    CElevDataAttrTool();
    ~CElevDataAttrTool() override;

    void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnMouseMove(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonUp(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;
    void DrawOverlay(GraphicsPX& g) override;

    // The polylines of the document's main list on unlocked layers that
    // the segment from `start` to `end` crosses, nearest first (ties in the
    // order of the list, each polyline once); nothing when the segment is
    // horizontal or vertical.
    static std::vector<ELEV_DIST_LIST> CollectCrossings(CPlotixDoc& doc, const CPoint& start, const CPoint& end);
    // Writes start, start + increment, ... into the field of the crossed
    // objects in order, in one "Data Elevation" step; false (nothing
    // written) when no field has the name.
    static bool AssignElevations(CPlotixDoc& doc, CPlotixView* view, const std::vector<ELEV_DIST_LIST>& crossings,
                                 double start, double increment, const CString& fieldName);

    bool IsDragging() const { return m_bDragging; }
    const std::vector<ELEV_DIST_LIST>& GetCrossings() const { return m_Crossings; }

private:
    void ToggleRubberLine(CPlotixView* view, const CPoint& to);

    CPoint m_StartPoint;
    CPoint m_EndPoint;
    CPoint m_CurPoint;
    std::vector<ELEV_DIST_LIST> m_Crossings;
    bool m_bDragging = false;
    bool m_bShowCrossings = false;
};
