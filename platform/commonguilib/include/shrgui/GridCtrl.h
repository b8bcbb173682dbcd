// The grid control: rows and columns of text cells over a Qt table view with
// a model, so that only the cells on screen are ever asked for.
//
// Row and column numbers count the fixed rows and columns: with one fixed
// row and column, cell (0, 0) is the corner, row 0 the header and column 0
// the row labels. The first fixed row is drawn as the view's column header
// and the first fixed column as its row header, so that they stay put while
// the cells scroll; further fixed rows and columns scroll with the cells and
// can be neither selected nor edited.
//
// Cells hold their texts in the control, or, in virtual mode, nowhere: the
// control then asks for every cell it draws, through the cell callback when
// one is installed, else by sending its parent GVN_GETDISPINFO.
//
// Notifications go to the parent as WM_NOTIFY with an NM_GRIDVIEW (row and
// column): GVN_BEGINLABELEDIT before an edit starts (a negative answer
// refuses it), GVN_ENDLABELEDIT after the edited text was set (a negative
// answer sets the old text back), GVN_SELCHANGED when the focus cell moved,
// NM_CLICK, NM_DBLCLK, GVN_COLUMNCLICK for a click on the header row.
// A click, drag or key of the user moves the focus cell and the selection in
// steps; GVN_SELCHANGED comes once it has done both, with the new focus
// cell, so that the parent reads the selection the user sees. A change the
// program makes sends it only when it moves the focus cell (SetFocusCell);
// SelectRows sends nothing.
//
// The scroll bars count pixels: the vertical range is 0 .. the height of the
// scrolling rows - 1 with the visible height as its page.
#pragma once

#include <mfcwnd/ImageList.h>
#include <mfcwnd/ListCtrl.h>
#include <mfcwnd/View.h>

#include <QColor>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class QTableView;

namespace shrgui {

// The grid's notifications (codes of the list-view family).
constexpr UINT GVN_BEGINLABELEDIT = LVN_FIRST - 75;
constexpr UINT GVN_ENDLABELEDIT = LVN_ENDLABELEDIT;
constexpr UINT GVN_SELCHANGING = LVN_FIRST;
constexpr UINT GVN_SELCHANGED = LVN_ITEMCHANGED;
constexpr UINT GVN_GETDISPINFO = LVN_FIRST - 77;
constexpr UINT GVN_COLUMNCLICK = LVN_FIRST - 8;
constexpr UINT NM_CLICK = NM_FIRST - 2;
constexpr UINT NM_RCLICK = NM_FIRST - 5;

// Which parts of a GV_ITEM are asked for or given.
constexpr UINT GVIF_TEXT = 0x0001;
constexpr UINT GVIF_IMAGE = 0x0002;
constexpr UINT GVIF_PARAM = 0x0004;
constexpr UINT GVIF_STATE = 0x0008;
constexpr UINT GVIF_BKCLR = 0x0010;
constexpr UINT GVIF_FGCLR = 0x0020;
constexpr UINT GVIF_FORMAT = 0x0040;
constexpr UINT GVIF_FONT = 0x0080;

// A cell's state bits (GV_ITEM::nState): a selected cell is drawn in the
// selection's colours, whether the user selected it or the cell says so.
constexpr UINT GVIS_FOCUSED = 0x0001;
constexpr UINT GVIS_SELECTED = 0x0002;

// Colour "not set": the grid's default.
constexpr COLORREF CLR_DEFAULT = 0xFF000000;

// Where a cell's text goes (the DT_ alignment bits of DrawText).
constexpr UINT kGridDefaultFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE;

struct CCellID {
    int row = -1;
    int col = -1;
    CCellID() = default;
    CCellID(int r, int c) : row(r), col(c) {}
    bool IsValid() const { return row >= 0 && col >= 0; }
    bool operator==(const CCellID&) const = default;
};

struct CCellRange {
    int minRow = -1, minCol = -1, maxRow = -1, maxCol = -1;
    CCellRange() = default;
    CCellRange(int r0, int c0, int r1, int c1) : minRow(r0), minCol(c0), maxRow(r1), maxCol(c1) {}
    bool IsValid() const { return minRow >= 0 && minCol >= 0 && maxRow >= minRow && maxCol >= minCol; }
    int GetMinRow() const { return minRow; }
    int GetMinCol() const { return minCol; }
    int GetMaxRow() const { return maxRow; }
    int GetMaxCol() const { return maxCol; }
    bool operator==(const CCellRange&) const = default;
};

// One cell as the grid asks for it or is told it.
struct GV_ITEM {
    int row = 0;
    int col = 0;
    UINT mask = 0;
    UINT nState = 0;
    UINT nFormat = kGridDefaultFormat;
    int iImage = -1;
    COLORREF crBkClr = CLR_DEFAULT;
    COLORREF crFgClr = CLR_DEFAULT;
    LPARAM lParam = 0;
    int fontWeight = 0;  // 0: the grid's font; 700 bold
    CString strText;
};

struct GV_DISPINFO {
    NMHDR hdr;
    GV_ITEM item;
};

struct NM_GRIDVIEW {
    NMHDR hdr;
    int iRow;
    int iColumn;
};

// Fills in the asked parts of one cell in virtual mode.
using GRIDCALLBACK = BOOL (*)(GV_DISPINFO* info, LPARAM context);

class CGridCtrl : public CWnd {
    DECLARE_DYNCREATE(CGridCtrl)
public:
    explicit CGridCtrl(int rows = 0, int columns = 0, int fixedRows = 0, int fixedColumns = 0);
    ~CGridCtrl() override;

    BOOL Create(const RECT& rect, CWnd* parent, UINT id, DWORD style = WS_CHILD | WS_TABSTOP | WS_VISIBLE);

    // --- size
    BOOL SetRowCount(int rows);
    BOOL SetColumnCount(int columns);
    BOOL SetFixedRowCount(int rows);
    BOOL SetFixedColumnCount(int columns);
    int GetRowCount() const { return m_rows; }
    int GetColumnCount() const { return m_cols; }
    int GetFixedRowCount() const { return m_fixedRows; }
    int GetFixedColumnCount() const { return m_fixedCols; }
    BOOL SetRowHeight(int row, int height);
    int GetRowHeight(int row) const;
    BOOL SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    void SetDefCellHeight(int height);
    int GetDefCellHeight() const { return m_defHeight; }

    // --- cells
    // Stores the text (virtual mode: stores nothing); FALSE for a cell
    // outside the grid. A null text is an empty one.
    virtual BOOL SetItemText(int row, int column, std::u16string_view text);
    BOOL SetItemText(int row, int column, LPCTSTR text)
    {
        return SetItemText(row, column, text ? std::u16string_view(text) : std::u16string_view());
    }
    // The stored text, or in virtual mode the text the grid is given.
    CString GetItemText(int row, int column) const;
    BOOL SetItemFormat(int row, int column, UINT format);
    UINT GetItemFormat(int row, int column) const;
    BOOL SetItemFontWeight(int row, int column, int weight);
    int GetItemFontWeight(int row, int column) const;
    BOOL SetItemFgColour(int row, int column, COLORREF colour);
    BOOL SetItemBkColour(int row, int column, COLORREF colour);
    BOOL SetItemData(int row, int column, LPARAM data);
    LPARAM GetItemData(int row, int column) const;
    // The cell's picture: an index into the image list, -1 for none.
    BOOL SetItemImage(int row, int column, int image);
    int GetItemImage(int row, int column) const;
    // The cell's state bits; GVIS_SELECTED also when the user selected it.
    BOOL SetItemState(int row, int column, UINT state);
    UINT GetItemState(int row, int column) const;
    // The pictures that cells name by index (not owned; null: none).
    void SetImageList(CImageList* list);
    CImageList* GetImageList() const { return m_imageList; }
    // The cell as the grid draws it (virtual mode: as it is given).
    GV_ITEM GetItem(int row, int column, UINT mask) const;
    bool IsValid(int row, int column) const { return row >= 0 && row < m_rows && column >= 0 && column < m_cols; }
    // Only the rows and columns of a stored grid (nothing in virtual mode).
    BOOL DeleteNonFixedRows();

    // --- virtual mode
    void SetVirtualMode(BOOL virtualMode);
    BOOL GetVirtualMode() const { return m_virtual; }
    void SetCallbackFunc(GRIDCALLBACK callback, LPARAM context);

    // --- behaviour
    void SetEditable(BOOL editable = TRUE) { m_editable = editable != FALSE; }
    BOOL IsEditable() const { return m_editable; }
    void SetListMode(BOOL listMode = TRUE);
    BOOL GetListMode() const { return m_listMode; }
    void SetSingleRowSelection(BOOL single = TRUE);
    BOOL GetSingleRowSelection() const { return m_singleRow; }
    void SetSingleColSelection(BOOL single = TRUE) { m_singleCol = single != FALSE; }
    BOOL GetSingleColSelection() const { return m_singleCol; }
    void SetFixedRowSelection(BOOL on = TRUE);
    BOOL GetFixedRowSelection() const { return m_fixedRowSel; }
    void SetFixedColumnSelection(BOOL on = TRUE);
    BOOL GetFixedColumnSelection() const { return m_fixedColSel; }
    void SetRowResize(BOOL on = TRUE);
    BOOL GetRowResize() const { return m_rowResize; }
    void SetColumnResize(BOOL on = TRUE);
    BOOL GetColumnResize() const { return m_colResize; }

    // --- focus and selection
    CCellID GetFocusCell() const;
    // Moves the focus (and in list mode the selection) to the cell; an
    // invalid cell clears the focus.
    void SetFocusCell(int row, int column);
    void SetFocusCell(CCellID cell) { SetFocusCell(cell.row, cell.col); }
    BOOL IsCellSelected(int row, int column) const;
    // The rows with a selected cell, in order.
    std::vector<int> GetSelectedRows() const;
    void SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol);
    void ClearSelection();
    // Makes the given rows (of scrolling cells, any order) the whole
    // selection, and puts the focus on focusRow (in the focus cell's column,
    // else the first scrolling one) when it is a scrolling row; it tells the
    // parent nothing, as the selection it shows is the parent's own. A Shift
    // click then selects from the focus row to the row clicked.
    void SelectRows(const std::vector<int>& rows, int focusRow = -1);
    // Opens the editor of a cell (as a double click would, with the
    // GVN_BEGINLABELEDIT question); FALSE when it did not open.
    BOOL EditCell(int row, int column);
    // Ends an open edit, keeping (or dropping) the typed text.
    void EndEditing(BOOL keep = TRUE);
    BOOL IsEditing() const;
    // The editor of the open edit, or null.
    QWidget* GetEditorWidget() const;

    // --- view
    // The visible part of the scrolling cells; invalid without a window or rows.
    CCellRange GetVisibleNonFixedCellRange(LPRECT rect = nullptr, BOOL forceRecalculation = FALSE) const;
    BOOL GetCellRect(int row, int column, LPRECT rect) const;
    CCellID GetCellFromPt(CPoint point) const;
    void EnsureVisible(int row, int column);
    BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL) const;
    BOOL SetScrollPos32(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos32(int bar) const;
    // Lays the scroll bars out again for the current rows and size.
    void ResetScrollBars();
    void RedrawCell(int row, int column);
    void RedrawRow(int row);
    // Repaints the cells (after texts were set).
    void Refresh();

    QTableView* GetTableView() const;

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
    void PreSubclassWindow() override;
    // After an edit: sets the new text, asks the parent and sets the old
    // text back when the parent refuses.
    virtual void OnEndEditCell(int row, int column, const CString& text);
    // Sends the parent WM_NOTIFY with the code and cell; its answer.
    LRESULT SendMessageToParent(int row, int column, UINT code) const;

private:
    friend class GridModel;
    friend class GridView;
    // A cell's text is a run of m_texts: a listing of many rows then makes
    // no heap block per cell.
    struct Cell {
        std::uint32_t textAt = 0;
        std::uint32_t textLength = 0;
        UINT format = kGridDefaultFormat;
        int fontWeight = 0;
        COLORREF fg = CLR_DEFAULT;
        COLORREF bk = CLR_DEFAULT;
        LPARAM data = 0;
        int image = -1;
        UINT state = 0;
    };
    Cell* CellAt(int row, int column);
    const Cell* CellAt(int row, int column) const;
    std::u16string_view TextOf(const Cell& cell) const { return {m_texts.data() + cell.textAt, cell.textLength}; }
    // Drops the texts of cells that are gone or were set again, when they
    // take more room than those in use.
    void CompactTexts(bool always = false);
    // The cells for a new number of rows or columns, their texts kept.
    void ResizeCells(int rows, int columns);
    void Rebuild();
    void ApplyBehaviour();
    void ApplySizes();
    // The focus cell or the selection moved: told at once for the
    // program's focus moves, at the end of the user's input for the user's.
    void OnSelectionMoved(bool focusMoved);
    // Around one input event of the user.
    void BeginUserInput() { ++m_userInput; }
    void EndUserInput();

    int m_rows = 0;
    int m_cols = 0;
    int m_fixedRows = 0;
    int m_fixedCols = 0;
    int m_defHeight = 20;
    std::vector<Cell> m_cells;        // stored mode only: row by row, kept for the next rows
    std::u16string m_texts;           // the cells' texts, one after another
    std::size_t m_deadText = 0;       // characters of m_texts that no cell uses
    std::map<int, int> m_rowHeights;  // rows not of the default height
    std::vector<int> m_colWidths;
    bool m_virtual = false;
    CImageList* m_imageList = nullptr;
    GRIDCALLBACK m_callback = nullptr;
    LPARAM m_callbackContext = 0;
    bool m_editable = true;
    bool m_listMode = false;
    bool m_singleRow = false;
    bool m_singleCol = false;
    bool m_fixedRowSel = true;
    bool m_fixedColSel = true;
    bool m_rowResize = true;
    bool m_colResize = true;
    int m_userInput = 0;       // depth of the user's input events being handled
    bool m_userMoved = false;  // the user's input moved the focus cell or the selection
    int m_quiet = 0;           // depth of changes that tell the parent nothing
    int m_anchorRow = -1;      // where a Shift click starts after SelectRows, else -1
};

}  // namespace shrgui
