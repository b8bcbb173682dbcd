/*
 * Builds, loads, draws, projects, measures and reshapes an open line through the vertex store
 * m_vtx. Logical points feed the bounds, the markers and the export; real points feed projection
 * and length, and also the drawing when the graphics prefers world coordinates. The cached ends,
 * bounds and length are derived from the vertices, so code that changes the vertices has to
 * refresh them afterwards, as SetPoints and BakeMatrix do. Spline control points travel beside the
 * vertices and are emptied once the two may no longer match. Loading must read fields in exactly
 * the order in which storing writes them.
 */
#include "DrawPolyline.h"

#include "DrawSupport.h"
#include "GraphicsPX.h"
#include "LineAttr.h"

#include <plotix_geom/PolyRoutines.h>

#include <plotix_err/ErrorReporter.h>
#include <positionlib/CoordinateSystem.h>
#include <shapemath/Segments.h>

#include <algorithm>
#include <cfloat>

// The schema number stays 0; Serialize tells older layouts apart by GetCurrentFileVersion instead.
IMPLEMENT_SERIAL(CDrawPolyline, CDrawObject, 0)


using namespace vertexobj;

CDrawPolyline::CDrawPolyline()
{
    m_nType = VTOBJ_POLYLINE;
    m_wAttrFlags = ATTR_LINE;
    // Allocated here because CommonSetup assigns through this pointer; the other constructor
    // delegates to this one for that reason.
    m_pLineAttr = std::make_unique<CLineAttr>();
    // DBL_MAX fills the cached ends until vertices or a loaded record supply real values.
    m_realStart.Set(DBL_MAX, DBL_MAX);
    m_realEnd.Set(DBL_MAX, DBL_MAX);
}

void CDrawPolyline::CommonSetup(const CLineAttr& line, BYTE layer)
{
    *m_pLineAttr = line;
    m_nLayer = layer;
}

void CDrawPolyline::Finish()
{
    // Comes before RecalcBounds because the bounds depend on the width in the line attribute.
    if (IObjectDocument* doc = GetDoc(true)) doc->ApplyLayerScheme(m_nLayer, *this);
    RecalcBounds();
    Passert(m_vtx.m_ptCount > 0);
    // The ends start out as the logical vertices; LogicalToReal and UpdateRealEndPoints later
    // convert them. front() and back() need at least one vertex.
    m_realStart = m_vtx.m_drawPts.front();
    m_realEnd = m_vtx.m_drawPts.back();
}

CDrawPolyline::CDrawPolyline(const CArray<CPoint>* drawPts, const CArray<DPoint2>* realPts, const CLineAttr& line,
                             BYTE layer)
    : CDrawPolyline()
{
    CommonSetup(line, layer);
    Passert(drawPts);
    Passert(realPts);
    Passert(drawPts->GetSize() >= 2);
    Passert(drawPts->GetSize() == realPts->GetSize());
    m_vtx.Assign(*drawPts, *realPts);
    Finish();
}

// Hands the same array over twice, so logical and real coordinates start out equal.
CDrawPolyline* CDrawPolyline::CDrawPolylineSameCoords(const CArray<DPoint2>* pts, const CLineAttr& line, BYTE layer)
{
    Passert(pts);
    Passert(pts->GetSize() >= 2);
    return CDrawPolylineFromArrays(pts->GetData(), pts->GetData(), static_cast<int>(pts->GetSize()), line, layer);
}

CDrawPolyline* CDrawPolyline::CDrawPolylineFromArrays(const DPoint2* logical, const DPoint2* real, int count,
                                                      const CLineAttr& line, BYTE layer)
{
    Passert(count >= 2);
    Passert(logical && real);
    // The unique_ptr frees the object if a later step throws; release() then passes ownership to
    // the caller.
    auto obj = std::make_unique<CDrawPolyline>();
    obj->CommonSetup(line, layer);
    obj->m_vtx.Assign(logical, real, count);
    obj->Finish();
    return obj.release();
}

CDrawPolyline::~CDrawPolyline() = default;

// ---- record

void CDrawPolyline::Serialize(CArchive& ar)
{
    CDrawObject::Serialize(ar);
    // Stored order: vertex count, cached ends, length, point pairs, then the control point count
    // and the control points. The count is written even when it is 0, because the reader expects
    // it.
    if (ar.IsStoring()) {
        ar << m_vtx.m_ptCount << m_realStart.x << m_realStart.y << m_realEnd.x << m_realEnd.y << m_length;
        m_vtx.WritePointPairs(ar);
        ar << static_cast<int>(m_vtx.m_splinePts.size());
        for (const DPoint2& p : m_vtx.m_splinePts) ar << p.x << p.y;
        return;
    }
    const int version = GetCurrentFileVersion();
    int n = 0;
    ar >> n;
    ar >> m_realStart.x >> m_realStart.y >> m_realEnd.x >> m_realEnd.y >> m_length;
    const CVertexObject::PairsRead read = m_vtx.ReadPointPairs(ar, n);
    // Versions 271 to 281 carry an extra block between the point pairs and the control points. A
    // version 278 record therefore has both, a version 272 record only the block, and a version
    // 282 record only the control points.
    if (version >= 271 && version <= 281) SkipLegacyBlock(ar);
    if (version >= 276) {
        int m = 0;
        ar >> m;
        // Rejected before the cast to an unsigned size, where -1 would turn into a huge
        // allocation.
        if (m < 0) AfxThrowArchiveException(CArchiveException::badIndex);
        // Each control point takes two doubles, so 1000 points need 16000 bytes. The check comes
        // before the vector is sized from a count read from the file.
        ar.EnsureAvailable(static_cast<ULONGLONG>(m), 2 * sizeof(double));
        std::vector<DPoint2> ctrl(static_cast<std::size_t>(m));
        for (DPoint2& p : ctrl) ar >> p.x >> p.y;
        m_vtx.m_splinePts.insert(m_vtx.m_splinePts.end(), ctrl.begin(), ctrl.end());
    }
    // The extents found while reading are the bounds of the points.
    if (read.finite && n > 0)
        SetBoundsFromExtents(DRect(read.x0, read.y0, read.x1, read.y1));
    else
        RecalcBounds();
    m_pointsFoundFinite = read.finite;
}

// The caller owns the copy. The base assignment covers only the CDrawObject part, so a field added
// to this class must be copied here too.
CDrawObject* CDrawPolyline::Clone() const
{
    auto* copy = new CDrawPolyline;
    copy->CDrawObject::operator=(*this);
    copy->m_vtx = m_vtx;
    copy->m_realStart = m_realStart;
    copy->m_realEnd = m_realEnd;
    copy->m_length = m_length;
    return copy;
}

void CDrawPolyline::FillPropertySections(IPropertyInspector& inspector, CDisplayList& list)
{
    inspector.AddSection(PropertySection::PolylineItem, list, u"Polyline Item Properties");
    CDrawObject::FillPropertySections(inspector, list);
}

// ---- coordinates

int CDrawPolyline::LogicalToReal(IObjectCalibration& calib)
{
    Passert(!m_vtx.m_drawPts.empty());
    Passert(!m_vtx.m_realPts.empty());
    const int result = m_vtx.LogicalToReal(*this, calib);
    // The ends are taken from the logical vertices and converted in place; without a document they
    // stay logical.
    m_realStart = m_vtx.m_drawPts.front();
    m_realEnd = m_vtx.m_drawPts.back();
    if (IObjectDocument* doc = GetDoc(true)) {
        doc->LogicalToWorld(&m_realStart, 1);
        doc->LogicalToWorld(&m_realEnd, 1);
    }
    return result;
}

void CDrawPolyline::Project(const PositionLib::CoordinateSystemTransformer& transformer)
{
    ClearStatusBits(STATUS_COORDS_INVALID | STATUS_REAL_INVALID);
    std::vector<DPoint2> result = plotix_geom::TransformPolyline(transformer, m_vtx.m_realPts.data(), m_vtx.m_ptCount);
    // Labels are projected even when the line itself yields no points.
    m_Labels.ProjectAll(transformer, false);
    if (result.empty()) {
        // An empty result counts as failure: the old vertices stay and both coordinate sets are
        // marked invalid. This is an assignment, so other status bits are dropped as well, just as
        // on success.
        m_wStatus = STATUS_COORDS_INVALID | STATUS_REAL_INVALID;
        return;
    }
    m_vtx.TakeProjected(std::move(result));
    m_wStatus = 0;
}

void CDrawPolyline::ProjectToLogical(const PositionLib::CoordinateSystemTransformer& transformer)
{
    m_vtx.ProjectToLogical(*this, transformer);
}

void CDrawPolyline::SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo)
{
    // When the vertex store refuses the points, the cached ends, control points and bounds stay as
    // they were.
    if (!m_vtx.SetPoints(*this, logical, real, count, undo)) return;
    UpdateRealEndPoints();
    RecalcBounds();
}

void CDrawPolyline::UpdateRealEndPoints()
{
    if (m_vtx.m_ptCount > 0) {
        // Converts through the view if there is one, otherwise through the document; with neither,
        // the logical point is returned unchanged.
        const auto toReal = [](const DPoint2& p) {
            DPoint2 out = p;
            if (IObjectView* view = GetView(true))
                view->LogDPointToReal(out, p, false);
            else if (IObjectDocument* doc = GetDoc(true))
                doc->LogicalToWorld(&out, 1);
            return out;
        };
        m_realStart = toReal(m_vtx.m_drawPts.front());
        m_realEnd = toReal(m_vtx.m_drawPts.back());
    }
    // Runs even without vertices. A caller that wants to keep the control points must save them
    // first, as BakeMatrix does.
    ClearParts();
}

void CDrawPolyline::RecordReshapeUndo(IUndoStep* undo)
{
    if (undo) undo->AddReshape(*this, m_vtx.m_drawPts, m_vtx.m_realPts, {});
}

// ---- bounds

void CDrawPolyline::RecalcBounds() { SetBoundsFromExtents(GetDPointsBounds(m_vtx.m_drawPts.data(), m_vtx.m_ptCount)); }

void CDrawPolyline::SetBoundsFromExtents(const DRect& r)
{
    // Dividing by 2.0 keeps the fraction: a width of 5 grows the extents by 2.5. The object matrix
    // is not applied here, unlike in RecalcLineBounds.
    CRect bounds = InflatedBounds(r, m_pLineAttr->m_width / 2.0);
    UnionLabelBounds(bounds);
    m_rcBounds = bounds;
}

CRect CDrawPolyline::RecalcLineBounds() const
{
    std::vector<POINT> pts(static_cast<std::size_t>(m_vtx.m_ptCount));
    if (m_vtx.m_ptCount > 0) m_Matrix.Transform(m_vtx.m_drawPts.data(), pts.data(), static_cast<unsigned>(m_vtx.m_ptCount));
    // Integer division, with a floor of 2: width 10 gives 5, width 5 gives 2, and width 1 gives 0,
    // raised to 2.
    const std::int64_t grow = std::max(m_pLineAttr->m_width / 2, 2);
    return GrownRect(GetPointsBounds(pts.data(), m_vtx.m_ptCount), grow, grow);
}

void CDrawPolyline::GetCornerPoints(DPoint2& minX, DPoint2& maxX, DPoint2& minY, DPoint2& maxY) const
{
    m_vtx.GetCornerPoints(minX, maxX, minY, maxY);
}

// ---- drawing

void CDrawPolyline::Draw(GraphicsPX& g)
{
    if (!IsVisible()) return;
    const shr::Mat3d matrix = GetMatrix3d();
    ScopedTransform objectTransform(g, matrix, 1);
    g.SetPenFromLineAttr(*m_pLineAttr, true);
    IObjectDocument* doc = GetDoc(true);
    if (g.PreferWorldCoordinates() && doc) {
        // Stacks the world-to-logical matrix on the object matrix so that real points can be drawn
        // directly. Its scope ends with this branch, since the markers below use logical points.
        ScopedTransform world(g, doc->GetWorldToLogicalMatrix().Mat3d(), 1);
        g.DrawPolylineWithCaps(m_vtx.m_realPts.data(), m_vtx.m_ptCount, &matrix);
    } else {
        g.DrawPolylineWithCaps(m_vtx.m_drawPts.data(), m_vtx.m_ptCount, &matrix);
    }
    // front() and back() on an empty vector are undefined, so every marker waits for a vertex.
    if (m_vtx.m_ptCount > 0) {
        if (g.GetMarkStartEnd()) {
            // Half the side of the square shrinks as the zoom grows: zoom 2 gives 15000. A zoom of
            // 0 counts as 1, which avoids dividing by zero.
            const double h = 30000.0 / (g.GetZoom() != 0.0 ? g.GetZoom() : 1.0);
            const auto square = [&](const DPoint2& p, COLORREF color) {
                // 0.02 inch (20000 / 1000000) on the device: a negative
                // width is an absolute one, in points
                vtd::Pen pen(shr::Color4b(color, 255), -20000.0 / 1000000.0 * 72.0);
                pen.SetStyle(vtd::PenStyleSolid);
                g.SetPen(pen);
                g.SetBrush(vtd::Brush::Null());
                g.DrawRectangle(shr::Box2d(p.x - h, p.y - h, p.x + h, p.y + h));
            };
            // COLORREF keeps red in the low byte, so the start is green and the end red. Where
            // both ends coincide, the red square is drawn last and lies on top.
            square(m_vtx.m_drawPts.front(), 0x00FF00);
            square(m_vtx.m_drawPts.back(), 0x0000FF);
        }
        if (g.GetShowVertices()) {
            UseVertexMarkerStyle(g);
            for (int i = 0; i < m_vtx.m_ptCount; ++i) DrawVertexMarker(*this, g, m_vtx.m_drawPts[i]);
        }
        if (g.GetShowEndPoints()) {
            UseEndMarkerStyle(g);
            DrawEndMarker(*this, g, m_vtx.m_drawPts.front());
            DrawEndMarker(*this, g, m_vtx.m_drawPts.back());
        }
    }
    DrawLabels(g);
}

void CDrawPolyline::DrawVertexHandles(GraphicsPX& g) { m_vtx.DrawVertexHandles(*this, g); }

void CDrawPolyline::AppendXYZData(IXYZData& data, int field, int unit) const
{
    data.AppendObject(*this, field, unit, false);
}

void CDrawPolyline::DrawForExport(GraphicsPX& g, IExportContext& ctx)
{
    if (!IsVisible() || !HasValidCoordinates()) return;
    const shr::Mat3d matrix = GetMatrix3d();
    ScopedTransform objectTransform(g, matrix, 1);
    // With labels kept apart, the label pass writes labels only and the other pass the line only.
    // Otherwise one call writes the line and then its labels.
    if (ctx.KeepLabelsApart() && ctx.IsLabelPass()) {
        m_Labels.DrawForExport(g, ctx, false, false);
        return;
    }
    WriteExportAttributes(g, ctx);
    g.SetPenFromLineAttr(*m_pLineAttr, true);
    g.DrawPolylineWithCaps(m_vtx.m_drawPts.data(), m_vtx.m_ptCount, &matrix);
    if (!ctx.KeepLabelsApart()) m_Labels.DrawForExport(g, ctx, false, false);
}

void CDrawPolyline::Transform(const DMat2& m) { m_vtx.Transform(*this, m); }

void CDrawPolyline::UpdateLabels() { PlaceLabels(*this); }

// ---- measures

void CDrawPolyline::RecalcMeasures()
{
    if (!HasValidCoordinates()) {
        // -1 marks a length that cannot be measured, as distinct from a true length of 0.
        m_length = -1.0;
        return;
    }
    // Lines are measured one after another (every line after a change of
    // the limits): the working points are kept between them.
    thread_local MeasureInput in;
    // Must run before anything reads the working input, which still holds the line last measured
    // on this thread.
    PrepareMeasure(m_vtx.m_realPts, false, in);
    const int n = static_cast<int>(in.pts.size());
    m_length = in.geographic ? GeographicLength(in, in.pts.data(), n, false)
                             : geom::PolylineLength(plotix_geom::DPoint2ToVec2dConst(in.pts.data()), n);
    // Swapping with an empty vector gives the memory back, which clear() would not do. Room for
    // 60000 points is kept for the next line; room for 70000 is released.
    if (in.pts.capacity() > (1u << 16)) std::vector<DPoint2>().swap(in.pts);
}

// ---- spline control points

void CDrawPolyline::GetParts(std::vector<DPoint2> parts) { m_vtx.m_splinePts = std::move(parts); }

// Replaces the contents of parts with the control points; whatever it held before is lost.
void CDrawPolyline::AppendParts(std::vector<DPoint2>& parts) const { parts = m_vtx.m_splinePts; }

void CDrawPolyline::ClearParts() { m_vtx.m_splinePts.clear(); }

// ---- reshape

int CDrawPolyline::BakeMatrix(IObjectView* view, IUndoStep* undo)
{
    const DMat2 matrix = GetMatrix();
    IObjectTools* tools = objsvc::GetTools();
    IObjectDocument* doc = GetDoc();
    if (!tools) return 0;
    std::vector<DPoint2> result;
    // Called only after the reshape has succeeded and before the vertices change, so it records
    // the old state and a failed bake adds nothing to the undo step.
    const auto recordUndo = [&](bool spline) {
        if (!undo) return;
        undo->AddFieldCopy(*this, &m_vtx.m_ptCount, sizeof m_vtx.m_ptCount);
        undo->AddReshape(*this, m_vtx.m_drawPts, m_vtx.m_realPts, {});
        if (spline) undo->AddSplineReshape(*this, m_vtx.m_splinePts);
    };
    if (!m_vtx.m_splinePts.empty()) {
        std::vector<DPoint2> ctrl;
        if (!tools->ReshapePolyline(view, matrix, m_vtx.m_splinePts.data(), static_cast<int>(m_vtx.m_splinePts.size()), ctrl, true))
            return 0;
        // The curve gets ten vertices per control point, so 8 control points give 80. The control
        // points are reshaped and the vertices fitted anew from them, rather than reshaped
        // themselves.
        const int n = 10 * static_cast<int>(ctrl.size());
        std::vector<DPoint2> fitted(static_cast<std::size_t>(n));
        // A failed fit leaves the line as it was.
        if (ctrl.empty() || !tools->CalcSpline(ctrl.data(), static_cast<int>(ctrl.size()), false, fitted.data(), n, 0.01))
            return 0;
        recordUndo(true);
        m_vtx.TakeReshaped(std::move(fitted));
        m_vtx.m_splinePts = std::move(ctrl);
    } else {
        if (!tools->ReshapePolyline(view, matrix, m_vtx.m_drawPts.data(), m_vtx.m_ptCount, result, false) || result.empty()) return 0;
        recordUndo(false);
        m_vtx.TakeReshaped(std::move(result));
    }
    // Has to precede RecalcMeasures, which measures the real points.
    m_vtx.RefitRealPoints(*doc);

    UpdateLabels();
    RecalcMeasures();
    if (doc->GetSnapPolylineEnds()) {
        // Only this line takes part: its cached ends follow its new
        // vertices, and it turns plain only when an end actually moves.
        const std::vector<DPoint2> splines = m_vtx.m_splinePts;
        const DPoint2 first = m_vtx.m_drawPts.front(), last = m_vtx.m_drawPts.back();
        UpdateRealEndPoints();
        // UpdateRealEndPoints has just emptied the control points, so the saved copy goes back
        // before snapping.
        m_vtx.m_splinePts = splines;
        doc->GetDisplayList().SnapPolylineEnds(this, nullptr);
        // An end moved by snapping no longer lies on the fitted curve, so the control points are
        // dropped; if both ends compare equal, they stay.
        if (m_vtx.m_drawPts.front() != first || m_vtx.m_drawPts.back() != last) ClearParts();
    }
    // Comes last because snapping may have moved an end and UpdateLabels may have moved the
    // labels, and the bounds include both.
    RecalcBounds();
    return 1;
}

void CDrawPolyline::AddContextMenuItems(IObjectMenu& menu)
{
    AddContextItems(menu, {{ID_OBJECT_RESHAPE, u"Res&hape"},
                           {ID_POLYLINE_TO_POLYGON, u"Po&lyline to Polygon"},
                           {ID_BREAK_POLYLINE, u"&Break Polyline"},
                           {ID_TRIM_POLYLINE, u"&Trim Polyline"}});
}
