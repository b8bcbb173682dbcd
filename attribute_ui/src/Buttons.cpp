/*
 * Draws owner-drawn buttons in layers and runs the drop-down cycle. The base class draws edge and
 * focus, then writes the shrunken inner rectangle back into the draw structure; derived buttons
 * paint into what is left, so their base call has to come first. A drop-down button opens on a
 * mouse press or the space key, keeps m_dropped set while DoDropDown runs, and notifies its parent
 * if that answers true.
 */
#include <plvc/Buttons.h>

#include <plvc/DrawSamples.h>
#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>
#include <winapi/VirtualKeys.h>

#include <QAbstractButton>
#include <QPainter>
#include <QWidget>

namespace plvc {

IMPLEMENT_DYNAMIC(C3DButton, CButton)
IMPLEMENT_DYNAMIC(CDropButton, C3DButton)
IMPLEMENT_DYNAMIC(CLineButton, C3DButton)
IMPLEMENT_DYNAMIC(CMarkerButton, C3DButton)

void C3DButton::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    CDC* dc = drawItem ? mfcwnd::DCFromHandle(drawItem->hDC) : nullptr;
    if (!dc) return;
    CRect r(drawItem->rcItem);
    // BF_ADJUST makes DrawEdge shrink r to the area inside the edge, and the steps below start
    // from that smaller rectangle.
    constexpr UINT flags = BF_RECT | BF_MIDDLE | BF_SOFT | BF_ADJUST;
    if (drawItem->itemState & ODS_SELECTED) {
        DrawEdge(dc, &r, EDGE_SUNKEN, flags);
        r.OffsetRect(1, 1);
    } else {
        DrawEdge(dc, &r, EDGE_RAISED, flags);
    }
    r.right -= 1;
    r.bottom -= 1;
    if (drawItem->itemState & ODS_FOCUS) DrawFocusRect(dc, &r);
    r.DeflateRect(2, 2);
    // The clip stays on the device context after the return, so what derived classes draw next is
    // held inside this rectangle too.
    IntersectClipRect(dc, r);
    drawItem->rcItem = r;
}

void DrawDropArrow(CDC* dc, const RECT& inner)
{
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    if (!p) return;
    const QColor color = mfcwnd::ToQColor(mfcwnd::SystemColor(COLOR_BTNTEXT));
    // Rows of 7, 5, 3 and 1 pixels, each starting one pixel further right, form a triangle
    // pointing down. With inner.right at 100 the top row covers x 92 to 98.
    for (int i = 0; i < 4; ++i) {
        const int x = inner.right - 8 + i;
        const int y = (inner.top + inner.bottom - 4) / 2 + i;
        p->fillRect(QRect(x, y, 7 - 2 * i, 1), color);
    }
}

void CDropButton::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    if (!drawItem) return;
    const UINT state = drawItem->itemState;
    // The button looks pressed for as long as its drop-down is open; the caller's state is put
    // back after the base has drawn.
    if (m_dropped) drawItem->itemState |= ODS_SELECTED;
    C3DButton::DrawItem(drawItem);
    drawItem->itemState = state;
    DrawDropArrow(mfcwnd::DCFromHandle(drawItem->hDC), drawItem->rcItem);
    drawItem->rcItem.right -= 10;
}

CPoint DropDownPosition(const CRect& button, int dropDownWidth, int screenWidth)
{
    int x = button.left;
    // Shifts the drop-down left so that it ends at the screen edge: a left of 1800 and a width of
    // 200 on a 1920 screen give 1720.
    if (x + dropDownWidth > screenWidth) x = screenWidth - dropDownWidth;
    return CPoint(x, button.bottom);
}

void CDropButton::PositionDropDown(CWnd* dropDown)
{
    if (!dropDown) return;
    CRect button, panel;
    GetWindowRect(&button);
    dropDown->GetWindowRect(&panel);
    QWidget* w = dropDown->GetWidget();
    const bool popup = w && w->isWindow() && (w->windowFlags() & Qt::Popup) == Qt::Popup;
    // a popup has no frame: its window is its client area
    const int width = popup ? w->width() : panel.Width();
    const CPoint at = DropDownPosition(button, width, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    if (popup) w->setGeometry(at.x, at.y, w->width(), w->height());
    else dropDown->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDropButton::SendNotification(UINT code)
{
    NMHDR header{};
    header.hwndFrom = m_hWnd;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    header.code = code;
    AfxSendNotify(this, &header);
}

void CDropButton::Drop()
{
    // A press or key that arrives while DoDropDown is still running must not open a second
    // drop-down.
    if (m_dropped) return;
    m_dropped = true;
    const bool changed = DoDropDown();
    // Sent before m_dropped is cleared, so a parent's handler cannot reopen the drop-down through
    // Drop.
    if (changed) SendNotification(BN_VALUECHANGED);
    m_dropped = false;
    // the press that opened the drop-down ended inside it
    if (auto* button = qobject_cast<QAbstractButton*>(GetWidget())) button->setDown(false);
    Invalidate();
}

void CDropButton::OnLButtonDown(UINT flags, CPoint point)
{
    C3DButton::OnLButtonDown(flags, point);
    Drop();
}

void CDropButton::OnKeyDown(UINT ch, UINT repeat, UINT flags)
{
    C3DButton::OnKeyDown(ch, repeat, flags);
    if (ch == VK_SPACE) Drop();
}

void DrawInvisibleText(CDC* dc, RECT rect)
{
    if (!dc) return;
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(mfcwnd::SystemColor(COLOR_BTNTEXT));
    dc->DrawText(CString(u"Invisible"), &rect, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
}

void CLineButton::SetLine(const CLineData& line, CLineStyleTable* table)
{
    m_line = line;
    m_table = table;
    Invalidate();
}

void CLineButton::SetColor(COLORREF) { Invalidate(); }

void CLineButton::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    C3DButton::DrawItem(drawItem);
    CDC* dc = drawItem ? mfcwnd::DCFromHandle(drawItem->hDC) : nullptr;
    if (!dc) return;
    // A null pen would leave the button blank, so a word stands in for the line.
    if (m_line.GetStyle() == vtd::PenStyleNull) {
        DrawInvisibleText(dc, drawItem->rcItem);
        return;
    }
    DrawButtonLine(dc->GetPainter(), drawItem->rcItem, m_line, m_table ? m_table : GetGlobalLineStyleTable(), 1.0);
}

CMarkerButton::CMarkerButton() { InitMarkerBundle(m_bundle, -1, 0, 200.0, 0, 0, 0); }

void CMarkerButton::SetMarker(const MARKERBUNDLE& bundle, const FONTITEM& face)
{
    m_bundle = bundle;
    m_face = face;
    Invalidate();
}

void CMarkerButton::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    C3DButton::DrawItem(drawItem);
    CDC* dc = drawItem ? mfcwnd::DCFromHandle(drawItem->hDC) : nullptr;
    if (dc) DrawButtonMarker(dc->GetPainter(), drawItem->rcItem, m_bundle, m_face);
}

}  // namespace plvc
