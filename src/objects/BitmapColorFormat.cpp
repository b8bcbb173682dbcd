/*
 * Converts a bitmap in place by way of a temporary 32-bit copy; the image overload only fetches
 * the writable bitmap and passes it on.
 */
#include "BitmapColorFormat.h"

#include <plotix_err/ErrorReporter.h>
#include <rasterlib2/Bitmap.h>
#include <vtrender/GBitmapImage.h>

void ChangeBitmapColorFormat(pxm::GCachedBitmap& bitmap, int colorFormat, shr::IProgress* progress)
{
    vtd::GBitmapImage copy(vtd::PF_32BPP_BGRA);
    pxm::GCachedBitmap* copyWritable = copy.GetWritableBitmap();
    Passert(copyWritable);
    const bool copyCreated = copyWritable->Create(bitmap, progress);
    Passert(copyCreated);
    // The bitmap is rebuilt here, so its pixels must already be in the copy.
    const bool success = bitmap.Create(colorFormat, *copyWritable, progress);
    Passert(success);
    bitmap.CommitAll(progress);
}

void ChangeBitmapColorFormat(vtd::GBitmapImage& image, int colorFormat, shr::IProgress* progress)
{
    pxm::GCachedBitmap* srcWritable = image.GetWritableBitmap();
    Passert(srcWritable);
    ChangeBitmapColorFormat(*srcWritable, colorFormat, progress);
}
