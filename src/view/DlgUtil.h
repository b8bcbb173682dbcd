// The dialogs' toolbox for numbers: one reading rule for typed numbers
// (plvc/NumberText.h), one set of range operators with their numbered
// messages, page distances shown in the user's page units (inches or
// centimetres) and stored in thousandths of an inch, and the dialog data
// exchange built on them. Also small helpers over ranges of dialog items.
//
// Range operators: 0, 1 no check; 2 x >= lo; 3 x > lo; 4 lo <= x <= hi;
// 5 lo <= x < hi; 6 lo < x <= hi; 7 lo < x < hi; 8 x <= hi; 9 x < hi. A NaN
// fails every checking operator.
#pragma once

#include <mfcwnd/Dialog.h>
#include <mfcwnd/TreeCtrl.h>

#include <cstdint>

class CComboBox;
class CListCtrl;

// Reads the item by the number rule and checks it with the operator; on
// success stores the value and returns true. On failure leaves *out alone,
// returns false and, with report, shows MSG_INVALID_NUMBER or the range message
// and puts the focus on the item (its text selected). An operator above 9
// is an internal error.
bool GetDlgItemDouble(CWnd* dialog, int id, double* out, int op, double lo, double hi, bool report);
// GetDlgItemDouble with report; rounded half away from zero.
bool GetDlgItemIntChecked(CWnd* dialog, int id, int* out, int op, int lo, int hi);
// The same into 16 bits (the low 16 bits of the rounded value).
bool GetDlgItemShort(CWnd* dialog, int id, short* out, int op, int lo, int hi);
// Bounds and result in thousandths of an inch; the text and the check in page units.
bool GetDlgItemPageDistance(CWnd* dialog, int id, int* thousandths, int op, int lo, int hi);
// As GetDlgItemPageDistance, the result in logical units (1000000 per inch).
bool GetDlgItemLogicalDistance(CWnd* dialog, int id, double* logical, int op, int lo, int hi);
// The text's leading number (0 for none) in page units, as logical units.
double GetDlgItemLogicalLength(CWnd* dialog, int id);

// Formats the value with the format ("%.12G" when null).
void SetDlgItemDouble(CWnd* dialog, int id, const char16_t* format, double value);
// "1.25 in" or "3.18 cm" from thousandths of an inch; decimals outside 0..9 give 2.
void SetDlgItemPageDistance(CWnd* dialog, int id, int thousandths, int decimals);
void SetDlgItemPageDistance(CWnd* dialog, int id, double thousandths, int decimals);
void SetDlgItemPageUnits(CWnd* dialog, int id, double pageUnits, int decimals);

// The range check alone: on failure the range message as an error, and
// false. Operators 0, 1 and above 9 pass.
bool CheckValueRange(double value, int op, double lo, double hi);
// The range message of a failed check, empty when the value passes.
CString RangeMessage(double value, int op, double lo, double hi);

// Data exchange. Saving failures stop the exchange with the focus on the item.
void DDX_Double(CDataExchange* dx, int id, double& value, const char16_t* format = nullptr);
void DDX_Int(CDataExchange* dx, int id, int& value);
void DDX_CheckBool(CDataExchange* dx, int id, bool& value);
void DDX_PageDistance(CDataExchange* dx, int id, int& thousandths, int decimals);
// 16 bits: values outside -32768..32767 fail with the range message.
void DDX_PageDistance(CDataExchange* dx, int id, short& thousandths, int decimals);
void DDV_DoubleRange(CDataExchange* dx, double value, int op, double lo, double hi);
void DDV_IntRange(CDataExchange* dx, int value, int op, int lo, int hi);
// Value and bounds in thousandths of an inch, the message in page units.
void DDV_PageDistanceRange(CDataExchange* dx, int thousandths, int op, int lo, int hi);

// Every item with an id from first to last (missing ones skipped).
void EnableDlgItemRange(CWnd* dialog, int first, int last, bool enable);
void ShowDlgItemRange(CWnd* dialog, int first, int last, int showCommand);
// The index of the first item with the data, or -1.
int FindComboItemData(CComboBox* combo, DWORD_PTR data);
// Deletes every child of the item (TVI_ROOT: every item), first child first.
void DeleteTreeChildren(CTreeCtrl& tree, HTREEITEM item);

// Lines up the chosen buttons among OK (1), Cancel (2) and Apply (12321),
// in that order, centred in the sheet at OK's height, OK's width apart by
// the gap between OK and Cancel; nothing when one of the three is missing.
void CenterSheetButtons(CWnd* sheet, bool ok, bool cancel, bool apply);
// Hides each chosen button that exists.
void HideSheetButtons(CWnd* sheet, bool ok, bool cancel, bool apply);

// A list cell's text: as given, a number in the format, or "TRUE"/"FALSE".
void SetListItemText(CListCtrl& list, int item, int subItem, const CString& text);
void SetListItemText(CListCtrl& list, int item, int subItem, unsigned value, const char16_t* format);
void SetListItemText(CListCtrl& list, int item, int subItem, float value, const char16_t* format);
void SetListItemText(CListCtrl& list, int item, int subItem, double value, const char16_t* format);
void SetListItemText(CListCtrl& list, int item, int subItem, bool value);
