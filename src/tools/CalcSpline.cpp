#include "CalcSpline.h"

#include <commonlib/Spline.h>
#include <plotix_err/ErrorReporter.h>

#include <cmath>
#include <vector>

namespace {

// The checks of every overload, in their order.
template <typename In, typename Out>
void CheckSplineInput(const In* pIn, int nIn, bool bClosed, const Out* pOut, int nOut, double Tension)
{
    Passert(pOut && nOut);
    Passert(pIn);
    Passert((bClosed && nIn >= 3) || (!bClosed && nIn >= 2));
    Passert(Tension >= 0.0 && Tension <= 1.0);
    Passert(pIn && nIn);
    Passert(nIn > 0 && nOut > 0);
}

shr::Vec2d ToVec(const DPoint2& p) { return shr::Vec2d(p.x, p.y); }
shr::Vec2d ToVec(const POINT& p) { return shr::Vec2d(p.x, p.y); }
void FromVec(const shr::Vec2d& v, DPoint2& out) { out = DPoint2(v.x, v.y); }
void FromVec(const shr::Vec2d& v, POINT& out)
{
    out.x = static_cast<LONG>(std::trunc(v.x));
    out.y = static_cast<LONG>(std::trunc(v.y));
}

template <typename In, typename Out>
bool SampleSpline(const In* pIn, int nIn, bool bClosed, Out* pOut, int nOut, double Tension)
{
    CheckSplineInput(pIn, nIn, bClosed, pOut, nOut, Tension);
    std::vector<shr::Vec2d> controls(static_cast<std::size_t>(nIn));
    for (int i = 0; i < nIn; ++i) controls[static_cast<std::size_t>(i)] = ToVec(pIn[i]);
    // A closed curve runs from its last point back to its first by itself:
    // a last point that repeats the first (a closed control polygon) would
    // make a segment of no length there, a corner with a small loop.
    if (bClosed && controls.size() > 3 && controls.back().x == controls.front().x &&
        controls.back().y == controls.front().y)
        controls.pop_back();
    std::vector<shr::Vec2d> samples(static_cast<std::size_t>(nOut));
    if (!shr::Spline(controls.data(), controls.size(), bClosed, samples.data(), samples.size(), Tension)) return false;
    for (int i = 0; i < nOut; ++i) FromVec(samples[static_cast<std::size_t>(i)], pOut[i]);
    return true;
}

}  // namespace

bool CalcSpline(const DPoint2* pIn, int nIn, bool bClosed, DPoint2* pOut, int nOut, double Tension)
{
    return SampleSpline(pIn, nIn, bClosed, pOut, nOut, Tension);
}

bool CalcSpline(const POINT* pIn, int nIn, bool bClosed, DPoint2* pOut, int nOut, double Tension)
{
    return SampleSpline(pIn, nIn, bClosed, pOut, nOut, Tension);
}

bool CalcSpline(const POINT* pIn, int nIn, bool bClosed, POINT* pOut, int nOut, double Tension)
{
    return SampleSpline(pIn, nIn, bClosed, pOut, nOut, Tension);
}
