/*
 * Turns a palette window into a table of cells with an optional header, tooltips, hover frame and
 * dragging. The base class reports drawing, selection and choosing through Notify, which calls the
 * virtual DrawItem and OnSelChange or sends a TCN_ notification to the parent. Mouse presses,
 * releases and moves are matched to cells here and kept in m_pressed and m_hover. While m_quiet is
 * set, selection changes are not passed on. The header and tooltip filter belong to the widget, so
 * a later table on the same widget finds them again.
 */
#include <shrgui/TableCtl.h>

#include <mfcwnd/OwnerDraw.h>
#include <mfcwnd/WndClass.h>

#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace shrgui {

IMPLEMENT_DYNAMIC(CTableCtl, CPaletteWnd)

namespace {

const bool g_registered = CTableCtl::RegisterWndClass();

// The header belongs to the widget, whichever table owns the widget now.
constexpr const char* kHeaderName = "plxTableHeader";

QHeaderView* HeaderOf(const QWidget* w)
{
    return w ? w->findChild<QHeaderView*>(QLatin1String(kHeaderName), Qt::FindDirectChildrenOnly) : nullptr;
}

// Shows the tooltip of the cell under the mouse.
class ToolTipFilter : public QObject {
public:
    explicit ToolTipFilter(QWidget* widget) : QObject(widget) {}
    // The table is looked up for each event instead of being stored, since the widget may have
    // passed to another table or have none. Returning true ends the event's handling even when
    // there is no text.
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip) return false;
        auto* widget = qobject_cast<QWidget*>(target);
        auto* table = dynamic_cast<CTableCtl*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(widget)));
        if (!table) return false;
        auto* help = static_cast<QHelpEvent*>(event);
        const int cell = table->ItemFromPoint(CPoint(help->pos().x(), help->pos().y()));
        const CString text = cell >= 0 ? table->GetToolText(cell) : CString();
        if (text.IsEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), QString::fromUtf16(text.GetString(), text.GetLength()), widget);
        return true;
    }
};

}  // namespace

bool CTableCtl::RegisterWndClass()
{
    return mfcwnd::RegisterWndClass(kClassName, []() -> CWnd* { return new CTableCtl; });
}

void CTableCtl::PreSubclassWindow()
{
    CPaletteWnd::PreSubclassWindow();
    InstallToolTips();
    // Without tracking, Qt sends moves only while a button is down, and hovering would go
    // unnoticed.
    if (QWidget* w = GetWidget()) w->setMouseTracking(true);
}

// The mark is a property of the widget, so attaching a second table adds no second filter. The
// widget is the filter's parent and deletes it.
void CTableCtl::InstallToolTips()
{
    QWidget* w = GetWidget();
    if (!w || w->property("plxTableTips").toBool()) return;
    w->setProperty("plxTableTips", true);
    w->installEventFilter(new ToolTipFilter(w));
}

// Layout and widths come before the header, which copies the column widths. A selection change
// reported during SetCount is kept from OnSelChange. Null columnWidths skips the width setting;
// null headers removes the header.
BOOL CTableCtl::Initialize(int rows, int columns, int count, const int* columnWidths, const CString* headers,
                           UINT flags)
{
    if (!m_hWnd || rows < 1 || columns < 1) return FALSE;
    m_flags = flags;
    SetLayout(rows, columns);
    if (columnWidths) SetColumnWidths(columnWidths);
    ShowHeader(columns, headers);
    m_quiet = true;
    CPaletteWnd::SetCount(count);
    m_quiet = false;
    Invalidate();
    return TRUE;
}

// Captions must hold at least as many strings as there are columns. An existing header is reused,
// and clearing its model first drops columns left from a wider layout.
void CTableCtl::ShowHeader(int columns, const CString* captions)
{
    QWidget* w = GetWidget();
    QHeaderView* header = HeaderOf(w);
    if (!captions) {
        delete header;
        SetTopBand(0);
        return;
    }
    if (!header) {
        header = new QHeaderView(Qt::Horizontal, w);
        header->setObjectName(QLatin1String(kHeaderName));
        header->setModel(new QStandardItemModel(header));
        header->setSectionResizeMode(QHeaderView::Fixed);
        header->setSectionsClickable(false);
        header->setFocusPolicy(Qt::NoFocus);
    }
    auto* model = static_cast<QStandardItemModel*>(header->model());
    QStringList texts;
    for (int c = 0; c < columns; ++c) texts << QString::fromUtf16(captions[c].GetString(), captions[c].GetLength());
    model->clear();
    model->setHorizontalHeaderLabels(texts);
    // The band has to be reserved first, because LayOutHeader takes the header's height from the
    // top of the cell area.
    SetTopBand(header->sizeHint().height());
    LayOutHeader();
    header->show();
}

void CTableCtl::LayOutHeader()
{
    QWidget* w = GetWidget();
    QHeaderView* header = HeaderOf(w);
    if (!header) return;
    const CRect cells = GetCellArea();
    // the sections stand over the cells, which start one pixel in
    header->setGeometry(1, 0, std::max(static_cast<int>(cells.Width()) - 1, 0), cells.top);
    for (int c = 0; c < header->count(); ++c) header->resizeSection(c, ColumnWidth(c));
}

void CTableCtl::OnSize(UINT type, int cx, int cy)
{
    CPaletteWnd::OnSize(type, cx, cy);
    LayOutHeader();
}

// An index outside the table is ignored, so -1 does not clear the selection. Select reports back
// through Notify, where m_quiet decides whether OnSelChange runs; it must be reset afterwards or
// the user's own changes would stay silent.
void CTableCtl::SetCurSel(int cell, bool notify)
{
    if (cell < 0 || cell >= GetItemCount()) return;
    m_quiet = !notify;
    Select(cell);
    m_quiet = false;
}

void CTableCtl::SetBkColor(COLORREF color)
{
    m_background = color;
    Invalidate();
}

CString CTableCtl::GetToolText(int cell)
{
    TABLETOOLINFO tool;
    if (cell >= 0 && cell < GetItemCount()) SetToolInfo(cell, tool);
    return tool.text;
}

void CTableCtl::DrawItem(CDC* dc, int, const RECT& rect, UINT state)
{
    if (!dc) return;
    const COLORREF fill = (state & ODS_SELECTED) ? GetSysColor(COLOR_HIGHLIGHT) : m_background;
    dc->FillSolidRect(rect, fill);
    if ((state & ODS_SELECTED) && (state & ODS_FOCUS)) DrawFocusRect(dc, &rect);
}

void CTableCtl::OnSelChange(int cell) { SendTableNotify(TCN_SELCHANGE, cell); }

// By default a drag only moves the selection to the target cell; a derived class overrides this to
// move contents.
void CTableCtl::OnDrag(int, int to)
{
    SetCurSel(to, true);
    Invalidate();
}

void CTableCtl::SetToolInfo(int, TABLETOOLINFO&) {}

// The parent receives a pointer to the header and reads cell and to from the structure around it.
// A drag from cell 3 to cell 7 sends cell = 3, to = 7.
LRESULT CTableCtl::SendTableNotify(UINT code, int cell, int to)
{
    NMTABLECTL nm{};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = code;
    nm.cell = cell;
    nm.to = to;
    return AfxSendNotify(this, &nm.hdr);
}

LRESULT CTableCtl::Notify(UINT code, LPARAM arg)
{
    switch (code) {
    case PN_DRAWITEM: {
        const auto* record = reinterpret_cast<const PALETTEDRAWITEM*>(arg);
        CDC* dc = record ? mfcwnd::DCFromHandle(record->hdc) : nullptr;
        if (!dc) return 0;
        UINT state = 0;
        if (record->index == GetCurrent()) state |= ODS_SELECTED | (HasFocus() ? ODS_FOCUS : 0);
        QPainter* p = dc->GetPainter();
        // DrawItem may be overridden, so the painter's state is restored before the hover frame
        // and later cells are drawn.
        if (p) p->save();
        DrawItem(dc, record->index, record->rcItem, state);
        if (p) p->restore();
        if (record->index == m_hover && (m_flags & TCF_HOVER) && record->index != GetCurrent())
            FrameRect(dc, &record->rcItem, GetStockBrush(GRAY_BRUSH));
        return 0;
    }
    case PN_SELCHANGE:
        if (!m_quiet) OnSelChange(GetCurrent());
        return 0;
    case PN_CHOOSE:
        if (GetCurrent() >= 0) SendTableNotify(TCN_DBLCLK, GetCurrent());
        return 0;
    default: return 0;
    }
}

void CTableCtl::OnLButtonDown(UINT flags, CPoint point)
{
    CPaletteWnd::OnLButtonDown(flags, point);
    m_pressed = ItemFromPoint(point);
}

// Press and release on the same cell make a click. On different cells they make a drag if TCF_DRAG
// is set, otherwise nothing is sent. OnDrag runs before TCN_DRAG, so the parent hears of the drag
// once the table has handled it.
void CTableCtl::OnLButtonUp(UINT, CPoint point)
{
    const int from = m_pressed;
    m_pressed = -1;
    if (from < 0) return;
    const int to = ItemFromPoint(point);
    if (to < 0) return;
    if (to != from && (m_flags & TCF_DRAG)) {
        OnDrag(from, to);
        SendTableNotify(TCN_DRAG, from, to);
        return;
    }
    if (to == from) SendTableNotify(TCN_CLICK, to);
}

void CTableCtl::OnMouseMove(UINT, CPoint point)
{
    const int cell = ItemFromPoint(point);
    if (cell == m_hover) return;
    const int old = m_hover;
    // Set before repainting, because Notify compares against m_hover to choose which cell gets the
    // frame.
    m_hover = cell;
    if (m_flags & TCF_HOVER) {
        RepaintItem(old);
        RepaintItem(cell);
    }
}

}  // namespace shrgui
