// Conversion of an image's bitmap, in place, to another colour format of
// the raster library (1 one-bit grey, 6, 7 and 8 the colour-table formats of
// 1, 4 and 8 bits, 9 24-bit colour, ...). The colour-format dialog, the
// grey-scale command and the image filters share it.
#pragma once

namespace pxm {
class GCachedBitmap;
}
namespace shr {
class IProgress;
}
namespace vtd {
class GBitmapImage;
}

// Rebuilds the image's bitmap in the format from a full copy of it and
// builds its reductions. A failed step (no bitmap, no memory for the copy,
// an unknown format) is an internal error.
void ChangeBitmapColorFormat(vtd::GBitmapImage& image, int colorFormat, shr::IProgress* progress);
// The same on a bitmap.
void ChangeBitmapColorFormat(pxm::GCachedBitmap& bitmap, int colorFormat, shr::IProgress* progress);
