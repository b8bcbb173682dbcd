// The widget of a visible worksheet window: a grid over the window's data set.
#pragma once

#include <sheetlib2/Wks.h>

#include <QAbstractScrollArea>

class QLineEdit;

namespace wks2 {

class GridWidget : public QAbstractScrollArea {
public:
    GridWidget(HWKS window, QWidget* parent);
    void Refresh();
    int HitTest(int screenX, int screenY) const;
    void ShowCell(int row, int column);
    bool VisibleRange(int& firstRow, int& firstColumn, int& lastRow, int& lastColumn) const;
    // The cell under a point of the viewport; false over the headers.
    bool CellAt(const QPoint& p, int& row, int& column) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int ColumnWidth(int column) const;
    int RowHeight(int row) const;
    int ColumnX(int column) const;  // left of a column in the viewport
    int RowY(int row) const;
    void UpdateScrollBars();
    void MoveActive(int dRow, int dColumn, bool extend);
    void BeginEdit(const QString& text);
    void CommitEdit(bool commit);

    HWKS m_window;
    QLineEdit* m_editor = nullptr;
    int m_editRow = 0, m_editColumn = 0;
    int m_anchorRow = 0, m_anchorColumn = 0;
    static constexpr int kHeaderWidth = 48;
};

}  // namespace wks2
