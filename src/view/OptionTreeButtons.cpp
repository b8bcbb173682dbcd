/*
 * Rows for an option tree that pair a value with a push button. The edit and combo rows share the
 * helpers in optiontree_detail: creating the row's control also makes a hidden action button,
 * activation shows it beside a narrowed control, and commit or deselection hides it again. A row
 * must be in a tree before its create call, because the button is a child of the tree. The line
 * and fill rows take their attributes through SetData and, while inactive, paint a small sample in
 * place of their button. The function row runs a callback and ends the edit by its result.
 */
#include "view/OptionTreeButtons.h"

#include "objects/GraphicsPX.h"

#include <mfcwnd/OwnerDraw.h>
#include <plvc/LibraryState.h>

#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QPainter>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kButtonSpace = 26;  // the button's 24 pixels and a gap of 2
constexpr int kButtonWidth = 24;
constexpr UINT kButtonIdOffset = 10000;

QWidget* TreeWidgetOf(const vtpi::COptionTreeItem& row)
{
    vtpi::COptionTree* tree = row.GetTree();
    return tree ? tree->GetWidget() : nullptr;
}

// A copy of the line for the sample: a twentieth of its width and cap scale.
CLineAttr SampleLine(const CLineAttr& line, bool readOnly)
{
    CLineAttr copy(line);
    copy.m_width /= 20;
    copy.m_capScale /= 20.0;
    if (readOnly) copy.m_color = GetSysColor(COLOR_GRAYTEXT);
    return copy;
}

// While a sample line is drawn, a thousandth of an inch of its width is a
// pixel of the sample, whatever drawing set the library's factor last.
class SampleLineWidths {
public:
    // The factor is library-wide state, so it is saved here and put back by the destructor. At 96
    // DPI it becomes 1/96: a width of 100, cut to 5 by SampleLine, then draws 5 pixels wide. Keep
    // the object alive from setting the pen until the last stroke.
    explicit SampleLineWidths(const GraphicsPX& g) : m_saved(plvc::GetLibraryState().lineWidthFactor)
    {
        plvc::GetLibraryState().lineWidthFactor = g.GetXDPI() > 0 ? 1.0 / g.GetXDPI() : 0.0;
    }
    ~SampleLineWidths() { plvc::GetLibraryState().lineWidthFactor = m_saved; }
    SampleLineWidths(const SampleLineWidths&) = delete;
    SampleLineWidths& operator=(const SampleLineWidths&) = delete;

private:
    double m_saved;
};

CFillAttr SampleFill(const CFillAttr& fill, bool readOnly)
{
    CFillAttr copy(fill);
    // Both colours take the same grey, so a two-colour pattern loses its contrast in a read-only
    // row.
    if (readOnly) copy.m_fgColor = copy.m_bgColor = GetSysColor(COLOR_GRAYTEXT);
    return copy;
}

// Call this after the fill, or the fill would cover the inner part of the outline. It strokes with
// whatever pen g holds at the time.
void DrawSampleBox(GraphicsPX& g, const RECT& attribute)
{
    const RECT box = OptionTreeSampleBox(attribute);
    g.DrawRectangle(shr::Box2d(box.left, box.top, box.right, box.bottom));
}

}  // namespace

RECT OptionTreeSampleBox(const RECT& attribute)
{
    // The box is capped at 100 pixels wide. An attribute of x 200 to 400 and y 50 to 70 gives x
    // 201 to 301 and y 54 to 66; one ending at x 260 gives a right edge of 252.
    RECT box{attribute.left + 1, attribute.top + 4, attribute.right - 8, attribute.bottom - 4};
    box.right = std::min<LONG>(box.right, box.left + 100);
    return box;
}

// --- function button

COptionTreeItemFuncBtn::COptionTreeItemFuncBtn() { m_itemType = OT_ITEM_FUNCBTN; }

void COptionTreeItemFuncBtn::SetArguments(void* a1, void* a2, void* a3)
{
    // Only the pointers are kept, so what they point to must live until the button has been
    // clicked for the last time.
    m_args[0] = a1;
    m_args[1] = a2;
    m_args[2] = a3;
}

void COptionTreeItemFuncBtn::BtnClicked()
{
    // With no callback set the result is false, and the edit ends as a cancel. The result is
    // stored before either end handler runs.
    m_result = m_callback && m_callback(m_args[0], m_args[1], m_args[2]);
    if (m_result)
        OnSelEndOK(0, 0);
    else
        OnSelEndCancel(0, 0);
}

// --- action buttons

IMPLEMENT_DYNAMIC(CActionBtn, CButton)
IMPLEMENT_DYNAMIC(CComboActionBtn, CActionBtn)

void CActionBtn::SetArguments(void* a1, void* a2, void* a3)
{
    m_args[0] = a1;
    m_args[1] = a2;
    m_args[2] = a3;
}

void CActionBtn::OnLButtonUp(UINT flags, CPoint point)
{
    CRect client;
    GetClientRect(&client);
    // A release outside the button runs no action, as with an ordinary button, but focus may still
    // go back to the row's control. The button and its row must survive the action, since both are
    // used after it returns.
    const bool inside = client.PtInRect(point) != FALSE;
    CButton::OnLButtonUp(flags, point);
    if (inside && m_action) m_action(m_args[0], m_args[1], m_args[2]);
    if (ReturnsFocus() && m_row)
        if (QWidget* control = m_row->GetEditor()) control->setFocus(Qt::OtherFocusReason);
}

namespace optiontree_detail {

void CreateActionButton(vtpi::COptionTreeItem& row, CActionBtn& button, const CString& caption)
{
    vtpi::COptionTree* tree = row.GetTree();
    // A second call for the same button changes nothing, because its window already exists.
    if (!tree || button.GetSafeHwnd()) return;
    const RECT a = row.GetAttributeRect();
    // With a right edge of 300 the button spans 274 to 298, leaving the 2-pixel gap at the end.
    const CRect place(a.right - kButtonSpace, a.top, a.right - kButtonSpace + kButtonWidth, a.bottom);
    if (!button.Create(caption, WS_CHILD | WS_VISIBLE, place, tree, row.GetCtrlID() + kButtonIdOffset)) return;
    if (QWidget* w = button.GetWidget()) {
        w->setFont(vtpi::COptionTree::GetNormalFont());
        w->raise();
    }
    button.ShowWindow(SW_HIDE);
    button.SetOwningRow(&row);
}

void PlaceControls(vtpi::COptionTreeItem& row, CActionBtn& button, bool show)
{
    QWidget* control = row.GetEditor();
    const RECT a = row.GetAttributeRect();
    // the control leaves the row's right end to the button while it shows
    if (control) control->setMaximumWidth(show ? std::max(0, int(a.right - a.left) - kButtonSpace) : QWIDGETSIZE_MAX);
    if (!button.GetSafeHwnd()) return;
    button.MoveWindow(a.right - kButtonSpace, a.top, kButtonWidth, a.bottom - a.top);
    button.ShowWindow(show ? SW_SHOW : SW_HIDE);
    // The control and the button can overlap, so the button is brought to the front each time it
    // shows.
    if (show)
        if (QWidget* w = button.GetWidget()) w->raise();
}

bool CursorOnButton(vtpi::COptionTreeItem& row)
{
    QWidget* tree = TreeWidgetOf(row);
    if (!tree) return false;
    const RECT a = row.GetAttributeRect();
    // QRect counts both corner points as inside, hence the bottom less 1. The attribute rectangle
    // is compared in the tree widget's coordinates, so the global cursor position is mapped there
    // first.
    const QRect button(QPoint(a.left + (a.right - a.left) - kButtonSpace, a.top), QPoint(a.right - 2, a.bottom - 1));
    return button.contains(tree->mapFromGlobal(QCursor::pos()));
}

}  // namespace optiontree_detail

// --- edit row with an action button

COptionTreeItemEditBtn::COptionTreeItemEditBtn() { m_itemType = OT_ITEM_EDITBTN; }
COptionTreeItemEditBtn::~COptionTreeItemEditBtn() = default;

BOOL COptionTreeItemEditBtn::CreateEditItem(DWORD options, DWORD)
{
    SetOption(options, TRUE);
    if (!GetEditor()) return FALSE;
    // TRUE reports that the edit control exists; a button that could not be created does not
    // change the result.
    optiontree_detail::CreateActionButton(*this, m_button, CString());
    return TRUE;
}

QWidget* COptionTreeItemEditBtn::CreateEditor(QWidget* parent) { return vtpi::COptionTreeItemEdit::CreateEditor(parent); }

void COptionTreeItemEditBtn::OnActivate()
{
    if (QLineEdit* line = Line()) {
        line->show();
        line->setCursorPosition(0);
        line->deselect();
    }
    optiontree_detail::PlaceControls(*this, m_button, true);
    // This focus reason matters: QLineEdit selects its whole text when focus arrives by Tab or
    // shortcut, which would undo the deselect above.
    if (QWidget* control = GetEditor()) control->setFocus(Qt::OtherFocusReason);
}

void COptionTreeItemEditBtn::OnMove() { optiontree_detail::PlaceControls(*this, m_button, IsActivated()); }

void COptionTreeItemEditBtn::OnCommit() { optiontree_detail::PlaceControls(*this, m_button, false); }

void COptionTreeItemEditBtn::OnDeSelect() { optiontree_detail::PlaceControls(*this, m_button, false); }

// Pressing the button can take focus from the edit control. Ending the edit at that moment would
// hide the button through OnCommit or OnDeSelect before the mouse release could run its action.
bool COptionTreeItemEditBtn::KeepEditOnFocusLoss() { return optiontree_detail::CursorOnButton(*this); }

// --- combo-box row with an action button

COptionTreeItemComboBtn::COptionTreeItemComboBtn() { m_itemType = OT_ITEM_COMBOBTN; }
COptionTreeItemComboBtn::~COptionTreeItemComboBtn() = default;

BOOL COptionTreeItemComboBtn::CreateComboItem(DWORD, DWORD style, const CString& caption)
{
    // The base call's result is not used; whether the control exists is tested below instead.
    vtpi::COptionTreeItemComboBox::CreateComboItem(style);
    m_caption = caption;
    if (!GetEditor()) return FALSE;
    optiontree_detail::CreateActionButton(*this, m_button, m_caption);
    return TRUE;
}

QWidget* COptionTreeItemComboBtn::CreateEditor(QWidget* parent)
{
    return vtpi::COptionTreeItemComboBox::CreateEditor(parent);
}

void COptionTreeItemComboBtn::OnActivate()
{
    if (QWidget* control = GetEditor()) control->show();
    optiontree_detail::PlaceControls(*this, m_button, true);
    if (QWidget* control = GetEditor()) control->setFocus(Qt::OtherFocusReason);
}

void COptionTreeItemComboBtn::OnMove() { optiontree_detail::PlaceControls(*this, m_button, IsActivated()); }

void COptionTreeItemComboBtn::OnCommit() { optiontree_detail::PlaceControls(*this, m_button, false); }

void COptionTreeItemComboBtn::OnDeSelect() { optiontree_detail::PlaceControls(*this, m_button, false); }

bool COptionTreeItemComboBtn::KeepEditOnFocusLoss() { return optiontree_detail::CursorOnButton(*this); }

// --- sample rows

bool BeginOptionTreeSample(vtpi::COptionTreeItemVTDlgBtn& row, CDC* dc)
{
    // An active row shows its controls, so no sample is painted over them. On false the callers
    // return with m_rcAttribute still empty.
    if (!dc || row.IsActivated() || !row.GetTree()) return false;
    QWidget* button = row.GetButtonWindow();
    if (!button) return false;
    button->hide();
    return dc->GetPainter() != nullptr;
}

COptionTreeItemLineBtn::COptionTreeItemLineBtn() { m_itemType = OT_ITEM_LINEBTN; }

void COptionTreeItemLineBtn::SetData(void* data)
{
    // The pointer must be to a CLineAttr, which is copied; null keeps the line already held.
    if (data) m_Line = *static_cast<const CLineAttr*>(data);
}

void COptionTreeItemLineBtn::DrawAttribute(CDC* dc, const RECT& rect)
{
    m_rcAttribute = RECT{};
    if (!BeginOptionTreeSample(*this, dc)) return;
    QPainter* p = dc->GetPainter();
    p->save();
    p->setFont(vtpi::COptionTree::GetNormalFont());
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    {
        GraphicsPX g(dc);
        const SampleLineWidths widths(g);
        g.SetPenFromLineAttr(SampleLine(m_Line, IsReadOnly() != FALSE), true);
        // The division is done in integers, so the line sits on a whole pixel: top 10 and bottom
        // 31 give 20.
        const double y = (rect.top + rect.bottom) / 2;
        // An attribute from 200 to 400 gives a line from 201 to 300, and one ending at 260 stops
        // at 252.
        const DPoint2 ends[2] = {DPoint2(rect.left + 1, y), DPoint2(std::min<LONG>(rect.right, rect.left + 108) - 8, y)};
        g.DrawPolylineWithCaps(ends, 2);
    }
    if (m_Line.m_style == CLineAttr::STYLE_INVISIBLE) {
        // centred in the attribute rectangle
        RECT box = rect;
        dc->DrawText(u"Invisible", &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    dc->SetBkMode(oldMode);
    p->restore();
    // The size is stored with its origin at 0,0 rather than at the place drawn, and only once the
    // sample is complete.
    m_rcAttribute = RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top};
}

COptionTreeItemFillBtn::COptionTreeItemFillBtn() { m_itemType = OT_ITEM_FILLBTN; }

void COptionTreeItemFillBtn::SetData(void* data)
{
    if (data) m_Fill = *static_cast<const CFillAttr*>(data);
}

void COptionTreeItemFillBtn::DrawAttribute(CDC* dc, const RECT& rect)
{
    m_rcAttribute = RECT{};
    if (!BeginOptionTreeSample(*this, dc)) return;
    QPainter* p = dc->GetPainter();
    p->save();
    {
        GraphicsPX g(dc);
        const RECT box = OptionTreeSampleBox(rect);
        const shr::Box2d bounds(box.left, box.top, box.right, box.bottom);
        g.FillWithFillAttr(SampleFill(m_Fill, IsReadOnly() != FALSE), &bounds);
        DrawSampleBox(g, rect);
    }
    p->restore();
    m_rcAttribute = RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top};
}

COptionTreeItemLineFillBtn::COptionTreeItemLineFillBtn() { m_itemType = OT_ITEM_LINEFILLBTN; }

void COptionTreeItemLineFillBtn::DrawAttribute(CDC* dc, const RECT& rect)
{
    m_rcAttribute = RECT{};
    if (!BeginOptionTreeSample(*this, dc)) return;
    QPainter* p = dc->GetPainter();
    p->save();
    {
        GraphicsPX g(dc);
        const bool readOnly = IsReadOnly() != FALSE;
        // The outline is stroked with the row's own line, so the factor has to stay in force past
        // the fill, until DrawSampleBox is done.
        const SampleLineWidths widths(g);
        g.SetPenFromLineAttr(SampleLine(m_Line, readOnly), true);
        const RECT box = OptionTreeSampleBox(rect);
        const shr::Box2d bounds(box.left, box.top, box.right, box.bottom);
        g.FillWithFillAttr(SampleFill(m_Fill, readOnly), &bounds);
        DrawSampleBox(g, rect);
    }
    p->restore();
    m_rcAttribute = RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top};
}

COptionTreeItemTextBtn::COptionTreeItemTextBtn() { m_itemType = OT_ITEM_TEXTBTN; }
