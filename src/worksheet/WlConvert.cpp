/*
 * Converts the selected cells between numbers and text and transposes a selected block, each as
 * one undo step. The commands copy the selection's rectangles first, open the undo step, let the
 * wks2 engine change the cells, notify the window of the changed range and close the step with the
 * outcome. Number to text also runs a dialog, whose handler edits a copy of the remembered options
 * that the command owns. CellRect ends are exclusive, while the engine calls and WlRange take
 * inclusive ends, hence the many "- 1" terms.
 */
#include "worksheet/WlConvert.h"

#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <mfcwnd/CWnd.h>
#include <mfcwnd/DialogProc.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace wkslib2 {

namespace {

constexpr const char16_t* kConvertSource = u"NumberToText";
constexpr UINT IDD_NUMBER_TO_TEXT = 19172;

// Must be called before the dialog is run, as the call registers the template under its id. Both
// statics are set up on the first call only, so later calls do not register it again.
const DlgTemplate& NumberToTextTemplate()
{
    static const DlgTemplate t{IDD_NUMBER_TO_TEXT,
                               u"Number to Text",
                               220,
                               80,
                               u"MS Shell Dlg",
                               8,
                               {{100, DlgItemKind::CheckBox, u"&Integer values will have a fixed number of digits", 7, 7, 206, 10},
                                {101, DlgItemKind::Text, u"Number of digits:", 19, 24, 70, 8},
                                {102, DlgItemKind::Edit, u"", 92, 22, 40, 12},
                                {103, DlgItemKind::CheckBox, u"&Add leading zeros (if necessary)", 19, 40, 180, 10},
                                {IDOK, DlgItemKind::DefPushButton, u"OK", 109, 60, 50, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 163, 60, 50, 14}}};
    static const bool registered = [] {
        AfxRegisterDialogTemplate(&t);
        return true;
    }();
    (void)registered;
    return t;
}

INT_PTR NumberToTextProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        // A fresh handler is made for every message, so nothing can be kept in its members between
        // messages; what must last lives in the options behind DWLP_USER. Exceptions are reported
        // here and do not leave the dialog procedure.
        NumberToTextDlgHandler handler(dialog, message, wParam, lParam);
        return handler.Handle();
    } catch (...) {
        ReportCurrentException(kConvertSource, __LINE__);
        return FALSE;
    }
}

// The region of the selections with the active cell; false when it cannot be had.
bool SelectedRects(HWKS window, std::vector<CellRect>& rects)
{
    CellRegion* region = nullptr;
    if (!GetSelectionRegionCopy(region, window, 1)) return false;
    // The rectangles are copied out because the region is freed on the next line.
    rects.assign(region->Rects(), region->Rects() + region->nCount);
    FreeRegionCopy(region);
    return true;
}

// Converts rectangle after rectangle and announces the bounding block of those handled.
bool ConvertRects(HWKS window, const std::vector<CellRect>& rects, const std::function<bool(int, int, int, int)>& convert)
{
    // Starts as an inverted range, so the first rectangle's limits replace all four values. The
    // callers pass at least one rectangle; with none, this inverted range would be announced.
    WlRange changed{INT32_MAX, INT32_MAX, -1, -1};
    bool ok = true;
    for (const CellRect& r : rects) {
        const int r1 = std::max(r.top, 0), c1 = std::max(r.left, 0), r2 = r.bottom - 1, c2 = r.right - 1;
        // The range grows before the conversion is tried, so a rectangle that fails part of the
        // way is still announced. Those after it are neither converted nor included.
        changed = {std::min(changed.firstRow, r1), std::min(changed.firstColumn, c1), std::max(changed.lastRow, r2),
                   std::max(changed.lastColumn, c2)};
        if (!convert(r1, c1, r2, c2)) {
            ok = false;
            break;
        }
    }
    wlNotify(window, WLN_CELLS_CHANGED, &changed);
    return ok;
}

}  // namespace

NumberToTextOptions& NumberToTextRemembered()
{
    static NumberToTextOptions options;
    return options;
}

NumberToTextDlgHandler::NumberToTextDlgHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
    : wlDlgHandler(dialog, message, wParam, lParam),
      m_options(reinterpret_cast<NumberToTextOptions*>(message == WM_INITDIALOG ? lParam : GetWindowLongPtrW(dialog, DWLP_USER)))
{
}

const wlDlgHandler::HelpPair* NumberToTextDlgHandler::HelpTable() const
{
    static const HelpPair table[] = {{1, 19280}, {2, 19281}, {100, 19500}, {101, 19501}, {103, 19502}, {0, 0}};
    return table;
}

UINT NumberToTextDlgHandler::HelpId() const
{
    return m_options ? m_options->dialogId : IDD_NUMBER_TO_TEXT;
}

void NumberToTextDlgHandler::EnableDigits()
{
    // The digit count and the leading zeros apply only to a fixed number of digits, so their
    // controls follow check box 100.
    CWnd* dialog = CWnd::FromHandle(m_dialog);
    const BOOL on = IsDlgButtonChecked(m_dialog, 100) != 0;
    for (int id : {101, 102, 103})
        if (CWnd* item = dialog->GetDlgItem(id)) item->EnableWindow(on);
}

INT_PTR NumberToTextDlgHandler::Handle()
{
    CWnd* dialog = CWnd::FromHandle(m_dialog);
    switch (m_message) {
    case WM_INITDIALOG: {
        // Has to happen on this message, since the handlers of all later messages read the pointer
        // back from here.
        SetWindowLongPtrW(m_dialog, DWLP_USER, m_lParam);
        CheckDlgButton(m_dialog, 100, m_options->fixedDigits ? 1 : 0);
        CheckDlgButton(m_dialog, 103, m_options->leadingZeros ? 1 : 0);
        shr::GString digits;
        digits.Format(u"%u", m_options->digits);
        dialog->GetDlgItem(102)->SetWindowText(digits);
        // Reads the state of check box 100, so it comes after the box has been set.
        EnableDigits();
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(m_wParam)) {
        case 100:
            EnableDigits();
            return TRUE;
        case IDOK: {
            // Only OK writes to the options; Cancel leaves them as they came.
            m_options->fixedDigits = IsDlgButtonChecked(m_dialog, 100) != 0;
            m_options->leadingZeros = IsDlgButtonChecked(m_dialog, 103) != 0;
            CString text;
            dialog->GetDlgItem(102)->GetWindowText(text);
            // an empty or unreadable number counts as 0
            m_options->digits = static_cast<std::uint32_t>(std::strtoul(text.ToUtf8().c_str(), nullptr, 10));
            EndDialog(m_dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(m_dialog, 2);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return OnHelpMessages();
    }
}

bool TextToNumberCommand(HWKS window, CWnd*)
{
    std::vector<CellRect> rects;
    if (!SelectedRects(window, rects)) return false;
    BeginUndoById(window, IDS_UNDO_TEXT_TO_NUMBER);
    // An empty selection counts as success: nothing is converted, and the undo step is closed as a
    // good one.
    bool ok = true;
    if (!rects.empty())
        ok = ConvertRects(window, rects, [window](int r1, int c1, int r2, int c2) {
            return wks2::wksTextToNumberCells(window, r1, c1, r2, c2);
        });
    wks2::wksEndUndo(window, ok);
    return ok;
}

bool NumberToTextCommand(HWKS window, CWnd* parent)
{
    std::vector<CellRect> rects;
    if (!SelectedRects(window, rects)) return false;
    BeginUndoById(window, IDS_UNDO_NUMBER_TO_TEXT);
    // The dialog works on a copy, so cancelling leaves the remembered options alone.
    NumberToTextOptions options = NumberToTextRemembered();
    NumberToTextTemplate();
    // Only 1, the OK result, goes on. Cancel (2) and a dialog that could not be created (-1) both
    // end here, and the undo step opened above must still be closed.
    if (wlRunDialog(parent, options.dialogId, &NumberToTextProc, reinterpret_cast<LPARAM>(&options)) != 1) {
        wks2::wksEndUndo(window, false);
        return false;
    }
    // Remembered before the conversion, so the choice is kept even if the cells then fail to
    // convert.
    NumberToTextRemembered() = options;
    bool ok = true;
    if (!rects.empty())
        ok = ConvertRects(window, rects, [&](int r1, int c1, int r2, int c2) {
            if (wks2::wksNumberToTextCells(window, r1, c1, r2, c2, options.fixedDigits, options.digits, options.leadingZeros))
                return true;
            return ReportEngineError(kConvertSource, __LINE__, window);
        });
    wks2::wksEndUndo(window, ok);
    return ok;
}

bool TransposeCommand(HWKS window, CWnd*)
{
    int ur1 = 0, uc1 = 0, ur2 = 0, uc2 = 0;
    // Without used limits there is nothing to transpose, which counts as success.
    if (!wks2::wksGetUsedLimits(window, ur1, uc1, ur2, uc2)) return true;
    std::vector<CellRect> rects;
    if (!SelectedRects(window, rects)) return false;
    if (rects.empty()) return true;
    if (rects.size() > 1) return ReportWarning(u"transpose", __LINE__, kMultipleSelections);
    BeginUndoById(window, IDS_UNDO_TRANSPOSE);
    const CellRect& s = rects.front();
    // The block is cut to the used cells, so selecting whole columns moves only the part with
    // data. If nothing is left, the engine is not called and the step ends as failed.
    const int r1 = std::max({s.top, 0, ur1}), c1 = std::max({s.left, 0, uc1});
    const int r2 = std::min(s.bottom - 1, ur2), c2 = std::min(s.right - 1, uc2);
    bool ok = r1 <= r2 && c1 <= c2 && wks2::wksTransposeCells(window, r1, c1, r2, c2);
    if (ok) {
        // The square covers the block both before and after. Rows 2 to 3 and columns 1 to 5 give a
        // side of 4, so rows 2 to 6 and columns 1 to 5 are announced.
        const int side = std::max(r2 - r1, c2 - c1);
        WlRange square{r1, c1, r1 + side, c1 + side};
        wlNotify(window, WLN_CELLS_CHANGED, &square);
        // This notification carries the selection as the user made it, raised to 0 but not cut to
        // the used cells.
        WlRange selected{std::max(s.top, 0), std::max(s.left, 0), s.bottom - 1, s.right - 1};
        wlNotify(window, WLN_TRANSPOSED, &selected);
        wks2::wksClearSelections(window);
        // Height and width change places: the block of rows 2 to 3, columns 1 to 5 is selected
        // afterwards as rows 2 to 6, columns 1 to 2.
        wks2::wksAddSelection(window, r1, c1, r1 + (c2 - c1), c1 + (r2 - r1));
    }
    wks2::wksEndUndo(window, ok);
    return ok;
}

}  // namespace wkslib2
