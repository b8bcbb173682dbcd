// The common file dialog over QFileDialog: open or save, a default
// extension that may change while the dialog is open, filters in the
// class library's form ("desc|patterns|...||"), the chosen filter index
// (1-based), several files at once (OFN_ALLOWMULTISELECT) and the hooks
// for a changed file type and the check of the chosen name. The dialog is
// never the desktop's own, so that a subclass may add controls to it in
// OnInitDialog (GetDialogWidget). With OFN_ENABLETEMPLATE the dialog
// template registered under m_ofn.lpTemplateName (AfxRegisterDialogTemplate)
// is laid in below the file list: its controls are the dialog's items
// (GetDlgItem), and DoDataExchange exchanges them, loading before
// OnInitDialog and saving when UpdateData(TRUE) asks for it.
#pragma once

#include <mfcwnd/Dialog.h>

class QFileDialog;

#include <memory>
#include <vector>

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

struct OPENFILENAME {
    DWORD Flags = 0;
    DWORD nFilterIndex = 1;
    const char16_t* lpstrDefExt = nullptr;
    const char16_t* lpstrTitle = nullptr;
    UINT lpTemplateName = 0;
};

class CFileDialog : public CWnd {
    DECLARE_DYNAMIC(CFileDialog)
public:
    CFileDialog(BOOL openFileDialog, LPCTSTR defExt = nullptr, LPCTSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr, CWnd* parent = nullptr,
                DWORD size = 0, BOOL vistaStyle = TRUE);
    ~CFileDialog() override;

    virtual INT_PTR DoModal();
    CString GetPathName() const { return m_strPath; }
    CString GetFileName() const;
    CString GetFileExt() const;
    BOOL IsOpenDialog() const { return m_bOpen; }
    BOOL IsVistaStyle() const { return m_bVista; }
    // The filter list: description and pattern strings in turn.
    const std::vector<CString>& GetFilterStrings() const { return m_filters; }
    // The text of the file-name box (while the dialog runs: the typed name).
    CString GetFileNameText() const;
    void SetFileNameText(const CString& text);
    // Every chosen path, in the order chosen (one without OFN_ALLOWMULTISELECT).
    const std::vector<CString>& GetPathNames() const { return m_paths; }
    // A control of the template (null outside DoModal or without a template).
    CWnd* GetDlgItem(int id) const;
    // Exchanges the template's controls with DoDataExchange; false when the
    // exchange failed or there is no template window.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    OPENFILENAME m_ofn;
    // The extension the dialog appends to names typed without one.
    CString m_strDefExt;

    // Splits "desc|pat|desc|pat||" into its strings.
    static std::vector<CString> SplitFilter(LPCTSTR filter);

protected:
    // The user chose another file type (m_ofn.nFilterIndex holds it).
    virtual void OnTypeChange();
    // The chosen name may be refused (TRUE refuses it).
    virtual BOOL OnFileNameOK();
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void DoDataExchange(CDataExchange*) {}
    // Applies the typed name and the extension rules (a name without one
    // takes the chosen file type's, else the default): the accepted path.
    CString CompletePath(const CString& typed) const;
    // The running dialog (null outside DoModal).
    QFileDialog* GetDialogWidget() const { return m_pDialog; }
    // Ends the running dialog without a file: DoModal returns the result.
    void EndWithoutFile(INT_PTR result);

    BOOL m_bOpen;
    BOOL m_bVista;
    CString m_strPath;
    CString m_strTyped;
    CString m_strFilter;
    std::vector<CString> m_filters;
    std::vector<CString> m_paths;

private:
    class TemplateWnd;
    QFileDialog* m_pDialog = nullptr;
    std::unique_ptr<TemplateWnd> m_pTemplateWnd;
    INT_PTR m_endResult = 0;
    // Lays the template's window into the running dialog.
    void CreateTemplateWnd(QFileDialog& dialog);
};
