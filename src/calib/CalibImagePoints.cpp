/*
 * Moves points between an image and a calibration in both directions. The two Add functions copy
 * the calibration's points, append to the copy and hand it back through SetPoints, so the
 * calibration changes in one step at the end. The store function goes the other way and overwrites
 * the image's grid.
 */
#include "CalibImagePoints.h"

#include "CalibrationObject.h"

#include "objects/DrawBitmapBase.h"

void AddBitmapCornerCalibPoints(CCalibrationObject& calib, CDrawBitmapBase& image)
{
    const CSize size = image.GetPixelSize();
    const DRect& world = *image.GetWorldExtentsPtr();
    // The four arrays share one index: entry i of each describes the same corner, so they must be
    // reordered together.
    const double px[4] = {0, static_cast<double>(size.cx), static_cast<double>(size.cx), 0};
    const double py[4] = {0, 0, static_cast<double>(size.cy), static_cast<double>(size.cy)};
    const double wx[4] = {world.left, world.right, world.right, world.left};
    const double wy[4] = {world.top, world.top, world.bottom, world.bottom};
    std::vector<CCalibPoint> points = calib.GetPointArray();
    int count = calib.GetNumPoints();
    // The array may differ in length from the point count; cutting it to the count makes push_back
    // land right after the last real point.
    points.resize(static_cast<std::size_t>(count));
    // With two places left below kMaxPoints, only the first two corners are added.
    for (int i = 0; i < 4 && count < CCalibrationObject::kMaxPoints; ++i, ++count) {
        CCalibPoint p;
        // IDs continue from the current count: an empty calibration gets 1 to 4, one with six
        // points gets 7 to 10.
        p.m_Id.Format(u"%d", count + 1);
        p.m_SrcX = px[i];
        p.m_SrcY = py[i];
        p.m_WorldX = p.m_CalcX = wx[i];
        p.m_WorldY = p.m_CalcY = wy[i];
        p.m_InUse = true;
        points.push_back(p);
    }
    calib.SetPoints(count, points);
}

void AddBitmapGridCalibPoints(CDrawBitmapBase& image, CCalibrationObject& calib)
{
    IObjectDocument* doc = GetDoc(true);
    const DMat2 worldToLog = doc ? doc->GetWorldToLogicalMatrix() : DMat2();
    std::vector<CCalibPoint> points = calib.GetPointArray();
    int count = calib.GetNumPoints();
    points.resize(static_cast<std::size_t>(count));
    for (const DPoint2& g : image.GetWarpPoints()) {
        if (count >= CCalibrationObject::kMaxPoints) break;
        CCalibPoint p;
        p.m_InUse = true;
        // The pixel is found in two steps, world to logical and then logical to pixel, because the
        // image converts only from logical coordinates here.
        DPoint2 src = worldToLog.Transform(g);
        image.LogicalToPixel(&src, 1);
        p.m_SrcX = src.x;
        p.m_SrcY = src.y;
        p.m_WorldX = g.x;
        p.m_WorldY = g.y;
        // This must follow the world assignment above, as it works on the position already in the
        // point.
        calib.AntiLogWorldPoint(p);
        points.push_back(p);
        ++count;
    }
    calib.SetPoints(count, points);
}

void StoreCalibPointsInBitmapGrid(CDrawBitmapBase& image, const CCalibrationObject& calib)
{
    std::vector<DPoint2> grid;
    const std::vector<CCalibPoint>& points = calib.GetPointArray();
    // The loop is bounded by the point count, not the array's length, so spare entries never reach
    // the grid.
    for (int i = 0, n = calib.GetNumPoints(); i < n; ++i)
        grid.emplace_back(points[static_cast<std::size_t>(i)].m_CalcX, points[static_cast<std::size_t>(i)].m_CalcY);
    image.SetWarpPoints(grid);
}
