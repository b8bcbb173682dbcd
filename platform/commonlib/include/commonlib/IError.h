// commonlib's error sink: outside libraries report their errors and ask
// their questions through it, and the host decides how they are shown.
#pragma once

#include <commonlib/GString.h>

namespace shr {

class IError {
public:
    // The buttons of a warning. Any int is a value of the type, so that a
    // style from a caller that knows more styles is shown as a plain warning.
    enum WarnStyle : int {
        WarnOk = 0,
        WarnOkCancel = 1,
        WarnYesNo = 2,
        WarnYesNoCancel = 3,
    };

    virtual ~IError() = default;
    // Shows a warning; returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO).
    virtual int Warning(WarnStyle style, const GString& caption, const GString& message) = 0;
    // Reports an error raised at a place in the source.
    virtual int ErrorMsg(const GString& caption, const GString& message, const GString& module, const GString& file,
                         int line) = 0;
    virtual int ErrorMsg(const GString& caption, const GString& message) = 0;
};

}  // namespace shr
