/*
 * Places, measures, draws and stores a text label that sits at an anchor plus an offset and turns
 * about that point. GetTextRect measures the upright box, GetTextMatrix supplies the turn, and
 * RecalcBounds combines them into the integer bounds. Drawing and the handles use the same matrix,
 * so they agree with the bounds. Measuring goes through a replaceable service, and its result is
 * cached together with the values it came from.
 */
#include "DrawLabel.h"

#include "AttrConvert.h"
#include "DrawSupport.h"
#include "GraphicsPX.h"
#include "TextAttr.h"

#include <commonlib/MathConst.h>
#include <positionlib/CoordinateSystem.h>
#include <vtrender/Font.h>

#include <cmath>

IMPLEMENT_SERIAL(CDrawLabel, CDrawObject, 0)

namespace {

constexpr double kLogicalPerPoint = 1000000.0 / 72.0;

// The drawing library's math-text bounds, measured without a device.
class MathTextMeasure : public ILabelTextMeasure {
public:
    shr::Box2d MeasureLabelText(const CString& text, const CTextAttr& attr, const DPoint2& at) override
    {
        // Measuring needs no device; one graphics object serves every call.
        static const vtd::Graphics g(static_cast<QPainter*>(nullptr));
        return g.GetMathTextBounds(text, PointToVec(at), plotix::LabelFont(attr), plotix::LabelFormat(attr));
    }
};

MathTextMeasure g_defaultMeasure;
ILabelTextMeasure* g_measure = nullptr;

double Radians(double degrees) { return degrees * shr::DEG_TO_RAD; }

}  // namespace

namespace plotix {

// Only the pointer is kept, so the measure must outlive its use here. Null brings back the default
// measure.
void SetLabelTextMeasure(ILabelTextMeasure* measure) { g_measure = measure; }

ILabelTextMeasure& LabelTextMeasure() { return g_measure ? *g_measure : g_defaultMeasure; }

vtd::Font LabelFont(const CTextAttr& attr)
{
    double height = attr.m_size;
    // A size factor of 0 marks a size in points, which is converted here: 12 points become about
    // 166,667 logical units. Other sizes are used as they are.
    if (attr.m_sizeFactor == 0.0) height *= kLogicalPerPoint;
    return vtd::Font(attr.m_face, height, TextStyleBits(attr), vtd::U_World, attr.m_backColor);
}

vtd::TextFormat LabelFormat(const CTextAttr& attr)
{
    vtd::TextFormat format(typo::HA_Left, typo::VA_Top, 0);
    attr.ApplyToTextFormat(format);
    return format;
}

}  // namespace plotix

IAttachedLabel* AsAttachedLabel(CDrawObject* obj)
{
    // Labels are found by their MFC runtime class, other objects by whether they implement the
    // interface; an object that is neither gives null.
    if (CDrawLabel* label = DYNAMIC_DOWNCAST(CDrawLabel, obj)) return label;
    return dynamic_cast<IAttachedLabel*>(obj);
}

CDrawLabel::CDrawLabel()
{
    m_nType = VTOBJ_LABEL;
    m_wAttrFlags = ATTR_TEXT;
    m_pTextAttr = std::make_unique<CTextAttr>();
}

CDrawLabel::CDrawLabel(const DPoint2& anchor, const DPoint2& real, CTextAttr attr, int field, const CString& text,
                       double angle, BYTE layer)
    : CDrawLabel(Unmeasured{}, anchor, real, std::move(attr), field, text, angle, layer)
{
    RecalcBounds();
}

// Fills the fields without measuring the text. The bounds are not computed until RecalcBounds is
// called, as the public constructor does right after delegating here.
CDrawLabel::CDrawLabel(Unmeasured, const DPoint2& anchor, const DPoint2& real, CTextAttr attr, int field,
                       const CString& text, double angle, BYTE layer)
    : m_ptAnchor(anchor), m_ptReal(real), m_strText(text), m_nField(field), m_dAngle(angle)
{
    m_nType = VTOBJ_LABEL;
    m_wAttrFlags = ATTR_TEXT;
    m_pTextAttr = std::make_unique<CTextAttr>(std::move(attr));
    m_nLayer = layer;
}

CDrawLabel::~CDrawLabel() = default;

void CDrawLabel::SetPosition(const DPoint2& p)
{
    m_ptAnchor = p;
    RecalcBounds();
}

void CDrawLabel::SetLabelField(int field, IUndoStep* undo)
{
    // The undo step copies the field's bytes, so it must run before the new value is stored.
    if (undo) undo->AddFieldCopy(*this, &m_nField, sizeof(m_nField));
    m_nField = field;
}

void CDrawLabel::SetAngle(double degrees)
{
    // A fixed angle ignores the call. The bounds are not recomputed here and keep the old angle
    // until the next RecalcBounds.
    if (!m_bAngleFixed) m_dAngle = degrees;
}

void CDrawLabel::SetLabelText(const CString& text)
{
    m_strText = text;
    // The cache does not record the text it measured, so without this reset a new text at the same
    // place would get the old text's box.
    m_measuredFrom.reset();
    RecalcBounds();
}

DRect CDrawLabel::GetTextRect()
{
    // Written as a negated comparison so that a size that is not a number also counts as nothing
    // to measure.
    if (!m_pTextAttr || !(m_pTextAttr->m_size > 0.0f) || m_strText.IsEmpty()) {
        m_rcText = DRect(0, 0, 0, 0);
        return m_rcText;
    }
    ILabelTextMeasure& measure = plotix::LabelTextMeasure();
    const CTextAttr& attr = *m_pTextAttr;
    const DPoint2 at = m_ptAnchor + m_ptOffset;
    if (m_measuredFrom && m_measuredFrom->Matches(&measure, attr, at)) return m_rcText;
    const shr::Box2d box = measure.MeasureLabelText(m_strText, attr, at);
    m_rcText = DRect(std::min(box.x0, box.x1), std::min(box.y0, box.y1), std::max(box.x0, box.x1),
                     std::max(box.y0, box.y1));
    m_rcText.Normalize();
    // Filled in place: a label placed again (every label after a change of
    // the limits) keeps the room of its face name.
    if (!m_measuredFrom) m_measuredFrom = MeasuredFrom();
    MeasuredFrom& from = *m_measuredFrom;
    from.measure = &measure;
    from.face = attr.m_face;
    from.align = attr.m_align;
    from.style = attr.m_style;
    from.size = attr.m_size;
    from.sizeFactor = attr.m_sizeFactor;
    from.backColor = attr.m_backColor;
    from.at = at;
    return m_rcText;
}

bool CDrawLabel::MeasuredFrom::Matches(const ILabelTextMeasure* m, const CTextAttr& a, const DPoint2& p) const
{
    // Exact comparisons: a cached box is used only where measuring again
    // would give the same one.
    return measure == m && at.x == p.x && at.y == p.y && align == a.m_align && style == a.m_style &&
           size == a.m_size && sizeFactor == a.m_sizeFactor && backColor == a.m_backColor && face == a.m_face;
}

DMat2 CDrawLabel::GetTextMatrix() const
{
    // The text turns about the point it is drawn at. (Turning the bounds
    // about the anchor alone would leave an offset label outside them.)
    const DPoint2 p = m_ptAnchor + m_ptOffset;
    DMat2 m = m_Matrix;
    // Moves the drawing point to the origin, turns, and moves back. With an identity m_Matrix that
    // point maps to itself whatever the angle, so only the text around it turns.
    m.PostTranslate(-p.x, -p.y);
    m.PostRotate(-Radians(m_dAngle));
    m.PostTranslate(p.x, p.y);
    return m;
}

void CDrawLabel::RecalcBounds()
{
    const DRect r = GetTextRect();
    DPoint2 corners[4];
    r.GetCorners(corners);
    GetTextMatrix().Transform(corners, corners, 4);
    // A turned box no longer has its extremes at two known corners, so all four are searched.
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const DPoint2& c : corners) {
        x0 = std::min(x0, c.x);
        x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y);
        y1 = std::max(y1, c.y);
    }
    const auto trunc = [](double v) {
        // Clamped before the cast, because converting a double beyond the range of LONG is
        // undefined. Fractions are cut toward zero: -3.7 gives -3.
        return static_cast<LONG>(std::clamp(v, -2147483648.0, 2147483647.0));
    };
    CRect b(trunc(x0), trunc(y0), trunc(x1), trunc(y1));
    b.NormalizeRect();
    m_rcBounds = b;
}

void CDrawLabel::Serialize(CArchive& ar)
{
    CDrawObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar << m_ptAnchor.x << m_ptAnchor.y << m_ptReal.x << m_ptReal.y << m_dWidth << m_rcText << m_nFlip
           << m_strText << m_nField << m_dAngle << static_cast<BYTE>(m_bAngleFixed ? 1 : 0) << m_ptOffset.x
           << m_ptOffset.y;
        return;
    }
    const int version = GetCurrentFileVersion();
    ar >> m_ptAnchor.x >> m_ptAnchor.y >> m_ptReal.x >> m_ptReal.y >> m_dWidth >> m_rcText >> m_nFlip >>
        m_strText >> m_nField >> m_dAngle;
    // The box just read has no record of how it was measured. Dropping the cache makes the
    // RecalcBounds below work it out anew and replace the stored one.
    m_measuredFrom.reset();
    // Older records end at the angle, so for them the fixed flag and the offset keep the values
    // the object already has.
    if (version >= 269) {
        BYTE fixed = 0;
        ar >> fixed >> m_ptOffset.x >> m_ptOffset.y;
        m_bAngleFixed = fixed != 0;
        if (version <= 276)
            if (IObjectDocument* doc = GetDoc(true)) doc->QueueLabelRecalc();
    }
    RecalcBounds();
}

void CDrawLabel::CopyLabel(const CDrawLabel& from)
{
    CDrawObject::operator=(from);
    m_ptAnchor = from.m_ptAnchor;
    m_ptReal = from.m_ptReal;
    m_dWidth = from.m_dWidth;
    m_nFlip = from.m_nFlip;
    m_strText = from.m_strText;
    // The copy measures for itself when its box is next asked for. Until then the copied m_rcText
    // serves DrawVertexHandles.
    m_measuredFrom.reset();
    m_nField = from.m_nField;
    m_dAngle = from.m_dAngle;
    m_bAngleFixed = from.m_bAngleFixed;
    m_ptOffset = from.m_ptOffset;
    m_rcText = from.m_rcText;
}

CDrawObject* CDrawLabel::Clone() const
{
    auto* copy = new CDrawLabel;
    copy->CopyLabel(*this);
    return copy;
}

void CDrawLabel::Project(const PositionLib::CoordinateSystemTransformer& transformer)
{
    ProjectOnePoint(transformer, m_ptReal, m_ptAnchor, m_wStatus);
}

void CDrawLabel::Draw(GraphicsPX& g)
{
    if (!IsVisible() || !m_pTextAttr) return;
    const DPoint2 p = m_ptAnchor + m_ptOffset;
    // The text is drawn upright at p and this transform turns it, which is why the angle is not
    // passed to DrawMathText.
    ScopedTransform transform(g, GetTextMatrix().Mat3d(), 1);
    const CFontData data(*m_pTextAttr);
    g.DrawMathText(m_strText, PointToVec(p), plotix::LabelFont(*m_pTextAttr), plotix::LabelFormat(*m_pTextAttr),
                   data.GetColor());
}

void CDrawLabel::DrawVertexHandles(GraphicsPX& g)
{
    // The four corners of the drawn text box.
    DPoint2 corners[4];
    // Takes the stored box without measuring, so it must be current from an earlier RecalcBounds.
    m_rcText.GetCorners(corners);
    GetTextMatrix().Transform(corners, corners, 4);
    for (const DPoint2& c : corners) DrawHandle(g, c);
}

void CDrawLabel::DrawForExport(GraphicsPX& g, IExportContext&)
{
    // This test guards the export only; Draw itself checks just visibility and the text
    // attributes.
    if (!HasValidCoordinates()) return;
    Draw(g);
}

void CDrawLabel::Transform(const DMat2& m)
{
    // Only the anchor moves; the real position, the offset and the angle stay, and the bounds need
    // a RecalcBounds afterwards.
    m_ptAnchor = m.Transform(m_ptAnchor);
    m_Labels.TransformAll(m, false);
}

void CDrawLabel::ScaleForImport(double factor) { ScaleTextForImport(factor); }
