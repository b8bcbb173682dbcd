// The drawing adapter: cap and gradient geometry as numbers, and drawings
// into images checked by their pixels.
#include "AttrTestSupport.h"

#include "objects/FillAttr.h"
#include "objects/GraphicsPX.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"

#include <commonlib/Logger.h>
#include <plvc/DrawSamples.h>
#include <plvc/LibraryState.h>
#include <vtexchange/IoManager.h>

#include <QPicture>

#include <cmath>

using namespace attr_test;

namespace {

void ExpectNear(const shr::Vec2d& a, const shr::Vec2d& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-6);
    EXPECT_NEAR(a.y, b.y, 1e-6);
}

// The limits leave room for some blending with a neighbouring colour. Alpha is tested too, so a
// pixel that was hardly covered does not pass as drawn.
bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60 && qAlpha(c) > 200; }
bool IsEmpty(QRgb c) { return qAlpha(c) == 0; }

const QImage& Pixels(vtd::Image& image) { return image.GetQImage(); }

CLineAttr RedLine(LONG startCap, LONG endCap, double capScale)
{
    CLineAttr a;
    a.m_color = RGB(255, 0, 0);
    // 3 / 96 inch is 0.03125 inch, so the width counts millionths of an inch.
    a.m_width = 31250;  // three pixels at 96 dpi, drawn at paper size
    a.m_startCap = startCap;
    a.m_endCap = endCap;
    a.m_capScale = capScale;
    return a;
}

}  // namespace

TEST(GraphicsPXCaps, CapMatrixPlacesTheShapes)
{
    TestServices svc;
    vtd::Image image(4, 4);
    GraphicsPX g(image, nullptr);
    // The line runs along +x from the origin, so a wrong turn or sign shows directly in the
    // expected numbers. The third argument of CapMatrix picks the end: 0 the first point, 1 the
    // last.
    const DPoint2 line[2] = {{0, 0}, {1000, 0}};
    shr::Mat3d m;
    ASSERT_TRUE(g.CapMatrix(line, 2, 0, 1.0, &m));
    // The triangle's tip on the first point, pointing away from the line.
    ExpectNear(m.Transform({0, 0}), {0, 0});
    // The shape lies on its own negative x side, 100 long and 50 to each side. At the start of the
    // line it is given half a turn and enlarged 1000 times: (-100, 50) becomes (100000, -50000),
    // so the base falls over the line.
    ExpectNear(m.Transform({-100, 50}), {100000, -50000});
    ExpectNear(m.Transform({-100, -50}), {100000, 50000});
    ASSERT_TRUE(g.CapMatrix(line, 2, 0, 2.0, &m));
    ExpectNear(m.Transform({-100, 0}), {200000, 0});
    ASSERT_TRUE(g.CapMatrix(line, 2, 1, 1.0, &m));
    ExpectNear(m.Transform({-100, 50}), {1000 - 100000, 50000});

    // Repeated points are passed over when looking for the direction.
    const DPoint2 tail[5] = {{0, 0}, {5, 0}, {9, 9}, {9, 9}, {9, 9}};
    // The last three points coincide, so the direction has to come from (5, 0) to (9, 9). Taking
    // just the last two points would give a zero vector and no angle.
    ASSERT_TRUE(g.CapMatrix(tail, 5, 1, 1.0, &m));
    const shr::Vec2d back = m.Transform({-100, 0});
    EXPECT_NEAR(std::atan2(back.y - 9, back.x - 9), std::atan2(0 - 9.0, 5 - 9.0), 1e-9);

    const DPoint2 same[2] = {{3, 3}, {3, 3}};
    // Three refusals: equal points give no direction, a single point makes no line, and 2 names
    // neither end.
    EXPECT_FALSE(g.CapMatrix(same, 2, 0, 1.0, &m));
    EXPECT_FALSE(g.CapMatrix(line, 1, 0, 1.0, &m));
    EXPECT_FALSE(g.CapMatrix(line, 2, 2, 1.0, &m));

    // The view's scale and offset come after the cap's own placement; the
    // cap matrix maps tip and direction first.
    g.SetScale({0.5, 0.25});
    g.SetOffset({10, 20});
    ASSERT_TRUE(g.CapMatrix(line, 2, 0, 1.0, &m));
    ExpectNear(m.Transform({-100, 50}), {100000 * 0.5 + 10, -50000 * 0.25 + 20});
    const shr::Mat3d shift(1, 0, 0, 1, 500, 0);
    // Drawing leaves the given matrix in g, and the CapMatrix call that follows uses it. The tip
    // moves from (0, 0) to (500, 0) before the view is applied, which gives (260, 20).
    g.DrawPolylineWithCaps(line, 2, &shift);
    EXPECT_EQ(g.GetCapMatrix(), shift);
    ASSERT_TRUE(g.CapMatrix(line, 2, 0, 1.0, &m));
    ExpectNear(m.Transform({0, 0}), {500 * 0.5 + 10, 20});
}

TEST(GraphicsPXGradients, PlacementOverTheBox)
{
    const shr::Box2d box(0, 0, 200, 100);
    shr::Vec2d c, s, e;
    double r = 0;
    GraphicsPX::RadialGradientGeometry(box, false, shr::Mat3d(), &c, &r);
    // Without the flag the circle reaches the corners of the box, about 111.8 from the centre.
    // With it the radius is 100, half the width, and the corners lie outside.
    EXPECT_NEAR(r, std::sqrt(100.0 * 100 + 50 * 50), 1e-9);
    ExpectNear(c, {100, 50});
    GraphicsPX::RadialGradientGeometry(box, true, shr::Mat3d(), &c, &r);
    EXPECT_NEAR(r, 100, 1e-9);
    // Halves, flips y and shifts by (10, 300). The centre (100, 50) goes to 100 * 0.5 + 10 = 60
    // and 50 * -0.5 + 300 = 275. The radius halves, and the flip must not make it negative.
    const shr::Mat3d half(0.5, 0, 0, -0.5, 10, 300);
    GraphicsPX::RadialGradientGeometry(box, true, half, &c, &r);
    EXPECT_NEAR(r, 50, 1e-9);
    ExpectNear(c, {60, 275});

    GraphicsPX::LinearGradientPoints(box, true, shr::Mat3d(), &s, &e);
    ExpectNear(s, {0, 50});
    ExpectNear(e, {200, 50});
    // Without the horizontal flag the colours run along y. In world units they start at (100, 100)
    // and end at (100, 0), which the flipped matrix sends to y = 250 and y = 300.
    GraphicsPX::LinearGradientPoints(box, false, half, &s, &e);
    ExpectNear(s, {60, 250});
    ExpectNear(e, {60, 300});
}

TEST(GraphicsPXGradients, BrushGeometryFollowsTheBox)
{
    TestServices svc;
    vtd::Image image(200, 100);
    GraphicsPX g(image, nullptr);
    CFillAttr fill;
    fill.m_flags = CFillAttr::FLAG_GRADIENT | CFillAttr::FLAG_HORIZONTAL;
    auto* grad = new vtd::LinearGradient({1, 2}, {3, 4});
    grad->SetStops({{0.0f, shr::Color4b(255, 0, 0)}, {1.0f, shr::Color4b(0, 0, 255)}});
    fill.SetGradient(grad);

    // A box of zero width gives no room to place the colours. The brush still gets its gradient,
    // but not in device space.
    const shr::Box2d empty(5, 5, 5, 9);
    g.FillWithFillAttr(fill, &empty);
    auto* placed = dynamic_cast<vtd::LinearGradient*>(g.GetBrush().GetGradient());
    ASSERT_NE(placed, nullptr);
    EXPECT_FALSE(placed->IsDeviceSpace());

    // World box 0..400 x 0..200 drawn at half size: the colours run across the device box.
    g.SetTransform(shr::Mat3d(0.5, 0, 0, 0.5, 0, 0));
    const shr::Box2d box(0, 0, 400, 200);
    g.FillWithFillAttr(fill, &box);
    placed = dynamic_cast<vtd::LinearGradient*>(g.GetBrush().GetGradient());
    ASSERT_NE(placed, nullptr);
    EXPECT_TRUE(placed->IsDeviceSpace());
    ExpectNear(placed->GetStart(), {0, 50});
    ExpectNear(placed->GetEnd(), {200, 50});
    g.SetPen(vtd::Pen::Null());
    const DPoint2 rect[4] = {{0, 0}, {400, 0}, {400, 200}, {0, 200}};
    g.DrawPolygon(rect, 4);
    // Close to the ends, not on them: about 3.5 of 200 pixels in, a linear mix holds some 4 of 255
    // of the other colour, well under the limit of 25.
    const QRgb left = Pixels(image).pixel(3, 50), right = Pixels(image).pixel(196, 50);
    EXPECT_GT(qRed(left), 230);
    EXPECT_LT(qBlue(left), 25);
    EXPECT_GT(qBlue(right), 230);
    EXPECT_LT(qRed(right), 25);
}

TEST(GraphicsPXDrawing, CapsAreDrawnAfterPolylinesOnly)
{
    TestServices svc;
    plvc::SetDrawingScale(shr::Vec2d(1.0, 96.0), shr::Vec2d(), 0.001, false);
    for (bool withCaps : {true, false}) {
        vtd::Image image(200, 200);
        GraphicsPX g(image, nullptr);
        // The cap is 100 * 1000 * 0.0002 = 20 pixels long and reaches 10 to each side at its base.
        // At x = 35, 15 pixels from the tip, it still reaches 7.5, while the three-pixel line
        // reaches 1.5. A point 5 off the axis is therefore red through the cap alone.
        g.SetPenFromLineAttr(RedLine(3, 0, 0.0002), withCaps);  // a 20-pixel triangle
        EXPECT_EQ(g.GetStartCap(), withCaps ? 3 : 0);
        const DPoint2 line[2] = {{20, 100}, {180, 100}};
        g.DrawPolylineWithCaps(line, 2);
        EXPECT_TRUE(IsRed(Pixels(image).pixel(100, 100)));
        // Inside the triangle (tip at 20, base at 40, 20 high), off the line.
        EXPECT_EQ(IsRed(Pixels(image).pixel(35, 105)), withCaps);
        EXPECT_TRUE(IsEmpty(Pixels(image).pixel(35, 115)));
        EXPECT_TRUE(IsEmpty(Pixels(image).pixel(15, 100)));  // nothing beyond the tip
    }
    vtd::Image image(200, 200);
    GraphicsPX g(image, nullptr);
    g.SetPenFromLineAttr(RedLine(3, 3, 0.0002), true);
    const DPoint2 square[4] = {{20, 100}, {180, 100}, {180, 150}, {20, 150}};
    g.DrawPolygon(square, 4);
    // Looked at above the top edge, since y = 105 is now inside the square, where a brush might
    // paint. A cap on the first corner would cover (35, 95) just as it covered (35, 105).
    EXPECT_TRUE(IsEmpty(Pixels(image).pixel(35, 95)));
    EXPECT_TRUE(IsEmpty(Pixels(image).pixel(15, 100)));

    // Codes outside 1 to 4 draw no cap.
    vtd::Image other(200, 200);
    GraphicsPX h(other, nullptr);
    h.SetPenFromLineAttr(RedLine(5, 0, 0.0002), true);
    const DPoint2 line[2] = {{20, 100}, {180, 100}};
    h.DrawPolylineWithCaps(line, 2);
    EXPECT_TRUE(IsEmpty(Pixels(other).pixel(35, 105)));
}

TEST(GraphicsPXDrawing, ClipsNarrowByIntersection)
{
    TestServices svc;
    vtd::Image image(100, 100);
    GraphicsPX g(image, nullptr);
    const shr::Vec2d a[4] = {{0, 0}, {60, 0}, {60, 60}, {0, 60}};
    const shr::Vec2d b[4] = {{40, 40}, {100, 40}, {100, 100}, {40, 100}};
    g.IntersectClip(vtd::Path(a, 4));
    EXPECT_TRUE(g.HasClip());
    g.IntersectClip(vtd::Path(b, 4));
    // The squares share 40 to 60 in both directions. Replacing the clip would let (80, 80)
    // through, and ignoring the second path would let (20, 20) through.
    ASSERT_EQ(g.GetClipDev().GetRings().size(), 1u);
    g.SetPen(vtd::Pen::Null());
    g.SetBrush(vtd::Brush(shr::Color4b(255, 0, 0)));
    const DPoint2 all[4] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    g.DrawPolygon(all, 4);
    EXPECT_TRUE(IsRed(Pixels(image).pixel(50, 50)));
    EXPECT_TRUE(IsEmpty(Pixels(image).pixel(20, 20)));
    EXPECT_TRUE(IsEmpty(Pixels(image).pixel(80, 80)));

    // A path outside the clip leaves nothing to draw.
    vtd::Image second(100, 100);
    GraphicsPX h(second, nullptr);
    const shr::Vec2d far[4] = {{70, 70}, {90, 70}, {90, 90}, {70, 90}};
    h.IntersectClip(vtd::Path(a, 4));
    h.IntersectClip(vtd::Path(far, 4));
    // An empty clip must stay distinct from having no clip: the first blocks the drawing, the
    // second would let the polygon fill the image.
    EXPECT_TRUE(h.HasClip());
    EXPECT_TRUE(h.GetClipDev().IsEmpty());
    h.SetPen(vtd::Pen::Null());
    h.SetBrush(vtd::Brush(shr::Color4b(255, 0, 0)));
    h.DrawPolygon(all, 4);
    EXPECT_TRUE(IsEmpty(Pixels(second).pixel(30, 30)));
    EXPECT_TRUE(IsEmpty(Pixels(second).pixel(80, 80)));

    // Two separate overlaps both stay.
    vtd::Image third(100, 100);
    GraphicsPX k(third, nullptr);
    const shr::Vec2d wide[4] = {{0, 40}, {100, 40}, {100, 60}, {0, 60}};
    const shr::Vec2d twoA[4] = {{10, 0}, {20, 0}, {20, 100}, {10, 100}};
    const shr::Vec2d twoB[4] = {{80, 0}, {90, 0}, {90, 100}, {80, 100}};
    vtd::Path two(twoA, 4);
    two.AddPolygon(twoB, 4);
    k.IntersectClip(vtd::Path(wide, 4));
    k.IntersectClip(two);
    EXPECT_EQ(k.GetClipDev().GetRings().size(), 2u);
}

TEST(GraphicsPXDrawing, RingsSymbolsAndOtherSurfaces)
{
    TestServices svc;
    vtd::Image image(100, 100);
    GraphicsPX g(image, nullptr);
    g.SetPen(vtd::Pen::Null());
    g.SetBrush(vtd::Brush(shr::Color4b(255, 0, 0)));
    const DPoint2 rings[8] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {25, 25}, {75, 25}, {75, 75}, {25, 75}};
    const unsigned counts[2] = {4, 4};
    // One flat array holds both rings, and the counts cut it after four points. Both rings run the
    // same way round, so a winding rule would fill the centre; the alternate rule leaves it open
    // because a ray from there crosses two edges.
    g.DrawPolyPolygon(rings, counts, 2, vtd::FM_Alternate);
    EXPECT_TRUE(IsRed(Pixels(image).pixel(10, 10)));
    EXPECT_TRUE(IsEmpty(Pixels(image).pixel(50, 50)));  // the hole
    const unsigned none[2] = {0, 0};
    g.DrawPolyPolygon(rings, none, 2, vtd::FM_Alternate);
    g.DrawPolyPolygon(rings, counts, 0, vtd::FM_Alternate);

    CMarkerAttr symbol;
    symbol.m_lineColor = RGB(0, 0, 255);
    symbol.m_flags = CMarkerAttr::FLAG_NO_FILL;
    const plvc::MarkerGC marker = g.SetMarker(symbol);
    EXPECT_EQ(g.GetBrush().GetStyle(), vtd::BS_Null);
    EXPECT_EQ(g.GetPen().GetColor(), shr::Color4b(0, 0, 255));
    EXPECT_EQ(marker.GetCode(), 0);
    symbol.m_flags = 0;
    symbol.m_fillColor = RGB(0, 255, 0);
    g.SetMarker(symbol);
    EXPECT_EQ(g.GetBrush().GetForegroundColor(), shr::Color4b(0, 255, 0));

    // Raster export draws into the manager's raster; an impossible size draws nothing.
    vtio::IoManager io;
    {
        // The block ends r before the raster is read back from io, so the export object is
        // finished by then.
        GraphicsPX r(io, 10, 10, shr::ColorFormat::Rgb24, 96, 96, shr::ColorReductionMethod::None, nullptr, 0);
        EXPECT_TRUE(r.IsValid());
        r.SetPen(vtd::Pen::Null());
        r.SetBrush(vtd::Brush(shr::Color4b(255, 0, 0)));
        const DPoint2 all[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        r.DrawPolygon(all, 4);
    }
    ASSERT_NE(io.GetGraphicsExport().GetRaster(), nullptr);
    EXPECT_TRUE(IsRed(io.GetGraphicsExport().GetRaster()->pixel(5, 5)));
    GraphicsPX tooBig(io, 0xFFFFFFFFu, 0xFFFFFFFFu, shr::ColorFormat::Rgb24, 96, 96, shr::ColorReductionMethod::None,
                      nullptr, 0);
    EXPECT_FALSE(tooBig.IsValid());
    tooBig.DrawPolygon(rings, 4);

    // A metafile records what is drawn.
    const shr::Box2d bounds(0, 0, 50, 50);
    GraphicsPX emf(static_cast<HDC>(nullptr), vtd::EmfType::EmfPlusDual, &bounds, nullptr);
    emf.SetPen(vtd::Pen(shr::Color4b(0, 0, 0), 1.0));
    const DPoint2 line[2] = {{0, 0}, {50, 50}};
    emf.DrawPolylineWithCaps(line, 2);
    QPicture picture;
    ASSERT_TRUE(emf.EndRecording(&picture));
    EXPECT_GT(picture.size(), 0u);
}

TEST(GraphicsPXSettings, PreferWorldCoordinatesOnlyForOne)
{
    TestServices svc;
    shr::g_Logger.Enable(true);
    // The logger is global, so older messages are dropped first; otherwise the flag message could
    // stem from an earlier test.
    shr::g_Logger.ClearBufferedMessages();
    for (int value : {0, 1, 2, -1}) {
        // The profile is set before g is built, and each value gets a new g, so no pass can keep
        // the previous setting. The values 2 and -1 guard against treating any nonzero number as
        // on.
        svc.profile[u"Settings/PreferWorldCoordinates"] = value;
        vtd::Image image(2, 2);
        GraphicsPX g(image, nullptr);
        EXPECT_EQ(g.PreferWorldCoordinates(), value == 1) << value;
        EXPECT_EQ(g.GetScale(), shr::Vec2d(1, 1));
        EXPECT_EQ(g.GetVertexMarkColor(), 0xFFFFFFu);
        EXPECT_FALSE(g.IsPrinting());
    }
    const std::string log = shr::g_Logger.GetBufferedMessages().ToUtf8();
    EXPECT_NE(log.find("***** EXPERIMENTAL FLAG Settings/PreferWorldCoordinates detected."), std::string::npos);
}
