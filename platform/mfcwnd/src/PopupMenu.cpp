// Pop-up menus tracked at a screen point, as a Qt menu run modally.
#include <mfcwnd/CWnd.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/Menu.h>

#include <QAction>
#include <QMenu>
#include <QPointer>

BOOL TrackPopupMenu(HMENU menu, UINT, int x, int y, int, HWND owner, const RECT*)
{
    if (!IsMenu(menu)) return FALSE;
    CWnd* target = CWnd::FromHandle(owner);
    QMenu popup;
    mfcwnd::FillMenu(nullptr, &popup, menu, target);
    if (target) {
        QPointer<QWidget> alive(target->GetWidget());
        target->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
        if (!alive) return FALSE;
        if (CFrameWnd* frame = AfxGetParentFrame(target)) frame->UpdateMenuActions(&popup);
    }
    const QPointer<QWidget> alive(target ? target->GetWidget() : nullptr);
    const bool chosen = popup.exec(QPoint(x, y)) != nullptr;
    // the menu has closed: the owner hears so as after any tracked menu
    if (alive)
        if (CWnd* wnd = CWnd::FromHandlePermanent(mfcwnd::HandleOf(alive.data())))
            wnd->SendMessage(WM_MENUSELECT, MAKELONG(0, 0xFFFF), 0);
    return chosen ? TRUE : FALSE;
}
