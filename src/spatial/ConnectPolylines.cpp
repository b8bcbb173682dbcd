// Connect Polylines: the selected polylines are joined pair by pair, the
// two chains with the closest ends first, into one polyline.
#include "SpatEditFunc.h"

#include "doc/DigitObjSett.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_geom/PolyRoutines.h>

#include <cfloat>
#include <cmath>
#include <memory>

namespace {

}  // namespace

// Brute-force search over ordered pairs of chains, comparing the four combinations of their end
// points. The caller passes an upper bound in best and -1 in first and second; these stay as they
// are when no pair beats the bound, which is how the caller learns that nothing can be joined.
// firstEnd and secondEnd are point indices, not flags.
void FindClosestLinkPair(const std::vector<CLinkPolylines*>& chains, double& best, int& first, int& second,
                         int& firstEnd, int& secondEnd)
{
    const int n = static_cast<int>(chains.size());
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i == j) continue;
            const CLinkPolylines& a = *chains[i];
            const CLinkPolylines& b = *chains[j];
            // An empty chain has no ends: its last index would be -1.
            if (a.points.empty() || b.points.empty()) continue;
            // For a one-point chain the last index is 0, so start and end are the same point and
            // its combinations repeat harmlessly.
            const int aLast = a.count() - 1;
            const int bLast = b.count() - 1;
            const struct {
                int ea, eb;
            } ends[4] = {{0, 0}, {0, bLast}, {aLast, 0}, {aLast, bLast}};
            for (const auto& e : ends) {
                const double d = DblPtDist(a.points[e.ea], b.points[e.eb]);
                // The strict comparison keeps the first pair found on a tie, so the result follows
                // the order of the chains. A distance that overflows to infinity is not taken.
                if (d < best) {
                    best = d;
                    first = i;
                    second = j;
                    firstEnd = e.ea;
                    secondEnd = e.eb;
                }
            }
        }
}

void CSpatEditFunc::ConnectPolylines()
{
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    const std::vector<CDrawObject*> lines =
        list.FindAll([](const CDrawObject* o) { return dynamic_cast<const CDrawPolyline*>(o) && o->IsSelected(); });

    // Owns every chain, the intermediate ones too, until the command ends. polyLinks holds only
    // the chains still to be joined, so erasing from it frees nothing.
    std::vector<std::unique_ptr<CLinkPolylines>> owned;
    std::vector<CLinkPolylines*> polyLinks;
    CDrawPolyline* topMost = nullptr;
    for (CDrawObject* obj : lines) {
        auto* line = static_cast<CDrawPolyline*>(obj);
        const DPoint2* pts = line->GetLogicalPoints();
        const int n = line->GetPointCount();
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y)) {
                // Distances to such a point decide nothing: the command stops here.
                plotix_err::CErrorReporter::Instance().WarnMsg(
                    plotix_err::CErrorReporter::STYLE_WARNING,
                    u"A selected polyline has a coordinate that is not a number; no polylines were connected.",
                    nullptr, plotix_err::SourceName(__FILE__), __LINE__);
                return;
            }
        auto chain = std::make_unique<CLinkPolylines>();
        chain->points.assign(pts, pts + n);
        polyLinks.push_back(chain.get());
        owned.push_back(std::move(chain));
        // Ends up as the last selected polyline in list order; the result takes its attributes and
        // layer from it.
        topMost = line;
    }
    Passert(polyLinks.size() >= 2);

    // Each pass replaces two chains by one, so five chains need four passes; the budget is only a
    // second bound on the loop.
    int budget = list.GetSelCountOfType(VTOBJ_POLYLINE) + 10;
    while (polyLinks.size() > 1) {
        --budget;
        double best = DBL_MAX;
        int first = -1, second = -1, firstEnd = 0, secondEnd = 0;
        FindClosestLinkPair(polyLinks, best, first, second, firstEnd, secondEnd);
        if (first < 0 || second < 0) break;
        CLinkPolylines* a = polyLinks[first];
        CLinkPolylines* b = polyLinks[second];
        a->used = b->used = 1;
        auto joined = std::make_unique<CLinkPolylines>();
        joined->points.reserve(a->points.size() + b->points.size());
        // A's joined end and B's joined end meet in the middle.
        if (firstEnd == a->count() - 1)
            joined->points.insert(joined->points.end(), a->points.begin(), a->points.end());
        else
            joined->points.insert(joined->points.end(), a->points.rbegin(), a->points.rend());
        // Points 1,2,3 and 7,8,9 with 1 and 9 closest: the first chain is reversed to 3,2,1, the
        // second to 9,8,7, giving 3,2,1,9,8,7. Both joined ends are kept, even when they coincide.
        if (secondEnd == 0)
            joined->points.insert(joined->points.end(), b->points.begin(), b->points.end());
        else
            joined->points.insert(joined->points.end(), b->points.rbegin(), b->points.rend());
        // The higher index goes first; erasing the lower one first would shift the other chain
        // down by one.
        polyLinks.erase(polyLinks.begin() + std::max(first, second));
        polyLinks.erase(polyLinks.begin() + std::min(first, second));
        // The joined chain competes again in the next pass, now with its two outer ends.
        polyLinks.push_back(joined.get());
        owned.push_back(std::move(joined));
        if (budget <= 0) break;
    }
    // The drawing has not been touched up to here, so giving up leaves it unchanged.
    if (polyLinks.size() != 1) return;

    const std::vector<DPoint2>& logical = polyLinks.front()->points;
    // The real coordinates are derived anew from the joined logical points, not gathered from the
    // source lines.
    std::vector<DPoint2> real = logical;
    doc.LogicalToMap(real.data(), static_cast<int>(real.size()));
    const CLineAttr* attr = topMost->GetLineAttr();
    CDrawPolyline* result = CDrawPolyline::CDrawPolylineFromArrays(
        logical.data(), real.data(), static_cast<int>(logical.size()), attr ? *attr : doc.GetDefaultLineAttr(),
        topMost->GetLayer());
    list.AddObjectToLayer(result);
    // Has to come before the source lines are removed below, as topMost is one of them.
    topMost->CopyAttributesTo(*result);
    doc.GetDigitObjSett().AddPolylineLabels(*result);
    CUndo* undo = doc.AddUndo(UNDO_COMBINE_POLYLINES, nullptr, m_pView, nullptr);
    if (undo) undo->AddCreate(*result, list);
    // Only the polylines that were joined go, top-most first; other
    // selected objects stay.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) RemoveSourceObject(*it, undo);
    list.DeselectAll();
    result->Select(false);
    result->RecalcMeasures();
    result->UpdateRealEndPoints();
    m_pView->RefreshAfterEdit();
}
