// The warp methods offered for a number of control points, shared by the
// dialogs that fit a georeference from points (the tablet calibration
// wizard, image registration and warping).
#pragma once

#include <commonlib/Vec2d.h>
#include <crskernel/Warp.h>

#include <vector>

class CComboBox;

namespace plotix_util {

// Fills the combo box with the methods fitted from points (offset to
// third-order polynomial, and thin-plate spline) whose required number of
// control points `pointCount` reaches, in code order, each with its name
// and its code (gcs::WarpMethod) as item data.
void SetWarpComboMethods(CComboBox& combo, int pointCount);

// The method to use for `requested` with `activeCount` points in use: the
// requested method when it is fitted from points and the count reaches
// its requirement, else 0 (none can be used).
int SelectWarpMethod(int requested, int activeCount);

// The warp definition of the method over the point pairs: source[i] goes
// to destination[i]; only as many pairs as the shorter list holds. A
// method fitted from points keeps all pairs, even fewer than it requires
// (gcs::WarpDef::Validate then says so); the others (none, coefficients)
// take no pairs.
gcs::WarpDef CalibArrayToWarpDef(const std::vector<shr::Vec2d>& source, const std::vector<shr::Vec2d>& destination,
                                 gcs::WarpMethod method);

}  // namespace plotix_util
