// The raster library's colour reduction, sharpening and named 3 x 3 filters
// against their oracles (OpenCV's filter2D, GDAL's median cut), and the
// Color Reduction, Sharpen and Spatial Filter dialogs over a document.
#include "ImageDocFixture.h"
#include "RasterTestSupport.h"

#include "objects/DrawBitmap.h"
#include "raster/ImageCommands.h"
#include "raster/filters/FilterDialogs.h"

#include <gdal.h>
#include <gdal_alg.h>
#include <opencv2/imgproc.hpp>

#include <array>
#include <set>

namespace {

using namespace imgtest;

using Color = std::array<BYTE, 4>;

// Reads the image row by row into one flat array, so pixel (x, y) is at y * width + x. The bytes
// are blue, green, red, alpha whatever the image's format, which lets images of different formats
// be compared by colour.
std::vector<Color> Colors(const pxm::GBitmap& bm)
{
    std::vector<Color> out(static_cast<std::size_t>(bm.GetWidth()) * bm.GetHeight());
    for (int y = 0; y < bm.GetHeight(); ++y)
        bm.ReadBGRA(y, 0, bm.GetWidth(), out[static_cast<std::size_t>(y) * bm.GetWidth()].data());
    return out;
}

// Leaves alpha out, so pixels that differ in transparency alone count as one colour.
std::size_t DistinctRgb(const pxm::GBitmap& bm)
{
    std::set<std::array<BYTE, 3>> s;
    for (const Color& c : Colors(bm)) s.insert({c[0], c[1], c[2]});
    return s.size();
}

// A w x h image of 24-bit colour with random smooth-ish colours.
void RandomImage(pxm::GCachedBitmap& bm, int w, int h, int cf, unsigned seed)
{
    // A failed ASSERT leaves this helper and not the calling test; it is also why the image comes
    // back through a parameter, since ASSERT needs a void function.
    ASSERT_TRUE(bm.Create(w, h, cf));
    // A fixed seed gives the same image on each run, so a failure can be repeated.
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The casts wrap past 255: at x = 60 a draw of 10 gives 310, stored as 54, which puts
            // sharp edges among the smooth ramps. Values in braces are evaluated left to right, so
            // the draws are taken in a fixed order.
            const BYTE p[4] = {static_cast<BYTE>(x * 5 + rng() % 40), static_cast<BYTE>(y * 7 + rng() % 40),
                               static_cast<BYTE>((x + y) * 3 + rng() % 90), static_cast<BYTE>(cf == pxm::CF_BGRA32 ? 100 + rng() % 150 : 255)};
            bm.WriteBGRA(y, x, 1, p);
        }
}

// Fits 24-bit images, since it takes three bytes a pixel straight from each row. Rows are copied
// one at a time because the two row strides may differ.
cv::Mat MatOf(const pxm::GBitmap& bm)
{
    cv::Mat m(bm.GetHeight(), bm.GetWidth(), CV_8UC3);
    for (int y = 0; y < bm.GetHeight(); ++y) std::memcpy(m.ptr(y), bm.GetRow(y), static_cast<std::size_t>(bm.GetWidth()) * 3);
    return m;
}

}  // namespace

// Each mode's response to one bright pixel is its kernel (clamped at 0);
// on an image of colour it is OpenCV's filter2D with the kernel turned half
// a turn, edges replicated; alpha stays. Other modes are refused.
TEST(Filter3x3, ImpulseGivesTheKernelAndImagesMatchFilter2D)
{
    // Relies on the modes being consecutive numbers, 3 to 19, as the refusals of 2 and 20 below
    // and the dialog's list also show.
    for (int mode = pxm::F3_LaplacianOmni1; mode <= pxm::F3_LineRightLeft; ++mode) {
        SCOPED_TRACE(mode);
        const int* k = pxm::GetFilter3x3Kernel(mode);
        ASSERT_NE(k, nullptr);
        pxm::GCachedBitmap impulse;
        ASSERT_TRUE(impulse.Create(5, 5, pxm::CF_BGRA32));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                // One pixel of 40 on black makes each neighbour 40 times a kernel weight: a weight
                // of 2 gives 80, one of 7 would give 280 and stop at 255, and a negative one gives
                // 0.
                const BYTE v = x == 2 && y == 2 ? 40 : 0;
                const BYTE p[4] = {v, v, v, 200};
                impulse.WriteBGRA(y, x, 1, p);
            }
        ASSERT_TRUE(impulse.Convolute3x3(mode, nullptr));
        const auto px = Colors(impulse);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                const int dx = x - 2, dy = y - 2;
                // The kernel is stored row by row, so the pixel right of the centre (dx 1, dy 0)
                // takes entry 5. Pixels outside the 3 x 3 block must stay 0.
                const int expect = std::abs(dx) <= 1 && std::abs(dy) <= 1 ? std::clamp(40 * k[(dy + 1) * 3 + dx + 1], 0, 255) : 0;
                const Color& c = px[static_cast<std::size_t>(y * 5 + x)];
                EXPECT_EQ(c[0], expect) << x << "," << y;
                EXPECT_EQ(c[2], expect) << x << "," << y;
                EXPECT_EQ(c[3], 200);
            }

        pxm::GCachedBitmap image;
        RandomImage(image, 37, 203, pxm::CF_RGB24, static_cast<unsigned>(mode));  // several strips of rows
        cv::Mat kernel(3, 3, CV_32F), expected;
        // The filter spreads a pixel by the kernel as it stands, while filter2D correlates, so the
        // kernel is turned half a turn to match: entry 0 goes to row 2, column 2 and entry 5 to
        // row 1, column 0.
        for (int i = 0; i < 9; ++i) kernel.at<float>(2 - i / 3, 2 - i % 3) = static_cast<float>(k[i]);
        cv::filter2D(MatOf(image), expected, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        ASSERT_TRUE(image.Convolute3x3(mode, nullptr));
        // The largest difference over all pixels and channels must be 0, so no rounding is allowed
        // for.
        EXPECT_EQ(cv::norm(MatOf(image), expected, cv::NORM_INF), 0);
    }
    pxm::GCachedBitmap image;
    RandomImage(image, 4, 4, pxm::CF_RGB24, 1);
    const auto before = Colors(image);
    // The numbers just below and above the valid range. A refusal must also leave the pixels
    // alone, which is checked after both calls.
    EXPECT_FALSE(image.Convolute3x3(2, nullptr));
    EXPECT_FALSE(image.Convolute3x3(20, nullptr));
    EXPECT_EQ(Colors(image), before);
}

// Strength 0 changes nothing, 1 adds the detail, -1 gives the blur; an
// indexed image takes the colours it needs.
TEST(Sharpen, StrengthScalesTheDetail)
{
    pxm::GCachedBitmap image;
    RandomImage(image, 30, 150, pxm::CF_RGB24, 7);
    const cv::Mat src = MatOf(image);
    cv::Mat blur;
    // With a size of 0, OpenCV works out the kernel size from the sigma of 1.
    cv::GaussianBlur(src, blur, cv::Size(0, 0), 1.0, 1.0, cv::BORDER_REPLICATE);
    for (double s : {0.0, 1.0, -1.0, 0.35}) {
        SCOPED_TRACE(s);
        pxm::GCachedBitmap copy;
        // Each strength starts from a fresh copy, so the results do not build on one another.
        ASSERT_TRUE(copy.Create(image, nullptr));
        ASSERT_TRUE(copy.Sharpen(s, nullptr));
        cv::Mat expected;
        // This is src + s * (src - blur) written as one weighted sum. With src 100, blur 80 and s
        // 0.35 it gives 135 - 28 = 107; with s = -1 the source drops out and the blur is left.
        cv::addWeighted(src, 1 + s, blur, -s, 0, expected);
        EXPECT_LE(cv::norm(MatOf(copy), expected, cv::NORM_INF), 1);  // the blur is rounded strip by strip
    }
    EXPECT_FALSE(image.Sharpen(1.5, nullptr));
    // NaN compares false with everything, so a range check that looks only for values too low or
    // too high would let it through.
    EXPECT_FALSE(image.Sharpen(std::nan(""), nullptr));
    pxm::GCachedBitmap indexed;
    ASSERT_TRUE(indexed.Create(8, 8, pxm::CF_Indexed8));
    // Blurring black and white gives greys that a table of two entries cannot hold, so more than
    // two colours afterwards show that the image was not tied to its old table.
    const pxm::ColorTableItem table[2] = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    indexed.FillColorTable(table, 2);
    indexed.GetRow(4)[4] = 1;
    ASSERT_TRUE(indexed.Sharpen(-1.0, nullptr));
    EXPECT_GT(DistinctRgb(indexed), 2u);
}

// GDAL's median-cut palette for the image, as the test reads it itself.
std::vector<Color> GdalPalette(const pxm::GBitmap& bm, int count)
{
    // The drivers must be registered before the MEM driver can be looked up by name.
    GDALAllRegister();
    const int w = bm.GetWidth(), h = bm.GetHeight();
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("MEM"), "", w, h, 3, GDT_Byte, nullptr);
    const auto px = Colors(bm);
    std::vector<BYTE> plane(static_cast<std::size_t>(w) * h);
    for (int band = 0; band < 3; ++band) {
        // GDAL's bands are filled in the order red, green, blue while the pixels are blue first,
        // so band 0 takes byte 2 and band 2 takes byte 0.
        for (std::size_t i = 0; i < plane.size(); ++i) plane[i] = px[i][static_cast<std::size_t>(2 - band)];
        // GDAL numbers its bands from 1.
        EXPECT_EQ(CE_None, GDALRasterIO(GDALGetRasterBand(ds, band + 1), GF_Write, 0, 0, w, h, plane.data(), w, h, GDT_Byte, 0, 0));
    }
    GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
    GDALComputeMedianCutPCT(GDALGetRasterBand(ds, 1), GDALGetRasterBand(ds, 2), GDALGetRasterBand(ds, 3), nullptr,
                            count, table, nullptr, nullptr);
    std::vector<Color> out;
    for (int i = 0; i < GDALGetColorEntryCount(table); ++i) {
        const GDALColorEntry* e = GDALGetColorEntry(table, i);
        // c1 is red and c3 is blue, so the entry is turned round to match the byte order of Color.
        out.push_back({static_cast<BYTE>(e->c3), static_cast<BYTE>(e->c2), static_cast<BYTE>(e->c1), 255});
    }
    // GDAL handles are not freed by themselves, so the table and the dataset are released by hand
    // once the colours are copied out.
    GDALDestroyColorTable(table);
    GDALClose(ds);
    return out;
}

// A four-colour image reduced to four colours loses nothing (both median
// cut and popularity); any result keeps at most n colours and its alpha;
// method 1 uses GDAL's median-cut palette; an indexed image keeps its
// pixels and gets its table reduced; bad methods and counts are refused.
TEST(QuantizeColors, MethodsKeepAtMostNColours)
{
    pxm::GCachedBitmap four;
    ASSERT_TRUE(four.Create(9, 7, pxm::CF_RGB24));
    const Color quad[4] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {30, 200, 40, 255}, {220, 10, 120, 255}};
    // Row 0 already runs through entries 0, 3, 2, 1, so all four colours are present and a limit
    // of 4 is met exactly.
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) four.WriteBGRA(y, x, 1, quad[(x * 3 + y) % 4].data());
    // Method 1 is left out here; it is held to GDAL's palette further down instead.
    for (int method : {2, 3}) {
        pxm::GCachedBitmap copy;
        ASSERT_TRUE(copy.Create(four, nullptr));
        std::vector<RGBQUAD> palette;
        ASSERT_TRUE(copy.QuantizeColors(method, 4, palette, nullptr));
        EXPECT_EQ(Colors(copy), Colors(four)) << method;
        EXPECT_EQ(palette.size(), 4u);
    }

    pxm::GCachedBitmap image;
    RandomImage(image, 64, 48, pxm::CF_BGRA32, 11);
    for (int method : {1, 2, 3})
        for (int n : {2, 16, 256}) {
            SCOPED_TRACE(testing::Message() << method << " " << n);
            pxm::GCachedBitmap copy;
            ASSERT_TRUE(copy.Create(image, nullptr));
            std::vector<RGBQUAD> palette;
            ASSERT_TRUE(copy.QuantizeColors(method, n, palette, nullptr));
            EXPECT_LE(DistinctRgb(copy), static_cast<std::size_t>(n));
            EXPECT_LE(palette.size(), static_cast<std::size_t>(n));
            const auto a = Colors(copy), b = Colors(image);
            // An ASSERT stops at the first wrong alpha instead of reporting up to 3072 pixels.
            for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i][3], b[i][3]);
            if (method == 1) {
                std::vector<Color> ours;
                for (const RGBQUAD& q : palette) ours.push_back({q.rgbBlue, q.rgbGreen, q.rgbRed, 255});
                // Compares the palettes entry by entry, so the order must agree with GDAL's as
                // well as the colours.
                EXPECT_EQ(ours, GdalPalette(image, n));
            }
        }

    pxm::GCachedBitmap indexed;
    ASSERT_TRUE(indexed.Create(16, 16, pxm::CF_Indexed8));
    std::vector<pxm::ColorTableItem> table;
    // The first byte is i itself, so the 200 entries are all different, though the third wraps: i
    // = 100 gives 300, stored as 44.
    for (int i = 0; i < 200; ++i) table.push_back({BYTE(i), BYTE(255 - i), BYTE(i * 3), 255});
    indexed.FillColorTable(table.data(), 200);
    // x * 16 + y runs through 0 to 255 once, so each of the 200 entries is used by at least one
    // pixel.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) indexed.GetRow(y)[x] = static_cast<BYTE>((x * 16 + y) % 200);
    // Keeps the 16 indices of the first row, to show that the reduction changes the table and not
    // the pixels.
    std::vector<BYTE> indices(indexed.GetRow(0), indexed.GetRow(0) + 16);
    std::vector<RGBQUAD> palette;
    ASSERT_TRUE(indexed.QuantizeColors(2, 8, palette, nullptr));
    EXPECT_EQ(pxm::CF_Indexed8, indexed.GetColorFormat());
    EXPECT_EQ(indices, std::vector<BYTE>(indexed.GetRow(0), indexed.GetRow(0) + 16));
    EXPECT_LE(DistinctRgb(indexed), 8u);

    // One step outside each limit: methods 0 and 4 around 1 to 3, and counts 1 and 257 around 2 to
    // 256.
    for (auto [method, n] : {std::pair{0, 16}, {4, 16}, {2, 1}, {2, 257}})
        EXPECT_FALSE(image.QuantizeColors(method, n, palette, nullptr)) << method << " " << n;
}

namespace {

// Runs the filter dialogs on the document's image. Expected gives the result to compare with,
// working on a copy of the image as it is at that moment, so it has to be called before the Apply
// or OK it checks.
class FilterDialogTest : public ImageDocTest {
protected:
    // The image after the operation on a copy of it as it is now.
    std::vector<BYTE> Expected(const std::function<void(pxm::GCachedBitmap&)>& op)
    {
        pxm::GCachedBitmap copy;
        EXPECT_TRUE(copy.Create(Bitmap(), nullptr));
        op(copy);
        return PixelsOf(copy);
    }
    template <typename Dlg>
    void OpenOn(Open<Dlg>& dlg, CDrawBitmapBase* object)
    {
        // The object is set before Create, because the dialog is checked right after opening for
        // whether Reset is enabled, which depends on the object.
        dlg.m_pBitmapObject = object;
        dlg.m_pDoc = doc.get();
        ASSERT_TRUE(dlg.Create(nullptr));
    }
    // Sends the command message that a click on the button would send.
    void Press(CWnd& dlg, int id) { dlg.SendMessage(WM_COMMAND, Cmd(id, BN_CLICKED), 0); }
};

}  // namespace

// Apply twice then Reset gives back the image as opened, both steps kept;
// OK after Apply applies nothing more, OK alone applies once, Close keeps;
// the count must lie in 2 to 256; the method code is the list index + 1.
TEST_F(FilterDialogTest, ColorReductionProtocol)
{
    const auto original = PixelsOf(Bitmap());
    {
        Open<CQuantizationDlg> dlg;
        OpenOn(dlg, image);
        EXPECT_EQ(TextOf(dlg, IDC_FILTER_VALUE), CString(u"2"));
        EXPECT_TRUE(dlg.GetDlgItem(IDC_ADJUST_RESET)->IsWindowEnabled());
        SetText(dlg, IDC_FILTER_VALUE, u"16");
        auto* methods = dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_QUANT_METHOD));
        ASSERT_NE(methods, nullptr);
        EXPECT_EQ(methods->GetCurSel(), 0);
        EXPECT_EQ(methods->GetCount(), 3);
        methods->SetCurSel(1);
        // List index 1 stands for method 2. The result is worked out now, while the image is still
        // the original.
        const auto once = Expected([](pxm::GCachedBitmap& b) {
            std::vector<RGBQUAD> p;
            b.QuantizeColors(2, 16, p, nullptr);
        });
        Press(dlg, IDC_ADJUST_APPLY);
        EXPECT_EQ(PixelsOf(Bitmap()), once);
        Press(dlg, IDC_ADJUST_APPLY);
        EXPECT_EQ(Steps(), 2);
        Press(dlg, IDC_ADJUST_RESET);
        EXPECT_EQ(PixelsOf(Bitmap()), original);
        // Reset restores the pixels without adding or removing an undo step.
        EXPECT_EQ(Steps(), 2);
        // With the flag cleared, OK would apply again.
        EXPECT_FALSE(dlg.m_bApplied);

        // 1 is refused with the range message, 256 taken
        SetText(dlg, IDC_FILTER_VALUE, u"1");
        EXPECT_TRUE(ShowsBox([&] { Press(dlg, IDC_ADJUST_APPLY); }));
        EXPECT_EQ(Steps(), 2);
        SetText(dlg, IDC_FILTER_VALUE, u"256");
        Press(dlg, IDC_ADJUST_APPLY);
        EXPECT_EQ(Steps(), 3);
        // The Apply with 256 came last and the flag is set, so OK ends the dialog and the count
        // stays at 3.
        dlg.OnOK();
        EXPECT_TRUE(dlg.Ended());
        EXPECT_EQ(Steps(), 3);
        dlg.DestroyWindow();
    }
    // The rounds share one document, so each method works on the image the round before left. That
    // is why the expected pixels and the step count are taken afresh each time.
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        Open<CQuantizationDlg> dlg;
        OpenOn(dlg, image);
        SetText(dlg, IDC_FILTER_VALUE, u"5");
        dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_QUANT_METHOD))->SetCurSel(index);
        const auto expected = Expected([index](pxm::GCachedBitmap& b) {
            std::vector<RGBQUAD> p;
            b.QuantizeColors(index + 1, 5, p, nullptr);
        });
        const int steps = Steps();
        dlg.OnOK();  // OK without Apply applies once
        EXPECT_EQ(Steps(), steps + 1);
        EXPECT_EQ(PixelsOf(Bitmap()), expected);
        dlg.DestroyWindow();
    }
    {
        Open<CQuantizationDlg> dlg;
        OpenOn(dlg, image);
        Press(dlg, IDC_ADJUST_APPLY);
        const auto applied = PixelsOf(Bitmap());
        // Cancelling keeps what Apply did; Reset is the way back.
        dlg.SendMessage(WM_COMMAND, Cmd(IDCANCEL, BN_CLICKED), 0);
        EXPECT_EQ(PixelsOf(Bitmap()), applied);
        dlg.DestroyWindow();
    }
}

// An image object that is not a backdrop: Reset stays disabled and Apply
// works on the object's own image.
TEST_F(FilterDialogTest, NonBackdropDisablesReset)
{
    auto* plain = new CDrawBitmap;
    pxm::GCachedBitmap& bm = *plain->GetWorkingImage().GetWritableBitmap();
    RandomImage(bm, 20, 10, pxm::CF_RGB24, 5);
    plain->GetPixelSize();
    // The document's list takes the object, and the test does not delete it.
    doc->m_DispList.AddTail(plain);
    pxm::GCachedBitmap copy;
    ASSERT_TRUE(copy.Create(bm, nullptr));
    // The expected pixels come from a copy made before the dialog touches the object.
    copy.Convolute3x3(pxm::F3_SobelHorizontal, nullptr);
    Open<CSpatialBitmapFilter> dlg;
    dlg.m_pBitmapObject = plain;
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_FALSE(dlg.GetDlgItem(IDC_ADJUST_RESET)->IsWindowEnabled());
    // Entry 6 carries mode 9, as the list's data is the index + 3, and that is Sobel horizontal.
    dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_SPATIAL_FILTER))->SetCurSel(6);
    dlg.SendMessage(WM_COMMAND, Cmd(IDC_ADJUST_APPLY, BN_CLICKED), 0);
    EXPECT_EQ(PixelsOf(bm), PixelsOf(copy));
    dlg.DestroyWindow();
}

// The percentage is a hundredth of the strength; 101 is refused; a changed
// percentage after Apply does not make OK apply again.
TEST_F(FilterDialogTest, SharpenPassesPercentOverHundred)
{
    Open<CSharpenBitmap> dlg;
    OpenOn(dlg, image);
    EXPECT_EQ(TextOf(dlg, IDC_FILTER_VALUE), CString(u"0"));
    SetText(dlg, IDC_FILTER_VALUE, u"-40");
    // -40 percent becomes a strength of -0.4, which moves the image towards its blur.
    const auto expected = Expected([](pxm::GCachedBitmap& b) { b.Sharpen(-0.4, nullptr); });
    Press(dlg, IDC_ADJUST_APPLY);
    EXPECT_EQ(PixelsOf(Bitmap()), expected);
    EXPECT_EQ(Steps(), 1);
    // 101 would be a strength of 1.01, so the dialog shows a box and no step is added.
    SetText(dlg, IDC_FILTER_VALUE, u"101");
    EXPECT_TRUE(ShowsBox([&] { Press(dlg, IDC_ADJUST_APPLY); }));
    EXPECT_EQ(Steps(), 1);
    // OK still ends the dialog without applying 70, so the pixels stay those of -40. The spatial
    // filter dialog differs: a new choice there clears the flag.
    SetText(dlg, IDC_FILTER_VALUE, u"70");
    dlg.OnOK();
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(PixelsOf(Bitmap()), expected);
    dlg.DestroyWindow();
}

// The 17 entries in order give modes 3 to 19; two Applies of Sobel
// horizontal compound; another filter after Apply makes OK apply again.
TEST_F(FilterDialogTest, SpatialFilterListAndProtocol)
{
    Open<CSpatialBitmapFilter> dlg;
    OpenOn(dlg, image);
    auto* list = dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_SPATIAL_FILTER));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 17);
    EXPECT_EQ(list->GetCurSel(), 0);
    const char16_t* names[] = {u"Laplacian Omnidirectional Filter 1", u"Laplacian Omnidirectional Filter 2",
                               u"Laplacian Omnidirectional Filter 3", u"Laplacian diagonal", u"Laplacian horizontal",
                               u"Laplacian vertical", u"Sobel horizontal", u"Sobel vertical", u"Prewitt horizontal",
                               u"Prewitt vertical", u"Shift-difference diagonal", u"Shift-difference horizontal",
                               u"Shift-difference vertical", u"Line Segment horizontal", u"Line Segment vertical",
                               u"Line Segment L-R", u"Line Segment R-L"};
    // Checks the text together with the number behind it, since a name moved in the list without
    // its mode would run the wrong filter.
    for (int i = 0; i < 17; ++i) {
        CString text;
        list->GetLBText(i, text);
        EXPECT_EQ(text, CString(names[i]));
        EXPECT_EQ(static_cast<int>(list->GetItemData(i)), i + 3);
    }
    list->SetCurSel(6);
    // The change message is sent by hand, so the dialog hears of the new selection as it would
    // from a user.
    dlg.SendMessage(WM_COMMAND, Cmd(IDC_SPATIAL_FILTER, CBN_SELCHANGE), 0);
    const auto original = PixelsOf(Bitmap());
    // The second pass filters the clamped output of the first, so it has to be run twice here too.
    const auto twice = Expected([](pxm::GCachedBitmap& b) {
        b.Convolute3x3(pxm::F3_SobelHorizontal, nullptr);
        b.Convolute3x3(pxm::F3_SobelHorizontal, nullptr);
    });
    Press(dlg, IDC_ADJUST_APPLY);
    Press(dlg, IDC_ADJUST_APPLY);
    EXPECT_EQ(PixelsOf(Bitmap()), twice);
    EXPECT_EQ(Steps(), 2);
    Press(dlg, IDC_ADJUST_RESET);
    EXPECT_EQ(PixelsOf(Bitmap()), original);

    Press(dlg, IDC_ADJUST_APPLY);
    list->SetCurSel(10);
    // This change message makes the dialog forget that it applied, so the OK below runs the new
    // filter.
    dlg.SendMessage(WM_COMMAND, Cmd(IDC_SPATIAL_FILTER, CBN_SELCHANGE), 0);
    EXPECT_FALSE(dlg.m_bApplied);
    // Taken after the third Apply, so the expected image is the shift difference of the Sobel
    // result and not of the original.
    const auto then = Expected([](pxm::GCachedBitmap& b) { b.Convolute3x3(pxm::F3_ShiftDiagonal, nullptr); });
    dlg.OnOK();
    // Two Applies, one more after Reset and the one by OK make four; Reset added none.
    EXPECT_EQ(Steps(), 4);
    EXPECT_EQ(PixelsOf(Bitmap()), then);
    dlg.DestroyWindow();
}

// The view's commands for the three dialogs are installed.
TEST_F(FilterDialogTest, CommandsInstalled)
{
    InstallImageCommands();
    ViewImageServices* services = GetViewImageServices();
    // An ASSERT, because the checks below go through this pointer.
    ASSERT_NE(services, nullptr);
    for (UINT id : {ID_IMAGE_COLOR_REDUCTION, ID_IMAGE_SHARPEN, ID_IMAGE_SPATIAL_FILTERS})
        EXPECT_EQ(services->rasterCommands.count(id), 1u) << id;
    EXPECT_TRUE(services->changeColorFormat);
    // Takes the installed services out again, so they do not carry over into tests that run later
    // in the same process.
    SetViewImageServices(nullptr);
}
