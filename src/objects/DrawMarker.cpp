/*
 * Holds a symbol at one point, bounds and draws it through the object matrix, and carries its
 * labels along. GetAnchor offers points on the square around the symbol, and UpdateLabels hands
 * the marker to its mark labels, which ask for the anchor that fits their text alignment.
 * TurnObjectMatrix, used by the multi-line text as well, rebuilds a matrix about an anchor that
 * has already been moved.
 */
#include "DrawMarker.h"

#include "DrawMarkLabel.h"
#include "DrawSupport.h"
#include "GraphicsPX.h"
#include "MarkerAttr.h"

#include <plvc/DrawSamples.h>
#include <positionlib/CoordinateSystem.h>

#include <algorithm>
#include <cfloat>

IMPLEMENT_SERIAL(CDrawMarker, CDrawObject, 0)

namespace plotix {

// Adds the turn of m to the matrix's own turn and keeps the matrix's own scale; a scale in m is
// not taken over. The anchor must be the point after the move. A plain shift also rebuilds the
// matrix, since the old one turns about the former position. If m is the identity or either matrix
// can't be decomposed, the matrix stays as it is.
void TurnObjectMatrix(DMat2& matrix, const DMat2& m, const DPoint2& anchor)
{
    double turn = 0.0;
    if (m.IsIdentity() || !m.Decompose(nullptr, nullptr, &turn, nullptr)) return;
    DPoint2 scale;
    double own = 0.0;
    if (!matrix.Decompose(nullptr, &scale, &own, nullptr)) return;
    DMat2 rebuilt;
    // The anchor goes to the origin first and back last, so that scale and turn leave it in place.
    rebuilt.PostTranslate(-anchor.x, -anchor.y);
    rebuilt.PostScale(scale.x, scale.y);
    rebuilt.PostRotate(own + turn);
    rebuilt.PostTranslate(anchor.x, anchor.y);
    matrix = rebuilt;
}

}  // namespace plotix

CDrawMarker::CDrawMarker()
{
    m_nType = VTOBJ_MARKER;
    m_wAttrFlags = ATTR_MARKER;
    m_pMarkerAttr = std::make_unique<CMarkerAttr>();
}

CDrawMarker::CDrawMarker(const DPoint2& logical, const DPoint2& real, CMarkerAttr attr, BYTE layer)
    : m_logical(logical), m_real(real)
{
    m_nType = VTOBJ_MARKER;
    m_wAttrFlags = ATTR_MARKER;
    m_pMarkerAttr = std::make_unique<CMarkerAttr>(attr);
    m_nLayer = layer;
    // The layer scheme is applied before the bounds are taken, so they use the size that holds
    // afterwards.
    if (IObjectDocument* doc = GetDoc(true)) doc->ApplyLayerScheme(layer, *this);
    RecalcBounds();
}

CDrawMarker::~CDrawMarker() = default;

LONG CDrawMarker::Size() const { return m_pMarkerAttr ? m_pMarkerAttr->m_size : 0; }

void CDrawMarker::Serialize(CArchive& ar)
{
    CDrawObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_logical.x << m_logical.y << m_real.x << m_real.y << m_nPolygonMarker;
    } else {
        ar >> m_logical.x >> m_logical.y >> m_real.x >> m_real.y >> m_nPolygonMarker;
        // Needs the point just read as well as the size and matrix, so it comes last.
        RecalcBounds();
    }
}

CDrawObject* CDrawMarker::Clone() const
{
    auto* copy = new CDrawMarker;
    copy->CDrawObject::operator=(*this);
    copy->m_logical = m_logical;
    copy->m_real = m_real;
    copy->m_nPolygonMarker = m_nPolygonMarker;
    return copy;
}

void CDrawMarker::FillPropertySections(IPropertyInspector& inspector, CDisplayList& list)
{
    inspector.AddSection(PropertySection::SymbolItem, list, u"Symbol Item Properties");
    CDrawObject::FillPropertySections(inspector, list);
}

int CDrawMarker::LogicalToReal(IObjectCalibration& calib) { return OnePointToReal(calib, m_logical, m_real, m_wStatus); }

void CDrawMarker::Project(const PositionLib::CoordinateSystemTransformer& transformer)
{
    m_Labels.ProjectAll(transformer, false);
    ProjectOnePoint(transformer, m_real, m_logical, m_wStatus);
}

void CDrawMarker::RecordReshapeUndo(IUndoStep* undo)
{
    if (undo) undo->AddReshape(*this, {m_logical}, {m_real}, {});
}

void CDrawMarker::RecalcBounds()
{
    const double half = Size() / 2.0;
    const DPoint2 corners[4] = {{m_logical.x - half, m_logical.y - half},
                                {m_logical.x + half, m_logical.y - half},
                                {m_logical.x + half, m_logical.y + half},
                                {m_logical.x - half, m_logical.y + half}};
    POINT mapped[4];
    m_Matrix.Transform(corners, mapped, 4);
    CRect r = GetPointsBounds(mapped, 4);
    // A symbol without width gets some from its coordinate: a left of 200,000 passes 1000. A
    // negative coordinate passes a negative amount, and NormalizeRect below puts the edges back in
    // order.
    if (Width64(r) == 0) r = GrownRect(r, static_cast<LONG>(r.left * 0.005), 0);
    if (Height64(r) == 0) r = GrownRect(r, 0, static_cast<LONG>(r.top * 0.005));
    r.NormalizeRect();
    UnionLabelBounds(r);
    m_rcBounds = r;
}

DPoint2 CDrawMarker::GetAnchor(int alignment)
{
    DPoint2 p = m_logical;
    const double half = Size() / 2.0;
    // The second byte picks the side in x and the low byte the side in y; other values stay at the
    // centre. With size 2000 at (5000, 5000), 0x103 gives (6000, 4000). The matrix is not applied.
    switch (alignment & 0xFF00) {
    case 0x100: p.x += half; break;
    case 0x300: p.x -= half; break;
    default: break;
    }
    switch (alignment & 0xFF) {
    case 1: p.y += half; break;
    case 3: p.y -= half; break;
    default: break;
    }
    return p;
}

void CDrawMarker::Draw(GraphicsPX& g)
{
    if (!IsVisible()) return;
    ScopedTransform transform(g, GetMatrix3d(), 1);
    const plvc::MarkerGC marker = g.SetMarker(*m_pMarkerAttr);
    g.DrawMarkers(marker, &m_logical, 1);
    DrawLabels(g);
}

void CDrawMarker::DrawVertexHandles(GraphicsPX& g) { DrawHandle(g, PointToPoint(m_logical)); }

void CDrawMarker::AppendXYZData(IXYZData& data, int field, int unit) const
{
    data.AppendObject(*this, field, unit, false);
}

void CDrawMarker::DrawForExport(GraphicsPX& g, IExportContext& ctx)
{
    if (!IsVisible() || !HasValidCoordinates()) return;
    // When labels are kept apart, the label pass writes the labels alone and the other pass the
    // symbol alone. Otherwise both go out together below.
    if (ctx.KeepLabelsApart() && ctx.IsLabelPass()) {
        m_Labels.DrawForExport(g, ctx, false, false);
        return;
    }
    ScopedTransform transform(g, GetMatrix3d(), 1);
    WriteExportAttributes(g, ctx);
    const plvc::MarkerGC marker = g.SetMarker(*m_pMarkerAttr);
    g.DrawMarkers(marker, &m_logical, 1);
    if (!ctx.KeepLabelsApart()) m_Labels.DrawForExport(g, ctx, false, false);
}

void CDrawMarker::Transform(const DMat2& m)
{
    // The point moves first, because the matrix is rebuilt about its new position.
    m_logical = m.Transform(m_logical);
    plotix::TurnObjectMatrix(m_Matrix, m, m_logical);
    m_Labels.TransformAll(m, false);
}

void CDrawMarker::UpdateLabels()
{
    for (POSITION pos = m_Labels.GetHeadPosition(); pos;)
        if (auto* label = dynamic_cast<CDrawMarkLabel*>(m_Labels.GetNext(pos))) label->PlaceAtObject(*this);
}

// The real point, bounds and labels are left as they were, so the caller has to bring them up to
// date.
void CDrawMarker::SetLogicalPoint(CPoint p) { m_logical = DPoint2(p.x, p.y); }

void CDrawMarker::SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo)
{
    if (!logical || !real || count < 1) return;
    // The old points must be recorded before they are overwritten.
    if (undo) undo->AddCoordChange(*this, &m_real, &m_logical, 1);
    m_logical = logical[0];
    m_real = real[0];
    RecalcBounds();
}

void CDrawMarker::GetCornerPoints(DPoint2& minX, DPoint2& maxX, DPoint2& minY, DPoint2& maxY) const
{
    // The symbol's size is left out, so all four corners are the real point itself.
    minX = maxX = minY = maxY = m_real;
}
