/*
 * Places a polyline's label and keeps its placement settings. PlaceOnPolyline measures the text
 * box, asks CDrawPolyline::GetLabelPlacement for a point and an angle, and then lets SetAnchor
 * move the label off the line by a text height where a side is set. The line anchor is stored
 * apart from the label's own position, so a change of side starts again from the line. Setters
 * that do not receive the polyline only record a choice or replay the stored anchor; the line
 * itself is consulted again at the next PlaceOnPolyline.
 */
#include "DrawPlineLabel.h"

#include "DrawPolyline.h"
#include "DrawSupport.h"
#include "TextAttr.h"

#include <commonlib/MathConst.h>

#include <cmath>

namespace {

// The angle of the segment from a to b: -atan(dy / dx), or +90 degrees for
// a vertical one; radians.
double SegmentAngle(const DPoint2& a, const DPoint2& b)
{
    // Swapping a and b gives the same angle, so text does not turn over with the line's direction:
    // (0,0) to (10,10) and back both give -45 degrees. The test for dx avoids the division, and
    // two equal points also come out as +90.
    const double dx = b.x - a.x, dy = b.y - a.y;
    return dx == 0.0 ? shr::PI / 2 : -std::atan(dy / dx);
}

// The point at distance d from `from` toward `to` (past it for d beyond
// the segment); `from` itself for a segment without length.
DPoint2 Along(const DPoint2& from, const DPoint2& to, double d)
{
    const double len = std::hypot(to.x - from.x, to.y - from.y);
    // Written as a negated comparison so that a NaN length also returns here, ahead of the
    // divisions by len.
    if (!(len > 0.0)) return from;
    return DPoint2(from.x + (to.x - from.x) * d / len, from.y + (to.y - from.y) * d / len);
}

}  // namespace

void CDrawPolyline::GetLabelPlacement(int fromExtents, int linePosition, int extentsPosition, double halfWidth,
                                      double halfHeight, DPoint2& point, double& angle, bool angleFixed) const
{
    if (fromExtents) {
        // The half sizes push the label's centre outward so that its box touches the extents from
        // outside. The centre is halved in whole numbers: edges 0 and 5 give 2.
        const CRect b = RecalcLineBounds();
        const DPoint2 c((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        switch (extentsPosition) {
        case 1: point = DPoint2(b.left - halfWidth, c.y); break;
        case 2: point = DPoint2(b.right + halfWidth, c.y); break;
        case 3: point = DPoint2(c.x, b.top - halfHeight); break;
        case 4: point = DPoint2(c.x, b.bottom + halfHeight); break;
        default: point = c; break;
        }
        angle = 0.0;
        return;
    }
    const int n = GetPointCount();
    const DPoint2* P = GetLogicalPoints();
    // Leaves point and angle as the caller passed them, so PlaceOnPolyline seeds both with the
    // label's present state.
    if (n < 2 || !P) return;
    const double d = halfWidth;
    const auto startSide = [&](double* c, double* s, double* dx, double* dy) {
        const double theta = SegmentAngle(P[0], P[1]);
        *dx = P[1].x - P[0].x;
        *dy = P[1].y - P[0].y;
        *c = d * std::cos(theta);
        *s = -d * std::sin(theta);
        return theta;
    };
    switch (linePosition) {
    case 0: {
        // A fixed angle puts the label on the vertex itself; angle stays untouched and halfWidth
        // is not needed.
        if (angleFixed) {
            point = P[0];
            return;
        }
        double c, s, dx, dy;
        const double theta = startSide(&c, &s, &dx, &dy);
        point.x = dx >= 0 ? P[0].x - c : P[0].x + c;
        point.y = (dx != 0 && (dx >= 0) == (dy >= 0)) ? P[0].y + s : P[0].y - s;
        angle = RadToDeg(theta);
        return;
    }
    case 1: {
        double c, s, dx, dy;
        const double theta = startSide(&c, &s, &dx, &dy);
        point.x = P[0].x + c;
        point.y = (dx == 0 && dy >= 0) ? P[0].y - s : P[0].y + s;
        angle = RadToDeg(theta);
        return;
    }
    case 2: {
        // Walks the segments until the running length reaches half the total, then steps back by
        // the excess. With segments of 6 and 4, half is 5 and the sum reaches 6 at the first one,
        // so the point lies 1 back from P[1], 5 from the start.
        const auto length = [](const DPoint2& a, const DPoint2& b) { return std::hypot(b.x - a.x, b.y - a.y); };
        double total = 0.0;
        for (int k = 1; k < n; ++k) total += length(P[k - 1], P[k]);
        const double half = total / 2;
        double sum = 0.0;
        int i = 1;
        for (; i < n; ++i) {
            sum += length(P[i - 1], P[i]);
            if (sum >= half) break;
        }
        if (i == n) i = n - 1;  // rounding left the sum just short
        point = Along(P[i], P[i - 1], sum - half);
        angle = RadToDeg(SegmentAngle(P[i - 1], P[i]));
        return;
    }
    case 3:
        // Half a width back from the last vertex, so the centred text ends at the line's end.
        point = Along(P[n - 1], P[n - 2], d);
        angle = RadToDeg(SegmentAngle(P[n - 1], P[n - 2]));
        return;
    case 4:
        if (angleFixed) {
            point = P[n - 1];
            return;
        }
        // The negative distance runs away from P[n - 2], which continues the last segment past its
        // end by half a width.
        point = Along(P[n - 1], P[n - 2], -d);
        angle = RadToDeg(SegmentAngle(P[n - 2], P[n - 1]));
        return;
    default: return;
    }
}

namespace plotix_ui {

IMPLEMENT_SERIAL(CDrawPlineLabel, CDrawLabel, 0)

CDrawPlineLabel::CDrawPlineLabel() { SetPlacementDefaults(); }

CDrawPlineLabel::CDrawPlineLabel(const DPoint2& logical, const DPoint2& real, CTextAttr attr, int field,
                                 const CString& text, double angle, BYTE layer)
    : CDrawLabel(Unmeasured{}, logical, real, std::move(attr), field, text, angle, layer)
{
    // The base is built unmeasured; the bounds are taken once, after the placement defaults and
    // the centred alignment are in place.
    SetPlacementDefaults();
    m_pTextAttr->m_align = CTextAttr::ALIGN_CENTER | CTextAttr::ALIGN_VCENTER;
    RecalcBounds();
}

CDrawPlineLabel::CDrawPlineLabel(Unmeasured, const CTextAttr& attr, BYTE layer)
    : CDrawLabel(Unmeasured{}, DPoint2(0, 0), DPoint2(0, 0), attr, 0, CString(), 0.0, layer)
{
    SetPlacementDefaults();
}

CDrawPlineLabel* CDrawPlineLabel::ForLineEnd(const CTextAttr& attr, BYTE layer, bool atStart, double angle,
                                             const DPoint2& offset)
{
    auto* label = new CDrawPlineLabel(Unmeasured{}, attr, layer);
    // Centred as a new label is, then aligned to its side of the line (the
    // text alignment's horizontal byte).
    const LONG centred = CTextAttr::ALIGN_CENTER | CTextAttr::ALIGN_VCENTER;
    // Clearing 0xFF00 replaces just the horizontal byte and keeps the vertical centring.
    label->m_pTextAttr->m_align = (centred & ~0xFF00) | (atStart ? 0x300 : 0x100);
    label->m_nLinePosition = atStart ? BeforeStart : AtTheEnd;
    label->m_nFromExtents = 0;
    label->m_dAngle = angle;
    // The fixed angle together with an end position makes PlaceOnPolyline use the end vertex
    // directly, without half sizes.
    label->m_bAngleFixed = true;
    label->m_ptOffset = offset;
    return label;
}

void CDrawPlineLabel::SetPlacementDefaults()
{
    m_nFromExtents = 0;
    m_nOffsetSide = SideOn;
    m_nLinePosition = Middle;
    m_nExtentsPosition = ExtCenter;
    m_ptSide = DPoint2(0, 0);
}

void CDrawPlineLabel::SetAnchor(const DPoint2& p)
{
    // The side vector is one text height long and at right angles to the text. At angle 0 it is
    // (0, h), so SideAbove subtracts h from y, which grows downward; at 90 it is (h, 0) and
    // SideAbove moves left. An unknown side stores the anchor and the vector but does not move the
    // label.
    m_ptLineAnchor = p;
    const double h = std::fabs(GetTextRect().Height());
    const double a = (90.0 - m_dAngle) * shr::DEG_TO_RAD;
    m_ptSide = DPoint2(std::cos(a) * h, std::sin(a) * h);
    switch (m_nOffsetSide) {
    case SideAbove: SetPosition(p - m_ptSide); break;
    case SideOn: SetPosition(p); break;
    case SideBelow: SetPosition(p + m_ptSide); break;
    default: break;
    }
}

void CDrawPlineLabel::SetLinePoint(const DPoint2& p)
{
    // No side offset is applied here, and m_ptSide keeps its earlier value.
    SetPosition(p);
    m_ptLineAnchor = p;
}

void CDrawPlineLabel::CopyPlacement(const CDrawPlineLabel& other)
{
    m_ptLineAnchor = other.m_ptLineAnchor;
    m_ptSide = other.m_ptSide;
    m_nFromExtents = other.m_nFromExtents;
    m_nOffsetSide = other.m_nOffsetSide;
    m_nLinePosition = other.m_nLinePosition;
    m_nExtentsPosition = other.m_nExtentsPosition;
}

void CDrawPlineLabel::SetLinePosition(int position)
{
    m_nLinePosition = position;
    // Replays the stored anchor only; the label moves along the line when PlaceOnPolyline next
    // runs.
    SetAnchor(m_ptLineAnchor);
}

void CDrawPlineLabel::SetOffsetSide(int side)
{
    m_nOffsetSide = side;
    // Starts from the line anchor and not from the label's position, so going from above to below
    // gives p plus one height, without adding up earlier offsets.
    SetAnchor(m_ptLineAnchor);
}

void CDrawPlineLabel::PlaceFromExtents(int position)
{
    // Only records the choice; the position follows with the next PlaceOnPolyline.
    m_nFromExtents = 1;
    m_nExtentsPosition = position;
}

void CDrawPlineLabel::SetExtentsPosition(int position, double low, double high, double centre)
{
    m_nExtentsPosition = position;
    switch (position) {
    case ExtCenter: SetPosition(DPoint2(centre, centre)); break;
    case ExtLeft: SetPosition(DPoint2(low, centre)); break;
    case ExtRight: SetPosition(DPoint2(high, centre)); break;
    case ExtTop: SetPosition(DPoint2(centre, low)); break;
    case ExtBottom: SetPosition(DPoint2(centre, high)); break;
    default: break;
    }
}

void CDrawPlineLabel::PlaceOnPolyline(const CDrawPolyline& line)
{
    const double savedAngle = m_dAngle;
    const bool savedFixed = m_bAngleFixed;
    // The box is measured with the angle at zero and not fixed, so that no rotation can enter the
    // half sizes. The saved values are put back or replaced below.
    m_bAngleFixed = false;
    m_dAngle = 0.0;
    // A label with a fixed angle sits on an end vertex itself: only the
    // other placements ask for the box's half sizes.
    const bool onEndVertex =
        m_nFromExtents == 0 && savedFixed && (m_nLinePosition == BeforeStart || m_nLinePosition == AtTheEnd);
    double w2 = 0.0, h2 = 0.0;
    if (!onEndVertex) {
        const DRect r = GetTextRect();
        w2 = std::fabs(r.Width()) / 2;
        h2 = std::fabs(r.Height()) / 2;
    }
    DPoint2 q = m_ptAnchor;
    double angle = savedAngle;
    line.GetLabelPlacement(m_nFromExtents, m_nLinePosition, m_nExtentsPosition, w2, h2, q, angle, savedFixed);
    m_ptAnchor = q;
    // The final angle must be set before SetAnchor, which derives the side vector from m_dAngle.
    if (savedFixed) {
        m_dAngle = savedAngle;
        m_bAngleFixed = true;
    } else {
        m_dAngle = angle;
    }
    // Setting the anchor on a side takes the bounds where the label lands;
    // its real point has no part in them.
    const bool boundsTaken =
        m_nFromExtents == 0 && m_nOffsetSide >= SideAbove && m_nOffsetSide <= SideBelow;
    if (m_nFromExtents == 0) SetAnchor(q);
    // Without a document the real point stays equal to the logical one.
    m_ptReal = m_ptAnchor;
    if (IObjectDocument* doc = GetDoc(true)) doc->LogicalToMap(&m_ptReal, 1);
    if (!boundsTaken) RecalcBounds();
}

void CDrawPlineLabel::PlaceAtOwner(CDrawObject& owner)
{
    if (const auto* line = DYNAMIC_DOWNCAST(CDrawPolyline, &owner)) PlaceOnPolyline(*line);
}

void CDrawPlineLabel::Serialize(CArchive& ar)
{
    CDrawLabel::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_ptLineAnchor.x << m_ptLineAnchor.y << m_ptSide.x << m_ptSide.y << m_nFromExtents << m_nOffsetSide
           << m_nLinePosition << m_nExtentsPosition;
        return;
    }
    ar >> m_ptLineAnchor.x >> m_ptLineAnchor.y >> m_ptSide.x >> m_ptSide.y >> m_nFromExtents >> m_nOffsetSide >>
        m_nLinePosition >> m_nExtentsPosition;
    // The old values are read first, to keep the archive in step, and then the points are reset.
    // The side and the position settings from the file are kept for the new placement.
    if (IObjectDocument* doc = GetDoc(true); doc && doc->GetLoadedFileVersion() <= 276) {
        m_ptAnchor = m_ptReal = m_ptLineAnchor = DPoint2(0, 0);
        // Reset labels must be placed again, whatever the file's version.
        doc->QueueLabelRecalc();
        RecalcBounds();
    }
}

CDrawObject* CDrawPlineLabel::Clone() const
{
    auto* copy = new CDrawPlineLabel;
    // CopyPlacement carries the fields this class adds; a new placement field has to be added
    // there and in Serialize too.
    copy->CopyLabel(*this);
    copy->CopyPlacement(*this);
    return copy;
}

}  // namespace plotix_ui
