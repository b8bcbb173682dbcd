/*
 * Draws and drives a scrollable grid of selectable cells that talks to its parent in list-box
 * messages. Handle takes the window messages and changes the one PaletteState, which lives from
 * WM_CREATE to WM_DESTROY; keys, clicks and cursor messages meet in Select, which scrolls,
 * repaints the two cells concerned and tells the parent. Paint asks the parent to fill a cell
 * through WM_DRAWITEM and then draws the frame round it. The scroll range in m_scroll is worked
 * out from count, rows and columns, so a change to one of these must be followed by
 * DeriveScrollRange, since ScrollTo clamps to that range.
 */
#include "worksheet/WlPalette.h"

#include "worksheet/WlReport.h"

#include <mfcwnd/Dialog.h>
#include <mfcwnd/OwnerDraw.h>
#include <mfcwnd/View.h>
#include <mfcwnd/WndClass.h>

#include <QApplication>
#include <QPaintEvent>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <new>

namespace wkslib2 {

IMPLEMENT_DYNAMIC(CPaletteCtrl, CWnd)

namespace {

constexpr const char16_t* kPaletteSource = u"PALETTE2";
constexpr UINT kScrollBarId = 1;

RECT Shrunk(RECT r, int by)
{
    return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

bool Intersects(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int ScrollBarWidth()
{
    return QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
}

}  // namespace

bool RegisterPaletteClass(void*)
{
    if (mfcwnd::IsWndClassRegistered(kPaletteClass)) return true;
    return mfcwnd::RegisterWndClass(kPaletteClass, []() -> CWnd* { return new CPaletteCtrl; });
}

CPaletteCtrl::~CPaletteCtrl() = default;

QWidget* CPaletteCtrl::CreateWidget(QWidget* parent, DWORD style, DWORD exStyle)
{
    QWidget* widget = CWnd::CreateWidget(parent, style, exStyle);
    if (widget) {
        // StrongFocus lets both Tab and a click bring the keyboard here, which OnKey depends on.
        widget->setFocusPolicy(Qt::StrongFocus);
        widget->setCursor(Qt::ArrowCursor);
    }
    return widget;
}

LRESULT CPaletteCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        return Handle(message, wParam, lParam);
    } catch (...) {
        // Qt does not support exceptions thrown out of an event handler, so one ends here as a
        // report and the message is answered with 0.
        ReportCurrentException(kPaletteSource, __LINE__);
        return 0;
    }
}

RECT CPaletteCtrl::CellArea() const
{
    RECT client{};
    GetClientRect(&client);
    client.right = std::max<LONG>(0, client.right - ScrollBarWidth());
    return client;
}

int CPaletteCtrl::CellWidth() const
{
    // The 1 taken off leaves room for the frame pixel right of the last column. A cell area 186
    // wide with 5 columns gives 185 / 5 = 37; a remainder stays unused at the right.
    return m_state ? (CellArea().right - 1) / m_state->columns : 0;
}

int CPaletteCtrl::CellHeight() const
{
    return m_state ? (CellArea().bottom - 1) / m_state->rows : 0;
}

bool CPaletteCtrl::CellRect(int index, RECT& rect) const
{
    if (!m_state || index < 0) return false;
    const PaletteState& s = *m_state;
    // The row in the whole grid less topRow is the visible row. Index 12 with 5 columns and topRow
    // 1 is row 1, column 2.
    const int row = index / s.columns - s.topRow, column = index % s.columns;
    if (row < 0 || row >= s.rows) return false;
    const int h = CellHeight();
    // The cell starts one pixel past its grid line: with h = 30, row 1 runs from 31 to 60 and its
    // frame still covers pixel 60.
    rect.top = row * h + 1;
    rect.bottom = (row + 1) * h;
    if (s.widths.empty()) {
        const int w = CellWidth();
        rect.left = column * w + 1;
        rect.right = (column + 1) * w;
    } else {
        // The same offset with own widths: {30, 20} puts column 1 at left 31 and right 50.
        int left = 1;
        for (int c = 0; c < column; ++c) left += s.widths[static_cast<std::size_t>(c)];
        rect.left = left;
        rect.right = left + s.widths[static_cast<std::size_t>(column)] - 1;
    }
    return true;
}

int CPaletteCtrl::HitTest(int x, int y) const
{
    if (!m_state) return -1;
    const PaletteState& s = *m_state;
    const int h = CellHeight();
    // A window too low for its rows has cells of height 0; leaving here also avoids a division by
    // zero.
    if (h <= 0 || x < 0 || y < 0) return -1;
    const int row = y / h;
    if (row >= s.rows) return -1;
    int column = -1;
    if (s.widths.empty()) {
        const int w = CellWidth();
        if (w <= 0) return -1;
        column = x / w;
    } else {
        // end is the running right edge, so with widths {30, 20} an x of 30 falls in column 1.
        // Past the last width, column stays -1.
        int end = 0;
        for (int c = 0; c < s.columns; ++c) {
            end += s.widths[static_cast<std::size_t>(c)];
            if (x < end) {
                column = c;
                break;
            }
        }
    }
    if (column < 0 || column >= s.columns) return -1;
    const int index = column + s.columns * (row + s.topRow);
    // A partial last row has places without a cell: with 23 cells in 5 columns, row 4, column 3 is
    // index 23 and gives -1.
    return index < s.count ? index : -1;
}

bool CPaletteCtrl::ScrollBarEnabled() const
{
    return m_bar.GetSafeHwnd() && m_bar.IsWindowEnabled();
}

void CPaletteCtrl::Notify(UINT code)
{
    // Packed as a list box does it: control id in the low word, code in the high word. The call is
    // synchronous, so the parent may query the control before it returns; callers change their
    // state first.
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(GetDlgCtrlID()), static_cast<WORD>(code)),
                            reinterpret_cast<LPARAM>(m_hWnd));
}

void CPaletteCtrl::InvalidateCell(int index)
{
    RECT r;
    if (m_state && index >= 0 && index < m_state->count && CellRect(index, r)) {
        // the frame reaches one pixel right of and below the cell
        ++r.right;
        ++r.bottom;
        InvalidateRect(&r, TRUE);
    }
}

void CPaletteCtrl::ShowRow(int index)
{
    const PaletteState& s = *m_state;
    const int row = index / s.columns;
    // A row below the view becomes the bottom row, one above it the top row. With 4 rows from
    // topRow 0, index 22 of 5 columns is row 4 and leads to ScrollTo(1).
    if (row > s.topRow + s.rows - 1) ScrollTo(row - s.rows + 1);
    else if (row < s.topRow) ScrollTo(row);
}

// SELECTED is left as it is: callers that pick a cell set it first, while the arrow keys just move
// current. The parent is notified even when the index is already current; an index outside 0 to
// count - 1 is dropped without a notification.
void CPaletteCtrl::Select(int index)
{
    if (!m_state || index < 0 || index >= m_state->count) return;
    ShowRow(index);
    // The old cell is invalidated before current moves, or its focus rectangle and pressed frame
    // would stay on screen.
    InvalidateCell(m_state->current);
    m_state->current = index;
    InvalidateCell(index);
    Notify(LBN_SELCHANGE);
}

void CPaletteCtrl::ScrollTo(int topRow)
{
    topRow = std::clamp(topRow, m_scroll.nMin, m_scroll.nMax);
    if (topRow != m_state->topRow) {
        // the whole cell area moves (a jump of a page or more is a repaint anyway)
        m_state->topRow = topRow;
        Invalidate(TRUE);
    }
    // Sent to the bar even when the row did not change, so that the thumb shows the real row
    // again.
    m_scroll.nPos = m_state->topRow;
    ApplyScrollBar();
}

void CPaletteCtrl::DeriveScrollRange()
{
    PaletteState& s = *m_state;
    int last = 0;
    // The index of the last row, which may scroll up to the top of the view: 23 cells in 5 columns
    // give 23 / 5 = 4, and 25 give 5 - 1 = 4. It stays 0 while the cells fit in the view.
    if (s.count > s.columns * s.rows) last = s.count / s.columns - (s.count % s.columns == 0 ? 1 : 0);
    // A smaller count can leave topRow past the end, so it is pulled back.
    s.topRow = std::min(s.topRow, last);
    m_scroll.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    m_scroll.nMin = 0;
    m_scroll.nMax = last;
    m_scroll.nPage = static_cast<UINT>(s.rows);
    m_scroll.nPos = s.topRow;
    ApplyScrollBar();
    Invalidate(TRUE);
}

void CPaletteCtrl::ApplyScrollBar()
{
    if (!m_bar.GetSafeHwnd()) return;
    // The bar shows the rows as a list of (last + 1) rows with a page of
    // `rows`; it stays, disabled, while everything fits.
    SCROLLINFO shown = m_scroll;
    const bool needed = m_scroll.nMax - m_scroll.nMin + 1 > static_cast<int>(m_scroll.nPage);
    // A scroll bar stops at nMax - nPage + 1, so the page is added to let the last row reach the
    // top: last 4 and page 4 give 7, and 7 - 4 + 1 = 4.
    shown.nMax = m_scroll.nMax + static_cast<int>(m_scroll.nPage) - 1;
    m_bar.SetScrollInfo(&shown, TRUE);
    m_bar.EnableWindow(needed);
}

void CPaletteCtrl::PlaceScrollBar()
{
    if (!m_bar.GetSafeHwnd()) return;
    RECT client{};
    GetClientRect(&client);
    const int w = ScrollBarWidth();
    m_bar.MoveWindow(std::max<LONG>(0, client.right - w), 0, w, client.bottom, TRUE);
}

void CPaletteCtrl::OnVScroll(UINT code, int thumb)
{
    const int rows = m_state->rows;
    int top = m_state->topRow;
    switch (code) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= rows; break;
    case SB_PAGEDOWN: top += rows; break;
    case SB_THUMBTRACK: top = thumb; break;
    case SB_TOP: top = m_scroll.nMin; break;
    case SB_BOTTOM: top = m_scroll.nMax; break;
    default: return;  // end of a drag, end of scrolling
    }
    // The cases above need no bounds, because ScrollTo clamps the row.
    ScrollTo(top);
}

void CPaletteCtrl::OnKey(UINT key)
{
    PaletteState& s = *m_state;
    int c = s.current;
    if (GetStyle() & LBS_WANTKEYBOARDINPUT) {
        CWnd* parent = GetParent();
        const LRESULT answer =
            parent ? parent->SendMessage(WM_VKEYTOITEM, MAKELONG(static_cast<WORD>(key), static_cast<WORD>(std::max(c, 0))),
                                         reinterpret_cast<LPARAM>(m_hWnd))
                   : -1;
        // The parent answers -2 when it has handled the key, -1 for the normal action, or an index
        // from which the key then counts. Another answer drops the key.
        if (answer == -2) return;
        if (answer >= 0 && answer < s.count) c = static_cast<int>(answer);
        else if (answer != -1) return;
    }
    const int page = s.columns * s.rows;
    switch (key) {
    case VK_SPACE:
        s.flags |= PaletteState::SELECTED;
        InvalidateCell(s.current);
        Notify(LBN_SELCHANGE);
        Notify(LBN_DBLCLK);
        break;
    case VK_LEFT:
        if (c - 1 >= 0) Select(c - 1);
        break;
    case VK_RIGHT:
        if (c + 1 < s.count) Select(c + 1);
        break;
    case VK_UP:
        if (c - s.columns >= 0) Select(c - s.columns);
        break;
    case VK_DOWN:
        if (c + s.columns < s.count) Select(c + s.columns);
        break;
    case VK_PRIOR: {
        int target = c - page;
        // Above the first row the key stops in the same column of row 0: index 7 with a page of 20
        // goes to 7 % 5 = 2.
        if (target < 0) target = c % s.columns;
        if (target != c) Select(target);
        break;
    }
    case VK_NEXT: {
        int target = c + page;
        // The same column in the last row: with 23 cells in 5 columns, index 7 goes to 5 * (22 /
        // 5) + 2 = 22.
        if (target >= s.count) target = s.columns * ((s.count - 1) / s.columns) + c % s.columns;
        if (target != c) Select(target);  // a cell past a partial last row is no cell
        break;
    }
    default: break;
    }
}

void CPaletteCtrl::DrawFrame(CDC& dc, const RECT& cell, bool sunken)
{
    CBrush black(RGB(0, 0, 0)), highlight(mfcwnd::SystemColor(COLOR_BTNHIGHLIGHT)),
        shadow(mfcwnd::SystemColor(COLOR_BTNSHADOW)), face(mfcwnd::SystemColor(COLOR_BTNFACE));
    // Five nested one-pixel frames of the cell grown by one pixel right and
    // below, each moved in at the top left or at the bottom right.
    struct Frame {
        int topLeft, bottomRight;
        CBrush *raised, *pressed;
    } const frames[] = {{0, 0, &black, &highlight}, {0, 1, &highlight, &black}, {1, 1, &shadow, &face},
                        {1, 2, &face, &shadow},     {2, 2, &face, &face}};
    // The order matters, as a frame paints its four sides and the next covers part of it. Raised,
    // the black first frame keeps just its right and bottom sides once the highlight frame, one
    // pixel shorter there, is drawn over it.
    for (const Frame& f : frames) {
        const RECT r{cell.left + f.topLeft, cell.top + f.topLeft, cell.right + 1 - f.bottomRight, cell.bottom + 1 - f.bottomRight};
        FrameRect(&dc, &r, sunken ? f.pressed : f.raised);
    }
}

void CPaletteCtrl::Paint()
{
    CPaintDC dc(this);
    if (!m_state || !IsWindowVisible()) return;
    const PaletteState& s = *m_state;
    const RECT area = CellArea();
    RECT update = area;
    if (auto* bridge = dynamic_cast<mfcwnd::BridgeBase*>(GetWidget()))
        if (bridge->CurrentEvent() && bridge->CurrentEvent()->type() == QEvent::Paint) {
            // Narrows the drawing to the part Qt asks for. QRect's right and bottom are the last
            // pixels inside, hence the + 1 for a RECT.
            const QRect r = static_cast<QPaintEvent*>(bridge->CurrentEvent())->rect();
            update = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
        }
    const COLORREF faceColor = mfcwnd::SystemColor(COLOR_BTNFACE);
    dc.FillSolidRect(area, faceColor);
    const int h = CellHeight();
    // Starts at the first visible cell; rows run downwards, so the first one below the update area
    // ends the loop.
    for (int index = s.columns * s.topRow; index < s.count; ++index) {
        const int row = index / s.columns - s.topRow;
        if (row >= s.rows || row * h + 1 >= update.bottom) break;
        RECT cell;
        if (!CellRect(index, cell) || !Intersects({cell.left, cell.top, cell.right + 1, cell.bottom + 1}, update))
            continue;
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_LISTBOX;
        item.CtlID = static_cast<UINT>(GetDlgCtrlID());
        item.itemID = static_cast<UINT>(index);
        item.itemAction = ODA_DRAWENTIRE;
        // current is marked for the parent even without SELECTED; the pressed frame below needs
        // the flag as well.
        item.itemState = index == s.current ? ODS_SELECTED : 0;
        item.hwndItem = m_hWnd;
        item.hDC = dc.GetSafeHdc();
        // Keeps the parent inside the three frame pixels. DrawFrame runs after it on the same dc,
        // so a stroke that strays onto the frame is covered.
        item.rcItem = Shrunk(cell, 3);
        dc.FillSolidRect(item.rcItem, faceColor);
        if (CWnd* parent = GetParent()) parent->SendMessage(WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        DrawFrame(dc, cell, index == s.current && (s.flags & PaletteState::SELECTED));
    }
    RECT current;
    // Comes after the loop, on top of what the parent painted. CellRect fails while current is
    // scrolled out of view.
    if ((s.flags & PaletteState::FOCUSED) && s.current < s.count && CellRect(s.current, current)) {
        const RECT focus = Shrunk(current, 4);
        DrawFocusRect(&dc, &focus);
    }
}

LRESULT CPaletteCtrl::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        // The state is made before the base class and the scroll bar get their turn, because
        // messages sent meanwhile come back to Handle. An answer of -1 makes the creation fail.
        m_state.reset(new (std::nothrow) PaletteState);
        if (!m_state) return -1;
        const LRESULT created = CWnd::WindowProc(message, wParam, lParam);
        if (created == -1) return -1;
        RECT bar{0, 0, ScrollBarWidth(), 1};
        if (!m_bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, bar, this, kScrollBarId)) return -1;
        PlaceScrollBar();
        DeriveScrollRange();
        return 0;
    }
    if (!m_state) return CWnd::WindowProc(message, wParam, lParam);
    PaletteState& s = *m_state;
    switch (message) {
    case WM_DESTROY:
        // From here on State() is null and later messages go to CWnd; s must not be used below
        // this line.
        m_state.reset();
        return CWnd::WindowProc(message, wParam, lParam);
    case PM_SETLAYOUT:
        // a layout without rows or columns would leave no cell size: one at least
        s.rows = std::max<int>(1, LOWORD(static_cast<DWORD_PTR>(lParam)));
        s.columns = std::max<int>(1, HIWORD(static_cast<DWORD_PTR>(lParam)));
        // Widths belong to the old number of columns, so PM_SETCOLWIDTHS has to follow
        // PM_SETLAYOUT.
        s.widths.clear();
        DeriveScrollRange();
        return 0;
    case PM_SETCOUNT:
        s.count = static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF));
        // A current past the new end moves to the last cell, and the parent hears LBN_SELCHANGE.
        // With a count of 0 it stays, and InvalidateCell and Paint pass over it.
        if (s.current >= s.count && s.count > 0) Select(s.count - 1);
        DeriveScrollRange();
        return 0;
    case PM_GETCOUNT:
    case LB_GETCOUNT: return s.count;
    case PM_SETCURSEL:
    case LB_SETCURSEL: {
        const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
        if (s.count == 0) return 0;
        if (index == -1) {
            // Takes the selection off but keeps current as the caret for later keys.
            s.flags &= ~PaletteState::SELECTED;
            InvalidateCell(s.current);
        } else if (index >= 0 && index < s.count) {
            // Set before Select, whose notification may make the parent ask for PM_GETCURSEL at
            // once.
            s.flags |= PaletteState::SELECTED;
            Select(index);
        }
        return 0;
    }
    case PM_GETCURSEL:
    case LB_GETCURSEL: return (s.flags & PaletteState::SELECTED) ? s.current : -1;
    case LB_GETCARETINDEX: return s.current;
    case LB_SETCARETINDEX:
        if (s.count > 0) Select(static_cast<int>(static_cast<INT_PTR>(wParam)));
        return 0;
    case PM_SETCOLWIDTHS: {
        // The array must hold one entry per column; null goes back to equal columns. When the
        // parent is not a CDialog the units are taken as pixels.
        const auto* units = reinterpret_cast<const std::int32_t*>(lParam);
        std::vector<int> widths;
        if (units) {
            auto* dialog = dynamic_cast<CDialog*>(GetParent());
            for (int c = 0; c < s.columns; ++c) {
                RECT r{0, 0, units[c], 8};
                if (dialog) dialog->MapDialogRect(&r);
                widths.push_back(r.right - r.left);
            }
        }
        s.widths = std::move(widths);
        Invalidate(TRUE);
        return 1;
    }
    case PM_INVALIDATEITEM: InvalidateCell(static_cast<int>(static_cast<INT_PTR>(wParam))); return 0;
    case WM_SETFONT:
        s.font = reinterpret_cast<HFONT>(wParam);
        if (lParam) Invalidate(TRUE);
        return 0;
    // Keeps the dialog from using the arrow keys to move between its controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_VSCROLL: OnVScroll(LOWORD(static_cast<DWORD_PTR>(wParam)), HIWORD(static_cast<DWORD_PTR>(wParam))); return 0;
    case WM_KEYDOWN: OnKey(static_cast<UINT>(wParam)); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        // The cast to short keeps a coordinate left of or above the window negative; as a WORD it
        // would be a large positive one.
        const int index = HitTest(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                                  static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam))));
        if (index < 0) return 0;
        if (message == WM_LBUTTONDBLCLK) {
            // the click before it selected the cell
            Notify(LBN_DBLCLK);
            return 0;
        }
        s.flags |= PaletteState::SELECTED;
        Select(index);
        // Select comes first, so the focus handler shows and marks the new cell.
        SetFocus();
        return 0;
    }
    case WM_SETFOCUS:
        s.flags |= PaletteState::FOCUSED;
        if (s.count > 0) ShowRow(s.current);
        InvalidateCell(s.current);
        Notify(LBN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s.flags &= ~PaletteState::FOCUSED;
        InvalidateCell(s.current);
        Notify(LBN_KILLFOCUS);
        return 0;
    case WM_SIZE:
        PlaceScrollBar();
        return CWnd::WindowProc(message, wParam, lParam);
    case WM_PAINT: Paint(); return 0;
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

}  // namespace wkslib2
