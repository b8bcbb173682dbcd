// Image backdrops in the display list's extents and moves, the geographic
// extents of the images, and the progress of whole-list transforms.
#include "BitmapTestSupport.h"
#include "ObjectFakes.h"
#include "objects/BitmapBackdrop.h"
#include "objects/DrawMarker.h"
#include "objects/MarkerAttr.h"
#include "objects/PlxProgress.h"

namespace {

// A calibration whose coordinate system may already be geographic.
class GeoCalibration : public objtest::FakeCalibration {
public:
    bool IsGeographicSystem() const override { return geographic; }
    bool geographic = false;
};

// Remembers the fractions a gauge was given.
class CountingGauge : public IProgressGauge {
public:
    // The gauge is handed over to the code under test, so it writes into a vector of the fixture,
    // which can still be read once the gauge is gone.
    explicit CountingGauge(std::vector<double>& f) : fractions(f) {}
    void Restart() override {}
    void SetText(const CString&) override {}
    bool SetFraction(double f) override
    {
        fractions.push_back(f);
        return true;
    }
    bool PumpMessages() override { return true; }
    std::vector<double>& fractions;
};

// Replaces the progress gauge with a recording one and adds image backdrops to the document's
// list. A test reads from captions which gauges were asked for, and from fractions what they were
// told, in order.
class ImageListTest : public objtest::ObjectTest {
protected:
    void SetUp() override
    {
        objtest::ObjectTest::SetUp();
        SetProgressGaugeFactory([this](const CString& caption, int flags, int delay) {
            // Caption, flags and delay are joined by blanks, so "... 2 100" in a test means flags
            // 2 and delay 100.
            captions.push_back(caption.ToUtf8() + " " + std::to_string(flags) + " " + std::to_string(delay));
            return std::make_unique<CountingGauge>(fractions);
        });
    }
    void TearDown() override
    {
        // The factory holds a pointer to this fixture and must be gone before the fixture is.
        SetProgressGaugeFactory(nullptr);
        objtest::ObjectTest::TearDown();
    }
    CBitmapBackdrop* Backdrop(const DRect& world, bool geo)
    {
        auto* b = new CBitmapBackdrop;
        bmptest::Fill(*b, 8, 8);
        b->SetWorldExtents(world);
        b->m_bGeoReferenced = geo;
        // The list takes ownership here; the returned pointer is for looking at the image and is
        // not to be deleted.
        doc.list.AddTail(b);
        return b;
    }
    std::vector<std::string> captions;
    std::vector<double> fractions;
};

TEST_F(ImageListTest, WorldAndGeographicExtentsIncludeImages)
{
    GeoCalibration calib;
    // In this mode the fake maps 100,000 world units to one degree, so the image's right edge at
    // 300,000 becomes 3 and its top at 500,000 becomes 5.
    calib.mode = objtest::FakeCalibration::Projected;
    DRect r;
    doc.list.GetWorldExtents(r);
    EXPECT_TRUE(r.IsEmpty());
    EXPECT_EQ(doc.list.GetGeoBitmapExtents(calib), DRect());

    Backdrop(DRect(100000, 500000, 300000, 200000), true);
    doc.list.AddTail(new CDrawMarker(DPoint2(3, 4), DPoint2(3, 4), CMarkerAttr(), 1));
    doc.list.GetWorldExtents(r);
    // The union takes left and bottom from the marker, which reaches 0.0005 around (3, 4), and
    // right and top from the image.
    EXPECT_EQ(r, DRect(2.9995, 500000, 300000, 3.9995));

    // Projected corners become latitude and longitude; a geographic system
    // keeps them; a failed conversion gives the empty rectangle.
    EXPECT_EQ(doc.list.GetGeoBitmapExtents(calib), DRect(2.9995 / 100000, 5, 3, 3.9995 / 100000));
    calib.geographic = true;
    EXPECT_EQ(doc.list.GetGeoBitmapExtents(calib), r);
    calib.geographic = false;
    calib.mode = objtest::FakeCalibration::Identity;
    shr::g_Logger.Enable(true);
    // Emptied first, so that the message found below stems from this call.
    shr::g_Logger.ClearBufferedMessages();
    EXPECT_EQ(doc.list.GetGeoBitmapExtents(calib), DRect());
    EXPECT_NE(shr::g_Logger.GetBufferedMessages().ToUtf8().find("GetGeoBitmapExtents: FAILED to inversely project"),
              std::string::npos);
}

TEST_F(ImageListTest, MovesLeaveGeoreferencedImagesInPlace)
{
    CBitmapBackdrop* geo = Backdrop(DRect(0, 100, 100, 0), true);
    CBitmapBackdrop* free = Backdrop(DRect(0, 100, 100, 0), false);
    auto* marker = new CDrawMarker(DPoint2(3, 4), DPoint2(3, 4), CMarkerAttr(), 1);
    doc.list.AddTail(marker);
    doc.list.SelectAll(true);
    // A copy is needed, since the pointer leads to the extents that the move changes.
    const DRect freeBefore = *free->GetWorldExtentsPtr();
    doc.list.MoveSelected(CPoint(10, 20));
    EXPECT_EQ(*geo->GetWorldExtentsPtr(), DRect(0, 100, 100, 0));
    EXPECT_NE(*free->GetWorldExtentsPtr(), freeBefore);
    EXPECT_EQ(*marker->GetLogicalPoints(), DPoint2(13, 24));
    EXPECT_EQ(captions, std::vector<std::string>{"Transforming Coordinates... 2 100"});
    // The georeferenced image stays put but still counts as one of the three steps.
    EXPECT_EQ(fractions, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));
}

TEST_F(ImageListTest, TransformAllReportsEachObjectWhenAsked)
{
    for (int i = 0; i < 4; ++i) doc.list.AddTail(new CDrawMarker(DPoint2(i, i), DPoint2(i, i), CMarkerAttr(), 1));
    DMat2 m;
    m.PostTranslate(1, 1);
    doc.list.TransformAll(m, true);
    EXPECT_TRUE(captions.empty());
    doc.list.TransformAll(m, true, true);
    EXPECT_EQ(captions, std::vector<std::string>{"Modifying Coordinates... 2 100"});
    EXPECT_EQ(fractions, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
    // Both calls moved the markers, with and without a gauge: the last went from (3, 3) to (4, 4)
    // to (5, 5).
    EXPECT_EQ(*doc.list.GetLastObject()->GetLogicalPoints(), DPoint2(5, 5));
    CDisplayList empty;
    empty.TransformAll(m, true, true);
    // An empty list asks for no gauge, so the count stays at the one from before.
    EXPECT_EQ(captions.size(), 1u);
}

}  // namespace
