// A visible worksheet window, offscreen: selection with the mouse and the
// keyboard, editing in place as one entry, and hit-test areas.
#include <sheetlib2/Wks.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

using namespace wks2;

namespace {

void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "sheetlib2_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The host's part of an entry: the engine asks to begin and end it.
int EntrySteps(HWKS window, int code, void* data)
{
    if (code == WKSN_BEGIN_ENTRY) wksBeginUndo(window, u"Entry");
    if (code == WKSN_END_ENTRY) wksEndUndo(window, data && static_cast<const std::uint8_t*>(data)[8] != 0);
    return 0;
}

TEST(GridWidget, SelectsEditsAndHitTests)
{
    EnsureApp();
    WKSINIT init;
    init.notify = &EntrySteps;
    HWKSINST instance = wksInitialize(init);
    QWidget parent;
    parent.resize(600, 400);
    HWKS w = wksCreateWindow(instance, &parent);
    QWidget* grid = wksGetWidget(w);
    ASSERT_NE(grid, nullptr);
    grid->resize(600, 400);
    parent.show();
    QWidget* viewport = grid->findChild<QWidget*>("qt_scrollarea_viewport");
    ASSERT_NE(viewport, nullptr);

    // default sizes: 1152 twips wide, 288 high, at 15 twips a pixel; 48-pixel row headers
    const auto cellCentre = [](int row, int column) { return QPoint(48 + column * 76 + 38, 19 + row * 19 + 9); };
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, cellCentre(2, 1));
    int r = -1, c = -1;
    wksGetActiveCell(w, r, c);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(c, 1);
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(wksGetSelectionCount(w), 1);
    int r1, c1, r2, c2;
    wksGetSelection(w, 0, r1, c1, r2, c2);
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{2, 1, 3, 2}));

    // typing starts an edit in place; Enter stores a number as one undo step
    QTest::keyClicks(grid, "4");
    QLineEdit* editor = viewport->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "2.5");
    QTest::keyClick(editor, Qt::Key_Return);
    double v = 0;
    EXPECT_EQ(wksGetCell(w, 3, 2, &v, 8), WKS_CELL_NUMBER);
    EXPECT_EQ(v, 42.5);
    char16_t name[80];
    ASSERT_TRUE(wksGetUndoName(w, name, 80));
    EXPECT_EQ(std::u16string(name), u"Entry");
    wksGetActiveCell(w, r, c);
    EXPECT_EQ(r, 4) << "Enter moves down";

    EXPECT_EQ(wksHitTest(w, viewport->mapToGlobal(cellCentre(1, 1)).x(), viewport->mapToGlobal(cellCentre(1, 1)).y()), WKS_AREA_CELL);
    EXPECT_EQ(wksHitTest(w, viewport->mapToGlobal(QPoint(10, 40)).x(), viewport->mapToGlobal(QPoint(10, 40)).y()), WKS_AREA_ROW_HEADER);
    EXPECT_EQ(wksHitTest(w, viewport->mapToGlobal(QPoint(100, 5)).x(), viewport->mapToGlobal(QPoint(100, 5)).y()), WKS_AREA_COLUMN_HEADER);
    // a column header selects the whole column
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(48 + 76 + 10, 5));
    wksGetSelection(w, 0, r1, c1, r2, c2);
    EXPECT_EQ(r1, -1);
    EXPECT_EQ(c1, 1);
    wksTerminate(instance);
}

}  // namespace

namespace {

// A worksheet window of its own engine, 600 x 400 on the screen.
struct GridOnScreen {
    GridOnScreen()
    {
        instance = wksInitialize(WKSINIT{});
        parent.resize(600, 400);
        window = wksCreateWindow(instance, &parent);
        QWidget* grid = wksGetWidget(window);
        grid->resize(600, 400);
        parent.show();
        viewport = grid->findChild<QWidget*>("qt_scrollarea_viewport");
    }
    // the application comes before the first widget member
    bool app = (EnsureApp(), true);
    HWKSINST instance = nullptr;
    QWidget parent;
    HWKS window = nullptr;
    QWidget* viewport = nullptr;
};

TEST(GridWidget, ShowsCellsInTheirFormat)
{
    GridOnScreen screen;
    const HWKSINST instance = screen.instance;
    const HWKS w = screen.window;
    QWidget* viewport = screen.viewport;
    ASSERT_NE(viewport, nullptr);
    ASSERT_TRUE(wksSetCell(w, 1, 1, 0.25));
    WKSFORMAT f;
    f.numberType = 5;
    f.decimals = 0;
    f.background = 0x0000FF;  // red
    ASSERT_TRUE(wksSetCellFormat(w, 1, 1, f));
    wksSetActiveCell(w, 5, 5);
    const QImage image = viewport->grab().toImage();
    // cell (1, 1): 76 pixels wide from x 124, 19 high from y 38; its corner is past the text
    EXPECT_EQ(image.pixelColor(48 + 76 + 4, 19 + 19 + 3), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(48 + 4, 19 + 3), viewport->palette().base().color());
    char16_t text[20] = {};
    wksGetFormattedCell(w, 1, 1, text, 20);
    EXPECT_EQ(shr::GString(text).ToUtf8(), "25%");
    wksTerminate(instance);
}

}  // namespace

namespace {

// The box of the pixels in a rectangle of the image that differ from its
// background colour.
QRect InkBox(const QImage& image, const QRect& area, const QColor& background)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) != background) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(GridWidget, DrawsCellsInTheChosenFonts)
{
    GridOnScreen screen;
    ASSERT_NE(screen.viewport, nullptr);
    // two wide columns and a tall first row (the headers take its height),
    // so that large letters fit their cells
    for (int c = 0; c < 2; ++c) wksSetColumnWidth(screen.window, c, 200 * 15);
    wksSetRowHeight(screen.window, 0, 60 * 15);
    ASSERT_TRUE(wksSetCell(screen.window, 0, 0, shr::GString(u"Tilted")));
    ASSERT_TRUE(wksSetCell(screen.window, 0, 1, 1234.0));
    wksSetActiveCell(screen.window, 5, 5);
    // the cells inside their grid lines: (0, 0) from x 48, (0, 1) from x 248, both from y 60
    const QRect textCell(48 + 2, 60 + 2, 200 - 4, 60 - 4), numberCell(248 + 2, 60 + 2, 200 - 4, 60 - 4);
    const QColor base = screen.viewport->palette().base().color();
    const auto draw = [&](const char16_t* face, int size, const char16_t* fixedFace, int fixedSize) {
        wksSetFonts(screen.instance, face, size, fixedFace, fixedSize);
        const QImage image = screen.viewport->grab().toImage();
        return std::make_pair(InkBox(image, textCell, base), InkBox(image, numberCell, base));
    };

    const auto [text10, number10] = draw(u"DejaVu Sans", 10, u"DejaVu Sans Mono", 10);
    ASSERT_FALSE(text10.isEmpty());
    ASSERT_FALSE(number10.isEmpty());
    // the variable-pitch font at twice the size: the text twice as tall, the number as it was
    const auto [text20, number20] = draw(u"DejaVu Sans", 20, u"DejaVu Sans Mono", 10);
    EXPECT_NEAR(text20.height(), 2 * text10.height(), 3);
    EXPECT_NEAR(text20.width(), 2 * text10.width(), 6);
    EXPECT_EQ(number20, number10);
    // the fixed-pitch font at twice the size: the number grows, the text stays
    const auto [text20b, number20b] = draw(u"DejaVu Sans", 20, u"DejaVu Sans Mono", 20);
    EXPECT_EQ(text20b, text20);
    EXPECT_NEAR(number20b.height(), 2 * number10.height(), 3);
    // a number's digits are all as wide in the fixed-pitch face: "1234" at 20 points
    EXPECT_NEAR(number20b.width(), QFontMetrics(QFont(QStringLiteral("DejaVu Sans Mono"), 20)).horizontalAdvance("1234"), 6);
    // another face of the same size draws the text otherwise
    const auto [serif, unused] = draw(u"DejaVu Serif", 20, u"DejaVu Sans Mono", 20);
    EXPECT_NE(serif, text20);
    wksTerminate(screen.instance);
}

}  // namespace
