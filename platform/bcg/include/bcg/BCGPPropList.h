// The toolkit's property grid: a tree of properties (groups and values)
// shown as a two-column QTreeWidget, names on the left, values on the right.
// A click on a value edits it in place: a drop-down list for a property
// with options, a line edit for the others.
#pragma once

#include <mfc/Variant.h>
#include <mfcwnd/afxwin.h>

#include <vector>

class QTreeWidgetItem;
class CBCGPPropList;

// The id of the in-place editors.
constexpr UINT BCGPROPLIST_ID_INPLACE = 3;

class CBCGPProp : public CObject {
    DECLARE_DYNAMIC(CBCGPProp)
public:
    // A group that holds sub-items; a value list shows their values joined.
    CBCGPProp(const CString& groupName, DWORD_PTR data = 0, BOOL isValueList = FALSE);
    // A property with a value.
    CBCGPProp(const CString& name, const _variant_t& value, LPCTSTR description = nullptr, DWORD_PTR data = 0,
              LPCTSTR editMask = nullptr, LPCTSTR editTemplate = nullptr, LPCTSTR validChars = nullptr);
    ~CBCGPProp() override;
    CBCGPProp(const CBCGPProp&) = delete;
    CBCGPProp& operator=(const CBCGPProp&) = delete;

    // --- tree
    BOOL AddSubItem(CBCGPProp* property);
    int GetSubItemsCount() const { return static_cast<int>(m_lstSubItems.size()); }
    CBCGPProp* GetSubItem(int index) const;
    CBCGPProp* GetParent() const { return m_pParent; }
    BOOL IsGroup() const { return m_bGroup; }
    CBCGPProp* FindSubItemByData(DWORD_PTR data) const;

    // --- values
    LPCTSTR GetName() const { return m_strName; }
    void SetName(LPCTSTR name);
    const _variant_t& GetValue() const { return m_varValue; }
    virtual void SetValue(const _variant_t& value);
    LPCTSTR GetDescription() const { return m_strDescr; }
    DWORD_PTR GetData() const { return m_dwData; }
    void SetData(DWORD_PTR data) { m_dwData = data; }

    // --- options of the drop-down list
    BOOL AddOption(LPCTSTR option, BOOL insertUnique = TRUE);
    void RemoveAllOptions();
    int GetOptionCount() const { return static_cast<int>(m_lstOptions.size()); }
    LPCTSTR GetOption(int index) const;

    // --- state
    virtual void Enable(BOOL enable = TRUE);
    BOOL IsEnabled() const { return m_bEnabled; }
    void AllowEdit(BOOL allow = TRUE) { m_bAllowEdit = allow; }
    BOOL IsAllowEdit() const { return m_bAllowEdit; }
    void Expand(BOOL expand = TRUE);

    // The text shown for the value.
    virtual CString FormatProperty();
    // Starts editing the value in place; false when it cannot be edited.
    virtual BOOL OnEdit(LPPOINT point);
    // Ends in-place editing; with update, the edited text becomes the value.
    virtual BOOL OnEndEdit(BOOL update = TRUE);
    // The in-place editor for a property with options.
    CComboBox* GetComboBox() const { return m_pWndCombo; }
    // Shows the current name and value in the grid.
    void Redraw();

protected:
    // The drop-down list editor, created in rect of parent (the list's height
    // added below), or null.
    virtual CComboBox* CreateCombo(CWnd* parent, CRect rect);
    // The value that a text typed or chosen stands for (of the value's own
    // type); false when the text does not fit it.
    virtual BOOL TextToVar(const CString& text);

    CString m_strName;
    _variant_t m_varValue;
    CString m_strDescr;
    DWORD_PTR m_dwData = 0;
    BOOL m_bGroup = FALSE;
    BOOL m_bIsValueList = FALSE;
    BOOL m_bEnabled = TRUE;
    BOOL m_bAllowEdit = TRUE;
    std::vector<CBCGPProp*> m_lstSubItems;
    std::vector<CString> m_lstOptions;
    CBCGPProp* m_pParent = nullptr;
    CBCGPPropList* m_pWndList = nullptr;
    CComboBox* m_pWndCombo = nullptr;
    CEdit* m_pWndEdit = nullptr;

private:
    friend class CBCGPPropList;
    void SetOwnerList(CBCGPPropList* list);
    void DestroyEditors();
    QTreeWidgetItem* m_pItem;
};

class CBCGPPropList : public CWnd {
    DECLARE_DYNAMIC(CBCGPPropList)
public:
    CBCGPPropList();
    ~CBCGPPropList() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Takes ownership; returns the property's index.
    int AddProperty(CBCGPProp* property, BOOL redraw = TRUE, BOOL adjustLayout = TRUE);
    int GetPropertyCount() const { return static_cast<int>(m_lstProps.size()); }
    CBCGPProp* GetProperty(int index) const;
    void RemoveAll();
    CBCGPProp* FindItemByData(DWORD_PTR data, BOOL searchSubItems = TRUE) const;

    void SetCurSel(CBCGPProp* property, BOOL redraw = TRUE);
    CBCGPProp* GetCurSel() const { return m_pSel; }
    void EnsureVisible(CBCGPProp* property, BOOL expandParents = FALSE);
    void EnableHeaderCtrl(BOOL enable = TRUE, LPCTSTR leftColumn = u"Property", LPCTSTR rightColumn = u"Value");
    // Ends the in-place editing in hand.
    BOOL EndEditItem(BOOL updateData = TRUE);

    // Called after the user changed a property's value.
    virtual void OnPropertyChanged(CBCGPProp* property) const;
    // The property shown in a tree row.
    CBCGPProp* PropertyOf(QTreeWidgetItem* item) const;

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
    void OnDestroy() override;

private:
    friend class CBCGPProp;
    void Attach(CBCGPProp* property);
    void DetachItems();

    std::vector<CBCGPProp*> m_lstProps;
    CBCGPProp* m_pSel = nullptr;
    CBCGPProp* m_pEditing = nullptr;
    bool m_header = true;
    CString m_headerLeft = u"Property";
    CString m_headerRight = u"Value";
};
