// CImageMorpProcessing: 3x3 grey-level morphology on every colour channel
// of a raster. Erosion takes the channel-wise maximum of the neighbourhood
// (it thins dark strokes on a light ground), dilation the minimum. The
// outermost rows and columns are never changed and alpha stays that of
// the centre pixel. Each pass reads the result of the previous one.
#pragma once

#include "raster/ImageProcessing.h"

namespace pxm {
class GBitmap;
}

class CImageMorpProcessing : public CImageProcessing {
public:
    explicit CImageMorpProcessing(CProgressGauge* progress = nullptr) : CImageProcessing(progress) {}
    virtual ~CImageMorpProcessing() = default;

    // False when the pixels cannot be had (MSG_OUT_OF_MEMORY); passes already done stay.
    bool Erode(pxm::GBitmap* bitmap, int passes);
    bool Dilate(pxm::GBitmap* bitmap, int passes);
    // The dialog's methods: 0 erosion, 1 dilation of n passes; 2 opening and
    // 3 closing alternate single passes n times.
    bool ApplyMethod(pxm::GBitmap* bitmap, int method, int passes);

private:
    bool Run(pxm::GBitmap* bitmap, int passes, bool erode);
};
