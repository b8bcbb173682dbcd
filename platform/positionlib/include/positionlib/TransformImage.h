// Reprojection of an image between the two coordinate systems of a
// transformer (GDAL's warper).
#pragma once

#include <positionlib/CoordinateSystem.h>
#include <vtrender/GBitmapImage.h>

#include <winapi/wintypes.h>

#include <memory>
#include <optional>

namespace shr {
class IProgress;
}

namespace PositionLib {

enum class ImageResampling { Nearest, Bilinear, Cubic };

// Warps the image, whose pixel (0, 0) is the top-left corner of srcBox (a
// box of the transformer's source system), into the target system. The
// result covers the transformed outline of the source at about the source's
// resolution; dstBox receives its box (x0, y0 the lower-left corner). Pixels
// outside the source are black, or transparent for images with alpha.
// Grey images stay grey; colour-table images come back as colour images.
// `density` is the number of steps along each side of a warp chunk used to
// find the source pixels it needs; `maxError` is the largest error, in
// pixels, allowed when the transform is interpolated between exactly
// transformed points (0 transforms every pixel). Null when the transformer
// or the box is not valid, the outline cannot be transformed, or memory fails.
std::unique_ptr<vtd::GBitmapImage> TransformImage(const CoordinateSystemTransformer& transformer,
                                                  const vtd::GBitmapImage& image, const shr::Box2d& srcBox,
                                                  shr::Box2d& dstBox, unsigned density, double maxError,
                                                  ImageResampling resampling = ImageResampling::Bilinear);

// A transform between pixel positions in GDAL's transformer form: points
// of the output grid to source pixels when dstToSrc is set, back
// otherwise; ok[i] says whether point i could be transformed.
using PixelTransform = int (*)(void* arg, int dstToSrc, int count, double* x, double* y, double* z, int* ok);

// How WarpImagePixels warps.
struct PixelWarp {
    PixelTransform transform = nullptr;
    void* arg = nullptr;
    unsigned density = 0;       // steps along each chunk side to find its source pixels (0: GDAL's own)
    double maxError = 0.0;      // largest interpolation error in pixels (0: every pixel transformed)
    unsigned memoryMB = 0;      // the warper's chunk memory (0: GDAL's own)
    unsigned threads = 0;       // worker threads (0: every core); the pixels are the same for any count
    ImageResampling resampling = ImageResampling::Bilinear;
    std::optional<COLORREF> init;  // the colour of pixels no source reaches (none: black or transparent)
    shr::IProgress* progress = nullptr;  // the fraction done; a cancel there is raised again afterwards
};

// Warps the image onto a width x height grid whose pixel positions the
// transform maps into the image's pixels (both with (0, 0) the top-left
// corner of their first pixel). Grey images stay grey; colour-table images
// come back as colour images. Null for a bad image, transform or size, or
// when the warp fails.
std::unique_ptr<vtd::GBitmapImage> WarpImagePixels(const vtd::GBitmapImage& image, int width, int height,
                                                   const PixelWarp& warp);

// Resamples an image whose pixels a rotated or sheared affine places
// (pixelToWorld: a GDAL geotransform, x = t0 + col t1 + row t2, y = t3 +
// col t4 + row t5) onto a north-up grid of about the same resolution;
// dstBox receives the box it covers. Null for a degenerate transform.
std::unique_ptr<vtd::GBitmapImage> RectifyImage(const vtd::GBitmapImage& image, const double pixelToWorld[6],
                                                shr::Box2d& dstBox,
                                                ImageResampling resampling = ImageResampling::Bilinear);

}  // namespace PositionLib
