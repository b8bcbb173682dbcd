// The project file (.pjt): the header with its version checks, the body in
// its fixed order, the rescale of projects stored with other logical units,
// and the three forms on disk (a flat archive; a compound file whose stream
// "Contents" holds the archive; the legacy compound form with a stream
// "Settings").
#pragma once

#include <mfc/CArchive.h>
#include <mfc/CString.h>
#include <mfc/Exceptions.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CPlotixDoc;

namespace projectfile {

constexpr int kVersion = 284;
constexpr int kOldestReadable = 276;
// Versions above this are not taken for a newer format: the file is no
// project.
constexpr int kNewestPlausibleVersion = 65535;

// The 34 header fields; flushes the archive.
void WriteHeader(CPlotixDoc& doc, CArchive& ar);
// Reads the header with the version checks; a refused version is reported
// and ends in the class library's user exception. Values that cannot give
// finite transforms fail with a shr::Exception that says why.
void ReadHeader(CPlotixDoc& doc, CArchive& ar);
// The whole project record: header, then body; loading also rescales other
// logical units and refreshes older objects.
void Serialize(CPlotixDoc& doc, CArchive& ar);

// Loads the bytes of a file (either form) into the document; false after
// the failure has been reported. `path` names the file in messages.
bool LoadBytes(CPlotixDoc& doc, const std::uint8_t* data, std::size_t size, const CString& path);
bool LoadBytes(CPlotixDoc& doc, std::vector<std::uint8_t> bytes, const CString& path);
// Why the path cannot be a project file, judged without opening it ("...
// is a folder, not a project file"; also named pipes, sockets, devices and
// loops of symbolic links); empty for a file or a path that does not exist.
CString DescribeNonProjectPath(const CString& path);
// Whether the file's first bytes can begin a project this program loads;
// when they cannot, the load's own message is shown and the result is
// false, so that a file that is no project is refused before the open
// project closes. A file that cannot be read is left to the open.
bool CanOpenAsProject(const CString& path);
// The document's open: reads the file and loads it; panes are refreshed
// and the modified flag cleared on success.
bool Open(CPlotixDoc& doc, const CString& path);
// The archive bytes of the project (flat form).
std::vector<std::uint8_t> SaveToBytes(CPlotixDoc& doc);
// Writes the project in place of the target through a replacing file
// (winapi::CReplacingFile: flushed, renamed over the target, links followed,
// permissions kept); compound mode writes the compound form. A read-only
// target is replaced only when the user answers Yes to the question (No is
// the default). A failure is reported with its reason and leaves the old
// file as it was, except when only the sync of the folder after the new
// file went in place failed: then the new file stays, and the project
// stays modified, to be saved again.
bool Save(CPlotixDoc& doc, const CString& path);
// Writes a copy of the project as Save does; the document keeps its file,
// its modified flag and what it knows of its file on disk.
bool SaveCopy(CPlotixDoc& doc, const CString& path);
// Reports a failure of an open or save: file and archive exceptions with
// the path, others not again.
void ReportSaveLoadException(const CString& path, CException* e, bool saving, UINT defaultMessageId);

}  // namespace projectfile

// Keyword items of schemes take their attributes from the current
// document's defaults; start-up installs this once.
void InstallSchemeDefaultsSource();
