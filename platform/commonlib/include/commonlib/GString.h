// commonlib's string: the same UTF-16 text as the class library's CString.
#pragma once

#include <mfc/CString.h>

namespace shr {
using GString = CString;
}
