/*
 * Builds a two-column property tree on QTreeWidget, with labels in column 0 and values or editor
 * widgets in column 1. Each tree item keeps the address of its row object in Qt::UserRole of
 * column 0, and the delegate, the event filter and the selection handler use it to get back to the
 * row. A CPISection must be created in a COptionTree before it can add rows; the tree then links
 * row and item, asks the row for its editor and keeps the row. Edits mostly run from an editor
 * signal through CommitChanges, which lets the row take over its value and then sends WM_NOTIFY to
 * the window given to SetNotify.
 */
#include <vtpi/OptionTree.h>

#include <mfc/Exceptions.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <mfc/QtText.h>

namespace vtpi {

namespace {

// Logical units per inch; page-unit spinners hold their values in these units and convert only for
// display and typing.
int g_logPerInch = 1000000;

using mfc::ToQ;
using mfc::FromQ;

// Gives null for a null item and for an item without a stored address. The address has to be
// stored as a COptionTreeItem*, as Adopt does, because it is cast back to exactly that type.
COptionTreeItem* RowOf(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<COptionTreeItem*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

// Runs `action` when the widget loses the focus.
class FocusOut : public QObject {
public:
    FocusOut(QObject* parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut) m_action();
        // The event is passed on, so the widget still does its own focus handling after the
        // action.
        return false;
    }

private:
    std::function<void()> m_action;
};

// The number at the start of a text (blanks before it allowed), whatever the locale.
bool ReadNumber(const QString& text, double& value)
{
    const std::string s = text.trimmed().toStdString();
    const char* begin = s.c_str();
    // std::from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
    if (*begin == '+') ++begin;
    double v = 0;
    // Parsing stops at the first character that is no part of the number, so "2.5 cm" gives 2.5.
    // The decimal sign is the point in any locale.
    const auto [end, ec] = std::from_chars(begin, s.c_str() + s.size(), v);
    // from_chars also reads "inf" and "nan", which are refused here. On failure the caller's value
    // stays untouched.
    if (ec != std::errc() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// Paints the value column, then lets the row draw its value sample over it.
class ValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // The painted index is in column 1, but the row address is stored in column 0 of the same
        // line.
        COptionTreeItem* row = reinterpret_cast<COptionTreeItem*>(
            index.siblingAtColumn(0).data(Qt::UserRole).value<quintptr>());
        if (!row) return;
        // The row may change pen, brush or clipping while drawing; save and restore keep that from
        // reaching the cells painted next.
        painter->save();
        CPainterDC dc(painter);
        const QRect& r = option.rect;
        // QRect::right() and bottom() are inclusive, while RECT ends one past the last pixel: a
        // cell at 150 that is 100 wide has right() 249 and becomes right 250.
        row->DrawAttribute(&dc, RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
        painter->restore();
    }
};

// A click on the value of a row that draws its value over its hidden
// button (colour, fill, line style, symbol) makes the row current and opens
// its dialog on the release, wherever the tree's own editing stands: the
// hidden button is the cell's widget, so the tree would take no press there.
class SampleClick : public QObject {
public:
    explicit SampleClick(QTreeWidget* tree) : QObject(tree), m_tree(tree) {}

    // Installed on the tree's viewport, so event positions are already in the coordinates itemAt
    // and columnAt expect. Returning true keeps the event from the tree.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonRelease) return false;
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() != Qt::LeftButton) return false;
        QTreeWidgetItem* item = m_tree->itemAt(me->pos());
        auto* row = dynamic_cast<COptionTreeItemVTDlgBtn*>(RowOf(item));
        if (e->type() == QEvent::MouseButtonPress) {
            m_pressed = nullptr;
            QWidget* button = row ? row->GetButtonWindow() : nullptr;
            // A visible button takes its clicks itself, so only hidden ones are handled. A null
            // row gives a null button, which ends the test before row is used.
            if (!button || button->isVisible() || m_tree->columnAt(me->pos().x()) != 1 || row->IsReadOnly())
                return false;
            m_tree->setCurrentItem(item, 1);
            m_pressed = item;
            return true;
        }
        // A release belongs to this filter only if it also took the press; otherwise the tree gets
        // it.
        if (!m_pressed) return false;
        // Releasing over another row cancels the click, though the release is still consumed.
        // m_pressed is only compared and never dereferenced.
        const bool same = m_pressed == item;
        m_pressed = nullptr;
        if (same && row) row->Click();
        return true;
    }

private:
    QTreeWidget* m_tree;
    QTreeWidgetItem* m_pressed = nullptr;
};

}  // namespace

// A zero or negative resolution falls back to 1000000, so the spinner conversions never divide by
// zero.
void InitVTPILib(const char16_t*, int logPerInch) { g_logPerInch = logPerInch > 0 ? logPerInch : 1000000; }
int GetLogPerInch() { return g_logPerInch; }

// --- rows

COptionTreeItem::COptionTreeItem() = default;

// Relies on the members' default values for everything operator= leaves alone, such as the link to
// the tree.
COptionTreeItem::COptionTreeItem(const COptionTreeItem& other) { *this = other; }

// Only fields are copied. If the target row is already in a tree, its item keeps the old label and
// tool tip until SetLabelText and SetInfoText are called.
COptionTreeItem& COptionTreeItem::operator=(const COptionTreeItem& other)
{
    if (this == &other) return *this;
    m_itemType = other.m_itemType;
    m_ctrlId = other.m_ctrlId;
    m_label = other.m_label;
    m_info = other.m_info;
    m_infoData = other.m_infoData;
    m_owner = other.m_owner;
    m_readOnly = other.m_readOnly;
    m_separator = other.m_separator;
    m_textColor = other.m_textColor;
    // the copy is no row of the tree: its place and editor stay the original's
    return *this;
}

COptionTreeItem::~COptionTreeItem() = default;

// Works before insertion too: the label is kept here and Adopt writes it into the new item.
void COptionTreeItem::SetLabelText(const CString& label)
{
    m_label = label;
    if (m_treeItem) m_treeItem->setText(0, ToQ(label));
}

// Adopt does not copy the info text to the item, so it has to be set after insertion to show as a
// tool tip; Place does it in that order.
void COptionTreeItem::SetInfoText(const CString& info)
{
    m_info = info;
    if (m_treeItem) {
        m_treeItem->setToolTip(0, ToQ(info));
        m_treeItem->setStatusTip(0, ToQ(info));
    }
}

// Returns the value cell in coordinates of the tree widget, not of its viewport, with exclusive
// right and bottom. A row outside a tree gives an all-zero RECT.
RECT COptionTreeItem::GetAttributeRect() const
{
    QTreeWidget* tree = m_treeItem ? m_treeItem->treeWidget() : nullptr;
    if (!tree) return RECT{};
    // visualItemRect supplies the vertical extent; left and right are then replaced by those of
    // column 1. A section at 150 with size 100 gives 150 to 249 here and right 250 in the result.
    QRect r = tree->visualItemRect(m_treeItem);
    const int left = tree->header()->sectionViewportPosition(1);
    r.setLeft(left);
    r.setRight(left + tree->header()->sectionSize(1) - 1);
    // The rectangle was in viewport coordinates so far; the viewport's offset inside the tree
    // widget is added.
    r.translate(tree->viewport()->pos());
    return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

COptionTreeItem* COptionTreeItem::GetParent() const { return m_treeItem ? RowOf(m_treeItem->parent()) : nullptr; }

// The OnExpand hook runs even when the row has no tree item yet.
void COptionTreeItem::Expand(BOOL expand)
{
    if (m_treeItem) m_treeItem->setExpanded(expand != FALSE);
    OnExpand(expand != FALSE);
}

BOOL COptionTreeItem::IsExpanded() const { return m_treeItem && m_treeItem->isExpanded(); }

// OnCommit comes first, so the window that is notified already reads the final value.
void COptionTreeItem::CommitChanges()
{
    OnCommit();
    NotifyChanged();
}

// Does nothing for a row that is not in a tree.
void COptionTreeItem::NotifyChanged()
{
    if (m_tree) m_tree->NotifyChanged(this);
}

// Applies a read-only state that was set before the editor existed; ReadOnly handles the opposite
// order.
void COptionTreeItem::SetEditor(QWidget* editor)
{
    m_editor = editor;
    if (editor) editor->setEnabled(!m_readOnly);
}

QWidget* COptionTreeItem::CreateEditor(QWidget*) { return nullptr; }
void COptionTreeItem::DrawAttribute(CDC*, const RECT&) {}
void COptionTreeItem::OnActivate() {}
void COptionTreeItem::OnMove() {}
void COptionTreeItem::OnRefresh() {}
void COptionTreeItem::OnCommit() {}
void COptionTreeItem::CleanDestroyWindow() {}
void COptionTreeItem::OnDeSelect() {}
void COptionTreeItem::OnSelect() {}
void COptionTreeItem::OnExpand(bool) {}

void COptionTreeItem::ReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (m_editor) m_editor->setEnabled(!readOnly);
}

void COptionTreeItem::StoreOldValue() {}
void COptionTreeItem::RestoreOldValue() {}
void COptionTreeItem::SetSeparator(bool separator) { m_separator = separator; }
BOOL COptionTreeItem::ValueChanged() { return TRUE; }
CString COptionTreeItem::GetTooltipText() { return m_label; }

// static
COptionTreeItemStatic::COptionTreeItemStatic() { m_itemType = OT_ITEM_STATIC; }

void COptionTreeItemStatic::SetStaticText(const CString& text)
{
    m_text = text;
    if (m_treeItem) m_treeItem->setText(1, ToQ(text));
}

QWidget* COptionTreeItemStatic::CreateEditor(QWidget*)
{
    // Adopt sets m_treeItem before it calls this, so text given before insertion appears now. The
    // null result tells Adopt that the cell stays plain text without a widget.
    if (m_treeItem) m_treeItem->setText(1, ToQ(m_text));
    return nullptr;
}

// check box
COptionTreeItemCheckBox::COptionTreeItemCheckBox() { m_itemType = OT_ITEM_CHECKBOX; }

BOOL COptionTreeItemCheckBox::CreateCheckBoxItem(BOOL checked, DWORD)
{
    SetCheck(checked);
    return TRUE;
}

// Sets the old value as well, so the new state becomes the baseline. setChecked does not emit
// clicked, so nothing is committed.
void COptionTreeItemCheckBox::SetCheck(BOOL checked)
{
    m_checked = checked;
    m_oldChecked = checked;
    if (auto* box = qobject_cast<QCheckBox*>(m_editor)) box->setChecked(checked != FALSE);
}

BOOL COptionTreeItemCheckBox::GetCheck() const { return m_checked; }

QWidget* COptionTreeItemCheckBox::CreateEditor(QWidget* parent)
{
    auto* box = new QCheckBox(parent);
    box->setChecked(m_checked != FALSE);
    // clicked comes from the user's action and not from setChecked, which keeps SetCheck from
    // sending notifications.
    QObject::connect(box, &QCheckBox::clicked, box, [this](bool checked) {
        m_checked = checked;
        CommitChanges();
    });
    return box;
}

// combo box
COptionTreeItemComboBox::COptionTreeItemComboBox() { m_itemType = OT_ITEM_COMBOBOX; }

BOOL COptionTreeItemComboBox::CreateComboItem(DWORD extraStyle)
{
    m_style = extraStyle;
    return TRUE;
}

// The strings live in the QComboBox itself, so the row must be in the tree first; before that this
// returns -1 and stores nothing.
int COptionTreeItemComboBox::AddString(const CString& text)
{
    auto* combo = qobject_cast<QComboBox*>(m_editor);
    if (!combo) return -1;
    const QString s = ToQ(text);
    int index = combo->count();
    // The sorted position lies behind all entries that compare less or equal without regard to
    // case. Adding "beta" to "Alpha", "Gamma" gives index 1, and an equal text goes after the
    // existing one.
    if (m_style & kSorted) {
        index = 0;
        while (index < combo->count() && QString::compare(combo->itemText(index), s, Qt::CaseInsensitive) <= 0) ++index;
    }
    combo->insertItem(index, s);
    return index;
}

int COptionTreeItemComboBox::GetCount() const
{
    auto* combo = qobject_cast<QComboBox*>(m_editor);
    return combo ? combo->count() : 0;
}

int COptionTreeItemComboBox::GetCurSel() const
{
    auto* combo = qobject_cast<QComboBox*>(m_editor);
    return combo ? combo->currentIndex() : -1;
}

// An index out of range, -1 included, clears the selection and returns -1, leaving m_oldSel as it
// was. Setting the index from code does not emit activated, so no commit follows.
int COptionTreeItemComboBox::SetCurSel(int index)
{
    auto* combo = qobject_cast<QComboBox*>(m_editor);
    if (!combo || index < 0 || index >= combo->count()) {
        if (combo) combo->setCurrentIndex(-1);
        return -1;
    }
    combo->setCurrentIndex(index);
    m_oldSel = index;
    return index;
}

// Looks for an entry that begins with the text, ignoring case, and selects it. Without a match the
// selection stays unchanged.
int COptionTreeItemComboBox::SelectString(int startAfter, const CString& text)
{
    auto* combo = qobject_cast<QComboBox*>(m_editor);
    if (!combo || combo->count() == 0) return -1;
    const QString s = ToQ(text);
    const int n = combo->count();
    for (int k = 1; k <= n; ++k) {
        // The search starts behind startAfter, wraps round and tests startAfter itself last: with
        // three entries and startAfter 1 the order is 2, 0, 1, and with -1 it is 0, 1, 2.
        const int i = ((startAfter < 0 ? -1 : startAfter) + k) % n;
        if (combo->itemText(i).startsWith(s, Qt::CaseInsensitive)) return SetCurSel(i);
    }
    return -1;
}

void COptionTreeItemComboBox::GetLBText(int index, CString& text) const
{
    auto* combo = qobject_cast<QComboBox*>(m_editor);
    text = combo && index >= 0 && index < combo->count() ? FromQ(combo->itemText(index)) : CString();
}

int COptionTreeItemComboBox::SetItemData(int index, DWORD_PTR data)
{
    auto* combo = qobject_cast<QComboBox*>(m_editor);
    if (!combo || index < 0 || index >= combo->count()) return -1;
    combo->setItemData(index, QVariant::fromValue<qulonglong>(data));
    return 0;
}

// Returns all bits set for a bad index or a missing editor, and 0 for an entry whose data was
// never set.
DWORD_PTR COptionTreeItemComboBox::GetItemData(int index) const
{
    auto* combo = qobject_cast<QComboBox*>(m_editor);
    if (!combo || index < 0 || index >= combo->count()) return static_cast<DWORD_PTR>(-1);
    return static_cast<DWORD_PTR>(combo->itemData(index).toULongLong());
}

QWidget* COptionTreeItemComboBox::CreateEditor(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    // Shared by the two lambdas below: a choice by the user sets it, and the commit on leaving the
    // box clears it.
    auto pending = std::make_shared<bool>(false);
    QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), combo, [this, pending](int) {
        if (m_commitOn)
            CommitChanges();
        else
            *pending = true;
    });
    combo->installEventFilter(new FocusOut(combo, [this, pending] {
        // When the row wants to keep its edit, the flag stays set, so a later loss of focus can
        // still commit the choice.
        if (!*pending || KeepEditOnFocusLoss()) return;
        *pending = false;
        CommitChanges();
    }));
    return combo;
}

// edit
COptionTreeItemEdit::COptionTreeItemEdit(bool multiLine)
{
    m_itemType = multiLine ? OT_ITEM_MULTIEDIT : OT_ITEM_EDIT;
    if (multiLine) m_options |= OT_EDIT_MULTILINE;
}

// Sets text and old text together. Writing to the editor from code does not emit editingFinished,
// so no commit results.
void COptionTreeItemEdit::SetWindowTextW(const CString& text)
{
    m_text = text;
    m_oldText = text;
    WriteEditor();
}

CString COptionTreeItemEdit::GetWindowText() const { return m_text; }

BOOL COptionTreeItemEdit::GetEditDouble(double& value) const { return ReadNumber(ToQ(m_text), value) ? TRUE : FALSE; }

void COptionTreeItemEdit::SetEditDouble(double value)
{
    CString text;
    // Twelve significant digits hide binary rounding: 0.30000000000000004 is written as 0.3.
    text.Format(u"%.12g", value);
    SetWindowTextW(text);
}

// Of the options, only the password one changes an editor that already exists. OT_EDIT_MULTILINE
// is read when the editor is created, so it must be set before insertion.
void COptionTreeItemEdit::SetOption(DWORD option, BOOL on)
{
    m_options = on ? (m_options | option) : (m_options & ~option);
    if (option & OT_EDIT_NUMERICAL) m_numeric = on;
    if (QLineEdit* line = Line()) line->setEchoMode((m_options & OT_EDIT_PASSWORD) ? QLineEdit::Password : QLineEdit::Normal);
}

// The editor is either the line edit itself or, for a spinner, a box whose child named "value" is
// the line edit. A multi-line editor gives null.
QLineEdit* COptionTreeItemEdit::Line() const
{
    if (auto* line = qobject_cast<QLineEdit*>(m_editor)) return line;
    return m_editor ? m_editor->findChild<QLineEdit*>(QStringLiteral("value")) : nullptr;
}

void COptionTreeItemEdit::ReadEditor()
{
    if (QLineEdit* line = Line()) m_text = FromQ(line->text());
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_editor)) {
        QString t = plain->toPlainText();
        // QPlainTextEdit separates lines with "\n", while m_text holds "\r\n"; WriteEditor does
        // the reverse.
        t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        m_text = FromQ(t);
    }
}

void COptionTreeItemEdit::WriteEditor()
{
    if (QLineEdit* line = Line()) line->setText(ToQ(m_text));
    if (auto* plain = qobject_cast<QPlainTextEdit*>(m_editor)) {
        QString t = ToQ(m_text);
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        plain->setPlainText(t);
    }
}

QWidget* COptionTreeItemEdit::CreateEditor(QWidget* parent)
{
    if (m_options & OT_EDIT_MULTILINE) {
        auto* plain = new QPlainTextEdit(parent);
        // WriteEditor finds its widget through m_editor, which Adopt would set only after this
        // method returns.
        m_editor = plain;
        WriteEditor();
        plain->installEventFilter(new FocusOut(plain, [this] {
            const CString before = m_text;
            ReadEditor();
            // Leaving the field without a change sends no notification.
            if (m_text != before) CommitChanges();
        }));
        return plain;
    }
    auto* line = new QLineEdit(parent);
    if (m_options & OT_EDIT_PASSWORD) line->setEchoMode(QLineEdit::Password);
    m_editor = line;
    WriteEditor();
    // editingFinished comes on Enter as well as on loss of focus.
    QObject::connect(line, &QLineEdit::editingFinished, line, [this, line] {
        if (FromQ(line->text()) == m_text) return;  // Enter and then leaving commit once
        // Without the focus, the signal came from leaving the field. The typed text then stays in
        // the widget, uncommitted, if the row asks for that; Enter still commits.
        if (!line->hasFocus() && KeepEditOnFocusLoss()) return;
        ReadEditor();
        CommitChanges();
    });
    return line;
}

// spinner
COptionTreeItemSpinner::COptionTreeItemSpinner(double value, bool wrap, double minimum, double maximum,
                                               double increment, const char16_t* format, bool pageUnits)
    : m_value(value), m_oldValue(value), m_minimum(std::min(minimum, maximum)), m_maximum(std::max(minimum, maximum)), m_wrap(wrap),
      m_pageUnits(pageUnits)
{
    m_itemType = OT_ITEM_SPINNER;
    m_numeric = TRUE;
    m_increment = increment;
    if (format) m_format = format;
    // Has to come last, because FormatValue reads the increment and the format set above. The
    // starting value is not held to the limits.
    m_text = FormatValue();
}

namespace {
// Logical units in one page unit (inches, or centimetres for page units 2).
double UnitsPerPageUnit() { return GetPageUnits() == 2 ? GetLogPerInch() / 2.54 : GetLogPerInch(); }
}  // namespace

CString COptionTreeItemSpinner::FormatValue() const
{
    CString text;
    if (m_pageUnits) {
        // Takes as many decimals as the size of the increment suggests: 1 gives 0, 0.1 gives 1,
        // 0.01 gives 2. The 1e-9 keeps a logarithm that lands a hair above 2 from being rounded up
        // to 3. An increment of zero or less gives 2 decimals.
        const int decimals = m_increment > 0 ? std::clamp(static_cast<int>(std::ceil(-std::log10(m_increment) - 1e-9)), 0, 6) : 2;
        // m_value is in logical units: at 1000000 per inch, a value of 1000000 with increment 0.01
        // shows as "1.00 in" or "2.54 cm".
        text.Format(GetPageUnits() == 2 ? u"%.*f cm" : u"%.*f in", decimals, m_value / UnitsPerPageUnit());
    } else {
        // m_format is used as a printf format and must therefore take exactly one double.
        text.Format(m_format.IsEmpty() ? u"%g" : m_format.GetString(), m_value);
    }
    return text;
}

// Unlike ShowValue, this also moves the old value. Stepping and typing go through ShowValue, so
// m_oldValue stays at what the program last set.
void COptionTreeItemSpinner::SetValue(double value)
{
    ShowValue(value);
    m_oldValue = value;
}

void COptionTreeItemSpinner::ShowValue(double value)
{
    m_value = value;
    m_text = FormatValue();
    WriteEditor();
}

void COptionTreeItemSpinner::Step(int direction)
{
    // For page units the increment is in inches or centimetres and the value in logical units: 0.1
    // inch at 1000000 per inch is a step of 100000.
    const double step = m_pageUnits ? m_increment * UnitsPerPageUnit() : m_increment;
    double next = m_value + direction * step;
    // a little slack, so that steps of a decimal fraction reach the limit itself
    const double slack = std::abs(step) * 1e-9;
    // With limit 0.3 and step 0.1, the third step from 0 gives 0.30000000000000004; without the
    // slack a wrapping spinner would jump to the minimum instead of showing 0.3.
    if (next > m_maximum + slack) next = m_wrap ? m_minimum : m_maximum;
    if (next < m_minimum - slack) next = m_wrap ? m_maximum : m_minimum;
    // Removes an excess that the slack let through, so the stored value never passes a limit.
    ShowValue(std::clamp(next, m_minimum, m_maximum));
    // Calls NotifyChanged rather than CommitChanges: OnCommit would read the value back from the
    // displayed text and lose the digits that formatting rounded away.
    NotifyChanged();
}

void COptionTreeItemSpinner::OnCommit()
{
    // typed text: its number in the shown unit, held inside the limits
    double typed = 0;
    ReadEditor();
    // Only the number counts, and a unit typed after it is ignored. Text without a number brings
    // the last value back, and in both cases the field is rewritten in its normal format.
    if (ReadNumber(ToQ(m_text), typed))
        ShowValue(std::clamp(m_pageUnits ? typed * UnitsPerPageUnit() : typed, m_minimum, m_maximum));
    else
        ShowValue(m_value);
}

QWidget* COptionTreeItemSpinner::CreateEditor(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* line = new QLineEdit(box);
    // Line() finds the field by this name; without it neither reading nor writing would reach the
    // editor.
    line->setObjectName(QStringLiteral("value"));
    line->setText(ToQ(m_text));
    layout->addWidget(line, 1);
    for (int direction : {+1, -1}) {
        auto* arrow = new QToolButton(box);
        arrow->setObjectName(direction > 0 ? QStringLiteral("up") : QStringLiteral("down"));
        arrow->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
        // A held arrow keeps emitting clicked, so Step runs and notifies again on each repeat.
        arrow->setAutoRepeat(true);
        QObject::connect(arrow, &QToolButton::clicked, arrow, [this, direction] { Step(direction); });
        layout->addWidget(arrow);
    }
    QObject::connect(line, &QLineEdit::editingFinished, line, [this, line] {
        // After a commit the field and m_text hold the same text, so Enter followed by leaving the
        // field commits once.
        if (FromQ(line->text()) == m_text) return;
        CommitChanges();
    });
    m_editor = box;
    return box;
}

// button
COptionTreeItemButton::COptionTreeItemButton() { m_itemType = OT_ITEM_BUTTON; }

CString COptionTreeItemButton::GetButtonText() const
{
    auto* button = qobject_cast<QPushButton*>(m_editor);
    return button ? FromQ(button->text()) : m_buttonText;
}

void COptionTreeItemButton::SetButtonText(const CString& text)
{
    m_buttonText = text;
    if (auto* button = qobject_cast<QPushButton*>(m_editor)) button->setText(ToQ(text));
}

void COptionTreeItemButton::ReadOnly(bool readOnly)
{
    COptionTreeItem::ReadOnly(readOnly);
    if (m_editor) m_editor->setEnabled(!IsReadOnly());
}

void COptionTreeItemButton::SetFunction(Function function, void* a1, void* a2, void* a3)
{
    m_function = function;
    SetArguments(a1, a2, a3);
}

void COptionTreeItemButton::SetArguments(void* a1, void* a2, void* a3)
{
    m_args[0] = a1;
    m_args[1] = a2;
    m_args[2] = a3;
}

// The function's result is stored before ButtonClicked and the notification, so both can use it.
// Every click commits, whatever the function returned.
void COptionTreeItemButton::Click()
{
    if (m_function) m_result = m_function(m_args[0], m_args[1], m_args[2]);
    ButtonClicked();
    CommitChanges();
}

QWidget* COptionTreeItemButton::CreateEditor(QWidget* parent)
{
    auto* button = new QPushButton(ToQ(m_buttonText), parent);
    QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
    return button;
}

// dialog button
COptionTreeItemVTDlgBtn::COptionTreeItemVTDlgBtn() { m_itemType = OT_ITEM_DLGBUTTON; }

BOOL COptionTreeItemVTDlgBtn::CreateDlgBtnWindow(const CString& caption, void* data)
{
    SetBtnText(caption);
    SetData(data);
    return TRUE;
}

void COptionTreeItemVTDlgBtn::SetBtnText(const CString& text)
{
    m_btnText = text;
    if (auto* button = qobject_cast<QPushButton*>(m_editor)) button->setText(ToQ(text));
}

QWidget* COptionTreeItemVTDlgBtn::CreateEditor(QWidget* parent)
{
    auto* button = new QPushButton(ToQ(m_btnText), parent);
    QObject::connect(button, &QPushButton::clicked, button, [this] { Click(); });
    return button;
}

void COptionTreeItemVTDlgBtn::Click()
{
    // BtnClicked may end the dialog through OnSelEndOK or OnSelEndCancel, and both clear the flag.
    // If neither was called the click counts as OK, so a click commits once, or not at all after a
    // cancel.
    m_pendingCommit = true;
    BtnClicked();
    if (m_pendingCommit) OnSelEndOK(0, 0);
}

void COptionTreeItemVTDlgBtn::OnSelEndOK(WPARAM, LPARAM)
{
    // Cleared before the commit, so Click does not commit a second time when BtnClicked returns.
    m_pendingCommit = false;
    CommitChanges();
}

void COptionTreeItemVTDlgBtn::OnSelEndCancel(WPARAM, LPARAM) { m_pendingCommit = false; }

// Runs when the row becomes current. From then on the visible button takes the clicks and
// SampleClick stays out of the way.
void COptionTreeItemVTDlgBtn::OnActivate()
{
    if (m_editor) m_editor->show();
}

// --- sections

CPISection::CPISection(const CString& title) { m_label = title; }

BOOL CPISection::Create(COptionTree* tree)
{
    // A section can be placed only once; a second call fails and changes nothing.
    if (!tree || m_tree) return FALSE;
    if (!tree->InsertItem(this, nullptr)) return FALSE;
    tree->AddSection(this);
    // Expanding needs the tree item, which exists only after InsertItem.
    Expand(TRUE);
    return TRUE;
}

// Position 0 makes the row a child of parent, or of this section when parent is null. Positions 1
// and 2 put it before or after parent, which then serves as a sibling and must not be null.
COptionTreeItem* CPISection::Place(COptionTreeItem* row, UINT id, const CString& label, const CString& info,
                                   COptionTreeItem* parent, int position)
{
    COptionTreeItem* placed = nullptr;
    if (m_tree) {
        switch (position) {
        case 0: placed = m_tree->InsertItem(row, parent ? parent : this); break;
        case 1: placed = parent ? m_tree->InsertItemBefore(row, parent) : nullptr; break;
        case 2: placed = parent ? m_tree->InsertItemAfter(row, parent) : nullptr; break;
        default: break;
        }
    }
    // Takes charge of the row even on failure: a row that was not placed is deleted, so callers
    // may use only the returned pointer.
    if (!placed) {
        delete row;
        return nullptr;
    }
    // Set after insertion, so that label and info also reach the tree item.
    placed->SetOwner(this);
    placed->SetLabelText(label);
    placed->SetInfoText(info);
    placed->SetCtrlID(id);
    return placed;
}

// The meaning of value depends on kind: UTF-16 text for static, edit and button rows, a pointer to
// int for the check state or the combo style. Null leaves the text unset or counts as 0.
COptionTreeItem* CPISection::AddItem(int kind, UINT id, const CString& label, const CString& info, const void* value,
                                     COptionTreeItem* parent, int position)
{
    if (!m_tree) return nullptr;
    // Valid only for the text kinds; the check box and combo cases read value as an int and leave
    // this pointer alone.
    const auto* text = static_cast<const char16_t*>(value);
    COptionTreeItem* row = nullptr;
    switch (kind) {
    case OT_ITEM_STATIC: {
        auto* r = new COptionTreeItemStatic;
        if (text) r->SetStaticText(text);
        row = r;
        break;
    }
    case OT_ITEM_CHECKBOX: {
        auto* r = new COptionTreeItemCheckBox;
        r->CreateCheckBoxItem(value ? *static_cast<const int*>(value) : FALSE, 0);
        row = r;
        break;
    }
    case OT_ITEM_COMBOBOX: {
        auto* r = new COptionTreeItemComboBox;
        r->CreateComboItem(value ? static_cast<DWORD>(*static_cast<const int*>(value)) : 0);
        row = r;
        break;
    }
    case OT_ITEM_EDIT:
    case OT_ITEM_MULTIEDIT: {
        auto* r = new COptionTreeItemEdit(kind == OT_ITEM_MULTIEDIT);
        if (text) r->SetWindowTextW(text);
        row = r;
        break;
    }
    case OT_ITEM_BUTTON: {
        auto* r = new COptionTreeItemButton;
        if (text) r->SetButtonText(text);
        row = r;
        break;
    }
    // Spinners and dialog buttons have no case here, so those kinds give null; spinners come from
    // the two methods below.
    default: return nullptr;
    }
    return Place(row, id, label, info, parent, position);
}

COptionTreeItemSpinner* CPISection::AddSpinItemImpl(UINT id, const CString& label, const CString& info, double value,
                                                    bool wrap, double minimum, double maximum, double increment,
                                                    const char16_t* format, COptionTreeItem* parent, int flags)
{
    if (!m_tree) return nullptr;
    auto* row = new COptionTreeItemSpinner(value, wrap, minimum, maximum, increment, format, false);
    // flags is passed on as the position, with the meanings Place gives to 0, 1 and 2.
    return dynamic_cast<COptionTreeItemSpinner*>(Place(row, id, label, info, parent, flags));
}

COptionTreeItemSpinner* CPISection::AddPageSpinItemImpl(UINT id, const CString& label, const CString& info,
                                                        double value, bool wrap, double minimum, double maximum,
                                                        double increment, bool, COptionTreeItem* parent, int flags)
{
    if (!m_tree) return nullptr;
    // Value and limits are in logical units but the increment is in page units. No format is
    // passed, since page-unit spinners build their own text with the unit.
    auto* row = new COptionTreeItemSpinner(value, wrap, minimum, maximum, increment, nullptr, true);
    return dynamic_cast<COptionTreeItemSpinner*>(Place(row, id, label, info, parent, flags));
}

// Searches direct children only, so a row nested deeper is found only by passing its parent. With
// duplicate ids the first in tree order wins.
COptionTreeItem* CPISection::GetPropItem(UINT id, COptionTreeItem* parent) const
{
    const COptionTreeItem* under = parent ? parent : this;
    QTreeWidgetItem* item = under->GetTreeItem();
    if (!item) return nullptr;
    for (int i = 0; i < item->childCount(); ++i) {
        COptionTreeItem* row = RowOf(item->child(i));
        if (row && row->GetCtrlID() == id) return row;
    }
    return nullptr;
}

// --- the tree

QTreeWidget* COptionTreeList::GetTreeWidget() const { return qobject_cast<QTreeWidget*>(GetWidget()); }

COptionTree::COptionTree() = default;

COptionTree::~COptionTree()
{
    // the editors go before the rows they call
    if (QTreeWidget* tree = Tree()) tree->clear();
    // m_list only borrows the window handle that Create attached to it.
    m_list.Detach();
}

QWidget* COptionTree::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    auto* tree = new mfcwnd::Bridge<QTreeWidget>(this, parent);
    tree->setColumnCount(2);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->header()->setStretchLastSection(true);
    tree->setColumnWidth(0, 150);
    // The old row is deselected before the new one is selected. m_activated is already true when
    // OnActivate runs, so the hook can rely on it.
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        if (COptionTreeItem* row = RowOf(before)) {
            row->m_activated = false;
            row->OnDeSelect();
        }
        if (COptionTreeItem* row = RowOf(now)) {
            row->OnSelect();
            row->m_activated = true;
            row->OnActivate();
        }
    });
    tree->setItemDelegateForColumn(1, new ValueDelegate(tree));
    tree->viewport()->installEventFilter(new SampleClick(tree));
    return tree;
}

BOOL COptionTree::Create(DWORD style, const RECT& rect, CWnd* parent, DWORD, UINT id)
{
    if (!CWnd::Create(u"OptionTree", nullptr, style | WS_CHILD, rect, parent, id)) return FALSE;
    // m_list refers to the same window, so this must wait until CWnd::Create has set m_hWnd.
    m_list.AttachTemporary(m_hWnd);
    return TRUE;
}

QTreeWidget* COptionTree::Tree() const { return qobject_cast<QTreeWidget*>(GetWidget()); }

// The window is kept as a plain pointer and is called on every change, so notification must be
// turned off before the window goes away.
void COptionTree::SetNotify(BOOL on, CWnd* window)
{
    m_notifyOn = on;
    m_notify = window;
}

int COptionTree::GetColumn() const
{
    QTreeWidget* tree = Tree();
    return tree ? tree->columnWidth(0) : 0;
}

void COptionTree::SetColumn(int width)
{
    if (QTreeWidget* tree = Tree()) tree->setColumnWidth(0, std::max(width, 0));
}

// Empties only the list of sections and frees its memory; the rows and their items stay in the
// tree.
void COptionTree::DeleteAllSections() { std::vector<CPISection*>().swap(m_sections); }

void COptionTree::DeleteAllItems()
{
    // The links are cut first, so a row hook that runs while the items are being deleted finds no
    // editor or item to touch.
    for (const auto& row : m_rows) {
        row->m_editor = nullptr;
        row->m_treeItem = nullptr;
        row->m_tree = nullptr;
    }
    // The items go before the rows, because painting and selection changes follow the row
    // addresses stored in them.
    if (QTreeWidget* tree = Tree()) tree->clear();
    m_sections.clear();
    m_rows.clear();
}

CPISection* COptionTree::GetSection(INT_PTR index) const
{
    // A bad index throws instead of returning null, so callers need to check GetSectionCount
    // first.
    if (index < 0 || index >= GetSectionCount()) AfxThrowInvalidArgException();
    return m_sections[static_cast<std::size_t>(index)];
}

bool COptionTree::Contains(const COptionTreeItem* row) const { return row && row->m_tree == this && row->m_treeItem; }

// The item must already be in the tree: spanning the first column and setting an item widget both
// work through the item's place in its view.
COptionTreeItem* COptionTree::Adopt(COptionTreeItem* row, QTreeWidgetItem* item)
{
    // Tree and item are set before CreateEditor, because a static row writes its text to the item
    // there.
    row->m_tree = this;
    row->m_treeItem = item;
    item->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(row)));
    item->setText(0, ToQ(row->m_label));
    if (dynamic_cast<CPISection*>(row)) {
        item->setFirstColumnSpanned(true);
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
    }
    QTreeWidget* tree = Tree();
    if (QWidget* editor = row->CreateEditor(tree)) {
        // The tree takes ownership of the editor, which is why clearing the tree also removes the
        // editors.
        tree->setItemWidget(item, 1, editor);
        row->SetEditor(editor);
    }
    m_rows.emplace_back(row);
    return row;
}

COptionTreeItem* COptionTree::InsertItem(COptionTreeItem* row, COptionTreeItem* parent)
{
    QTreeWidget* tree = Tree();
    // Everything is checked before an item is created, so a refusal changes nothing and leaves the
    // row with the caller. A row that already belongs to a tree is refused.
    if (!tree || !row || row->m_tree || (parent && !Contains(parent))) return nullptr;
    auto* item = new QTreeWidgetItem;
    if (parent)
        parent->m_treeItem->addChild(item);
    else
        tree->addTopLevelItem(item);
    return Adopt(row, item);
}

COptionTreeItem* COptionTree::InsertItemBefore(COptionTreeItem* row, COptionTreeItem* before)
{
    QTreeWidget* tree = Tree();
    if (!tree || !row || row->m_tree || !Contains(before)) return nullptr;
    auto* item = new QTreeWidgetItem;
    QTreeWidgetItem* ref = before->m_treeItem;
    // A nested row is inserted through its parent item, a top-level row through the tree itself;
    // both use the index of the reference row, which moves down by one.
    if (QTreeWidgetItem* up = ref->parent())
        up->insertChild(up->indexOfChild(ref), item);
    else
        tree->insertTopLevelItem(tree->indexOfTopLevelItem(ref), item);
    return Adopt(row, item);
}

COptionTreeItem* COptionTree::InsertItemAfter(COptionTreeItem* row, COptionTreeItem* after)
{
    QTreeWidget* tree = Tree();
    if (!tree || !row || row->m_tree || !Contains(after)) return nullptr;
    auto* item = new QTreeWidgetItem;
    QTreeWidgetItem* ref = after->m_treeItem;
    // Index plus one is also valid behind the last sibling, where the insertion becomes an append.
    if (QTreeWidgetItem* up = ref->parent())
        up->insertChild(up->indexOfChild(ref) + 1, item);
    else
        tree->insertTopLevelItem(tree->indexOfTopLevelItem(ref) + 1, item);
    return Adopt(row, item);
}

COptionTreeItem* COptionTree::GetFocusedItem() const
{
    QTreeWidget* tree = Tree();
    return tree ? RowOf(tree->currentItem()) : nullptr;
}

void COptionTree::UpdatedItems()
{
    // Schedules a repaint, during which the delegate asks the rows to draw their value samples
    // again.
    if (QTreeWidget* tree = Tree()) tree->viewport()->update();
}

QFont COptionTree::GetNormalFont() { return QApplication::font(); }

void COptionTree::NotifyChanged(COptionTreeItem* row)
{
    // Nothing is sent while notification is off, without a receiver, or before the window exists.
    if (!m_notifyOn || !m_notify || !m_hWnd) return;
    NMOPTIONTREE nm{};
    nm.hdr.hwndFrom = m_hWnd;
    nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    nm.hdr.code = OT_NOTIFY_ITEMCHANGED;
    nm.otiItem = row;
    // SendMessage returns only after the handler has run, so the structure may live on the stack;
    // the receiver must not keep its address.
    m_notify->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

}  // namespace vtpi
