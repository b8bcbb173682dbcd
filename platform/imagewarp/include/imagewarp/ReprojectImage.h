// imagewarp (namespace reproj): resampling an image between two coordinate
// systems. Today the systems are user systems (gcs::UCSDef): the source
// system carries a warp whose source points are positions of the output
// grid and whose destination points are pixel positions in the image; the
// target is an empty user system on the same plane. Grow it with earth
// systems through positionlib's TransformImage when a caller needs them.
#pragma once

#include <commonlib/Vec2d.h>
#include <crskernel/GCSDef.h>
#include <vtrender/GBitmapImage.h>

#include <memory>

namespace shr {
class IProgress;
}

namespace reproj {

// Resampling of the reprojection.
enum ReprojectMethod : int {
    REPROJECT_NEAREST = 1,
    REPROJECT_BILINEAR = 5,  // the program's default
    REPROJECT_CUBIC = 6,     // cubic convolution
};

// The method of a resample choice of the registration dialog (0 nearest
// neighbour, 1 bilinear interpolation, 2 cubic convolution; others bilinear).
ReprojectMethod MethodForResample(int resample);

// Warps the image from the source system into the target system.
// - maxError: the largest error, in output pixels, allowed when the warp is
//   interpolated between exactly transformed points (0: every pixel exact);
// - density: the steps along each side of a warp chunk that find the
//   source pixels it needs (0: GDAL's own);
// - memoryMB: the warper's working memory per chunk (0: GDAL's own);
// - box: the output grid in source-system units, one unit per pixel, the
//   top-left corner of pixel (0, 0) at (x0, y0) and the size rounded from
//   (x1 - x0) x (y1 - y0); none: the box of the image outline, sampled at
//   `outlineSteps` points along each side, carried into the source system.
// Pixels that no image pixel reaches are black, or transparent for images
// with alpha. The affine and the second- and third-order polynomials go
// through GDAL's GCP polynomial transformer of order 1 to 3, the thin-plate
// spline through GDAL's; the other methods through crskernel's fit. Null when a system or
// the warp is not usable, the box is empty or beyond the memory limit, or
// the warp fails; a cancel in the progress is raised again once the warper
// has stopped.
std::unique_ptr<vtd::GBitmapImage> ReprojectImage(const vtd::GBitmapImage& image, const gcs::CSDef& source,
                                                  const gcs::CSDef& target, double maxError, ReprojectMethod method,
                                                  unsigned density, unsigned memoryMB, const shr::Box2d* box,
                                                  unsigned outlineSteps, shr::IProgress* progress);

}  // namespace reproj
