// Labels that follow the anchor their object offers for the label's text
// alignment, shifted by a user offset: symbol labels and polygon labels.
#pragma once

#include "DrawLabel.h"

// The common part of symbol and polygon labels.
class CObjectAnchoredLabel : public CDrawLabel {
    DECLARE_DYNAMIC(CObjectAnchoredLabel)
public:
    // Re-places the label at the object's anchor for the text alignment,
    // moved by the label offset (dx right, dy up).
    void PlaceAtObject(CDrawObject& obj);
    void SetBasePoint(const DPoint2& p);
    void SetOffset(double dx, double dy);
    DPoint2 GetOffset() const { return m_ptLabelOffset; }
    const DPoint2& GetBasePoint() const { return m_ptBase; }
    void SetAlignment(int code) { SetTextAlignment(code); }

    void Serialize(CArchive& ar) override;
    void RescaleStyleSizes(int logPerInch) override;

protected:
    CObjectAnchoredLabel() = default;
    CObjectAnchoredLabel(const DPoint2& logical, const DPoint2& real, CTextAttr attr, int field, const CString& text,
                         BYTE layer, double angle);
    void CopyAnchored(const CObjectAnchoredLabel& from);
    // The anchor of the base point moved by the label offset.
    DPoint2 OffsetFrom(const DPoint2& p) const { return DPoint2(p.x + m_ptLabelOffset.x, p.y - m_ptLabelOffset.y); }

    DPoint2 m_ptBase;
    DPoint2 m_ptLabelOffset;
};

class CDrawMarkLabel : public CObjectAnchoredLabel {
    DECLARE_SERIAL(CDrawMarkLabel)
public:
    CDrawMarkLabel() = default;
    CDrawMarkLabel(const DPoint2& logical, const DPoint2& real, CTextAttr attr, int field, const CString& text,
                   BYTE layer, double angle)
        : CObjectAnchoredLabel(logical, real, std::move(attr), field, text, layer, angle) {}

    CDrawObject* Clone() const override;
    void PlaceAtOwner(CDrawObject& owner) override;
};
