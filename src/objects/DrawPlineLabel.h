// The label of a polyline: placed along the line (before its start, at its
// beginning, middle or end, or past its end), turned to the line there and
// set above, on or below it; or placed around the line's extents.
#pragma once

#include "DrawLabel.h"

class CDrawPolyline;

namespace plotix_ui {

class CDrawPlineLabel : public CDrawLabel {
    DECLARE_SERIAL(CDrawPlineLabel)
public:
    enum OffsetSide { SideAbove = 0, SideOn = 1, SideBelow = 2 };
    enum LinePosition { BeforeStart = 0, Beginning = 1, Middle = 2, End = 3, AtTheEnd = 4 };
    enum ExtentsPosition { ExtCenter = 0, ExtLeft = 1, ExtRight = 2, ExtTop = 3, ExtBottom = 4 };

    CDrawPlineLabel();
    CDrawPlineLabel(const DPoint2& logical, const DPoint2& real, CTextAttr attr, int field, const CString& text,
                    double angle, BYTE layer);
    // A label for an end vertex of a line, without text, neither placed nor
    // measured: before the start (`atStart`, its text aligned right) or past
    // the end (aligned left), on the line, kept at the angle, its text
    // offset by `offset`. Placing it (PlaceOnPolyline) and then giving it
    // its text measure it once, where it lands: the state is the one that
    // setting each of these on a new label and then placing it would leave.
    static CDrawPlineLabel* ForLineEnd(const CTextAttr& attr, BYTE layer, bool atStart, double angle,
                                       const DPoint2& offset);

    // The line anchor becomes p; the label sits there, or a text height
    // above or below it across the line.
    void SetAnchor(const DPoint2& p);
    void SetLinePoint(const DPoint2& p);
    void CopyPlacement(const CDrawPlineLabel& other);
    int GetAtVertex() const { return m_nFromExtents; }
    void SetAtVertex(int fromExtents) { m_nFromExtents = fromExtents; }
    int GetLinePosition() const { return m_nLinePosition; }
    void SetLinePosition(int position);
    int GetOffsetSide() const { return m_nOffsetSide; }
    void SetOffsetSide(int side);
    int GetVertexIndex() const { return m_nExtentsPosition; }
    void PlaceFromExtents(int position);
    // Stores the position and moves the label to its sample point (the
    // layout dialog's preview).
    void SetExtentsPosition(int position, double low, double high, double centre);
    void PlaceOnPolyline(const CDrawPolyline& line);
    const DPoint2& GetLineAnchor() const { return m_ptLineAnchor; }
    const DPoint2& GetSideVector() const { return m_ptSide; }

    void Serialize(CArchive& ar) override;
    CDrawObject* Clone() const override;
    void PlaceAtOwner(CDrawObject& owner) override;

private:
    CDrawPlineLabel(Unmeasured, const CTextAttr& attr, BYTE layer);
    void SetPlacementDefaults();

    DPoint2 m_ptLineAnchor;
    DPoint2 m_ptSide;
    int m_nFromExtents = 0;
    int m_nOffsetSide = SideOn;
    int m_nLinePosition = Middle;
    int m_nExtentsPosition = ExtCenter;
};

}  // namespace plotix_ui
