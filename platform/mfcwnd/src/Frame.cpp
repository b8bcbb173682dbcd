/*
 * Builds frame windows on Qt: a CFrameWnd is a QMainWindow, a CMDIFrameWnd holds a QMdiArea, and a
 * CMDIChildWnd lives in one of its sub-windows. LoadFrame reads title and menu before creating the
 * window, because OnCreate then makes the client area and the menu bar from them. Menu items and
 * shortcuts carry command ids and come back as WM_COMMAND messages to the frame. OnCmdMsg offers a
 * command to the active child, the active view, the frame and finally the application. Before a
 * popup opens, the same route updates its items, and the window and recent-file lists are rebuilt.
 */
#include <mfcwnd/AfxRes.h>
#include <mfcwnd/Document.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/ResourceTables.h>
#include <mfcwnd/WinApp.h>

#include <mfc/QtText.h>
#include <mfcwnd/AfxRes.h>

#include <QAction>
#include <QInputDialog>
#include <QKeySequence>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

namespace {

// Dynamic properties tie a QAction to its command id and a QMenu to its menu handle, so no
// separate lookup table has to be kept in step.
constexpr const char* kCommandProperty = "plx_command";
constexpr const char* kMenuProperty = "plx_hmenu";
// Marks the items of the Window menu's window list.
constexpr const char* kWindowListProperty = "plx_windowlist";

// An update of one action.
class ActionCmdUI : public CCmdUI {
public:
    explicit ActionCmdUI(QAction* action) : m_action(action) {}
    QAction* m_action;
};

// Runs the update handlers of the actions of a menu with target's route.
void UpdateActions(const QList<QAction*>& actions, CCmdTarget* target, BOOL autoEnable)
{
    for (QAction* action : actions) {
        const UINT id = mfcwnd::ActionCommand(action);
        // Separators have no command, and an entry that opens a submenu is updated when that
        // submenu opens.
        if (!id || action->menu()) continue;
        ActionCmdUI ui(action);
        ui.m_nID = id;
        // Starts from the shown state; ApplyCmdUI later writes back just the aspects that a
        // handler changed.
        ui.m_bEnabled = action->isEnabled();
        ui.DoUpdate(target, autoEnable);
        mfcwnd::ApplyCmdUI(action, ui);
    }
}

}  // namespace

namespace mfcwnd {

// Returns 0 for a null action or one without a command, which callers treat as "no command".
UINT ActionCommand(const QAction* action)
{
    if (!action) return 0;
    const QVariant v = action->property(kCommandProperty);
    return v.isValid() ? v.toUInt() : 0;
}

void SetActionCommand(QAction* action, UINT id)
{
    if (action) action->setProperty(kCommandProperty, id);
}

void ApplyCmdUI(QAction* action, const CCmdUI& ui)
{
    if (!action) return;
    if (ui.m_bEnableChanged) action->setEnabled(ui.m_bEnabled);
    if (ui.m_bCheckChanged) {
        // Qt ignores setChecked on an action that is not checkable, so this has to come first. Any
        // nonzero check value shows as checked.
        action->setCheckable(true);
        action->setChecked(ui.m_nCheck != 0);
    }
    if (ui.m_bTextChanged) action->setText(QString::fromUtf16(ui.m_strText.GetString()));
}

// Takes the part before the line break: "Open a file\nOpen" gives "Open a file". Id 0 or a string
// that does not load gives an empty prompt.
CString CommandPrompt(UINT id)
{
    CString text;
    if (!id || !text.LoadString(id)) return CString();
    const int nl = text.Find(u'\n');
    return nl < 0 ? text : text.Left(nl);
}

// The recent-file list in a menu: its placeholder (the first entry's
// command) names the first project, and an item for each further one
// follows it; with no projects the placeholder keeps its text, greyed.
template <typename Send>
void UpdateRecentFileItems(QMenu* menu, const Send& send)
{
    QAction* first = nullptr;
    // actions() returns a copy of the list, so deleting an item, which also takes it out of the
    // menu, does not disturb the loop.
    for (QAction* action : menu->actions()) {
        const UINT id = ActionCommand(action);
        if (id == ID_FILE_MRU_FILE1) first = action;
        else if (id > ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_FILE16) delete action;
    }
    if (!first) return;
    // Kept once, before the first project name overwrites it; later calls find the property and
    // leave it alone.
    if (!first->property("plotixPlaceholder").isValid()) first->setProperty("plotixPlaceholder", first->text());
    const CWinApp* app = AfxGetApp();
    const CRecentFileList* list = app ? app->GetRecentFileList() : nullptr;
    // The cap keeps the new ids within the range that the loop above recognises and removes on the
    // next call.
    const int count = list ? std::min(list->GetCount(), static_cast<int>(ID_FILE_MRU_FILE16 - ID_FILE_MRU_FILE1 + 1)) : 0;
    if (count == 0) {
        first->setText(first->property("plotixPlaceholder").toString());
        first->setEnabled(false);
        return;
    }
    first->setText(mfc::ToQ(list->GetMenuText(0)));
    first->setStatusTip(mfc::ToQ((*list)[0]));
    first->setEnabled(true);
    QAction* before = nullptr;
    const QList<QAction*> actions = menu->actions();
    const int at = static_cast<int>(actions.indexOf(first));
    // If the placeholder is last, before stays null and insertAction appends. As every new item
    // goes in front of the same action, the items keep their list order.
    if (at + 1 < actions.size()) before = actions[at + 1];
    for (int i = 1; i < count; ++i) {
        auto* action = new QAction(mfc::ToQ(list->GetMenuText(i)), menu);
        const UINT id = ID_FILE_MRU_FILE1 + static_cast<UINT>(i);
        SetActionCommand(action, id);
        action->setStatusTip(mfc::ToQ((*list)[i]));
        QObject::connect(action, &QAction::triggered, action, [send, id] { send(WM_COMMAND, id, 0); });
        menu->insertAction(before, action);
    }
}

// Copies one level of the menu and calls itself for submenus. The top call passes a bar and no
// popup, the nested ones a popup and no bar. Later events are sent to target as window messages.
void FillMenu(QMenuBar* bar, QMenu* popup, HMENU menu, CWnd* target)
{
    if (!IsMenu(menu)) return;
    // The menu's connections can outlive the target, so they hold a guarded pointer and look the
    // window up again for each message.
    QPointer<QWidget> targetWidget(target ? target->GetWidget() : nullptr);
    auto send = [targetWidget](UINT message, WPARAM wParam, LPARAM lParam) {
        if (!targetWidget) return;
        if (CWnd* wnd = CWnd::FromHandlePermanent(HandleOf(targetWidget.data())))
            wnd->SendMessage(message, wParam, lParam);
    };
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        char16_t text[256];
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        const QString label = QString::fromUtf16(text);
        if (HMENU sub = GetSubMenu(menu, i)) {
            QMenu* child = popup ? popup->addMenu(label) : bar->addMenu(label);
            // WM_INITMENUPOPUP and WM_MENUSELECT report this handle, so it is stored with the Qt
            // menu.
            child->setProperty(kMenuProperty, QVariant::fromValue(reinterpret_cast<quintptr>(sub)));
            FillMenu(nullptr, child, sub, target);
            // The order matters: the WM_INITMENUPOPUP handler may change the menu first, then the
            // commands are updated. The recent files come last, so that their enabled state
            // overrides what the command update gave the placeholder.
            QObject::connect(child, &QMenu::aboutToShow, child, [child, targetWidget, send, i] {
                send(WM_INITMENUPOPUP, static_cast<WPARAM>(child->property(kMenuProperty).value<quintptr>()),
                     static_cast<LPARAM>(i));
                // The message just sent may have destroyed the window.
                if (!targetWidget) return;
                CWnd* wnd = CWnd::FromHandlePermanent(HandleOf(targetWidget.data()));
                // the target is the frame itself, or a window inside one
                auto* frame = dynamic_cast<CFrameWnd*>(wnd);
                if (!frame) frame = AfxGetParentFrame(wnd);
                if (frame) frame->UpdateMenuActions(child);
                if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(frame)) mdi->UpdateWindowList(child);
                UpdateRecentFileItems(child, send);
            });
            QObject::connect(child, &QMenu::hovered, child, [child, send](QAction* action) {
                // An entry that opens a submenu has no command id, so it sends 0, and OnWndMsg
                // then clears the prompt.
                const UINT id = ActionCommand(action);
                send(WM_MENUSELECT, MAKELONG(static_cast<WORD>(id), static_cast<WORD>(MF_STRING)),
                     static_cast<LPARAM>(child->property(kMenuProperty).value<quintptr>()));
            });
            // Only menus directly on the bar report closing. When a nested one closes, its parent
            // may still be open and the prompt still in use.
            if (bar) {
                QObject::connect(child, &QMenu::aboutToHide, child, [send] {
                    // High word 0xFFFF with a zero lParam is the form that OnWndMsg takes as "menu
                    // closed".
                    send(WM_MENUSELECT, MAKELONG(0, 0xFFFF), 0);
                });
            }
            continue;
        }
        const UINT id = GetMenuItemID(menu, i);
        // An empty label marks a separator, but on the bar itself it still becomes an action.
        if (label.isEmpty() && popup) {
            popup->addSeparator();
            continue;
        }
        QAction* action = popup ? popup->addAction(label) : bar->addAction(label);
        SetActionCommand(action, id);
        if (QIcon icon = AfxGetCommandIcon(id); !icon.isNull()) action->setIcon(icon);
        const CString prompt = CommandPrompt(id);
        if (!prompt.IsEmpty()) action->setStatusTip(QString::fromUtf16(prompt.GetString()));
        QObject::connect(action, &QAction::triggered, action, [send, id] { send(WM_COMMAND, id, 0); });
    }
}

}  // namespace mfcwnd

// Climbs the Qt parents and passes over widgets that belong to no CWnd, such as a QMdiSubWindow.
// It returns the nearest enclosing frame, or null.
CFrameWnd* AfxGetParentFrame(const CWnd* wnd)
{
    if (!wnd) return nullptr;
    for (QWidget* w = wnd->GetWidget(); w; w = w->parentWidget()) {
        if (CWnd* owner = CWnd::FromHandlePermanent(mfcwnd::HandleOf(w))) {
            // A frame is not its own parent; without this the loop in GetTopLevelFrame would not
            // end.
            if (owner == wnd) continue;
            if (auto* frame = dynamic_cast<CFrameWnd*>(owner)) return frame;
        }
    }
    return nullptr;
}

// --- CFrameWnd

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // Just the menu loaded by LoadFrame is destroyed here; one passed to SetMenu is not.
    if (m_hMenuDefault) ::DestroyMenu(m_hMenuDefault);
}

BOOL CFrameWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                       CCreateContext* context)
{
    // The context is set for the duration of the creation alone, because it belongs to the caller
    // and may be gone afterwards.
    m_pCreateContext = context;
    if (windowName) m_strTitle = windowName;
    // WS_CHILD is removed since this frame is a window of its own, and the rectangle's edges
    // become a position and a size.
    const BOOL ok = CreateEx(0, className, windowName, style & ~WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                             rect.bottom - rect.top, parent ? parent->GetSafeHwnd() : nullptr, nullptr, context);
    m_pCreateContext = nullptr;
    return ok;
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    m_nIDHelp = resourceId;
    CString title;
    if (title.LoadString(resourceId)) {
        const int nl = title.Find(u'\n');
        m_strTitle = nl < 0 ? title : title.Left(nl);
    }
    // A repeated call keeps the menu loaded first. The handle must be in m_hMenu before Create, as
    // OnCreate builds the bar from it.
    if (!m_hMenuDefault) m_hMenuDefault = LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCE(resourceId));
    m_hMenu = m_hMenuDefault;
    if (!Create(nullptr, m_strTitle, style, RECT{0, 0, 800, 600}, parent, context)) return FALSE;
    // The shortcuts are attached to the frame's widget, so they have to wait until Create has made
    // it.
    InstallAccelerators(resourceId);
    return TRUE;
}

QWidget* CFrameWnd::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    // Qt::Window keeps the frame a top-level window even when it has a parent, which then acts as
    // its owner.
    return new mfcwnd::Bridge<QMainWindow>(this, parent, Qt::Window);
}

QMainWindow* CFrameWnd::GetMainWindow() const { return qobject_cast<QMainWindow*>(GetWidget()); }

int CFrameWnd::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1) return -1;
    // This is the context that Create passed to CreateEx; it may be null, and then no view is
    // made.
    CCreateContext* context = cs ? static_cast<CCreateContext*>(cs->lpCreateParams) : nullptr;
    if (!OnCreateClient(cs, context)) return -1;
    // every frame with a menu resource shows it, owned by another window or not
    if (m_hMenu) BuildMenuBar();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context)
{
    // A view class that cannot be created makes OnCreate return -1; having no view class at all is
    // fine and leaves the client area empty.
    if (context && context->m_pNewViewClass) return CreateView(context) != nullptr;
    return TRUE;
}

void CFrameWnd::OnDestroy()
{
    // Cleared before the base class acts, so commands sent during the destruction are no longer
    // routed to the view.
    m_pViewActive = nullptr;
    CWnd::OnDestroy();
}

// The frame deletes itself once its window is gone, so it must be created with new and not be used
// after its window is destroyed.
void CFrameWnd::PostNcDestroy() { delete this; }

void CFrameWnd::BuildMenuBar()
{
    QMainWindow* window = GetMainWindow();
    if (!window) return;
    QMenuBar* bar = window->menuBar();
    // FillMenu appends, so the old entries have to go first. If m_hMenu is not a menu, the bar
    // stays empty.
    bar->clear();
    mfcwnd::FillMenu(bar, nullptr, m_hMenu, this);
}

void CFrameWnd::SetMenu(HMENU menu)
{
    m_hMenu = menu;
    BuildMenuBar();
}

void CFrameWnd::InstallAccelerators(UINT resourceId)
{
    std::vector<ACCEL> table;
    QWidget* w = GetWidget();
    if (!w || !AfxFindAccelerators(AfxGetResourceHandle(), resourceId, table)) return;
    QPointer<QWidget> target(w);
    for (const ACCEL& a : table) {
        const QString keys = AfxAcceleratorKeySequence(a);
        if (keys.isEmpty()) continue;
        auto* shortcut = new QShortcut(QKeySequence(keys), w);
        // The keys work while the frame's window is active, whichever of its controls has the
        // focus.
        shortcut->setContext(Qt::WindowShortcut);
        const UINT id = a.cmd;
        QObject::connect(shortcut, &QShortcut::activated, w, [target, id] {
            if (!target) return;
            auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(target.data())));
            if (!frame) return;
            // a disabled command's accelerator does nothing
            CCmdUI ui;
            // The state is asked for when the key is pressed, because the menu showing the command
            // may not have been opened since it last changed.
            ui.m_nID = id;
            ui.DoUpdate(frame, frame->m_bAutoMenuEnable);
            if (ui.m_bEnabled) frame->SendMessage(WM_COMMAND, id, 0);
        });
    }
}

CView* CFrameWnd::GetActiveView() const { return m_pViewActive; }

// Does nothing if the view is already the active one. Otherwise the new view is stored first, so
// GetActiveView already returns it while the old view and then the new one are notified. Either
// view may be null.
void CFrameWnd::SetActiveView(CView* view, BOOL notify)
{
    CView* old = m_pViewActive;
    if (view == old) return;
    m_pViewActive = view;
    if (notify && old) old->OnActivateView(FALSE, view, old);
    if (notify && view) view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument()
{
    CView* view = GetActiveView();
    return view ? view->GetDocument() : nullptr;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id)
{
    if (!context || !context->m_pNewViewClass) return nullptr;
    CObject* object = context->m_pNewViewClass->CreateObject();
    auto* view = dynamic_cast<CView*>(object);
    if (!view) {
        // The class made an object that is not a CView, so it is discarded here.
        delete object;
        return nullptr;
    }
    if (!view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL, 0, 0, 100, 100,
                        GetSafeHwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), context)) {
        delete view;
        return nullptr;
    }
    QWidget* w = view->GetWidget();
    // If a widget other than the frame encloses the view, that outer widget is placed in the
    // frame, so the two stay together.
    AttachViewWidget(w->parentWidget() && w->parentWidget() != GetWidget() ? w->parentWidget() : w);
    // The first view becomes active without a notification.
    if (!m_pViewActive) SetActiveView(view, FALSE);
    return view;
}

void CFrameWnd::AttachViewWidget(QWidget* widget)
{
    // The main window takes ownership of the widget and discards the central widget set before.
    if (QMainWindow* window = GetMainWindow()) window->setCentralWidget(widget);
}

// The view gets its initial update before the frame is shown, so it does not first appear without
// content. The title comes last, when the active view can supply the document.
void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL makeVisible)
{
    if (CView* view = GetActiveView()) {
        view->OnInitialUpdate();
        SetActiveView(view, TRUE);
    }
    if (makeVisible) ActivateFrame(-1);
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int showCommand)
{
    QWidget* w = GetWidget();
    if (!w) return;
    // -1 stands for an ordinary show; minimizing, maximizing and the other commands go through
    // ShowWindow.
    if (showCommand == -1 || showCommand == SW_SHOWNORMAL || showCommand == SW_SHOW || showCommand == SW_RESTORE)
        w->show();
    else
        ShowWindow(showCommand);
    w->raise();
    w->activateWindow();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    CString caption = m_strTitle;
    if (addToTitle && (GetStyle() & FWS_ADDTOTITLE)) {
        if (CDocument* doc = GetActiveDocument()) {
            const CString title = doc->GetTitle();
            // With the frame title "App" and the document "Plan", the caption is "Plan - App"
            // under FWS_PREFIXTITLE and "App - Plan" without it. If one of the two is empty, the
            // other stands alone without a dash.
            if (caption.IsEmpty())
                caption = title;
            else if (!title.IsEmpty())
                caption = (GetStyle() & FWS_PREFIXTITLE) ? title + u" - " + caption : caption + u" - " + title;
        }
    }
    if (QWidget* w = GetWidget()) w->setWindowTitle(QString::fromUtf16(caption.GetString()));
}

void CFrameWnd::OnClose()
{
    QWidget* w = GetWidget();
    CDocument* doc = GetActiveDocument();
    // Covers a top-level document window that is not the main window. An MDI child's widget sits
    // inside a sub-window and is no window to Qt, so it goes on to the base class.
    if (doc && w && w->isWindow() && this != AfxGetMainWnd()) {
        bool onlyFrame = true;
        for (CView* view : doc->GetViews())
            if (view->GetParentFrame() != this) onlyFrame = false;
        // The last frame on a document closes the document, after the user has had the chance to
        // save or cancel. The rest is left to OnCloseDocument, so the base class is not called. If
        // another frame still shows the document, just this window closes.
        if (onlyFrame) {
            if (!doc->SaveModified()) return;
            doc->OnCloseDocument();
            return;
        }
    }
    // The main window ends the program: every modified document is offered
    // for saving (a cancel keeps everything open), then all are closed
    // before the window goes.
    if (CWinApp* app = AfxGetApp(); app && this == app->m_pMainWnd) {
        if (!app->SaveAllModified()) return;
        app->CloseAllDocuments(FALSE);
    }
    CWnd::OnClose();
}

CFrameWnd* CFrameWnd::GetTopLevelFrame()
{
    CFrameWnd* frame = this;
    while (CFrameWnd* parent = AfxGetParentFrame(frame)) frame = parent;
    return frame;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The view is asked first, so its handler takes precedence over the frame's, and the frame's
    // over the application's.
    if (CView* view = GetActiveView())
        if (view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // a top-level frame (owned by another window or not) passes on to the application
    if (QWidget* w = GetWidget(); GetParent() == nullptr || (w && w->isWindow())) {
        if (CWinThread* app = AfxGetThread())
            if (app->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    }
    return FALSE;
}

BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) { return CWnd::OnCommand(wParam, lParam); }

void CFrameWnd::UpdateMenuActions(QMenu* menu)
{
    if (menu) UpdateActions(menu->actions(), this, m_bAutoMenuEnable);
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    // A handler may add or remove windows, so the loop runs over a copy and checks that each
    // window is still registered before sending to it. A window added meanwhile waits for the next
    // pass.
    const std::vector<CWnd*> windows = m_idleWindows;
    for (CWnd* wnd : windows)
        if (std::find(m_idleWindows.begin(), m_idleWindows.end(), wnd) != m_idleWindows.end())
            wnd->SendMessage(WM_IDLEUPDATECMDUI, TRUE, 0);
}

// Null and repeated windows are ignored. The list holds plain pointers, so a window must be
// removed with RemoveIdleUpdateWindow before it is deleted.
void CFrameWnd::AddIdleUpdateWindow(CWnd* wnd)
{
    if (wnd && std::find(m_idleWindows.begin(), m_idleWindows.end(), wnd) == m_idleWindows.end())
        m_idleWindows.push_back(wnd);
}

void CFrameWnd::RemoveIdleUpdateWindow(CWnd* wnd)
{
    m_idleWindows.erase(std::remove(m_idleWindows.begin(), m_idleWindows.end(), wnd), m_idleWindows.end());
}

CWnd* CFrameWnd::GetMessageBar() { return m_pMessageBar; }

void CFrameWnd::SetMessageText(LPCTSTR text)
{
    // A null text is sent as an empty string and so clears the bar.
    if (CWnd* bar = GetMessageBar()) bar->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u""));
}

// Nothing to do: QMainWindow arranges its bars and central widget by itself.
void CFrameWnd::RecalcLayout(BOOL) {}

BOOL CFrameWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_MENUSELECT: {
        // the prompt of the item under the mouse; the idle prompt once the menu closes
        const UINT flags = HIWORD(wParam);
        // The closing message from FillMenu matches here. Otherwise the low word is a command id
        // whose prompt is shown, and entries flagged as popups leave the text as it is.
        if (flags == 0xFFFF && !lParam)
            SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
        else if (!(flags & MF_POPUP))
            SendMessage(WM_SETMESSAGESTRING, LOWORD(wParam), 0);
        if (result) *result = 0;
        return TRUE;
    }
    case WM_SETMESSAGESTRING: {
        // A text in lParam wins over the command id in wParam.
        const CString prompt = lParam ? CString(reinterpret_cast<LPCTSTR>(lParam))
                                      : mfcwnd::CommandPrompt(static_cast<UINT>(wParam));
        SetMessageText(prompt);
        if (result) *result = 0;
        return TRUE;
    }
    default: break;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

// --- CMDIFrameWnd

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext*)
{
    QMainWindow* window = GetMainWindow();
    if (!window) return FALSE;
    // Made during OnCreate, so it exists once the frame has been created; child frames cannot be
    // loaded without it.
    m_pMdiArea = new QMdiArea(window);
    m_pMdiArea->setViewMode(QMdiArea::SubWindowView);
    window->setCentralWidget(m_pMdiArea);
    return TRUE;
}

// Creation order does not change when another window is activated, so an index means the same
// window in the menu, in OnCmdMsg and in the "More Windows" dialog. Sub-windows that hold no
// CMDIChildWnd are left out.
std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const
{
    std::vector<CMDIChildWnd*> result;
    if (!m_pMdiArea) return result;
    for (QMdiSubWindow* sub : m_pMdiArea->subWindowList(QMdiArea::CreationOrder))
        if (auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(sub->widget()))))
            result.push_back(child);
    return result;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive(BOOL* maximized) const
{
    CMDIChildWnd* child = nullptr;
    if (m_pMdiArea) {
        QMdiSubWindow* sub = m_pMdiArea->activeSubWindow();
        if (!sub) {
            // without a focused window (no display focus), the top-most one
            const auto list = m_pMdiArea->subWindowList(QMdiArea::StackingOrder);
            // Stacking order runs from bottom to top, so the last one is in front.
            if (!list.isEmpty()) sub = list.back();
        }
        if (sub) child = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(sub->widget())));
        if (maximized) *maximized = sub && sub->isMaximized();
    } else if (maximized) {
        *maximized = FALSE;
    }
    return child;
}

void CMDIFrameWnd::MDIActivate(CWnd* child)
{
    if (!m_pMdiArea || !child || !child->GetWidget()) return;
    // addSubWindow made the sub-window the parent of the child's widget, and the MDI area
    // activates sub-windows, not their contents.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(child->GetWidget()->parentWidget()))
        m_pMdiArea->setActiveSubWindow(sub);
}

void CMDIFrameWnd::MDICascade()
{
    if (m_pMdiArea) m_pMdiArea->cascadeSubWindows();
}

void CMDIFrameWnd::MDITile()
{
    if (m_pMdiArea) m_pMdiArea->tileSubWindows();
}

CFrameWnd* CMDIFrameWnd::GetActiveFrame()
{
    CMDIChildWnd* child = MDIGetActive();
    return child ? static_cast<CFrameWnd*>(child) : this;
}

// Rebuilds the list of open windows each time the menu opens: earlier entries go, and new ones are
// added if this is the Window menu and there are child frames.
void CMDIFrameWnd::UpdateWindowList(QMenu* menu)
{
    if (!menu) return;
    bool windowMenu = false;
    for (QAction* action : menu->actions()) {
        if (action->property(kWindowListProperty).toBool()) {
            menu->removeAction(action);
            action->deleteLater();
            continue;
        }
        const UINT id = mfcwnd::ActionCommand(action);
        // The Window menu is recognised by its standard commands, not by its title. Old list
        // entries were skipped above and do not count.
        if (id >= ID_WINDOW_NEW && id <= AFX_IDM_WINDOW_LAST) windowMenu = true;
    }
    if (!windowMenu) return;
    const std::vector<CMDIChildWnd*> children = GetChildFrames();
    // Returning here also avoids a separator with nothing below it.
    if (children.empty()) return;
    const auto add = [menu](QAction* action) {
        action->setProperty(kWindowListProperty, true);
        menu->addAction(action);
        return action;
    };
    add(new QAction(menu))->setSeparator(true);
    // Guarded, because the frame can be gone by the time an entry is chosen.
    QPointer<QWidget> self(GetWidget());
    const auto command = [menu, add, self](UINT id, const QString& text) {
        QAction* action = add(new QAction(text, menu));
        mfcwnd::SetActionCommand(action, id);
        QObject::connect(action, &QAction::triggered, action, [self, id] {
            if (!self) return;
            if (CWnd* frame = CWnd::FromHandlePermanent(mfcwnd::HandleOf(self.data())))
                frame->SendMessage(WM_COMMAND, id, 0);
        });
        return action;
    };
    CMDIChildWnd* active = MDIGetActive();
    const std::size_t shown = std::min<std::size_t>(children.size(), kWindowListShown);
    for (std::size_t i = 0; i < shown; ++i) {
        QString title = children[i]->GetWidget() ? children[i]->GetWidget()->windowTitle() : QString();
        // A single & would mark a shortcut letter, so "A&B" becomes "A&&B" in order to show as
        // "A&B".
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        // The first child gets "&1" and the first id of the range, so OnCmdMsg finds the window
        // again by subtracting that id. The title is filled in last, so a "%1" inside it stays as
        // it is.
        QAction* action = command(AFX_IDM_FIRST_MDICHILD + static_cast<UINT>(i),
                                  QStringLiteral("&%1 %2").arg(i + 1).arg(title));
        // These entries are added after the menu's command update, so the check mark is set
        // directly.
        action->setCheckable(true);
        action->setChecked(children[i] == active);
    }
    // One further entry takes the id right after the listed windows and opens the dialog with the
    // complete list.
    if (children.size() > kWindowListShown)
        command(AFX_IDM_FIRST_MDICHILD + kWindowListShown, QStringLiteral("&More Windows..."));
}

void CMDIFrameWnd::OnMoreWindows()
{
    const std::vector<CMDIChildWnd*> children = GetChildFrames();
    QStringList titles;
    int current = 0;
    CMDIChildWnd* active = MDIGetActive();
    for (std::size_t i = 0; i < children.size(); ++i) {
        titles << (children[i]->GetWidget() ? children[i]->GetWidget()->windowTitle() : QString());
        // Preselects the active window; with none active, the first title stays selected.
        if (children[i] == active) current = static_cast<int>(i);
    }
    bool ok = false;
    const QString chosen = QInputDialog::getItem(GetWidget(), QStringLiteral("Select Window"),
                                                 QStringLiteral("&Select Window:"), titles, current, false, &ok);
    if (!ok) return;
    const int index = titles.indexOf(chosen);
    // the frames may have changed while the dialog was up
    const std::vector<CMDIChildWnd*> now = GetChildFrames();
    // The window must still be at its old index. With A, B and C open and B chosen, closing A
    // meanwhile puts C at index 1, so the comparison fails and nothing is activated.
    if (index >= 0 && static_cast<std::size_t>(index) < now.size() && now[static_cast<std::size_t>(index)] == children[static_cast<std::size_t>(index)])
        ActivateListed(now[static_cast<std::size_t>(index)]);
}

void CMDIFrameWnd::ActivateListed(CMDIChildWnd* child)
{
    // Activation by itself would leave a minimized window minimized.
    if (child->IsIconic()) child->MDIRestore();
    MDIActivate(child);
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // the Window menu's list: a command while its window (or the list's end) exists
    if (nID >= AFX_IDM_FIRST_MDICHILD && nID <= AFX_IDM_FIRST_MDICHILD + kWindowListShown) {
        const std::vector<CMDIChildWnd*> children = GetChildFrames();
        const std::size_t index = nID - AFX_IDM_FIRST_MDICHILD;
        const bool more = index == kWindowListShown;
        // The "more" entry needs more children than the menu lists, and a numbered entry needs a
        // window at its index. Otherwise the command is refused and not passed on.
        if (more ? children.size() <= kWindowListShown : index >= children.size()) return FALSE;
        if (nCode == CN_UPDATE_COMMAND_UI) {
            if (auto* ui = static_cast<CCmdUI*>(pExtra)) {
                ui->Enable(TRUE);
                // The entry for the complete list has no window of its own and so gets no check
                // mark.
                if (!more) ui->SetCheck(children[index] == MDIGetActive() ? 1 : 0);
            }
            return TRUE;
        }
        if (nCode != CN_COMMAND) return FALSE;
        // With handler info the caller just asks who would handle the command, so the target is
        // reported and nothing is run.
        if (pHandlerInfo) {
            static_cast<AFX_CMDHANDLERINFO*>(pHandlerInfo)->pTarget = this;
            return TRUE;
        }
        if (more)
            OnMoreWindows();
        else
            ActivateListed(children[index]);
        return TRUE;
    }
    // Other commands go to the active child and its view first, then along the frame's own route,
    // which ends at the application.
    if (CMDIChildWnd* child = MDIGetActive())
        if (child->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// --- CMDIChildWnd

BOOL CMDIChildWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context)
{
    // Without a parent the main window is used; either way it has to be an MDI frame with its area
    // in place. Unlike the base version, this one loads neither a menu nor accelerators.
    if (!parent) parent = AfxGetMainWnd();
    // Set before CreateEx, because CreateWidget takes the MDI area from it.
    m_pMDIFrame = dynamic_cast<CMDIFrameWnd*>(parent);
    if (!m_pMDIFrame || !m_pMDIFrame->GetMdiArea()) return FALSE;
    m_nIDHelp = resourceId;
    CString title;
    if (title.LoadString(resourceId)) {
        const int nl = title.Find(u'\n');
        m_strTitle = nl < 0 ? title : title.Left(nl);
    }
    m_pCreateContext = context;
    // Created hidden; ActivateFrame shows the window later, when its size and state are decided.
    const BOOL ok = CreateEx(0, nullptr, m_strTitle, (style | WS_CHILD) & ~WS_VISIBLE, 0, 0, 400, 300,
                             m_pMDIFrame->GetSafeHwnd(), nullptr, context);
    m_pCreateContext = nullptr;
    return ok;
}

QWidget* CMDIChildWnd::CreateWidget(QWidget*, DWORD, DWORD)
{
    if (!m_pMDIFrame || !m_pMDIFrame->GetMdiArea()) return nullptr;
    // Made without a parent, since addSubWindow wraps it in a new sub-window and sets the parent
    // itself.
    auto* w = new mfcwnd::Bridge<QMainWindow>(this, nullptr, Qt::Widget);
    QMdiSubWindow* sub = m_pMDIFrame->GetMdiArea()->addSubWindow(w);
    // Without this attribute, closing the sub-window would just hide it and leave it in the MDI
    // area's list.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    return w;
}

void CMDIChildWnd::AttachViewWidget(QWidget* widget)
{
    if (QMainWindow* window = GetMainWindow()) window->setCentralWidget(widget);
}

void CMDIChildWnd::OnDestroy()
{
    CFrameWnd::OnDestroy();
    // the sub-window goes with its frame
    if (QWidget* w = GetWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) sub->deleteLater();
}

void CMDIChildWnd::MDIActivate()
{
    if (m_pMDIFrame) m_pMDIFrame->MDIActivate(this);
}

void CMDIChildWnd::MDIMaximize()
{
    if (QWidget* w = GetWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) sub->showMaximized();
}

void CMDIChildWnd::MDIRestore()
{
    if (QWidget* w = GetWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) sub->showNormal();
}

void CMDIChildWnd::MDIDestroy() { DestroyWindow(); }

// The state is read from the sub-window, which is what gets maximized; the frame's own widget
// merely fills it.
BOOL CMDIChildWnd::IsZoomed() const
{
    QWidget* w = GetWidget();
    auto* sub = w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
    return sub && sub->isMaximized();
}

BOOL CMDIChildWnd::IsIconic() const
{
    QWidget* w = GetWidget();
    auto* sub = w ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
    return sub && sub->isMinimized();
}

void CMDIChildWnd::ActivateFrame(int showCommand)
{
    QWidget* w = GetWidget();
    if (!w) return;
    auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    // The widget was created hidden, and showing the sub-window would not reveal a child that was
    // explicitly hidden.
    w->show();
    if (sub) {
        if (showCommand == SW_SHOWMAXIMIZED)
            sub->showMaximized();
        else if (showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE)
            sub->showMinimized();
        else {
            // A window shown for the first time and not maximized takes the
            // default size of a new child window, three quarters of the
            // client area, not the few pixels of its caption.
            if (!sub->property("mfcwnd-shown-normal").toBool() && sub->mdiArea()) {
                // The mark makes this happen once, so a size the user chose later is kept. A
                // viewport of 1200 by 800 gives a window of 900 by 600.
                sub->setProperty("mfcwnd-shown-normal", true);
                sub->resize(sub->mdiArea()->viewport()->size() * 3 / 4);
            }
            sub->show();
        }
    }
    MDIActivate();
}

// The document's title replaces the resource title instead of being joined to it.
void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle)
{
    CString title = m_strTitle;
    if (addToTitle)
        if (CDocument* doc = GetActiveDocument()) title = doc->GetTitle();
    if (QWidget* w = GetWidget()) {
        // Both widgets get the title: UpdateWindowList reads it from the frame's widget, and the
        // sub-window shows it in its caption.
        w->setWindowTitle(QString::fromUtf16(title.GetString()));
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            sub->setWindowTitle(QString::fromUtf16(title.GetString()));
    }
    // The outer frame's caption is refreshed as well, after the child's own.
    if (m_pMDIFrame) m_pMDIFrame->OnUpdateFrameTitle(TRUE);
}
