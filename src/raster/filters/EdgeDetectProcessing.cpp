#include "EdgeDetectProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// d[i] += s[i] * wk over n elements: one product and one sum per element in
// single precision (no fused multiply-add), also built for AVX2 processors.
__attribute__((target_clones("avx2", "default"))) void AddScaled(float* d, const float* s, float wk, int n)
{
    for (int i = 0; i < n; ++i) d[i] += s[i] * wk;
}

}  // namespace

std::vector<float> CGrayScaleEdgeDetect::MakeGaussianKernel(float sigma)
{
    const int c = static_cast<int>(2 * sigma);
    const int h = c + 1;
    std::vector<float> w(2 * h + 1);
    float sum = 0;
    for (int i = 0; i <= h; ++i) {
        const float v = std::exp(static_cast<float>(-(i * i)) / (2 * sigma * sigma));
        w[h + i] = w[h - i] = v;
        sum += i == 0 ? v : 2 * v;
    }
    for (float& v : w) v /= sum;
    return w;
}

bool CGrayScaleEdgeDetect::GaussianSmooth(const unsigned char* in, unsigned char* out, int cols, int rows, float sigma)
{
    ShowText(u"Canny Edge Detection - Step Two...");
    const std::vector<float> w = MakeGaussianKernel(sigma);
    const int h = static_cast<int>(w.size()) / 2;
    if (!ProgressCheck(15, 100)) return false;
    // The horizontal pass keeps only the 2h + 1 float rows that the vertical
    // pass of one output row reads, row r in slot r % (2h + 1).
    const int ringRows = 2 * h + 1;
    std::unique_ptr<float[]> ring, line, acc;
    try {
        ring = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(cols) * ringRows);
        line = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(cols));
        acc = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(cols));
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
        return false;
    }
    if (!ProgressCheck(20, 100)) return false;
    auto ringRow = [&](int r) { return ring.get() + static_cast<std::size_t>(r % ringRows) * cols; };
    // Horizontal pass of one row; the kernel is cut at the image's edges
    // without renormalizing. Each sum adds its products in kernel order
    // from 0, in the first and last h columns as inside, so that the loops
    // over a row give every pixel the same float result as a pixel-by-pixel sum.
    const int inner0 = h, inner1 = cols - h;  // columns with the whole kernel inside the row
    auto horizontal = [&](int y) {
        const unsigned char* src = in + static_cast<std::size_t>(y) * cols;
        float* dst = ringRow(y);
        float* f = line.get();
        for (int x = 0; x < cols; ++x) f[x] = src[x];
        auto edgeSum = [&](int x) {
            const int k0 = std::max(0, h - x), k1 = std::min(2 * h, cols - 1 - x + h);
            float sum = 0;
            for (int k = k0; k <= k1; ++k) sum += f[x - h + k] * w[2 * h - k];
            dst[x] = sum;
        };
        for (int x = 0; x < std::min(inner0, cols); ++x) edgeSum(x);
        if (inner1 > inner0) {
            float* d = dst + inner0;
            const int count = inner1 - inner0;
            for (int i = 0; i < count; ++i) d[i] = 0.f;
            for (int k = 0; k <= 2 * h; ++k) AddScaled(d, f + k, w[2 * h - k], count);  // f[x - h + k], x = inner0 + i
        }
        for (int x = std::max(inner0, inner1); x < cols; ++x) edgeSum(x);
    };
    int ready = 0;  // rows of the horizontal pass made so far
    if (!ProgressCheck(30, 100) || !ProgressCheck(35, 100) || !ProgressCheck(40, 100)) return false;
    for (int y = 0; y < rows; ++y) {
        for (const int need = std::min(rows - 1, y + h); ready <= need; ++ready) {
            horizontal(ready);
            if (!ProgressCheck(30, 100)) return false;
        }
        // Vertical pass, row by row so that the inner loop runs along memory.
        std::fill(acc.get(), acc.get() + cols, 0.f);
        const int k0 = std::max(0, h - y), k1 = std::min(2 * h, rows - 1 - y + h);
        for (int k = k0; k <= k1; ++k) AddScaled(acc.get(), ringRow(y - h + k), w[2 * h - k], cols);
        unsigned char* dst = out + static_cast<std::size_t>(y) * cols;
        for (int x = 0; x < cols; ++x) dst[x] = static_cast<unsigned char>(std::min(255.f, std::fabs(acc[x]) + 0.5f));
        if (y < h && !ProgressCheck(40 + 30 * y / h, 100)) return false;
    }
    return ProgressCheck(75, 100) && ProgressCheck(85, 100) && ProgressCheck(99, 100) && ProgressCheck(66, 100);
}

bool CGrayScaleEdgeDetect::Derivatives(const unsigned char* p, std::int16_t* dx, std::int16_t* dy, int cols, int rows)
{
    ShowText(u"Canny Edge Detection - Step Three...");
    for (int y = 0; y < rows; ++y) {
        const unsigned char* row = p + static_cast<std::size_t>(y) * cols;
        std::int16_t* d = dx + static_cast<std::size_t>(y) * cols;
        d[0] = static_cast<std::int16_t>(row[1] - row[0]);
        for (int x = 1; x < cols - 1; ++x) d[x] = static_cast<std::int16_t>(row[x + 1] - row[x - 1]);
        d[cols - 1] = static_cast<std::int16_t>(row[cols - 1] - row[cols - 2]);
        if (!ProgressCheck(y, 2 * rows)) return false;
    }
    if (!ProgressCheck(50, 100)) return false;
    for (int y = 0; y < rows; ++y) {
        const unsigned char* up = p + static_cast<std::size_t>(y == 0 ? 0 : y - 1) * cols;
        const unsigned char* down = p + static_cast<std::size_t>(y == rows - 1 ? y : y + 1) * cols;
        std::int16_t* d = dy + static_cast<std::size_t>(y) * cols;
        for (int x = 0; x < cols; ++x) d[x] = static_cast<std::int16_t>(down[x] - up[x]);
        if (!ProgressCheck(rows + y, 2 * rows)) return false;
    }
    return true;
}

bool CGrayScaleEdgeDetect::GradientMagnitude(const std::int16_t* dx, const std::int16_t* dy, std::int16_t* mag, int cols,
                                             int rows)
{
    ShowText(u"Canny Edge Detection - Step Four...");
    for (int y = 0; y < rows; ++y) {
        const std::size_t o = static_cast<std::size_t>(y) * cols;
        for (int x = 0; x < cols; ++x)
            mag[o + x] = static_cast<std::int16_t>(std::abs(dx[o + x]) + std::abs(dy[o + x]));
        if (!ProgressCheck(y, rows)) return false;
    }
    return true;
}

bool CGrayScaleEdgeDetect::NonMaxSuppress(const std::int16_t* mag, const std::int16_t* gx, const std::int16_t* gy,
                                          unsigned char* out, int cols, int rows)
{
    ShowText(u"Canny Edge Detection - Step Five...");
    if (!ProgressCheck(1, 100)) return false;
    std::fill(out, out + cols, 0);
    std::fill(out + static_cast<std::size_t>(rows - 1) * cols, out + static_cast<std::size_t>(rows) * cols, 0);
    for (int y = 1; y < rows - 1; ++y) {
        const std::size_t o = static_cast<std::size_t>(y) * cols;
        out[o] = out[o + cols - 1] = 0;
        const std::int16_t* m = mag + o;
        const std::int16_t* above = m - cols;
        const std::int16_t* below = m + cols;
        for (int x = 1; x < cols - 1; ++x) {
            const int mv = m[x];
            if (mv == 0) {
                out[o + x] = 0;
                continue;
            }
            const float dx = gx[o + x], dy = gy[o + x];
            float c, z1, z2;
            auto lerp = [&c](int a, int b) { return (1 - c) * a + c * b; };
            if (dx < 0) {
                if (dy < 0) {
                    if (dy < dx) {
                        c = dx / dy;
                        z1 = lerp(above[x], above[x - 1]);
                        z2 = lerp(below[x], below[x + 1]);
                    } else {
                        c = dy / dx;
                        z1 = lerp(m[x - 1], above[x - 1]);
                        z2 = lerp(m[x + 1], below[x + 1]);
                    }
                } else if (dx + dy < 0) {
                    c = dy / -dx;
                    z1 = lerp(m[x - 1], below[x - 1]);
                    z2 = lerp(m[x + 1], above[x + 1]);
                } else {
                    c = -dx / dy;
                    z1 = lerp(below[x], below[x - 1]);
                    z2 = lerp(above[x], above[x + 1]);
                }
            } else if (dy < 0) {
                if (dx + dy < 0) {
                    c = dx / -dy;
                    z1 = lerp(below[x], below[x - 1]);
                    z2 = lerp(above[x], above[x + 1]);
                } else {
                    c = -dy / dx;
                    z1 = lerp(m[x + 1], above[x + 1]);
                    z2 = lerp(m[x - 1], below[x - 1]);
                }
            } else if (dx < dy) {
                c = dx / dy;
                z1 = lerp(below[x], below[x + 1]);
                z2 = lerp(above[x], above[x - 1]);
            } else {
                c = dy / dx;
                z1 = lerp(m[x + 1], below[x + 1]);
                z2 = lerp(m[x - 1], above[x - 1]);
            }
            out[o + x] = z1 > mv || z2 > mv ? 0 : static_cast<unsigned char>(std::min(mv, 255));
        }
        if (!ProgressCheck(y, rows - 1)) return false;
    }
    return ProgressCheck(100, 100);
}

bool CGrayScaleEdgeDetect::DetectEdges(CMatrix<unsigned char>& matrix, float sigma)
{
    const int cols = matrix.GetXSize(), rows = matrix.GetYSize();
    if (!CheckImageSize(cols, rows, KernelLength(sigma))) return false;
    const std::uint64_t n = matrix.GetElementCount();
    // smoothed byte and three 16-bit planes (the smoothing's float rows are few)
    if (!CheckWorkBudget(n * (1 + 2 * 3))) return false;
    std::unique_ptr<unsigned char[]> smoothed;
    std::unique_ptr<std::int16_t[]> dx, dy, mag;
    try {
        smoothed = std::make_unique_for_overwrite<unsigned char[]>(n);
        dx = std::make_unique_for_overwrite<std::int16_t[]>(n);
        dy = std::make_unique_for_overwrite<std::int16_t[]>(n);
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
        return false;
    }
    if (!GaussianSmooth(matrix.Data(), smoothed.get(), cols, rows, sigma)) return false;
    if (!Derivatives(smoothed.get(), dx.get(), dy.get(), cols, rows)) return false;
    smoothed.reset();
    try {
        mag = std::make_unique_for_overwrite<std::int16_t[]>(n);
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
        return false;
    }
    if (!GradientMagnitude(dx.get(), dy.get(), mag.get(), cols, rows)) return false;
    return NonMaxSuppress(mag.get(), dx.get(), dy.get(), matrix.Data(), cols, rows);
}

void CGrayScaleEdgeDetect::EstimateThresholds(const CMatrix<unsigned char>& s, int& high, int& low)
{
    std::uint64_t hist[256] = {};
    const unsigned char* p = s.Data();
    for (std::size_t k = 0, n = s.GetElementCount(); k < n; ++k) ++hist[p[k]];
    const auto target = static_cast<std::uint64_t>(0.9f * static_cast<float>(s.GetElementCount()));
    int level = 255;
    std::uint64_t count = hist[255];
    while (count < target && level > 0) count += hist[--level];
    high = level;
    int lowest = 0;
    while (lowest < 255 && hist[lowest] == 0) ++lowest;
    low = (high + lowest) / 2;
}

void CGrayScaleEdgeDetect::TraceEdge(int r, int c, int low, CMatrix<unsigned char>& output,
                                     const CMatrix<unsigned char>& suppressed)
{
    // The path is followed with a loop: each pixel goes on to its first
    // neighbour (rows -1, 0, +1, columns -1, 0, +1) at or above `low` that is
    // not yet on an edge, while fewer than kTraceBudget + 1 calls were made.
    int calls = 1;
    if (output(r, c) != 0) return;
    const int rows = output.GetYSize(), cols = output.GetXSize();
    output.RowPtr(r)[c] = 255;
    for (;;) {
        bool moved = false;
        for (int dr = -1; dr <= 1 && !moved; ++dr)
            for (int dc = -1; dc <= 1 && !moved; ++dc) {
                if (dr == 0 && dc == 0) continue;
                const int nr = r + dr, nc = c + dc;
                if (nr < 0 || nr >= rows || nc < 0 || nc >= cols || calls > kTraceBudget) continue;
                if (suppressed.RowPtr(nr)[nc] < low) continue;
                ++calls;
                if (output.RowPtr(nr)[nc] != 0) continue;
                output.RowPtr(nr)[nc] = 255;
                r = nr;
                c = nc;
                moved = true;
            }
        if (!moved) return;
    }
}

bool CGrayScaleEdgeDetect::Hysteresis(int high, int low, CMatrix<unsigned char>& output,
                                      const CMatrix<unsigned char>& suppressed)
{
    ShowText(u"Canny Edge Detection - Step Six...");
    if (!ProgressCheck(1, 100)) return false;
    const int rows = output.GetYSize(), cols = output.GetXSize();
    Passert(rows == suppressed.GetYSize() && cols == suppressed.GetXSize());
    for (int y = 0; y < rows; ++y) {
        std::fill(output.RowPtr(y), output.RowPtr(y) + cols, 0);
        if (!ProgressCheck(y, rows)) return false;
    }
    if (high < low) EstimateThresholds(suppressed, high, low);
    for (int y = 0; y < rows; ++y) {
        const unsigned char* s = suppressed.RowPtr(y);
        for (int x = 0; x < cols; ++x)
            if (s[x] >= high) TraceEdge(y, x, low, output, suppressed);
        if (!ProgressCheck(y, rows)) return false;
    }
    unsigned char* o = output.Data();
    for (std::size_t k = 0, n = output.GetElementCount(); k < n; ++k) o[k] = o[k] == 0 ? 255 : 0;
    return true;
}
