/*
 * Draws a worksheet window as a grid and turns mouse and key input into calls on the engine, which
 * holds the cells, selections and active cell. The scroll bars hold the first visible row and
 * column, not pixels, and painting, hit testing and editor placement all measure onward from them.
 * The widget itself keeps only the open editor with its cell and the anchor, the fixed corner of a
 * selection being extended. An entry runs from BeginEdit to CommitEdit, which must come before
 * another cell is edited.
 */
#include "GridWidget.h"
#include "Internal.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <string>

namespace wks2 {

namespace {

// An inch has 1440 twips, and 1440 / 96 = 15.
constexpr int kTwipsPerPixel = 15;  // at 96 pixels per inch

// Letters have no zero digit, hence the - 1 at each step: 25 gives "Z"; 26 gives 'A', then 26 / 26
// - 1 = 0 gives another 'A', so "AA".
QString ColumnLetters(int column)
{
    QString s;
    for (int c = column;; c = c / 26 - 1) {
        s.prepend(QChar('A' + c % 26));
        if (c / 26 < 1) break;
    }
    return s;
}

}  // namespace

GridWidget::GridWidget(HWKS window, QWidget* parent) : QAbstractScrollArea(parent), m_window(window)
{
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(false);
    // The range ends at the last row, so that it too can be scrolled to the top; the columns work
    // the same way.
    verticalScrollBar()->setRange(0, WKS_MAX_ROWS - 1);
    horizontalScrollBar()->setRange(0, WKS_MAX_COLUMNS - 1);
    // A scrolled position lives only in the bar's value, so each change has to repaint the
    // viewport.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

void GridWidget::Refresh()
{
    viewport()->update();
}

// In whole pixels, rounded down: 1152 twips give 76. The minimum of 1 keeps a width of 0 from
// making UpdateScrollBars divide by zero.
int GridWidget::ColumnWidth(int column) const
{
    return std::max(1, wksGetColumnWidth(m_window, column) / kTwipsPerPixel);
}

// Row 0's height also serves as the height of the column header, so drawing and hit testing must
// both take it from here.
int GridWidget::RowHeight(int row) const
{
    return std::max(1, wksGetRowHeight(m_window, row) / kTwipsPerPixel);
}

// Adds widths from the first visible column on and stops once past the right edge, so a far column
// costs no long walk. A column scrolled off to the left gives kHeaderWidth.
int GridWidget::ColumnX(int column) const
{
    int x = kHeaderWidth;
    for (int c = horizontalScrollBar()->value(); c < column && x < viewport()->width(); ++c) x += ColumnWidth(c);
    return x;
}

int GridWidget::RowY(int row) const
{
    int y = RowHeight(0);
    for (int r = verticalScrollBar()->value(); r < row && y < viewport()->height(); ++r) y += RowHeight(r);
    return y;
}

// Walks from the first visible cell until one reaches past the point; a point on a border belongs
// to the next cell. Beyond the sheet's end the last row or column is given. Over the headers row
// and column are not set.
bool GridWidget::CellAt(const QPoint& p, int& row, int& column) const
{
    const int headerHeight = RowHeight(0);
    if (p.x() < kHeaderWidth || p.y() < headerHeight) return false;
    int x = kHeaderWidth, c = horizontalScrollBar()->value();
    while (c < WKS_MAX_COLUMNS - 1 && x + ColumnWidth(c) <= p.x()) x += ColumnWidth(c++);
    int y = headerHeight, r = verticalScrollBar()->value();
    while (r < WKS_MAX_ROWS - 1 && y + RowHeight(r) <= p.y()) y += RowHeight(r++);
    row = r;
    column = c;
    return true;
}

// Takes screen coordinates, which are mapped to the viewport first; the header tests match those
// in CellAt.
int GridWidget::HitTest(int screenX, int screenY) const
{
    const QPoint p = viewport()->mapFromGlobal(QPoint(screenX, screenY));
    if (!viewport()->rect().contains(p)) return WKS_AREA_NONE;
    const bool inRowHeader = p.x() < kHeaderWidth;
    const bool inColumnHeader = p.y() < RowHeight(0);
    if (inRowHeader && inColumnHeader) return WKS_AREA_CORNER;
    if (inRowHeader) return WKS_AREA_ROW_HEADER;
    if (inColumnHeader) return WKS_AREA_COLUMN_HEADER;
    return WKS_AREA_CELL;
}

// The last row and column may be cut off by the edge. With a header and rows of 19 pixels in a
// height of 100, the bottoms fall at 38, 57, 76, 95 and 114, so lastRow is firstRow + 4 with 5
// pixels showing.
bool GridWidget::VisibleRange(int& firstRow, int& firstColumn, int& lastRow, int& lastColumn) const
{
    firstRow = verticalScrollBar()->value();
    firstColumn = horizontalScrollBar()->value();
    lastRow = firstRow;
    for (int y = RowHeight(0) + RowHeight(lastRow); y < viewport()->height() && lastRow < WKS_MAX_ROWS - 1;)
        y += RowHeight(++lastRow);
    lastColumn = firstColumn;
    for (int x = kHeaderWidth + ColumnWidth(lastColumn); x < viewport()->width() && lastColumn < WKS_MAX_COLUMNS - 1;)
        x += ColumnWidth(++lastColumn);
    return true;
}

void GridWidget::ShowCell(int row, int column)
{
    int r1, c1, r2, c2;
    VisibleRange(r1, c1, r2, c2);
    // Row r2 may be cut off, so it counts as out of view. With rows 0 to 4 showing, row 4 scrolls
    // to 4 - 4 + 1 = 1, which brings it up by one row.
    if (row < r1 || row >= r2) verticalScrollBar()->setValue(row < r1 ? row : std::max(0, row - (r2 - r1) + 1));
    if (column < c1 || column >= c2)
        horizontalScrollBar()->setValue(column < c1 ? column : std::max(0, column - (c2 - c1) + 1));
}

void GridWidget::UpdateScrollBars()
{
    // A page is counted in rows of row 0's height: 190 pixels at 19 each give 10. The minimum of 1
    // keeps paging alive in a tiny viewport.
    verticalScrollBar()->setPageStep(std::max(1, viewport()->height() / RowHeight(0)));
    horizontalScrollBar()->setPageStep(std::max(1, viewport()->width() / ColumnWidth(0)));
}

void GridWidget::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void GridWidget::paintEvent(QPaintEvent*)
{
    // While the window's redraw flag is off nothing is painted here.
    if (!wksGetRedrawFlag(m_window)) return;
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    p.fillRect(area, palette().base());
    int ar, ac;
    wksGetActiveCell(m_window, ar, ac);
    const int headerHeight = RowHeight(0);
    int r1, c1, r2, c2;
    VisibleRange(r1, c1, r2, c2);
    // selections
    const int count = wksGetSelectionCount(m_window);
    // A top of -1 means whole columns and a left of -1 whole rows, the form in which
    // mousePressEvent adds header selections; the matching end value is then not looked at.
    auto selected = [&](int r, int c) {
        for (int i = 0; i < count; ++i) {
            int a, b, d, e;
            if (!wksGetSelection(m_window, i, a, b, d, e)) continue;
            if ((a == -1 || (r >= a && r <= d)) && (b == -1 || (c >= b && c <= e))) return true;
        }
        return false;
    };
    // the engine's fonts, chosen with the worksheet's Font command
    const QFont textFont = EngineFont(EngineInstance(m_window), WKS_CELL_TEXT);
    const QFont numberFont = EngineFont(EngineInstance(m_window), WKS_CELL_NUMBER);
    // The headers are drawn in this font too; the save and restore around each cell's text bring
    // it back after a number.
    p.setFont(textFont);
    int y = headerHeight;
    for (int r = r1; r <= r2; ++r) {
        int x = kHeaderWidth;
        const int h = RowHeight(r);
        for (int c = c1; c <= c2; ++c) {
            const int w = ColumnWidth(c);
            const QRect cell(x, y, w, h);
            // the cell's format: its background, its alignment and its number's display
            WKSFORMAT format;
            const bool formatted = wksGetCellFormat(m_window, r, c, format);
            // 0xFFFFFFFF means no background. Otherwise red is the lowest byte, so 0x0000FF is
            // pure red.
            if (formatted && format.background != 0xFFFFFFFF)
                p.fillRect(cell, QColor(format.background & 0xFF, (format.background >> 8) & 0xFF, (format.background >> 16) & 0xFF));
            // Drawn after the background, so a selected cell shows the highlight in place of its
            // own colour.
            if (selected(r, c)) p.fillRect(cell, palette().highlight().color().lighter(170));
            p.setPen(palette().mid().color());
            // A one-pixel outline reaches one pixel past its rectangle to the right and below, so
            // the rectangle is made smaller to stay in the cell.
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            const int type = wksGetCellType(m_window, r, c);
            if (type > 0) {
                // The first call, without a buffer, asks for the length and the second fills the
                // string, its size plus one leaving room for the terminator. A negative length is
                // taken as an empty text.
                std::u16string text(static_cast<std::size_t>(std::max(0, wksGetFormattedCell(m_window, r, c, nullptr, 0))), u'\0');
                wksGetFormattedCell(m_window, r, c, text.data(), static_cast<int>(text.size()) + 1);
                Qt::Alignment align = type == WKS_CELL_NUMBER ? Qt::AlignRight : Qt::AlignLeft;
                // Without an alignment of 1, 2 or 3 in its format, a number stays right and a text
                // left.
                if (formatted && format.alignment == 1) align = Qt::AlignLeft;
                if (formatted && format.alignment == 2) align = Qt::AlignHCenter;
                if (formatted && format.alignment == 3) align = Qt::AlignRight;
                p.save();
                // Long text is clipped at the cell's edge and does not run into its neighbours.
                p.setClipRect(cell);
                p.setFont(type == WKS_CELL_NUMBER ? numberFont : textFont);
                p.setPen(palette().text().color());
                p.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | align, QString::fromStdU16String(text));
                p.restore();
            }
            if (r == ar && c == ac) {
                p.setPen(QPen(palette().text().color(), 2));
                // The inset keeps the two-pixel pen inside the cell, as neighbours painted later
                // would cover whatever ran over.
                p.drawRect(cell.adjusted(1, 1, -1, -1));
            }
            x += w;
        }
        p.fillRect(QRect(0, y, kHeaderWidth, h), palette().button());
        p.setPen(palette().buttonText().color());
        p.drawText(QRect(0, y, kHeaderWidth, h), Qt::AlignCenter, QString::number(r + 1));
        y += h;
    }
    int x = kHeaderWidth;
    for (int c = c1; c <= c2; ++c) {
        const int w = ColumnWidth(c);
        p.fillRect(QRect(x, 0, w, headerHeight), palette().button());
        // The pen is still the button text colour set for the row headers; at least one row is
        // drawn, so it has been set.
        p.drawText(QRect(x, 0, w, headerHeight), Qt::AlignCenter, ColumnLetters(c));
        x += w;
    }
    // The corner comes last, over the place where the two headers meet.
    p.fillRect(QRect(0, 0, kHeaderWidth, headerHeight), palette().button());
}

void GridWidget::mousePressEvent(QMouseEvent* event)
{
    // An open entry is stored before the selection and the active cell change.
    CommitEdit(true);
    setFocus();
    int r, c;
    if (!CellAt(event->pos(), r, c)) {
        // a header selects whole rows or columns
        const bool rowHeader = event->pos().x() < kHeaderWidth;
        const bool columnHeader = event->pos().y() < RowHeight(0);
        int hr = 0, hc = 0;
        // The point is moved into the cell area so that CellAt can name the header's row or
        // column: with the header 48 wide, a press at x 10, y 100 is looked up at 48, 100.
        CellAt(QPoint(std::max(event->pos().x(), kHeaderWidth), std::max(event->pos().y(), RowHeight(0))), hr, hc);
        wksClearSelections(m_window);
        if (rowHeader && columnHeader) wksAddSelection(m_window, -1, -1, 0, 0);
        else if (rowHeader) wksAddSelection(m_window, hr, -1, hr, 0);
        else if (columnHeader) wksAddSelection(m_window, -1, hc, 0, hc);
        wksSetActiveCell(m_window, rowHeader && !columnHeader ? hr : 0, columnHeader && !rowHeader ? hc : 0);
        return;
    }
    if (!(event->modifiers() & Qt::ShiftModifier)) {
        m_anchorRow = r;
        m_anchorColumn = c;
        wksClearSelections(m_window);
        wksSetActiveCell(m_window, r, c);
        return;
    }
    // The anchor and the active cell stay where they are. With the anchor at row 5, column 3, a
    // press at row 2, column 7 selects rows 2 to 5 and columns 3 to 7.
    wksClearSelections(m_window);
    wksAddSelection(m_window, std::min(r, m_anchorRow), std::min(c, m_anchorColumn), std::max(r, m_anchorRow),
                    std::max(c, m_anchorColumn));
}

void GridWidget::mouseMoveEvent(QMouseEvent* event)
{
    int r, c;
    // Over the headers the drag leaves the last selection standing.
    if (!(event->buttons() & Qt::LeftButton) || !CellAt(event->pos(), r, c)) return;
    wksClearSelections(m_window);
    wksAddSelection(m_window, std::min(r, m_anchorRow), std::min(c, m_anchorColumn), std::max(r, m_anchorRow),
                    std::max(c, m_anchorColumn));
}

// BeginEdit opens on the active cell, so this relies on the press before it having made the
// clicked cell active.
void GridWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    int r, c;
    if (!CellAt(event->pos(), r, c)) return;
    shr::GString text;
    wksGetCell(m_window, r, c, text);
    BeginEdit(QString::fromUtf16(text.GetString()));
}

// Moves within the sheet's bounds and scrolls the cell into view. With extend the active cell
// moves away from the anchor and the block between them is selected; without it the anchor
// follows.
void GridWidget::MoveActive(int dRow, int dColumn, bool extend)
{
    int r, c;
    wksGetActiveCell(m_window, r, c);
    r = std::clamp(r + dRow, 0, WKS_MAX_ROWS - 1);
    c = std::clamp(c + dColumn, 0, WKS_MAX_COLUMNS - 1);
    wksClearSelections(m_window);
    if (extend) {
        wksAddSelection(m_window, std::min(r, m_anchorRow), std::min(c, m_anchorColumn), std::max(r, m_anchorRow),
                        std::max(c, m_anchorColumn));
    } else {
        m_anchorRow = r;
        m_anchorColumn = c;
    }
    wksSetActiveCell(m_window, r, c);
    ShowCell(r, c);
}

void GridWidget::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Up: MoveActive(-1, 0, shift); return;
    case Qt::Key_Down: MoveActive(1, 0, shift); return;
    case Qt::Key_Left: MoveActive(0, -1, shift); return;
    case Qt::Key_Right: MoveActive(0, 1, shift); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: MoveActive(1, 0, false); return;
    case Qt::Key_Tab: MoveActive(0, 1, false); return;
    case Qt::Key_F2: {
        int r, c;
        wksGetActiveCell(m_window, r, c);
        shr::GString text;
        wksGetCell(m_window, r, c, text);
        BeginEdit(QString::fromUtf16(text.GetString()));
        return;
    }
    default:
        break;
    }
    if (!event->text().isEmpty() && event->text()[0].isPrint()) {
        // The typed character becomes the whole entry and so replaces the old content, while F2
        // starts from the cell's text.
        BeginEdit(event->text());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Edits the active cell and remembers it, so that CommitEdit writes there even if the active cell
// has moved since. An entry still open is stored first.
void GridWidget::BeginEdit(const QString& text)
{
    CommitEdit(true);
    wksGetActiveCell(m_window, m_editRow, m_editColumn);
    m_editor = new QLineEdit(viewport());
    m_editor->setGeometry(ColumnX(m_editColumn), RowY(m_editRow), ColumnWidth(m_editColumn), RowHeight(m_editRow));
    m_editor->setText(text);
    // Lets eventFilter see Enter and Escape before the line edit does.
    m_editor->installEventFilter(this);
    m_editor->show();
    m_editor->setFocus();
}

bool GridWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Enter stores the entry and moves down, Escape drops it
    if (watched == m_editor && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            CommitEdit(key != Qt::Key_Escape);
            if (key != Qt::Key_Escape) MoveActive(1, 0, false);
            setFocus();
            // The key is used up here and must not go on to the editor, which is already on its
            // way out.
            return true;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// Closes the open entry, storing it only when commit is true; without an editor it does nothing,
// so callers need not check.
void GridWidget::CommitEdit(bool commit)
{
    if (!m_editor) return;
    QLineEdit* editor = m_editor;
    // Cleared before the notifications, so that a call coming back in through the host finds no
    // entry to store twice.
    m_editor = nullptr;
    if (commit) {
        // an entry is one undo step, opened and closed by the host's handling of these notifications
        WKSENDENTRY entry{m_editRow, m_editColumn, 1};
        double v;
        EngineNotify(m_window, WKSN_BEGIN_ENTRY, nullptr);
        const std::u16string s = editor->text().toStdU16String();
        // Only a text that is a number as a whole becomes one: " 12 " is stored as 12, "12a" as
        // text.
        if (ParseNumber(s, v)) wksSetCell(m_window, m_editRow, m_editColumn, v);
        else wksSetCell(m_window, m_editRow, m_editColumn, shr::GString(s));
        EngineNotify(m_window, WKSN_END_ENTRY, &entry);
    }
    // Deleted later and not at once, because eventFilter calls this while the editor's own key
    // event is still being delivered.
    editor->deleteLater();
}

}  // namespace wks2
