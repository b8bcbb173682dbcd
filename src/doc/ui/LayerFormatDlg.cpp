/*
 * Lets the user edit a layer's format in a modal dialog whose working state lives in m_Formatter.
 * Commands from the combo boxes, list and toolbar go to the formatter, and Refresh copies its
 * list, selection and enabled flags back into the controls. An edit in the option tree arrives in
 * OnNotify, where the row's section checks and stores the value before the formatter is told. OK
 * and Apply hand over the chosen field, let the formatter apply itself and then update the
 * document's views. The attribute sections and the file prompt are file-wide pointers, shared by
 * all dialogs and set from outside.
 */
#include "LayerFormatDlg.h"

#include "doc/PlotixDoc.h"

#include <mfc/Exceptions.h>
#include <mfc/Format.h>
#include <mfcwnd/FileDialog.h>
#include <mfcwnd/ResourceTables.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <winapi/KeyState.h>

#include <QGuiApplication>
#include <QIcon>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The system's file dialogs, as the program asks for layer format files.
class SystemFilePrompt final : public IFormatFilePrompt {
public:
    // Both dialogs hide the read-only box; only saving asks before an existing file is replaced.
    bool PromptOpen(CString& path) override { return Run(TRUE, OFN_HIDEREADONLY, path); }
    bool PromptSave(CString& path) override { return Run(FALSE, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, path); }

private:
    // The path is written only after OK, so a cancelled dialog leaves the caller's string as it
    // was.
    static bool Run(BOOL open, DWORD flags, CString& path)
    {
        CFileDialog dlg(open, u".pfh", nullptr, flags, u"Plotix Format File (*.pfh)|*.pfh|");
        dlg.m_ofn.lpstrTitle = u"Format Files";
        if (dlg.DoModal() != IDOK) return false;
        path = dlg.GetPathName();
        return true;
    }
};

SystemFilePrompt g_systemPrompt;
// While this is null, BuildOptionTree adds just the keyword or range rows.
ISchemeAttributeSections* g_attributeSections = nullptr;
// Never null: it starts at the system prompt and SetFormatFilePrompt falls back to it, so the open
// and save commands call it without a test.
IFormatFilePrompt* g_filePrompt = &g_systemPrompt;

// Positions and sizes are in dialog units. The two frames only mark where OnInitDialog creates the
// toolbar and the tree, and it repeats their numbers as left, top, right and bottom: the tree
// frame at 191, 7 with size 215 by 197 is the rectangle 191, 7, 406, 204 there. Move both
// together.
const DlgTemplate& LayerFormatTemplate()
{
    static const DlgTemplate t{IDD_LAYER_FORMAT,
                               u"Layer Formatter",
                               413,
                               234,
                               u"MS Shell Dlg",
                               8,
                               {{-1, DlgItemKind::Text, u"&Format Type:", 7, 7, 90, 8},
                                {IDC_FORMAT_TYPE, DlgItemKind::ComboBox, u"", 7, 18, 85, 100, CBS_DROPDOWNLIST},
                                {-1, DlgItemKind::Text, u"&Use Data Field:", 99, 7, 85, 8},
                                {IDC_FORMAT_FIELD, DlgItemKind::ComboBox, u"", 99, 18, 85, 100, CBS_DROPDOWNLIST},
                                {IDC_FORMAT_ITEMS, DlgItemKind::ListBox, u"", 7, 49, 177, 130, LBS_NOTIFY},
                                {IDC_FORMAT_TOOLBAR_FRAME, DlgItemKind::Frame, u"", 7, 182, 177, 16},
                                {IDC_FORMAT_TREE_FRAME, DlgItemKind::Frame, u"", 191, 7, 215, 197},
                                {IDOK, DlgItemKind::DefPushButton, u"OK", 245, 213, 50, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 300, 213, 50, 14},
                                {IDC_FORMAT_APPLY, DlgItemKind::PushButton, u"&Apply", 356, 213, 50, 14}},
                               "plotix"};
    return t;
}

// The toolbar's buttons, with their tooltips in the string table.
struct ToolButton {
    // Serves as the command id and as the id of the tooltip's string, so OnNotify can load the
    // text from the id alone.
    UINT id;
    const char* icon;
    const char16_t* tip;
};
// The buttons are added in this order.
constexpr ToolButton kToolButtons[] = {
    {ID_FORMAT_NEW_LIST, "document-new", u"New List"},
    {ID_FORMAT_AUTO_CREATE, "system-run", u"Auto Create Items"},
    {ID_FORMAT_INSERT_ITEM, "list-add", u"Insert New Item"},
    {ID_FORMAT_REMOVE_ITEM, "list-remove", u"Remove Selected Item"},
    {ID_FORMAT_OPEN_LIST, "document-open", u"Open List"},
    {ID_FORMAT_SAVE_LIST, "document-save", u"Save List"},
};

// Twelve significant digits without trailing zeros: 0.1 + 0.2 shows as 0.3, and 1e12 as 1E+12. The
// rounding touches only the text; the section keeps the full value until that row is changed and
// read back.
CString Number(double v) { return mfc::Format(u"%.12G", v); }

void RegisterToolTips()
{
    // The static's initializer runs once per process, however many dialogs are constructed.
    static const bool once = [] {
        for (const ToolButton& b : kToolButtons) AfxRegisterString(b.id, b.tip);
        return true;
    }();
    (void)once;
}

// Whether the window is the control's or lies inside it.
bool IsWithin(HWND hwnd, const CWnd& control)
{
    // Climbs the parent chain because the focus may be in a widget nested inside the control, such
    // as a row's editor. A null widget on either side ends the loop at once and gives false.
    QWidget* outer = control.GetWidget();
    for (QWidget* w = mfcwnd::WidgetOf(hwnd); w && outer; w = w->parentWidget())
        if (w == outer) return true;
    return false;
}

}  // namespace

// Only the pointer is kept, so the object must outlive its use by dialogs or be replaced with null
// first. The same holds for the prompt below.
void SetSchemeAttributeSections(ISchemeAttributeSections* sections) { g_attributeSections = sections; }
void SetFormatFilePrompt(IFormatFilePrompt* prompt) { g_filePrompt = prompt ? prompt : &g_systemPrompt; }

// ---------------------------------------------------------------------------
// The keyword and range sections

CSchemeKeywordDlgSection::CSchemeKeywordDlgSection(vtpi::COptionTree* tree, const CString& keyword)
    : CPISection(u"Keyword Properties"), m_keyword(keyword)
{
    CPISection::Create(tree, nullptr);
    AddEditItem(IDC_KEYWORD, u"Keyword", u"Modify the keyword name", keyword.GetString());
}

void CSchemeKeywordDlgSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    auto* edit = dynamic_cast<vtpi::COptionTreeItemEdit*>(item);
    if (!edit || item->GetCtrlID() != IDC_KEYWORD) return;
    const CString text = edit->GetWindowText();
    // only an empty text is refused; the message's place holder stays empty
    if (text.IsEmpty()) RefuseRow(edit, plotix_err::FmtMsg(plotix_err::MSG_EMPTY_STRING, u""));
    // Reached only with a text that is not empty, since the refusal leaves by exception; OnNotify
    // catches it and the formatter never hears of the change.
    m_keyword = text;
    edit->StoreOldValue();
}

CSchemeRangeDlgSection::CSchemeRangeDlgSection(vtpi::COptionTree* tree, double lower, double upper)
    : CPISection(u"Range Properties"), m_lower(lower), m_upper(upper)
{
    CPISection::Create(tree, nullptr);
    AddEditItem(IDC_LOWER, u"Lower Range Value", u"Set the low value for range", Number(lower).GetString());
    AddEditItem(IDC_UPPER, u"Upper Range Value", u"Set the upper value for range", Number(upper).GetString());
}

void CSchemeRangeDlgSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    auto* edit = dynamic_cast<vtpi::COptionTreeItemEdit*>(item);
    // A null item gets id 0, which matches neither row, so the assertion catches it before
    // anything is read from it.
    const UINT id = item ? item->GetCtrlID() : 0;
    Passert(edit && (id == IDC_LOWER || id == IDC_UPPER));
    double& target = id == IDC_LOWER ? m_lower : m_upper;
    const double value = CheckNumber(edit, edit->GetWindowText(), false);
    // The new bound is compared with the other bound's kept value, and equal values are refused.
    // To move a range from 10..20 to 30..40 the upper value has to be entered first: a lower value
    // of 30 is refused while the upper one is still 20.
    if (id == IDC_LOWER)
        CheckBelow(edit, value, m_upper);
    else
        CheckAbove(edit, value, m_lower);
    // Stored last, so that a refused entry leaves both bounds unchanged.
    target = value;
}

// ---------------------------------------------------------------------------
// The dialog

BEGIN_MESSAGE_MAP(CLayerFormatDlg, shrgui::CDialogEx)
ON_COMMAND(ID_FORMAT_NEW_LIST, OnNewList)
ON_COMMAND(ID_FORMAT_AUTO_CREATE, OnAutoCreate)
ON_COMMAND(ID_FORMAT_INSERT_ITEM, OnInsertItem)
ON_COMMAND(ID_FORMAT_REMOVE_ITEM, OnRemoveItem)
ON_COMMAND(ID_FORMAT_OPEN_LIST, OnOpenList)
ON_COMMAND(ID_FORMAT_SAVE_LIST, OnSaveList)
ON_CBN_SELCHANGE(IDC_FORMAT_TYPE, OnFormatTypeChange)
ON_CBN_SELCHANGE(IDC_FORMAT_FIELD, OnDataFieldChange)
ON_CONTROL(LBN_SELCHANGE, IDC_FORMAT_ITEMS, OnItemSelect)
ON_COMMAND(IDC_FORMAT_APPLY, OnApply)
END_MESSAGE_MAP()

CLayerFormatDlg::CLayerFormatDlg(CPlotixDoc& doc, CWnd* parent)
    : shrgui::CDialogEx(LayerFormatTemplate(), parent), m_Formatter(doc), m_Doc(doc)
{
    // The strings must be registered before a toolbar button can ask for its tooltip.
    RegisterToolTips();
}

void CLayerFormatDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_FORMAT_TYPE, m_FormatTypeCombo);
    DDX_Control(dx, IDC_FORMAT_FIELD, m_DataFieldCombo);
    DDX_Control(dx, IDC_FORMAT_ITEMS, m_ItemList);
}

BOOL CLayerFormatDlg::OnInitDialog()
{
    // The base class runs DoDataExchange, which attaches the combo boxes and the list; before that
    // they have no window to fill.
    shrgui::CDialogEx::OnInitDialog();

    CRect bar(7, 182, 184, 198);
    // Converts the dialog units to pixels in place; both child windows are created with pixel
    // rectangles.
    MapDialogRect(&bar);
    m_ToolBar.Create(WS_VISIBLE, bar, this, IDC_FORMAT_TOOLBAR);
    m_ToolBar.SetButtonSize(CSize(16, bar.Height() - 1));
    // The buttons carry no text; OnNotify supplies the tooltip when it is asked for.
    for (const ToolButton& b : kToolButtons) m_ToolBar.AddButton(b.id, AfxLoadIcon(b.icon), CString());

    CRect frame(191, 7, 406, 204);
    MapDialogRect(&frame);
    // One pixel less on each side keeps the frame's edge visible around the tree.
    frame.DeflateRect(1, 1);
    m_OptionTree.Create(WS_VISIBLE, frame, this, 24, IDC_FORMAT_TREE);
    // Makes this dialog the receiver of the tree's change notifications, which OnNotify handles.
    m_OptionTree.SetNotify(TRUE, this);

    // The formatter exchanges the type as a position in this box, so Keyword and Range must be
    // added in the order it counts them.
    const int keyword = m_FormatTypeCombo.AddString(u"Keyword");
    m_FormatTypeCombo.SetItemData(keyword, SCHEME_KEYWORD);
    const int range = m_FormatTypeCombo.AddString(u"Range");
    m_FormatTypeCombo.SetItemData(range, SCHEME_RANGE);
    // The box is not sorted, so a name's position is also the field index that SetFieldIndex
    // receives.
    for (const CString& name : m_Formatter.GetFieldNames()) m_DataFieldCombo.AddString(name);
    m_DataFieldCombo.SetCurSel(m_Formatter.GetFieldIndex());
    m_FormatTypeCombo.SetCurSel(m_Formatter.GetFormatTypeIndex());

    Refresh(true);
    return TRUE;
}

void CLayerFormatDlg::EnableControl(UINT id, bool on)
{
    if (CWnd* control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(on ? TRUE : FALSE);
}

void CLayerFormatDlg::Refresh(bool rebuildTree)
{
    // The earlier value is put back at the end instead of false, so a nested call cannot lift the
    // guard of an outer one.
    const bool wasRefreshing = m_Refreshing;
    m_Refreshing = true;
    m_ItemList.ResetContent();
    const std::vector<CString> texts = m_Formatter.GetItemTexts();
    for (const CString& text : texts) m_ItemList.AddString(text);
    // Emptying the list dropped its selection, so it is set again from the formatter.
    m_ItemList.SetCurSel(m_Formatter.GetSelectedItem());
    m_FormatTypeCombo.SetCurSel(m_Formatter.GetFormatTypeIndex());

    EnableControl(IDC_FORMAT_APPLY, m_Formatter.m_ApplyEnabled);
    EnableControl(IDOK, m_Formatter.m_OkEnabled);
    m_ToolBar.EnableButton(ID_FORMAT_REMOVE_ITEM, m_Formatter.m_RemoveEnabled);
    m_ToolBar.EnableButton(ID_FORMAT_SAVE_LIST, m_Formatter.m_SaveEnabled);
    m_Refreshing = wasRefreshing;
    // Callers pass false when the tree still shows the right item, above all while one of its own
    // rows is reporting a change.
    if (rebuildTree) BuildOptionTree();
}

void CLayerFormatDlg::BuildOptionTree()
{
    m_OptionTree.DeleteAllItems();
    // Cleared together with the rows, because OnNotify compares a row's owner with these pointers
    // to tell what was edited. With no item selected they stay null and the tree stays empty.
    m_pKeywordSection = nullptr;
    m_pRangeSection = nullptr;
    CSchemeItemsBase* item = m_Formatter.GetSelectedItemObject();
    if (!item) return;
    CFillAttr* fill = nullptr;
    CLineAttr* line = nullptr;
    CMarkerAttr* marker = nullptr;
    if (auto* keyword = dynamic_cast<CSchemeKeyWordItems*>(item)) {
        m_pKeywordSection = new CSchemeKeywordDlgSection(&m_OptionTree, keyword->m_Keyword);
        // These point into the item itself, unlike the keyword and range sections, which work on
        // copies. The tree must therefore be rebuilt when the item goes away.
        fill = &keyword->m_FillAttr, line = &keyword->m_LineAttr, marker = &keyword->m_MarkerAttr;
    } else if (auto* range = dynamic_cast<CSchemeRangeItems*>(item)) {
        m_pRangeSection = new CSchemeRangeDlgSection(&m_OptionTree, range->m_Min, range->m_Max);
        fill = &range->m_FillAttr, line = &range->m_LineAttr, marker = &range->m_MarkerAttr;
    } else {
        Passert(false);
    }
    if (g_attributeSections) g_attributeSections->AddSections(m_OptionTree, *fill, *line, *marker);
}

BOOL CLayerFormatDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == TTN_NEEDTEXTW) {
        // a toolbar button's tooltip: the command's string, at most 80 characters with the end
        auto* tip = reinterpret_cast<TOOLTIPTEXTW*>(header);
        CString text;
        // Without a string for the id the request counts as not handled.
        if (!text.LoadString(static_cast<UINT>(header->idFrom))) return FALSE;
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(text.GetLength()), std::size(tip->szText) - 1);
        std::copy_n(text.GetString(), n, tip->szText);
        tip->szText[n] = 0;
        // Points at the structure's own buffer, since the local string is gone once this returns.
        tip->lpszText = tip->szText;
        if (result) *result = 0;
        return TRUE;
    }
    if (!header || header->code != vtpi::OT_NOTIFY_ITEMCHANGED)
        return shrgui::CDialogEx::OnNotify(wParam, lParam, result);
    auto* nm = reinterpret_cast<vtpi::NMOPTIONTREE*>(lParam);
    vtpi::COptionTreeItem* item = nm->otiItem;
    // A row without an owner skips the check below and is treated as an attribute edit.
    vtpi::CPISection* section = item ? item->GetOwner() : nullptr;
    if (section) {
        try {
            section->OnItemChanged(item);
        } catch (CUserException* e) {
            // the section refused the value and showed why: nothing changed
            e->Delete();
            if (result) *result = 0;
            return TRUE;
        }
    }
    // The edited row belongs to this item; selecting the same index again afterwards keeps list
    // and tree on it, whatever the edit call does to the selection.
    const int selected = m_Formatter.GetSelectedItem();
    // The owner decides the route. Range and keyword sections hold copies that have to be passed
    // on, while the attribute sections have already written into the item, so AttributeEdited
    // needs no values.
    if (section && section == m_pRangeSection)
        m_Formatter.RangeEdited(m_pRangeSection->GetLower(), m_pRangeSection->GetUpper());
    else if (section && section == m_pKeywordSection)
        m_Formatter.KeywordEdited(m_pKeywordSection->GetText());
    else
        m_Formatter.AttributeEdited();
    m_Formatter.SelectItem(selected);
    // The list texts and buttons are renewed, but the tree is left alone: the row that sent this
    // notification is still in use.
    Refresh(false);
    if (result) *result = 0;
    return TRUE;
}

BOOL CLayerFormatDlg::PreTranslateMessage(MSG* msg)
{
    // Handled here, ahead of the dialog's own Tab order, which would otherwise move the focus.
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
        // A negative key state means the key is down. Either source is enough to count as Shift.
        const bool shift = GetKeyState(VK_SHIFT) < 0 || (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
        // Shift+Tab in the list is not taken here and follows the normal Tab order.
        if (!shift && IsWithin(msg->hwnd, m_ItemList)) {
            // from the list into the option tree, on its first row
            if (QTreeWidget* tree = m_OptionTree.GetTreeList()->GetTreeWidget()) {
                if (tree->topLevelItemCount() > 0) tree->setCurrentItem(tree->topLevelItem(0));
                tree->setFocus(Qt::TabFocusReason);
            }
            return TRUE;
        }
        if (IsWithin(msg->hwnd, m_OptionTree)) {
            if (shift)
                m_ItemList.SetFocus();
            else if (CWnd* ok = GetDlgItem(IDOK))
                ok->SetFocus();
            // Reporting the key as handled keeps the default navigation from moving the focus a
            // second time.
            return TRUE;
        }
    }
    return shrgui::CDialogEx::PreTranslateMessage(msg);
}

void CLayerFormatDlg::OnNewList()
{
    m_Formatter.ClearItems();
    Refresh(true);
}

void CLayerFormatDlg::OnAutoCreate()
{
    // Hands over the field that the box shows now, so the items are not made from an earlier
    // choice.
    m_Formatter.SetFieldIndex(m_DataFieldCombo.GetCurSel());
    m_Formatter.AutoCreateItems();
    Refresh(true);
}

void CLayerFormatDlg::OnInsertItem()
{
    const int selected = m_Formatter.GetSelectedItem();
    m_Formatter.InsertNewItem();
    // Inserting leaves the user on the same index, which is why the tree is not rebuilt.
    m_Formatter.SelectItem(selected);
    Refresh(false);
}

void CLayerFormatDlg::OnRemoveItem()
{
    m_Formatter.RemoveSelectedItem();
    // The tree's rows may still refer to the removed item's attributes, so they have to go as
    // well.
    Refresh(true);
}

void CLayerFormatDlg::OnOpenList()
{
    CString path;
    // Cancelling keeps the current list.
    if (!g_filePrompt->PromptOpen(path)) return;
    m_Formatter.OpenList(path);
    Refresh(true);
}

void CLayerFormatDlg::OnSaveList()
{
    CString path;
    if (!g_filePrompt->PromptSave(path)) return;
    m_Formatter.SaveList(path);
}

void CLayerFormatDlg::OnFormatTypeChange()
{
    // Selections that Refresh makes itself must not change the format type.
    if (m_Refreshing) return;
    m_Formatter.SetFormatType(m_FormatTypeCombo.GetCurSel());
    Refresh(true);
}

void CLayerFormatDlg::OnDataFieldChange() { m_Formatter.SetFieldIndex(m_DataFieldCombo.GetCurSel()); }

void CLayerFormatDlg::OnItemSelect()
{
    if (m_Refreshing) return;
    m_Formatter.SelectItem(m_ItemList.GetCurSel());
    Refresh(true);
}

void CLayerFormatDlg::OnApply()
{
    m_Formatter.SetFieldIndex(m_DataFieldCombo.GetCurSel());
    m_Formatter.Apply();
    // A null sender means that no view is left out of the update.
    m_Doc.UpdateAllViews(nullptr, 0, nullptr);
    // Greyed directly, without a Refresh; the next Refresh sets the button from m_ApplyEnabled
    // again.
    EnableControl(IDC_FORMAT_APPLY, false);
}

// Applies even if Apply was just used, and closes the dialog last, after the views are updated.
// Cancel does not pass through here, and nothing in this dialog takes back what Apply has already
// done.
void CLayerFormatDlg::OnOK()
{
    m_Formatter.SetFieldIndex(m_DataFieldCombo.GetCurSel());
    m_Formatter.Apply();
    m_Doc.UpdateAllViews(nullptr, 0, nullptr);
    shrgui::CDialogEx::OnOK();
}
