// The About dialog and the main window's menu.
#pragma once

#include <shrgui/DialogEx.h>

namespace plotix_ui {

class CAboutDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    enum { IDD = 100 };
    CAboutDlg();
    ~CAboutDlg() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor) override;
    void OnDestroy() override;
    void OnSysinfo();

    CStatic m_title;
    CBrush m_menuBrush;
};

// The menu of the main window's menu bar when the main window is a toolkit
// multi-document frame with a menu bar; otherwise null.
HMENU GetMainMenu();

}  // namespace plotix_ui
