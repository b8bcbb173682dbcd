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
    if (m_pOwnerButton) m_pOwnerButton->PositionDropDown(this);
}

void CDropDownPanel::OnLButtonDown(UINT flags, CPoint point)
{
    PostCommand(IDCANCEL);
    shrgui::CDialogEx::OnLButtonDown(flags, point);
}

}  // namespace plvc
