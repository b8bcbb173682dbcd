// The dialogs that file open shows: the layer's Open and Import Data
// dialog over the readable formats (with "&Load Database" when asked for),
// the "File Types" question for a file of unknown type, and a list to
// choose a workbook's sheet.
#pragma once

#include "worksheet/WlOpen.h"

namespace wkslib2 {

IWlOpenUi* DialogOpenUi();

}  // namespace wkslib2
