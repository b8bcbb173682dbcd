// The borderless panel a drop-down button opens: a Qt popup placed right
// under its button, which Qt closes on a click outside it (the panel then
// ends as cancelled). A click on the panel's own client area cancels too.
#pragma once

#include <plvc/Buttons.h>

#include <shrgui/DialogEx.h>

namespace plvc {

class CDropDownPanel : public shrgui::CDialogEx {
    DECLARE_DYNAMIC(CDropDownPanel)
public:
    CDropDownPanel(const DlgTemplate& dialogTemplate, CDropButton* owner)
        : shrgui::CDialogEx(dialogTemplate), m_pOwnerButton(owner)
    {
    }

    // Where the panel drops down when its button has no window (screen
    // pixels; empty: under the button).
    void SetDropAnchor(const RECT& screen) { m_dropAnchor = screen; }

protected:
    // Makes the panel a popup and places it under its button, or under the
    // anchor when the button has no window.
    void ShowAsDropDown();
    void OnLButtonDown(UINT flags, CPoint point) override;
    // Ends the panel through its command (posted: after the current message).
    void PostCommand(UINT id) { PostMessage(WM_COMMAND, id); }

    CDropButton* m_pOwnerButton;
    CRect m_dropAnchor;
};

}  // namespace plvc
