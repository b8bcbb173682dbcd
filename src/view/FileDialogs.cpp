/*
 * Builds on the class library's file dialog so that the chosen file type and the default extension
 * agree. The save dialog picks its first type from the proposed name, takes the default extension
 * from that type just before it runs, follows a change of type and lets a typed extension choose
 * the type on accept. All of this reads m_filters, with labels at even places and pattern lists at
 * odd ones, while type numbers count from 1.
 */
#include "FileDialogs.h"

#include "DlgUtil.h"

#include "doc/DocSettings.h"

#include <mfcwnd/DialogProc.h>

#include <QString>

IMPLEMENT_DYNAMIC(FileDialogWithWorkaround, CFileDialog)
IMPLEMENT_DYNAMIC(CPlxFileDialog, FileDialogWithWorkaround)
IMPLEMENT_DYNAMIC(CFileSaveDlg, FileDialogWithWorkaround)
IMPLEMENT_DYNAMIC(CExportSaveDlg, CFileSaveDlg)

namespace {

int SettingInt(const char16_t* entry, int def)
{
    return GetDocSettings().GetSettingInt(u"Defaults", entry, def);
}

void SetSettingInt(const char16_t* entry, int value)
{
    GetDocSettings().SetSettingInt(u"Defaults", entry, value);
}

// The extension of a name with its dot, empty when it has none.
CString ExtensionOf(const CString& name)
{
    // plot.v2.pjt gives .pjt. In maps.old/plot the last dot, at 4, lies before the slash, at 8,
    // and belongs to the folder, so the result is empty.
    const int dot = name.ReverseFind(u'.');
    const int slash = std::max(name.ReverseFind(u'/'), name.ReverseFind(u'\\'));
    if (dot < 0 || dot < slash) return CString();
    return name.Mid(dot);
}

constexpr UINT kExportChecksTemplate = 418;

// The export dialog's two check boxes, laid in below the file list.
const DlgTemplate& ExportChecksTemplate()
{
    static const DlgTemplate t{kExportChecksTemplate,
                               u"",
                               316,
                               36,
                               u"Sans",
                               9,
                               {{IDC_EXPORT_SELECTED_ONLY, DlgItemKind::CheckBox, u"Selected objects only", 3, 7, 84, 10},
                                {IDC_EXPORT_SHOW_OPTIONS, DlgItemKind::CheckBox, u"Show options dialog", 3, 22, 79, 10}}};
    return t;
}

}  // namespace

FileDialogWithWorkaround::FileDialogWithWorkaround(BOOL open, LPCTSTR defExt, LPCTSTR fileName, DWORD flags,
                                                   LPCTSTR filter, CWnd* parent, DWORD size, BOOL vistaStyle)
    : CFileDialog(open, defExt, fileName, flags, filter, parent, size, vistaStyle)
{
}

void FileDialogWithWorkaround::SetDefExt(LPCTSTR ext)
{
    // The dialog's structure points into m_strDefExt, so a change to that string must set the
    // pointer again. Null and empty both end as a null pointer, which CFileSaveDlg::DoModal takes
    // as no extension chosen yet.
    m_strDefExt = ext ? ext : u"";
    m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : m_strDefExt.GetString();
}

CPlxFileDialog::CPlxFileDialog(BOOL open, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter,
                               CWnd* parent)
    : FileDialogWithWorkaround(open, defExt, fileName, flags, filter, parent, 0, TRUE)
{
}

CFileSaveDlg::CFileSaveDlg(CWnd* parent, LPCTSTR fileName, LPCTSTR filter, BOOL vistaStyle)
    : FileDialogWithWorkaround(FALSE, nullptr, fileName,
                               OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_ENABLESIZING, filter,
                               parent, 0, vistaStyle)
{
    m_ofn.nFilterIndex = 1;
    if (fileName) {
        const CString ext = ExtensionOf(CString(fileName));
        if (!ext.IsEmpty()) {
            const int index = FindFilterIndex(ext);
            m_ofn.nFilterIndex = static_cast<DWORD>(index > 0 ? index : 1);
        }
    }
}

CString CFileSaveDlg::GetFilterExt(int index) const
{
    // Filter 1 has its patterns at place 1, filter 2 at place 3. An index of 0 wraps to a huge
    // number here, so the index is tested before m_filters is read.
    const std::size_t at = static_cast<std::size_t>(2 * index - 1);
    if (index < 1 || at >= m_filters.size()) return CString();
    const CString& patterns = m_filters[at];
    const int semi = patterns.Find(u';');
    const CString first = semi < 0 ? patterns : patterns.Left(semi);
    return first.GetLength() > 1 ? first.Mid(1) : CString();
}

int CFileSaveDlg::FindFilterIndex(const CString& ext) const
{
    // The odd place i belongs to filter i / 2 + 1, so place 3 gives 2. A list is read only while
    // its patterns start with *.
    for (std::size_t i = 1; i < m_filters.size(); i += 2) {
        const CString& patterns = m_filters[i];
        int start = 0;
        while (start < patterns.GetLength() && patterns[start] == u'*') {
            const int semi = patterns.Find(u';', start);
            const CString pattern = semi < 0 ? patterns.Mid(start) : patterns.Mid(start, semi - start);
            const CString body = pattern.Mid(1);
            // Only the pattern's length counts: *.tif matches .tiff, but *.tiff does not match
            // .tif. A bare * has an empty body and is passed over.
            if (body.GetLength() > 0 && ext.Left(body.GetLength()).CompareNoCase(body) == 0)
                return static_cast<int>(i / 2 + 1);
            if (semi < 0) break;
            start = semi + 1;
        }
    }
    return 0;
}

INT_PTR CFileSaveDlg::DoModal()
{
    // A default extension set before the dialog runs is kept; otherwise .pjt from the current
    // filter becomes pjt, without its dot.
    if (!m_ofn.lpstrDefExt) {
        const CString ext = GetFilterExt(static_cast<int>(m_ofn.nFilterIndex));
        const CString bare = ext.GetLength() > 1 ? ext.Mid(1) : CString();
        const int n = std::min(bare.GetLength(), 255);
        for (int i = 0; i < n; ++i) m_DefExtBuffer[i] = bare[i];
        m_DefExtBuffer[n] = 0;
        SetDefExt(m_DefExtBuffer);
    }
    return CFileDialog::DoModal();
}

void CFileSaveDlg::OnTypeChange()
{
    // A name in quotes is left as typed, and a wildcard or missing extension gives nothing to
    // append, so the previous default stays.
    if (GetFileNameText().Find(u'"') >= 0) return;
    const CString ext = GetFilterExt(static_cast<int>(m_ofn.nFilterIndex));
    if (ext.GetLength() < 2 || ext[1] == u'*') return;
    const CString bare = ext.Mid(1);
    const int n = std::min(bare.GetLength(), 255);
    for (int i = 0; i < n; ++i) m_DefExtBuffer[i] = bare[i];
    m_DefExtBuffer[n] = 0;
    SetDefExt(m_DefExtBuffer);
}

BOOL CFileSaveDlg::OnFileNameOK()
{
    const CString name = GetFileNameText();
    const CString ext = ExtensionOf(name);
    // FALSE accepts the name on every path; the method at most changes the filter number.
    if (name.Find(u'"') >= 0 || ext.IsEmpty()) return FALSE;
    if (ext.CompareNoCase(GetFilterExt(static_cast<int>(m_ofn.nFilterIndex))) == 0) return FALSE;
    const int index = FindFilterIndex(ext);
    if (index > 0) m_ofn.nFilterIndex = static_cast<DWORD>(index);
    return FALSE;
}

CExportSaveDlg::CExportSaveDlg(CWnd* parent, LPCTSTR fileName, LPCTSTR filter)
    : CFileSaveDlg(parent, fileName, filter, FALSE)
{
    AfxRegisterDialogTemplate(&ExportChecksTemplate());
    m_ofn.Flags |= OFN_ENABLETEMPLATE;
    m_ofn.lpTemplateName = kExportChecksTemplate;
    m_bSelectedOnly = SettingInt(u"Export selected only", 0) != 0;
    m_bShowOptionsDlg = SettingInt(u"Export show options", 1) != 0;
}

BOOL CExportSaveDlg::OnInitDialog()
{
    CFileSaveDlg::OnInitDialog();
    // A hidden box still exists and takes part in DoDataExchange, so its stored value passes
    // through unchanged.
    if (CWnd* box = GetDlgItem(IDC_EXPORT_SELECTED_ONLY); box && !m_bShowSelectedOnly) box->ShowWindow(SW_HIDE);
    if (CWnd* box = GetDlgItem(IDC_EXPORT_SHOW_OPTIONS); box && !m_bShowOptions) box->ShowWindow(SW_HIDE);
    return TRUE;
}

void CExportSaveDlg::DoDataExchange(CDataExchange* dx)
{
    CFileSaveDlg::DoDataExchange(dx);
    DDX_CheckBool(dx, IDC_EXPORT_SELECTED_ONLY, m_bSelectedOnly);
    DDX_CheckBool(dx, IDC_EXPORT_SHOW_OPTIONS, m_bShowOptionsDlg);
    if (!dx->m_bSaveAndValidate) return;
    // Reached only when the boxes are read into the members, so filling the dialog writes no
    // settings. The entry names must match those the constructor reads.
    SetSettingInt(u"Export selected only", m_bSelectedOnly ? 1 : 0);
    SetSettingInt(u"Export show options", m_bShowOptionsDlg ? 1 : 0);
}

BOOL CExportSaveDlg::OnFileNameOK()
{
    // Reads the boxes while their windows still exist; this call is also what stores them.
    UpdateData(TRUE);
    return CFileSaveDlg::OnFileNameOK();
}
