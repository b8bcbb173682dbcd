/*
 * Writes worksheet windows to files or to memory through the wks2 engine, after settling which
 * name and format are used. An interactive save goes from wlSave or wlSaveAs through the dialogs,
 * which change the name and format in place, and through the checks to wlSaveToFile. That function
 * settles the format once more, so a caller may hand it one that is not writable. False stands
 * both for a cancelled dialog and for a reported error, so the result alone does not tell them
 * apart.
 */
#include "worksheet/WlSave.h"

#include "worksheet/WlDialog.h"
#include "worksheet/WlFileDlg.h"
#include "worksheet/WlListDlgs.h"
#include "worksheet/WlOpen.h"
#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <vtexchange/IoFilter.h>

#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace wkslib2 {

namespace {

constexpr const char16_t* kSaveSource = u"SAVE";

FormatCodeList Writable()
{
    FormatCodeList list;
    list.Build(1);
    return list;
}

// Gives an empty text for a format the engine does not know; the messages below are then built
// with that empty text.
shr::GString DescriptionOf(int format)
{
    wks2::WKS_FILEFORMAT_INFO info;
    return wks2::wksGetFileFormatInfo(format, info) ? info.description : shr::GString();
}

// The path with its extension replaced (or added).
shr::GString WithExtension(const shr::GString& path, const shr::GString& ext)
{
    const QFileInfo info(QString::fromUtf16(path.GetString()));
    // QFileInfo gives "." as the path of a bare name, so the folder is left out unless the name
    // itself began with "./". With xls, "book.csv" becomes "book.xls" and not "./book.xls".
    const QString folder = info.path() == "." && !QString::fromUtf16(path.GetString()).startsWith("./")
                               ? QString()
                               : info.path() + "/";
    // completeBaseName drops just the last extension: "data/run.1.csv" becomes "data/run.1.xls".
    return shr::GString((folder + info.completeBaseName() + "." + QString::fromUtf16(ext.GetString())).toStdU16String());
}

// Zero-based position of the first filter that has the extension, or -1 when none has it.
int FilterOfExtension(const vtio::IoFilterList& filters, const shr::GString& ext)
{
    if (ext.IsEmpty()) return -1;
    for (std::size_t i = 0; i < filters.size(); ++i)
        if (filters[i].HasExtension(ext)) return static_cast<int>(i);
    return -1;
}

}  // namespace

bool wlIsWritableFormat(int format)
{
    if (Writable().IndexOf(format) >= 0) return true;
    wks2::WKS_FILEFORMAT_INFO info;
    // A format outside the list still counts as writable when the engine's record of it has flag
    // bit 0 set and names a clipboard format.
    return wks2::wksGetFileFormatInfo(format, info) && (info.flags & 1) && !info.clipboardName.IsEmpty();
}

int wlWriteFormatFromExtension(const shr::GString& fileName)
{
    const shr::GString ext = ExtensionOf(fileName);
    if (ext.IsEmpty()) return wks2::WKS_FORMAT_UNKNOWN;
    const int code = Writable().CodeForExtension(ext);
    return code < 0 ? wks2::WKS_FORMAT_UNKNOWN : code;
}

namespace {

// The format that a window is written in: the given one when writable, else
// the window's own, else (for files) the one of the name's extension.
int WritableFormatFor(HWKS window, int format, const shr::GString* fileName, int line)
{
    int chosen = format;
    if (!wlIsWritableFormat(chosen)) chosen = wks2::wksGetFileFormat(window);
    // Without a file name, as in a save to memory, there is no extension to fall back on and the
    // format ends up unknown.
    if (!wlIsWritableFormat(chosen)) chosen = fileName ? wlWriteFormatFromExtension(*fileName) : wks2::WKS_FORMAT_UNKNOWN;
    if (chosen != wks2::WKS_FORMAT_UNKNOWN && wlIsWritableFormat(chosen)) return chosen;
    // Format 23 with a file name has a message and number of its own; other failures carry the
    // number the caller passed as line.
    if (format == 23 && fileName)
        ReportError(kSaveSource, 431, MsgUnsupportedExportFormat(DescriptionOf(format)));
    else
        ReportError(kSaveSource, line, MsgUnknownExportFormat(DescriptionOf(format)));
    return wks2::WKS_FORMAT_UNKNOWN;
}

void FillExtent(HWKS window, wks2::WKS_EXPORT_INFO& info)
{
    int firstRow = 0, firstColumn = 0, rows = 0, columns = 0;
    GetUsedExtent(window, firstRow, firstColumn, rows, columns);
    info.firstRow = 0;
    info.firstColumn = 0;
    // The end is one past the last used row, counted from row 0: five used rows starting at row 2
    // give 7, so rows 0 and 1 lie inside the extent too. A worksheet with nothing used gives 0.
    info.endRow = rows > 0 ? firstRow + rows : 0;
    info.endColumn = columns > 0 ? firstColumn + columns : 0;
}

}  // namespace

bool wlSaveToFile(HWKS window, const shr::GString& fileName, int format, shr::GString& options, bool replaceName,
                  bool mayAsk)
{
    wks2::WKS_EXPORT_INFO info;
    FillExtent(window, info);
    info.fileName = fileName;
    info.options = options;
    info.showOptions = mayAsk;
    info.format = WritableFormatFor(window, format, &fileName, 437);
    if (info.format == wks2::WKS_FORMAT_UNKNOWN) return false;
    if (!wks2::wksSaveToFile(window, info)) return ReportEngineError(kSaveSource, __LINE__, window);
    // The options go back to the caller only when the engine was allowed to show them; otherwise
    // the caller's text stays as it was.
    if (mayAsk) options = info.options;
    // The window takes over the name and format only after the write has succeeded, so a failed
    // write leaves both as they were.
    if (!replaceName) return true;
    return wks2::wksSetFileName(window, fileName) && wks2::wksSetFileFormat(window, info.format);
}

// Rows and columns are not filled in here: info reaches the engine as the caller set it, except
// for the format, which is replaced by the one settled on.
bool wlSaveToMemory(HWKS window, wks2::WKS_EXPORT_INFO& info)
{
    info.format = WritableFormatFor(window, info.format, nullptr, 487);
    if (info.format == wks2::WKS_FORMAT_UNKNOWN) return false;
    if (!wks2::wksSaveToMemory(window, info)) return ReportEngineError(kSaveSource, __LINE__, window);
    return true;
}

bool wlSaveAsFileDialog(CWnd* parent, shr::GString& fileName, int* format)
{
    if (!format) ThrowInternal(kSaveSource, 197);
    vtio::IoFilterList filters;
    Writable().GetFilterList(filters);
    const shr::GString text = filters.GetFilterString(6);
    int filter = FilterOfExtension(filters, ExtensionOf(fileName));
    wks2::WKS_FILEFORMAT_INFO info;
    // The preselected file type follows the name's extension, then the extension of the given
    // format, then xls. In that last case a name already present is changed to xls as well, so
    // that name and type agree.
    if (filter < 0 && wks2::wksGetFileFormatInfo(*format, info)) {
        filter = FilterOfExtension(filters, info.extension);
        if (filter < 0) {
            filter = FilterOfExtension(filters, u"xls");
            if (!fileName.IsEmpty()) fileName = WithExtension(fileName, u"xls");
        }
    }
    CWlFileSaveDlg dialog(parent, fileName.IsEmpty() ? nullptr : fileName.GetString(), text.GetString());
    if (filter >= 0) dialog.m_ofn.nFilterIndex = static_cast<DWORD>(filter + 1);
    dialog.m_ofn.lpstrTitle = u"Save As";
    if (dialog.DoModal() != IDOK) return false;
    fileName = dialog.GetPathName();
    // The dialog counts its filters from 1, so index 3 means filters[2]. An index of 0 becomes -1
    // here and the name's extension decides instead.
    const int chosen = static_cast<int>(dialog.m_ofn.nFilterIndex) - 1;
    if (chosen >= 0 && chosen < static_cast<int>(filters.size())) {
        *format = wks2::FilterIDToWksFormat(filters[static_cast<std::size_t>(chosen)].id);
    } else {
        *format = wlReadFormatFromExtension(fileName);
        // The name keeps what it has and .dat is put after it: "result" becomes "result.dat".
        if (*format == wks2::WKS_FORMAT_UNKNOWN) {
            *format = 1;
            fileName += u".dat";
        }
    }
    return true;
}

bool wlSaveAsDialog(CWnd* parent, shr::GString& fileName, int& format)
{
    if (!wlSaveAsFileDialog(parent, fileName, &format)) return false;
    // A chosen file type can still leave the format unknown, and a second dialog then asks for it.
    // That dialog signals acceptance with 0, not IDOK. If it is cancelled, fileName already holds
    // the newly picked name.
    if (format != wks2::WKS_FORMAT_UNKNOWN) return true;
    WLExpFormatsDlg types(parent, fileName, u"Export File Types", 1);
    if (types.DoModal() != 0) return false;
    format = types.GetFormat();
    return types.ConfirmTargetFile(fileName);
}

bool wlConfirmSheetLoss(CWnd* parent, shr::GString& fileName, int& format)
{
    if (format == 23) return true;
    // Declining to overwrite opens the Save As dialog, and the name picked there is tested again,
    // until a file needs no warning, the user accepts the loss or the dialog is cancelled. Where
    // no questions can be asked, the answer counts as yes.
    for (;;) {
        if (!wlHasSeveralSheets(fileName, format, false) || !wlCanInteract()) return true;
        QString name = QFileInfo(QString::fromUtf16(fileName.GetString())).fileName();
        // A path ending in a slash has no file name part, so the whole path is shown.
        if (name.isEmpty()) name = QString::fromUtf16(fileName.GetString());
        shr::GString text;
        text.Format(u"Saving this worksheet will destroy all but one of the sheets\r\nin the existing '%s' file.\r\n\r\n"
                    u"  To overwrite the file, click OK\r\n  To choose a different file name, click Cancel",
                    shr::GString(name.toStdU16String()).GetString());
        if (wlMessageBox(parent, text, Wl().applicationName, 0x131, 19266) == IDOK) return true;
        if (!wlSaveAsDialog(parent, fileName, format)) return false;
    }
}

bool wlCheckSaveName(HWKS window, const shr::GString& fileName)
{
    HWKS other = FindWorksheetWindow(fileName, shr::GString());
    // Another window on the same data may share the name; only a window with a different data id
    // blocks the save.
    if (other && wks2::wksGetDataId(other) != wks2::wksGetDataId(window))
        return ReportWarning(kSaveSource, 347, u"Cannot save this file with the same name as an open document");
    // an existing file must be writable and not locked by another writer
    const QByteArray path = QString::fromUtf16(fileName.GetString()).toLocal8Bit();
    // Opening without O_CREAT and O_TRUNC means that the check neither creates a file nor empties
    // one. O_NONBLOCK keeps the call from waiting on a FIFO that has no reader.
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        // A file that does not exist yet has nothing to protect, so the name passes.
        if (error == ENOENT || error == ENOTDIR) return true;
        ReportSystemError(kSaveSource, 373, true, error);
        return false;
    }
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    // errno is taken before the unlock and close calls below can overwrite it; it has a meaning
    // only when the lock was refused.
    const int error = errno;
    if (!locked) ::flock(fd, LOCK_UN);
    ::close(fd);
    if (locked) {
        ReportSystemError(kSaveSource, 373, true, error);
        return false;
    }
    return true;
}

bool wlSaveAs(HWKS window, CWnd* parent, bool replaceName)
{
    int format = wks2::wksGetFileFormat(window);
    shr::GString name;
    wks2::wksGetFileName(window, name);
    // The order matters: wlConfirmSheetLoss may replace the name and format, so the name check
    // comes last and sees the final name.
    if (!wlSaveAsDialog(parent, name, format) || !wlConfirmSheetLoss(parent, name, format) ||
        !wlCheckSaveName(window, name))
        return false;
    shr::GString options;
    return wlSaveToFile(window, name, format, options, replaceName, wlCanInteract());
}

bool wlSave(HWKS window, CWnd* parent)
{
    shr::GString name;
    wks2::wksGetFileName(window, name);
    int format = wks2::wksGetFileFormat(window);
    // This tests the list alone, which is narrower than wlIsWritableFormat: a window whose format
    // is writable just by its engine record goes to Save As.
    if (name.IsEmpty() || Writable().IndexOf(format) < 0) return wlSaveAs(window, parent, true);
    if (!wlConfirmSheetLoss(parent, name, format)) return false;
    shr::GString options;
    return wlSaveToFile(window, name, format, options, true, wlCanInteract());
}

bool wlChooseMultiSheetFile(shr::GString& fileName, const shr::GString& title)
{
    vtio::IoFilterList filters;
    filters.LoadExportFilter(wks2::WksFormatToFilterID(18), shr::GString());
    if (filters.empty()) return false;
    const shr::GString text = filters.GetFilterString(6);
    CWlFileSaveDlg dialog(wlGetOwnerWindow(), fileName.IsEmpty() ? nullptr : fileName.GetString(), text.GetString());
    dialog.m_ofn.lpstrTitle = title.GetString();
    if (dialog.DoModal() != IDOK) return false;
    shr::GString path = dialog.GetPathName();
    // A name typed without an extension gets one: "Book" becomes "Book.xlsx". The caller's
    // fileName changes only after OK.
    if (ExtensionOf(path).IsEmpty()) path += u".xlsx";
    fileName = path;
    return true;
}

bool wlMultiSaveToFile(const std::vector<wks2::WKSEXPSHEETINFO>& sheets, const shr::GString& fileName, int format,
                       const shr::GString& options, bool flag)
{
    (void)flag;
    // Only format 18 is accepted here, and at least one sheet is required, since an engine error
    // is reported on the first sheet's window.
    if (sheets.empty() || fileName.IsEmpty() || format != 18) ThrowInternal(kSaveSource, 104);
    if (!wks2::wksMultiSaveToFile(sheets.data(), static_cast<int>(sheets.size()), fileName, format, options))
        return ReportEngineError(kSaveSource, __LINE__, sheets.front().window);
    return true;
}

}  // namespace wkslib2
