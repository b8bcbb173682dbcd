/*
 * Shows a tree of named values in two columns and lets the user edit them in place. Each CBCGPProp
 * owns one tree row and its sub-items; the list owns the top-level properties, and the row carries
 * a pointer back to its property. A click in the value column opens an editor through OnEdit; the
 * list's EndEditItem closes it, and OnEndEdit parses the text and reports a change through
 * OnPropertyChanged. The list's m_pEditing names the property being edited, so one edit must end
 * before the next starts.
 */
#include <bcg/BCGPPropList.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mfc/QtText.h>

namespace {

using mfc::ToQ;

// The item data role that holds a row's property pointer; PropertyOf reads it back.
constexpr int kPropRole = Qt::UserRole + 1;

}  // namespace

IMPLEMENT_DYNAMIC(CBCGPProp, CObject)
IMPLEMENT_DYNAMIC(CBCGPPropList, CWnd)

// --- CBCGPProp

CBCGPProp::CBCGPProp(const CString& groupName, DWORD_PTR data, BOOL isValueList)
    : m_strName(groupName), m_dwData(data), m_bGroup(TRUE), m_bIsValueList(isValueList), m_pItem(new QTreeWidgetItem)
{
    m_pItem->setData(0, kPropRole, QVariant::fromValue<void*>(this));
    m_pItem->setFirstColumnSpanned(!isValueList);
    Redraw();
}

CBCGPProp::CBCGPProp(const CString& name, const _variant_t& value, LPCTSTR description, DWORD_PTR data, LPCTSTR,
                     LPCTSTR, LPCTSTR)
    : m_strName(name), m_varValue(value), m_strDescr(description), m_dwData(data), m_pItem(new QTreeWidgetItem)
{
    m_pItem->setData(0, kPropRole, QVariant::fromValue<void*>(this));
    Redraw();
}

CBCGPProp::~CBCGPProp()
{
    DestroyEditors();
    if (m_pWndList) {
        if (m_pWndList->m_pSel == this) m_pWndList->m_pSel = nullptr;
        if (m_pWndList->m_pEditing == this) m_pWndList->m_pEditing = nullptr;
    }
    // The sub-items go before this row: each deletes its own row, which deleting the parent row
    // first would already have freed.
    for (CBCGPProp* sub : m_lstSubItems) delete sub;
    m_lstSubItems.clear();
    delete m_pItem;  // leaves its parent row or the tree
}

BOOL CBCGPProp::AddSubItem(CBCGPProp* property)
{
    if (!property || property == this || property->m_pParent) return FALSE;
    // Refuses an ancestor of this property, which would close a loop: if A holds B, B cannot take
    // A.
    for (const CBCGPProp* p = this; p; p = p->m_pParent)
        if (p == property) return FALSE;
    property->m_pParent = this;
    property->SetOwnerList(m_pWndList);
    m_lstSubItems.push_back(property);
    m_pItem->addChild(property->m_pItem);
    property->Redraw();
    if (m_bIsValueList) Redraw();
    return TRUE;
}

CBCGPProp* CBCGPProp::GetSubItem(int index) const
{
    return index >= 0 && index < GetSubItemsCount() ? m_lstSubItems[static_cast<std::size_t>(index)] : nullptr;
}

// Searches depth first, each sub-item before its own descendants, and returns the first match.
CBCGPProp* CBCGPProp::FindSubItemByData(DWORD_PTR data) const
{
    for (CBCGPProp* sub : m_lstSubItems) {
        if (sub->m_dwData == data) return sub;
        if (CBCGPProp* found = sub->FindSubItemByData(data)) return found;
    }
    return nullptr;
}

void CBCGPProp::SetOwnerList(CBCGPPropList* list)
{
    m_pWndList = list;
    for (CBCGPProp* sub : m_lstSubItems) sub->SetOwnerList(list);
}

void CBCGPProp::SetName(LPCTSTR name)
{
    m_strName = name;
    Redraw();
}

// A VT_EMPTY property takes a value of any type. Otherwise a mismatch is dropped silently: a VT_R8
// given to a VT_I4 property changes nothing. OnPropertyChanged is not called from here.
void CBCGPProp::SetValue(const _variant_t& value)
{
    // a property keeps the type of value it was made with
    if (m_varValue.vt != VT_EMPTY && m_varValue.vt != value.vt) return;
    m_varValue = value;
    Redraw();
}

// Having at least one option makes OnEdit open a drop-down list instead of a text field.
BOOL CBCGPProp::AddOption(LPCTSTR option, BOOL insertUnique)
{
    const CString text(option);
    if (insertUnique && std::find(m_lstOptions.begin(), m_lstOptions.end(), text) != m_lstOptions.end()) return FALSE;
    m_lstOptions.push_back(text);
    return TRUE;
}

void CBCGPProp::RemoveAllOptions() { m_lstOptions.clear(); }

LPCTSTR CBCGPProp::GetOption(int index) const
{
    return index >= 0 && index < GetOptionCount() ? m_lstOptions[static_cast<std::size_t>(index)].GetString() : nullptr;
}

void CBCGPProp::Enable(BOOL enable)
{
    m_bEnabled = enable;
    m_pItem->setDisabled(!enable);
}

void CBCGPProp::Expand(BOOL expand) { m_pItem->setExpanded(expand); }

// The text of the value column, also used to fill the editor and to tell whether the user changed
// anything. A value list joins its sub-items, so 10 and 20 give "10, 20".
CString CBCGPProp::FormatProperty()
{
    if (m_bIsValueList) {
        CString text;
        for (CBCGPProp* sub : m_lstSubItems) {
            if (!text.IsEmpty()) text += u", ";
            text += sub->FormatProperty();
        }
        return text;
    }
    CString text;
    switch (m_varValue.vt) {
    case VT_BSTR: return m_varValue.bstrVal;
    // Six decimals are shown: 0.5 becomes "0.500000".
    case VT_R8: text.Format(u"%lf", m_varValue.dblVal); break;
    case VT_R4: text.Format(u"%f", static_cast<double>(m_varValue.fltVal)); break;
    case VT_I2: text.Format(u"%d", static_cast<int>(m_varValue.iVal)); break;
    case VT_I4:
    case VT_INT: text.Format(u"%d", m_varValue.lVal); break;
    case VT_UI4:
    case VT_UINT: text.Format(u"%u", m_varValue.ulVal); break;
    case VT_I8: text.Format(u"%lld", m_varValue.llVal); break;
    case VT_UI8: text.Format(u"%llu", m_varValue.ullVal); break;
    case VT_BOOL: text = m_varValue.boolVal ? u"True" : u"False"; break;
    default: break;
    }
    return text;
}

// Parses into a copy, so that refused text leaves the value as it was. Strings keep their outer
// blanks; numbers and booleans are read from the trimmed text.
BOOL CBCGPProp::TextToVar(const CString& text)
{
    const QString s = ToQ(text).trimmed();
    bool ok = false;
    _variant_t value = m_varValue;
    switch (m_varValue.vt) {
    case VT_BSTR: value.bstrVal = text; ok = true; break;
    case VT_R8: {
        const double d = s.toDouble(&ok);
        // The parser accepts "inf" and "nan"; they are refused here.
        ok = ok && std::isfinite(d);
        value.dblVal = d;
        break;
    }
    case VT_R4: {
        const float f = s.toFloat(&ok);
        ok = ok && std::isfinite(f);
        value.fltVal = f;
        break;
    }
    case VT_I2:
    case VT_I4:
    case VT_INT: {
        const long long v = s.toLongLong(&ok);
        // The range is checked before narrowing: for VT_I2, 40000 is refused, where the bare cast
        // would store -25536.
        const long long lo = m_varValue.vt == VT_I2 ? SHRT_MIN : INT_MIN;
        const long long hi = m_varValue.vt == VT_I2 ? SHRT_MAX : INT_MAX;
        ok = ok && v >= lo && v <= hi;
        if (m_varValue.vt == VT_I2)
            value.iVal = static_cast<SHORT>(v);
        else
            value.lVal = static_cast<LONG>(v);
        break;
    }
    case VT_UI4:
    case VT_UINT: {
        const unsigned long long v = s.toULongLong(&ok);
        ok = ok && v <= UINT_MAX;
        value.ulVal = static_cast<ULONG>(v);
        break;
    }
    case VT_BOOL:
        ok = s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
             s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0;
        value.boolVal = s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    default: break;
    }
    if (!ok) return FALSE;
    m_varValue = value;
    Redraw();
    return TRUE;
}

void CBCGPProp::Redraw()
{
    m_pItem->setText(0, ToQ(m_strName));
    if (!m_bGroup || m_bIsValueList) m_pItem->setText(1, ToQ(FormatProperty()));
    // A value list shows its sub-items' texts, so a change climbs until a parent is not a value
    // list.
    if (m_pParent && m_pParent->m_bIsValueList) m_pParent->Redraw();
}

CComboBox* CBCGPProp::CreateCombo(CWnd* parent, CRect rect)
{
    // The height of a drop-down combo box includes its opened list, so the row's height alone
    // would leave no room for it.
    rect.bottom = rect.top + 400;
    auto* combo = new CComboBox;
    if (!combo->Create(WS_CHILD | CBS_NOINTEGRALHEIGHT | CBS_DROPDOWNLIST | WS_VSCROLL, rect, parent,
                       BCGPROPLIST_ID_INPLACE)) {
        delete combo;
        return nullptr;
    }
    return combo;
}

BOOL CBCGPProp::OnEdit(LPPOINT)
{
    // Groups and value lists are not edited as a whole, only through their sub-items.
    if (!m_pWndList || !m_bEnabled || (m_bGroup && !m_bIsValueList) || m_bIsValueList) return FALSE;
    auto* tree = qobject_cast<QTreeWidget*>(m_pWndList->GetWidget());
    if (!tree || !m_pItem->treeWidget()) return FALSE;
    // Saves and closes any edit still open. That may call OnPropertyChanged, so the owner list is
    // checked again afterwards.
    m_pWndList->EndEditItem(TRUE);
    if (!m_pWndList) return FALSE;
    QRect cell = tree->visualItemRect(m_pItem);
    const int x = tree->header()->sectionViewportPosition(1);
    cell.setLeft(x);
    cell.setWidth(tree->header()->sectionSize(1));
    CWnd* host = CWnd::FromHandle(mfcwnd::HandleOf(tree->viewport()));
    // QRect's right and bottom are the last pixels inside, CRect's lie one past: left 100 and
    // width 80 give 179 in Qt and 180 here.
    const CRect rect(cell.left(), cell.top(), cell.right() + 1, cell.bottom() + 1);

    if (!m_lstOptions.empty()) {
        m_pWndCombo = CreateCombo(host, rect);
        if (!m_pWndCombo) return FALSE;
        for (const CString& option : m_lstOptions) m_pWndCombo->AddString(option);
        // A value that is not among the options selects nothing, and OnEndEdit then leaves it
        // unchanged.
        m_pWndCombo->SetCurSel(m_pWndCombo->FindStringExact(-1, FormatProperty()));
        auto* combo = qobject_cast<QComboBox*>(m_pWndCombo->GetWidget());
        CBCGPPropList* list = m_pWndList;
        // This signal comes only from a choice of the user, so the SetCurSel above does not end
        // the edit.
        QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), combo, [list](int) { list->EndEditItem(TRUE); });
        combo->show();
        combo->setFocus();
    } else {
        // This flag bars free typing only; a property with options can still be changed by
        // choosing one.
        if (!m_bAllowEdit) return FALSE;
        m_pWndEdit = new CEdit;
        if (!m_pWndEdit->Create(WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, rect, host, BCGPROPLIST_ID_INPLACE)) {
            delete m_pWndEdit;
            m_pWndEdit = nullptr;
            return FALSE;
        }
        m_pWndEdit->SetWindowText(FormatProperty());
        auto* edit = qobject_cast<QLineEdit*>(m_pWndEdit->GetWidget());
        CBCGPPropList* list = m_pWndList;
        // Sent on Return and on loss of focus, so clicking elsewhere saves the text too.
        QObject::connect(edit, &QLineEdit::editingFinished, edit, [list] { list->EndEditItem(TRUE); });
        edit->setFocus();
    }
    // Set last, so that a property whose editor failed to open is never recorded as being edited.
    m_pWndList->m_pEditing = this;
    return TRUE;
}

BOOL CBCGPProp::OnEndEdit(BOOL update)
{
    if (!m_pWndCombo && !m_pWndEdit) return FALSE;
    CString text;
    if (m_pWndCombo) {
        const int sel = m_pWndCombo->GetCurSel();
        if (sel >= 0) m_pWndCombo->GetLBText(sel, text);
        update = update && sel >= 0;
    } else {
        m_pWndEdit->GetWindowText(text);
    }
    // The text has been read by now; the editor goes before the value is stored, so
    // OnPropertyChanged runs with none open.
    DestroyEditors();
    // Unchanged text is not parsed back, which keeps digits the display drops: 1/3 shows as
    // "0.333333" but stays exact to its type.
    if (update && text != FormatProperty() && TextToVar(text) && m_pWndList) m_pWndList->OnPropertyChanged(this);
    // TRUE means that an edit was closed, even if its text was refused.
    return TRUE;
}

void CBCGPProp::DestroyEditors()
{
    delete m_pWndCombo;
    m_pWndCombo = nullptr;
    delete m_pWndEdit;
    m_pWndEdit = nullptr;
}

// --- CBCGPPropList

CBCGPPropList::CBCGPPropList() = default;

CBCGPPropList::~CBCGPPropList() { RemoveAll(); }

BOOL CBCGPPropList::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"BCGPPropList", nullptr, style | WS_CHILD, rect, parent, id);
}

QWidget* CBCGPPropList::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    auto* tree = new mfcwnd::Bridge<QTreeWidget>(this, parent);
    tree->setColumnCount(2);
    tree->setHeaderLabels({ToQ(m_headerLeft), ToQ(m_headerRight)});
    tree->setHeaderHidden(!m_header);
    tree->setAlternatingRowColors(false);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setStretchLastSection(true);
    QObject::connect(tree, &QTreeWidget::itemClicked, tree, [this](QTreeWidgetItem* item, int column) {
        if (column != 1) return;
        if (CBCGPProp* p = PropertyOf(item)) p->OnEdit(nullptr);
    });
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        // Moving to another row saves the open edit before the selection changes.
        EndEditItem(TRUE);
        m_pSel = PropertyOf(item);
    });
    // Properties may be added before the window exists; their rows enter the tree here.
    for (CBCGPProp* p : m_lstProps) tree->addTopLevelItem(p->m_pItem);
    tree->expandAll();
    return tree;
}

// Drops an open edit unsaved and takes the rows out while the tree still exists; the properties
// themselves stay in the list.
void CBCGPPropList::OnDestroy()
{
    EndEditItem(FALSE);
    DetachItems();
    CWnd::OnDestroy();
}

void CBCGPPropList::DetachItems()
{
    // the properties own their rows; the tree must not delete them
    if (auto* tree = qobject_cast<QTreeWidget*>(GetWidget()))
        while (tree->topLevelItemCount() > 0) tree->takeTopLevelItem(0);
}

// Takes ownership and returns the new index, or -1 for null, a sub-item or a property already in a
// list.
int CBCGPPropList::AddProperty(CBCGPProp* property, BOOL, BOOL)
{
    if (!property || property->m_pParent || property->m_pWndList) return -1;
    property->SetOwnerList(this);
    m_lstProps.push_back(property);
    if (auto* tree = qobject_cast<QTreeWidget*>(GetWidget())) {
        tree->addTopLevelItem(property->m_pItem);
        property->m_pItem->setExpanded(true);
    }
    return GetPropertyCount() - 1;
}

CBCGPProp* CBCGPPropList::GetProperty(int index) const
{
    return index >= 0 && index < GetPropertyCount() ? m_lstProps[static_cast<std::size_t>(index)] : nullptr;
}

void CBCGPPropList::RemoveAll()
{
    EndEditItem(FALSE);
    std::vector<CBCGPProp*> props;
    // The list is emptied first, so that lookups made while the properties are being deleted find
    // none of them.
    props.swap(m_lstProps);
    for (CBCGPProp* p : props) delete p;
    // Deleting rows can move the tree's current item, whose handler sets m_pSel again, so it is
    // cleared last.
    m_pSel = nullptr;
    m_pEditing = nullptr;
}

// Returns the first match in list order; with searchSubItems, each property's whole subtree is
// searched before the next property.
CBCGPProp* CBCGPPropList::FindItemByData(DWORD_PTR data, BOOL searchSubItems) const
{
    for (CBCGPProp* p : m_lstProps) {
        if (p->m_dwData == data) return p;
        if (searchSubItems) {
            if (CBCGPProp* found = p->FindSubItemByData(data)) return found;
        }
    }
    return nullptr;
}

void CBCGPPropList::SetCurSel(CBCGPProp* property, BOOL)
{
    m_pSel = property;
    if (auto* tree = qobject_cast<QTreeWidget*>(GetWidget())) tree->setCurrentItem(property ? property->m_pItem : nullptr);
    // Changing the current item runs the handler that ends an edit and sets m_pSel itself; setting
    // it again makes the requested property win.
    m_pSel = property;
}

void CBCGPPropList::EnsureVisible(CBCGPProp* property, BOOL expandParents)
{
    if (!property) return;
    if (expandParents)
        for (CBCGPProp* p = property->m_pParent; p; p = p->m_pParent) p->Expand(TRUE);
    if (auto* tree = qobject_cast<QTreeWidget*>(GetWidget())) tree->scrollToItem(property->m_pItem);
}

void CBCGPPropList::EnableHeaderCtrl(BOOL enable, LPCTSTR leftColumn, LPCTSTR rightColumn)
{
    // The settings are kept as well as applied, since CreateWidget reads them when the window is
    // made later.
    m_header = enable != FALSE;
    m_headerLeft = leftColumn;
    m_headerRight = rightColumn;
    if (auto* tree = qobject_cast<QTreeWidget*>(GetWidget())) {
        tree->setHeaderLabels({ToQ(m_headerLeft), ToQ(m_headerRight)});
        tree->setHeaderHidden(!m_header);
    }
}

BOOL CBCGPPropList::EndEditItem(BOOL updateData)
{
    CBCGPProp* p = m_pEditing;
    if (!p) return FALSE;
    // Cleared before the editor is destroyed: losing focus may signal the end of editing again,
    // and that second call then returns at once.
    m_pEditing = nullptr;
    return p->OnEndEdit(updateData);
}

// Called after the user's edit has been stored; does nothing here.
void CBCGPPropList::OnPropertyChanged(CBCGPProp*) const {}

CBCGPProp* CBCGPPropList::PropertyOf(QTreeWidgetItem* item) const
{
    if (!item) return nullptr;
    auto* p = static_cast<CBCGPProp*>(item->data(0, kPropRole).value<void*>());
    // A row whose property belongs to another list, or to none, yields null.
    return p && p->m_pWndList == this ? p : nullptr;
}
