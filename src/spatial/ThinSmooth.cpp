// Thinning and smoothing of the selected polylines and polygons: every
// n-th point, deviation distance, vertex averaging and spline smoothing.
#include "SpatEditFunc.h"
#include "ThinSmoothDlg.h"

#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "tools/CalcSpline.h"
#include "view/PlotixView.h"
#include "view/ProgressGauge.h"

#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_geom/Thinning.h>

#include <cmath>
#include <functional>
#include <iterator>

namespace {
// Measured in the units of the logical points, since that is the array ReducePoints works on. It
// is kept tiny so that the pass before the spline drops only points that add practically nothing
// to the shape.
constexpr double kSplinePrepassDeviation = 1e-6;

// A missing key reads as 0 and is no error, so a caller may pass just the value its method needs,
// as the call made before the spline does.
double Param(const std::map<std::string, double>& params, const char* key)
{
    const auto it = params.find(key);
    return it == params.end() ? 0.0 : it->second;
}

// Checks both arrays, because an infinity or NaN in either would spread into the new points. An
// object with no points passes.
bool AllFinite(const CDrawObject& obj)
{
    const int n = obj.GetPointCount();
    const DPoint2* logical = obj.GetLogicalPoints();
    const DPoint2* real = obj.GetRealPoints();
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(logical[i].x) || !std::isfinite(logical[i].y) || !std::isfinite(real[i].x) ||
            !std::isfinite(real[i].y))
            return false;
    return true;
}

using PointSink = std::back_insert_iterator<std::vector<DPoint2>>;
using PointRoutine = std::function<void(const DPoint2*, const DPoint2*, PointSink)>;

// Runs the routine over the real and the logical points alike.
void ThinBothArrays(CDrawObject& obj, CUndo* undo, const PointRoutine& routine)
{
    // Suits only routines whose output count depends on the number of points and not on their
    // coordinates. Otherwise the two arrays could keep different points and lose their pairing;
    // the deviation method therefore does not use this function.
    const int n = obj.GetPointCount();
    std::vector<DPoint2> real, logical;
    real.reserve(static_cast<std::size_t>(n));
    logical.reserve(static_cast<std::size_t>(n));
    routine(obj.GetRealPoints(), obj.GetRealPoints() + n, std::back_inserter(real));
    routine(obj.GetLogicalPoints(), obj.GetLogicalPoints() + n, std::back_inserter(logical));
    // SetPoints takes one count for both arrays, so their sizes must agree.
    Passert(real.size() == logical.size());
    obj.SetPoints(logical.data(), real.data(), static_cast<int>(logical.size()), undo);
}

}  // namespace

void CSpatEditFunc::ThinAndSmooth()
{
    // The dialog is given this object, and ApplyThinSmooth reads the chosen values back from the
    // dialog, so the result of DoModal is not needed here.
    CThinSmoothDlg dlg(m_pView, this);
    dlg.DoModal();
}

void CSpatEditFunc::ApplyThinSmooth(const CThinSmoothDlg& dlg)
{
    // Holds the values of all methods; the method number decides which keys are read.
    const std::map<std::string, double> params{{"remove", static_cast<double>(dlg.m_nRemovalRate)},
                                               {"deviation", dlg.m_dDeviation},
                                               {"average", static_cast<double>(dlg.m_nAverageRate)},
                                               {"tension", static_cast<double>(dlg.m_nTension)},
                                               {"point", static_cast<double>(dlg.m_nGeneratePoints)}};
    // One record is opened for the whole run and shared by all objects, including both passes of
    // the spline method.
    CUndo* undo = Doc().AddUndo(UNDO_SMOOTH_AND_THINNING, nullptr, m_pView, nullptr);
    ThinSelectedObjects(dlg.m_nMethod, params, undo);
}

// Works in two stages: the switch turns the method into one apply function, then the loop runs it
// over the usable selected objects. Method 0 keeps points by count, 1 by deviation, 2 averages
// them and 3 fits a spline.
void CSpatEditFunc::ThinSelectedObjects(int method, const std::map<std::string, double>& params, CUndo* undo)
{
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;

    // The method first: the routines check their values on an empty range,
    // so that a value none takes changes nothing.
    std::function<void(CDrawObject&)> apply;
    const std::vector<DPoint2> none;
    std::vector<DPoint2> sink;
    switch (method) {
    case 0: {
        // The step through int keeps a negative rate well defined: -1 becomes the largest 64-bit
        // value, whereas converting a negative double straight to unsigned is undefined.
        const auto n = static_cast<std::uint64_t>(static_cast<int>(Param(params, "remove")));
        ThinEveryNth(none.begin(), none.end(), std::back_inserter(sink), n);
        apply = [undo, n](CDrawObject& obj) {
            ThinBothArrays(obj, undo, [n](const DPoint2* a, const DPoint2* b, PointSink out) { ThinEveryNth(a, b, out, n); });
        };
        break;
    }
    case 1: {
        const double d = Param(params, "deviation");
        ReducePoints(none.begin(), none.end(), std::back_inserter(sink), d);
        apply = [undo, d, &doc](CDrawObject& obj) {
            const int n = obj.GetPointCount();
            if (n <= 2) return;
            std::vector<DPoint2> thinned;
            thinned.reserve(static_cast<std::size_t>(n));
            ReducePoints(obj.GetLogicalPoints(), obj.GetLogicalPoints() + n, std::back_inserter(thinned), d);
            Passert(!thinned.empty());
            // A polygon reduced to two points A, B is stored as A, A, so its last point still
            // equals its first.
            if (obj.Type() == VTOBJ_POLYGON && thinned.size() < 3) thinned.back() = thinned.front();
            // Starts as a copy because LogicalToMap converts in place. Deriving the map points
            // from the thinned ones keeps the arrays paired.
            std::vector<DPoint2> real = thinned;
            doc.LogicalToMap(real.data(), static_cast<int>(real.size()));
            obj.SetPoints(thinned.data(), real.data(), static_cast<int>(thinned.size()), undo);
        };
        break;
    }
    case 2: {
        const auto n = static_cast<std::uint64_t>(Param(params, "average"));
        ThinByAveraging(none.begin(), none.end(), std::back_inserter(sink), n);
        apply = [undo, n](CDrawObject& obj) {
            ThinBothArrays(obj, undo,
                           [n](const DPoint2* a, const DPoint2* b, PointSink out) { ThinByAveraging(a, b, out, n); });
        };
        break;
    }
    case 3: {
        // The tension arrives as a percentage: 50 becomes 0.5, and the check below accepts 0 to
        // 100.
        const double tension = Param(params, "tension") / 100.0;
        const int count = static_cast<int>(Param(params, "point"));
        Passert(count >= 2 && tension >= 0 && tension <= 1);
        // Runs a complete deviation pass over the selection first, with the same undo record, so
        // the spline starts from points without needless neighbours.
        ThinSelectedObjects(1, {{"deviation", kSplinePrepassDeviation}}, undo);
        apply = [undo, tension, count, &doc](CDrawObject& obj) {
            const int n = obj.GetPointCount();
            // Such objects keep the points they have after the first pass. Writing the length test
            // as a negation also catches NaN.
            if (n <= 2 || !(obj.GetLength() > 0) || obj.GetRealPoints()[0] == obj.GetRealPoints()[1]) return;
            // The curve has a fixed number of points: objects of 40 and 400 points both end up
            // with count points.
            std::vector<DPoint2> curve(static_cast<std::size_t>(count));
            // A curve that cannot be evaluated leaves the object as it was.
            if (!CalcSpline(obj.GetLogicalPoints(), n, obj.Type() == VTOBJ_POLYGON, curve.data(), count, tension)) return;
            std::vector<DPoint2> real = curve;
            doc.LogicalToMap(real.data(), count);
            obj.SetPoints(curve.data(), real.data(), count, undo);
        };
        break;
    }
    default:
        Passert(!"Unknown thin type!");
        return;
    }

    CWaitCursor wait;
    CProgressGauge gauge(u"Thinning Points...", spatial::kGaugeFlags, spatial::kGaugeDelayMs);
    const int total = list.GetSelCount();
    int counted = 0;
    // Objects without valid, finite coordinates are left alone.
    const std::vector<CDrawObject*> objects = list.FindAll([&](const CDrawObject* obj) {
        if (!obj->IsSelected()) return false;
        // Counts each selected object before it is judged, so skipped ones also move the gauge
        // towards the total.
        gauge.SetCount(++counted, total);
        const bool line = dynamic_cast<const CDrawPolygon*>(obj) || dynamic_cast<const CDrawPolyline*>(obj);
        return line && obj->IsGeometryValid() && AllFinite(*obj);
    });
    for (CDrawObject* obj : objects) {
        apply(*obj);
        // Parts, measures and bounds described the old points, so they are renewed after the
        // points are replaced.
        obj->ClearParts();
        obj->RecalcMeasures();
        obj->RecalcBounds();
    }
    m_pView->Redraw();
    // This view has just been redrawn, so it is passed as the sender and left out of the update.
    doc.UpdateAllViews(m_pView, 0, nullptr);
    doc.SetModifiedFlag(TRUE);
}
