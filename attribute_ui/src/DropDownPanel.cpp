/*
 * Shows a dialog as a fixed-size popup, placed by its owner button or else by an anchor rectangle;
 * a left click that reaches the panel cancels it.
 */
#include <plvc/DropDownPanel.h>

#include <QWidget>

namespace plvc {

using shrgui::CDialogEx;

IMPLEMENT_DYNAMIC(CDropDownPanel, CDialogEx)

void CDropDownPanel::ShowAsDropDown()
{
    QWidget* w = GetWidget();
    if (!w) return;
    const QSize size = w->size();
    w->setWindowFlags(Qt::Popup);
    w->setFixedSize(size);
    // A button without a window is used only when there is no anchor to fall back on.
    if (m_pOwnerButton && (m_pOwnerButton->GetSafeHwnd() || m_dropAnchor.IsRectEmpty())) {
        m_pOwnerButton->PositionDropDown(this);
    } else if (!m_dropAnchor.IsRectEmpty()) {
        const CPoint at = DropDownPosition(m_dropAnchor, size.width(), GetSystemMetrics(SM_CXVIRTUALSCREEN));
        w->move(at.x, at.y);
    }
}

void CDropDownPanel::OnLButtonDown(UINT flags, CPoint point)
{
    PostCommand(IDCANCEL);
    shrgui::CDialogEx::OnLButtonDown(flags, point);
}

}  // namespace plvc
