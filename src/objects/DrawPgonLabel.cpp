/*
 * Gives polygons a label class that copies itself and takes its place only from polygon owners.
 */
#include "DrawPgonLabel.h"

IMPLEMENT_SERIAL(CDrawPgonLabel, CObjectAnchoredLabel, 0)

CDrawObject* CDrawPgonLabel::Clone() const
{
    auto* copy = new CDrawPgonLabel;
    copy->CopyAnchored(*this);
    return copy;
}

void CDrawPgonLabel::PlaceAtOwner(CDrawObject& owner)
{
    if (owner.Type() == VTOBJ_POLYGON) PlaceAtObject(owner);
}
