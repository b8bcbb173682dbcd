// Brushes, pens, fonts and symbols built from attributes, checked by their
// values and by drawing into small images.
#include "PlvcTestUtil.h"

#include <plvc/DrawSamples.h>
#include <plvc/LibraryState.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

using namespace plvc;

namespace {

void EnsureGui() { plvc_test::EnsureApp(); }

// A white image with a painter open on it. Drawing goes through painter; the pixels are read from
// the image that Done() returns, after which painter is null and nothing more can be drawn.
class Canvas {
public:
    Canvas(int w, int h) : image(w, h, QImage::Format_ARGB32)
    {
        EnsureGui();
        image.fill(Qt::white);
        painter = std::make_unique<QPainter>(&image);
        // Without antialiasing an edge pixel is either drawn or not, which lets many checks below
        // use a tolerance of 0.
        painter->setRenderHint(QPainter::Antialiasing, false);
    }
    QImage& Done()
    {
        // Destroying the painter ends the painting, so the image is complete before its pixels are
        // read.
        painter.reset();
        return image;
    }
    // Declared before painter so that it is destroyed after it; a QPainter must not outlive the
    // image it paints on.
    QImage image;
    std::unique_ptr<QPainter> painter;
};

// Compares red, green and blue one by one and ignores alpha. Each channel may differ by up to the
// tolerance, so 215 still passes for 255 at the default of 40.
bool Near(QRgb pixel, QColor expected, int tolerance = 40)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance &&
           std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}

shr::CDib TwoToneDib()
{
    // 8 x 8, one bit: the top row white (colour 1), the rest black.
    BITMAPINFOHEADER h{40, 8, 8, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    const RGBQUAD colors[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    BYTE bits[32] = {};
    // A positive height stores the rows bottom-up, and each 8-pixel row is padded to 4 bytes. The
    // top row is therefore the last one, starting at byte 7 * 4 = 28.
    bits[28] = 0xFF;
    return shr::CDib(&h, colors, bits);
}

const shr::Color4b kRed(255, 0, 0, 255), kBlue(0, 0, 255, 255), kYellow(255, 255, 0, 255), kBlack(0, 0, 0, 255);

}  // namespace

TEST(PenGC, ValuesFromALineAttribute)
{
    CLineData line;
    line.SetStyle(vtd::PenStyleCustomDash);
    line.SetWidth(3);
    line.SetDashLen({100, 50});
    line.SetStartCap(static_cast<LineCapStyle>(3));
    line.SetEndCap(static_cast<LineCapStyle>(6));
    const double factor = 2;
    PenGC pen(line, &factor);
    // The factor scales the width, 3 * 2 = 6, but not the dashes: 100 and 50 thousandths of an
    // inch stay 0.1 and 0.05.
    EXPECT_EQ(pen.GetWidth(), 6);
    ASSERT_EQ(pen.GetDashPattern().size(), 2u);
    EXPECT_FLOAT_EQ(pen.GetDashPattern()[0], 0.1f);
    EXPECT_FLOAT_EQ(pen.GetDashPattern()[1], 0.05f);
    // The cap numbers are translated for the pen: 3 at the start becomes no cap, and 6 at the end
    // becomes 2.
    EXPECT_EQ(pen.GetStartCap(), vtd::LC_None);
    EXPECT_EQ(pen.GetEndCap(), 2);

    line.SetDashLen({100});
    PenGC single(line, &factor);
    // A single dash length also serves as the gap, so the pattern has an on and an off part.
    EXPECT_EQ(single.GetDashPattern(), (std::vector<float>{0.1f, 0.1f}));
    single.SetTransparency(10);
    EXPECT_EQ(single.GetColor().a, 10);
}

TEST(PenGC, DashesOnAndOff)
{
    Canvas c(100, 20);
    CLineData line;
    line.SetStyle(vtd::PenStyleCustomDash);
    line.SetWidth(4);
    line.SetDashLen({100, 50});  // 0.1 inch on, 0.05 off: 9.6 and 4.8 pixels at 96 dpi
    DrawPtsLine(c.painter.get(), line, POINT{0, 10}, POINT{100, 10}, 1.0);
    const QImage& img = c.Done();
    // One period is 9.6 + 4.8 = 14.4 pixels. Dashes cover 0 to 9.6 and 14.4 to 24, gaps 9.6 to
    // 14.4 and 24 to 28.8, so x = 4 and 19 are black while 12 and 26 are white.
    EXPECT_TRUE(Near(img.pixel(4, 10), Qt::black));
    EXPECT_TRUE(Near(img.pixel(12, 10), Qt::white));
    EXPECT_TRUE(Near(img.pixel(19, 10), Qt::black));
    EXPECT_TRUE(Near(img.pixel(26, 10), Qt::white));
    EXPECT_TRUE(Near(img.pixel(4, 16), Qt::white));  // the line is 4 pixels wide
}

TEST(BrushGC, HatchAndStockStyles)
{
    CFillData fill;
    fill.SetStyle(static_cast<vtd::BrushStyle>(100));  // horizontal lines every 8 pixels
    fill.SetForegroundColor(kBlue);
    fill.SetBackgroundColor(kYellow);
    BrushGC brush(fill);
    EXPECT_EQ(brush.GetStyle(), 100);
    Canvas c(32, 32);
    DrawButtonFill(c.painter.get(), RECT{0, 0, 32, 32}, brush);
    const QImage& img = c.Done();
    // Row 8 carries a hatch line in the foreground colour; row 9, just below it, shows the
    // background.
    EXPECT_TRUE(Near(img.pixel(5, 8), Qt::blue, 0));
    EXPECT_TRUE(Near(img.pixel(5, 9), Qt::yellow, 0));
    EXPECT_TRUE(Near(img.pixel(31, 31), Qt::white, 0));  // the swatch stops a pixel short

    BrushGC stock(kRed);
    stock.SetStockPattern(-9, 0);
    EXPECT_EQ(stock.GetStyle(), vtd::BS_Null);
    // Stock patterns are chosen by negative numbers: -9 gave the null style, and -4 gives hatch
    // style 104. With 1 as the second argument the background ends up fully transparent.
    stock.SetStockPattern(-4, 1);
    EXPECT_EQ(stock.GetStyle(), 104);
    EXPECT_EQ(stock.GetBackgroundColor(), shr::Color4b(0, 0, 0, 0));
}

TEST(BrushGC, GradientsFitTheirBounds)
{
    CFillData fill;
    fill.SetStyle(vtd::BS_Gradient);
    auto* g = new vtd::LinearGradient({0, 0}, {0, 100});
    g->SetStops({{0.0f, kRed}, {1.0f, kBlue}});
    fill.SetGradient(g);

    const shr::Box2d tall(0, 0, 10, 20);
    fill.SetGradientAngle(90);
    {
        BrushGC b(fill, &tall);
        auto* lg = dynamic_cast<vtd::LinearGradient*>(b.GetGradient());
        ASSERT_NE(lg, nullptr);
        // At 90 degrees the axis runs down the middle of the 10 x 20 box: x = 10 / 2 = 5, from y =
        // 0 to 20.
        EXPECT_EQ(lg->GetStart(), shr::Vec2d(5, 0));
        EXPECT_EQ(lg->GetEnd(), shr::Vec2d(5, 20));
    }
    fill.SetGradientAngle(0);
    {
        BrushGC b(fill, &tall);
        auto* lg = dynamic_cast<vtd::LinearGradient*>(b.GetGradient());
        // At 0 degrees the axis runs from left to right at half the height, y = 20 / 2 = 10.
        EXPECT_EQ(lg->GetStart(), shr::Vec2d(0, 10));
        EXPECT_EQ(lg->GetEnd(), shr::Vec2d(10, 10));
        // Fitting works on the brush's own gradient; the one in the fill data keeps its end at (0,
        // 100), so the same data can serve boxes of other sizes.
        EXPECT_EQ(dynamic_cast<vtd::LinearGradient*>(fill.GetGradient())->GetEnd(), shr::Vec2d(0, 100));
    }

    // The end colours, drawn across a rectangle.
    Canvas c(100, 20);
    DrawRectFill(c.painter.get(), fill, Box2d(0, 0, 100, 20));
    // The drawing scale and pattern origin are library-wide, so values left behind by one drawing
    // would carry over into the next.
    EXPECT_EQ(GetLibraryState().drawingScale, 1.0);
    EXPECT_EQ(GetLibraryState().patternOrigin, shr::Vec2d(0, 0));
    const QImage& img = c.Done();
    EXPECT_TRUE(Near(img.pixel(0, 10), Qt::red, 10));
    EXPECT_TRUE(Near(img.pixel(99, 10), Qt::blue, 10));

    // A radial gradient: radius from the half sizes, stops turned inside out unless the angle is 90.
    CFillData radial;
    radial.SetStyle(vtd::BS_Gradient);
    auto* r = new vtd::RadialGradient({0, 0}, 100, {0, 0});
    r->SetStops({{0.0f, kRed}, {1.0f, kBlue}});
    radial.SetGradient(r);
    const shr::Box2d small(0, 0, 6, 8);
    BrushGC rb(radial, &small);
    auto* rg = dynamic_cast<vtd::RadialGradient*>(rb.GetGradient());
    ASSERT_NE(rg, nullptr);
    // The half sizes are 3 and 4, so the radius is sqrt(9 + 16) = 5 and reaches the corners of the
    // box. The radius of 100 given above is replaced.
    EXPECT_EQ(rg->GetRadius(), 5);
    EXPECT_EQ(rg->GetCentre(), shr::Vec2d(3, 4));
    EXPECT_EQ(rg->GetStops()[0].position, 1.0f);
    EXPECT_EQ(rg->GetStops()[1].position, 0.0f);

    // A gradient style without its gradient fills nothing.
    CFillData empty;
    empty.SetStyle(vtd::BS_Gradient);
    Canvas e(10, 10);
    DrawRectFill(e.painter.get(), empty, Box2d(0, 0, 10, 10));
    EXPECT_TRUE(Near(e.Done().pixel(5, 5), Qt::white, 0));
}

TEST(BrushGC, PicturePatterns)
{
    // The library's drawing state as the cases after this one find it.
    struct KeepState {
        plvc::CLibraryState& s = plvc::GetLibraryState();
        const double scale = s.drawingScale, resolution = s.outputResolution;
        const shr::Vec2d origin = s.patternOrigin;
        ~KeepState()
        {
            s.drawingScale = scale;
            s.outputResolution = resolution;
            s.patternOrigin = origin;
        }
    } keep;
    SetSampleDrawingState(96);
    CFillData fill;
    fill.SetStyle(vtd::BS_Picture);
    fill.SetBitmap(TwoToneDib());
    fill.SetOutputDPI(96);
    fill.SetForegroundColor(kRed);
    fill.SetBackgroundColor(kYellow);
    fill.SetScale(20);
    {
        BrushGC b(fill);
        EXPECT_EQ(b.GetTransform().m[0][0], 10);  // held to 10
        ASSERT_NE(b.GetImage(), nullptr);
        // Black takes the foreground, white the background.
        EXPECT_EQ(b.GetImage()->GetPalette()[0], kRed);
        EXPECT_EQ(b.GetImage()->GetPalette()[1], kYellow);
    }
    fill.SetCoverMode(vtd::WM_Stretch);
    // Stretching ignores the scale, which is still 20 here, and leaves the transform at identity.
    EXPECT_TRUE(BrushGC(fill).GetTransform().IsIdentity());
    fill.SetCoverMode(vtd::WM_Tile);
    fill.SetScale(1);
    fill.SetOutputDPI(300);
    // The picture's 300 dpi is fitted to the drawing state's 96 dpi, so the factor is 96 / 300 =
    // 0.32.
    EXPECT_DOUBLE_EQ(BrushGC(fill).GetTransform().m[0][0], 96.0 / 300.0);
    fill.SetOutputDPI(98);
    EXPECT_TRUE(BrushGC(fill).GetTransform().IsIdentity());  // within 5 dpi
    fill.SetUsesFGAndBGColors(false);
    // With the two colours switched off, the bitmap's own black stays in the palette although the
    // foreground is red.
    EXPECT_EQ(BrushGC(fill).GetImage()->GetPalette()[0], kBlack);

    // Drawn: the top row of each tile in the background colour.
    fill.SetUsesFGAndBGColors(true);
    fill.SetOutputDPI(96);
    Canvas c(16, 16);
    DrawRectFill(c.painter.get(), fill, Box2d(0, 0, 16, 16));
    const QImage& img = c.Done();
    EXPECT_TRUE(Near(img.pixel(3, 0), Qt::yellow, 0));
    EXPECT_TRUE(Near(img.pixel(3, 1), Qt::red, 0));
    // Tiles repeat every 8 pixels, so row 8 is the top row of the second tile and shows the
    // background colour again.
    EXPECT_TRUE(Near(img.pixel(11, 8), Qt::yellow, 0));

    // The legacy 8 x 8 pattern: the first byte is the top row.
    SetSampleDrawingState(100);
    BrushGC legacy(kBlue);
    legacy.SetBackgroundColor(kYellow);
    const BYTE rows[8] = {0xFF, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(legacy.SetBmpPattern(rows));
    Canvas l(8, 8);
    {
        vtd::Graphics g(l.painter.get());
        g.SetPen(vtd::Pen::Null());
        g.SetBrush(legacy);
        g.DrawRectangle(shr::Box2d(0, 0, 8, 8));
    }
    EXPECT_TRUE(Near(l.Done().pixel(2, 0), Qt::yellow, 0));
    EXPECT_TRUE(Near(l.image.pixel(2, 5), Qt::blue, 0));

    // A coloured palette keeps its colours.
    CFillData coloured = fill;
    shr::CDib dib = TwoToneDib();
    // RGBQUAD lists blue, green, red, so this entry is a red of 200. The palette is then no longer
    // black and white, and the fill's own colours are not put in, though their use is still
    // switched on.
    dib.GetColors()[1] = RGBQUAD{0, 0, 200, 0};
    coloured.SetBitmap(dib);
    EXPECT_EQ(BrushGC(coloured).GetImage()->GetPalette()[1], shr::Color4b(200, 0, 0, 255));

    CFillData none;
    none.SetStyle(vtd::BS_Picture);
    BrushGC plain(kRed);
    // Without a bitmap the call fails and the brush stays the solid one it was.
    EXPECT_FALSE(plain.SetCustomBmpPattern(none));
    EXPECT_EQ(plain.GetStyle(), vtd::BS_Solid);
}

TEST(TextAndSymbolObjects, ValuesFromAttributes)
{
    CFontData font;
    font.SetFace(u"Courier");
    font.SetHeight(9);
    font.SetStyle(vtd::FS_Italic);
    font.SetHAlign(typo::HA_Right);
    font.SetFormat(7);
    FontGC f(font);
    EXPECT_EQ(f.GetFaceName(), CString(u"Courier"));
    EXPECT_EQ(f.GetHeight(), 9.0);
    EXPECT_EQ(f.GetStyle(), vtd::FS_Italic);
    EXPECT_EQ(f.GetBackgroundColor(), shr::Color4b::TransparentWhite());
    TextFormatGC tf(font);
    EXPECT_EQ(tf.GetHorizontalAlignment(), typo::HA_Right);
    // The format value 7 set on the font data does not reach the flags.
    EXPECT_EQ(tf.GetFlags(), 0u);

    // The results match a word with the horizontal alignment in its two lowest bits and the
    // vertical one in the next two: 12 >> 2 = 3, 4 >> 2 = 1 and 2 & 3 = 2.
    EXPECT_EQ(TextFormatGC(WORD{12}).GetVerticalAlignment(), 3);
    EXPECT_EQ(TextFormatGC(WORD{4}).GetVerticalAlignment(), 1);
    EXPECT_EQ(TextFormatGC(WORD{2}).GetHorizontalAlignment(), 2);
    FONTBUNDLE fb;
    fb.flags = 16 | 128;
    fb.height = 14;
    FONTITEM item;
    item.SetFace(u"Serif");
    FontGC legacy(fb, item);
    // The old flag bits are translated: 16 and 128 together come out as bold and underline.
    EXPECT_EQ(legacy.GetStyle(), vtd::FS_Bold | vtd::FS_Underline);
    EXPECT_EQ(legacy.GetBackgroundColor(), shr::Color4b(0, 0, 0, 0));

    CMarkerData m;
    m.SetFace(CString());
    m.SetCode(4);
    EXPECT_EQ(MarkerGC(m).GetFaceName(), CString());
    EXPECT_EQ(MarkerGC(m).GetSize(), 200.0);
    MARKERBUNDLE mb;
    mb.styleMarker = -1;
    mb.code = 7;
    // With styleMarker at -1 the style is taken from code.
    EXPECT_EQ(MarkerGC(mb, item).GetStyle(), 7);
}

TEST(Samples, SymbolsLinesAndArrowHeads)
{
    // A filled circle centred in a 30 x 20 button, as high as the button.
    MARKERBUNDLE mb;
    mb.code = 0;
    mb.fill = RGB(255, 0, 0);
    FONTITEM item;
    item.SetFace(vtd::Marker::kDefaultFace);
    Canvas button(30, 20);
    DrawButtonMarker(button.painter.get(), RECT{0, 0, 30, 20}, mb, item);
    const QImage& b = button.Done();
    // The circle is 20 pixels across with its centre at (15, 10), so it spans x = 5 to 25. (15, 2)
    // lies inside it and (2, 10) outside.
    EXPECT_TRUE(Near(b.pixel(15, 10), Qt::red, 0));
    EXPECT_TRUE(Near(b.pixel(15, 2), Qt::red, 0));
    EXPECT_TRUE(Near(b.pixel(2, 10), Qt::white, 0));

    // Unfilled symbols keep their centre.
    CMarkerData m;
    m.SetSize(12);
    m.SetFillColor(kBlue);
    const POINT at{10, 10};
    for (BYTE flags : {BYTE{0}, CMarkerData::kNoFill}) {
        m.SetFlags(flags);
        Canvas c(20, 20);
        DrawPtsMarker(c.painter.get(), m, &at, 1);
        EXPECT_TRUE(Near(c.Done().pixel(10, 10), flags ? Qt::white : Qt::blue, 0));
    }

    // A triangle head at the start of a sample line, 40 x 20.
    CLineData line;
    line.SetStartCap(static_cast<LineCapStyle>(3));
    Canvas s(40, 20);
    DrawSampleLine(s.painter.get(), RECT{0, 0, 40, 20}, line, false);
    const QImage& si = s.Done();
    // The head is taller than the line: at x = 10 it covers rows 6 and 11 but not row 3. At x = 30
    // row 6 is white because just the thin line passes there.
    EXPECT_TRUE(Near(si.pixel(10, 6), Qt::black, 0));
    EXPECT_TRUE(Near(si.pixel(10, 11), Qt::black, 0));
    EXPECT_TRUE(Near(si.pixel(10, 3), Qt::white, 0));
    EXPECT_TRUE(Near(si.pixel(30, 6), Qt::white, 0));  // no head at the end

    // An invisible line draws nothing without its label.
    CLineData invisible;
    invisible.SetStyle(vtd::PenStyleNull);
    Canvas n(40, 20);
    DrawSampleLine(n.painter.get(), RECT{0, 0, 40, 20}, invisible, false);
    const QImage& ni = n.Done();
    bool blank = true;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) blank = blank && ni.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(blank);
}

TEST(Samples, OnADeviceContext)
{
    EnsureGui();
    CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 20, 20));
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(RECT{0, 0, 20, 20}, RGB(255, 255, 255));
    CMarkerData m;
    m.SetSize(10);
    m.SetFillColor(kRed);
    const POINT at{10, 10};
    DrawPtsMarker(&dc, m, &at, 1);
    // The context goes first; the bitmap is a separate object and keeps the pixels that were drawn
    // into it.
    dc.DeleteDC();
    ASSERT_NE(bitmap.GetImage(), nullptr);
    EXPECT_TRUE(Near(bitmap.GetImage()->pixel(10, 10), Qt::red, 0));
    EXPECT_TRUE(Near(bitmap.GetImage()->pixel(1, 1), Qt::white, 0));

    // No context: nothing is drawn and nothing fails.
    DrawPtsMarker(static_cast<CDC*>(nullptr), m, &at, 1);
    DrawPtsLine(static_cast<HDC>(nullptr), CLineData(), at, at, 1.0);
}
