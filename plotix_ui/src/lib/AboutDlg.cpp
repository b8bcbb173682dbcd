/*
 * Builds the About box from an in-memory template and completes it at run time with the version
 * text and the program's icon. The control ids tie the parts together: DoDataExchange binds the
 * title and the link, OnInitDialog then writes the title, and OnCtlColor picks the title out by
 * its id to colour it. The brush and icon made in OnInitDialog are released in OnDestroy.
 * GetMainMenu stands apart from the dialog and looks up the main frame's menu.
 */
#include <plotix_ui/AboutDlg.h>

#include "UiResources.h"

#include <bcg/BCGPFrame.h>
#include <plotix_util/VersionInfo.h>

namespace plotix_ui {

namespace {

// The icon text #136 is the value of IDI_PLOTIX. That picture and the plain title stand only until
// OnInitDialog replaces them.
const DlgTemplate kAboutTemplate = {
    CAboutDlg::IDD,
    u"About",
    252,
    114,
    u"MS Shell Dlg",
    8,
    {
        {IDC_ICON, DlgItemKind::Icon, u"#136", 8, 10, 24, 22},
        {0xFFFF, DlgItemKind::Frame, nullptr, 37, 8, 208, 34, SS_SUNKEN},
        {IDC_TITLE, DlgItemKind::Text, u"Plotix", 40, 12, 202, 10, SS_CENTER},
        {0xFFFF, DlgItemKind::Text, u"Digitizing and georeferencing system", 40, 27, 202, 10, SS_CENTER},
        {0xFFFF, DlgItemKind::Text, u"Copyright (C) The Plotix developers. All rights reserved.", 37, 48, 208, 9},
        {0xFFFF, DlgItemKind::Text, u"News, help and support:", 37, 59, 208, 9},
        {IDC_LINK, DlgItemKind::OwnerDrawButton, u"https://plotix.example.org/", 37, 69, 208, 10},
        {0xFFFF, DlgItemKind::Frame, nullptr, 0, 86, 252, 1, SS_BLACKRECT},
        {IDC_SYSINFO, DlgItemKind::PushButton, u"&System Info", 129, 93, 56, 14},
        {IDOK, DlgItemKind::DefPushButton, u"&OK", 189, 93, 56, 14},
    },
    kModuleName,
};

// One link button and one icon serve every About box of the process.
CBCGPURLLinkButton& LinkButton()
{
    // Made on the first call and kept until the process ends, so it outlives each dialog that
    // binds it.
    static CBCGPURLLinkButton button;
    return button;
}

HICON g_icon = nullptr;

}  // namespace

BEGIN_MESSAGE_MAP(CAboutDlg, shrgui::CDialogEx)
ON_BN_CLICKED(IDC_SYSINFO, OnSysinfo)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : shrgui::CDialogEx(kAboutTemplate, nullptr) {}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_TITLE, m_title);
    DDX_Control(dx, IDC_LINK, LinkButton());
}

BOOL CAboutDlg::OnInitDialog()
{
    // In MFC the base call runs DoDataExchange, which attaches m_title; setting the title text has
    // to come after it.
    shrgui::CDialogEx::OnInitDialog();
    m_menuBrush.CreateSolidBrush(GetSysColor(COLOR_MENU));

    // Taken from the program's module, not from ModuleHandle(). If the load fails, the template's
    // icon stays.
    g_icon = static_cast<HICON>(
        LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDR_MAINFRAME), IMAGE_ICON, 48, 48, LR_DEFAULTCOLOR));
    if (g_icon) SendDlgItemMessage(IDC_ICON, STM_SETICON, reinterpret_cast<WPARAM>(g_icon), 0);

    const plotix_util::CVersionInfo version;
    CString title = u"Plotix";
    title += u" ";
    title += version.GetVersionText();
    title += u" (";
    title += u"64-bit";
    title += u") - ";
    title += version.GetBuildText();
    m_title.SetWindowText(title);
    return TRUE;
}

HBRUSH CAboutDlg::OnCtlColor(CDC* dc, CWnd* control, UINT ctlColor)
{
    if (dc && control && control->GetDlgCtrlID() == IDC_TITLE &&
        (ctlColor == CTLCOLOR_MSGBOX || ctlColor == CTLCOLOR_EDIT || ctlColor == CTLCOLOR_STATIC)) {
        dc->SetTextColor(RGB(0, 0, 0));
        // The text background has the same colour as the returned brush, so the letters do not
        // stand in a box of another shade.
        dc->SetBkColor(GetSysColor(COLOR_MENU));
        return static_cast<HBRUSH>(m_menuBrush.GetSafeHandle());
    }
    return shrgui::CDialogEx::OnCtlColor(dc, control, ctlColor);
}

void CAboutDlg::OnDestroy()
{
    shrgui::CDialogEx::OnDestroy();
    m_menuBrush.DeleteObject();
    if (g_icon) {
        DestroyIcon(g_icon);
        // Cleared so that a later OnDestroy cannot destroy the same handle twice.
        g_icon = nullptr;
    }
}

void CAboutDlg::OnSysinfo()
{
    shrgui::CSystemInfoDlg dialog(nullptr);
    dialog.DoModal();
}

HMENU GetMainMenu()
{
    // Gives null when the main window is of another class or has no menu bar.
    auto* frame = DYNAMIC_DOWNCAST(CBCGPMDIFrameWnd, AfxGetMainWnd());
    if (!frame) return nullptr;
    CBCGPMenuBar* bar = frame->GetMenuBar();
    return bar ? bar->GetHMenu() : nullptr;
}

}  // namespace plotix_ui
