// Find and replace in a worksheet: the matching of a cell's display text
// (exact cell, phrase, all words, any word; case; wildcards ? and *), the
// search history in the registry, the remembered search of Find Next, and
// the "Find and Replace" sheet.
#pragma once

#include "worksheet/WksLib.h"

#include "worksheet/WlDialogBase.h"

#include <mfcwnd/PropertySheet.h>

#include <vector>

class QPushButton;

namespace wkslib2 {

class CWksDoc;
class CWksView;

// The options word.
enum FindOption : unsigned short {
    FIND_MATCH_CASE = 0x1,
    FIND_EXACT = 0x2,
    FIND_PHRASE = 0x4,
    FIND_ALL_WORDS = 0x8,
    FIND_ANY_WORD = 0x10,
    FIND_DESELECT_FIRST = 0x20,
    FIND_ALL = 0x40,
};
constexpr unsigned short kFindMethods = FIND_EXACT | FIND_PHRASE | FIND_ALL_WORDS | FIND_ANY_WORD;

// The search of Find Next, kept for the process.
struct FindState {
    shr::GString findText;
    unsigned short options = FIND_EXACT;
    int scope = 2;  // 0 the active cell's column, 1 its row, 2 the used area
    bool byRow = false;
};
FindState& FindRemembered();

// Matching of one cell's text.
bool WildcardMatch(const shr::GString& pattern, const shr::GString& text, bool exact, bool matchCase);
bool TargetMatch(const shr::GString& text, const std::vector<shr::GString>& targets, unsigned short options);
std::vector<shr::GString> FindTargets(const shr::GString& findText, unsigned short options, bool replace);
// The cell's new text: the replacement, or with a phrase every occurrence replaced.
shr::GString ReplaceInText(const shr::GString& text, const shr::GString& target, const shr::GString& replacement,
                           unsigned short options);

// The history of a combo box: the text moves to the top (case-blind, empty texts are not added).
void UpdateFindHistory(std::vector<shr::GString>& list, const shr::GString& text);
// Section "Find" or "Replace", values "Val0" to "Val14".
std::vector<shr::GString> LoadFindHistory(const shr::GString& section);
void SaveFindHistory(const shr::GString& section, const std::vector<shr::GString>& list);

// Record of notification 10015.
struct WlFoundRecord {
    unsigned short options;
    int scope;
    const char16_t* findText;
    const char16_t* replacement;
    int originRow, originColumn;
    const WlRange* limits;
    bool byRow;
    bool replace;
};

class CFindReplaceDlg;

// One page of the sheet: index 0 "Find", 1 "Replace".
class CFindReplacePage : public CPropertyPage {
    DECLARE_DYNAMIC(CFindReplacePage)
    DECLARE_MESSAGE_MAP()
public:
    CFindReplacePage(CFindReplaceDlg* sheet, int index);
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    // The page's controls to and from the sheet's fields.
    void LoadExchange();
    void SaveExchange();
    void OnScopeChange();
    CComboBox& Combo(int id);
    CButton& Check(int id);

private:
    CFindReplaceDlg* m_sheet;
    int m_index;
    CComboBox m_find, m_replace, m_scope, m_order, m_method;
    CButton m_case, m_deselect;
};

class CFindReplaceDlg : public CWLPropertySheet {
    DECLARE_DYNAMIC(CFindReplaceDlg)
    DECLARE_MESSAGE_MAP()
public:
    explicit CFindReplaceDlg(int firstPage);
    ~CFindReplaceDlg() override;

    unsigned short m_options = FIND_EXACT;
    int m_scope = 2;
    bool m_byRow = false;
    bool m_replacePage = false;
    shr::GString m_findText;
    shr::GString m_replaceText;
    CWksDoc* m_pDocument = nullptr;
    CWksView* m_pView = nullptr;
    bool m_buttonsExist = false;

    bool DoFind(const shr::GString& replacement, bool all, bool replace);
    CFindReplacePage* ActivePage();
    QPushButton* Button(int id) const;
    // The buttons: Find Next (OK), Re&place (115), Find All or Replace All (110), Close (Apply).
    void OnFindNext();
    void OnReplaceOne();
    void OnAll();
    void OnCloseSheet();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    CFindReplacePage m_findPage;
    CFindReplacePage m_replacePageObject;
    QPushButton* m_all = nullptr;
    QPushButton* m_one = nullptr;
};

// The Find (false, false), Find Next (true, false) and Replace (false, true) commands.
void wlFindReplace(CWksDoc* document, CWksView* view, bool next, bool replace);

}  // namespace wkslib2
