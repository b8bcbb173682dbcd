// The engine's instance, windows, data sets, cells, structure, selections and undo.
#include "Internal.h"
#include "GridWidget.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <new>
#include <set>

namespace wks2 {

// ---- sheets ----

namespace {
// Compares an entry with a bare column number for lower_bound. The searches in Row rely on the
// entries being sorted by column, so code that adds or moves entries has to keep that order.
bool ColumnLess(const Row::Entry& e, int column)
{
    return e.column < column;
}
}  // namespace

// Gives null for an entry that holds just a format, so callers see such a cell as empty.
const Cell* Row::Find(int column) const
{
    const auto it = std::lower_bound(cells.begin(), cells.end(), column, ColumnLess);
    return it != cells.end() && it->column == column && it->cell.type != WKS_CELL_EMPTY ? &it->cell : nullptr;
}

// Unlike Find, also returns an empty cell with a format of its own (format >= 0); EffectiveFormat
// needs this to show formatted blanks.
const Cell* Row::FindAny(int column) const
{
    const auto it = std::lower_bound(cells.begin(), cells.end(), column, ColumnLess);
    return it != cells.end() && it->column == column && (it->cell.type != WKS_CELL_EMPTY || it->cell.format >= 0)
               ? &it->cell
               : nullptr;
}

// Finds the entry or creates it at its sorted place. The reference lasts until entries are next
// added to or removed from this row, since the vector may then move its contents.
Cell& Row::At(int column)
{
    // Filling a row from left to right takes this path: a plain append with no search.
    if (cells.empty() || cells.back().column < column) return cells.push_back({column, Cell{}}), cells.back().cell;
    const auto it = std::lower_bound(cells.begin(), cells.end(), column, ColumnLess);
    if (it != cells.end() && it->column == column) return it->cell;
    return cells.insert(it, {column, Cell{}})->cell;
}

void Row::Clear(int column)
{
    // the value goes; a format of the cell's own stays
    const auto it = std::lower_bound(cells.begin(), cells.end(), column, ColumnLess);
    if (it == cells.end() || it->column != column) return;
    // Without a format of its own the entry has nothing left to keep, so it is removed rather than
    // blanked.
    if (it->cell.format < 0) {
        cells.erase(it);
    } else {
        it->cell.type = WKS_CELL_EMPTY;
        it->cell.number = 0;
        it->cell.text.clear();
    }
}

// Moves the entries from column `from` on by delta; equal steps keep them sorted. A negative delta
// first removes the entries that would be landed on: with from 5 and delta -3, columns 2 to 4 go
// and column 7 becomes 4.
void Row::Shift(int from, int delta)
{
    if (delta < 0) {
        const auto first = std::lower_bound(cells.begin(), cells.end(), from + delta, ColumnLess);
        const auto last = std::lower_bound(first, cells.end(), from, ColumnLess);
        cells.erase(first, last);
    }
    for (auto it = std::lower_bound(cells.begin(), cells.end(), from, ColumnLess); it != cells.end(); ++it)
        it->column += delta;
}

// Cuts columns c1 to c2, both included, out of the row and hands the entries over with their
// formats and old column numbers, ready for Put on another row.
std::vector<Row::Entry> Row::Take(int c1, int c2)
{
    const auto first = std::lower_bound(cells.begin(), cells.end(), c1, ColumnLess);
    // Searching from `first` keeps the range valid when c2 is less than c1; nothing is taken then.
    const auto last = std::lower_bound(first, cells.end(), c2 + 1, ColumnLess);
    std::vector<Entry> taken(std::make_move_iterator(first), std::make_move_iterator(last));
    cells.erase(first, last);
    return taken;
}

// Stores the entries at the columns they carry. A cell already there is replaced, format included;
// other columns are untouched.
void Row::Put(std::vector<Entry>&& entries)
{
    for (Entry& e : entries) At(e.column) = std::move(e.cell);
}

// The row vector reaches only as far as something was stored, so a row past its end counts as
// empty, not as an error.
const Cell* Sheet::Find(int row, int column) const
{
    if (row < 0 || column < 0 || row >= static_cast<int>(rows.size())) return nullptr;
    return rows[static_cast<std::size_t>(row)].Find(column);
}

// Grows the row vector on demand. Row and column must not be negative, which the callers ensure
// with InSheet; growing may move the rows, so references to Row objects taken earlier end here.
Cell& Sheet::At(int row, int column)
{
    if (row >= static_cast<int>(rows.size())) rows.resize(static_cast<std::size_t>(row) + 1);
    return rows[static_cast<std::size_t>(row)].At(column);
}

void Sheet::Clear(int row, int column)
{
    if (row < 0 || column < 0 || row >= static_cast<int>(rows.size())) return;
    rows[static_cast<std::size_t>(row)].Clear(column);
}

bool Sheet::Empty() const
{
    int a, b, c, d;
    return !UsedLimits(a, b, c, d);
}

// Formatted blanks do not count as used. Contents at (2, 5) and (4, 1) give rows 2 to 4 and
// columns 1 to 5.
bool Sheet::UsedLimits(int& r1, int& c1, int& r2, int& c2) const
{
    r1 = c1 = INT32_MAX;
    r2 = c2 = -1;
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (const Row::Entry& e : rows[r].cells) {
            if (e.cell.type == WKS_CELL_EMPTY) continue;
            r1 = std::min(r1, static_cast<int>(r));
            // Rows are visited in rising order, so the latest hit is the last used row.
            r2 = static_cast<int>(r);
            c1 = std::min(c1, e.column);
            c2 = std::max(c2, e.column);
        }
    if (r2 < 0) {
        // An empty sheet gives the same zeros as one that uses just the cell (0, 0); the return
        // value tells them apart.
        r1 = c1 = r2 = c2 = 0;
        return false;
    }
    return true;
}

void Sheet::Trim()
{
    // Drops entries with neither content nor format, then the trailing rows left without entries.
    // Empty rows in the middle stay, because a row's place in the vector is its number.
    for (auto& row : rows)
        row.cells.erase(std::remove_if(row.cells.begin(), row.cells.end(),
                                       [](const Row::Entry& e) { return e.cell.type == WKS_CELL_EMPTY && e.cell.format < 0; }),
                        row.cells.end());
    while (!rows.empty() && rows.back().cells.empty()) rows.pop_back();
}

// Returns the index of an equal format, or appends a new one. Cells and the row and column lists
// store these indices, so existing formats must keep their places.
int Sheet::FormatIndex(const WKSFORMAT& format)
{
    for (std::size_t i = 0; i < formats.size(); ++i)
        if (formats[i] == format) return static_cast<int>(i);
    formats.push_back(format);
    return static_cast<int>(formats.size()) - 1;
}

// ---- data sets, windows, instance ----

struct UndoStep {
    shr::GString name;
    Sheet other;  // the state to go back (or forward) to
};

// What linked windows share. Undo steps save the sheet alone, so undoing does not bring back an
// earlier file name, file format or sheet name.
struct DataSet {
    unsigned id = 0;
    Sheet sheet;
    std::deque<UndoStep> undo, redo;
    int undoLevels = 32;
    // How many wksBeginUndo calls are still open; changes are recorded for undo while it is above
    // zero.
    int depth = 0;
    shr::GString openName;
    std::unique_ptr<Sheet> before;  // the state when the open step began, once it changes something
    shr::GString fileName;
    WKS_FILE_FORMAT format = WKS_FORMAT_UNKNOWN;
    shr::GString sheetName;
    bool dirty = false;
};

// Both ends are included. An r1 of -1 stands for all rows and a c1 of -1 for all columns, with the
// end at the sheet's last row or column.
struct Selection {
    int r1, c1, r2, c2;
};

}  // namespace wks2

// Holds what its windows have in common: the callback, the fonts and the counter for data set ids.
// wksTerminate destroys the listed windows with it.
struct wks2::_HWKSINST {
    WKSINIT init;
    std::vector<_HWKS*> windows;
    unsigned nextDataId = 1;
    shr::GString variableFace = u"Arial", fixedFace = u"Courier New";
    int variableSize = 10, fixedSize = 10;
    WksSheetPickerFn picker = nullptr;
};

// One view with its own selections, active cell, error code and redraw flag. Linked windows hold
// the same DataSet through the shared pointer, which is freed once no window holds it.
struct wks2::_HWKS {
    _HWKSINST* instance = nullptr;
    std::shared_ptr<DataSet> data;
    std::vector<Selection> selections;
    int activeRow = 0, activeColumn = 0;
    void* userData = nullptr;
    int error = WKS_ERR_NONE;
    // While false, Repaint passes this window over; wksSetRedrawFlag catches up later.
    bool redraw = true;
    // the widget of a visible window; its Qt parent may delete it first
    QPointer<GridWidget> widget;
};

namespace wks2 {
namespace {

// The registry that Valid consults; wksCreateWindow and wksDestroyWindow keep it in step with the
// instances' window lists.
std::set<_HWKS*>& LiveWindows()
{
    static std::set<_HWKS*> windows;
    return windows;
}

// Returns false so that a call can record its error and fail in one statement. Success does not
// reset the code, so an old error stays until another replaces it or wksSetError is called.
bool Fail(HWKS w, int error)
{
    if (w) w->error = error;
    return false;
}

// Looks the pointer up without dereferencing it, so the handle of a destroyed window can be tested
// without touching freed memory.
bool Valid(HWKS w)
{
    return w && LiveWindows().count(w);
}

bool InSheet(int row, int column)
{
    return row >= 0 && column >= 0 && row < WKS_MAX_ROWS && column < WKS_MAX_COLUMNS;
}

// Drops the callback's result; EngineNotify is the variant that returns it.
void Notify(HWKS w, int code, void* data)
{
    if (w->instance && w->instance->init.notify) w->instance->init.notify(w, code, data);
}

// Refreshes the windows of the instance that show the same data set, not just w. The handle is not
// checked here; callers have done so.
void Repaint(HWKS w)
{
    if (!w->data) return;
    for (HWKS other : w->instance->windows)
        if (other->data == w->data && other->widget && other->redraw) other->widget->Refresh();
}

// The sheet, about to change: the open undo step keeps the state before its first change.
Sheet& Change(HWKS w)
{
    DataSet& d = *w->data;
    // The copy has to be made before the caller writes, so Change must come ahead of the first
    // edit. It is made once per step, and a step that changes nothing copies nothing.
    if (d.depth > 0 && !d.before) d.before = std::make_unique<Sheet>(d.sheet);
    if (!d.dirty) {
        // The flag is set before the callback runs, so a change made from inside the callback does
        // not notify a second time.
        d.dirty = true;
        int flag = 1;
        Notify(w, WKSN_DIRTY, &flag);
    }
    return d.sheet;
}

std::shared_ptr<DataSet> NewDataSet(_HWKSINST* instance)
{
    auto d = std::make_shared<DataSet>();
    d->id = instance->nextDataId++;
    // wksGetDataId answers 0 for an invalid window, so the counter skips 0 when it wraps around.
    if (instance->nextDataId == 0) instance->nextDataId = 1;
    return d;
}

// Whole rows or columns (-1) as the full span of the sheet.
void Normalise(int& r1, int& c1, int& r2, int& c2)
{
    // A start of -1 overrides the end given with it: r1 = -1 with r2 = 7 still means all rows.
    if (r1 == -1) {
        r1 = 0;
        r2 = WKS_MAX_ROWS - 1;
    }
    if (c1 == -1) {
        c1 = 0;
        c2 = WKS_MAX_COLUMNS - 1;
    }
}

// Ends are included, so r1 == r2 is a range of one row. Call Normalise first where -1 is allowed;
// here it fails.
bool RangeOk(int r1, int c1, int r2, int c2)
{
    return InSheet(r1, c1) && InSheet(r2, c2) && r1 <= r2 && c1 <= c2;
}

}  // namespace

HWKSINST wksInitialize(const WKSINIT& init)
{
    auto* instance = new (std::nothrow) _HWKSINST;
    if (!instance) return nullptr;
    instance->init = init;
    return instance;
}

void wksTerminate(HWKSINST instance)
{
    // wksDestroyWindow takes the window off this list, which is what ends the loop below; taking
    // from the back avoids iterating over a list that shrinks.
    if (!instance) return;
    while (!instance->windows.empty()) wksDestroyWindow(instance->windows.back());
    delete instance;
}

// Returns the full count even when max is smaller, so a caller can pass null first to learn how
// much room it needs.
int wksGetCallerViews(HWKSINST instance, HWKS* windows, int max)
{
    if (!instance) return 0;
    const int n = static_cast<int>(instance->windows.size());
    if (windows)
        for (int i = 0; i < n && i < max; ++i) windows[i] = instance->windows[static_cast<std::size_t>(i)];
    return n;
}

// The window itself is among the results, so an unlinked window gives 1. Counting goes on past
// max, as in wksGetCallerViews.
int wksGetLinkedViews(HWKS window, HWKS* windows, int max)
{
    if (!Valid(window)) return 0;
    int n = 0;
    for (HWKS w : window->instance->windows) {
        if (w->data != window->data) continue;
        if (windows && n < max) windows[n] = w;
        ++n;
    }
    return n;
}

void wksGetFonts(HWKSINST instance, shr::GString& variableFace, int& variableSize, shr::GString& fixedFace, int& fixedSize)
{
    variableFace = instance->variableFace;
    variableSize = instance->variableSize;
    fixedFace = instance->fixedFace;
    fixedSize = instance->fixedSize;
}

QFont EngineFont(HWKSINST instance, int cellType)
{
    const bool fixed = cellType == WKS_CELL_NUMBER;
    const shr::GString& face = fixed ? instance->fixedFace : instance->variableFace;
    QFont font(QString::fromUtf16(face.GetString(), face.GetLength()));
    // a face the system lacks falls back to one of the same pitch
    font.setStyleHint(fixed ? QFont::TypeWriter : QFont::SansSerif);
    font.setFixedPitch(fixed);
    // Qt accepts only point sizes above zero, so a size of 0 or less is shown as 1.
    font.setPointSize(std::max(1, fixed ? instance->fixedSize : instance->variableSize));
    return font;
}

void wksSetFonts(HWKSINST instance, const shr::GString& variableFace, int variableSize, const shr::GString& fixedFace,
                 int fixedSize)
{
    instance->variableFace = variableFace;
    instance->variableSize = variableSize;
    instance->fixedFace = fixedFace;
    instance->fixedSize = fixedSize;
    // Fonts belong to the instance, so its windows all have to be redrawn, whatever data they
    // show.
    for (HWKS w : instance->windows) Repaint(w);
}

// A new window starts with a data set of its own; wksLinkData can replace it later. Without a
// parent there is no widget, and the calls that would use one fall back to a neutral answer.
HWKS wksCreateWindow(HWKSINST instance, QWidget* parent)
{
    if (!instance) return nullptr;
    auto* w = new (std::nothrow) _HWKS;
    if (!w) return nullptr;
    w->instance = instance;
    w->data = NewDataSet(instance);
    instance->windows.push_back(w);
    // Registration comes before the widget and the notification, so both get a handle that Valid
    // already accepts.
    LiveWindows().insert(w);
    if (parent) w->widget = new GridWidget(w, parent);
    Notify(w, WKSN_CREATED, nullptr);
    return w;
}

void wksDestroyWindow(HWKS window)
{
    if (!Valid(window)) return;
    // The handle leaves the registry first, so calls that arrive while the widget is being deleted
    // find it invalid and stop there.
    LiveWindows().erase(window);
    auto& list = window->instance->windows;
    list.erase(std::remove(list.begin(), list.end(), window), list.end());
    // The QPointer is null if the Qt parent has already deleted the widget, and deleting null does
    // nothing.
    delete window->widget.data();
    delete window;
}

bool wksIsWindow(HWKS window)
{
    return Valid(window);
}

QWidget* wksGetWidget(HWKS window)
{
    return Valid(window) ? window->widget : nullptr;
}

void wksSetUserData(HWKS window, void* data)
{
    if (Valid(window)) window->userData = data;
}

void* wksGetUserData(HWKS window)
{
    return Valid(window) ? window->userData : nullptr;
}

unsigned wksGetDataId(HWKS window)
{
    return Valid(window) ? window->data->id : 0;
}

// Makes b show a's data. The set b held is freed unless another window still holds it; b's
// selections are dropped and its active cell is taken from a.
bool wksLinkData(HWKS a, HWKS b)
{
    if (!Valid(a) || !Valid(b) || a->instance != b->instance) return Fail(b, WKS_ERR_ARGUMENT);
    // Windows that are linked already keep their selections and active cells.
    if (a->data == b->data) return true;
    // The open step belongs to the set b would leave, and its wksEndUndo would then be counted
    // against a's set.
    if (b->data->depth > 0) return Fail(b, WKS_ERR_UNDO);
    b->data = a->data;
    b->selections.clear();
    b->activeRow = a->activeRow;
    b->activeColumn = a->activeColumn;
    Repaint(b);
    return true;
}

// Inside an undo step just the sheet is emptied, and linked windows see it too. Outside one, the
// window also starts afresh with no undo history, file name or dirty flag.
bool wksDeleteContents(HWKS window)
{
    if (!Valid(window)) return false;
    if (window->data->depth > 0) {
        Change(window) = Sheet{};  // inside a step: undoable, in the same data set
    } else {
        // a new data set (and id) for this window; linked windows keep the old one
        window->data = NewDataSet(window->instance);
    }
    window->selections.clear();
    window->activeRow = window->activeColumn = 0;
    Repaint(window);
    return true;
}

// Sends no notification. Clearing the flag, for instance after a save, makes the next change send
// WKSN_DIRTY again.
void wksSetDirtyFlag(HWKS window, bool dirty)
{
    if (Valid(window)) window->data->dirty = dirty;
}

bool wksGetDirtyFlag(HWKS window)
{
    return Valid(window) && window->data->dirty;
}

bool wksGetRedrawFlag(HWKS window)
{
    return Valid(window) && window->redraw;
}

void wksSetRedrawFlag(HWKS window, bool redraw)
{
    if (!Valid(window)) return;
    const bool was = window->redraw;
    window->redraw = redraw;
    // Catches up on the refreshes skipped while drawing was off; setting the flag when it is
    // already on does nothing more.
    if (redraw && !was && window->widget) window->widget->Refresh();
}

int wksGetError(HWKS window)
{
    // An invalid handle has no place to keep an error, so the answer itself is the error.
    return Valid(window) ? window->error : WKS_ERR_ARGUMENT;
}

void wksSetError(HWKS window, int error)
{
    if (Valid(window)) window->error = error;
}

int wksHitTest(HWKS window, int screenX, int screenY)
{
    if (!Valid(window) || !window->widget) return WKS_AREA_NONE;
    return window->widget->HitTest(screenX, screenY);
}

// ---- cells ----

int wksGetCellType(HWKS window, int row, int column)
{
    // -1 tells a bad window or place apart from WKS_CELL_EMPTY.
    if (!Valid(window)) return -1;
    if (!InSheet(row, column)) {
        Fail(window, WKS_ERR_LIMITS);
        return -1;
    }
    const Cell* cell = window->data->sheet.Find(row, column);
    return cell ? cell->type : WKS_CELL_EMPTY;
}

// Searches row by row, starting with the given place itself, so to go on from a found cell the
// caller passes its column + 1. With contents at (0, 3) and (2, 1), a start at (0, 4) finds (2,
// 1). When nothing is left, row and column keep their values.
bool wksGetNextCell(HWKS window, int& row, int& column)
{
    if (!Valid(window)) return false;
    if (row < 0 || column < 0) return Fail(window, WKS_ERR_ARGUMENT);
    const std::vector<Row>& rows = window->data->sheet.rows;
    for (std::size_t r = static_cast<std::size_t>(row); r < rows.size(); ++r) {
        const std::vector<Row::Entry>& cells = rows[r].cells;
        // The starting column matters in the first row alone; later rows are searched from their
        // first entry.
        auto it = r == static_cast<std::size_t>(row) ? std::lower_bound(cells.begin(), cells.end(), column, ColumnLess)
                                                      : cells.begin();
        for (; it != cells.end(); ++it)
            if (it->cell.type != WKS_CELL_EMPTY) {
                row = static_cast<int>(r);
                column = it->column;
                return true;
            }
    }
    return false;
}

namespace {
// The cell at a place of the sheet (null when empty), with the window's
// error set for a bad window or place.
bool LookUp(HWKS window, int row, int column, const Cell*& cell)
{
    if (!Valid(window)) return false;
    if (!InSheet(row, column)) return Fail(window, WKS_ERR_LIMITS);
    cell = window->data->sheet.Find(row, column);
    return true;
}

// The bytes wksGetCell needs in its buffer. Text counts its UTF-16 characters and the terminator,
// so "abcd" takes 10; numbers and empty cells take 8.
int SizeOf(const Cell* cell)
{
    if (!cell) return 8;
    return cell->type == WKS_CELL_TEXT ? static_cast<int>((cell->text.size() + 1) * sizeof(char16_t)) : 8;
}
}  // namespace

int wksGetCellSize(HWKS window, int row, int column)
{
    const Cell* cell = nullptr;
    return LookUp(window, row, column, cell) ? SizeOf(cell) : -1;
}

// Copies the raw content: a double, terminated UTF-16 text, or eight zero bytes for an empty cell.
// A buffer that is too small gets nothing and the call returns -1; wksGetCellSize tells the size
// beforehand.
int wksGetCell(HWKS window, int row, int column, void* buffer, int size)
{
    const Cell* cell = nullptr;
    if (!LookUp(window, row, column, cell)) return -1;
    const int need = SizeOf(cell);
    if (!buffer || size < need) {
        Fail(window, WKS_ERR_ARGUMENT);
        return -1;
    }
    const int type = cell ? cell->type : WKS_CELL_EMPTY;
    if (type == WKS_CELL_NUMBER) {
        // memcpy works for a caller's buffer of any alignment.
        std::memcpy(buffer, &cell->number, sizeof(double));
    } else if (type == WKS_CELL_TEXT) {
        std::memcpy(buffer, cell->text.c_str(), static_cast<std::size_t>(need));
    } else {
        std::memset(buffer, 0, 8);
    }
    return type;
}

// Swaps columns c1 to c2 between two rows together with the cells' own formats; row heights and
// row formats stay where they are.
bool wksExchangeRows(HWKS window, int a, int b, int c1, int c2)
{
    if (!Valid(window)) return false;
    // c1 is checked with one row and c2 with the other; together with c1 <= c2 this puts both
    // spans inside the sheet.
    if (!InSheet(a, c1) || !InSheet(b, c2) || c2 < c1) return Fail(window, WKS_ERR_LIMITS);
    if (a == b) return true;
    Sheet& sheet = Change(window);
    const std::size_t needed = static_cast<std::size_t>(std::max(a, b)) + 1;
    // Both rows must exist before they are indexed, and the lower one may lie past the last stored
    // row.
    if (sheet.rows.size() < needed) sheet.rows.resize(needed);
    // Both spans are taken out before either is put back; otherwise the first Put would overwrite
    // cells still to be moved.
    std::vector<Row::Entry> first = sheet.rows[static_cast<std::size_t>(a)].Take(c1, c2);
    std::vector<Row::Entry> second = sheet.rows[static_cast<std::size_t>(b)].Take(c1, c2);
    sheet.rows[static_cast<std::size_t>(a)].Put(std::move(second));
    sheet.rows[static_cast<std::size_t>(b)].Put(std::move(first));
    Repaint(window);
    return true;
}

// Numbers come as FormatNumber's plain text, without the cell's format; wksGetFormattedCell
// applies that. On -1 the text is left empty.
int wksGetCell(HWKS window, int row, int column, shr::GString& text)
{
    const int type = wksGetCellType(window, row, column);
    text.Empty();
    if (type == WKS_CELL_NUMBER) text = FormatNumber(window->data->sheet.Find(row, column)->number);
    if (type == WKS_CELL_TEXT) text = window->data->sheet.Find(row, column)->text.str();
    return type;
}

bool wksSetCell(HWKS window, int row, int column, double value)
{
    if (!Valid(window)) return false;
    if (!InSheet(row, column)) return Fail(window, WKS_ERR_LIMITS);
    // Just the content is replaced, so a format the cell already has stays.
    Cell& cell = Change(window).At(row, column);
    cell.type = WKS_CELL_NUMBER;
    cell.number = value;
    cell.text.clear();
    Repaint(window);
    return true;
}

bool wksSetCell(HWKS window, int row, int column, const shr::GString& text)
{
    if (!Valid(window)) return false;
    if (!InSheet(row, column)) return Fail(window, WKS_ERR_LIMITS);
    // Text without characters is not stored as a text cell; it clears the cell, whose type then
    // reads as WKS_CELL_EMPTY.
    if (text.IsEmpty()) return wksClearCell(window, row, column);
    Cell& cell = Change(window).At(row, column);
    cell.type = WKS_CELL_TEXT;
    cell.number = 0;
    cell.text = text.str();
    Repaint(window);
    return true;
}

bool wksClearCell(HWKS window, int row, int column)
{
    if (!Valid(window)) return false;
    if (!InSheet(row, column)) return Fail(window, WKS_ERR_LIMITS);
    // With nothing to clear, returning before Change keeps the data set from being marked dirty
    // and avoids a needless undo copy.
    if (!window->data->sheet.Find(row, column)) return true;
    Change(window).Clear(row, column);
    Repaint(window);
    return true;
}

namespace {

// Groups the digits before the decimal point in threes.
std::string Thousands(const std::string& number)
{
    const std::size_t start = number[0] == '-' ? 1 : 0;
    std::size_t end = number.find('.');
    if (end == std::string::npos) end = number.size();
    std::string out = number;
    // Working back from the decimal point keeps the places still to come unmoved: "1234567.89"
    // becomes "1234,567.89", then "1,234,567.89". The bound start + 3 stops a comma from following
    // the sign, so "-123" stays as it is.
    for (std::size_t i = end; i > start + 3; i -= 3) out.insert(i - 3, 1, ',');
    return out;
}


// The display of a number in a format; dates of the 1904 system are
// counted from its day 0.
std::u16string Formatted(double value, const WKSFORMAT& f, bool date1904)
{
    // A double has at most 309 digits before the point, so with 18 decimals, sign, point and
    // terminator the text fits the buffer.
    const int decimals = std::min<int>(f.decimals, 18);
    char buffer[512];
    switch (f.numberType) {
    case 1:
    case 3:
    case 5: {
        // Scaling comes before rounding, so 0.256 with no decimals shows as "26%".
        const double v = f.numberType == 5 ? value * 100 : value;
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, v);
        std::string text = (f.flags & 1) ? Thousands(buffer) : std::string(buffer);
        // The sign goes before the currency sign: "-5.00" becomes "-$5.00".
        if (f.numberType == 3) text = (text[0] == '-' ? "-$" + text.substr(1) : "$" + text);
        if (f.numberType == 5) text += "%";
        return std::u16string(text.begin(), text.end());
    }
    case 2: {
        std::snprintf(buffer, sizeof buffer, "%.*E", decimals, value);
        const std::string text(buffer);
        return std::u16string(text.begin(), text.end());
    }
    case 4: {
        std::u16string date;
        // FormatDateCell counts from the 1899 day 0, hence the offset for 1904 sheets. When it
        // refuses the value or the pattern, the plain number is shown instead of nothing.
        return FormatDateCell(date1904 ? value + kDate1904Offset : value, f.text, date) ? date : FormatNumber(value);
    }
    default:
        return FormatNumber(value);
    }
}

}  // namespace

// Returns the length of the whole text even when the buffer holds less, so a call with a null
// buffer measures it. For a bad window or place it returns 0 and leaves the buffer untouched.
int wksGetFormattedCell(HWKS window, int row, int column, char16_t* buffer, int length)
{
    shr::GString text;
    const int type = wksGetCell(window, row, column, text);
    if (type < 0) return 0;
    // NaN and infinities skip the cell's format and keep the plain text from wksGetCell.
    if (type == WKS_CELL_NUMBER && std::isfinite(window->data->sheet.Find(row, column)->number)) {
        WKSFORMAT format;
        wksGetCellFormat(window, row, column, format);
        text = Formatted(window->data->sheet.Find(row, column)->number, format, window->data->sheet.date1904);
    }
    if (buffer && length > 0) {
        // One place is kept for the terminator: "12345" in a buffer of length 4 gives "123".
        const int n = std::min(text.GetLength(), length - 1);
        std::copy_n(text.GetString(), n, buffer);
        buffer[n] = 0;
    }
    return text.GetLength();
}

bool wksGetUsedLimits(HWKS window, int& firstRow, int& firstColumn, int& lastRow, int& lastColumn)
{
    if (!Valid(window)) return false;
    return window->data->sheet.UsedLimits(firstRow, firstColumn, lastRow, lastColumn);
}

// ---- sizes ----

int wksGetDefaultColumnWidth(HWKS window)
{
    return Valid(window) ? window->data->sheet.defaultColumnWidth : 0;
}

int wksGetDefaultRowHeight(HWKS window)
{
    return Valid(window) ? window->data->sheet.defaultRowHeight : 0;
}

bool wksSetDefaultColumnWidth(HWKS window, int twips)
{
    if (!Valid(window)) return false;
    if (twips <= 0 || twips > 0xFFFF) return Fail(window, WKS_ERR_ARGUMENT);
    Change(window).defaultColumnWidth = twips;
    Repaint(window);
    return true;
}

bool wksSetDefaultRowHeight(HWKS window, int twips)
{
    if (!Valid(window)) return false;
    if (twips <= 0 || twips > 0xFFFF) return Fail(window, WKS_ERR_ARGUMENT);
    Change(window).defaultRowHeight = twips;
    Repaint(window);
    return true;
}

// ---- formats ----

namespace {

// The list holds (index, format) pairs sorted by index. INT32_MIN sorts before any format number,
// so the search lands on the pair of this index if there is one; -1 means there is none.
int ListFormat(const std::vector<std::pair<int, int>>& list, int index)
{
    const auto it = std::lower_bound(list.begin(), list.end(), std::make_pair(index, INT32_MIN));
    return it != list.end() && it->first == index ? it->second : -1;
}

// Replaces or inserts in place, which keeps the list sorted with one pair per index, as ListFormat
// needs.
void SetListFormat(std::vector<std::pair<int, int>>& list, int index, int format)
{
    const auto it = std::lower_bound(list.begin(), list.end(), std::make_pair(index, INT32_MIN));
    if (it != list.end() && it->first == index) it->second = format;
    else list.insert(it, {index, format});
}

// Moves the row or column formats from index `from` on by delta; with a
// negative delta those of from + delta .. from - 1 go.
void ShiftListFormats(std::vector<std::pair<int, int>>& list, int from, int delta, int limit)
{
    std::vector<std::pair<int, int>> out;
    for (const auto& [index, format] : list) {
        // Inserting 3 rows at 2 is from 2, delta 3: index 1 stays and 2 becomes 5. Deleting rows 2
        // to 4 is from 5, delta -3: 1 stays, 2 to 4 match neither branch and vanish, and 5 becomes
        // 2. Entries pushed to the limit or past it are dropped.
        if (index < from + std::min(delta, 0)) out.push_back({index, format});
        else if (index >= from && index + delta < limit) out.push_back({index + delta, format});
    }
    list = std::move(out);
}

}  // namespace

bool wksGetWorksheetFormat(HWKS window, WKSFORMAT& format)
{
    if (!Valid(window)) return false;
    const Sheet& s = window->data->sheet;
    format = s.formats[static_cast<std::size_t>(s.worksheetFormat)];
    return true;
}

bool wksSetWorksheetFormat(HWKS window, const WKSFORMAT& format)
{
    if (!Valid(window)) return false;
    Sheet& s = Change(window);
    s.worksheetFormat = s.FormatIndex(format);
    Repaint(window);
    return true;
}

namespace {

using FormatList = std::vector<std::pair<int, int>> Sheet::*;

// The pointer to member selects the row or the column list, so one body serves both. False also
// means that the index has no format of its own, in which case no error is set.
bool GetListedFormat(HWKS window, FormatList list, int index, WKSFORMAT& format)
{
    if (!Valid(window)) return false;
    const Sheet& s = window->data->sheet;
    const int f = ListFormat(s.*list, index);
    if (f < 0) return false;
    format = s.formats[static_cast<std::size_t>(f)];
    return true;
}

// The limit is the sheet's row or column count and has to match the list passed in.
bool SetListedFormat(HWKS window, FormatList list, int index, int limit, const WKSFORMAT& format)
{
    if (!Valid(window)) return false;
    if (index < 0 || index >= limit) return Fail(window, WKS_ERR_LIMITS);
    Sheet& s = Change(window);
    SetListFormat(s.*list, index, s.FormatIndex(format));
    Repaint(window);
    return true;
}

}  // namespace

bool wksGetRowFormat(HWKS window, int row, WKSFORMAT& format)
{
    return GetListedFormat(window, &Sheet::rowFormats, row, format);
}

bool wksSetRowFormat(HWKS window, int row, const WKSFORMAT& format)
{
    return SetListedFormat(window, &Sheet::rowFormats, row, WKS_MAX_ROWS, format);
}

bool wksGetColumnFormat(HWKS window, int column, WKSFORMAT& format)
{
    return GetListedFormat(window, &Sheet::columnFormats, column, format);
}

bool wksSetColumnFormat(HWKS window, int column, const WKSFORMAT& format)
{
    return SetListedFormat(window, &Sheet::columnFormats, column, WKS_MAX_COLUMNS, format);
}

namespace {
// The format index a cell shows and its level.
int EffectiveFormat(const Sheet& s, int row, int column, int& source)
{
    // The nearest level wins: cell, then row, then column, then worksheet. If row 5 and column 2
    // both have formats, the cell (5, 2) without one of its own shows that of row 5.
    if (row >= 0 && row < static_cast<int>(s.rows.size()))
        if (const Cell* cell = s.rows[static_cast<std::size_t>(row)].FindAny(column); cell && cell->format >= 0) {
            source = WKS_FORMAT_FROM_CELL;
            return cell->format;
        }
    if (const int f = ListFormat(s.rowFormats, row); f >= 0) {
        source = WKS_FORMAT_FROM_ROW;
        return f;
    }
    if (const int f = ListFormat(s.columnFormats, column); f >= 0) {
        source = WKS_FORMAT_FROM_COLUMN;
        return f;
    }
    source = WKS_FORMAT_FROM_WORKSHEET;
    return s.worksheetFormat;
}
}  // namespace

bool wksGetCellFormat(HWKS window, int row, int column, WKSFORMAT& format)
{
    if (!Valid(window)) return false;
    if (!InSheet(row, column)) return Fail(window, WKS_ERR_LIMITS);
    int source = 0;
    format = window->data->sheet.formats[static_cast<std::size_t>(EffectiveFormat(window->data->sheet, row, column, source))];
    return true;
}

// Tells which level supplied the format that wksGetCellFormat returns. A bad place gives -1
// without recording an error.
int wksGetCellFormatSource(HWKS window, int row, int column)
{
    if (!Valid(window) || !InSheet(row, column)) return -1;
    int source = 0;
    EffectiveFormat(window->data->sheet, row, column, source);
    return source;
}

bool wksSetCellFormat(HWKS window, int row, int column, const WKSFORMAT& format)
{
    if (!Valid(window)) return false;
    if (!InSheet(row, column)) return Fail(window, WKS_ERR_LIMITS);
    Sheet& s = Change(window);
    const int f = s.FormatIndex(format);
    // This may create an entry holding nothing but a format; such a cell still reads as empty and
    // does not widen the used limits.
    s.At(row, column).format = f;
    Repaint(window);
    return true;
}

namespace {
// A size of a row or column list (0 in the list: the default).
int SizeOf(HWKS window, std::vector<int> Sheet::*list, int index, int fallback)
{
    if (!Valid(window) || index < 0) return 0;
    const auto& v = window->data->sheet.*list;
    // Missing and zero entries both fall back, so those rows or columns follow a later change of
    // the default size.
    if (index < static_cast<int>(v.size()) && v[static_cast<std::size_t>(index)] > 0) return v[static_cast<std::size_t>(index)];
    return fallback;
}

bool SetSize(HWKS window, std::vector<int> Sheet::*list, int index, int limit, int twips)
{
    if (!Valid(window)) return false;
    // A size of 0 is accepted and returns the row or column to the default.
    if (index < 0 || index >= limit || twips < 0 || twips > 0xFFFF) return Fail(window, WKS_ERR_ARGUMENT);
    auto& v = Change(window).*list;
    // The gap up to the new index is filled with zeros, so the sizes in between stay at the
    // default.
    if (index >= static_cast<int>(v.size())) v.resize(static_cast<std::size_t>(index) + 1, 0);
    v[static_cast<std::size_t>(index)] = twips;
    Repaint(window);
    return true;
}
}  // namespace

int wksGetColumnWidth(HWKS window, int column)
{
    return SizeOf(window, &Sheet::columnWidths, column, wksGetDefaultColumnWidth(window));
}

int wksGetRowHeight(HWKS window, int row)
{
    return SizeOf(window, &Sheet::rowHeights, row, wksGetDefaultRowHeight(window));
}

bool wksSetColumnWidth(HWKS window, int column, int twips)
{
    return SetSize(window, &Sheet::columnWidths, column, WKS_MAX_COLUMNS, twips);
}

bool wksSetRowHeight(HWKS window, int row, int twips)
{
    return SetSize(window, &Sheet::rowHeights, row, WKS_MAX_ROWS, twips);
}

// ---- structure ----

namespace {

// Moves the cells of columns c1..c2 at rows from..end by delta rows (negative: up).
void ShiftRowsInColumns(Sheet& s, int from, int delta, int c1, int c2)
{
    const int last = static_cast<int>(s.rows.size()) - 1;
    if (delta > 0) {
        // Going down, the bottom row moves first so that no target still holds unmoved cells: with
        // delta 2, row 7 goes to 9, 6 to 8, then 5 to 7.
        for (int r = last; r >= from; --r) {
            auto taken = s.rows[static_cast<std::size_t>(r)].Take(c1, c2);
            if (taken.empty()) continue;
            // The cells are already held in `taken`, so growing the vector, which may move its
            // rows, does not affect them.
            if (r + delta >= static_cast<int>(s.rows.size())) s.rows.resize(static_cast<std::size_t>(r + delta) + 1);
            s.rows[static_cast<std::size_t>(r + delta)].Put(std::move(taken));
        }
    } else {
        // Going up, the top row moves first. Target cells must have been taken out beforehand, as
        // wksDeleteCells does, and from + delta must not be negative.
        for (int r = std::max(from, 0); r <= last; ++r) {
            auto taken = s.rows[static_cast<std::size_t>(r)].Take(c1, c2);
            if (!taken.empty()) s.rows[static_cast<std::size_t>(r + delta)].Put(std::move(taken));
        }
    }
}

// Moves the cells of rows r1..r2 at columns from..end by delta columns.
void ShiftColumnsInRows(Sheet& s, int from, int delta, int r1, int r2)
{
    for (int r = std::max(r1, 0); r <= r2 && r < static_cast<int>(s.rows.size()); ++r)
        s.rows[static_cast<std::size_t>(r)].Shift(from, delta);
}

// True when shifting by delta would push a cell past the sheet's end.
bool WouldOverflowRows(const Sheet& s, int from, int delta, int c1, int c2)
{
    // Looks just at rows whose target would lie outside the sheet. Formatted blanks do not count
    // as an obstacle.
    for (int r = static_cast<int>(s.rows.size()) - 1; r >= from && r + delta >= WKS_MAX_ROWS; --r)
        for (const Row::Entry& e : s.rows[static_cast<std::size_t>(r)].cells)
            if (e.column >= c1 && e.column <= c2 && e.cell.type != WKS_CELL_EMPTY) return true;
    return false;
}

bool WouldOverflowColumns(const Sheet& s, int from, int delta, int r1, int r2)
{
    // An entry at or right of `from` is an obstacle if its new column reaches the limit; entries
    // to the left do not move.
    for (int r = std::max(r1, 0); r <= r2 && r < static_cast<int>(s.rows.size()); ++r)
        for (const Row::Entry& e : s.rows[static_cast<std::size_t>(r)].cells)
            if (e.column >= from && e.column + delta >= WKS_MAX_COLUMNS && e.cell.type != WKS_CELL_EMPTY) return true;
    return false;
}

// An empty sheet also gives 0, which is harmless to the callers as there is no content to move.
int SheetLastColumn(const Sheet& s)
{
    int a, b, c, d;
    return s.UsedLimits(a, b, c, d) ? d : 0;
}

}  // namespace

// Mode 1 pushes the cells below down, mode 2 pushes those to the right. Only cells move: row
// heights, column widths and row or column formats stay, unlike in wksInsertRows and
// wksInsertColumns.
bool wksInsertCells(HWKS window, int r1, int c1, int r2, int c2, int mode)
{
    if (!Valid(window)) return false;
    Normalise(r1, c1, r2, c2);
    if (!RangeOk(r1, c1, r2, c2) || (mode != 1 && mode != 2)) return Fail(window, WKS_ERR_ARGUMENT);
    const Sheet& s = window->data->sheet;
    if (mode == 1) {
        const int n = r2 - r1 + 1;
        // A range over whole rows is cut to the last used column, so the work follows the content
        // and not the sheet's size.
        const int cLast = std::min(c2, SheetLastColumn(s));
        // The check comes before Change, so a refused insert leaves the sheet, the dirty flag and
        // the open undo step as they were.
        if (WouldOverflowRows(s, r1, n, c1, cLast)) return Fail(window, WKS_ERR_LIMITS);
        ShiftRowsInColumns(Change(window), r1, n, c1, cLast);
    } else {
        const int n = c2 - c1 + 1;
        const int rLast = std::min(r2, static_cast<int>(s.rows.size()) - 1);
        if (WouldOverflowColumns(s, c1, n, r1, rLast)) return Fail(window, WKS_ERR_LIMITS);
        ShiftColumnsInRows(Change(window), c1, n, r1, rLast);
    }
    Change(window).Trim();
    Repaint(window);
    return true;
}

// Mode 3 erases contents in place, mode 4 removes the cells and moves up those below, mode 5
// removes them and moves left those to the right.
bool wksDeleteCells(HWKS window, int r1, int c1, int r2, int c2, int mode)
{
    if (!Valid(window)) return false;
    Normalise(r1, c1, r2, c2);
    if (!RangeOk(r1, c1, r2, c2) || mode < 3 || mode > 5) return Fail(window, WKS_ERR_ARGUMENT);
    const Sheet& s = window->data->sheet;
    // Ranges may reach past the stored rows; cutting them here keeps the loop below within the
    // vector.
    const int rLast = std::min(r2, static_cast<int>(s.rows.size()) - 1);
    const int cLast = std::min(c2, SheetLastColumn(s));
    Sheet& t = Change(window);
    for (int r = r1; r <= rLast; ++r) {
        Row& row = t.rows[static_cast<std::size_t>(r)];
        if (mode == 3) {
            // clearing erases the contents; the cells' formats stay
            for (Row::Entry& e : row.cells)
                if (e.column >= c1 && e.column <= c2) {
                    e.cell.type = WKS_CELL_EMPTY;
                    e.cell.number = 0;
                    e.cell.text.clear();
                }
        } else {
            // The result is dropped, so contents and the cells' own formats both go, leaving the
            // places free for the shift that follows.
            row.Take(c1, c2);
        }
    }
    // For rows 2 to 4 this shifts from row 5 by -3, so row 5 lands on row 2.
    if (mode == 4) ShiftRowsInColumns(t, r2 + 1, -(r2 - r1 + 1), c1, cLast);
    if (mode == 5) ShiftColumnsInRows(t, c2 + 1, -(c2 - c1 + 1), r1, rLast);
    // Emptied cells and rows are dropped last, once the shifts no longer need the rows in place.
    t.Trim();
    Repaint(window);
    return true;
}

bool wksInsertRows(HWKS window, int r1, int r2)
{
    if (!Valid(window)) return false;
    if (!RangeOk(r1, 0, r2, 0)) return Fail(window, WKS_ERR_ARGUMENT);
    const Sheet& s = window->data->sheet;
    const int n = r2 - r1 + 1;
    // Rows inserted past the last stored row move no cells, so the limit is tested just for an
    // insert inside the stored rows.
    if (static_cast<int>(s.rows.size()) + n > WKS_MAX_ROWS && r1 < static_cast<int>(s.rows.size()))
        return Fail(window, WKS_ERR_LIMITS);
    Sheet& t = Change(window);
    if (r1 < static_cast<int>(t.rows.size())) t.rows.insert(t.rows.begin() + r1, static_cast<std::size_t>(n), Row{});
    // The inserted heights are 0, meaning the default height.
    if (r1 < static_cast<int>(t.rowHeights.size()))
        t.rowHeights.insert(t.rowHeights.begin() + r1, static_cast<std::size_t>(n), 0);
    // Runs whatever the number of stored rows, since a row can have a format without having cells.
    ShiftListFormats(t.rowFormats, r1, n, WKS_MAX_ROWS);
    Repaint(window);
    return true;
}

bool wksDeleteRows(HWKS window, int r1, int r2)
{
    if (!Valid(window)) return false;
    if (!RangeOk(r1, 0, r2, 0)) return Fail(window, WKS_ERR_ARGUMENT);
    Sheet& t = Change(window);
    // Serves both vectors, which may be shorter than the range or than each other: with 5
    // elements, r1 = 3 and r2 = 9 removes elements 3 and 4.
    auto erase = [&](auto& v) {
        if (r1 >= static_cast<int>(v.size())) return;
        v.erase(v.begin() + r1, v.begin() + std::min(static_cast<int>(v.size()), r2 + 1));
    };
    erase(t.rows);
    erase(t.rowHeights);
    // The shift starts behind the deleted rows; with its negative delta ShiftListFormats also
    // drops the formats of r1 to r2.
    ShiftListFormats(t.rowFormats, r2 + 1, -(r2 - r1 + 1), WKS_MAX_ROWS);
    t.Trim();
    Repaint(window);
    return true;
}

bool wksInsertColumns(HWKS window, int c1, int c2)
{
    if (!Valid(window)) return false;
    if (!RangeOk(0, c1, 0, c2)) return Fail(window, WKS_ERR_ARGUMENT);
    const int n = c2 - c1 + 1;
    const Sheet& s = window->data->sheet;
    // Content pushed off the right edge would be lost, so this is tested before anything changes.
    if (WouldOverflowColumns(s, c1, n, 0, static_cast<int>(s.rows.size()) - 1)) return Fail(window, WKS_ERR_LIMITS);
    Sheet& t = Change(window);
    // Columns have no storage of their own; each row's entries are renumbered, while widths and
    // column formats are shifted separately below.
    ShiftColumnsInRows(t, c1, n, 0, static_cast<int>(t.rows.size()) - 1);
    if (c1 < static_cast<int>(t.columnWidths.size()))
        t.columnWidths.insert(t.columnWidths.begin() + c1, static_cast<std::size_t>(n), 0);
    ShiftListFormats(t.columnFormats, c1, n, WKS_MAX_COLUMNS);
    t.Trim();
    Repaint(window);
    return true;
}

bool wksDeleteColumns(HWKS window, int c1, int c2)
{
    if (!Valid(window)) return false;
    if (!RangeOk(0, c1, 0, c2)) return Fail(window, WKS_ERR_ARGUMENT);
    Sheet& t = Change(window);
    // Row::Shift itself removes columns c1 to c2 before moving the rest: deleting 2 to 4 passes
    // from 5 and delta -3.
    ShiftColumnsInRows(t, c2 + 1, -(c2 - c1 + 1), 0, static_cast<int>(t.rows.size()) - 1);
    ShiftListFormats(t.columnFormats, c2 + 1, -(c2 - c1 + 1), WKS_MAX_COLUMNS);
    if (c1 < static_cast<int>(t.columnWidths.size()))
        t.columnWidths.erase(t.columnWidths.begin() + c1,
                             t.columnWidths.begin() + std::min(static_cast<int>(t.columnWidths.size()), c2 + 1));
    t.Trim();
    Repaint(window);
    return true;
}

// ---- selections ----

bool wksAddSelection(HWKS window, int r1, int c1, int r2, int c2)
{
    if (!Valid(window)) return false;
    // The range is checked on expanded copies, because the stored selection keeps its -1.
    int a = r1, b = c1, c = r2, d = c2;
    Normalise(a, b, c, d);
    if (!RangeOk(a, b, c, d)) return Fail(window, WKS_ERR_ARGUMENT);
    // whole rows or columns are kept with -1 and reach the sheet's end
    window->selections.push_back({r1, c1, r1 == -1 ? WKS_MAX_ROWS - 1 : r2, c1 == -1 ? WKS_MAX_COLUMNS - 1 : c2});
    Repaint(window);
    return true;
}

// r1 or c1 may come back as -1 for a selection of whole columns or rows, so callers must handle
// that before using them as places.
bool wksGetSelection(HWKS window, int index, int& r1, int& c1, int& r2, int& c2)
{
    if (!Valid(window)) return false;
    if (index < 0 || index >= static_cast<int>(window->selections.size())) return Fail(window, WKS_ERR_ARGUMENT);
    const Selection& s = window->selections[static_cast<std::size_t>(index)];
    r1 = s.r1;
    c1 = s.c1;
    r2 = s.r2;
    c2 = s.c2;
    return true;
}

int wksGetSelectionCount(HWKS window)
{
    return Valid(window) ? static_cast<int>(window->selections.size()) : 0;
}

bool wksClearSelections(HWKS window)
{
    if (!Valid(window)) return false;
    window->selections.clear();
    Repaint(window);
    return true;
}

bool wksGetActiveCell(HWKS window, int& row, int& column)
{
    if (!Valid(window)) return false;
    row = window->activeRow;
    column = window->activeColumn;
    return true;
}

bool wksSetActiveCell(HWKS window, int row, int column)
{
    if (!Valid(window)) return false;
    if (!InSheet(row, column)) return Fail(window, WKS_ERR_LIMITS);
    window->activeRow = row;
    window->activeColumn = column;
    Repaint(window);
    return true;
}

bool wksShowActiveCell(HWKS window)
{
    if (!Valid(window)) return false;
    // Without a widget there is nothing to scroll, and the call still succeeds.
    if (window->widget) window->widget->ShowCell(window->activeRow, window->activeColumn);
    return true;
}

bool wksGetVisibleRange(HWKS window, int& firstRow, int& firstColumn, int& lastRow, int& lastColumn)
{
    if (!Valid(window)) return false;
    if (window->widget) return window->widget->VisibleRange(firstRow, firstColumn, lastRow, lastColumn);
    // A window without a widget reports the single cell (0, 0) as visible.
    firstRow = firstColumn = lastRow = lastColumn = 0;
    return true;
}

// ---- undo ----

bool wksBeginUndo(HWKS window, const shr::GString& name)
{
    if (!Valid(window)) return false;
    DataSet& d = *window->data;
    // Nested calls just raise the count, so the outermost one names the step and its end closes
    // it. Each begin needs a matching wksEndUndo; the count belongs to the data set and so is
    // shared by linked windows.
    if (d.depth++ == 0) {
        d.openName = name.Left(79);
        d.before.reset();
    }
    return true;
}

bool wksEndUndo(HWKS window, bool commit)
{
    if (!Valid(window)) return false;
    DataSet& d = *window->data;
    if (d.depth == 0) return Fail(window, WKS_ERR_UNDO);
    // An inner end closes no step; its changes become part of the outer one.
    if (--d.depth > 0) return true;
    (void)commit;  // a failed step that changed cells stays undoable
    // `before` exists only if Change ran during the step, so a step without changes adds no entry
    // and leaves the redo list alone.
    if (d.before) {
        d.undo.push_back({d.openName, std::move(*d.before)});
        d.before.reset();
        // The redo states followed from the sheet as it was before this step and no longer fit it.
        d.redo.clear();
        while (static_cast<int>(d.undo.size()) > std::max(1, d.undoLevels)) d.undo.pop_front();
    }
    return true;
}

namespace {
// Moves the newest step of one list to the other, swapping the sheet with the step's state.
bool Replay(HWKS window, std::deque<UndoStep>& from, std::deque<UndoStep>& to)
{
    if (!Valid(window)) return false;
    DataSet& d = *window->data;
    // Swapping the sheet while a step is open would mix the replay into that step's saved state.
    if (d.depth > 0) return Fail(window, WKS_ERR_UNDO);
    if (from.empty()) return Fail(window, WKS_ERR_NOT_FOUND);
    UndoStep step = std::move(from.back());
    from.pop_back();
    // After the swap the step holds the state just left, so the same entry, name included, serves
    // the opposite direction: an undone step goes to the redo list and can come back.
    std::swap(step.other, d.sheet);
    to.push_back(std::move(step));
    // No step is open here, so Change makes no copy; it is called to set the dirty flag and send
    // its notification.
    Change(window);
    Repaint(window);
    return true;
}
}  // namespace

bool wksUndo(HWKS window)
{
    // Validity is tested first because the arguments to Replay already dereference the window.
    return Valid(window) && Replay(window, window->data->undo, window->data->redo);
}

bool wksRedo(HWKS window)
{
    return Valid(window) && Replay(window, window->data->redo, window->data->undo);
}

namespace {
// Cuts the name to fit and terminates it in all cases where it returns true; a size of 1 gives an
// empty string.
bool CopyName(const shr::GString& name, char16_t* buffer, int size)
{
    if (!buffer || size < 1) return false;
    const int n = std::min(name.GetLength(), size - 1);
    std::copy_n(name.GetString(), n, buffer);
    buffer[n] = 0;
    return true;
}
}  // namespace

bool wksGetUndoName(HWKS window, char16_t* buffer, int size)
{
    if (!Valid(window) || window->data->undo.empty()) return false;
    return CopyName(window->data->undo.back().name, buffer, size);
}

bool wksGetRedoName(HWKS window, char16_t* buffer, int size)
{
    if (!Valid(window) || window->data->redo.empty()) return false;
    return CopyName(window->data->redo.back().name, buffer, size);
}

// Takes effect when the next step with changes is closed, which is when old steps are dropped. At
// least one step is kept, even for 0 or a negative number.
void wksSetUndoLevels(HWKS window, int levels)
{
    if (Valid(window)) window->data->undoLevels = levels;
}

// ---- file name, format, sheet ----

bool wksGetFileName(HWKS window, shr::GString& name)
{
    if (!Valid(window)) return false;
    name = window->data->fileName;
    return true;
}

// The name is not part of the sheet, so setting it neither marks the data dirty nor adds to an
// undo step.
bool wksSetFileName(HWKS window, const shr::GString& name)
{
    if (!Valid(window)) return false;
    window->data->fileName = name;
    return true;
}

WKS_FILE_FORMAT wksGetFileFormat(HWKS window)
{
    return Valid(window) ? window->data->format : WKS_FORMAT_UNKNOWN;
}

bool wksSetFileFormat(HWKS window, WKS_FILE_FORMAT format)
{
    if (!Valid(window)) return false;
    window->data->format = format;
    return true;
}

// Returns 1 when a name is set and 0 otherwise, with the text emptied for an invalid window.
int wksGetSheetName(HWKS window, shr::GString& name)
{
    name.Empty();
    if (!Valid(window)) return 0;
    name = window->data->sheetName;
    return name.IsEmpty() ? 0 : 1;
}

bool wksSetSheetName(HWKS window, const shr::GString& name)
{
    if (!Valid(window)) return false;
    window->data->sheetName = name;
    return true;
}

void wksSetSheetPicker(HWKSINST instance, WksSheetPickerFn picker)
{
    if (instance) instance->picker = picker;
}

// ---- used by the loaders and the grid widget ----

int EngineNotify(HWKS window, int code, void* data)
{
    // 0 stands for no answer, both for an invalid window and where no callback is installed.
    if (!Valid(window) || !window->instance->init.notify) return 0;
    return window->instance->init.notify(window, code, data);
}

// For code that writes to the sheet directly. The window must be valid, the call must come before
// the first write so that undo gets the old state, and EngineRepaint has to follow, as nothing is
// redrawn here.
Sheet& EngineChangeSheet(HWKS window)
{
    return Change(window);
}

void EngineRepaint(HWKS window)
{
    Repaint(window);
}

bool EngineFail(HWKS window, int error)
{
    return Fail(window, error);
}

bool EngineValid(HWKS window)
{
    return Valid(window);
}

bool EngineDate1904(HWKS window)
{
    return Valid(window) && window->data->sheet.date1904;
}

WksSheetPickerFn EnginePicker(HWKSINST instance)
{
    return instance ? instance->picker : nullptr;
}

HWKSINST EngineInstance(HWKS window)
{
    return Valid(window) ? window->instance : nullptr;
}

}  // namespace wks2
