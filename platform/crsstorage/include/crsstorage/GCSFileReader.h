// The coordinate-system reference files that belong to a data file, read
// into a crskernel definition:
//   - the system from "<base>.prj" (WKT, also in its ESRI flavour), or else
//     from the SRS element of "<file>.aux.xml";
//   - the pixel-to-world affine terms from the world file ("<base>.wld",
//     "<base>.<e1><e3>w", "<base>.<ext>w"), or else from the GeoTransform
//     element of "<file>.aux.xml".
// A system gives a GCSDef (with the affine terms as its warp when there
// are any); affine terms alone give a UCSDef. The system's projection,
// datum and units are looked up in crskernel's tables: no name or token of
// a file reaches a PROJ definition. Damaged or oversized files are skipped
// and named in GetLastError.
#pragma once

#include <crskernel/GCSDef.h>

#include <commonlib/GString.h>

#include <memory>

namespace gcs {

class GCSFileReader {
public:
    explicit GCSFileReader(const shr::GString& dataFile) : m_dataFile(dataFile) {}

    // Null when no reference file gave a system or affine terms.
    std::unique_ptr<CSDef> ReadPrioritizedReferenceFiles();
    const shr::GString& GetLastError() const { return m_lastError; }

    // Reference files larger than this are not read.
    static constexpr long kMaxReferenceFileBytes = 1 << 20;

private:
    shr::GString m_dataFile;
    shr::GString m_lastError;
};

// The definition of a system given as WKT; false, with the reason, for
// text that is not a system or a projection that crskernel lacks. The
// note, when given, says what of the system the definition could not keep
// (a datum's grid shift); it is empty when all was kept.
bool GCSDefFromWkt(const std::string& wkt, GCSDef& out, shr::GString& reason, shr::GString* note = nullptr);

}  // namespace gcs
