#include <bcg/BCGPFrame.h>

#include <QMainWindow>
#include <QMenuBar>

IMPLEMENT_DYNCREATE(CBCGPMDIFrameWnd, CMDIFrameWnd)
IMPLEMENT_DYNCREATE(CBCGPMenuBar, CWnd)


CBCGPMenuBar::~CBCGPMenuBar()
{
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
    m_hMenu = IsMenu(menu) ? menu : nullptr;
    if (auto* bar = qobject_cast<QMenuBar*>(GetWidget())) {
        bar->clear();
        // choosing an item sends its command to the frame
        if (m_hMenu) mfcwnd::FillMenu(bar, nullptr, m_hMenu, m_pFrame ? static_cast<CWnd*>(m_pFrame) : GetParent());
    }
}
