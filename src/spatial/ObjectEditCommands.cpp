// The view's own edits of the selection: Rotate by an entered angle,
// Reverse Direction, Points to Polyline and Polyline to Points.
#include "ObjectEditCommands.h"

#include "RotationDlg.h"

#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "doc/undo/UndoRecords.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_geom/PolyRoutines.h>

#include <cstdlib>

namespace spatial {

namespace {
constexpr int kRotateRepaintMargin = 90000;

// The given view is repainted directly and passed as the sender, which UpdateAllViews leaves out,
// so it is not updated twice.
void RedrawAndRefreshOtherViews(CPlotixView& view)
{
    view.Redraw();
    view.GetDocument()->UpdateAllViews(&view, 0, nullptr);
}

// The selected objects, bottom to top (a snapshot: the walk may change the selection).
std::vector<CDrawObject*> SelectedObjects(CDisplayList& list)
{
    std::vector<CDrawObject*> out;
    for (CDrawObject* obj = list.GetFirstSelected(); obj; obj = list.GetNextSelected(obj)) out.push_back(obj);
    return out;
}

}  // namespace

// The added 1 moves a half up: 10 and 15 give 26 / 2 = 13, while 10 and 14 give 25 / 2 = 12.
CPoint RotationCentre(const CRect& extents)
{
    // each division truncates toward zero
    return CPoint((extents.left + extents.right + 1) / 2, (extents.top + extents.bottom + 1) / 2);
}

void RotateSelection(CPlotixView& view, double degrees)
{
    CPlotixDoc* doc = view.GetDocument();
    CDisplayList& list = doc->m_DispList;
    CRect extents;
    list.GetSelectedExtents(extents);
    // The old extents are invalidated before the turn, since afterwards the objects no longer tell
    // where they were. The centre comes from these same extents.
    view.InvalidateLogicalRect(extents, TRUE, kRotateRepaintMargin);
    const CPoint centre = RotationCentre(extents);
    CUndo* undo = doc->AddUndo(UNDO_ROTATE, &list, &view, nullptr);
    list.RotateSelected(centre, degrees, undo);
    CRect bounds;
    // Read after the turn, so these are the new bounds, and of the first selected object only;
    // with no selection the rectangle stays as constructed.
    if (CDrawObject* first = list.GetFirstSelected()) bounds = first->GetBounds();
    view.Redraw();
    view.SetModifiedAndUpdate(&bounds);
}

void OnRotate(CPlotixView& view)
{
    CRotationDlg dlg;
    if (dlg.DoModal() != IDOK) return;
    // Text that does not start with a number becomes 0 through atof, and the rotation still runs,
    // by 0 degrees.
    RotateSelection(view, std::atof(dlg.m_strAngle.ToUtf8().c_str()));
}

bool ReverseObjectDirection(CUndo* undo, CDrawObject* obj)
{
    if (obj->Type() != VTOBJ_POLYLINE && obj->Type() != VTOBJ_POLYGON) return false;
    // The rings of a polygon lie one after another in one array. Turning the whole array would
    // also swap the rings: with parts of 4 and 6 points, the first 4 points would then come from
    // the second ring and the part sizes would no longer fit.
    if (const auto* polygon = dynamic_cast<const CDrawPolygon*>(obj); polygon && polygon->HasMultipleParts())
        return false;
    // The record is made while the points still stand in their old order.
    if (undo) undo->AddRecord(new CUndoReverseIsland(obj));
    const int n = obj->GetPointCount();
    // Entry i of the logical and of the real points is the same vertex, so both arrays must be
    // turned together; one that is absent is skipped.
    if (DPoint2* p = obj->GetLogicalPoints()) ReversePoly(p, n);
    if (DPoint2* p = obj->GetRealPoints()) ReversePoly(p, n);
    obj->RecalcMeasures();
    return true;
}

void OnReverseDirection(CPlotixView& view)
{
    CPlotixDoc* doc = view.GetDocument();
    CUndo* undo = doc->AddUndo(UNDO_REVERSE_POINT_DIRECTION, nullptr, &view, nullptr);
    // the selected polylines and polygons only, as the command says
    for (CDrawObject* obj : SelectedObjects(doc->m_DispList)) ReverseObjectDirection(undo, obj);
    RedrawAndRefreshOtherViews(view);
}

void OnPointsToPolyline(CPlotixView& view)
{
    CPlotixDoc* doc = view.GetDocument();
    CDisplayList& list = doc->m_DispList;
    std::vector<DPoint2> ptsLog, ptsWorld;
    CDrawObject* last = nullptr;
    for (CDrawObject* obj : SelectedObjects(list)) {
        // Ends as the topmost selected object, marker or not; the new line takes its attributes.
        last = obj;
        if (auto* marker = dynamic_cast<CDrawMarker*>(obj); marker && marker->GetPointCount() >= 1) {
            ptsLog.push_back(marker->GetLogicalPoints()[0]);
            ptsWorld.push_back(marker->GetRealPoints()[0]);
        } else {
            // Whatever gives no point leaves the selection, so that DeleteSelected below removes
            // only the markers that became vertices. The order of the selection, bottom to top, is
            // the order of the vertices.
            obj->Deselect();
        }
    }
    Passert(ptsLog.size() == ptsWorld.size());
    // a polyline needs two points
    if (ptsLog.size() < 2) return;

    // Opened only after the point count is known, so a selection with too few markers leaves no
    // empty undo step behind.
    CUndo* undo = doc->AddUndo(UNDO_POINTS_TO_CURVE, &list, nullptr, nullptr);
    CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(ptsLog.data(), ptsWorld.data(),
                                                                 static_cast<int>(ptsLog.size()),
                                                                 doc->GetDefaultLineAttr(),
                                                                 static_cast<BYTE>(doc->GetCurrentLayerId()));
    line->UpdateRealEndPoints();
    line->RecalcMeasures();
    if (doc->GetSnapPolylineEnds()) list.SnapPolylineEnds(line, nullptr);
    list.AddObjectToLayer(line);
    if (undo) {
        // The creation of the line and the removal of the markers go into the same step, so one
        // undo takes back both.
        undo->AddCreate(*line, list);
        view.DeleteSelected(undo);
    }
    if (last) last->CopyAttributesTo(*line);
    RedrawAndRefreshOtherViews(view);
}

void OnPolylineToPoints(CPlotixView& view)
{
    CPlotixDoc* doc = view.GetDocument();
    CDisplayList& list = doc->m_DispList;
    CUndo* undo = doc->AddUndo(UNDO_CURVE_TO_POINTS, &list, nullptr, nullptr);
    for (CDrawObject* obj : SelectedObjects(list)) {
        auto* line = dynamic_cast<CDrawPolyline*>(obj);
        if (!line) {
            // Objects the cast rejects are deselected, which keeps them out of the DeleteSelected
            // after the loop.
            obj->Deselect();
            continue;
        }
        const int n = line->GetPointCount();
        // Each vertex gives one marker with the logical and real point of the same index; a line
        // of 5 points gives 5 markers, also when its last point repeats the first.
        for (int i = 0; i < n; ++i) {
            auto* marker = new CDrawMarker(line->GetLogicalPoints()[i], line->GetRealPoints()[i],
                                           doc->GetDefaultMarkerAttr(), static_cast<BYTE>(doc->GetCurrentLayerId()));
            list.AddObjectToLayer(marker);
            if (undo) undo->AddCreate(*marker, list);
            line->CopyAttributesTo(*marker);
        }
    }
    // The lines go only after the loop, because their points and attributes are read while the
    // markers are made.
    if (undo) view.DeleteSelected(undo);
    RedrawAndRefreshOtherViews(view);
}

}  // namespace spatial
