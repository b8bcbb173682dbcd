// The "Data Manager" pane: every object of the project as a grid row,
// top-most first, with its data values (edited in place, one undo step
// each), layer, point count, length, area and direction. Rows and the
// drawing's selection follow each other; the type icon switches the
// object's visibility and Delete deletes the selection. The grid asks for
// every cell as it draws it, so a refresh costs one walk over the objects.
#pragma once

#include "view/DockPane.h"
#include "view/PltGridCtrl.h"

#include <mfc/CString.h>

#include <vector>

class CDrawObject;
class CPlotixDoc;

class CPlxDocDataView : public CDockPane {
    DECLARE_DYNAMIC(CPlxDocDataView)
    DECLARE_MESSAGE_MAP()
public:
    static constexpr UINT kGridId = 5258;

    // Column kinds, in grid order.
    enum ColumnKind { ROW_NUMBER, OBJECT_TYPE, DATA_FIELD, LAYER, POINT_COUNT, LENGTH, AREA, DIRECTION };

    CPlxDocDataView();
    ~CPlxDocDataView() override;

    // The pane of the program (the last one created), or null.
    static CPlxDocDataView* GetInstance();

    // Rebuilds the rows (and the columns when asked) for the current project.
    void Refresh(bool rebuildColumns);
    void RebuildColumns();
    // Only the header row.
    void ClearRows();
    void ScrollToObject(const CDrawObject* obj);
    // Drops the rows the grid itself selected and highlights the rows of
    // the objects selected in the drawing instead.
    void ClearGridSelection();
    void EnableGrid() { m_Grid.EnableWindow(TRUE); }
    void DisableGrid() { m_Grid.EnableWindow(FALSE); }
    void FocusGrid() { m_Grid.SetFocus(); }

    plotix::PltGridCtrl& GetGrid() { return m_Grid; }
    const CImageList& GetTypeImages() const { return m_TypeImages; }
    // The object of a row (from 1), or null.
    CDrawObject* GetRowObject(int row) const;
    const std::vector<int>& GetColumnKinds() const { return m_Kinds; }
    // The cell as the grid is told it.
    shrgui::GV_ITEM GetCell(int row, int column) const;

    // The reactions (public so tests drive them as the grid does).
    // Whether an edit of the cell may begin.
    bool CanEditCell(int row, int column) const;
    // Stores typed text into a data cell; -1 for a cell that holds none.
    LRESULT StoreCellText(int row, int column, const CString& text);
    // Selects the objects of the selected rows in the drawing.
    void OnRowsSelected();
    // A click at a point of the grid's client area in the row's type cell.
    void OnTypeIconClick(int row, CPoint point);
    void OnDeleteKey();

    BOOL PreTranslateMessage(MSG* msg) override;

    // The type icon of an object: the first of its pair when it and its
    // layer are visible.
    static int TypeImage(const CDrawObject& obj, bool layerVisible);
    // The status text for a number of selected objects.
    static CString SelectionStatusText(int count);

protected:
    int OnCreate(LPCREATESTRUCT createStruct) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnGridBeginEdit(NMHDR* header, LRESULT* result);
    void OnGridSetText(NMHDR* header, LRESULT* result);
    void OnGridSelChanged(NMHDR* header, LRESULT* result);
    void OnGridSelChanging(NMHDR* header, LRESULT* result);
    void OnGridClick(NMHDR* header, LRESULT* result);
    void OnGridOtherClick(NMHDR* header, LRESULT* result);

private:
    static BOOL CellCallback(shrgui::GV_DISPINFO* info, LPARAM context);
    void FillCell(shrgui::GV_ITEM& item) const;
    // The type pictures (29 x 15, in the order of TypeImage) for the grid.
    void BuildTypeImages();
    void LoadColumnWidths();
    void SaveColumnWidths();
    void ShowSelectionStatus();
    // Selects the objects of the selected rows alone, widening the repaint
    // rectangle by their bounds; the inspector, status bar and views follow.
    void SelectRowObjects(CPlotixDoc& doc, CRect& repaint);
    // Selects the rows of the objects selected in the drawing, in the grid
    // (which tells nothing back), the focus on focusRow, else kept when it
    // is on a selected row or nothing is selected, else on the first
    // selected row.
    void HighlightSelectedRows(int focusRow = -1);

    CImageList m_TypeImages;  // before the grid, which draws with it
    plotix::PltGridCtrl m_Grid;
    std::vector<CDrawObject*> m_Rows;  // row k (from 1) at index k - 1
    std::vector<int> m_Kinds;
    std::vector<CString> m_Titles;
    bool m_Creating = false;
    bool m_SelectingObjects = false;  // while the rows selected select the objects
    int m_WidthColumnCount = 0;
};
