// Layer format files (.pfh): one keyword or range scheme saved from the
// Layer Formatter and opened again on any layer. A file is a class-library
// archive: the 32-bit project-file version of the writer, then a scheme
// list holding that one scheme (CSchemeList's record).
//
// Files come from anywhere, so reading names only the four scheme classes
// ("CSchemeKeyWord", "CSchemeRange" and their items); a file naming any
// other class is refused before anything is built. Writing goes through a
// temporary file beside the old one that is renamed over it when complete.
// The dialog that uses these is doc/ui/LayerFormatDlg.h.
#pragma once

#include "Schemes.h"

#include <mfc/CFile.h>
#include <mfc/CString.h>
#include <winapi/wintypes.h>

#include <functional>
#include <vector>

namespace pfh {

// Files below this version are not layer format files; 0 reads as 276.
constexpr DWORD kOldestVersion = 282;
constexpr int kZeroVersionReadsAs = 276;

enum class ReadStatus {
    Ok,
    Newer,           // "Cannot open a layer format file from a newer version of Plotix."
    NotLayerFormat,  // "This does not appear to be a Plotix layer format file."
};

// The warning of a refused version.
CString StatusMessage(ReadStatus status);

// The version that a file whose version word is `version` is read as,
// under the program's version `current`; a refused version answers its status.
ReadStatus VersionToRead(DWORD version, int current, int& readAs);

// The bytes of a file holding the scheme, written under `version`.
std::vector<BYTE> Store(CSchemeBase& scheme, int version);

// Reads a file into `out` (emptied first). `setVersion` sets the
// project-file version in effect: the file's version while the schemes
// are read, `current` again afterwards (also when reading fails). A
// refused version answers its status; a damaged, cut-short or foreign file
// raises the archive exception (CArchiveException*); either way `out` is
// left empty.
ReadStatus Load(CFile& file, CSchemeList& out, int current, const std::function<void(int)>& setVersion);

// Saves through a temporary file renamed over `path`; false with the reason.
bool SaveFile(const CString& path, CSchemeBase& scheme, int version, CString& why);
// Opens a file for reading, denying others write access; false with the
// reason when it cannot be opened.
bool OpenFile(CFile& file, const CString& path, CString& why);

}  // namespace pfh
