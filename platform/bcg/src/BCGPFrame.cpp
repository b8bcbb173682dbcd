#include <bcg/BCGPFrame.h>

#include <QMainWindow>
#include <QMenuBar>

IMPLEMENT_DYNCREATE(CBCGPMDIFrameWnd, CMDIFrameWnd)
IMPLEMENT_DYNCREATE(CBCGPMenuBar, CWnd)

namespace {

void Fill(QMenu* target, QMenuBar* bar, HMENU menu, int depth)
{
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n && depth < 32; ++i) {
        char16_t text[256];
        GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
        const QString label = QString::fromUtf16(text);
        if (HMENU sub = GetSubMenu(menu, i)) {
            QMenu* child = target ? target->addMenu(label) : bar->addMenu(label);
            Fill(child, nullptr, sub, depth + 1);
        } else if (target) {
            if (label.isEmpty())
                target->addSeparator();
            else
                target->addAction(label);
        } else {
            bar->addAction(label);
        }
    }
}

}  // namespace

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
        if (m_hMenu) Fill(nullptr, bar, m_hMenu, 0);
    }
}
