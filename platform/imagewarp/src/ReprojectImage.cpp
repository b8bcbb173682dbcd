/*
 * Turns a warp held as a fit between output-grid and image positions into a GDAL transformer and
 * resamples the image through it. The work runs in a fixed order: the systems and the warp are
 * checked, a transformer is built from the warp, the output box is taken from the caller or from
 * the image outline, and the pixel warp runs through a wrapper that shifts pixel positions by the
 * box corner. Destination means the grid and source means the image throughout, so a dstToSrc call
 * goes from grid to image. The wrapper borrows the transformer and the warp definition, so both
 * must outlive the warp call.
 */
#include <imagewarp/ReprojectImage.h>

#include <crskernel/Warp.h>
#include <positionlib/TransformImage.h>

#include <gdal_alg.h>
#include <gdal_priv.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace reproj {

namespace {

// A GDAL transformer that owns itself: the GCP and thin-plate-spline
// transformers, or ours over crskernel's fit.
struct TransformerPtr {
    // GDALDestroyTransformer finds the cleanup through the header at the start of the object, so
    // one owner serves GDAL's transformers and KernelTransformer alike.
    void* arg = nullptr;
    TransformerPtr() = default;
    explicit TransformerPtr(void* a) : arg(a) {}
    // A copy would destroy the same transformer twice.
    TransformerPtr(const TransformerPtr&) = delete;
    TransformerPtr& operator=(const TransformerPtr&) = delete;
    ~TransformerPtr()
    {
        if (arg) GDALDestroyTransformer(arg);
    }
};

// crskernel's fit of the warp (output grid to image) and of its reverse.
struct KernelTransformer {
    // Must stay the first member, because GDAL reads the start of the transformer argument as a
    // GDALTransformerInfo.
    GDALTransformerInfo info{};
    gcs::WarpTransformer toImage;
    gcs::WarpTransformer toGrid;
};

// Each point is converted on its own, so one that fails or turns infinite only clears its own ok
// flag and the rest of the batch stays usable. The call itself reports success even then, so
// callers have to look at ok before using x and y.
int KernelTransform(void* arg, int dstToSrc, int count, double* x, double* y, double*, int* ok)
{
    auto* t = static_cast<KernelTransformer*>(arg);
    const gcs::WarpTransformer& warp = dstToSrc ? t->toImage : t->toGrid;
    for (int i = 0; i < count; ++i) {
        shr::Vec2d p(x[i], y[i]);
        ok[i] = warp.TransformForward(&p, 1) && std::isfinite(p.x) && std::isfinite(p.y);
        x[i] = p.x;
        y[i] = p.y;
    }
    return TRUE;
}

void KernelCleanup(void* arg) { delete static_cast<KernelTransformer*>(arg); }

// The two ratio arguments are ignored: the copy has the same fits at the same scale.
void* KernelCopy(void* arg, double, double) { return new KernelTransformer(*static_cast<KernelTransformer*>(arg)); }

// The reverse of a warp definition (image to output grid).
bool ReverseDef(const gcs::WarpDef& def, gcs::WarpDef& reverse)
{
    // Copying first keeps the method and the number of points, so the branches below only replace
    // coefficients or swap points.
    reverse = def;
    if (def.GetMethod() == gcs::WARP_COEFFICIENTS) {
        double c[6];
        def.GetCoefficients(c);
        const double det = c[0] * c[4] - c[1] * c[3];
        // With a zero determinant the plane collapses onto a line or a point, and there is no way
        // back to the grid.
        if (det == 0.0 || !std::isfinite(det)) return false;
        // Inverts x' = c0 x + c1 y + c2, y' = c3 x + c4 y + c5. For {0.5, 0, -5, 0, 0.5, -10} the
        // determinant is 0.25 and the result is {2, 0, 10, 0, 2, 20}: image (0, 0) goes back to
        // grid (10, 20).
        const double r[6] = {c[4] / det, -c[1] / det, (c[1] * c[5] - c[4] * c[2]) / det,
                             -c[3] / det, c[0] / det, (c[3] * c[2] - c[0] * c[5]) / det};
        reverse.SetCoefficients(r);
        return true;
    }
    // The reverse becomes a fit of its own over swapped points, not the algebraic inverse, so
    // where the points do not fit exactly a round trip need not return to its start.
    for (int i = 0; i < def.GetNumControlPoints(); ++i) {
        const shr::Vec2d s = def.GetSourcePoint(i), d = def.GetDestinationPoint(i);
        reverse.ReplaceSourcePoint(i, d.x, d.y);
        reverse.ReplaceDestinationPoint(i, s.x, s.y);
    }
    return true;
}

void* CreateKernelTransformer(const gcs::WarpDef& def)
{
    auto* t = new KernelTransformer;
    // GDALUseTransformer and GDALDestroyTransformer refuse an object without this signature.
    std::memcpy(t->info.abySignature, GDAL_GTI2_SIGNATURE, sizeof t->info.abySignature);
    t->info.pszClassName = "PlotixWarpDefTransformer";
    t->info.pfnTransform = KernelTransform;
    t->info.pfnCleanup = KernelCleanup;
    t->info.pfnCreateSimilar = KernelCopy;
    gcs::WarpDef reverse;
    // The order matters: ReverseDef has to fill `reverse` before toGrid is fitted to it. Failure
    // at any step gives up the whole transformer, since the outline needs the way to the grid and
    // the resampling the way to the image.
    if (!t->toImage.SetSystem(&def) || !ReverseDef(def, reverse) || !t->toGrid.SetSystem(&reverse)) {
        delete t;
        return nullptr;
    }
    return t;
}

// GDAL's transformer for the warp: GCPs with the image positions as pixel
// and line and the grid positions as x and y.
void* CreateTransformer(const gcs::WarpDef& def)
{
    // Stays 0 for the thin-plate spline, which is how the creation below tells it from the
    // polynomials.
    int order = 0;
    switch (def.GetMethod()) {
    case gcs::WARP_AFFINE: order = 1; break;
    case gcs::WARP_POLYNOMIAL2: order = 2; break;
    case gcs::WARP_POLYNOMIAL3: order = 3; break;
    case gcs::WARP_THIN_PLATE: break;
    default: return CreateKernelTransformer(def);
    }
    const int n = def.GetNumControlPoints();
    std::vector<GDAL_GCP> gcps(static_cast<std::size_t>(n));
    GDALInitGCPs(n, gcps.data());
    for (int i = 0; i < n; ++i) {
        const shr::Vec2d grid = def.GetSourcePoint(i), image = def.GetDestinationPoint(i);
        gcps[i].dfGCPPixel = image.x;
        gcps[i].dfGCPLine = image.y;
        gcps[i].dfGCPX = grid.x;
        gcps[i].dfGCPY = grid.y;
    }
    // A fit that GDAL rejects shows up as a null result, so its error message is kept quiet. The
    // handler must be popped again before returning, as it sits on a stack that other GDAL calls
    // share.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    void* t = order > 0 ? GDALCreateGCPTransformer(n, gcps.data(), order, FALSE)
                        : GDALCreateTPSTransformer(n, gcps.data(), FALSE);
    CPLPopErrorHandler();
    // Frees the strings GDALInitGCPs allocated for each point, which the vector would not. The
    // transformer works on its own copy of the points.
    GDALDeinitGCPs(n, gcps.data());
    return t;
}

bool FiniteBox(const shr::Box2d& b)
{
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

// The box of the image outline carried onto the grid.
bool OutlineBox(void* transformer, int w, int h, unsigned steps, shr::Box2d& box)
{
    // At least one step avoids a division by zero below. The upper limit keeps the 4 x (steps + 1)
    // points at 400004, well within the int count GDAL takes.
    steps = std::clamp(steps, 1u, 100000u);
    std::vector<double> xs, ys;
    for (unsigned i = 0; i <= steps; ++i) {
        const double f = static_cast<double>(i) / steps;
        // One point on each side per step, in the order top, bottom, left, right. The corners come
        // up twice, which does no harm to a minimum and maximum.
        const double px[4] = {f * w, f * w, 0.0, static_cast<double>(w)};
        const double py[4] = {0.0, static_cast<double>(h), f * h, f * h};
        for (int k = 0; k < 4; ++k) {
            xs.push_back(px[k]);
            ys.push_back(py[k]);
        }
    }
    std::vector<double> zs(xs.size(), 0.0);
    std::vector<int> ok(xs.size(), 0);
    GDALUseTransformer(transformer, FALSE, static_cast<int>(xs.size()), xs.data(), ys.data(), zs.data(), ok.data());
    bool any = false;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        // Points the warp cannot carry are left out, and the box comes from the others. Only an
        // outline with no usable point at all fails.
        if (!ok[i] || !std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
        if (!any) box = shr::Box2d(xs[i], ys[i], xs[i], ys[i]);
        box.x0 = std::min(box.x0, xs[i]);
        box.y0 = std::min(box.y0, ys[i]);
        box.x1 = std::max(box.x1, xs[i]);
        box.y1 = std::max(box.y1, ys[i]);
        any = true;
    }
    if (!any) return false;
    // whole pixels around it; the transform's rounding error does not add one
    auto slack = [](double v) { return 1e-6 * std::max(1.0, std::fabs(v)); };
    // A left edge of 9.9999999 still floors to 10 because the slack lifts it to about 10.00001,
    // and a right edge of 138.0000001 still ceils to 138. Without the slack each would add a
    // pixel.
    box = shr::Box2d(std::floor(box.x0 + slack(box.x0)), std::floor(box.y0 + slack(box.y0)),
                     std::ceil(box.x1 - slack(box.x1)), std::ceil(box.y1 - slack(box.y1)));
    return true;
}

// The grid's positions offset by the box corner, passed on to the transformer.
struct OffsetTransformer {
    GDALTransformerInfo info{};
    void* inner = nullptr;
    bool ownsInner = false;
    double x0 = 0.0, y0 = 0.0;
    const gcs::WarpDef* def = nullptr;  // a copy for another thread builds its own transformer from it
};

int OffsetTransform(void* arg, int dstToSrc, int count, double* x, double* y, double* z, int* ok)
{
    auto* t = static_cast<OffsetTransformer*>(arg);
    // The offset goes on before the inner call towards the image and comes off after it towards
    // the grid. With a corner at (10, 20), output position (23.5, 15.5) is looked up as grid
    // (33.5, 35.5).
    if (dstToSrc)
        for (int i = 0; i < count; ++i) {
            x[i] += t->x0;
            y[i] += t->y0;
        }
    const int result = GDALUseTransformer(t->inner, dstToSrc, count, x, y, z, ok);
    if (!dstToSrc)
        for (int i = 0; i < count; ++i) {
            x[i] -= t->x0;
            y[i] -= t->y0;
        }
    return result;
}

void OffsetCleanup(void* arg)
{
    auto* t = static_cast<OffsetTransformer*>(arg);
    // ReprojectImage keeps its OffsetTransformer on the stack and the inner one in a
    // TransformerPtr, so only objects made by OffsetCopy may be deleted here.
    if (!t->ownsInner) return;  // the caller's own
    GDALDestroyTransformer(t->inner);
    delete t;
}

void* OffsetCopy(void* arg, double, double)
{
    const auto* t = static_cast<const OffsetTransformer*>(arg);
    // Built before the copy is allocated, so a failure has nothing to undo.
    void* inner = CreateTransformer(*t->def);
    if (!inner) return nullptr;
    auto* copy = new OffsetTransformer(*t);
    copy->inner = inner;
    copy->ownsInner = true;
    return copy;
}

}  // namespace

ReprojectMethod MethodForResample(int resample)
{
    switch (resample) {
    case 0: return REPROJECT_NEAREST;
    case 2: return REPROJECT_CUBIC;
    default: return REPROJECT_BILINEAR;
    }
}

std::unique_ptr<vtd::GBitmapImage> ReprojectImage(const vtd::GBitmapImage& image, const gcs::CSDef& source,
                                                  const gcs::CSDef& target, double maxError, ReprojectMethod method,
                                                  unsigned density, unsigned memoryMB, const shr::Box2d* box,
                                                  unsigned outlineSteps, shr::IProgress* progress)
{
    const auto* from = dynamic_cast<const gcs::UCSDef*>(&source);
    const auto* to = dynamic_cast<const gcs::UCSDef*>(&target);
    // The target must be plain and the source warped; any other pairing is refused.
    if (!from || !to || to->GetWarp() || !from->GetWarp()) return nullptr;
    if (!image.GetBitmap() || !image.GetBitmap()->IsValid()) return nullptr;
    const gcs::WarpDef& def = *from->GetWarp();
    shr::GString reason;
    if (!def.Validate(reason)) return nullptr;
    GDALAllRegister();
    TransformerPtr transformer(CreateTransformer(def));
    if (!transformer.arg) return nullptr;

    shr::Box2d grid;
    if (box) {
        grid = *box;
        grid.Normalize();
    } else if (!OutlineBox(transformer.arg, image.GetWidth(), image.GetHeight(), outlineSteps, grid)) {
        return nullptr;
    }
    if (!FiniteBox(grid)) return nullptr;
    const double gw = std::round(grid.Width()), gh = std::round(grid.Height());
    // Written as a negated condition so that a NaN size fails too. A box 0.4 wide rounds to 0 and
    // is refused.
    if (!(gw >= 1 && gh >= 1 && gw <= INT_MAX && gh <= INT_MAX)) return nullptr;

    OffsetTransformer offset;
    std::memcpy(offset.info.abySignature, GDAL_GTI2_SIGNATURE, sizeof offset.info.abySignature);
    offset.info.pszClassName = "PlotixGridOffset";
    offset.info.pfnTransform = OffsetTransform;
    offset.info.pfnCleanup = OffsetCleanup;
    offset.info.pfnCreateSimilar = OffsetCopy;
    offset.inner = transformer.arg;
    offset.def = &def;
    // The corner is kept unrounded, so a box with fractional corners still samples from its exact
    // position.
    offset.x0 = grid.x0;
    offset.y0 = grid.y0;

    PositionLib::PixelWarp warp;
    warp.transform = OffsetTransform;
    warp.arg = &offset;
    warp.density = density;
    // Negative, NaN and infinite errors all turn into 0, the exact transform.
    warp.maxError = std::isfinite(maxError) && maxError > 0 ? maxError : 0.0;
    warp.memoryMB = memoryMB;
    warp.resampling = method == REPROJECT_NEAREST ? PositionLib::ImageResampling::Nearest
                      : method == REPROJECT_CUBIC ? PositionLib::ImageResampling::Cubic
                                                  : PositionLib::ImageResampling::Bilinear;
    warp.progress = progress;
    return PositionLib::WarpImagePixels(image, static_cast<int>(gw), static_cast<int>(gh), warp);
}

}  // namespace reproj
