/*
 * Holds the working state of the label editor: copies of the source labels, a row list that
 * mirrors them and the index of the selected row. The constructor clones the labels and places
 * them on a sample shape, the editing methods change the selected one, and TakeLabels moves the
 * copies into the source list. Rows hold plain pointers to the objects in m_labels, so the two
 * lists must change together. An editing call that finds no fitting selected label does nothing.
 * Sample coordinates are multiples of m_u, so the picture scales with the document's resolution.
 */
#include "LabelLayout.h"

#include "doc/PlotixDoc.h"
#include "doc/Units.h"
#include "objects/DrawMarkLabel.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPgonLabel.h"
#include "objects/DrawPlineLabel.h"
#include "objects/DrawPolyline.h"
#include "objects/GraphicsPX.h"
#include "objects/Services.h"

#include <mfc/Format.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <cmath>
#include <memory>

namespace {

// Just the pointer is kept: the installed object must outlive its users. While it is null, a
// layout built without source labels starts empty and TakeLabels returns early.
ILabelPrototypes* g_prototypes = nullptr;

// Offsets lie within two inches either way.
constexpr int kOffsetLimit = 2000;  // thousandths of an inch
constexpr double kMinAngle = -360.0;

void Warn(const CString& message)
{
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, message, nullptr,
                                                   plotix_err::SourceName(__FILE__), __LINE__);
}

// The number typed in an edit; false after MSG_INVALID_NUMBER.
bool ReadNumber(const CString& text, double& value)
{
    CString trimmed = text;
    trimmed.Trim();
    if (!IsNumericString(trimmed)) {
        Warn(plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, text));
        return false;
    }
    value = ParseNumber(trimmed);
    return true;
}

struct PositionButton {
    UINT id;
    LONG alignment;
    int dx, dy;          // the symbol anchor: X + dx * S/2, Y + dy * S/2
    int polyX, polyY;    // the polygon anchor in units of 500u from the origin (0: X, Y)
};
// Polygon factors 2, 3 and 4 give 1000u, 1500u and 2000u, the near edge, middle and far edge of
// the sample square; top right is therefore (2000u, 1000u). The centre entry has 0, 0, which sends
// SetPosition to the symbol position, also the square's middle.
constexpr PositionButton kButtons[] = {
    {CLabelLayout::IDC_POS_TOP_LEFT, 0x303, -1, -1, 2, 2},   {CLabelLayout::IDC_POS_TOP, 0x203, 0, -1, 3, 2},
    {CLabelLayout::IDC_POS_TOP_RIGHT, 0x103, 1, -1, 4, 2},   {CLabelLayout::IDC_POS_LEFT, 0x304, -1, 0, 2, 3},
    {CLabelLayout::IDC_POS_CENTER, 0x204, 0, 0, 0, 0},       {CLabelLayout::IDC_POS_RIGHT, 0x104, 1, 0, 4, 3},
    {CLabelLayout::IDC_POS_BOTTOM_LEFT, 0x301, -1, 1, 2, 4}, {CLabelLayout::IDC_POS_BOTTOM, 0x201, 0, 1, 3, 4},
    {CLabelLayout::IDC_POS_BOTTOM_RIGHT, 0x101, 1, 1, 4, 4},
};

// The sample points and angles along the preview polyline.
struct LinePreview {
    int x, y;  // in u
    double angle;
};
// Indexed by the line position, so the order must match the page's list from "Before the start" to
// "At the end". Entry 2 is the midpoint of the segment from (1200, 400) to (1800, 2600), and its
// angle follows that segment's 2200 over 600.
constexpr LinePreview kLinePreview[] = {
    {440, 2130, 63.434}, {740, 1490, 63.434}, {1500, 1500, -74.744}, {2260, 1540, 63.434}, {2570, 860, 63.434},
};

}  // namespace

void SetLabelPrototypes(ILabelPrototypes* prototypes) { g_prototypes = prototypes; }
ILabelPrototypes* GetLabelPrototypes() { return g_prototypes; }

CLabelLayout::CLabelLayout(CPlotixDoc& doc, int kind, CDisplayList* sourceLabels)
    : m_Doc(doc), m_kind(kind), m_sourceLabels(sourceLabels)
{
    // Whole units: 1000000 per inch gives 1000, and 1000 per inch gives 1.
    m_u = doc.GetLogPerInch() / 1000;
    m_symbolPos = CPoint(1500 * m_u, 1500 * m_u);
    // Both sizes are a fifth of an inch at their resolution: 200000 of 1000000, or 200 of 1000.
    m_symbolSize = doc.GetLogPerInch() == 1000000 ? 200000 : 200;
    const BYTE layer = static_cast<BYTE>(doc.GetCurrentLayerId());
    // the default symbol (the set's first) at the sample size
    CMarkerAttr sample;
    sample.m_size = m_symbolSize;
    const DPoint2 at(m_symbolPos);
    m_previewSymbol.AddTail(new CDrawMarker(at, at, sample, layer));
    const double u = m_u;
    // The square repeats its first corner to close itself. The polyline fills four points, so code
    // that draws or builds it passes 4 and ignores the fifth.
    if (kind == KIND_POLYGON)
        m_previewPts = {DPoint2(1000 * u, 1000 * u), DPoint2(2000 * u, 1000 * u), DPoint2(2000 * u, 2000 * u),
                        DPoint2(1000 * u, 2000 * u), DPoint2(1000 * u, 1000 * u)};
    else if (kind == KIND_POLYLINE)
        m_previewPts = {DPoint2(600 * u, 1800 * u), DPoint2(1200 * u, 400 * u), DPoint2(1800 * u, 2600 * u),
                        DPoint2(2400 * u, 1200 * u), DPoint2()};

    CDisplayList* source = sourceLabels;
    if (!source) {
        if (kind != KIND_POLYGON && kind != KIND_POLYLINE && kind != KIND_SYMBOL) Passert(!"Unknown type for list.");
        source = g_prototypes ? g_prototypes->GetPrototypes(kind) : nullptr;
    }
    if (!source) return;
    for (POSITION pos = source->GetHeadPosition(); pos;) {
        auto* label = dynamic_cast<CDrawLabel*>(source->GetNext(pos));
        if (!label) continue;
        auto* copy = dynamic_cast<CDrawLabel*>(label->Clone());
        if (!copy) continue;
        copy->SetLayer(layer);
        copy->SetLabelText(doc.GetFieldName(copy->GetLabelField()));
        if (auto* anchored = dynamic_cast<CObjectAnchoredLabel*>(copy)) anchored->SetBasePoint(DPoint2(m_symbolPos));
        m_labels.AddTail(copy);
        const CTextAttr* attr = copy->GetTextAttr();
        m_Rows.push_back(Row{doc.GetFieldName(copy->GetLabelField()), attr ? attr->m_face : CString(), copy});
    }
    // polyline labels sit on the sample line as they would on their own
    if (kind == KIND_POLYLINE) {
        // The line exists just for this block, so placed labels must not hold on to it.
        std::unique_ptr<CDrawPolyline> sampleLine(
            CDrawPolyline::CDrawPolylineFromArrays(m_previewPts.data(), m_previewPts.data(), 4, CLineAttr(), 0));
        for (const Row& row : m_Rows)
            if (auto* line = dynamic_cast<plotix_ui::CDrawPlineLabel*>(row.label)) line->PlaceOnPolyline(*sampleLine);
    }
    // every row in turn: the last ends selected
    for (int i = 0; i < static_cast<int>(m_Rows.size()); ++i) Select(i);
}

CDrawLabel* CLabelLayout::GetSelectedLabel() const
{
    return m_Selected >= 0 && m_Selected < static_cast<int>(m_Rows.size()) ? m_Rows[m_Selected].label : nullptr;
}

void CLabelLayout::Select(int row) { m_Selected = row >= 0 && row < static_cast<int>(m_Rows.size()) ? row : -1; }

double CLabelLayout::LogicalPerThousandth() const { return m_Doc.GetLogPerInch() / 1000.0; }

// An index outside the document's fields adds nothing and keeps the selection. Otherwise the new
// label becomes the last row and the selected one.
void CLabelLayout::Add(int fieldIndex)
{
    if (fieldIndex < 0 || fieldIndex >= m_Doc.GetFieldCount()) return;
    const CString name = m_Doc.GetFieldName(fieldIndex);
    CTextAttr attr = m_Doc.GetDefaultTextAttr();
    attr.m_align = CTextAttr::ALIGN_CENTER | CTextAttr::ALIGN_VCENTER;
    const DPoint2 at(m_symbolPos);
    const BYTE layer = static_cast<BYTE>(m_Doc.GetCurrentLayerId());
    CDrawLabel* label = nullptr;
    if (m_kind == KIND_POLYLINE) {
        label = new plotix_ui::CDrawPlineLabel(at, at, attr, fieldIndex, name, 0.0, layer);
    } else {
        CObjectAnchoredLabel* anchored = m_kind == KIND_POLYGON
                                             ? static_cast<CObjectAnchoredLabel*>(new CDrawPgonLabel(at, at, attr, fieldIndex, name, layer, 0.0))
                                             : new CDrawMarkLabel(at, at, attr, fieldIndex, name, layer, 0.0);
        anchored->SetBasePoint(at);
        label = anchored;
    }
    m_labels.AddTail(label);
    m_Rows.push_back(Row{name, attr.m_face, label});
    Select(static_cast<int>(m_Rows.size()) - 1);
}

void CLabelLayout::Remove()
{
    CDrawLabel* label = GetSelectedLabel();
    if (!label) return;
    // The row goes first, so no row is left pointing at the deleted object. The later rows move up
    // by one, which is why the old index is dropped.
    m_Rows.erase(m_Rows.begin() + m_Selected);
    m_labels.DeleteObject(label);
    m_Selected = -1;
}

void CLabelLayout::SetPosition(UINT buttonId)
{
    auto* label = dynamic_cast<CObjectAnchoredLabel*>(GetSelectedLabel());
    if (!label) return;
    for (const PositionButton& b : kButtons) {
        if (b.id != buttonId) continue;
        label->SetAlignment(b.alignment);
        const int half = m_symbolSize / 2;
        DPoint2 anchor;
        // With a symbol size of 200, half is 100 and the top right button gives X + 100, Y - 100:
        // y grows downward in the sample's coordinates.
        if (m_kind == KIND_POLYGON && b.polyX != 0)
            anchor = DPoint2(b.polyX * 500.0 * m_u, b.polyY * 500.0 * m_u);
        else if (m_kind == KIND_POLYGON)
            anchor = DPoint2(m_symbolPos);
        else
            anchor = DPoint2(m_symbolPos.x + b.dx * half, m_symbolPos.y + b.dy * half);
        label->SetBasePoint(anchor);
        return;
    }
}

bool CLabelLayout::OffsetEdited(bool x, const CString& text)
{
    auto* label = dynamic_cast<CObjectAnchoredLabel*>(GetSelectedLabel());
    if (!label) return true;
    double value = 0;
    if (!ReadNumber(text, value)) return false;
    const double lo = ThousandthsInchToPageUnits(-kOffsetLimit);
    const double hi = ThousandthsInchToPageUnits(kOffsetLimit);
    // Written as a negated range so that a NaN is refused too.
    if (!(value >= lo && value <= hi)) {
        Warn(plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, lo, hi));
        return false;
    }
    // With inches as page units and 1000000 units per inch, 0.5 becomes 500 thousandths and then
    // 500000.
    const double logical = PageUnitsToThousandthsInch(value) * LogicalPerThousandth();
    const DPoint2 offset = label->GetOffset();
    if (x)
        label->SetOffset(logical, offset.y);
    else
        label->SetOffset(offset.x, logical);
    return true;
}

void CLabelLayout::OffsetStepped(bool x, double pageUnits)
{
    auto* label = dynamic_cast<CObjectAnchoredLabel*>(GetSelectedLabel());
    if (!label) return;
    const double logical = static_cast<double>(PageUnitsToThousandthsInch(pageUnits)) * m_u;
    const DPoint2 offset = label->GetOffset();
    if (x)
        label->SetOffset(logical, offset.y);
    else
        label->SetOffset(offset.x, logical);
}

CString CLabelLayout::OffsetText(bool x) const
{
    auto* label = dynamic_cast<const CObjectAnchoredLabel*>(GetSelectedLabel());
    if (!label) return CString();
    const DPoint2 offset = label->GetOffset();
    // Truncation followed by integer division drops any part of a thousandth, toward zero for
    // either sign: 1234567 with m_u at 1000 gives 1234, shown as 1.23 when page units are inches.
    const int thousandths = static_cast<int>(std::trunc(x ? offset.x : offset.y)) / m_u;
    return mfc::Format(u"%.2f", ThousandthsInchToPageUnits(thousandths));
}

bool CLabelLayout::AngleEdited(const CString& text)
{
    CDrawLabel* label = GetSelectedLabel();
    if (!label) return true;
    double value = 0;
    if (!ReadNumber(text, value)) return false;
    if (!(value > kMinAngle)) {
        Warn(plotix_err::FmtMsg(plotix_err::MSG_VALUE_ABOVE, kMinAngle));
        return false;
    }
    label->SetAngle(value);
    return true;
}

void CLabelLayout::SetFromExtents(bool fromExtents)
{
    auto* label = dynamic_cast<plotix_ui::CDrawPlineLabel*>(GetSelectedLabel());
    if (!label) return;
    // The flag is set before placing; each branch then reuses the index the label already holds
    // for that mode.
    label->SetAtVertex(fromExtents ? 1 : 0);
    if (fromExtents) {
        // Removes the slope that SetLinePosition gave the label.
        label->SetAngle(0);
        SetExtentsPosition(label->GetVertexIndex());
    } else {
        SetLinePosition(label->GetLinePosition());
    }
}

void CLabelLayout::SetLinePosition(int index)
{
    auto* label = dynamic_cast<plotix_ui::CDrawPlineLabel*>(GetSelectedLabel());
    if (!label || index < 0 || index >= static_cast<int>(std::size(kLinePreview))) return;
    const LinePreview& p = kLinePreview[index];
    const DPoint2 at(p.x * static_cast<double>(m_u), p.y * static_cast<double>(m_u));
    label->SetPosition(at);
    label->SetAnchor(at);
    label->SetAngle(p.angle);
    // The index is kept on the label so that SetFromExtents(false) can return to this spot.
    label->SetLinePosition(index);
}

void CLabelLayout::SetExtentsPosition(int index)
{
    auto* label = dynamic_cast<plotix_ui::CDrawPlineLabel*>(GetSelectedLabel());
    if (!label) return;
    // 400 and 2600 are the sample line's y limits, and 1500 is the midpoint of both its y range
    // and its x range of 600 to 2400.
    label->SetExtentsPosition(index, 400.0 * m_u, 2600.0 * m_u, 1500.0 * m_u);
}

void CLabelLayout::SetSide(int index)
{
    if (auto* label = dynamic_cast<plotix_ui::CDrawPlineLabel*>(GetSelectedLabel())) label->SetOffsetSide(index);
}

CTextAttr CLabelLayout::GetSelectedFont() const
{
    const CDrawLabel* label = GetSelectedLabel();
    const CTextAttr* attr = label ? label->GetTextAttr() : nullptr;
    return attr ? *attr : m_Doc.GetDefaultTextAttr();
}

void CLabelLayout::SetSelectedFont(const CTextAttr& attr)
{
    CDrawLabel* label = GetSelectedLabel();
    if (!label) return;
    label->SetTextAttr(attr, nullptr);
    m_Rows[m_Selected].face = attr.m_face;
}

// Call it once, after OK: a second call would find no copies left and still empty the target.
void CLabelLayout::TakeLabels()
{
    CDisplayList* target = m_sourceLabels ? m_sourceLabels : (g_prototypes ? g_prototypes->GetPrototypes(m_kind) : nullptr);
    if (!target) return;
    target->RemoveAll();
    // Each label is detached before it is added, so it is never in both lists, and the loop ends
    // when m_labels is empty.
    while (CDrawObject* label = m_labels.GetFirstObject()) {
        m_labels.RemoveObject(label);
        target->AddTail(label);
    }
    target->SetOwnerOfAll();
    // The rows' pointers now refer to objects in the target list, so they are dropped before a
    // later edit can reach them.
    m_Rows.clear();
    m_Selected = -1;
}

void CLabelLayout::DrawPreview(GraphicsPX& g)
{
    if (m_kind == KIND_POLYGON)
        g.DrawPolylineWithCaps(m_previewPts.data(), 5);
    else if (m_kind == KIND_POLYLINE)
        g.DrawPolylineWithCaps(m_previewPts.data(), 4);
    else
        m_previewSymbol.Draw(g, nullptr, false, false);
    m_labels.Draw(g, nullptr, false, false);
}
