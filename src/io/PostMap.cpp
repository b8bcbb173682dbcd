/*
 * Builds the post object from copies of the points and values, and thins the symbols of large
 * sets.
 */
#include "PostMap.h"

#include "objects/DrawPostObj.h"

namespace {
constexpr std::size_t kPointsPerShownPoint = 2000;
}

int PostMapFrequency(std::size_t points)
{
    // Whole division: 3999 points give 1, 4000 give 2. Below 2000 it would give 0, hence the fixed
    // 1.
    return points < kPointsPerShownPoint ? 1 : static_cast<int>(points / kPointsPerShownPoint);
}

CDrawObject* CreatePostMapObject(const std::vector<DPoint2>& points, const CMarkerAttr& attr, BYTE layer,
                                 const std::vector<CString>& values, int nth)
{
    CArray<DPoint2> pts;
    pts.SetSize(static_cast<INT_PTR>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) pts[static_cast<INT_PTR>(i)] = points[i];
    CStringArray data;
    for (const CString& v : values) data.Add(v);
    auto* post = new CDrawPostObj(pts, attr, layer, data);
    post->SetPointFrequency(nth);
    return post;
}
