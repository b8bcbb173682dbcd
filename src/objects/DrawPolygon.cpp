/*
 * Implements the polygon object, made of one or more rings, from creation and file record to
 * drawing, measuring and reshaping. m_vtx holds the vertices twice, as logical points for drawing
 * and real points for measuring, with one index for both. The rings are consecutive runs of these
 * vertices whose lengths stand in m_partSizes; a count of at most one, or an empty list, means a
 * single ring. Code that replaces the points must therefore bring the ring sizes into line as
 * well, and then refresh what is derived from them. The two free functions at the end merge
 * selected polygons into one object and split it again.
 */
#include "DrawPolygon.h"

#include "DrawSupport.h"
#include "FillAttr.h"
#include "GraphicsPX.h"
#include "LineAttr.h"

#include <plotix_geom/PolyRoutines.h>

#include <plotix_err/ErrorReporter.h>
#include <positionlib/CoordinateSystem.h>
#include <shapemath/GpcPolygon.h>
#include <shapemath/PolygonMeasures.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

IMPLEMENT_SERIAL(CDrawPolygon, CDrawObject, 0)

using namespace vertexobj;

CDrawPolygon::CDrawPolygon()
{
    m_nType = VTOBJ_POLYGON;
    m_wAttrFlags = ATTR_LINE | ATTR_FILL;
    // Both attributes exist from here on; CommonSetup, the bounds and the drawing code dereference
    // them without a test.
    m_pLineAttr = std::make_unique<CLineAttr>();
    m_pFillAttr = std::make_unique<CFillAttr>();
}

void CDrawPolygon::CommonSetup(const CLineAttr& line, const CFillAttr& fill, BYTE layer, int partCount,
                               const int* partSizes)
{
    *m_pLineAttr = line;
    // A closed ring has no free ends, so the caps that come with the copied line are reset.
    m_pLineAttr->m_startCap = 0;
    m_pLineAttr->m_endCap = 0;
    *m_pFillAttr = fill;
    m_nLayer = layer;
    // A polygon without sizes is one ring, so that its record reads back.
    m_partCount = 1;
    // The points must already be in m_vtx, because SetPartSizes checks the sum of the sizes
    // against their count.
    if (partCount > 1 && partSizes) SetPartSizes(partSizes, partCount);
}

void CDrawPolygon::Finish()
{
    // The scheme is applied before the bounds are taken, since the line width enters them.
    // Perimeter and area are not computed here; that is left to RecalcMeasures.
    if (IObjectDocument* doc = GetDoc(true)) doc->ApplyLayerScheme(m_nLayer, *this);
    RecalcBounds();
}

CDrawPolygon::CDrawPolygon(const CArray<CPoint>* drawPts, const CArray<DPoint2>* realPts, const CLineAttr& line,
                           const CFillAttr& fill, BYTE layer, int partCount, const int* partSizes)
    : CDrawPolygon()
{
    Passert(drawPts);
    Passert(realPts);
    // Entry i of both arrays describes the same vertex, so the lengths must agree.
    Passert(drawPts->GetSize() == realPts->GetSize());
    m_vtx.Assign(*drawPts, *realPts);
    CommonSetup(line, fill, layer, partCount, partSizes);
    Finish();
}

CDrawPolygon* CDrawPolygon::CDrawPolygonFromArrays(const DPoint2* logical, const DPoint2* real, int count,
                                                   const CLineAttr& line, const CFillAttr& fill, BYTE layer,
                                                   int partCount, const int* partSizes)
{
    const DPoint2* drawPts = logical;
    const DPoint2* realPts = real;
    Passert(drawPts);
    Passert(realPts);
    Passert(count);
    Passert(count > 0);
    // Held by a unique_ptr until setup is done, so an exception on the way frees the object; after
    // release it belongs to the caller.
    auto obj = std::make_unique<CDrawPolygon>();
    obj->m_vtx.Assign(logical, real, count);
    obj->CommonSetup(line, fill, layer, partCount, partSizes);
    obj->Finish();
    return obj.release();
}

CDrawPolygon* CDrawPolygon::CDrawPolygonSameCoords(const CArray<DPoint2>* pPts, const CLineAttr& line,
                                                   const CFillAttr& fill, BYTE layer, int partCount,
                                                   const int* partSizes)
{
    Passert(pPts);
    // One array serves as logical and real points alike. An empty one fails the count check of the
    // function called.
    return CDrawPolygonFromArrays(pPts->GetData(), pPts->GetData(), static_cast<int>(pPts->GetSize()), line, fill,
                                  layer, partCount, partSizes);
}

CDrawPolygon::~CDrawPolygon() = default;

std::vector<std::pair<int, int>> CDrawPolygon::Rings() const
{
    // Each pair is the first index and the size of a ring: sizes 4 and 3 give (0,4) and (4,3). The
    // single-ring case covers all points, even when there are none.
    if (m_partCount <= 1 || m_partSizes.empty()) return {{0, m_vtx.m_ptCount}};
    std::vector<std::pair<int, int>> rings;
    int first = 0;
    for (int size : m_partSizes) {
        rings.emplace_back(first, size);
        first += size;
    }
    return rings;
}

void CDrawPolygon::SetPartSizes(const int* sizes, int n)
{
    // Summed in 64 bits, so that large sizes cannot wrap around and match the point count by
    // accident.
    std::int64_t count = 0;
    for (int i = 0; i < n; ++i) {
        Passert(sizes[i] >= 0);
        count += sizes[i];
    }
    Passert(count == m_vtx.m_ptCount);
    // The size list is kept only for several rings; a single ring is expressed by the count and an
    // empty list.
    m_partCount = n;
    if (n > 1)
        m_partSizes.assign(sizes, sizes + n);
    else
        m_partSizes.clear();
}

// ---- record

void CDrawPolygon::Serialize(CArchive& ar)
{
    CDrawObject::Serialize(ar);
    if (ar.IsStoring()) {
        // Storing and loading must keep the same order of fields. The ring sizes are written only
        // for more than one ring, and loading expects them under the same condition on the count.
        ar << m_vtx.m_ptCount << m_perimeter << m_area;
        m_vtx.WritePointPairs(ar);
        ar << m_partCount;
        if (m_partCount > 1 && !m_partSizes.empty())
            for (int size : m_partSizes) ar << size;
        ar << m_direction;
        return;
    }
    const int version = GetCurrentFileVersion();
    int n = 0, p = 0;
    ar >> n >> m_perimeter >> m_area;
    // The count n is passed on to the point reader and also serves below as the sum the ring sizes
    // must reach.
    m_vtx.ReadPointPairs(ar, n);
    ar >> p;
    if (p < 0) AfxThrowArchiveException(CArchiveException::badIndex);
    m_partSizes.clear();
    if (p > 1) {
        // The archive is asked for p sizes of four bytes each before memory for them is allocated,
        // since p comes straight from the file.
        ar.EnsureAvailable(static_cast<ULONGLONG>(p), sizeof(std::int32_t));
        std::vector<int> sizes(static_cast<std::size_t>(p));
        std::int64_t sum = 0;
        for (int& size : sizes) {
            ar >> size;
            if (size < 0) AfxThrowArchiveException(CArchiveException::badIndex);
            sum += size;
        }
        // The rings must cover exactly the points.
        if (sum != n) AfxThrowArchiveException(CArchiveException::badIndex);
        // Taken over only after all sizes have passed the checks.
        m_partSizes = std::move(sizes);
    }
    // A count of 0 is accepted as read; Rings and the drawing code treat it like 1.
    m_partCount = p;
    // Records below version 260 carry no direction, so the member keeps its value. Versions 271 to
    // 281 hold one more block, which must be passed over for the next object to be read from the
    // right place.
    if (version >= 260) ar >> m_direction;
    if (version >= 271 && version <= 281) SkipLegacyBlock(ar);
    RecalcBounds();
}

CDrawObject* CDrawPolygon::Clone() const
{
    auto* copy = new CDrawPolygon;
    copy->CDrawObject::operator=(*this);
    copy->m_vtx = m_vtx;
    copy->m_partCount = m_partCount;
    if (m_partCount != 0) copy->m_partSizes = m_partSizes;
    // The measures are copied as they stand, not computed again, so the copy needs no document for
    // them.
    copy->m_perimeter = m_perimeter;
    copy->m_area = m_area;
    copy->m_direction = m_direction;
    return copy;
}

void CDrawPolygon::FillPropertySections(IPropertyInspector& inspector, CDisplayList& list)
{
    inspector.AddSection(PropertySection::PolygonItem, list, u"Polygon Item Properties");
    CDrawObject::FillPropertySections(inspector, list);
}

// ---- coordinates

int CDrawPolygon::LogicalToReal(IObjectCalibration& calib)
{
    return m_vtx.LogicalToReal(*this, calib);
}

void CDrawPolygon::Project(const PositionLib::CoordinateSystemTransformer& transformer)
{
    ClearStatusBits(STATUS_COORDS_INVALID | STATUS_REAL_INVALID);
    m_Labels.ProjectAll(transformer, false);
    std::vector<int> sizes = m_partSizes;
    // The transformer expects a list of ring sizes, so a single ring is passed as one size
    // covering all points.
    if (m_partCount <= 1 || sizes.empty()) sizes.assign(1, m_vtx.m_ptCount);
    std::vector<DPoint2> projPts;
    std::vector<int> projSizes;
    // The result arrives through two callbacks, one delivering points and one the size of a ring.
    // The number of rings and points may differ from the input, which is why both lists are
    // rebuilt.
    transformer.TransformPolygon(
        plotix_geom::DPoint2ToVec2dConst(m_vtx.m_realPts.data()), m_vtx.m_ptCount, sizes.data(), static_cast<int>(sizes.size()),
        [&](const shr::Vec2d* pts, int n, unsigned) {
            for (int i = 0; i < n; ++i) projPts.emplace_back(pts[i].x, pts[i].y);
        },
        [&](unsigned n) { projSizes.push_back(static_cast<int>(n)); });
    const std::size_t polyVertSum = std::accumulate(projSizes.begin(), projSizes.end(), std::size_t{0});
    Passert(polyVertSum == projPts.size());
    // When nothing is left after projection the old points stay, but the status marks both
    // coordinate sets as invalid, and Draw then skips the object.
    if (projPts.empty()) {
        m_wStatus = STATUS_COORDS_INVALID | STATUS_REAL_INVALID;
        return;
    }
    m_vtx.TakeProjected(std::move(projPts));
    // Ring count and sizes are replaced together with the points; old sizes would no longer add up
    // to the new point count.
    m_partCount = static_cast<int>(projSizes.size());
    if (m_partCount > 1)
        m_partSizes = std::move(projSizes);
    else
        m_partSizes.clear();
}

void CDrawPolygon::ProjectToLogical(const PositionLib::CoordinateSystemTransformer& transformer)
{
    m_vtx.ProjectToLogical(*this, transformer);
}

void CDrawPolygon::RecordReshapeUndo(IUndoStep* undo)
{
    // Hands over the present arrays, so it has to run before the points are changed.
    if (undo) undo->AddReshape(*this, m_vtx.m_drawPts, m_vtx.m_realPts, m_partSizes);
}

void CDrawPolygon::SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo)
{
    // A refused change leaves rings and bounds alone. An accepted one brings no ring sizes, so the
    // polygon becomes a single ring; its area and perimeter are not updated here.
    if (!m_vtx.SetPoints(*this, logical, real, count, undo)) return;
    m_partCount = 1;
    m_partSizes.clear();
    RecalcBounds();
}

// ---- bounds and anchor

CRect CDrawPolygon::RecalcLineBounds() const
{
    std::vector<POINT> pts(static_cast<std::size_t>(m_vtx.m_ptCount));
    // The object's matrix is applied first, so the bounds fit the shape as it is drawn.
    if (m_vtx.m_ptCount > 0) m_Matrix.Transform(m_vtx.m_drawPts.data(), pts.data(), static_cast<unsigned>(m_vtx.m_ptCount));
    // Integer half of the line width: a width of 5 grows the rectangle by 2, a width of 1 not at
    // all.
    const std::int64_t grow = m_pLineAttr->m_width / 2;
    CRect r = GrownRect(GetPointsBounds(pts.data(), m_vtx.m_ptCount), grow, grow);
    // A flat shape with a thin line would give an empty rectangle, which UnionRect ignores; the
    // extra 2 keeps a vertical or horizontal polygon in the bounds.
    if (Width64(r) == 0) r = GrownRect(r, 2, 0);
    if (Height64(r) == 0) r = GrownRect(r, 0, 2);
    return r;
}

void CDrawPolygon::RecalcBounds()
{
    CRect bounds = RecalcLineBounds();
    CRect labels;
    UnionLabelBounds(labels);
    // UnionRect needs ordered edges, so both rectangles are normalized first. Without labels the
    // outline's bounds are used alone.
    bounds.NormalizeRect();
    labels.NormalizeRect();
    if (!labels.IsRectEmpty()) bounds.UnionRect(bounds, labels);
    m_rcBounds = bounds;
}

DPoint2 CDrawPolygon::GetAnchor(int alignment)
{
    // The anchor refers to the outline without its labels. This also overwrites m_rcBounds, which
    // includes the labels again only after the next RecalcBounds.
    m_rcBounds = RecalcLineBounds();
    const CRect& b = m_rcBounds;
    DPoint2 a(0, 0);
    // The high byte picks the horizontal edge and the low byte the vertical one; a value without a
    // case leaves that coordinate at 0. For bounds from (0,0) to (100,50), 0x302 gives (0,25) and
    // 0x201 gives (50,50).
    switch (alignment & 0xFF00) {
    case 0x100: a.x = b.right; break;
    case 0x200: a.x = (b.left + static_cast<double>(b.right)) / 2.0; break;
    case 0x300: a.x = b.left; break;
    default: break;
    }
    switch (alignment & 0xFF) {
    case 1: a.y = std::max(b.top, b.bottom); break;
    case 2:
    case 4: a.y = (b.top + static_cast<double>(b.bottom)) / 2.0; break;
    case 3: a.y = std::min(b.top, b.bottom); break;
    default: break;
    }
    return a;
}

void CDrawPolygon::GetCornerPoints(DPoint2& minX, DPoint2& maxX, DPoint2& minY, DPoint2& maxY) const
{
    m_vtx.GetCornerPoints(minX, maxX, minY, maxY);
}

// ---- drawing

namespace {

std::vector<unsigned> RingCounts(const std::vector<int>& sizes)
{
    // The drawing calls take unsigned counts; SetPartSizes and Serialize reject negative sizes,
    // which would turn into huge ones here.
    return std::vector<unsigned>(sizes.begin(), sizes.end());
}

}  // namespace

void CDrawPolygon::Draw(GraphicsPX& g)
{
    if (!IsVisible() || !HasValidCoordinates()) return;
    ScopedTransform objectTransform(g, GetMatrix3d(), 1);
    // The fill's box comes from the logical points, also when the real points are drawn below.
    const DRect e = GetDPointsBounds(m_vtx.m_drawPts.data(), m_vtx.m_ptCount);
    const shr::Box2d box(e.left, e.top, e.right, e.bottom);
    g.SetPenFromLineAttr(*m_pLineAttr, true);
    g.FillWithFillAttr(*m_pFillAttr, &box);
    const auto drawShape = [&](const std::vector<DPoint2>& pts) {
        if (m_partCount > 1 && !m_partSizes.empty()) {
            const std::vector<unsigned> counts = RingCounts(m_partSizes);
            // All rings go out in one call with alternate filling, so a lake inside a ring stays
            // unfilled; drawn one by one, it would be painted over.
            g.DrawPolyPolygon(pts.data(), counts.data(), static_cast<int>(counts.size()), vtd::FM_Alternate);
        } else {
            g.DrawPolygon(pts.data(), m_vtx.m_ptCount);
        }
    };
    IObjectDocument* doc = GetDoc(true);
    if (g.PreferWorldCoordinates() && doc) {
        // Maps the real points to logical ones for this block only. The scope ends before the
        // vertex markers, which use logical points.
        ScopedTransform world(g, doc->GetWorldToLogicalMatrix().Mat3d(), 1);
        drawShape(m_vtx.m_realPts);
    } else {
        drawShape(m_vtx.m_drawPts);
    }
    if (g.GetShowVertices()) {
        UseVertexMarkerStyle(g);
        for (int i = 0; i < m_vtx.m_ptCount; ++i) DrawVertexMarker(*this, g, m_vtx.m_drawPts[i]);
    }
    DrawLabels(g);
}

void CDrawPolygon::DrawVertexHandles(GraphicsPX& g) { m_vtx.DrawVertexHandles(*this, g); }

void CDrawPolygon::AppendXYZData(IXYZData& data, int field, int unit) const { data.AppendObject(*this, field, unit, true); }

void CDrawPolygon::DrawForExport(GraphicsPX& g, IExportContext& ctx)
{
    if (!IsVisible() || !HasValidCoordinates()) return;
    // When the context keeps labels apart, the label pass writes nothing but labels and the other
    // pass writes the shape alone; otherwise the labels follow the shape at the end.
    if (ctx.KeepLabelsApart() && ctx.IsLabelPass()) {
        m_Labels.DrawForExport(g, ctx, false, false);
        return;
    }
    {
        ScopedTransform objectTransform(g, GetMatrix3d(), 1);
        WriteExportAttributes(g, ctx);
        // A last vertex that repeats the one before carries no shape: one
        // part goes out without it.
        int n = m_vtx.m_ptCount;
        if (n >= 2 && m_vtx.m_drawPts[n - 1] == m_vtx.m_drawPts[n - 2]) --n;
        // The dashes are scaled on a copy, so the object's own line attribute stays as it is. The
        // clamp keeps the loop inside the dash array.
        CLineAttr pen(*m_pLineAttr);
        const int dashes = std::clamp(pen.m_dashes.numDash, 0, plvc::IMALINESTYLE::kMaxDashes);
        for (int i = 0; i < dashes; ++i) pen.m_dashes.dash[i] /= 10000.0;
        g.SetPenFromLineAttr(pen, true);
        g.FillWithFillAttr(*m_pFillAttr, nullptr);
        if (m_partCount > 1 && !m_partSizes.empty()) {
            const std::vector<unsigned> counts = RingCounts(m_partSizes);
            g.DrawPolyPolygon(m_vtx.m_drawPts.data(), counts.data(), static_cast<int>(counts.size()), vtd::FM_Alternate);
        } else {
            g.DrawPolygon(m_vtx.m_drawPts.data(), n);
        }
    }
    if (!ctx.KeepLabelsApart()) m_Labels.DrawForExport(g, ctx, false, false);
}

void CDrawPolygon::Transform(const DMat2& m) { m_vtx.Transform(*this, m); }

void CDrawPolygon::UpdateLabels() { PlaceLabels(*this); }

// ---- measures

void CDrawPolygon::RecalcMeasures()
{
    // Without valid coordinates area and direction are set to -1, and the perimeter keeps its old
    // value.
    if (!HasValidCoordinates()) {
        m_area = -1.0;
        m_direction = -1;
        return;
    }
    IObjectDocument* doc = GetDoc();
    // Measuring starts from the real points; logical ones depend on the drawing's layout.
    MeasureInput in = PrepareMeasure(m_vtx.m_realPts, true);
    const bool multi = m_partCount > 1 && !m_partSizes.empty();
    const auto* pts = plotix_geom::DPoint2ToVec2dConst(in.pts.data());
    const int n = static_cast<int>(in.pts.size());
    // the rings of a multi-part polygon, or the one ring of all points
    const std::vector<int> rings =
        multi ? std::vector<int>(m_partSizes.begin(),
                                 m_partSizes.begin() + std::min<std::ptrdiff_t>(m_partCount, std::ssize(m_partSizes)))
              : std::vector<int>{n};
    if (in.geographic) {
        // longitudes and latitudes: along the ellipsoid
        m_perimeter = 0.0;
        int first = 0;
        for (int size : rings) {
            // Stops at the first empty ring or one that would reach past the points, so the
            // pointer below stays inside the array.
            if (size <= 0 || first + size > n) break;
            m_perimeter += GeographicLength(in, in.pts.data() + first, size, true);
            first += size;
        }
    } else {
        m_perimeter = multi ? geom::PolygonPerimeter(pts, m_partSizes.data(), m_partCount) : geom::PolygonPerimeter(pts, n);
    }

    // The signed area (the sum of the rings' own) gives the direction; the
    // area is what the rings cover, a lake taken away from the ring that
    // holds it whichever way either was digitized.
    double area = 0.0;
    // For an outer ring of 100 and a lake of 20 digitized the same way, the signed sum is 120 and
    // the covered area 80; with opposite directions both are 80.
    double covered = 0.0;
    if (n > 2 && in.calibUnits == CALIB_LATLONG) {
        // the area of a geographic polygon on the ellipsoid of its system
        const gcs::EllipsoidDef ellipsoid = doc->GetTabCalib().GetEllipsoid();
        std::vector<double> ringAreas;
        int first = 0;
        for (int size : rings) {
            if (size <= 0 || first + size > n) break;
            ringAreas.push_back(gcs::GeodesicRingArea(ellipsoid, pts + first, size));
            area += ringAreas.back();
            first += size;
        }
        // Uses the number of areas collected and not that of the rings, because the loop above may
        // have stopped early; depths and ringAreas then match in length.
        const std::vector<int> depths = geom::RingDepths(pts, rings.data(), static_cast<int>(ringAreas.size()));
        covered = geom::CoveredArea(depths, ringAreas.data());
        area = doc->ConvertAreaFromSquareMeters(doc->GetAreaUnits(), area);
        covered = doc->ConvertAreaFromSquareMeters(doc->GetAreaUnits(), covered);
    } else if (n > 2 && !doc->GetTabCalib().HasLogAxis()) {
        std::vector<DPoint2> metric;
        if (in.toGeographic) {
            // Degrees have no area: measure the projected points in their own unit.
            metric = m_vtx.m_realPts;
            doc->ConvertPointsToMeters(in.calibUnits, metric.data(), n);
        } else {
            // Gives up in.pts, so everything after this works on metric.
            metric = std::move(in.pts);
            doc->ConvertPointsToMeters(in.docUnits, metric.data(), n);
        }
        const auto* mp = plotix_geom::DPoint2ToVec2dConst(metric.data());
        area = multi ? geom::PolygonArea(mp, m_partSizes.data(), m_partCount) : geom::PolygonArea(mp, n);
        // For one ring the covered area is the signed area itself; its sign is dropped at the end.
        covered = multi ? geom::PolygonCoveredArea(mp, m_partSizes.data(), m_partCount) : area;
        area = doc->ConvertAreaFromSquareMeters(doc->GetAreaUnits(), area);
        covered = doc->ConvertAreaFromSquareMeters(doc->GetAreaUnits(), covered);
    }
    // The sign is read before it is lost in m_area. With fewer than three points both values are
    // still 0, which gives direction -1 and area 0.
    m_direction = area > 0.0 ? 1 : -1;
    m_area = std::fabs(covered);
}

// ---- spline control points

void CDrawPolygon::GetParts(std::vector<DPoint2> parts) { m_vtx.m_splinePts = std::move(parts); }

// Replaces the content of the caller's vector; nothing is appended to what it held.
void CDrawPolygon::AppendParts(std::vector<DPoint2>& parts) const { parts = m_vtx.m_splinePts; }

void CDrawPolygon::ClearParts() { m_vtx.m_splinePts.clear(); }

// ---- reshape

int CDrawPolygon::BakeMatrix(IObjectView* view, IUndoStep* undo)
{
    // Has the tools reshape the points with the object's matrix, by one of three routes: spline
    // control points, a single ring, or several rings. It returns 0 without having changed the
    // polygon if the tools are absent or fail, and 1 after the new points are in place.
    const DMat2 matrix = GetMatrix();
    IObjectTools* tools = objsvc::GetTools();
    IObjectDocument* doc = GetDoc();
    if (!tools) return 0;
    // Called in each route after the tools have succeeded and before the first member changes, so
    // a failure leaves no undo entry and the step holds the old state.
    const auto recordUndo = [&](bool spline) {
        if (!undo) return;
        undo->AddFieldCopy(*this, &m_vtx.m_ptCount, sizeof m_vtx.m_ptCount);
        undo->AddFieldCopy(*this, &m_partCount, sizeof m_partCount);
        undo->AddReshape(*this, m_vtx.m_drawPts, m_vtx.m_realPts, m_partSizes);
        if (spline) undo->AddSplineReshape(*this, m_vtx.m_splinePts);
    };
    if (!m_vtx.m_splinePts.empty()) {
        // With a spline the control points are reshaped and the outline is computed anew from
        // them, not from the drawn points.
        const std::vector<DPoint2> copy = m_vtx.m_splinePts;
        std::vector<DPoint2> ctrl;
        if (!tools->ReshapePolygon(view, matrix, copy.data(), static_cast<int>(copy.size()), ctrl, true)) return 0;
        const int nNewPts = static_cast<int>(ctrl.size());
        Passert(nNewPts);
        // Ten outline points for each control point: 7 control points give 70.
        const int n = 10 * nNewPts;
        std::vector<DPoint2> fitted(static_cast<std::size_t>(n));
        // A failed fit leaves the polygon as it was.
        if (!tools->CalcSpline(ctrl.data(), nNewPts, true, fitted.data(), n, 0.01)) return 0;
        recordUndo(true);
        m_vtx.TakeReshaped(std::move(fitted));
        // The fitted curve is one closed ring, so earlier ring sizes no longer apply.
        m_partCount = 1;
        m_partSizes.clear();
        // The reshaped control points are kept, so the next call takes the spline route again.
        m_vtx.m_splinePts = std::move(ctrl);
    } else if (m_partCount <= 1 || m_partSizes.empty()) {
        std::vector<DPoint2> result;
        if (!tools->ReshapePolygon(view, matrix, m_vtx.m_drawPts.data(), m_vtx.m_ptCount, result, false) || result.empty()) return 0;
        recordUndo(false);
        m_vtx.TakeReshaped(std::move(result));
    } else {
        std::vector<DPoint2> result;
        std::vector<int> sizes;
        // Reshaping may return a different number of rings, so the sizes come back along with the
        // points.
        if (!tools->ReshapePolygonParts(view, matrix, m_vtx.m_drawPts.data(), m_partSizes, m_vtx.m_ptCount, result, sizes)) return 0;
        std::int64_t sum = 0;
        for (int s : sizes) sum += s;
        // Checked before anything is recorded or replaced, since the sizes must cover the new
        // points exactly.
        Passert(sum == static_cast<std::int64_t>(result.size()));
        recordUndo(false);
        m_partCount = static_cast<int>(sizes.size());
        m_partSizes = m_partCount > 1 ? std::move(sizes) : std::vector<int>();
        m_vtx.TakeReshaped(std::move(result));
    }
    // The order matters: the measures read the real points, so these are refitted first, and the
    // bounds come last because they include the labels placed just before.
    m_vtx.RefitRealPoints(*doc);
    UpdateLabels();
    RecalcMeasures();
    RecalcBounds();
    return 1;
}

void CDrawPolygon::AddContextMenuItems(IObjectMenu& menu)
{
    AddContextItems(menu, {{ID_OBJECT_RESHAPE, u"Res&hape"}, {ID_POLYGON_TO_POLYLINE, u"Poly&gon to Polyline"}});
}

// ---- clipper bridge

geom::GpcPolygon* CDrawPolygon::MakeGpcPolygon() const
{
    // The caller receives ownership of the new object.
    auto* gpc = new geom::GpcPolygon;
    AddToGpcPolygon(*gpc);
    return gpc;
}

void CDrawPolygon::AddToGpcPolygon(geom::GpcPolygon& gpc) const
{
    const auto* pts = plotix_geom::DPoint2ToVec2dConst(m_vtx.m_drawPts.data());
    // Each ring becomes one contour, taken from the stored logical points without the object's
    // matrix. Contours are added to what gpc already holds, so several polygons can be collected
    // in one.
    for (const auto& [first, size] : Rings()) gpc.AddContour(pts + first, static_cast<std::size_t>(size));
}

// ---- islands and lakes

void CombineIslandsLakes(IObjectDocument& doc)
{
    CDisplayList& list = doc.GetDisplayList();
    // The first pass checks that the selection holds polygons only, which the casts of the second
    // pass rely on. It totals in 64 bits so that the check below can tell whether the counts still
    // fit an int.
    std::int64_t totalPts = 0, totalParts = 0;
    for (CDrawObject* obj = list.GetFirstSelected(); obj; obj = list.GetNextSelected(obj)) {
        auto* poly = dynamic_cast<CDrawPolygon*>(obj);
        if (!poly) Passert(!"Type() dynamic_cast mismatch!");
        totalPts += poly->m_vtx.m_ptCount;
        totalParts += std::max(poly->m_partCount, 1);
    }
    Passert(totalPts <= INT32_MAX && totalParts <= INT32_MAX);
    std::vector<DPoint2> logical, real;
    std::vector<int> sizes;
    logical.reserve(static_cast<std::size_t>(totalPts));
    real.reserve(static_cast<std::size_t>(totalPts));
    for (CDrawObject* obj = list.GetFirstSelected(); obj; obj = list.GetNextSelected(obj)) {
        auto* poly = static_cast<CDrawPolygon*>(obj);
        logical.insert(logical.end(), poly->m_vtx.m_drawPts.begin(), poly->m_vtx.m_drawPts.end());
        real.insert(real.end(), poly->m_vtx.m_realPts.begin(), poly->m_vtx.m_realPts.end());
        // A single-ring polygon adds one size here, so the list covers all gathered points: rings
        // of 4 and 3 plus a polygon of 5 give 4, 3, 5 for 12 points.
        for (const auto& ring : poly->Rings()) sizes.push_back(ring.second);
    }
    // The first selected polygon lends its line, fill, layer and other attributes to the result.
    auto* pObj = static_cast<CDrawPolygon*>(list.GetFirstSelected());
    Passert(pObj);
    CDrawPolygon* combined =
        CDrawPolygon::CDrawPolygonFromArrays(logical.data(), real.data(), static_cast<int>(logical.size()), *pObj->m_pLineAttr,
                               *pObj->m_pFillAttr, pObj->GetLayer(), static_cast<int>(sizes.size()), sizes.data());
    list.AddObjectToLayer(combined);
    pObj->CopyAttributesTo(*combined);
    combined->RecalcMeasures();
    IUndoStep* undo = doc.AddUndo(UNDO_COMBINE_ISLANDS, &list, combined);
    // The originals go last, because pObj is one of them and is read up to here.
    doc.DeleteSelected(undo);
    list.DeselectAll();
    doc.UpdateAllViews(nullptr);
}

void SplitIslandsLakes(IObjectDocument& doc)
{
    CDisplayList* pList = &doc.GetDisplayList();
    // Works on exactly one selected polygon. If it has a single ring, the function returns before
    // an undo step is opened.
    Passert(pList->GetSelCount() == 1);
    auto* pObj = dynamic_cast<CDrawPolygon*>(pList->GetFirstSelected());
    Passert(pObj);
    if (!pObj->HasMultipleParts() || pObj->m_partSizes.empty()) return;
    IUndoStep* undo = doc.AddUndo(UNDO_SPLIT_ISLANDS, pList);
    for (const auto& [first, size] : pObj->Rings()) {
        // An empty ring makes no polygon; CDrawPolygonFromArrays insists on at least one point.
        if (size <= 0) continue;
        // The first index selects the same run in both arrays, so logical and real points stay
        // paired. No sizes are passed, which makes each part a single ring.
        CDrawPolygon* part = CDrawPolygon::CDrawPolygonFromArrays(pObj->m_vtx.m_drawPts.data() + first, pObj->m_vtx.m_realPts.data() + first, size,
                                                    *pObj->m_pLineAttr, *pObj->m_pFillAttr, pObj->GetLayer());
        pList->AddObjectToLayer(part);
        pObj->CopyAttributesTo(*part);
        part->RecalcMeasures();
        if (undo) undo->AddCreate(*part, *pList);
    }
    if (undo) {
        // The predecessor is looked up while pObj is still in the list, as its place there is lost
        // with the removal. With an undo step the object is only taken out of the list, since the
        // step refers to it; without one it is deleted.
        undo->AddDelete(*pObj, pList->GetPrevObject(pObj), *pList);
        pList->RemoveObject(pObj);
    } else {
        pList->DeleteObject(pObj);
    }
}
