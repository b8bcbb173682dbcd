// What the readers share: GDAL set up once, its messages kept from the
// terminal, datasets closed on every path, and the coordinate system of a
// layer or raster as a crskernel definition.
#pragma once

#include <commonlib/GString.h>
#include <crskernel/GCSDef.h>

#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <memory>
#include <string>

namespace vtio::detail {

// Registers the drivers once.
void EnsureGdal();

// While alive, the writes, flushes and closes of GDAL's files under the
// folder that fail are noted (WriteWatch.cpp): the first one's error, or 0.
class WriteWatch {
public:
    explicit WriteWatch(const std::string& folder);
    ~WriteWatch();
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;
    int FirstError() const;

private:
    std::string m_folder;
};

// While alive, GDAL's messages are collected instead of printed; the texts
// of the first and the last failure are kept.
class QuietGdal {
public:
    QuietGdal();
    ~QuietGdal();
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
    const std::string& LastError() const { return m_last; }
    // Why a reader failed: its first failure, which names the fault (a
    // GeoJSON's "Unterminated string"), and the last, which says what came
    // of it, where they differ; one line each.
    std::string Reason() const;

private:
    static void Handler(CPLErr level, CPLErrorNum, const char* message);
    std::string m_first;
    std::string m_last;
};

// A dataset that goes with its owner (on the way out of a failure among
// others) is closed without a word: what its close throws (a driver that
// puts its file together as it closes, out of memory) is dropped, as the
// failure under way is the one that counts, and a destructor must not throw.
struct DatasetCloser {
    void operator()(GDALDataset* ds) const noexcept
    {
        if (!ds) return;
        try {
            GDALClose(ds);
        } catch (...) {
        }
    }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

// Closes the dataset where its close is a step of the work: what the close
// throws goes to the caller, and the dataset is gone either way.
inline void CloseDataset(DatasetPtr& ds)
{
    if (GDALDataset* open = ds.release()) GDALClose(open);
}

// The driver names of a filter (comma-separated) as GDAL takes them.
CPLStringList DriverList(const shr::GString& drivers);

// Opens the file read-only with the given GDAL_OF_RASTER / GDAL_OF_VECTOR
// flags and drivers (comma-separated; empty allows every driver). With
// `csvByName` a file for the CSV driver alone whose extension is not
// ".csv" is opened as "CSV:path" (the CSV driver reads any text that way).
DatasetPtr OpenDataset(const shr::GString& path, unsigned kinds, const shr::GString& drivers, bool csvByName);

// The GDAL open flags of a filter's kind bits (0 for kinds GDAL cannot read).
unsigned GdalKindsOf(int filterKind);

// The coordinate system as an earth definition (named after the system),
// or null with the reason when it cannot be expressed. The note, when
// given, says what of the system the definition does not keep.
std::shared_ptr<gcs::GCSDef> DefinitionOf(const OGRSpatialReference& srs, shr::GString& reason,
                                          shr::GString* note = nullptr);

}  // namespace vtio::detail
