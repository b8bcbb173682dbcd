// The multi-line text object: a block of formatted characters (each with
// its own face, size, style, colour and opacity) placed by the block's
// alignment at an anchor. Sizes inside the text are points; the object
// scales them to logical units and draws them through its matrix.
#pragma once

#include "DrawObject.h"
#include "MtxArrayLegacy.h"

// Logical units per point: 1,000,000 per inch, 72 points per inch.
inline constexpr double kMTextLogicalPerPoint = 1000000.0 / 72.0;

class CDrawMText : public CDrawObject {
    DECLARE_SERIAL(CDrawMText)
public:
    CDrawMText();
    // The text is copied when given.
    CDrawMText(const DPoint2& logical, const DPoint2& real, const plotix::MtxArrayLegacy* text);
    ~CDrawMText() override;

    void Serialize(CArchive& ar) override;
    CDrawObject* Clone() const override;
    void FillPropertySections(IPropertyInspector& inspector, CDisplayList& list) override;
    int LogicalToReal(IObjectCalibration& calib) override;
    void Project(const PositionLib::CoordinateSystemTransformer& transformer) override;
    void RecalcBounds() override;
    void EditContent(int flag) override;
    void Draw(GraphicsPX& g) override;
    void DrawForExport(GraphicsPX& g, IExportContext& ctx) override;
    void Transform(const DMat2& m) override;
    void SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo) override;
    DPoint2* GetLogicalPoints() override { return &m_ptAnchor; }
    const DPoint2* GetLogicalPoints() const override { return &m_ptAnchor; }
    DPoint2* GetRealPoints() override { return &m_ptRealAnchor; }
    const DPoint2* GetRealPoints() const override { return &m_ptRealAnchor; }
    int GetPointCount() const override { return 1; }
    void GetCornerPoints(DPoint2& minX, DPoint2& maxX, DPoint2& minY, DPoint2& maxY) const override;

    // The formatted text (the undo record and the property pane).
    const plotix::MtxArrayLegacy& GetTextArray() const { return m_Text; }
    void SetTextArray(const plotix::MtxArrayLegacy& text) { m_Text = text; }
    void SetAnchorPoint(const DPoint2& p) { m_ptAnchor = p; }
    const DPoint2& GetAnchorPoint() const { return m_ptAnchor; }
    // The laid-out block in logical units before the matrix.
    const DRect& GetTextRect() const { return m_rcText; }
    bool HasLegacyFlip() const { return m_bLegacyFlip != 0; }

    // The whole text's properties, read from the first character (a
    // default character for an empty text) and set on every character.
    COLORREF GetTextColor() const;
    DWORD GetTextStyle() const;
    double GetTextSize() const;
    CString GetTextFace() const;
    double GetTextOpacity() const;
    // Opaque colour; no new layout.
    void SetTextColor(COLORREF color);
    // The style bits of `mask` (tlx::CMTXElement's) become those of `style`.
    void SetTextStyle(DWORD style, DWORD mask = ~DWORD(0));
    void SetTextSize(double points);
    void SetTextFace(const CString& face);
    // Opacity 0 to 1 (held to that range); no new layout.
    void SetTextOpacity(double opacity);

    // Lays the text out again and recalculates the bounds.
    void Relayout();
    // With a step: the object's state and a copy of its text.
    void RecordTextEditUndo(IUndoStep* undo);

private:
    void SetDefaults();
    tlx::CMTXElement First() const;

    plotix::MtxArrayLegacy m_Text;
    DPoint2 m_ptAnchor;
    DPoint2 m_ptRealAnchor;
    DRect m_rcText;
    DWORD m_bLegacyFlip = 0;
};

// A new multi-line text on the document's current layer, placed among the
// objects of that layer, recorded as a creation step and repainted.
CDrawMText* CreateMTextObject(const DPoint2& logical, const DPoint2& real, const plotix::MtxArrayLegacy& text);
