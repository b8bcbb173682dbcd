/*
 * Imports a picture from a local file: loads the filter list, finds the filter that fits the
 * content or asks the user for one, and keeps the image that is handed back. Import gets the path
 * from a file dialog and ImportPath is given one; both store it in m_Paths and go on to
 * ImportChosen. The list made by LoadFilters has to stay unchanged through a run, because the
 * chosen filter is passed around as a position in it. The picture arrives through the
 * ReceiveObject callback, while errors and warnings go to the common error output.
 */
#include <plvc/PictureImport.h>

#include <plvc/Folders.h>

#include "LocalUtil.h"

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/FileDialog.h>
#include <vtexchange/PictureImport.h>

#include <filesystem>

namespace PlvComLib4 {

namespace {

using D = CMatchFilterDlg;

// Positions and sizes are in dialog units. The message text is a placeholder that OnInitDialog
// replaces. The label with the &format mnemonic has to stay directly before the list box, since a
// static text passes its shortcut on to the next control.
const DlgTemplate kSelectFormat = {
    D::IDD, u"Select Format", 188, 263, u"MS Shell Dlg", 8,
    {{D::IDC_MESSAGE, DlgItemKind::Text, u"filename.ext has an unrecognized format", 7, 7, 174, 26},
     {-1, DlgItemKind::Text, u"Select a file &format:", 7, 38, 174, 8},
     {D::IDC_LIST, DlgItemKind::ListBox, nullptr, 7, 49, 174, 172, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
     {D::IDC_SHOW_ALL, DlgItemKind::CheckBox, u"Show all formats", 7, 226, 120, 10},
     {IDOK, DlgItemKind::DefPushButton, u"OK", 77, 242, 50, 14},
     {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 131, 242, 50, 14}}};

// The text is passed as an argument and not as the format, so a percent sign in it is not read as
// a placeholder.
void Log(const char16_t* text) { shr::g_Logger.SendVA(shr::LOG_INFO, u"%s", CString(text)); }

CString FileNameOf(const CString& path)
{
    return CString::FromUtf8(std::filesystem::path(path.ToUtf8()).filename().string());
}

CString ExtensionOf(const CString& path)
{
    // extension() gives the last suffix with its dot, so "scan.tar.gz" yields ".gz" and then "gz";
    // a name such as ".profile" has no extension and yields an empty string.
    CString ext = CString::FromUtf8(std::filesystem::path(path.ToUtf8()).extension().string());
    if (!ext.IsEmpty() && ext[0] == u'.') ext = ext.Mid(1);
    return ext;
}

}  // namespace

// ---- CIoManager

CIoManager::CIoManager()
{
    // The import settings get a subkey of their own, \io, below the key built from the name and
    // number given here.
    SetRegistryRoot(CString(mfc::Format(u"Software\\Vantrel Software\\%s\\%d", CString(u"Plotix"), 5)) + u"\\io");
    // The object registers itself as the receiver of the error, progress and help callbacks, which
    // is how the overrides below come to be called.
    ConnectError(this);
    ConnectProgress(this);
    ConnectHelp(this);
}

int CIoManager::Warning(WarnStyle style, const shr::GString& caption, const shr::GString& message)
{
    return plvc::ErrorGC().Warning(style, caption, message);
}

int CIoManager::ErrorMsg(const shr::GString& caption, const shr::GString& message, const shr::GString& module,
                         const shr::GString& file, int line)
{
    return plvc::ErrorGC().ErrorMsg(caption, message, module, file, line);
}

int CIoManager::ErrorMsg(const shr::GString& caption, const shr::GString& message)
{
    return plvc::ErrorGC().ErrorMsg(caption, message);
}

void CIoManager::ShowHelp(const shr::GString& topic, const shr::GString& helpFile)
{
    // A help request is only written to the log; no help window opens.
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Help request: file=%s, topic=%s\n", helpFile, topic);
}

// ---- CMatchFilterDlg

BEGIN_MESSAGE_MAP(CMatchFilterDlg, shrgui::CDialogEx)
ON_BN_CLICKED(CMatchFilterDlg::IDC_SHOW_ALL, OnShowAll)
ON_CONTROL(LBN_DBLCLK, CMatchFilterDlg::IDC_LIST, OnListDoubleClick)
END_MESSAGE_MAP()

CMatchFilterDlg::CMatchFilterDlg(const CString& fileName, const vtio::IoFilterList& all,
                                 const vtio::IoFilterList& matches, CWnd* parent)
    : CDialogEx(kSelectFormat, parent), m_strFileName(fileName), m_All(all), m_Matches(matches)
{
}

void CMatchFilterDlg::DoDataExchange(CDataExchange* dx)
{
    CDialogEx::DoDataExchange(dx);
    // Binds m_List to the list box of the window. FillList needs this binding, so it may run only
    // after the base OnInitDialog has done the data exchange.
    DDX_Control(dx, IDC_LIST, m_List);
}

BOOL CMatchFilterDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    if (CWnd* message = GetDlgItem(IDC_MESSAGE))
        message->SetWindowText(
            CString(mfc::Format(u"The format of %s cannot be automatically determined.", FileNameOf(m_strFileName))));
    // Without matches the short list would be empty, so the dialog starts with all formats and the
    // check box is set to agree.
    if (m_Matches.empty()) m_bShowAll = true;
    CheckDlgButton(GetSafeHwnd(), IDC_SHOW_ALL, m_bShowAll ? BST_CHECKED : BST_UNCHECKED);
    FillList();
    return TRUE;
}

// Rebuilds the rows from either the full list or the matches. Each row carries the position of its
// filter in m_All as item data, so OnOK gets the same kind of index whichever list is on show.
void CMatchFilterDlg::FillList()
{
    m_List.ResetContent();
    const vtio::IoFilterList& shown = m_bShowAll ? m_All : m_Matches;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const vtio::CFilterInfo& f = shown[i];
        CString text = f.description;
        if (!f.extensions.empty()) {
            text += u" (";
            for (std::size_t e = 0; e < f.extensions.size(); ++e) {
                if (e) text += u", ";
                text += f.extensions[e];
            }
            text += u")";
        }
        DWORD_PTR index = 0;
        if (m_bShowAll) {
            index = i;
        } else {
            // A position in m_Matches means nothing to the caller, so the filter is looked up by
            // id. If m_All holds ids 10, 20, 30 and the single match is 30, row 0 stores 2.
            for (std::size_t k = 0; k < m_All.size(); ++k)
                if (m_All[k].id == f.id) {
                    index = k;
                    break;
                }
        }
        const int item = m_List.AddString(text);
        m_List.SetItemData(item, index);
    }
    // After each refill the first row is selected, so a choice made before toggling the check box
    // is not kept.
    m_List.SetCurSel(0);
}

void CMatchFilterDlg::OnShowAll()
{
    m_bShowAll = IsDlgButtonChecked(GetSafeHwnd(), IDC_SHOW_ALL) == BST_CHECKED;
    FillList();
}

// Posted rather than sent, so the list box finishes handling the double-click before the dialog
// begins to close.
void CMatchFilterDlg::OnListDoubleClick() { PostMessage(WM_COMMAND, IDOK); }

void CMatchFilterDlg::OnOK()
{
    // The selection has to be read before the base OnOK ends the dialog. With no row selected
    // GetCurSel is negative and m_nFilter keeps its earlier value.
    const int sel = m_List.GetCurSel();
    if (sel >= 0) m_nFilter = static_cast<int>(m_List.GetItemData(sel));
    CDialogEx::OnOK();
}

// ---- CImport

CImport::CImport() { ConnectImport(this); }

bool CImport::LoadFilters(unsigned filterClass, vtio::IoFilterList& filters)
{
    CString ini;
    if (!plvc::LocateFile(vtio::kIniFileName, ini, true)) return plvc::ErrorBox(0, "Can't find vtio.ini");
    Log(u"Getting filter list");
    vtio::IoFilterList loaded;
    loaded.LoadImportFilters(static_cast<int>(filterClass), ini);
    // Drivers that would read other files or the network on a file's behalf are never offered.
    for (vtio::CFilterInfo f : loaded) {
        // The loop works on a copy, which lets it set the drivers and move the entry on. A filter
        // left with no drivers is dropped, so positions in the result can differ from those in the
        // loaded list.
        f.drivers = vtio::PictureDrivers(f);
        if (!f.drivers.IsEmpty()) filters.push_back(std::move(f));
    }
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Retrieved %u filters", static_cast<unsigned>(filters.size()));
    return true;
}

bool CImport::Import(CWnd* parent, unsigned filterClass)
{
    SetParentWindow(parent ? parent->GetSafeHwnd() : nullptr);
    vtio::IoFilterList filters;
    if (!LoadFilters(filterClass, filters)) return false;
    CString filterText = filters.GetFilterString(2);
    // An MFC filter string ends in a double bar; the closing one is added here, while an empty
    // list stays empty.
    if (!filterText.IsEmpty()) filterText += u"|";
    Log(u"Show file open dialog");
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filterText, parent, 0, TRUE);
    dialog.m_ofn.lpstrTitle = u"Import";
    if (dialog.DoModal() != IDOK) {
        Log(u"File Open canceled");
        return false;
    }
    m_Paths.clear();
    m_Paths.push_back(dialog.GetPathName());
    return ImportChosen(filters);
}

bool CImport::ImportPath(CWnd* parent, unsigned filterClass, const CString& path)
{
    SetParentWindow(parent ? parent->GetSafeHwnd() : nullptr);
    vtio::IoFilterList filters;
    if (!LoadFilters(filterClass, filters)) return false;
    m_Paths.assign(1, path);
    return ImportChosen(filters);
}

bool CImport::ImportChosen(const vtio::IoFilterList& filters)
{
    if (m_Paths.empty()) return false;
    // The first path alone decides the filter, which is then used for every path in m_Paths.
    const CString& first = m_Paths.front();
    // A typed "/vsi..." name or URL would make GDAL read elsewhere: only local files are matched.
    CString reason;
    if (!vtio::IsLocalPicturePath(first, reason)) return plvc::ErrorBoxText(reason);
    Log(u"Matching filter");
    vtio::IoFilterList matches;
    int chosen = MatchFilter(first, filters, matches, false);
    // A negative result means that no single filter was settled on; matches then holds the
    // candidates to offer, if there are any.
    if (chosen < 0) {
        Log(u"Show match filter dialog");
        if (matches.empty()) {
            // nothing recognised the content: offer the filters of the file's extension
            const CString ext = ExtensionOf(first);
            for (const vtio::CFilterInfo& f : filters)
                if (!ext.IsEmpty() && f.HasExtension(ext)) matches.push_back(f);
        }
        if (matches.empty())
            return plvc::ErrorBox(0, "No filters were found that could read '%s'.  It appears the format is not supported.",
                                  FileNameOf(first));
        CMatchFilterDlg dialog(first, filters, matches);
        if (dialog.DoModal() != IDOK) {
            Log(u"Match Filter dialog canceled");
            return false;
        }
        chosen = dialog.GetChosenFilter();
        // The index is checked against the list before it is used as a subscript below.
        if (chosen < 0 || chosen >= static_cast<int>(filters.size())) return false;
    }
    bool imported = true;
    for (const CString& path : m_Paths) {
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Importing '%s'", path);
        // One failed file does not stop the others, but it makes the whole result false.
        if (!ImportPicture(filters[static_cast<std::size_t>(chosen)], path)) imported = false;
    }
    return imported;
}

void CImport::ReceiveObject(vtio::TrBase& object)
{
    // Objects of other kinds are ignored. A later picture replaces an earlier one, so m_Dib ends
    // up with the last one received.
    if (object.IsKindOf<vtio::TrPicture>()) m_Dib = std::move(static_cast<vtio::TrPicture&>(object).GetPicture());
    // This callback has no return value, so cancelling leaves it as an exception that unwinds
    // through the running import.
    if (CheckForCancel()) throw shr::AbortException(CString(u"Plotix"), CString(u"Import"), __LINE__);
}

}  // namespace PlvComLib4
