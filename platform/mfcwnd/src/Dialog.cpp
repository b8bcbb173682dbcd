/*
 * Builds dialogs from templates as Qt widgets, runs them modally or modelessly, and moves values
 * between controls and variables. PrepareCreate works out the dialog units first, because
 * BuildControls needs them to place the controls while the window is created. WM_INITDIALOG then
 * fills the controls through UpdateData(FALSE). OK runs the same exchange in the other direction,
 * and a failed check throws a user exception that UpdateData catches, so the dialog stays open.
 * EndDialog records the result and the ended flag, which DoModal and Create look at afterwards.
 */
#include <mfcwnd/Dialog.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/ListCtrl.h>
#include <mfcwnd/Resources.h>
#include <mfcwnd/UpDown.h>
#include <mfcwnd/WndClass.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <limits>

namespace {

QString ToQ(const char16_t* s) { return s ? QString::fromUtf16(s) : QString(); }

// The dialog's widget: Esc, the close box and Enter go through the
// dialog's command handling instead of closing it directly.
class DialogWidget : public mfcwnd::Bridge<QDialog> {
public:
    DialogWidget(CWnd* owner, QWidget* parent) : Bridge<QDialog>(owner, parent) {}
    // QDialog would close at once here. Sent as a command, the request reaches OnCancel, and the
    // widget closes when EndDialog calls done.
    void reject() override { Command(IDCANCEL); }
    void accept() override { Command(IDOK); }

private:
    void Command(int id)
    {
        if (CWnd* owner = Owner()) owner->SendMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(id), BN_CLICKED), 0);
    }
};

// Picks the colour message for a control. Read-only edits count as static controls, as they do in
// Windows, and widgets not listed are treated as static too.
UINT CtlColorKind(QWidget* w)
{
    if (qobject_cast<QLineEdit*>(w)) return static_cast<QLineEdit*>(w)->isReadOnly() ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
    if (qobject_cast<QPlainTextEdit*>(w)) return static_cast<QPlainTextEdit*>(w)->isReadOnly() ? CTLCOLOR_STATIC : CTLCOLOR_EDIT;
    if (qobject_cast<QListWidget*>(w)) return CTLCOLOR_LISTBOX;
    if (qobject_cast<QAbstractButton*>(w)) return CTLCOLOR_BTN;
    return CTLCOLOR_STATIC;
}

// Before a control paints, its dialog is asked for its colours
// (WM_CTLCOLOR*), and what the handler chose is applied.
class CtlColorFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !target->isWidgetType()) return false;
        auto* control = static_cast<QWidget*>(target);
        CWnd* dialog = CWnd::FromHandlePermanent(mfcwnd::HandleOf(control->parentWidget()));
        CWnd* wnd = CWnd::FromHandle(mfcwnd::HandleOf(control));
        if (!dialog || !wnd) return false;
        CClientDC dc(wnd);
        // Loads the current colour first, so a handler that sets just a background brush keeps the
        // control's text colour.
        dc.SetTextColor(mfcwnd::FromQColor(control->palette().color(QPalette::WindowText)));
        // The kind is an offset from WM_CTLCOLORMSGBOX: CTLCOLOR_EDIT is 1 and gives
        // WM_CTLCOLOREDIT, CTLCOLOR_STATIC is 6 and gives WM_CTLCOLORSTATIC.
        const UINT kind = CtlColorKind(control);
        auto brush = reinterpret_cast<HBRUSH>(
            dialog->SendMessage(WM_CTLCOLORMSGBOX + kind, reinterpret_cast<WPARAM>(dc.GetSafeHdc()),
                                reinterpret_cast<LPARAM>(wnd->GetSafeHwnd())));
        QColor back;
        // No brush, or one without a colour to read, leaves the control's look unchanged.
        if (!brush || !mfcwnd::BrushColor(brush, back)) return false;
        QPalette pal = control->palette();
        const QColor text = mfcwnd::ToQColor(dc.GetTextColor());
        // Setting a palette triggers another paint, which comes back through this filter. Without
        // the comparison the control would repaint without end.
        if (pal.color(QPalette::Window) != back || pal.color(QPalette::WindowText) != text) {
            pal.setColor(QPalette::Window, back);
            // Labels take their colours from Window and WindowText, edits and lists from Base and
            // Text, so both pairs are set.
            pal.setColor(QPalette::Base, back);
            pal.setColor(QPalette::WindowText, text);
            pal.setColor(QPalette::Text, text);
            control->setPalette(pal);
            // A child widget does not fill its background by default, so the colour would not show
            // on a label.
            control->setAutoFillBackground(true);
        }
        return false;
    }
};

// Does not return, since Fail ends by throwing. The exchange functions depend on that: the
// assignment after a failed check is not reached and the variable keeps its value.
void FailWith(CDataExchange* dx, const CString& message)
{
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    dx->Fail();
}

}  // namespace

// --- data exchange

HWND CDataExchange::PrepareCtrl(int id)
{
    CWnd* control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
    // This is not a user exception, so UpdateData does not catch it: an id missing from the
    // template reaches the dialog's caller.
    if (!control) AfxThrowNotSupportedException();
    // Remembered for Fail, which returns the focus there, and for DDV_MaxChars. A DDV call
    // therefore has to follow the DDX call of its own control.
    m_idLastControl = id;
    return control->GetSafeHwnd();
}

void CDataExchange::Fail()
{
    // The focus is moved before the throw; 0 means that no control has been prepared yet.
    if (m_idLastControl) mfcwnd::ReturnFocusToItem(m_pDlgWnd, m_idLastControl);
    AfxThrowUserException();
}

void mfcwnd::ReturnFocusToItem(CWnd* dialog, int id)
{
    CWnd* item = dialog ? dialog->GetDlgItem(id) : nullptr;
    QWidget* control = item ? item->GetWidget() : nullptr;
    if (!control) return;
    // Called from the control's kill-focus notice, this runs inside the
    // focus change to the next control, which then gives that control no
    // focus-in. While the box's window still holds the activation, the
    // control becomes the dialog's focus child, which takes the focus when
    // the dialog is active again.
    control->setFocus(Qt::OtherFocusReason);
    // Selecting the text lets the user's next keystroke replace the refused entry.
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
    else if (auto* multiLine = qobject_cast<QPlainTextEdit*>(control))
        multiLine->selectAll();
    QWidget* window = control->window();
    if (window->isVisible() && !window->isActiveWindow()) window->activateWindow();
}

void mfcwnd::ReturnFocusToItem(CWnd* dialog, int id, const CString& putBack)
{
    // The text is restored first, so that the selection made afterwards covers the restored text.
    if (CWnd* item = dialog ? dialog->GetDlgItem(id) : nullptr) item->SetWindowText(putBack);
    ReturnFocusToItem(dialog, id);
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // The exchange runs again with each UpdateData; a control that is already attached is left
    // alone.
    if (control.GetSafeHwnd()) return;
    HWND h = dx->PrepareCtrl(id);
    if (!control.Attach(h)) AfxThrowNotSupportedException();
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    CWnd* control = CWnd::FromHandle(dx->PrepareEditCtrl(id));
    if (dx->m_bSaveAndValidate)
        control->GetWindowText(value);
    else
        control->SetWindowText(value);
}

namespace {

bool ParseLong(const CString& text, long long& out)
{
    bool ok = false;
    // Surrounding blanks are allowed, so " 42 " gives 42. Empty text, "4.5" and numbers too large
    // for a long long fail.
    out = QString::fromUtf16(text.GetString(), text.GetLength()).trimmed().toLongLong(&ok);
    return ok;
}

}  // namespace

namespace {

// An integer field of type T: the text must be a whole number in T's range.
template <typename T>
void ExchangeInteger(CDataExchange* dx, int id, T& value, const char16_t* format, const char16_t* failure)
{
    CWnd* control = CWnd::FromHandle(dx->PrepareEditCtrl(id));
    if (dx->m_bSaveAndValidate) {
        CString text;
        control->GetWindowText(text);
        long long v = 0;
        // The range is tested in long long, before narrowing. For UINT, "-1" and "4294967296" are
        // refused while "4294967295" passes.
        if (!ParseLong(text, v) || v < static_cast<long long>(std::numeric_limits<T>::min()) ||
            v > static_cast<long long>(std::numeric_limits<T>::max()))
            FailWith(dx, failure);
        value = static_cast<T>(v);
    } else {
        CString text;
        // The format has to match T, which is why each DDX_Text overload passes its own.
        text.Format(format, value);
        control->SetWindowText(text);
    }
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, int& value) { ExchangeInteger(dx, id, value, u"%d", u"Please enter an integer."); }

void DDX_Text(CDataExchange* dx, int id, UINT& value)
{
    ExchangeInteger(dx, id, value, u"%u", u"Please enter a positive integer.");
}

void DDX_Text(CDataExchange* dx, int id, double& value)
{
    CWnd* control = CWnd::FromHandle(dx->PrepareEditCtrl(id));
    if (dx->m_bSaveAndValidate) {
        CString text;
        control->GetWindowText(text);
        bool ok = false;
        const double v = QString::fromUtf16(text.GetString(), text.GetLength()).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) FailWith(dx, u"Please enter a number.");
        value = v;
    } else {
        CString text;
        // Fifteen significant digits keep 0.1 from being shown as 0.10000000000000001.
        text.Format(u"%.15g", value);
        control->SetWindowText(text);
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value)
{
    auto* button = qobject_cast<QAbstractButton*>(mfcwnd::WidgetOf(dx->PrepareCtrl(id)));
    // A control of another kind is skipped without an error, and the variable keeps its value.
    if (!button) return;
    if (dx->m_bSaveAndValidate)
        value = button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
    else
        button->setChecked(value == BST_CHECKED);
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index)
{
    auto* combo = qobject_cast<QComboBox*>(mfcwnd::WidgetOf(dx->PrepareCtrl(id)));
    if (!combo) return;
    // An empty selection is saved as -1. When loading, an index outside the list clears the
    // selection.
    if (dx->m_bSaveAndValidate)
        index = combo->currentIndex();
    else
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void DDX_CBString(CDataExchange* dx, int id, CString& value)
{
    auto* combo = qobject_cast<QComboBox*>(mfcwnd::WidgetOf(dx->PrepareCtrl(id)));
    if (!combo) return;
    if (dx->m_bSaveAndValidate) {
        // Without a current item the value is saved as an empty string.
        const QString text = combo->currentIndex() >= 0 ? combo->currentText() : QString();
        value = CString(text.toStdU16String());
    } else {
        // Matches the whole text with case respected; MatchFixedString alone would ignore case. No
        // match gives -1, which clears the selection.
        combo->setCurrentIndex(combo->findText(QString::fromStdU16String(value.GetString()), Qt::MatchFixedString | Qt::MatchCaseSensitive));
    }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal)
{
    // Both limits are allowed values. By this time DDX_Text has already stored the number, so
    // after a failure the variable holds the value that was refused.
    if (!dx->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    CString message;
    message.Format(u"Please enter an integer between %d and %d.", minVal, maxVal);
    FailWith(dx, message);
}

void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal)
{
    if (!dx->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    CString message;
    message.Format(u"Please enter an integer between %u and %u.", minVal, maxVal);
    FailWith(dx, message);
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal)
{
    // The test asks whether the value lies inside the range, so a NaN, which fails both
    // comparisons, is refused.
    if (!dx->m_bSaveAndValidate || (value >= minVal && value <= maxVal)) return;
    CString message;
    message.Format(u"Please enter a number between %.15g and %.15g.", minVal, maxVal);
    FailWith(dx, message);
}

void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars)
{
    // When loading, the limit is set on the single-line edit that was prepared last, so the user
    // cannot type past it. When saving, the length is checked, which also covers controls without
    // such a limit.
    if (!dx->m_bSaveAndValidate) {
        if (auto* edit = qobject_cast<QLineEdit*>(mfcwnd::WidgetOf(dx->PrepareCtrl(dx->m_idLastControl))))
            edit->setMaxLength(std::max(maxChars, 0));
        return;
    }
    if (value.GetLength() <= maxChars) return;
    CString message;
    message.Format(u"Enter no more than %d characters.", maxChars);
    FailWith(dx, message);
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT)
{
    // The application's name becomes the title, or an empty one while there is no application
    // object.
    return MessageBox(nullptr, text, AfxGetApp() ? AfxGetApp()->m_pszAppName.GetString() : u"", type);
}

int MessageBox(HWND, LPCTSTR text, LPCTSTR caption, UINT type)
{
    // A message box needs a QApplication; without one nothing is shown and the answer is Cancel.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return IDCANCEL;
    // a window on its way out (hidden, queued for deletion) takes no box with
    // it; should the parent still go while the box is open, the box goes
    // with it (the call answers Cancel) and is deleted here only otherwise
    QPointer<QMessageBox> owned = new QMessageBox(mfcwnd::LiveOwnerWindow());
    QMessageBox& box = *owned;
    box.setText(ToQ(text));
    box.setWindowTitle(caption ? QString::fromUtf16(caption) : QString());
    // The second hex digit of type selects the icon and the lowest one the buttons: 0x34 is
    // MB_ICONEXCLAMATION with MB_YESNO.
    switch (type & 0xF0) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (type & 0x0F) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    const int answer = box.exec();
    // If the parent already took the box with it, the pointer is null and the delete does nothing.
    // The reference box must not be used after exec.
    delete owned.data();
    switch (answer) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

// --- CDialog

IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(const DlgTemplate& dialogTemplate, CWnd* parent) : m_pTemplate(&dialogTemplate), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

// Makes the dialog's widget and its children from the template. The constructor kept the
// template's address, so the template has to outlive the dialog.
QWidget* CDialog::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    auto* dialog = new DialogWidget(this, parent);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    if (m_pTemplate->fontName) {
        QFont font(ToQ(m_pTemplate->fontName));
        if (m_pTemplate->pointSize > 0) font.setPointSize(m_pTemplate->pointSize);
        // Set before the controls are built, because a combo box takes its height from a size hint
        // that depends on the font.
        dialog->setFont(font);
    }
    BuildControls(dialog);
    return dialog;
}

void CDialog::BuildControls(QWidget* dialog)
{
    HINSTANCE module = AfxRegisterModule(m_pTemplate->module);
    // One filter serves all the controls; the dialog owns it.
    auto* colors = new CtlColorFilter(dialog);
    QWidget* previous = nullptr;
    for (const DlgItem& item : m_pTemplate->items) {
        // Template coordinates are in dialog units. MapDialogRect needs the base units from
        // PrepareCreate, so that has to run before the window is created.
        CRect r(item.x, item.y, item.x + item.cx, item.y + item.cy);
        MapDialogRect(&r);
        const QString text = ToQ(item.text);
        QWidget* w = nullptr;
        switch (item.kind) {
        case DlgItemKind::Text: {
            auto* label = new QLabel(dialog);
            const DWORD align = item.style & 0x1F;
            label->setAlignment((align == SS_CENTER ? Qt::AlignHCenter : align == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft) |
                                Qt::AlignTop);
            label->setWordWrap(true);
            w = label;
            break;
        }
        case DlgItemKind::Icon: {
            auto* label = new QLabel(dialog);
            w = label;
            break;
        }
        case DlgItemKind::Frame: {
            auto* frame = new QFrame(dialog);
            const DWORD kind = item.style & 0x1F;
            if (kind == SS_BLACKRECT || kind == SS_GRAYRECT) {
                frame->setAutoFillBackground(true);
                QPalette pal = frame->palette();
                pal.setColor(QPalette::Window, kind == SS_BLACKRECT ? Qt::black : Qt::gray);
                frame->setPalette(pal);
            }
            if (item.style & SS_SUNKEN) {
                frame->setFrameShape(QFrame::Panel);
                frame->setFrameShadow(QFrame::Sunken);
            }
            w = frame;
            break;
        }
        case DlgItemKind::PushButton:
        case DlgItemKind::DefPushButton:
            // No owner is passed: template controls start as Qt widgets without a C++ window
            // object, which DDX_Control can attach later.
            w = AfxMakeButtonWidget(nullptr, dialog, item.kind == DlgItemKind::DefPushButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
            break;
        case DlgItemKind::OwnerDrawButton: w = AfxMakeButtonWidget(nullptr, dialog, BS_OWNERDRAW); break;
        case DlgItemKind::CheckBox: w = AfxMakeButtonWidget(nullptr, dialog, BS_AUTOCHECKBOX); break;
        case DlgItemKind::RadioButton: w = AfxMakeButtonWidget(nullptr, dialog, BS_AUTORADIOBUTTON); break;
        case DlgItemKind::GroupBox: w = new QGroupBox(text, dialog); break;
        case DlgItemKind::Edit: w = AfxMakeEditWidget(nullptr, dialog, item.style); break;
        case DlgItemKind::ComboBox: {
            w = AfxMakeComboWidget(nullptr, dialog, item.style);
            break;
        }
        case DlgItemKind::ListView: w = AfxMakeListWidget(nullptr, dialog, item.style); break;
        case DlgItemKind::ListBox: w = AfxMakeListBoxWidget(nullptr, dialog, item.style); break;
        case DlgItemKind::UpDown: w = mfcwnd::MakeUpDownWidget(dialog, item.style); break;
        case DlgItemKind::Custom: w = mfcwnd::CreateWindowOfClass(item.className, dialog, item.style, r, item.id); break;
        }
        // An item that produced no widget is passed over and does not become the buddy candidate
        // either.
        if (!w) continue;
        // Set before the text, because filling an edit raises EN_CHANGE and AfxNotifyParent reads
        // the id from here.
        w->setProperty("plxCtrlId", item.id);
        // A combo box's template height includes its open list, so the closed box takes its own
        // preferred height.
        w->setGeometry(r.left, r.top, r.Width(), item.kind == DlgItemKind::ComboBox ? w->sizeHint().height() : r.Height());
        mfcwnd::HandleOf(w);
        if (item.kind == DlgItemKind::Icon) {
            // "#101" names icon resource 101 of the template's module; other text leaves the label
            // empty.
            if (text.startsWith('#')) {
                const UINT id = text.mid(1).toUInt();
                auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCE(id), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
                // the label keeps its own copy of the picture
                if (QImage* image = mfcwnd::BitmapImage(icon)) static_cast<QLabel*>(w)->setPixmap(QPixmap::fromImage(*image));
                DestroyIcon(icon);
            }
        } else if (item.kind != DlgItemKind::GroupBox && item.kind != DlgItemKind::Frame &&
                   item.kind != DlgItemKind::Custom && item.text) {
            mfcwnd::SetWidgetText(w, CString(item.text));
        }
        if (item.style & WS_DISABLED) w->setEnabled(false);
        // An auto-buddy spinner joins the control created just before it, so the order of the
        // template's items matters.
        if (item.kind == DlgItemKind::UpDown && (item.style & UDS_AUTOBUDDY)) mfcwnd::SetUpDownBuddy(w, previous);
        // Qt runs the filter installed last first. The colours are therefore settled before
        // OwnerDrawField paints a combo box and ends the event.
        w->installEventFilter(colors);
        previous = w;
    }
}

// Horizontal units are quarters of the base width, vertical ones eighths of the base height. With
// a base of 7 by 14, 50 units across give 350 / 4 = 87 pixels and 14 down give 196 / 8 = 24.
void CDialog::MapDialogRect(LPRECT rect) const
{
    if (!rect) return;
    rect->left = rect->left * m_baseX / 4;
    rect->right = rect->right * m_baseX / 4;
    rect->top = rect->top * m_baseY / 8;
    rect->bottom = rect->bottom * m_baseY / 8;
}

CRect CDialog::PrepareCreate()
{
    // Reset at each creation, so that a dialog object can be shown again after it has ended.
    m_ended = false;
    m_nModalResult = -1;
    // dialog base units from the template's font
    QFont font;
    // The same font that CreateWidget gives the dialog; with another one the controls would not
    // fit their text.
    if (m_pTemplate->fontName) font = QFont(ToQ(m_pTemplate->fontName));
    if (m_pTemplate->pointSize > 0) font.setPointSize(m_pTemplate->pointSize);
    QFontMetrics fm(font);
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // The average letter width, rounded: the sample has 52 letters, so dividing by 26 gives twice
    // the average. A width of 338 gives 13, then 14 / 2 = 7.
    m_baseX = std::max(1, (fm.horizontalAdvance(sample) / 26 + 1) / 2);
    m_baseY = std::max(1, fm.height());
    CRect r(0, 0, m_pTemplate->cx, m_pTemplate->cy);
    MapDialogRect(&r);
    return r;
}

BOOL CDialog::CreateDialogWindow(CWnd* parent)
{
    // A dialog that already has a window is not created a second time.
    if (m_hWnd) return FALSE;
    const CRect r = PrepareCreate();
    CWnd* owner = parent ? parent : m_pParentWnd;
    if (!CreateEx(0, nullptr, m_pTemplate->caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, r.Width(), r.Height(),
                  owner ? owner->GetSafeHwnd() : nullptr, nullptr))
        return FALSE;
    GetWidget()->setFixedSize(r.Width(), r.Height());
    CenterWindow(owner);
    AfxRouteHelpKeys(this);
    // Sent once the controls exist and the window has its place. The handler may destroy the
    // window, hence the check of m_hWnd below.
    SendMessage(WM_INITDIALOG);
    return m_hWnd != nullptr;
}

BOOL CDialog::CreateAsChild(HWND parent)
{
    if (m_hWnd || !parent) return FALSE;
    const CRect r = PrepareCreate();
    if (!CreateEx(0, nullptr, m_pTemplate->caption, WS_CHILD, 0, 0, r.Width(), r.Height(), parent, nullptr))
        return FALSE;
    QWidget* w = GetWidget();
    // A QDialog is a top-level window by default; this turns it into an embedded child. Changing
    // the flags hides the widget, so show has to come afterwards.
    w->setWindowFlags(Qt::Widget);
    w->setFixedSize(r.Width(), r.Height());
    w->show();
    SendMessage(WM_INITDIALOG);
    return m_hWnd != nullptr;
}

INT_PTR CDialog::DoModal()
{
    if (!CreateDialogWindow(nullptr)) return -1;
    auto* dialog = static_cast<QDialog*>(GetWidget());
    // OnInitDialog may already have called EndDialog; entering the loop then would show a dialog
    // that is over.
    if (!m_ended && dialog) {
        dialog->setModal(true);
        dialog->exec();
    }
    // Taken from what EndDialog recorded, not from exec. If the loop ended without EndDialog, it
    // is still the -1 set in PrepareCreate.
    const int result = m_nModalResult;
    DestroyWindow();
    return result;
}

BOOL CDialog::Create(CWnd* parent)
{
    // A modeless dialog stays above its owner while the user works in the
    // owner (picks in the view); one without an owner would go under the
    // main window at the first click there.
    if (!parent && !m_pParentWnd) {
        CWnd* main = AfxGetMainWnd();
        if (main && main != this && main->GetSafeHwnd()) parent = main;
    }
    if (!CreateDialogWindow(parent)) return FALSE;
    // A dialog that ended itself during initialisation stays hidden, yet its window exists and
    // Create reports success.
    if (!m_ended) ShowWindow(SW_SHOW);
    return TRUE;
}

void CDialog::EndDialog(int result)
{
    m_nModalResult = result;
    m_ended = true;
    // Calls done directly, since accept and reject are redirected to commands and would lead back
    // here. This ends exec but does not destroy the window; DoModal does that.
    if (auto* dialog = qobject_cast<QDialog*>(GetWidget())) dialog->QDialog::done(result);
}

BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException* e) {
        // The user has seen the message by now and the focus is back on the control. Values
        // exchanged before the failing one have already been stored.
        e->Delete();
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::OnInitDialog()
{
    // This first exchange also attaches members bound by DDX_Control, so a derived class has to
    // call the base version before using them.
    UpdateData(FALSE);
    return TRUE;
}

// Derived classes put their DDX and DDV calls here; the same list serves loading and saving.
void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK()
{
    // A refused entry keeps the dialog open.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Closing the window takes the same path as Cancel, so an override of OnCancel sees both.
void CDialog::OnClose() { OnCancel(); }

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Answered here, ahead of the message map, so initialisation goes through the virtual
    // OnInitDialog.
    if (message == WM_INITDIALOG) {
        const BOOL r = OnInitDialog();
        if (result) *result = r;
        return TRUE;
    }
    // F1 and the context-help command that the dialog leaves to the
    // default: the help on its template
    if (message == WM_HELP || (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CONTEXTHELP)) {
        // The dialog's own handlers come first; the template's help appears if they leave the
        // message. Either way it counts as handled.
        if (!CWnd::OnWndMsg(message, wParam, lParam, result)) AfxShowWindowHelp(this);
        if (result) *result = TRUE;
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}
