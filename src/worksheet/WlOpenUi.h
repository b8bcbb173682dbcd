// The plain dialogs that file open shows until the layer's own Open, Open
// Format and sheet selection dialogs take their place: the program's file
// dialog with the readable formats, and a list to choose a format or a sheet.
#pragma once

#include "worksheet/WlOpen.h"

namespace wkslib2 {

IWlOpenUi* PlainOpenUi();

}  // namespace wkslib2
