// Frame windows: a CFrameWnd owns a QMainWindow. The multi-document frame
// is the same window kind under its own run-time class.
#pragma once

#include <mfcwnd/CWnd.h>

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                const RECT& rect = RECT{0, 0, 640, 480}, CWnd* parent = nullptr);

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
};

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
};
