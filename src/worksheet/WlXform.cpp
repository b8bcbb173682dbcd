/*
 * Runs the worksheet transform command, from asking for an equation to storing its results.
 * wlTransformUndoStep opens an undo step and calls TransformCommand, which fills a
 * TransformSettings from the remembered values and the selection and hands it by reference to the
 * modal dialog. The dialog's Validate writes range, equation and options back into those settings
 * and leaves the compiled equation in their compiler. Two evaluation passes then use that
 * compiler: the first looks for one index that works, the second covers the full range. Listeners
 * are notified afterwards, once redrawing is back on.
 */
#include "worksheet/WlXform.h"

#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <mfcwnd/DialogProc.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace wkslib2 {

namespace {

constexpr const char16_t* kXformSource = u"transform";

// The last two ids repeat 100 and 101. That works because they belong to the error window's own
// template; within one dialog the ids must stay distinct, as controls are looked up by them.
enum : int {
    IDC_EQUATION = 100,
    IDC_FIRST = 101,
    IDC_LAST = 102,
    IDC_FUNCTIONS = 103,
    IDC_FIRST_LABEL = 104,
    IDC_LAST_LABEL = 105,
    IDC_FUNCTION_LIST = 200,
    IDC_FUNCTION_NAME = 201,
    IDC_FUNCTION_DESC = 202,
    IDC_EMPTY = 300,
    IDC_TEXT = 301,
    IDC_NUMBER = 302,
    IDC_INSERT = 303,
    IDC_KIND = 305,
    IDC_ERRORS_COPY = 100,
    IDC_ERRORS_TEXT = 101,
};

// The dialog's collapsed width; the function pane lies to its right.
constexpr int kCollapsedWidth = 262;
// In dialog units, like the template's coordinates. The pane's controls start at x = 267, just
// beyond the collapsed width of 262, so narrowing the window cuts them off.
constexpr int kExpandedWidth = 420;

// Built on the first call and shared by later dialogs. Labels with id -1 cannot be fetched by id,
// so the "Function name" label is not hidden with the pane; it just falls outside the collapsed
// width.
const DlgTemplate& TransformTemplate()
{
    static const DlgTemplate t{
        IDD_TRANSFORM,
        u"Transform",
        kExpandedWidth,
        176,
        u"MS Shell Dlg",
        8,
        {{-1, DlgItemKind::Text, u"Transfor&m with:", 7, 7, 70, 8},
         {IDC_KIND, DlgItemKind::ComboBox, u"", 80, 5, 175, 60, CBS_DROPDOWNLIST},
         {-1, DlgItemKind::Text, u"&Transform equation:", 7, 24, 100, 8},
         {IDC_EQUATION, DlgItemKind::ComboBox, u"", 7, 35, 248, 80, CBS_DROPDOWN},
         {IDC_FIRST_LABEL, DlgItemKind::Text, u"Fi&rst row", 7, 56, 40, 8},
         {IDC_FIRST, DlgItemKind::Edit, u"", 50, 54, 40, 12},
         {IDC_LAST_LABEL, DlgItemKind::Text, u"&Last row", 100, 56, 40, 8},
         {IDC_LAST, DlgItemKind::Edit, u"", 143, 54, 40, 12},
         {-1, DlgItemKind::Text, u"&Empty cells:", 7, 76, 50, 8},
         {IDC_EMPTY, DlgItemKind::ComboBox, u"", 60, 74, 195, 60, CBS_DROPDOWNLIST},
         {-1, DlgItemKind::Text, u"Te&xt cells:", 7, 94, 50, 8},
         {IDC_TEXT, DlgItemKind::ComboBox, u"", 60, 92, 195, 60, CBS_DROPDOWNLIST},
         {-1, DlgItemKind::Text, u"N&umber cells:", 7, 112, 50, 8},
         {IDC_NUMBER, DlgItemKind::ComboBox, u"", 60, 110, 195, 60, CBS_DROPDOWNLIST},
         {IDOK, DlgItemKind::DefPushButton, u"OK", 7, 152, 60, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 75, 152, 60, 14},
         {IDC_FUNCTIONS, DlgItemKind::PushButton, u"&Functions >>", 195, 152, 60, 14},
         {-1, DlgItemKind::Text, u"Function &name:", 267, 7, 100, 8},
         {IDC_FUNCTION_LIST, DlgItemKind::ListBox, u"", 267, 18, 146, 80, LBS_NOTIFY},
         {IDC_INSERT, DlgItemKind::PushButton, u"&Insert", 363, 102, 50, 14},
         {IDC_FUNCTION_NAME, DlgItemKind::Text, u"FuncName", 267, 120, 146, 8},
         {IDC_FUNCTION_DESC, DlgItemKind::Text, u"FuncDesc", 267, 130, 146, 36}}};
    return t;
}

const DlgTemplate& ErrorsTemplate()
{
    static const DlgTemplate t{IDD_XFORM_ERRORS,
                               u"Transform Errors",
                               320,
                               180,
                               u"MS Shell Dlg",
                               8,
                               {{IDC_ERRORS_TEXT, DlgItemKind::Edit, u"", 7, 7, 306, 146, ES_MULTILINE | ES_READONLY},
                                {IDC_ERRORS_COPY, DlgItemKind::PushButton, u"C&opy", 209, 159, 50, 14},
                                {IDOK, DlgItemKind::DefPushButton, u"&Close", 263, 159, 50, 14}}};
    return t;
}

// The list position is stored directly as the settings' kind and the compiler's mode, so the order
// here must match the values of XFORM_COLUMNS, XFORM_ROWS and XFORM_CELLS.
const char16_t* const kKinds[3] = {u"Column variables (e.g., C = A + B)", u"Row variables (e.g., _3 = _1 + _2)",
                                   u"Cell variables (e.g., C3 = A1 + B2)"};
// In this and the next two lists the selected position is itself the option value given to
// XformEvaluator. Reordering or inserting entries changes what a remembered option means.
const std::vector<const char16_t*> kEmptyEntries = {u"Blank the result", u"Are treated as the number zero (0)",
                                                    u"Are treated as empty text (\"\")"};
const std::vector<const char16_t*> kTextEntries = {u"Blank the result", u"Are treated as text",
                                                   u"Are converted to numbers (if possible)", u"Are treated as the number zero (0)"};
const std::vector<const char16_t*> kNumberEntries = {u"Blank the result", u"Are treated as numeric values",
                                                     u"Are converted to text", u"Are treated as empty text (\"\")"};

// Null when the control is missing or its widget is not a combo box; callers test for that before
// using it.
QComboBox* EquationBox(CWnd* dialog)
{
    CWnd* item = dialog->GetDlgItem(IDC_EQUATION);
    return item ? qobject_cast<QComboBox*>(item->GetWidget()) : nullptr;
}

// Fills a combo box and selects an entry, pulling an out-of-range choice to the nearest one: with
// three entries, 5 selects 2 and -1 selects 0. The list must not be empty, or the clamp would have
// an upper bound below its lower one.
void FillList(HWND dialog, int id, const std::vector<const char16_t*>& entries, int selected)
{
    DlgItemAs<CComboBox> box(dialog, id);
    for (const char16_t* entry : entries) box->AddString(entry);
    box->SetCurSel(std::clamp(selected, 0, static_cast<int>(entries.size()) - 1));
}

}  // namespace

// One object for the whole process, created on first use. TransformCommand reads it before the
// dialog opens and updates it after OK, so a cancelled dialog leaves it unchanged.
TransformRemembered& RememberedTransform()
{
    static TransformRemembered remembered;
    return remembered;
}

// Puts the equation first and drops earlier copies: adding C to A, B, C gives C, A, B. The
// argument must not refer to an element of the history itself, since removing would shift or
// destroy it.
void AddToHistory(std::deque<shr::GString>& history, const shr::GString& equation)
{
    history.erase(std::remove(history.begin(), history.end(), equation), history.end());
    history.push_front(equation);
}

// Proposes a range from the first selection, falling back to the used area where the selection has
// no bounds. The kind must be set beforehand, because it is replaced only when whole columns or
// whole rows are selected.
void DefaultTransformRange(HWKS window, TransformSettings& s)
{
    int ur1 = -1, uc1 = -1, ur2 = -1, uc2 = -1;
    const bool used = wks2::wksGetUsedLimits(window, ur1, uc1, ur2, uc2);
    // After a failed call the outputs are not relied on; -1 makes the final step choose the
    // defaults.
    if (!used) ur1 = uc1 = ur2 = uc2 = -1;
    int r1 = ur1, c1 = uc1, r2 = ur2, c2 = uc2;
    if (wks2::wksGetSelectionCount(window) > 0 && wks2::wksGetSelection(window, 0, r1, c1, r2, c2)) {
        // A first row of -1 means the selection spans whole columns, so the rows come from the
        // used area. A whole-sheet selection also lands here, as rows are tested first, and its
        // columns of -1 then become 0 and 7.
        if (r1 == -1) {
            s.kind = XFORM_COLUMNS;
            r1 = ur1;
            r2 = ur2;
        } else if (c1 == -1) {
            s.kind = XFORM_ROWS;
            c1 = uc1;
            c2 = uc2;
        }
    }
    // Tests each bound separately, so one can be kept while another is replaced. With nothing used
    // or selected the result is rows 0 to 29, shown as 1 to 30, and columns 0 to 7.
    const auto outside = [](int v, int count) { return v < 0 || v >= count; };
    s.firstRow = outside(r1, wks2::WKS_MAX_ROWS) ? 0 : r1;
    s.lastRow = outside(r2, wks2::WKS_MAX_ROWS) ? 29 : r2;
    s.firstColumn = outside(c1, wks2::WKS_MAX_COLUMNS) ? 0 : c1;
    s.lastColumn = outside(c2, wks2::WKS_MAX_COLUMNS) ? 7 : c2;
}

// Only the name is put in upper case; the argument text keeps its own. The result is both the list
// entry and the text InsertFunction puts into the equation, so the 19-character cut applies to
// both.
shr::GString FunctionEntryText(const XformFunctionList& list, int index)
{
    shr::GString text = list.Name(index);
    text.MakeUpper();
    text += list.ArgumentText(index);
    return text.Left(19);
}

// Inserts a space and the entry at the caret, then works out which part to select so that typing
// replaces the arguments. Inserting "SIN(x)" at 4 in "C = " ends at 11, with the parentheses at 8
// and 10, so the selection runs from 9 to 10.
bool InsertFunctionEntry(std::u16string& equation, int caret, const shr::GString& entry, int& selStart, int& selEnd)
{
    caret = std::clamp(caret, 0, static_cast<int>(equation.size()));
    const int end = InsertText(equation, u" " + entry, caret, kEquationCapacity);
    // Zero signals that the text was not inserted, for which kEquationCapacity is the limit passed
    // in.
    if (end == 0) return false;
    // The search covers the text up to the end of the insertion, so parentheses later in the
    // equation cannot be taken for the entry's own.
    const std::u16string upTo = equation.substr(0, static_cast<std::size_t>(end));
    const std::size_t open = upTo.rfind(u'('), close = upTo.rfind(u')');
    if (open != std::u16string::npos && close != std::u16string::npos && open < close) {
        selStart = static_cast<int>(open) + 1;
        selEnd = static_cast<int>(close);
    } else {
        // Without a complete pair, the caret goes right behind the inserted text.
        selStart = selEnd = end;
    }
    return true;
}

// ---- the dialog ----

IMPLEMENT_DYNAMIC(CTransformDlg, CDialog)

BEGIN_MESSAGE_MAP(CTransformDlg, CDialog)
ON_BN_CLICKED(IDC_FUNCTIONS, ToggleFunctions)
ON_BN_CLICKED(IDC_INSERT, InsertFunction)
ON_CBN_SELCHANGE(IDC_KIND, KindChanged)
ON_CONTROL(LBN_SELCHANGE, IDC_FUNCTION_LIST, OnFunctionChange)
ON_CONTROL(LBN_DBLCLK, IDC_FUNCTION_LIST, InsertFunction)
END_MESSAGE_MAP()

CTransformDlg::CTransformDlg(TransformSettings& settings, CWnd* parent)
    : CDialog(TransformTemplate(), parent), m_settings(settings), m_functions(true)
{
}

CTransformDlg::~CTransformDlg() = default;

// Fills the controls from the settings. The kind list comes last because KindChanged reads its
// selection back, then sets the labels, the enabled state and the range boxes.
BOOL CTransformDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    const HWND self = GetSafeHwnd();
    ShowRange();
    if (QComboBox* box = EquationBox(this)) {
        // Must come before lineEdit() is asked for, since a combo box that is not editable has
        // none.
        box->setEditable(true);
        // Stops Enter from adding typed text to the drop-down; equations enter the history through
        // TransformCommand after OK.
        box->setInsertPolicy(QComboBox::NoInsert);
        for (const shr::GString& entry : m_settings.history) box->addItem(ToQString(entry));
        if (QLineEdit* edit = box->lineEdit()) {
            edit->setMaxLength(kEquationCapacity);
            // the caret where the edit box last was, for inserting functions
            QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit,
                             [this](int, int now) { m_settings.caret = now; });
        }
        box->setEditText(ToQString(m_settings.equation));
        // Has to follow setEditText, which moves the cursor and so triggers the handler above.
        // Until the cursor moves again, a function is inserted at the front of the equation.
        m_settings.caret = 0;
    }
    FillList(self, IDC_EMPTY, kEmptyEntries, m_settings.emptyOption);
    FillList(self, IDC_TEXT, kTextEntries, m_settings.textOption);
    FillList(self, IDC_NUMBER, kNumberEntries, m_settings.numberOption);
    ShowFunctionPane(m_settings.showFunctions);
    if (CWnd* name = GetDlgItem(IDC_FUNCTION_NAME))
        if (QWidget* widget = name->GetWidget()) {
            QFont bold = widget->font();
            bold.setBold(true);
            widget->setFont(bold);
        }
    DlgItemAs<CListBox> list(self, IDC_FUNCTION_LIST);
    // The item data holds the function's index, which OnFunctionChange uses to find the
    // description without depending on the list position.
    for (int i = 0; i < m_functions.Count(); ++i) list->SetItemData(list->AddString(FunctionEntryText(m_functions, i)), i);
    if (m_functions.Count() > 0) {
        list->SetCurSel(0);
        OnFunctionChange();
    }
    FillList(self, IDC_KIND, {kKinds[0], kKinds[1], kKinds[2]}, m_settings.kind);
    KindChanged();
    return TRUE;
}

// Writes the stored range into the two boxes, replacing what they hold. Rows appear 1-based, so
// index 0 shows as 1, and columns as letters; a negative value leaves its box as it was.
void CTransformDlg::ShowRange()
{
    const auto show = [this](int id, int value, bool asColumn) {
        if (value < 0) return;
        shr::GString text;
        // ColumnName puts the letters in front of existing text, so the string must start empty.
        if (asColumn) ColumnName(value, text);
        else text.Format(u"%d", value + 1);
        SetControlText(this, id, text);
    };
    switch (m_settings.kind) {
    case XFORM_COLUMNS:
        show(IDC_FIRST, m_settings.firstRow, false);
        show(IDC_LAST, m_settings.lastRow, false);
        break;
    case XFORM_ROWS:
        show(IDC_FIRST, m_settings.firstColumn, true);
        show(IDC_LAST, m_settings.lastColumn, true);
        break;
    default:
        // A cell equation names its own cells, so these are mere placeholders in boxes that
        // KindChanged disables.
        SetControlText(this, IDC_FIRST, u"1");
        SetControlText(this, IDC_LAST, u"1");
        break;
    }
}

// Takes over the selected kind and adapts the range controls. Range values typed but not yet
// validated are overwritten by the ShowRange call at the end, because they reach the settings only
// through ReadRange.
void CTransformDlg::KindChanged()
{
    DlgItemAs<CComboBox> kinds(GetSafeHwnd(), IDC_KIND);
    const int selected = kinds->GetCurSel();
    if (selected >= 0) m_settings.kind = selected;
    const bool range = m_settings.kind != XFORM_CELLS;
    if (m_settings.kind == XFORM_ROWS) {
        SetControlText(this, IDC_FIRST_LABEL, u"Fi&rst col");
        SetControlText(this, IDC_LAST_LABEL, u"&Last col");
    } else if (m_settings.kind == XFORM_COLUMNS) {
        SetControlText(this, IDC_FIRST_LABEL, u"Fi&rst row");
        SetControlText(this, IDC_LAST_LABEL, u"&Last row");
    }
    for (int id : {IDC_FIRST, IDC_LAST, IDC_FIRST_LABEL, IDC_LAST_LABEL}) EnableControl(this, id, range);
    ShowRange();
}

void CTransformDlg::ShowFunctionPane(bool show)
{
    for (int id : {IDC_FUNCTION_LIST, IDC_FUNCTION_NAME, IDC_FUNCTION_DESC, IDC_INSERT})
        if (CWnd* item = GetDlgItem(id)) {
            item->ShowWindow(show ? SW_SHOW : SW_HIDE);
            item->EnableWindow(show);
        }
    // The height merely completes the rectangle; after conversion to pixels just the width is
    // applied, and the window keeps its current height.
    CRect size(0, 0, show ? kExpandedWidth : kCollapsedWidth, TransformTemplate().cy);
    MapDialogRect(&size);
    if (QWidget* widget = GetWidget()) widget->resize(size.Width(), widget->height());
    SetControlText(this, IDC_FUNCTIONS, show ? u"&Functions <<" : u"&Functions >>");
}

void CTransformDlg::ToggleFunctions()
{
    m_settings.showFunctions = !m_settings.showFunctions;
    ShowFunctionPane(m_settings.showFunctions);
    if (m_settings.showFunctions)
        if (CWnd* list = GetDlgItem(IDC_FUNCTION_LIST)) list->SetFocus();
}

void CTransformDlg::OnFunctionChange()
{
    DlgItemAs<CListBox> list(GetSafeHwnd(), IDC_FUNCTION_LIST);
    const int selected = list->GetCurSel();
    if (selected < 0) return;
    const int index = static_cast<int>(list->GetItemData(selected));
    CString entry;
    list->GetText(selected, entry);
    SetControlText(this, IDC_FUNCTION_DESC, m_functions.Description(index));
    SetControlText(this, IDC_FUNCTION_NAME, entry);
}

// Serves both the Insert button and a double click in the list. It edits a copy of the equation,
// so when the entry does not fit, the box stays unchanged and a beep sounds.
void CTransformDlg::InsertFunction()
{
    DlgItemAs<CListBox> list(GetSafeHwnd(), IDC_FUNCTION_LIST);
    const int selected = list->GetCurSel();
    QComboBox* box = EquationBox(this);
    if (selected < 0 || !box) return;
    CString entry;
    list->GetText(selected, entry);
    std::u16string equation = box->currentText().toStdU16String();
    int start = 0, end = 0;
    if (!InsertFunctionEntry(equation, m_settings.caret, entry, start, end)) {
        QApplication::beep();
        return;
    }
    box->setEditText(QString::fromStdU16String(equation));
    // Focus comes before the selection, so that gaining focus cannot disturb it. Selecting also
    // moves the cursor, which updates the stored caret for the next insertion.
    box->setFocus();
    if (QLineEdit* edit = box->lineEdit()) edit->setSelection(start, end - start);
}

// Accepts a 1-based number or column letters and returns a 0-based index, so "3" gives 2. When ok
// comes back false the user has already been warned and the returned value must not be used.
int CTransformDlg::ReadColumnBox(int id, bool& ok)
{
    const shr::GString text = ControlText(this, id).Left(9).Trim();
    int column = -1;
    if (IsNumberText(text)) {
        const double number = std::strtod(text.ToUtf8().c_str(), nullptr);
        // Comparing with the truncated value rejects fractions: 2.5 is not equal to 2.
        ok = number == static_cast<int>(number) && number >= 1 && number <= m_settings.lastColumnIndex + 1;
        column = static_cast<int>(number) - 1;
    } else {
        ok = !text.IsEmpty() && ParseColumnName(text, column);
    }
    if (!ok) ReportFieldWarning(kXformSource, __LINE__, this, id, RangeMessageInt(u"Value", 5, 0, m_settings.lastColumnIndex));
    return column;
}

// Reads the boxes for the current kind and stores the pair once both are valid, so a bad second
// box leaves the old range whole. The order of first and last is left to Validate.
bool CTransformDlg::ReadRange()
{
    TransformSettings& s = m_settings;
    switch (s.kind) {
    case XFORM_COLUMNS: {
        // 1-based rows up to the last row, with the message naming the last row index
        double rows[2] = {0, 0};
        const int boxes[2] = {IDC_FIRST, IDC_LAST};
        for (int i = 0; i < 2; ++i)
            if (!ReadDlgDouble(this, boxes[i], rows[i]) || !(rows[i] >= 1 && rows[i] <= s.lastRowIndex + 1))
                return ReportFieldWarning(kXformSource, __LINE__, this, boxes[i], RangeMessageInt(u"Value", 5, 0, s.lastRowIndex));
        // Row fractions are rounded, unlike column numbers: 2.5 becomes row 3, index 2. The limits
        // are whole numbers and were checked before, so rounding cannot leave them.
        s.firstRow = static_cast<int>(std::lround(rows[0])) - 1;
        s.lastRow = static_cast<int>(std::lround(rows[1])) - 1;
        return true;
    }
    case XFORM_ROWS: {
        bool ok = false;
        const int first = ReadColumnBox(IDC_FIRST, ok);
        if (!ok) return false;
        const int last = ReadColumnBox(IDC_LAST, ok);
        if (!ok) return false;
        s.firstColumn = first;
        s.lastColumn = last;
        return true;
    }
    default:
        return true;
    }
}

// Moves the dialog's contents into the settings and compiles the equation; false keeps the dialog
// open. The kind is read first because it decides how the range boxes are read and how the
// equation compiles.
bool CTransformDlg::Validate()
{
    TransformSettings& s = m_settings;
    const int kind = DlgItemAs<CComboBox>(GetSafeHwnd(), IDC_KIND)->GetCurSel();
    if (kind >= 0) s.kind = kind;
    // ReadRange overwrites these, so they are kept in order to restore the previous range if the
    // new one turns out reversed.
    const int oldFirstRow = s.firstRow, oldLastRow = s.lastRow, oldFirstColumn = s.firstColumn, oldLastColumn = s.lastColumn;
    if (!ReadRange()) return false;
    if (s.kind != XFORM_CELLS && s.Last() < s.First()) {
        const shr::GString word = s.kind == XFORM_COLUMNS ? u"row" : u"column";
        s.firstRow = oldFirstRow, s.lastRow = oldLastRow, s.firstColumn = oldFirstColumn, s.lastColumn = oldLastColumn;
        return ReportFieldWarning(kXformSource, __LINE__, this, IDC_LAST,
                                  u"Last " + word + u" cannot be smaller than first " + word);
    }
    QComboBox* box = EquationBox(this);
    const shr::GString equation = box ? FromQString(box->currentText().left(1024)) : shr::GString();
    // An empty equation keeps the dialog open without a message.
    if (equation.IsEmpty()) return false;
    s.equation = equation;
    s.compiler.Reset();
    s.compiler.mode = s.kind;
    bool parsed = false;
    const int last = s.kind == XFORM_CELLS ? 0 : s.Last();
    // Tries one index after another until the equation compiles, so a failure at the first row or
    // column alone does not reject it. For rows 4 to 9, index 5 is tried only if 4 fails. Cell
    // equations get a single attempt with index 0.
    for (int i = s.kind == XFORM_CELLS ? 0 : s.First(); i <= last && !parsed; ++i) parsed = s.compiler.Compile(s.window, i, equation);
    if (!parsed) {
        // With no error text to show, the focus simply returns to the equation.
        if (s.compiler.ErrorText().IsEmpty()) {
            if (CWnd* item = GetDlgItem(IDC_EQUATION)) item->SetFocus();
            return false;
        }
        return ReportFieldWarning(kXformSource, __LINE__, this, IDC_EQUATION, MsgBadTransform(s.compiler.ErrorText()));
    }
    s.emptyOption = DlgItemAs<CComboBox>(GetSafeHwnd(), IDC_EMPTY)->GetCurSel();
    s.textOption = DlgItemAs<CComboBox>(GetSafeHwnd(), IDC_TEXT)->GetCurSel();
    s.numberOption = DlgItemAs<CComboBox>(GetSafeHwnd(), IDC_NUMBER)->GetCurSel();
    return true;
}

// Closes the dialog only after Validate succeeds, at which point the settings hold a compiled
// equation for TransformCommand.
void CTransformDlg::OnOK()
{
    if (Validate()) EndDialog(IDOK);
}

// ---- the error window ----

IMPLEMENT_DYNAMIC(CXformErrorsDlg, CDialog)

BEGIN_MESSAGE_MAP(CXformErrorsDlg, CDialog)
ON_BN_CLICKED(IDC_ERRORS_COPY, OnCopy)
END_MESSAGE_MAP()

CXformErrorsDlg::CXformErrorsDlg(const shr::GString& log, CWnd* parent) : CDialog(ErrorsTemplate(), parent), m_log(log) {}

BOOL CXformErrorsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetControlText(this, IDC_ERRORS_TEXT, m_log);
    return TRUE;
}

void CXformErrorsDlg::OnCopy()
{
    QApplication::clipboard()->setText(ToQString(m_log));
    // Moves the focus to Close first, so it does not rest on the Copy button when that is
    // disabled.
    if (CWnd* close = GetDlgItem(IDOK)) close->SetFocus();
    EnableControl(this, IDC_ERRORS_COPY, false);
}

// ---- the command ----

bool TransformCommand(HWKS window, CWnd* parent)
{
    // Returns true only if the full range was evaluated; cancelling, a failed check or an
    // interrupted pass gives false. Work is done on a separate settings object that outlives the
    // dialog, which holds a reference to it.
    TransformRemembered& remembered = RememberedTransform();
    TransformSettings s;
    s.window = window;
    s.lastRowIndex = Wl().lastRow;
    s.lastColumnIndex = Wl().lastColumn;
    // Set before DefaultTransformRange, which may replace the remembered kind to suit the
    // selection.
    s.kind = remembered.kind;
    DefaultTransformRange(window, s);
    s.emptyOption = remembered.emptyOption;
    s.textOption = remembered.textOption;
    s.numberOption = remembered.numberOption;
    s.history = remembered.history;
    s.equation = s.history.empty() ? shr::GString(u"C = A + B") : s.history.front();
    {
        CTransformDlg dialog(s, parent);
        if (dialog.DoModal() != IDOK) return false;
    }
    // Remembered as soon as the dialog is confirmed, so the equation and options are offered again
    // even if the evaluation fails.
    remembered.kind = s.kind;
    remembered.emptyOption = s.emptyOption;
    remembered.textOption = s.textOption;
    remembered.numberOption = s.numberOption;
    AddToHistory(remembered.history, s.equation);

    // the indexes: rows, columns, or the destination cell's row
    int first = s.First(), last = s.Last();
    // A cell transform has one result, so the loops run once and length is 1.
    if (s.kind == XFORM_CELLS) first = last = s.compiler.Row(0);
    const int length = last - first + 1;
    {
        // The first pass stops at the first index that evaluates; if none does, the command ends
        // before the second pass, showing the error log if there is one.
        CSafeWksLibProgress progress(u"Evaluating Transform", 0, 100);
        RedrawSuspender suspend(window);
        XformEvaluator check(window, &s.compiler, s.emptyOption, s.textOption, s.numberOption);
        bool found = false;
        for (int i = first; i <= last && !found; ++i) {
            found = check.Evaluate(i, true);
            // The share done counts from the first index: for 10 to 19, index 12 gives 3 / 10. A
            // false return ends the command.
            if (!found && !progress.SetFraction(static_cast<double>(i - first + 1) / length)) return false;
        }
        if (!found) {
            ReportWarning(kXformSource, __LINE__, u"All transformations failed!");
            const shr::GString log = check.GetErrorLog();
            if (!log.IsEmpty()) {
                CXformErrorsDlg errors(log, parent);
                errors.DoModal();
            }
            return false;
        }
    }
    bool ok = true;
    {
        // The second pass starts again at the first index with a fresh evaluator and stops when an
        // evaluation or the progress step returns false.
        CSafeWksLibProgress progress(u"Transforming", 0, 100);
        progress.total = length;
        RedrawSuspender suspend(window);
        XformEvaluator writer(window, &s.compiler, s.emptyOption, s.textOption, s.numberOption);
        for (int i = first; i <= last && ok; ++i) ok = writer.Evaluate(i, false) && progress.SetStep(i - first + 1);
    }
    // Order is first row, first column, last row, last column, with index 0 of the compiler as the
    // destination. Rows 0 to 9 into column 2 give {0, 2, 9, 2}.
    WlRange block{};
    switch (s.kind) {
    case XFORM_COLUMNS: block = {s.firstRow, s.compiler.Column(0), s.lastRow, s.compiler.Column(0)}; break;
    case XFORM_ROWS: block = {s.compiler.Row(0), s.firstColumn, s.compiler.Row(0), s.lastColumn}; break;
    default: block = {s.compiler.Row(0), s.compiler.Column(0), s.compiler.Row(0), s.compiler.Column(0)}; break;
    }
    // Sent even when the pass stopped early, because cells may have changed by then. The block
    // spans the requested range, not just the part reached.
    wlNotify(window, WLN_CELLS_CHANGED, &block);
    if (!ok) return false;
    // Passed by address, so receivers depend on the order of the fields. The struct and the
    // equation pointer refer to local data and must not be kept after this function returns.
    struct {
        int kind;
        int firstRow, lastRow, firstColumn, lastColumn;
        const char16_t* equation;
        int emptyOption, textOption, numberOption;
    } made{s.kind, s.firstRow, s.lastRow, s.firstColumn, s.lastColumn, s.equation.GetString(), s.emptyOption, s.textOption, s.numberOption};
    wlNotify(window, WLN_TRANSFORMED, &made);
    return true;
}

// Wraps the command in one undo step, opened before the dialog appears. Cancelling therefore also
// has to close it, which happens with false as the result.
bool wlTransformUndoStep(HWKS window, CWnd* parent)
{
    BeginUndoById(window, IDS_UNDO_TRANSFORM);
    bool ok = false;
    try {
        ok = TransformCommand(window, parent);
    } catch (...) {
        // Closes the step before the exception travels on, so that it is not left open.
        wks2::wksEndUndo(window, false);
        throw;
    }
    wks2::wksEndUndo(window, ok);
    return ok;
}

}  // namespace wkslib2
