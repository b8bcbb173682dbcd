/*
 * Moves and stretches a dialog's controls as the dialog changes size. SetResizeTable must come
 * before InitResizing, which records the dialog's size and each listed control's rectangle; OnSize
 * then places the controls from those records.
 */
#include <shrgui/DialogResize.h>

#include <QWidget>

namespace shrgui {

IMPLEMENT_DYNAMIC(CDialogResize, CDialogEx)

CDialogResize::CDialogResize(const DlgTemplate& dialogTemplate, CWnd* parent, bool) : CDialogEx(dialogTemplate, parent) {}

void CDialogResize::SetResizeTable(const Anchor* table)
{
    m_table.clear();
    // The table ends at the entry with id -1; a null table leaves the list empty.
    for (; table && table->id != -1; ++table) m_table.push_back(*table);
}

void CDialogResize::InitResizing(bool, bool useMinSize, DWORD)
{
    QWidget* dialog = GetWidget();
    if (!dialog) return;
    m_initial = CSize(dialog->width(), dialog->height());
    if (useMinSize) dialog->setMinimumSize(dialog->size());
    m_placed.clear();
    for (const Anchor& a : m_table) {
        CWnd* control = GetDlgItem(a.id);
        if (!control || !control->GetWidget()) continue;
        const QRect g = control->GetWidget()->geometry();
        m_placed.push_back({a, CRect(g.left(), g.top(), g.left() + g.width(), g.top() + g.height())});
    }
    m_ready = true;
}

void CDialogResize::OnSize(UINT type, int cx, int cy)
{
    CDialogEx::OnSize(type, cx, cy);
    if (!m_ready) return;
    // Measured from the recorded size, not from the last one, so rounding does not add up over
    // many resizes.
    const int dx = cx - m_initial.cx, dy = cy - m_initial.cy;
    for (const Placed& p : m_placed) {
        CWnd* control = GetDlgItem(p.anchor.id);
        if (!control || !control->GetWidget()) continue;
        // Controls can share the extra width: with dx 100 and 3 parts a share is 33, and part 2
        // moves by 66. Fewer than one part counts as one.
        const int parts = p.anchor.parts > 0 ? p.anchor.parts : 1;
        const int share = dx / parts;
        CRect r = p.rect;
        if (p.anchor.flags & ANCHOR_MOVE_X) r.OffsetRect(dx, 0);
        else r.OffsetRect(share * p.anchor.part, 0);
        if (p.anchor.flags & ANCHOR_MOVE_Y) r.OffsetRect(0, dy);
        if (p.anchor.flags & ANCHOR_STRETCH_X) r.right += share;
        if (p.anchor.flags & ANCHOR_STRETCH_Y) r.bottom += dy;
        control->GetWidget()->setGeometry(r.left, r.top, r.Width(), r.Height());
    }
}

}  // namespace shrgui
