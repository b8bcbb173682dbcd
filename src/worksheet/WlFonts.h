// The worksheet view's Font command: the engine's variable-pitch and
// fixed-pitch fonts, changed for every worksheet view.
#pragma once

#include "worksheet/WksLib.h"

class CWnd;

namespace wkslib2 {

class CWksDoc;
class CWksView;

// The four fields of the "Font" dialog.
struct WlFontChoice {
    shr::GString variableFace = u"Arial";
    int variableSize = 10;
    shr::GString fixedFace = u"Courier New";
    int fixedSize = 10;
};
// The Font dialog: edits the fields and answers IDOK or IDCANCEL. It is
// CFontDlg unless another is set; with none the command is unavailable.
using WlFontDialogFn = INT_PTR (*)(CWnd* parent, WlFontChoice& choice);
void wlSetFontDialog(WlFontDialogFn run);
bool wlHasFontDialog();

// Sets both engine fonts and repaints every view of the document's template.
void wlSetWorksheetFonts(CWksDoc* document, const shr::GString& variableFace, int variableSize,
                         const shr::GString& fixedFace, int fixedSize);
// The command of a view: the dialog with the engine's fonts; on OK they are set.
bool wlFontCommand(CWksView* view);

}  // namespace wkslib2
