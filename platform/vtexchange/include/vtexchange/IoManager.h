// The exchange library's manager: one import or export run. An import
// matches a file to a filter (MatchFilter) and reads it through GDAL/OGR,
// handing every transfer object to the connected importer before
// ImportFromFile returns. An export hands its records to the sink of the
// open export one by one, and each answers 0 or an error code.
//
// Errors go to the connected error sink, progress to the progress sink;
// without sinks the manager logs them.
#pragma once

#include <vtexchange/GraphicsExport.h>
#include <vtexchange/IoFilter.h>
#include <vtexchange/TrCell.h>
#include <vtexchange/TrObjects.h>

#include <commonlib/IError.h>
#include <commonlib/IHelp.h>
#include <commonlib/IProgress.h>
#include <commonlib/ParamList.h>
#include <winapi/wintypes.h>

#include <functional>
#include <memory>
#include <string>

namespace vtio {

class IoPropertyPage;

// The answers of an export: 0 when all went well, else an error code.
using ExportStatus = int;
enum : ExportStatus {
    EXPORT_OK = 0,
    EXPORT_NOT_OPEN = -1,     // no export is open
    EXPORT_OPEN_FAILED = 1,   // the file could not be created
    EXPORT_WRITE_FAILED = 2,  // writing or closing the file failed
    EXPORT_REFUSED = 3,       // the format cannot hold the record
};

// The receiving end of an open export.
class IExport {
public:
    virtual ~IExport() = default;
    // 0 when the record was taken, otherwise an error code.
    virtual int ReceiveObject(const TrBase& record) = 0;
    // Rows top .. top + rows - 1 of a raster export, as 32-bit ARGB lines of
    // the band image.
    virtual int ReceiveBand(const QImage& /*band*/, unsigned /*top*/, unsigned /*rows*/) { return EXPORT_REFUSED; }
    // Writes what is pending and closes the file.
    virtual int Finish() { return EXPORT_OK; }
};

class IoManager {
public:
    // The code of a record sent while no export is open.
    static constexpr int kErrNoExport = -1;
    // MatchFilter's answers when no filter, or more than one, reads the file.
    static constexpr int kNoMatch = -1;
    static constexpr int kSeveralMatches = -2;

    IoManager();
    virtual ~IoManager();
    IoManager(const IoManager&) = delete;
    IoManager& operator=(const IoManager&) = delete;

    // ---- sinks and settings
    void SetRegistryRoot(const shr::GString& root) { m_registryRoot = root; }
    const shr::GString& GetRegistryRoot() const { return m_registryRoot; }
    // The window that dialogs of the library are owned by (a window handle).
    void SetParentWindow(void* parent) { m_parent = parent; }
    void* GetParentWindow() const { return m_parent; }
    void ConnectError(shr::IError* sink) { m_error = sink; }
    // Null detaches the progress sink.
    void ConnectProgress(shr::IProgress* sink) { m_progress = sink; }
    void ConnectHelp(shr::IHelp* sink) { m_help = sink; }
    // Shows an export's wait for another export's into the same folder
    // (EndExportToFile): started when the wait starts, told the part of the
    // longest wait that has passed, stopped when it ends; its
    // shr::AbortException gives the wait and the export up. Null: the
    // export waits without showing it. Separate from the progress sink,
    // whose operations may not be cancelled.
    void ConnectWaitProgress(shr::IProgress* sink) { m_waitProgress = sink; }
    void ConnectImport(IImport* importer) { m_import = importer; }
    shr::IError* GetErrorSink() const { return m_error; }
    shr::IProgress* GetProgressSink() const { return m_progress; }
    shr::IHelp* GetHelpSink() const { return m_help; }
    IImport* GetImporter() const { return m_import; }

    // ---- options of a run (names compare exactly)
    void SetOption(const shr::GString& key, const shr::GString& value) { m_options.Set(key, value); }
    void SetOptions(const shr::CParamList& options);
    // "key=value" pairs separated by ";".
    void SetOptionsFromString(const shr::GString& text);
    bool GetOption(const shr::GString& key, bool defaultValue) const;
    int GetOption(const shr::GString& key, int defaultValue) const;
    unsigned GetOption(const shr::GString& key, unsigned defaultValue) const;
    double GetOption(const shr::GString& key, double defaultValue) const;
    // Keys and values alternating.
    std::vector<shr::GString> GetOptions() const;

    // ---- import
    // The candidate that reads the file: its index, or kNoMatch (matches
    // empty) or kSeveralMatches (matches holding the candidates that fit).
    // With `open` the fitting drivers must also open the file; otherwise
    // identification is enough.
    virtual int MatchFilter(const shr::GString& path, const IoFilterList& candidates, IoFilterList& matches, bool open);
    // After a MatchFilter with `open` that found no filter: where a filter
    // that names the file's extension, and whose reader knows the file for
    // one of its own, failed to read it (a file cut short or damaged), the
    // error that says so with the reader's reason; else empty.
    const shr::GString& GetMatchFailure() const { return m_matchFailure; }
    // Reads the file with the filter and hands every transfer object to the
    // importer. False, after an error to the error sink naming the file,
    // when the file cannot be read; an importer's abort ends the run early
    // with true.
    virtual bool ImportFromFile(const CFilterInfo& filter, const shr::GString& path, bool mayAskOptions);
    // Reads a picture file with the filter (see vtexchange/PictureImport.h)
    // and hands it to the importer as one TrPicture (a file of several
    // images, one TrPicture per image in file order). False, after an error
    // to the error sink, when the file cannot be used; a cancel in the
    // progress sink raises shr::AbortException to the caller.
    bool ImportPicture(const CFilterInfo& filter, const shr::GString& path);

    // ---- export
    // The export filters of the INI file with those kinds (see IoFilterList).
    // Opens an export of the filter into the file (a link followed to the
    // file it leads to). The file is written in a folder of its own beside
    // the target and only replaces the target (and its companion files) at
    // EndExportToFile; an export that fails or is abandoned leaves the
    // target as it was. What earlier exports left in that folder is
    // finished or undone first. `worksheet` opens a table
    // export. EXPORT_OK, or an error reported to the error sink.
    virtual ExportStatus BeginExportToFile(const CFilterInfo& filter, const shr::GString& path, bool worksheet);
    // Writes the caller's side files of the export (its reference files)
    // beside the new file at the path given; the reason when one could
    // not be written, else empty.
    using SideFileWriter = std::function<std::string(const shr::GString& file)>;
    // Finishes the open export and puts its files in place, with the side
    // files that `sideFiles` writes, in one step (see
    // vtexchange/ExportCommit.h): EXPORT_OK, or an error reported to the
    // error sink with the old files kept as they were.
    virtual ExportStatus EndExportToFile(const SideFileWriter& sideFiles = nullptr);
    // Why the open export refused a record or failed (what the exporter
    // knows of it); empty when it has not, or none of ours is open.
    shr::GString GetExportError() const;
    // Appends the format's own option pages (owned by the caller).
    void GetPropertyPages(const CFilterInfo& filter, std::vector<IoPropertyPage*>& pages,
                          const shr::GString& path);
    // Closes the open export without writing anything.
    void AbandonExport();
    bool IsExportOpen() const { return m_export != nullptr; }
    // The filter of the open export (null when none is open).
    const CFilterInfo* GetExportFilter() const { return m_ownedExport ? &m_exportFilter : nullptr; }

    // Connects a sink of the caller's as the open export (null closes it).
    void ConnectExport(IExport* sink) { m_export = sink; }
    IExport* GetExport() const { return m_export; }

    // Sends one record to the open export: 0 when it was taken, else the
    // export's error code (kErrNoExport without an export).
    virtual int ExportObject(const TrBase& record) { return m_export ? m_export->ReceiveObject(record) : kErrNoExport; }

    // The drawing surfaces of the open export.
    GraphicsExport& GetGraphicsExport() { return m_graphics; }
    const GraphicsExport& GetGraphicsExport() const { return m_graphics; }

    // Reports an error of the run to the error sink (or the log).
    void ReportError(const shr::GString& message, const char16_t* caption = u"Import") const;
    // Shows a warning of the run (what a file loses on the way) through the
    // error sink, and logs it.
    void ReportWarning(const shr::GString& message, const char16_t* caption = u"Import") const;

private:
    void DropExportFolder(bool keep = false);

    IExport* m_export = nullptr;
    std::unique_ptr<IExport> m_ownedExport;
    CFilterInfo m_exportFilter;
    shr::GString m_exportTarget;
    shr::GString m_exportFile;  // the name of the file that the export replaces, links followed
    shr::GString m_exportFolder;
    int m_exportLock = -1;  // holds the export's folder against the recovery of left ones
    GraphicsExport m_graphics;
    shr::GString m_registryRoot;
    void* m_parent = nullptr;
    shr::IError* m_error = nullptr;
    shr::IProgress* m_progress = nullptr;
    shr::IProgress* m_waitProgress = nullptr;
    shr::IHelp* m_help = nullptr;
    IImport* m_import = nullptr;
    shr::CParamList m_options;
    shr::GString m_matchFailure;
};

}  // namespace vtio
