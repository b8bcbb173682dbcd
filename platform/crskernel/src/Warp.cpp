/*
 * Fits a coordinate warp to pairs of source and destination points and applies it to arrays of
 * points. WarpDef holds the method, the point pairs and six coefficients; Fit checks them and
 * returns either a fitted model or an error text. WarpTransformer::SetSystem keeps that model with
 * the residuals at the control points, and TransformForward and ComputeError then read them. Most
 * fits run in centred and scaled coordinates, and the model carries both frames so that callers
 * see only their own units.
 */
#include <crskernel/Warp.h>

#include "LinearSolve.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace gcs {

namespace {

struct WarpMethodInfo {
    const char16_t* name;
    unsigned required;
    bool needsArea;  // fails on collinear source points
};

// Indexed directly by the method number, so the rows must stay in the order of the WARP_
// constants. The required counts are the fewest points that fix the unknowns: an affine warp has 6
// and each point gives 2 equations, hence 3.
const WarpMethodInfo kWarpMethods[kWarpMethodCount] = {
    {u"None", 0, false},
    {u"Offset", 1, false},
    {u"Similarity (Helmert)", 2, false},
    {u"Affine", 3, true},
    {u"Projective", 4, true},
    {u"Polynomial, 2nd order", 6, true},
    {u"Polynomial, 3rd order", 10, true},
    {u"Affine (coefficients)", 0, false},
    {u"Thin-plate spline (rubber sheet)", 3, true},
};

// Marks a point that has no image. Both parts are infinite, so Finite rejects it and a second pass
// through a transformer leaves it unplottable.
const shr::Vec2d kUnplottableWarp(HUGE_VAL, HUGE_VAL);

bool Finite(const shr::Vec2d& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Centre and scale of a point set: fits run on coordinates of order 1.
struct Frame {
    double cx = 0.0, cy = 0.0, s = 1.0;

    static Frame Of(const std::vector<shr::Vec2d>& pts)
    {
        // The centre is the mean and the scale the largest offset from it, rounded up to a power
        // of two. For a square from (0, 0) to (10, 10) the centre is (5, 5), the largest offset 5
        // and the scale 8, so the corners land at 0.625 either way. An empty set, or one whose
        // points coincide, keeps scale 1 and so avoids a division by zero.
        Frame f;
        if (pts.empty()) return f;
        for (const auto& p : pts) {
            f.cx += p.x;
            f.cy += p.y;
        }
        f.cx /= static_cast<double>(pts.size());
        f.cy /= static_cast<double>(pts.size());
        double m = 0.0;
        for (const auto& p : pts) m = std::max({m, std::fabs(p.x - f.cx), std::fabs(p.y - f.cy)});
        // A power of two: scaling by it, or by its inverse, is exact.
        f.s = m > 0.0 && std::isfinite(m) ? std::exp2(std::ceil(std::log2(m))) : 1.0;
        return f;
    }
    shr::Vec2d To(const shr::Vec2d& p) const { return {(p.x - cx) / s, (p.y - cy) / s}; }
    shr::Vec2d From(double u, double v) const { return {cx + u * s, cy + v * s}; }
};

std::vector<shr::Vec2d> Normalized(const Frame& f, const std::vector<shr::Vec2d>& pts)
{
    std::vector<shr::Vec2d> out;
    out.reserve(pts.size());
    for (const auto& p : pts) out.push_back(f.To(p));
    return out;
}

// The monomials u^i v^j with i + j <= order, lowest degree first.
void Monomials(int order, double u, double v, double* out)
{
    int k = 0;
    // For order 2 this writes 1, u, v, u^2, uv, v^2. PolynomialModel::ApplyMany relies on exactly
    // this sequence when it pairs coefficients with terms. The caller provides room for
    // MonomialCount(order) values.
    for (int d = 0; d <= order; ++d)
        for (int j = 0; j <= d; ++j) out[k++] = std::pow(u, d - j) * std::pow(v, j);
}

int MonomialCount(int order)
{
    return (order + 1) * (order + 2) / 2;
}

}  // namespace

// ------------------------------------------------------------ fitted models

class WarpModel {
public:
    // Models are held and deleted through a base pointer, which needs the virtual destructor.
    virtual ~WarpModel() = default;
    virtual shr::Vec2d Apply(const shr::Vec2d& p) const = 0;
    // In place over an array of finite points.
    virtual void ApplyMany(shr::Vec2d* pts, int n) const
    {
        // Calls Apply for each point, so a model whose Apply goes through ApplyMany has to
        // override both, as PolynomialModel does; otherwise the two would call each other without
        // end.
        for (int i = 0; i < n; ++i) pts[i] = Apply(pts[i]);
    }
    // Lets WarpTransformer copy its model without knowing the concrete type.
    virtual std::unique_ptr<WarpModel> Clone() const = 0;
};

namespace {

class IdentityModel : public WarpModel {
public:
    shr::Vec2d Apply(const shr::Vec2d& p) const override { return p; }
    std::unique_ptr<WarpModel> Clone() const override { return std::make_unique<IdentityModel>(*this); }
};

// U = sum cu[k] t_k(u, v), V = sum cv[k] t_k(u, v) between two frames.
class PolynomialModel : public WarpModel {
public:
    // Each coefficient vector needs MonomialCount(order) entries: 3, 6 or 10 for orders 1 to 3.
    // The evaluation has no terms above order 3.
    PolynomialModel(Frame src, Frame dst, int order, std::vector<double> cu, std::vector<double> cv)
        : m_src(src), m_dst(dst), m_order(order), m_cu(std::move(cu)), m_cv(std::move(cv)) {}
    shr::Vec2d Apply(const shr::Vec2d& p) const override
    {
        shr::Vec2d q = p;
        // One evaluation path for single points and arrays, so the residuals computed from Apply
        // agree with what TransformForward yields.
        ApplyMany(&q, 1);
        return q;
    }
    // The monomials written out by order (lowest degree first, as Monomials
    // orders them), so that long arrays go without calls to pow.
    void ApplyMany(shr::Vec2d* pts, int n) const override
    {
        const double* a = m_cu.data();
        const double* b = m_cv.data();
        // The scale is a power of two, so multiplying by its inverse gives the same result as
        // dividing by it.
        const double cx = m_src.cx, cy = m_src.cy, inv = 1.0 / m_src.s;
        const double dx = m_dst.cx, dy = m_dst.cy, ds = m_dst.s;
        for (int i = 0; i < n; ++i) {
            const double u = (pts[i].x - cx) * inv, v = (pts[i].y - cy) * inv;
            double x = a[0] + a[1] * u + a[2] * v, y = b[0] + b[1] * u + b[2] * v;
            if (m_order >= 2) {
                const double uu = u * u, uv = u * v, vv = v * v;
                x += a[3] * uu + a[4] * uv + a[5] * vv;
                y += b[3] * uu + b[4] * uv + b[5] * vv;
                if (m_order >= 3) {
                    x += a[6] * uu * u + a[7] * uu * v + a[8] * u * vv + a[9] * vv * v;
                    y += b[6] * uu * u + b[7] * uu * v + b[8] * u * vv + b[9] * vv * v;
                }
            }
            pts[i].x = dx + x * ds;
            pts[i].y = dy + y * ds;
        }
    }
    std::unique_ptr<WarpModel> Clone() const override { return std::make_unique<PolynomialModel>(*this); }

private:
    Frame m_src, m_dst;
    int m_order;
    std::vector<double> m_cu, m_cv;
};

// U = (h0 u + h1 v + h2) / (h6 u + h7 v + 1), V = (h3 u + h4 v + h5) / (...).
class ProjectiveModel : public WarpModel {
public:
    ProjectiveModel(Frame src, Frame dst, std::vector<double> h) : m_src(src), m_dst(dst), m_h(std::move(h)) {}
    shr::Vec2d Apply(const shr::Vec2d& p) const override
    {
        const shr::Vec2d q = m_src.To(p);
        const double w = m_h[6] * q.x + m_h[7] * q.y + 1.0;
        // On this line of the source plane the denominator vanishes and the point has no image.
        // Values that overflow close to it are caught later by the finiteness check in
        // TransformForward.
        if (w == 0.0) return kUnplottableWarp;
        return m_dst.From((m_h[0] * q.x + m_h[1] * q.y + m_h[2]) / w, (m_h[3] * q.x + m_h[4] * q.y + m_h[5]) / w);
    }
    std::unique_ptr<WarpModel> Clone() const override { return std::make_unique<ProjectiveModel>(*this); }

private:
    Frame m_src, m_dst;
    std::vector<double> m_h;
};

double ThinPlateKernel(double r2)
{
    // The product tends to 0 as the distance does, but computing it at 0 would give 0 times minus
    // infinity, a NaN. That case arises at every control point, where the distance to its own node
    // is zero.
    return r2 > 0.0 ? r2 * std::log(r2) : 0.0;
}

// An interpolating thin-plate spline: an affine part plus one radial term
// per control point.
class ThinPlateModel : public WarpModel {
public:
    // The nodes are source points already in the source frame. The coefficients are pairs, one for
    // U and one for V: first a pair per node, then three pairs for 1, u and v, so 2 * (n + 3)
    // values in all, laid out as the solver returns them.
    ThinPlateModel(Frame src, Frame dst, std::vector<shr::Vec2d> nodes, std::vector<double> coeff)
        : m_src(src), m_dst(dst), m_nodes(std::move(nodes)), m_coeff(std::move(coeff)) {}
    shr::Vec2d Apply(const shr::Vec2d& p) const override
    {
        const shr::Vec2d q = m_src.To(p);
        const std::size_t n = m_nodes.size();
        double u = 0.0, v = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double dx = q.x - m_nodes[i].x, dy = q.y - m_nodes[i].y;
            const double k = ThinPlateKernel(dx * dx + dy * dy);
            u += m_coeff[2 * i] * k;
            v += m_coeff[2 * i + 1] * k;
        }
        const double t[3] = {1.0, q.x, q.y};
        for (int j = 0; j < 3; ++j) {
            u += m_coeff[2 * (n + j)] * t[j];
            v += m_coeff[2 * (n + j) + 1] * t[j];
        }
        return m_dst.From(u, v);
    }
    std::unique_ptr<WarpModel> Clone() const override { return std::make_unique<ThinPlateModel>(*this); }

private:
    Frame m_src, m_dst;
    std::vector<shr::Vec2d> m_nodes;
    std::vector<double> m_coeff;
};

// ------------------------------------------------------------ fitting

struct FitResult {
    std::unique_ptr<WarpModel> model;
    shr::GString error;
};

FitResult Fail(shr::GString message)
{
    return FitResult{nullptr, std::move(message)};
}

shr::GString IllConditioned(WarpMethod method)
{
    shr::GString s;
    s.Format(u"The control points do not determine a unique '%s' warp (the fit is ill-conditioned).",
             WarpDef::MethodName(method));
    return s;
}

bool Collinear(const std::vector<shr::Vec2d>& q)
{
    // q is centred and scaled; compare the spread across the main direction
    // with the spread along it.
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    // The sums form the 2 by 2 scatter matrix, whose eigenvalues are the squared spreads along and
    // across the main direction. For (-1, -1), (0, 0), (1, 1) all three sums are 2, so the trace
    // is 4, the determinant 0 and the eigenvalues 4 and 0: collinear.
    for (const auto& p : q) {
        sxx += p.x * p.x;
        syy += p.y * p.y;
        sxy += p.x * p.y;
    }
    const double tr = sxx + syy, det = sxx * syy - sxy * sxy;
    // Rounding can push the value under the root slightly below zero, hence the clamp; the smaller
    // eigenvalue is clamped for the same reason.
    const double disc = std::sqrt(std::max(0.0, tr * tr / 4.0 - det));
    const double lmax = tr / 2.0 + disc, lmin = std::max(0.0, tr / 2.0 - disc);
    // The negated test also reports points without any spread, and NaN sums, as collinear before
    // the division.
    return !(lmax > 0.0) || std::sqrt(lmin / lmax) < 1e-9;
}

FitResult FitPolynomial(WarpMethod method, int order, const std::vector<shr::Vec2d>& src,
                        const std::vector<shr::Vec2d>& dst)
{
    const Frame fs = Frame::Of(src), fd = Frame::Of(dst);
    const int n = static_cast<int>(src.size()), m = MonomialCount(order);
    // A has one row per point and one column per monomial, stored row by row. B and X hold two
    // columns, so U and V are solved together from one matrix. With as many points as monomials
    // the surface passes through them; with more, it is the least-squares fit.
    std::vector<double> A(static_cast<std::size_t>(n) * m), B(static_cast<std::size_t>(n) * 2), X;
    for (int i = 0; i < n; ++i) {
        const shr::Vec2d q = fs.To(src[i]), d = fd.To(dst[i]);
        Monomials(order, q.x, q.y, &A[static_cast<std::size_t>(i) * m]);
        B[2 * i] = d.x;
        B[2 * i + 1] = d.y;
    }
    if (!detail::LeastSquares(std::move(A), n, m, std::move(B), 2, X)) return Fail(IllConditioned(method));
    std::vector<double> cu(m), cv(m);
    for (int k = 0; k < m; ++k) {
        cu[k] = X[2 * k];
        cv[k] = X[2 * k + 1];
    }
    return FitResult{std::make_unique<PolynomialModel>(fs, fd, order, std::move(cu), std::move(cv)), {}};
}

FitResult FitSimilarity(const std::vector<shr::Vec2d>& src, const std::vector<shr::Vec2d>& dst)
{
    // U = c + a u - b v, V = d + b u + a v; one frame scale for both axes.
    const Frame fs = Frame::Of(src), fd = Frame::Of(dst);
    const int n = static_cast<int>(src.size());
    std::vector<double> A(static_cast<std::size_t>(2 * n) * 4), B(2 * n), X;
    for (int i = 0; i < n; ++i) {
        const shr::Vec2d q = fs.To(src[i]), d = fd.To(dst[i]);
        double* r0 = &A[static_cast<std::size_t>(2 * i) * 4];
        double* r1 = r0 + 4;
        // Each point gives two rows over the shared unknowns a, b, c, d. Sharing a and b between
        // the axes is what restricts the result to rotation, uniform scale and shift: a = 0, b = 1
        // sends (1, 0) to (0, 1), a quarter turn.
        r0[0] = q.x, r0[1] = -q.y, r0[2] = 1, r0[3] = 0;
        r1[0] = q.y, r1[1] = q.x, r1[2] = 0, r1[3] = 1;
        B[2 * i] = d.x;
        B[2 * i + 1] = d.y;
    }
    if (!detail::LeastSquares(std::move(A), 2 * n, 4, std::move(B), 1, X)) return Fail(IllConditioned(WARP_SIMILARITY));
    const double a = X[0], b = X[1], c = X[2], d = X[3];
    // Rearranged into the order constant, u, v that the polynomial model expects, so a similarity
    // runs as a first-order polynomial.
    return FitResult{std::make_unique<PolynomialModel>(fs, fd, 1, std::vector<double>{c, a, -b}, std::vector<double>{d, b, a}),
                     {}};
}

FitResult FitProjective(const std::vector<shr::Vec2d>& src, const std::vector<shr::Vec2d>& dst)
{
    // Linearised: a u + b v + c - g u U - h v U = U, and likewise for V.
    const Frame fs = Frame::Of(src), fd = Frame::Of(dst);
    const int n = static_cast<int>(src.size());
    // The zero fill matters, because each row below sets only the five or so entries its equation
    // uses.
    std::vector<double> A(static_cast<std::size_t>(2 * n) * 8, 0.0), B(2 * n), X;
    for (int i = 0; i < n; ++i) {
        const shr::Vec2d q = fs.To(src[i]), d = fd.To(dst[i]);
        double* r0 = &A[static_cast<std::size_t>(2 * i) * 8];
        double* r1 = r0 + 8;
        // Multiplying by the denominator makes the equations linear. With more than four points
        // the solution therefore minimises errors weighted by that denominator, not the plain
        // distances that SetSystem reports.
        r0[0] = q.x, r0[1] = q.y, r0[2] = 1, r0[6] = -q.x * d.x, r0[7] = -q.y * d.x;
        r1[3] = q.x, r1[4] = q.y, r1[5] = 1, r1[6] = -q.x * d.y, r1[7] = -q.y * d.y;
        B[2 * i] = d.x;
        B[2 * i + 1] = d.y;
    }
    if (!detail::LeastSquares(std::move(A), 2 * n, 8, std::move(B), 1, X)) return Fail(IllConditioned(WARP_PROJECTIVE));
    // The unknowns are solved in the order h0 to h7, so the solution serves as the model's
    // coefficients unchanged.
    return FitResult{std::make_unique<ProjectiveModel>(fs, fd, std::move(X)), {}};
}

FitResult FitThinPlate(const std::vector<shr::Vec2d>& src, const std::vector<shr::Vec2d>& dst)
{
    const Frame fs = Frame::Of(src), fd = Frame::Of(dst);
    const std::vector<shr::Vec2d> q = Normalized(fs, src);
    // Three extra unknowns carry the affine part. The matrix is dense, so memory grows with the
    // square of the points: 1000 points need 1003 * 1003 doubles, about 8 MB.
    const int n = static_cast<int>(src.size()), size = n + 3;
    std::vector<double> A(static_cast<std::size_t>(size) * size, 0.0), B(static_cast<std::size_t>(size) * 2, 0.0), X;
    auto a = [&](int r, int c) -> double& { return A[static_cast<std::size_t>(r) * size + c]; };
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double dx = q[i].x - q[j].x, dy = q[i].y - q[j].y;
            a(i, j) = ThinPlateKernel(dx * dx + dy * dy);
        }
        const double t[3] = {1.0, q[i].x, q[i].y};
        // Fills the affine columns and their mirror rows at once. The last three rows keep a zero
        // right-hand side, which forces the radial weights, and their products with u and v, to
        // sum to zero; the affine part then carries the overall trend.
        for (int k = 0; k < 3; ++k) a(i, n + k) = a(n + k, i) = t[k];
        const shr::Vec2d d = fd.To(dst[i]);
        B[2 * i] = d.x;
        B[2 * i + 1] = d.y;
    }
    if (!detail::SolveSquare(std::move(A), size, std::move(B), 2, X)) return Fail(IllConditioned(WARP_THIN_PLATE));
    return FitResult{std::make_unique<ThinPlateModel>(fs, fd, q, std::move(X)), {}};
}

FitResult Fit(const WarpDef& def)
{
    const int method = def.GetMethod();
    shr::GString s;
    // Must come before the method table is indexed.
    if (!WarpDef::IsKnownMethod(method)) {
        s.Format(u"Unknown warp method %d.", method);
        return Fail(s);
    }
    const auto& src = def.SourcePoints();
    const auto& dst = def.DestinationPoints();
    const int n = static_cast<int>(src.size());
    // Runs for every method, also those that fit nothing. It has to precede the sort below, as a
    // NaN coordinate would break the ordering that std::sort requires.
    for (int i = 0; i < n; ++i)
        if (!Finite(src[i]) || !Finite(dst[i])) {
            s.Format(u"Control point %d has a coordinate that is not a finite number.", i + 1);
            return Fail(s);
        }
    const WarpMethodInfo& info = kWarpMethods[method];
    if (static_cast<unsigned>(n) < info.required) {
        s.Format(u"Warp method '%s' needs at least %u control points; %d given.", shr::GString(info.name),
                 info.required, n);
        return Fail(s);
    }
    if (method == WARP_NONE) return FitResult{std::make_unique<IdentityModel>(), {}};
    if (method == WARP_COEFFICIENTS) {
        double c[6];
        def.GetCoefficients(c);
        for (int k = 0; k < 6; ++k)
            if (!std::isfinite(c[k])) {
                s.Format(u"Warp coefficient %d is not a finite number.", k + 1);
                return Fail(s);
            }
        // The coefficients mean x' = c0 x + c1 y + c2 and y' = c3 x + c4 y + c5, reordered here to
        // constant, x, y. Default frames leave the coordinates unscaled. Control points, if
        // present, do not shape this warp and only yield residuals.
        return FitResult{std::make_unique<PolynomialModel>(Frame(), Frame(), 1, std::vector<double>{c[2], c[0], c[1]},
                                                           std::vector<double>{c[5], c[3], c[4]}),
                         {}};
    }

    // Equal source positions make every fit through them contradictory or singular.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    auto less = [&](int a, int b) { return src[a].x < src[b].x || (src[a].x == src[b].x && src[a].y < src[b].y); };
    // Sorting indices by x, then y, brings equal positions next to each other, so one pass finds
    // them without comparing every pair. The tie-break by index makes the reported pair
    // repeatable.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return less(a, b) || (!less(b, a) && a < b); });
    for (int k = 1; k < n; ++k)
        if (src[order[k]] == src[order[k - 1]]) {
            s.Format(u"Control points %d and %d have the same source position (a duplicated point).",
                     std::min(order[k], order[k - 1]) + 1, std::max(order[k], order[k - 1]) + 1);
            return Fail(s);
        }
    if (info.needsArea && Collinear(Normalized(Frame::Of(src), src))) {
        s.Format(u"The control points are collinear; warp method '%s' needs points spread over an area.",
                 shr::GString(info.name));
        return Fail(s);
    }

    switch (method) {
    case WARP_OFFSET: {
        // The mean difference is the least-squares shift. Differences of (2, 0) and (4, 0) give a
        // shift of (3, 0) and a residual of 1 at each point.
        double tx = 0.0, ty = 0.0;
        for (int i = 0; i < n; ++i) {
            tx += dst[i].x - src[i].x;
            ty += dst[i].y - src[i].y;
        }
        tx /= n;
        ty /= n;
        return FitResult{std::make_unique<PolynomialModel>(Frame(), Frame(), 1, std::vector<double>{tx, 1, 0},
                                                           std::vector<double>{ty, 0, 1}),
                         {}};
    }
    case WARP_SIMILARITY:
        return FitSimilarity(src, dst);
    case WARP_AFFINE:
        return FitPolynomial(WARP_AFFINE, 1, src, dst);
    case WARP_PROJECTIVE:
        return FitProjective(src, dst);
    case WARP_POLYNOMIAL2:
        return FitPolynomial(WARP_POLYNOMIAL2, 2, src, dst);
    case WARP_POLYNOMIAL3:
        return FitPolynomial(WARP_POLYNOMIAL3, 3, src, dst);
    // The thin-plate spline is the method left over here. A method added to the table needs its
    // own case, or it would be fitted as a spline.
    default:
        return FitThinPlate(src, dst);
    }
}

}  // namespace

// ------------------------------------------------------------ WarpDef

shr::GString WarpDef::MethodName(WarpMethod method)
{
    return IsKnownMethod(method) ? shr::GString(kWarpMethods[method].name) : shr::GString();
}

unsigned WarpDef::RequiredControls(WarpMethod method)
{
    return IsKnownMethod(method) ? kWarpMethods[method].required : 0u;
}

// Both arrays are resized together, since Fit indexes them by one shared count. Points below the
// new count are kept, and a negative count empties both.
void WarpDef::SetNumControlPoints(int n)
{
    const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0u;
    m_source.resize(size);
    m_destination.resize(size);
}

// Replaces existing points only; the arrays do not grow, so the count has to be set first.
bool WarpDef::ReplaceSourcePoint(int i, double x, double y)
{
    if (i < 0 || i >= GetNumControlPoints()) return false;
    m_source[i] = shr::Vec2d(x, y);
    return true;
}

bool WarpDef::ReplaceDestinationPoint(int i, double x, double y)
{
    if (i < 0 || i >= GetNumControlPoints()) return false;
    m_destination[i] = shr::Vec2d(x, y);
    return true;
}

// A bad index gives a default point, which cannot be told from a stored one of the same value.
shr::Vec2d WarpDef::GetSourcePoint(int i) const
{
    return i >= 0 && i < GetNumControlPoints() ? m_source[i] : shr::Vec2d();
}

shr::Vec2d WarpDef::GetDestinationPoint(int i) const
{
    return i >= 0 && i < GetNumControlPoints() ? m_destination[i] : shr::Vec2d();
}

void WarpDef::SetCoefficients(const double c[6])
{
    std::copy(c, c + 6, m_coeff);
}

void WarpDef::GetCoefficients(double c[6]) const
{
    std::copy(m_coeff, m_coeff + 6, c);
}

// Runs the whole fit and discards the model, so it costs about as much as setting the system. The
// reason is written only on failure.
bool WarpDef::Validate(shr::GString& reason) const
{
    FitResult r = Fit(*this);
    if (r.model) return true;
    reason = r.error;
    return false;
}

// Every field counts, including coefficients the chosen method ignores, and the coefficients are
// compared without a tolerance.
bool WarpDef::operator==(const WarpDef& o) const
{
    return m_method == o.m_method && m_source == o.m_source && m_destination == o.m_destination &&
           std::equal(m_coeff, m_coeff + 6, o.m_coeff);
}

// ------------------------------------------------------------ WarpTransformer

WarpTransformer::WarpTransformer() = default;
// Defined here because deleting the model needs the complete WarpModel type.
WarpTransformer::~WarpTransformer() = default;

WarpTransformer::WarpTransformer(const WarpTransformer& o)
    : m_def(o.m_def), m_model(o.m_model ? o.m_model->Clone() : nullptr), m_residuals(o.m_residuals), m_rms(o.m_rms),
      m_lastError(o.m_lastError)
{
}

WarpTransformer& WarpTransformer::operator=(const WarpTransformer& o)
{
    if (this != &o) {
        // The copy, with its cloned model, is finished before any member changes, so an exception
        // while cloning leaves this object as it was.
        WarpTransformer copy(o);
        m_def = std::move(copy.m_def);
        m_model = std::move(copy.m_model);
        m_residuals = std::move(copy.m_residuals);
        m_rms = copy.m_rms;
        m_lastError = std::move(copy.m_lastError);
    }
    return *this;
}

// Starts from an empty transformer, so after a failure no earlier model or residuals remain, only
// the error text. The definition is stored once the fit has succeeded.
bool WarpTransformer::SetSystem(const WarpDef* def)
{
    *this = WarpTransformer();
    if (!def) {
        m_lastError = u"No warp definition was given.";
        return false;
    }
    FitResult r = Fit(*def);
    if (!r.model) {
        m_lastError = r.error;
        return false;
    }
    m_def = *def;
    m_model = std::move(r.model);
    const auto& src = m_def.SourcePoints();
    const auto& dst = m_def.DestinationPoints();
    double sum = 0.0;
    for (std::size_t i = 0; i < src.size(); ++i) {
        const shr::Vec2d p = m_model->Apply(src[i]);
        // The residual is the distance between the warped source point and its given destination,
        // in destination units.
        const double e = std::hypot(p.x - dst[i].x, p.y - dst[i].y);
        m_residuals.push_back(e);
        sum += e * e;
    }
    // Root mean square over the points: residuals 3 and 4 give sqrt(25 / 2), about 3.54. Without
    // control points it is 0.
    m_rms = src.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(src.size()));
    return true;
}

// Works in place and returns false if any point ends up unplottable, while the others are still
// transformed. For finite, finite, NaN, finite the runs are points 0 to 1 and point 3, with point
// 2 marked in between. Without a model, finite points stay unchanged.
bool WarpTransformer::TransformForward(shr::Vec2d* pts, int n) const
{
    // Runs of finite points go through the model together; the others,
    // and points the model cannot place, become unplottable.
    bool ok = true;
    for (int i = 0; i < n;) {
        int end = i;
        while (end < n && Finite(pts[end])) ++end;
        if (m_model && end > i) m_model->ApplyMany(pts + i, end - i);
        // The model may turn a finite input into an infinite or NaN result, so the output is
        // checked again and normalised to the one marker value.
        for (int k = i; k < end; ++k)
            if (!Finite(pts[k])) {
                pts[k] = kUnplottableWarp;
                ok = false;
            }
        if (end < n) {
            pts[end] = kUnplottableWarp;
            ok = false;
        }
        // Steps over the point that ended the run, which has just been marked.
        i = end + 1;
    }
    return ok;
}

// Reports what SetSystem stored and computes nothing anew. Either pointer may be null; n is the
// length of perPoint, and entries beyond the stored residuals are set to 0.
void WarpTransformer::ComputeError(double* total, double* perPoint, int n) const
{
    if (total) *total = m_rms;
    if (!perPoint) return;
    for (int i = 0; i < n; ++i) perPoint[i] = i < static_cast<int>(m_residuals.size()) ? m_residuals[i] : 0.0;
}

}  // namespace gcs
