// The palette grid: a scrollable grid of cells in rows and columns with a
// current cell, keyboard and mouse navigation and a caret. It draws no item
// itself: for every visible cell it asks for the drawing (code 100), and it
// reports selection changes (101) and choices (102) — by default to its
// parent, as a message whose identifier is the control's id, with the code
// as wParam. Parents and derived controls drive it with the messages below.
//
// Geometry (client area W x H, of which a band of B pixels at the top is
// left to a derived control, 0 unless it sets one): cell height
// (H - B - 1) / rows, cell width (W - 1) / columns unless column widths are
// set; item i sits in row i / columns - top row and column i % columns; its
// rectangle is top = B + row * cell height + 1, bottom = top - 1 + cell
// height, left = 1 + the widths of the columns before it, right = left - 1 +
// its width. A client area smaller than a cell, or a layout without rows or
// columns, has no cells: every point is "no item" and nothing is drawn. A
// vertical scroll bar shows beside the cells while there are more rows than
// fit.
#pragma once

#include <mfcwnd/Dialog.h>
#include <mfcwnd/View.h>

#include <vector>

class QScrollBar;

namespace shrgui {

// Messages to the palette.
constexpr UINT PM_SETLAYOUT = 1024;        // lParam: rows (low word), columns (high word)
constexpr UINT PM_SETCOUNT = 1025;         // wParam: item count
constexpr UINT PM_GETCOUNT = 1026;         // result: item count
constexpr UINT PM_SELECT = 1027;           // wParam: index below the count
constexpr UINT PM_GETCURRENT = 1028;       // result: current index or -1
constexpr UINT PM_SETCOLUMNWIDTHS = 1029;  // lParam: `columns` ints, widths in dialog units; result 1
constexpr UINT PM_REPAINTITEM = 1030;      // wParam: index

// Codes of the palette's notifications.
constexpr UINT PN_DRAWITEM = 100;    // lParam: PALETTEDRAWITEM*
constexpr UINT PN_SELCHANGE = 101;   // lParam: low word of the new current index
constexpr UINT PN_CHOOSE = 102;      // lParam: low word of the current index (Space or double click)
constexpr UINT PN_PAINTBEGIN = 103;  // lParam: the HDC
constexpr UINT PN_PAINTEND = 104;    // lParam: the HDC

// What code 100 carries: the item to draw.
struct PALETTEDRAWITEM {
    HWND hwnd;
    HDC hdc;
    RECT rcItem;
    int index;
};

// WM_VSCROLL with its SB_ codes (mfcwnd/View.h) scrolls the rows.
constexpr UINT WM_SETFONT = 0x0030;

class CPaletteWnd : public CWnd {
    DECLARE_DYNAMIC(CPaletteWnd)
public:
    CPaletteWnd() = default;

    // The window class of a plain palette.
    static constexpr const char16_t* kClassName = u"VT_Palette";
    // Registers it for dialog templates (a second call changes nothing).
    static bool RegisterWndClass();

    int GetRows() const { return m_rows; }
    int GetColumns() const { return m_columns; }
    int GetTopRow() const { return m_topRow; }
    int GetItemCount() const { return m_count; }
    int GetCurrent() const { return m_current; }
    // The last top row the scroll range allows.
    int GetScrollMax() const { return m_scrollMax; }
    // The item under a client point, or -1.
    int ItemFromPoint(CPoint point) const;
    // The rectangle of a visible item; false for an item out of view or
    // when there are no cells.
    bool GetItemRect(int index, RECT& rect) const;
    // The client rectangle the cells lie in (without the scroll bar).
    CRect GetCellArea() const;
    // The column widths in pixels (empty: all columns as wide).
    const std::vector<int>& GetColumnWidths() const { return m_widths; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PreSubclassWindow() override;
    void OnPaint() override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnSetFocus(CWnd* previous) override;
    void OnKillFocus(CWnd* next) override;
    void OnSize(UINT type, int cx, int cy) override;

    // Tells of a drawing, a selection or a choice. The default sends the
    // parent the message whose identifier is this control's id.
    virtual LRESULT Notify(UINT code, LPARAM arg);
    // Makes the index current (scrolling it into view) and tells of it.
    void Select(int index);
    void SetLayout(int rows, int columns);
    void SetCount(int count);
    // Column widths in dialog units (null: all equal), one per column.
    void SetColumnWidths(const int* dialogUnits);
    void RepaintItem(int index);
    void ScrollTo(int topRow);
    bool HasFocus() const { return m_focused; }
    // The band at the top that the cells leave free, in pixels.
    void SetTopBand(int pixels);
    // The width of a column in pixels (0 when there are no cells).
    int ColumnWidth(int column) const;
    // The cells' area may have changed: the scroll bar came or went, or the
    // band above the cells changed. The default does nothing.
    virtual void OnCellAreaChanged() {}

private:
    int CellHeight() const;
    void RefreshScrollRange();
    void SyncScrollBar();

    int m_rows = 4;
    int m_columns = 5;
    int m_topRow = 0;
    int m_current = -1;
    int m_count = 0;
    int m_scrollMax = 0;
    int m_topBand = 0;
    bool m_focused = false;
    std::vector<int> m_widths;
    QScrollBar* m_scrollBar = nullptr;
    bool m_syncing = false;
};

}  // namespace shrgui
