/*
 * Moves numbers and lengths between a dialog's edit fields and variables, in two styles. Direct
 * readers take the dialog and answer false on bad input, while the DDX and DDV functions work
 * inside a data exchange and abort it through Fail. Lengths are stored in whole mils but typed and
 * shown in page units, so the conversion happens here at the field. A missing control reads as
 * empty text.
 */
#include "DialogFields.h"

#include <commonlib/Logger.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace plvc {
namespace {

constexpr UINT kInvalidNumber = 17837;

// A field's text as the library reads it: at most 79 characters.
CString FieldText(CWnd* dialog, int controlId)
{
    CWnd* control = dialog ? dialog->GetDlgItem(controlId) : nullptr;
    CString text;
    if (control) control->GetWindowText(text);
    text.Truncate(79);
    return text;
}

void SetFieldText(CWnd* dialog, int controlId, const CString& text)
{
    if (CWnd* control = dialog ? dialog->GetDlgItem(controlId) : nullptr) control->SetWindowText(text);
}

CString FieldTextForExchange(CDataExchange* dx, int controlId)
{
    // Records the field that Fail returns the focus to, so it has to come before the text is
    // checked.
    dx->PrepareEditCtrl(controlId);
    return FieldText(dx->m_pDlgWnd, controlId);
}

void ForEachItem(CWnd* dialog, int firstId, int lastId, const std::function<void(CWnd&)>& action)
{
    if (!dialog) return;
    // Both ends are included, and ids without a control are passed over, so a range may have gaps.
    for (int id = firstId; id <= lastId; ++id)
        if (CWnd* control = dialog->GetDlgItem(id)) action(*control);
}

}  // namespace

// The constant false lets a caller report the error and fail in one return statement.
bool DlgItemErrorText(CWnd* dialog, int controlId, const CString& text)
{
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Error: %s", text);
    ShowMessageBox(AppName(), text, MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL);
    mfcwnd::ReturnFocusToItem(dialog, controlId);
    return false;
}

bool GetDlgItemDouble(CWnd* dialog, int controlId, double& value, int mode, double min, double max)
{
    // Parsed into a local, so the caller's value stays unchanged when the number or its range is
    // refused.
    double v = 0.0;
    if (!ParseDialogNumber(FieldText(dialog, controlId), v)) return DlgItemError(dialog, controlId, kInvalidNumber);
    CString message;
    if (RangeError(v, mode, min, max, message)) return DlgItemErrorText(dialog, controlId, message);
    value = v;
    return true;
}

// Shows no message and checks no range, for callers that handle bad input themselves.
bool ReadDlgItemDouble(CWnd* dialog, int controlId, double& value)
{
    return ParseDialogNumber(FieldText(dialog, controlId), value);
}

bool ReadDlgItemInt(CWnd* dialog, int controlId, std::int32_t& value)
{
    const std::string narrow = mfc::ToCp1252(FieldText(dialog, controlId).str());
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old error would look
    // like a new one.
    errno = 0;
    const long v = std::strtol(narrow.c_str(), &end, 10);
    // Refuses text without digits and numbers beyond 32 bits; the explicit limits matter where
    // long is 64 bits wide.
    if (end == narrow.c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // Only blanks may follow the number: "12 " is accepted, "12a" and "12.5" are not.
    if (*end) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

// Answers false only for an empty field, with mils set to 0. Other text is read as far as it is a
// number, so "2.5x" counts as 2.5 and "x" as 0.
bool GetDlgItemLength(CWnd* dialog, int controlId, std::int32_t& mils)
{
    mils = 0;
    CString text = FieldText(dialog, controlId);
    if (text.IsEmpty()) return false;
    std::string narrow = mfc::ToCp1252(text.str());
    mils = PageUnitsToMils(std::strtod(narrow.c_str(), nullptr));
    return true;
}

bool GetDlgItemLengthChecked(CWnd* dialog, int controlId, std::int32_t& mils, int mode, std::int32_t minMils,
                             std::int32_t maxMils)
{
    double value = 0.0;
    // The limits are converted to page units, so the check and its message use the unit the user
    // typed in.
    if (!GetDlgItemDouble(dialog, controlId, value, mode, MilsToPageUnits(minMils), MilsToPageUnits(maxMils))) return false;
    mils = PageUnitsToMils(value);
    return true;
}

void SetDlgItemLength(CWnd* dialog, int controlId, double mils, int decimals)
{
    SetFieldText(dialog, controlId, FormatLength(mils, decimals));
}

void SetDlgItemLength(CWnd* dialog, int controlId, std::int32_t mils, int decimals)
{
    SetDlgItemLength(dialog, controlId, static_cast<double>(mils), decimals);
}

void DDX_Double(CDataExchange* dx, int controlId, double& value)
{
    if (!dx->m_bSaveAndValidate) {
        dx->PrepareEditCtrl(controlId);
        // %G writes up to six significant digits, so 0.1234567 appears as 0.123457.
        SetFieldText(dx->m_pDlgWnd, controlId, CString(mfc::Format(u"%G", value)));
        return;
    }
    if (!ParseDialogNumber(FieldTextForExchange(dx, controlId), value)) {
        ErrorBox(kInvalidNumber);
        dx->Fail();
    }
}

void DDX_Int(CDataExchange* dx, int controlId, std::int32_t& value)
{
    if (!dx->m_bSaveAndValidate) {
        dx->PrepareEditCtrl(controlId);
        SetFieldText(dx->m_pDlgWnd, controlId, CString(mfc::Format(u"%d", value)));
        return;
    }
    std::string narrow = mfc::ToCp1252(FieldTextForExchange(dx, controlId).str());
    int v = 0;
    // Reads a leading integer and ignores what follows, so "12abc" gives 12, where ReadDlgItemInt
    // would refuse it.
    if (std::sscanf(narrow.c_str(), "%d", &v) != 1) {
        ErrorBox(kInvalidNumber);
        // Fail throws, as in MFC, so the assignment below is reached only with a number that was
        // read.
        dx->Fail();
    }
    value = v;
}

void DDX_Length(CDataExchange* dx, int controlId, std::int32_t& mils, int decimals)
{
    if (!dx->m_bSaveAndValidate) {
        dx->PrepareEditCtrl(controlId);
        SetDlgItemLength(dx->m_pDlgWnd, controlId, mils, decimals);
        return;
    }
    double value = 0.0;
    if (!ParseDialogNumber(FieldTextForExchange(dx, controlId), value)) {
        ErrorBox(kInvalidNumber);
        dx->Fail();
    }
    mils = PageUnitsToMils(value);
}

void DDV_Range(CDataExchange* dx, double value, int mode, double min, double max)
{
    // Checks only while saving. It belongs right after the field's DDX call, because Fail returns
    // the focus to the field prepared last.
    if (dx->m_bSaveAndValidate && !CheckRange(value, mode, min, max)) dx->Fail();
}

void DDV_Range(CDataExchange* dx, std::int32_t value, int mode, std::int32_t min, std::int32_t max)
{
    DDV_Range(dx, static_cast<double>(value), mode, static_cast<double>(min), static_cast<double>(max));
}

void DDV_LengthRange(CDataExchange* dx, std::int32_t mils, int mode, std::int32_t minMils, std::int32_t maxMils)
{
    DDV_Range(dx, MilsToPageUnits(mils), mode, MilsToPageUnits(minMils), MilsToPageUnits(maxMils));
}

void EnableDlgItems(CWnd* dialog, int firstId, int lastId, BOOL enable)
{
    ForEachItem(dialog, firstId, lastId, [enable](CWnd& control) { control.EnableWindow(enable); });
}

void ShowDlgItems(CWnd* dialog, int firstId, int lastId, BOOL show)
{
    ForEachItem(dialog, firstId, lastId, [show](CWnd& control) { control.ShowWindow(show ? SW_SHOW : SW_HIDE); });
}

}  // namespace plvc
