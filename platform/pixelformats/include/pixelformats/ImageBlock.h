// pixelformats (pfmt): the stored form of an image. A small header (size,
// colour format, colour table) followed by the rows in bands, each band
// compressed with zlib and preceded by its compressed length.
#pragma once

#include <commonlib/ISerialize.h>

#include <cstdint>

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
    IB_OVERSTATED = 5,   // the header declares more pixels than the stored bands can hold
};

// What a read found out about the block, also when it was refused.
struct ImageBlockInfo {
    int width = 0;
    int height = 0;
    std::uint64_t storedBytes = 0;  // compressed bytes of the bands read
    bool whole = false;             // the stream stands at the end of the block
};

// The most that zlib's deflate can shrink data by: about 1032 to 1.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// Writes the bitmap (an invalid one as a 0 x 0 image).
void WriteImageBlock(shr::ISerialize& out, const pxm::GBitmap& bitmap, shr::IProgress* progress = nullptr);
// Reads a block into the bitmap; on failure the bitmap is left unchanged.
// Nothing is allocated for the pixels before the whole block has been read:
// an image larger than its stored bands can hold (IB_OVERSTATED) or than
// the memory limit (IB_TOO_LARGE) is refused. Once the block has been read
// to its end (`whole`), also bands that do not decompress, the caller can
// go on reading what follows it. A walk through the bands that fails early
// (the stream ends, a band is longer than its rows can need) for an image
// larger than the bytes read so far can hold is IB_OVERSTATED, not whole.
ImageBlockResult ReadImageBlock(shr::ISerialize& in, pxm::GBitmap& bitmap, shr::IProgress* progress = nullptr,
                                ImageBlockInfo* info = nullptr);

}  // namespace pfmt
