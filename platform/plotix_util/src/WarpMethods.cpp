/*
 * Decides which warp methods a number of control points allows and builds a warp definition from
 * point pairs. The combo list and SelectWarpMethod apply the same test, membership of
 * kFittedMethods and RequiredControls, so a method listed for a count is also accepted for it.
 */
#include <plotix_util/WarpMethods.h>

#include <crskernel/Warp.h>
#include <mfcwnd/Controls.h>

#include <algorithm>

namespace plotix_util {

namespace {

// The methods fitted from control points (coefficients are typed, not fitted).
constexpr gcs::WarpMethod kFittedMethods[] = {gcs::WARP_OFFSET,      gcs::WARP_SIMILARITY,  gcs::WARP_AFFINE,
                                              gcs::WARP_PROJECTIVE,  gcs::WARP_POLYNOMIAL2, gcs::WARP_POLYNOMIAL3,
                                              gcs::WARP_THIN_PLATE};

bool IsFitted(int method)
{
    for (gcs::WarpMethod m : kFittedMethods)
        if (m == method) return true;
    return false;
}

}  // namespace

void SetWarpComboMethods(CComboBox& combo, int pointCount)
{
    combo.ResetContent();
    for (gcs::WarpMethod method : kFittedMethods) {
        // The sign is tested first because -1 cast to unsigned would pass as a huge count.
        if (pointCount < 0 || static_cast<unsigned>(pointCount) < gcs::WarpDef::RequiredControls(method)) continue;
        // AddString returns where the item landed, which in a sorted combo box need not be the
        // end.
        const int at = combo.AddString(CString(gcs::WarpDef::MethodName(method)));
        combo.SetItemData(at, static_cast<DWORD_PTR>(method));
    }
}

int SelectWarpMethod(int requested, int activeCount)
{
    if (!IsFitted(requested) || activeCount < 0) return 0;
    const auto method = static_cast<gcs::WarpMethod>(requested);
    return static_cast<unsigned>(activeCount) >= gcs::WarpDef::RequiredControls(method) ? requested : 0;
}

gcs::WarpDef CalibArrayToWarpDef(const std::vector<shr::Vec2d>& source, const std::vector<shr::Vec2d>& destination,
                                 gcs::WarpMethod method)
{
    gcs::WarpDef def(method);
    if (!IsFitted(method) && gcs::WarpDef::RequiredControls(method) == 0) return def;
    // With 5 source and 4 destination points n is 4, and the fifth source is ignored.
    const int n = static_cast<int>(std::min(source.size(), destination.size()));
    def.SetNumControlPoints(n);
    for (int i = 0; i < n; ++i) {
        def.ReplaceSourcePoint(i, source[i].x, source[i].y);
        def.ReplaceDestinationPoint(i, destination[i].x, destination[i].y);
    }
    return def;
}

}  // namespace plotix_util
