// The table control ("VT_TableCtl"): a palette grid whose cells the control
// draws itself, cell by cell, through DrawItem, with tooltips per cell,
// selection, click, double click and dragging a cell to another place.
// It tells its parent through WM_NOTIFY (NMTABLECTL): TCN_SELCHANGE (1),
// TCN_DBLCLK (2, also the Space key), TCN_CLICK (4) and TCN_DRAG (5).
// Derived classes override the cell callbacks; the control may also sit on
// a plain "VT_Palette" item of a template (it takes the item over).
#pragma once

#include <shrgui/PaletteWnd.h>

namespace shrgui {

constexpr UINT TCN_SELCHANGE = 1;
constexpr UINT TCN_DBLCLK = 2;
constexpr UINT TCN_CLICK = 4;
constexpr UINT TCN_DRAG = 5;

// Flag bits of Initialize.
constexpr UINT TCF_DRAG = 0x02;   // cells may be dragged to another place
constexpr UINT TCF_HOVER = 0x04;  // the cell under the mouse is outlined

struct NMTABLECTL {
    NMHDR hdr;
    int cell;  // the cell concerned (for TCN_DRAG the cell dragged from)
    int to;    // TCN_DRAG: the cell it was dropped on
};

// What a cell's tooltip shows; an empty text shows none.
struct TABLETOOLINFO {
    CString text;
    HINSTANCE module = nullptr;  // where a resource text comes from; none for a text of its own
};

class CTableCtl : public CPaletteWnd {
    DECLARE_DYNAMIC(CTableCtl)
public:
    CTableCtl() = default;

    static constexpr const char16_t* kClassName = u"VT_TableCtl";
    static bool RegisterWndClass();

    // Layout, cell count, optional column widths (dialog units, one per
    // column) and captions (one per column, shown in a header above the
    // cells; none without them), and flag bits. False for fewer than one row
    // or column, or without a window.
    BOOL Initialize(int rows, int columns, int count, const int* columnWidths, const CString* headers, UINT flags);
    void SetCount(int count) { CPaletteWnd::SetCount(count); }
    int GetCount() const { return GetItemCount(); }
    // Selects the cell (scrolled into view); with notify the control's
    // OnSelChange runs and the parent hears TCN_SELCHANGE. -1 selects none.
    void SetCurSel(int cell, bool notify = true);
    int GetCurSel() const { return GetCurrent(); }
    UINT GetFlags() const { return m_flags; }
    // The background of cells that are neither selected nor focused.
    void SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return m_background; }
    void RedrawCell(int cell) { RepaintItem(cell); }
    // The tooltip text of a cell, as SetToolInfo gives it.
    CString GetToolText(int cell);

    // --- cell callbacks
    // Draws one cell; the default draws its background (highlighted when
    // the state has ODS_SELECTED, with a focus frame for ODS_FOCUS).
    virtual void DrawItem(CDC* dc, int cell, const RECT& rect, UINT state);
    // The selection moved to the cell; the default tells the parent.
    virtual void OnSelChange(int cell);
    // A cell was dragged onto another; the default selects the target and
    // tells the parent.
    virtual void OnDrag(int from, int to);
    // Fills in the tooltip of a cell; the default leaves it empty.
    virtual void SetToolInfo(int cell, TABLETOOLINFO& tool);

protected:
    LRESULT Notify(UINT code, LPARAM arg) override;
    void PreSubclassWindow() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnCellAreaChanged() override { LayOutHeader(); }
    // Sends the parent WM_NOTIFY with the code and cells.
    LRESULT SendTableNotify(UINT code, int cell, int to = -1);

private:
    void InstallToolTips();
    // The header of the captions; the cells move below it.
    void ShowHeader(int columns, const CString* captions);
    // Fits the header's sections to the columns.
    void LayOutHeader();

    UINT m_flags = 0;
    COLORREF m_background = RGB(255, 255, 255);
    bool m_quiet = false;   // a selection made by SetCurSel without notification
    int m_pressed = -1;     // the cell the left button went down on
    int m_hover = -1;
};

}  // namespace shrgui
