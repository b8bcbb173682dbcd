// The label of a polygon: placed at the polygon's anchor for its alignment.
#pragma once

#include "DrawMarkLabel.h"

class CDrawPgonLabel : public CObjectAnchoredLabel {
    DECLARE_SERIAL(CDrawPgonLabel)
public:
    CDrawPgonLabel() = default;
    CDrawPgonLabel(const DPoint2& logical, const DPoint2& real, CTextAttr attr, int field, const CString& text,
                   BYTE layer, double angle)
        : CObjectAnchoredLabel(logical, real, std::move(attr), field, text, layer, angle) {}

    CDrawObject* Clone() const override;
    void PlaceAtOwner(CDrawObject& owner) override;
};
