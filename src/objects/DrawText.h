// The single-line text of older projects: one line of math text at an
// anchor, with an angle and a horizontal stretch. Projects and imports turn
// it into a multi-line text once read (CDisplayList::ConvertTextToMText);
// the calibration and the view still build it to show point numbers.
#pragma once

#include "DrawObject.h"

class CDrawText : public CDrawObject {
    DECLARE_SERIAL(CDrawText)
public:
    CDrawText();
    // The text must not be empty (an internal error otherwise). The object
    // matrix stays the identity.
    CDrawText(const DPoint2& logical, const DPoint2& real, CTextAttr attr, double angle, BYTE layer, CString inText,
              double xScale);
    ~CDrawText() override;

    void Serialize(CArchive& ar) override;
    CDrawObject* Clone() const override;
    void FillPropertySections(IPropertyInspector& inspector, CDisplayList& list) override;
    int LogicalToReal(IObjectCalibration& calib) override;
    // A legacy text never lives in a list that is projected: always an internal error.
    void Project(const PositionLib::CoordinateSystemTransformer& transformer) override;
    void RecalcBounds() override;
    void Draw(GraphicsPX& g) override;
    void DrawVertexHandles(GraphicsPX& g) override;
    void DrawForExport(GraphicsPX& g, IExportContext& ctx) override;
    void Transform(const DMat2& m) override;
    void ScaleForImport(double factor) override;
    void SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo) override;
    DPoint2* GetLogicalPoints() override { return &m_logPoint; }
    const DPoint2* GetLogicalPoints() const override { return &m_logPoint; }
    DPoint2* GetRealPoints() override { return &m_realPoint; }
    const DPoint2* GetRealPoints() const override { return &m_realPoint; }
    int GetPointCount() const override { return 1; }

    // The box of the text set at the origin on its baseline, in logical
    // units with the attribute's size taken as stored; (0, 0, 0, 0) for no
    // text or no size. Kept in the object and returned.
    DRect MeasureText();

    const CString& GetText() const { return m_text; }
    // The text as written: without the backslash that the multi-line text
    // format puts before a backslash, "{" and "}".
    CString GetPlainText() const;
    // A new text string; the box is measured again.
    void SetText(const CString& text);
    double GetAngle() const { return m_textAngle; }
    double GetXScale() const { return m_xScale; }
    const DRect& GetTextBox() const { return m_textBox; }
    void SetFlipY(bool flip) { m_flipY = flip ? 1 : 0; }

private:
    // The text rectangle at the anchor before the matrix; `baselineBoth`
    // shifts baseline text by the whole box (the handles' placement).
    DRect TextRect(bool baselineBoth) const;
    // The matrix that stretches and turns the text about its anchor.
    void RebuildMatrix();

    CString m_text;
    DPoint2 m_logPoint;
    DPoint2 m_realPoint;
    DRect m_textBox{0, 0, 0, 0};
    int m_flipY = 0;
    double m_textAngle = 0.0;
    double m_xScale = 1.0;
};
