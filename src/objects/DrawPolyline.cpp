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

IMPLEMENT_SERIAL(CDrawPolyline, CDrawObject, 0)

namespace vertexobj {

void ReadPointPairs(CArchive& ar, int n, std::vector<DPoint2>& logical, std::vector<DPoint2>& real)
{
    if (n < 0) AfxThrowArchiveException(CArchiveException::badIndex);
    ar.EnsureAvailable(static_cast<ULONGLONG>(n), 4 * sizeof(double));
    // The pairs are read in one block and then split into the two arrays.
    thread_local std::vector<double> block;
    block.resize(4 * static_cast<std::size_t>(n));
    const UINT bytes = static_cast<UINT>(block.size() * sizeof(double));
    if (ar.Read(block.data(), bytes) != bytes) AfxThrowArchiveException(CArchiveException::endOfFile);
    logical.resize(static_cast<std::size_t>(n));
    real.resize(static_cast<std::size_t>(n));
    const double* in = block.data();
    DPoint2* l = logical.data();
    DPoint2* r = real.data();
    for (int i = 0; i < n; ++i, in += 4) {
        l[i].x = in[0];
        l[i].y = in[1];
        r[i].x = in[2];
        r[i].y = in[3];
    }
    if (block.capacity() > (1u << 20)) std::vector<double>().swap(block);  // keep no large block around
}

void WritePointPairs(CArchive& ar, const std::vector<DPoint2>& logical, const std::vector<DPoint2>& real, int n)
{
    thread_local std::vector<double> block;
    block.clear();
    block.reserve(4 * static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) {
        block.push_back(logical[i].x);
        block.push_back(logical[i].y);
        block.push_back(real[i].x);
        block.push_back(real[i].y);
    }
    ar.Write(block.data(), static_cast<UINT>(block.size() * sizeof(double)));
    if (block.capacity() > (1u << 20)) std::vector<double>().swap(block);
}

void SkipLegacyBlock(CArchive& ar)
{
    int legacy = 0;
    ar >> legacy;
    CDisplayList dropped;
    dropped.Serialize(ar);
}

MeasureInput PrepareMeasure(const std::vector<DPoint2>& real, bool excludeNone)
{
    MeasureInput in;
    in.pts = real;
    IObjectDocument* doc = GetDoc();
    IObjectCalibration& calib = doc->GetTabCalib();
    in.calibUnits = calib.GetCalibUnits();
    in.docUnits = calib.GetDocUnits();
    const int n = static_cast<int>(in.pts.size());
    calib.AntiLogPoints(in.pts.data(), n);
    if (in.calibUnits != CALIB_LATLONG && !(excludeNone && in.calibUnits == CALIB_NONE) && in.docUnits == CALIB_LATLONG)
        in.toGeographic = calib.ProjectedToGeographic(in.pts.data(), n);
    // Geographic points are in degrees already: converting them as if
    // they were still in calibration units would scale them by the unit.
    if (in.calibUnits != in.docUnits && !in.toGeographic) {
        doc->ConvertPointsToMeters(in.calibUnits, in.pts.data(), n);
        doc->ConvertPointsFromMeters(in.docUnits, in.pts.data(), n);
    }
    return in;
}

int CheckRealPoints(CDrawObject& obj, const std::vector<DPoint2>& real, int count)
{
    for (const DPoint2& p : real)
        if (p.x == DBL_MAX || p.y == DBL_MAX) {
            obj.m_wStatus = STATUS_COORDS_INVALID | STATUS_REAL_INVALID;
            return 3;
        }
    obj.m_wStatus = 0;
    return count;
}

void ProjectToLogical(CDrawObject& obj, std::vector<DPoint2>& real, std::vector<DPoint2>& logical, int count,
                      const PositionLib::CoordinateSystemTransformer& t)
{
    obj.ClearStatusBits(STATUS_COORDS_INVALID | STATUS_REAL_INVALID);
    for (int i = 0; i < count; ++i) {
        shr::Vec2d* v = plotix_geom::DPoint2ToVec2d(&real[i]);
        if (!t.Transform(v, v, 1)) {
            obj.m_wStatus = STATUS_COORDS_INVALID | STATUS_REAL_INVALID;
            return;
        }
        logical[i] = real[i];
    }
}

void DrawVertexHandles(const CDrawObject& obj, GraphicsPX& g, const std::vector<DPoint2>& pts, int count)
{
    const int k = VertexHandleStep(count);
    for (int i = 0; i < count; i += k) obj.DrawHandle(g, pts[i]);
}

void AddContextItems(IObjectMenu& menu, std::initializer_list<std::pair<UINT, const char16_t*>> items)
{
    for (const auto& [id, text] : items) menu.InsertBefore(ID_OBJECT_PROPERTIES, id, text);
}

void CornerPoints(const std::vector<DPoint2>& real, int count, DPoint2& minX, DPoint2& maxX, DPoint2& minY,
                  DPoint2& maxY)
{
    if (count <= 0) return;
    plotix_geom::GetPointExtents(real.begin(), real.begin() + count, minX, maxX, minY, maxY);
}

CRect InflatedBounds(DRect r, double halfWidth)
{
    r.left -= halfWidth;
    r.right += halfWidth;
    r.top -= halfWidth;
    r.bottom += halfWidth;
    if (r.right - r.left == 0) {
        r.left -= 2;
        r.right += 2;
    }
    if (r.bottom - r.top == 0) {
        r.top -= 2;
        r.bottom += 2;
    }
    return plotix_geom::RectToCRect(r);
}

void TransformLogical(CDrawObject& obj, std::vector<DPoint2>& logical, int count, const DMat2& m)
{
    if (count > 0) m.Transform(logical.data(), logical.data(), static_cast<unsigned>(count));
    obj.GetLabels().TransformAll(m, false);
}

void PlaceLabels(CDrawObject& obj)
{
    CDisplayList& labels = obj.GetLabels();
    for (POSITION pos = labels.GetHeadPosition(); pos;)
        if (auto* label = dynamic_cast<IAttachedLabel*>(labels.GetNext(pos))) label->PlaceAtOwner(obj);
}

void AppendSplinePoints(std::vector<DPoint2>& ctrl, const POINT* pts, int count)
{
    if (!pts || count <= 1) return;
    for (int i = 0; i < count; ++i) ctrl.push_back(DPoint2(pts[i]));
}

}  // namespace vertexobj

using namespace vertexobj;

CDrawPolyline::CDrawPolyline()
{
    m_nType = VTOBJ_POLYLINE;
    m_wAttrFlags = ATTR_LINE;
    m_pLineAttr = std::make_unique<CLineAttr>();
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
    if (IObjectDocument* doc = GetDoc(true)) doc->ApplyLayerScheme(m_nLayer, *this);
    RecalcBounds();
    Passert(m_ptCount > 0);
    m_realStart = m_drawPts.front();
    m_realEnd = m_drawPts.back();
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
    m_ptCount = static_cast<int>(drawPts->GetSize());
    for (int i = 0; i < m_ptCount; ++i) m_drawPts.push_back(DPoint2(drawPts->GetAt(i)));
    m_realPts = realPts->vec();
    Finish();
}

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
    auto obj = std::make_unique<CDrawPolyline>();
    obj->CommonSetup(line, layer);
    obj->m_ptCount = count;
    obj->m_drawPts.assign(logical, logical + count);
    obj->m_realPts.assign(real, real + count);
    obj->Finish();
    return obj.release();
}

CDrawPolyline::~CDrawPolyline() = default;

// ---- record

void CDrawPolyline::Serialize(CArchive& ar)
{
    CDrawObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_ptCount << m_realStart.x << m_realStart.y << m_realEnd.x << m_realEnd.y << m_length;
        WritePointPairs(ar, m_drawPts, m_realPts, m_ptCount);
        ar << static_cast<int>(m_splinePts.size());
        for (const DPoint2& p : m_splinePts) ar << p.x << p.y;
        return;
    }
    const int version = GetCurrentFileVersion();
    int n = 0;
    ar >> n;
    ar >> m_realStart.x >> m_realStart.y >> m_realEnd.x >> m_realEnd.y >> m_length;
    ReadPointPairs(ar, n, m_drawPts, m_realPts);
    m_ptCount = n;
    if (version >= 271 && version <= 281) SkipLegacyBlock(ar);
    if (version >= 276) {
        int m = 0;
        ar >> m;
        if (m < 0) AfxThrowArchiveException(CArchiveException::badIndex);
        ar.EnsureAvailable(static_cast<ULONGLONG>(m), 2 * sizeof(double));
        std::vector<DPoint2> ctrl(static_cast<std::size_t>(m));
        for (DPoint2& p : ctrl) ar >> p.x >> p.y;
        m_splinePts.insert(m_splinePts.end(), ctrl.begin(), ctrl.end());
    }
    RecalcBounds();
}

CDrawObject* CDrawPolyline::Clone() const
{
    auto* copy = new CDrawPolyline;
    copy->CDrawObject::operator=(*this);
    copy->m_ptCount = m_ptCount;
    copy->m_drawPts = m_drawPts;
    copy->m_realPts = m_realPts;
    copy->m_realStart = m_realStart;
    copy->m_realEnd = m_realEnd;
    copy->m_length = m_length;
    copy->m_splinePts = m_splinePts;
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
    const DPoint2* drawPts_ = m_drawPts.data();
    const DPoint2* realPts_ = m_realPts.data();
    Passert(drawPts_);
    Passert(realPts_);
    calib.ConvertObjectPoints(m_drawPts.data(), m_realPts.data(), m_ptCount);
    m_realStart = m_drawPts.front();
    m_realEnd = m_drawPts.back();
    if (IObjectDocument* doc = GetDoc(true)) {
        doc->LogicalToWorld(&m_realStart, 1);
        doc->LogicalToWorld(&m_realEnd, 1);
    }
    return CheckRealPoints(*this, m_realPts, m_ptCount);
}

void CDrawPolyline::Project(const PositionLib::CoordinateSystemTransformer& transformer)
{
    ClearStatusBits(STATUS_COORDS_INVALID | STATUS_REAL_INVALID);
    std::vector<DPoint2> result = plotix_geom::TransformPolyline(transformer, m_realPts.data(), m_ptCount);
    m_Labels.ProjectAll(transformer, false);
    if (result.empty()) {
        m_wStatus = STATUS_COORDS_INVALID | STATUS_REAL_INVALID;
        return;
    }
    m_realPts = std::move(result);
    m_ptCount = static_cast<int>(m_realPts.size());
    m_drawPts = m_realPts;
    m_wStatus = 0;
}

void CDrawPolyline::ProjectToLogical(const PositionLib::CoordinateSystemTransformer& transformer)
{
    vertexobj::ProjectToLogical(*this, m_realPts, m_drawPts, m_ptCount, transformer);
}

void CDrawPolyline::SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo)
{
    if (!logical || !real || count < 0) return;
    if (undo) undo->AddCoordChange(*this, m_realPts.data(), m_drawPts.data(), m_ptCount);
    m_drawPts.assign(logical, logical + count);
    m_realPts.assign(real, real + count);
    m_ptCount = count;
    UpdateRealEndPoints();
    RecalcBounds();
}

void CDrawPolyline::UpdateRealEndPoints()
{
    if (m_ptCount > 0) {
        const auto toReal = [](const DPoint2& p) {
            DPoint2 out = p;
            if (IObjectView* view = GetView(true))
                view->LogDPointToReal(out, p, false);
            else if (IObjectDocument* doc = GetDoc(true))
                doc->LogicalToWorld(&out, 1);
            return out;
        };
        m_realStart = toReal(m_drawPts.front());
        m_realEnd = toReal(m_drawPts.back());
    }
    ClearParts();
}

void CDrawPolyline::RecordReshapeUndo(IUndoStep* undo)
{
    if (undo) undo->AddReshape(*this, m_drawPts, m_realPts, {});
}

// ---- bounds

void CDrawPolyline::RecalcBounds()
{
    const DRect r = GetDPointsBounds(m_drawPts.data(), m_ptCount);
    CRect bounds = InflatedBounds(r, m_pLineAttr->m_width / 2.0);
    UnionLabelBounds(bounds);
    m_rcBounds = bounds;
}

CRect CDrawPolyline::RecalcLineBounds() const
{
    std::vector<POINT> pts(static_cast<std::size_t>(m_ptCount));
    if (m_ptCount > 0) m_Matrix.Transform(m_drawPts.data(), pts.data(), static_cast<unsigned>(m_ptCount));
    CRect r = GetPointsBounds(pts.data(), m_ptCount);
    const int grow = std::max(m_pLineAttr->m_width / 2, 2);
    r.InflateRect(grow, grow);
    return r;
}

void CDrawPolyline::GetPointExtents(DRect& r) const { r = GetDPointsBounds(m_drawPts.data(), m_ptCount); }

void CDrawPolyline::GetCornerPoints(DPoint2& minX, DPoint2& maxX, DPoint2& minY, DPoint2& maxY) const
{
    CornerPoints(m_realPts, m_ptCount, minX, maxX, minY, maxY);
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
        ScopedTransform world(g, doc->GetWorldToLogicalMatrix().Mat3d(), 1);
        g.DrawPolylineWithCaps(m_realPts.data(), m_ptCount, &matrix);
    } else {
        g.DrawPolylineWithCaps(m_drawPts.data(), m_ptCount, &matrix);
    }
    if (m_ptCount > 0) {
        if (g.GetMarkStartEnd()) {
            const double h = 30000.0 / (g.GetZoom() != 0.0 ? g.GetZoom() : 1.0);
            const auto square = [&](const DPoint2& p, COLORREF color) {
                vtd::Pen pen(shr::Color4b(color, 255), 20000.0 / 1000000.0);
                pen.SetStyle(vtd::PenStyleSolid);
                g.SetPen(pen);
                g.SetBrush(vtd::Brush::Null());
                g.DrawRectangle(shr::Box2d(p.x - h, p.y - h, p.x + h, p.y + h));
            };
            square(m_drawPts.front(), 0x00FF00);
            square(m_drawPts.back(), 0x0000FF);
        }
        if (g.GetShowVertices()) {
            UseVertexMarkerStyle(g);
            for (int i = 0; i < m_ptCount; ++i) DrawVertexMarker(*this, g, m_drawPts[i]);
        }
        if (g.GetShowEndPoints()) {
            UseEndMarkerStyle(g);
            DrawEndMarker(*this, g, m_drawPts.front());
            DrawEndMarker(*this, g, m_drawPts.back());
        }
    }
    DrawLabels(g);
}

void CDrawPolyline::DrawVertexHandles(GraphicsPX& g) { vertexobj::DrawVertexHandles(*this, g, m_drawPts, m_ptCount); }

void CDrawPolyline::AppendXYZData(IXYZData& data, int field, int unit) const
{
    data.AppendObject(*this, field, unit, false);
}

void CDrawPolyline::DrawForExport(GraphicsPX& g, IExportContext& ctx)
{
    if (!IsVisible() || !HasValidCoordinates()) return;
    const shr::Mat3d matrix = GetMatrix3d();
    ScopedTransform objectTransform(g, matrix, 1);
    if (ctx.KeepLabelsApart() && ctx.IsLabelPass()) {
        m_Labels.DrawForExport(g, ctx, false, false);
        return;
    }
    WriteExportAttributes(g, ctx);
    g.SetPenFromLineAttr(*m_pLineAttr, true);
    g.DrawPolylineWithCaps(m_drawPts.data(), m_ptCount, &matrix);
    if (!ctx.KeepLabelsApart()) m_Labels.DrawForExport(g, ctx, false, false);
}

void CDrawPolyline::Transform(const DMat2& m) { TransformLogical(*this, m_drawPts, m_ptCount, m); }

void CDrawPolyline::UpdateLabels() { PlaceLabels(*this); }

// ---- measures

void CDrawPolyline::RecalcMeasures()
{
    if (!HasValidCoordinates()) {
        m_length = -1.0;
        return;
    }
    MeasureInput in = PrepareMeasure(m_realPts, false);
    m_length = geom::PolylineLength(plotix_geom::DPoint2ToVec2dConst(in.pts.data()), static_cast<int>(in.pts.size()));
}

// ---- spline control points

void CDrawPolyline::GetParts(std::vector<DPoint2> parts) { m_splinePts = std::move(parts); }

void CDrawPolyline::AppendParts(std::vector<DPoint2>& parts) const { parts = m_splinePts; }

void CDrawPolyline::ClearParts() { m_splinePts.clear(); }

void CDrawPolyline::AppendSplinePoints(const POINT* pts, int count) { vertexobj::AppendSplinePoints(m_splinePts, pts, count); }

// ---- reshape

int CDrawPolyline::BakeMatrix(IObjectView* view, IUndoStep* undo)
{
    const DMat2 matrix = GetMatrix();
    IObjectTools* tools = objsvc::GetTools();
    IObjectDocument* doc = GetDoc();
    if (!tools) return 0;
    std::vector<DPoint2> result;
    const auto recordUndo = [&](bool spline) {
        if (!undo) return;
        undo->AddFieldCopy(*this, &m_ptCount, sizeof m_ptCount);
        undo->AddReshape(*this, m_drawPts, m_realPts, {});
        if (spline) undo->AddSplineReshape(*this, m_splinePts);
    };
    if (!m_splinePts.empty()) {
        std::vector<DPoint2> ctrl;
        if (!tools->ReshapePolyline(view, matrix, m_splinePts.data(), static_cast<int>(m_splinePts.size()), ctrl, true))
            return 0;
        const int n = 10 * static_cast<int>(ctrl.size());
        std::vector<DPoint2> fitted(static_cast<std::size_t>(n));
        // A failed fit leaves the line as it was.
        if (ctrl.empty() || !tools->CalcSpline(ctrl.data(), static_cast<int>(ctrl.size()), false, fitted.data(), n, 0.01))
            return 0;
        recordUndo(true);
        m_drawPts = std::move(fitted);
        m_ptCount = n;
        m_splinePts = std::move(ctrl);
    } else {
        if (!tools->ReshapePolyline(view, matrix, m_drawPts.data(), m_ptCount, result, false) || result.empty()) return 0;
        recordUndo(false);
        m_drawPts = std::move(result);
        m_ptCount = static_cast<int>(m_drawPts.size());
    }
    m_realPts = m_drawPts;
    doc->LogicalToMap(m_realPts.data(), m_ptCount);

    UpdateLabels();
    RecalcMeasures();
    if (doc->GetSnapPolylineEnds()) {
        // Only this line takes part: its cached ends follow its new
        // vertices, and it turns plain only when an end actually moves.
        const std::vector<DPoint2> splines = m_splinePts;
        const DPoint2 first = m_drawPts.front(), last = m_drawPts.back();
        UpdateRealEndPoints();
        m_splinePts = splines;
        doc->GetDisplayList().SnapPolylineEnds(this, nullptr);
        if (m_drawPts.front() != first || m_drawPts.back() != last) ClearParts();
    }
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
