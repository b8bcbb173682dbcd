// Where the worksheet layer's dialogs open: at the one stored position
// ("DlgPosLeft", "DlgPosTop" under the layer's "Settings" key) of the
// last dialog closed, else centred on the parent's client area, and kept
// on the screen.
#pragma once

#include "worksheet/WksLib.h"

class CWnd;

namespace wkslib2 {

// The centre of the parent's client rectangle (screen coordinates) less
// half the dialog's size, each half truncated toward zero.
void DefaultDialogPosition(int clientLeft, int clientTop, int clientRight, int clientBottom, int width, int height,
                           int& x, int& y);
// A negative coordinate becomes 0; any other is kept below screen - size,
// which is itself negative for a dialog larger than the screen.
void ClampDialogPosition(int& x, int& y, int width, int height, int screenWidth, int screenHeight);

// Moves the dialog to its place; its size stays and it is not repainted.
void PlaceDialog(CWnd* parent, CWnd* dialog);
// Stores the window's top-left screen corner as the shared position.
void StoreDialogPosition(CWnd* window);

}  // namespace wkslib2
