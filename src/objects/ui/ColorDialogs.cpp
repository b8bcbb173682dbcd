#include "ColorDialogs.h"

#include "objects/MtxArrayLegacy.h"

#include <plvc/ColorPicker.h>

namespace plotix {

void InstallColorDialogs()
{
    ColorDialogs dialogs;
    dialogs.palette = [](int, COLORREF& color, const RECT& anchor) {
        // the panel drops down from a colour button; the table's own button lies
        // outside the library, so an unplaced one stands in for it and the
        // panel drops down under the control that asked
        plvc::CColorButton owner;
        owner.Initialize(shr::Color4b(color, 255), true, 0);
        plvc::CColorDlg panel;
        panel.m_pOwner = &owner;
        panel.SetDropAnchor(anchor);
        panel.m_color = shr::Color4b(color, 255);
        if (panel.DoModal() == IDOK) {
            color = panel.m_color.GetCOLORREF();
            return ColorDialogs::Chosen;
        }
        return panel.m_customRequested ? ColorDialogs::EditorRequested : ColorDialogs::Cancelled;
    };
    dialogs.editor = [](COLORREF initial, COLORREF& chosen) {
        plvc::CColorEditDlg editor(initial, 0, nullptr, nullptr);
        if (editor.DoModal() != IDOK) return false;
        chosen = editor.GetColor();
        return true;
    };
    dialogs.select = [](shr::Color4b& color, int& opacityPercent) {
        plvc::CColorSelectDlg select(color, nullptr, false);
        if (select.DoModal() != IDOK) return false;
        opacityPercent = static_cast<int>(select.GetOpacityPercent());
        return true;
    };
    SetColorDialogs(std::move(dialogs));
}

}  // namespace plotix
