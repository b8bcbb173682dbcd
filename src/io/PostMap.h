// Posted data as the import builds it: one object of many points with a
// value each, showing the symbol at every n-th point.
#pragma once

#include "objects/DrawObject.h"
#include "objects/MarkerAttr.h"

#include <plotix_geom/DPoint2.h>

#include <mfc/CString.h>

#include <vector>

// The post object of the points, with no values or one per point, on the
// layer, showing every nth point.
CDrawObject* CreatePostMapObject(const std::vector<DPoint2>& points, const CMarkerAttr& attr, BYTE layer,
                                 const std::vector<CString>& values, int nth);

// The display-every-nth-point value of a post map: 1 below 2000 points,
// else the point count divided by 2000.
int PostMapFrequency(std::size_t points);
