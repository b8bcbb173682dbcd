// The "Coordinate Manager" pane: the vertices of the one selected object in
// a grid, in the display units picked in the box below it. Typing a number
// into an X or Y cell moves the vertex (one undo step "Vertex
// Modification"); the vertex of the focused row is highlighted in the plot
// view.
#pragma once

#include "view/PltGridCtrl.h"

#include <bcg/BCGPBars.h>
#include <mfcwnd/Controls.h>

class CDrawObject;
class CPlotixDoc;
class GraphicsPX;

class CDocCoordManager : public CBCGPDockingControlBar {
    DECLARE_DYNAMIC(CDocCoordManager)
    DECLARE_MESSAGE_MAP()
public:
    static constexpr UINT kGridId = 5255;
    static constexpr UINT kUnitsBoxId = 8349;
    static constexpr UINT kUnitsLabelId = 8350;
    static constexpr int kUnitCount = 15;

    CDocCoordManager();
    ~CDocCoordManager() override;

    // The pane of the program (the last one created), or null.
    static CDocCoordManager* GetInstance();

    // Lists the vertices of obj (only the header with null or while more
    // than one object is selected).
    void ShowObjectVertices(CDrawObject* obj);
    // Draws the vertex of the grid's focused row as a green handle.
    void DrawFocusVertex(GraphicsPX& g);

    plotix::PltGridCtrl& GetGrid() { return m_Grid; }
    CComboBox& GetUnitsBox() { return m_UnitsBox; }
    CStatic& GetUnitsLabel() { return m_UnitsLabel; }
    CDrawObject* GetListedObject() const { return m_pObject; }

    // The client rectangle less 2 pixels at the bottom.
    virtual void GetUsableClientRect(CRect& rect) const;

    BOOL PreTranslateMessage(MSG* msg) override;

    // The text of a unit code (0..14) in the box.
    static const char16_t* UnitText(int code);

protected:
    int OnCreate(LPCREATESTRUCT createStruct) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnUnitsChanged();
    void OnGridBeginEdit(NMHDR* header, LRESULT* result);
    void OnGridEndEdit(NMHDR* header, LRESULT* result);
    void OnGridSelChanged(NMHDR* header, LRESULT* result);

    // Shows or hides the units box for the size and lays the pane out.
    void Layout(int cx, int cy);
    // Moves the vertex of the row to the cell's text; -1 refuses the text.
    LRESULT EditVertex(int row, int column);

private:
    plotix::PltGridCtrl m_Grid;
    CDrawObject* m_pObject = nullptr;
    CComboBox m_UnitsBox;
    CStatic m_UnitsLabel;
    bool m_HasUnitsBox = false;
};
