// The text object that shows one data attribute of another object next to
// it. Labels live in the label list of the object they belong to, which
// re-places them after it changes. The base keeps the text, its anchor,
// angle and offset, measures the text and draws it rotated.
#pragma once

#include "DrawObject.h"
#include "TextAttr.h"

#include <commonlib/Vec2d.h>

#include <optional>

namespace vtd {
class Font;
class TextFormat;
}  // namespace vtd

// Measures label text: the box of the text set in the attribute's font and
// alignment at a point, in logical units. Every label measures through the
// one installed here.
class ILabelTextMeasure {
public:
    virtual ~ILabelTextMeasure() = default;
    virtual shr::Box2d MeasureLabelText(const CString& text, const CTextAttr& attr, const DPoint2& at) = 0;
};

namespace plotix {

// Installs a measure (the caller keeps it); null restores the drawing
// library's math-text bounds.
void SetLabelTextMeasure(ILabelTextMeasure* measure);
ILabelTextMeasure& LabelTextMeasure();
// The font of a text attribute with its height in logical units (points
// scaled to millionths of an inch when the attribute's size is in points).
vtd::Font LabelFont(const CTextAttr& attr);
// A top-left format with the attribute's alignments.
vtd::TextFormat LabelFormat(const CTextAttr& attr);

}  // namespace plotix

// The object as an attached label; null for any other. The label classes'
// own class check comes first: it costs far less than a cast across the
// classes, and every object's labels are asked after each change of the
// limits.
IAttachedLabel* AsAttachedLabel(CDrawObject* obj);

class CDrawLabel : public CDrawObject, public IAttachedLabel {
    DECLARE_SERIAL(CDrawLabel)
public:
    CDrawLabel();
    CDrawLabel(const DPoint2& anchor, const DPoint2& real, CTextAttr attr, int field, const CString& text,
               double angle, BYTE layer);
    ~CDrawLabel() override;

    void SetPosition(const DPoint2& p);
    void SetAngle(double degrees);
    void SetAngleFixed(bool fixed) { m_bAngleFixed = fixed; }
    bool IsAngleFixed() const { return m_bAngleFixed; }
    double GetAngle() const { return m_dAngle; }
    // Measures the text at anchor + offset: the unrotated text box in
    // absolute logical units, (0, 0, 0, 0) for no text or no size.
    DRect GetTextRect();
    const CString& GetText() const { return m_strText; }
    const DPoint2& GetPosition() const { return m_ptAnchor; }
    const DPoint2& GetTextOffset() const { return m_ptOffset; }
    void SetTextOffset(const DPoint2& offset) { m_ptOffset = offset; }

    void Serialize(CArchive& ar) override;
    CDrawObject* Clone() const override;
    void Project(const PositionLib::CoordinateSystemTransformer& transformer) override;
    void RecalcBounds() override;
    void Draw(GraphicsPX& g) override;
    void DrawVertexHandles(GraphicsPX& g) override;
    void DrawForExport(GraphicsPX& g, IExportContext& ctx) override;
    void Transform(const DMat2& m) override;
    void ScaleForImport(double factor) override;
    DPoint2* GetLogicalPoints() override { return &m_ptAnchor; }
    const DPoint2* GetLogicalPoints() const override { return &m_ptAnchor; }
    DPoint2* GetRealPoints() override { return &m_ptReal; }
    const DPoint2* GetRealPoints() const override { return &m_ptReal; }
    int GetPointCount() const override { return 1; }

    // IAttachedLabel
    int GetLabelField() const override { return m_nField; }
    // Shows another field's value; the old index goes into the step when given.
    void SetLabelField(int field, IUndoStep* undo);
    void SetLabelText(const CString& text) override;
    void PlaceAtOwner(CDrawObject&) override {}

    // The matrix of the drawn text: the object matrix, then the turn by the
    // angle about anchor + offset. The bounds use the same turn.
    DMat2 GetTextMatrix() const;

protected:
    // The label with nothing measured yet, for a kind of label that sets
    // its own alignment and then takes its bounds.
    struct Unmeasured {};
    CDrawLabel(Unmeasured, const DPoint2& anchor, const DPoint2& real, CTextAttr attr, int field, const CString& text,
               double angle, BYTE layer);

    void CopyLabel(const CDrawLabel& from);

    DPoint2 m_ptAnchor;
    DPoint2 m_ptReal;
    double m_dWidth = -1.0;
    int m_nFlip = 0;
    CString m_strText;
    int m_nField = 0;
    double m_dAngle = 0.0;
    bool m_bAngleFixed = false;
    DPoint2 m_ptOffset;
    DRect m_rcText;

private:
    // What the last text box was measured from: placing and bounding a
    // label asks for the same box many times, so it is measured again only
    // when a measured font field, the point or the measure differ, or the
    // text was set since (which forgets this record).
    struct MeasuredFrom {
        const ILabelTextMeasure* measure = nullptr;
        CString face;
        LONG align = 0;
        WORD style = 0;
        float size = 0.0f;
        double sizeFactor = 0.0;
        shr::Color4b backColor;
        DPoint2 at;
        bool Matches(const ILabelTextMeasure* m, const CTextAttr& a, const DPoint2& p) const;
    };
    std::optional<MeasuredFrom> m_measuredFrom;
};
