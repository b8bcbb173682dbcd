// CGrayScaleEdgeDetect: the smoothing, differences, gradient magnitude,
// non-maximum suppression and hysteresis tracing of edge detection on a
// byte matrix. Each step reports to the gauge and returns false on a
// cancel or when its buffers cannot be had (message 5001).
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
    bool Derivatives(const unsigned char* smoothed, std::int16_t* dx, std::int16_t* dy, int cols, int rows);
    bool GradientMagnitude(const std::int16_t* dx, const std::int16_t* dy, std::int16_t* mag, int cols, int rows);
    bool NonMaxSuppress(const std::int16_t* mag, const std::int16_t* dx, const std::int16_t* dy, unsigned char* out,
                        int cols, int rows);
private:
    // Follows one path of pixels at or above `low` from the seed.
    void TraceEdge(int r, int c, int low, CMatrix<unsigned char>& output, const CMatrix<unsigned char>& suppressed);
};
