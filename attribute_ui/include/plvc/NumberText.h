// The one reading rule for numbers typed into dialog fields: a text of 1
// to 78 characters (a field's 80-character buffer less what shows a cut)
// that starts with a number, white space before it allowed and anything
// after it ignored ("2.50 in" reads 2.5, "12abc" 12). The decimal point is
// always '.', whatever the user's locale, and "nan" and "inf" are not
// numbers. Shared by the library's dialogs and the program's.
#pragma once

#include <mfc/CString.h>

namespace plvc {

// Stores the number and returns true when the text follows the rule;
// otherwise leaves value alone.
bool ParseDialogNumber(const CString& text, double& value);

}  // namespace plvc
