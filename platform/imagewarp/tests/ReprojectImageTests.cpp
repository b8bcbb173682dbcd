// The image reprojection between user systems: the output grid of a box or
// of the image's outline, the methods without a GDAL transformer, and the
// refusals of systems, warps and sizes it cannot use.
#include <imagewarp/ReprojectImage.h>

#include <plotix_util/WarpMethods.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The values stay within a byte (at most 252, 235 and 110), so none wraps, and the first two bytes
// of a pixel tell its column and row.
vtd::GBitmapImage& Picture()
{
    static vtd::GBitmapImage image(64, 48, vtd::PixelFormatFromColorFormat(pxm::CF_RGB24));
    pxm::GCachedBitmap& bm = *image.GetWritableBitmap();
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            BYTE* p = bm.GetRow(y) + 3 * x;
            p[0] = static_cast<BYTE>(x * 4);
            p[1] = static_cast<BYTE>(y * 5);
            p[2] = static_cast<BYTE>(x + y);
        }
    return image;
}

// Grid positions twice the image positions, plus (10, 20).
gcs::WarpDef Doubling(gcs::WarpMethod method)
{
    // The four corners and one inner point all obey the same doubling exactly, so the affine,
    // similarity, projective and spline fits should agree on it, whatever their number of free
    // terms.
    std::vector<shr::Vec2d> grid, image;
    for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{64.0, 0.0}, std::pair{0.0, 48.0}, std::pair{64.0, 48.0},
                        std::pair{30.0, 17.0}}) {
        image.emplace_back(x, y);
        grid.emplace_back(2 * x + 10, 2 * y + 20);
    }
    return plotix_util::CalibArrayToWarpDef(grid, image, method);
}

}  // namespace

TEST(ReprojectImage, OutlineOrBoxGivesTheGrid)
{
    // Covers the three ways a transformer is made: affine through GDAL's polynomial, thin plate
    // through its spline, similarity and projective through crskernel's fit with a reverse from
    // swapped points.
    for (gcs::WarpMethod method : {gcs::WARP_AFFINE, gcs::WARP_SIMILARITY, gcs::WARP_PROJECTIVE, gcs::WARP_THIN_PLATE}) {
        SCOPED_TRACE(static_cast<int>(method));
        const gcs::WarpDef def = Doubling(method);
        gcs::UCSDef source;
        source.SetWarp(&def);
        const gcs::UCSDef target;
        auto out = reproj::ReprojectImage(Picture(), source, target, 0.0, reproj::REPROJECT_NEAREST, 0, 0, nullptr, 50,
                                          nullptr);
        ASSERT_NE(nullptr, out);
        // The outline runs from (10, 20) to (138, 116) on the grid, hence 128 x 96.
        EXPECT_EQ(128, out->GetWidth());
        EXPECT_EQ(96, out->GetHeight());
        // grid pixel (2 x + 1, 2 y + 1) samples image pixel (x, y): the box starts at (10, 20)
        const BYTE* p = out->GetBitmap()->GetRow(2 * 7 + 1) + 3 * (2 * 11 + 1);
        // Output pixel (23, 15) has its centre at (23.5, 15.5), which halves to image position
        // (11.75, 7.75), inside pixel (11, 7).
        EXPECT_EQ(11 * 4, p[0]);
        EXPECT_EQ(7 * 5, p[1]);
    }
    const gcs::WarpDef def = Doubling(gcs::WARP_AFFINE);
    gcs::UCSDef source;
    source.SetWarp(&def);
    // Starts before the image's own corner at (10, 20) and ends well inside it, so a size of 50 x
    // 40 can only come from the box. The outline steps play no part here.
    const shr::Box2d box(0, 0, 50, 40);
    auto out = reproj::ReprojectImage(Picture(), source, gcs::UCSDef(), 0.0, reproj::REPROJECT_BILINEAR, 16, 50, &box,
                                      500, nullptr);
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(50, out->GetWidth());
    EXPECT_EQ(40, out->GetHeight());
}

TEST(ReprojectImage, RefusesWhatItCannotUse)
{
    const gcs::WarpDef def = Doubling(gcs::WARP_AFFINE);
    gcs::UCSDef source;
    source.SetWarp(&def);
    const gcs::UCSDef target, noWarp;
    const gcs::GCSDef earth;
    auto run = [&](const gcs::CSDef& from, const gcs::CSDef& to, const shr::Box2d* box) {
        return reproj::ReprojectImage(Picture(), from, to, 0.0, reproj::REPROJECT_BILINEAR, 16, 50, box, 500, nullptr);
    };
    EXPECT_EQ(nullptr, run(noWarp, target, nullptr));
    EXPECT_EQ(nullptr, run(earth, target, nullptr));
    // The source is fine as a source; it is refused as a target because it carries a warp.
    EXPECT_EQ(nullptr, run(source, source, nullptr));
    // One box for each refusal: a width of 0, a width above INT_MAX (2147483647), and a corner
    // that is not finite.
    const shr::Box2d empty(5, 5, 5, 9), huge(0, 0, 3e9, 10), nan(0, 0, std::nan(""), 4);
    for (const shr::Box2d* box : {&empty, &huge, &nan}) EXPECT_EQ(nullptr, run(source, target, box));
    // duplicated and collinear points do not validate
    const gcs::WarpDef line = plotix_util::CalibArrayToWarpDef({{0, 0}, {1, 1}, {2, 2}}, {{0, 0}, {1, 1}, {2, 2}},
                                                              gcs::WARP_AFFINE);
    gcs::UCSDef bad;
    bad.SetWarp(&line);
    EXPECT_EQ(nullptr, run(bad, target, nullptr));
    // The earlier runs have already made the shared picture, so it is not created under the
    // lowered limit.
    pxm::SetMemoryLimit(1000);
    const shr::Box2d big(0, 0, 500, 500);
    EXPECT_EQ(nullptr, run(source, target, &big));
    // The limit is shared by the whole process and has to be put back for later tests. The check
    // above is an EXPECT, so this line runs even when that check fails.
    pxm::SetMemoryLimit(0);
    EXPECT_EQ(reproj::REPROJECT_NEAREST, reproj::MethodForResample(0));
    EXPECT_EQ(reproj::REPROJECT_BILINEAR, reproj::MethodForResample(1));
    EXPECT_EQ(reproj::REPROJECT_CUBIC, reproj::MethodForResample(2));
    // 7 stands for any choice outside the dialog's three, which falls back to bilinear.
    EXPECT_EQ(reproj::REPROJECT_BILINEAR, reproj::MethodForResample(7));
}
