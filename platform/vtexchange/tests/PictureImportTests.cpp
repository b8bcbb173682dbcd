// Pictures for fill patterns: files written by GDAL's own drivers read back
// into 32-bit bitmaps, and the files and layouts that are refused.
#include <vtexchange/IoManager.h>
#include <vtexchange/PictureImport.h>

#include <commonlib/Exception.h>

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vtio::CFilterInfo;

// Writes small pictures with GDAL's own drivers, reads them back through ReadPicture or IoManager
// and compares the 32-bit bitmaps with what GDAL reads from the same files. MemPicture builds a
// dataset in memory, Write saves it and closes it, and GdalBand and Pixel then give the expected
// and the actual bytes of a position. RecordingProgress and PictureSink take the place of the
// caller's progress display, importer and error handler and record what reaches them. GDAL's
// drivers must be registered before one is looked up by name: MemPicture does so, and a test that
// does not start with it has to do it itself.
CFilterInfo Filter(const char16_t* drivers)
{
    CFilterInfo f;
    f.kind = vtio::FILTER_RASTER;
    f.id = u"ioTest";
    f.description = u"Test pictures";
    f.drivers = drivers;
    return f;
}

// The prefix keeps these files apart from others written straight into the same temporary
// directory.
std::string TempPath(const std::string& name) { return ::testing::TempDir() + "picture-" + name; }

// A picture of w x h pixels whose band b holds (x * 7 + y * 13 + b * 50) mod 256.
GDALDataset* MemPicture(int w, int h, int bands, GDALDataType type = GDT_Byte)
{
    GDALAllRegister();
    GDALDataset* mem = GetGDALDriverManager()->GetDriverByName("MEM")->Create("", w, h, bands, type, nullptr);
    // GDAL counts bands from 1, so the pixel (1, 2) of band 3 holds 7 + 26 + 150 = 183.
    for (int b = 1; b <= bands; ++b) {
        std::vector<GByte> v(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) v[std::size_t(y) * w + x] = GByte((x * 7 + y * 13 + b * 50) % 256);
        // The buffer is of bytes whatever the type of the dataset; RasterIO converts the values,
        // so a GDT_Float32 picture holds the same numbers as floats.
        EXPECT_EQ(mem->GetRasterBand(b)->RasterIO(GF_Write, 0, 0, w, h, v.data(), w, h, GDT_Byte, 0, 0), CE_None);
    }
    // The caller owns the open dataset; in these tests it is handed to Write, which closes it.
    return mem;
}

// Takes over mem: it is closed here and must not be used afterwards. The file is complete only
// once the copy is closed too, so the path is returned after both closes.
std::string Write(GDALDataset* mem, const char* driver, const std::string& name)
{
    const std::string path = TempPath(name);
    // FALSE is the strict flag: the driver may adapt what its format cannot hold exactly instead
    // of failing.
    GDALDataset* out = GetGDALDriverManager()->GetDriverByName(driver)->CreateCopy(path.c_str(), mem, FALSE, nullptr,
                                                                                   nullptr, nullptr);
    EXPECT_NE(out, nullptr) << driver;
    GDALClose(out);
    GDALClose(mem);
    return path;
}

// The pixel (x, y from the top) of a 32-bit bottom-up bitmap: blue, green, red, alpha.
const BYTE* Pixel(const shr::CDib& dib, int x, int y)
{
    // Rows are stored from the bottom, so the top row of a picture 23 pixels high is row 22 in
    // memory.
    return dib.GetBits() + std::size_t(dib.GetHeight() - 1 - y) * dib.GetStride() + std::size_t(x) * 4;
}

// Reads one band as bytes, top row first and without padding, so the pixel (x, y) is at y * width
// + x. For a palette file these are the indices, not the colours.
std::vector<GByte> GdalBand(const std::string& path, int band)
{
    GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly));
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
    std::vector<GByte> v(std::size_t(w) * h);
    EXPECT_EQ(ds->GetRasterBand(band)->RasterIO(GF_Read, 0, 0, w, h, v.data(), w, h, GDT_Byte, 0, 0), CE_None);
    GDALClose(ds);
    return v;
}

// Proportions seen; throws the abort exception at the given call.
class RecordingProgress : public shr::IProgress {
public:
    void ProgressStart(const shr::GString&, int, int) override { ++starts; }
    void ProgressStop() override { ++stops; }
    void ProgressProportion(double p) override
    {
        // The proportion is recorded before the throw, so the call that aborts is counted as well.
        proportions.push_back(p);
        // With abortAt 0 nothing is thrown. Otherwise the call of that number and any later one
        // throws, so a reader that went on after the first refusal would leave more entries in
        // proportions.
        if (abortAt > 0 && int(proportions.size()) >= abortAt) shr::ThrowAbortException(SHR_FILE, __LINE__);
    }
    void ProgressIndeterminate() override {}
    void ProgressMessage(const shr::GString&) override {}
    int starts = 0, stops = 0, abortAt = 0;
    std::vector<double> proportions;
};

// Checks each pixel of every band layout against GDAL's own reading of the same file, so a
// format's conversion when writing cannot cause a false difference.
TEST(PictureImport, PixelsEqualGdalRasterIoForColourGreyAlphaAndPalette)
{
    struct Case {
        const char* name;
        int bands;
        const char* driver;
        const char16_t* filter;
    };
    // Width and height differ, so swapped axes would show. A row of 37 pixels at 3 bytes takes 111
    // bytes, which BMP pads to 112, so padding taken for pixels would shift the rows above the
    // first.
    for (const Case& c : {Case{"rgb.png", 3, "PNG", u"PNG"}, Case{"rgba.png", 4, "PNG", u"PNG"},
                          Case{"grey.tif", 1, "GTiff", u"GTiff"}, Case{"greyalpha.png", 2, "PNG", u"PNG"},
                          Case{"rgb.bmp", 3, "BMP", u"BMP"}, Case{"rgb.tif", 3, "GTiff", u"GTiff"},
                          Case{"rgba.tif", 4, "GTiff", u"GTiff"}}) {
        const std::string path = Write(MemPicture(37, 23, c.bands), c.driver, c.name);
        RecordingProgress progress;
        shr::CDib dib;
        shr::GString reason;
        ASSERT_TRUE(vtio::ReadPicture(shr::GString::FromUtf8(path), Filter(c.filter), &progress, dib, reason))
            << c.name << ": " << reason.ToUtf8();
        ASSERT_EQ(dib.GetWidth(), 37);
        ASSERT_EQ(dib.GetHeight(), 23);
        ASSERT_EQ(dib.GetBitCount(), 32);
        // Exactly one start and one stop are expected for one picture.
        EXPECT_EQ(progress.starts, 1);
        EXPECT_EQ(progress.stops, 1);
        EXPECT_FALSE(progress.proportions.empty()) << c.name;
        std::vector<std::vector<GByte>> bands;
        for (int b = 1; b <= c.bands; ++b) bands.push_back(GdalBand(path, b));
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 37; ++x) {
                const std::size_t i = std::size_t(y) * 37 + x;
                const BYTE* p = Pixel(dib, x, y);
                const bool colour = c.bands >= 3;
                // With one or two bands the first is grey and goes to all three colours.
                const GByte r = bands[0][i], g = colour ? bands[1][i] : r, b = colour ? bands[2][i] : r;
                // Alpha is the fourth band of four or the second of two; a picture without an
                // alpha band must come out opaque, with 255.
                const GByte a = c.bands == 4 ? bands[3][i] : c.bands == 2 ? bands[1][i] : 255;
                ASSERT_EQ(p[0], b) << c.name << " " << x << "," << y;
                ASSERT_EQ(p[1], g) << c.name;
                ASSERT_EQ(p[2], r) << c.name;
                ASSERT_EQ(p[3], a) << c.name;
            }
        std::remove(path.c_str());
    }
}

TEST(PictureImport, PaletteEntriesGiveTheColours)
{
    GDALDataset* mem = MemPicture(16, 16, 1);
    GDALColorTable table;
    for (int i = 0; i < 256; ++i) {
        // The three channels follow different rules, so a mix-up of their order shows: index 100
        // gives red 100, green 155 and blue 50.
        const GDALColorEntry e = {short(i), short(255 - i), short(i / 2), 255};
        table.SetColorEntry(i, &e);
    }
    mem->GetRasterBand(1)->SetColorTable(&table);
    mem->GetRasterBand(1)->SetColorInterpretation(GCI_PaletteIndex);
    const std::string path = Write(mem, "GIF", "palette.gif");
    shr::CDib dib;
    shr::GString reason;
    ASSERT_TRUE(vtio::ReadPicture(shr::GString::FromUtf8(path), Filter(u"GIF,BIGGIF"), nullptr, dib, reason))
        << reason.ToUtf8();
    // The file's band still holds indices, and the expected colour is worked out from them by the
    // table's rules. The top left pixel has index 50, hence red 50, green 205, blue 25.
    const std::vector<GByte> index = GdalBand(path, 1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int v = index[std::size_t(y) * 16 + x];
            const BYTE* p = Pixel(dib, x, y);
            ASSERT_EQ(p[2], v);
            ASSERT_EQ(p[1], 255 - v);
            ASSERT_EQ(p[0], v / 2);
            ASSERT_EQ(p[3], 255);
        }
    std::remove(path.c_str());
}

TEST(PictureImport, RefusedFilesAndLayoutsLeaveTheBitmap)
{
    const std::string png = Write(MemPicture(8, 8, 3), "PNG", "kept.png");
    shr::CDib dib;
    shr::GString reason;
    ASSERT_TRUE(vtio::ReadPicture(shr::GString::FromUtf8(png), Filter(u"PNG"), nullptr, dib, reason));
    // The bitmap starts with a good picture, and this copy is what it must still equal after each
    // refusal.
    const shr::CDib before = dib;

    // a float grid, and pictures too large for a pattern (sparse, so the files stay small)
    const std::string grid = Write(MemPicture(8, 8, 1, GDT_Float32), "GTiff", "float.tif");
    const std::string huge = TempPath("huge.tif");
    {
        // Without this option GDAL would write out the blocks of 20000 x 20000 x 3 bytes, about
        // 1.2 GB.
        char** options = CSLSetNameValue(nullptr, "SPARSE_OK", "TRUE");
        GDALDataset* ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(huge.c_str(), 20000, 20000, 3,
                                                                                    GDT_Byte, options);
        CSLDestroy(options);
        ASSERT_NE(ds, nullptr);
        GDALClose(ds);
    }
    // 145 bytes of BMP that declare 6 x 16,777,211 pixels of 8 bits
    const std::string tall = TempPath("tall.bmp");
    {
        std::vector<unsigned char> b(145, 0);
        // BMP stores its numbers with the lowest byte first: 145 becomes 145, 0, 0, 0.
        const auto put32 = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        b[0] = 'B', b[1] = 'M';
        put32(2, 145);         // file size
        // The pixels start at 62, after the file header, the info header and two palette entries
        // of 4 bytes. That leaves 83 bytes, while rows of 6 pixels, padded to 8 bytes, would need
        // 134,217,688 for the declared height.
        put32(10, 14 + 40 + 8);  // pixel data offset
        put32(14, 40);         // header size
        put32(18, 6);          // width
        put32(22, 16777211);   // height
        b[26] = 1, b[28] = 8;  // planes, bits per pixel
        put32(30, 0);          // BI_RGB
        put32(34, 145 - 62);   // image size
        put32(46, 2);          // colours used
        b[62 + 4] = b[62 + 5] = b[62 + 6] = 255;  // the second colour white
        // The temporary stream is closed at the end of the statement, so the file is whole before
        // it is read.
        std::ofstream(tall, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), 145);
    }
    const std::string junk = TempPath("junk.png");
    std::ofstream(junk) << "not a picture at all";
    struct Case {
        std::string path;
        const char16_t* drivers;
        const char* expected;
    };
    // The last case names the good PNG read above; only the drivers of the filter differ, so the
    // refusal comes from them and not from the file.
    for (const Case& c : {Case{grid, u"GTiff", "layout that cannot be used"}, Case{huge, u"GTiff", "(20000 x 20000 pixels) is too large for a pattern"},
                          Case{tall, u"BMP", "(6 x 16777211 pixels) is too large for a pattern"},
                          Case{junk, u"PNG", "Unable to read"}, Case{TempPath("missing.png"), u"PNG", "does not exist"},
                          Case{"/vsimem/picture.png", u"PNG", "not a local file"},
                          Case{"/vsicurl/http://example.invalid/a.png", u"PNG", "not a local file"},
                          Case{png, u"VRT,WMS", "cannot be read as a picture"}}) {
        // Cleared each time, so the text of an earlier case cannot satisfy the check.
        reason = shr::GString();
        EXPECT_FALSE(vtio::ReadPicture(shr::GString::FromUtf8(c.path), Filter(c.drivers), nullptr, dib, reason)) << c.path;
        EXPECT_NE(reason.ToUtf8().find(c.expected), std::string::npos) << c.path << ": " << reason.ToUtf8();
        EXPECT_TRUE(dib == before) << c.path;
    }
    // VRT and WMS are dropped from a filter's list and the other driver stays.
    EXPECT_EQ(vtio::PictureDrivers(Filter(u"VRT,PNG,WMS")), shr::GString(u"PNG"));
    for (const std::string& p : {png, grid, huge, tall, junk}) std::remove(p.c_str());
}

TEST(PictureImport, CancelInTheProgressStopsAfterGdalReturns)
{
    const std::string path = Write(MemPicture(300, 400, 3), "PNG", "cancel.png");
    RecordingProgress progress;
    // The second report is refused, so the reading has already begun when the abort comes.
    progress.abortAt = 2;
    shr::CDib dib;
    shr::GString reason;
    EXPECT_THROW(vtio::ReadPicture(shr::GString::FromUtf8(path), Filter(u"PNG"), &progress, dib, reason),
                 shr::AbortException);
    EXPECT_EQ(progress.proportions.size(), 2u);  // GDAL stopped at the refusal
    // The progress must be stopped even when the call ends with the exception.
    EXPECT_EQ(progress.stops, 1);
    // A picture read in part is not handed over.
    EXPECT_TRUE(dib.IsEmpty());
    std::remove(path.c_str());
}

// Takes both what an import delivers and what it reports, so a test can check that a failure gives
// a message and no picture.
class PictureSink : public vtio::IImport, public shr::IError {
public:
    void ReceiveObject(vtio::TrBase& o) override
    {
        // A failed ASSERT returns from this method only, so the cast below is not reached for an
        // object of another kind, while the test itself runs on.
        ASSERT_TRUE(o.IsKindOf<vtio::TrPicture>());
        pictures.push_back(static_cast<vtio::TrPicture&>(o).GetPicture());
    }
    int Warning(WarnStyle, const shr::GString&, const shr::GString& text) override { return Record(text); }
    int ErrorMsg(const shr::GString&, const shr::GString& text, const shr::GString&, const shr::GString&, int) override
    {
        return Record(text);
    }
    int ErrorMsg(const shr::GString&, const shr::GString& text) override { return Record(text); }
    // The one place where warnings and both forms of error message end, so the size of errors
    // counts all of them.
    int Record(const shr::GString& text)
    {
        errors.push_back(text.ToUtf8());
        return 1;  // OK
    }
    std::vector<shr::CDib> pictures;
    std::vector<std::string> errors;
};

TEST(PictureImport, MatchedPngGoesToTheImporterAndJunkToTheErrorSink)
{
    vtio::IoFilterList filters;
    ASSERT_TRUE(filters.LoadImportFilters(vtio::FILTER_RASTER, shr::GString(VTIO_INI)));
    const std::string png = Write(MemPicture(12, 9, 3), "PNG", "matched.png");
    vtio::IoManager manager;
    PictureSink sink;
    manager.ConnectImport(&sink);
    manager.ConnectError(&sink);
    vtio::IoFilterList matches;
    const int index = manager.MatchFilter(shr::GString::FromUtf8(png), filters, matches, false);
    // Must come before the index is used: a negative value cast to size_t would reach far outside
    // the list.
    ASSERT_GE(index, 0);
    EXPECT_EQ(filters[std::size_t(index)].id, shr::GString(u"ioPng"));
    ASSERT_TRUE(manager.ImportPicture(filters[std::size_t(index)], shr::GString::FromUtf8(png)));
    ASSERT_EQ(sink.pictures.size(), 1u);
    EXPECT_EQ(sink.pictures[0].GetWidth(), 12);

    const std::string junk = TempPath("junk2.png");
    std::ofstream(junk) << "no picture here";
    // The matching is left out here: the junk goes straight to the PNG filter, so the failure
    // arises in the reading.
    EXPECT_FALSE(manager.ImportPicture(filters[std::size_t(index)], shr::GString::FromUtf8(junk)));
    EXPECT_EQ(sink.pictures.size(), 1u);
    // Exactly one entry also shows that the good import before reported nothing.
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_NE(sink.errors[0].find("Unable to read"), std::string::npos) << sink.errors[0];
    std::remove(png.c_str());
    std::remove(junk.c_str());
}

TEST(PictureImport, EachImageOfAMultiPageFileGoesToTheImporterInOrder)
{
    // MemPicture is not used here, so the drivers are registered directly.
    GDALAllRegister();
    const std::string path = TempPath("pages.tif");
    {
        char** options = CSLSetNameValue(nullptr, "PHOTOMETRIC", "RGB");
        GDALDataset* ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), 5, 4, 3, GDT_Byte, options);
        CSLDestroy(options);
        ASSERT_NE(ds, nullptr);
        ds->GetRasterBand(1)->Fill(10);
        // The first page has to be on disk before the second is appended to the file.
        GDALClose(ds);
        // a second page, 6 x 2, appended to the same file
        char** append = CSLSetNameValue(nullptr, "APPEND_SUBDATASET", "YES");
        GDALDataset* mem = GetGDALDriverManager()->GetDriverByName("MEM")->Create("", 6, 2, 3, GDT_Byte, nullptr);
        mem->GetRasterBand(1)->Fill(200);
        // Closing the returned copy at once writes the second page out.
        GDALClose(GetGDALDriverManager()->GetDriverByName("GTiff")->CreateCopy(path.c_str(), mem, FALSE, append, nullptr, nullptr));
        GDALClose(mem);
        CSLDestroy(append);
    }
    vtio::IoManager io;
    PictureSink sink;
    io.ConnectImport(&sink);
    io.ConnectError(&sink);
    ASSERT_TRUE(io.ImportPicture(Filter(u"GTiff"), shr::GString::FromUtf8(path)));
    ASSERT_EQ(sink.pictures.size(), 2u);
    // The widths 5 and 6 tell the pages apart and so prove their order.
    EXPECT_EQ(sink.pictures[0].GetWidth(), 5);
    EXPECT_EQ(sink.pictures[1].GetWidth(), 6);
    // Byte 2 of a pixel is red. The first pixel in memory lies in the bottom row, which does not
    // matter here because the whole band holds 200.
    EXPECT_EQ(sink.pictures[1].GetBits()[2], 200);  // red of the last page
    EXPECT_TRUE(sink.errors.empty());
    std::remove(path.c_str());
}

}  // namespace
