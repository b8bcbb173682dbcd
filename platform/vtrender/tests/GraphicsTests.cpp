// Drawing with pens, brushes, pictures and symbols onto images.
#include <vtrender/Graphics.h>

#include <commonlib/Dib.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

void EnsureGui()
{
    static int argc = 1;
    static char name[] = "vtrender_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

QImage White(int w, int h)
{
    EnsureGui();
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::white);
    return img;
}

bool IsWhite(const QImage& img, int x, int y) { return img.pixel(x, y) == qRgb(255, 255, 255); }

}  // namespace

TEST(BitmapImage, PackedBitmapsBecomeImages)
{
    // 4 bits, 3 x 2, bottom-up: the first stored row is the lowest one.
    BITMAPINFOHEADER h{40, 3, 2, 1, 4, BI_RGB, 0, 0, 0, 2, 0};
    const RGBQUAD colors[2] = {{0, 0, 0, 0}, {0, 0, 255, 0}};
    const BYTE bits[8] = {0x10, 0x00, 0, 0, 0x01, 0x10, 0, 0};
    const shr::CDib dib(&h, colors, bits);
    vtd::BitmapImage img(reinterpret_cast<const BITMAPINFO*>(dib.GetHeader()), dib.GetBits());
    ASSERT_FALSE(img.IsNull());
    ASSERT_TRUE(img.HasPalette());
    EXPECT_EQ(img.GetQImage().pixel(0, 1), qRgb(255, 0, 0));  // lowest row, first pixel: colour 1
    EXPECT_EQ(img.GetQImage().pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(img.GetQImage().pixel(0, 0), qRgb(0, 0, 0));

    // 24 bits: blue, green, red per pixel.
    BITMAPINFOHEADER rgb{40, 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const BYTE px[4] = {10, 20, 30, 0};
    const shr::CDib dib24(&rgb, nullptr, px);
    vtd::BitmapImage img24(reinterpret_cast<const BITMAPINFO*>(dib24.GetHeader()), dib24.GetBits());
    EXPECT_EQ(img24.GetQImage().pixel(0, 0), qRgb(30, 20, 10));
    EXPECT_FALSE(img24.HasPalette());

    BITMAPINFOHEADER bad = rgb;
    bad.biBitCount = 7;
    EXPECT_TRUE(vtd::BitmapImage(reinterpret_cast<const BITMAPINFO*>(&bad), px).IsNull());
}

TEST(Marker, BuiltInSymbolsAndHatches)
{
    EnsureGui();
    for (int code = 0; code < vtd::Marker::DefaultSymbolCount(); ++code) {
        vtd::Marker m(0, 10, vtd::U_Pixels, vtd::SSM_SymbolHeight, vtd::Marker::kDefaultFace, code);
        bool filled = false;
        const QPainterPath p = m.SymbolPath(20, &filled);
        EXPECT_FALSE(p.isEmpty()) << code;
        EXPECT_LE(p.boundingRect().height(), 20.5) << code;
        if (code >= 16) {
            EXPECT_FALSE(filled) << code;
        }
    }
    bool filled = true;
    EXPECT_TRUE(vtd::Marker(0, 10, vtd::U_Pixels, vtd::SSM_SymbolHeight, vtd::Marker::kDefaultFace, 99).SymbolPath(20, &filled).isEmpty());
    EXPECT_FALSE(filled);
    EXPECT_TRUE(vtd::Marker(0, 10, vtd::U_Pixels, vtd::SSM_SymbolHeight, u"Sans", -5).SymbolPath(20, &filled).isEmpty());

    for (int s = vtd::BS_FirstHatch; s <= vtd::BS_LastHatch; ++s) EXPECT_NE(vtd::Brush::HatchRows(static_cast<vtd::BrushStyle>(s)), nullptr);
    EXPECT_EQ(vtd::Brush::HatchRows(vtd::BS_Gradient), nullptr);
}

TEST(Graphics, ComplexLineStylesDrawStrokesAndMarks)
{
    // A stroke shifted 0.05 inch to the left and a tick every 0.2 inch, at 96 dpi.
    cxline::LineStyleDef def;
    def.name = u"Test";
    def.strokes.push_back({50.0, 1.0, 0.0, {}});
    def.marks.push_back({cxline::MarkKind::Dot, true, 200.0, 100.0, 60.0, 0.0});
    const vtd::CXLineStyle style(def);
    QImage img = White(100, 40);
    {
        QPainter painter(&img);
        vtd::Graphics g(&painter);
        g.SetDPI(96, 96);
        vtd::Pen pen(shr::Color4b(0, 0, 0, 255), 2);
        pen.SetStyle(vtd::PenStyleComplex);
        pen.SetCXLStyle(&style);
        g.SetPen(pen);
        g.DrawLine({0, 30}, {100, 30});
    }
    EXPECT_FALSE(IsWhite(img, 58, 25));  // the stroke, 4.8 pixels above (to the left of) the path
    EXPECT_TRUE(IsWhite(img, 58, 30));   // nothing on the path itself between marks
    EXPECT_FALSE(IsWhite(img, 10, 30));  // the first dot, 0.1 inch along
    EXPECT_FALSE(IsWhite(img, 29, 30));  // the second, 0.3 inch along
}

TEST(Graphics, PictureWrapModesAndPenWidths)
{
    // A 2 x 1 picture: red then blue; tiled with a flip in x, the mirror follows.
    BITMAPINFOHEADER h{40, 2, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const BYTE px[8] = {0, 0, 255, 255, 0, 0, 0, 0};
    const shr::CDib dib(&h, nullptr, px);
    auto draw = [&](vtd::WrapMode mode) {
        QImage img = White(8, 2);
        QPainter painter(&img);
        vtd::Graphics g(&painter);
        vtd::Brush brush;
        brush.SetStyle(vtd::BS_Picture);
        brush.SetWrapMode(mode);
        brush.SetImage(new vtd::BitmapImage(reinterpret_cast<const BITMAPINFO*>(dib.GetHeader()), dib.GetBits()));
        g.SetBrush(brush);
        g.SetPen(vtd::Pen::Null());
        g.DrawRectangle(shr::Box2d(0, 0, 8, 2));
        painter.end();
        return img;
    };
    const QImage tiled = draw(vtd::WM_TileFlipX);
    EXPECT_EQ(tiled.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(tiled.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_EQ(tiled.pixel(2, 0), qRgb(0, 0, 255));
    EXPECT_EQ(tiled.pixel(3, 0), qRgb(255, 0, 0));
    const QImage clamped = draw(vtd::WM_Clamp);
    EXPECT_EQ(clamped.pixel(1, 0), qRgb(0, 0, 255));
    EXPECT_TRUE(IsWhite(clamped, 4, 0));
    const QImage stretched = draw(vtd::WM_Stretch);
    EXPECT_EQ(stretched.pixel(1, 0), qRgb(255, 0, 0));
    EXPECT_EQ(stretched.pixel(6, 1), qRgb(0, 0, 255));

    // A negative width is in points: -3 points are 4 pixels at 96 dpi.
    QImage img = White(20, 20);
    {
        QPainter painter(&img);
        vtd::Graphics g(&painter);
        g.SetDPI(96, 96);
        g.SetPen(vtd::Pen(shr::Color4b(0, 0, 0, 255), -3));
        g.DrawLine({0, 10}, {20, 10});
    }
    EXPECT_FALSE(IsWhite(img, 10, 8));
    EXPECT_TRUE(IsWhite(img, 10, 6));
}

TEST(Graphics, EveryLineIsAtLeastOneDevicePixelWide)
{
    // A line along the middle of pixel row 10, seen through a painter scale
    // (a preview or a printer page) and at a printer's resolution: 0 is the
    // one-pixel line, a width under a pixel is drawn as wide as one.
    struct Case {
        double width;  // pixels of the graphics
        double painterScale;
        int dpi;
    };
    for (const Case c : {Case{0.0, 1, 96}, Case{0.05, 1, 96}, Case{0.5, 1, 96}, Case{1e-6, 1, 600}, Case{0.1, 4, 96},
                         Case{0.2, 1, 1200}}) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << ", scale " << c.painterScale << ", dpi " << c.dpi);
        QImage img = White(40, 20);
        img.setDotsPerMeterX(static_cast<int>(std::lround(c.dpi / 0.0254)));
        img.setDotsPerMeterY(static_cast<int>(std::lround(c.dpi / 0.0254)));
        {
            QPainter painter(&img);
            painter.scale(c.painterScale, c.painterScale);
            vtd::Graphics g(&painter);
            g.SetPen(vtd::Pen(shr::Color4b(0, 0, 0, 255), static_cast<float>(c.width)));
            const double y = 10.5 / c.painterScale;
            g.DrawLine({0, y}, {40 / c.painterScale, y});
        }
        // the line's own row is dark, its neighbours stay light
        for (int x : {5, 20, 35}) {
            EXPECT_LT(qGray(img.pixel(x, 10)), 64) << x;
            EXPECT_GT(qGray(img.pixel(x, 8)), 192) << x;
            EXPECT_GT(qGray(img.pixel(x, 12)), 192) << x;
        }
    }
}
