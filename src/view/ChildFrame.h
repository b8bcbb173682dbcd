// The window of the open project's view inside the main frame: opens
// maximized when the user left it so, keeps its caption in step with the
// project's name and modified mark, and has the main frame store the window
// placement when it closes.
#pragma once

#include <mfcwnd/Frame.h>

class CPlotixDoc;

class CChildFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(CChildFrame)
public:
    CChildFrame();
    ~CChildFrame() override;

    BOOL LoadFrame(UINT resourceId, DWORD style = 0, CWnd* parent = nullptr,
                   CCreateContext* context = nullptr) override;
    BOOL DestroyWindow() override;
    void ActivateFrame(int showCommand = -1) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The caption: the title, ":<n>" for a window number above 0, "*" when modified.
    static CString MakeTitle(const CString& title, int windowNumber, bool modified);
    // The show command of activation: masked with 3 while "Maximize view" is on.
    static int MaskShowCommand(int showCommand, bool maximizeView);

    int m_nLastModified = 0;

protected:
    void OnSize(UINT type, int cx, int cy) override;
    CPlotixDoc* GetFrameDocument();
};
