/*
 * Checks a backdrop bitmap that is placed by a world rectangle: how it is stored and loaded,
 * mapped between pixels and logical units, clipped, moved and reprojected. The record tests put
 * bytes together by hand for a chosen file version, set the same version in the test services and
 * load the bytes into a new object. The geometry tests set a world rectangle first, because
 * mapping, bounds and clipping are all worked out from it. Some tests also look for messages in
 * the logger's buffer, which the fixture clears before each test.
 */
#include "BitmapTestSupport.h"
#include "objects/BitmapBackdrop.h"

#include <positionlib/TransformImage.h>

#include <gtest/gtest.h>

using namespace objtest;
using namespace bmptest;

namespace {

class BitmapBackdropTest : public ObjectTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first. Clearing the buffer afterwards means that a message found by
        // a test was logged by that test and not by an earlier one or by the set-up.
        ObjectTest::SetUp();
        shr::g_Logger.Enable(true);
        shr::g_Logger.ClearBufferedMessages();
    }
};

// Stands in for the projection service. Doubling every coordinate makes a projected point easy to
// tell from a source point, and a test sets project to choose success or failure.
class FakeImageServices : public IImageServices {
public:
    COLORREF GetWarpColor() const override { return RGB(1, 2, 3); }
    bool ShowImagesOnScreen() const override { return true; }
    CRect GetPageRect() const override { return CRect(); }
    bool GeographicToProjected(DPoint2* pts, int n) override
    {
        ++calls;
        // The points are changed even when the call then reports failure, so a caller that used
        // them regardless would show up in the test.
        for (int i = 0; i < n; ++i) pts[i].Set(pts[i].x * 2, pts[i].y * 2);
        return project;
    }
    bool IsProgrammerEnvironment() const override { return false; }
    bool project = true;
    int calls = 0;
};

// A backdrop record of an older version: the bitmap part with an image
// stored as this program stores it, then the backdrop fields.
ByteVec OldBackdropRecord(int version, const std::function<void(CArchive&)>& backdropFields)
{
    // Supplies the common record and, from version 278 on, the 2 x 2 image that is written into
    // the record.
    CBitmapBackdrop proto;
    Fill(proto, 2, 2);
    return bmptest::Store([&](CArchive& ar) {
        StoreCommonRecord(ar, proto, version);
        if (version >= 275) ar << static_cast<DWORD>(0);  // warp points
        ar << DRect(0, 0, 2, 2);
        if (version >= 278) {
            ar << static_cast<DWORD>(0) << static_cast<DWORD>(0) << static_cast<LONG>(2) << static_cast<LONG>(2);
            SerializeImage(ar, proto.GetWorkingImage(), nullptr, CString());
            backdropFields(ar);
            return;
        }
        // Versions below 272 carry a plain packed bitmap.
        ByteVec dib(40 + 8 * 2, 0);
        // The block has 56 bytes: the 40-byte header and two rows of 8, since 2 pixels of 3 bytes
        // make 6 and a row is padded to a multiple of 4.
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = 2;
        h.biHeight = 2;
        h.biPlanes = 1;
        h.biBitCount = 24;
        std::memcpy(dib.data(), &h, 40);
        // Below 263 the size is followed by the raw bitmap. From 263 on a length of 4 and four
        // zero bytes take its place, so these records carry no picture that can be decoded.
        if (version < 263) {
            ar << static_cast<DWORD>(dib.size());
            ar.Write(dib.data(), static_cast<UINT>(dib.size()));
        } else {
            ar << static_cast<DWORD>(4) << static_cast<DWORD>(0);  // compressed block, passed over
        }
        ar << static_cast<DWORD>(0);
        if (version >= 262) ar << static_cast<DWORD>(0);
        backdropFields(ar);
    });
}

// Writes the backdrop fields for versions from 262 on. The field widths depend on the version: the
// second pair of values takes 8 bytes below 265 and 16 from there on, so a reader using the wrong
// branch loses its place in everything that follows.
void WriteFields262(CArchive& ar, int version, BYTE geo, bool withOpacity, BYTE opacity)
{
    ar << 1.0 << 2.0;
    if (version < 265)
        ar << static_cast<DWORD>(0) << static_cast<DWORD>(0);
    else
        ar << 3.0 << 4.0;
    ar << DRect(10, 20, 30, 5) << CString(u"map.tif") << CString(u"src") << DRect(0, 1, 1, 0);
    // The number of clip points; with 0, no points follow.
    ar << static_cast<LONG>(0);
    if (version >= 267) ar << geo;
    if (withOpacity) ar << opacity;
}

}  // namespace

TEST_F(BitmapBackdropTest, NewBackdropRoundTrips)
{
    CBitmapBackdrop b;
    EXPECT_EQ(VTOBJ_BACKDROP, b.Type());
    // A new backdrop has no usable world rectangle until SetWorldExtents gives it one, and
    // creating it already leaves the message checked below in the log.
    EXPECT_TRUE(b.GetWorldExtentsPtr()->IsBogus());
    EXPECT_TRUE(b.m_rcSourceExtents.IsBogus());
    EXPECT_TRUE(b.m_bGeoReferenced);
    EXPECT_FALSE(b.m_bClipped);
    EXPECT_TRUE(b.m_wStatus & STATUS_BIT4);
    EXPECT_NE(std::string::npos, shr::g_Logger.GetBufferedMessages().ToUtf8().find("bitmap SetWorldExtents bogus"));

    Fill(b, 6, 4);
    b.SetWorldExtents(DRect(100, 50, 160, 10));
    b.m_strFileName = u"scan.tif";
    b.SetOpacity(0.5);
    const DPoint2 clip[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    b.SetClipPoints(clip, 4);
    b.m_bClipped = true;
    const ByteVec bytes = bmptest::Store([&](CArchive& ar) { b.Serialize(ar); });
    CBitmapBackdrop d;
    LoadBytes(bytes, [&](CArchive& ar) { d.Serialize(ar); });
    EXPECT_EQ(*b.GetWorldExtentsPtr(), *d.GetWorldExtentsPtr());
    EXPECT_EQ(CString(u"scan.tif"), d.m_strFileName);
    // The opacity must come back exactly. A single byte could not do that, as 0.5 * 255 = 127.5
    // falls between two values.
    EXPECT_DOUBLE_EQ(0.5, d.GetOpacity());
    EXPECT_TRUE(d.m_bClipped);
    EXPECT_EQ(4, d.m_nDrawPts);
    EXPECT_TRUE(d.m_bGeoReferenced);
    // The last pixel of the 6 x 4 image, so a load that stopped early or mixed up the rows would
    // be noticed.
    EXPECT_EQ(Pattern(5, 3), d.GetWorkingImage().GetPixel(5, 3));

    // A backdrop without image or rectangle must survive the trip too, with its bogus rectangle
    // still bogus.
    CBitmapBackdrop fresh;
    const ByteVec freshBytes = bmptest::Store([&](CArchive& ar) { fresh.Serialize(ar); });
    CBitmapBackdrop freshBack;
    LoadBytes(freshBytes, [&](CArchive& ar) { freshBack.Serialize(ar); });
    EXPECT_TRUE(freshBack.GetWorldExtentsPtr()->IsBogus());
    EXPECT_FALSE(freshBack.m_bClipped);
    EXPECT_TRUE(freshBack.m_bGeoReferenced);
}

TEST_F(BitmapBackdropTest, OlderRecordsByVersion)
{
    struct Case {
        int version;
        BYTE geo;
        // Versions 264 and 266 store no flag, so the loader has to assume true although geo is 0
        // in their rows. Only the 267 row really stores a 0.
        bool geoExpected;
        bool opacityByte;
        double opacity;
    } cases[] = {
        {264, 0, true, false, 1.0},   // drops an 8-byte block; no flag yet
        {266, 0, true, false, 1.0},
        {267, 0, false, false, 1.0},
        {270, 1, true, false, 1.0},   // drops a DPoint2
        {280, 1, true, true, 128 / 255.0},
    };
    for (const Case& c : cases) {
        // Serialize takes no version argument, so the services must report the version before the
        // record is loaded.
        attr.version = c.version;
        const ByteVec bytes = OldBackdropRecord(c.version, [&](CArchive& ar) {
            WriteFields262(ar, c.version, c.geo, c.opacityByte, 128);
        });
        CBitmapBackdrop d;
        LoadBytes(bytes, [&](CArchive& ar) {
            d.Serialize(ar);
            // Checked while the archive is still open: nothing left over means that every field
            // was read with the width it was written with.
            EXPECT_EQ(0u, ar.GetRemaining()) << c.version;
        });
        EXPECT_EQ(DRect(10, 20, 30, 5), *d.GetWorldExtentsPtr()) << c.version;
        EXPECT_EQ(CString(u"map.tif"), d.m_strFileName) << c.version;
        EXPECT_EQ(c.geoExpected, d.m_bGeoReferenced) << c.version;
        EXPECT_DOUBLE_EQ(c.opacity, d.GetOpacity()) << c.version;
        // Compare ClipToPolygon without overlap, which also leaves 0 points but does set the flag.
        EXPECT_FALSE(d.m_bClipped) << "a stored count of 0 is not clipped";
        // In these rows the image block is passed over, and the object reports the quoted file
        // name as the unreadable image. Version 280 stores a real image.
        if (c.version < 272) {
            EXPECT_EQ(CString(u"\"map.tif\""), d.GetUnreadableImage()) << c.version;
        }
    }
}

TEST_F(BitmapBackdropTest, RecordsOlderThan262KeepOrReadTheWorldRectangle)
{
    // Both versions carry the raw packed bitmap, but only 261 stores a world rectangle. For 260
    // the rectangle has to stay bogus.
    for (int version : {260, 261}) {
        attr.version = version;
        const ByteVec bytes = OldBackdropRecord(version, [&](CArchive& ar) {
            ar << 1.0 << static_cast<DWORD>(0) << static_cast<DWORD>(0);
            if (version == 261) ar << DRect(1, 4, 3, 2);
        });
        CBitmapBackdrop d;
        LoadBytes(bytes, [&](CArchive& ar) { d.Serialize(ar); });
        if (version == 261)
            EXPECT_EQ(DRect(1, 4, 3, 2), *d.GetWorldExtentsPtr());
        else
            EXPECT_TRUE(d.GetWorldExtentsPtr()->IsBogus());
        EXPECT_EQ(2, d.m_nWidth);
    }
}

TEST_F(BitmapBackdropTest, NegativeOrOversizedClipCountsAreRefused)
{
    for (LONG n : {-1, 1000000}) {
        attr.version = 284;
        CBitmapBackdrop b;
        Fill(b, 1, 1);
        // The qualified call writes the bitmap part alone, so that a backdrop part with a bad
        // count can be appended by hand.
        ByteVec bytes = bmptest::Store([&](CArchive& ar) { static_cast<CDrawBitmap&>(b).CDrawBitmap::Serialize(ar); });
        const ByteVec tail = bmptest::Store([&](CArchive& ar) {
            ar << DRect(0, 1, 1, 0) << CString(u"a") << CString(u"b") << DRect(0, 1, 1, 0) << n;
        });
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        CBitmapBackdrop d;
        // Load returns -1 when no archive exception was thrown, so any cause counts as a refusal.
        EXPECT_NE(-1, attr_test::Load(bytes, [&](CArchive& ar) { d.Serialize(ar); })) << n;
    }
}

TEST_F(BitmapBackdropTest, CopyIsABackdropDrawnByItsWorldRectangle)
{
    CBitmapBackdrop b;
    Fill(b, 10, 10);
    b.SetWorldExtents(DRect(0, 100, 100, 0));
    // Clone hands over ownership through a base pointer; the cast below proves that the copy is a
    // full backdrop and not just a bitmap.
    std::unique_ptr<CDrawObject> copy(b.Clone());
    auto* c = dynamic_cast<CBitmapBackdrop*>(copy.get());
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(VTOBJ_BACKDROP, c->Type());
    EXPECT_TRUE(c->GetMatrix3d() == b.GetMatrix3d());
    EXPECT_EQ(b.GetBounds(), c->GetBounds());
    EXPECT_NE(nullptr, GetBackdropWritableBitmap(c));
}

TEST_F(BitmapBackdropTest, PixelAndLogicalCoordinatesMapThroughTheWorldRectangle)
{
    CBitmapBackdrop b;
    Fill(b, 100, 50);
    // 1000 units over 100 pixels and 500 over 50 give 10 units per pixel both ways. Logical (1500,
    // 350) is therefore pixel ((1500 - 1000) / 10, (600 - 350) / 10) = (50, 25).
    b.SetWorldExtents(DRect(1000, 600, 2000, 100));  // y up
    DPoint2 p[2] = {{0, 0}, {100, 50}};
    b.PixelToLogical(p, 2);
    EXPECT_EQ(DPoint2(1000, 600), p[0]);  // the fake document's logical units are world units
    EXPECT_EQ(DPoint2(2000, 100), p[1]);
    DPoint2 q(1500, 350);
    b.LogicalToPixel(&q, 1);
    EXPECT_EQ(DPoint2(50, 25), q);
    EXPECT_EQ(CRect(10, 5, 20, 10), b.LogicalRectToPixelRect(CRect(1100, 550, 1200, 500)));
    EXPECT_EQ(CPoint(50, 25), b.LogicalToPixelPoint(CPoint(1500, 350)));
    EXPECT_EQ(4, b.GetPointCount());
    const DPoint2* real = b.GetRealPoints();
    // The corners come as top left, bottom left, top right, which is not the order of a walk
    // around the outline.
    EXPECT_EQ(DPoint2(1000, 600), real[0]);
    EXPECT_EQ(DPoint2(1000, 100), real[1]);
    EXPECT_EQ(DPoint2(2000, 600), real[2]);
}

TEST_F(BitmapBackdropTest, ClippingToAPolygonKeepsTheOverlap)
{
    CBitmapBackdrop b;
    Fill(b, 100, 100);
    b.SetWorldExtents(DRect(0, 0, 100, 100));  // logical box 0..100 both ways
    const CRect bounds = b.GetBounds();
    ASSERT_EQ(CRect(0, 0, 100, 100), bounds);
    // The long side runs along x + y = 200 and just touches the box corner (100, 100), so the
    // overlap is the whole square from 50 to 100.
    const DPoint2 tri[3] = {{50, 50}, {150, 50}, {50, 150}};
    b.ClipToPolygon(tri, 3);
    EXPECT_TRUE(b.m_bClipped);
    ASSERT_GE(b.m_nDrawPts, 4);
    DRect box;
    box.BoundPoints(b.m_pDrawPts.get(), b.m_nDrawPts);
    // BoundPoints puts the larger y in top, hence 100 before 50.
    EXPECT_EQ(DRect(50, 100, 100, 50), box);
    b.RecalcBounds();
    EXPECT_EQ(CRect(50, 50, 100, 100), b.GetBounds());

    const DPoint2 away[3] = {{500, 500}, {600, 500}, {500, 600}};
    b.ClipToPolygon(away, 3);
    // Clipped with 0 points means that nothing of the image is left, which differs from not being
    // clipped at all.
    EXPECT_TRUE(b.m_bClipped);
    EXPECT_EQ(0, b.m_nDrawPts);

    b.RemoveClipping();
    EXPECT_FALSE(b.m_bClipped);
    EXPECT_EQ(CRect(0, 0, 100, 100), b.GetBounds());
}

TEST_F(BitmapBackdropTest, SourceOutlineAndWorldMoves)
{
    FakeImageServices services;
    objsvc::SetImageServices(&services);
    CBitmapBackdrop b;
    b.m_rcSourceExtents = DRect(0, 10, 10, 0);
    services.project = false;
    b.ClipToSourceOutline(&doc);
    EXPECT_FALSE(b.m_bClipped) << "a failed projection changes nothing";
    services.project = true;
    b.ClipToSourceOutline(&doc);
    // Taken out before the assertions, because a failing ASSERT leaves the test at once and the
    // registered pointer would outlive the local object.
    objsvc::SetImageServices(nullptr);
    ASSERT_TRUE(b.m_bClipped);
    // Each of the four sides gives 100 points. On a side of 10 the step is 0.1, doubled to 0.2 by
    // the fake; point 100 is the corner (10, 0), doubled to (20, 0).
    ASSERT_EQ(400, b.m_nDrawPts);
    // Before projection (the fake doubles every coordinate).
    EXPECT_NEAR(0.2, b.m_pDrawPts[1].x, 1e-12);
    EXPECT_EQ(0, b.m_pDrawPts[1].y);
    EXPECT_EQ(DPoint2(20, 0), b.m_pDrawPts[100]);
    EXPECT_EQ(0, b.m_pDrawPts[399].x);
    EXPECT_NEAR(0.2, b.m_pDrawPts[399].y, 1e-12);

    // A geo-referenced image keeps its world rectangle; its clip moves.
    b.SetWorldExtents(DRect(0, 10, 10, 0));
    // The matrix only shifts x by 5, so the corner at 20 moves to 25.
    b.TransformWorldExtents(DMat2(1, 0, 0, 1, 5, 0));
    EXPECT_EQ(DRect(0, 10, 10, 0), *b.GetWorldExtentsPtr());
    EXPECT_EQ(DPoint2(25, 0), b.m_pDrawPts[100]);
    b.m_bGeoReferenced = false;
    b.TransformWorldExtents(DMat2(1, 0, 0, 1, 5, 0));
    EXPECT_EQ(DRect(5, 10, 15, 0), *b.GetWorldExtentsPtr());

    b.ResetClipToExtents(true);
    // Four corners plus the first one repeated to close the outline.
    ASSERT_EQ(5, b.m_nDrawPts);
    EXPECT_EQ(b.m_pDrawPts[0], b.m_pDrawPts[4]);
}

TEST_F(BitmapBackdropTest, ReprojectionBetweenTwoSystems)
{
    CBitmapBackdrop b;
    Fill(b, 64, 48);
    b.SetWorldExtents(DRect(10, 46, 11, 45));
    // Warp points, clip and the cleared flag are set so that the checks below can show Project
    // resetting each of them.
    b.SetWarpPoints({{1, 1}});
    const DPoint2 clip[3] = {{0, 0}, {1, 0}, {1, 1}};
    b.SetClipPoints(clip, 3);
    b.m_bClipped = true;
    b.m_bGeoReferenced = false;
    const PositionLib::CoordinateSystemTransformer tr(PositionLib::CoordinateSystem(u"EPSG:4326"),
                                                      PositionLib::CoordinateSystem(u"EPSG:32632"));
    // The same warp outside the object gives the expected image and box.
    shr::Box2d expectedBox;
    // Must run before Project, which replaces the working image and the rectangle used as input
    // here. The box is compared for equality, so the last two arguments have to agree with those
    // Project works with.
    auto expected = PositionLib::TransformImage(tr, b.GetWorkingImage(), shr::Box2d(10, 45, 11, 46), expectedBox, 50, 0.125);
    ASSERT_TRUE(expected);

    b.Project(tr);
    EXPECT_FALSE(b.m_wStatus & STATUS_COORDS_INVALID);
    EXPECT_EQ(plotix_geom::BoxToRect(expectedBox), *b.GetWorldExtentsPtr());
    EXPECT_GT(b.GetWorldExtentsPtr()->left, 400000);  // metres of the UTM zone
    EXPECT_TRUE(b.m_bGeoReferenced);
    EXPECT_FALSE(b.m_bClipped);
    EXPECT_TRUE(b.GetWarpPoints().empty());
    EXPECT_EQ(vtd::PF_32BPP_BGRA, b.GetWorkingImage().GetPixelFormat()) << "converted back to the original format";
    EXPECT_EQ(expected->GetWidth(), b.GetWorkingImage().GetWidth());
    EXPECT_TRUE(IsBitmapOptimized(b));

    // A rectangle that cannot be transformed marks the object and keeps it.
    CBitmapBackdrop bad;
    Fill(bad, 4, 4);
    // Latitudes of 999 and 1000 degrees do not exist, so the transformation has to fail.
    bad.SetWorldExtents(DRect(10, 1000, 11, 999));
    bad.Project(tr);
    EXPECT_TRUE(bad.m_wStatus & STATUS_COORDS_INVALID);
    EXPECT_EQ(DRect(10, 1000, 11, 999), *bad.GetWorldExtentsPtr());
    EXPECT_NE(std::string::npos, shr::g_Logger.GetBufferedMessages().ToUtf8().find("Failed to transform bitmap."));
}

TEST_F(BitmapBackdropTest, ColourFormatNames)
{
    CBitmapBackdrop b;
    struct Case {
        int cf;
        const char16_t* name;
    } cases[] = {{pxm::CF_Gray1, u"1 bit/pixel Grayscale"},
                 {pxm::CF_Indexed8, u"8 bits/pixel Indexed Color"},
                 {pxm::CF_RGB24, u"24 bits/pixel True Color"},
                 {pxm::CF_BGRX32, u"32 bits/pixel True Color"}};
    for (const Case& c : cases) {
        // The bitmap is recreated inside the same object, so the name must follow the current
        // format and not one remembered from an earlier round.
        ASSERT_TRUE(b.GetWorkingImage().GetWritableBitmap()->Create(2, 2, c.cf));
        EXPECT_EQ(CString(c.name), b.GetColorFormatName());
    }
}
