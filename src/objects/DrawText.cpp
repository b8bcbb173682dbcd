/*
 * Keeps one text item anchored at a logical point with a matching real point, and measures, draws,
 * exports and stores it. Measuring yields a box around the origin, the alignment shifts that box
 * to the anchor, and the object's matrix maps its corners to the bounds and the selection handles.
 * Rotation and horizontal stretch are kept as plain numbers and turned into a matrix about the
 * anchor, so that matrix has to be rebuilt after the anchor moves.
 */
#include "DrawText.h"

#include "AttrConvert.h"
#include "DrawLabel.h"
#include "DrawSupport.h"
#include "GraphicsPX.h"
#include "TextAttr.h"

#include <commonlib/MathConst.h>
#include <plotix_err/ErrorReporter.h>

#include <vtexchange/TrObjects.h>

#include <algorithm>
#include <cmath>

IMPLEMENT_SERIAL(CDrawText, CDrawObject, 0)

namespace {

// The first file version that stores the horizontal stretch.
constexpr int kFirstVersionWithScale = 266;

}  // namespace

CDrawText::CDrawText()
{
    m_nType = VTOBJ_TEXT;
    m_wAttrFlags = ATTR_TEXT;
    m_pTextAttr = std::make_unique<CTextAttr>();
}

CDrawText::CDrawText(const DPoint2& logical, const DPoint2& real, CTextAttr attr, double angle, BYTE layer,
                     CString inText, double xScale)
    : m_logPoint(logical), m_realPoint(real), m_textAngle(angle), m_xScale(xScale)
{
    Passert(!inText.IsEmpty());
    m_text = std::move(inText);
    m_nType = VTOBJ_TEXT;
    m_wAttrFlags = ATTR_TEXT;
    m_pTextAttr = std::make_unique<CTextAttr>(attr);
    m_nLayer = layer;
    // Comes last, since measuring needs both the text and the attributes; without either the box
    // would be empty.
    RecalcBounds();
}

CDrawText::~CDrawText() = default;

void CDrawText::Serialize(CArchive& ar)
{
    CDrawObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_logPoint.x << m_logPoint.y << m_realPoint.x << m_realPoint.y << m_textBox.left << m_textBox.top
           << m_textBox.right << m_textBox.bottom << m_flipY << m_text << m_textAngle << m_xScale;
        return;
    }
    // The order must match the storing branch. The box is measured again below, but its stored
    // numbers still have to be read to reach the fields behind them.
    ar >> m_logPoint.x >> m_logPoint.y >> m_realPoint.x >> m_realPoint.y >> m_textBox.left >> m_textBox.top >>
        m_textBox.right >> m_textBox.bottom >> m_flipY >> m_text >> m_textAngle;
    // Version 265 and older files end at the angle, so they get no stretch; reading one anyway
    // would take bytes that belong to whatever follows.
    m_xScale = 1.0;
    if (GetCurrentFileVersion() >= kFirstVersionWithScale) ar >> m_xScale;
    m_nType = VTOBJ_TEXT;
    RecalcBounds();
}

CDrawObject* CDrawText::Clone() const
{
    // The fields of this class are copied one by one, so a new field has to be added here as well
    // as in Serialize.
    auto* copy = new CDrawText;
    copy->CDrawObject::operator=(*this);
    copy->m_text = m_text;
    copy->m_logPoint = m_logPoint;
    copy->m_realPoint = m_realPoint;
    copy->m_textBox = m_textBox;
    copy->m_flipY = m_flipY;
    copy->m_textAngle = m_textAngle;
    copy->m_xScale = m_xScale;
    return copy;
}

void CDrawText::FillPropertySections(IPropertyInspector& inspector, CDisplayList& list)
{
    m_nType = VTOBJ_TEXT;
    inspector.AddSection(PropertySection::TextItem, list, u"Text Item Properties");
    inspector.AddSection(PropertySection::RegularText, list, u"Simple Text Properties ");
}

int CDrawText::LogicalToReal(IObjectCalibration& calib)
{
    const int result = OnePointToReal(calib, m_logPoint, m_realPoint, m_wStatus);
    // The matrix depends on the logical point alone, so it is rebuilt even when the conversion to
    // the real point failed.
    if (m_textAngle != 0.0 || m_xScale != 1.0) RebuildMatrix();
    return result;
}

void CDrawText::Project(const PositionLib::CoordinateSystemTransformer&)
{
    // A negated string literal is false, so reaching this line fails the assertion.
    Passert(!"All CDrawText should have already been converted to CDrawMText objects!");
}

DRect CDrawText::MeasureText()
{
    // Written as a negated comparison so that a NaN size is also treated as nothing to measure.
    if (!m_pTextAttr || !(m_pTextAttr->m_size > 0.0f) || m_text.IsEmpty()) {
        m_textBox = DRect(0, 0, 0, 0);
        return m_textBox;
    }
    // The size as stored (no points to logical units), set on the baseline
    // from the left at the origin.
    CTextAttr measured(*m_pTextAttr);
    measured.m_sizeFactor = 1.0;
    measured.m_align = CTextAttr::ALIGN_LEFT | CTextAttr::ALIGN_BASELINE;
    const shr::Box2d box = plotix::LabelTextMeasure().MeasureLabelText(m_text, measured, DPoint2(0, 0));
    // Sorted so that left <= right and top <= bottom, whichever corner the measurement gives
    // first.
    m_textBox = DRect(std::min(box.x0, box.x1), std::min(box.y0, box.y1), std::max(box.x0, box.x1),
                      std::max(box.y0, box.y1));
    return m_textBox;
}

// The second byte of the alignment selects the horizontal placement and the low byte the vertical
// one. The result is in logical coordinates, before the object's matrix.
DRect CDrawText::TextRect(bool baselineBoth) const
{
    const DRect& box = m_textBox;
    const LONG align = m_pTextAttr ? m_pTextAttr->m_align : CTextAttr::ALIGN_LEFT | CTextAttr::ALIGN_TOP;
    // Centred and right-aligned text is placed by its measured box.
    double dx = 0.0;
    switch (align & 0xFF00) {
    // A box from 2 to 12 gets dx = -7 and spans -5 to 5 about the anchor; right-aligned it gets
    // -12 and spans -10 to 0.
    case CTextAttr::ALIGN_CENTER: dx = -(box.left + box.right) / 2.0; break;
    case CTextAttr::ALIGN_RIGHT: dx = -box.right; break;
    default: break;
    }
    double dy = 0.0;
    switch (align & 0xFF) {
    case CTextAttr::ALIGN_TOP: dy = -box.top; break;
    // With baselineBoth the box is mirrored about the baseline: top -8 and bottom 2 give dy = 6,
    // hence -2 to 8. Otherwise the baseline stays on the anchor.
    case CTextAttr::ALIGN_BASELINE: dy = baselineBoth ? -(box.top + box.bottom) : 0.0; break;
    case CTextAttr::ALIGN_BOTTOM: dy = -box.bottom; break;
    case CTextAttr::ALIGN_VCENTER: dy = -(box.top + box.bottom) / 2.0; break;
    default: break;
    }
    double y0 = dy + box.top, y1 = dy + box.bottom;
    // The flip comes after the alignment offset, so it mirrors about the anchor. It can leave top
    // greater than bottom in the returned rectangle.
    if (m_flipY) {
        y0 = -y0;
        y1 = -y1;
    }
    return DRect(m_logPoint.x + dx + box.left, m_logPoint.y + y0, m_logPoint.x + dx + box.right, m_logPoint.y + y1);
}

void CDrawText::SetText(const CString& text)
{
    m_text = text;
    RecalcBounds();
}

void CDrawText::RecalcBounds()
{
    MeasureText();
    const DRect r = TextRect(false);
    // All four corners are mapped, because under a rotation any of them can become an extreme.
    const DPoint2 corners[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
    POINT mapped[4];
    m_Matrix.Transform(corners, mapped, 4u);
    m_rcBounds = GetPointsBounds(mapped, 4);
}

void CDrawText::Draw(GraphicsPX& g)
{
    if (!IsVisible() || !m_pTextAttr) return;
    ScopedTransform transform(g, GetMatrix3d(), 1);
    const CFontData data(*m_pTextAttr);
    g.DrawMathText(m_text, PointToVec(m_logPoint), plotix::LabelFont(*m_pTextAttr), plotix::LabelFormat(*m_pTextAttr),
                   data.GetColor());
}

void CDrawText::DrawVertexHandles(GraphicsPX& g)
{
    // Only the two corners at the rectangle's top get handles, taken from the mirrored box when
    // the text is baseline-aligned.
    const DRect r = TextRect(true);
    const DPoint2 corners[2] = {{r.left, r.top}, {r.right, r.top}};
    POINT mapped[2];
    m_Matrix.Transform(corners, mapped, 2u);
    UseSelectionStyle(g);
    for (const POINT& p : mapped) DrawHandle(g, CPoint(p.x, p.y));
}

CString CDrawText::GetPlainText() const
{
    CString out;
    for (int i = 0; i < m_text.GetLength(); ++i) {
        // A backslash is dropped only before another backslash or a brace, and the escaped
        // character is then copied without being examined again. Other backslashes stay, including
        // one at the very end, which the length check keeps from looking past the text.
        if (m_text[i] == u'\\' && i + 1 < m_text.GetLength() &&
            (m_text[i + 1] == u'\\' || m_text[i + 1] == u'{' || m_text[i + 1] == u'}'))
            ++i;
        out += m_text[i];
    }
    return out;
}

void CDrawText::DrawForExport(GraphicsPX& g, IExportContext& ctx)
{
    // Other targets get the ordinary drawing; a vector export receives the text as a text record
    // with its own font, height and alignment.
    if (!g.IsVectorExport()) {
        Draw(g);
        return;
    }
    if (!IsVisible() || !m_pTextAttr) return;
    WriteExportAttributes(g, ctx);
    ScopedTransform transform(g, GetMatrix3d(), 1);
    const vtd::Font face = plotix::LabelFont(*m_pTextAttr);
    const double perWorld = g.ToPixels(1.0, vtd::U_World);
    // The height is passed in world units. A font in another unit goes through pixels: 30 pixels
    // at 2 pixels per world unit give 15. A scale that is not positive gives 0 instead of a
    // division by zero.
    const double height = face.GetUnit() == vtd::U_World ? face.GetHeight()
                          : perWorld > 0.0                ? g.ToPixels(face.GetHeight(), face.GetUnit()) / perWorld
                                                          : 0.0;
    // Left and top are the defaults, so the switches name only the other alignments.
    int h = vtio::TrText::H_LEFT, v = vtio::TrText::V_TOP;
    switch (m_pTextAttr->m_align & 0xFF00) {
    case CTextAttr::ALIGN_CENTER: h = vtio::TrText::H_CENTER; break;
    case CTextAttr::ALIGN_RIGHT: h = vtio::TrText::H_RIGHT; break;
    default: break;
    }
    switch (m_pTextAttr->m_align & 0xFF) {
    case CTextAttr::ALIGN_BASELINE: v = vtio::TrText::V_BASELINE; break;
    case CTextAttr::ALIGN_BOTTOM: v = vtio::TrText::V_BOTTOM; break;
    case CTextAttr::ALIGN_VCENTER: v = vtio::TrText::V_CENTER; break;
    default: break;
    }
    g.PassText(shr::GString(GetPlainText()), m_logPoint, face.GetFaceName(), height, face.GetStyle(),
               CFontData(*m_pTextAttr).GetColor(), h, v);
}

void CDrawText::RebuildMatrix()
{
    DMat2 m;
    // The anchor is moved to the origin and back, so it stays fixed. Stretching comes before
    // rotating, which keeps the stretch along the text's own direction. With anchor (10, 5),
    // stretch 2 and angle 0, the point (13, 5) goes to (3, 0), (6, 0) and then (16, 5).
    m.PostTranslate(-m_logPoint.x, -m_logPoint.y);
    m.PostScale(m_xScale, 1.0);
    m.PostRotate(-m_textAngle * shr::DEG_TO_RAD);
    m.PostTranslate(m_logPoint.x, m_logPoint.y);
    SetMatrix(m, 0);
}

void CDrawText::Transform(const DMat2& m)
{
    // Only the anchor passes through m; angle and stretch keep their values. It has to move first,
    // since the rebuilt matrix is centred on it.
    m_logPoint = m.Transform(m_logPoint);
    if (m_textAngle == 0.0 && m_xScale == 1.0) return;
    RebuildMatrix();
}

void CDrawText::ScaleForImport(double factor) { ScaleTextForImport(factor); }

void CDrawText::SetPoints(const DPoint2* logical, const DPoint2* real, int, IUndoStep* undo)
{
    // The count is ignored: both arrays must hold at least one point, and if either is null
    // nothing changes.
    if (!logical || !real) return;
    // Recorded before the assignments, while the fields still hold the old points.
    if (undo) undo->AddCoordChange(*this, &m_realPoint, &m_logPoint, 1);
    m_logPoint = logical[0];
    m_realPoint = real[0];
    RecalcBounds();
}
