/*
 * Wraps the GDAL calls that open files and read coordinate systems. EnsureGdal registers the
 * drivers before first use, and a QuietGdal object gathers the failures reported while it lives,
 * so that a caller can show their reason. OpenDataset turns a filter's driver names into GDAL's
 * list and checks drawing files before their reader gets them; DefinitionOf carries a GDAL
 * coordinate system over to a GCSDef by way of WKT.
 */
#include "GdalSupport.h"

#include <vtexchange/IoFilter.h>

#include <crsstorage/GCSFileReader.h>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>

#include <cstring>
#include <filesystem>
#include <vector>
#include <mutex>
#include <new>

namespace vtio::detail {

void EnsureGdal()
{
    // Threads that arrive during the registration wait for its end, so none goes on with half the
    // drivers.
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

QuietGdal::QuietGdal()
{
    EnsureGdal();
    // GDAL keeps a stack of handlers for each thread. The object must therefore be destroyed on
    // the thread that made it, and nested ones in reverse order, or the destructor pops another's
    // handler.
    CPLPushErrorHandlerEx(&QuietGdal::Handler, this);
}

QuietGdal::~QuietGdal() { CPLPopErrorHandler(); }

void QuietGdal::Handler(CPLErr level, CPLErrorNum, const char* message)
{
    // Warnings and debug messages are dropped. Of several failures the first and the last are
    // kept: the first is often the cause, the last what the call finally reported.
    if (level < CE_Failure || !message) return;
    auto* self = static_cast<QuietGdal*>(CPLGetErrorHandlerUserData());
    try {
        if (self) {
            if (self->m_first.empty()) self->m_first = message;
            self->m_last = message;
        }
    } catch (const std::bad_alloc&) {
        // no room for the text: GDAL's own call goes on, and its caller sees the failure
    }
}

// With one failure both texts are equal and it is given once; with none the result is empty.
std::string QuietGdal::Reason() const { return m_first == m_last ? m_last : m_first + "\n" + m_last; }

CPLStringList DriverList(const shr::GString& drivers)
{
    CPLStringList list;
    int start = 0;
    while (start >= 0) {
        // Tokenize moves start past each name and sets it to -1 at the end, which stops the loop.
        // "DXF, CSV" gives two names, the blank trimmed.
        shr::GString name = drivers.Tokenize(u",", start);
        name.Trim();
        if (!name.IsEmpty()) list.AddString(name.ToUtf8().c_str());
    }
    return list;
}

namespace {

bool IsCsvOnly(const CPLStringList& drivers) { return drivers.Count() == 1 && EQUAL(drivers[0], "CSV"); }

}  // namespace

namespace {

// The array also holds a terminating zero, hence the "sizeof - 1" below: 18 bytes are compared.
constexpr char kBinaryDxfSentinel[] = "AutoCAD Binary DXF";

// A text drawing file holds no NUL byte; the DXF reader of GDAL 3.6 loops
// for ever on a carriage return followed by one, so such a file is refused
// before the reader sees it. Binary drawing files start with their sentinel.
bool IsReadableDxf(const std::string& name)
{
    VSILFILE* f = VSIFOpenL(name.c_str(), "rb");
    if (!f) return true;  // the reader reports what it cannot open
    std::vector<char> buffer(1 << 20);
    bool first = true, ok = true;
    // Reads in pieces of 1 MiB, so a large file is never held whole. A NUL is a single byte and
    // cannot be split between two pieces; the sentinel is looked for in the first piece alone.
    for (std::size_t n; ok && (n = VSIFReadL(buffer.data(), 1, buffer.size(), f)) > 0; first = false) {
        if (first && n >= sizeof kBinaryDxfSentinel - 1 &&
            std::memcmp(buffer.data(), kBinaryDxfSentinel, sizeof kBinaryDxfSentinel - 1) == 0)
            break;
        ok = std::memchr(buffer.data(), '\0', n) == nullptr;
    }
    VSIFCloseL(f);
    return ok;
}

}  // namespace

DatasetPtr OpenDataset(const shr::GString& path, unsigned kinds, const shr::GString& drivers, bool csvByName)
{
    EnsureGdal();
    // Without any kind flag GDAL would accept every kind, so zero from GdalKindsOf is refused
    // here.
    if (path.IsEmpty() || kinds == 0) return nullptr;
    const CPLStringList list = DriverList(drivers);
    if (list.FindString("DXF") >= 0 && !IsReadableDxf(path.ToUtf8())) {
        // Raised as a GDAL error so that it reaches QuietGdal::Reason like the reader's own
        // failures.
        CPLError(CE_Failure, CPLE_AppDefined, "The drawing file holds bytes that no DXF file holds.");
        return nullptr;
    }
    std::string name = path.ToUtf8();
    if (csvByName && IsCsvOnly(list)) {
        const std::string ext = std::filesystem::path(name).extension().string();
        // GDAL's CSV driver goes by the extension unless the prefix tells it otherwise:
        // "points.txt" is opened as "CSV:points.txt".
        if (!EQUAL(ext.c_str(), ".csv")) name = "CSV:" + name;
    }
    const unsigned flags = kinds | GDAL_OF_READONLY;
    return DatasetPtr(static_cast<GDALDataset*>(
        GDALOpenEx(name.c_str(), flags, list.Count() == 0 ? nullptr : list.List(), nullptr, nullptr)));
}

unsigned GdalKindsOf(int filterKind)
{
    unsigned kinds = 0;
    if (filterKind & (FILTER_RASTER | FILTER_GRID)) kinds |= GDAL_OF_RASTER;
    if (filterKind & (FILTER_VECTOR | FILTER_CAD | FILTER_WORKSHEET)) kinds |= GDAL_OF_VECTOR;
    return kinds;
}

std::shared_ptr<gcs::GCSDef> DefinitionOf(const OGRSpatialReference& srs, shr::GString& reason, shr::GString* note)
{
    char* wkt = nullptr;
    const char* options[] = {"FORMAT=WKT2_2019", nullptr};
    if (srs.exportToWkt(&wkt, options) != OGRERR_NONE || !wkt) {
        // GDAL may have allocated the text even when the export fails; CPLFree accepts null.
        CPLFree(wkt);
        reason = u"The coordinate system cannot be written as WKT.";
        return nullptr;
    }
    const std::string text(wkt);
    CPLFree(wkt);
    auto def = std::make_shared<gcs::GCSDef>();
    if (!gcs::GCSDefFromWkt(text, *def, reason, note)) return nullptr;
    // A name that GDAL knows for the system replaces the one taken from the WKT; an empty one does
    // not.
    const char* name = srs.GetName();
    if (name && *name) def->SetName(shr::GString::FromUtf8(name));
    return def;
}

}  // namespace vtio::detail
