/*
 * Keeps a label at a base point or at an anchor offered by its object, moved by an offset whose dy
 * counts upward. OffsetFrom does the shift for all placing, subtracting dy because logical y grows
 * downward: base (1000, 1000) with offset (50, 200) gives (1050, 800).
 */
#include "DrawMarkLabel.h"

#include "DrawMarker.h"
#include "TextAttr.h"

#include <cmath>

IMPLEMENT_DYNAMIC(CObjectAnchoredLabel, CDrawLabel)
IMPLEMENT_SERIAL(CDrawMarkLabel, CObjectAnchoredLabel, 0)

CObjectAnchoredLabel::CObjectAnchoredLabel(const DPoint2& logical, const DPoint2& real, CTextAttr attr, int field,
                                           const CString& text, BYTE layer, double angle)
    : CDrawLabel(logical, real, std::move(attr), field, text, angle, layer), m_ptBase(logical)
{
}

void CObjectAnchoredLabel::PlaceAtObject(CDrawObject& obj)
{
    if (!m_pTextAttr) return;
    m_ptAnchor = OffsetFrom(obj.GetAnchor(m_pTextAttr->m_align));
    // The real point starts from the anchor cut to whole logical units and is then converted to
    // map coordinates; without a document it keeps the logical values.
    m_ptReal = DPoint2(std::trunc(m_ptAnchor.x), std::trunc(m_ptAnchor.y));
    if (IObjectDocument* doc = GetDoc(true)) doc->LogicalToMap(&m_ptReal, 1);
    RecalcBounds();
}

void CObjectAnchoredLabel::SetBasePoint(const DPoint2& p)
{
    // The offset's dy counts upward here as everywhere else.
    m_ptBase = p;
    m_ptAnchor = OffsetFrom(p);
}

void CObjectAnchoredLabel::SetOffset(double dx, double dy)
{
    m_ptLabelOffset = DPoint2(dx, dy);
    m_ptAnchor = OffsetFrom(m_ptBase);
}

void CObjectAnchoredLabel::Serialize(CArchive& ar)
{
    CDrawLabel::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_ptBase.x << m_ptBase.y << m_ptLabelOffset.x << m_ptLabelOffset.y;
    } else {
        ar >> m_ptBase.x >> m_ptBase.y >> m_ptLabelOffset.x >> m_ptLabelOffset.y;
        RecalcBounds();
    }
}

void CObjectAnchoredLabel::RescaleStyleSizes(int logPerInch)
{
    if (logPerInch > 0) {
        // Brings the offset to 1,000,000 units per inch: at 1000 per inch the factor is 1000, so
        // 50 becomes 50,000. Zero or less leaves it unchanged.
        const double f = 1000000.0 / logPerInch;
        m_ptLabelOffset = DPoint2(m_ptLabelOffset.x * f, m_ptLabelOffset.y * f);
    }
    CDrawLabel::RescaleStyleSizes(logPerInch);
}

void CObjectAnchoredLabel::CopyAnchored(const CObjectAnchoredLabel& from)
{
    CopyLabel(from);
    m_ptBase = from.m_ptBase;
    m_ptLabelOffset = from.m_ptLabelOffset;
}

CDrawObject* CDrawMarkLabel::Clone() const
{
    auto* copy = new CDrawMarkLabel;
    copy->CopyAnchored(*this);
    return copy;
}

void CDrawMarkLabel::PlaceAtOwner(CDrawObject& owner)
{
    // Owners of another type are ignored.
    if (owner.Type() == VTOBJ_MARKER) PlaceAtObject(owner);
}
