// How the coordinate conversion warps images. The conversion through control
// points resamples every image backdrop through the conversion's calibration;
// the image warper belongs to the raster area above, which installs it here
// at start-up. Without an installed warper images are left as they are and
// the operator is told so.
#pragma once

#include <functional>

class CBitmapBackdrop;
class CCalibrationObject;

namespace spatial {

struct ImageWarpHook {
    // Warps the image through the calibration (source, that is logical,
    // coordinates to world coordinates) with the warp method, then places it
    // at the output extents: the warper's PrepareOutput followed by
    // WarpBackdrop without keeping the placement. False when the image could
    // not be warped (the image is then unchanged; the caller reports it).
    // The calibration's own point checks may throw; the caller reports them
    // as a failed warp of that image.
    std::function<bool(CBitmapBackdrop& image, CCalibrationObject& calib, int warpMethod)> warpBackdrop;
};

// Installs the hook (the caller keeps it); null removes it.
void SetImageWarpHook(const ImageWarpHook* hook);
// The installed hook, or null.
const ImageWarpHook* GetImageWarpHook();

}  // namespace spatial
