// The worksheet's Transform command: the dialog with the equation, its
// history, the range, the cell handling and the function picker; a check
// pass that looks for one index that evaluates, the write pass, and the
// window that shows the evaluator's error log.
#pragma once

#include "worksheet/CalcXform.h"
#include "worksheet/WlDialog.h"

#include <mfcwnd/Dialog.h>

#include <deque>

namespace wkslib2 {

constexpr UINT IDD_TRANSFORM = 19170;
constexpr UINT IDD_XFORM_ERRORS = 19163;
constexpr int WLN_TRANSFORMED = 10020;
constexpr int kEquationCapacity = 256;

// What the command keeps for the process.
struct TransformRemembered {
    int kind = XFORM_COLUMNS;
    int emptyOption = 0, textOption = 0, numberOption = 1;
    std::deque<shr::GString> history;  // most recent first, no duplicates
};
TransformRemembered& RememberedTransform();
// Puts the equation at the front, removing an equal entry (exact compare).
void AddToHistory(std::deque<shr::GString>& history, const shr::GString& equation);

struct TransformSettings {
    HWKS window = nullptr;
    int lastRowIndex = 0, lastColumnIndex = 0;
    int kind = XFORM_COLUMNS;
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    int caret = 0;
    shr::GString equation;
    std::deque<shr::GString> history;
    bool showFunctions = false;
    int emptyOption = 0, textOption = 0, numberOption = 1;
    UINT dialogId = IDD_TRANSFORM;
    XformCompiler compiler;

    int First() const { return kind == XFORM_ROWS ? firstColumn : firstRow; }
    int Last() const { return kind == XFORM_ROWS ? lastColumn : lastRow; }
};

// The command's first range and kind: the first selection (whole columns
// choose column variables, whole rows row variables) or the used data;
// bounds outside the sheet become rows 1 to 30 and columns A to H.
void DefaultTransformRange(HWKS window, TransformSettings& settings);

// A function's entry in the picker: upper-case name and argument pattern, at most 19 characters.
shr::GString FunctionEntryText(const XformFunctionList& list, int index);
// Inserts " " + entry at the caret; false (text unchanged) when it would not fit.
// selStart and selEnd receive the argument pattern between the last "(" and ")".
bool InsertFunctionEntry(std::u16string& equation, int caret, const shr::GString& entry, int& selStart, int& selEnd);

// The Transform dialog (19170). The layer's smaller dialogs run from a plain
// dialog procedure with a wlDlgHandler made per message; the chain of
// handler classes that would serve this one (TransformDlgHandler and its
// subclasses) is one CDialog here on purpose: the dialog keeps the function
// list it loaded for the picker and the settings it edits for its whole
// life, and its operations (ShowRange, ReadRange, Validate,
// ToggleFunctions, KindChanged, InsertFunction) keep the handlers' names.
class CTransformDlg : public CDialog {
    DECLARE_DYNAMIC(CTransformDlg)
    DECLARE_MESSAGE_MAP()
public:
    CTransformDlg(TransformSettings& settings, CWnd* parent);
    ~CTransformDlg() override;
    BOOL OnInitDialog() override;
    TransformSettings& Settings() { return m_settings; }
    const XformFunctionList& Functions() const { return m_functions; }

    void ShowRange();
    bool ReadRange();
    bool Validate();
    void ToggleFunctions();
    void KindChanged();
    void InsertFunction();
    void OnFunctionChange();

protected:
    void OnOK() override;

private:
    void ShowFunctionPane(bool show);
    int ReadColumnBox(int id, bool& ok);
    TransformSettings& m_settings;
    XformFunctionList m_functions;
};

// The transform's error window (help id 19163): a CDialog rather than a
// per-message XformErrorsDlgHandler because it keeps the error log it shows
// and copies for its whole life.
class CXformErrorsDlg : public CDialog {
    DECLARE_DYNAMIC(CXformErrorsDlg)
    DECLARE_MESSAGE_MAP()
public:
    CXformErrorsDlg(const shr::GString& log, CWnd* parent);
    BOOL OnInitDialog() override;
    void OnCopy();

private:
    shr::GString m_log;
};

bool TransformCommand(HWKS window, CWnd* parent);
// The command in its undo step, ended with the command's success.
bool wlTransformUndoStep(HWKS window, CWnd* parent);

}  // namespace wkslib2
