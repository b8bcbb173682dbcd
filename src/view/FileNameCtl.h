// A file-name edit with one or two small buttons at its right end: browse
// (an open folder) and information. A button tells the edit's parent with
// WM_COMMAND: the edit's id in the low word, 17143 (browse) or 17142
// (information) in the high word and the edit's window as lParam. The
// buttons follow the edit's enabled state; the text holds at most 259
// characters.
#pragma once

#include <mfcwnd/Controls.h>
#include <mfcwnd/ToolBarCtrl.h>

#include <memory>

class CDataExchange;

namespace plotix_obsolete {

class CFileNameCtl : public CEdit {
public:
    // Flag bits of AddBrowseButtons.
    static constexpr UINT kInfoButton = 1;
    static constexpr UINT kBrowseButton = 2;
    static constexpr UINT kInfoCommand = 32936;
    static constexpr UINT kBrowseCommand = 32935;
    static constexpr WORD kInfoNotification = 17142;
    static constexpr WORD kBrowseNotification = 17143;
    static constexpr UINT kToolBarId = 1212;

    CFileNameCtl();
    ~CFileNameCtl() override;

    // Shrinks the edit from the right by one button width per button, makes
    // it at least as high as a button (up to 1.5 times its height, grown
    // about its middle) and puts the buttons in the freed strip. The edit
    // must have a parent (an internal error otherwise); no flags, no buttons.
    void AddBrowseButtons(UINT flags);
    void EnableBrowseButton(UINT command, BOOL enable);
    CToolBarCtrl* GetToolBar() const { return m_pToolBar.get(); }

    // The buttons' commands become the notifications to the parent.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::unique_ptr<CToolBarCtrl> m_pToolBar;
    class EnableWatch;
    EnableWatch* m_pWatch = nullptr;  // owned by the edit's widget
};

}  // namespace plotix_obsolete

// On the first exchange only (the control has no window yet): takes over the
// dialog item, adds the buttons and sets the text. Later exchanges do nothing;
// the dialog reads the text itself.
void DDX_FileNameCtl(CDataExchange* dx, int id, plotix_obsolete::CFileNameCtl& control, const CString& text,
                     UINT flags);
