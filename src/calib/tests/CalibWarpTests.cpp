// A calibration's georeference against GDAL's control-point transformer:
// residuals, RMS and predicted points of the polynomial warps (methods 3,
// 5 and 6 are GDAL's orders 1, 2 and 3).
#include "calib/CalibrationObject.h"

#include <gdal_alg.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A scanned sheet: pixel column and row of a dozen picked points and their
// UTM easting and northing (with picking noise), then a point out of use
// far off the others, which GDAL does not get.
const double kPoints[][4] = {
    {300, 250, 432007.87, 4511784.13},   {4100, 180, 441514.71, 4512182.61},  {7800, 320, 450783.77, 4512233.52},
    {7650, 3050, 450623.97, 4505393.19}, {7900, 5800, 451476.95, 4498555.10}, {4000, 5700, 441571.38, 4498382.51},
    {250, 5900, 432061.68, 4497667.43},  {200, 3100, 431846.35, 4504660.19},  {2100, 1500, 436567.81, 4508745.26},
    {5900, 1450, 446104.97, 4509182.42}, {2050, 4400, 436568.55, 4501494.53}, {6000, 4500, 446566.42, 4501572.49},
    {3900, 3000, 441999.00, 4500000.00},
};
constexpr int kUsed = 12;
constexpr int kAll = 13;

CCalibrationObject Calibration(int method)
{
    CCalibrationObject calib;
    calib.m_WarpMethod = method;
    calib.SetNumPoints(kAll);
    for (int i = 0; i < kAll; ++i) {
        CCalibPoint p;
        p.m_SrcX = kPoints[i][0];
        p.m_SrcY = kPoints[i][1];
        p.m_WorldX = kPoints[i][2];
        p.m_WorldY = kPoints[i][3];
        p.m_InUse = i < kUsed;
        calib.SetPoint(i, p);
    }
    return calib;
}

struct GdalTransformer {
    explicit GdalTransformer(int order)
    {
        std::vector<GDAL_GCP> gcps(kUsed);
        for (int i = 0; i < kUsed; ++i) {
            gcps[i] = GDAL_GCP{const_cast<char*>(""), const_cast<char*>(""), kPoints[i][0], kPoints[i][1],
                               kPoints[i][2],      kPoints[i][3],      0.0};
        }
        handle = GDALCreateGCPTransformer(kUsed, gcps.data(), order, FALSE);
    }
    ~GdalTransformer()
    {
        if (handle) GDALDestroyGCPTransformer(handle);
    }
    bool Transform(std::vector<double>& x, std::vector<double>& y) const
    {
        std::vector<double> z(x.size(), 0.0);
        std::vector<int> ok(x.size(), 0);
        return GDALGCPTransform(handle, FALSE, static_cast<int>(x.size()), x.data(), y.data(), z.data(), ok.data()) != 0;
    }
    void* handle = nullptr;
};

}  // namespace

TEST(CalibrationWarp, ResidualsRmsAndPredictionsAgreeWithGdal)
{
    const struct {
        int method;
        int order;
    } cases[] = {{gcs::WARP_AFFINE, 1}, {gcs::WARP_POLYNOMIAL2, 2}, {gcs::WARP_POLYNOMIAL3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        CCalibrationObject calib = Calibration(c.method);
        ASSERT_TRUE(calib.BuildGeoRef(c.method, false)) << calib.GetGeoRefError().ToUtf8();
        ASSERT_TRUE(calib.IsCalibrated());
        GdalTransformer gdal(c.order);
        ASSERT_NE(gdal.handle, nullptr);

        // One residual per point in use, in their order.
        std::vector<double> x, y;
        for (int i = 0; i < kUsed; ++i) {
            x.push_back(kPoints[i][0]);
            y.push_back(kPoints[i][1]);
        }
        ASSERT_TRUE(gdal.Transform(x, y));
        double rms = 0, errors[kAll] = {};
        calib.ComputeError(&rms, errors, kAll);
        double sum = 0;
        for (int i = 0; i < kUsed; ++i) {
            const double expected = std::hypot(x[i] - kPoints[i][2], y[i] - kPoints[i][3]);
            EXPECT_NEAR(errors[i], expected, 1e-6) << "point " << i + 1;
            sum += expected * expected;
        }
        EXPECT_EQ(errors[kUsed], 0.0);
        EXPECT_NEAR(rms, std::sqrt(sum / kUsed), 1e-6);

        // Predicted points, the unused one among them, across and beyond the sheet.
        std::vector<DPoint2> pts = {{0, 0}, {8000, 6000}, {3900, 3000}, {1234.5, 4321.25}, {9000, -500}};
        std::vector<double> px, py;
        for (const DPoint2& p : pts) {
            px.push_back(p.x);
            py.push_back(p.y);
        }
        ASSERT_TRUE(gdal.Transform(px, py));
        ASSERT_TRUE(calib.SourceToWorld(pts.data(), static_cast<int>(pts.size()), false, true));
        for (std::size_t i = 0; i < pts.size(); ++i) {
            EXPECT_NEAR(pts[i].x, px[i], 1e-6) << "query " << i;
            EXPECT_NEAR(pts[i].y, py[i], 1e-6) << "query " << i;
        }
    }
}
