// The coordinate-system reference files written beside an exported file,
// one kind per bit:
//   1, 2, 8  our own files "<file>.vtr", "<file>.vtr2", "<file>.rsf": the
//            system (WKT) and the pixel-to-world terms in the .aux.xml
//            layout, read back by GCSFileReader;
//   4        the world file ("<base>.<e1><e3>w", or "<base>.wld" for a file
//            without a three-letter extension);
//   16       "<base>.prj": the system as ESRI WKT.
// Kinds 1, 2, 4 and 8 need the pixel-to-world terms (the system's warp);
// without them they are not written. Each file is written whole through a
// temporary file and a rename; a file that cannot be written is named with
// the system's reason in GetLastError.
#pragma once

#include <crskernel/GCSDef.h>

#include <commonlib/GString.h>

#include <memory>
#include <string>

namespace gcs {

enum ReferenceFileKind : int {
    REF_FILE_VTR = 1,
    REF_FILE_VTR2 = 2,
    REF_FILE_WORLD = 4,
    REF_FILE_RSF = 8,
    REF_FILE_PRJ = 16,
    REF_FILE_ALL = 31,
};

// The earth system of a definition as WKT, in ESRI's flavour when asked; a
// system that matches a registered one takes its names and codes, one on a
// datum of its own keeps the names of its system, datum and ellipsoid (and
// its shift to WGS 84, for which ESRI's flavour has no place: such a system
// is written as plain WKT in either case). Empty for a definition without
// an earth system.
std::string SystemToWkt(const CSDef* system, bool esri);

class GCSFileWriter {
public:
    explicit GCSFileWriter(const shr::GString& dataFile) : m_dataFile(dataFile) {}

    // The file of one kind beside the data file.
    std::string PathOf(ReferenceFileKind kind) const;
    // Removes the files of the kinds in the mask that exist.
    void DeleteReferenceFiles(int kinds);
    // The system to write (copied); a GCSDef or a UCSDef.
    void SetSystem(const CSDef& system) { m_system = system.Clone(); }
    // Writes the kinds of the mask that the system allows; false, with the
    // reason in GetLastError, when a file could not be written.
    bool WriteReferenceFiles(int kinds);
    const shr::GString& GetLastError() const { return m_lastError; }

private:
    shr::GString m_dataFile;
    std::unique_ptr<CSDef> m_system;
    shr::GString m_lastError;
};

}  // namespace gcs
