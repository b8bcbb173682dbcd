/*
 * Runs a grid of equally high cells and leaves the drawing of items to its parent, which it
 * reaches through messages numbered by the control ID. Commands arrive in WindowProc as PM_
 * messages, while keys and clicks end in Select, which scrolls, repaints and notifies. Painting,
 * hit tests and repaints share the geometry from GetCellArea, CellHeight and ColumnWidth, so they
 * agree on where a cell lies. Changes of layout or count pass through RefreshScrollRange, which
 * bounds the top row before SyncScrollBar copies it to the Qt scroll bar.
 */
#include <shrgui/PaletteWnd.h>

#include <mfcwnd/OwnerDraw.h>
#include <mfcwnd/WndClass.h>
#include <winapi/VirtualKeys.h>

#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

namespace shrgui {

IMPLEMENT_DYNAMIC(CPaletteWnd, CWnd)

namespace {

const COLORREF kCaretColor = RGB(128, 128, 128);

}  // namespace

bool CPaletteWnd::RegisterWndClass()
{
    return mfcwnd::RegisterWndClass(kClassName, []() -> CWnd* { return new CPaletteWnd; });
}

void CPaletteWnd::PreSubclassWindow()
{
    QWidget* w = GetWidget();
    if (!w) return;
    w->setFocusPolicy(Qt::StrongFocus);
    // Qt does not clear an opaque widget before a paint event, so OnPaint must cover the whole
    // area itself.
    w->setAttribute(Qt::WA_OpaquePaintEvent);
    // The scroll bar belongs to the widget; it scrolls whichever palette owns the widget now.
    m_scrollBar = w->findChild<QScrollBar*>(QStringLiteral("plxPaletteScroll"), Qt::FindDirectChildrenOnly);
    if (m_scrollBar) return;
    m_scrollBar = new QScrollBar(Qt::Vertical, w);
    m_scrollBar->setObjectName(QStringLiteral("plxPaletteScroll"));
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->hide();
    // Captures the widget rather than this and looks the palette up at each change, so the
    // connection outlives a change of palette. m_syncing filters out the changes that
    // SyncScrollBar makes.
    QObject::connect(m_scrollBar, &QScrollBar::valueChanged, m_scrollBar, [w](int value) {
        auto* palette = dynamic_cast<CPaletteWnd*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(w)));
        if (palette && !palette->m_syncing) palette->ScrollTo(value);
    });
}

CRect CPaletteWnd::GetCellArea() const
{
    QWidget* w = GetWidget();
    if (!w) return CRect(0, 0, 0, 0);
    int width = w->width();
    // isHidden reads the bar's own state; isVisible would also be false while a parent is not
    // shown, and the cells would come out too wide.
    if (m_scrollBar && !m_scrollBar->isHidden()) width -= m_scrollBar->sizeHint().width();
    return CRect(0, std::min(m_topBand, w->height()), std::max(width, 0), w->height());
}

void CPaletteWnd::SetTopBand(int pixels)
{
    m_topBand = std::max(pixels, 0);
    RefreshScrollRange();
}

int CPaletteWnd::CellHeight() const
{
    if (m_rows < 1 || m_columns < 1) return 0;
    // One pixel is held back for the closing grid line: a height of 103 with 4 rows gives 102 / 4
    // = 25, and the remainder stays empty below the last row.
    const int h = (GetCellArea().Height() - 1) / m_rows;
    return h > 0 ? h : 0;
}

int CPaletteWnd::ColumnWidth(int column) const
{
    if (m_rows < 1 || m_columns < 1 || CellHeight() <= 0) return 0;
    if (!m_widths.empty()) {
        return column >= 0 && column < static_cast<int>(m_widths.size()) ? std::max(m_widths[static_cast<size_t>(column)], 0)
                                                                          : 0;
    }
    const int w = (GetCellArea().Width() - 1) / m_columns;
    return w > 0 ? w : 0;
}

// Gives the inside of a cell without its grid lines, or false when its row is scrolled out of
// view. Neighbours share a line: with widths of 20, column 0 runs from left 1 to right 20 and
// column 1 from 21 to 40, leaving pixel 20 between them. Checking index against m_count is left to
// the callers.
bool CPaletteWnd::GetItemRect(int index, RECT& rect) const
{
    const int ch = CellHeight();
    if (index < 0 || ch <= 0 || m_columns < 1) return false;
    const int row = index / m_columns - m_topRow;
    const int column = index % m_columns;
    if (row < 0 || row >= m_rows) return false;
    const int width = ColumnWidth(column);
    if (width <= 0) return false;
    int left = 1;
    for (int c = 0; c < column; ++c) left += ColumnWidth(c);
    const int top = GetCellArea().top + row * ch;
    rect = RECT{left, top + 1, left - 1 + width, top + ch};
    return true;
}

int CPaletteWnd::ItemFromPoint(CPoint point) const
{
    const int ch = CellHeight();
    const int y = point.y - GetCellArea().top;
    if (ch <= 0 || point.x < 0 || y < 0) return -1;
    const int row = y / ch;
    if (row >= m_rows) return -1;
    int column = 0;
    if (m_widths.empty()) {
        const int cw = ColumnWidth(0);
        if (cw <= 0) return -1;
        column = point.x / cw;
    } else {
        // the number of whole column widths left of x
        int edge = 0;
        // With widths 10 and 30, x = 9 gives column 0, x = 10 gives column 1, and x = 40 gives 2,
        // which is rejected below.
        column = 0;
        while (column < m_columns && edge + ColumnWidth(column) <= point.x) edge += ColumnWidth(column++);
    }
    if (column >= m_columns) return -1;
    // Computed in 64 bits so a large top row cannot overflow; blank cells after the last item give
    // -1.
    const long long index = (static_cast<long long>(m_topRow) + row) * m_columns + column;
    return index < m_count ? static_cast<int>(index) : -1;
}

LRESULT CPaletteWnd::Notify(UINT code, LPARAM arg)
{
    CWnd* parent = GetParent();
    return parent ? parent->SendMessage(static_cast<UINT>(GetDlgCtrlID()), code, arg) : 0;
}

void CPaletteWnd::SetLayout(int rows, int columns)
{
    m_rows = rows;
    m_columns = columns;
    // Explicit widths fit one column count only, so a different count returns the grid to equal
    // widths.
    if (!m_widths.empty() && static_cast<int>(m_widths.size()) != std::max(columns, 0)) m_widths.clear();
    RefreshScrollRange();
}

void CPaletteWnd::SetCount(int count)
{
    m_count = std::max(count, 0);
    // Losing the current item moves the selection to the new last one and notifies the parent; an
    // empty grid just gets -1. Select still works with the old scroll range here, and the refresh
    // below corrects the top row.
    if (m_current >= m_count) {
        if (m_count > 0) Select(m_count - 1);
        else m_current = -1;
    }
    RefreshScrollRange();
}

void CPaletteWnd::SetColumnWidths(const int* dialogUnits)
{
    m_widths.clear();
    // Reads m_columns entries, so the layout has to be set first. Null restores equal widths, and
    // without a dialog as parent the numbers are taken as pixels.
    if (dialogUnits && m_columns > 0) {
        auto* dialog = dynamic_cast<CDialog*>(GetParent());
        for (int c = 0; c < m_columns; ++c) {
            CRect r(0, 0, dialogUnits[c], 8);
            if (dialog) dialog->MapDialogRect(&r);
            m_widths.push_back(r.Width());
        }
    }
    Invalidate();
}

void CPaletteWnd::RepaintItem(int index)
{
    RECT r;
    if (index < m_count && GetItemRect(index, r)) {
        // One pixel more on each side takes in the frame and the caret, which lie on the grid
        // lines.
        const RECT withFrame{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
        InvalidateRect(&withFrame);
    }
}

void CPaletteWnd::RefreshScrollRange()
{
    int last = 0;
    // Scrolling starts once the items exceed one page, and the last row may then move up to the
    // top. With 4 rows, 5 columns and 23 items the limit is 27 / 5 - 1 = 4; with 20 items it is 0.
    if (m_columns > 0 && m_rows > 0 && m_count > static_cast<long long>(m_rows) * m_columns)
        last = static_cast<int>((static_cast<long long>(m_count) + m_columns - 1) / m_columns - 1);
    m_scrollMax = last;
    if (m_topRow > last) m_topRow = last;
    if (m_topRow < 0) m_topRow = 0;
    SyncScrollBar();
    Invalidate();
}

void CPaletteWnd::SyncScrollBar()
{
    if (!m_scrollBar) return;
    m_syncing = true;
    // The range comes before the value because Qt clamps a value to the current range.
    m_scrollBar->setRange(0, m_scrollMax);
    m_scrollBar->setPageStep(std::max(m_rows, 1));
    m_scrollBar->setValue(m_topRow);
    const bool show = m_scrollMax > 0;
    if (QWidget* w = GetWidget()) {
        const int sw = m_scrollBar->sizeHint().width();
        const int top = std::min(m_topBand, w->height());
        m_scrollBar->setGeometry(w->width() - sw, top, sw, w->height() - top);
    }
    m_scrollBar->setVisible(show);
    m_syncing = false;
    OnCellAreaChanged();
}

void CPaletteWnd::ScrollTo(int topRow)
{
    // Callers may pass any row, since it is clamped here; the early return for an unchanged row
    // saves a repaint.
    topRow = std::clamp(topRow, 0, m_scrollMax);
    if (topRow == m_topRow) return;
    m_topRow = topRow;
    SyncScrollBar();
    Invalidate();
}

void CPaletteWnd::Select(int index)
{
    if (index < 0 || m_columns < 1) return;
    const int row = index / m_columns;
    // Scrolls just far enough: with 4 rows and top row 0, row 6 moves the top to 3, showing rows 3
    // to 6. This precedes the repaints, whose rectangles depend on the top row.
    if (m_topRow < row - m_rows + 1) ScrollTo(row - m_rows + 1);
    else if (m_topRow > row) ScrollTo(row);
    RepaintItem(m_current);
    m_current = index;
    RepaintItem(m_current);
    Notify(PN_SELCHANGE, static_cast<LPARAM>(LOWORD(static_cast<DWORD>(index))));
}

LRESULT CPaletteWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case PM_SETLAYOUT:
        // Rows travel in the low word and columns in the high word.
        SetLayout(LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam)));
        return 0;
    case PM_SETCOUNT: SetCount(static_cast<int>(wParam)); return 0;
    case PM_GETCOUNT: return m_count;
    case PM_SELECT:
        if (m_count > 0 && static_cast<int>(wParam) >= 0 && static_cast<int>(wParam) < m_count)
            Select(static_cast<int>(wParam));
        return 0;
    case PM_GETCURRENT: return m_current;
    case PM_SETCOLUMNWIDTHS: SetColumnWidths(reinterpret_cast<const int*>(lParam)); return 1;
    case PM_REPAINTITEM: RepaintItem(static_cast<int>(wParam)); return 0;
    case WM_SETFONT:
        // the cells are drawn by whoever draws the items, with their own fonts
        if (lParam) Invalidate();
        return 0;
    case WM_VSCROLL: {
        int top = m_topRow;
        switch (LOWORD(static_cast<DWORD_PTR>(wParam))) {
        case SB_LINEUP: --top; break;
        case SB_LINEDOWN: ++top; break;
        case SB_PAGEUP: top -= m_rows; break;
        case SB_PAGEDOWN: top += m_rows; break;
        case SB_THUMBTRACK: top = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(wParam))); break;
        case SB_TOP: top = 0; break;
        case SB_BOTTOM: top = m_scrollMax; break;
        default: return 0;
        }
        ScrollTo(top);
        return 0;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CPaletteWnd::OnPaint()
{
    CPaintDC dc(this);
    QPainter* p = dc.GetPainter();
    QWidget* w = GetWidget();
    if (!p || !w) return;
    p->fillRect(w->rect(), Qt::white);
    // A widget that is not visible gets the white background but no notifications, so begin and
    // end stay paired.
    if (!w->isVisible()) return;
    Notify(PN_PAINTBEGIN, reinterpret_cast<LPARAM>(dc.GetSafeHdc()));
    PALETTEDRAWITEM record{};
    record.hwnd = m_hWnd;
    record.hdc = dc.GetSafeHdc();
    const int ch = CellHeight();
    if (ch > 0 && m_columns > 0) {
        // An empty clip region is taken as no clipping, so the whole widget is painted.
        const QRect area = p->clipRegion().isEmpty() ? w->rect() : p->clipBoundingRect().toAlignedRect();
        for (int index = m_topRow * m_columns; index < m_count; ++index) {
            RECT r;
            if (!GetItemRect(index, r)) break;  // past the last visible row
            // Items run row by row, so nothing after this one can reach the clip area.
            if (r.top > area.bottom()) break;
            if (r.right >= r.left && r.bottom >= r.top) {
                record.rcItem = r;
                record.index = index;
                Notify(PN_DRAWITEM, reinterpret_cast<LPARAM>(&record));
            }
        }
        // the focus frame and the caret of the current cell
        RECT r;
        if (m_current >= 0 && GetItemRect(m_current, r)) {
            const RECT frame{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
            FrameRect(&dc, &frame, GetStockBrush(BLACK_BRUSH));
            // Drawn after the frame because it replaces the frame's bottom line between the
            // corners.
            if (m_focused) p->fillRect(QRect(r.left, r.bottom, r.right - r.left, 1), mfcwnd::ToQColor(kCaretColor));
        }
    }
    Notify(PN_PAINTEND, reinterpret_cast<LPARAM>(dc.GetSafeHdc()));
}

void CPaletteWnd::OnKeyDown(UINT ch, UINT, UINT)
{
    // Without a selection, movement is reckoned from item 0.
    const int current = std::max(m_current, 0);
    const long long page = static_cast<long long>(m_rows) * m_columns;
    long long next = -1;
    switch (ch) {
    case VK_SPACE: Notify(PN_CHOOSE, static_cast<LPARAM>(LOWORD(static_cast<DWORD>(m_current)))); return;
    case VK_LEFT: next = current - 1; break;
    case VK_RIGHT: next = current + 1; break;
    case VK_UP: next = current - m_columns; break;
    case VK_DOWN: next = current + m_columns; break;
    case VK_PRIOR:
        if (m_columns < 1) return;
        next = current - page;
        // Paging above the start keeps the column: item 7 with 5 columns goes to item 2.
        if (next < 0) next = current % m_columns;
        if (next == current) return;
        break;
    case VK_NEXT:
        if (m_columns < 1 || m_count < 1) return;
        next = current + page;
        // With 4 rows, 5 columns and 23 items, item 17 aims at 37 and lands on 20 + 2 = 22; item
        // 18 would give 23 and is cut to 22.
        if (next >= m_count) {
            // the same column of the last row, or the last item when that row is shorter
            next = (m_count - 1) / m_columns * m_columns + current % m_columns;
            if (next >= m_count) next = m_count - 1;
        }
        if (next == current) return;
        break;
    default: Default(); return;
    }
    if (next >= 0 && next < m_count) Select(static_cast<int>(next));
}

void CPaletteWnd::OnLButtonDown(UINT, CPoint point)
{
    SetFocus();
    const int index = ItemFromPoint(point);
    if (index >= 0) Select(index);
}

void CPaletteWnd::OnLButtonDblClk(UINT, CPoint point)
{
    // The hit test only decides whether to notify; the index sent is the current one, normally set
    // by the first press.
    if (ItemFromPoint(point) >= 0) Notify(PN_CHOOSE, static_cast<LPARAM>(LOWORD(static_cast<DWORD>(m_current))));
}

void CPaletteWnd::OnSetFocus(CWnd*)
{
    m_focused = true;
    RepaintItem(m_current);
}

void CPaletteWnd::OnKillFocus(CWnd*)
{
    m_focused = false;
    RepaintItem(m_current);
}

void CPaletteWnd::OnSize(UINT, int, int)
{
    // The bar is placed by hand, so it must follow the new size. The scroll range counts rows, not
    // pixels, and needs no update.
    SyncScrollBar();
    Invalidate();
}

}  // namespace shrgui
