// Printing: one page's band of cells measured and drawn with a painter.
#include "Internal.h"

#include <QPainter>

#include <algorithm>

namespace wks2 {

namespace {

// Twips are 1/1440 inch and scale is a percentage, hence the divisor 1440 * 100. The product is
// formed in 64 bits and divided last, so little is lost to rounding: 720 twips at 600 dpi and 50
// percent give 720 * 600 * 50 / 144000 = 150 pixels. The result is cut down, not rounded, and is
// at least 1, so a column or row of zero width or height still takes one pixel.
int Pixels(long long twips, int dpi, int scale)
{
    return static_cast<int>(std::max<long long>(1, twips * dpi * scale / (1440LL * 100)));
}

// Base 26 without a zero digit, which is why 1 is taken off before each division. Column 27 starts
// with c = 28: 27 % 26 gives B, then c = 27 / 26 = 1 gives A in front, so the result is AB.
QString Letters(int column)
{
    QString s;
    for (int c = column + 1; c > 0; c = (c - 1) / 26) s.prepend(QChar('A' + (c - 1) % 26));
    return s;
}

}  // namespace

// Measures first and reports the result in info, then draws the same sizes unless
// WKS_PRINT_MEASURE is set. A measuring call and a drawing call with equal input therefore agree
// on what fits, and a caller can start the next band at firstRow + rowsFit or firstColumn +
// columnsFit.
bool wksDisplayBand(HWKS window, WKS_PRINT_INFO& info)
{
    if (!EngineValid(window)) return false;
    if (info.rowCount < 1 || info.columnCount < 1 || info.right <= info.left || info.bottom <= info.top ||
        info.scaleX < 1 || info.scaleY < 1 || info.dpiX < 1 || info.dpiY < 1 || info.firstRow < 0 || info.firstColumn < 0)
        return EngineFail(window, WKS_ERR_ARGUMENT);
    const bool rowHeaders = info.options & WKS_PRINT_ROW_HEADERS;
    const bool columnHeaders = info.options & WKS_PRINT_COLUMN_HEADERS;
    // A header that is switched off has size 0, so the cells then start right at the band's edge.
    const int headerWidth = rowHeaders ? Pixels(720, info.dpiX, info.scaleX) : 0;
    const int headerHeight = columnHeaders ? Pixels(wksGetDefaultRowHeight(window), info.dpiY, info.scaleY) : 0;
    // the columns and rows that fit; at least one each, however large
    const auto fit = [](int first, int count, int limit, int start, int room, const auto& size) {
        std::vector<int> sizes;
        int used = start;
        for (int i = first; i < first + count && i < limit; ++i) {
            const int s = size(i);
            // used starts with the header's size. With room 500, a header of 50 and columns of
            // 200, it grows to 250 and 450; the third would make 650, so two columns fit. The test
            // on sizes lets the first one in whatever its size, so that a caller stepping through
            // bands moves on.
            if (!sizes.empty() && used + s > room) break;
            sizes.push_back(s);
            used += s;
        }
        return std::make_pair(sizes, used);
    };
    const auto [widths, width] = fit(info.firstColumn, info.columnCount, WKS_MAX_COLUMNS, headerWidth, info.right - info.left,
                                     [&](int c) { return Pixels(wksGetColumnWidth(window, c), info.dpiX, info.scaleX); });
    const auto [heights, height] = fit(info.firstRow, info.rowCount, WKS_MAX_ROWS, headerHeight, info.bottom - info.top,
                                       [&](int r) { return Pixels(wksGetRowHeight(window, r), info.dpiY, info.scaleY); });
    info.columnsFit = static_cast<int>(widths.size());
    info.rowsFit = static_cast<int>(heights.size());
    info.measuredLeft = info.left;
    info.measuredTop = info.top;
    info.measuredRight = info.left + width;
    info.measuredBottom = info.top + height;
    // Measuring needs no painter, so this return comes before the painter is checked. When drawing
    // is refused for a null painter, the measured fields are already filled in.
    if (info.options & WKS_PRINT_MEASURE) return true;
    QPainter* p = info.painter;
    if (!p) return EngineFail(window, WKS_ERR_ARGUMENT);

    // the engine's fonts at the printer's resolution and the page's scale
    const auto printFont = [&](int cellType) {
        QFont font = EngineFont(EngineInstance(window), cellType);
        // A point is 1/72 inch and the scale a percentage: 10 points at 600 dpi and 50 percent
        // give 300000 / 7200 = 41 pixels. Setting pixels keeps the text in step with the cell
        // sizes, which are computed from the same dpi and scale.
        font.setPixelSize(std::max(1, font.pointSize() * info.dpiY * info.scaleY / (72 * 100)));
        return font;
    };
    const QFont font = printFont(WKS_CELL_TEXT);
    const QFont numberFont = printFont(WKS_CELL_NUMBER);
    p->save();
    p->setFont(font);
    p->setPen(Qt::black);
    const int x0 = info.left + headerWidth, y0 = info.top + headerHeight;
    // One point of space at the left and right of the text, 8 pixels at 600 dpi; it does not
    // follow the page's scale.
    const int pad = std::max(1, info.dpiX / 72);
    if (columnHeaders || rowHeaders) {
        const QColor shade = (info.options & WKS_PRINT_COLOR) ? QColor(224, 224, 224) : QColor(Qt::white);
        int x = x0;
        // x moves on before i does, so the width added is that of the column just drawn. The two
        // other loops over heights and widths below rely on the same order.
        for (std::size_t i = 0; columnHeaders && i < widths.size(); x += widths[i], ++i) {
            const QRect cell(x, info.top, widths[i], headerHeight);
            p->fillRect(cell, shade);
            p->drawRect(cell);
            p->drawText(cell, Qt::AlignCenter, Letters(info.firstColumn + static_cast<int>(i)));
        }
        int y = y0;
        for (std::size_t i = 0; rowHeaders && i < heights.size(); y += heights[i], ++i) {
            const QRect cell(info.left, y, headerWidth, heights[i]);
            p->fillRect(cell, shade);
            p->drawRect(cell);
            p->drawText(cell, Qt::AlignCenter, QString::number(info.firstRow + static_cast<int>(i) + 1));
        }
    }
    int y = y0;
    for (std::size_t ri = 0; ri < heights.size(); y += heights[ri], ++ri) {
        const int row = info.firstRow + static_cast<int>(ri);
        int x = x0;
        for (std::size_t ci = 0; ci < widths.size(); x += widths[ci], ++ci) {
            const int column = info.firstColumn + static_cast<int>(ci);
            const QRect cell(x, y, widths[ci], heights[ri]);
            // Drawn before the test for an empty cell, so that empty cells get their lines too.
            if (info.options & WKS_PRINT_GRIDLINES) p->drawRect(cell);
            const int type = wksGetCellType(window, row, column);
            if (type == WKS_CELL_EMPTY) continue;
            // The first call passes no buffer and is used for the length alone. The buffer has one
            // more unit for the terminator, which the resize after the second call takes off
            // again.
            const int length = wksGetFormattedCell(window, row, column, nullptr, 0);
            std::u16string text(static_cast<std::size_t>(std::max(length, 0)) + 1, u'\0');
            wksGetFormattedCell(window, row, column, text.data(), length + 1);
            text.resize(static_cast<std::size_t>(std::max(length, 0)));
            const int align = (type == WKS_CELL_NUMBER ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            // The clip cuts long text at the cell's edge. Saving and restoring around each cell
            // keeps that clip and the number font from reaching the next cell.
            p->save();
            p->setClipRect(cell);
            if (type == WKS_CELL_NUMBER) p->setFont(numberFont);
            p->drawText(cell.adjusted(pad, 0, -pad, 0), align,
                        QString::fromUtf16(text.data(), static_cast<int>(text.size())));
            p->restore();
        }
    }
    p->restore();
    return true;
}

}  // namespace wks2
