// The worksheet's file-type and sheet selection dialogs.
#include "worksheet/WlListDlgs.h"

#include "worksheet/WlDialog.h"
#include "worksheet/WlOpen.h"
#include "worksheet/WlPlacement.h"
#include "worksheet/WlReport.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/OwnerDraw.h>
#include <mfcwnd/WaitCursor.h>
#include <vtexchange/IoFilter.h>
#include <winapi/winuser.h>

#include <QApplication>
#include <QFileInfo>

namespace wkslib2 {

namespace {

// The message map of CMatchFilterDlg writes this id as a plain 100, so the two must change
// together.
constexpr int IDC_LIST = 100;
constexpr int IDC_FILE_NAME = 101;  // "File Types"
// Shares 101 with the file name text; the two controls belong to different templates, so they
// never meet in one dialog.
constexpr int IDC_SHEET_NAME = 101;
constexpr int IDC_PROMPT = 102;
constexpr int IDC_SHEET_LABEL = 103;

const DlgTemplate& MultiSheetTemplate()
{
    // LBS_EXTENDEDSEL is needed because rows are selected and read one by one with SetSel and
    // GetSel. LBS_NOTIFY makes the list send the double click that IsConfirm accepts. Without
    // LBS_SORT the rows keep the order in which they are added, which lets a row number serve as
    // an index into the names.
    static const DlgTemplate t{
        WLMultiSheetSelectDlg::IDD, u"Multisheet Selection", 220, 130, u"MS Shell Dlg", 8,
        {{-1, DlgItemKind::Text,
          u"This file contains more than one sheet of spreadsheet data.  Please select one or more to import.", 7, 7,
          206, 18},
         {IDC_LIST, DlgItemKind::ListBox, nullptr, 7, 28, 150, 95, LBS_NOTIFY | LBS_EXTENDEDSEL | WS_VSCROLL},
         {IDOK, DlgItemKind::DefPushButton, u"OK", 165, 28, 48, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 165, 46, 48, 14}}};
    return t;
}

const DlgTemplate& MultiSheetExportTemplate()
{
    static const DlgTemplate t{
        WLMultiSheetExportSelectDlg::IDD, u"Multisheet Export Selection", 220, 150, u"MS Shell Dlg", 8,
        {{IDC_PROMPT, DlgItemKind::Text, u"Select one or more worksheets to be exported.", 7, 7, 206, 18},
         {IDC_LIST, DlgItemKind::ListBox, nullptr, 7, 28, 150, 90, LBS_NOTIFY | LBS_EXTENDEDSEL | WS_VSCROLL},
         {IDC_SHEET_LABEL, DlgItemKind::Text, u"&Sheet name:", 7, 124, 50, 9},
         {IDC_SHEET_NAME, DlgItemKind::Edit, nullptr, 60, 122, 97, 13},
         {IDOK, DlgItemKind::DefPushButton, u"OK", 165, 28, 48, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 165, 46, 48, 14}}};
    return t;
}

// DoModal registers the template found here under the dialog's id, so a new dialog of the
// WLListDlg kind needs its own case.
const DlgTemplate* TemplateOf(UINT id)
{
    switch (id) {
    case WLExpFormatsDlg::IDD: return &FileTypesTemplate();
    case WLMultiSheetSelectDlg::IDD: return &MultiSheetTemplate();
    case WLMultiSheetExportSelectDlg::IDD: return &MultiSheetExportTemplate();
    default: return nullptr;
    }
}

// OK and a double click on a list row count as the same answer, so each dialog checks its
// selection in one place for both.
bool IsConfirm(WPARAM wParam)
{
    return LOWORD(wParam) == IDOK || (LOWORD(wParam) == IDC_LIST && HIWORD(wParam) == LBN_DBLCLK);
}

// Selects no row (mode 0), the first (mode 2) or every row.
void SelectByMode(CListBox* list, int mode)
{
    if (mode == 0 || list->GetCount() <= 0) return;
    // Row index -1 makes SetSel act on every row at once. This works only on a multiple-selection
    // list box.
    if (mode == 2) list->SetSel(0, TRUE);
    else list->SetSel(-1, TRUE);
}

}  // namespace

// Used by both the WLListDlg format dialog and CMatchFilterDlg, so a change to the layout or the
// control ids affects both. The list allows a single selection, which is why their code reads it
// with GetCurSel.
const DlgTemplate& FileTypesTemplate()
{
    static const DlgTemplate t{19150, u"File Types", 180, 150, u"MS Shell Dlg", 8,
                               {{-1, DlgItemKind::Text, u"File type not recognized!", 7, 7, 166, 9, SS_CENTER},
                                {IDC_FILE_NAME, DlgItemKind::Text, nullptr, 7, 18, 166, 9, SS_CENTER},
                                {-1, DlgItemKind::Text, u"Select a file type:", 7, 32, 166, 9},
                                {IDC_LIST, DlgItemKind::ListBox, nullptr, 7, 43, 166, 80, LBS_NOTIFY | WS_VSCROLL},
                                {IDOK, DlgItemKind::DefPushButton, u"OK", 36, 129, 50, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 94, 129, 50, 14}}};
    return t;
}

// ---- the list-dialog scheme ----

int WLListDlg::DoModal()
{
    // The result is 0 when the dialog was confirmed and 2 in all other cases shown here, including
    // a dialog that may not be shown at all.
    if (!CanShow()) return 2;
    // Reset on each run, so that an earlier OK on the same object can't be taken for a new one;
    // Confirm is what sets 0.
    m_result = 2;
    {
        CWaitCursor wait;
        // The template has to be registered before wlRunDialog asks for it by id. The object
        // travels as the init parameter and is picked up in StaticDialogProc.
        AfxRegisterDialogTemplate(TemplateOf(GetDialogId()));
        const INT_PTR end = wlRunDialog(m_parent, GetDialogId(), &WLListDlg::StaticDialogProc, reinterpret_cast<LPARAM>(this));
        // Cancel ends the dialog with 0 and a failed start gives a negative value, and both become
        // 2. Confirm ends it with 1, which leaves its m_result of 0 alone.
        if (end <= 0) m_result = 2;
    }
    // Called after the wait cursor's scope has closed and the dialog has ended, so an override can
    // work only from members, not from controls.
    return GetResult();
}

INT_PTR WLListDlg::StaticDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        // WM_INITDIALOG carries the object pointer, which is kept in the dialog's user slot for
        // the later messages. Windows sends some messages, such as WM_SETFONT, before it; they
        // find a null pointer and go unhandled.
        if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        auto* self = reinterpret_cast<WLListDlg*>(GetWindowLongPtrW(dialog, DWLP_USER));
        return self ? self->DialogProc(dialog, message, wParam, lParam) : FALSE;
    } catch (...) {
        // An exception must not travel through the system's window code, so it ends here as a
        // report and an unhandled message.
        ReportCurrentException(u"wllstdlg", __LINE__);
        return FALSE;
    }
}

INT_PTR WLListDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        CWnd* window = CWnd::FromHandle(dialog);
        switch (message) {
        case WM_HELP:
        case WM_CONTEXTMENU:
        case WM_SYSCOMMAND:
            // Help and system commands are answered here with the dialog's id as topic, so
            // OnMessage in the subclasses never receives them.
            return wlHelpMessage(message, wParam, GetDialogId());
        case WM_INITDIALOG:
            window->SetWindowText(m_caption);
            AfxEnableContextHelpButton(window);
            PlaceDialog(m_parent, window);
            // OnMessage stands on the left so that it still runs; the result is TRUE whatever it
            // returns, which lets the system set the initial focus.
            return OnMessage(dialog, message, wParam, lParam) || TRUE;
        case WM_COMMAND:
            // Cancel ends the dialog before a subclass sees it. m_result keeps the 2 that DoModal
            // put there.
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return OnMessage(dialog, message, wParam, lParam);
        default:
            return OnMessage(dialog, message, wParam, lParam);
        }
    } catch (...) {
        // Catches first what the subclass handlers throw, so the report carries the dialog's own
        // Source() and not the general name used in StaticDialogProc.
        ReportCurrentException(Source(), __LINE__);
        return FALSE;
    }
}

void WLListDlg::Confirm(HWND dialog)
{
    // EndDialog only marks the dialog as finished and returns, so m_result is still set before
    // wlRunDialog comes back. Handlers call this last, after storing their selection, because
    // DoModal's caller reads it next.
    EndDialog(dialog, 1);
    m_result = 0;
}

// ---- formats ----

WLFormatsDlg::WLFormatsDlg(CWnd* parent, const shr::GString& path, const shr::GString& caption, int kind)
    : WLListDlg(parent, caption),
      m_fileName(QFileInfo(QString::fromUtf16(path.GetString())).completeBaseName().toStdU16String())
{
    m_formats.Build(kind);
}

bool WLFormatsDlg::BuildList()
{
    // Forgets the format of an earlier run; GetResult sets it again only after a confirmed one.
    m_format = wks2::WKS_FORMAT_UNKNOWN;
    shr::GString text;
    if (!GetFormatNames(text)) return false;
    m_names.clear();
    shr::GString name;
    for (int i = 0; i < text.GetLength(); ++i) {
        // A bar ends a name, so the text needs one after the last name too: "A|B|" gives A and B,
        // while "A|B" would give only A.
        if (text[i] == u'|') {
            m_names.push_back(name);
            name.Empty();
        } else {
            name += text[i];
        }
    }
    return true;
}

int WLFormatsDlg::GetResult()
{
    // The chosen row is used directly as an index into the codes. The names must therefore come in
    // the same order as m_formats, one for each code.
    if (m_result == 0) m_format = m_formats.At(m_chosen);
    return m_result;
}

INT_PTR WLFormatsDlg::OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    DlgItemAs<CListBox> list(dialog, IDC_LIST);
    if (message == WM_INITDIALOG) {
        // m_fileName is the base name without folder and last extension: "a.b.xls" is shown as
        // "a.b".
        if (CWnd* name = CWnd::FromHandle(dialog)->GetDlgItem(IDC_FILE_NAME)) name->SetWindowText(m_fileName);
        for (const shr::GString& n : m_names) list->AddString(n);
        // No row starts selected, so the user has to pick a type; OK before that only beeps and
        // leaves the dialog open.
        list->SetCurSel(-1);
        return TRUE;
    }
    if (message != WM_COMMAND || !IsConfirm(wParam)) return FALSE;
    m_chosen = list->GetCurSel();
    if (m_chosen < 0) {
        QApplication::beep();
        return TRUE;
    }
    Confirm(dialog);
    return TRUE;
}

bool WLExpFormatsDlg::ConfirmTargetFile(shr::GString& fileName)
{
    wks2::WKS_FILEFORMAT_INFO info;
    // Needs the format of a confirmed run, since the extension is taken from m_format.
    if (!wks2::wksGetFileFormatInfo(m_format, info) || fileName.IsEmpty()) return false;
    // The extension is added, never replaced: "book" and "book." both become "book.xls" for xls,
    // but "book.old" becomes "book.old.xls". The caller's string keeps the change even when the
    // user then declines to replace the file.
    if (fileName[fileName.GetLength() - 1] != u'.') fileName += u".";
    fileName += info.extension;
    if (!FileExists(fileName)) return true;
    const shr::GString text = fileName + u" already exists.\r\n" + u"Do you want to replace it?";
    return wlMessageBox(m_parent, text, m_caption, MB_YESNO | MB_ICONEXCLAMATION, 19260) != IDNO;
}

// ---- sheets to read ----

WLMultiSheetSelectDlg::WLMultiSheetSelectDlg(CWnd* parent, const std::vector<shr::GString>& names, int mode,
                                             const shr::GString& caption)
    : WLListDlg(parent, caption), m_names(names), m_mode(mode)
{
}

INT_PTR WLMultiSheetSelectDlg::OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    DlgItemAs<CListBox> list(dialog, IDC_LIST);
    if (message == WM_INITDIALOG) {
        for (const shr::GString& n : m_names) list->AddString(n);
        SelectByMode(list.get(), m_mode);
        return TRUE;
    }
    if (message != WM_COMMAND || !IsConfirm(wParam)) return FALSE;
    // Starts afresh on each OK. The rows are walked from the top, so the names come out in list
    // order, not in the order they were clicked.
    m_selected.clear();
    for (int i = 0; i < list->GetCount(); ++i)
        if (list->GetSel(i) > 0 && i < static_cast<int>(m_names.size())) m_selected.push_back(m_names[static_cast<std::size_t>(i)]);
    if (m_selected.empty()) {
        QApplication::beep();
        return TRUE;
    }
    Confirm(dialog);
    return TRUE;
}

// ---- sheets to write ----

shr::GString SheetEntryText(const WLSheetEntry& entry)
{
    // The path "dir/book.xls" with sheet "Sheet1" gives "book.xls ! Sheet1"; an entry without a
    // file name shows the sheet name alone.
    const shr::GString file(QFileInfo(QString::fromUtf16(entry.path.GetString())).fileName().toStdU16String());
    return file.IsEmpty() ? entry.name : file + u" ! " + entry.name;
}

WLMultiSheetExportSelectDlg::WLMultiSheetExportSelectDlg(CWnd* parent, const std::vector<WLSheetEntry>& entries,
                                                         int mode, const shr::GString& caption,
                                                         const shr::GString& prompt)
    : WLListDlg(parent, caption), m_prompt(prompt), m_entries(entries), m_mode(mode)
{
}

void WLMultiSheetExportSelectDlg::UpdateNameControls(HWND dialog)
{
    DlgItemAs<CListBox> list(dialog, IDC_LIST);
    // The name field edits one entry, so it is disabled from two selected rows on. With no row
    // selected it stays enabled and edits the entry at m_current.
    const BOOL on = list->GetSelCount() < 2 ? TRUE : FALSE;
    CWnd* window = CWnd::FromHandle(dialog);
    if (CWnd* label = window->GetDlgItem(IDC_SHEET_LABEL)) label->EnableWindow(on);
    if (CWnd* edit = window->GetDlgItem(IDC_SHEET_NAME)) edit->EnableWindow(on);
}

INT_PTR WLMultiSheetExportSelectDlg::OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    DlgItemAs<CListBox> list(dialog, IDC_LIST);
    CWnd* window = CWnd::FromHandle(dialog);
    CWnd* edit = window->GetDlgItem(IDC_SHEET_NAME);
    // The entry the name field belongs to, or null when there are no entries or the list has no
    // caret row.
    const auto current = [this]() -> WLSheetEntry* {
        return m_current >= 0 && m_current < static_cast<int>(m_entries.size()) ? &m_entries[static_cast<std::size_t>(m_current)]
                                                                                  : nullptr;
    };
    if (message == WM_INITDIALOG) {
        if (CWnd* prompt = window->GetDlgItem(IDC_PROMPT)) prompt->SetWindowText(m_prompt);
        for (const WLSheetEntry& e : m_entries) list->AddString(SheetEntryText(e));
        SelectByMode(list.get(), m_mode);
        // The first entry is loaded into the name field even when the mode selects no row.
        m_current = 0;
        DlgItemAs<CEdit>(dialog, IDC_SHEET_NAME)->SetLimitText(kMaxNameChars);
        if (edit && current()) edit->SetWindowText(current()->name);
        UpdateNameControls(dialog);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == IDC_LIST && code == LBN_SELCHANGE) {
        // Selection changes that come while the row is being replaced would reload the field and
        // move m_current in the middle of the update.
        if (m_replacingRow) return FALSE;
        // Several rows can be selected, so the caret row, the one the user last moved to, decides
        // which name the field shows.
        m_current = list->GetCaretIndex();
        if (edit && current()) edit->SetWindowText(current()->name);
        UpdateNameControls(dialog);
        return FALSE;
    }
    // The name is stored when the field loses the focus, not at each keystroke. It goes to the
    // entry at m_current, which after the start changes only on LBN_SELCHANGE.
    if (id == IDC_SHEET_NAME && code == EN_KILLFOCUS) {
        WLSheetEntry* entry = current();
        if (!edit || !entry) return TRUE;
        CString text;
        edit->GetWindowText(text);
        entry->name = text.Left(kMaxNameChars - 1);
        const int at = m_current;
        // A list box can't change a row's text in place, so the row is deleted and inserted again
        // at the same index, which keeps rows and entries in step. Deleting loses the selection,
        // so it is noted first and restored afterwards.
        const bool selected = list->GetSel(at) > 0;
        m_replacingRow = true;
        list->DeleteString(at);
        list->InsertString(at, SheetEntryText(*entry));
        if (selected) list->SetSel(at, TRUE);
        m_replacingRow = false;
        return TRUE;
    }
    if (!IsConfirm(wParam)) return FALSE;
    m_selected.clear();
    for (int i = 0; i < list->GetCount() && i < static_cast<int>(m_entries.size()); ++i)
        if (list->GetSel(i) > 0) m_selected.push_back(m_entries[static_cast<std::size_t>(i)]);
    if (m_selected.empty()) {
        QApplication::beep();
        return TRUE;
    }
    // Compares each pair of selected names without regard to case and without looking at the
    // files: "Sheet1" and "SHEET1" from two workbooks still clash. The dialog then stays open so
    // that a name can be changed.
    for (std::size_t i = 0; i < m_selected.size(); ++i)
        for (std::size_t j = i + 1; j < m_selected.size(); ++j)
            if (m_selected[i].name.CompareNoCase(m_selected[j].name) == 0) {
                ReportWarning(Source(), __LINE__,
                              u"Two (or more) selected worksheets have the same sheet name!\r\nThis is not allowed in a "
                              u"workbook.\r\nResolve by changing one or more sheet names.");
                return TRUE;
            }
    Confirm(dialog);
    return TRUE;
}

bool SelectSheets(CWnd* parent, const std::vector<shr::GString>& names, std::vector<shr::GString>& selected,
                  const shr::GString& caption, int mode)
{
    WLMultiSheetSelectDlg dialog(parent, names, mode, caption);
    // Without a confirmation the caller's vector is left as it was.
    if (dialog.DoModal() != 0) return false;
    selected = dialog.Selected();
    return true;
}

bool SelectExportSheets(CWnd* parent, const std::vector<WLSheetEntry>& entries, std::vector<WLSheetEntry>& selected,
                        int mode)
{
    WLMultiSheetExportSelectDlg dialog(parent, entries, mode, u"Multisheet Export Selection",
                                       u"Select one or more worksheets to be exported.");
    if (dialog.DoModal() != 0) return false;
    selected = dialog.Selected();
    return true;
}

// ---- "File Types" on opening ----

IMPLEMENT_DYNAMIC(CMatchFilterDlg, CDialog)

BEGIN_MESSAGE_MAP(CMatchFilterDlg, CDialog)
ON_CONTROL(LBN_DBLCLK, 100, OnDoubleClick)
END_MESSAGE_MAP()

CMatchFilterDlg::CMatchFilterDlg(CWnd* parent) : CDialog(FileTypesTemplate(), parent) {}

BOOL CMatchFilterDlg::OnInitDialog()
{
    // The base call comes first because its data exchange attaches m_list, which FillFilterList
    // then uses.
    if (!CDialog::OnInitDialog()) return FALSE;
    if (CWnd* name = GetDlgItem(IDC_FILE_NAME))
        name->SetWindowText(QFileInfo(QString::fromUtf16(m_strPath.GetString())).fileName().toStdU16String().c_str());
    FillFilterList();
    return TRUE;
}

void CMatchFilterDlg::FillFilterList()
{
    m_list.ResetContent();
    // The caller has to set the filter list before showing the dialog; there is no fallback to an
    // empty list.
    if (!m_pFilterList) ThrowInternal(u"wlmatchf", __LINE__);
    for (std::size_t i = 0; i < m_pFilterList->size(); ++i) {
        const vtio::CFilterInfo& filter = (*m_pFilterList)[i];
        shr::GString line = filter.description;
        if (!filter.extensions.empty()) {
            line += u" (";
            // Extensions are joined with commas: "Text" with txt and csv reads "Text (txt, csv)".
            // A filter without extensions shows only its description.
            for (std::size_t e = 0; e < filter.extensions.size(); ++e) line += (e ? u", " : u"") + filter.extensions[e];
            line += u")";
        }
        // Each row carries its filter's index, so the choice is right even if the row's position
        // differs from it.
        m_list.SetItemData(m_list.AddString(line), i);
    }
    m_list.SetCurSel(0);
}

void CMatchFilterDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    // The exchange runs again when the dialog is confirmed, and a control may be attached only
    // once.
    if (!m_list.GetSafeHwnd()) DDX_Control(dx, IDC_LIST, m_list);
    if (dx->m_bSaveAndValidate) {
        const int row = m_list.GetCurSel();
        // The result is an index into the filter list, or -1 when no row is selected.
        m_nFilter = row >= 0 ? static_cast<int>(m_list.GetItemData(row)) : -1;
    }
}

void CMatchFilterDlg::OnDoubleClick()
{
    // Posted, not sent, so the list finishes handling the double click before the dialog closes.
    // It then takes the same route as the OK button, including the data exchange that sets
    // m_nFilter.
    PostMessage(WM_COMMAND, IDOK, 0);
}

}  // namespace wkslib2
