/*
 * Keeps a block of formatted characters at an anchor, measures it, draws it and passes it to
 * exports. Relayout measures the characters in points; RecalcBounds then scales that box to
 * logical units, places it by the alignment and maps it through the matrix to the object's bounds.
 * Changes of style, size or face therefore end in Relayout, a newly set anchor needs RecalcBounds,
 * and colour or opacity need neither. The whole-text getters read the first character, while the
 * setters write to all of them.
 */
#include "DrawMText.h"

#include "DrawMarker.h"
#include "DrawSupport.h"
#include "GraphicsPX.h"

#include <mfcwnd/CWnd.h>
#include <positionlib/CoordinateSystem.h>
#include <shrgui/GRectAlign.h>

#include <vtexchange/TrObjects.h>

#include <algorithm>
#include <cmath>

IMPLEMENT_SERIAL(CDrawMText, CDrawObject, 0)

namespace {

constexpr UINT kHelpId = 69338;
constexpr int kLastVersionWithOldMatrix = 276;

}  // namespace

CDrawMText::CDrawMText() { SetDefaults(); }

CDrawMText::CDrawMText(const DPoint2& logical, const DPoint2& real, const plotix::MtxArrayLegacy* text)
    : m_ptAnchor(logical), m_ptRealAnchor(real)
{
    // The text must be in place before RecalcBounds, which reads its box and alignment. A null
    // pointer leaves the block empty.
    if (text) m_Text = *text;
    SetDefaults();
    RecalcBounds();
}

CDrawMText::~CDrawMText() = default;

void CDrawMText::SetDefaults()
{
    m_nType = VTOBJ_MTTEXT;
    m_wAttrFlags = ATTR_MTTEXT;
    m_nHelpId = kHelpId;
}

void CDrawMText::Serialize(CArchive& ar)
{
    CDrawObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_ptAnchor.x << m_ptAnchor.y << m_rcText << m_bLegacyFlip << m_ptRealAnchor.x << m_ptRealAnchor.y;
        m_Text.Serialize(ar);
        return;
    }
    // The fields are read in the order they were written, with the text last. The bounds wait
    // until both anchor and text are there, and RecalcBounds then replaces the m_rcText read here.
    ar >> m_ptAnchor.x >> m_ptAnchor.y >> m_rcText >> m_bLegacyFlip >> m_ptRealAnchor.x >> m_ptRealAnchor.y;
    // Older files kept a matrix that the document repairs once it is read.
    if (IObjectDocument* doc = GetDoc(true); doc && doc->GetLoadedFileVersion() <= kLastVersionWithOldMatrix)
        doc->QueueMTextMatrixFix();
    m_Text.Serialize(ar);
    RecalcBounds();
}

CDrawObject* CDrawMText::Clone() const
{
    auto* copy = new CDrawMText;
    // The base assignment covers the common state, and the fields of this class follow one by one,
    // so a new member has to be added here too.
    copy->CDrawObject::operator=(*this);
    copy->m_Text = m_Text;
    copy->m_ptAnchor = m_ptAnchor;
    copy->m_ptRealAnchor = m_ptRealAnchor;
    copy->m_rcText = m_rcText;
    copy->m_bLegacyFlip = m_bLegacyFlip;
    return copy;
}

void CDrawMText::FillPropertySections(IPropertyInspector& inspector, CDisplayList& list)
{
    inspector.AddSection(PropertySection::TextItem, list, u"Text Item Properties");
    inspector.AddSection(PropertySection::MultiLineText, list, nullptr);
}

int CDrawMText::LogicalToReal(IObjectCalibration& calib)
{
    return OnePointToReal(calib, m_ptAnchor, m_ptRealAnchor, m_wStatus);
}

void CDrawMText::Project(const PositionLib::CoordinateSystemTransformer& transformer)
{
    m_Labels.ProjectAll(transformer, false);
    ProjectOnePoint(transformer, m_ptRealAnchor, m_ptAnchor, m_wStatus);
    // Relayout ends in RecalcBounds, so the bounds follow the projected anchor.
    Relayout();
}

void CDrawMText::RecalcBounds()
{
    // Takes the box the text already holds; the measuring itself happens in Relayout. The box is
    // in points, so a width of 144 becomes 2,000,000 logical units.
    const shr::Box2d block = m_Text.GetBounds();
    const double k = kMTextLogicalPerPoint;
    const shr::Box2d scaled(block.x0 * k, block.y0 * k, block.x1 * k, block.y1 * k);
    const shr::Box2d placed = shrgui::AdjustGRectForAlignment(scaled, PointToVec(m_ptAnchor), m_Text.GetAlignment(),
                                                              m_bLegacyFlip != 0);
    m_rcText = DRect(placed.x0, placed.y0, placed.x1, placed.y1);
    m_rcText.Normalize();

    // All four corners are mapped, because under a turned matrix two opposite corners would not
    // span the box.
    DPoint2 corners[4];
    m_rcText.GetCorners(corners);
    POINT mapped[4];
    m_Matrix.Transform(corners, mapped, 4);
    CRect r = GetPointsBounds(mapped, 4);
    // An empty text or a flat box would give an empty rectangle. One unit is added on each side,
    // so 500 by 0 becomes 502 by 2.
    if (r.IsRectEmpty()) r.InflateRect(1, 1);
    m_rcBounds = r;
}

void CDrawMText::EditContent(int)
{
    IObjectDocument* doc = GetDoc();
    if (IUndoStep* undo = doc->AddUndo(UNDO_PROPERTIES, &doc->GetDisplayList())) RecordTextEditUndo(undo);
    const CRect before = GetBounds();
    // The edit works on a copy, so a cancelled one leaves the object's text as it was.
    plotix::MtxArrayLegacy edited(m_Text);
    if (!edited.Edit(u"Symbol", 3, true)) return;
    m_Text = edited;
    RecalcBounds();
    // The repaint covers the old and the new bounds, otherwise remains of a larger former text
    // would stay on screen.
    CRect both;
    both.UnionRect(before, GetBounds());
    doc->UpdateAllViews(&both);
    if (IPropertyPane* pane = objsvc::GetPropertyPane()) pane->ShowSelection();
}

void CDrawMText::Draw(GraphicsPX& g)
{
    if (!IsVisible()) return;
    // Older records kept a matrix that turns the text upside down.
    if (m_bLegacyFlip && m_Matrix.m11 < 0 && m_Matrix.dy > 0) {
        // Clearing the flag makes this a one-time correction. RecalcBounds has to follow both
        // changes, since it reads the flag for the placing and the matrix for the mapping.
        m_bLegacyFlip = 0;
        m_Matrix.PostScale(1, -1);
        RecalcBounds();
    }
    DMat2 m = m_Matrix;
    // The point scale applies before the object matrix, so the text draws in points and its anchor
    // is passed in points as well. An anchor x of 500,000 is passed as 36, which the scale brings
    // back to 500,000.
    m.PreScale(kMTextLogicalPerPoint, kMTextLogicalPerPoint);
    ScopedTransform transform(g, m.Mat3d(), 1);
    m_Text.Draw(g, m_ptAnchor.x * 72.0 / 1000000.0, m_ptAnchor.y * 72.0 / 1000000.0, 1);
}

void CDrawMText::DrawForExport(GraphicsPX& g, IExportContext& ctx)
{
    if (!g.IsVectorExport()) {
        Draw(g);
        return;
    }
    // A drawing's export takes the block whole, in the font of its first
    // character, at its anchor with its alignment.
    if (!IsVisible() || m_Text.GetSize() == 0) return;
    WriteExportAttributes(g, ctx);
    const tlx::CMTXElement& first = m_Text[0];
    // No point scale here, unlike in Draw: the anchor goes out in logical units and the size is
    // multiplied directly, so 12 points become about 166,667.
    ScopedTransform transform(g, m_Matrix.Mat3d(), 1);
    std::uint32_t style = 0;
    if (first.m_style & tlx::CMTXElement::STYLE_BOLD) style |= vtd::FS_Bold;
    if (first.m_style & tlx::CMTXElement::STYLE_ITALIC) style |= vtd::FS_Italic;
    if (first.m_style & tlx::CMTXElement::STYLE_UNDERLINE) style |= vtd::FS_Underline;
    if (first.m_style & tlx::CMTXElement::STYLE_STRIKEOUT) style |= vtd::FS_Strikeout;
    // Alignment: 0 left, 1 centre, 2 right; then baseline, top, centre, bottom.
    static const int vertical[4] = {vtio::TrText::V_BASELINE, vtio::TrText::V_TOP, vtio::TrText::V_CENTER,
                                    vtio::TrText::V_BOTTOM};
    // The low two bits hold the horizontal alignment and the next two the vertical one. A value of
    // 9 gives 1 (centre) and index 2 (V_CENTER). The minimum keeps a horizontal value of 3 from
    // passing H_RIGHT.
    const int alignment = m_Text.GetAlignment();
    const int h = std::min(alignment & 3, static_cast<int>(vtio::TrText::H_RIGHT));
    g.PassText(shr::GString(m_Text.GetText()), m_ptAnchor, shr::GString(first.m_face), first.m_size * kMTextLogicalPerPoint,
               style, first.m_color, h, vertical[(alignment >> 2) & 3]);
}

void CDrawMText::Transform(const DMat2& m)
{
    // The anchor moves first, because the matrix is rebuilt about its new position. Just the turn
    // of m reaches the matrix, so a scaling moves the anchor but leaves the text size alone.
    m_ptAnchor = m.Transform(m_ptAnchor);
    plotix::TurnObjectMatrix(m_Matrix, m, m_ptAnchor);
}

void CDrawMText::SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo)
{
    if (!logical || !real || count < 1) return;
    // The step has to take the old points before they are overwritten below.
    if (undo) undo->AddCoordChange(*this, &m_ptRealAnchor, &m_ptAnchor, 1);
    m_ptAnchor = logical[0];
    m_ptRealAnchor = real[0];
    RecalcBounds();
}

void CDrawMText::GetCornerPoints(DPoint2& minX, DPoint2& maxX, DPoint2& minY, DPoint2& maxY) const
{
    const CRect& b = m_rcBounds;
    DPoint2 corners[2] = {DPoint2(b.left, b.top), DPoint2(b.right, b.bottom)};
    // Without a document the corners stay in logical units.
    if (IObjectDocument* doc = GetDoc(true)) doc->LogicalToWorld(corners, 2);
    minX = DPoint2(corners[0].x, corners[0].y);
    maxX = DPoint2(corners[1].x, corners[0].y);
    minY = DPoint2(corners[0].x, corners[0].y);
    maxY = DPoint2(corners[1].x, corners[1].y);
}

// ---- whole-text properties

tlx::CMTXElement CDrawMText::First() const { return m_Text.IsEmpty() ? tlx::CMTXElement() : m_Text[0]; }

COLORREF CDrawMText::GetTextColor() const { return First().m_color.GetCOLORREF(); }

DWORD CDrawMText::GetTextStyle() const { return First().m_style; }

double CDrawMText::GetTextSize() const { return First().m_size; }

CString CDrawMText::GetTextFace() const { return First().m_face; }

double CDrawMText::GetTextOpacity() const { return First().m_color.a / 255.0; }

void CDrawMText::SetTextColor(COLORREF color)
{
    // This also sets alpha to 255, so an opacity that should last must be set after the colour.
    for (INT_PTR i = 0; i < m_Text.GetSize(); ++i) m_Text[i].m_color = shr::Color4b(color, 255);
}

void CDrawMText::SetTextStyle(DWORD style, DWORD mask)
{
    // Bits outside the mask keep their value in each character. With style bits 6, mask 3 and
    // style 1 the result is 4 | 1 = 5.
    for (INT_PTR i = 0; i < m_Text.GetSize(); ++i) m_Text[i].m_style = (m_Text[i].m_style & ~mask) | (style & mask);
    Relayout();
}

void CDrawMText::SetTextSize(double points)
{
    for (INT_PTR i = 0; i < m_Text.GetSize(); ++i) m_Text[i].m_size = points;
    Relayout();
}

void CDrawMText::SetTextFace(const CString& face)
{
    m_Text.SetFace(face, 1, 0);
    Relayout();
}

void CDrawMText::SetTextOpacity(double opacity)
{
    // A value outside 0 to 1 (or none) would not fit the alpha byte.
    const double clamped = std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0);
    // NaN is caught above because clamp would let it through. Rounding turns 0.5 into 128, which
    // GetTextOpacity reads back as about 0.502.
    const BYTE alpha = static_cast<BYTE>(std::lround(clamped * 255.0));
    for (INT_PTR i = 0; i < m_Text.GetSize(); ++i) m_Text[i].m_color.a = alpha;
}

void CDrawMText::Relayout()
{
    // Measures on the main window, or with a null window handle when there is none yet.
    CWnd* main = AfxGetMainWnd();
    GraphicsPX g(main ? main->GetSafeHwnd() : HWND(nullptr));
    {
        ScopedTransform transform(g, m_Matrix.Mat3d(), 1);
        m_Text.CalcBounds(g, -1, -1);
        m_Text.CalcPositions(g, 0, 0, 1);
    }
    RecalcBounds();
}

void CDrawMText::RecordTextEditUndo(IUndoStep* undo)
{
    if (!undo) return;
    // Call this before changing the text, since both records are taken from the object as it
    // stands.
    RecordObjectStateUndo(*this, undo);
    undo->AddMTextEdit(*this);
}

CDrawMText* CreateMTextObject(const DPoint2& logical, const DPoint2& real, const plotix::MtxArrayLegacy& text)
{
    IObjectDocument* doc = GetDoc();
    auto* obj = new CDrawMText(logical, real, &text);
    // The layer must be set before the object is added, because its place in the list goes by its
    // layer.
    obj->SetLayer(static_cast<BYTE>(doc->GetCurrentLayerId()));
    CDisplayList& list = doc->GetDisplayList();
    list.AddObjectToLayer(obj);
    doc->AddUndo(UNDO_CREATION, &list, obj);
    obj->RecalcBounds();
    if (IObjectView* view = GetView(true)) {
        const CRect bounds = obj->GetBounds();
        view->InvalidateLogicalRect(bounds, true, bounds.Width() / 10);
        view->SetModifiedAndUpdate(&bounds);
        view->UpdateWindow();
    }
    return obj;
}
