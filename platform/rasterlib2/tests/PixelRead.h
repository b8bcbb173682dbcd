// The bitmap tests' view of one pixel.
#pragma once

#include <rasterlib2/Bitmap.h>

#include <vector>

namespace raster_test {

// The pixel at (x, y) as blue, green, red and alpha bytes.
inline std::vector<BYTE> Read(const pxm::GBitmap& bm, int x, int y)
{
    std::vector<BYTE> p(4);
    bm.ReadBGRA(y, x, 1, p.data());
    return p;
}

}  // namespace raster_test
