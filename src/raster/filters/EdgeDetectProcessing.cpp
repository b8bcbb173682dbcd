#include "EdgeDetectProcessing.h"
#include "VectorClones.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// d[i] += s[i] * wk over n elements: one product and one sum per element in
// single precision (no fused multiply-add), also built for AVX2 processors.
PLOTIX_AVX2_CLONES void AddScaled(float* d, const float* s, float wk, int n)
{
    for (int i = 0; i < n; ++i) d[i] += s[i] * wk;
}

// The x and y differences of one row of smoothed bytes and its magnitudes
// |dx| + |dy|: central inside, one-sided at the ends of the row; `up` and
// `down` are the rows beside it, or the row itself at the top and bottom.
PLOTIX_AVX2_CLONES void GradientRow(const unsigned char* up, const unsigned char* row,
                                                                  const unsigned char* down, std::int16_t* dx,
                                                                  std::int16_t* dy, std::int16_t* mag, int cols)
{
    dx[0] = static_cast<std::int16_t>(row[1] - row[0]);
    for (int x = 1; x < cols - 1; ++x) dx[x] = static_cast<std::int16_t>(row[x + 1] - row[x - 1]);
    dx[cols - 1] = static_cast<std::int16_t>(row[cols - 1] - row[cols - 2]);
    for (int x = 0; x < cols; ++x) {
        const int d = down[x] - up[x];
        dy[x] = static_cast<std::int16_t>(d);
        mag[x] = static_cast<std::int16_t>((dx[x] < 0 ? -dx[x] : dx[x]) + (d < 0 ? -d : d));
    }
}

// Suppression of the interior pixels 1 .. cols - 2 of one row, whose
// magnitudes are `m`, between the rows `above` and `below`. Each pixel
// compares its magnitude with two values interpolated along its gradient,
// each between the neighbour on the gradient's major axis (A) and the
// diagonal neighbour beside it (B), as (1 - c) A + c B with c the minor
// component over the major one. The direction table's eight classes reduce
// to two choices: the diagonals are above-left and below-right when dx and dy
// have the same sign (negative or not), else above-right and below-left;
// A lies in B's row when |dy| is the larger, else in B's column. On a tie
// c is 1 and A drops out, so the tie may go either way. The branch-free
// form is also built for AVX2 processors and gives the same bytes as the
// class-by-class table: the same single-precision products and sum.
PLOTIX_AVX2_CLONES void SuppressInterior(const std::int16_t* above,
                                                                       const std::int16_t* m, const std::int16_t* below,
                                                                       const std::int16_t* gx, const std::int16_t* gy,
                                                                       unsigned char* out, int cols)
{
    for (int x = 1; x < cols - 1; ++x) {
        const int dx = gx[x], dy = gy[x], mv = m[x];
        const int upLeft = above[x - 1], up = above[x], upRight = above[x + 1];
        const int left = m[x - 1], right = m[x + 1];
        const int downLeft = below[x - 1], down = below[x], downRight = below[x + 1];
        const float ax = static_cast<float>(dx < 0 ? -dx : dx), ay = static_cast<float>(dy < 0 ? -dy : dy);
        const bool xMajor = ax > ay;
        const float c = (xMajor ? ay : ax) / (xMajor ? ax : ay);
        const bool same = (dx ^ dy) >= 0;  // both negative or neither
        const int b1 = same ? upLeft : upRight;
        const int b2 = same ? downRight : downLeft;
        const int a1 = xMajor ? (same ? left : right) : up;
        const int a2 = xMajor ? (same ? right : left) : down;
        const float z1 = (1 - c) * static_cast<float>(a1) + c * static_cast<float>(b1);
        const float z2 = (1 - c) * static_cast<float>(a2) + c * static_cast<float>(b2);
        const float mf = static_cast<float>(mv);
        const bool keep = (mv != 0) & !(z1 > mf) & !(z2 > mf);
        out[x] = keep ? static_cast<unsigned char>(mv < 255 ? mv : 255) : 0;
    }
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

void CGrayScaleEdgeDetect::NonMaxSuppress(const std::int16_t* above, const std::int16_t* mag, const std::int16_t* below,
                                       const std::int16_t* dx, const std::int16_t* dy, unsigned char* out, int cols)
{
    SuppressInterior(above, mag, below, dx, dy, out, cols);
}

bool CGrayScaleEdgeDetect::GradientsAndSuppression(const unsigned char* p, unsigned char* out, int cols, int rows)
{
    ShowText(u"Canny Edge Detection - Step Three...");
    // Differences and magnitudes of three rows, row y in slot y % 3: the
    // suppression of one row reads the magnitudes of the rows beside it.
    std::unique_ptr<std::int16_t[]> ring;
    try {
        ring = std::make_unique_for_overwrite<std::int16_t[]>(static_cast<std::size_t>(cols) * 9);
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
        return false;
    }
    auto slot = [&](int plane, int y) { return ring.get() + static_cast<std::size_t>(plane * 3 + y % 3) * cols; };
    auto gradients = [&](int y) {
        const unsigned char* row = p + static_cast<std::size_t>(y) * cols;
        const unsigned char* up = y == 0 ? row : row - cols;
        const unsigned char* down = y == rows - 1 ? row : row + cols;
        GradientRow(up, row, down, slot(0, y), slot(1, y), slot(2, y), cols);
    };
    gradients(0);
    gradients(1);
    std::fill(out, out + cols, 0);
    for (int y = 1; y < rows - 1; ++y) {
        gradients(y + 1);
        unsigned char* o = out + static_cast<std::size_t>(y) * cols;
        o[0] = o[cols - 1] = 0;
        SuppressInterior(slot(2, y - 1), slot(2, y), slot(2, y + 1), slot(0, y), slot(1, y), o, cols);
        if (!ProgressCheck(y, rows - 1)) return false;
    }
    std::fill(out + static_cast<std::size_t>(rows - 1) * cols, out + static_cast<std::size_t>(rows) * cols, 0);
    return ProgressCheck(100, 100);
}

bool CGrayScaleEdgeDetect::DetectEdges(CMatrix<unsigned char>& matrix, float sigma)
{
    const int cols = matrix.GetXSize(), rows = matrix.GetYSize();
    if (!CheckImageSize(cols, rows, KernelLength(sigma))) return false;
    const std::uint64_t n = matrix.GetElementCount();
    // the smoothed bytes (the smoothing's float rows and the gradients' rows are few)
    if (!CheckWorkBudget(n)) return false;
    std::unique_ptr<unsigned char[]> smoothed;
    try {
        smoothed = std::make_unique_for_overwrite<unsigned char[]>(n);
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
        return false;
    }
    if (!GaussianSmooth(matrix.Data(), smoothed.get(), cols, rows, sigma)) return false;
    return GradientsAndSuppression(smoothed.get(), matrix.Data(), cols, rows);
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

namespace {

// States of an output pixel while tracing: not on an edge and below the low
// threshold, not on an edge and at or above it, on an edge. The first and
// last are the output's final values.
constexpr unsigned char kBelowLow = 255, kAtLow = 0x7F, kOnEdge = 0;
constexpr std::uint64_t kByteOnes = 0x0101010101010101ull;

// Bit i of the result is bit 0 of byte i of x, for bytes that are 0 or 1.
inline unsigned GatherByteBits(std::uint64_t x) { return static_cast<unsigned>((x * 0x0102040810204080ull) >> 56); }

inline std::uint32_t Load32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

void CGrayScaleEdgeDetect::TraceEdge(int r, int c, CMatrix<unsigned char>& output)
{
    // The path is followed with a loop: each pixel goes on to its first
    // neighbour (rows -1, 0, +1, columns -1, 0, +1) at or above the low
    // threshold that is not yet on an edge, while fewer than kTraceBudget + 1
    // calls were made. Every neighbour at or above the threshold that is
    // visited counts one call, also when it is already on an edge. The
    // output holds the pixel states, so one byte a neighbour tells both.
    static constexpr int kRow[8] = {-1, -1, -1, 0, 0, 1, 1, 1}, kCol[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
    const int rows = output.GetYSize(), cols = output.GetXSize();
    unsigned char* o = output.Data();
    const auto at = [&](int row, int col) { return o + static_cast<std::size_t>(row) * cols + col; };
    if (*at(r, c) == kOnEdge) return;
    *at(r, c) = kOnEdge;
    int calls = 1;
    for (;;) {
        // The eight neighbour states in visiting order, byte i for neighbour i;
        // neighbours outside the matrix count as below the threshold.
        std::uint64_t n;
        if (r > 0 && r < rows - 1 && c > 0 && c < cols - 2) {
            const std::uint32_t up = Load32(at(r - 1, c - 1)), mid = Load32(at(r, c - 1));
            const std::uint32_t down = Load32(at(r + 1, c - 1));
            n = (up & 0xFFFFFFu) | static_cast<std::uint64_t>(mid & 0xFFu) << 24 |
                static_cast<std::uint64_t>((mid >> 16) & 0xFFu) << 32 |
                static_cast<std::uint64_t>(down & 0xFFFFFFu) << 40;
        } else {
            n = 0;
            for (int i = 0; i < 8; ++i) {
                const int nr = r + kRow[i], nc = c + kCol[i];
                const bool inside = nr >= 0 && nr < rows && nc >= 0 && nc < cols;
                n |= static_cast<std::uint64_t>(inside ? *at(nr, nc) : kBelowLow) << (8 * i);
            }
        }
        const std::uint64_t atLow = ~(n >> 7) & kByteOnes;  // bytes of 1 where the state is not kBelowLow
        const std::uint64_t open = n & atLow & kByteOnes;   // ... and is kAtLow
        if (open == 0) return;
        const int i = std::countr_zero(open) / 8;
        // The calls up to and including the neighbour followed; the budget
        // stops the visit before it when it runs out on the way.
        const std::uint64_t upTo = i == 7 ? ~0ull : (1ull << (8 * i + 8)) - 1;
        const int visited = static_cast<int>(((atLow & upTo) * kByteOnes) >> 56);
        if (calls + visited - 1 > kTraceBudget) return;
        calls += visited;
        r += kRow[i];
        c += kCol[i];
        *at(r, c) = kOnEdge;
        if (r + 2 < rows) __builtin_prefetch(at(r + 2, c));  // the next row a step down reads
    }
}

namespace {

// Each column whose value is at least t, in order, to `seed`.
template <typename Seed>
void ForEachAtLeast(const unsigned char* s, int n, unsigned char t, Seed&& seed)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i threshold = _mm_set1_epi8(static_cast<char>(t));
    for (; x + 16 <= n; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, threshold), v))); bits;
             bits &= bits - 1)
            seed(x + std::countr_zero(bits));
    }
#endif
    for (; x < n; ++x)
        if (s[x] >= t) seed(x);
}

// One row of pixel states from the suppressed magnitudes, and the final
// values from the states; also built for AVX2 processors.
PLOTIX_AVX2_CLONES void StatesRow(const unsigned char* s, unsigned char* o, int n,
                                                                unsigned char low)
{
    for (int x = 0; x < n; ++x) o[x] = s[x] >= low ? kAtLow : kBelowLow;
}

PLOTIX_AVX2_CLONES void FinalRow(unsigned char* o, int n)
{
    for (int x = 0; x < n; ++x) o[x] = o[x] == kOnEdge ? kOnEdge : kBelowLow;
}

}  // namespace

bool CGrayScaleEdgeDetect::Hysteresis(int high, int low, CMatrix<unsigned char>& output,
                                      const CMatrix<unsigned char>& suppressed)
{
    ShowText(u"Canny Edge Detection - Step Six...");
    if (!ProgressCheck(1, 100)) return false;
    const int rows = output.GetYSize(), cols = output.GetXSize();
    Passert(rows == suppressed.GetYSize() && cols == suppressed.GetXSize());
    if (high < low) EstimateThresholds(suppressed, high, low);
    // Every pixel starts off the edges; those at or above the low threshold
    // may join one. A seed is at or above high, so at or above low too.
    for (int y = 0; y < rows; ++y) {
        if (low <= 0)
            std::fill(output.RowPtr(y), output.RowPtr(y) + cols, kAtLow);
        else if (low > 255)
            std::fill(output.RowPtr(y), output.RowPtr(y) + cols, kBelowLow);
        else
            StatesRow(suppressed.RowPtr(y), output.RowPtr(y), cols, static_cast<unsigned char>(low));
        if (!ProgressCheck(y, rows)) return false;
    }
    const unsigned char* o = output.Data();
    for (int y = 0; y < rows && high <= 255; ++y) {
        const unsigned char* edgeRow = o + static_cast<std::size_t>(y) * cols;
        ForEachAtLeast(suppressed.RowPtr(y), cols, static_cast<unsigned char>(std::max(high, 0)), [&](int x) {
            if (edgeRow[x] != kOnEdge) TraceEdge(y, x, output);
        });
        if (!ProgressCheck(y, rows)) return false;
    }
    for (int y = 0; y < rows; ++y) FinalRow(output.RowPtr(y), cols);
    return true;
}
