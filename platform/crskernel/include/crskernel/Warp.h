// Warps: a method and a set of control pairs (source, destination), fitted
// into a transform from source to destination.
#pragma once

#include <commonlib/GString.h>
#include <commonlib/Vec2d.h>

#include <memory>
#include <vector>

namespace gcs {

// The warp methods. Codes below 4 keep straight lines straight and parallel
// lines parallel (plain placement).
enum WarpMethod : int {
    WARP_NONE = 0,          // points unchanged
    WARP_OFFSET = 1,        // translation only
    WARP_SIMILARITY = 2,    // Helmert: rotation, one scale, translation
    WARP_AFFINE = 3,        // first-order polynomial (the default)
    WARP_PROJECTIVE = 4,    // plane-to-plane perspective
    WARP_POLYNOMIAL2 = 5,   // second-order polynomial
    WARP_POLYNOMIAL3 = 6,   // third-order polynomial
    WARP_COEFFICIENTS = 7,  // affine from six given coefficients, no fit
    WARP_THIN_PLATE = 8,    // thin-plate spline through every point (rubber sheet)
};

constexpr int kWarpMethodCount = 9;

class WarpDef {
public:
    WarpDef() = default;
    explicit WarpDef(WarpMethod method) : m_method(method) {}

    // Name and minimum number of control points of a method; an unknown
    // method has an empty name and needs no points.
    static shr::GString MethodName(WarpMethod method);
    static unsigned RequiredControls(WarpMethod method);
    static bool IsKnownMethod(int method) { return method >= 0 && method < kWarpMethodCount; }

    void SetMethod(WarpMethod method) { m_method = method; }
    WarpMethod GetMethod() const { return m_method; }
    shr::GString MethodName() const { return MethodName(m_method); }

    // Resizes both point lists; new pairs are (0, 0). A negative count gives 0.
    void SetNumControlPoints(int n);
    int GetNumControlPoints() const { return static_cast<int>(m_source.size()); }
    // False, changing nothing, for an index outside the point lists.
    bool ReplaceSourcePoint(int i, double x, double y);
    bool ReplaceDestinationPoint(int i, double x, double y);
    shr::Vec2d GetSourcePoint(int i) const;
    shr::Vec2d GetDestinationPoint(int i) const;
    const std::vector<shr::Vec2d>& SourcePoints() const { return m_source; }
    const std::vector<shr::Vec2d>& DestinationPoints() const { return m_destination; }

    // The six coefficients of WARP_COEFFICIENTS:
    // x' = c0 x + c1 y + c2, y' = c3 x + c4 y + c5.
    void SetCoefficients(const double c[6]);
    void GetCoefficients(double c[6]) const;

    // True when the definition can be fitted; otherwise the reason names
    // the problem (unknown method, too few points, a coordinate that is
    // not a number, a duplicated point, collinear points, an
    // ill-conditioned fit).
    bool Validate(shr::GString& reason) const;

    bool operator==(const WarpDef& o) const;
    bool operator!=(const WarpDef& o) const { return !(*this == o); }

private:
    WarpMethod m_method = WARP_NONE;
    std::vector<shr::Vec2d> m_source;
    std::vector<shr::Vec2d> m_destination;
    double m_coeff[6] = {1, 0, 0, 0, 1, 0};
};

class WarpModel;

// Transforms points through a fitted warp definition. Without a system
// (default state) points pass unchanged.
class WarpTransformer {
public:
    WarpTransformer();
    ~WarpTransformer();
    WarpTransformer(const WarpTransformer& o);
    WarpTransformer& operator=(const WarpTransformer& o);

    // Fits and installs the definition. On failure nothing is installed (the
    // transformer is back in its default state), the result is false and
    // GetLastError names the problem.
    bool SetSystem(const WarpDef* def);
    void GetSystem(WarpDef& def) const { def = m_def; }
    bool HasSystem() const { return m_model != nullptr; }
    const shr::GString& GetLastError() const { return m_lastError; }

    // In place. A point with a coordinate that is not finite gives
    // HUGE_VAL, HUGE_VAL and the result false.
    bool TransformForward(shr::Vec2d* pts, int n) const;

    // The root-mean-square residual of the control points and the first n
    // per-point residuals (distance from the warped source to the
    // destination); slots beyond the control points get 0. Without a
    // system everything is 0.
    void ComputeError(double* total, double* perPoint, int n) const;

private:
    WarpDef m_def;
    std::unique_ptr<WarpModel> m_model;
    std::vector<double> m_residuals;
    double m_rms = 0.0;
    shr::GString m_lastError;
};

}  // namespace gcs
