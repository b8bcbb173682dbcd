// Polyline to polygon and polygon to polyline: the objects keep their
// points, layer, line attribute and data attributes, and get the automatic
// labels of their new kind.
#include "SpatEditFunc.h"

#include "doc/DigitObjSett.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"

#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>

#include <algorithm>

namespace {

// The objects that are selected, have more than 2 points and pass the
// class test, bottom to top by position.
template <typename T>
std::vector<T*> Convertible(CDisplayList& list)
{
    // Collects the matches before anything changes, so the callers can add objects to the display
    // list and take others out of it while they loop over this copy.
    std::vector<T*> out;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CDrawObject* pObj = list.GetNext(pos);
        Passert(pObj);
        if (!pObj->IsSelected() || pObj->GetPointCount() <= 2) continue;
        if (auto* t = dynamic_cast<T*>(pObj)) out.push_back(t);
    }
    return out;
}

// Drops the step again when nothing was recorded in it.
void DiscardIfEmpty(CPlotixDoc& doc, CUndo* undo)
{
    // The head test matters because DiscardLastUndo takes no argument: the step is dropped only
    // while it is still the newest one. A null undo is left alone.
    if (undo && undo->IsEmpty() && !doc.GetUndoList().IsEmpty() && doc.GetUndoList().GetHead() == undo)
        doc.DiscardLastUndo();
}

}  // namespace

// Replaces each convertible line with a polygon built from copies of its points. One undo step
// covers the whole selection, and it is dropped again if no line qualified.
void CSpatEditFunc::PolylineToPolygon()
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    CUndo* undo = doc.AddUndo(UNDO_POLYLINE_POLYGON_CONVERSION, nullptr, m_pView, nullptr);
    for (CDrawPolyline* line : Convertible<CDrawPolyline>(list)) {
        const int n = line->GetPointCount();
        std::vector<DPoint2> real(line->GetRealPoints(), line->GetRealPoints() + n);
        std::vector<DPoint2> logical(line->GetLogicalPoints(), line->GetLogicalPoints() + n);
        // The ring is closed by repeating the first point in both arrays, which must stay equally
        // long: a line of 3 points passes 4 to the polygon, hence n + 1 below.
        real.push_back(real.front());
        logical.push_back(logical.front());
        const CLineAttr* own = line->GetLineAttr();
        CDrawPolygon* polygon = CDrawPolygon::CDrawPolygonFromArrays(
            logical.data(), real.data(), n + 1, own ? *own : doc.GetDefaultLineAttr(), doc.GetDefaultFillAttr(),
            line->GetLayer());
        list.AddObjectToLayer(polygon);
        line->CopyAttributesTo(*polygon);
        polygon->RecalcMeasures();
        doc.GetDigitObjSett().AddPolygonLabels(*polygon);
        if (undo) {
            undo->AddCreate(*polygon, list);
            // The predecessor has to be read while the line is still in the list, so this comes
            // before RemoveObject. With an undo step the line is only taken out, since the step
            // has recorded it; without one it is deleted.
            undo->AddDelete(*line, list.GetPrevObject(line), list);
            list.RemoveObject(line);
        } else {
            list.DeleteObject(line);
        }
    }
    m_pView->RefreshAfterEdit();
    DiscardIfEmpty(doc, undo);
}

// Builds a polyline from one ring and moves ptOffset past it. Call it for parts 0, 1, 2 and so on
// with the same offset, starting at 0: rings of 5 and 4 points start at 0 and 5 and leave 9.
CDrawPolyline* MakePartPolyline(CDrawPolygon* polygon, int part, int& ptOffset)
{
    const int curPolyPtCount = polygon->GetPartCount() > 1 ? polygon->GetPartCounts()[part] : polygon->GetPointCount();
    Passert(ptOffset + curPolyPtCount <= polygon->GetPointCount());
    if (curPolyPtCount < 2) {  // a ring of a damaged file makes no line
        // A skipped ring still advances the offset, so the next one starts at its own points; a
        // negative count must not move it back.
        ptOffset += std::max(curPolyPtCount, 0);
        return nullptr;
    }
    const CLineAttr* line = polygon->GetLineAttr();
    CDrawPolyline* out = CDrawPolyline::CDrawPolylineFromArrays(
        polygon->GetLogicalPoints() + ptOffset, polygon->GetRealPoints() + ptOffset, curPolyPtCount,
        line ? *line : CLineAttr(), polygon->GetLayer());
    ptOffset += curPolyPtCount;
    return out;
}

void CSpatEditFunc::PolygonToPolyline()
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    CUndo* undo = doc.AddUndo(UNDO_POLYLINE_POLYGON_CONVERSION, nullptr, m_pView, nullptr);
    for (CDrawPolygon* polygon : Convertible<CDrawPolygon>(list)) {
        int offset = 0;
        // A polygon with one part is handled as a single ring of all its points, without
        // consulting the part counts.
        const int parts = polygon->GetPartCount() > 1 ? static_cast<int>(polygon->GetPartCounts().size()) : 1;
        for (int i = 0; i < parts; ++i) {
            CDrawPolyline* line = MakePartPolyline(polygon, i, offset);
            if (!line) continue;
            list.AddObjectToLayer(line);
            polygon->CopyAttributesTo(*line);
            doc.GetDigitObjSett().AddPolylineLabels(*line);
            if (undo) undo->AddCreate(*line, list);
            line->UpdateRealEndPoints();
            line->RecalcMeasures();
        }
        if (undo) {
            // The polygon goes only after its last ring, because the loop above reads its points
            // and attributes for each new line.
            undo->AddDelete(*polygon, list.GetPrevObject(polygon), list);
            list.RemoveObject(polygon);
        } else {
            list.DeleteObject(polygon);
        }
    }
    m_pView->RefreshAfterEdit();
    DiscardIfEmpty(doc, undo);
}
