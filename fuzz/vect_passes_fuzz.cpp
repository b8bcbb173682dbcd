// Arbitrary matrices through every vectorizing pass: the three thinning
// methods, tracing, snapping, combining, cleaning and polygon assembly.
// Each input must end in chains and polygons, never in a crash or a hang.
//
// The first byte gives the width (5 to 68), the second the snapping and
// cleaning tolerance; the rest fills the matrix row by row inside its
// two-pixel background frame (values 0 to 255 as they come).
#include "raster/vectorize/RasterVectorProcessing.h"
#include "raster/vectorize/ThinImageProcessing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Vectorize(CMatrix<unsigned char>& m, int tolerance)
{
    CRasterVectorProcessing rvp;
    CVectorResultList lines, polygons;
    rvp.TraceLines(m, lines);
    rvp.SnapLineEnds(lines, 3);
    rvp.CombineLineSegments(lines);
    rvp.CleanLineSegments(lines, tolerance);
    rvp.SnapLineEnds(lines, tolerance);
    rvp.CombineLineSegments(lines);
    rvp.CreatePolygons(lines, polygons);
    for (int k = 0; k < polygons.GetCount(); ++k)
        if (!(polygons.GetAt(k)->GetFirstPoint() == polygons.GetAt(k)->GetLastPoint())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    const int w = 5 + data[0] % 64;
    const int tolerance = data[1] % 16;
    data += 2;
    size -= 2;
    const int inner = w - 4;
    const int h = 4 + std::max<int>(1, static_cast<int>((size + inner - 1) / inner));
    for (int method = 0; method < 3; ++method) {
        CMatrix<unsigned char> m(h, w);
        std::memset(m.Data(), 255, m.GetElementCount());
        for (std::size_t k = 0; k < size; ++k) m.RowPtr(2 + static_cast<int>(k / inner))[2 + k % inner] = data[k];
        CThinImageProcessing thin;
        bool done = false;
        if (method == 0) done = thin.ZhangSuenThin(m);
        if (method == 1) done = thin.EnhancedThin(m);
        if (method == 2) done = thin.RemoveEndPixels(m) && thin.ApplyTemplateSweeps(m) && thin.ZhangSuenThin(m);
        if (!done) std::abort();
        Vectorize(m, tolerance);
    }
    // and tracing straight from the raw values
    CMatrix<unsigned char> raw(h, w);
    std::memset(raw.Data(), 255, raw.GetElementCount());
    for (std::size_t k = 0; k < size; ++k) raw.RowPtr(2 + static_cast<int>(k / inner))[2 + k % inner] = data[k];
    Vectorize(raw, tolerance);
    return 0;
}
