// CGrayScaleEdgeDetect: the smoothing, differences, gradient magnitude,
// non-maximum suppression and hysteresis tracing of edge detection on a
// byte matrix. Each step reports to the gauge and returns false on a
// cancel or when its buffers cannot be had (MSG_OUT_OF_MEMORY).
#pragma once

#include "raster/vectorize/RasterVectorProcessing.h"

#include <cstdint>
#include <vector>

class CGrayScaleEdgeDetect : public CRasterVectorProcessing {
public:
    CGrayScaleEdgeDetect() = default;
    ~CGrayScaleEdgeDetect() override = default;

    // Smoothing, differences, magnitude and suppression: the matrix receives
    // the suppressed magnitudes (clamped to 255).
    bool DetectEdges(CMatrix<unsigned char>& matrix, float sigma);
    // Traces edges from the suppressed magnitudes into `output`: 0 edge,
    // 255 background. High below low estimates both from the magnitudes.
    bool Hysteresis(int high, int low, CMatrix<unsigned char>& output, const CMatrix<unsigned char>& suppressed);

    // The normalized kernel: 2 * floor(2 sigma) + 3 weights, centre in the middle.
    static std::vector<float> MakeGaussianKernel(float sigma);
    // Smallest image side the smoothing handles for this deviation.
    static int KernelLength(float sigma) { return 2 * static_cast<int>(2 * sigma) + 3; }
    // High threshold at 90% of the magnitudes counted from the top, low halfway to the lowest one present.
    static void EstimateThresholds(const CMatrix<unsigned char>& suppressed, int& high, int& low);

    // Calls of the trace from one seed; the trace stops at this many.
    static constexpr int kTraceBudget = 10000;

    // ---- the steps, on flat row-major buffers of cols x rows elements
    bool GaussianSmooth(const unsigned char* in, unsigned char* out, int cols, int rows, float sigma);
    // Differences, magnitudes and suppression in one pass over the rows of
    // the smoothed bytes; the outer rows and columns of `out` become 0. The
    // three steps share the pass so that each row's differences and
    // magnitudes are made once and stay in the cache, which is why there is
    // no separate derivatives or magnitude step and the suppression works
    // on one row at a time.
    bool GradientsAndSuppression(const unsigned char* smoothed, unsigned char* out, int cols, int rows);
    // Non-maximum suppression of columns 1 to cols - 2 of one row from the
    // magnitudes of it and of the rows above and below, and the row's
    // differences.
    static void NonMaxSuppress(const std::int16_t* above, const std::int16_t* mag, const std::int16_t* below,
                            const std::int16_t* dx, const std::int16_t* dy, unsigned char* out, int cols);
private:
    // Follows one path of pixels at or above the low threshold from the
    // seed through the pixel states that Hysteresis keeps in `states`.
    void TraceEdge(int r, int c, CMatrix<unsigned char>& states);
};
