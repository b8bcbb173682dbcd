/*
 * Builds and runs the main window. OnCreate sets up the status bar, menu bar, toolbars and docking
 * panes in that order and gives up at the first that fails. Placement and look are kept in the
 * settings and written in OnClose, the placement also when the session ends. A layout reset spans
 * two runs: OnResetWindows leaves a flag, and the next OnCreate deletes the layout and clears it.
 * While a menu is open, m_SavedPaneWidth and m_MenuTracking let the first status pane widen for
 * prompts and then return to its old width.
 */
#include "MainFrm.h"

#include "doc/AppRegistry.h"
#include "doc/DigitizeTools.h"
#include "doc/Tablet.h"
#include "doc/Tool.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/Product.h"
#include <plotix_err/MessageIds.h>
#include <plotix_util/Environment.h>
#include "PlotixView.h"
#include "ViewResources.h"

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Messages.h>
#include <plotix_ui/SplashWnd.h>
#include <winapi/RegistryBatch.h>
#include <plvc/Folders.h>

#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QProcess>
#include <QScreen>
#include <QSysInfo>
#include <mfcwnd/WinApp.h>
#include <QWidget>
#include <mfcwnd/AfxRes.h>
#include <mfcwnd/DialogProc.h>

#include <algorithm>
#include <cstdint>

IMPLEMENT_DYNAMIC(CDockPane, CBCGPDockingControlBar)
IMPLEMENT_DYNCREATE(CMainFrame, CBCGPMDIFrameWnd)

namespace {

constexpr UINT kStringWindowSettings = 130;
constexpr const char16_t* kSupportAddress = u"support@vantrel.example";
constexpr const char16_t* kFaqUrl = u"https://www.vantrel.example/plotix/faq";
constexpr const char16_t* kHomeUrl = u"https://www.vantrel.example/";
constexpr const char16_t* kProductUrl = u"https://www.vantrel.example/plotix/";
constexpr const char16_t* kKnowledgeBaseUrl = u"https://www.vantrel.example/support/kb";

int ProfileInt(const char16_t* section, const char16_t* entry, int def)
{
    return GetDocSettings().GetSettingInt(section, entry, def);
}

bool WriteProfileInt(const char16_t* section, const char16_t* entry, int value)
{
    return GetDocSettings().SetSettingInt(section, entry, value);
}

CString WindowSettingsSection()
{
    CString section;
    // Saving and restoring both come through here, so they meet in the same section even when the
    // string resource is missing.
    if (!section.LoadString(kStringWindowSettings)) section = u"Window Settings";
    return section;
}

bool Warn(const CString& text)
{
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, text, nullptr,
                                                   u"view/MainFrm", __LINE__);
    return false;
}

// In the desktop's browser or mail program; where the desktop has none for
// the address (the opener ends without opening it), the user is told so
// with the address, to open it by hand.
void OpenUrl(const CString& url)
{
    // The address is captured by value, because the callback may run after OpenUrl has returned.
    AfxOpenUrl(url, [url] {
        Warn(CString(
            mfc::Format(u"No program is set up on this computer to open this address:\n\n%s", url).c_str()));
    });
}

}  // namespace

// The product page and knowledge base ids use ranges of one, because a range handler receives the
// id that OnWebCommand switches on.
BEGIN_MESSAGE_MAP(CMainFrame, CBCGPMDIFrameWnd)
ON_COMMAND(ID_WINTAB_INFO, OnWintabInfo)
ON_UPDATE_COMMAND_UI(ID_WINTAB_INFO, OnUpdateWintabInfo)
ON_COMMAND_RANGE(ID_WEB_HOME_PAGE, ID_WEB_FAQ, OnWebCommand)
ON_COMMAND_RANGE(ID_WEB_PRODUCT_PAGE, ID_WEB_PRODUCT_PAGE, OnWebCommand)
ON_COMMAND_RANGE(ID_WEB_KNOWLEDGE_BASE, ID_WEB_KNOWLEDGE_BASE, OnWebCommand)
ON_COMMAND(ID_HELP_TUTORIAL, OnTutorial)
ON_COMMAND_RANGE(ID_FEEDBACK_PROBLEM, ID_FEEDBACK_INFORMATION, OnFeedback)
ON_UPDATE_COMMAND_UI_RANGE(ID_FEEDBACK_PROBLEM, ID_FEEDBACK_INFORMATION, OnUpdateAlwaysEnabled)
ON_COMMAND(ID_TOOLBAR_CUSTOMIZE, OnCustomize)
ON_COMMAND(ID_VIEW_TOOLBARS, OnCustomize)
ON_COMMAND(ID_HELP_INDEX, OnHelpFinder)
ON_COMMAND(ID_HELP, OnHelp)
ON_COMMAND(ID_CONTEXT_HELP, OnContextHelp)
ON_COMMAND(ID_DEFAULT_HELP, OnHelpFinder)
ON_UPDATE_COMMAND_UI(BAR_DRAWING, OnUpdateToolBarCheck)
ON_UPDATE_COMMAND_UI(BAR_STANDARD, OnUpdateToolBarCheck)
ON_UPDATE_COMMAND_UI(BAR_IMAGE, OnUpdateToolBarCheck)
ON_COMMAND(ID_FOCUS_DATA_PANE, OnFocusDataPane)
ON_COMMAND(ID_FOCUS_PROPERTY_PANE, OnFocusPropertyPane)
ON_COMMAND(ID_FOCUS_LAYER_PANE, OnFocusLayerPane)
ON_COMMAND(ID_FOCUS_COORD_PANE, OnFocusCoordPane)
ON_UPDATE_COMMAND_UI_RANGE(ID_FOCUS_DATA_PANE, ID_FOCUS_COORD_PANE, OnUpdateAlwaysEnabled)
ON_COMMAND(ID_LOOK_BLUE, OnLookBlue)
ON_UPDATE_COMMAND_UI(ID_LOOK_BLUE, OnUpdateLookBlue)
ON_COMMAND(ID_LOOK_SILVER, OnLookSilver)
ON_UPDATE_COMMAND_UI(ID_LOOK_SILVER, OnUpdateLookSilver)
ON_COMMAND(ID_LOOK_BLACK, OnLookBlack)
ON_UPDATE_COMMAND_UI(ID_LOOK_BLACK, OnUpdateLookBlack)
ON_COMMAND(ID_FOCUS_DATA_PANE, OnFocusDataPane)
ON_COMMAND(ID_RESET_WINDOWS, OnResetWindows)
END_MESSAGE_MAP()

// The frame's menus, toolbars and strings are in place before it loads them.
CMainFrame::CMainFrame() { RegisterViewResources(); }

CMainFrame::~CMainFrame()
{
    // Another bar may have been installed meanwhile; only this frame's own is cleared, before the
    // member goes away.
    if (GetPlotixStatusBar() == &m_wndStatusBar) SetPlotixStatusBar(nullptr);
}

// --- creation

int CMainFrame::OnCreate(LPCREATESTRUCT cs)
{
    if (CBCGPMDIFrameWnd::OnCreate(cs) == -1) return -1;
    // Carries out a reset asked for in an earlier run, before any bar exists that could use the
    // stored layout.
    if (ProfileInt(u"Settings", u"Reset Windows", 0) != 0) ResetWindowLayout();
    if (!plotix_util::IsProgrammerEnvironment()) plotix_ui::CSplashWnd::ShowSplashScreen(this);
    SetVisualLook(ProfileInt(u"Settings", u"Visual Look", 1));

    // The bar is published only once it is created, since other code, such as
    // CMSDIWinApp::OpenDocumentFile, writes to it through GetPlotixStatusBar. A result of -1 makes
    // the window's creation fail.
    if (!m_wndStatusBar.CreateBar(this)) return -1;
    SetPlotixStatusBar(&m_wndStatusBar);
    for (int pane = 0; pane < 3; ++pane) m_wndStatusBar.SetPaneTextIfCreated(pane, u"");

    // The frame must allow docking before the toolbars and panes are docked below.
    EnableDocking(CBRS_ALIGN_ANY);
    EnableAutoHideBars(CBRS_ALIGN_ANY);

    m_pMenuBar = std::make_unique<CBCGPMenuBar>();
    if (!m_pMenuBar->Create(this, 59398)) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_CREATE_PLOTIX_FAILED, CString(u"Error creating menu bar")),
                                                        nullptr, u"view/MainFrm", __LINE__);
        return -1;
    }
    m_pMenuBar->CreateFromMenu(m_hMenuDefault);
    if (!CreateToolBars()) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_CREATE_PLOTIX_FAILED, CString(u"Error creating toolbars")),
                                                        nullptr, u"view/MainFrm", __LINE__);
        return -1;
    }
    if (!CreateDockingPanes()) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(
            plotix_err::FmtMsg(plotix_err::MSG_CREATE_PLOTIX_FAILED, CString(u"Error creating control bars")), nullptr, u"view/MainFrm", __LINE__);
        return -1;
    }
    // User-made toolbars take their ids from 59432 to 59441, so ten at most, and nothing else in
    // the frame may use these ids.
    EnableUserDefinedToolbars(59432, 59441);
    EnableToolbarMenu(ID_TOOLBAR_CUSTOMIZE, CString(u"&Customize..."), ID_VIEW_TOOLBARS);
    return 0;
}

bool CMainFrame::CreateToolBars()
{
    CString userImages;
    // A missing image file is reported but does not stop the start; only a toolbar that fails to
    // be created or loaded returns false.
    if (!plvc::LocateFile(u"UserImages.bmp", userImages, false)) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_PROGRAM_FILE_MISSING, CString(u"UserImages.bmp")), nullptr,
                                                        u"view/MainFrm", __LINE__);
    } else {
        QImage image(QString::fromUtf16(userImages.GetString()));
        if (!image.isNull()) {
            // The toolbars get the address of m_UserImages, so the images live in a member and not
            // in a local.
            m_UserImages.assign(1, image);
            CBCGPToolBar::SetUserImages(&m_UserImages);
        }
    }
    // The titles share their index with m_ToolBars and kToolBarIds, so an added bar needs an entry
    // at the same place in each.
    static const char16_t* const titles[6] = {u"Standard", u"Drawing", u"Image", u"Arrange", u"Boundary Tools", u"View"};
    for (std::size_t i = 0; i < m_ToolBars.size(); ++i) {
        if (!m_ToolBars[i].CreateEx(this, TBSTYLE_FLAT, 0x5000283C, RECT{1, 1, 1, 1}, kToolBarIds[i])) {
            plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_CREATE_PLOTIX_FAILED, CString(u"Error creating toolbar")),
                                                            nullptr, u"view/MainFrm", __LINE__);
            return false;
        }
        if (!m_ToolBars[i].LoadToolBar(kToolBarIds[i])) {
            plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_CREATE_PLOTIX_FAILED, CString(u"Error loading  toolbar")),
                                                            nullptr, u"view/MainFrm", __LINE__);
            return false;
        }
    }
    for (std::size_t i = 0; i < m_ToolBars.size(); ++i) {
        m_ToolBars[i].SetWindowText(titles[i]);
        m_ToolBars[i].EnableCustomizeButton(TRUE, ID_TOOLBAR_CUSTOMIZE, CString(u"Customize..."));
        m_ToolBars[i].EnableDocking(CBRS_ALIGN_ANY);
    }
    // Standard, View, Drawing in the first row; Boundary Tools, Arrange, Image in the second
    CPlxToolBar& standard = m_ToolBars[0];
    CPlxToolBar& drawing = m_ToolBars[1];
    CPlxToolBar& image = m_ToolBars[2];
    CPlxToolBar& arrange = m_ToolBars[3];
    CPlxToolBar& boundary = m_ToolBars[4];
    CPlxToolBar& view = m_ToolBars[5];
    // Each row is built from its right end: Drawing is docked first, View goes to its left and
    // Standard to the left of View. The break has to come between the rows, or the second three
    // would join the first.
    DockControlBar(&drawing);
    DockControlBarLeftOf(&view, &drawing);
    DockControlBarLeftOf(&standard, &view);
    if (QMainWindow* window = GetMainWindow()) window->addToolBarBreak(Qt::TopToolBarArea);
    DockControlBar(&image);
    DockControlBarLeftOf(&arrange, &image);
    DockControlBarLeftOf(&boundary, &arrange);
    return true;
}

bool CMainFrame::CreateDockingPanes()
{
    struct PaneDef {
        CBCGPDockingControlBar* pane;
        const char16_t* title;
        UINT id;
        int cx, cy;
        DWORD style;
        UINT icon;
    };
    const PaneDef panes[4] = {
        {&m_wndPropertyManager, u"Property Manager", 603, 300, 500, 0x50001408, 395},
        {&m_wndDataManager, u"Data Manager", 602, 300, 175, 0x50001408, 394},
        {&m_wndCoordManager, u"Coordinate Manager", 601, 300, 175, 0x50001408, 396},
        {&m_wndLayerManager, u"Layer Manager", 600, 300, 175, 0x50008208, 397},
    };
    for (const PaneDef& def : panes) {
        if (def.id == 600)
            if (CBCGPWorkspace* ws = CBCGPWorkspace::GetWorkspace())
                if (ws->InitContextMenuManager()) ws->GetContextMenuManager()->AddMenu(u"Layer Menu", 304);
        if (!def.pane->Create(def.title, this, RECT{0, 0, def.cx, def.cy}, TRUE, def.id, def.style, 32, 15))
            return false;
        // A missing icon is no error; the pane just goes without one.
        if (HICON icon = static_cast<HICON>(
                LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCE(def.icon), IMAGE_ICON, 16, 16, 0)))
            def.pane->SetIcon(icon, FALSE);
    }
    // the pane shows and edits the selection from now on
    SetPropertyInspector(&m_wndPropertyManager);
    objsvc::SetPropertyPane(&m_wndPropertyManager);
    for (const PaneDef& def : panes) {
        def.pane->SetBarStyle(def.pane->GetBarStyle() | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
        def.pane->EnableDocking(CBRS_ALIGN_ANY);
    }
    // The Layer Manager comes first because two others are placed by it: the Property Manager
    // docks below it and the Coordinate Manager becomes a tab beside it. The Data Manager goes to
    // the bottom of the window.
    DockControlBar(&m_wndLayerManager);
    if (QMainWindow* window = GetMainWindow()) {
        window->addDockWidget(Qt::LeftDockWidgetArea, m_wndLayerManager.GetDockWidget());
        window->addDockWidget(Qt::BottomDockWidgetArea, m_wndDataManager.GetDockWidget());
    }
    AddControlBar(&m_wndDataManager);
    m_wndPropertyManager.DockToWindow(&m_wndLayerManager, CBRS_ALIGN_BOTTOM);
    AddControlBar(&m_wndPropertyManager);
    // FALSE keeps the Layer Manager as the front tab.
    m_wndCoordManager.AttachToTabWnd(&m_wndLayerManager, BCGP_DM_SHOW, FALSE);
    AddControlBar(&m_wndCoordManager);
    return true;
}

// --- placement

QRect StoredWindowRect(int x1, int y1, int x2, int y2)
{
    // The difference is taken in 64 bits because stored corners can be any int: from -2000000000
    // to 2000000000 is 4000000000, which an int cannot hold. It ends as QWIDGETSIZE_MAX, while
    // corners in the wrong order give a size of 1. Corners 100 and 900 give 800.
    auto size = [](int from, int to) {
        return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{to} - from, 1, QWIDGETSIZE_MAX));
    };
    auto place = [](int at) { return std::clamp(at, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX); };
    return QRect(place(x1), place(y1), size(x1, x2), size(y1, y2));
}

bool CMainFrame::RestoreWindowPlacement(bool noShowCommand)
{
    const CString section = WindowSettingsSection();
    const int flags = ProfileInt(section, u"flags", -1);
    // Zero places the window and leaves its shown state alone.
    const int showCmd = noShowCommand ? 0 : ProfileInt(section, u"showCmd", -1);
    const int x1 = ProfileInt(section, u"x1", -1);
    const int y1 = ProfileInt(section, u"y1", -1);
    const int x2 = ProfileInt(section, u"x2", -1);
    const int y2 = ProfileInt(section, u"y2", -1);
    // A value of -1 stands for a missing entry. One missing value is enough to leave the window
    // untouched and return false.
    if (flags == -1 || showCmd == -1 || x1 == -1 || y1 == -1 || x2 == -1 || y2 == -1) return false;
    QWidget* w = GetWidget();
    if (!w) return false;
    // a placement saved on a larger screen, or by a window that had grown, still shows whole
    const QRect stored = StoredWindowRect(x1, y1, x2, y2);
    // The screen under the middle of the stored rectangle is used; if that screen is gone, the
    // primary one. Without any screen the rectangle is taken as it is.
    QScreen* screen = QGuiApplication::screenAt(stored.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    w->setGeometry(screen ? mfcwnd::FitToScreen(stored, screen->availableGeometry()) : stored);
    // The geometry is set before maximizing so that it becomes the size the window returns to when
    // restored.
    if (showCmd == SW_SHOWMAXIMIZED)
        w->showMaximized();
    else if (showCmd != 0)
        w->showNormal();
    return true;
}

bool CMainFrame::SaveWindowPlacement()
{
    QWidget* w = GetWidget();
    if (!w) return false;
    int showCmd = w->isMaximized() ? SW_SHOWMAXIMIZED : (w->isMinimized() ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
    // A window closed while minimized is to come back visible.
    if (showCmd == SW_SHOWMINIMIZED) showCmd = SW_SHOWNORMAL;
    // For a maximized window this is the size it would return to, not the full screen; the current
    // geometry serves when Qt has no normal one.
    const QRect r = w->normalGeometry().isValid() ? w->normalGeometry() : w->geometry();
    const CString section = WindowSettingsSection();
    // Without a project window (all closed) the next one opens as the last
    // one was seen, not by the empty frame's say.
    BOOL maximizedView = FALSE;
    if (!MDIGetActive(&maximizedView)) maximizedView = ProfileInt(section, u"Maximize view", 1) != 0;
    // x2 and y2 are left plus width and top plus height, as StoredWindowRect expects: left 100 and
    // width 800 store 900, which reads back as 800. QRect::right() would be one short. The chain
    // stops at the first write that fails and returns false.
    return WriteProfileInt(section, u"flags", 0) && WriteProfileInt(section, u"showCmd", showCmd) &&
           WriteProfileInt(section, u"x1", r.left()) && WriteProfileInt(section, u"y1", r.top()) &&
           WriteProfileInt(section, u"x2", r.left() + r.width()) && WriteProfileInt(section, u"y2", r.top() + r.height()) &&
           WriteProfileInt(section, u"Maximize view", maximizedView ? 1 : 0);
}

void CMainFrame::RemeasureStatusPanes() { m_wndStatusBar.MeasurePanes(); }

// The look numbers differ from the manager's: 0 and 1 select style 0, 2 selects 2 and 3 selects 1.
// Another value keeps the current style but is still remembered and saved on close. Painting is
// off during the change so that half-changed bars do not show, and it must be turned on again
// before the method returns.
void CMainFrame::SetVisualLook(int look)
{
    QWidget* w = GetWidget();
    if (w) w->setUpdatesEnabled(false);
    m_VisualLook = look;
    if (look == 0 || look == 1)
        CBCGPVisualManager::SetDefaultManagerStyle(0);
    else if (look == 2)
        CBCGPVisualManager::SetDefaultManagerStyle(2);
    else if (look == 3)
        CBCGPVisualManager::SetDefaultManagerStyle(1);
    CBCGPVisualManager::RedrawAll();
    EnableDockingMode(BCGP_DT_SMART);
    if (w) {
        w->setUpdatesEnabled(true);
        w->update();
    }
}

void CMainFrame::ResetWindowLayout()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, GetAppRegistryKey() + CString(u"\\BCGSettings"));
    // The flag is cleared so that later starts keep the layout the user makes from here on.
    WriteProfileInt(u"Settings", u"Reset Windows", 0);
}

bool CMainFrame::CheckForAnnouncement(bool launch)
{
    if (plotix_util::IsProgrammerEnvironment()) return false;
    if (ProfileInt(u"Settings", u"AllowAutoAnnouncement", 1) == 0) return false;
    CString data;
    // Nothing is started unless PlotixUpdate.dat is found; with launch false the answer is false
    // in any case.
    if (!plvc::LocateFile(u"PlotixUpdate.dat", data, false)) return false;
    if (!launch) return false;
    // the announcer is taken from the program's own folder only
    const CString folder = GetDocSettings().GetProgramFolder();
    const QString program = QString::fromUtf16(folder.GetString()) + QStringLiteral("/PlotixUpdate.exe");
    // An empty folder would turn the path into /PlotixUpdate.exe at the root, so it is ruled out.
    // The started program is detached and can outlive this one.
    if (!folder.IsEmpty() && QFileInfo::exists(program))
        QProcess::startDetached(program, {QStringLiteral("/MAJOR:5"), QStringLiteral("/MINOR:11"), QStringLiteral("/NOFOCUS")});
    return true;
}

CString CMainFrame::BuildFeedbackText()
{
    // Held in a local because utf16() points into the string, which must live until the CString is
    // built.
    const QString os = QSysInfo::prettyProductName() + QStringLiteral(" ") + QSysInfo::kernelVersion();
    return CString(u"I am using Plotix ") + CString(plotix_app::kVersionText) + CString(u" (") +
           CString(plotix_app::kPlatformText) + CString(u"),") + CString(u" under ") +
           CString(reinterpret_cast<const char16_t*>(os.utf16())) + CString(u".");
}

CString CMainFrame::GetFeedbackMailUrl(UINT id)
{
    const char16_t* subject = nullptr;
    const char16_t* prompt = nullptr;
    switch (id) {
    case ID_FEEDBACK_PROBLEM:
        subject = u"Plotix--Problem Report";
        prompt = u"I have encountered the following problem:";
        break;
    case ID_FEEDBACK_SUGGESTIONS:
        subject = u"Plotix--Suggestions";
        prompt = u"I have the following suggestions:";
        break;
    case ID_FEEDBACK_INFORMATION:
        subject = u"Plotix--Information Request";
        prompt = u"I would like additional information on the following:";
        break;
    default: shr::g_Logger.SendVA(2, u"Unknown help feedback id %u", id); return CString();
    }
    // Format turns %% into a single %, so the body carries %0A%0A, two encoded line breaks between
    // the system text and the prompt.
    return CString(u"mailto:") + CString(kSupportAddress) +
           CString(mfc::Format(u"?subject=%s&body=%s%%0A%%0A%s", CString(subject), BuildFeedbackText(), CString(prompt)));
}

void CMainFrame::HtmlHelp(DWORD_PTR data, UINT command)
{
    CWinApp* app = AfxGetApp();
    if (!app || app->m_pszHelpFilePath.IsEmpty()) {
        Warn(CString(u"Help file path undefined."));
        return;
    }
    app->HtmlHelp(data, command);
}

void CMainFrame::OnUpdateFrameTitle(BOOL addToTitle)
{
    QWidget* w = GetWidget();
    if (!w) return;
    CString title = m_strTitle;
    BOOL maximized = FALSE;
    CMDIChildWnd* child = MDIGetActive(&maximized);
    // A child Map1 in a frame titled Plotix gives Map1 - Plotix. A maximized child is left out of
    // the title.
    if (addToTitle && child && !maximized) {
        CString childText;
        child->GetWindowText(childText);
        if (!childText.IsEmpty()) title = childText + CString(u" - ") + m_strTitle;
    }
    w->setWindowTitle(QString::fromUtf16(title.GetString()));
}

CPlotixView* CMainFrame::GetActivePlotView() const
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? dynamic_cast<CPlotixView*>(child->GetActiveView()) : nullptr;
}

// --- menu prompts

void CMainFrame::OnInitMenuPopup(HMENU, UINT, BOOL)
{
    // A width of -1 says that nothing is saved. Only the first popup saves and widens pane 0; a
    // submenu finds the width set, so the widened values do not overwrite the originals.
    if (m_SavedPaneWidth == -1 && m_MenuTracking && m_wndStatusBar.GetCount() > 0) {
        m_wndStatusBar.GetPaneInfo(0, m_SavedPaneId, m_SavedPaneStyle, m_SavedPaneWidth);
        m_wndStatusBar.SetPaneInfo(0, m_SavedPaneId, 0x08000100, 16384);
    }
}

void CMainFrame::OnMenuSelect(UINT, UINT flags, HMENU menu)
{
    // Flags of 0xFFFF with a null menu are how Windows reports that the menu has closed; anything
    // else means an item is being shown.
    if (flags != 0xFFFF || menu) {
        m_MenuTracking = 1;
        return;
    }
    if (m_SavedPaneWidth == -1) {
        m_MenuTracking = 1;
        return;
    }
    // Puts pane 0 back and marks the save as used, ready for the next menu. The prompts may have
    // replaced the selection text, so the active view's selection status is refreshed.
    m_MenuTracking = 0;
    m_wndStatusBar.SetPaneInfo(0, m_SavedPaneId, m_SavedPaneStyle, m_SavedPaneWidth);
    m_SavedPaneWidth = -1;
    if (CPlotixView* view = GetActivePlotView())
        if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->UpdateSelectionStatus(view);
}

void CMainFrame::ApplyViewState(int originX, int originY, double zoom)
{
    if (CPlotixView* view = GetActivePlotView()) view->SetZoom(originX, originY, zoom);
}

BOOL CMainFrame::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    // the menu prompts, then the frame's own handling (the prompt of the item)
    case WM_INITMENUPOPUP:
        OnInitMenuPopup(reinterpret_cast<HMENU>(wParam), LOWORD(lParam), HIWORD(lParam));
        return CBCGPMDIFrameWnd::OnWndMsg(message, wParam, lParam, result);
    case WM_MENUSELECT:
        OnMenuSelect(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
        return CBCGPMDIFrameWnd::OnWndMsg(message, wParam, lParam, result);
    case WM_ENDSESSION:
        // With wParam nonzero the session really ends and OnClose may not be reached, so the
        // placement is saved now.
        if (wParam) SaveWindowPlacement();
        break;
    case plotix_err::CErrorReporter::FLUSH_ERROR_MESSAGE:
        // the run of repeated errors that the reporter held back
        plotix_err::CErrorReporter::Instance().FlushRepeatedMessages();
        if (result) *result = 1;
        return TRUE;
    case WM_QUERYNEWPALETTE:
    case WM_PALETTECHANGED:
        // true colour displays: no palette to realize
        if (result) *result = 0;
        return TRUE;
    default: return CBCGPMDIFrameWnd::OnWndMsg(message, wParam, lParam, result);
    }
    // Only WM_ENDSESSION comes this far; the other cases return on their own.
    if (result) *result = 0;
    return TRUE;
}

void CMainFrame::OnClose()
{
    // the placement, the look and what closing the projects stores go to the settings file at once
    winapi::RegistryBatch settings;
    // The base close can destroy the window and its project windows, so the geometry and the
    // active child's state are read before it.
    SaveWindowPlacement();
    WriteProfileInt(u"Settings", u"Visual Look", m_VisualLook);
    CBCGPMDIFrameWnd::OnClose();
}

// --- commands

void CMainFrame::OnWintabInfo()
{
    if (IDigitizeTools* tools = GetDigitizeTools()) tools->ShowWintabInfo();
}

void CMainFrame::OnUpdateWintabInfo(CCmdUI* ui)
{
    Tablet* tablet = GetDocSettings().GetTablet();
    ui->Enable(tablet && tablet->IsAvailable());
}

void CMainFrame::OnWebCommand(UINT id)
{
    switch (id) {
    case ID_WEB_FAQ: OpenUrl(kFaqUrl); break;
    case ID_WEB_HOME_PAGE: OpenUrl(kHomeUrl); break;
    case ID_WEB_PRODUCT_PAGE: OpenUrl(kProductUrl); break;
    case ID_WEB_KNOWLEDGE_BASE: OpenUrl(kKnowledgeBaseUrl); break;
    default: break;
    }
}

void CMainFrame::OnTutorial() { HtmlHelp(ID_HELP_TUTORIAL, HH_HELP_CONTEXT); }

void CMainFrame::OnFeedback(UINT id)
{
    const CString url = GetFeedbackMailUrl(id);
    if (!url.IsEmpty()) OpenUrl(url);
}

void CMainFrame::OnUpdateAlwaysEnabled(CCmdUI* ui) { ui->Enable(TRUE); }

void CMainFrame::OnCustomize()
{
    // The dialog outlives this call, hence the heap; it is deleted here only if it could not be
    // created.
    auto* dlg = new CCustomizeToolbarDlg(this, TRUE, 63);
    if (!dlg->Create()) delete dlg;
}

void CMainFrame::OnHelpFinder() { HtmlHelp(0, 0); }
// F1: the page of the tool at work in the active view (the resting select
// tool has none of its own), else the contents.
void CMainFrame::OnHelp()
{
    CPlotixView* view = GetActivePlotView();
    const CTool* tool = view && view->GetDocument() ? view->GetDocument()->GetTool() : nullptr;
    // Topics for tools are numbered by tool id plus HID_BASE_COMMAND, so a new tool needs a page
    // at that number.
    if (tool && tool->GetToolId() != ID_TOOL_SELECT)
        HtmlHelp(HID_BASE_COMMAND + tool->GetToolId(), HH_HELP_CONTEXT);
    else
        HtmlHelp(0, 0);
}
void CMainFrame::OnContextHelp() { HtmlHelp(0, 0); }

void CMainFrame::OnUpdateToolBarCheck(CCmdUI* ui)
{
    // One handler serves several toolbar entries; the id of the menu item picks the bar, and an id
    // not in the list leaves the check alone.
    for (std::size_t i = 0; i < kToolBarIds.size(); ++i)
        if (kToolBarIds[i] == ui->m_nID) ui->SetCheck(m_ToolBars[i].IsVisible() ? 1 : 0);
}

// A pane the user closed comes back, in front of the tabs of its place,
// before it takes the focus.
void CMainFrame::OnFocusDataPane()
{
    // The focus goes to the grid inside the pane, so this does not use BringPane.
    m_wndDataManager.ShowControlBar(TRUE, FALSE, TRUE);
    m_wndDataManager.FocusGrid();
}

void CMainFrame::OnFocusPropertyPane() { BringPane(m_wndPropertyManager); }
void CMainFrame::OnFocusLayerPane() { BringPane(m_wndLayerManager); }
void CMainFrame::OnFocusCoordPane() { BringPane(m_wndCoordManager); }

void CMainFrame::BringPane(CBCGPDockingControlBar& pane)
{
    // Showing comes first, as a hidden window cannot take the focus.
    pane.ShowControlBar(TRUE, FALSE, TRUE);
    pane.SetFocus();
}

void CMainFrame::OnLookBlue() { SetVisualLook(1); }
void CMainFrame::OnLookSilver() { SetVisualLook(3); }
void CMainFrame::OnLookBlack() { SetVisualLook(2); }
void CMainFrame::OnUpdateLookBlue(CCmdUI* ui) { ui->SetCheck(m_VisualLook == 1); }
void CMainFrame::OnUpdateLookSilver(CCmdUI* ui) { ui->SetCheck(m_VisualLook == 3); }
void CMainFrame::OnUpdateLookBlack(CCmdUI* ui) { ui->SetCheck(m_VisualLook == 2); }

void CMainFrame::OnResetWindows()
{
    WriteProfileInt(u"Settings", u"Reset Windows", 1);
    Warn(CString(u"Plotix must be closed and restarted for the reset windows command to take effect."));
}
