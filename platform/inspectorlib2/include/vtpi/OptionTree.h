// The option tree: a list of property sections, each a heading row with
// label/value rows under it, over a two-column QTreeWidget (labels on the
// left, the value's editor on the right).
//
// Rows: static text (kind 1), check box (2), combo box (4), edit (6),
// button (13), multi-line edit (24), spinners (numbers stepped by arrows,
// wrapping or stopping at their limits; page spinners hold millionths of an
// inch, or the unit given to InitVTPILib, and show the page unit of
// SetPageUnits), and dialog-button rows that derived classes act on.
//
// Commits: a row commits when its edit ends (Enter or leaving the editor),
// a check box, combo entry, arrow or button is clicked; the tree then sends
// its notify window WM_NOTIFY with code OT_NOTIFY_ITEMCHANGED, its control
// id and the row (NMOPTIONTREE).
//
// Ownership: the tree owns every row and section inserted into it;
// DeleteAllItems destroys them, DeleteAllSections only forgets the list of
// sections.
//
// Growing the layer: a new row kind derives from COptionTreeItem (or a row
// below), makes its editor in CreateEditor and is inserted with InsertItem.
#pragma once

#include <mfcwnd/CWnd.h>
#include <vtpi/PageUnits.h>

#include <memory>
#include <vector>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class QFont;

namespace vtpi {

class COptionTree;
class CPISection;

// Row kinds (item types).
enum : int {
    OT_ITEM_STATIC = 1,
    OT_ITEM_CHECKBOX = 2,
    OT_ITEM_COMBOBOX = 4,
    OT_ITEM_EDIT = 6,
    OT_ITEM_SPINNER = 7,
    OT_ITEM_BUTTON = 13,
    OT_ITEM_DLGBUTTON = 15,
    OT_ITEM_MULTIEDIT = 24,
};

// The notification of a committed change.
constexpr UINT OT_NOTIFY_ITEMCHANGED = 64431;

class COptionTreeItem;
struct NMOPTIONTREE {
    NMHDR hdr;
    COptionTreeItem* otiItem;
};

// The library's start: `path` is unused; `logPerInch` is the unit of page
// spinners per inch.
void InitVTPILib(const char16_t* path, int logPerInch);
int GetLogPerInch();

// One row.
class COptionTreeItem {
public:
    COptionTreeItem();
    // A copy is a row of its own with every member's value (not in a tree).
    COptionTreeItem(const COptionTreeItem& other);
    COptionTreeItem& operator=(const COptionTreeItem& other);

    UINT GetCtrlID() const { return m_ctrlId; }
    void SetCtrlID(UINT id) { m_ctrlId = id; }
    const CString& GetLabelText() const { return m_label; }
    void SetLabelText(const CString& label);
    const CString& GetInfoText() const { return m_info; }
    void SetInfoText(const CString& info);
    int GetItemType() const { return m_itemType; }
    DWORD& GetInfoData() { return m_infoData; }
    void SetInfoData(DWORD data) { m_infoData = data; }
    CPISection* GetOwner() const { return m_owner; }
    void SetOwner(CPISection* owner) { m_owner = owner; }
    BOOL IsReadOnly() const { return m_readOnly; }
    COLORREF GetTextColor() const { return m_textColor; }
    // The row above this one in the tree (its section for a top row), or null.
    COptionTreeItem* GetParent() const;
    COptionTree* GetTree() const { return m_tree; }
    void Expand(BOOL expand = TRUE);
    BOOL IsExpanded() const;
    // Ends an edit: the row takes its editor's value and the tree notifies.
    void CommitChanges();
    // The row's editor (null for rows without one).
    QWidget* GetEditor() const { return m_editor; }
    QTreeWidgetItem* GetTreeItem() const { return m_treeItem; }
    // True while the row is the tree's current row (activated by a click or
    // the keys); OnActivate runs when it becomes so.
    bool IsActivated() const { return m_activated; }
    // The row's value column in the tree's client coordinates (empty when
    // the row is in no tree).
    RECT GetAttributeRect() const;

    // --- in this order
    virtual void DrawAttribute(CDC* dc, const RECT& rect);
    virtual void OnActivate();
    virtual void OnMove();
    virtual void OnRefresh();
    virtual void OnCommit();
    virtual void CleanDestroyWindow();
    virtual void OnDeSelect();
    virtual void OnSelect();
    virtual void OnExpand(bool expand);
    virtual void ReadOnly(bool readOnly);
    virtual ~COptionTreeItem();
    virtual void StoreOldValue();
    virtual void RestoreOldValue();
    virtual void SetSeparator(bool separator);
    virtual BOOL ValueChanged();
    // The row's label text.
    virtual CString GetTooltipText();

protected:
    friend class COptionTree;
    // Makes the row's editor in the value column (called once inserted).
    virtual QWidget* CreateEditor(QWidget* parent);
    // The editor was made; rows fill it with their value here.
    void SetEditor(QWidget* editor);
    // The tree's notify window hears of a change of this row.
    void NotifyChanged();

    int m_itemType = OT_ITEM_STATIC;
    UINT m_ctrlId = 0;
    CString m_label;
    CString m_info;
    DWORD m_infoData = 0;
    CPISection* m_owner = nullptr;
    BOOL m_readOnly = FALSE;
    bool m_separator = false;
    COLORREF m_textColor = 0;
    bool m_activated = false;
    COptionTree* m_tree = nullptr;
    QTreeWidgetItem* m_treeItem = nullptr;
    QWidget* m_editor = nullptr;
};

// Kind 1: a text that is shown, not edited.
class COptionTreeItemStatic : public COptionTreeItem {
public:
    COptionTreeItemStatic();
    COptionTreeItemStatic(const COptionTreeItemStatic& other) = default;
    COptionTreeItemStatic& operator=(const COptionTreeItemStatic& other) = default;
    void SetStaticText(const CString& text);
    const CString& GetStaticText() const { return m_text; }

protected:
    QWidget* CreateEditor(QWidget* parent) override;
    CString m_text;
};

// Kind 2.
class COptionTreeItemCheckBox : public COptionTreeItem {
public:
    COptionTreeItemCheckBox();
    BOOL CreateCheckBoxItem(BOOL checked, DWORD style);
    void SetCheck(BOOL checked);
    BOOL GetCheck() const;
    // The check state set from outside (or stored) comes back after a refusal.
    void StoreOldValue() override { m_oldChecked = m_checked; }
    void RestoreOldValue() override { SetCheck(m_oldChecked); }

protected:
    QWidget* CreateEditor(QWidget* parent) override;
    BOOL m_checked = FALSE;
    BOOL m_oldChecked = FALSE;
};

// Kind 4: a list of strings, each with item data; extra style 256 sorts it.
class COptionTreeItemComboBox : public COptionTreeItem {
public:
    static constexpr DWORD kSorted = 256;
    COptionTreeItemComboBox();
    BOOL CreateComboItem(DWORD extraStyle);
    int AddString(const CString& text);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int SelectString(int startAfter, const CString& text);
    void GetLBText(int index, CString& text) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    // On: choosing an entry commits at once; off: when the list loses the focus.
    void SetCommitOn(bool on) { m_commitOn = on; }
    // The entry selected from outside (or stored) comes back after a refusal.
    void StoreOldValue() override { m_oldSel = GetCurSel(); }
    void RestoreOldValue() override { SetCurSel(m_oldSel); }

protected:
    QWidget* CreateEditor(QWidget* parent) override;
    // As the edit row's: true keeps a pending choice uncommitted when the
    // list loses the focus.
    virtual bool KeepEditOnFocusLoss() { return false; }
    bool m_commitOn = true;
    DWORD m_style = 0;
    int m_oldSel = -1;
};

// Kinds 6 and 24 (multi-line).
class COptionTreeItemEdit : public COptionTreeItem {
public:
    // Options of SetOption.
    static constexpr DWORD OT_EDIT_MULTILINE = 0x1;
    static constexpr DWORD OT_EDIT_NUMERICAL = 0x2;
    static constexpr DWORD OT_EDIT_PASSWORD = 0x4;

    explicit COptionTreeItemEdit(bool multiLine = false);
    void SetWindowTextW(const CString& text);
    CString GetWindowText() const;
    // Non-zero when the text is a number.
    BOOL GetEditDouble(double& value) const;
    void SetEditDouble(double value);
    void SetOption(DWORD option, BOOL on);
    BOOL GetEditNumeric() const { return m_numeric; }
    void SetEditNumeric(BOOL numeric) { m_numeric = numeric; }
    // The text set from outside (or stored) comes back after a refusal.
    void StoreOldValue() override { m_oldText = m_text; }
    void RestoreOldValue() override { SetWindowTextW(m_oldText); }

protected:
    QWidget* CreateEditor(QWidget* parent) override;
    // Asked when the editor loses the focus: true keeps the edit open
    // (nothing is committed). The default commits.
    virtual bool KeepEditOnFocusLoss() { return false; }
    // The one-line editor (a spinner's lies inside its box), or null.
    QLineEdit* Line() const;
    // The editor's text into the row and back.
    void ReadEditor();
    void WriteEditor();
    CString m_text;
    CString m_oldText;
    DWORD m_options = 0;
    BOOL m_numeric = FALSE;
};

// The arrows of a spinner row: display format and increment.
class COptionTreeSpinnerButton {
public:
    void SetFormat(const CString& format) { m_format = format; }
    void SetIncrement(double increment) { m_increment = increment; }
    BOOL ProcessSetEditDouble() { return FALSE; }

protected:
    CString m_format;
    double m_increment = 1.0;
};

// A number stepped by its arrows between its limits.
class COptionTreeItemSpinner : public COptionTreeItemEdit, public COptionTreeSpinnerButton {
public:
    // A page spinner holds logical units (GetLogPerInch per inch) and shows
    // the page unit; its increment is in the page unit.
    COptionTreeItemSpinner(double value, bool wrap, double minimum, double maximum, double increment,
                           const char16_t* format, bool pageUnits);
    double GetValue() const { return m_value; }
    // Sets the value from outside: it is also the old value.
    void SetValue(double value);
    bool Wraps() const { return m_wrap; }
    void StoreOldValue() override { m_oldValue = m_value; }
    void RestoreOldValue() override { SetValue(m_oldValue); }
    // One arrow step up (+1) or down (-1), then a commit.
    void Step(int direction);

protected:
    QWidget* CreateEditor(QWidget* parent) override;
    void OnCommit() override;
    CString FormatValue() const;
    // Shows a value the user gave (the old value stays).
    void ShowValue(double value);

    double m_value;
    double m_oldValue;
    double m_minimum;
    double m_maximum;
    bool m_wrap;
    bool m_pageUnits;
};

// Kind 13: a push button calling a function with three arguments.
class COptionTreeItemButton : public COptionTreeItem {
public:
    using Function = bool (*)(void*, void*, void*);
    COptionTreeItemButton();
    CString GetButtonText() const;
    void SetButtonText(const CString& text);
    void ReadOnly(bool readOnly) override;
    void SetFunction(Function function, void* a1, void* a2, void* a3);
    void SetArguments(void* a1, void* a2, void* a3);
    bool ReturnValue() const { return m_result; }
    virtual bool ButtonClicked() { return false; }
    // The window of the button.
    QWidget* GetButtonWindow() const { return m_editor; }

protected:
    QWidget* CreateEditor(QWidget* parent) override;
    void Click();
    CString m_buttonText;
    Function m_function = nullptr;
    void* m_args[3] = {nullptr, nullptr, nullptr};
    bool m_result = false;
};

// A button row that derived classes act on: a click calls BtnClicked, then
// the tree notifies, unless BtnClicked dropped the edit (OnSelEndCancel).
class COptionTreeItemVTDlgBtn : public COptionTreeItem {
public:
    COptionTreeItemVTDlgBtn();
    BOOL CreateDlgBtnWindow(const CString& caption, void* data);
    const CString& GetBtnText() const { return m_btnText; }
    void SetBtnText(const CString& text);
    virtual void* GetData() { return nullptr; }
    virtual void SetData(void*) {}
    // The row's button (null before the row is in a tree).
    QWidget* GetButtonWindow() const { return m_editor; }
    // Presses the button as a click does.
    void Click();
    // The new value was accepted: the tree hears of it.
    void OnSelEndOK(WPARAM, LPARAM);
    // The edit was dropped: the tree hears nothing.
    void OnSelEndCancel(WPARAM, LPARAM);
    // The activated row shows its button (a row drawing a sample over its
    // value hides it while it is not activated).
    void OnActivate() override;

protected:
    virtual void BtnClicked() {}
    QWidget* CreateEditor(QWidget* parent) override;
    CString m_btnText;
    // The rectangle the row's value was last drawn in.
    RECT m_rcAttribute{};

private:
    bool m_pendingCommit = false;
};

// A section: a heading row with its rows below.
class CPISection : public COptionTreeItemStatic {
public:
    explicit CPISection(const CString& title);
    CPISection(const CPISection& other) = default;
    CPISection& operator=(const CPISection& other) = default;

    void* GetDocument() const { return m_document; }

    // Adds a row of the kind: 1 static (value: text or null), 2 check box
    // (value: int*), 4 combo box (value: int* extra style), 6 edit and 24
    // multi-line edit (value: text), 13 button (value: caption). Position 0
    // appends it under parent (the section when null), 1 puts it before
    // and 2 after the parent row. Null when the section is in no tree, the
    // kind is unknown or the parent row is not in the tree. The adders
    // below take the position as their last argument (`flags`).
    COptionTreeItem* AddItem(int kind, UINT id, const CString& label, const CString& info, const void* value,
                             COptionTreeItem* parent = nullptr, int position = 0);
    COptionTreeItemSpinner* AddSpinItemImpl(UINT id, const CString& label, const CString& info, double value, bool wrap,
                                            double minimum, double maximum, double increment, const char16_t* format,
                                            COptionTreeItem* parent, int flags);
    COptionTreeItemSpinner* AddPageSpinItemImpl(UINT id, const CString& label, const CString& info, double value,
                                                bool wrap, double minimum, double maximum, double increment,
                                                bool flag, COptionTreeItem* parent, int flags);
    // The row with the control id under parent (the section when null), or null.
    COptionTreeItem* GetPropItem(UINT id, COptionTreeItem* parent = nullptr) const;

    // --- typed adders: the row as its class (null when it was not added);
    // defined in PlvComLib4u, which the property sections link
    // (attribute_ui/src/OptionTreeAdders.cpp)
    COptionTreeItemStatic* AddStaticItem(UINT id, const CString& label, const CString& info, const void* value,
                                         COptionTreeItem* parent = nullptr, int flags = 0);
    COptionTreeItemCheckBox* AddCheckboxItem(UINT id, const CString& label, const CString& info, const void* value,
                                             COptionTreeItem* parent = nullptr, int flags = 0);
    COptionTreeItemComboBox* AddComboBoxItem(UINT id, const CString& label, const CString& info, const void* value,
                                             COptionTreeItem* parent = nullptr, int flags = 0);
    COptionTreeItemEdit* AddEditItem(UINT id, const CString& label, const CString& info, const void* value,
                                     COptionTreeItem* parent = nullptr, int flags = 0);
    COptionTreeItemButton* AddButtonItem(UINT id, const CString& label, const CString& info, const void* value,
                                         COptionTreeItem* parent = nullptr, int flags = 0);
    COptionTreeItemEdit* AddMultiEditItem(UINT id, const CString& label, const CString& info, const void* value,
                                          COptionTreeItem* parent = nullptr, int flags = 0);
    COptionTreeItemSpinner* AddSpinItem(UINT id, const CString& label, const CString& info, double value, double minimum,
                                        double maximum, double increment, const char16_t* format = nullptr,
                                        COptionTreeItem* parent = nullptr, int flags = 0);
    COptionTreeItemSpinner* AddSpinItemNoWrap(UINT id, const CString& label, const CString& info, double value,
                                              double minimum, double maximum, double increment,
                                              const char16_t* format = nullptr, COptionTreeItem* parent = nullptr,
                                              int flags = 0);
    COptionTreeItemSpinner* AddPageSpinItem(UINT id, const CString& label, const CString& info, double value,
                                            double minimum, double maximum, double increment, bool flag,
                                            COptionTreeItem* parent = nullptr, int flags = 0);
    COptionTreeItemSpinner* AddPageSpinItemNoWrap(UINT id, const CString& label, const CString& info, double value,
                                                  double minimum, double maximum, double increment, bool flag,
                                                  COptionTreeItem* parent = nullptr, int flags = 0);

    // --- in this order, after the row's
    virtual void OnItemChanged(COptionTreeItem* item) {}
    virtual void Update() {}
    virtual void UpdateSection(LONGLONG hint) {}
    // Adds the heading to the tree and registers the section; FALSE when it is already in one.
    virtual BOOL Create(COptionTree* tree);
    virtual void Initialize() {}

protected:
    // Inserts a made row where AddItem's parent and position say; null
    // (and the row deleted) when it cannot be placed.
    COptionTreeItem* Place(COptionTreeItem* row, UINT id, const CString& label, const CString& info,
                           COptionTreeItem* parent, int position);

    void* m_document = nullptr;
};

// The inner list window of the tree.
class COptionTreeList : public CWnd {
public:
    QTreeWidget* GetTreeWidget() const;
};

class COptionTree : public CWnd {
public:
    COptionTree();
    ~COptionTree() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, DWORD treeOptions, UINT id);
    // After each committed change the window hears of it (WM_NOTIFY).
    void SetNotify(BOOL on, CWnd* window);
    int GetColumn() const;
    void SetColumn(int width);
    COptionTreeList* GetTreeList() { return &m_list; }

    // --- sections
    void AddSection(CPISection* section) { m_sections.push_back(section); }
    // Forgets the sections (they stay rows of the tree).
    void DeleteAllSections();
    // Destroys every row and section.
    void DeleteAllItems();
    INT_PTR GetSectionCount() const { return static_cast<INT_PTR>(m_sections.size()); }
    // An index outside 0..count-1 raises the class library's invalid-argument exception.
    CPISection* GetSection(INT_PTR index) const;

    // --- rows; each takes the row over and returns it (null when the
    // reference row is not in this tree)
    COptionTreeItem* InsertItem(COptionTreeItem* row, COptionTreeItem* parent = nullptr);
    COptionTreeItem* InsertItemBefore(COptionTreeItem* row, COptionTreeItem* before);
    COptionTreeItem* InsertItemAfter(COptionTreeItem* row, COptionTreeItem* after);
    COptionTreeItem* GetFocusedItem() const;
    bool Contains(const COptionTreeItem* row) const;
    void UpdatedItems();
    CWnd* GetCtrlParent() const { return m_notify; }
    static QFont GetNormalFont();

    int GetHorzOffset() const { return m_horzOffset; }
    void SetHorzOffset(int offset) { m_horzOffset = offset; }
    bool IsBusy() const { return m_busy; }
    void SetBusy(bool busy) { m_busy = busy; }

    // A row committed a change: tells the notify window.
    void NotifyChanged(COptionTreeItem* row);

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

private:
    COptionTreeItem* Adopt(COptionTreeItem* row, QTreeWidgetItem* item);
    QTreeWidget* Tree() const;

    std::vector<CPISection*> m_sections;
    std::vector<std::unique_ptr<COptionTreeItem>> m_rows;
    COptionTreeList m_list;
    CWnd* m_notify = nullptr;
    BOOL m_notifyOn = FALSE;
    int m_horzOffset = 0;
    bool m_busy = false;
};

}  // namespace vtpi
