// The toolkit's multi-document frame and its menu bar.
#pragma once

#include <mfcwnd/afxwin.h>

class CBCGPMenuBar;

class CBCGPMDIFrameWnd : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CBCGPMDIFrameWnd)
public:
    // The frame's menu bar, or null when it has none.
    CBCGPMenuBar* GetMenuBar() const { return m_pMenuBar; }

private:
    friend class CBCGPMenuBar;
    CBCGPMenuBar* m_pMenuBar = nullptr;
};

// A menu bar over a menu; created in a toolkit frame, it becomes that
// frame's menu bar.
class CBCGPMenuBar : public CWnd {
    DECLARE_DYNCREATE(CBCGPMenuBar)
public:
    ~CBCGPMenuBar() override;
    BOOL Create(CWnd* parent, UINT id = 0xE801);
    // Shows the items of menu (not owned).
    void CreateFromMenu(HMENU menu);
    HMENU GetHMenu() const { return m_hMenu; }

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

private:
    HMENU m_hMenu = nullptr;
    CBCGPMDIFrameWnd* m_pFrame = nullptr;
};
