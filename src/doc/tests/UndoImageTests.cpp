// Undo records of images (pixels, world rectangle, clipping) and of moves
// made by aligning the selection.
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "doc/undo/UndoImageRecords.h"
#include "doc/undo/UndoRecords.h"
#include "doc/undo/UndoTracking.h"

#include "objects/BitmapBackdrop.h"

#include <cstring>
#include <memory>

namespace {

const PixelBGRA kRed{0, 0, 255, 255};
const PixelBGRA kBlue{255, 0, 0, 255};

class ImageUndoTest : public DocTest {
protected:
    // A backdrop of w x h pixels, all `fill`, over the world rectangle.
    CBitmapBackdrop* AddBackdrop(int w, int h, PixelBGRA fill, const DRect& world)
    {
        auto* image = new CBitmapBackdrop;
        Paint(*image, w, h, fill);
        image->SetWorldExtents(world);
        image->RecalcBounds();
        doc->m_DispList.AddTail(image);
        return image;
    }
    static void Paint(CBitmapBackdrop& image, int w, int h, PixelBGRA fill)
    {
        pxm::GCachedBitmap& bm = *image.GetWorkingImage().GetWritableBitmap();
        ASSERT_TRUE(bm.Create(w, h, pxm::CF_BGRA32));
        const BYTE px[4] = {fill.b, fill.g, fill.r, fill.a};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) std::memcpy(bm.GetRow(y) + 4 * x, px, 4);
        image.GetPixelSize();
    }
    static PixelBGRA PixelOf(CBitmapBackdrop& image, int x, int y) { return image.GetWorkingImage().GetPixel(x, y); }
    static std::vector<DPoint2> ClipOf(const CBitmapBackdrop& image)
    {
        if (!image.m_bClipped || !image.m_pDrawPts) return {};
        return std::vector<DPoint2>(image.m_pDrawPts.get(), image.m_pDrawPts.get() + image.m_nDrawPts);
    }
};

void ExpectNear(const DRect& a, const DRect& b)
{
    EXPECT_NEAR(a.left, b.left, 1e-6);
    EXPECT_NEAR(a.top, b.top, 1e-6);
    EXPECT_NEAR(a.right, b.right, 1e-6);
    EXPECT_NEAR(a.bottom, b.bottom, 1e-6);
}

}  // namespace

// An image modification step keeps the pixels, size and world rectangle;
// undo and redo trade them back and forth.
TEST_F(ImageUndoTest, PixelChangeUndoAndRedo)
{
    const DRect world(0, 30, 40, 0);
    CBitmapBackdrop* image = AddBackdrop(4, 3, kRed, world);
    CUndo* step = doc->AddUndo(UNDO_IMAGE_MODIFICATION, &doc->m_DispList, TestView(), image);
    ASSERT_EQ(step->GetRecordCount(), 1);
    auto* rec = dynamic_cast<CUndoModBitmap*>(step->GetRecord(0));
    ASSERT_NE(rec, nullptr);
    ASSERT_NE(rec->GetSavedBitmap(), nullptr);
    EXPECT_TRUE(IsTracked(rec->GetSavedBitmap()));

    // The change: one pixel, then a new 2 x 2 image over another rectangle.
    image->SetPixel(1, 1, kBlue);
    EXPECT_EQ(PixelOf(*image, 1, 1), kBlue);
    const DRect moved(100, 50, 120, 30);
    Paint(*image, 2, 2, kBlue);
    image->SetWorldExtents(moved);

    EXPECT_TRUE(Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO));
    EXPECT_EQ(image->GetWorkingImage().GetWidth(), 4);
    EXPECT_EQ(image->GetWorkingImage().GetHeight(), 3);
    EXPECT_EQ(image->m_rcImage, DRect(0, 0, 4, 3));
    EXPECT_EQ(PixelOf(*image, 1, 1), kRed);
    EXPECT_EQ(PixelOf(*image, 3, 2), kRed);
    EXPECT_EQ(*image->GetWorldExtentsPtr(), world);
    EXPECT_TRUE(IsBitmapOptimized(*image));  // reductions rebuilt

    ASSERT_EQ(doc->GetRedoList().GetCount(), 1);
    EXPECT_STREQ(doc->GetRedoList().GetHead()->GetRecord(0)->GetRecordName(), "CUndoModBitmap");
    EXPECT_TRUE(Perform(doc->GetRedoList(), CUndo::PERFORM_REDO));
    EXPECT_EQ(image->GetWorkingImage().GetWidth(), 2);
    EXPECT_EQ(PixelOf(*image, 1, 1), kBlue);
    EXPECT_EQ(*image->GetWorldExtentsPtr(), moved);
    EXPECT_EQ(image->m_rcImage, DRect(0, 0, 2, 2));
}

// A copy that could not be made answers false on undo and leaves the image
// as it is, rather than putting an empty image in its place.
TEST_F(ImageUndoTest, FailedCopyLeavesTheImageAlone)
{
    CBitmapBackdrop* image = AddBackdrop(4, 3, kRed, DRect(0, 30, 40, 0));
    pxm::SetMemoryLimit(8);
    CUndo* step = doc->AddUndo(UNDO_IMAGE_MODIFICATION, &doc->m_DispList, TestView(), image);
    pxm::SetMemoryLimit(0);
    ASSERT_NE(step, nullptr);
    image->SetPixel(0, 0, kBlue);
    EXPECT_FALSE(Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO));
    EXPECT_EQ(image->GetWorkingImage().GetWidth(), 4);
    EXPECT_EQ(PixelOf(*image, 0, 0), kBlue);

    // For an object that is no image the record keeps nothing.
    CDrawPolyline* line = AddLine(0);
    CUndoModBitmap none(line);
    EXPECT_EQ(none.GetSavedBitmap(), nullptr);
    EXPECT_TRUE(none.Undo(nullptr, nullptr));
}

// Clipping an image (old clip saved, new clip recorded) and removing the
// clip both go back and forth through the two clip records.
TEST_F(ImageUndoTest, ClipAddAndRemoveUndoAndRedo)
{
    CBitmapBackdrop* image = AddBackdrop(10, 10, kRed, DRect(0, 10, 10, 0));
    const CRect full = image->GetBounds();
    const DPoint2 tri[3] = {DPoint2(full.left, full.top), DPoint2(full.right, full.top),
                            DPoint2(full.left, full.bottom)};

    // Clip an unclipped image.
    CUndo* step = doc->AddUndo(UNDO_ADD_IMAGE_CLIPPING, &doc->m_DispList, TestView(), nullptr);
    step->AddRemoveImageClip(*image);
    EXPECT_EQ(dynamic_cast<CUndoRemoveImageClip*>(step->GetRecord(0))->GetSavedPointCount(), 0);
    image->ClipToPolygon(tri, 3);
    image->RecalcBounds();
    step->AddImageClip(*image);
    const std::vector<DPoint2> clip = ClipOf(*image);
    ASSERT_FALSE(clip.empty());
    const CRect clippedBounds = image->GetBounds();

    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_FALSE(image->m_bClipped);
    EXPECT_EQ(image->GetBounds(), full);
    // Only the clip that was there comes back on redo.
    ASSERT_EQ(doc->GetRedoList().GetHead()->GetRecordCount(), 1);
    Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
    EXPECT_EQ(ClipOf(*image), clip);
    EXPECT_EQ(image->GetBounds(), clippedBounds);

    // Replacing that clip by another and undoing gives the first back.
    step = doc->AddUndo(UNDO_ADD_IMAGE_CLIPPING, &doc->m_DispList, TestView(), nullptr);
    step->AddRemoveImageClip(*image);
    const double mid = (full.left + full.right) / 2;
    const DPoint2 square[4] = {DPoint2(full.left, full.top), DPoint2(mid, full.top),
                               DPoint2(mid, full.bottom), DPoint2(full.left, full.bottom)};
    image->ClipToPolygon(square, 4);
    step->AddImageClip(*image);
    ASSERT_NE(ClipOf(*image), clip);
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(ClipOf(*image), clip);

    // Removing the clip.
    step = doc->AddUndo(UNDO_REMOVE_IMAGE_CLIPPING, &doc->m_DispList, TestView(), nullptr);
    step->AddRemoveImageClip(*image);
    image->RemoveClipping();
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(ClipOf(*image), clip);
    EXPECT_EQ(image->GetBounds(), clippedBounds);
    Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
    EXPECT_FALSE(image->m_bClipped);
    EXPECT_EQ(image->GetBounds(), full);
}

// Aligning the selection records one move per moved object; undo moves
// each back (a backdrop through its world rectangle) and redo again.
TEST_F(ImageUndoTest, AlignedSelectionMovesBackAndForth)
{
    CDrawPolyline* left = AddLine(0, true);
    CDrawPolyline* right = AddLine(50, true);
    CBitmapBackdrop* image = AddBackdrop(4, 4, kRed, DRect(200, 40, 240, 0));
    image->m_bGeoReferenced = false;  // a georeferenced one would stay in place
    image->Select(false);
    const DRect world = *image->GetWorldExtentsPtr();
    const CRect imageBounds = image->GetBounds();

    doc->m_DispList.TransformSelected(1, 0);  // align left edges
    ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
    CUndo* step = doc->GetUndoList().GetHead();
    EXPECT_EQ(step->GetCode(), 7302);
    ASSERT_EQ(step->GetRecordCount(), 2);  // the left line does not move
    for (int i = 0; i < 2; ++i) EXPECT_STREQ(step->GetRecord(i)->GetRecordName(), "CUndoMoveObj");
    const double movedX = right->GetLogicalPoints()[0].x;
    EXPECT_EQ(right->GetBounds().left, left->GetBounds().left);
    EXPECT_EQ(image->GetBounds().left, left->GetBounds().left);
    const DRect movedWorld = *image->GetWorldExtentsPtr();

    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(right->GetLogicalPoints()[0].x, 50);
    EXPECT_EQ(right->GetRealPoints()[0].x, 50);
    EXPECT_EQ(right->GetRealEndPoint(), right->GetRealPoints()[1]);  // the cached end follows
    EXPECT_EQ(left->GetLogicalPoints()[0].x, 0);
    ExpectNear(*image->GetWorldExtentsPtr(), world);
    EXPECT_EQ(image->GetBounds(), imageBounds);

    Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
    EXPECT_EQ(right->GetLogicalPoints()[0].x, movedX);
    ExpectNear(*image->GetWorldExtentsPtr(), movedWorld);
}
