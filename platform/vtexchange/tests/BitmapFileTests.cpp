// Image files handed over between programs: written block by block as a
// tiled GeoTIFF, read back whole, and refused when they are anything else
// or larger than the memory for images.
#include <vtexchange/BitmapFile.h>

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Images are made with BitmapFileWriter in a temporary folder and checked through ReadBitmapFile
// or through GDAL itself. The pixel values come from a formula of column and row, so what is
// written and what is expected are computed by the same helpers and no sample files are needed. A
// test creates the file, stores blocks or regions, and in most cases closes the writer before it
// reads the result. The fixture makes the folder before a test, and afterwards removes it and puts
// the memory limit for images back.
class BitmapFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs that run at the same time out of each other's folder.
        m_folder = fs::temp_directory_path() / ("bitmap-file-" + std::to_string(getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        // The limit is not part of the fixture, so it is put back here even when a test ends
        // before its own reset.
        pxm::SetMemoryLimit(0);
        fs::remove_all(m_folder);
    }
    shr::GString Path(const char* name) const { return shr::GString::FromUtf8((m_folder / name).string()); }

    fs::path m_folder;
};

// The pixel of column x, row y: blue, green, red, alpha.
std::array<std::uint8_t, 4> Pixel(int x, int y)
{
    // The casts wrap at 256: column 299, row 10 gives 43, 10, 53 and 250. Blue and green differ by
    // axis, so swapped columns and rows show up, and alpha stays within 249 to 255.
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x + y),
            static_cast<std::uint8_t>(255 - (x % 7))};
}

// A block of Pixel values.
std::vector<std::uint8_t> Block(int x0, int y0, int w, int h)
{
    std::vector<std::uint8_t> out;
    // Row by row without gaps, 4 * w bytes a row, which is the layout that Write is given.
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            for (std::uint8_t v : Pixel(x, y)) out.push_back(v);
    return out;
}

// The file, read back whole, holds w x h Pixel values.
void ExpectPixels(const shr::GString& path, int w, int h)
{
    // The ASSERT macros leave only this helper, not the test that called it, so steps after a call
    // would still run.
    shr::GString error;
    const auto bitmap = vtio::ReadBitmapFile(path, error);
    ASSERT_TRUE(bitmap) << error.ToUtf8();
    ASSERT_EQ(bitmap->GetWidth(), w);
    ASSERT_EQ(bitmap->GetHeight(), h);
    std::vector<std::uint8_t> row(4 * w);
    for (int y = 0; y < h; ++y) {
        bitmap->ReadBGRA(y, 0, w, row.data());
        ASSERT_EQ(row, Block(0, y, w, 1)) << "row " << y;
    }
}

TEST_F(BitmapFileTest, BlocksWrittenInAnyOrderReadBackWhole)
{
    // Just over one tile of 256 each way, so the image takes four tiles, the last ones holding
    // only 44 columns or 14 rows. The top left tile gets its pixels from all four pieces, so a
    // later write must keep what an earlier one put there.
    const int w = 300, h = 270;
    vtio::BitmapFileWriter writer;
    shr::GString error;
    ASSERT_TRUE(writer.Create(Path("map.tif"), w, h, error)) << error.ToUtf8();
    // Four pieces that cross the tiles' borders, the last one first.
    const int pieces[][4] = {{150, 135, 150, 135}, {0, 0, 150, 135}, {150, 0, 150, 135}, {0, 135, 150, 135}};
    for (const auto& p : pieces) {
        const std::vector<std::uint8_t> block = Block(p[0], p[1], p[2], p[3]);
        ASSERT_TRUE(writer.Write(p[0], p[1], p[2], p[3], block.data(), error)) << error.ToUtf8();
    }
    ASSERT_TRUE(writer.Close(error)) << error.ToUtf8();
    EXPECT_FALSE(writer.IsOpen());

    // A tiled GeoTIFF with an alpha band, as GDAL sees it.
    GDALAllRegister();
    GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen((m_folder / "map.tif").c_str(), GA_ReadOnly));
    ASSERT_TRUE(ds);
    EXPECT_STREQ(ds->GetDriver()->GetDescription(), "GTiff");
    int bx = 0, by = 0;
    ds->GetRasterBand(1)->GetBlockSize(&bx, &by);
    // A file in strips would give the image's width, 300, here.
    EXPECT_EQ(bx, 256);
    EXPECT_EQ(by, 256);
    EXPECT_EQ(ds->GetRasterBand(4)->GetColorInterpretation(), GCI_AlphaBand);
    GDALClose(ds);

    ExpectPixels(Path("map.tif"), w, h);
}

TEST_F(BitmapFileTest, BadSizesAndBlocksAreRefused)
{
    vtio::BitmapFileWriter writer;
    shr::GString error;
    EXPECT_FALSE(writer.Create(Path("empty.tif"), 0, 5, error));
    EXPECT_FALSE(error.IsEmpty());
    std::uint8_t pixels[4 * 4] = {};
    EXPECT_FALSE(writer.Write(0, 0, 1, 1, pixels, error));  // nothing open
    ASSERT_TRUE(writer.Create(Path("small.tif"), 3, 2, error));
    // Column, row, width and height against an image of 3 x 2: left of it, above it, too wide (2 +
    // 2 > 3), too tall (1 + 2 > 2), without width, and starting just past the last column.
    const int blocks[][4] = {{-1, 0, 1, 1}, {0, -1, 1, 1}, {2, 0, 2, 1}, {0, 1, 1, 2}, {0, 0, 0, 1}, {3, 0, 1, 1}};
    for (const auto& b : blocks) {
        SCOPED_TRACE(testing::PrintToString(std::vector<int>(b, b + 4)));
        EXPECT_FALSE(writer.Write(b[0], b[1], b[2], b[3], pixels, error));
        EXPECT_EQ(error, shr::GString(u"The block does not lie inside the image."));
    }
    // The last pixel of the image is still accepted, and the refusals before it have not spoilt
    // the writer.
    EXPECT_TRUE(writer.Write(2, 1, 1, 1, pixels, error));
    EXPECT_TRUE(writer.Close(error));
    // Unwritten pixels are transparent black.
    const auto bitmap = vtio::ReadBitmapFile(Path("small.tif"), error);
    ASSERT_TRUE(bitmap) << error.ToUtf8();
    // Filled with ones, so that the zeros expected below can only come from the read.
    std::uint8_t px[4] = {1, 1, 1, 1};
    bitmap->ReadBGRA(0, 0, 1, px);
    EXPECT_EQ(std::vector<std::uint8_t>(px, px + 4), std::vector<std::uint8_t>(4, 0));
}

TEST_F(BitmapFileTest, TheReaderRefusesOtherFilesAndImagesBeyondTheMemory)
{
    shr::GString error;
    vtio::BitmapFileWriter writer;
    ASSERT_TRUE(writer.Create(Path("big.tif"), 2000, 1000, error));
    ASSERT_TRUE(writer.Close(error));
    // Four bytes a pixel make 8,000,000 bytes, one more than this limit. The message below counts
    // 11 MB, so the need is reckoned higher than the finished pixels alone.
    pxm::SetMemoryLimit(2000 * 1000 * 4 - 1);
    EXPECT_FALSE(vtio::ReadBitmapFile(Path("big.tif"), error));
    EXPECT_NE(error.Find(u"is 2000 x 1000 pixels: it needs 11 MB of memory, more than the 8 MB that images may take."), -1)
        << error.ToUtf8();
    // With the limit lifted the same file reads well, which shows that its size was the reason for
    // the refusal.
    pxm::SetMemoryLimit(0);
    EXPECT_TRUE(vtio::ReadBitmapFile(Path("big.tif"), error)) << error.ToUtf8();

    // Only GeoTIFF files are read: another format, text and a missing file are not.
    GDALAllRegister();
    GDALDataset* mem = GetGDALDriverManager()->GetDriverByName("MEM")->Create("", 2, 2, 3, GDT_Byte, nullptr);
    GDALClose(GetGDALDriverManager()->GetDriverByName("PNG")->CreateCopy((m_folder / "tile.png").c_str(), mem, false,
                                                                           nullptr, nullptr, nullptr));
    GDALClose(mem);
    std::ofstream(m_folder / "text.tif") << "II*\0not a tiff";
    for (const char* name : {"tile.png", "text.tif", "missing.tif"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(vtio::ReadBitmapFile(Path(name), error));
        EXPECT_NE(error.Find(u"holds no image"), -1) << error.ToUtf8();
    }
}

TEST_F(BitmapFileTest, RegionsAreReadInPlaceAndClippedToTheImage)
{
    // Pieces of 512 start at columns 0 and 512 and rows 0 and 512. The last one keeps 700 - 512 =
    // 188 columns and 530 - 512 = 18 rows.
    const int w = 700, h = 530;
    vtio::BitmapFileWriter writer;
    shr::GString error;
    ASSERT_TRUE(writer.Create(Path("pieces.tif"), w, h, error)) << error.ToUtf8();
    // 512-pixel pieces whose rows lie further apart than their width; the
    // right and bottom ones reach past the image and are cut.
    const int stride = 4 * 512 + 64;
    for (int y0 = 0; y0 < h; y0 += 512) {
        for (int x0 = 0; x0 < w; x0 += 512) {
            // The 64 bytes after each row's pixels keep the value 0xEE, so a writer that ignored
            // the stride would put them into the image.
            std::vector<std::uint8_t> piece(static_cast<std::size_t>(stride) * 512, 0xEE);
            for (int y = 0; y < 512; ++y) {
                const std::vector<std::uint8_t> row = Block(x0, y0 + y, 512, 1);
                std::copy(row.begin(), row.end(), piece.begin() + static_cast<std::ptrdiff_t>(y) * stride);
            }
            ASSERT_TRUE(writer.StoreRegion(piece.data(), stride, x0, y0, 512, 512, error)) << error.ToUtf8();
        }
    }
    // A corner outside the image and overlapping rows are refused.
    std::vector<std::uint8_t> one(16, 0);
    // Column 700 is the first one past the image. In the third call two pixels need 8 bytes, but
    // the rows lie only 4 apart.
    EXPECT_FALSE(writer.StoreRegion(one.data(), 4, w, 0, 1, 1, error));
    EXPECT_FALSE(writer.StoreRegion(one.data(), 4, -1, 0, 1, 1, error));
    EXPECT_FALSE(writer.StoreRegion(one.data(), 4, 0, 0, 2, 1, error));
    ASSERT_TRUE(writer.Close(error)) << error.ToUtf8();
    // Also shows that the refused calls changed no pixel.
    ExpectPixels(Path("pieces.tif"), w, h);
}

TEST_F(BitmapFileTest, TheFileGoesWithTheWriterUnlessKept)
{
    shr::GString error;
    // The inner block ends the writer's life before the check. Close is not called, so the
    // destructor alone decides about the file.
    for (const bool keep : {false, true}) {
        {
            vtio::BitmapFileWriter writer;
            ASSERT_TRUE(writer.Create(Path("temp.tif"), 8, 8, error)) << error.ToUtf8();
            writer.SetKeepFile(keep);
        }
        EXPECT_EQ(fs::exists(m_folder / "temp.tif"), keep);
    }
    // A folder without room for the whole image: nothing is made.
    vtio::BitmapFileWriter writer;
    // At four bytes a pixel this is 4,000,000,000,000 bytes, which the test takes to be more than
    // the temporary folder's disk has free.
    EXPECT_FALSE(writer.Create(Path("huge.tif"), 1000000, 1000000, error));
    EXPECT_EQ(error, shr::GString(u"The folder lacks room for the image."));
    EXPECT_FALSE(fs::exists(m_folder / "huge.tif"));
    // Unwritten tiles take no room in the file.
    ASSERT_TRUE(writer.Create(Path("sparse.tif"), 4096, 4096, error)) << error.ToUtf8();
    ASSERT_TRUE(writer.Close(error));
    // The full pixels would be 4096 * 4096 * 4 bytes, 64 MiB; the file has to stay below 1 MiB.
    EXPECT_LT(fs::file_size(m_folder / "sparse.tif"), 1u << 20);
}

TEST_F(BitmapFileTest, TheGeoreferenceAndThePngCopyAreWhatGdalReads)
{
    const int w = 300, h = 200;
    vtio::BitmapFileWriter writer;
    shr::GString error;
    ASSERT_TRUE(writer.Create(Path("geo.tif"), w, h, error)) << error.ToUtf8();
    const std::vector<std::uint8_t> all = Block(0, 0, w, h);
    ASSERT_TRUE(writer.Write(0, 0, w, h, all.data(), error)) << error.ToUtf8();
    // In GDAL's order: left edge, pixel width, rotation, top edge, rotation, pixel height. The
    // height is negative because rows run down, so the bottom edge lies at 5110000 - 200 * 100 =
    // 5090000.
    const double transform[6] = {1000000, 100, 0, 5110000, 0, -100};
    // The unknown code comes first, to show that a refused georeference leaves the writer able to
    // take a good one.
    EXPECT_FALSE(writer.SetGeoreference(transform, u"EPSG:nothing", error));
    ASSERT_TRUE(writer.SetGeoreference(transform, u"EPSG:3857", error)) << error.ToUtf8();
    // No Close follows: geo.tif is opened below while the writer still lives, so the pixels and
    // the georeference must have reached the file by then.
    ASSERT_TRUE(writer.SavePng(Path("copy.png"), error)) << error.ToUtf8();
    // GDAL keeps what a PNG cannot hold in such a side file; the copy is to come without one.
    EXPECT_FALSE(fs::exists(m_folder / "copy.png.aux.xml"));

    GDALAllRegister();
    GDALDataset* tif = static_cast<GDALDataset*>(GDALOpen((m_folder / "geo.tif").c_str(), GA_ReadOnly));
    ASSERT_TRUE(tif);
    double read[6] = {};
    ASSERT_EQ(tif->GetGeoTransform(read), CE_None);
    EXPECT_EQ(std::vector<double>(read, read + 6), std::vector<double>(transform, transform + 6));
    ASSERT_TRUE(tif->GetSpatialRef());
    EXPECT_STREQ(tif->GetSpatialRef()->GetAuthorityCode(nullptr), "3857");
    GDALDataset* png = static_cast<GDALDataset*>(GDALOpen((m_folder / "copy.png").c_str(), GA_ReadOnly));
    ASSERT_TRUE(png);
    EXPECT_STREQ(png->GetDriver()->GetDescription(), "PNG");
    ASSERT_EQ(png->GetRasterCount(), 4);
    std::vector<std::uint8_t> a(4 * w * h), b(4 * w * h);
    int bands[4] = {1, 2, 3, 4};
    // Spacings of 4, 4 * w and 1 bytes interleave the bands, so both buffers have the same layout.
    // The files are compared with each other here, not with the formula.
    ASSERT_EQ(tif->RasterIO(GF_Read, 0, 0, w, h, a.data(), w, h, GDT_Byte, 4, bands, 4, 4 * w, 1, nullptr), CE_None);
    ASSERT_EQ(png->RasterIO(GF_Read, 0, 0, w, h, b.data(), w, h, GDT_Byte, 4, bands, 4, 4 * w, 1, nullptr), CE_None);
    EXPECT_TRUE(a == b);
    GDALClose(png);
    GDALClose(tif);
}

}  // namespace
