// The worksheet layer's palette control, window class "VT_Palette2": a grid
// of cells (by default 4 visible rows of 5) with a vertical scroll bar, of
// which the user picks one with the mouse or the keyboard. It speaks like a
// list box (LB_GETCURSEL, LBN_SELCHANGE, WM_VKEYTOITEM, ...) so that a
// dialog treats it as one. It draws only the cells' 3-D frames and the
// focus rectangle: what a cell shows is painted by the parent in answer to
// WM_DRAWITEM (ODT_LISTBOX), as for an owner-drawn list box.
//
// Not a general list: the cells carry no data, only their index. The
// colour swatches of the Format Cells sheet's Background page are its only
// use; another use draws its own cells the same way.
#pragma once

#include <mfcwnd/CWnd.h>
#include <mfcwnd/ListBoxMessages.h>
#include <mfcwnd/ScrollBar.h>
#include <winapi/VirtualKeys.h>

#include <memory>
#include <vector>

namespace wkslib2 {

constexpr const char16_t* kPaletteClass = u"VT_Palette2";

// The control's own messages.
enum PaletteMessage : UINT {
    PM_SETLAYOUT = WM_USER,      // lParam: low word visible rows, high word columns
    PM_SETCOUNT = WM_USER + 1,   // wParam: number of cells
    PM_GETCOUNT = WM_USER + 2,
    PM_SETCURSEL = WM_USER + 3,  // wParam: index, or -1 for no selection
    PM_GETCURSEL = WM_USER + 4,
    PM_SETCOLWIDTHS = WM_USER + 5,  // lParam: `columns` widths in dialog units
    PM_INVALIDATEITEM = WM_USER + 6,  // wParam: index
};

// The state of one control, from WM_CREATE to WM_DESTROY.
struct PaletteState {
    enum : unsigned { FOCUSED = 0x1, SELECTED = 0x2 };
    unsigned flags = 0;
    int rows = 4;
    int columns = 5;
    int topRow = 0;
    int current = 0;
    int count = 0;
    std::vector<int> widths;  // pixels per column; empty: all columns equal
    HFONT font = nullptr;
};

class CPaletteCtrl : public CWnd {
    DECLARE_DYNAMIC(CPaletteCtrl)
public:
    CPaletteCtrl() = default;
    ~CPaletteCtrl() override;

    // Null outside WM_CREATE .. WM_DESTROY.
    const PaletteState* State() const { return m_state.get(); }
    // The client area that holds the cells (the scroll bar is right of it).
    RECT CellArea() const;
    // The rectangle of a cell in a visible row; false for any other cell.
    bool CellRect(int index, RECT& rect) const;
    // The cell under a point of the client area, or -1.
    int HitTest(int x, int y) const;
    // The vertical scroll bar's range, page and position.
    SCROLLINFO ScrollInfo() const { return m_scroll; }
    bool ScrollBarEnabled() const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

private:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    int CellWidth() const;
    int CellHeight() const;
    void Notify(UINT code);
    void Select(int index);
    // Scrolls the row of the index into view.
    void ShowRow(int index);
    void ScrollTo(int topRow);
    void DeriveScrollRange();
    void ApplyScrollBar();
    void InvalidateCell(int index);
    void Paint();
    void DrawFrame(CDC& dc, const RECT& cell, bool sunken);
    void OnKey(UINT key);
    void OnVScroll(UINT code, int thumb);
    void PlaceScrollBar();

    std::unique_ptr<PaletteState> m_state;
    SCROLLINFO m_scroll;
    CScrollBar m_bar;
};

// Registers the class for dialog templates; true at once when it is registered already.
bool RegisterPaletteClass(void* instance);

}  // namespace wkslib2
