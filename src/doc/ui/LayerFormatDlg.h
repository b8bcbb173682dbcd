// The modal "Layer Formatter" dialog (resource 361) over CLayerFormatter:
// "Format Type" and "Use Data Field" combo boxes, the item list, a toolbar
// of six commands (New List, Auto Create Items, Insert New Item, Remove
// Selected Item, Open List, Save List), the selected item's properties in
// an option tree, and OK, Cancel and "&Apply".
//
// The option tree shows the item's keyword or range ("Keyword Properties",
// "Range Properties") and, through ISchemeAttributeSections when the
// property inspector has installed it, its fill, line and symbol, which
// those sections edit in place. Files are chosen through the system's file
// dialogs, or a prompt that replaces them (IFormatFilePrompt).
#pragma once

#include "LayerFormatter.h"

#include "doc/PropertyInspector.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/ToolBarCtrl.h>
#include <shrgui/DialogEx.h>
#include <vtpi/OptionTree.h>

class CPlotixDoc;

// Command and control ids of the dialog.
enum : UINT {
    IDD_LAYER_FORMAT = 361,
    IDC_FORMAT_TYPE = 1372,
    IDC_FORMAT_FIELD = 1373,
    IDC_FORMAT_ITEMS = 1212,
    IDC_FORMAT_TOOLBAR = 1349,
    IDC_FORMAT_TOOLBAR_FRAME = 1371,
    IDC_FORMAT_TREE = 1355,
    IDC_FORMAT_TREE_FRAME = 1369,
    ID_FORMAT_NEW_LIST = 33046,
    ID_FORMAT_AUTO_CREATE = 33043,
    ID_FORMAT_INSERT_ITEM = 33044,
    ID_FORMAT_REMOVE_ITEM = 33045,
    ID_FORMAT_OPEN_LIST = 33049,
    ID_FORMAT_SAVE_LIST = 33050,
    IDC_FORMAT_APPLY = 3,
};

// The fill, line and symbol sections of the property inspector, added to
// the tree on the item's attributes (edited in place, without undo).
class ISchemeAttributeSections {
public:
    virtual ~ISchemeAttributeSections() = default;
    virtual void AddSections(vtpi::COptionTree& tree, CFillAttr& fill, CLineAttr& line, CMarkerAttr& marker) = 0;
};
void SetSchemeAttributeSections(ISchemeAttributeSections* sections);

// Asks for a layer format file: "Format Files", "Plotix Format File
// (*.pfh)|*.pfh|", default extension ".pfh"; false when the user cancels.
class IFormatFilePrompt {
public:
    virtual ~IFormatFilePrompt() = default;
    virtual bool PromptOpen(CString& path) = 0;
    virtual bool PromptSave(CString& path) = 0;
};
// Null puts the system's file dialogs back.
void SetFormatFilePrompt(IFormatFilePrompt* prompt);

// "Keyword Properties": a copy of one item's keyword. An empty keyword is
// refused (MSG_EMPTY_STRING): the row shows the kept one again and the change
// is abandoned with the class library's user exception.
class CSchemeKeywordDlgSection : public CPISection {
public:
    enum : UINT { IDC_KEYWORD = 1366 };
    CSchemeKeywordDlgSection(vtpi::COptionTree* tree, const CString& keyword);
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    const CString& GetText() const { return m_keyword; }

private:
    CString m_keyword;
};

// "Range Properties": copies of one item's lower and upper value. A bound
// that is no number (MSG_INVALID_NUMBER), a lower value not below the upper one (MSG_VALUE_BELOW)
// or an upper value not above the lower one (MSG_VALUE_ABOVE) is refused like an
// empty keyword.
class CSchemeRangeDlgSection : public CPISection {
public:
    enum : UINT { IDC_LOWER = 1367, IDC_UPPER = 1368 };
    CSchemeRangeDlgSection(vtpi::COptionTree* tree, double lower, double upper);
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    double GetLower() const { return m_lower; }
    double GetUpper() const { return m_upper; }

private:
    double m_lower;
    double m_upper;
};

class CLayerFormatDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    explicit CLayerFormatDlg(CPlotixDoc& doc, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // Tab from the item list goes into the option tree; Tab from the
    // option tree to "OK", Shift+Tab back to the list.
    BOOL PreTranslateMessage(MSG* msg) override;

    CLayerFormatter m_Formatter;
    CComboBox m_FormatTypeCombo;
    CComboBox m_DataFieldCombo;
    CListBox m_ItemList;
    CToolBarCtrl m_ToolBar;
    vtpi::COptionTree m_OptionTree;
    CSchemeKeywordDlgSection* m_pKeywordSection = nullptr;
    CSchemeRangeDlgSection* m_pRangeSection = nullptr;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnOK() override;

    void OnNewList();
    void OnAutoCreate();
    void OnInsertItem();
    void OnRemoveItem();
    void OnOpenList();
    void OnSaveList();
    void OnFormatTypeChange();
    void OnDataFieldChange();
    void OnItemSelect();
    void OnApply();

private:
    // Shows the formatter's state: the list (keeping the selection), the
    // enabled buttons, and the option tree of the selected item.
    void Refresh(bool rebuildTree);
    void BuildOptionTree();
    void EnableControl(UINT id, bool on);

    CPlotixDoc& m_Doc;
    // Set while Refresh fills the controls: their change notifications
    // are the dialog's own doing, not the user's.
    bool m_Refreshing = false;
};
