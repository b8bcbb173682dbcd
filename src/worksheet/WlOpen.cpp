/*
 * Finds out which engine format a file has and which sheet of a workbook to read, then loads the
 * file into a worksheet window. wlPrepareOpen settles the format and the sheet name that
 * wlLoadIntoWindow takes. Detection starts from the given format or the extension and, when the
 * engine is not sure, goes through the readable formats, trying the last one found first.
 * Questions to the user go through one registered IWlOpenUi; without it they count as cancelled.
 */
#include "worksheet/WlOpen.h"

#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <commonlib/Logger.h>
#include <winapi/Files.h>

#include <QFileInfo>

namespace wkslib2 {

namespace {

constexpr const char16_t* kOpenSource = u"open";

// Not owned: the registered object must live until another one, or null, is set.
IWlOpenUi* g_ui = nullptr;

// The engine's callback for a workbook with a sheet to choose. Without a registered UI it answers
// index 0, the first sheet.
int PickSheetThroughUi(const shr::GString& fileName, const shr::GString* names, int count)
{
    if (!g_ui) return 0;
    return g_ui->PickSheet(fileName, std::vector<shr::GString>(names, names + count));
}

FormatCodeList Readable()
{
    FormatCodeList list;
    list.Build(0);
    return list;
}

}  // namespace

bool FileExists(const shr::GString& path)
{
    const DWORD a = GetFileAttributesW(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

shr::GString ExtensionOf(const shr::GString& path)
{
    // The part after the last dot: "a.tar.gz" gives "gz", and a name without a dot gives an empty
    // text.
    return shr::GString(QFileInfo(QString::fromUtf16(path.GetString())).suffix().toStdU16String());
}

void wlSetOpenUi(IWlOpenUi* ui)
{
    g_ui = ui;
    // The engine gets the picker here only if it already exists. A null ui also takes the picker
    // away from it.
    if (Wl().engine) wks2::wksSetSheetPicker(Wl().engine, ui ? &PickSheetThroughUi : nullptr);
}

IWlOpenUi* wlGetOpenUi()
{
    return g_ui;
}

int& wlLastFoundFormat()
{
    static int last = wks2::WKS_FORMAT_UNKNOWN;
    return last;
}

bool IsWorkbookFormat(int format)
{
    return format == 5 || format == 18 || format == 23;
}

// The name is emptied before the dialog runs, so it is empty after a cancel and after the choice
// of a database. The flag of an earlier database choice is cleared first for the same reason.
// WLOPEN_ASK changes only when a file was chosen.
bool wlOpenDialog(CWnd* parent, shr::GString& fileName, unsigned& flags)
{
    if (!g_ui) return false;
    shr::ScopedLogMessage scope(u"Wkslib Open dialog");
    std::vector<shr::GString> paths;
    bool showOptions = true, database = false;
    const shr::GString initial = fileName;
    fileName.Empty();
    flags &= ~static_cast<unsigned>(WLOPEN_CHOSE_DATABASE);
    if (!g_ui->RunOpenDialog(parent, u"Open", initial, (flags & WLOPEN_DATABASE) != 0, false, paths, showOptions,
                             database))
        return false;
    if (!database && paths.empty()) return false;
    if (database) {
        flags |= WLOPEN_CHOSE_DATABASE;
    } else {
        if (showOptions) flags |= WLOPEN_ASK;
        else flags &= ~static_cast<unsigned>(WLOPEN_ASK);
        fileName = paths.front();
    }
    return true;
}

bool wlAskFileFormat(CWnd* parent, const shr::GString& fileName, int& format)
{
    if (!g_ui) return false;
    shr::ScopedLogMessage scope(u"Wkslib Open Format dialog");
    const FormatCodeList readable = Readable();
    const int index = g_ui->ChooseFormat(parent, fileName, readable);
    // The index refers to the list handed to the dialog, so the same list must translate it. An
    // index outside it counts as a cancel and leaves the format as it was.
    if (index < 0 || index >= readable.Count()) return false;
    format = readable.At(index);
    return true;
}

bool wlIsReadableFormat(int format)
{
    if (format == wks2::WKS_FORMAT_UNKNOWN) return false;
    // A format missing from the list still counts when the engine marks it readable (bit 1) and
    // gives it clipboard names.
    if (Readable().IndexOf(format) >= 0) return true;
    wks2::WKS_FILEFORMAT_INFO info;
    return wks2::wksGetFileFormatInfo(format, info) && (info.flags & 1) && !info.clipboardNames.IsEmpty();
}

int wlReadFormatFromExtension(const shr::GString& fileName)
{
    const shr::GString ext = ExtensionOf(fileName);
    if (ext.IsEmpty()) return wks2::WKS_FORMAT_UNKNOWN;
    return Readable().CodeForExtension(ext);
}

bool wlSameReaderAsFormat1(int format)
{
    wks2::WKS_FILEFORMAT_INFO one, other;
    return wks2::wksGetFileFormatInfo(1, one) && wks2::wksGetFileFormatInfo(format, other) &&
           one.readerName.CompareNoCase(other.readerName) == 0;
}

// An unreadable or unknown format gives 0 without the file being tested. Lowering a text reader's
// 1 to 2 matters to wlSearchFileFormat, which stops at a 1 but goes on after a 2, so a later
// format can still claim the file.
int wlCheckFileFormat(int format, const shr::GString& fileName)
{
    if (!wlIsReadableFormat(format)) return 0;
    const int verdict = wks2::wksVTIOCheckFile(fileName, format);
    // a text reader is sure of a file only when its extension names a readable format
    if (verdict == 1 && wlSameReaderAsFormat1(format) && wlReadFormatFromExtension(fileName) == wks2::WKS_FORMAT_UNKNOWN)
        return 2;
    return verdict;
}

// Tries the remembered format, then the readable ones in list order; the first verdict 1 wins.
// With verdicts 0, 2, 2, 1 the fourth format is taken, and with 0, 2, 2, 0 the second, unless
// acceptGiven keeps the caller's format. A verdict other than 0, 1 or 2 ends the search as a
// failure. Success through the list or the fallbacks updates the remembered format.
bool wlSearchFileFormat(const shr::GString& fileName, int& format, bool acceptGiven)
{
    int& last = wlLastFoundFormat();
    if (last != wks2::WKS_FORMAT_UNKNOWN) {
        const int v = wlCheckFileFormat(last, fileName);
        if (v == 1) {
            format = last;
            return true;
        }
        if (v != 0 && v != 2) return false;
    }
    const FormatCodeList readable = Readable();
    int firstPossible = wks2::WKS_FORMAT_UNKNOWN;
    for (int i = 0; i < readable.Count(); ++i) {
        const int code = readable.At(i);
        const int v = wlCheckFileFormat(code, fileName);
        if (v == 0) continue;
        if (v == 1) {
            last = format = code;
            return true;
        }
        if (v == 2) {
            if (firstPossible == wks2::WKS_FORMAT_UNKNOWN) firstPossible = code;
            continue;
        }
        return false;
    }
    // The caller's format goes before one that is merely possible.
    if (acceptGiven) {
        last = format;
        return true;
    }
    if (firstPossible != wks2::WKS_FORMAT_UNKNOWN) {
        // Formats that share the reader of format 1 cannot be told apart by a verdict of 2, so
        // they are all reported as 4.
        last = format = wlSameReaderAsFormat1(firstPossible) ? 4 : firstPossible;
        return true;
    }
    return false;
}

// A format that is not readable is replaced by the one its extension names. If the check then
// denies that format or is unsure, the search may find a better one, and otherwise the format is
// kept. With no format at all, the search may fall back on a possible one.
bool wlDetectFileFormat(const shr::GString& fileName, int& format)
{
    if (!wlIsReadableFormat(format)) format = wlReadFormatFromExtension(fileName);
    const int v = wlCheckFileFormat(format, fileName);
    if (v == 1) return true;
    if (v == 0) return wlSearchFileFormat(fileName, format, format != wks2::WKS_FORMAT_UNKNOWN);
    if (v == 2) return wlSearchFileFormat(fileName, format, true);
    return false;
}

bool wlPickSheet(CWnd* parent, const shr::GString& fileName, int format, shr::GString& sheetName)
{
    (void)parent;
    if (!FileExists(fileName)) return ReportError(kOpenSource, 478, MsgMissingFile(fileName));
    // Other formats have no sheet to choose: this is success, with the sheet name untouched.
    if (!IsWorkbookFormat(format)) return true;
    bool several = false;
    shr::GString picked;
    if (!wks2::wksVTIOGetXlsSheetData(Wl().engine, fileName, format, u"PickSheetAndStop=1", picked, several, true,
                                      !wlCanInteract()))
        return false;
    sheetName = picked;
    return true;
}

// False also covers a missing file, a format without sheets and a failed query.
bool wlHasSeveralSheets(const shr::GString& fileName, int format, bool interactive)
{
    if (!IsWorkbookFormat(format) || !FileExists(fileName)) return false;
    bool several = false;
    shr::GString unused;
    if (!wks2::wksVTIOGetXlsSheetData(Wl().engine, fileName, format, u"CountSheetsAndStop=1", unused, several,
                                      interactive, !wlCanInteract()))
        return false;
    return several;
}

// The steps depend on one another: the file must exist before it is tested, and the format decides
// whether there is a sheet or a table to name. A "Sheet" option answers the sheet question in
// advance. An unknown format is an error when not interactive, and a question otherwise.
bool wlPrepareOpen(const shr::GString& fileName, const char16_t* options, int& format, CWnd* parent, bool interactive,
                   shr::GString& sheetName)
{
    sheetName.Empty();
    if (!FileExists(fileName)) return ReportError(kOpenSource, 53, MsgMissingFile(u"data file " + fileName));
    if (format == wks2::WKS_FORMAT_UNKNOWN && !wlDetectFileFormat(fileName, format)) {
        if (!interactive) return ReportError(kOpenSource, 64, u"Unknown or unsupported worksheet import format");
        if (!wlAskFileFormat(parent, fileName, format)) return false;
    }
    shr::GString value;
    if (IsWorkbookFormat(format)) {
        if (GetOption(options, u"Sheet", value)) {
            sheetName = UnquoteOptionValue(value);
        } else if (!wlPickSheet(parent, fileName, format, sheetName)) {
            return false;
        }
    } else if (format == 19) {
        if (GetOption(options, u"Table", value)) sheetName = UnquoteOptionValue(value);
    }
    return true;
}

bool wlLoadIntoWindow(HWKS window, const shr::GString& fileName, const char16_t* options, int format, bool interactive,
                      shr::GString& sheetName)
{
    // the option text as the engine takes it: at most 515 characters
    shr::GString buffer = shr::GString(options ? options : u"").Left(kOptionBufferSize - 1);
    shr::GString unused;
    // A "Sheet" already in the options wins over the sheet name passed in.
    if (!sheetName.IsEmpty() && IsWorkbookFormat(format) && !GetOption(buffer, u"Sheet", unused)) {
        shr::GString added;
        if (!buffer.IsEmpty()) added = u";";
        added += u"Sheet=" + QuoteOptionValue(sheetName);
        buffer = (buffer + added).Left(kOptionBufferSize - 1);
    }
    wks2::WKS_IMPORT_INFO info;
    info.fileName = fileName;
    info.format = format;
    info.options = buffer;
    info.showOptions = interactive;
    // The old contents go before the load, so a failed load does not bring them back.
    wks2::wksDeleteContents(window);
    if (!wks2::wksLoadFromFile(window, info)) return ReportEngineError(kOpenSource, __LINE__, window);
    wks2::wksSetFileName(window, fileName);
    // The format and sheet name are taken from the record after the load; an empty sheet name
    // there leaves the caller's in place.
    wks2::wksSetFileFormat(window, info.format);
    if (!info.sheetName.IsEmpty()) sheetName = info.sheetName;
    return true;
}

}  // namespace wkslib2
