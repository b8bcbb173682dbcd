/*
 * Reads, checks and writes the values of dialog items, and arranges the buttons, list cells and
 * trees of dialogs. Item text is parsed to a double, tested by RangeMessage, and then rounded or
 * converted by the caller's variant; a failure gives a message and leaves the caller's output as
 * it was. Page distances are kept in thousandths of an inch but shown and checked in inches or
 * centimetres, as the global page units say. The DDX and DDV functions put the same helpers into
 * MFC's data exchange and end it through Fail.
 */
#include "DlgUtil.h"

#include "doc/GlobalOptions.h"
#include "doc/Units.h"

#include <mfc/Format.h>
#include <mfcwnd/Controls.h>
#include <mfcwnd/ListCtrl.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <plvc/NumberText.h>

#include <cmath>

namespace {

constexpr const char16_t* kModule = u"view/dlgutil";
constexpr double kLogicalPerInch = 1000000.0;
// One inch in logical units divided by 2.54.
constexpr double kLogicalPerCentimetre = 393700.7874015748;

// A missing dialog or item reads as empty text.
CString ItemText(CWnd* dialog, int id)
{
    CString text;
    if (CWnd* item = dialog ? dialog->GetDlgItem(id) : nullptr) item->GetWindowText(text);
    return text;
}

void SetItemText(CWnd* dialog, int id, const CString& text)
{
    if (CWnd* item = dialog ? dialog->GetDlgItem(id) : nullptr) item->SetWindowText(text);
}

[[noreturn]] void UnknownUnits() { plotix_err::CErrorReporter::Instance().Throw(u"!L\"Unknown units!\"", kModule, kModule, __LINE__); }

// The page units are 1 for inches or 2 for centimetres. Any other value throws, so callers need to
// test only for 1.
WORD PageUnits()
{
    const WORD units = GetPageUnits();
    if (units != 1 && units != 2) UnknownUnits();
    return units;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double RoundHalfAway(double v) { return std::round(v); }

// The limits are tested before the cast, because casting a double outside the int range is
// undefined. The cast itself cuts fractions, so callers round first.
int ClampToInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v < -2147483648.0) return INT_MIN;
    if (v > 2147483647.0) return INT_MAX;
    return static_cast<int>(v);
}

}  // namespace

// Returns an empty string when x passes, else the message to show. Codes outside 2 to 9 check
// nothing, which is why callers pass 0 or 1 for a plain number. With op 5 and limits 0 and 1, 0
// passes and 1 fails.
CString RangeMessage(double x, int op, double lo, double hi)
{
    // Comparisons with a NaN are false, and the explicit test makes sure that it fails under each
    // checking code.
    auto fails = [&](bool passes) { return std::isnan(x) || !passes; };
    switch (op) {
    case 2: return fails(x >= lo) ? plotix_err::FmtMsg(plotix_err::MSG_VALUE_MIN, lo) : CString();
    case 3: return fails(x > lo) ? plotix_err::FmtMsg(plotix_err::MSG_VALUE_ABOVE, lo) : CString();
    case 4: return fails(lo <= x && x <= hi) ? plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, lo, hi) : CString();
    case 5: return fails(lo <= x && x < hi) ? plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE_OPEN_TOP, lo, hi) : CString();
    case 6: return fails(lo < x && x <= hi) ? plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE_OPEN_BOTTOM, lo, hi) : CString();
    case 7: return fails(lo < x && x < hi) ? plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE_OPEN, lo, hi) : CString();
    case 8: return fails(x <= hi) ? plotix_err::FmtMsg(plotix_err::MSG_VALUE_MAX, hi) : CString();
    case 9: return fails(x < hi) ? plotix_err::FmtMsg(plotix_err::MSG_VALUE_BELOW, hi) : CString();
    default: return CString();
    }
}

// Writes the output only on success, so the caller's old value survives bad input. With report
// off, the failure shows in the return value alone.
bool GetDlgItemDouble(CWnd* dialog, int id, double* out, int op, double lo, double hi, bool report)
{
    const CString text = ItemText(dialog, id);
    double value = 0.0;
    CString message;
    if (!plvc::ParseDialogNumber(text, value)) {
        message = plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, text);
    } else {
        if (op > 9) Passert(!"Unknown validation op code.");
        message = RangeMessage(value, op, lo, hi);
    }
    if (message.IsEmpty()) {
        *out = value;
        return true;
    }
    if (report) plotix_err::CErrorReporter::Instance().DlgErrorMsg(dialog, id, message, kModule, kModule, __LINE__);
    return false;
}

// The limits apply to the number as typed, before rounding: with op 4 and 0 to 10, 10.4 is refused
// although it would round to 10.
bool GetDlgItemIntChecked(CWnd* dialog, int id, int* out, int op, int lo, int hi)
{
    double value = 0.0;
    if (!GetDlgItemDouble(dialog, id, &value, op, lo, hi, true)) return false;
    *out = ClampToInt(RoundHalfAway(value));
    return true;
}

// Only the low 16 bits are kept, so the caller's op and limits must confine the value to -32768 to
// 32767.
bool GetDlgItemShort(CWnd* dialog, int id, short* out, int op, int lo, int hi)
{
    int value = 0;
    if (!GetDlgItemIntChecked(dialog, id, &value, op, lo, hi)) return false;
    *out = static_cast<short>(static_cast<std::uint16_t>(value & 0xFFFF));
    return true;
}

// The limits come in thousandths of an inch and are converted to page units, so that the typed
// number is compared, and the message worded, in the unit the user sees. A limit of 500 is 0.5 in
// or 1.27 cm.
bool GetDlgItemPageDistance(CWnd* dialog, int id, int* thousandths, int op, int lo, int hi)
{
    double value = 0.0;
    if (!GetDlgItemDouble(dialog, id, &value, op, ThousandthsInchToPageUnits(lo), ThousandthsInchToPageUnits(hi), true))
        return false;
    *thousandths = PageUnitsToThousandthsInch(value);
    return true;
}

// Converts straight from page units, without rounding to thousandths of an inch on the way; 1 in
// and 2.54 cm both give 1000000.
bool GetDlgItemLogicalDistance(CWnd* dialog, int id, double* logical, int op, int lo, int hi)
{
    double value = 0.0;
    if (!GetDlgItemDouble(dialog, id, &value, op, ThousandthsInchToPageUnits(lo), ThousandthsInchToPageUnits(hi), true))
        return false;
    *logical = value * (PageUnits() == 1 ? kLogicalPerInch : kLogicalPerCentimetre);
    return true;
}

// The lenient reader: text that is no number counts as 0, without a message or a range check.
double GetDlgItemLogicalLength(CWnd* dialog, int id)
{
    double value = 0.0;
    if (!plvc::ParseDialogNumber(ItemText(dialog, id), value)) value = 0.0;
    return PageUnitsToLogical(value);
}

void SetDlgItemDouble(CWnd* dialog, int id, const char16_t* format, double value)
{
    // The caller's format must take exactly one double; a null format gives up to 12 significant
    // digits.
    CString text = mfc::Format(format ? format : u"%.12G", value);
    text.Truncate(127);
    SetItemText(dialog, id, text);
}

void SetDlgItemPageDistance(CWnd* dialog, int id, double thousandths, int decimals)
{
    // 1500 thousandths become 1.5 in or 3.81 cm.
    const double value = PageUnits() == 1 ? thousandths / 1000.0 : thousandths * 0.00254;
    SetDlgItemPageUnits(dialog, id, value, decimals);
}

void SetDlgItemPageDistance(CWnd* dialog, int id, int thousandths, int decimals)
{
    // The cast selects the double overload; without it this function would call itself without
    // end.
    SetDlgItemPageDistance(dialog, id, static_cast<double>(thousandths), decimals);
}

void SetDlgItemPageUnits(CWnd* dialog, int id, double pageUnits, int decimals)
{
    // A count of decimals outside 0 to 9 falls back to 2.
    if (decimals < 0 || decimals > 9) decimals = 2;
    // The format is built in two steps: with 3 decimals the first gives "%.3lf in", and the second
    // turns 1.5 into "1.500 in".
    const CString format = mfc::Format(PageUnits() == 1 ? u"%%.%dlf in" : u"%%.%dlf cm", decimals);
    SetItemText(dialog, id, mfc::Format(format.GetString(), pageUnits));
}

// Like the check in GetDlgItemDouble, but for a value already at hand, so its message is not tied
// to a dialog item.
bool CheckValueRange(double value, int op, double lo, double hi)
{
    const CString message = RangeMessage(value, op, lo, hi);
    if (message.IsEmpty()) return true;
    plotix_err::CErrorReporter::Instance().ErrorMsg(message, kModule, kModule, __LINE__);
    return false;
}

// --- data exchange

void DDX_Double(CDataExchange* dx, int id, double& value, const char16_t* format)
{
    dx->PrepareEditCtrl(id);
    // The flag gives the direction: false fills the control from the variable, true reads the
    // control back.
    if (!dx->m_bSaveAndValidate) {
        SetDlgItemDouble(dx->m_pDlgWnd, id, format, value);
        return;
    }
    if (!GetDlgItemDouble(dx->m_pDlgWnd, id, &value, 0, 0, 0, true)) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, CString()), kModule,
                                                        kModule, __LINE__);
        dx->Fail();
    }
}

void DDX_Int(CDataExchange* dx, int id, int& value)
{
    dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        SetItemText(dx->m_pDlgWnd, id, mfc::Format(u"%d", value));
        return;
    }
    // Op 1 checks no range, so the two zeros are unused; a typed fraction is rounded.
    // GetDlgItemIntChecked has already shown the message when this fails.
    if (!GetDlgItemIntChecked(dx->m_pDlgWnd, id, &value, 1, 0, 0)) dx->Fail();
}

void DDX_CheckBool(CDataExchange* dx, int id, bool& value)
{
    // DDX_Check works on an int, so the bool goes through a local and is written back only when
    // saving. Any state other than 0 counts as true.
    int state = value ? 1 : 0;
    DDX_Check(dx, id, state);
    if (dx->m_bSaveAndValidate) value = state != 0;
}

namespace {

// The page-unit value of the item, or the exchange's failure.
double SavePageDistance(CDataExchange* dx, int id)
{
    double value = 0.0;
    if (!GetDlgItemDouble(dx->m_pDlgWnd, id, &value, 0, 0, 0, true)) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, CString()), kModule,
                                                        kModule, __LINE__);
        dx->Fail();
    }
    // Reached only with a valid number, since Fail leaves by an exception, as in MFC.
    return value;
}

}  // namespace

// The control holds only the decimals shown, so they must be enough for the value to survive a
// round trip: 1234 shown with 2 decimals in inches reads back as 1230.
void DDX_PageDistance(CDataExchange* dx, int id, int& thousandths, int decimals)
{
    dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        SetDlgItemPageDistance(dx->m_pDlgWnd, id, thousandths, decimals);
        return;
    }
    thousandths = PageUnitsToThousandthsInch(SavePageDistance(dx, id));
}

void DDX_PageDistance(CDataExchange* dx, int id, short& thousandths, int decimals)
{
    dx->PrepareEditCtrl(id);
    if (!dx->m_bSaveAndValidate) {
        SetDlgItemPageDistance(dx->m_pDlgWnd, id, static_cast<int>(thousandths), decimals);
        return;
    }
    const int value = PageUnitsToThousandthsInch(SavePageDistance(dx, id));
    // a distance that 16 bits cannot hold is refused, not cut
    if (!CheckValueRange(ThousandthsInchToPageUnits(value), 4, ThousandthsInchToPageUnits(-32768),
                         ThousandthsInchToPageUnits(32767)))
        dx->Fail();
    // The cast loses nothing, because the check above ends the exchange for values outside the
    // range of a short.
    thousandths = static_cast<short>(value);
}

void DDV_DoubleRange(CDataExchange* dx, double value, int op, double lo, double hi)
{
    if (!CheckValueRange(value, op, lo, hi)) dx->Fail();
}

void DDV_IntRange(CDataExchange* dx, int value, int op, int lo, int hi)
{
    DDV_DoubleRange(dx, value, op, lo, hi);
}

// Value and limits are all converted to page units, so a message names the limits in the unit the
// dialog shows.
void DDV_PageDistanceRange(CDataExchange* dx, int thousandths, int op, int lo, int hi)
{
    DDV_DoubleRange(dx, ThousandthsInchToPageUnits(thousandths), op, ThousandthsInchToPageUnits(lo),
                    ThousandthsInchToPageUnits(hi));
}

// --- items

void EnableDlgItemRange(CWnd* dialog, int first, int last, bool enable)
{
    // Both end ids are included and ids without a control are skipped; a null dialog ends the loop
    // at once.
    for (int id = first; dialog && id <= last; ++id)
        if (CWnd* item = dialog->GetDlgItem(id)) item->EnableWindow(enable ? TRUE : FALSE);
}

void ShowDlgItemRange(CWnd* dialog, int first, int last, int showCommand)
{
    for (int id = first; dialog && id <= last; ++id)
        if (CWnd* item = dialog->GetDlgItem(id)) item->ShowWindow(showCommand);
}

// Gives the index of the first item with this data, or -1 when there is none or the combo box is
// null.
int FindComboItemData(CComboBox* combo, DWORD_PTR data)
{
    const int count = combo ? combo->GetCount() : 0;
    for (int i = 0; i < count; ++i)
        if (combo->GetItemData(i) == data) return i;
    return -1;
}

// --- property-sheet buttons

namespace {

// The order matches the ok, cancel and apply flags of the two functions below, which use one index
// for both arrays.
constexpr int kSheetButtons[3] = {IDOK, IDCANCEL, 12321};

// The button's rectangle in the sheet's client coordinates.
CRect ButtonRect(CWnd* sheet, CWnd* button)
{
    CRect r;
    button->GetWindowRect(&r);
    CPoint topLeft = r.TopLeft();
    CPoint bottomRight = r.BottomRight();
    sheet->ScreenToClient(&topLeft);
    sheet->ScreenToClient(&bottomRight);
    return CRect(topLeft, bottomRight);
}

}  // namespace

// Places the chosen buttons side by side in the middle of the sheet, in the order of
// kSheetButtons. All three must exist, even those not chosen, or nothing moves. Buttons that are
// not chosen stay where they are; hiding them is left to HideSheetButtons.
void CenterSheetButtons(CWnd* sheet, bool ok, bool cancel, bool apply)
{
    if (!sheet) return;
    CWnd* buttons[3] = {};
    for (int i = 0; i < 3; ++i)
        if (!(buttons[i] = sheet->GetDlgItem(kSheetButtons[i]))) return;
    const CRect okRect = ButtonRect(sheet, buttons[0]);
    const CRect cancelRect = ButtonRect(sheet, buttons[1]);
    const bool chosen[3] = {ok, cancel, apply};
    const int n = int(ok) + int(cancel) + int(apply);
    // The OK button's width serves for all, and the gap is the present distance from OK to Cancel,
    // so both are measured before anything moves and rely on Cancel standing to the right of OK.
    const int width = okRect.Width();
    const int gap = cancelRect.left - okRect.right;
    const int total = n * width + (n - 1) * gap;
    CRect client;
    sheet->GetClientRect(&client);
    // Two buttons 75 wide with a gap of 6 take 156; in a client 400 wide they start at 122 and
    // 203.
    int x = (client.left + client.right - total) / 2;
    for (int i = 0; i < 3; ++i) {
        if (!chosen[i]) continue;
        // The flags keep size and stacking order, so the two zeros are ignored.
        buttons[i]->SetWindowPos(nullptr, x, okRect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        x += width + gap;
    }
}

// A true flag hides the button. Unlike CenterSheetButtons, a missing button is skipped and the
// others are still handled.
void HideSheetButtons(CWnd* sheet, bool ok, bool cancel, bool apply)
{
    const bool chosen[3] = {ok, cancel, apply};
    for (int i = 0; i < 3 && sheet; ++i)
        if (chosen[i])
            if (CWnd* button = sheet->GetDlgItem(kSheetButtons[i])) button->ShowWindow(SW_HIDE);
}

// --- list cells

void SetListItemText(CListCtrl& list, int item, int subItem, const CString& text)
{
    list.SetItemText(item, subItem, text);
}

void SetListItemText(CListCtrl& list, int item, int subItem, unsigned value, const char16_t* format)
{
    // The format has to suit an unsigned argument, as the compiler does not check it against the
    // value.
    list.SetItemText(item, subItem, CString(mfc::Format(format, value)));
}

void SetListItemText(CListCtrl& list, int item, int subItem, float value, const char16_t* format)
{
    // The float is widened because printf-style formats take a double.
    list.SetItemText(item, subItem, CString(mfc::Format(format, static_cast<double>(value))));
}

void SetListItemText(CListCtrl& list, int item, int subItem, double value, const char16_t* format)
{
    list.SetItemText(item, subItem, CString(mfc::Format(format, value)));
}

// Of the overloads here, a bare string pointer converts to bool in preference to CString, so
// callers must pass text as a CString.
void SetListItemText(CListCtrl& list, int item, int subItem, bool value)
{
    list.SetItemText(item, subItem, value ? u"TRUE" : u"FALSE");
}

// Empties the item but keeps the item itself; the subtrees of its children go with them.
void DeleteTreeChildren(CTreeCtrl& tree, HTREEITEM item)
{
    HTREEITEM child = tree.GetChildItem(item);
    while (child) {
        // The sibling is fetched first, because the child's handle is no longer valid once it is
        // deleted.
        const HTREEITEM next = tree.GetNextSiblingItem(child);
        tree.DeleteItem(child);
        child = next;
    }
}
