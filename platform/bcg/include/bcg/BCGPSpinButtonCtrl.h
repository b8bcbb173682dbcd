// The toolkit's spin button: the class library's up-down control, drawn in
// the toolkit's look (here Qt's). It adds nothing to the control's
// behaviour; subclasses handle its UDN_DELTAPOS through their message map.
#pragma once

#include <mfcwnd/UpDown.h>

class CBCGPSpinButtonCtrl : public CSpinButtonCtrl {
    DECLARE_DYNAMIC(CBCGPSpinButtonCtrl)
public:
    CBCGPSpinButtonCtrl() = default;
};
