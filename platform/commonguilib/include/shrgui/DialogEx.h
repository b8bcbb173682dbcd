// The common dialog base of the program's dialogs, and the system
// information dialog.
#pragma once

#include <bcg/BCGPDialog.h>

namespace shrgui {

class CDialogEx : public CBCGPDialog {
    DECLARE_DYNAMIC(CDialogEx)
public:
    using CBCGPDialog::CBCGPDialog;
};

// Shows what this machine is: operating system and its version, kernel,
// processor, memory, screen, and the versions of the libraries the program
// runs on.
class CSystemInfoDlg : public CDialogEx {
    DECLARE_DYNAMIC(CSystemInfoDlg)
public:
    enum { IDD = 30100, IDC_INFO = 1000 };
    explicit CSystemInfoDlg(CWnd* parent = nullptr);
    // The text the dialog shows, one "name: value" line each.
    static CString GetSystemInfoText();

protected:
    BOOL OnInitDialog() override;
};

}  // namespace shrgui
