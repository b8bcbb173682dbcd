// The common library's colour dialogs behind the formatted-text table's
// "Color..." and "Background..." buttons (plotix::ColorDialogs).
#pragma once

namespace plotix {

// The palette (plvc::CColorDlg), the custom colour editor
// (plvc::CColorEditDlg) and "Select Color" (plvc::CColorSelectDlg).
void InstallColorDialogs();

}  // namespace plotix
