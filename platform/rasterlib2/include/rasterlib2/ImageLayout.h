// What a decoded image takes in memory, for readers that weigh a file's
// declared size against the memory limit (GetMemoryLimit, Bitmap.h) before
// they decode a pixel: a small file can declare a huge image.
#pragma once

#include <cstdint>

namespace pxm {

// The bytes of a decoded image of width x height pixels in colour format
// cf: its rows and the power-of-two reductions that drawing builds from them
// (GScanRectFileBitmap::BuildReductions); 0 for no pixels or an unknown
// format.
std::uint64_t DecodedImageBytes(int width, int height, int cf);

}  // namespace pxm
