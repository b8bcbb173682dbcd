/*
 * Runs the layer's dialogs and message boxes and gives them help on F1, number fields in the
 * user's locale, text insertion and progress reports. Dialog procedures pass messages they do not
 * handle to the handler base, which turns help messages into wlShowHelp calls. Message boxes have
 * no such procedure, so an application-wide event filter catches F1 for them and reads the help id
 * from a global that each box sets and restores. Field readers build on one another, from control
 * text to double to int, and change the caller's value only on success.
 */
#include "worksheet/WlDialog.h"

#include "worksheet/WlReport.h"

#include <commonlib/Exception.h>
#include <commonlib/IProgress.h>
#include <mfcwnd/Controls.h>
#include <mfcwnd/Dialog.h>
#include <mfcwnd/DialogProc.h>
#include <commonlib/Logger.h>
#include <QGuiApplication>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QLocale>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <limits>

namespace wkslib2 {

namespace {

// Help id of the innermost open message box; wlMessageBox sets it and puts the former one back.
UINT g_helpId = 0;

// While a box of the layer is open, F1 shows its help page and goes no further.
class HelpKeyFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // All three event types of F1 are swallowed, so that neither a shortcut nor the widget
        // below reacts to it as well.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease || event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F1) {
                // Only the first press shows help; a held key would otherwise ask for it again and
                // again. With Shift the key is swallowed but shows nothing.
                if (event->type() == QEvent::KeyPress && !key->isAutoRepeat()) {
                    try {
                        if (!(key->modifiers() & Qt::ShiftModifier)) wlShowHelp(g_helpId);
                    } catch (...) {
                        // Exceptions must not pass through Qt's event delivery, so they are
                        // reported here.
                        ReportCurrentException(u"_HELP", __LINE__);
                    }
                }
                return true;
            }
        }
        if (event->type() == QEvent::WhatsThis) return true;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

INT_PTR wlRunDialog(CWnd* owner, UINT dialogId, INT_PTR (*procedure)(HWND, UINT, WPARAM, LPARAM), LPARAM parameter)
{
    shr::GString name;
    name.Format(u"Wkslib dialog %d", static_cast<int>(dialogId));
    shr::ScopedLogMessage scope(name);
    const INT_PTR result = DialogBoxParamW(Wl().instance, dialogId, owner ? owner->GetSafeHwnd() : nullptr, procedure, parameter);
    shr::g_Logger.SendVA(shr::LOG_DETAIL, u"%s (returned %lld)", name.GetString(), static_cast<long long>(result));
    // -1 means that the dialog could not be created. It is reported and still returned, so callers
    // should compare with the result they expect and not just test for nonzero.
    if (result == -1) ReportError(kMiscSource, __LINE__, MsgCannotCreateWindow(u"dialog"));
    return result;
}

HWND wlCreateDialog(CWnd* owner, UINT dialogId, INT_PTR (*procedure)(HWND, UINT, WPARAM, LPARAM), LPARAM parameter)
{
    HWND dialog = CreateDialogParamW(Wl().instance, dialogId, owner ? owner->GetSafeHwnd() : nullptr, procedure, parameter);
    if (!dialog) ReportError(kMiscSource, __LINE__, MsgCannotCreateWindow(u"dialog"));
    return dialog;
}

INT_PTR wlHelpMessage(UINT message, WPARAM wParam, UINT helpId)
{
    switch (message) {
    case WM_HELP:
    case WM_CONTEXTMENU:
        if (!(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)) wlShowHelp(helpId);
        return TRUE;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so they are masked off:
        // 0xF182 still matches SC_CONTEXTHELP, 0xF180.
        if ((wParam & 0xFFF0) != SC_CONTEXTHELP) return FALSE;
        wlShowHelp(helpId);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR wlDlgHandler::OnHelp()
{
    return wlHelpMessage(WM_HELP, 0, HelpId());
}

INT_PTR wlDlgHandler::OnHelpMessages()
{
    return wlHelpMessage(m_message, m_wParam, HelpId());
}

INT_PTR wlDlgHandler::OnOtherCommand()
{
    // Only Cancel is handled here, ending the dialog with 2; any other command is left unhandled.
    if (LOWORD(m_wParam) != IDCANCEL) return FALSE;
    EndDialog(m_dialog, 2);
    return TRUE;
}

UINT wlCurrentHelpId()
{
    return g_helpId;
}

CWnd* wlGetOwnerWindow()
{
    // The window set for the layer comes first; the live Qt window is the fallback, and null is
    // returned when there is neither.
    if (CWnd* owner = CWnd::FromHandle(Wl().ownerWindow)) return owner;
    // a window on its way out (hidden, deleted later) owns nothing
    QWidget* owner = mfcwnd::LiveOwnerWindow();
    return owner ? CWnd::FromHandle(mfcwnd::HandleOf(owner)) : nullptr;
}

int wlMessageBox(CWnd* owner, const shr::GString& text, const shr::GString& caption, UINT style, UINT helpId)
{
    if (!owner) owner = wlGetOwnerWindow();
    // boxes nest: each keeps the help id before it and puts it back
    const UINT previous = g_helpId;
    g_helpId = helpId;
    // The filter lives on the stack, so it must be removed on both ways out, return and exception.
    // Qt calls the filter installed last first, so in nested boxes the inner one takes F1 and the
    // outer ones do not see it.
    HelpKeyFilter filter;
    const bool hooked = QCoreApplication::instance() != nullptr;
    if (hooked) QCoreApplication::instance()->installEventFilter(&filter);
    int answer = IDCANCEL;
    try {
        answer = MessageBox(owner ? owner->GetSafeHwnd() : nullptr, text, caption, style);
    } catch (...) {
        if (hooked) QCoreApplication::instance()->removeEventFilter(&filter);
        g_helpId = previous;
        throw;
    }
    if (hooked) QCoreApplication::instance()->removeEventFilter(&filter);
    g_helpId = previous;
    return answer;
}

shr::GString ControlText(CWnd* dialog, int control)
{
    shr::GString text;
    if (dialog)
        if (CWnd* item = dialog->GetDlgItem(control)) item->GetWindowText(text);
    return text;
}

void SetControlText(CWnd* dialog, int control, const shr::GString& text)
{
    if (dialog)
        if (CWnd* item = dialog->GetDlgItem(control)) item->SetWindowText(text);
}

void EnableControl(CWnd* dialog, int control, bool enable)
{
    if (dialog)
        if (CWnd* item = dialog->GetDlgItem(control)) item->EnableWindow(enable);
}

namespace {

char16_t DecimalSign()
{
    return static_cast<char16_t>(QLocale().decimalPoint().unicode());
}

}  // namespace

bool ReadDlgDouble(CWnd* dialog, int control, double& value)
{
    return ParseDlgDouble(ControlText(dialog, control), value);
}

bool ParseDlgDouble(shr::GString text, double& value)
{
    const char16_t sign = DecimalSign();
    if (sign != u'.') {
        // Only the first locale sign becomes a point, as sscanf is to read: with a decimal comma,
        // "1,5" is read as 1.5. Text after the number is ignored, so "12 mm" gives 12, while text
        // that does not start with a number fails and leaves the value alone.
        const int at = text.Find(sign);
        if (at >= 0) text.SetAt(at, u'.');
    }
    double v = 0;
    if (std::sscanf(text.ToUtf8().c_str(), "%lf", &v) != 1) return false;
    value = v;
    return true;
}

bool GetDlgDouble(CWnd* dialog, int control, double& value, int kind, double low, double high)
{
    double v = 0;
    const bool read = ReadDlgDouble(dialog, control, v);
    bool ok = read;
    // The kind selects which limits apply and whether they are included. With low 0 and high 10,
    // kind 3 takes both ends, kind 4 takes 0 but not 10, kind 5 takes 10 but not 0, and kind 6
    // takes neither. Kinds 1 and 2 look only at low, 7 and 8 only at high.
    switch (kind) {
    case 0: break;
    case 1: ok = read && v >= low; break;
    case 2: ok = read && v > low; break;
    case 3: ok = read && v >= low && v <= high; break;
    case 4: ok = read && v >= low && v < high; break;
    case 5: ok = read && v > low && v <= high; break;
    case 6: ok = read && v > low && v < high; break;
    case 7: ok = read && v <= high; break;
    case 8: ok = read && v < high; break;
    default: break;  // any number
    }
    if (!ok) {
        // With a range kind even unreadable text gets the range message, which tells the user what
        // would be accepted.
        const shr::GString message = kind >= 1 && kind <= 8 ? RangeMessage(u"Value", kind, low, high) : MsgInvalid(u"value");
        return ReportFieldWarning(kMiscSource, __LINE__, dialog, control, message);
    }
    value = v;
    return true;
}

bool GetDlgInt(CWnd* dialog, int control, int& value, int kind, int low, int high)
{
    double v = 0;
    if (!GetDlgDouble(dialog, control, v, kind, low, high)) return false;
    // Rounding follows the range check, which sees the number as typed: 2.5 gives 3 and -2.5 gives
    // -3.
    const double rounded = std::round(v);  // half away from zero
    // Converting a double outside the int range is undefined in C++, so such values are set to the
    // nearest limit before the cast.
    if (rounded <= std::numeric_limits<int>::min()) value = std::numeric_limits<int>::min();
    else if (rounded >= std::numeric_limits<int>::max()) value = std::numeric_limits<int>::max();
    else value = static_cast<int>(rounded);
    return true;
}

void SetDlgDouble(CWnd* dialog, int control, const char16_t* format, double value)
{
    shr::GString text;
    // A caller's format must take one double, since the value is its only argument. The point in
    // the result is then replaced by the locale's sign, so 0.5 can appear as 0,5 and
    // ParseDlgDouble reads it back.
    text.Format(format ? format : u"%G", value);
    const char16_t sign = DecimalSign();
    if (sign != u'.') {
        const int at = text.Find(u'.');
        if (at >= 0) text.SetAt(at, sign);
    }
    if (dialog)
        if (CWnd* item = dialog->GetDlgItem(control)) item->SetWindowText(text);
}

void GroupRadioButtons(CWnd* dialog, std::initializer_list<int> ids)
{
    QWidget* parent = dialog ? dialog->GetWidget() : nullptr;
    if (!parent) return;
    // A QButtonGroup is exclusive by default, so checking one button clears the others in the
    // group. The parent widget owns the group and deletes it.
    auto* group = new QButtonGroup(parent);
    for (int id : ids)
        if (CWnd* item = dialog->GetDlgItem(id))
            if (auto* button = qobject_cast<QAbstractButton*>(item->GetWidget())) group->addButton(button);
}

int GetCheckedRadio(CWnd* dialog, int firstId, int lastId)
{
    // The ids must be consecutive and in rising order; a reversed range is a caller's error and
    // throws. -1 means that no button is checked or that there is no dialog.
    if (firstId > lastId) ThrowInternal(kMiscSource, __LINE__);
    for (int id = firstId; id <= lastId; ++id)
        if (dialog && IsDlgButtonChecked(dialog->GetSafeHwnd(), id) == BST_CHECKED) return id;
    return -1;
}

int InsertText(std::u16string& buffer, const shr::GString& text, int position, int capacity)
{
    if (position < 0 || position > static_cast<int>(buffer.size())) ThrowInternal(kMiscSource, __LINE__);
    // Capacity counts a terminator, so the joined length must stay below it: with capacity 10 and
    // 6 characters present, 3 more fit and 4 are refused. A refusal returns 0 and leaves the
    // buffer as it was.
    if (static_cast<int>(buffer.size()) + text.GetLength() >= capacity) return 0;
    buffer.insert(static_cast<std::size_t>(position), text.str());
    return position + text.GetLength();
}

int InsertIntoEdit(CWnd* edit, const shr::GString& text, int position, int capacity)
{
    if (!edit) return position;
    shr::GString current;
    edit->GetWindowText(current);
    // Text already too long is cut to what the capacity allows, and the position is then limited
    // to its end, because InsertText throws for a position outside the buffer.
    std::u16string buffer = current.Left(std::max(0, capacity - 1)).str();
    const int next = InsertText(buffer, text, std::min(position, static_cast<int>(buffer.size())), capacity);
    if (next == 0) {
        QApplication::beep();
        // Without room the control keeps its text and the caller gets its own position back;
        // otherwise the result is the position just behind the inserted text.
        return position;
    }
    edit->SetWindowText(shr::GString(buffer));
    return next;
}

bool LoadText(UINT id, shr::GString& text)
{
    if (text.LoadString(id) && !text.IsEmpty()) return true;
    // On failure the text is still filled, with a message naming the id, so a caller that ignores
    // the result has something to show.
    text.Format(u"Loadstring Failed! ID = %u ", id);
    return false;
}

void CopyText(char16_t* destination, const char16_t* source, int capacity)
{
    if (!destination || capacity < 1) return;
    int i = 0;
    // One place is kept for the terminator: capacity 4 turns "abcdef" into "abc". A null source
    // gives an empty text.
    for (; source && source[i] && i < capacity - 1; ++i) destination[i] = source[i];
    destination[i] = 0;
}

// ---- progress ----

double& CSafeWksLibProgress::LastReported()
{
    // One value shared by all progress objects; neither the constructor nor the destructor resets
    // it.
    static double last = 0;
    return last;
}

CSafeWksLibProgress::CSafeWksLibProgress(const shr::GString& title, int a, int b)
{
    if (Wl().progress) Wl().progress->ProgressStart(title, a, b);
}

CSafeWksLibProgress::~CSafeWksLibProgress()
{
    if (Wl().progress) Wl().progress->ProgressStop();
}

bool CSafeWksLibProgress::SetFraction(double fraction)
{
    double& last = LastReported();
    // Reports are held back until the next whole percent: after 0.237 the threshold is trunc(24.7)
    // / 100 = 0.24, so 0.239 is skipped and 0.24 goes out. A fraction below the last one is
    // reported at once, which lets a new run start again from a low value.
    const double threshold = std::trunc(last * 100 + 1) / 100;
    if (!(fraction < last || fraction >= threshold)) return true;
    last = fraction;
    if (!Wl().progress) return true;
    try {
        Wl().progress->ProgressProportion(fraction);
    } catch (const shr::AbortException&) {
        // The progress object signals a cancel by this exception; callers see it as false and
        // should stop their work. Other exceptions pass through.
        return false;
    }
    return true;
}

bool CSafeWksLibProgress::SetStep(int n)
{
    // Total must be set to a nonzero count before the first step, as it is the divisor: step 7 of
    // 200 gives 0.035.
    if (total == 0) ThrowInternal(kMiscSource, __LINE__);
    return SetFraction(static_cast<double>(n) / total);
}

}  // namespace wkslib2
