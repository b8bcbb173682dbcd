/*
 * Finds the size shared by the selected columns or rows, lets the user edit it in a dialog and
 * sets the result on the worksheet. Both directions run through the same code, with Axis choosing
 * the rectangle sides and engine calls. SetSizes leads the way: it copies the selection, asks
 * CommonSize for the starting value, runs the dialog, applies the size and notifies the window.
 * The engine works in twips, while the dialog shows points for rows and characters for columns.
 * The two command functions wrap this in an undo step.
 */
#include "worksheet/WlSizes.h"

#include "worksheet/WlDialog.h"
#include "worksheet/WlReport.h"

#include <mfcwnd/DialogProc.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace wkslib2 {

namespace {

constexpr const char16_t* kSizesSource = u"wlwidth";

// The span of one direction of a rectangle: columns (left, right) or rows (top, bottom).
struct Axis {
    bool columns;
    int First(const CellRect& r) const { return columns ? r.left : r.top; }
    // The end is exclusive: the loops below stop before it, so a span from 2 to 5 covers 2, 3 and
    // 4.
    int End(const CellRect& r) const { return columns ? r.right : r.bottom; }
    int Size(HWKS w, int i) const { return columns ? wks2::wksGetColumnWidth(w, i) : wks2::wksGetRowHeight(w, i); }
    int Default(HWKS w) const { return columns ? wks2::wksGetDefaultColumnWidth(w) : wks2::wksGetDefaultRowHeight(w); }
};

// Takes the size of the first column or row as reference and compares the others with it. The
// region must not be null.
int CommonSize(HWKS window, const CellRegion* region, Axis axis)
{
    const int first = axis.First(region->rcBound);
    // A first position of -1 names no single column or row, so the default size is the reference.
    const int reference = first == -1 ? axis.Default(window) : axis.Size(window, first);
    CellRect used{};
    if (!GetUsedRect(window, used)) return reference;
    const int u0 = axis.First(used), u1 = axis.End(used);
    // Positions outside the used area are not read but taken to have the default size. If the
    // region reaches out there and the reference differs from the default, the sizes cannot all
    // agree and no scan is needed.
    if ((first < u0 || axis.End(region->rcBound) > u1) && reference != axis.Default(window)) return -1;
    const auto start = std::chrono::steady_clock::now();
    long long checked = 0;
    for (std::uint32_t i = 0; i < region->nCount; ++i) {
        const CellRect& r = region->Rects()[i];
        for (int k = std::max(axis.First(r), u0); k < std::min(axis.End(r), u1); ++k) {
            if (axis.Size(window, k) != reference) return -1;
            // The clock is read at every 200th size, and after a second the search gives up. A
            // result of -1 can therefore also mean that no common size was established in time.
            if (++checked % 200 == 0 && std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1000)) return -1;
        }
    }
    return reference;
}

const DlgTemplate& WidthTemplate()
{
    // One template serves both directions; the handler changes its texts for row heights when the
    // dialog opens. It is static so that the address given to the dialog registration stays valid.
    static const DlgTemplate widthTemplate{IDD_WIDTH, u"Column Width", 150, 50, u"MS Shell Dlg", 8,
                                           {{100, DlgItemKind::Text, u"&Column Width:", 7, 9, 55, 9},
                                            {101, DlgItemKind::Edit, nullptr, 64, 7, 30, 12},
                                            {IDOK, DlgItemKind::DefPushButton, u"OK", 100, 7, 44, 14},
                                            {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 100, 25, 44, 14}}};
    return widthTemplate;
}

class WidthDlgHandler : public wlDlgHandler {
public:
    WidthDlgHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
        : wlDlgHandler(dialog, message, wParam, lParam),
          m_data(reinterpret_cast<SizeDlgData*>(message == WM_INITDIALOG ? lParam : GetWindowLongPtrW(dialog, DWLP_USER)))
    {
    }
    const HelpPair* HelpTable() const override
    {
        static const HelpPair widths[] = {{100, IDD_WIDTH}, {101, IDD_WIDTH}, {0, 0}};
        static const HelpPair heights[] = {{100, IDH_ROW_HEIGHT}, {101, IDH_ROW_HEIGHT}, {0, 0}};
        return Rows() ? heights : widths;
    }
    UINT HelpId() const override { return Rows() ? IDH_ROW_HEIGHT : IDD_WIDTH; }

    INT_PTR Handle()
    {
        CWnd* dialog = CWnd::FromHandle(m_dialog);
        switch (m_message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(m_dialog, DWLP_USER, m_lParam);
            if (Rows()) {
                dialog->SetWindowText(u"Row Height");
                dialog->GetDlgItem(100)->SetWindowText(u"&Row Height");
            }
            if (m_data->value >= 0) SetDlgDouble(dialog, 101, u"%.2f", m_data->value);
            dialog->GetDlgItem(101)->SetFocus();
            // FALSE tells the dialog manager to leave the focus on the edit field set just above.
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(m_wParam) == IDOK) {
                double value = 0;
                // When the entry is not accepted, the dialog stays open and the data keeps its
                // former value.
                if (!GetDlgDouble(dialog, 101, value, 3, 0, 512)) return TRUE;
                m_data->value = value;
                EndDialog(m_dialog, 1);
                return TRUE;
            }
            return OnOtherCommand();
        default:
            return OnHelpMessages();
        }
    }

private:
    // Without the null test, a message arriving before WM_INITDIALOG has stored the pointer would
    // be read through null.
    bool Rows() const { return m_data && (m_data->flags & 1); }
    SizeDlgData* m_data;
};

INT_PTR WidthDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return HandleDialogMessage<WidthDlgHandler>(kSizesSource, dialog, message, wParam, lParam);
}

// Sets the size on every column (row) of the region, or the default size
// when the region spans the other direction completely.
bool SetSizes(HWKS window, CWnd* owner, bool rows)
{
    const Axis axis{!rows};
    CellRegion* region = nullptr;
    // The region is a copy that belongs to this function, so each way out from here on has to free
    // it.
    if (!GetSelectionRegionCopy(region, window, rows ? 1 | 2 : 1 | 4) || !region) return false;
    const int common = CommonSize(window, region, axis);
    SizeDlgData data{-1, rows ? 1u : 0u};
    // A point is 20 twips, so a row height of 255 twips is shown as 12.75. With no common size the
    // value stays -1 and the field starts empty.
    if (common >= 0) data.value = rows ? common / 20.0 : TwipsToChars(common);
    if (!RunSizeDialog(owner, data)) {
        FreeRegion(region);
        return false;
    }
    // Adding 0.5 before floor rounds to the nearest twip: 12.78 points are 255.6 twips and become
    // 256.
    const int twips = rows ? static_cast<int>(std::floor(data.value * 20 + 0.5)) : CharsToTwips(data.value);
    bool ok = true;
    {
        // The inner block ends the redraw suspension before the notification is sent.
        RedrawSuspender suspend(window);
        if (axis.First(region->rcBound) == -1) {
            ok = rows ? wks2::wksSetDefaultRowHeight(window, twips) : wks2::wksSetDefaultColumnWidth(window, twips);
            if (!ok) ReportEngineError(kSizesSource, __LINE__, window);
        } else {
            CSafeWksLibProgress progress(rows ? u"Setting row height" : u"Setting column width", 0, 100);
            long long total = 0, done = 0;
            // The total is counted beforehand so that progress can be given as a fraction: spans
            // of 3 and 2 make 5, and each size set adds 0.2.
            for (std::uint32_t i = 0; i < region->nCount; ++i)
                total += axis.End(region->Rects()[i]) - axis.First(region->Rects()[i]);
            for (std::uint32_t i = 0; i < region->nCount && ok; ++i) {
                const CellRect& r = region->Rects()[i];
                for (int k = axis.First(r); k < axis.End(r) && ok; ++k) {
                    ok = rows ? wks2::wksSetRowHeight(window, k, twips) : wks2::wksSetColumnWidth(window, k, twips);
                    if (!ok) ReportEngineError(kSizesSource, __LINE__, window);
                    // A false result from the progress ends both loops. Sizes already set are not
                    // put back here, and no notification follows.
                    if (ok && total > 0) ok = progress.SetFraction(static_cast<double>(++done) / static_cast<double>(total));
                }
            }
        }
    }
    if (ok) {
        // For rows the record holds the height after rounding to twips, such as 12.8 for an entry
        // of 12.78; for columns it holds the width as entered. It points at the region, which must
        // not be freed before wlNotify returns.
        WlSizeRecord record{region, rows ? twips / 20.0 : data.value};
        wlNotify(window, rows ? WLN_ROW_HEIGHTS : WLN_COLUMN_WIDTHS, &record);
    }
    FreeRegion(region);
    return ok;
}

}  // namespace

int CommonColumnWidth(HWKS window, const CellRegion* region)
{
    return CommonSize(window, region, Axis{true});
}

int CommonRowHeight(HWKS window, const CellRegion* region)
{
    return CommonSize(window, region, Axis{false});
}

bool RunSizeDialog(CWnd* owner, SizeDlgData& data)
{
    AfxRegisterDialogTemplate(&WidthTemplate());
    // The dialog works on a copy, so a cancelled edit does not reach the caller; the caller's
    // value becomes -1 instead. The 1 tested for is the result the handler passes to EndDialog on
    // OK.
    SizeDlgData edited = data;
    if (wlRunDialog(owner, IDD_WIDTH, &WidthDialogProc, reinterpret_cast<LPARAM>(&edited)) != 1) {
        data.value = -1;
        return false;
    }
    data = edited;
    return true;
}

bool wlSetColumnWidths(HWKS window, CWnd* owner)
{
    return SetSizes(window, owner, false);
}

bool wlSetRowHeights(HWKS window, CWnd* owner)
{
    return SetSizes(window, owner, true);
}

bool wlColumnWidthCommand(HWKS window, CWnd* owner)
{
    // The window and owner are captured by reference, and the result of the lambda becomes the
    // result of the undo step.
    return InUndoStep(window, IDS_UNDO_COLUMN_WIDTH, [&] { return wlSetColumnWidths(window, owner); });
}

bool wlRowHeightCommand(HWKS window, CWnd* owner)
{
    return InUndoStep(window, IDS_UNDO_ROW_HEIGHT, [&] { return wlSetRowHeights(window, owner); });
}

}  // namespace wkslib2
