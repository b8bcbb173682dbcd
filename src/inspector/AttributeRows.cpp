/*
 * Draws and edits four kinds of drawing attribute as rows of the option tree. The rows share one
 * pattern: a setter stores the value together with its reported copy, a click runs a short-lived
 * picker button and writes the pick to the current value alone, and ValueChanged compares the two
 * and lets the reported copy catch up. Every path through a click ends in OnSelEndOK or
 * OnSelEndCancel, so the base row learns the outcome. Samples that need another size or scale are
 * drawn from a copy, which keeps painting from altering the row's value.
 */
#include "AttributeRows.h"

#include "SymbolPicker.h"
#include "view/OptionTreeButtons.h"

#include <mfc/Format.h>
#include <mfcwnd/Gdi.h>
#include <mfcwnd/OwnerDraw.h>
#include <plvc/ColorPicker.h>
#include <plvc/ColorTable.h>
#include <plvc/DrawSamples.h>
#include <plvc/LibraryState.h>
#include <plvc/LineItem.h>
#include <plvc/LineStylePicker.h>
#include <plvc/LineStyleTable.h>
#include <plvc/PatternManager.h>
#include <plvc/PatternPicker.h>

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

// The painter of a row's value, or null while the row shows its button
// (activated) or has no tree; the button is hidden under the sample.
QPainter* SamplePainter(vtpi::COptionTreeItemVTDlgBtn& row, CDC* dc)
{
    return BeginOptionTreeSample(row, dc) ? dc->GetPainter() : nullptr;
}

COLORREF RowTextColor(const vtpi::COptionTreeItem& row)
{
    return GetSysColor(row.IsReadOnly() ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
}

// The name after the sample, single-line and vertically centred.
void DrawName(CDC* dc, const vtpi::COptionTreeItem& row, const CString& name, RECT where)
{
    // Colour and background mode are put back afterwards, so the caller's DC leaves as it came.
    // Transparent mode keeps the text from painting a box behind its letters.
    const COLORREF old = dc->SetTextColor(RowTextColor(row));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->DrawText(name, &where, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(old);
}

// A picker button lives only while one click is handled. It lies over the
// row's value, so that its drop-down opens under the row.
template <class Button>
struct PickerHost {
    explicit PickerHost(vtpi::COptionTreeItemVTDlgBtn& row, int itemType)
    {
        CWnd* parent = row.GetTree();
        if (!parent) return;
        // This 1 x 1 rectangle remains the place when the value's window or its parent is missing;
        // the picker is still created, at the tree's corner.
        CRect place(0, 0, 1, 1);
        const QWidget* value = row.GetButtonWindow();
        if (QWidget* tree = parent->GetWidget(); value && tree && value->parentWidget()) {
            // geometry() is relative to the value's own parent, while the button is a child of the
            // tree, so the corner is mapped between the two. A value at (4,2) in a parent that
            // sits at (100,40) in the tree gives (104,42).
            const QPoint at = value->parentWidget()->mapTo(tree, value->geometry().topLeft());
            place = CRect(at.x(), at.y(), at.x() + value->width(), at.y() + value->height());
        }
        // Without WS_VISIBLE the button is created hidden; it serves as the anchor of the
        // drop-down and as the holder of the pick.
        button.Create(u"", WS_CHILD | BS_OWNERDRAW, place, parent, static_cast<UINT>(itemType));
    }
    // The host is a local of BtnClicked, so the window is destroyed on the early returns too, and
    // only after OnSelEndOK or OnSelEndCancel has returned. Without a tree no window was created
    // and there is nothing to destroy.
    ~PickerHost()
    {
        if (button.GetSafeHwnd()) button.DestroyWindow();
    }
    Button button;
};

}  // namespace

// ---------------------------------------------------------------------------
// colour

COptionTreeItemVTColor::COptionTreeItemVTColor() { m_itemType = OT_ITEM_VTCOLOR; }

void COptionTreeItemVTColor::SetColor(COLORREF color, BYTE opacity)
{
    m_color = m_reportedColor = color;
    m_opacity = m_reportedOpacity = opacity;
    // A row may be given its value before it belongs to a tree, hence the test.
    if (m_tree) m_tree->UpdatedItems();
}

// Asking uses the change up: a second call without a new pick returns FALSE. A different opacity
// with the same colour counts as a change.
BOOL COptionTreeItemVTColor::ValueChanged()
{
    if (m_color == m_reportedColor && m_opacity == m_reportedOpacity) return FALSE;
    m_reportedColor = m_color;
    m_reportedOpacity = m_opacity;
    return TRUE;
}

CString COptionTreeItemVTColor::GetColorName() const
{
    // The zeroed buffer is also the answer without a colour table: an empty name. The 260 passed
    // to LookupRGB has to match the array's length.
    char16_t name[260] = {};
    if (plvc::CColorTable* table = plvc::GetGlobalColorTable()) table->LookupRGB(m_color, name, 260);
    return CString(name);
}

CString COptionTreeItemVTColor::GetTooltipText()
{
    // A COLORREF keeps red in its lowest byte, so 0x000080FF ends the text with RGB(255,128,0).
    return mfc::Format(u"%s : %s, RGB(%i,%i,%i)", m_label.GetString(), GetColorName().GetString(),
                       static_cast<int>(GetRValue(m_color)), static_cast<int>(GetGValue(m_color)),
                       static_cast<int>(GetBValue(m_color)));
}

void COptionTreeItemVTColor::DrawAttribute(CDC* dc, const RECT& rect)
{
    QPainter* p = SamplePainter(*this, dc);
    if (!p) return;
    p->save();
    // a 14 x 14 swatch with a one-pixel frame, filled opaque
    const QRect swatch(rect.left + 1, rect.top + 3, 14, 14);
    const COLORREF frame = GetSysColor(COLOR_WINDOWTEXT);  // the palette's window frame
    p->setPen(QColor(GetRValue(frame), GetGValue(frame), GetBValue(frame)));
    p->setBrush(QColor(GetRValue(m_color), GetGValue(m_color), GetBValue(m_color)));
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle's width and
    // height, so 13 x 13 is passed to cover 14 x 14.
    p->drawRect(swatch.adjusted(0, 0, -1, -1));
    p->restore();
    DrawName(dc, *this, GetColorName(), RECT{rect.left + 20, rect.top, rect.right, rect.bottom});
}

void COptionTreeItemVTColor::BtnClicked()
{
    if (IsReadOnly()) {
        OnSelEndCancel(0, 0);
        return;
    }
    PickerHost<plvc::CColorButton> picker(*this, OT_ITEM_VTCOLOR);
    picker.button.Initialize(shr::Color4b(m_color, 255), true, GetCtrlID());
    if (!picker.button.DoDropDown()) {
        OnSelEndCancel(0, 0);
        return;
    }
    const shr::Color4b picked = picker.button.GetColor();
    // Both parts are stored before OnSelEndOK, so whatever that call sets off already finds the
    // new value in the row.
    m_color = picked.GetCOLORREF();
    m_opacity = picked.a;
    OnSelEndOK(0, 0);
}

// ---------------------------------------------------------------------------
// fill

COptionTreeItemVTFill::COptionTreeItemVTFill() { m_itemType = OT_ITEM_VTFILL; }

void COptionTreeItemVTFill::SetFill(const plvc::CFillData& fill)
{
    m_fill = fill;
    m_reported = fill;
    if (m_tree) m_tree->UpdatedItems();
}

BOOL COptionTreeItemVTFill::ValueChanged()
{
    // CFillData's own comparison decides which differences between two fills count as a change.
    if (m_fill == m_reported) return FALSE;
    m_reported = m_fill;
    return TRUE;
}

CString COptionTreeItemVTFill::GetTooltipText()
{
    return mfc::Format(u"%s : %s", m_label.GetString(), m_fill.GetName().GetString());
}

void COptionTreeItemVTFill::DrawAttribute(CDC* dc, const RECT& rect)
{
    QPainter* p = SamplePainter(*this, dc);
    if (!p) return;
    // The sample takes at most 60 pixels, margins included. In a row from 0 to 200, right is 60,
    // the box runs from 1 to 52 and the name starts at 57; in a row only 40 wide the box ends at
    // 32 and the name starts at 37.
    const LONG right = std::min<LONG>(rect.right, rect.left + 60);
    const plvc::Box2d box(rect.left + 1, rect.top + 3, right - 8, rect.bottom - 3);
    // Scale and cover mode are changed on a copy; changed on m_fill they would reach the callers
    // of GetFill and could pass for an edit in ValueChanged.
    plvc::CFillData sample(m_fill);
    sample.SetScale(1.0f);
    sample.SetCoverMode(sample.GetPreferredCoverMode());
    p->save();
    plvc::DrawRectFill(p, sample, box);
    p->restore();
    DrawName(dc, *this, m_fill.GetName(), RECT{right - 8 + 5, rect.top, rect.right, rect.bottom});
}

void COptionTreeItemVTFill::BtnClicked()
{
    if (IsReadOnly()) {
        OnSelEndCancel(0, 0);
        return;
    }
    PickerHost<plvc::CPatternButton> picker(*this, OT_ITEM_VTFILL);
    picker.button.Initialize(m_fill.GetPatternIndex(), GetCtrlID());
    picker.button.SetNoPics(m_noPictures);
    const plvc::CPatternManager* manager = plvc::GetPatternManager();
    // The && is evaluated before the ?:, so the lookup runs only after a confirmed drop-down and
    // with a manager present. A cancelled picker, no manager and an unknown index all arrive below
    // as a null pattern.
    const plvc::CPatternData* pattern =
        picker.button.DoDropDown() && manager ? manager->GetPatternData(std::int64_t{picker.button.GetPattern()}) : nullptr;
    // an index the pattern manager does not know leaves the fill alone
    if (!pattern) {
        OnSelEndCancel(0, 0);
        return;
    }
    m_fill.SetPatternData(pattern);
    // The cover mode follows the picked pattern instead of staying with the one the previous fill
    // used.
    m_fill.SetCoverMode(pattern->GetCoverMode());
    OnSelEndOK(0, 0);
}

// ---------------------------------------------------------------------------
// line

COptionTreeItemVTLine::COptionTreeItemVTLine() { m_itemType = OT_ITEM_VTLINE; }

void COptionTreeItemVTLine::SetLine(const plvc::CLineData& line)
{
    m_line = line;
    m_reported = line;
    if (m_tree) m_tree->UpdatedItems();
}

void COptionTreeItemVTLine::SetLegacyStyle(int style)
{
    plvc::LINEITEM item;
    plvc::CLineStyleTable* table = plvc::GetGlobalLineStyleTable();
    // Styles 1000 to 4999 are read from the global table at style - 1000, so 1003 reads entry 3.
    // Any other number, or a missing table, passes on the default-constructed item. m_reported is
    // left alone, so ValueChanged can notice the new style.
    if (style >= 1000 && style < 5000 && table) table->Get(style - 1000, item);
    m_line.SetLineData(style, item);
}

BOOL COptionTreeItemVTLine::ValueChanged()
{
    if (m_line == m_reported) return FALSE;
    m_reported = m_line;
    return TRUE;
}

CString COptionTreeItemVTLine::GetStyleName() const { return plvc::LineStyleToAscii(m_line); }

CString COptionTreeItemVTLine::GetTooltipText()
{
    return mfc::Format(u"%s : %s", m_label.GetString(), GetStyleName().GetString());
}

void COptionTreeItemVTLine::DrawAttribute(CDC* dc, const RECT& rect)
{
    QPainter* p = SamplePainter(*this, dc);
    if (!p) return;
    plvc::CLineData sample(m_line);
    // Tripled caps and a width of 0 make the sample independent of the line's own width; both
    // changes stay in the copy.
    sample.SetCapScale(sample.GetCapScale() * 3.0);
    sample.SetWidth(0.0);
    const LONG end = std::min<LONG>(rect.right, rect.left + 80);
    const int mid = (rect.top + rect.bottom) / 2;
    p->save();
    // The clip keeps caps and wide style elements from spilling into neighbouring rows.
    p->setClipRect(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
    plvc::DrawPtsLine(p, sample, POINT{rect.left, mid}, POINT{end, mid}, 0.001);
    p->restore();
    const bool solid = m_line.GetStyle() == vtd::PenStyleSolid;
    DrawName(dc, *this, GetStyleName(), RECT{solid ? rect.left : end + 5, rect.top, rect.right, rect.bottom});
}

void COptionTreeItemVTLine::BtnClicked()
{
    plvc::CLineStyleTable* table = plvc::GetGlobalLineStyleTable();
    // Initialize takes the table by reference, so a missing table ends the click just as a
    // read-only row does.
    if (IsReadOnly() || !table) {
        OnSelEndCancel(0, 0);
        return;
    }
    PickerHost<plvc::CLineStyleButton> picker(*this, OT_ITEM_VTLINE);
    picker.button.Initialize(m_line.GetLegacyStyle(), *table, GetCtrlID());
    if (!picker.button.DoDropDown()) {
        OnSelEndCancel(0, 0);
        return;
    }
    SetLegacyStyle(picker.button.GetStyle());
    OnSelEndOK(0, 0);
}

// ---------------------------------------------------------------------------
// symbol

COptionTreeItemVTSymbol::COptionTreeItemVTSymbol() { m_itemType = OT_ITEM_VTSYMBOL; }

void COptionTreeItemVTSymbol::SetSymbol(const plvc::CMarkerData& symbol)
{
    m_symbol = symbol;
    m_reported = symbol;
    if (m_tree) m_tree->UpdatedItems();
}

// Unlike SetSymbol this leaves m_reported alone, so a different code shows up as a change, and it
// does not notify the tree.
void COptionTreeItemVTSymbol::SetCode(int code) { m_symbol.SetCode(code); }

BOOL COptionTreeItemVTSymbol::ValueChanged()
{
    if (m_symbol == m_reported) return FALSE;
    m_reported = m_symbol;
    return TRUE;
}

CString COptionTreeItemVTSymbol::GetTooltipText()
{
    return mfc::Format(u"%s : Index %i", m_label.GetString(), static_cast<int>(m_symbol.GetCode()));
}

void COptionTreeItemVTSymbol::DrawAttribute(CDC* dc, const RECT& rect)
{
    QPainter* p = SamplePainter(*this, dc);
    if (!p) return;
    plvc::CMarkerData sample(m_symbol);
    // The fixed size lets symbols of any size fit the row, while m_symbol keeps its own.
    sample.SetSize(16);
    const POINT at{rect.left + 9, (rect.top + rect.bottom) / 2};
    p->save();
    plvc::DrawPtsMarker(p, sample, &at, 1);
    p->restore();
    DrawName(dc, *this, mfc::Format(u"%i", static_cast<int>(m_symbol.GetCode())),
             RECT{rect.left + 25, rect.top, rect.right, rect.bottom});
}

void COptionTreeItemVTSymbol::BtnClicked()
{
    if (IsReadOnly()) {
        OnSelEndCancel(0, 0);
        return;
    }
    PickerHost<CMarkerSelButton> picker(*this, OT_ITEM_VTSYMBOL);
    picker.button.SetSymbol(m_setIndex, m_symbol.GetCode(), m_symbol.GetFace());
    picker.button.SetFillColor(m_symbol.GetFillColor().GetCOLORREF());
    if (!picker.button.DoDropDown()) {
        OnSelEndCancel(0, 0);
        return;
    }
    // Only the code is taken over; the set, face and fill colour handed to the picker above are
    // not read back.
    m_symbol.SetCode(picker.button.GetCode());
    OnSelEndOK(0, 0);
}
