/*
 * Implements the MFC control classes on top of Qt widgets. The AfxMake functions build a widget
 * from the style bits and connect its Qt signals to AfxNotifyParent, which turns them into
 * WM_COMMAND for the parent. The class methods look the widget up again and cast it to the
 * expected Qt type, so a missing or different widget gives an error value or no action. State that
 * Qt has no slot for, such as item heights or the sort flag, sits in dynamic properties on the
 * widget itself and so works without a CWnd. Owner-drawn controls wrap the Qt painter in a DC and
 * pass a DRAWITEMSTRUCT to their own class or to the parent.
 */
#include <mfcwnd/Controls.h>
#include <mfcwnd/OwnerDraw.h>
#include <mfcwnd/RichEdit.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTextEdit>
#include <mfc/QtText.h>

namespace {

// The text as it was set, "&" marks included. A label displays the stripped form, so GetWidgetText
// has to read the original from here.
const char* const kTextProperty = "plxText";
// The icon handle held as a void pointer, for STM_GETICON and for the previous handle that
// STM_SETICON returns.
const char* const kIconProperty = "plxIcon";
// Read by AddString of combo and list boxes; InsertString ignores it and uses the position it is
// given.
const char* const kSortProperty = "plxSort";
// The row a single-selection list box last notified as selected.
const char* const kNotifiedSelProperty = "plxNotifiedSel";
// Marks a CBS_SIMPLE combo box, which ResizeControl leaves to its caller.
const char* const kSimpleProperty = "plxSimple";
// Written by CB_SETITEMHEIGHT for item -1, the selection field; other item numbers write the list
// item height below.
const char* const kFieldHeightProperty = "plxFieldHeight";
const char* const kItemHeightProperty = "plxItemHeight";

// The heights of a combo box's selection field and of one item of its list.
int ComboBoxHeight(const QComboBox* combo)
{
    // An invalid variant means that no height was set, so the style's own size hint applies.
    const QVariant v = combo->property(kFieldHeightProperty);
    return v.isValid() ? v.toInt() : combo->sizeHint().height();
}
int ComboItemHeight(const QComboBox* combo)
{
    // The result is at least 1 either way: CB_SETITEMHEIGHT accepts 1 to 255 and the fallback is
    // clamped. ResizeControl divides by it.
    const QVariant v = combo->property(kItemHeightProperty);
    return v.isValid() ? v.toInt() : std::max(1, combo->fontMetrics().height() + 2);
}

// Hands one item of an owner-drawn combo box to its window's DrawItem
// (a combo box nobody subclassed asks its parent).
void DrawComboItem(QComboBox* combo, QPainter* painter, int index, const QRect& rect, UINT state)
{
    CPainterDC dc(painter);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = static_cast<UINT>(combo->property("plxCtrlId").toInt());
    // An index of -1, nothing selected, becomes the largest UINT here, so a DrawItem handler has
    // to test for it before using it as a row.
    item.itemID = static_cast<UINT>(index);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state | (combo->isEnabled() ? 0 : ODS_DISABLED);
    item.hwndItem = mfcwnd::HandleOf(combo);
    item.hDC = dc.GetSafeHdc();
    // RECT edges are exclusive while QRect::right() is left + width - 1. A field at left 10 with
    // width 50 must give right 60, not 59.
    item.rcItem = RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    // With no selected item the data stays zero from the initialisation above.
    if (index >= 0 && index < combo->count()) item.itemData = static_cast<ULONG_PTR>(combo->itemData(index).toULongLong());
    // The handler draws through the same painter, so its pen, font or clip changes are undone
    // before the next row is drawn.
    painter->save();
    // A CComboBox object attached to this handle gets the call directly; its base DrawItem
    // forwards to the parent, so both branches can end in WM_DRAWITEM.
    if (auto* owner = dynamic_cast<CComboBox*>(CWnd::FromHandlePermanent(item.hwndItem))) {
        owner->DrawItem(&item);
    } else if (QWidget* parent = combo->parentWidget()) {
        if (CWnd* wnd = CWnd::FromHandle(mfcwnd::HandleOf(parent)))
            wnd->SendMessage(WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    }
    painter->restore();
}

// The list of an owner-drawn combo box: items of the set height, drawn by
// the combo box's window.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    // The combo box is also the delegate's parent object, so the delegate is destroyed with it and
    // m_combo stays valid for the delegate's life.
    explicit OwnerDrawDelegate(QComboBox* combo) : QStyledItemDelegate(combo), m_combo(combo) {}
    // Translates Qt's selection and focus flags into ODS_ bits; text and background are left
    // entirely to the owner's drawing code.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        UINT state = 0;
        if (option.state & QStyle::State_Selected) state |= ODS_SELECTED;
        if (option.state & QStyle::State_HasFocus) state |= ODS_FOCUS;
        DrawComboItem(m_combo, painter, index.row(), option.rect, state);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base class supplies the width from the item's text; the height is replaced, so that
        // CB_SETITEMHEIGHT takes effect in the open list.
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(ComboItemHeight(m_combo));
        return size;
    }

private:
    QComboBox* m_combo;
};

// Paints the frame and arrow of an owner-drawn combo box and has its
// window draw the selection field.
class OwnerDrawField : public QObject {
public:
    using QObject::QObject;
    // Takes over the whole paint event. Returning true keeps the combo box's own paintEvent from
    // running, which would draw the current text over the owner's picture.
    bool eventFilter(QObject* target, QEvent* event) override
    {
        auto* combo = qobject_cast<QComboBox*>(target);
        if (!combo || event->type() != QEvent::Paint) return false;
        QStylePainter painter(combo);
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        option.frame = true;
        // Frame and arrow go first, because the owner then draws on top of them, inside the field
        // rectangle.
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // Tells the handler that it is drawing the closed field and not a row of the list, which
        // OwnerDrawDelegate paints without this bit.
        UINT state = ODS_COMBOBOXEDIT;
        if (combo->hasFocus()) state |= ODS_SELECTED | ODS_FOCUS;
        DrawComboItem(combo, &painter, combo->currentIndex(), field, state);
        return true;
    }
};

using mfc::ToQ;
using mfc::FromQ;

// A static control shows "&x" as an underlined x; a label shows the text
// without the marks ("&&" is one ampersand).
QString LabelText(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        // Skips the mark and copies the character after it, so "&Open && close" becomes "Open &
        // close". An "&" at the very end has no follower and is kept.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

}  // namespace

namespace mfcwnd {

// Tries the widget types one after another and falls back to the window title. A null widget gives
// an empty string.
CString GetWidgetText(const QWidget* widget)
{
    if (!widget) return CString();
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        // A label whose text did not come through SetWidgetText has no stored original, so its
        // displayed text is returned.
        QVariant v = label->property(kTextProperty);
        return v.isValid() ? FromQ(v.toString()) : FromQ(label->text());
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return FromQ(button->text());
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return FromQ(edit->text());
    if (auto* rich = qobject_cast<const QTextEdit*>(widget)) return CString(DocumentText(*rich->document()));
    if (auto* text = qobject_cast<const QPlainTextEdit*>(widget)) {
        QString s = text->toPlainText();
        // Qt separates lines with "\n" while Windows edit text uses "\r\n"; SetWidgetText makes
        // the opposite change.
        s.replace("\n", "\r\n");
        return FromQ(s);
    }
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) return FromQ(combo->currentText());
    return FromQ(widget->windowTitle());
}

void SetWidgetText(QWidget* widget, const CString& text)
{
    if (!widget) return;
    const QString s = ToQ(text);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setProperty(kTextProperty, s);
        label->setText(LabelText(s));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(s);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(s);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        QString t = s;
        t.replace("\r\n", "\n");
        plain->setPlainText(t);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // A combo box without an edit field has no free text to replace, so its selection is left
        // as it is.
        if (combo->isEditable()) combo->setEditText(s);
    } else {
        widget->setWindowTitle(s);
    }
}

// Returns true when the message was answered here, with the answer in result. On false, result is
// 0 and the message is still open for other handling.
bool ControlDefProc(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    result = 0;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (message == STM_SETICON) {
            auto icon = reinterpret_cast<HICON>(wParam);
            // Read before the property is overwritten, because STM_SETICON answers with the
            // previous icon.
            result = reinterpret_cast<LRESULT>(label->property(kIconProperty).value<void*>());
            QImage* image = BitmapImage(icon);
            // A handle that yields no image is stored as null, so STM_GETICON then answers null
            // and the label is cleared. The label shows a pixmap made from the image, not the
            // image itself.
            label->setProperty(kIconProperty, QVariant::fromValue<void*>(image ? icon : nullptr));
            if (image)
                label->setPixmap(QPixmap::fromImage(*image));
            else
                label->clear();
            return true;
        }
        if (message == STM_GETICON) {
            result = reinterpret_cast<LRESULT>(label->property(kIconProperty).value<void*>());
            return true;
        }
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (message == CB_GETITEMHEIGHT) {
            // Item -1 asks for the selection field, other values for a row of the list. The cast
            // to a signed type is what makes the -1 recognisable.
            result = static_cast<INT_PTR>(wParam) == -1 ? ComboBoxHeight(combo) : ComboItemHeight(combo);
            return true;
        }
        if (message == CB_SETITEMHEIGHT) {
            const int height = static_cast<int>(lParam);
            // Heights outside 1 to 255 are refused with CB_ERR and change nothing: 0 and 256 both
            // fail, 255 is stored.
            if (height <= 0 || height > 255) {
                result = CB_ERR;
                return true;
            }
            if (static_cast<INT_PTR>(wParam) == -1) {
                combo->setProperty(kFieldHeightProperty, height);
                // The field changes size at once, while the property lets ComboBoxHeight report
                // the same value to a later ResizeControl.
                combo->setFixedHeight(height);
            } else {
                combo->setProperty(kItemHeightProperty, height);
            }
            return true;
        }
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (message == EM_SETSEL) {
            // The casts bring back a negative start that SetSel widened to WPARAM.
            const int start = static_cast<int>(static_cast<INT_PTR>(wParam));
            const int end = static_cast<int>(lParam);
            // A negative start removes the selection and a negative end selects the whole text.
            // Otherwise Qt wants a length: 2 to 5 selects three characters from position 2.
            if (start < 0)
                edit->deselect();
            else if (end < 0)
                edit->selectAll();
            else
                edit->setSelection(start, end - start);
            return true;
        }
    }
    return false;
}

// Sizes a drop-down combo box, whose height cy covers the closed box plus the open list. Returns
// false for other widgets and for simple combo boxes, which the caller then sizes.
bool ResizeControl(QWidget* widget, int cx, int cy)
{
    auto* combo = qobject_cast<QComboBox*>(widget);
    if (!combo || combo->property(kSimpleProperty).toBool()) return false;
    const int boxHeight = ComboBoxHeight(combo);
    combo->resize(cx, boxHeight);
    // The space below the box, counted in whole rows: with cy 120, box 20 and items of 16 this
    // gives 100 / 16 = 6. A cy smaller than the box still leaves one row.
    combo->setMaxVisibleItems(std::max(1, (cy - boxHeight) / ComboItemHeight(combo)));
    return true;
}

}  // namespace mfcwnd

// Reports a control event to the parent's window object as WM_COMMAND. Without a parent widget, or
// when the parent has no permanent CWnd, the event is dropped.
void AfxNotifyParent(QWidget* control, UINT code)
{
    if (!control || !control->parentWidget()) return;
    CWnd* parent = CWnd::FromHandlePermanent(mfcwnd::HandleOf(control->parentWidget()));
    if (!parent) return;
    const int id = control->property("plxCtrlId").toInt();
    // The id goes in the low word and the notification code in the high word. The message is sent,
    // not posted, so the parent's handler has finished when this returns.
    parent->SendMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(id), static_cast<WORD>(code)),
                        reinterpret_cast<LPARAM>(mfcwnd::HandleOf(control)));
}

IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)

// --- static

BOOL CStatic::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"STATIC", text, style, rect, parent, id);
}

QWidget* CStatic::CreateWidget(QWidget* parent, DWORD style, DWORD)
{
    auto* label = new mfcwnd::Bridge<QLabel>(this, parent);
    // The low five bits hold the kind of static control as a number, not as separate flags, so
    // they are compared as a whole.
    const DWORD kind = style & 0x1F;
    if (kind == SS_CENTER) label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    if (kind == SS_RIGHT) label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setWordWrap(kind != SS_ICON);
    return label;
}

HICON CStatic::SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }

HICON CStatic::GetIcon() const
{
    LRESULT r = 0;
    // Calls the default processing directly, so handlers of this window do not see the request.
    // For a widget that is not a label r stays 0 and the result is null.
    mfcwnd::ControlDefProc(GetWidget(), STM_GETICON, 0, 0, r);
    return reinterpret_cast<HICON>(r);
}

// --- button

BOOL CButton::Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"BUTTON", text, style, rect, parent, id);
}

namespace {

// The push button of BS_OWNERDRAW: its window's DrawItem paints it, or the
// parent's WM_DRAWITEM when nobody subclassed it. Its events go to the
// window that subclasses it.
class OwnerDrawPushButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // The look of a standard push button.
    void PaintStandard(QPainter* painter)
    {
        // Draws with the painter it is given rather than opening one, since a paint event is
        // already under way when CButton::DrawItem calls it.
        QStyleOptionButton option;
        initStyleOption(&option);
        style()->drawControl(QStyle::CE_PushButton, &option, painter, this);
    }

protected:
    // Does not call the base class, so the button shows just what the DrawItem or WM_DRAWITEM
    // handler draws.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        CPainterDC dc(&painter);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(property("plxCtrlId").toInt());
        item.itemAction = ODA_DRAWENTIRE;
        // Pressed, focused and disabled are combined, so a handler has to test the bits one by one
        // rather than compare the whole value.
        item.itemState = (isDown() ? ODS_SELECTED : 0) | (hasFocus() ? ODS_FOCUS : 0) | (isEnabled() ? 0 : ODS_DISABLED);
        item.hwndItem = mfcwnd::HandleOf(this);
        item.hDC = dc.GetSafeHdc();
        item.rcItem = RECT{0, 0, width(), height()};
        // A window object attached to the handle comes first; CButton::DrawItem then gives the
        // standard look unless a derived class overrides it.
        if (auto* owner = dynamic_cast<CButton*>(CWnd::FromHandlePermanent(item.hwndItem))) {
            owner->DrawItem(&item);
        } else if (QWidget* parent = parentWidget()) {
            if (CWnd* wnd = CWnd::FromHandle(mfcwnd::HandleOf(parent)))
                wnd->SendMessage(WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
        }
    }
};

}  // namespace

// Default drawing for an owner-drawn button whose class brings none of its own. It finds the
// painter behind the DC that paintEvent put into the structure, and does nothing if the structure,
// DC, painter or button kind does not fit.
void CButton::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    auto* button = dynamic_cast<OwnerDrawPushButton*>(GetWidget());
    CDC* dc = drawItem ? mfcwnd::DCFromHandle(drawItem->hDC) : nullptr;
    QPainter* painter = dc ? dc->GetPainter() : nullptr;
    if (button && painter) button->PaintStandard(painter);
}

// Builds the Qt button for the style's low four bits. The owner is null for controls of a dialog
// template; these are plain Qt widgets, except for the owner-drawn kind.
QWidget* AfxMakeButtonWidget(CWnd* owner, QWidget* parent, DWORD style)
{
    QAbstractButton* button = nullptr;
    switch (style & 0x0F) {
    case BS_OWNERDRAW: {
        // bridged even without an owner, so that a subclassing window gets its events
        auto* push = new mfcwnd::Bridge<OwnerDrawPushButton>(owner, parent);
        // Inside a dialog Qt makes push buttons auto-default, which would let this one take the
        // Enter key.
        push->setAutoDefault(false);
        button = push;
        break;
    }
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
        button = owner ? new mfcwnd::Bridge<QCheckBox>(owner, parent) : new QCheckBox(parent);
        break;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        button = owner ? new mfcwnd::Bridge<QRadioButton>(owner, parent) : new QRadioButton(parent);
        break;
    default: {
        QPushButton* push = owner ? new mfcwnd::Bridge<QPushButton>(owner, parent) : new QPushButton(parent);
        // Both flags follow the style, so that Enter stays with the BS_DEFPUSHBUTTON button
        // instead of moving to whichever push button has the focus.
        push->setAutoDefault((style & 0x0F) == BS_DEFPUSHBUTTON);
        push->setDefault((style & 0x0F) == BS_DEFPUSHBUTTON);
        button = push;
        break;
    }
    }
    // Qt emits clicked for user clicks but not for setChecked, so CButton::SetCheck sends no
    // BN_CLICKED. With the button as context, the connection ends when the button is destroyed.
    QObject::connect(button, &QAbstractButton::clicked, button, [button] { AfxNotifyParent(button, BN_CLICKED); });
    return button;
}

QWidget* CButton::CreateWidget(QWidget* parent, DWORD style, DWORD) { return AfxMakeButtonWidget(this, parent, style); }

int CButton::GetCheck() const
{
    auto* button = qobject_cast<QAbstractButton*>(GetWidget());
    // A missing widget, or one that is not a button, reads as unchecked.
    return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int check)
{
    if (auto* button = qobject_cast<QAbstractButton*>(GetWidget())) button->setChecked(check == BST_CHECKED);
}

// --- edit

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"EDIT", nullptr, style, rect, parent, id);
}

namespace {

// Tells an edit's parent that the edit lost the focus (EN_KILLFOCUS), once
// the edit has handled that itself (it drops its selection then): a parent
// that refuses the entry and gives the edit the focus back with its text
// selected keeps that selection.
class EditFocusFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::FocusOut) return false;
        // Handling the event can delete the edit; the guarded pointer then turns null and the
        // notice is skipped.
        QPointer<QWidget> edit = static_cast<QWidget*>(target);
        // Delivers the event by hand, so that the edit has dropped its selection before the parent
        // hears of the lost focus and can set a new one.
        target->event(event);
        if (edit) AfxNotifyParent(edit, EN_KILLFOCUS);
        // The edit has had the event already; returning false would make it handle the same focus
        // loss twice.
        return true;
    }
};

}  // namespace

// ES_MULTILINE chooses between two unrelated Qt classes, so code that takes an edit's widget has
// to allow for both QPlainTextEdit and QLineEdit.
QWidget* AfxMakeEditWidget(CWnd* owner, QWidget* parent, DWORD style)
{
    if (style & ES_MULTILINE) {
        QPlainTextEdit* edit = owner ? new mfcwnd::Bridge<QPlainTextEdit>(owner, parent) : new QPlainTextEdit(parent);
        edit->setReadOnly(style & ES_READONLY);
        // The signal also fires when the program changes the text, so a parent that sets this text
        // from its EN_CHANGE handler can be called again.
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] { AfxNotifyParent(edit, EN_CHANGE); });
        return edit;
    }
    QLineEdit* edit = owner ? new mfcwnd::Bridge<QLineEdit>(owner, parent) : new QLineEdit(parent);
    edit->setReadOnly(style & ES_READONLY);
    if (style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit] { AfxNotifyParent(edit, EN_CHANGE); });
    // The filter is a child of the edit and goes away with it.
    edit->installEventFilter(new EditFocusFilter(edit));
    return edit;
}

QWidget* CEdit::CreateWidget(QWidget* parent, DWORD style, DWORD) { return AfxMakeEditWidget(this, parent, style); }

// A start of -1 is sign-extended into WPARAM; ControlDefProc casts it back and deselects.
void CEdit::SetSel(int start, int end, BOOL) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }

void CEdit::SetLimitText(UINT max)
{
    // Zero stands for the largest limit. Larger values are clamped before the cast, because
    // 0x80000000 would otherwise turn negative as an int.
    if (auto* edit = qobject_cast<QLineEdit*>(GetWidget())) edit->setMaxLength(max ? static_cast<int>(std::min(max, 0x7FFFFFFEu)) : 0x7FFFFFFE);
}

// --- combo box

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::Create(u"COMBOBOX", nullptr, style, rect, parent, id)) return FALSE;
    QWidget* w = GetWidget();
    // The rectangle's height includes the open list, so ResizeControl splits it into box and rows.
    // A simple combo box is refused there and takes its size hint's height instead.
    if (!mfcwnd::ResizeControl(w, w->width(), rect.bottom - rect.top)) w->resize(w->width(), w->sizeHint().height());
    return TRUE;
}

// Shared by CComboBox and dialog templates. The style is read here once; what later calls need of
// it is kept in the properties.
QWidget* AfxMakeComboWidget(CWnd* owner, QWidget* parent, DWORD style)
{
    QComboBox* combo = owner ? new mfcwnd::Bridge<QComboBox>(owner, parent) : new QComboBox(parent);
    // The low two bits select the kind; CBS_DROPDOWNLIST is the one that gets no edit field.
    combo->setEditable((style & 0x3) == CBS_DROPDOWN || (style & 0x3) == CBS_SIMPLE);
    // Qt would otherwise add typed text to the list when the user presses Enter.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setProperty(kSortProperty, (style & CBS_SORT) != 0);
    combo->setProperty(kSimpleProperty, (style & 0x3) == CBS_SIMPLE);
    if (style & CBS_OWNERDRAWFIXED) {
        // Owner drawing needs both helpers: the delegate paints the rows of the open list, the
        // filter the closed box. The combo box owns them.
        combo->setItemDelegate(new OwnerDrawDelegate(combo));
        combo->installEventFilter(new OwnerDrawField(combo));
    }
    // Qt emits activated when the user picks an item, not for setCurrentIndex, so SetCurSel does
    // not send CBN_SELCHANGE.
    QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), combo, [combo](int) {
        AfxNotifyParent(combo, CBN_SELCHANGE);
    });
    return combo;
}

QWidget* CComboBox::CreateWidget(QWidget* parent, DWORD style, DWORD) { return AfxMakeComboWidget(this, parent, style); }

int CComboBox::AddString(LPCTSTR text)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    if (!combo) return CB_ERR;
    const QString s = ToQ(CString(text));
    int index = combo->count();
    // Steps past entries that sort before or equal to the new one, ignoring case: "pear" added to
    // "apple", "Pear" gets index 2. The scan stops at the first greater entry, so it relies on the
    // list being in order.
    if (combo->property(kSortProperty).toBool()) {
        index = 0;
        while (index < combo->count() && QString::compare(combo->itemText(index), s, Qt::CaseInsensitive) <= 0) ++index;
    }
    combo->insertItem(index, s);
    return index;
}

int CComboBox::InsertString(int index, LPCTSTR text)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    // An index equal to the count appends; a larger one is refused. A negative index also appends.
    if (!combo || index > combo->count()) return CB_ERR;
    if (index < 0) index = combo->count();
    combo->insertItem(index, ToQ(CString(text)));
    return index;
}

int CComboBox::DeleteString(UINT index)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    // A negative index passed by a caller becomes a huge UINT and is refused by the same test.
    if (!combo || index >= static_cast<UINT>(combo->count())) return CB_ERR;
    combo->removeItem(static_cast<int>(index));
    // Success is reported as the number of items left, so 0 means that the list is now empty.
    return combo->count();
}

void CComboBox::ResetContent()
{
    if (auto* combo = qobject_cast<QComboBox*>(GetWidget())) combo->clear();
}

int CComboBox::GetItemHeight(int index) const
{
    // Index -1 asks for the selection field. The const_cast is there because SendMessage is not a
    // const method.
    return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_GETITEMHEIGHT, static_cast<WPARAM>(index)));
}

int CComboBox::SetItemHeight(int index, UINT height)
{
    return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(index), static_cast<LPARAM>(height)));
}

// The base version draws nothing itself but passes the request on to the parent. A class that
// paints its own items overrides this; drawItem must not be null.
void CComboBox::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    if (CWnd* parent = GetParent()) parent->SendMessage(WM_DRAWITEM, drawItem->CtlID, reinterpret_cast<LPARAM>(drawItem));
}

int CComboBox::GetCount() const
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    return combo ? combo->count() : CB_ERR;
}

int CComboBox::GetCurSel() const
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    return combo ? combo->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int index)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    if (!combo) return CB_ERR;
    // An index out of range clears the selection and answers CB_ERR, and so does -1, the usual way
    // to ask for no selection.
    if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        return CB_ERR;
    }
    combo->setCurrentIndex(index);
    return index;
}

void CComboBox::GetLBText(int index, CString& text) const
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    // A bad index empties the text, so the caller does not go on with an old value.
    text = combo && index >= 0 && index < combo->count() ? FromQ(combo->itemText(index)) : CString();
}

int CComboBox::FindStringExact(int startAfter, LPCTSTR text) const
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    if (!combo) return CB_ERR;
    const QString s = ToQ(CString(text));
    const int n = combo->count();
    for (int k = 1; k <= n; ++k) {
        // Begins after startAfter and wraps around, reaching that entry last: with three items and
        // startAfter 1 the order is 2, 0, 1. With -1 it begins at 0. An empty list does not enter
        // the loop, so n is not zero here.
        const int i = ((startAfter < 0 ? -1 : startAfter) + k) % n;
        if (QString::compare(combo->itemText(i), s, Qt::CaseInsensitive) == 0) return i;
    }
    return CB_ERR;
}

int CComboBox::SetItemData(int index, DWORD_PTR data)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    if (!combo || index < 0 || index >= combo->count()) return CB_ERR;
    // Stored as 64 bits, wide enough for a pointer. DrawComboItem hands the same value to the
    // owner as itemData.
    combo->setItemData(index, QVariant::fromValue<qulonglong>(data));
    return 0;
}

DWORD_PTR CComboBox::GetItemData(int index) const
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    if (!combo || index < 0 || index >= combo->count()) return static_cast<DWORD_PTR>(CB_ERR);
    // An item whose data was not set gives 0. The error value is -1 cast to DWORD_PTR, which a
    // caller cannot tell from a stored -1.
    return static_cast<DWORD_PTR>(combo->itemData(index).toULongLong());
}

void CComboBox::ShowDropDown(BOOL show)
{
    auto* combo = qobject_cast<QComboBox*>(GetWidget());
    if (!combo) return;
    if (show)
        combo->showPopup();
    else
        combo->hidePopup();
}

// --- list box

IMPLEMENT_DYNAMIC(CListBox, CWnd)

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"LISTBOX", nullptr, style, rect, parent, id);
}

// Builds the list widget and, if LBS_NOTIFY is set, connects its signals to the parent. Without
// that style the parent hears of neither selections nor double clicks.
QWidget* AfxMakeListBoxWidget(CWnd* owner, QWidget* parent, DWORD style)
{
    QListWidget* list = owner ? new mfcwnd::Bridge<QListWidget>(owner, parent) : new QListWidget(parent);
    const bool extended = (style & LBS_EXTENDEDSEL) != 0;
    list->setSelectionMode(extended ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    list->setProperty(kSortProperty, (style & LBS_SORT) != 0);
    if (style & LBS_NOTIFY) {
        if (extended)
            QObject::connect(list, &QListWidget::itemSelectionChanged, list, [list] { AfxNotifyParent(list, LBN_SELCHANGE); });
        else {
            // The selected row, not the current one: focus makes the first
            // row current without selecting it, and the click that then
            // selects it changes the selection alone.
            const auto notify = [list] {
                QListWidgetItem* item = list->currentItem();
                const int selected = item && item->isSelected() ? list->currentRow() : -1;
                // Both signals connected below can report the same state, so a value that was
                // already notified is dropped.
                if (list->property(kNotifiedSelProperty).toInt() == selected) return;
                // Stored before the parent is told, so that a handler which changes the selection
                // again is compared with the new row.
                list->setProperty(kNotifiedSelProperty, selected);
                AfxNotifyParent(list, LBN_SELCHANGE);
            };
            // Must be set before the first signal: an unset property reads as 0, and selecting row
            // 0 would look like a repeat.
            list->setProperty(kNotifiedSelProperty, -1);
            // These signals also fire for changes made by the program, so SetCurSel can lead to
            // LBN_SELCHANGE here, unlike in a combo box.
            QObject::connect(list, &QListWidget::currentRowChanged, list, notify);
            QObject::connect(list, &QListWidget::itemSelectionChanged, list, notify);
        }
        QObject::connect(list, &QListWidget::itemDoubleClicked, list,
                         [list](QListWidgetItem*) { AfxNotifyParent(list, LBN_DBLCLK); });
    }
    return list;
}

QWidget* CListBox::CreateWidget(QWidget* parent, DWORD style, DWORD) { return AfxMakeListBoxWidget(this, parent, style); }

int CListBox::AddString(LPCTSTR text)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list) return LB_ERR;
    const QString s = ToQ(CString(text));
    int index = list->count();
    // Same ordering as in CComboBox::AddString: case is ignored and a new entry goes after its
    // equals.
    if (list->property(kSortProperty).toBool()) {
        index = 0;
        while (index < list->count() && QString::compare(list->item(index)->text(), s, Qt::CaseInsensitive) <= 0) ++index;
    }
    list->insertItem(index, s);
    return index;
}

void CListBox::ResetContent()
{
    if (auto* list = qobject_cast<QListWidget*>(GetWidget())) list->clear();
}

int CListBox::GetCount() const
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    return list ? list->count() : LB_ERR;
}

int CListBox::GetCurSel() const
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    // The current row counts only while it is selected, because focus alone can make a row
    // current. The notification code above applies the same test.
    return list && list->currentItem() && list->currentItem()->isSelected() ? list->currentRow() : LB_ERR;
}

int CListBox::SetCurSel(int index)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list) return LB_ERR;
    if (index < 0 || index >= list->count()) {
        list->setCurrentRow(-1);
        list->clearSelection();
        // The selection is cleared for a bad index too, but just -1 counts as a proper request: in
        // a list of five, -1 answers 0 and 9 answers LB_ERR.
        return index == -1 ? 0 : LB_ERR;
    }
    list->setCurrentRow(index);
    return index;
}

void CListBox::GetText(int index, CString& text) const
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    text = list && index >= 0 && index < list->count() ? FromQ(list->item(index)->text()) : CString();
}

int CListBox::InsertString(int index, LPCTSTR text)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list || index > list->count()) return LB_ERR;
    if (index < 0) index = list->count();
    list->insertItem(index, ToQ(CString(text)));
    return index;
}

int CListBox::DeleteString(int index)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list || index < 0 || index >= list->count()) return LB_ERR;
    // takeItem removes the item from the list and hands its ownership to the caller, so it has to
    // be deleted here.
    delete list->takeItem(index);
    return list->count();
}

int CListBox::GetSel(int index) const
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list || index < 0 || index >= list->count()) return LB_ERR;
    return list->item(index)->isSelected() ? 1 : 0;
}

int CListBox::SetSel(int index, BOOL select)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list || index >= list->count()) return LB_ERR;
    // A negative index applies the change to the whole list.
    if (index < 0) {
        for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(select != FALSE);
        return 0;
    }
    list->item(index)->setSelected(select != FALSE);
    return 0;
}

int CListBox::GetSelCount() const
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    return list ? static_cast<int>(list->selectedItems().size()) : LB_ERR;
}

int CListBox::GetCaretIndex() const
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    // An empty list answers -1, which is its current row; a filled list without a current row
    // answers 0.
    if (!list) return LB_ERR;
    // the first row holds the focus frame until another takes it
    return list->currentRow() >= 0 || list->count() == 0 ? list->currentRow() : 0;
}

int CListBox::SetItemData(int index, DWORD_PTR data)
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list || index < 0 || index >= list->count()) return LB_ERR;
    // Kept under Qt::UserRole, apart from the displayed text; GetItemData has to read the same
    // role.
    list->item(index)->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return 0;
}

DWORD_PTR CListBox::GetItemData(int index) const
{
    auto* list = qobject_cast<QListWidget*>(GetWidget());
    if (!list || index < 0 || index >= list->count()) return static_cast<DWORD_PTR>(LB_ERR);
    return static_cast<DWORD_PTR>(list->item(index)->data(Qt::UserRole).toULongLong());
}
