// CImageProcessing: the base of the image-processing runs. A command builds
// one around a run, gives it the run's progress gauge and calls one
// operation; the raster passes (vectorize/) derive from it for the gauge.
//
// Only the record is here so far; the operations on images (matrix
// conversion, thinning by method, edge detection, the vectorizing driver)
// are added with their commands.
#pragma once

#include "raster/Matrix.h"

#include <cstdint>

class CProgressGauge;

class CImageProcessing {
public:
    // The gauge may be null; owners may also set m_pProgress afterwards.
    explicit CImageProcessing(CProgressGauge* progress = nullptr) : m_pProgress(progress) {}
    ~CImageProcessing() = default;

    // Layer ids that vectorized polylines and polygons receive; 255 until a run sets them.
    std::uint8_t m_LineLayer = 255;
    std::uint8_t m_PolygonLayer = 255;
    CProgressGauge* m_pProgress;
};

// True when the two outermost rows and columns on every side are 255, the
// background frame on which the raster passes rely instead of bounds tests.
bool HasBackgroundFrame(const CMatrix<unsigned char>& matrix);
