// Mosaic: tiles of one resolution merged byte for byte as gdalwarp merges
// them into the same grid (-wo INIT_DEST=255, the later tile winning), a
// coarser tile within 2 levels of gdalwarp -r bilinear, uncovered parts
// white, the refusals, emptied layers and Undo.
#include "RasterTestSupport.h"

#include "doc/DocLayerList.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmap.h"
#include "raster/ImageProcessing.h"

#include <mfcwnd/WinApp.h>

#include <rasterlib2/Bitmap.h>

#include <plotix_test/GdalOracle.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

// Gives each test a document and a temporary folder of its own. The process id in the folder name
// keeps test programs running at the same time from overwriting each other's files.
class MosaicTest : public RasterDocTest {
protected:
    void SetUp() override
    {
        RasterDocTest::SetUp();
        dir = std::filesystem::temp_directory_path() / ("plotix_mosaic_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // GDAL has no drivers until they are registered, and Save and Gdalwarp both go through
        // GeoTIFF files.
        GDALAllRegister();
    }
    void TearDown() override
    {
        RasterDocTest::TearDown();
        std::filesystem::remove_all(dir);
    }

    // A w x h tile whose top-left corner lies at logical (left, top), `step`
    // logical units a pixel, on the layer; pixels from `seed`.
    CBitmapBackdrop* Tile(int w, int h, int left, int top, int step, int seed, BYTE layer)
    {
        auto* tile = new CBitmapBackdrop;
        pxm::GCachedBitmap& bm = *tile->GetWorkingImage().GetWritableBitmap();
        EXPECT_TRUE(bm.Create(w, h, pxm::CF_RGB24));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                BYTE* p = bm.GetRow(y) + 3 * x;
                // The sine and cosine channels stay within 20 to 220 and the third within 0 to
                // 229. No tile pixel can therefore contain 255, which keeps tile content distinct
                // from the white of uncovered cells.
                p[0] = static_cast<BYTE>(120 + 100 * std::sin((x + seed) / 7.0));
                p[1] = static_cast<BYTE>(120 + 100 * std::cos((y - seed) / 9.0));
                p[2] = static_cast<BYTE>((x * 3 + y * 2 + seed * 40) % 230);
            }
        DPoint2 c[2] = {DPoint2(left, top), DPoint2(left + w * step, top + h * step)};
        doc->LogicalToWorld(c, 2);
        DRect world(c[0].x, c[0].y, c[1].x, c[1].y);
        // Puts the corners in order whichever way the conversion turns the axes.
        world.Normalize();
        tile->SetWorldExtents(world);
        tile->SetLayer(layer);
        tile->RecalcBounds();
        // Checks that the trip through world coordinates returns the exact logical rectangle,
        // since the expected sizes and cell positions in the tests rest on it.
        EXPECT_EQ(CRect(left, top, left + w * step, top + h * step), tile->GetBounds());
        // Tiles join the list in the order of the calls, and that order decides which one wins
        // where they overlap.
        doc->m_DispList.AddTail(tile);
        return tile;
    }
    // The tile as a GeoTIFF placed by its own corners: x logical, y the negated logical y.
    std::string Save(CBitmapBackdrop& tile, const char* name)
    {
        const std::string path = (dir / name).string();
        pxm::GCachedBitmap& bm = *tile.GetWorkingImage().GetWritableBitmap();
        // The origin and the ends of the first row and column are enough to work out the pixel
        // size in both directions.
        DPoint2 c[3] = {DPoint2(0, 0), DPoint2(bm.GetWidth(), 0), DPoint2(0, bm.GetHeight())};
        tile.PixelToLogical(c, 3);
        // The order is GDAL's geotransform: origin x, pixel width, 0, origin y, 0, pixel height.
        // With pixel (0, 0) at (30000, 20000) and 1000 units a pixel across and down, this gives
        // 30000, 1000, 0, -20000, 0, -1000.
        const double gt[6] = {c[0].x, (c[1].x - c[0].x) / bm.GetWidth(), 0, -c[0].y, 0,
                              -(c[2].y - c[0].y) / bm.GetHeight()};
        EXPECT_TRUE(plotix_test::WriteGeoTiff(bm, path, gt));
        return path;
    }
    // gdalwarp of the files into the grid of the extents at the step; red, green, blue.
    std::vector<BYTE> Gdalwarp(const std::string& inputs, const CRect& e, CSize size, const char* resampling)
    {
        const std::string out = (dir / "out.tif").string();
        // gdalwarp writes into an existing output file instead of starting afresh, so a result
        // left from an earlier call would show through.
        std::filesystem::remove(out);
        // The y values are negated as in Save, so the logical bottom becomes the minimum y.
        // Extents of 0, 0, 80000, 70000 give -te 0 -70000 80000 0.
        const std::string cmd = "gdalwarp -q -r " + std::string(resampling) + " -wo INIT_DEST=255 -te " +
                                std::to_string(e.left) + " " + std::to_string(-e.bottom) + " " +
                                std::to_string(e.right) + " " + std::to_string(-e.top) + " -ts " +
                                std::to_string(size.cx) + " " + std::to_string(size.cy) + " " + inputs + " " + out;
        EXPECT_TRUE(plotix_test::RunTool(cmd));
        int w = 0, h = 0;
        return plotix_test::ReadRgb(out, w, h);
    }
    CBitmapBackdrop* MosaicImage()
    {
        // Returns the first backdrop in the list, which is the mosaic only once its sources have
        // been taken out.
        for (POSITION pos = doc->m_DispList.GetHeadPosition(); pos;)
            if (auto* b = dynamic_cast<CBitmapBackdrop*>(doc->m_DispList.GetNext(pos))) return b;
        return nullptr;
    }
    std::vector<CDrawBitmapBase*> AllImages()
    {
        std::vector<CDrawBitmapBase*> all;
        // Collects in list order and takes every bitmap type, not just backdrops, so that the
        // refusal of a plain bitmap can be tested.
        for (POSITION pos = doc->m_DispList.GetHeadPosition(); pos;)
            if (auto* b = dynamic_cast<CDrawBitmapBase*>(doc->m_DispList.GetNext(pos))) all.push_back(b);
        return all;
    }
    // The mosaic's pixel (blue first) of grid cell (i, j), the grid's row 0 at the logical top.
    const BYTE* MosaicPixel(CBitmapBackdrop& mosaic, const CRect& e, int step, int i, int j)
    {
        // Aims at the middle of the cell so that the cast to int cannot slip into a neighbour.
        // With extents starting at 0, 0 and step 1000, cell (2, 65) is looked up at (2500, 65500).
        DPoint2 p(e.left + (i + 0.5) * step, e.top + (j + 0.5) * step);
        mosaic.LogicalToPixel(&p, 1);
        // Four bytes a pixel, so this holds only for a BGRA32 mosaic.
        return mosaic.GetWorkingImage().GetWritableBitmap()->GetRow(static_cast<int>(p.y)) + 4 * static_cast<int>(p.x);
    }

    std::filesystem::path dir;
};

}  // namespace

TEST_F(MosaicTest, AlignedTilesEqualGdalwarpByteForByte)
{
    const BYTE layer = doc->GetCurrentLayer()->GetID();
    CBitmapBackdrop* a = Tile(60, 40, 0, 0, 1000, 1, layer);
    // In cells of 1000 units this tile covers columns 30 to 79 and rows 20 to 69. It overlaps the
    // first in columns 30 to 59 and rows 20 to 39, and together they make the 80 x 70 grid.
    CBitmapBackdrop* b = Tile(50, 50, 30000, 20000, 1000, 2, layer);
    const std::string inputs = Save(*a, "a.tif") + " " + Save(*b, "b.tif");
    const std::vector<CDrawBitmapBase*> images = AllImages();
    EXPECT_EQ(CSize(80, 70), CImageProcessing::GetMosaicSize(images));
    // Taken before the call, because the mosaic replaces the tiles these extents come from.
    const CRect e = CImageProcessing::GetMosaicExtents(images);
    ASSERT_TRUE(CImageProcessing().MosaicImages(*doc, nullptr, images));

    CBitmapBackdrop* mosaic = MosaicImage();
    ASSERT_NE(nullptr, mosaic);
    EXPECT_EQ(1, doc->m_DispList.GetCount());
    EXPECT_EQ(layer, mosaic->GetLayer());
    EXPECT_EQ(e, mosaic->GetBounds());
    pxm::GCachedBitmap& bm = *mosaic->GetWorkingImage().GetWritableBitmap();
    ASSERT_EQ(pxm::CF_BGRA32, bm.GetColorFormat());
    const std::vector<BYTE> ref = Gdalwarp(inputs, e, CSize(80, 70), "bilinear");
    ASSERT_FALSE(ref.empty());
    // Counts differing bytes so that a mismatch gives one failure and not thousands. The index 2 -
    // c turns the mosaic's blue-first order into the red-first order of the reference.
    int differing = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 80; ++x)
            for (int c = 0; c < 3; ++c)
                differing += MosaicPixel(*mosaic, e, 1000, x, y)[2 - c] != ref[(static_cast<std::size_t>(y) * 80 + x) * 3 + c];
    EXPECT_EQ(0, differing);
    // outside both tiles: white
    EXPECT_EQ(255, MosaicPixel(*mosaic, e, 1000, 2, 65)[0]);
    // Cell (2, 65) lies below the first tile, which ends at row 39, and left of the second, which
    // starts at column 30.
    EXPECT_EQ(255, MosaicPixel(*mosaic, e, 1000, 2, 65)[1]);

    // Undo brings back both tiles and takes the mosaic away
    ASSERT_EQ(1, Steps());
    UndoOne();
    // The comparison is by pointer: Undo has to return the same objects in their old order, not
    // copies.
    const std::vector<CDrawBitmapBase*> back = AllImages();
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(a, back[0]);
    EXPECT_EQ(b, back[1]);
}

TEST_F(MosaicTest, CoarserTileIsEnlargedLikeGdalwarpBilinear)
{
    const BYTE layer = doc->GetCurrentLayer()->GetID();
    Tile(40, 30, 0, 0, 1000, 3, layer);
    // At 2000 units a pixel the tile covers columns 10 to 69 and rows 45 to 94 of the mosaic. The
    // finer tile ends at row 29, so the two never overlap and the reference needs the coarse file
    // alone.
    CBitmapBackdrop* coarse = Tile(30, 25, 10000, 45000, 2000, 4, layer);
    const std::string coarseFile = Save(*coarse, "coarse.tif");
    const std::vector<CDrawBitmapBase*> images = AllImages();
    const CRect e = CImageProcessing::GetMosaicExtents(images);
    // The finer step of 1000 sets the grid: 70000 by 95000 units give 70 x 95 cells.
    const CSize size = CImageProcessing::GetMosaicSize(images);
    EXPECT_EQ(CSize(70, 95), size);
    ASSERT_TRUE(CImageProcessing().MosaicImages(*doc, nullptr, images));
    CBitmapBackdrop* mosaic = MosaicImage();
    const std::vector<BYTE> ref = Gdalwarp(coarseFile, e, size, "bilinear");
    ASSERT_FALSE(ref.empty());
    double sum = 0;
    int n = 0;
    // The margins leave out border cells, where bilinear sampling reaches past the tile. Columns
    // 13 to 66 and rows 48 to 91 remain, 7128 channel values in all.
    for (int y = 48; y < 92; ++y)  // the coarse tile's rows 45..94, away from its edges
        for (int x = 13; x < 67; ++x)
            for (int c = 0; c < 3; ++c, ++n)
                sum += std::abs(MosaicPixel(*mosaic, e, 1000, x, y)[2 - c] -
                                ref[(static_cast<std::size_t>(y) * size.cx + x) * 3 + c]);
    // The limit applies to the mean difference, so single pixels may be further off.
    EXPECT_LE(sum / n, 2.0);
}

// A step below 1 gives MSG_MOSAIC_SIZE_FAILED, a non-backdrop image is refused: nothing
// changes. Layers left empty are removed; the first source's layer stays.
TEST_F(MosaicTest, RefusalsAndEmptiedLayers)
{
    // Records the message boxes so that their text can be checked with Saw.
    plotix_test::InstalledPresenter boxes;
    const BYTE first = doc->GetCurrentLayer()->GetID();
    Tile(100, 100, 0, 0, 1000, 1, first);
    CBitmapBackdrop* fine = Tile(100, 100, 0, 0, 1, 2, first);  // 100 units over 100 pixels is fine
    (void)fine;
    std::vector<CDrawBitmapBase*> images = AllImages();
    // bounds of 50 units over 100 pixels
    auto* tooFine = new CBitmapBackdrop;
    // 50 units over 100 pixels make a step of 0.5, below the smallest allowed step of 1.
    ASSERT_TRUE(tooFine->GetWorkingImage().GetWritableBitmap()->Create(100, 100, pxm::CF_RGB24));
    DPoint2 c[2] = {DPoint2(0, 0), DPoint2(50, 50)};
    doc->LogicalToWorld(c, 2);
    DRect world(c[0].x, c[0].y, c[1].x, c[1].y);
    world.Normalize();
    tooFine->SetWorldExtents(world);
    tooFine->RecalcBounds();
    doc->m_DispList.AddTail(tooFine);
    EXPECT_FALSE(CImageProcessing().MosaicImages(*doc, nullptr, AllImages()));
    EXPECT_TRUE(boxes.Saw("Error determining image mosaic file size."));
    // RemoveObject only takes the image off the list, so the test has to delete it. It must be
    // gone before the next case, or the size error could hide the refusal tested there.
    doc->m_DispList.RemoveObject(tooFine);
    delete tooFine;

    auto* plain = new CDrawBitmap;
    doc->m_DispList.AddTail(plain);
    EXPECT_FALSE(CImageProcessing().MosaicImages(*doc, nullptr, AllImages()));
    EXPECT_TRUE(boxes.Saw("Only backdrop images"));
    doc->m_DispList.RemoveObject(plain);
    delete plain;
    // Neither refusal may leave an undo step or touch the two valid tiles.
    EXPECT_EQ(0, Steps());
    EXPECT_EQ(2, doc->m_DispList.GetCount());

    // a second layer holding only a tile goes with it; the first stays
    auto extra = std::make_shared<CLayer>(BYTE{7});
    AddLayer(*doc, extra, false);
    // AllImages returns a separate vector, so deleting from the display list does not disturb this
    // loop.
    for (CDrawBitmapBase* old : AllImages()) doc->m_DispList.DeleteObject(old);
    Tile(20, 20, 0, 0, 1000, 5, first);
    Tile(20, 20, 20000, 0, 1000, 6, 7);
    // Counted with layer 7 already added, so exactly one layer fewer is expected after its only
    // tile is merged into the mosaic.
    const std::size_t layers = doc->m_LayerList.size();
    ASSERT_TRUE(CImageProcessing().MosaicImages(*doc, nullptr, AllImages()));
    EXPECT_EQ(layers - 1, doc->m_LayerList.size());
    auto hasLayer = [this](BYTE id) {
        for (const auto& l : doc->m_LayerList)
            if (l->GetID() == id) return true;
        return false;
    };
    EXPECT_TRUE(hasLayer(first));
    EXPECT_FALSE(hasLayer(7));
    // One Undo has to restore the removed layer together with both tiles.
    UndoOne();
    EXPECT_TRUE(hasLayer(7));
    EXPECT_EQ(2u, AllImages().size());
}

namespace {

// Image services that report the programmer environment, which is the answer this test depends on;
// the others are neutral values.
struct ProgrammerServices : IImageServices {
    COLORREF GetWarpColor() const override { return 0; }
    bool ShowImagesOnScreen() const override { return true; }
    CRect GetPageRect() const override { return CRect(); }
    bool GeographicToProjected(DPoint2*, int) override { return false; }
    bool IsProgrammerEnvironment() const override { return true; }
};

}  // namespace

// In the programmer environment the debug pictures go under unique names
// into the user's private runtime folder, never the shared one.
TEST_F(MosaicTest, DebugImagesGoToThePrivateFolder)
{
    const std::filesystem::path folder = CWinApp::GetUserRuntimeFolder().ToUtf8();
    ASSERT_FALSE(folder.empty());
    // rfind with position 0 tests whether the name starts with the prefix, and each match adds 1.
    auto count = [&folder](const std::string& prefix) {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            n += entry.path().filename().string().rfind(prefix, 0) == 0;
        return n;
    };
    // The folder may hold pictures from earlier runs, so only the increase is checked.
    const int before = count("PreMosaic-");
    ProgrammerServices services;
    // The registered pointer refers to a local object and must be reset before the test returns.
    // The checks up to that reset are EXPECT, not ASSERT, so a failure cannot leave the function
    // early.
    objsvc::SetImageServices(&services);
    const BYTE layer = doc->GetCurrentLayer()->GetID();
    Tile(10, 10, 0, 0, 1000, 1, layer);
    Tile(10, 10, 10000, 0, 1000, 2, layer);
    EXPECT_TRUE(CImageProcessing().MosaicImages(*doc, nullptr, AllImages()));
    // The second run merges the first mosaic with a new tile. If it reused the first picture's
    // name, the count would rise by 1 and not by 2.
    Tile(10, 10, 0, 0, 1000, 1, layer);
    EXPECT_TRUE(CImageProcessing().MosaicImages(*doc, nullptr, AllImages()));
    objsvc::SetImageServices(nullptr);
    EXPECT_EQ(before + 2, count("PreMosaic-"));
    // Matches the text anywhere in the name, so it removes more than the PreMosaic- files counted
    // above.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find("Mosaic-") != std::string::npos)
            std::filesystem::remove(entry.path());
}
