/*
 * Keeps an MDI frame's menu in step with its active child window. Activating a sub-window runs
 * UpdateFrameMenu, which picks the menu of the child's document template or else the default, and
 * hands it to the frame's CBCGPMenuBar or, without one, to SetMenu. The menu bar rebuilds its Qt
 * menus from the handle. Frame and bar point at each other, a link made when the bar is created.
 */
#include <bcg/BCGPFrame.h>

#include <mfcwnd/DocTemplate.h>
#include <mfcwnd/ResourceTables.h>
#include <mfcwnd/Document.h>

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

IMPLEMENT_DYNCREATE(CBCGPMDIFrameWnd, CMDIFrameWnd)
IMPLEMENT_DYNCREATE(CBCGPMenuBar, CWnd)


CBCGPMDIFrameWnd::~CBCGPMDIFrameWnd()
{
    // The frame owns the menus it loaded for templates; the default menu is not in this map.
    for (const auto& [id, menu] : m_templateMenus) ::DestroyMenu(menu);
}

BOOL CBCGPMDIFrameWnd::OnCreateClient(LPCREATESTRUCT createStruct, CCreateContext* context)
{
    if (!CMDIFrameWnd::OnCreateClient(createStruct, context)) return FALSE;
    // the user switching between windows switches the menus; the window's
    // widgets may outlive the frame (deleted later), so the frame is found
    // through its window each time
    QPointer<QWidget> window(GetWidget());
    QObject::connect(m_pMdiArea, &QMdiArea::subWindowActivated, m_pMdiArea, [window](QMdiSubWindow*) {
        if (!window) return;
        if (auto* frame = dynamic_cast<CBCGPMDIFrameWnd*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(window.data()))))
            frame->UpdateFrameMenu();
    });
    return TRUE;
}

void CBCGPMDIFrameWnd::UpdateFrameMenu(CMDIChildWnd* going)
{
    CMDIChildWnd* child = MDIGetActive();
    // A window that is going may still be the active one, so the topmost other child decides the
    // menu. Qt lists the stack bottom first, hence the reverse walk.
    if (child == going && m_pMdiArea) {
        child = nullptr;
        const auto list = m_pMdiArea->subWindowList(QMdiArea::StackingOrder);
        for (auto it = list.rbegin(); it != list.rend() && !child; ++it) {
            auto* other = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf((*it)->widget())));
            if (other != going) child = other;
        }
    }
    HMENU menu = m_hMenuDefault;
    CDocument* doc = child ? child->GetActiveDocument() : nullptr;
    if (CDocTemplate* tmpl = doc ? doc->GetDocTemplate() : nullptr) {
        // Templates with the same resource id share one menu. A failed load leaves a null entry,
        // which keeps the default menu and is tried again next time.
        HMENU& shared = m_templateMenus[tmpl->GetResourceId()];
        if (!shared) shared = LoadMenuW(AfxGetResourceHandle(), MAKEINTRESOURCE(tmpl->GetResourceId()));
        if (shared) menu = shared;
    }
    if (menu == m_hMenu) return;
    m_hMenu = menu;
    if (m_pMenuBar)
        m_pMenuBar->CreateFromMenu(menu);
    else
        SetMenu(menu);
}

CBCGPMenuBar::~CBCGPMenuBar()
{
    // Only the bar the frame still points at clears the link; a later bar may have taken its
    // place.
    if (m_pFrame && m_pFrame->m_pMenuBar == this) m_pFrame->m_pMenuBar = nullptr;
}

BOOL CBCGPMenuBar::Create(CWnd* parent, UINT id)
{
    if (!CWnd::Create(u"BCGPMenuBar", nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, parent, id)) return FALSE;
    if (auto* frame = dynamic_cast<CBCGPMDIFrameWnd*>(parent)) {
        m_pFrame = frame;
        frame->m_pMenuBar = this;
        if (auto* window = qobject_cast<QMainWindow*>(frame->GetWidget()))
            window->setMenuBar(static_cast<QMenuBar*>(GetWidget()));
    }
    return TRUE;
}

QWidget* CBCGPMenuBar::CreateWidget(QWidget* parent, DWORD, DWORD) { return new mfcwnd::Bridge<QMenuBar>(this, parent); }

void CBCGPMenuBar::CreateFromMenu(HMENU menu)
{
    // An invalid handle counts as no menu and leaves the bar empty.
    m_hMenu = IsMenu(menu) ? menu : nullptr;
    if (auto* bar = qobject_cast<QMenuBar*>(GetWidget())) {
        // a command chosen from one of the old menus may be what changes the
        // bar: those menus go once it has returned
        const QList<QMenu*> menus = bar->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        bar->clear();
        for (QMenu* menu : menus) {
            QObject::disconnect(menu, nullptr, nullptr, nullptr);
            menu->deleteLater();
        }
        // choosing an item sends its command to the frame
        if (m_hMenu) mfcwnd::FillMenu(bar, nullptr, m_hMenu, m_pFrame ? static_cast<CWnd*>(m_pFrame) : GetParent());
    }
}
