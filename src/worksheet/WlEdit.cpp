/*
 * Changes the cell structure of a worksheet and brings data files into it. Insert and Delete take
 * the selection, settle a shift type (from the kind of selection or from the small radio-button
 * dialog at the end), let the engine shift the cells and then notify the host; Clear goes through
 * a copied region in the same way. Merging loads each file into a hidden worksheet and copies
 * layout and cells across, while document loading either fills the window or reuses one that
 * already shows the file. The menu-level commands wrap their work in one undo step; the range
 * functions beneath them do not, so a caller that needs undo must open a step itself.
 */
#include "worksheet/WlEdit.h"

#include "worksheet/WlAdo.h"
#include "worksheet/WlDialog.h"
#include "worksheet/WlOpen.h"
#include "worksheet/WlReport.h"

#include <commonlib/Logger.h>
#include <mfcwnd/Controls.h>
#include <mfcwnd/DialogProc.h>

#include <algorithm>

namespace wkslib2 {

namespace {
constexpr const char16_t* kEditSource = u"wlinsdel";

// Rows and columns are zero-based and inclusive here. The record lives on this stack frame, so a
// receiver may use the pointer only during the notification.
void NotifyChanged(HWKS window, int r1, int c1, int r2, int c2)
{
    WlRange range{r1, c1, r2, c2};
    wlNotify(window, WLN_CELLS_CHANGED, &range);
}
}  // namespace

// Anything that is not one of the three named types, SHIFT_HORIZONTAL included, checks radio 101.
// The reverse mapping below is strict and throws on an unknown radio, so a new shift type needs a
// case in both functions and a button in both templates.
int ShiftRadioForType(int shiftType)
{
    switch (shiftType) {
    case SHIFT_VERTICAL: return 102;
    case SHIFT_ROWS: return 103;
    case SHIFT_COLUMNS: return 104;
    default: return 101;
    }
}

int ShiftTypeForRadio(int radio)
{
    switch (radio) {
    case 101: return SHIFT_HORIZONTAL;
    case 102: return SHIFT_VERTICAL;
    case 103: return SHIFT_ROWS;
    case 104: return SHIFT_COLUMNS;
    default: ThrowInternal(kEditSource, __LINE__);
    }
}

namespace {

// Inserts or deletes the rectangle's cells, rows or columns and tells the
// host the block whose cells changed (also when the engine refused).
bool ShiftRange(HWKS window, const CellRect& rect, int shiftType, bool insert)
{
    int u0, v0, u1, v1;
    // Without used limits there is nothing to move: the shift counts as done, with neither an
    // engine call nor a changed-cells notification.
    if (!wks2::wksGetUsedLimits(window, u0, v0, u1, v1)) return true;
    // CellRect excludes its bottom and right edge while the engine calls take inclusive ends. A
    // rectangle with top 2 and bottom 5 gives rows 2 to 4, and an insert then adds 4 - 2 + 1 = 3
    // rows.
    const int r1 = rect.top, c1 = rect.left, r2 = rect.bottom - 1, c2 = rect.right - 1;
    // An insert pushes the used area outwards, so the changed block must reach past its old edge:
    // with the last used row at 9 and 3 rows inserted, it ends at row 12. A delete only pulls
    // cells in, so the old edge is far enough and the growth stays 0.
    const int rows = insert ? r2 - r1 + 1 : 0, columns = insert ? c2 - c1 + 1 : 0;
    bool ok = false;
    WlRange changed{};
    switch (shiftType) {
    case SHIFT_VERTICAL:
        ok = insert ? wks2::wksInsertCells(window, r1, c1, r2, c2, 1) : wks2::wksDeleteCells(window, r1, c1, r2, c2, 4);
        // Only the selected columns move, from the first shifted row down, so the block is cut to
        // the part of them that lies in the used columns. The horizontal case does the same with
        // rows and columns exchanged.
        changed = {r1, std::max(c1, v0), u1 + rows, std::min(c2, v1)};
        break;
    case SHIFT_HORIZONTAL:
        ok = insert ? wks2::wksInsertCells(window, r1, c1, r2, c2, 2) : wks2::wksDeleteCells(window, r1, c1, r2, c2, 5);
        changed = {std::max(r1, u0), c1, std::min(r2, u1), v1 + columns};
        break;
    case SHIFT_ROWS:
        ok = insert ? wks2::wksInsertRows(window, r1, r2) : wks2::wksDeleteRows(window, r1, r2);
        // Entire rows move across the full used width, so the rectangle's own columns play no
        // part; entire columns ignore its rows likewise.
        changed = {r1, v0, u1 + rows, v1};
        break;
    case SHIFT_COLUMNS:
        ok = insert ? wks2::wksInsertColumns(window, c1, c2) : wks2::wksDeleteColumns(window, c1, c2);
        changed = {u0, c1, u1, v1 + columns};
        break;
    default:
        // An unknown shift type leaves before the notification, as nothing was attempted.
        return false;
    }
    NotifyChanged(window, changed.firstRow, changed.firstColumn, changed.lastRow, changed.lastColumn);
    return ok;
}

}  // namespace

bool wlInsertRange(HWKS window, const CellRect& rect, int shiftType)
{
    return ShiftRange(window, rect, shiftType, true);
}

bool wlDeleteRange(HWKS window, const CellRect& rect, int shiftType)
{
    return ShiftRange(window, rect, shiftType, false);
}

// Fills rect with the selection and settles the shift type. Only a plain block of cells (kind 0)
// asks the user, with the horizontal shift preset; the other kinds already imply entire rows or
// columns. False means there is no single selected rectangle or the user cancelled, and the caller
// must then not use the outputs.
bool wlAskShiftType(HWKS window, CWnd* owner, bool insert, CellRect& rect, int& shiftType)
{
    if (!GetSingleSelectionRect(window, rect)) return false;
    switch (GetSelectionKind(rect.top, rect.left)) {
    case 0:
        shiftType = SHIFT_HORIZONTAL;
        return RunShiftDialog(owner, insert, shiftType);
    case 1:  // the whole sheet: entire columns
        // The left edge is handed to the engine as the first column, so it must be a real index.
        // The top can stay as it is, because a column shift does not read it.
        rect.left = 0;
        shiftType = SHIFT_COLUMNS;
        return true;
    case 2:
        rect.top = 0;
        shiftType = SHIFT_COLUMNS;
        return true;
    case 3:
        rect.left = 0;
        shiftType = SHIFT_ROWS;
        return true;
    default:
        ThrowInternal(kEditSource, __LINE__);
    }
}

namespace {

bool ShiftCommand(HWKS window, CWnd* owner, bool insert)
{
    return InUndoStep(window, insert ? IDS_UNDO_INSERT : IDS_UNDO_DELETE, [&] {
        CellRect rect{};
        int shiftType = 0;
        // The dialog runs inside the undo step, so cancelling it is reported to InUndoStep as
        // false, just like a refused shift.
        if (!wlAskShiftType(window, owner, insert, rect, shiftType)) return false;
        if (!(insert ? wlInsertRange(window, rect, shiftType) : wlDeleteRange(window, rect, shiftType))) return false;
        WlShiftRecord record{rect, shiftType};
        // This comes after the changed-cells notification that the shift itself sends, and only on
        // success. The record holds the rectangle as adjusted by wlAskShiftType, not the raw
        // selection.
        wlNotify(window, insert ? WLN_INSERTED : WLN_DELETED, &record);
        return true;
    });
}

}  // namespace

bool wlInsertCommand(HWKS window, CWnd* owner)
{
    return ShiftCommand(window, owner, true);
}

bool wlDeleteCommand(HWKS window, CWnd* owner)
{
    return ShiftCommand(window, owner, false);
}

// Clears the region's rectangles one by one and reports a single bounding block for all of them. A
// null or empty region succeeds without a notification.
bool wlClearRegion(HWKS window, const CellRegion* region)
{
    if (!region || region->nCount == 0) return true;
    // The start values are reversed so that the first rectangle replaces all four of them.
    int r1 = INT32_MAX, c1 = INT32_MAX, r2 = -1, c2 = -1;
    bool ok = true;
    for (std::uint32_t i = 0; i < region->nCount; ++i) {
        const CellRect& rect = region->Rects()[i];
        // A top of -1 stands for entire columns and a left of -1 for entire rows. For example, top
        // -1 with left 2 and right 4 clears columns 2 to 3 from row 0 to WKS_MAX_ROWS - 1; the
        // rectangle's bottom is then ignored.
        const int top = rect.top == -1 ? 0 : rect.top, left = rect.left == -1 ? 0 : rect.left;
        const int bottom = rect.top == -1 ? wks2::WKS_MAX_ROWS - 1 : rect.bottom - 1;
        const int right = rect.left == -1 ? wks2::WKS_MAX_COLUMNS - 1 : rect.right - 1;
        r1 = std::min(r1, top);
        c1 = std::min(c1, left);
        r2 = std::max(r2, bottom);
        c2 = std::max(c2, right);
        if (!wks2::wksDeleteCells(window, top, left, bottom, right, 3)) {
            ok = false;
            break;
        }
    }
    // Sent after a failure too, because earlier rectangles may already be cleared. The box also
    // covers the cells between separate rectangles, and the one that failed.
    NotifyChanged(window, r1, c1, r2, c2);
    return ok;
}

bool wlClear(HWKS window)
{
    return InUndoStep(window, IDS_UNDO_CLEAR, [&] {
        CellRegion* region = nullptr;
        if (!GetSelectionRegionCopy(region, window, 1)) return false;
        const bool ok = wlClearRegion(window, region);
        // The notification passes the region itself, so it has to come before FreeRegion. The copy
        // belongs to this function and is freed whether or not the clearing worked.
        if (ok && region->nCount > 0) wlNotify(window, WLN_CLEARED, region);
        FreeRegion(region);
        return ok;
    });
}

// Needs no selection and opens no undo step. The host hears of the changed cells but gets no
// WLN_CLEARED, which wlClear alone sends.
bool wlClearRange(HWKS window, int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    CellRegion* region = nullptr;
    if (!GetRectRegionCopy(region, firstRow, firstColumn, lastRow, lastColumn)) return false;
    const bool ok = wlClearRegion(window, region);
    FreeRegion(region);
    return ok;
}

// ---- Load Data ----

bool wlMergeFile(HWKS window, int row, int column, const shr::GString& path, const char16_t* options, bool showOptions,
                 int format, int& rowCount, int& columnCount, shr::GString* sheetName)
{
    // Zeroed first, so that a caller sees an empty result when the load fails early.
    rowCount = columnCount = 0;
    HWKS hidden = wks2::wksCreateWindow(Wl().engine);
    if (!hidden) return false;
    // Destroys the hidden worksheet on every way out, including the early returns below and an
    // exception.
    struct Destroy {
        HWKS w;
        ~Destroy() { wks2::wksDestroyWindow(w); }
    } destroy{hidden};
    // The user is asked only when detection fails. The format is a by-value parameter, so the
    // answer holds for this file and does not reach the caller.
    if (!wlDetectFileFormat(path, format) && !wlAskFileFormat(wlGetOwnerWindow(), path, format)) return false;
    wks2::WKS_IMPORT_INFO info;
    info.fileName = path;
    info.format = format;
    info.options = options ? options : u"";
    info.showOptions = showOptions;
    if (!wks2::wksLoadFromFile(hidden, info)) return ReportEngineError(kEditSource, __LINE__, hidden);
    if (sheetName && !info.sheetName.IsEmpty()) *sheetName = info.sheetName;
    int f = 0, g = 0;
    // f and g are the first used row and column of the hidden sheet, and the loops below count
    // from them. Blank leading rows and columns are therefore dropped: with f = 2, g = 1 and the
    // target at row 10, column 0, hidden cell (2, 1) lands in (10, 0).
    GetUsedExtent(hidden, f, g, rowCount, columnCount);
    RedrawSuspender suspend(window);
    // the file's layout replaces the worksheet's
    wks2::WKSFORMAT layout;
    bool ok = wks2::wksGetWorksheetFormat(hidden, layout) && wks2::wksSetWorksheetFormat(window, layout) &&
              wks2::wksSetDefaultColumnWidth(window, wks2::wksGetDefaultColumnWidth(hidden)) &&
              wks2::wksSetDefaultRowHeight(window, wks2::wksGetDefaultRowHeight(hidden));
    for (int c = 0; c < columnCount && ok; ++c) {
        if (wks2::wksGetColumnFormat(hidden, g + c, layout)) ok = wks2::wksSetColumnFormat(window, column + c, layout);
        // The default width was copied above, so only a column that differs from it needs a width
        // of its own. Row heights follow the same rule.
        if (ok && wks2::wksGetColumnWidth(hidden, g + c) != wks2::wksGetDefaultColumnWidth(hidden))
            ok = wks2::wksSetColumnWidth(window, column + c, wks2::wksGetColumnWidth(hidden, g + c));
    }
    for (int r = 0; r < rowCount && ok; ++r) {
        if (wks2::wksGetRowFormat(hidden, f + r, layout)) ok = wks2::wksSetRowFormat(window, row + r, layout);
        if (ok && wks2::wksGetRowHeight(hidden, f + r) != wks2::wksGetDefaultRowHeight(hidden))
            ok = wks2::wksSetRowHeight(window, row + r, wks2::wksGetRowHeight(hidden, f + r));
    }
    // the cells, values and formats
    for (int r = 0; r < rowCount && ok; ++r)
        for (int c = 0; c < columnCount && ok; ++c) {
            shr::GString text;
            const int type = wks2::wksGetCell(hidden, f + r, g + c, text);
            if (type == wks2::WKS_CELL_NUMBER) {
                // The first read gives the cell's type and its text. A number is read again as a
                // double, so that the value itself is copied and not its displayed text.
                double v = 0;
                wks2::wksGetCell(hidden, f + r, g + c, &v, sizeof v);
                ok = wks2::wksSetCell(window, row + r, column + c, v);
            } else if (type == wks2::WKS_CELL_TEXT) {
                ok = wks2::wksSetCell(window, row + r, column + c, text);
            }
            // The format is copied whatever the cell's type, so formatted blank cells keep their
            // look. A cell without a format of its own is no error and leaves ok as it was.
            if (ok && wks2::wksGetCellFormat(hidden, f + r, g + c, layout))
                ok = wks2::wksSetCellFormat(window, row + r, column + c, layout);
        }
    if (!ok) ReportEngineError(kEditSource, __LINE__, window);
    NotifyChanged(window, row, column, row + rowCount - 1, column + columnCount - 1);
    return ok;
}

bool wlMergeFileList(HWKS window, const std::vector<shr::GString>& files, bool showOptions, int format)
{
    int row, column;
    if (!wks2::wksGetActiveCell(window, row, column)) return false;
    // row moves on with each file, while the merge record must name where the first one began.
    const int startRow = row;
    for (const shr::GString& path : files) {
        if (path.IsEmpty()) {
            shr::g_Logger.Send(shr::LOG_INFO, u"Wkslib MergeFileList: OpenDlg.GetNextPathName(...) returned empty path.");
            return false;
        }
        int n = 0, m = 0;
        if (!wlMergeFile(window, row, column, path, nullptr, showOptions, format, n, m, nullptr)) return false;
        // The next file starts right below this one in the same column: a file of 5 rows merged at
        // row 3 puts the next at row 8.
        row += n;
    }
    // Reached only when every file was merged. A failure returns earlier, leaving the files
    // already merged in the sheet and sending no WLN_MERGED. The record points at the caller's
    // list and is good only during the call.
    WlMergeRecord record{startRow, column, &files, nullptr};
    wlNotify(window, WLN_MERGED, &record);
    return true;
}

bool wlMergeData(HWKS window, CWnd* owner, bool databaseButton)
{
    (void)owner;
    return InUndoStep(window, IDS_UNDO_IMPORT, [&] {
        IWlOpenUi* ui = wlGetOpenUi();
        if (!ui) return false;
        shr::ScopedLogMessage scope(u"Wkslib Merge dialog");
        std::vector<shr::GString> paths;
        bool showOptions = true, database = false;
        if (!ui->RunOpenDialog(nullptr, u"Import Data", shr::GString(), databaseButton, true, paths, showOptions,
                               database))
            return false;
        // "&Load Database": the database import into this worksheet from its first cell
        if (database) return wlImportDatabase(window, 0, 0, nullptr, nullptr, nullptr);
        if (paths.empty()) return false;
        // With the format unknown, wlMergeFile works it out for each file separately, so one
        // selection can mix formats.
        return wlMergeFileList(window, paths, showOptions, wks2::WKS_FORMAT_UNKNOWN);
    });
}

// ---- loading for the document ----

namespace {

// Prepares the file and finds a worksheet that already shows it (when the link flag asks).
bool PrepareLoad(const shr::GString& path, const char16_t* options, unsigned flags, int& format, shr::GString& sheet,
                 HWKS& found)
{
    found = nullptr;
    if (!wlPrepareOpen(path, options, format, wlGetOwnerWindow(), (flags & WLOPEN_ASK) != 0, sheet)) return false;
    // Without WLOPEN_LINK found stays null, and the callers always load the file.
    if (flags & WLOPEN_LINK) found = FindWorksheetWindow(path, sheet);
    return true;
}

}  // namespace

bool wlLoadDataFile(HWKS window, const shr::GString& path, const char16_t* options, unsigned flags, int& format,
                    shr::GString* sheetName)
{
    shr::GString sheet;
    HWKS found = nullptr;
    if (!PrepareLoad(path, options, flags, format, sheet, found)) return false;
    // Another window already holds this sheet, so its data is linked and the file is not loaded
    // again. If the match is the target window itself, linking makes no sense and the file is
    // loaded afresh.
    if (found && found != window) {
        if (sheetName) *sheetName = sheet;
        return wks2::wksLinkData(found, window);
    }
    if (!wlLoadIntoWindow(window, path, options, format, (flags & WLOPEN_ASK) != 0, sheet)) return false;
    if (sheetName) *sheetName = sheet;
    return true;
}

// Unlike wlLoadDataFile, this links nothing: it returns the window that holds the data, which may
// be another one than the window passed in. The caller must go on with the returned handle; null
// means failure, though sheetName may already have been set by then.
HWKS wlLoadDataFileShared(HWKS window, const shr::GString& path, const char16_t* options, unsigned flags, int& format,
                          shr::GString* sheetName)
{
    shr::GString sheet;
    HWKS found = nullptr;
    if (!PrepareLoad(path, options, flags, format, sheet, found)) return nullptr;
    if (sheetName) *sheetName = sheet;
    if (found) return found;
    if (!wlLoadIntoWindow(window, path, options, format, (flags & WLOPEN_ASK) != 0, sheet)) return nullptr;
    if (sheetName) *sheetName = sheet;
    return window;
}

bool wlLoadWithDialog(HWKS window, CWnd* parent, unsigned& flags, const shr::GString& initialName, shr::GString* sheetName)
{
    if (!parent) parent = wlGetOwnerWindow();
    shr::GString path = initialName;
    if (!wlOpenDialog(parent, path, flags)) return false;
    // "&Load Database": the database import from the first cell, its table name as the sheet's
    if (flags & WLOPEN_CHOSE_DATABASE) return wlImportDatabase(window, 0, 0, sheetName, nullptr, nullptr);
    int format = wks2::WKS_FORMAT_UNKNOWN;
    return wlLoadDataFile(window, path, nullptr, flags, format, sheetName);
}

}  // namespace wkslib2

// ---- the shift dialog ----

namespace wkslib2 {

namespace {

// Carries the preset type into the dialog and the chosen one out. It lives on RunShiftDialog's
// stack, which is enough because the dialog is finished before that function returns.
struct ShiftDlgData {
    UINT dialogId;
    int shiftType;
};

// The first call registers both templates, which must happen before a dialog is run by its id.
// They are static because registration takes their addresses. Both use the same radio ids, so one
// pair of mapping functions serves Insert and Delete.
const DlgTemplate& ShiftTemplate(bool insert)
{
    static const DlgTemplate insertTemplate{IDD_INSERT, u"Insert", 140, 80, u"MS Shell Dlg", 8,
                                            {{101, DlgItemKind::RadioButton, u"Shift Cells R&ight", 10, 10, 80, 10},
                                             {102, DlgItemKind::RadioButton, u"Shift Cells &Down", 10, 24, 80, 10},
                                             {103, DlgItemKind::RadioButton, u"Entire &Row", 10, 38, 80, 10},
                                             {104, DlgItemKind::RadioButton, u"Entire &Column", 10, 52, 80, 10},
                                             {IDOK, DlgItemKind::DefPushButton, u"OK", 95, 10, 40, 14},
                                             {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 95, 28, 40, 14}}};
    static const DlgTemplate deleteTemplate{IDD_DELETE, u"Delete", 140, 80, u"MS Shell Dlg", 8,
                                            {{101, DlgItemKind::RadioButton, u"Shift Cells &Left", 10, 10, 80, 10},
                                             {102, DlgItemKind::RadioButton, u"Shift Cells &Up", 10, 24, 80, 10},
                                             {103, DlgItemKind::RadioButton, u"Entire &Row", 10, 38, 80, 10},
                                             {104, DlgItemKind::RadioButton, u"Entire &Column", 10, 52, 80, 10},
                                             {IDOK, DlgItemKind::DefPushButton, u"OK", 95, 10, 40, 14},
                                             {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 95, 28, 40, 14}}};
    static const bool registered = [] {
        AfxRegisterDialogTemplate(&insertTemplate);
        AfxRegisterDialogTemplate(&deleteTemplate);
        return true;
    }();
    (void)registered;
    return insert ? insertTemplate : deleteTemplate;
}

class ShiftDlgHandler : public wlDlgHandler {
public:
    ShiftDlgHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
        : wlDlgHandler(dialog, message, wParam, lParam),
          m_data(reinterpret_cast<ShiftDlgData*>(message == WM_INITDIALOG ? lParam : GetWindowLongPtrW(dialog, DWLP_USER)))
    {
    }
    const HelpPair* HelpTable() const override
    {
        static const HelpPair insertTable[] = {{101, 19153}, {102, 19153}, {103, 19153}, {104, 19153}, {0, 0}};
        static const HelpPair deleteTable[] = {{101, 19154}, {102, 19154}, {103, 19154}, {104, 19154}, {0, 0}};
        return m_data && m_data->dialogId == IDD_DELETE ? deleteTable : insertTable;
    }
    UINT HelpId() const override { return m_data ? m_data->dialogId : IDD_INSERT; }

    INT_PTR Handle()
    {
        switch (m_message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(m_dialog, DWLP_USER, m_lParam);
            CheckRadioButton(m_dialog, 101, 104, ShiftRadioForType(m_data->shiftType));
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(m_wParam) == IDOK) {
                const int radio = GetCheckedRadio(CWnd::FromHandle(m_dialog), 101, 104);
                // The exception does not leave the dialog procedure: HandleDialogMessage reports
                // it and answers FALSE, so the dialog stays open.
                if (radio < 0) ThrowInternal(kEditSource, __LINE__);
                m_data->shiftType = ShiftTypeForRadio(radio);
                EndDialog(m_dialog, 1);
                return TRUE;
            }
            return OnOtherCommand();
        default:
            return OnHelpMessages();
        }
    }

private:
    ShiftDlgData* m_data;
};

INT_PTR ShiftDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    return HandleDialogMessage<ShiftDlgHandler>(kEditSource, dialog, message, wParam, lParam);
}

}  // namespace

bool RunShiftDialog(CWnd* owner, bool insert, int& shiftType)
{
    // ShiftTemplate is called for its side effect as well as for the id: it makes sure the
    // template is registered before wlRunDialog looks for it.
    ShiftDlgData data{ShiftTemplate(insert).id, shiftType};
    // Only the OK handler ends the dialog with 1. Any other result leaves the caller's shiftType
    // untouched.
    if (wlRunDialog(owner, data.dialogId, &ShiftDialogProc, reinterpret_cast<LPARAM>(&data)) != 1) return false;
    shiftType = data.shiftType;
    return true;
}

}  // namespace wkslib2
