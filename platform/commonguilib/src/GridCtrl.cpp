/*
 * Shows a grid of cells through a Qt table view. The control keeps the cells, sizes and modes; a
 * model reads them whenever the view paints, and the view's headers stand for the first fixed row
 * and column. Grid and model numbers therefore differ by one where a header exists, and the
 * methods convert between them. The user's input runs through the view and its headers, which
 * bracket it so that the control tells its parent of a moved selection once, after the event. In
 * virtual mode no cells are stored: a callback or the parent supplies them.
 */
#include <shrgui/GridCtrl.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QPalette>
#include <QPixmap>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <unordered_map>
#include <mfc/QtText.h>

namespace shrgui {

namespace {

using mfc::ToQ;
using mfc::FromQ;

// Centre wins over right and bottom. Left and top are what remains when no bit is set: DT_RIGHT
// with DT_VCENTER gives right and vertically centred, 0 gives left and top.
Qt::Alignment AlignmentOf(UINT format)
{
    Qt::Alignment a = (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    a |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    return a;
}

// The width in pixels of a column that SetColumnCount adds, until SetColumnWidth changes it.
constexpr int kDefaultColumnWidth = 80;
// Characters of texts no longer used that the grid keeps before it
// compacts its texts (when they are also half the block).
constexpr std::size_t kDeadTextSlack = 4096;

}  // namespace

// The cells as Qt sees them: the first fixed row and column are the view's
// headers, so model row r is grid row r + (fixed rows > 0).
class GridModel : public QAbstractTableModel {
public:
    explicit GridModel(CGridCtrl* grid, QObject* parent) : QAbstractTableModel(parent), m_grid(grid) {}

    // The grid drops itself when it goes; the widget and this model may
    // outlive it until Qt deletes them, and then show no cells.
    void DropGrid() { m_grid = nullptr; }

    // At most one fixed row becomes the header. With two fixed rows the second is model row 0,
    // lies among the cells and scrolls with them; flags() keeps it from being selected or edited.
    int HeaderRows() const { return m_grid && m_grid->m_fixedRows > 0 ? 1 : 0; }
    int HeaderCols() const { return m_grid && m_grid->m_fixedCols > 0 ? 1 : 0; }
    // A table's cells have no children, so a valid parent has no rows. After DropGrid the count is
    // 0 as well.
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !m_grid ? 0 : std::max(0, m_grid->m_rows - HeaderRows());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() || !m_grid ? 0 : std::max(0, m_grid->m_cols - HeaderCols());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        return CellData(index.row() + HeaderRows(), index.column() + HeaderCols(), role);
    }
    // Along the top the sections read grid row 0, down the side grid column 0, each skipping the
    // other header's line. With both present, section 0 of the top header is cell (0, 1).
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal) {
            if (!HeaderRows()) return {};
            return CellData(0, section + HeaderCols(), role);
        }
        if (!HeaderCols()) return {};
        return CellData(section + HeaderRows(), 0, role);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid() || !m_grid) return Qt::NoItemFlags;
        const int row = index.row() + HeaderRows();
        const int col = index.column() + HeaderCols();
        // Fixed rows and columns beyond the first are ordinary model cells, so they are held back
        // here: enabled, but neither selectable nor editable.
        if (row < m_grid->m_fixedRows || col < m_grid->m_fixedCols) return Qt::ItemIsEnabled;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (m_grid->m_editable) f |= Qt::ItemIsEditable;
        return f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole || !m_grid) return false;
        // OnEndEditCell stores the text, asks the parent, puts the old text back on a refusal and
        // redraws. The answer is therefore true even when the parent refused the text.
        m_grid->OnEndEditCell(index.row() + HeaderRows(), index.column() + HeaderCols(), FromQ(value.toString()));
        return true;
    }

    void Reset()
    {
        // A reset makes the view forget its selection and current cell. Callers apply the modes
        // and sizes again afterwards.
        beginResetModel();
        endResetModel();
    }
    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveColumns;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveColumns;
    using QAbstractTableModel::endRemoveRows;

private:
    QVariant CellData(int row, int col, int role) const
    {
        // Each role asks GetItem for just the fields it needs, because in virtual mode every such
        // request is a call to the callback or a message to the parent.
        if (!m_grid) return {};
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return ToQ(m_grid->GetItem(row, col, GVIF_TEXT).strText);
        case Qt::TextAlignmentRole: return QVariant(AlignmentOf(m_grid->GetItem(row, col, GVIF_FORMAT).nFormat));
        case Qt::FontRole: {
            const int weight = m_grid->GetItem(row, col, GVIF_FONT).fontWeight;
            // No weight leaves the view's own font. Otherwise 600 and above is bold: 700 shows
            // bold, 400 plain.
            if (weight <= 0) return {};
            QFont font;
            font.setBold(weight >= 600);
            return font;
        }
        case Qt::ForegroundRole: {
            const GV_ITEM item = m_grid->GetItem(row, col, GVIF_FGCLR | GVIF_STATE);
            // A colour of the cell's own wins over the highlight. The state tested here is the one
            // stored with the cell or supplied for it, not the view's selection, which Qt paints
            // itself.
            if (item.crFgClr != CLR_DEFAULT) return mfcwnd::ToQColor(item.crFgClr);
            if (item.nState & GVIS_SELECTED) return QApplication::palette().color(QPalette::HighlightedText);
            return {};
        }
        case Qt::BackgroundRole: {
            const GV_ITEM item = m_grid->GetItem(row, col, GVIF_BKCLR | GVIF_STATE);
            if (item.crBkClr != CLR_DEFAULT) return mfcwnd::ToQColor(item.crBkClr);
            // Tested after the cell's own colour and before the state, so a fixed cell without a
            // colour looks like a button face even when marked selected.
            if (row < m_grid->m_fixedRows || col < m_grid->m_fixedCols)
                return mfcwnd::ToQColor(GetSysColor(COLOR_BTNFACE));
            if (item.nState & GVIS_SELECTED) return QApplication::palette().color(QPalette::Highlight);
            return {};
        }
        case Qt::DecorationRole: {
            const CImageList* images = m_grid->m_imageList;
            if (!images) return {};
            const QImage image = images->GetImage(m_grid->GetItem(row, col, GVIF_IMAGE).iImage);
            return image.isNull() ? QVariant() : QVariant(QPixmap::fromImage(image));
        }
        default: return {};
        }
    }

    CGridCtrl* m_grid;
};

// Remembers the open editor so that the grid can end an edit itself.
// Enter in the editor ends the edit at once and goes no further: passed on,
// it would reach the dialog's default button before the typed text is in.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The pointer turns null by itself when Qt deletes the editor. It is mutable because Qt
        // declares createEditor const.
        m_editor = editor;
        return editor;
    }
    mutable QPointer<QWidget> m_editor;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The text is committed while the editor is still open; closing first would give
                // the editor up with the text unread.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }
};

class GridView;

// The widget of each grid, so that a grid whose window was already taken
// from it (its frame destroyed first) can still drop itself from the model.
static std::unordered_map<const CGridCtrl*, QPointer<GridView>>& GridViews()
{
    // Entries are made in CreateWidget and erased in the grid's destructor. A view that Qt has
    // deleted meanwhile reads as null there, so the entry can outlast the widget.
    static std::unordered_map<const CGridCtrl*, QPointer<GridView>> views;
    return views;
}

class GridView : public QTableView {
public:
    explicit GridView(QWidget* parent) : QTableView(parent) {}
    CGridCtrl* m_grid = nullptr;
    GridDelegate* m_delegate = nullptr;

    void Sync()
    {
        // Qt puts off its layout after changes of rows, columns or sizes. Code that reads row
        // positions or scroll ranges calls this first, or it may get the values from before the
        // change.
        executeDelayedItemsLayout();
        updateGeometries();
    }
    // Opens the editor as a double click would; false when it did not open.
    bool Open(const QModelIndex& index) { return edit(index, AllEditTriggers, nullptr); }
    // Both tests are needed: Qt deletes a closed editor later, so for a while the pointer is still
    // set although the edit is over.
    bool Editing() const { return state() == QAbstractItemView::EditingState && m_delegate->m_editor; }
    // A Shift click after the program selected rows extends from the row
    // the program put the focus on, not from the row the user last
    // clicked: Qt takes the start of a Shift range from the last press, so
    // the grid presses that row first.
    void PressAnchorFirst(const QMouseEvent& event)
    {
        if (!m_grid) return;
        const int anchorRow = m_grid->m_anchorRow;
        // Used up by the next press of whatever kind: from then on Qt has a press of its own to
        // start a range from.
        m_grid->m_anchorRow = -1;
        const Qt::KeyboardModifiers keys = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
        // Only Shift without Ctrl extends from the anchor; other presses go to Qt as they are.
        if (anchorRow < 0 || keys != Qt::ShiftModifier || event.button() != Qt::LeftButton) return;
        const int hr = m_grid->m_fixedRows > 0 ? 1 : 0;
        const QModelIndex anchor = model()->index(anchorRow - hr, std::max(0, currentIndex().column()));
        if (!anchor.isValid()) return;
        const QPoint at = visualRect(anchor).center();
        // Made without modifiers, so that it starts a new range at the anchor row; the real Shift
        // press then extends it. After SelectRows put the focus on row 5, a Shift click on row 8
        // selects 5 to 8. It goes straight to the base class, since the override would come back
        // here.
        QMouseEvent press(QEvent::MouseButtonPress, at, viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QTableView::mousePressEvent(&press);
    }
    template <class Handle>
    void AsUserInput(Handle handle)
    {
        // The handler can run the parent's code, which may delete this view or the grid.
        // Afterwards `alive` must be tested before any member is read, and the grid is used only
        // if the view still points to it, as its destructor clears m_grid.
        QPointer<GridView> alive(this);
        CGridCtrl* grid = m_grid;
        if (grid) grid->BeginUserInput();
        handle();
        // the parent may have let the grid go meanwhile
        if (grid && alive && m_grid == grid) grid->EndUserInput();
    }
    void Finish(bool keep)
    {
        QWidget* editor = m_delegate->m_editor;
        if (!editor) return;
        // Without this commit, closing drops the typed text. The delegate's pointer is cleared at
        // once because Qt deletes the editor later.
        if (keep) commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        m_delegate->m_editor = nullptr;
    }

protected:
    // Qt moves the focus cell of a click or key before it selects; the
    // grid tells its parent once the event has done both.
    void mousePressEvent(QMouseEvent* event) override
    {
        // Both presses share one bracket, so the parent hears of the final selection and not of
        // the step over the anchor row.
        AsUserInput([&] {
            PressAnchorFirst(*event);
            QTableView::mousePressEvent(event);
        });
    }
    void mouseMoveEvent(QMouseEvent* event) override { AsUserInput([&] { QTableView::mouseMoveEvent(event); }); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        AsUserInput([&] { QTableView::mouseReleaseEvent(event); });
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        AsUserInput([&] { QTableView::mouseDoubleClickEvent(event); });
    }
    void keyPressEvent(QKeyEvent* event) override { AsUserInput([&] { QTableView::keyPressEvent(event); }); }

    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override
    {
        // Qt calls this for triggers that open nothing too. The parent is asked only when an
        // editor would really open: the trigger is enabled or comes from Open, no edit is running
        // and the cell is editable.
        const bool opens = trigger == AllEditTriggers || (editTriggers() & trigger);
        if (!m_grid || !opens || state() == EditingState || !(model()->flags(index) & Qt::ItemIsEditable))
            return QTableView::edit(index, trigger, event);
        auto* model = static_cast<GridModel*>(this->model());
        const int row = index.row() + model->HeaderRows();
        const int col = index.column() + model->HeaderCols();
        // A negative answer from the parent keeps the editor closed; 0, also the answer without a
        // window, lets it open.
        if (m_grid->SendMessageToParent(row, col, GVN_BEGINLABELEDIT) < 0) return false;
        return QTableView::edit(index, trigger, event);
    }
};

// A header whose presses and drags select rows or columns of the cells, as
// the user's input of its grid.
class GridHeader : public QHeaderView {
public:
    GridHeader(Qt::Orientation orientation, GridView* view) : QHeaderView(orientation, view), m_view(view)
    {
        // A header made by hand does not react to clicks by itself. These are starting values:
        // ApplyBehaviour sets clicking from the selection modes, and CreateWidget turns the
        // highlighting off.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_view->AsUserInput([&] { QHeaderView::mousePressEvent(event); });
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        m_view->AsUserInput([&] { QHeaderView::mouseMoveEvent(event); });
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_view->AsUserInput([&] { QHeaderView::mouseReleaseEvent(event); });
    }

private:
    // The view is this header's Qt parent and so lives at least as long as the header.
    GridView* m_view;
};

IMPLEMENT_DYNCREATE(CGridCtrl, CWnd)

CGridCtrl::CGridCtrl(int rows, int columns, int fixedRows, int fixedColumns)
{
    // The plain counts go before the fixed ones, because a fixed count above the plain one raises
    // it: 3 rows with 5 fixed ones end as 5 rows.
    SetColumnCount(columns);
    SetRowCount(rows);
    SetFixedRowCount(fixedRows);
    SetFixedColumnCount(fixedColumns);
}

CGridCtrl::~CGridCtrl()
{
    // the model must not call back into a grid that is going
    auto found = GridViews().find(this);
    if (found != GridViews().end()) {
        if (GridView* view = found->second) {
            view->m_grid = nullptr;
            if (auto* model = dynamic_cast<GridModel*>(view->model())) model->DropGrid();
        }
        GridViews().erase(found);
    }
    // Last, so that whatever the view asks while it is torn down meets a model without a grid, and
    // its signals find m_grid null.
    DestroyWindow();
}

// Null without a window; the other methods then work on the stored data alone. The cast checks for
// a GridView, which is what the static casts elsewhere rely on.
QTableView* CGridCtrl::GetTableView() const { return dynamic_cast<GridView*>(GetWidget()); }

BOOL CGridCtrl::Create(const RECT& rect, CWnd* parent, UINT id, DWORD style)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

QWidget* CGridCtrl::CreateWidget(QWidget* parent, DWORD style, DWORD)
{
    auto* view = new mfcwnd::Bridge<GridView>(this, parent);
    view->m_grid = this;
    // The destructor finds the view through this entry even when the window has already been taken
    // from the grid. A window created again replaces the entry.
    GridViews()[this] = view;
    auto* model = new GridModel(this, view);
    view->m_delegate = new GridDelegate(view);
    view->setItemDelegate(view->m_delegate);
    view->setHorizontalHeader(new GridHeader(Qt::Horizontal, view));
    view->setVerticalHeader(new GridHeader(Qt::Vertical, view));
    view->setModel(model);
    view->setFrameShape((style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    // Per-pixel scrolling makes scroll positions pixels. GetScrollInfo depends on it when it adds
    // the viewport's size to the bar's maximum.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without the style the bar stays hidden, but the cells can still be scrolled through
    // SetScrollPos32 or EnsureVisible.
    view->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    view->setWordWrap(false);
    // Qt's own minimum depends on the style and could widen small rows and columns beyond the size
    // set for them.
    view->verticalHeader()->setMinimumSectionSize(1);
    view->horizontalHeader()->setMinimumSectionSize(1);
    view->horizontalHeader()->setHighlightSections(false);
    view->verticalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setStretchLastSection(false);

    // The selection model exists only since setModel, so these connections must come after it.
    // They are bound to the view's life, not the grid's, hence the test of m_grid in each handler
    // before the grid is touched. A cleared current cell is not reported.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentChanged, view,
                     [this, view](const QModelIndex& current, const QModelIndex&) {
                         if (view->m_grid == this && current.isValid()) OnSelectionMoved(true);
                     });
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                     [this, view](const QItemSelection&, const QItemSelection&) {
                         if (view->m_grid == this) OnSelectionMoved(false);
                     });
    QObject::connect(view, &QAbstractItemView::clicked, view, [this, view, model](const QModelIndex& index) {
        if (view->m_grid == this)
            SendMessageToParent(index.row() + model->HeaderRows(), index.column() + model->HeaderCols(), NM_CLICK);
    });
    QObject::connect(view, &QAbstractItemView::doubleClicked, view, [this, view, model](const QModelIndex& index) {
        if (view->m_grid == this)
            SendMessageToParent(index.row() + model->HeaderRows(), index.column() + model->HeaderCols(), NM_DBLCLK);
    });
    // Qt sends this signal only while the header's sections are clickable, so GVN_COLUMNCLICK
    // comes only with SetFixedRowSelection on. Row 0 is the header's grid row.
    QObject::connect(view->horizontalHeader(), &QHeaderView::sectionClicked, view, [this, view, model](int section) {
        if (view->m_grid == this) SendMessageToParent(0, section + model->HeaderCols(), GVN_COLUMNCLICK);
    });
    return view;
}

void CGridCtrl::PreSubclassWindow()
{
    // Counts, sizes and modes may have been set before there was a window, when they reached only
    // the members. Here the new view takes them all over.
    CWnd::PreSubclassWindow();
    if (auto* view = static_cast<GridView*>(GetTableView())) static_cast<GridModel*>(view->model())->Reset();
    ApplyBehaviour();
    ApplySizes();
}

// --- size

BOOL CGridCtrl::SetRowCount(int rows)
{
    if (rows < 0) return FALSE;
    if (rows == m_rows) return TRUE;
    auto* view = static_cast<GridView*>(GetTableView());
    auto* model = view ? static_cast<GridModel*>(view->model()) : nullptr;
    // Taken before the change: fewer rows can also lower the fixed count, and the model's rows
    // must be counted with the header as it was.
    const int hr = m_fixedRows > 0 ? 1 : 0;
    const int before = std::max(0, m_rows - hr);
    const int after = std::max(0, rows - hr);
    // The begin call must come before m_rows changes and the end call after it, because the
    // model's rowCount reads m_rows. With one fixed row, going from 5 to 8 rows takes the model
    // from 4 to 7, so rows 4 to 6 are inserted.
    if (model && after > before) model->beginInsertRows({}, before, after - 1);
    if (model && after < before) model->beginRemoveRows({}, after, before - 1);
    if (!m_virtual) ResizeCells(rows, m_cols);
    m_rows = rows;
    m_fixedRows = std::min(m_fixedRows, rows);
    // Heights of removed rows are forgotten; rows added later start with the default height.
    m_rowHeights.erase(m_rowHeights.lower_bound(rows), m_rowHeights.end());
    if (model && after > before) model->endInsertRows();
    if (model && after < before) model->endRemoveRows();
    // Going to 0 rows also takes the fixed rows and with them the header, so every model row would
    // stand for another grid row.
    if (model && hr != (m_fixedRows > 0 ? 1 : 0)) Rebuild();
    return TRUE;
}

BOOL CGridCtrl::SetColumnCount(int columns)
{
    if (columns < 0) return FALSE;
    if (columns == m_cols) return TRUE;
    auto* view = static_cast<GridView*>(GetTableView());
    auto* model = view ? static_cast<GridModel*>(view->model()) : nullptr;
    const int hc = m_fixedCols > 0 ? 1 : 0;
    const int before = std::max(0, m_cols - hc);
    const int after = std::max(0, columns - hc);
    if (model && after > before) model->beginInsertColumns({}, before, after - 1);
    if (model && after < before) model->beginRemoveColumns({}, after, before - 1);
    // Must run before m_cols changes: ResizeCells uses the old column count to find the cells in
    // their old places.
    if (!m_virtual) ResizeCells(m_rows, columns);
    m_cols = columns;
    m_colWidths.resize(static_cast<std::size_t>(columns), kDefaultColumnWidth);
    m_fixedCols = std::min(m_fixedCols, columns);
    if (model && after > before) model->endInsertColumns();
    if (model && after < before) model->endRemoveColumns();
    if (model) {
        // New columns have a width in m_colWidths that the view does not know yet. Rebuild applies
        // the sizes itself.
        if (hc != (m_fixedCols > 0 ? 1 : 0)) Rebuild();
        else ApplySizes();
    }
    return TRUE;
}

BOOL CGridCtrl::SetFixedRowCount(int rows)
{
    if (rows < 0) return FALSE;
    // A fixed count above the row count enlarges the grid rather than failing.
    if (rows > m_rows) SetRowCount(rows);
    m_fixedRows = rows;
    Rebuild();
    return TRUE;
}

BOOL CGridCtrl::SetFixedColumnCount(int columns)
{
    if (columns < 0) return FALSE;
    if (columns > m_cols) SetColumnCount(columns);
    m_fixedCols = columns;
    Rebuild();
    return TRUE;
}

void CGridCtrl::Rebuild()
{
    auto* view = static_cast<GridView*>(GetTableView());
    if (!view) return;
    // When a header comes or goes, model section n stands for another grid row or column. The
    // model is therefore reset as a whole and the sizes are laid on the sections again. Selection
    // and focus are lost by this.
    static_cast<GridModel*>(view->model())->Reset();
    ApplyBehaviour();
    ApplySizes();
}

BOOL CGridCtrl::SetRowHeight(int row, int height)
{
    if (row < 0 || row >= m_rows || height < 0) return FALSE;
    m_rowHeights[row] = height;
    ApplySizes();
    return TRUE;
}

int CGridCtrl::GetRowHeight(int row) const
{
    // -1 marks a row that does not exist, since 0 is a height SetRowHeight accepts. Only rows with
    // a height of their own are in the map.
    if (row < 0 || row >= m_rows) return -1;
    const auto it = m_rowHeights.find(row);
    return it != m_rowHeights.end() ? it->second : m_defHeight;
}

BOOL CGridCtrl::SetColumnWidth(int column, int width)
{
    if (column < 0 || column >= m_cols || width < 0) return FALSE;
    m_colWidths[static_cast<std::size_t>(column)] = width;
    ApplySizes();
    return TRUE;
}

int CGridCtrl::GetColumnWidth(int column) const
{
    if (column < 0 || column >= m_cols) return -1;
    // the user may have dragged a divider
    if (QTableView* view = GetTableView()) {
        // With a window, the view's width counts. Column 0 is then the vertical header if columns
        // are fixed, and column 3 is the view's column 2.
        const int hc = m_fixedCols > 0 ? 1 : 0;
        if (column < hc) return view->verticalHeader()->width();
        return view->columnWidth(column - hc);
    }
    return m_colWidths[static_cast<std::size_t>(column)];
}

void CGridCtrl::SetDefCellHeight(int height)
{
    if (height <= 0) return;
    m_defHeight = height;
    ApplySizes();
}

void CGridCtrl::ApplySizes()
{
    QTableView* view = GetTableView();
    if (!view) return;
    const int hr = m_fixedRows > 0 ? 1 : 0;
    const int hc = m_fixedCols > 0 ? 1 : 0;
    // The default goes first, so that the heights set for single rows below stand over it.
    view->verticalHeader()->setDefaultSectionSize(m_defHeight);
    view->horizontalHeader()->setVisible(hr > 0);
    view->verticalHeader()->setVisible(hc > 0);
    // Grid row 0 is the horizontal header here, so its height becomes the header's, as the width
    // of column 0 becomes the vertical header's. The loops below start after them.
    if (hr) view->horizontalHeader()->setFixedHeight(GetRowHeight(0));
    if (hc) view->verticalHeader()->setFixedWidth(m_colWidths[0]);
    for (int c = hc; c < m_cols; ++c) view->setColumnWidth(c - hc, m_colWidths[static_cast<std::size_t>(c)]);
    for (const auto& [row, height] : m_rowHeights)
        if (row >= hr) view->setRowHeight(row - hr, height);
}

// --- cells

CGridCtrl::Cell* CGridCtrl::CellAt(int row, int column)
{
    // Cells lie row by row: with 4 columns, cell (2, 3) is at 2 * 4 + 3 = 11. In virtual mode
    // there are none, so the setters built on this answer FALSE. The pointer holds only until the
    // cells are next resized.
    if (m_virtual || !IsValid(row, column)) return nullptr;
    return &m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) + static_cast<std::size_t>(column)];
}

void CGridCtrl::ResizeCells(int rows, int columns)
{
    const auto newRows = static_cast<std::size_t>(rows);
    const auto newCols = static_cast<std::size_t>(columns);
    const auto oldCols = static_cast<std::size_t>(m_cols);
    // With the same number of columns each cell keeps its index, and only the end of the vector
    // moves.
    if (newCols == oldCols) {
        // Texts of the rows cut off stay in the block as dead characters. When rows are added the
        // loop does not run.
        for (std::size_t i = newRows * newCols; i < m_cells.size(); ++i) m_deadText += m_cells[i].textLength;
        // the vector keeps its room for the next rows
        m_cells.resize(newRows * newCols);
    } else {
        // Another column count moves the cells: from 3 columns to 2, cell (1, 0) goes from index 3
        // to 2. Cells outside the new size are dropped and their texts counted as dead.
        std::vector<Cell> cells(newRows * newCols);
        // A grid that had no columns had no cells either; the test avoids a division by zero.
        const std::size_t oldRows = oldCols ? m_cells.size() / oldCols : 0;
        for (std::size_t r = 0; r < oldRows; ++r)
            for (std::size_t c = 0; c < oldCols; ++c) {
                const Cell& cell = m_cells[r * oldCols + c];
                if (r < newRows && c < newCols) cells[r * newCols + c] = cell;
                else m_deadText += cell.textLength;
            }
        m_cells = std::move(cells);
    }
    CompactTexts();
}

void CGridCtrl::CompactTexts(bool always)
{
    // Both limits must be reached: of 10000 characters, 4500 dead ones stay, 5000 are cleared out.
    // This keeps small grids from copying their texts again and again. `always` skips the limits
    // when room is needed.
    if (!always && (m_deadText < kDeadTextSlack || m_deadText < m_texts.size() / 2)) return;
    std::u16string kept;
    kept.reserve(m_texts.size() - m_deadText);
    for (Cell& cell : m_cells) {
        // Read before textAt changes, as the old offset still points into the old block. m_texts
        // itself must stay untouched until the last cell has been copied.
        const std::u16string_view text = TextOf(cell);
        cell.textAt = static_cast<std::uint32_t>(kept.size());
        kept.append(text);
    }
    // the block keeps its room for the next texts
    m_texts.assign(kept);
    m_deadText = 0;
}

const CGridCtrl::Cell* CGridCtrl::CellAt(int row, int column) const
{
    // The other overload only looks the cell up, so const is cast away just to share its index
    // arithmetic.
    return const_cast<CGridCtrl*>(this)->CellAt(row, column);
}

BOOL CGridCtrl::SetItemText(int row, int column, std::u16string_view text)
{
    if (!IsValid(row, column)) return FALSE;
    // In virtual mode the text belongs to whoever supplies the cells: nothing is stored, yet the
    // call counts as done.
    if (m_virtual) return TRUE;
    Cell* cell = &m_cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_cols) + static_cast<std::size_t>(column)];
    // A text that fits goes over the old one: "Sum" in place of "Total" keeps the offset and
    // leaves 2 characters dead. Clearing a cell takes this way too and never moves the block.
    if (text.size() <= cell->textLength) {
        // in place; what it no longer uses is dead
        std::copy(text.begin(), text.end(), m_texts.begin() + cell->textAt);
        m_deadText += cell->textLength - text.size();
        cell->textLength = static_cast<std::uint32_t>(text.size());
        return TRUE;
    }
    // Offsets are 32 bits wide, so the block may not grow beyond that. Dead characters are cleared
    // out first; if that is not enough, the call fails and the cell keeps its old text.
    if (m_texts.size() + text.size() > UINT32_MAX) {
        CompactTexts(true);
        if (m_texts.size() + text.size() > UINT32_MAX) return FALSE;
    }
    // A longer text goes to the end of the block, and the place of the old one is dead until the
    // next compaction.
    m_deadText += cell->textLength;
    cell->textAt = static_cast<std::uint32_t>(m_texts.size());
    cell->textLength = static_cast<std::uint32_t>(text.size());
    m_texts.append(text);
    if (m_deadText >= kDeadTextSlack) CompactTexts();
    return TRUE;
}

CString CGridCtrl::GetItemText(int row, int column) const { return GetItem(row, column, GVIF_TEXT).strText; }

GV_ITEM CGridCtrl::GetItem(int row, int column, UINT mask) const
{
    GV_ITEM item;
    item.row = row;
    item.col = column;
    item.mask = mask;
    // A cell outside the grid gives an item with just its row, column and mask filled in, the rest
    // at the defaults.
    if (!IsValid(row, column)) return item;
    if (!m_virtual) {
        const Cell& cell = *CellAt(row, column);
        // Only the text is worth leaving out, as it has to be copied; the plain fields are filled
        // in whatever the mask says.
        if (mask & GVIF_TEXT) item.strText = CString(TextOf(cell));
        item.nFormat = cell.format;
        item.fontWeight = cell.fontWeight;
        item.crFgClr = cell.fg;
        item.crBkClr = cell.bk;
        item.lParam = cell.data;
        item.iImage = cell.image;
        item.nState = cell.state;
        return item;
    }
    // Virtual cells are asked for at each call. A callback goes before the parent and works even
    // without a window; with neither, the item returns with its defaults. The receiver fills in
    // info.item, guided by the row, column and mask in it.
    GV_DISPINFO info{};
    info.hdr.hwndFrom = m_hWnd;
    info.hdr.idFrom = static_cast<UINT_PTR>(m_hWnd ? GetDlgCtrlID() : 0);
    info.hdr.code = GVN_GETDISPINFO;
    info.item = item;
    if (m_callback)
        m_callback(&info, m_callbackContext);
    else if (CWnd* parent = m_hWnd ? GetParent() : nullptr)
        parent->SendMessage(WM_NOTIFY, info.hdr.idFrom, reinterpret_cast<LPARAM>(&info.hdr));
    return info.item;
}

BOOL CGridCtrl::SetItemFormat(int row, int column, UINT format)
{
    // Like the other cell setters this one stores the value and repaints nothing, so that many
    // cells can be filled at once. The caller asks for the redraw with RedrawCell or Refresh.
    // FALSE means no such cell, or virtual mode.
    Cell* cell = CellAt(row, column);
    if (!cell) return FALSE;
    cell->format = format;
    return TRUE;
}

UINT CGridCtrl::GetItemFormat(int row, int column) const { return GetItem(row, column, GVIF_FORMAT).nFormat; }

BOOL CGridCtrl::SetItemImage(int row, int column, int image)
{
    Cell* cell = CellAt(row, column);
    if (!cell) return FALSE;
    cell->image = image;
    return TRUE;
}

int CGridCtrl::GetItemImage(int row, int column) const { return GetItem(row, column, GVIF_IMAGE).iImage; }

BOOL CGridCtrl::SetItemState(int row, int column, UINT state)
{
    Cell* cell = CellAt(row, column);
    if (!cell) return FALSE;
    // Stored with the cell only: GVIS_SELECTED set here colours the cell but does not add it to
    // the view's selection.
    cell->state = state;
    return TRUE;
}

UINT CGridCtrl::GetItemState(int row, int column) const
{
    // Joins the stored state with the view's selection, so GVIS_SELECTED can come from either of
    // them.
    UINT state = GetItem(row, column, GVIF_STATE).nState;
    if (IsCellSelected(row, column)) state |= GVIS_SELECTED;
    return state;
}

void CGridCtrl::SetImageList(CImageList* list)
{
    // Kept as a pointer and read whenever cells are painted, so the list must stay alive as long
    // as it is set here. Null takes the images away.
    m_imageList = list;
    Refresh();
}

BOOL CGridCtrl::SetItemFontWeight(int row, int column, int weight)
{
    Cell* cell = CellAt(row, column);
    if (!cell) return FALSE;
    cell->fontWeight = weight;
    return TRUE;
}

int CGridCtrl::GetItemFontWeight(int row, int column) const { return GetItem(row, column, GVIF_FONT).fontWeight; }

BOOL CGridCtrl::SetItemFgColour(int row, int column, COLORREF colour)
{
    Cell* cell = CellAt(row, column);
    if (!cell) return FALSE;
    cell->fg = colour;
    return TRUE;
}

BOOL CGridCtrl::SetItemBkColour(int row, int column, COLORREF colour)
{
    Cell* cell = CellAt(row, column);
    if (!cell) return FALSE;
    cell->bk = colour;
    return TRUE;
}

BOOL CGridCtrl::SetItemData(int row, int column, LPARAM data)
{
    Cell* cell = CellAt(row, column);
    if (!cell) return FALSE;
    cell->data = data;
    return TRUE;
}

LPARAM CGridCtrl::GetItemData(int row, int column) const { return GetItem(row, column, GVIF_PARAM).lParam; }

BOOL CGridCtrl::DeleteNonFixedRows() { return SetRowCount(m_fixedRows); }

// --- virtual mode

void CGridCtrl::SetVirtualMode(BOOL virtualMode)
{
    // Switching in either direction drops the stored cells and texts, while the row and column
    // counts stay. On the way back blank cells must be made here, because SetRowCount and
    // SetColumnCount allocate none in virtual mode.
    m_virtual = virtualMode != FALSE;
    m_cells.clear();
    m_texts.clear();
    m_deadText = 0;
    if (!m_virtual) m_cells.assign(static_cast<std::size_t>(m_rows) * static_cast<std::size_t>(m_cols), Cell{});
    Refresh();
}

void CGridCtrl::SetCallbackFunc(GRIDCALLBACK callback, LPARAM context)
{
    // The context is handed back to the callback unchanged. Nothing is repainted here; the new
    // source shows with the next paint.
    m_callback = callback;
    m_callbackContext = context;
}

// --- behaviour

void CGridCtrl::SetListMode(BOOL listMode)
{
    m_listMode = listMode != FALSE;
    ApplyBehaviour();
}

void CGridCtrl::SetSingleRowSelection(BOOL single)
{
    m_singleRow = single != FALSE;
    ApplyBehaviour();
}

void CGridCtrl::SetFixedRowSelection(BOOL on)
{
    m_fixedRowSel = on != FALSE;
    ApplyBehaviour();
}

void CGridCtrl::SetFixedColumnSelection(BOOL on)
{
    m_fixedColSel = on != FALSE;
    ApplyBehaviour();
}

void CGridCtrl::SetRowResize(BOOL on)
{
    m_rowResize = on != FALSE;
    ApplyBehaviour();
}

void CGridCtrl::SetColumnResize(BOOL on)
{
    m_colResize = on != FALSE;
    ApplyBehaviour();
}

void CGridCtrl::ApplyBehaviour()
{
    QTableView* view = GetTableView();
    // Without a window the modes wait in their members until PreSubclassWindow calls this.
    if (!view) return;
    view->setSelectionBehavior(m_listMode ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    view->setSelectionMode(m_singleRow ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    // The horizontal header is the fixed row, so the fixed-row mode governs clicks on it, and the
    // fixed-column mode those on the vertical header.
    view->horizontalHeader()->setSectionsClickable(m_fixedRowSel);
    view->verticalHeader()->setSectionsClickable(m_fixedColSel);
    view->verticalHeader()->setSectionResizeMode(m_rowResize ? QHeaderView::Interactive : QHeaderView::Fixed);
    view->horizontalHeader()->setSectionResizeMode(m_colResize ? QHeaderView::Interactive : QHeaderView::Fixed);
}

// --- focus and selection

CCellID CGridCtrl::GetFocusCell() const
{
    QTableView* view = GetTableView();
    if (!view) return {};
    const QModelIndex current = view->currentIndex();
    if (!current.isValid()) return {};
    return {current.row() + (m_fixedRows > 0 ? 1 : 0), current.column() + (m_fixedCols > 0 ? 1 : 0)};
}

void CGridCtrl::SetFocusCell(int row, int column)
{
    QTableView* view = GetTableView();
    if (!view) return;
    const int hr = m_fixedRows > 0 ? 1 : 0;
    const int hc = m_fixedCols > 0 ? 1 : 0;
    // A cell that does not exist or lies in a header takes the focus away. The parent is not told,
    // because the handler in CreateWidget passes over an invalid current cell.
    if (!IsValid(row, column) || row < hr || column < hc) {
        view->selectionModel()->clearCurrentIndex();
        return;
    }
    const QModelIndex index = view->model()->index(row - hr, column - hc);
    // In list mode the focus takes the selection along to its whole row; otherwise the selected
    // cells stay as they are. A focus that really moves is reported through OnSelectionMoved.
    view->selectionModel()->setCurrentIndex(
        index, m_listMode ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate);
}

BOOL CGridCtrl::IsCellSelected(int row, int column) const
{
    QTableView* view = GetTableView();
    const int hr = m_fixedRows > 0 ? 1 : 0;
    const int hc = m_fixedCols > 0 ? 1 : 0;
    if (!view || !IsValid(row, column) || row < hr || column < hc) return FALSE;
    return view->selectionModel()->isSelected(view->model()->index(row - hr, column - hc));
}

std::vector<int> CGridCtrl::GetSelectedRows() const
{
    std::vector<int> rows;
    QTableView* view = GetTableView();
    if (!view) return rows;
    const int hr = m_fixedRows > 0 ? 1 : 0;
    // The view lists one index per selected cell, so a row with four selected columns comes four
    // times; sorting and removing duplicates leaves it once. One selected cell is enough for a row
    // to count.
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) rows.push_back(index.row() + hr);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void CGridCtrl::SetSelectedRange(int minRow, int minCol, int maxRow, int maxCol)
{
    QTableView* view = GetTableView();
    if (!view) return;
    const int hr = m_fixedRows > 0 ? 1 : 0;
    const int hc = m_fixedCols > 0 ? 1 : 0;
    // The range is cut down to the cells that are not fixed: with 10 rows, one of them fixed, rows
    // 0 to 20 become 1 to 9. If nothing remains, the selection is cleared instead.
    minRow = std::max(minRow, m_fixedRows);
    minCol = std::max(minCol, m_fixedCols);
    maxRow = std::min(maxRow, m_rows - 1);
    maxCol = std::min(maxCol, m_cols - 1);
    if (minRow > maxRow || minCol > maxCol) {
        ClearSelection();
        return;
    }
    const QItemSelection selection(view->model()->index(minRow - hr, minCol - hc),
                                   view->model()->index(maxRow - hr, maxCol - hc));
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void CGridCtrl::SelectRows(const std::vector<int>& rows, int focusRow)
{
    QTableView* view = GetTableView();
    if (!view) return;
    const int hr = m_fixedRows > 0 ? 1 : 0;
    const int hc = m_fixedCols > 0 ? 1 : 0;
    const int lastCol = m_cols - 1 - hc;
    std::vector<int> sorted;
    // Fixed rows and rows outside the grid are passed over. If none remain, the empty selection
    // below clears the old one.
    for (int row : rows)
        if (row >= m_fixedRows && row < m_rows) sorted.push_back(row - hr);
    std::sort(sorted.begin(), sorted.end());
    // runs of rows as one range each: a selection of many rows stays small
    QItemSelection selection;
    QAbstractItemModel* model = view->model();
    // Sorted rows 2, 3, 3, 4 and 8 give the ranges 2 to 4 and 8; the `<=` takes in duplicates as
    // well as neighbours. A grid with only fixed columns has nothing to select.
    for (std::size_t i = 0; i < sorted.size() && lastCol >= 0;) {
        std::size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] <= sorted[j] + 1) ++j;
        selection.select(model->index(sorted[i], 0), model->index(sorted[j], lastCol));
        i = j + 1;
    }
    // While this is above 0, OnSelectionMoved returns at once, so the parent does not hear of a
    // selection its own code made. It must be lowered again on every way out.
    ++m_quiet;
    view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (focusRow >= m_fixedRows && focusRow < m_rows && lastCol >= 0) {
        const QModelIndex current = view->currentIndex();
        // The focus stays in its column. Without one it goes to the first column that is not
        // fixed, and NoUpdate keeps the rows just selected.
        const int column = current.isValid() ? current.column() : std::max(0, m_fixedCols - hc);
        view->selectionModel()->setCurrentIndex(model->index(focusRow - hr, column), QItemSelectionModel::NoUpdate);
    }
    // a Shift click goes on from the focus row
    const QModelIndex focus = view->currentIndex();
    // PressAnchorFirst reads this at the next mouse press; -1 leaves the start of a Shift range to
    // Qt.
    m_anchorRow = focus.isValid() ? focus.row() + hr : -1;
    --m_quiet;
}

void CGridCtrl::ClearSelection()
{
    if (QTableView* view = GetTableView()) view->selectionModel()->clearSelection();
}

BOOL CGridCtrl::EditCell(int row, int column)
{
    auto* view = static_cast<GridView*>(GetTableView());
    const int hr = m_fixedRows > 0 ? 1 : 0;
    const int hc = m_fixedCols > 0 ? 1 : 0;
    if (!view || !IsValid(row, column) || row < hr || column < hc) return FALSE;
    const QModelIndex index = view->model()->index(row - hr, column - hc);
    // Moving the focus can send GVN_SELCHANGED before the parent is asked with GVN_BEGINLABELEDIT.
    // The answer is TRUE only if an editor is really open afterwards, so a refusal by the parent
    // gives FALSE.
    view->setCurrentIndex(index);
    return view->Open(index) && view->Editing();
}

void CGridCtrl::EndEditing(BOOL keep)
{
    if (auto* view = static_cast<GridView*>(GetTableView())) view->Finish(keep != FALSE);
}

BOOL CGridCtrl::IsEditing() const
{
    auto* view = static_cast<GridView*>(GetTableView());
    return view && view->Editing();
}

QWidget* CGridCtrl::GetEditorWidget() const
{
    auto* view = static_cast<GridView*>(GetTableView());
    return view && view->Editing() ? view->m_delegate->m_editor.data() : nullptr;
}

void CGridCtrl::OnEndEditCell(int row, int column, const CString& text)
{
    const CString before = GetItemText(row, column);
    // An edit that changed nothing sends no message.
    if (before == text) return;
    // A stored cell gets its new text before the message, so that the parent can read it with
    // GetItemText while deciding. A negative answer brings the old text back.
    SetItemText(row, column, text);
    if (SendMessageToParent(row, column, GVN_ENDLABELEDIT) < 0) SetItemText(row, column, before);
    RedrawCell(row, column);
}

void CGridCtrl::OnSelectionMoved(bool focusMoved)
{
    if (m_quiet > 0) return;
    // During the user's input a change is only noted, because Qt moves the focus before it
    // selects. EndUserInput sends one message when both are done.
    if (m_userInput > 0) {
        m_userMoved = true;
        return;
    }
    // Outside the user's input only a moved focus is reported; rows merely selected or cleared by
    // the program are not.
    if (!focusMoved) return;
    const CCellID focus = GetFocusCell();
    SendMessageToParent(focus.row, focus.col, GVN_SELCHANGED);
}

void CGridCtrl::EndUserInput()
{
    // Brackets can nest, and only the end of the outermost one reports, and only if something
    // moved.
    if (--m_userInput > 0 || !m_userMoved) return;
    // Cleared before the message, as the parent may start further input while it handles it. The
    // counter is already 0, so what the parent selects in answer is treated as the program's
    // doing.
    m_userMoved = false;
    const CCellID focus = GetFocusCell();
    SendMessageToParent(focus.row, focus.col, GVN_SELCHANGED);
}

LRESULT CGridCtrl::SendMessageToParent(int row, int column, UINT code) const
{
    // Callers take a negative answer as a refusal, so 0 without a window lets edits go ahead.
    if (!m_hWnd) return 0;
    NM_GRIDVIEW nm{};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = code;
    nm.iRow = row;
    nm.iColumn = column;
    return AfxSendNotify(const_cast<CGridCtrl*>(this), &nm.hdr);
}

// --- view

CCellRange CGridCtrl::GetVisibleNonFixedCellRange(LPRECT rect, BOOL) const
{
    auto* view = static_cast<GridView*>(GetTableView());
    if (!view) return {};
    view->Sync();
    const int hr = m_fixedRows > 0 ? 1 : 0;
    const int hc = m_fixedCols > 0 ? 1 : 0;
    const QWidget* port = view->viewport();
    const int rowsInModel = view->model()->rowCount();
    const int colsInModel = view->model()->columnCount();
    // rowAt and columnAt give -1 where no cell lies. At the lower or right edge that means the
    // cells end before the viewport does, so the last row or column is taken.
    int top = view->rowAt(0), bottom = view->rowAt(port->height() - 1);
    int left = view->columnAt(0), right = view->columnAt(port->width() - 1);
    if (bottom < 0) bottom = rowsInModel - 1;
    if (right < 0) right = colsInModel - 1;
    // Fixed rows beyond the first are model rows, so the start is raised past them: with two fixed
    // rows, model row 0 is grid row 1 and becomes 2.
    CCellRange range(std::max(top + hr, m_fixedRows), std::max(left + hc, m_fixedCols), bottom + hr, right + hc);
    // No row at the top edge means there are none to show; the end then lies one before the start,
    // which makes the range empty.
    if (top < 0) range.maxRow = m_fixedRows - 1;
    if (left < 0) range.maxCol = m_fixedCols - 1;
    if (rect) {
        rect->left = 0;
        rect->top = 0;
        rect->right = port->width();
        rect->bottom = port->height();
    }
    return range;
}

BOOL CGridCtrl::GetCellRect(int row, int column, LPRECT rect) const
{
    QTableView* view = GetTableView();
    const int hr = m_fixedRows > 0 ? 1 : 0;
    const int hc = m_fixedCols > 0 ? 1 : 0;
    if (!view || !rect || !IsValid(row, column) || row < hr || column < hc) return FALSE;
    QRect r = view->visualRect(view->model()->index(row - hr, column - hc));
    // visualRect counts from the viewport, which lies beside the headers, and QRect's right and
    // bottom are inclusive. A cell 80 wide at the viewport's left edge, beside a header 30 wide,
    // gives left 30 and right 110.
    r.translate(view->viewport()->pos());
    *rect = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return TRUE;
}

CCellID CGridCtrl::GetCellFromPt(CPoint point) const
{
    QTableView* view = GetTableView();
    if (!view) return {};
    // The reverse of the shift in GetCellRect, from the control's coordinates to the viewport's. A
    // point on no cell gives a default CCellID.
    const QPoint inPort = QPoint(point.x, point.y) - view->viewport()->pos();
    const QModelIndex index = view->indexAt(inPort);
    if (!index.isValid()) return {};
    return {index.row() + (m_fixedRows > 0 ? 1 : 0), index.column() + (m_fixedCols > 0 ? 1 : 0)};
}

void CGridCtrl::EnsureVisible(int row, int column)
{
    QTableView* view = GetTableView();
    const int hr = m_fixedRows > 0 ? 1 : 0;
    const int hc = m_fixedCols > 0 ? 1 : 0;
    if (!view || !IsValid(row, column) || row < hr || column < hc) return;
    view->scrollTo(view->model()->index(row - hr, column - hc));
}

BOOL CGridCtrl::GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask) const
{
    auto* view = static_cast<GridView*>(GetTableView());
    if (!view || !info) return FALSE;
    view->Sync();
    const QScrollBar* sb = bar == SB_VERT ? view->verticalScrollBar() : view->horizontalScrollBar();
    const int page = bar == SB_VERT ? view->viewport()->height() : view->viewport()->width();
    info->fMask = mask;
    // Only the fields named in the mask are written. Qt's maximum is the last scroll position,
    // while nMax is the last pixel of the content: 1000 pixels in a page of 300 give a maximum of
    // 700 and nMax 999.
    if (mask & SIF_RANGE) {
        info->nMin = 0;
        info->nMax = sb->maximum() + page - 1;
    }
    if (mask & SIF_PAGE) info->nPage = static_cast<UINT>(std::max(0, page));
    if (mask & SIF_POS) info->nPos = sb->value();
    if (mask & SIF_TRACKPOS) info->nTrackPos = sb->sliderPosition();
    return TRUE;
}

BOOL CGridCtrl::SetScrollPos32(int bar, int pos, BOOL redraw)
{
    QTableView* view = GetTableView();
    if (!view) return FALSE;
    QScrollBar* sb = bar == SB_VERT ? view->verticalScrollBar() : view->horizontalScrollBar();
    // The position is in pixels. The scroll bar holds it within its range, and the cells move with
    // it.
    sb->setValue(pos);
    if (redraw) view->viewport()->update();
    return TRUE;
}

int CGridCtrl::GetScrollPos32(int bar) const
{
    QTableView* view = GetTableView();
    if (!view) return 0;
    return bar == SB_VERT ? view->verticalScrollBar()->value() : view->horizontalScrollBar()->value();
}

void CGridCtrl::ResetScrollBars()
{
    if (auto* view = static_cast<GridView*>(GetTableView())) view->Sync();
}

void CGridCtrl::RedrawCell(int row, int column)
{
    QTableView* view = GetTableView();
    const int hr = m_fixedRows > 0 ? 1 : 0;
    const int hc = m_fixedCols > 0 ? 1 : 0;
    if (!view || !IsValid(row, column)) return;
    // Header cells lie outside the viewport and have no rectangle there, so everything is
    // repainted.
    if (row < hr || column < hc) {
        Refresh();
        return;
    }
    view->viewport()->update(view->visualRect(view->model()->index(row - hr, column - hc)));
}

void CGridCtrl::RedrawRow(int)
{
    // Repaints the whole cell area whichever row is named, but not the headers.
    if (QTableView* view = GetTableView()) view->viewport()->update();
}

void CGridCtrl::Refresh()
{
    QTableView* view = GetTableView();
    if (!view) return;
    // The headers paint in viewports of their own and must be asked separately. update() only
    // schedules the painting, so several calls in a row end in one repaint.
    view->viewport()->update();
    view->horizontalHeader()->viewport()->update();
    view->verticalHeader()->viewport()->update();
}

}  // namespace shrgui
