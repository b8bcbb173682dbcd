// A raster file's pixels alone, as one 32-bit bitmap: for images that a
// companion program hands over as files. The file's size is checked
// against the memory for images before a pixel is read.
#pragma once

#include <commonlib/GString.h>
#include <rasterlib2/Bitmap.h>

#include <memory>

namespace vtio {

// Null, with the reason in error, when the file cannot be read or is too large.
std::unique_ptr<pxm::GCachedBitmap> ReadBitmapFile(const shr::GString& path, shr::GString& error);

}  // namespace vtio
