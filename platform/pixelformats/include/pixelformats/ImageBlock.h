// pixelformats (pfmt): the stored form of an image. A small header (size,
// colour format, colour table) followed by the rows in bands, each band
// compressed with zlib and preceded by its compressed length.
#pragma once

#include <commonlib/ISerialize.h>

namespace shr {
class IProgress;
}
namespace pxm {
class GBitmap;
}

namespace pfmt {

enum ImageBlockResult : int {
    IB_OK = 0,
    IB_SHORT_READ = 1,   // the stream ended inside the block
    IB_BAD_HEADER = 2,   // not an image block, or sizes and counts that cannot be
    IB_TOO_LARGE = 3,    // the image exceeds the memory limit or cannot be allocated
    IB_BAD_DATA = 4,     // a band does not decompress to its rows
};

// Writes the bitmap (an invalid one as a 0 x 0 image).
void WriteImageBlock(shr::ISerialize& out, const pxm::GBitmap& bitmap, shr::IProgress* progress = nullptr);
// Reads a block into the bitmap; on failure the bitmap is left unchanged.
ImageBlockResult ReadImageBlock(shr::ISerialize& in, pxm::GBitmap& bitmap, shr::IProgress* progress = nullptr);

}  // namespace pfmt
