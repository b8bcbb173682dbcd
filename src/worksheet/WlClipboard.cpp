/*
 * Moves blocks of cells between worksheets through the system clipboard, and holds the block
 * copies this rests on. A copy goes into a hidden clipboard worksheet, and the clipboard itself
 * gets a marker plus a list of exchange formats that are rendered from that worksheet when asked
 * for. A paste first looks for the marker: if it is this process's own, the clipboard worksheet is
 * the source, otherwise the data is loaded into a temporary window. From there both routes are the
 * same, since the source's selections tell what to paste. The clipboard worksheet and its
 * selection therefore have to stay unchanged for as long as the marker is on the clipboard.
 */
#include "worksheet/WlClipboard.h"

#include "worksheet/WlDialog.h"
#include "worksheet/WlEdit.h"
#include "worksheet/WlFormatList.h"
#include "worksheet/WlReport.h"
#include "worksheet/WlSave.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/WaitCursor.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace wkslib2 {

namespace {

constexpr const char16_t* kClipboardSource = u"clipboard";
constexpr const char16_t* kUnableToOpen = u"Unable to open clipboard";
constexpr const char16_t* kNoFormat = u"Clipboard contains no recognized format";
constexpr const char16_t* kPasteTooLarge = u"The data on the clipboard does not fit on the worksheet at this cell";
constexpr int kMarkerSize = 24;

// Null when the application object is not a GUI one, because QGuiApplication::clipboard needs it.
// Callers have to test the result.
QClipboard* Clipboard()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

// The marker names this process and a random token drawn once; a zero
// marker, or another process's, never names our clipboard worksheet.
const QByteArray& OwnMarker()
{
    static const QByteArray marker = [] {
        // The process id takes bytes 0 to 7 and the four 32-bit token words bytes 8 to 23, which
        // fills kMarkerSize = 24. The token tells apart two processes that were given the same id
        // at different times.
        QByteArray bytes(kMarkerSize, '\0');
        const qint64 pid = QCoreApplication::applicationPid();
        std::memcpy(bytes.data(), &pid, sizeof pid);
        quint32 token[4];
        QRandomGenerator::system()->fillRange(token);
        std::memcpy(bytes.data() + 8, token, sizeof token);
        return bytes;
    }();
    return marker;
}

// All the conditions must hold: there is data, the clipboard worksheet exists and the marker's
// bytes match exactly. Only then may a paste read from the clipboard worksheet.
bool MarkerIsOurs(const QMimeData* data)
{
    const QString mime = ClipboardMimeType(wlPrivateClipboardFormat());
    return data && Wl().clipboardWindow && data->hasFormat(mime) && data->data(mime) == OwnMarker();
}

// Null for an id that is not in the table; the private format is handled by the callers before
// they come here.
const ClipFormatEntry* EntryOf(int clipboardFormat)
{
    for (const ClipFormatEntry& e : ClipFormats())
        if (e.clipboardFormat == clipboardFormat) return &e;
    return nullptr;
}

// A limit of 0 means none. With maxRows 100 a block of 100 rows passes and one of 101 does not. A
// format the engine cannot describe is refused.
bool Admits(int fileFormat, int rows, int columns)
{
    wks2::WKS_FILEFORMAT_INFO info;
    return wks2::wksGetFileFormatInfo(fileFormat, info) && (info.maxRows == 0 || info.maxRows >= rows) &&
           (info.maxColumns == 0 || info.maxColumns >= columns);
}

// The exchange formats announced by a copy, rendered when someone asks.
class WksMimeData : public QMimeData {
public:
    explicit WksMimeData(std::vector<int> formats) : m_formats(std::move(formats)) {}
    QStringList formats() const override
    {
        QStringList list{ClipboardMimeType(wlPrivateClipboardFormat())};
        for (int id : m_formats) list << ClipboardMimeType(id);
        return list;
    }
    bool hasFormat(const QString& mime) const override { return formats().contains(mime, Qt::CaseInsensitive); }

protected:
    QVariant retrieveData(const QString& mime, QVariant::Type type) const override
    {
        // The marker is answered directly, as it has no entry in the format table and
        // wlRenderClipboardFormat would throw for it.
        if (mime.compare(ClipboardMimeType(wlPrivateClipboardFormat()), Qt::CaseInsensitive) == 0) return OwnMarker();
        for (int id : m_formats) {
            if (mime.compare(ClipboardMimeType(id), Qt::CaseInsensitive) != 0) continue;
            QByteArray data;
            // Qt calls this function, and an exception must not travel through its code. A failure
            // becomes an empty value, which the reader sees as no data.
            try {
                if (!wlRenderClipboardFormat(id, &data)) return {};
            } catch (...) {
                ReportCurrentException(kClipboardSource, __LINE__);
                return {};
            }
            // Rendered bytes are taken as UTF-8 when a string is wanted; other requests get the
            // raw bytes.
            if (type == QVariant::String) return QString::fromUtf8(data);
            return data;
        }
        return QMimeData::retrieveData(mime, type);
    }

private:
    std::vector<int> m_formats;
};

// Puts the block on the clipboard: into the clipboard worksheet, then the
// marker and the exchange formats whose limits admit it.
bool PutRangeOnClipboard(QClipboard* clipboard, HWKS view, int r1, int c1, int r2, int c2)
{
    // The counts below are right only after whole rows, columns or worksheets have been turned
    // into real limits.
    if (!ResolveWholeExtents(view, r1, c1, r2, c2)) return false;
    const int rows = r2 - r1 + 1, columns = c2 - c1 + 1;
    HWKS board = Wl().clipboardWindow;
    // The worksheet is filled before the clipboard is set, because a reader may ask for data as
    // soon as the formats are announced. Its earlier contents are deleted by wlCopyBlock.
    if (!board || !wlCopyBlock(board, 0, 0, view, r1, c1, rows, columns)) return false;
    wks2::wksClearSelections(board);
    // wlRenderClipboardFormat and a later paste take the block from this selection, so it has to
    // cover exactly the copied cells.
    wks2::wksAddSelection(board, 0, 0, rows - 1, columns - 1);
    std::vector<int> formats;
    for (const ClipFormatEntry& e : ClipFormats())
        if (Admits(e.engineFormat, rows, columns)) formats.push_back(e.clipboardFormat);
    // The clipboard takes ownership of the object, so it is not deleted here.
    clipboard->setMimeData(new WksMimeData(std::move(formats)));
    return true;
}

// The clipboard format id on the clipboard for a clipboard name, or 0.
int FormatOnClipboard(const QMimeData* data, const shr::GString& name)
{
    int id = 0;
    // These three names have fixed ids. Other names are looked up through the engine's description
    // of each table entry, without regard to case; if several entries share a name, the last one
    // counts.
    if (name.CompareNoCase(u"Text") == 0)
        id = CF_TEXT_ID;
    else if (name.CompareNoCase(u"Unicode Text") == 0)
        id = CF_UNICODETEXT_ID;
    else if (name.CompareNoCase(u"Sylk") == 0)
        id = CF_SYLK_ID;
    else
        for (const ClipFormatEntry& e : ClipFormats()) {
            wks2::WKS_FILEFORMAT_INFO info;
            if (wks2::wksGetFileFormatInfo(e.engineFormat, info) && info.clipboardName.CompareNoCase(name) == 0)
                id = e.clipboardFormat;
        }
    // A known name is not enough: the clipboard must also offer the matching type now.
    return id && data->hasFormat(ClipboardMimeType(id)) ? id : 0;
}

// Cuts a comma-separated list and trims the parts, so "Text, Sylk" gives "Text" and "Sylk". Empty
// parts are dropped.
std::vector<shr::GString> SplitNames(const shr::GString& names)
{
    std::vector<shr::GString> out;
    for (const QString& n : QString::fromUtf16(names.GetString()).split(',', Qt::SkipEmptyParts))
        out.emplace_back(n.trimmed().toStdU16String());
    return out;
}

// Every readable (clipboard format, file format) pair on the clipboard, in the engine's order.
std::vector<WlClipFormat> ReadableOnClipboard(const QMimeData* data, bool firstOnly, std::vector<shr::GString>* texts)
{
    std::vector<WlClipFormat> found;
    FormatCodeList list;
    list.Build(3);
    for (int i = 0; i < list.Count(); ++i) {
        wks2::WKS_FILEFORMAT_INFO info;
        if (!wks2::wksGetFileFormatInfo(list.At(i), info)) continue;
        const auto names = SplitNames(info.clipboardNames);
        // A format in this list must have at least one clipboard name; none is an internal error.
        if (names.empty()) ThrowInternal(kClipboardSource, __LINE__);
        for (const shr::GString& name : names) {
            const int id = FormatOnClipboard(data, name);
            if (!id) continue;
            found.push_back({id, list.At(i)});
            // Added in step with found: entry i of the texts describes pair i, and the Paste
            // Special dialog depends on that.
            if (texts) texts->push_back(name + u" [" + info.description + u"]");
            if (firstOnly) return found;
        }
    }
    return found;
}

// The resolved extent of a selection against the used area.
struct Extent {
    int r1, c1, r2, c2, kind;
    long long Cells() const { return static_cast<long long>(r2 - r1 + 1) * (c2 - c1 + 1); }
};

// Replaces the open side of a whole column, row or worksheet by the used limits. Column 3 on a
// sheet with used rows 0 to 9 becomes rows 0 to 9 of column 3. An ordinary block is left alone,
// even where it lies outside the used area.
bool ResolveSelection(HWKS window, int index, Extent& e)
{
    if (!wks2::wksGetSelection(window, index, e.r1, e.c1, e.r2, e.c2)) return ReportEngineError(kClipboardSource, __LINE__, window);
    e.kind = GetSelectionKind(e.r1, e.c1);
    if (e.kind == 0) return true;
    int u0, v0, u1, v1;
    if (!wks2::wksGetUsedLimits(window, u0, v0, u1, v1)) {
        // nothing used: an empty extent
        e.r1 = e.c1 = e.c2 = 0;
        // A last row before the first makes the cell count 0, and CollectRegions skips such an
        // extent.
        e.r2 = -1;
        return true;
    }
    switch (e.kind) {
    case 1: e.r1 = u0, e.c1 = v0, e.r2 = u1, e.c2 = v1; break;
    case 2: e.r1 = u0, e.r2 = u1; break;
    case 3: e.c1 = v0, e.c2 = v1; break;
    default: ThrowInternal(kClipboardSource, __LINE__);
    }
    return true;
}

struct SourceRegions {
    std::vector<Extent> regions;
    long long total = 0;
    int r0 = 0, c0 = 0, rows = 0, columns = 0;  // the smallest corner and the bounding counts
};

// Resolves the source's selections and measures them together. Rows 2 to 3 of column 1 and rows 5
// to 6 of columns 4 to 5 give the corner (2, 1), 5 rows, 5 columns and a total of 6, since the
// total counts selected cells and not the bounding box.
bool CollectRegions(HWKS source, SourceRegions& s)
{
    const int n = wks2::wksGetSelectionCount(source);
    int lastRow = -1, lastColumn = -1;
    bool first = true;
    for (int i = 0; i < n; ++i) {
        Extent e{};
        if (!ResolveSelection(source, i, e)) return false;
        if (e.r2 < e.r1 || e.c2 < e.c1) continue;
        s.regions.push_back(e);
        s.total += e.Cells();
        s.r0 = first ? e.r1 : std::min(s.r0, e.r1);
        s.c0 = first ? e.c1 : std::min(s.c0, e.c1);
        lastRow = std::max(lastRow, e.r2);
        lastColumn = std::max(lastColumn, e.c2);
        first = false;
    }
    // With no region left the counts stay 0, and the callers treat a zero total as nothing to
    // paste.
    if (!first) {
        s.rows = lastRow - s.r0 + 1;
        s.columns = lastColumn - s.c0 + 1;
    }
    return true;
}

// The format read from the source becomes the target cell's own. Errors are reported for the
// window that failed.
bool CopyFormat(HWKS target, int tr, int tc, HWKS source, int r, int c)
{
    wks2::WKSFORMAT format;
    if (!wks2::wksGetCellFormat(source, r, c, format)) return ReportEngineError(kClipboardSource, __LINE__, source);
    if (!wks2::wksSetCellFormat(target, tr, tc, format)) return ReportEngineError(kClipboardSource, __LINE__, target);
    return true;
}

// Pastes with the smallest corner of the source at (a, b), keeping the gaps between its regions.
// No area of the target is cleared first. An empty source counts as success but sends no change
// notification.
bool PasteAtCell(HWKS target, int a, int b, HWKS source)
{
    SourceRegions s;
    if (!CollectRegions(source, s)) return false;
    if (s.total == 0) return true;
    // Checked before the target is touched, so a block that is too large changes nothing. With a
    // last row of 99, five rows from row 95 end at 99 and fit; six do not.
    if (a + s.rows - 1 > Wl().lastRow || b + s.columns - 1 > Wl().lastColumn) return ReportError(kClipboardSource, __LINE__, kPasteTooLarge);
    CSafeWksLibProgress progress(u"Pasting Cell Data", 0, 100);
    wks2::wksClearSelections(target);
    long long done = 0;
    for (const Extent& e : s.regions) {
        for (int r = e.r1; r <= e.r2; ++r)
            for (int c = e.c1; c <= e.c2; ++c) {
                // Positions are relative to the common corner: with r0 = 2 and a = 10, source row
                // 5 lands in row 13.
                const int tr = a + r - s.r0, tc = b + c - s.c0;
                if (!wlCopyCellValue(target, tr, tc, source, r, c) || !CopyFormat(target, tr, tc, source, r, c)) return false;
                if (!progress.SetFraction(static_cast<double>(++done) / static_cast<double>(s.total))) return false;
            }
        // The old selection was cleared above and is rebuilt from the pasted regions, one after
        // the other as each is finished.
        wks2::wksAddSelection(target, a + e.r1 - s.r0, b + e.c1 - s.c0, a + e.r2 - s.r0, b + e.c2 - s.c0);
    }
    WlRange range{a, b, a + s.rows - 1, b + s.columns - 1};
    wlNotify(target, WLN_CELLS_CHANGED, &range);
    return true;
}

// Pastes into a selected area and cuts the source at the area's edges; the source is not repeated
// to fill a larger area. Besides values and formats it carries over line and sheet layout where
// source and target are both whole columns, rows or worksheets.
bool PasteIntoRange(HWKS target, int t1, int u1, int t2, int u2, HWKS source)
{
    SourceRegions s;
    if (!CollectRegions(source, s)) return false;
    if (s.total == 0) return true;
    CSafeWksLibProgress progress(u"Pasting Cell Data", 0, 100);
    // The kind must be taken before the -1 starts are replaced by 0, since afterwards a whole line
    // could not be told from a block.
    const int kind = GetSelectionKind(t1, u1);
    if (t1 == -1) t1 = 0;
    if (u1 == -1) u1 = 0;
    // Just for the notification: 10 source rows going into rows 3 to 7 give min(10, 5) = 5.
    const int rows = std::min(s.rows, t2 - t1 + 1), columns = std::min(s.columns, u2 - u1 + 1);
    bool cleared = false;
    switch (kind) {
    case 1: cleared = wks2::wksDeleteContents(target); break;
    case 0:
    case 2:
    case 3: cleared = wks2::wksDeleteCells(target, t1, u1, t2, u2, 3); break;
    default: ThrowInternal(kClipboardSource, __LINE__);
    }
    // The target has been cleared by now, so a failure or a cancelled progress from here on
    // returns false with the area partly filled.
    if (!cleared) return ReportEngineError(kClipboardSource, __LINE__, target);
    long long done = 0;
    for (const Extent& e : s.regions) {
        const int k = e.kind;
        if (kind == 1 && k == 1 && !wlCopySheetLayout(target, source)) return false;
        // Column layout needs a source that has whole columns, which a worksheet also does, and a
        // target of the same sort. Row layout below follows the same rule. Both loops end at the
        // edge of the target.
        if ((k == 1 || k == 2) && (kind == 1 || kind == 2))
            for (int c = e.c1; c <= e.c2 && u1 + c - s.c0 <= u2; ++c)
                if (!wlCopyColumnLayout(target, u1 + c - s.c0, source, c, 1)) return false;
        if ((k == 1 || k == 3) && (kind == 1 || kind == 3))
            for (int r = e.r1; r <= e.r2 && t1 + r - s.r0 <= t2; ++r)
                if (!wlCopyRowLayout(target, t1 + r - s.r0, source, r, 1)) return false;
        for (int r = e.r1; r <= e.r2; ++r)
            for (int c = e.c1; c <= e.c2; ++c) {
                const int tr = t1 + r - s.r0, tc = u1 + c - s.c0;
                if (tr <= t2 && tc <= u2) {
                    if (!wlCopyCellValue(target, tr, tc, source, r, c)) return false;
                    const int from = wks2::wksGetCellFormatSource(source, r, c), to = wks2::wksGetCellFormatSource(target, tr, tc);
                    // When the source cell inherits from the very level whose layout was copied
                    // above, and the target cell now does too, it needs no format of its own.
                    // Writing one would cut it off from later changes to that level.
                    const bool inherited = (kind == 1 && k == 1 && from == 0 && to == 0) ||
                                           (kind == 3 && k == 3 && from == 2 && to == 2) ||
                                           (kind == 2 && k == 2 && from == 1 && to == 1);
                    if (!inherited && !CopyFormat(target, tr, tc, source, r, c)) return false;
                }
                // Cells cut off by the target's edge are counted too, because the total covers the
                // whole source.
                if (!progress.SetFraction(static_cast<double>(++done) / static_cast<double>(s.total))) return false;
            }
    }
    WlRange range{t1, u1, t1 + rows - 1, u1 + columns - 1};
    wlNotify(target, WLN_CELLS_CHANGED, &range);
    return true;
}

// A hidden window holding the clipboard's data in a format; null after reporting.
HWKS LoadClipboardData(int clipboardFormat, int fileFormat)
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard) {
        ReportError(kClipboardSource, __LINE__, kUnableToOpen);
        return nullptr;
    }
    const QMimeData* data = clipboard->mimeData();
    const QString mime = ClipboardMimeType(clipboardFormat);
    if (!data || !data->hasFormat(mime)) {
        ReportError(kClipboardSource, __LINE__, kNoFormat);
        return nullptr;
    }
    HWKS window = wks2::wksCreateWindow(Wl().engine);
    if (!window) {
        ReportError(kClipboardSource, __LINE__, kOutOfMemory);
        return nullptr;
    }
    const QByteArray bytes = data->data(mime);
    wks2::WKS_IMPORT_INFO info;
    info.format = fileFormat;
    // Import options are offered for these three file formats alone, and just when the program can
    // interact with the user.
    info.showOptions = (fileFormat == 4 || fileFormat == 13 || fileFormat == 21) && wlCanInteract();
    int rows = 0, columns = 0;
    if (!wks2::wksLoadFromMemory(window, bytes.toStdString(), info, rows, columns)) {
        ReportEngineError(kClipboardSource, __LINE__, window);
        wks2::wksDestroyWindow(window);
        return nullptr;
    }
    wks2::wksSetActiveCell(window, 0, 0);
    wks2::wksClearSelections(window);
    // The paste functions read the source through its selections, so the loaded block has to be
    // selected. Data with no rows or columns leaves no selection, and pasting it then changes
    // nothing.
    if (rows > 0 && columns > 0) wks2::wksAddSelection(window, 0, 0, rows - 1, columns - 1);
    return window;
}

}  // namespace

// Copying and pasting both name formats through this function, so a change here alters what is
// announced and what is recognised together. Formats outside the fixed ones use the engine's
// clipboard name in lower case with hyphens for spaces: "Foo Bar" gives
// "application/x-vtwks-foo-bar". Without such a name the id is used, as in
// "application/x-vtwks-50".
QString ClipboardMimeType(int clipboardFormat)
{
    if (clipboardFormat == wlPrivateClipboardFormat()) return QStringLiteral("VTWKS_Internal");
    switch (clipboardFormat) {
    case CF_TEXT_ID: return QStringLiteral("text/plain");
    case CF_UNICODETEXT_ID: return QStringLiteral("text/plain;charset=utf-8");
    case CF_SYLK_ID: return QStringLiteral("application/x-sylk");
    default: break;
    }
    if (const ClipFormatEntry* e = EntryOf(clipboardFormat)) {
        wks2::WKS_FILEFORMAT_INFO info;
        if (wks2::wksGetFileFormatInfo(e->engineFormat, info))
            return "application/x-vtwks-" + QString::fromUtf16(info.clipboardName.GetString()).toLower().replace(' ', '-');
    }
    return QString("application/x-vtwks-%1").arg(clipboardFormat);
}

bool wlCopy(HWKS view, CWnd* owner)
{
    CWaitCursor wait;
    int r1, c1, r2, c2;
    if (!GetSingleSelection(view, r1, c1, r2, c2)) return false;
    if (!wlCopyRangeToClipboard(view, owner, r1, c1, r2, c2)) return false;
    // The notification carries the selection as it was read, with whole rows or columns not
    // resolved to the used area.
    WlRange range{r1, c1, r2, c2};
    wlNotify(view, WLN_COPIED, &range);
    return true;
}

bool wlCopyRangeToClipboard(HWKS view, CWnd* owner, int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    (void)owner;  // the application owns the clipboard's data
    QClipboard* clipboard = Clipboard();
    if (!clipboard) return ReportError(kClipboardSource, __LINE__, kUnableToOpen);
    // Emptied before the copy starts, so if the copy fails the old data is gone and the clipboard
    // stays empty.
    clipboard->clear();
    return PutRangeOnClipboard(clipboard, view, firstRow, firstColumn, lastRow, lastColumn);
}

bool wlCutRange(HWKS view, CWnd* owner, int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    // The order protects the data: the cells are cleared only after the copy has succeeded.
    return wlCopyRangeToClipboard(view, owner, firstRow, firstColumn, lastRow, lastColumn) &&
           wlClearRange(view, firstRow, firstColumn, lastRow, lastColumn);
}

bool wlCut(HWKS view, CWnd* owner)
{
    int r1, c1, r2, c2;
    if (!GetSingleSelection(view, r1, c1, r2, c2)) return false;
    CWaitCursor wait;
    // The undo step covers the clearing of the cells; the notification goes out after the step has
    // ended.
    const bool ok = InUndoStep(view, IDS_UNDO_DELETE, [&] { return wlCutRange(view, owner, r1, c1, r2, c2); });
    if (!ok) return false;
    WlRange range{r1, c1, r2, c2};
    wlNotify(view, WLN_CUT, &range);
    return true;
}

// An id of 0 in the result means that nothing can be pasted.
WlClipFormat FindPasteFormat()
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard) {
        ReportError(kClipboardSource, __LINE__, kUnableToOpen);
        return {};
    }
    const QMimeData* data = clipboard->mimeData();
    if (!data) return {};
    // Our own marker comes first, because the clipboard worksheet keeps layout and format sources
    // that PasteIntoRange can use. The file format is unknown, as nothing has to be imported.
    if (MarkerIsOurs(data)) return {wlPrivateClipboardFormat(), wks2::WKS_FORMAT_UNKNOWN};
    const auto found = ReadableOnClipboard(data, true, nullptr);
    return found.empty() ? WlClipFormat{} : found.front();
}

// The marker is not consulted here, so the list is made of exchange formats even when the data
// came from this process. An unavailable clipboard gives an empty list without a report.
std::vector<WlClipFormat> ListPasteFormats()
{
    QClipboard* clipboard = Clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    return data ? ReadableOnClipboard(data, false, nullptr) : std::vector<WlClipFormat>{};
}

bool wlPaste(HWKS view, CWnd* owner)
{
    CWaitCursor wait;
    const WlClipFormat format = FindPasteFormat();
    // Tested before the undo step opens, so a paste that cannot start leaves no step behind.
    if (format.clipboardFormat == 0) return ReportError(kClipboardSource, __LINE__, kNoFormat);
    return InUndoStep(view, IDS_UNDO_PASTE,
                      [&] { return wlPasteFormat(view, owner, false, format.clipboardFormat, format.fileFormat); });
}

bool wlPasteSpecial(HWKS view, CWnd* owner)
{
    CWaitCursor wait;
    WLPasteSpecialDlg dialog(owner, u"Paste Special");
    if (dialog.DoModal() != 0 || dialog.Chosen() < 0) return false;
    // The chosen number is an index into the dialog's format list, which was built when the dialog
    // opened.
    const WlClipFormat format = dialog.Formats()[static_cast<std::size_t>(dialog.Chosen())];
    return InUndoStep(view, IDS_UNDO_PASTE,
                      [&] { return wlPasteFormat(view, owner, true, format.clipboardFormat, format.fileFormat); });
}

// Settles the target, gets a source window and passes both to one of the paste functions. Several
// selections are refused; one selection is pasted into, and with none the block starts at the
// active cell.
bool wlPasteFormat(HWKS view, CWnd* owner, bool special, int clipboardFormat, int fileFormat)
{
    (void)owner;
    int t1, u1, t2, u2;
    const int selections = wks2::wksGetSelectionCount(view);
    if (selections > 1) return ReportWarning(kClipboardSource, __LINE__, kMultipleSelections);
    if (selections == 1) {
        if (!GetSingleSelection(view, t1, u1, t2, u2)) return false;
    } else {
        if (!wks2::wksGetActiveCell(view, t1, u1)) return ReportEngineError(kClipboardSource, __LINE__, view);
        // -1 as the last row and column marks that there is no target area, which leads to
        // PasteAtCell below.
        t2 = u2 = -1;
    }
    RedrawSuspender suspend(view);
    const bool ours = clipboardFormat == wlPrivateClipboardFormat();
    // The marker is checked again because the clipboard can have changed since the format was
    // picked.
    if (ours && !MarkerIsOurs(Clipboard() ? Clipboard()->mimeData() : nullptr)) return ReportError(kClipboardSource, __LINE__, kNoFormat);
    HWKS source = ours ? Wl().clipboardWindow : LoadClipboardData(clipboardFormat, fileFormat);
    if (!source) return false;
    bool ok = false;
    try {
        ok = t2 == -1 || u2 == -1 ? PasteAtCell(view, t1, u1, source) : PasteIntoRange(view, t1, u1, t2, u2, source);
    } catch (...) {
        // Only a loaded window belongs to this call. The clipboard worksheet is shared and must
        // survive both this path and the normal one.
        if (!ours) wks2::wksDestroyWindow(source);
        throw;
    }
    if (!ours) wks2::wksDestroyWindow(source);
    if (!ok) return false;
    // The target is given as it was before the paste, so last values of -1 tell the receiver that
    // the paste started at the active cell.
    WlPasteRecord record{t1, u1, t2, u2, clipboardFormat, fileFormat};
    wlNotify(view, special ? WLN_PASTED_SPECIAL : WLN_PASTED, &record);
    return true;
}

// Answers without reporting anything and stops at the first readable format.
bool wlCanPaste()
{
    QClipboard* clipboard = Clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data) return false;
    return MarkerIsOurs(data) || !ReadableOnClipboard(data, true, nullptr).empty();
}

// Writes the selected block of the clipboard worksheet in one exchange format into memory. The id
// must be in the format table, otherwise it throws. A null data pointer is allowed and just tests
// whether rendering works.
bool wlRenderClipboardFormat(int clipboardFormat, QByteArray* data)
{
    const ClipFormatEntry* entry = EntryOf(clipboardFormat);
    if (!entry) ThrowInternal(kClipboardSource, __LINE__);
    HWKS board = Wl().clipboardWindow;
    int r1, c1, r2, c2;
    if (!board || !GetSingleSelection(board, r1, c1, r2, c2)) return false;
    // The start values describe an empty area, for the case that the limits are not filled in.
    int u0 = 0, v0 = 0, u1 = -1, v1 = -1;
    wks2::wksGetUsedLimits(board, u0, v0, u1, v1);
    switch (GetSelectionKind(r1, c1)) {
    case 0: break;
    case 1: r1 = u0, c1 = v0, r2 = u1, c2 = v1; break;
    case 2: r1 = u0, r2 = u1; break;
    case 3: c1 = v0, c2 = v1; break;
    default: ThrowInternal(kClipboardSource, __LINE__);
    }
    std::string bytes;
    wks2::WKS_EXPORT_INFO info;
    info.firstRow = r1;
    info.firstColumn = c1;
    // The export ends are exclusive while the selection's are inclusive: last row 4 gives endRow
    // 5.
    info.endRow = r2 + 1;
    info.endColumn = c2 + 1;
    info.format = entry->engineFormat;
    info.memory = &bytes;
    if (!wlSaveToMemory(board, info)) return false;
    QByteArray rendered(bytes.data(), static_cast<int>(bytes.size()));
    // Unicode text goes to other programs as UTF-8
    if (clipboardFormat == CF_UNICODETEXT_ID && rendered.startsWith("\xFF\xFE"))
        rendered = QString::fromUtf16(reinterpret_cast<const char16_t*>(rendered.constData() + 2), (rendered.size() - 2) / 2)
                       .toUtf8();
    if (data) *data = rendered;
    return true;
}

// Replaces the formats rendered on request by finished bytes, so that readers no longer need the
// clipboard worksheet. It does nothing when the clipboard holds another program's data.
bool wlRenderAllClipboardFormats()
{
    QClipboard* clipboard = Clipboard();
    if (!clipboard || !MarkerIsOurs(clipboard->mimeData())) return false;
    HWKS board = Wl().clipboardWindow;
    int r1, c1, r2, c2;
    if (!GetSingleSelection(board, r1, c1, r2, c2)) return false;
    // This object is owned here until setMimeData takes it over, so a failure in between has to
    // delete it. The clipboard is emptied as well in that case, and no half-rendered set is
    // offered.
    auto* all = new QMimeData;
    all->setData(ClipboardMimeType(wlPrivateClipboardFormat()), QByteArray(kMarkerSize, '\0'));
    for (const ClipFormatEntry& e : ClipFormats()) {
        if (!Admits(e.engineFormat, r2 - r1 + 1, c2 - c1 + 1)) continue;
        QByteArray data;
        if (!wlRenderClipboardFormat(e.clipboardFormat, &data)) {
            delete all;
            clipboard->clear();
            return false;
        }
        all->setData(ClipboardMimeType(e.clipboardFormat), data);
    }
    clipboard->setMimeData(all);
    return true;
}

// ---- block copies ----

bool wlCopySheetLayout(HWKS target, HWKS source)
{
    wks2::WKSFORMAT format;
    // Copies the defaults of the sheet: its format, column width and row height. Single columns,
    // rows and cells are left to the other copy functions.
    if (!wks2::wksGetWorksheetFormat(source, format) || !wks2::wksSetWorksheetFormat(target, format) ||
        !wks2::wksSetDefaultColumnWidth(target, wks2::wksGetDefaultColumnWidth(source)) ||
        !wks2::wksSetDefaultRowHeight(target, wks2::wksGetDefaultRowHeight(source)))
        return ReportEngineError(kClipboardSource, __LINE__, target);
    return true;
}

// Copies just what a column has of its own, so a source column without a format leaves the target
// column's format as it is.
bool wlCopyColumnLayout(HWKS target, int targetColumn, HWKS source, int sourceColumn, int count)
{
    const int defaultWidth = wks2::wksGetDefaultColumnWidth(source);
    for (int i = 0; i < count; ++i) {
        wks2::WKSFORMAT format;
        if (wks2::wksGetColumnFormat(source, sourceColumn + i, format) &&
            !wks2::wksSetColumnFormat(target, targetColumn + i, format))
            return ReportEngineError(kClipboardSource, __LINE__, target);
        const int width = wks2::wksGetColumnWidth(source, sourceColumn + i);
        // A width equal to the source's default is not written. With a default of 64, a column of
        // 64 is skipped and one of 80 is set. A negative width is skipped too.
        if (width >= 0 && width != defaultWidth && !wks2::wksSetColumnWidth(target, targetColumn + i, width))
            return ReportEngineError(kClipboardSource, __LINE__, target);
    }
    return true;
}

// The same for rows: own formats, and heights that differ from the source's default.
bool wlCopyRowLayout(HWKS target, int targetRow, HWKS source, int sourceRow, int count)
{
    const int defaultHeight = wks2::wksGetDefaultRowHeight(source);
    for (int i = 0; i < count; ++i) {
        wks2::WKSFORMAT format;
        if (wks2::wksGetRowFormat(source, sourceRow + i, format) && !wks2::wksSetRowFormat(target, targetRow + i, format))
            return ReportEngineError(kClipboardSource, __LINE__, target);
        const int height = wks2::wksGetRowHeight(source, sourceRow + i);
        if (height >= 0 && height != defaultHeight && !wks2::wksSetRowHeight(target, targetRow + i, height))
            return ReportEngineError(kClipboardSource, __LINE__, target);
    }
    return true;
}

// The bytes and the type go from ReadCell to WriteCell without any conversion here. Formats are
// not touched; callers copy them separately.
bool wlCopyCellValue(HWKS target, int targetRow, int targetColumn, HWKS source, int sourceRow, int sourceColumn)
{
    std::vector<unsigned char> buffer(512);
    int type = 0;
    if (!ReadCell(source, sourceRow, sourceColumn, buffer, type)) return false;
    if (!WriteCell(target, targetRow, targetColumn, buffer, type)) return ReportEngineError(kClipboardSource, __LINE__, target);
    return true;
}

bool wlCopyCells(HWKS target, int targetRow, int targetColumn, HWKS source, int sourceRow, int sourceColumn, int rows,
                 int columns)
{
    CSafeWksLibProgress progress(u"Copying Cell Data", 0, 100);
    // Computed in floating point because rows times columns can exceed an int. A total of 0 is
    // never divided by, as the loops then do not run.
    const double total = static_cast<double>(rows) * columns;
    long long done = 0;
    for (int r = 0; r < rows; ++r) {
        wks2::WKSFORMAT rowFormat;
        const bool rowHasFormat = wks2::wksGetRowFormat(source, sourceRow + r, rowFormat);
        for (int c = 0; c < columns; ++c) {
            const int sr = sourceRow + r, sc = sourceColumn + c;
            if (!wlCopyCellValue(target, targetRow + r, targetColumn + c, source, sr, sc)) return false;
            wks2::WKSFORMAT columnFormat;
            // A cell's format is copied when it is the cell's own, or when its row and its column
            // both have one. At such a crossing the outcome depends on which level wins, so it is
            // fixed in the target cell. Elsewhere the copied line and sheet layout is enough.
            if ((wks2::wksGetCellFormatSource(source, sr, sc) == wks2::WKS_FORMAT_FROM_CELL ||
                 (rowHasFormat && wks2::wksGetColumnFormat(source, sc, columnFormat))) &&
                !CopyFormat(target, targetRow + r, targetColumn + c, source, sr, sc))
                return false;
            if (!progress.SetFraction(static_cast<double>(++done) / total)) return false;
        }
    }
    return true;
}

// Deletes everything on the target and not just the block's place, so it suits a scratch sheet
// such as the clipboard worksheet.
bool wlCopyBlock(HWKS target, int targetRow, int targetColumn, HWKS source, int sourceRow, int sourceColumn, int rows,
                 int columns)
{
    RedrawSuspender suspend(target);
    if (!wks2::wksDeleteContents(target)) return ReportEngineError(kClipboardSource, __LINE__, target);
    // The sheet layout goes first: it gives the target the source's default sizes, which the
    // column and row copies then leave out.
    return wlCopySheetLayout(target, source) && wlCopyColumnLayout(target, targetColumn, source, sourceColumn, columns) &&
           wlCopyRowLayout(target, targetRow, source, sourceRow, rows) &&
           wlCopyCells(target, targetRow, targetColumn, source, sourceRow, sourceColumn, rows, columns);
}

// Cells that inherit their format are passed over, so the target cells there keep what they have.
bool wlCopyOwnCellFormats(HWKS target, int targetRow, int targetColumn, HWKS source, int sourceRow, int sourceColumn,
                          int rows, int columns)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            if (wks2::wksGetCellFormatSource(source, sourceRow + r, sourceColumn + c) == wks2::WKS_FORMAT_FROM_CELL &&
                !CopyFormat(target, targetRow + r, targetColumn + c, source, sourceRow + r, sourceColumn + c))
                return false;
    return true;
}

bool wlGetSelectionRange(HWKS window, int index, int& firstRow, int& firstColumn, int& rows, int& columns, int& kind)
{
    Extent e{};
    if (!ResolveSelection(window, index, e)) return false;
    firstRow = e.r1;
    firstColumn = e.c1;
    // An empty extent, with last row -1, gives 0 rows here, so callers can test the count.
    rows = std::max(0, e.r2 - e.r1 + 1);
    columns = std::max(0, e.c2 - e.c1 + 1);
    kind = e.kind;
    return true;
}

// ---- the Paste Special dialog ----

namespace {

const DlgTemplate& PasteSpecialTemplate()
{
    // Static because the dialog code is given its address, which has to stay valid after this
    // function returns.
    static const DlgTemplate pasteTemplate{IDD_PASTE_SPECIAL, u"Paste Special", 220, 120, u"MS Shell Dlg", 8,
                                           {{-1, DlgItemKind::Text, u"&As:", 7, 7, 150, 9},
                                            {100, DlgItemKind::ListBox, nullptr, 7, 18, 150, 95, LBS_NOTIFY | WS_VSCROLL},
                                            {IDOK, DlgItemKind::DefPushButton, u"OK", 165, 18, 48, 14},
                                            {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 165, 36, 48, 14}}};
    return pasteTemplate;
}

}  // namespace

// Clears both lists first so that opening the dialog again does not double the entries, then fills
// them side by side. False means there is no clipboard data at all; data without a readable format
// gives true and an empty list.
bool WLPasteSpecialDlg::BuildFormatList()
{
    m_entries.clear();
    m_formats.clear();
    QClipboard* clipboard = Clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data) return false;
    // every matching format is listed, however many there are
    m_formats = ReadableOnClipboard(data, false, &m_entries);
    return true;
}

// Returns 0 when a format was chosen and 2 otherwise, including when there is no clipboard data
// and the dialog is not shown. The result of DialogProc is different: it ends with 1 for a choice
// and 0 for Cancel.
int WLPasteSpecialDlg::DoModal()
{
    m_chosen = -1;
    m_result = 2;
    if (!BuildFormatList()) return 2;
    AfxRegisterDialogTemplate(&PasteSpecialTemplate());
    CWaitCursor wait;
    const INT_PTR end = wlRunDialog(m_owner, GetDialogId(), &WLPasteSpecialDlg::DialogProc, reinterpret_cast<LPARAM>(this));
    m_result = end == 1 && m_chosen >= 0 ? 0 : 2;
    return GetResult();
}

INT_PTR WLPasteSpecialDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        // The first message to use is WM_INITDIALOG, which brings the object's address in lParam;
        // it is stored in the dialog and read back for later messages. Messages that arrive before
        // that find null and are left unhandled.
        auto* self = reinterpret_cast<WLPasteSpecialDlg*>(message == WM_INITDIALOG ? lParam : GetWindowLongPtrW(dialog, DWLP_USER));
        if (!self) return FALSE;
        DlgItemAs<CListBox> list(dialog, 100);
        switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            CWnd::FromHandle(dialog)->SetWindowText(self->m_caption);
            // The list box has no sort style, so a row's number is also its index in m_formats.
            // Adding LBS_SORT would make the dialog paste the wrong format.
            for (const shr::GString& entry : self->m_entries) list->AddString(entry);
            if (!self->m_entries.empty()) list->SetCurSel(0);
            return TRUE;
        case WM_COMMAND:
            // A double-click on an entry counts as OK.
            if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == 100 && HIWORD(wParam) == LBN_DBLCLK)) {
                const int chosen = list->GetCurSel();
                // With nothing selected, as in an empty list, the dialog beeps and stays open.
                if (chosen < 0 || chosen >= static_cast<int>(self->m_formats.size())) {
                    QApplication::beep();
                    return TRUE;
                }
                self->m_chosen = chosen;
                EndDialog(dialog, 1);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, 0);
                return TRUE;
            }
            return FALSE;
        case WM_HELP:
        case WM_CONTEXTMENU:
            // Help is suppressed while Shift is held, but the message still counts as handled.
            if (!(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier)) wlShowHelp(IDD_PASTE_SPECIAL);
            return TRUE;
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of this value itself, so they are masked off before
            // comparing.
            if ((wParam & 0xFFF0) == SC_CONTEXTHELP) {
                wlShowHelp(self->GetDialogId());
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
        }
    } catch (...) {
        // An exception must not leave a dialog procedure through the system's code, so it is
        // reported here and the message is treated as not handled.
        ReportCurrentException(u"wlpstdlg", __LINE__);
        return FALSE;
    }
}

}  // namespace wkslib2
