// Calibration points of an image: its pixel corners tied to its world
// rectangle, and the points stored as its transform grid and read back.
#include "calib/CalibImagePoints.h"
#include "calib/CalibrationObject.h"

#include "objects/DrawBitmapBase.h"

#include <gtest/gtest.h>

namespace {

// An image of 100 x 50 pixels without its picture.
struct Image100x50 : CDrawBitmapBase {
    CSize GetPixelSize() override { return CSize(100, 50); }
};

}  // namespace

TEST(CalibImagePoints, CornersGoInOrderAfterThePointsThere)
{
    Image100x50 image;
    image.SetWorldExtents(DRect(10, 80, 210, 30));
    CCalibrationObject calib;
    calib.SetNumPoints(1);
    AddBitmapCornerCalibPoints(calib, image);
    ASSERT_EQ(calib.GetNumPoints(), 5);
    const double expected[4][4] = {{0, 0, 10, 80}, {100, 0, 210, 80}, {100, 50, 210, 30}, {0, 50, 10, 30}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const CCalibPoint p = calib.GetPoint(i + 1);
        EXPECT_EQ(p.m_SrcX, expected[i][0]);
        EXPECT_EQ(p.m_SrcY, expected[i][1]);
        EXPECT_EQ(p.m_WorldX, expected[i][2]);
        EXPECT_EQ(p.m_WorldY, expected[i][3]);
        EXPECT_TRUE(p.m_InUse);
    }
}

TEST(CalibImagePoints, PointsStoredAsTheTransformGridReadBack)
{
    Image100x50 image;
    CCalibrationObject calib;
    calib.SetNumPoints(3);
    for (int i = 0; i < 3; ++i) {
        CCalibPoint p;
        p.m_CalcX = 100.5 * i;
        p.m_CalcY = -7.25 * i;
        p.m_InUse = i != 1;  // in use or not, every point goes into the grid
        calib.SetPoint(i, p);
    }
    StoreCalibPointsInBitmapGrid(image, calib);
    ASSERT_EQ(image.GetWarpPoints().size(), 3u);
    EXPECT_EQ(image.GetWarpPoints()[2].x, 201);
    EXPECT_EQ(image.GetWarpPoints()[2].y, -14.5);
}
