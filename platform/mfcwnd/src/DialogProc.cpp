/*
 * Runs Win32-style dialogs, described by a template and driven by a DLGPROC, on top of CDialog and
 * Qt widgets. Templates are registered by id in one shared map; the modal and modeless entry
 * points look them up there and build a CProcDialog, which offers its messages to the procedure
 * before the base class. EndDialog and the window-long functions find that object again from its
 * HWND and answer FALSE or 0 for other windows. Event filters turn F1, Shift+F1 and the title
 * bar's help button into window messages.
 */
#include <mfcwnd/DialogProc.h>

#include <mfcwnd/OwnerDraw.h>
#include <mfcwnd/PropertySheet.h>
#include <mfcwnd/WinApp.h>

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

#include <map>

namespace {

// F1 and Shift+F1 that reach a window's widget, as the window's help messages.
struct HelpKeyFilter : QObject {
    HelpKeyFilter(QObject* parent, CWnd* owner) : QObject(parent), owner(owner) {}
    CWnd* owner;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F1) {
                // the key is the window's: no shortcut of another window takes it
                if (event->type() == QEvent::ShortcutOverride) {
                    // Qt follows an accepted ShortcutOverride with an ordinary KeyPress, and the
                    // help message is sent on that second event, so one press gives one message.
                    key->accept();
                    return true;
                }
                // Repeats of a held key are swallowed without a message, so holding F1 asks for
                // help once.
                if (!key->isAutoRepeat()) {
                    if (key->modifiers() & Qt::ShiftModifier) owner->SendMessage(WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
                    else owner->SendMessage(WM_HELP, 0, 0);
                }
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Turns the title bar's help button into the window's SC_CONTEXTHELP.
class ContextHelpFilter : public QObject {
public:
    ContextHelpFilter(CWnd* window, QObject* parent) : QObject(parent), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnterWhatsThisMode) {
            m_window->SendMessage(WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CWnd* m_window;
};

std::map<UINT, const DlgTemplate*>& Templates()
{
    // A local static is built at first use, so templates may be registered from other modules'
    // static initialisers. The map holds bare pointers: a template must outlive its registration.
    static std::map<UINT, const DlgTemplate*> templates;
    return templates;
}

// A dialog whose messages go to a procedure first.
class CProcDialog : public CDialog {
public:
    CProcDialog(const DlgTemplate& t, CWnd* parent, DLGPROC procedure, LPARAM parameter)
        : CDialog(t, parent), m_procedure(procedure), m_parameter(parameter)
    {
    }
    LONG_PTR m_user = 0;
    bool m_modeless = false;

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_INITDIALOG) {
            // The base set-up runs before the procedure, which then gets the creator's parameter
            // in place of the message's own lParam.
            CDialog::OnInitDialog();
            const INT_PTR r = m_procedure(GetSafeHwnd(), WM_INITDIALOG, 0, m_parameter);
            if (result) *result = r;
            return TRUE;
        }
        if (m_procedure(GetSafeHwnd(), message, wParam, lParam)) {
            if (result) *result = TRUE;
            return TRUE;
        }
        // When the procedure ignores OK or Cancel, the dialog still ends, with the button's id as
        // its result. Inside the class this name means the member EndDialog, not the free function
        // below.
        if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
            EndDialog(LOWORD(wParam));
            return TRUE;
        }
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
    void OnClose() override
    {
        // A WM_CLOSE the procedure turns down is offered again as a Cancel command. Both calls go
        // straight to the procedure, past the default in OnWndMsg, so nothing here ends the dialog
        // if it ignores both.
        if (!m_procedure(GetSafeHwnd(), WM_CLOSE, 0, 0)) m_procedure(GetSafeHwnd(), WM_COMMAND, IDCANCEL, 0);
    }
    void PostNcDestroy() override
    {
        // A modeless dialog lives on the heap and owns itself. The modal one is a local of
        // DialogBoxParamW and must not be deleted here.
        if (m_modeless) delete this;
    }

private:
    DLGPROC m_procedure;
    LPARAM m_parameter;
};

CProcDialog* ProcDialogOf(HWND hwnd)
{
    return dynamic_cast<CProcDialog*>(CWnd::FromHandlePermanent(hwnd));
}

}  // namespace

void AfxRouteHelpKeys(CWnd* window)
{
    QWidget* widget = window ? window->GetWidget() : nullptr;
    // the filter goes with the window's widget
    if (widget) widget->installEventFilter(new HelpKeyFilter(widget, window));
}

void AfxEnableContextHelpButton(CWnd* window)
{
    QWidget* widget = window ? window->GetWidget() : nullptr;
    if (!widget) return;
    SetContextHelpButton(window, true);
    widget->installEventFilter(new ContextHelpFilter(window, widget));
}

void AfxShowWindowHelp(CWnd* window)
{
    const CDialog* dialog = dynamic_cast<CDialog*>(window);
    // On a property sheet the help is that of the active page: a page with template id 130 asks
    // for topic HID_BASE_RESOURCE + 130.
    if (auto* sheet = dynamic_cast<CPropertySheet*>(window)) dialog = sheet->GetPage(sheet->GetActiveIndex());
    CWinApp* app = AfxGetApp();
    if (!app) return;
    if (dialog)
        app->HtmlHelp(HID_BASE_RESOURCE + dialog->GetTemplate().id, HH_HELP_CONTEXT);
    else
        app->HtmlHelp(0, HH_DISPLAY_TOPIC);
}

void AfxRegisterDialogTemplate(const DlgTemplate* dialogTemplate)
{
    if (dialogTemplate) Templates()[dialogTemplate->id] = dialogTemplate;
}

const DlgTemplate* AfxFindDialogTemplate(UINT id)
{
    // Looking up with find keeps an unknown id from adding a null entry, as operator[] would.
    const auto it = Templates().find(id);
    return it == Templates().end() ? nullptr : it->second;
}

INT_PTR DialogBoxParamW(void*, UINT templateId, HWND owner, DLGPROC procedure, LPARAM parameter)
{
    const DlgTemplate* t = AfxFindDialogTemplate(templateId);
    if (!t || !procedure) return -1;
    CProcDialog dialog(*t, owner ? CWnd::FromHandle(owner) : nullptr, procedure, parameter);
    return dialog.DoModal();
}

HWND CreateDialogParamW(void*, UINT templateId, HWND owner, DLGPROC procedure, LPARAM parameter)
{
    const DlgTemplate* t = AfxFindDialogTemplate(templateId);
    if (!t || !procedure) return nullptr;
    auto* dialog = new CProcDialog(*t, owner ? CWnd::FromHandle(owner) : nullptr, procedure, parameter);
    if (!dialog->Create(owner ? CWnd::FromHandle(owner) : nullptr)) {
        delete dialog;
        return nullptr;
    }
    // Set only after Create has worked: until then this function owns the dialog and deletes it on
    // failure, and a self-deletion in PostNcDestroy would make that a second delete.
    dialog->m_modeless = true;
    return dialog->GetSafeHwnd();
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    CProcDialog* d = ProcDialogOf(dialog);
    if (!d) return FALSE;
    d->EndDialog(static_cast<int>(result));
    return TRUE;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index)
{
    CProcDialog* d = ProcDialogOf(window);
    return d && index == DWLP_USER ? d->m_user : 0;
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value)
{
    CProcDialog* d = ProcDialogOf(window);
    // DWLP_USER is the one slot kept. A return of 0 can mean a refused call or an old value of 0.
    if (!d || index != DWLP_USER) return 0;
    const LONG_PTR old = d->m_user;
    d->m_user = value;
    return old;
}

namespace {
QAbstractButton* ButtonOf(HWND dialog, int id)
{
    CWnd* d = CWnd::FromHandle(dialog);
    CWnd* item = d ? d->GetDlgItem(id) : nullptr;
    // Null for a missing control and also for one that isn't a button, so callers need a single
    // check.
    return item ? qobject_cast<QAbstractButton*>(item->GetWidget()) : nullptr;
}
}  // namespace

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    QAbstractButton* button = ButtonOf(dialog, id);
    return button && button->isChecked() ? BST_CHECKED : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    QAbstractButton* button = ButtonOf(dialog, id);
    if (!button) return FALSE;
    // radio buttons of one group exclude each other; unchecking one needs the group's exclusivity off
    const bool exclusive = button->autoExclusive();
    // Qt won't uncheck the checked button of an exclusive group. Any value other than BST_CHECKED
    // counts as unchecked here.
    if (check != BST_CHECKED) button->setAutoExclusive(false);
    button->setChecked(check == BST_CHECKED);
    button->setAutoExclusive(exclusive);
    return TRUE;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    // With ids 10 to 12 and checkId 11, 10 is cleared, 11 set and 12 cleared. Ids in the range
    // without a button are passed over.
    for (int id = firstId; id <= lastId; ++id) CheckDlgButton(dialog, id, id == checkId ? BST_CHECKED : 0);
    return TRUE;
}
