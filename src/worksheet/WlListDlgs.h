// The worksheet's small list dialogs for a file's type and a workbook's
// sheets:
// - CMatchFilterDlg, "File Types": the import filter of a file whose type
//   was not recognised (a class-library dialog);
// - WLExpFormatsDlg, "Export File Types": the worksheet format to write,
//   with the overwrite question for the name it completes;
// - WLMultiSheetSelectDlg, "Multisheet Selection": sheets to read;
// - WLMultiSheetExportSelectDlg, "Multisheet Export Selection": sheets to
//   write into one workbook, each with a name that may be changed.
// The last three are run by a dialog procedure (wlRunDialog), open at the
// layer's stored position without storing it, and answer 0 when the user
// confirmed a choice and 2 otherwise; no exception leaves them.
#pragma once

#include "worksheet/WlFormatList.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/Dialog.h>

#include <vector>

namespace vtio {
class IoFilterList;
}

namespace wkslib2 {

// What the list dialogs share: the run, the dialog procedure, the help
// messages, the caption, placement and Cancel.
class WLListDlg {
public:
    WLListDlg(CWnd* parent, const shr::GString& caption) : m_parent(parent), m_caption(caption) {}
    virtual ~WLListDlg() = default;
    WLListDlg(const WLListDlg&) = delete;
    WLListDlg& operator=(const WLListDlg&) = delete;

    // 0 confirmed, 2 otherwise (also when the dialog is not shown).
    virtual int DoModal();
    virtual INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    // False: the dialog is not shown.
    virtual bool CanShow() { return true; }
    virtual int GetResult() { return m_result; }
    virtual UINT GetDialogId() const = 0;

    static INT_PTR StaticDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // The dialog's own messages; FALSE leaves the message to the shared handling.
    virtual INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // OK pressed or a row double-clicked: the dialog ends when the choice is complete.
    void Confirm(HWND dialog);
    // The source name of the dialog's reports.
    virtual const char16_t* Source() const = 0;

    CWnd* m_parent;
    shr::GString m_caption;
    int m_result = 2;
};

class WLFormatsDlg : public WLListDlg {
public:
    // The formats of the kind (0 readable, 1 writable); the name part of
    // the path is shown above the list.
    WLFormatsDlg(CWnd* parent, const shr::GString& path, const shr::GString& caption, int kind);

    bool CanShow() override { return BuildList(); }
    // The names of the formats, one a row; false when the list has none to give.
    virtual bool BuildList();
    // Confirmed: the chosen format is the code at the chosen row (-1 when out of range).
    int GetResult() override;
    virtual bool GetFormatNames(shr::GString& text) const { return m_formats.GetDescriptionList(text); }
    int GetFormat() const { return m_format; }
    const std::vector<shr::GString>& Names() const { return m_names; }

protected:
    INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;

    FormatCodeList m_formats;
    shr::GString m_fileName;
    std::vector<shr::GString> m_names;
    int m_chosen = -1;
    int m_format = wks2::WKS_FORMAT_UNKNOWN;
};

class WLExpFormatsDlg : public WLFormatsDlg {
public:
    static constexpr UINT IDD = 19150;
    WLExpFormatsDlg(CWnd* parent, const shr::GString& path, const shr::GString& caption, int kind)
        : WLFormatsDlg(parent, path, caption, kind)
    {
    }
    UINT GetDialogId() const override { return IDD; }
    // Completes the name with the chosen format's extension ("out" and
    // "out." give "out.dat"); true when the caller may write that file,
    // which the user is asked about when it exists.
    bool ConfirmTargetFile(shr::GString& fileName);

protected:
    const char16_t* Source() const override { return u"wlexpfmt"; }
};

class WLMultiSheetSelectDlg : public WLListDlg {
public:
    static constexpr UINT IDD = 19177;
    // Mode: 0 nothing selected at first, 2 the first sheet, any other all.
    WLMultiSheetSelectDlg(CWnd* parent, const std::vector<shr::GString>& names, int mode, const shr::GString& caption);
    UINT GetDialogId() const override { return IDD; }
    // After OK: the selected names in list order.
    const std::vector<shr::GString>& Selected() const { return m_selected; }

protected:
    INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
    const char16_t* Source() const override { return u"wlmsheet"; }

private:
    std::vector<shr::GString> m_names;
    std::vector<shr::GString> m_selected;
    int m_mode;
};

// One worksheet to export: the sheet and the four values are carried along.
struct WLSheetEntry {
    HWKS sheet = nullptr;
    shr::GString path;
    shr::GString name;
    int values[4] = {};
};
// "Book.xls ! Sheet1": the path's file name, " ! " when there is one, the sheet name.
shr::GString SheetEntryText(const WLSheetEntry& entry);

class WLMultiSheetExportSelectDlg : public WLListDlg {
public:
    static constexpr UINT IDD = 19178;
    static constexpr int kMaxNameChars = 256;
    WLMultiSheetExportSelectDlg(CWnd* parent, const std::vector<WLSheetEntry>& entries, int mode,
                                const shr::GString& caption, const shr::GString& prompt);
    UINT GetDialogId() const override { return IDD; }
    // After OK: the selected entries in list order, with their names.
    const std::vector<WLSheetEntry>& Selected() const { return m_selected; }
    // The name box and its label are on while fewer than two rows are selected.
    void UpdateNameControls(HWND dialog);

protected:
    INT_PTR OnMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) override;
    const char16_t* Source() const override { return u"wlmsheetx"; }

private:
    shr::GString m_prompt;
    std::vector<WLSheetEntry> m_entries;
    std::vector<WLSheetEntry> m_selected;
    int m_mode;
    int m_current = 0;
    bool m_replacingRow = false;  // a renamed entry's row is being replaced
};

// The layer's entry points to the two sheet dialogs: true on OK, with the
// out list replaced by the selection.
bool SelectSheets(CWnd* parent, const std::vector<shr::GString>& names, std::vector<shr::GString>& selected,
                  const shr::GString& caption, int mode);
bool SelectExportSheets(CWnd* parent, const std::vector<WLSheetEntry>& entries, std::vector<WLSheetEntry>& selected,
                        int mode);

// "File Types" on opening: the filter of a file whose type was not recognised.
class CMatchFilterDlg : public CDialog {
    DECLARE_DYNAMIC(CMatchFilterDlg)
    DECLARE_MESSAGE_MAP()
public:
    enum : UINT { IDD = 19150 };
    explicit CMatchFilterDlg(CWnd* parent = nullptr);

    CListBox m_list;
    // After IDOK: a position in the filter list, -1 when none was selected.
    int m_nFilter = -1;
    shr::GString m_strPath;
    const vtio::IoFilterList* m_pFilterList = nullptr;

    BOOL OnInitDialog() override;
    // One row per filter: its description, with " (ext, ext)" when it has extensions.
    void FillFilterList();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnDoubleClick();
};

// The template of the two "File Types" dialogs.
const DlgTemplate& FileTypesTemplate();

}  // namespace wkslib2
