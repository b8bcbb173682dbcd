/*
 * Turns an edit into one with buttons beside it. DDX_FileNameCtl takes over the dialog item and
 * calls AddBrowseButtons, which narrows the edit and puts a toolbar, a child of the same parent,
 * in the freed strip. Button commands come back to the edit's OnCommand, which passes them to the
 * parent as the edit's notifications. An event filter on the edit's widget keeps the buttons
 * enabled or disabled with it.
 */
#include "FileNameCtl.h"

#include <mfcwnd/Dialog.h>
#include <mfcwnd/ResourceTables.h>
#include <plotix_err/ErrorReporter.h>

#include <QEvent>
#include <QIcon>
#include <QWidget>

#include <algorithm>

namespace plotix_obsolete {

namespace {

// The toolbar's button size when it names none.
constexpr int kButtonWidth = 23;
constexpr int kButtonHeight = 22;

}  // namespace

// Enables and disables the buttons with the edit.
class CFileNameCtl::EnableWatch : public QObject {
public:
    EnableWatch(CFileNameCtl& edit, QObject* parent) : QObject(parent), m_edit(edit) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            const BOOL on = static_cast<QWidget*>(watched)->isEnabled() ? TRUE : FALSE;
            m_edit.EnableBrowseButton(kInfoCommand, on);
            m_edit.EnableBrowseButton(kBrowseCommand, on);
        }
        // False passes the event on, so the edit still reacts to it.
        return false;
    }

private:
    CFileNameCtl& m_edit;
};

CFileNameCtl::CFileNameCtl() = default;

CFileNameCtl::~CFileNameCtl()
{
    // The watcher has no QObject parent, so it is deleted here, after the widget stops calling it.
    if (m_pWatch) {
        if (QWidget* w = GetWidget()) w->removeEventFilter(m_pWatch);
        delete m_pWatch;
    }
}

void CFileNameCtl::AddBrowseButtons(UINT flags)
{
    CWnd* parent = GetParent();
    if (!parent) Passert(!"pParent");
    const int n = ((flags & kInfoButton) ? 1 : 0) + ((flags & kBrowseButton) ? 1 : 0);
    if (n == 0 || m_pToolBar) return;

    CRect r;
    GetWindowRect(&r);
    CPoint topLeft = r.TopLeft(), bottomRight = r.BottomRight();
    parent->ScreenToClient(&topLeft);
    parent->ScreenToClient(&bottomRight);
    r = CRect(topLeft, bottomRight);

    m_pToolBar = std::make_unique<CToolBarCtrl>();
    if (!m_pToolBar->Create(WS_CHILD | WS_VISIBLE, r, parent, kToolBarId)) {
        // Without a toolbar the edit keeps its full width, and a later call may try again.
        m_pToolBar.reset();
        return;
    }
    // Clicks go to this edit rather than to the parent that holds the bar's window.
    m_pToolBar->SetCommandTarget(this);

    r.right -= n * kButtonWidth;
    const int height = r.Height();
    // A height of 14 grows to 21, 1.5 times as much, and the top moves up 3; a height of 20 would
    // reach 30 but stops at 23.
    if (height < kButtonHeight + 1) {
        const int grown = std::min(static_cast<int>(1.5 * height), kButtonHeight + 1);
        r.top -= (grown - height) / 2;
        r.bottom = r.top + grown;
    }
    MoveWindow(r);
    const CRect bar(r.right, r.top, r.right + n * kButtonWidth, r.bottom);
    m_pToolBar->MoveWindow(bar);
    m_pToolBar->SetButtonSize(CSize(bar.Width() / n, bar.Height() - 1));

    const QIcon info = AfxLoadIcon("dialog-information");
    const QIcon folder = AfxLoadIcon("document-open");
    if (flags == kBrowseButton) {
        m_pToolBar->AddButton(kBrowseCommand, folder, u"Browse");
    } else {
        if (flags & kInfoButton) m_pToolBar->AddButton(kInfoCommand, info, u"Information");
        if (flags & kBrowseButton) m_pToolBar->AddButton(kBrowseCommand, folder, u"Browse");
    }
    SetLimitText(259);
    if (QWidget* w = GetWidget(); w && !m_pWatch) {
        m_pWatch = new EnableWatch(*this, nullptr);
        w->installEventFilter(m_pWatch);
    }
    // The watcher sees only later changes, so an edit that is already disabled needs this first
    // step.
    if (!IsWindowEnabled()) {
        EnableBrowseButton(kInfoCommand, FALSE);
        EnableBrowseButton(kBrowseCommand, FALSE);
    }
}

void CFileNameCtl::EnableBrowseButton(UINT command, BOOL enable)
{
    if (m_pToolBar) m_pToolBar->EnableButton(command, enable);
}

BOOL CFileNameCtl::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT command = LOWORD(wParam);
    if (command != kInfoCommand && command != kBrowseCommand) return CEdit::OnCommand(wParam, lParam);
    if (CWnd* parent = GetParent()) {
        const WORD code = command == kInfoCommand ? kInfoNotification : kBrowseNotification;
        parent->SendMessage(WM_COMMAND, static_cast<WPARAM>(MAKELONG(static_cast<WORD>(GetDlgCtrlID()), code)),
                            reinterpret_cast<LPARAM>(GetSafeHwnd()));
    }
    return TRUE;
}

}  // namespace plotix_obsolete

void DDX_FileNameCtl(CDataExchange* dx, int id, plotix_obsolete::CFileNameCtl& control, const CString& text,
                     UINT flags)
{
    if (control.GetSafeHwnd()) return;
    // A failed takeover leaves the control without a window, so the next exchange tries again.
    if (!control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd)) return;
    control.AddBrowseButtons(flags);
    control.SetWindowText(text);
}
