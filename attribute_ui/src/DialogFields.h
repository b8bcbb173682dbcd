// Numbers and lengths in dialog fields: reading, checking, writing, and the
// data exchange of the library's dialogs. Internal to PlvComLib4u.
#pragma once

#include "LocalUtil.h"

#include <mfcwnd/Dialog.h>

#include <cstdint>

namespace plvc {

// Error box about one control (captioned with the application name), then
// the focus to that control with its text selected. Always false.
bool DlgItemErrorText(CWnd* dialog, int controlId, const CString& text);
template <typename... Args>
bool DlgItemError(CWnd* dialog, int controlId, UINT id, const Args&... args)
{
    return DlgItemErrorText(dialog, controlId, LoadMessageText(id, args...));
}

// Reads a number (1 to 78 characters that "%lf" reads) and checks it with a
// range mode; on failure an error box about the control, and false.
bool GetDlgItemDouble(CWnd* dialog, int controlId, double& value, int mode, double min, double max);
// Reads a number without a check or a message; stores it only when read.
bool ReadDlgItemDouble(CWnd* dialog, int controlId, double& value);
// Reads a signed whole number (blanks around it allowed), as the system
// reads a dialog item's integer; false, and nothing stored, otherwise.
bool ReadDlgItemInt(CWnd* dialog, int controlId, std::int32_t& value);
// Reads a length in page units as mils; false (and 0) for an empty field.
bool GetDlgItemLength(CWnd* dialog, int controlId, std::int32_t& mils);
bool GetDlgItemLengthChecked(CWnd* dialog, int controlId, std::int32_t& mils, int mode, std::int32_t minMils,
                             std::int32_t maxMils);
// Writes a length in page units with its unit ("1.00 in", "2.54 cm").
void SetDlgItemLength(CWnd* dialog, int controlId, double mils, int decimals);
void SetDlgItemLength(CWnd* dialog, int controlId, std::int32_t mils, int decimals);

void DDX_Double(CDataExchange* dx, int controlId, double& value);
void DDX_Int(CDataExchange* dx, int controlId, std::int32_t& value);
void DDX_Length(CDataExchange* dx, int controlId, std::int32_t& mils, int decimals);
void DDV_Range(CDataExchange* dx, double value, int mode, double min, double max);
void DDV_Range(CDataExchange* dx, std::int32_t value, int mode, std::int32_t min, std::int32_t max);
void DDV_LengthRange(CDataExchange* dx, std::int32_t mils, int mode, std::int32_t minMils, std::int32_t maxMils);

// Enables or shows every control whose id lies in [firstId, lastId].
void EnableDlgItems(CWnd* dialog, int firstId, int lastId, BOOL enable);
void ShowDlgItems(CWnd* dialog, int firstId, int lastId, BOOL show);

}  // namespace plvc
