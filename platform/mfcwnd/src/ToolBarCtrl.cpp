/*
 * Builds a command toolbar on QToolBar, where a button is a QAction whose data holds its command
 * id. FindButton turns an id into that action for the methods that check, enable or describe a
 * button. A click sends WM_COMMAND to the command target or, without one, to the parent. For
 * tooltips, TipFilter catches the Qt event and asks GetToolTipText, which lets the parent supply
 * the text through WM_NOTIFY.
 */
#include <mfcwnd/ToolBarCtrl.h>

#include <QAction>
#include <QActionGroup>
#include <QHelpEvent>
#include <QToolBar>
#include <QToolTip>
#include <mfc/QtText.h>

namespace {

using mfc::ToQ;

// Searches in the bar's order and stops at the first match, so an id has to be unique within one
// toolbar to be reachable.
QAction* FindButton(QToolBar* bar, UINT id)
{
    if (!bar) return nullptr;
    for (QAction* action : bar->actions())
        if (action->data().toUInt() == id) return action;
    return nullptr;
}

// Shows the control's tooltip text of one button.
class TipFilter : public QObject {
public:
    // The button is the QObject parent, so the filter is deleted together with the button it
    // watches.
    TipFilter(CToolBarCtrl* bar, UINT id, QObject* parent) : QObject(parent), m_bar(bar), m_id(id) {}
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || !target->isWidgetType()) return false;
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), ToQ(m_bar->GetToolTipText(m_id)), static_cast<QWidget*>(target));
        // Stops the event here; otherwise the button would go on to show its own stored tip.
        return true;
    }

private:
    CToolBarCtrl* m_bar;
    UINT m_id;
};

}  // namespace

IMPLEMENT_DYNAMIC(CToolBarCtrl, CWnd)

QWidget* CToolBarCtrl::CreateWidget(QWidget* parent, DWORD style, DWORD)
{
    auto* bar = new mfcwnd::Bridge<QToolBar>(this, parent);
    if (style & CCS_VERT) bar->setOrientation(Qt::Vertical);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return bar;
}

BOOL CToolBarCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

void CToolBarCtrl::AddButton(UINT commandId, const QIcon& icon, const CString& tooltip)
{
    auto* bar = qobject_cast<QToolBar*>(GetWidget());
    if (!bar) return;
    QAction* action = bar->addAction(icon, ToQ(tooltip));
    action->setToolTip(ToQ(tooltip));
    action->setData(commandId);
    if (QWidget* button = bar->widgetForAction(action)) button->installEventFilter(new TipFilter(this, commandId, button));
    // The target is looked up at each click, so a later change of m_pCommandTarget also affects
    // buttons already added. Masking the id leaves the high word 0, where WM_COMMAND carries the
    // notification code.
    QObject::connect(action, &QAction::triggered, bar, [this, commandId] {
        if (CWnd* target = m_pCommandTarget ? m_pCommandTarget : GetParent())
            target->SendMessage(WM_COMMAND, static_cast<WPARAM>(commandId & 0xFFFF), reinterpret_cast<LPARAM>(GetSafeHwnd()));
    });
}

void CToolBarCtrl::AddCheckButton(UINT commandId, const QIcon& icon, const CString& tooltip)
{
    auto* bar = qobject_cast<QToolBar*>(GetWidget());
    if (!bar) return;
    AddButton(commandId, icon, tooltip);
    QAction* action = FindButton(bar, commandId);
    // The check buttons of a bar share one exclusive group, created with the first of them and
    // found again here as a direct child. Checking one therefore unchecks the others.
    auto* group = bar->findChild<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QActionGroup(bar);
        group->setExclusive(true);
    }
    action->setCheckable(true);
    group->addAction(action);
}

// Returns FALSE for an unknown id or a plain button. Setting the state this way does not emit
// QAction::triggered, so no WM_COMMAND is sent.
BOOL CToolBarCtrl::CheckButton(UINT commandId, BOOL check)
{
    QAction* action = FindButton(qobject_cast<QToolBar*>(GetWidget()), commandId);
    if (!action || !action->isCheckable()) return FALSE;
    action->setChecked(check != FALSE);
    return TRUE;
}

BOOL CToolBarCtrl::IsButtonChecked(UINT commandId) const
{
    QAction* action = FindButton(qobject_cast<QToolBar*>(GetWidget()), commandId);
    return action && action->isChecked();
}

BOOL CToolBarCtrl::EnableButton(UINT commandId, BOOL enable)
{
    QAction* action = FindButton(qobject_cast<QToolBar*>(GetWidget()), commandId);
    if (!action) return FALSE;
    action->setEnabled(enable != FALSE);
    return TRUE;
}

BOOL CToolBarCtrl::IsButtonEnabled(UINT commandId) const
{
    QAction* action = FindButton(qobject_cast<QToolBar*>(GetWidget()), commandId);
    return action && action->isEnabled();
}

int CToolBarCtrl::GetButtonCount() const
{
    auto* bar = qobject_cast<QToolBar*>(GetWidget());
    return bar ? bar->actions().size() : 0;
}

void CToolBarCtrl::SetButtonSize(CSize size)
{
    if (auto* bar = qobject_cast<QToolBar*>(GetWidget())) bar->setIconSize(QSize(size.cx, size.cy));
}

// Asks the parent first and falls back to the text given to AddButton; an unknown id gives an
// empty string.
CString CToolBarCtrl::GetToolTipText(UINT commandId)
{
    QAction* action = FindButton(qobject_cast<QToolBar*>(GetWidget()), commandId);
    if (!action) return CString();
    // Zeroed, so lpszText is still null after the message unless a handler has filled it in.
    TOOLTIPTEXTW tip{};
    tip.hdr = NMHDR{GetSafeHwnd(), commandId, TTN_NEEDTEXTW};
    if (CWnd* parent = GetParent()) {
        parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(GetDlgCtrlID()), reinterpret_cast<LPARAM>(&tip));
        if (tip.lpszText) return CString(tip.lpszText);
    }
    const QString own = action->toolTip();
    return CString(reinterpret_cast<const char16_t*>(own.utf16()), own.size());
}
