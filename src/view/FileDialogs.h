// The program's file dialogs: a default extension that may change while
// the dialog is open, the general open and save dialog, a save dialog that
// keeps the default extension and the chosen file type in step, and the
// export dialog with its two stored check boxes.
#pragma once

#include <mfcwnd/FileDialog.h>

class FileDialogWithWorkaround : public CFileDialog {
    DECLARE_DYNAMIC(FileDialogWithWorkaround)
public:
    FileDialogWithWorkaround(BOOL open, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd* parent,
                             DWORD size = 0, BOOL vistaStyle = TRUE);
    // The extension (without its dot) for names typed without one.
    void SetDefExt(LPCTSTR ext);
};

class CPlxFileDialog : public FileDialogWithWorkaround {
    DECLARE_DYNAMIC(CPlxFileDialog)
public:
    CPlxFileDialog(BOOL open, LPCTSTR defExt, LPCTSTR fileName, DWORD flags, LPCTSTR filter, CWnd* parent = nullptr);
};

class CFileSaveDlg : public FileDialogWithWorkaround {
    DECLARE_DYNAMIC(CFileSaveDlg)
public:
    CFileSaveDlg(CWnd* parent, LPCTSTR fileName, LPCTSTR filter, BOOL vistaStyle = TRUE);

    INT_PTR DoModal() override;
    // The first pattern of filter i (1-based) from its second character to
    // the first ";": "*.pjt;*.bak" gives ".pjt", "*.*" gives ".*".
    CString GetFilterExt(int index) const;
    // The first filter with a pattern that matches the extension (with its
    // dot) over the pattern's length, ignoring case; 0 for none.
    int FindFilterIndex(const CString& ext) const;

    // The reactions of the running dialog (public so tests drive them).
    void OnTypeChange() override;
    BOOL OnFileNameOK() override;

protected:
    char16_t m_DefExtBuffer[256] = {};
};

// The export dialog's check boxes.
enum : int { IDC_EXPORT_SELECTED_ONLY = 1484, IDC_EXPORT_SHOW_OPTIONS = 1485 };

// The save dialog of the export with the check boxes "Selected objects
// only" and "Show options dialog", whose values are remembered per user
// ("Defaults", "Export selected only" and "Export show options") when the
// dialog accepts a name; Cancel leaves them as they were.
class CExportSaveDlg : public CFileSaveDlg {
    DECLARE_DYNAMIC(CExportSaveDlg)
public:
    CExportSaveDlg(CWnd* parent, LPCTSTR fileName, LPCTSTR filter);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnFileNameOK() override;

    // Whether each check box shows (set before DoModal).
    bool m_bShowSelectedOnly = true;
    bool m_bShowOptions = true;
    bool m_bSelectedOnly = false;
    bool m_bShowOptionsDlg = true;
};
