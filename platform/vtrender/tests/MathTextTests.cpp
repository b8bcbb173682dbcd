// Laying out, measuring and drawing math text.
#include <vtrender/Graphics.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

void EnsureGuiApp()
{
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static. The application is never deleted and serves the tests that run later, as a process
    // may hold only one.
    static int argc = 1;
    static char name[] = "vtrender_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

vtd::Font WorldFont(double height) { return vtd::Font(u"DejaVu Sans", height, vtd::FS_Regular, vtd::U_World, {}); }

TEST(MathText, BoundsFollowHeightAlignmentAndLines)
{
    EnsureGuiApp();
    // Measuring works without a painter, so none is given.
    vtd::Graphics g(static_cast<QPainter*>(nullptr));
    const vtd::TextFormat topLeft(typo::HA_Left, typo::VA_Top, 0);
    const shr::Box2d one = g.GetMathTextBounds(u"Label", {100, 200}, WorldFont(1000), topLeft);
    EXPECT_EQ(one.x0, 100);
    EXPECT_EQ(one.y0, 200);
    EXPECT_GT(one.Width(), 1000);
    EXPECT_GT(one.Height(), 1000);  // line height includes the leading
    EXPECT_LT(one.Height(), 1600);

    // Twice the height gives twice the box; a second line doubles its height.
    const shr::Box2d big = g.GetMathTextBounds(u"Label", {100, 200}, WorldFont(2000), topLeft);
    EXPECT_NEAR(big.Width(), 2 * one.Width(), 1e-6 * one.Width());
    const shr::Box2d two = g.GetMathTextBounds(u"Label\nLabel", {100, 200}, WorldFont(1000), topLeft);
    EXPECT_NEAR(two.Height(), 2 * one.Height(), 1e-9);
    EXPECT_NEAR(two.Width(), one.Width(), 1e-9);

    const shr::Box2d centred =
        g.GetMathTextBounds(u"Label", {100, 200}, WorldFont(1000), vtd::TextFormat(typo::HA_Center, typo::VA_Center, 0));
    // The anchor stays at (100, 200) while the box moves about it: centring puts it in the middle,
    // right and bottom alignment at the corner (x1, y1).
    EXPECT_NEAR((centred.x0 + centred.x1) / 2, 100, 1e-9);
    EXPECT_NEAR((centred.y0 + centred.y1) / 2, 200, 1e-9);
    const shr::Box2d bottomRight =
        g.GetMathTextBounds(u"Label", {100, 200}, WorldFont(1000), vtd::TextFormat(typo::HA_Right, typo::VA_Bottom, 0));
    EXPECT_NEAR(bottomRight.x1, 100, 1e-9);
    EXPECT_NEAR(bottomRight.y1, 200, 1e-9);

    // Nothing to set: a point.
    EXPECT_EQ(g.GetMathTextBounds(u"", {5, 6}, WorldFont(1000), topLeft), shr::Box2d(5, 6, 5, 6));
    // A height below zero is treated like empty text: the box shrinks to the anchor.
    EXPECT_EQ(g.GetMathTextBounds(u"x", {5, 6}, WorldFont(-3), topLeft), shr::Box2d(5, 6, 5, 6));
}

// Measures are kept by face, style and text: asking again, or for a text
// of another style or face, gives what a first measure gives.
TEST(MathText, RepeatedMeasuresKeepFaceStyleAndTextApart)
{
    EnsureGuiApp();
    vtd::Graphics g(static_cast<QPainter*>(nullptr));
    const vtd::TextFormat topLeft(typo::HA_Left, typo::VA_Top, 0);
    const vtd::Font regular = WorldFont(1000);
    const vtd::Font bold(u"DejaVu Sans", 1000, vtd::FS_Bold, vtd::U_World, {});
    const vtd::Font mono(u"DejaVu Sans Mono", 1000, vtd::FS_Regular, vtd::U_World, {});
    // The regular width is taken first, so that a measure is already kept when bold and mono are
    // asked for; a lookup that ignored style or face would return this same width and fail below.
    const double wide = g.GetMathTextBounds(u"Wm", {0, 0}, regular, topLeft).Width();
    EXPECT_EQ(g.GetMathTextBounds(u"Wm", {0, 0}, regular, topLeft).Width(), wide);
    EXPECT_NE(g.GetMathTextBounds(u"Wm", {0, 0}, bold, topLeft).Width(), wide);
    EXPECT_NE(g.GetMathTextBounds(u"Wm", {0, 0}, mono, topLeft).Width(), wide);
    EXPECT_LT(g.GetMathTextBounds(u"W", {0, 0}, regular, topLeft).Width(), wide);
}

TEST(MathText, DrawingFollowsARotatedTransform)
{
    EnsureGuiApp();
    QImage img(200, 200, QImage::Format_ARGB32);
    img.fill(Qt::white);
    {
        // The block ends the painter before the pixels are read; g goes first, since it is
        // declared after the painter it uses.
        QPainter p(&img);
        vtd::Graphics g(&p);
        // A quarter turn about (100, 100): text running right from the
        // centre runs down the image instead.
        shr::Mat3d m(0, 1, -1, 0, 200, 0);
        // The matrix maps (x, y) to (200 - y, x): the anchor (100, 100) stays in place, (150, 100)
        // goes to (100, 150), and (100, 120), lower in the text, goes to (80, 100). So the text
        // must lie below the centre and to its left.
        g.SetTransform(m);
        g.DrawMathText(u"MMMM", {100, 100}, WorldFont(20), vtd::TextFormat(typo::HA_Left, typo::VA_Top, 0),
                       shr::Color4b(0, 0, 0, 255));
    }
    int below = 0, right = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) {
            // Blended edge pixels count as text too, since only pure white is skipped.
            if (img.pixel(x, y) == qRgb(255, 255, 255)) continue;
            if (y > 110 && x < 100) ++below;
            if (x > 110 && y < 100) ++right;
        }
    EXPECT_GT(below, 20);
    EXPECT_EQ(right, 0);
}

}  // namespace
