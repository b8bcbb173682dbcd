#include <mfcwnd/Frame.h>

#include <QMainWindow>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)

BOOL CFrameWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent)
{
    return CreateEx(0, className, windowName, style & ~WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->GetSafeHwnd() : nullptr, nullptr);
}

QWidget* CFrameWnd::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    return new mfcwnd::Bridge<QMainWindow>(this, parent, Qt::Window);
}
