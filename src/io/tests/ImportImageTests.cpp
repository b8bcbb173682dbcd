// Imported images: georeferenced, rectified and un-referenced placement,
// the page of an image's own limits, locked limits, cropping and the
// bounds side file.
#include "IoTestSupport.h"

#include "io/ImageRegistration.h"
#include "io/ImportImage.h"

#include "objects/BitmapBackdrop.h"
#include "tools/ExtractBitTool.h"
#include "view/ViewImageCommands.h"

namespace {

CBitmapBackdrop* FirstImage(CPlotixDoc& doc)
{
    return dynamic_cast<CBitmapBackdrop*>(
        doc.m_DispList.FindFirst([](const CDrawObject* o) { return o->Type() == VTOBJ_BACKDROP; }));
}

CBitmapBackdrop* MakeImage(int w, int h)
{
    auto* bmp = new CBitmapBackdrop;
    bmp->GetWorkingImage().GetWritableBitmap()->Create(w, h, pxm::CF_BGRA32);
    bmp->GetWorkingImage().CommitAll(nullptr);
    return bmp;
}

}  // namespace

TEST_F(ImportTest, AGeoTiffCoversTheRectangleGdalinfoReports)
{
    RunImport(Fixture("utm.tif"));
    CBitmapBackdrop* image = FirstImage(*doc);
    ASSERT_NE(image, nullptr);
    double x0, y0, x1, y1;
    ASSERT_TRUE(fixtures::GdalInfoCorners("utm.tif", x0, y0, x1, y1));
    const DRect& world = *image->GetWorldExtentsPtr();
    EXPECT_DOUBLE_EQ(world.left, x0);
    EXPECT_DOUBLE_EQ(world.right, x1);
    EXPECT_DOUBLE_EQ(world.bottom, y0);
    EXPECT_DOUBLE_EQ(world.top, y1);
    // An empty project: 10 inches along the longer side (4000 m), widened
    // by a tenth of the shorter extent on every side.
    EXPECT_DOUBLE_EQ(doc->m_XUnits, 400.0);
    EXPECT_DOUBLE_EQ(doc->m_Xmin, x0 - 200);
    EXPECT_DOUBLE_EQ(doc->m_Ymax, y1 + 200);
    EXPECT_TRUE(doc->GetTabCalib().GetProjCalib().GetGCSDef().IsProjectedSystem());
    EXPECT_EQ(prompts.systemAsked, 0);
}

TEST_F(ImportTest, ARotatedImageIsRectified)
{
    RunImport(Fixture("rotated.png"));
    CBitmapBackdrop* image = FirstImage(*doc);
    ASSERT_NE(image, nullptr);
    double x0, y0, x1, y1;
    ASSERT_TRUE(fixtures::GdalInfoCorners("rotated.png", x0, y0, x1, y1));
    // North up now: the box of the rotated corners, within a pixel (100 m).
    const DRect& world = *image->GetWorldExtentsPtr();
    EXPECT_NEAR(world.left, x0, 100);
    EXPECT_NEAR(world.right, x1, 100);
    EXPECT_NEAR(world.bottom, y0, 100);
    EXPECT_NEAR(world.top, y1, 100);
    const CSize size = image->GetPixelSize();
    EXPECT_GT(size.cx, 40);  // a 40 x 20 image turned by 30 degrees
    EXPECT_GT(size.cy, 20);
    EXPECT_EQ(doc->GetTabCalib().GetProjCalib().GetGCSDef().GetWarp(), nullptr);
}

TEST_F(ImportTest, AnUnreferencedImageTakesSixTenthsOfThePageAroundItsCentre)
{
    // A page of 10 x 8 inches at one unit per inch.
    doc->SetLimits(0, 10, 0, 8);
    doc->m_XUnits = doc->m_YUnits = 1;
    RecalcTransforms(*doc);
    CImport import(doc.get());
    std::unique_ptr<CBitmapBackdrop> image(MakeImage(400, 100));
    ASSERT_TRUE(import.PlaceUnreferencedImage(doc.get(), *image));
    const DRect& world = *image->GetWorldExtentsPtr();
    EXPECT_NEAR(world.left, 2.0, 1e-9);
    EXPECT_NEAR(world.right, 8.0, 1e-9);
    EXPECT_NEAR(world.bottom, 3.25, 1e-9);
    EXPECT_NEAR(world.top, 4.75, 1e-9);
    EXPECT_FALSE(image->GetStatus() & STATUS_BIT4);

    // Without the registration dialog an image with nothing to place it is
    // placed that way.
    RunImport(Fixture("plain.png"));
    ASSERT_NE(FirstImage(*doc), nullptr);
}

TEST_F(ImportTest, LockedLimitsStayWhenAnImageArrives)
{
    doc->m_PreserveLimitsOnImport = 1;
    const double xmax = doc->m_Xmax;
    CUndo* step = doc->AddUndo(UNDO_IMPORT, nullptr, nullptr, nullptr);
    std::unique_ptr<CBitmapBackdrop> image(MakeImage(40, 20));
    image->SetWorldExtents(DRect(0, 20, 40, 0));
    EXPECT_FALSE(UpdateLimitsForImage(step, *doc, false, *image, ImageRegistration()));
    EXPECT_EQ(doc->m_Xmax, xmax);
    EXPECT_TRUE(step->IsEmpty());
}

TEST_F(ImportTest, TheViewsRegistrationPutsTheImageOnItsOwnPageWithItsReversedAxes)
{
    // The raster area's services as the program installs them, then ours.
    ViewImageServices* before = GetViewImageServices();
    ViewImageServices services;
    SetViewImageServices(&services);
    InstallImageLimitsUpdate();
    ASSERT_TRUE(services.updateLimitsForImage);

    struct Registered : IImageRegistrationDlg {
        bool DoModal() override { return true; }
        void ApplyToImage() override {}
        bool XReversed() const override { return false; }
        bool YReversed() const override { return true; }
    } dlg;
    std::unique_ptr<CBitmapBackdrop> image(MakeImage(400, 100));
    image->SetWorldExtents(DRect(1000, 2000, 5000, 1000));
    CUndo* step = doc->AddUndo(UNDO_IMPORT, nullptr, nullptr, nullptr);
    services.updateLimitsForImage(step, *doc, *image, dlg);
    SetViewImageServices(before);

    // 10 inches along the longer side: 400 units an inch; y runs downwards.
    EXPECT_DOUBLE_EQ(doc->m_XUnits, 400.0);
    EXPECT_DOUBLE_EQ(doc->m_Xmin, 1000.0);
    EXPECT_DOUBLE_EQ(doc->m_Xmax, 5000.0);
    EXPECT_GT(doc->m_Ymin, doc->m_Ymax);
    EXPECT_FALSE(step->IsEmpty());  // zoom and limits recorded
}

TEST_F(ImportTest, ARectifiedWarpNeedsNoResampling)
{
    CImport import(doc.get());
    gcs::GCSDef def;
    gcs::WarpDef warp(gcs::WARP_COEFFICIENTS);
    // Sub-unit differences between the corners still count as rectified.
    const double c[6] = {100, 0.001, 500000, 0.002, -100, 5600000};
    warp.SetCoefficients(c);
    def.SetWarp(&warp);
    import.GetImportedSystem().SetGCSDef(def);
    DRect rect;
    EXPECT_TRUE(import.IsImageRectified(rect, 40, 20));
    EXPECT_NEAR(rect.left, 500000, 1e-6);
    EXPECT_NEAR(rect.right, 504000.02, 1e-6);
    const double turned[6] = {86.6, 50, 500000, 50, -86.6, 5600000};
    warp.SetCoefficients(turned);
    def.SetWarp(&warp);
    import.GetImportedSystem().SetGCSDef(def);
    EXPECT_FALSE(import.IsImageRectified(rect, 40, 20));
}

TEST_F(ImportTest, CroppingRecordsOneNewImageStep)
{
    CBitmapBackdrop* image = MakeImage(40, 20);
    image->SetWorldExtents(DRect(0, 20, 40, 0));
    doc->m_DispList.AddTail(image);
    CImport import(doc.get());
    const int steps = doc->GetUndoList().GetCount();
    ASSERT_TRUE(import.CropBackdropImage(image, CRect(10, 5, 30, 15), DRect(10, 15, 30, 5)));
    EXPECT_EQ(doc->GetUndoList().GetCount(), steps + 1);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_NEW_IMAGE);
    EXPECT_EQ(image->GetPixelSize(), CSize(20, 10));
    EXPECT_EQ(*image->GetWorldExtentsPtr(), DRect(10, 15, 30, 5));
}

TEST_F(ImportTest, TheCropToolCutsTheImageInANewImageStepAfterAnImportStep)
{
    InstallImageCropper();
    CBitmapBackdrop* image = MakeImage(40, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            image->GetWorkingImage().SetPixel(x, y, PixelBGRA{BYTE(x), BYTE(y), 0, 255});
    DPoint2 corners[2] = {{1000, 1000}, {5000, 3000}};  // 100 logical units a pixel
    doc->LogicalToWorld(corners, 2);
    DRect world(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    world.Normalize();
    image->SetWorldExtents(world);
    image->RecalcBounds();
    doc->m_DispList.AddTail(image);
    image->Select(true);
    const int steps = doc->GetUndoList().GetCount();

    CExtractBitTool tool;
    tool.m_CropRect = CRect(2000, 1500, 3000, 2500);
    tool.CropImage();
    ASSERT_EQ(doc->GetUndoList().GetCount(), steps + 2);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_NEW_IMAGE);
    EXPECT_EQ(doc->GetUndoList().GetAt(doc->GetUndoList().FindIndex(1))->GetCode(), UNDO_IMPORT);
    ASSERT_EQ(image->GetPixelSize(), CSize(10, 10));
    // the first row of the image lies at the top (y 3000)
    EXPECT_EQ(image->GetWorkingImage().GetPixel(0, 0), (PixelBGRA{10, 5, 0, 255}));
    EXPECT_EQ(image->GetWorkingImage().GetPixel(9, 9), (PixelBGRA{19, 14, 0, 255}));
    // the clip outline follows the new extents
    EXPECT_EQ(image->m_nDrawPts, 5);
    EXPECT_EQ(image->m_pDrawPts[0], image->m_pDrawPts[4]);

    // a band beside the image opens no step
    tool.m_CropRect = CRect(9000, 9000, 9500, 9500);
    tool.CropImage();
    EXPECT_EQ(doc->GetUndoList().GetCount(), steps + 2);
    tools::SetImageCropper(nullptr);
}

TEST_F(ImportTest, BoundsSideFilesGiveEachElementItsOwnValue)
{
    double west, east, north, south;
    // Two elements on one line in the fixture.
    ASSERT_TRUE(ReadFGDCBounds(Fixture("bounds.tif"), west, east, north, south));
    EXPECT_EQ(west, -105.5);
    EXPECT_EQ(east, -104.25);
    EXPECT_EQ(north, 40.75);
    EXPECT_EQ(south, 39.5);

    const std::string partial = WriteTemp("partial.fgd", "1.5.1.1 West: 1\n1.5.1.2 East: 2\n1.5.1.4 South: 4\n");
    WriteTemp("partial.tif", "");
    EXPECT_FALSE(ReadFGDCBounds(CString::FromUtf8(::testing::TempDir() + "partial.tif"), west, east, north, south));
    EXPECT_EQ(north, -9999.0);
}
