// The export side of the exchange library: an open export writes into a
// folder of its own beside the target and puts its files in place only
// when it ends well.
//   - vector drawings become OGR layers and features: the transfer layers
//     become layers (or a "Layer" field for formats of one layer), the
//     attribute catalog the fields, each object's values its features'
//     values, pens, brushes, fonts and texts style strings; what the
//     drawing's clip leaves out is cut off; its images become GeoTIFFs
//     beside the file;
//   - rasters arrive band by band, reduced to the format's colours, and are
//     written into a GDAL dataset as they come (formats that cannot be
//     written in bands go through a temporary GTiff and CreateCopy);
//   - worksheets are kept cell by cell and written at the end through OGR
//     (CSV, XLSX, ODS) or as our own tab-separated text ("dat").
#include <vtexchange/DrawingUnits.h>
#include <vtexchange/ExportCommit.h>
#include <vtexchange/ExportPages.h>
#include <vtexchange/IoManager.h>
#include <vtexchange/ReaderLimits.h>

#include "ExportFields.h"
#include "ExportFolder.h"
#include "GdalSupport.h"
#include "ReadBack.h"
#include "Workbook.h"

#include <crskernel/GCSDef.h>
#include <crsstorage/GCSFileWriter.h>
#include <crsstorage/SystemMatches.h>

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <winapi/Files.h>

#include <ogrsf_frmts.h>
#include <rasterlib2/Bitmap.h>

#include <QPainterPath>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <array>
#include <atomic>
#include <set>
#include <string_view>

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vtio {

namespace {

using detail::FieldNames;
using detail::FieldProfile;

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// What the names of a shapefile's layers past the first add to the file's
// stem: their points, lines and areas.
constexpr const char* kShapefileLayerSuffixes[] = {"_points", "_lines", "_polygons"};

std::string FirstDriver(const shr::GString& drivers)
{
    const CPLStringList list = detail::DriverList(drivers);
    return list.Count() > 0 ? std::string(list[0]) : std::string();
}

std::string HexColor(const shr::Color4b& c)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

std::string Number(double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Puts a longitude or latitude that passes its bound by a rounding (of the
// drawing's page units, of a datum shift) on the bound: GDAL's GPX writer
// moves a longitude past 180 to the other side of the world and calls a
// latitude past 90 invalid. One further out is left as it is.
class OntoTheBounds : public OGRDefaultGeometryVisitor {
public:
    using OGRDefaultGeometryVisitor::visit;
    void visit(OGRPoint* point) override
    {
        point->setX(Bound(point->getX(), 180.0));
        point->setY(Bound(point->getY(), 90.0));
    }

private:
    static double Bound(double v, double bound)
    {
        constexpr double kRounding = 1e-8;  // degrees, a millimetre
        if (v > bound && v <= bound + kRounding) return bound;
        if (v < -bound && v >= -bound - kRounding) return -bound;
        return v;
    }
};

// Writes the bytes as the whole file; on failure the system's reason, and
// no part of the file is left.
std::string WriteBytes(const fs::path& file, const GByte* bytes, std::size_t length)
{
    errno = 0;
    std::FILE* out = bytes || !length ? std::fopen(file.c_str(), "wb") : nullptr;
    if (!out) return bytes || !length ? std::strerror(errno) : "the file was not made";
    const bool written = std::fwrite(bytes, 1, length, out) == length && std::fflush(out) == 0;
    const int error = errno;
    const bool closed = std::fclose(out) == 0;
    if (written && closed) return {};
    const std::string why = std::strerror(written ? errno : error);
    std::error_code ec;
    fs::remove(file, ec);
    return why;
}

// A folder of GDAL's in memory for a file that a driver makes there, with
// whatever the driver makes beside it; gone with this object.
class MemoryFile {
public:
    explicit MemoryFile(const std::string& name)
        : m_folder("/vsimem/plotix-export-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count)),
          m_path(m_folder + "/" + name)
    {
    }
    ~MemoryFile()
    {
        try {
            VSIRmdirRecursive(m_folder.c_str());
        } catch (...) {
            // out of memory on the way out of a failure: what is left goes with the process
        }
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const std::string& Path() const { return m_path; }
    // The bytes of what the driver made there.
    std::uintmax_t Bytes() const
    {
        std::uintmax_t total = 0;
        const CPLStringList names(VSIReadDir(m_folder.c_str()));
        for (int i = 0; i < names.Count(); ++i) {
            VSIStatBufL st;
            if (VSIStatL((m_folder + "/" + names[i]).c_str(), &st) == 0) total += static_cast<std::uintmax_t>(st.st_size);
        }
        return total;
    }
    // Writes each file that the driver made there into the folder, under
    // its name; the reason on failure.
    std::string WriteAll(const fs::path& folder) const
    {
        vsi_l_offset made = 0;
        if (!VSIGetMemFileBuffer(m_path.c_str(), &made, FALSE)) return "the format's driver made no file";
        const CPLStringList names(VSIReadDir(m_folder.c_str()));
        for (int i = 0; i < names.Count(); ++i) {
            vsi_l_offset length = 0;
            const GByte* bytes = VSIGetMemFileBuffer((m_folder + "/" + names[i]).c_str(), &length, FALSE);
            if (!bytes) continue;
            if (m_path.compare(m_folder.size() + 1, std::string::npos, names[i]) != 0 && std::strlen(names[i]) > NAME_MAX) {
                // A file that the driver adds beside one of a name as long
                // as names can be (its ".aux.xml") has no name on the disk.
                shr::g_Logger.SendVA(shr::LOG_WARNING, u"'%s' is not written: its name is longer than a name can be.",
                                     shr::GString::FromUtf8(names[i]));
                continue;
            }
            if (std::string why = WriteBytes(folder / names[i], bytes, static_cast<std::size_t>(length)); !why.empty())
                return std::string(names[i]) + ": " + why;
        }
        return {};
    }

private:
    static inline std::atomic<unsigned> s_count{0};
    std::string m_folder, m_path;
};

// A disk with less room than this is full for a file of ours.
constexpr std::uintmax_t kFullDisk = 64 * 1024;

// Why files in the folder could not be written whole, as far as the system
// tells afterwards: a file as large as this process may write, a disk that
// is read-only or full; empty when none of these holds.
std::string DiskReason(const fs::path& folder)
{
    rlimit limit{};
    std::error_code ec;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
            if (e.is_regular_file(ec) && e.file_size(ec) >= limit.rlim_cur) return std::strerror(EFBIG);
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0) return {};
    if (disk.f_flag & ST_RDONLY) return std::strerror(EROFS);
    if (static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize < kFullDisk) return std::strerror(ENOSPC);
    return {};
}

// Whether the error is one of a write that the disk refused.
bool IsDiskError(int error)
{
    return error == ENOSPC || error == EFBIG || error == EDQUOT || error == EROFS || error == EIO;
}

// Formats whose driver puts its file together when the dataset closes (DXF
// from its header, entities and trailer; the workbooks' ZIP archives), or
// whose file is completed afterwards (the numbers of GPX tracks, KML's
// fills, the leading blanks of KML's and GML's texts): they are made in
// memory, where a failed write cannot reach the program, and then written
// out as plain bytes.
bool MadeInMemory(const std::string& driver)
{
    return driver == "DXF" || driver == "XLSX" || driver == "ODS" || driver == "GPX" || driver == "KML" ||
           driver == "GML";
}

// GDAL's KML and GML writers drop the blanks at the start of a text (" "
// becomes empty): a text that starts with one goes to the driver behind
// this mark, a noncharacter that no text exchanged holds, which is taken
// out of the file again once it is written.
constexpr std::string_view kBlankKeeper = "\xef\xb7\x90";  // U+FDD0

// Pixels of a style's width ("w:1px") to an inch of the page: a screen's.
constexpr double kStylePixelsPerInch = 96.0;
constexpr double kMillimetresPerInch = 25.4;

// An export of ours into a file of the export's folder: the first failure
// is kept and given by Finish.
class FileExport : public IExport {
public:
    explicit FileExport(const fs::path& file) : m_folder(file.parent_path()), m_writes(m_folder.string()) {}
    // Opens the file; false with Error() saying why.
    virtual bool Open() = 0;
    const std::string& Error() const { return m_error.empty() ? m_quiet.LastError() : m_error; }
    // The error of the first write of GDAL's into the export's folder that
    // failed, whether its driver saw it or not; 0 when none did.
    int WriteError() const { return m_writes.FirstError(); }
    // What the written file holds cut (see Cut), a line each.
    const std::vector<std::string>& Cuts() const { return m_cuts; }
    // What readers of the written file will not take, a line each.
    const std::vector<std::string>& Notes() const { return m_notes; }

protected:
    // GDAL's messages are kept from the terminal while the export is open.
    detail::QuietGdal m_quiet;
    // The reason for the failure just met: the system's where the disk
    // refused the write (GDAL's drivers say "WriteEncodedStrip() failed."
    // or nothing), else GDAL's. errno and GDAL's message are cleared before
    // the call that may fail.
    std::string Reason() const
    {
        const int error = errno;
        std::string system = DiskReason(m_folder);
        if (system.empty() && IsDiskError(error)) system = std::strerror(error);
        if (!system.empty()) return system;
        // GDAL names the line of its source that could not allocate
        if (CPLGetLastErrorNo() == CPLE_OutOfMemory || error == ENOMEM) return "not enough memory";
        if (*CPLGetLastErrorMsg()) return CPLGetLastErrorMsg();
        if (error) return std::strerror(error);
        return "the format's driver gave no reason";
    }
    // A file is read back whole before it replaces anything: some of GDAL's
    // writers keep their text in a buffer and say nothing when it cannot be
    // written (a full disk), others build their file when they close. The
    // dataset at the path opens with the driver, reads without a failure and
    // holds at least so many features (GPX gives the points of its routes as
    // well, a sheet may read its first row). It is read without the limits
    // of GDAL's readers; a GPX file, whose reader stops at its 100th field,
    // by our own count.
    void CheckWritten(const std::string& where, const std::string& driver, std::size_t expected, const char* what)
    {
        std::size_t read = 0;
        std::string why;
        bool whole = false;
        errno = 0;
        if (driver == "GPX") {
            whole = detail::CountGpxFeatures(where, read, why);
        } else {
            const UnlimitedReaders unlimited;
            const char* const drivers[] = {driver.c_str(), nullptr};
            CPLErrorReset();
            detail::DatasetPtr ds(static_cast<GDALDataset*>(
                GDALOpenEx(where.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, nullptr, nullptr)));
            if (ds)
                for (OGRLayer* layer : ds->GetLayers())
                    for (const auto& feature : *layer) read += feature ? 1 : 0;
            whole = ds && CPLGetLastErrorType() < CE_Failure;
            if (CPLGetLastErrorType() >= CE_Failure) why = CPLGetLastErrorMsg();
        }
        if (whole && read >= expected) return;
        if (std::string disk = DiskReason(m_folder); !disk.empty()) why = disk;
        Fail(EXPORT_WRITE_FAILED, NotWrittenWhole(read, expected, what, why));
    }
    // The message of a file that does not read back whole: how many of the
    // records written were read where they fall short, and why.
    static std::string NotWrittenWhole(std::size_t read, std::size_t expected, const char* what, const std::string& why)
    {
        std::string message = "the file was not written whole (";
        message += read < expected ? std::to_string(read) + " of " + std::to_string(expected) + " " + what + " read back"
                                   : std::string("it does not read back");
        return message + (why.empty() ? std::string() : ": " + why) + ")";
    }
    // Values of a field that the format could not hold whole and that went
    // in cut (how, after "values"): said once the file is written.
    void Cut(const std::string& field, const std::string& layer, std::size_t count, const std::string& how)
    {
        m_cuts.push_back("field '" + field + "'" + (layer.empty() ? std::string() : " of layer '" + layer + "'") +
                         ": " + std::to_string(count) + (count == 1 ? " value " : " values ") + how);
    }
    int Fail(int code, const std::string& message)
    {
        if (m_error.empty()) m_error = message;
        if (!m_code) m_code = code;
        return code;
    }
    fs::path m_folder;
    detail::WriteWatch m_writes;
    std::vector<std::string> m_cuts;
    std::vector<std::string> m_notes;
    std::string m_error;
    int m_code = EXPORT_OK;
};

// ---- vector drawings

// The area of a painter path (its subpaths as rings, inner ones holes); an
// empty polygon for an empty path.
std::unique_ptr<OGRGeometry> AreaOf(const QPainterPath& path)
{
    std::vector<OGRGeometry*> parts;
    for (const QPolygonF& ring : path.toSubpathPolygons()) {
        if (ring.size() < 3) continue;
        auto outline = std::make_unique<OGRLinearRing>();
        for (const QPointF& p : ring) outline->addPoint(p.x(), p.y());
        outline->closeRings();
        auto area = std::make_unique<OGRPolygon>();
        area->addRingDirectly(outline.release());
        parts.push_back(area.release());
    }
    if (parts.empty()) return std::make_unique<OGRPolygon>();
    if (parts.size() == 1) return std::unique_ptr<OGRGeometry>(parts[0]);
    int valid = 0;
    return std::unique_ptr<OGRGeometry>(
        OGRGeometryFactory::organizePolygons(parts.data(), static_cast<int>(parts.size()), &valid, nullptr));
}

// Whether a painter path is one rectangle along the axes.
bool IsBox(const QPainterPath& path)
{
    const QList<QPolygonF> rings = path.toSubpathPolygons();
    if (rings.size() != 1 || rings[0].size() < 4 || rings[0].size() > 5) return false;
    const QRectF b = rings[0].boundingRect();
    for (const QPointF& p : rings[0])
        if ((p.x() != b.left() && p.x() != b.right()) || (p.y() != b.top() && p.y() != b.bottom())) return false;
    return true;
}

// The rollback journal of a GeoPackage that an export writes: in memory.
// The file is made in the export's own folder and goes in place whole, and
// a journal beside it ("<name>-journal") would take a name longer than the
// file system allows for the longest names.
constexpr const char* kSqliteJournal = "MEMORY";

class VectorExport : public FileExport {
public:
    // A shapefile gets its .prj with prj.
    VectorExport(const std::string& driver, const fs::path& file, const GraphicsExport& graphics, bool prj)
        : FileExport(file), m_driver(driver), m_file(file), m_graphics(graphics), m_writePrj(prj),
          m_xml(m_driver == "KML" || m_driver == "LIBKML" || m_driver == "GML" || m_driver == "GPX")
    {
        if (MadeInMemory(m_driver)) m_memory.emplace(m_file.filename().string());
    }

    bool Open() override
    {
        GDALDriver* drv = GetGDALDriverManager()->GetDriverByName(m_driver.c_str());
        if (!drv) return Fail(EXPORT_OPEN_FAILED, "the format's driver " + m_driver + " is not available"), false;
        CPLStringList options;
        if (m_driver == "GPX") options.SetNameValue("GPX_USE_EXTENSIONS", "YES");
        // A shapefile is a set of files per layer: the folder is the dataset.
        const std::string where = m_driver == "ESRI Shapefile" ? m_file.parent_path().string()
                                  : m_memory                   ? m_memory->Path()
                                                               : m_file.string();
        CPLErrorReset();
        errno = 0;
        const CPLConfigOptionSetter journal("OGR_SQLITE_JOURNAL", kSqliteJournal, false);
        m_ds.reset(drv->Create(where.c_str(), 0, 0, 0, GDT_Unknown, options.List()));
        if (!m_ds) return Fail(EXPORT_OPEN_FAILED, Reason()), false;
        m_multiLayer = m_driver == "GPKG" || m_driver == "KML" || m_driver == "LIBKML" || m_driver == "GML" ||
                       m_driver == "SQLite";
        return true;
    }

    int ReceiveObject(const TrBase& r) override
    {
        if (!m_ds) return EXPORT_NOT_OPEN;
        if (r.IsKindOf<TrCRS>()) return TakeSystem(static_cast<const TrCRS&>(r));
        if (r.IsKindOf<TrNamedIds>()) {
            const auto& ids = static_cast<const TrNamedIds&>(r);
            for (std::size_t i = 0; i < ids.names.size(); ++i) AddField(Name(ids.names[i]), ids.TypeOf(i));
            return EXPORT_OK;
        }
        if (r.IsKindOf<TrLayer>()) {
            const auto& l = static_cast<const TrLayer&>(r);
            m_layerName = l.event == TrLayer::BEGIN ? Name(l.name) : std::string();
            return EXPORT_OK;
        }
        if (r.IsKindOf<TrObjectStart>()) {
            m_values.clear();
            m_given.assign(m_fields.size(), false);
            return EXPORT_OK;
        }
        if (r.IsKindOf<TrMetadata>()) {
            const auto& m = static_cast<const TrMetadata&>(r);
            m_values[KeyOf(Name(m.name))] = Text(m.value);
            return EXPORT_OK;
        }
        if (r.IsKindOf<TrPen>()) {
            m_pen = static_cast<const TrPen&>(r);
            return EXPORT_OK;
        }
        if (r.IsKindOf<TrBrush>()) {
            m_brush = static_cast<const TrBrush&>(r);
            return EXPORT_OK;
        }
        if (r.IsKindOf<TrFont>()) {
            m_font = static_cast<const TrFont&>(r);
            return EXPORT_OK;
        }
        if (r.IsKindOf<TrPolyline>()) return WritePolyline(static_cast<const TrPolyline&>(r).points);
        if (r.IsKindOf<TrPolygon>()) return WritePolygon(static_cast<const TrPolygon&>(r));
        if (r.IsKindOf<TrMarkerSet>()) return WriteMarkers(static_cast<const TrMarkerSet&>(r));
        if (r.IsKindOf<TrText>()) return WriteText(static_cast<const TrText&>(r));
        if (r.IsKindOf<TrImage>()) return WriteImage(static_cast<const TrImage&>(r));
        return EXPORT_OK;
    }

    int Finish() override
    {
        // GPX files hold their waypoints, then their routes, then their
        // tracks.
        if (m_driver == "GPX") {
            JoinGpxPaths("track_points", "TRACK_NAME");
            JoinGpxPaths("route_points", "ROUTE_NAME");
            const auto rank = [](const LayerPlan& plan) {
                return plan.name == "waypoints" ? 0 : plan.name == "routes" || plan.name == "route_points" ? 1 : 2;
            };
            std::stable_sort(m_plans.begin(), m_plans.end(),
                             [&rank](const LayerPlan& a, const LayerPlan& b) { return rank(a) < rank(b); });
            PlanGpxNumbers();
        }
        if (m_ds)
            for (LayerPlan& plan : m_plans)
                if (!m_code) WriteLayer(plan);
        m_plans.clear();
        m_pending.clear();
        if (m_ds) {
            CPLErrorReset();
            errno = 0;
            m_ds->FlushCache();
            detail::CloseDataset(m_ds);
            if (CPLGetLastErrorType() >= CE_Failure) Fail(EXPORT_WRITE_FAILED, Reason());
            if (m_memory && !m_code && m_driver == "DXF")
                if (const std::string why = SetDxfUnits(); !why.empty()) Fail(EXPORT_WRITE_FAILED, "the DXF header: " + why);
            if (m_memory && !m_code && m_driver == "GPX")
                if (const std::string why = NumberGpxPaths(); !why.empty()) Fail(EXPORT_WRITE_FAILED, "the GPX file: " + why);
            if (m_memory && !m_code && (m_driver == "KML" || m_driver == "GML"))
                if (const std::string why = CompleteXmlText(); !why.empty()) Fail(EXPORT_WRITE_FAILED, why);
            if (m_memory && !m_code)
                if (const std::string why = m_memory->WriteAll(m_file.parent_path()); !why.empty())
                    Fail(EXPORT_WRITE_FAILED, why);
            m_memory.reset();
        }
        for (const auto& [path, cells] : m_dbfCells) {
            std::string why;
            if (!m_code && !detail::WriteDbfCells(path, cells, why)) Fail(EXPORT_WRITE_FAILED, why);
        }
        m_dbfCells.clear();
        StoreImagesInside();
        if (!m_code && m_written > 0)
            CheckWritten(m_driver == "ESRI Shapefile" ? m_file.parent_path().string() : m_file.string(), m_driver,
                         m_written, "features");
        return m_code;
    }

private:
    enum Family { POINTS, LINES, AREAS };
    // The share of the clip's size by which a shape may pass the clip and
    // stay whole (a few logical units of a page).
    static constexpr double kClipSlack = 1e-6;
    // A dBASE file names a field in 10 bytes and holds 254 of text.
    static constexpr std::size_t kShapefileNameBytes = 10;
    static constexpr int kShapefileTextBytes = 254;
    // A DXF names a layer in at most 255 bytes (GDAL's reader refuses a
    // file of a longer name).
    static constexpr std::size_t kDxfLayerNameBytes = 255;
    // GDAL's reader of GPX refuses a layer of so many fields.
    static constexpr int kGpxReaderFields = 100;
    // and a decimal number in 24 characters with up to 15 decimals.
    static constexpr int kShapefileRealWidth = 24;
    static constexpr int kShapefileRealPrecision = 15;

    // A data field and the kind its source declared.
    struct DataField {
        std::string name;
        std::string key;  // of its values in an object's (see AddField)
        FieldProfile::Declared declared;
    };
    // A feature of the drawing, waiting until its layer is written.
    struct Pending {
        std::unique_ptr<OGRGeometry> geometry;
        std::string style;
        std::string text;
        std::string layerName;                      // the drawing's layer
        std::map<std::string, std::string> values;  // by the data field's key
    };
    struct LayerPlan {
        std::string name;
        Family family;
        std::vector<std::size_t> features;  // into m_pending
    };

    int TakeSystem(const TrCRS& crs)
    {
        // A drawing in page pixels has no earth system of its own: its
        // layers carry none. A drawing in world coordinates carries the
        // earth system (the warp only ties the pixels of an image to it).
        const auto* g = dynamic_cast<const gcs::GCSDef*>(crs.GetCSDef());
        if (!g || !InWorldCoordinates()) return EXPORT_OK;
        const std::string wkt = gcs::SystemToWkt(g, false);
        if (wkt.empty()) return EXPORT_OK;
        auto srs = std::make_unique<OGRSpatialReference>();
        srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        if (srs->importFromWkt(wkt.c_str()) != OGRERR_NONE) return EXPORT_OK;
        m_srs = std::move(srs);
        m_drawingSrs = std::make_unique<OGRSpatialReference>(*m_srs);
        if (m_driver == "ESRI Shapefile" && m_writePrj) m_prj = gcs::SystemToWkt(g, true);
        // GeoJSON and GML name a system by its EPSG code alone, and a
        // reader takes coordinates without a name as longitude and latitude
        // (GDAL's GML writer puts them latitude first for a geographic
        // system, named or not). A system without a code that is one of
        // EPSG's (its datum shift the registered one) goes under that code;
        // formats in longitude and latitude get them: GPX and KML always,
        // GeoJSON and GML for a system that they cannot name.
        const bool byCode = m_driver == "GeoJSON" || m_driver == "GML";
        bool named = HasEpsgCode(*m_srs);
        if (byCode && !named) named = NameByEpsg(*m_srs, g->GetDatum());
        if (InLongitudeLatitude() || (byCode && !named)) {
            OGRSpatialReference wgs84;
            wgs84.SetWellKnownGeogCS("WGS84");
            wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            if (!m_srs->IsSame(&wgs84)) {
                m_toWgs84.reset(OGRCreateCoordinateTransformation(m_srs.get(), &wgs84));
                if (!m_toWgs84) return Fail(EXPORT_REFUSED, "the drawing's coordinate system cannot be turned into longitude and latitude");
                // As PROJ does, a datum that no shift is known of keeps its
                // longitudes and latitudes.
                if (g->GetDatum().ShiftUnknown())
                    shr::g_Logger.SendVA(shr::LOG_WARNING,
                                         u"No shift to WGS 84 is known for the datum '%s': its longitudes and "
                                         u"latitudes are written as they stand.",
                                         g->GetDatum().GetName());
            }
            *m_srs = wgs84;
        }
        return EXPORT_OK;
    }

    static bool HasEpsgCode(const OGRSpatialReference& srs)
    {
        const char* authority = srs.GetAuthorityName(nullptr);
        return authority && EQUAL(authority, "EPSG") && srs.GetAuthorityCode(nullptr);
    }

    // The system becomes the EPSG system that it is (the same definition
    // under another name, or the same name); false, unchanged, where there
    // is none. A system with a datum shift is that EPSG system only where
    // its datum is the one registered for the EPSG system with that shift,
    // or that registered datum itself without a shift: a code would drop
    // any other shift.
    static bool NameByEpsg(OGRSpatialReference& srs, const gcs::DatumDef& datum)
    {
        double shift[7];
        const bool shifted = srs.GetTOWGS84(shift, 7) == OGRERR_NONE;
        constexpr int kSameDefinition = 90;  // PROJ's confidence for an equivalent system
        constexpr int kSameFigures = 60;     // the same ellipsoid and projection, the datum of another name
        std::optional<OGRSpatialReference> found;
        for (const gcs::EpsgMatch& match : gcs::FindEpsgMatches(srs, shifted ? kSameFigures : kSameDefinition)) {
            OGRSpatialReference candidate;
            if (candidate.importFromEPSG(match.code) != OGRERR_NONE) continue;
            if (shifted && !RegisteredShift(srs, candidate, datum)) continue;
            found = std::move(candidate);
            break;
        }
        if (!found) return false;
        found->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        srs = *found;
        return true;
    }

    // Whether the datum of a system is the one registered for the datum of
    // an EPSG system (the program's known datum of that code): its
    // ellipsoid and prime meridian, and its shift to WGS 84, or no shift
    // where it is that datum by its code or, as PROJ finds, by its name.
    static bool RegisteredShift(const OGRSpatialReference& own, const OGRSpatialReference& system,
                                const gcs::DatumDef& datum)
    {
        const char* code = system.GetAuthorityCode("DATUM");
        const gcs::GCSKnownDatumsList& known = gcs::GCSKnownDatumsList::Instance();
        const int index = code ? known.FindByEpsgCode(std::atoll(code)) : gcs::GCS_DATUM_UNKNOWN;
        const gcs::DatumDef* registered = known.Get(index);
        if (!registered || registered->GetPrimeMeridian() != datum.GetPrimeMeridian()) return false;
        const gcs::EllipsoidDef &e = registered->GetEllipsoid(), &f = datum.GetEllipsoid();
        if (std::abs(e.GetMajorRadius() - f.GetMajorRadius()) > 1e-3 || std::abs(e.GetFlattening() - f.GetFlattening()) > 1e-12)
            return false;
        const std::array<double, 7> a = PositionVector(*registered), b = PositionVector(datum);
        const char* ownCode = own.GetAuthorityCode("DATUM");
        // No shift is that datum only by its code or name: a datum of its
        // own without a shift ("D_unknown" on GRS 1980) is not NAD83.
        if (b == std::array<double, 7>{})
            return known.FindByToken(datum.GetToken()) == index || (ownCode && std::strcmp(ownCode, code) == 0);
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > 1e-9 * std::max(1.0, std::abs(a[i]))) return false;
        return true;
    }

    // A datum's shift as seven position-vector terms (none: all zero).
    static std::array<double, 7> PositionVector(const gcs::DatumDef& datum)
    {
        std::array<double, 7> v{};
        const std::array<double, 7>& shift = datum.GetShift();
        switch (datum.GetMethod()) {
        case gcs::DATUM_METHOD_GEOCENTRIC_TRANSLATION: std::copy_n(shift.begin(), 3, v.begin()); break;
        case gcs::DATUM_METHOD_SEVEN_PARAMETER: v = shift; break;
        case gcs::DATUM_METHOD_COORDINATE_FRAME:
            v = shift;
            for (std::size_t i = 3; i < 6; ++i) v[i] = -v[i];
            break;
        default: break;
        }
        return v;
    }

    // A DXF header's code of the drawing's unit ($INSUNITS).
    int InsertionUnits() const
    {
        return DxfUnitCode(InWorldCoordinates() ? m_graphics.GetVectorInit().metresPerUnit : 0.0);
    }

    // The header of the DXF made in memory says the drawing's unit
    // ($INSUNITS, and $MEASUREMENT metric or imperial) where the driver's
    // own template says inches. Each value is put in place in its line,
    // right-aligned in the line's width as the template has it.
    std::string SetDxfUnits() const
    {
        vsi_l_offset length = 0;
        GByte* bytes = VSIGetMemFileBuffer(m_memory->Path().c_str(), &length, FALSE);
        if (!bytes) return "the format's driver made no file";
        const std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        const std::size_t header = std::min(text.find("ENDSEC"), text.size());
        // A variable's value is the line after its group code's line.
        const auto set = [&](std::string_view name, int value) {
            const std::size_t at = text.substr(0, header).find(name);
            const std::size_t code = at == std::string_view::npos ? at : text.find('\n', at);
            const std::size_t line = code == std::string_view::npos ? code : text.find('\n', code + 1);
            std::size_t end = line == std::string_view::npos ? line : text.find('\n', line + 1);
            if (end == std::string_view::npos || end >= header) return false;
            if (text[end - 1] == '\r') --end;
            const std::string number = std::to_string(value);
            const std::size_t width = end - line - 1;
            if (number.size() > width) return false;
            std::memset(bytes + line + 1, ' ', width - number.size());
            std::memcpy(bytes + end - number.size(), number.data(), number.size());
            return true;
        };
        const int units = InsertionUnits();
        const bool imperial = units == 1 || units == 2 || units == 3 || units == 10 || units == 21;
        if (!set("$INSUNITS", units) || !set("$MEASUREMENT", imperial ? 0 : 1))
            return "the driver's header holds no $INSUNITS or $MEASUREMENT";
        return {};
    }

    // A drawing in world coordinates (a page drawing has no project limits).
    bool InWorldCoordinates() const
    {
        const shr::Box2d& limits = m_graphics.GetVectorInit().limits;
        return limits.x0 != 0 || limits.y0 != 0 || limits.x1 != 0 || limits.y1 != 0;
    }
    // A text of the drawing as the format holds it: an XML format holds
    // no control character but tab and line ends, nor U+FFFE or U+FFFF.
    std::string Text(const shr::GString& text) const { return m_xml ? text.ToXmlUtf8() : text.ToUtf8(); }
    // A layer's or field's name as the format holds it: GML and GPX make
    // XML element names of them, in which XML's readers take no U+FFFD.
    std::string Name(const shr::GString& name) const
    {
        std::string s = Text(name);
        if (m_driver != "GML" && m_driver != "GPX") return s;
        static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
        for (std::size_t at = s.find(kReplacement); at != std::string::npos; at = s.find(kReplacement, at + 1))
            s.replace(at, kReplacement.size(), "_");
        return s;
    }

    // Formats whose coordinates are longitude and latitude on WGS 84.
    bool InLongitudeLatitude() const { return m_driver == "GPX" || m_driver == "KML" || m_driver == "LIBKML"; }

    // Every field of the catalog is a field of its own, whatever the case
    // of its name: the first of a name (in any case) keeps its values under
    // the name in upper case, a later one under that and its number after a
    // NUL, which no name holds.
    void AddField(const std::string& name, std::int32_t kind)
    {
        std::string key = Upper(name);
        const auto taken = [this](const std::string& k) {
            return std::any_of(m_fields.begin(), m_fields.end(), [&k](const DataField& f) { return f.key == k; });
        };
        if (taken(key)) key += std::string(1, '\0') + std::to_string(m_fields.size());
        const FieldProfile::Declared declared = kind == FIELD_TEXT        ? FieldProfile::TEXT
                                                : kind == FIELD_DECIMAL   ? FieldProfile::DECIMAL
                                                : kind == FIELD_WHOLE     ? FieldProfile::WHOLE
                                                : kind == FIELD_DATE      ? FieldProfile::DATE
                                                : kind == FIELD_TIME      ? FieldProfile::TIME
                                                : kind == FIELD_DATE_TIME ? FieldProfile::DATE_TIME
                                                                          : FieldProfile::BY_VALUES;
        m_fields.push_back(DataField{name, key, declared});
        m_given.push_back(false);
    }

    // The key of the field that an object's value of the name goes to: the
    // first field of the catalog of that very name that has no value of
    // the object yet, else the first of the name in another case (values
    // come in the catalog's order, the Z level as "ZLEVEL"); a name that
    // no field has keeps its own key.
    std::string KeyOf(const std::string& name)
    {
        const std::string upper = Upper(name);
        std::size_t found = m_fields.size();
        for (std::size_t i = 0; i < m_fields.size() && found == m_fields.size(); ++i)
            if (!m_given[i] && m_fields[i].name == name) found = i;
        for (std::size_t i = 0; i < m_fields.size() && found == m_fields.size(); ++i)
            if (!m_given[i] && Upper(m_fields[i].name) == upper) found = i;
        if (found == m_fields.size()) return upper;
        m_given[found] = true;
        return m_fields[found].key;
    }

    std::string LayerFor(Family family)
    {
        if (m_driver == "GPX") {
            // A point of a GPX track or route (its number, and its
            // segment's) goes back into its track or route.
            if (family == POINTS && WholeValue(m_values, "TRACK_FID") >= 0 && WholeValue(m_values, "TRACK_SEG_ID") >= 0)
                return "track_points";
            if (family == POINTS && WholeValue(m_values, "ROUTE_FID") >= 0) return "route_points";
            return family == POINTS ? "waypoints" : "routes";
        }
        if (m_driver == "DXF") return "entities";
        const std::string stem = m_xml ? Name(shr::GString::FromUtf8(m_file.stem().string())) : m_file.stem().string();
        if (m_multiLayer) return m_layerName.empty() ? stem : m_layerName;
        if (m_driver != "ESRI Shapefile") return stem;
        // A shapefile holds one kind of geometry: the first kind takes the
        // file's own name, the others a suffix.
        if (!m_firstFamily) m_firstFamily = family;
        if (*m_firstFamily == family) return stem;
        return detail::ShapefileSideStem(stem, kShapefileLayerSuffixes[family == POINTS ? 0 : family == LINES ? 1 : 2]);
    }

    // A whole number among an object's values, by the data field's name in
    // upper case; -1 where it has none.
    static long long WholeValue(const std::map<std::string, std::string>& values, const std::string& key)
    {
        const auto it = values.find(key);
        if (it == values.end() || it->second.empty()) return -1;
        long long n = -1;
        const char* end = it->second.data() + it->second.size();
        const auto r = std::from_chars(it->second.data(), end, n);
        return r.ec == std::errc() && r.ptr == end ? n : -1;
    }

    // The points of GPX tracks (or routes) are written as their tracks,
    // in the order of their tracks, segments and points, with their times.
    // A line that runs through a segment's points in their order is that
    // segment's line: it is not written again as a route, and its name
    // becomes the track's.
    void JoinGpxPaths(const std::string& pointsName, const std::string& nameKey)
    {
        const bool tracks = pointsName == "track_points";
        LayerPlan* points = nullptr;
        LayerPlan* lines = nullptr;
        for (LayerPlan& plan : m_plans) {
            if (plan.name == pointsName) points = &plan;
            if (plan.name == "routes") lines = &plan;
        }
        if (!points) return;
        const auto number = [this](std::size_t i, const char* key) { return WholeValue(m_pending[i].values, key); };
        const auto key = [&](std::size_t i) {
            return tracks ? std::array<long long, 3>{number(i, "TRACK_FID"), number(i, "TRACK_SEG_ID"), number(i, "TRACK_SEG_POINT_ID")}
                          : std::array<long long, 3>{number(i, "ROUTE_FID"), 0, number(i, "ROUTE_POINT_ID")};
        };
        std::stable_sort(points->features.begin(), points->features.end(),
                         [&key](std::size_t a, std::size_t b) { return key(a) < key(b); });
        // The segments: their points, one after the other.
        std::vector<std::pair<std::size_t, std::size_t>> segments;  // first, end in points->features
        for (std::size_t i = 0; i < points->features.size(); ++i) {
            const auto k = key(points->features[i]);
            if (segments.empty() || key(points->features[segments.back().first])[0] != k[0] ||
                key(points->features[segments.back().first])[1] != k[1])
                segments.emplace_back(i, i);
            segments.back().second = i + 1;
        }
        if (!lines) return;
        constexpr double kSamePlace = 1e-9;  // of a degree
        std::vector<std::size_t> kept;
        for (std::size_t line : lines->features) {
            const OGRGeometry* g = m_pending[line].geometry.get();
            const OGRLineString* path = g && wkbFlatten(g->getGeometryType()) == wkbLineString ? g->toLineString() : nullptr;
            bool joined = false;
            for (const auto& [first, end] : segments) {
                if (!path || path->getNumPoints() != static_cast<int>(end - first)) continue;
                bool same = true;
                for (std::size_t i = first; i < end && same; ++i) {
                    const OGRPoint* p = m_pending[points->features[i]].geometry->toPoint();
                    const int at = static_cast<int>(i - first);
                    same = std::abs(p->getX() - path->getX(at)) <= kSamePlace && std::abs(p->getY() - path->getY(at)) <= kSamePlace;
                }
                if (!same) continue;
                joined = true;
                const auto name = m_pending[line].values.find("NAME");
                const long long which = key(points->features[first])[0];
                if (name != m_pending[line].values.end())
                    for (std::size_t i : points->features)
                        if (key(i)[0] == which) m_pending[i].values.emplace(nameKey, name->second);
                if (const auto number = m_pending[line].values.find("NUMBER"); number != m_pending[line].values.end())
                    (tracks ? m_trackNumbers : m_routeNumbers).emplace(which, number->second);
                break;
            }
            if (!joined) kept.push_back(line);
        }
        lines->features = std::move(kept);
    }

    // The GPX writer gives a track or route made of its points its name
    // alone: the number of each, in the order the file holds them (the
    // routes of lines take theirs as a field), is put in once it is
    // written.
    void PlanGpxNumbers()
    {
        m_gpxNumbers[0].clear();
        m_gpxNumbers[1].clear();
        for (const LayerPlan& plan : m_plans) {
            if (plan.name == "routes") m_gpxNumbers[0].resize(m_gpxNumbers[0].size() + plan.features.size());
            const bool tracks = plan.name == "track_points";
            if (!tracks && plan.name != "route_points") continue;
            const char* key = tracks ? "TRACK_FID" : "ROUTE_FID";
            const std::map<long long, std::string>& numbers = tracks ? m_trackNumbers : m_routeNumbers;
            std::vector<std::string>& order = m_gpxNumbers[tracks ? 1 : 0];
            std::optional<long long> last;
            for (std::size_t i : plan.features) {
                const long long which = WholeValue(m_pending[i].values, key);
                if (last == which) continue;
                last = which;
                const auto it = numbers.find(which);
                order.push_back(it == numbers.end() ? std::string() : it->second);
            }
        }
    }

    // Puts each track's and route's number into the GPX file made in
    // memory, before its first point; a number that is not a whole number
    // of digits (as the format's schema wants) is left out. A file whose
    // tracks and routes are not those planned stays as it is, without
    // numbers, and the log says so.
    std::string NumberGpxPaths() const
    {
        const auto unlike = [] {
            shr::g_Logger.SendVA(shr::LOG_WARNING, u"The GPX file's tracks and routes are not those planned: they "
                                                   u"are written without their numbers.");
            return std::string();
        };
        const auto some = [](const std::vector<std::string>& v) {
            return std::any_of(v.begin(), v.end(), [](const std::string& n) { return !n.empty(); });
        };
        if (!some(m_gpxNumbers[0]) && !some(m_gpxNumbers[1])) return {};
        vsi_l_offset length = 0;
        const GByte* bytes = VSIGetMemFileBuffer(m_memory->Path().c_str(), &length, FALSE);
        if (!bytes) return "the format's driver made no file";
        const std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        std::string out;
        out.reserve(text.size() + 32 * (m_gpxNumbers[0].size() + m_gpxNumbers[1].size()));
        std::size_t done = 0;
        std::size_t seen[2] = {0, 0};
        const std::string_view opens[2] = {"<rte>", "<trk>"}, firsts[2] = {"<rtept", "<trkseg>"};
        for (;;) {
            const std::size_t rte = text.find(opens[0], done), trk = text.find(opens[1], done);
            const int k = trk < rte ? 1 : 0;
            const std::size_t at = std::min(rte, trk);
            if (at == std::string_view::npos) break;
            const std::size_t first = text.find(firsts[k], at);
            if (first == std::string_view::npos || seen[k] >= m_gpxNumbers[k].size()) return unlike();
            const std::string& number = m_gpxNumbers[k][seen[k]++];
            const std::size_t line = text.rfind('\n', first);
            const std::size_t indent = line == std::string_view::npos || line < at ? first : line + 1;
            out.append(text.substr(done, indent - done));
            if (!number.empty() && std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
                out.append(text.substr(indent, first - indent)).append("<number>" + number + "</number>\n");
            done = indent;
        }
        if (seen[0] != m_gpxNumbers[0].size() || seen[1] != m_gpxNumbers[1].size()) return unlike();
        out.append(text.substr(done));
        VSILFILE* file = VSIFOpenL(m_memory->Path().c_str(), "wb");
        const bool written = file && VSIFWriteL(out.data(), 1, out.size(), file) == out.size();
        if (file && VSIFCloseL(file) != 0) return "not enough memory";
        return written ? std::string() : "not enough memory";
    }

    // The plan of the layer that takes features of the family now.
    LayerPlan& Plan(Family family)
    {
        const std::string name = LayerFor(family);
        for (LayerPlan& plan : m_plans)
            if (plan.name == name) return plan;
        m_plans.push_back(LayerPlan{name, family, {}});
        return m_plans.back();
    }

    // Where the value of a field comes from.
    enum Source { DATA, LAYER_NAME, TEXT };
    struct FieldPlan {
        Source source;
        std::string key;  // the data field's key
        FieldProfile profile;
    };

    // The fields of a layer: the data fields under names the format takes,
    // then the exporter's own (the drawing's layer for formats of one
    // layer, a text's string), renamed where a data field holds their name.
    // A data field of the name of the layer's key column (a GeoPackage's
    // "fid") is the key where its values can be, else it is renamed.
    std::vector<std::pair<std::string, FieldPlan>> FieldsOf(const LayerPlan& plan, const std::string& keyColumn) const
    {
        const bool shapefile = m_driver == "ESRI Shapefile";
        FieldNames names(shapefile ? kShapefileNameBytes : 0, m_driver == "GPX" || m_driver == "GML");
        // A dBASE file holds dates without their time: a time of day, or
        // a date with its time, stays the text it is there.
        const auto profile = [shapefile](FieldProfile::Declared declared) {
            if (shapefile && (declared == FieldProfile::TIME || declared == FieldProfile::DATE_TIME))
                declared = FieldProfile::TEXT;
            return shapefile ? FieldProfile(kShapefileRealWidth, kShapefileRealPrecision, declared)
                             : FieldProfile(0, 0, declared);
        };
        if (!keyColumn.empty() && std::any_of(m_fields.begin(), m_fields.end(), [&](const DataField& f) {
                return Upper(f.name) == Upper(keyColumn) && !KeyValues(plan, f);
            }))
            names.Add(keyColumn);
        std::vector<std::pair<std::string, FieldPlan>> fields;
        for (const DataField& f : m_fields)
            fields.emplace_back(names.Add(f.name), FieldPlan{DATA, f.key, profile(f.declared)});
        if (!m_multiLayer && m_driver != "GPX")
            fields.emplace_back(names.AddOwn("Layer"), FieldPlan{LAYER_NAME, {}, profile(FieldProfile::BY_VALUES)});
        fields.emplace_back(names.AddOwn("Text"), FieldPlan{TEXT, {}, profile(FieldProfile::BY_VALUES)});
        for (auto& [name, field] : fields)
            for (std::size_t i : plan.features) field.profile.Observe(ValueOf(m_pending[i], field));
        return fields;
    }

    // Whether the values of a data field can be a layer's keys: a whole
    // number of at most 18 digits, not negative, in every feature, none
    // twice (a GeoPackage takes them as the features' ids).
    bool KeyValues(const LayerPlan& plan, const DataField& field) const
    {
        if (field.declared == FieldProfile::TEXT) return false;
        const FieldPlan source{DATA, field.key, {}};
        std::set<std::string> seen;
        for (std::size_t i : plan.features) {
            const std::string value = ValueOf(m_pending[i], source);
            FieldProfile whole;
            whole.Observe(value);
            const OGRFieldType type = whole.Type();
            if (value.empty() || value[0] == '-' || (type != OFTInteger && type != OFTInteger64) ||
                !seen.insert(value).second)
                return false;
        }
        return true;
    }

    // The name of the field as the drawing gives it.
    std::string NameOf(const FieldPlan& field) const
    {
        if (field.source == LAYER_NAME) return "Layer";
        if (field.source == TEXT) return "Text";
        for (const DataField& f : m_fields)
            if (f.key == field.key) return f.name;
        return field.key;
    }

    static std::string ValueOf(const Pending& feature, const FieldPlan& field)
    {
        switch (field.source) {
        case LAYER_NAME: return feature.layerName;
        case TEXT: return feature.text;
        default: {
            const auto it = feature.values.find(field.key);
            return it == feature.values.end() ? std::string() : it->second;
        }
        }
    }

    void WriteLayer(LayerPlan& plan)
    {
        OGRwkbGeometryType type = wkbUnknown;
        const Family family = plan.family;
        if (m_driver == "ESRI Shapefile") type = family == POINTS ? wkbPoint : family == LINES ? wkbLineString : wkbPolygon;
        if (m_driver == "GPX") type = family == POINTS ? wkbPoint : wkbLineString;
        // A shapefile whose .prj is switched off holds no system.
        const bool noSystem = m_driver == "GPX" || (m_driver == "ESRI Shapefile" && m_prj.empty());
        const OGRSpatialReference* srs = noSystem ? nullptr : m_srs.get();
        // A GeoPackage layer without a system is read as degrees (its
        // "Undefined geographic SRS", srs_id 0): page pixels are labelled
        // with the undefined Cartesian system (srs_id -1) instead.
        OGRSpatialReference pagePixels;
        if (!srs && m_driver == "GPKG" && !InWorldCoordinates()) {
            pagePixels.SetLocalCS("Undefined cartesian SRS");
            srs = &pagePixels;
        }
        // A shapefile's text is UTF-8 as it comes, which its .cpg says. The
        // .cpg is ours: the driver's own writer of it does not look whether
        // the file opened, and a disk that refuses it crashed the program.
        // Language driver 0 is what the driver gives a UTF-8 file, without
        // writing a .cpg.
        CPLStringList options;
        if (m_driver == "ESRI Shapefile") options.SetNameValue("ENCODING", "LDID/0");
        CPLErrorReset();
        errno = 0;
        OGRLayer* layer = m_ds->CreateLayer(plan.name.c_str(), const_cast<OGRSpatialReference*>(srs), type, options.List());
        if (!layer) {
            Fail(EXPORT_WRITE_FAILED, "layer " + plan.name + ": " + Reason());
            return;
        }
        if (m_driver == "ESRI Shapefile") {
            static constexpr char kUtf8[] = "UTF-8";
            const fs::path cpg = m_file.parent_path() / (plan.name + ".cpg");
            if (const std::string why = WriteBytes(cpg, reinterpret_cast<const GByte*>(kUtf8), sizeof kUtf8 - 1);
                !why.empty()) {
                Fail(EXPORT_WRITE_FAILED, cpg.filename().string() + ": " + why);
                return;
            }
        }
        // The driver's .prj is in ESRI's flavour, which drops the shift of a
        // datum of the drawing's own: the .prj is the one the reference
        // files get.
        if (!m_prj.empty()) {
            const fs::path prj = m_file.parent_path() / (plan.name + ".prj");
            const std::string why = WriteBytes(prj, reinterpret_cast<const GByte*>(m_prj.data()), m_prj.size());
            if (!why.empty()) {
                Fail(EXPORT_WRITE_FAILED, prj.filename().string() + ": " + why);
                return;
            }
        }
        // Field index -> where its value comes from. A layer may hold fields
        // of its own before ours (KML's name and description, DXF's), which
        // take the values of data fields of their name: each field is found
        // by its name once made.
        const OGRFeatureDefn* defn = layer->GetLayerDefn();
        std::vector<std::optional<FieldPlan>> sources;
        const auto take = [&](int index, const FieldPlan& field) {
            if (index < 0) return;
            if (sources.size() <= static_cast<std::size_t>(index)) sources.resize(static_cast<std::size_t>(index) + 1);
            if (!sources[static_cast<std::size_t>(index)]) sources[static_cast<std::size_t>(index)] = field;
        };
        if (m_driver == "DXF") {
            // The drawing's own fields: its layer names the DXF layer.
            take(defn->GetFieldIndex("Layer"), FieldPlan{LAYER_NAME, {}, {}});
            take(defn->GetFieldIndex("Text"), FieldPlan{TEXT, {}, {}});
        } else {
            const bool fixedWidths = m_driver == "ESRI Shapefile";
            const char* key = m_driver == "GPKG" ? layer->GetFIDColumn() : nullptr;
            std::string renamed;
            for (auto& [name, field] : FieldsOf(plan, key ? key : "")) {
                OGRFieldDefn made(name.c_str(), field.profile.Type());
                if (fixedWidths) {
                    made.SetWidth(field.profile.Width(kShapefileTextBytes));
                    made.SetPrecision(field.profile.Precision());
                }
                const int before = defn->GetFieldCount();
                CPLErrorReset();
                errno = 0;
                if (layer->CreateField(&made, FALSE) != OGRERR_NONE) {
                    Fail(EXPORT_WRITE_FAILED, "field " + name + " of layer " + plan.name + ": " + Reason());
                    return;
                }
                // A driver that changed the name made the field last.
                int index = defn->GetFieldIndex(name.c_str());
                if (index < 0 && defn->GetFieldCount() > before) index = defn->GetFieldCount() - 1;
                take(index, field);
                const std::string own = NameOf(field);
                if (index >= 0 && Upper(defn->GetFieldDefn(index)->GetNameRef()) != Upper(own))
                    renamed += (renamed.empty() ? "" : ", ") + own + " as " + defn->GetFieldDefn(index)->GetNameRef();
            }
            if (!renamed.empty())
                shr::g_Logger.SendVA(shr::LOG_INFO, u"Layer '%s': fields renamed so that each name is the "
                                                    u"format's and its own in any case: %s.",
                                     shr::GString::FromUtf8(plan.name), shr::GString::FromUtf8(renamed));
            // The name of a GPX track or route that its points are written as.
            if (m_driver == "GPX")
                for (const char* name : {"track_name", "route_name"})
                    take(defn->GetFieldIndex(name), FieldPlan{DATA, Upper(name), {}});
            // GDAL's reader of GPX stops at a layer's 100th field, its own
            // ones counted: the file is written whole, and the user told.
            if (m_driver == "GPX" && defn->GetFieldCount() >= kGpxReaderFields)
                m_notes.push_back("its layer '" + plan.name + "' has " + std::to_string(defn->GetFieldCount()) +
                                  " fields (the format's own among them), and GDAL's GPX reader, with every program "
                                  "built on it, takes fewer than " + std::to_string(kGpxReaderFields) +
                                  " in a layer: they will refuse the file (\"Too many fields\")");
        }
        const fs::path dbf = m_file.parent_path() / (plan.name + ".dbf");
        // The bytes of text a field holds, and what holds them.
        const auto limit = [this](const FieldPlan& field) -> std::pair<std::size_t, const char*> {
            if (m_driver == "ESRI Shapefile") return {kShapefileTextBytes, "a shapefile"};
            if (m_driver == "DXF" && field.source == LAYER_NAME) return {kDxfLayerNameBytes, "a DXF layer name"};
            return {std::string::npos, nullptr};
        };
        std::map<std::pair<std::string, std::string>, std::size_t> cut;  // values cut, by field and how
        for (std::size_t record = 0; record < plan.features.size(); ++record) {
            Pending& pending = m_pending[plan.features[record]];
            CPLErrorReset();
            errno = 0;
            OGRFeature feature(layer->GetLayerDefn());
            for (int i = 0; i < defn->GetFieldCount() && i < static_cast<int>(sources.size()); ++i) {
                if (!sources[static_cast<std::size_t>(i)]) continue;
                const std::string value = ValueOf(pending, *sources[static_cast<std::size_t>(i)]);
                if (value.empty()) continue;
                const OGRFieldDefn* made = defn->GetFieldDefn(i);
                if (const FieldProfile& profile = sources[static_cast<std::size_t>(i)]->profile; profile.HoldsExponents()) {
                    // Written into the file once it is closed.
                    m_dbfCells[dbf.string()].push_back(detail::DbfCell{
                        record, made->GetNameRef(), FieldProfile::CellText(value, made->GetWidth(), made->GetPrecision())});
                    continue;
                }
                if (const auto [bytes, holder] = limit(*sources[static_cast<std::size_t>(i)]); value.size() > bytes) {
                    // Cut where a character ends, and said after the export.
                    ++cut[{made->GetNameRef(), "cut to the " + std::to_string(bytes) + " bytes that " + holder + " holds"}];
                    feature.SetField(i, std::string(detail::Utf8Prefix(value, bytes)).c_str());
                    continue;
                }
                // dBASE fills a text with blanks: blanks at its end are not
                // told from the filling, and are read back without.
                if (m_driver == "ESRI Shapefile" && value.back() == ' ' && made->GetType() == OFTString)
                    ++cut[{made->GetNameRef(), "without the blanks at their end, which a shapefile does not keep"}];
                if ((m_driver == "KML" || m_driver == "GML") && value.front() == ' ' && made->GetType() == OFTString) {
                    feature.SetField(i, (std::string(kBlankKeeper) + value).c_str());
                    m_blanksKept = true;
                    continue;
                }
                feature.SetField(i, value.c_str());
            }
            const OGRwkbGeometryType kind = wkbFlatten(pending.geometry->getGeometryType());
            const bool area = kind == wkbPolygon || kind == wkbMultiPolygon;
            if (m_srs) pending.geometry->assignSpatialReference(m_srs.get());
            feature.SetGeometryDirectly(pending.geometry.release());
            if (!pending.style.empty()) feature.SetStyleString(pending.style.c_str());
            if (layer->CreateFeature(&feature) != OGRERR_NONE) {
                Fail(EXPORT_WRITE_FAILED, "a feature was refused: " + Reason());
                return;
            }
            if (m_driver == "KML") m_kmlFills.push_back(area ? KmlFill(pending.style) : std::string());
            ++m_written;
        }
        for (const auto& [field, count] : cut) Cut(field.first, plan.name, count, field.second);
    }

    // A text's height as a style gives it: the font's size is in the
    // drawing's units, which are the file's where its coordinates are the
    // drawing's (a height on the ground); in longitude and latitude it is
    // the text's size on the page, in points.
    std::string TextSize() const
    {
        if (!m_toWgs84) return Number(m_font.size) + "g";
        const double unitsPerInch = m_graphics.GetVectorInit().dpiY;
        const double points = unitsPerInch > 0 ? m_font.size / unitsPerInch * 72.0 : 0.0;
        return Number(std::isfinite(points) && points > 0 ? points : 12.0) + "pt";
    }

    // A line's width in a style's pixels. In world coordinates the pen's
    // width is in the drawing's units: its width on the page, in pixels of
    // a screen (kStylePixelsPerInch) to hundredths, as the line was given
    // it (a KML line's own width comes back), a line of no width 1. Page
    // pixels are the pen's own.
    double PenPixels() const
    {
        if (!InWorldCoordinates()) return m_pen.width;
        const double unitsPerInch = m_graphics.GetVectorInit().dpiX;
        const double px = unitsPerInch > 0 ? std::round(m_pen.width / unitsPerInch * kStylePixelsPerInch * 100.0) / 100.0 : 0.0;
        return std::isfinite(px) && px > 0 ? px : 1.0;
    }

    // A line's width on the page in millimetres, which GDAL's DXF writer
    // takes as a width "on the ground" and writes as the entity's
    // lineweight in hundredths (group 370), and its reader gives back so
    // ("w:0.25g"): a KML line of a pixel is 0.26 mm wide, one of no width a
    // hairline (0).
    double DxfPenWidth() const
    {
        const double unitsPerInch = m_graphics.GetVectorInit().dpiX;
        const double mm = unitsPerInch > 0 ? m_pen.width / unitsPerInch * kMillimetresPerInch : 0.0;
        return std::isfinite(mm) && mm > 0 ? mm : 0.0;
    }

    // A KML colour (aabbggrr) of the fill of a style ("BRUSH(fc:#RRGGBB"),
    // "" where it has none.
    static std::string KmlFill(const std::string& style)
    {
        static constexpr std::string_view brush = "BRUSH(fc:#";
        const std::size_t at = style.find(brush);
        if (at == std::string::npos || style.size() < at + brush.size() + 6) return {};
        const std::string rgb = style.substr(at + brush.size(), 6);
        return "ff" + rgb.substr(4, 2) + rgb.substr(2, 2) + rgb.substr(0, 2);
    }

    // The KML or GML file made in memory gets what GDAL's writer left out:
    // the blanks that start a text (kBlankKeeper taken out again) and, in
    // KML, each filled area's fill, which the driver writes as none
    // ("<fill>0</fill>"); a file whose placemarks are not those written
    // keeps the driver's styles, and the log says so.
    std::string CompleteXmlText() const
    {
        const bool fills = std::any_of(m_kmlFills.begin(), m_kmlFills.end(), [](const std::string& f) { return !f.empty(); });
        if (!fills && !m_blanksKept) return {};
        vsi_l_offset length = 0;
        const GByte* bytes = VSIGetMemFileBuffer(m_memory->Path().c_str(), &length, FALSE);
        if (!bytes) return "the format's driver made no file";
        std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        if (m_blanksKept) {
            std::string kept;
            kept.reserve(text.size());
            for (std::size_t from = 0;;) {
                const std::size_t at = text.find(kBlankKeeper, from);
                if (at == std::string::npos) {
                    kept.append(text, from, std::string::npos);
                    break;
                }
                const bool mark = text.compare(at + kBlankKeeper.size(), 1, " ") == 0;
                kept.append(text, from, at - from + (mark ? 0 : kBlankKeeper.size()));
                from = at + kBlankKeeper.size();
            }
            text = std::move(kept);
        }
        if (fills) {
            static constexpr std::string_view open = "<Placemark>", close = "</Placemark>";
            static constexpr std::string_view none = "<PolyStyle><fill>0</fill></PolyStyle>";
            std::string out;
            out.reserve(text.size() + 16 * m_kmlFills.size());
            std::size_t done = 0, seen = 0;
            for (std::size_t at; (at = text.find(open, done)) != std::string::npos; ++seen) {
                const std::size_t end = text.find(close, at);
                if (seen >= m_kmlFills.size() || end == std::string::npos) break;
                std::size_t poly = m_kmlFills[seen].empty() ? std::string::npos : text.find(none, at);
                if (poly > end) poly = std::string::npos;
                const std::size_t upTo = poly == std::string::npos ? end : poly;
                out.append(text, done, upTo - done);
                done = upTo;
                if (poly != std::string::npos) {
                    out.append("<PolyStyle><color>" + m_kmlFills[seen] + "</color></PolyStyle>");
                    done = poly + none.size();
                }
            }
            if (seen == m_kmlFills.size() && text.find(open, done) == std::string::npos) {
                out.append(text, done, std::string::npos);
                text = std::move(out);
            } else {
                shr::g_Logger.SendVA(shr::LOG_WARNING, u"The KML file's placemarks are not those written: its areas "
                                                       u"are written without their fills.");
            }
        }
        VSILFILE* file = VSIFOpenL(m_memory->Path().c_str(), "wb");
        const bool written = file && VSIFWriteL(text.data(), 1, text.size(), file) == text.size();
        if (file && VSIFCloseL(file) != 0) return "not enough memory";
        return written ? std::string() : "not enough memory";
    }

    std::string Style(bool label, bool symbol) const
    {
        std::string s;
        if (label) {
            std::string text = m_text;
            std::replace(text.begin(), text.end(), '"', '\'');
            s = "LABEL(f:\"" + Text(m_font.face) + "\",s:" + TextSize() + ",t:\"" + text +
                "\",a:" + Number(m_font.angle) + ",c:" + HexColor(m_pen.color) + ",p:" + std::to_string(m_anchor) + ")";
            return s;
        }
        if (symbol) return "SYMBOL(id:\"ogr-sym-0\",c:" + HexColor(m_pen.color) + ")";
        if (m_pen.kind != TrPen::Null) {
            const std::string width = m_driver == "DXF" ? Number(DxfPenWidth()) + "g" : Number(PenPixels()) + "px";
            s = "PEN(c:" + HexColor(m_pen.color) + ",w:" + width + ")";
        }
        if (m_brush.kind != TrBrush::Null) s += (s.empty() ? "" : ";") + std::string("BRUSH(fc:") + HexColor(m_brush.foreground) + ")";
        return s;
    }

    // The drawing's clip as an area, kept while the clip stays the same:
    // null when nothing is clipped; false when nothing may be drawn.
    bool Clip(const OGRGeometry*& clip)
    {
        clip = nullptr;
        QPainterPath path;
        if (!m_graphics.GetVectorClip(path)) return true;
        if (!m_clip || path != m_clipPath) {
            m_clipPath = path;
            m_clip = AreaOf(path);
            m_clipIsBox = IsBox(path);
            if (m_clip) m_clip->getEnvelope(&m_clipBox);
        }
        clip = m_clip.get();
        return clip && !clip->IsEmpty();
    }

    // The pieces of a geometry of the family, taken apart.
    static void Pieces(const OGRGeometry& g, Family family, std::vector<std::unique_ptr<OGRGeometry>>& out)
    {
        switch (wkbFlatten(g.getGeometryType())) {
        case wkbPoint:
            if (family == POINTS && !g.IsEmpty()) out.emplace_back(g.clone());
            break;
        case wkbLineString:
            if (family == LINES && !g.IsEmpty()) out.emplace_back(g.clone());
            break;
        case wkbPolygon:
            if (family == AREAS && !g.IsEmpty()) out.emplace_back(g.clone());
            break;
        case wkbMultiPoint:
        case wkbMultiLineString:
        case wkbMultiPolygon:
        case wkbGeometryCollection:
            for (const OGRGeometry* part : *g.toGeometryCollection()) Pieces(*part, family, out);
            break;
        default: break;
        }
    }

    // What lies inside the clip: the records of a drawing clipped to its
    // box are cut at the box, a line or area leaving it in several pieces.
    int Write(Family family, std::unique_ptr<OGRGeometry> geometry, const std::string& style, const std::string& text)
    {
        const OGRGeometry* clip = nullptr;
        if (!Clip(clip)) return EXPORT_OK;
        if (clip) {
            OGREnvelope box;
            geometry->getEnvelope(&box);
            // The box of a drawing's extents is rounded to whole logical
            // units: a shape that reaches its edge may pass it by less than
            // that, and stays whole (a text's point at the drawing's corner
            // lies that much outside).
            const double slack = kClipSlack * std::max(m_clipBox.MaxX - m_clipBox.MinX, m_clipBox.MaxY - m_clipBox.MinY);
            OGREnvelope loose = m_clipBox;
            loose.MinX -= slack, loose.MinY -= slack, loose.MaxX += slack, loose.MaxY += slack;
            if (!box.Intersects(loose)) return EXPORT_OK;
            if (!(m_clipIsBox ? loose.Contains(box) : clip->Contains(geometry.get()))) {
                std::unique_ptr<OGRGeometry> inside(geometry->Intersection(clip));
                if (!inside && family == AREAS) {
                    // A self-crossing area is mended first.
                    std::unique_ptr<OGRGeometry> valid(geometry->MakeValid());
                    if (valid) inside.reset(valid->Intersection(clip));
                }
                if (!inside) return Fail(EXPORT_WRITE_FAILED, "a shape could not be cut at the export box");
                std::vector<std::unique_ptr<OGRGeometry>> pieces;
                Pieces(*inside, family, pieces);
                if (family == AREAS && pieces.size() > 1) {
                    // An area's islands that the box leaves stay one feature.
                    auto islands = std::make_unique<OGRMultiPolygon>();
                    for (auto& piece : pieces) islands->addGeometryDirectly(piece.release());
                    return WriteWhole(family, std::move(islands), style, text);
                }
                for (auto& piece : pieces)
                    if (const int rc = WriteWhole(family, std::move(piece), style, text)) return rc;
                return EXPORT_OK;
            }
        }
        return WriteWhole(family, std::move(geometry), style, text);
    }

    int WriteWhole(Family family, std::unique_ptr<OGRGeometry> geometry, const std::string& style, const std::string& text)
    {
        if (m_toWgs84 && geometry->transform(m_toWgs84.get()) != OGRERR_NONE)
            return Fail(EXPORT_WRITE_FAILED, "a coordinate cannot be expressed in longitude and latitude");
        const bool degrees = InLongitudeLatitude() || (!m_srs && m_driver == "GeoJSON");
        if (degrees) {
            OntoTheBounds bounds;
            geometry->accept(&bounds);
        }
        if (!m_srs && degrees) {
            // Without a system, only coordinates that can be longitude and
            // latitude go into a format that holds nothing else, or that its
            // readers take as longitude and latitude when it names no system
            // (GeoJSON). A drawing whose unit is a length (a DXF's
            // millimetres) holds no degrees, wherever its coordinates lie.
            OGREnvelope e;
            geometry->getEnvelope(&e);
            const bool lengths = m_graphics.GetVectorInit().metresPerUnit > 0;
            if (lengths || !(e.MinX >= -180.0 && e.MaxX <= 180.0 && e.MinY >= -90.0 && e.MaxY <= 90.0))
                return Fail(EXPORT_REFUSED, "the drawing has no coordinate system and its coordinates are not longitude "
                                            "and latitude, which the format holds alone");
        }
        // The feature waits for its layer, made when every value is known.
        Plan(family).features.push_back(m_pending.size());
        m_pending.push_back(Pending{std::move(geometry), style, text, m_layerName, m_values});
        return EXPORT_OK;
    }

    int WritePolyline(const std::vector<shr::Vec2d>& points)
    {
        if (points.size() < 2) return EXPORT_OK;
        auto line = std::make_unique<OGRLineString>();
        for (const shr::Vec2d& p : points) line->addPoint(p.x, p.y);
        return Write(LINES, std::move(line), Style(false, false), std::string());
    }

    // A polygon's rings are its islands and their lakes, in any order: a
    // ring inside an odd number of others is a lake. One island goes out
    // as a polygon with its lakes, several as one multipolygon: the object
    // stays one feature.
    int WritePolygon(const TrPolygon& polygon)
    {
        std::vector<std::uint32_t> sizes = polygon.ringSizes;
        if (sizes.empty()) sizes.push_back(static_cast<std::uint32_t>(polygon.points.size()));
        std::vector<OGRGeometry*> rings;
        std::size_t at = 0;
        for (std::uint32_t n : sizes) {
            if (n > polygon.points.size() - at) break;
            if (n >= 3) {
                auto ring = std::make_unique<OGRLinearRing>();
                for (std::size_t i = at; i < at + n; ++i) ring->addPoint(polygon.points[i].x, polygon.points[i].y);
                ring->closeRings();
                auto part = std::make_unique<OGRPolygon>();
                part->addRingDirectly(ring.release());
                rings.push_back(part.release());
            }
            at += n;
        }
        if (rings.empty()) return EXPORT_OK;
        std::unique_ptr<OGRGeometry> area;
        if (rings.size() == 1) {
            area.reset(rings[0]);
        } else {
            int valid = 0;
            const char* options[] = {"METHOD=DEFAULT", nullptr};
            area.reset(OGRGeometryFactory::organizePolygons(rings.data(), static_cast<int>(rings.size()), &valid, options));
        }
        if (!area || area->IsEmpty()) return EXPORT_OK;
        if (m_driver == "GPX") {
            // GPX has no areas: each island's outline as a route.
            std::vector<std::unique_ptr<OGRGeometry>> islands;
            Pieces(*area, AREAS, islands);
            for (const auto& island : islands) {
                const OGRLinearRing* outline = island->toPolygon()->getExteriorRing();
                if (!outline) continue;
                std::vector<shr::Vec2d> route;
                for (int i = 0; i < outline->getNumPoints(); ++i) route.emplace_back(outline->getX(i), outline->getY(i));
                if (const int rc = WritePolyline(route)) return rc;
            }
            return EXPORT_OK;
        }
        return Write(AREAS, std::move(area), Style(false, false), std::string());
    }

    int WriteMarkers(const TrMarkerSet& markers)
    {
        for (const shr::Vec2d& p : markers.positions)
            if (const int rc = Write(POINTS, std::make_unique<OGRPoint>(p.x, p.y), Style(false, true), std::string()))
                return rc;
        return EXPORT_OK;
    }

    int WriteText(const TrText& text)
    {
        m_text = Text(text.text);
        if (m_text.empty()) return EXPORT_OK;
        // The style's anchor: rows bottom, centre, top and baseline of left,
        // centre and right.
        const int row = text.vAlign == TrText::V_BOTTOM ? 0 : text.vAlign == TrText::V_CENTER ? 1
                         : text.vAlign == TrText::V_TOP  ? 2 : 3;
        m_anchor = row * 3 + std::clamp<int>(text.hAlign, TrText::H_LEFT, TrText::H_RIGHT) + 1;
        return Write(POINTS, std::make_unique<OGRPoint>(text.position.x, text.position.y), Style(true, false), m_text);
    }

    // An image of the drawing becomes a GeoTIFF beside the file, named
    // after it and numbered, placed in the drawing's coordinates and system.
    // A GeoPackage keeps its images in raster tables of its own, of the same
    // names: each waits as a GeoTIFF in the export's folder until the
    // drawing is closed, then goes into the file.
    int WriteImage(const TrImage& image)
    {
        const pxm::GCachedBitmap* bitmap = image.GetBitmap();
        if (!bitmap || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0) return EXPORT_OK;
        shr::Box2d box = image.GetBBox();
        box.Normalize();
        if (!(box.Width() > 0 && box.Height() > 0) || !std::isfinite(box.Width()) || !std::isfinite(box.Height()))
            return EXPORT_OK;
        const OGRGeometry* clip = nullptr;
        if (!Clip(clip)) return EXPORT_OK;
        if (clip) {
            OGREnvelope e;
            e.MinX = box.x0, e.MinY = box.y0, e.MaxX = box.x1, e.MaxY = box.y1;
            if (!e.Intersects(m_clipBox)) return EXPORT_OK;
        }
        const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
        const std::string name = ImageName();
        const bool inside = m_driver == "GPKG";
        const fs::path file = m_file.parent_path() / ((inside ? "." : "") + name + ".tif");
        GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
        CPLStringList options;
        options.SetNameValue("PHOTOMETRIC", "RGB");
        options.SetNameValue("ALPHA", "YES");
        options.SetNameValue("COMPRESS", "DEFLATE");
        options.SetNameValue("BIGTIFF", "IF_SAFER");
        // The compressed file is made in memory and then written out as
        // plain bytes: libtiff rewrites a compressed file's directory when
        // it closes, and on a full disk it loops in that rewrite for ever.
        const MemoryFile memory(file.filename().string());
        detail::DatasetPtr ds(gtiff ? gtiff->Create(memory.Path().c_str(), w, h, 4, GDT_Byte, options.List()) : nullptr);
        if (!ds) return Fail(EXPORT_WRITE_FAILED, "image " + file.filename().string() + ": " + CPLGetLastErrorMsg());
        // Pixel rows run from the image's first row at the box's low y
        // (a page runs down); a drawing in the world runs up, with row 0 at
        // the top.
        // A GeoPackage holds images with row 0 at the top of their
        // coordinates only: a page's image goes in turned over.
        const shr::Box2d& limits = m_graphics.GetVectorInit().limits;
        const bool worldUp = inside || limits.x0 != 0 || limits.y0 != 0 || limits.x1 != 0 || limits.y1 != 0;
        double gt[6] = {box.x0, box.Width() / w, 0, worldUp ? box.y1 : box.y0, 0, (worldUp ? -1 : 1) * box.Height() / h};
        ds->SetGeoTransform(gt);
        if (m_drawingSrs) ds->SetSpatialRef(m_drawingSrs.get());
        std::vector<GByte> row(static_cast<std::size_t>(w) * 4);
        for (int y = 0; y < h; ++y) {
            const BYTE* px = bitmap->GetRow(worldUp ? h - 1 - y : y);
            for (int x = 0; x < w; ++x) {
                row[4 * x + 0] = px[4 * x + 2];
                row[4 * x + 1] = px[4 * x + 1];
                row[4 * x + 2] = px[4 * x + 0];
                row[4 * x + 3] = px[4 * x + 3];
            }
            if (ds->RasterIO(GF_Write, 0, y, w, 1, row.data(), w, 1, GDT_Byte, 4, nullptr, 4, 4 * static_cast<GSpacing>(w),
                             1, nullptr) != CE_None)
                return Fail(EXPORT_WRITE_FAILED, "image " + file.filename().string() + ": " + CPLGetLastErrorMsg());
        }
        CPLErrorReset();
        detail::CloseDataset(ds);
        if (CPLGetLastErrorType() >= CE_Failure)
            return Fail(EXPORT_WRITE_FAILED, "image " + file.filename().string() + ": " + CPLGetLastErrorMsg());
        if (const std::string why = memory.WriteAll(file.parent_path()); !why.empty())
            return Fail(EXPORT_WRITE_FAILED, "image " + why);
        if (inside) m_pendingImages.emplace_back(name, file);
        return EXPORT_OK;
    }

    // The next image's name: the file's own, numbered, and no layer's.
    std::string ImageName()
    {
        for (;;) {
            std::string name = m_file.stem().string() + "_image" + std::to_string(++m_images);
            if (std::none_of(m_plans.begin(), m_plans.end(), [&](const LayerPlan& p) { return p.name == name; }))
                return name;
        }
    }

    // The images that wait beside a GeoPackage go into it as raster tables
    // (PNG tiles, which keep every pixel and the transparency).
    void StoreImagesInside()
    {
        GDALDriver* gpkg = GetGDALDriverManager()->GetDriverByName("GPKG");
        for (const auto& [name, tiff] : m_pendingImages) {
            if (!m_code) {
                detail::DatasetPtr source(static_cast<GDALDataset*>(GDALOpen(tiff.string().c_str(), GA_ReadOnly)));
                CPLStringList options;
                options.SetNameValue("APPEND_SUBDATASET", "YES");
                options.SetNameValue("RASTER_TABLE", name.c_str());
                options.SetNameValue("TILE_FORMAT", "PNG");
                CPLErrorReset();
                errno = 0;
                const CPLConfigOptionSetter journal("OGR_SQLITE_JOURNAL", kSqliteJournal, false);
                detail::DatasetPtr copy(source && gpkg ? gpkg->CreateCopy(m_file.string().c_str(), source.get(), FALSE,
                                                                          options.List(), nullptr, nullptr)
                                                       : nullptr);
                if (copy) copy->FlushCache();
                const bool failed = !copy || CPLGetLastErrorType() >= CE_Failure;
                detail::CloseDataset(copy);
                if (failed || CPLGetLastErrorType() >= CE_Failure) Fail(EXPORT_WRITE_FAILED, "image " + name + ": " + Reason());
            }
            std::error_code ec;
            fs::remove(tiff, ec);
            fs::remove(tiff.string() + ".aux.xml", ec);
        }
        m_pendingImages.clear();
    }

    std::string m_driver;
    fs::path m_file;
    const GraphicsExport& m_graphics;
    QPainterPath m_clipPath;
    std::unique_ptr<OGRGeometry> m_clip;
    OGREnvelope m_clipBox;
    bool m_clipIsBox = false;
    int m_images = 0;
    std::vector<std::pair<std::string, fs::path>> m_pendingImages;
    std::optional<MemoryFile> m_memory;  // where a format made in memory is made
    detail::DatasetPtr m_ds;
    bool m_multiLayer = false;
    std::unique_ptr<OGRSpatialReference> m_srs;         // of the layers
    std::unique_ptr<OGRSpatialReference> m_drawingSrs;  // of the drawing (its images)
    std::string m_prj;                                  // a shapefile's .prj text
    bool m_writePrj = true;
    bool m_xml;  // the format is XML (KML, GML, GPX)
    struct TransformDeleter {
        void operator()(OGRCoordinateTransformation* t) const { OGRCoordinateTransformation::DestroyCT(t); }
    };
    std::unique_ptr<OGRCoordinateTransformation, TransformDeleter> m_toWgs84;
    std::vector<DataField> m_fields;
    // Values that a shapefile's writer would change, by .dbf file.
    std::map<std::string, std::vector<detail::DbfCell>> m_dbfCells;
    std::vector<LayerPlan> m_plans;  // in the order of their first feature
    // The numbers of GPX tracks and routes made of their points, by the
    // number of their points' track or route; and of the routes ([0]) and
    // tracks ([1]) in the order they are written, "" for none.
    std::map<long long, std::string> m_trackNumbers, m_routeNumbers;
    std::vector<std::string> m_gpxNumbers[2];
    // The fill of each KML placemark written, in its order ("" for none),
    // and whether a text went to the driver behind kBlankKeeper.
    std::vector<std::string> m_kmlFills;
    bool m_blanksKept = false;
    std::vector<Pending> m_pending;
    std::size_t m_written = 0;  // features the layers took
    std::optional<Family> m_firstFamily;
    std::string m_layerName;
    std::map<std::string, std::string> m_values;  // of the object, by the field's key
    std::vector<bool> m_given;                    // the fields that have a value of the object
    TrPen m_pen;
    TrBrush m_brush;
    TrFont m_font;
    std::string m_text;
    int m_anchor = 10;  // baseline, left
};

// ---- rasters

class RasterExport : public FileExport {
public:
    RasterExport(const std::string& driver, const fs::path& file, const GraphicsExport& graphics)
        : FileExport(file), m_driver(driver), m_file(file), m_graphics(graphics)
    {
    }

    bool Open() override
    {
        GDALDriver* drv = GetGDALDriverManager()->GetDriverByName(m_driver.c_str());
        if (!drv) return Fail(EXPORT_OPEN_FAILED, "the format's driver " + m_driver + " is not available"), false;
        m_direct = CPLFetchBool(drv->GetMetadata(), GDAL_DCAP_CREATE, false) && m_driver == "GTiff";
        return true;
    }

    int ReceiveObject(const TrBase& r) override
    {
        if (!r.IsKindOf<TrCRS>()) return EXPORT_OK;
        const gcs::CSDef* def = static_cast<const TrCRS&>(r).GetCSDef();
        const gcs::WarpDef* warp = nullptr;
        if (const auto* g = dynamic_cast<const gcs::GCSDef*>(def)) warp = g->GetWarp();
        if (const auto* u = dynamic_cast<const gcs::UCSDef*>(def)) warp = u->GetWarp();
        if (warp && warp->GetMethod() == gcs::WARP_COEFFICIENTS) {
            double c[6];
            warp->GetCoefficients(c);
            m_geoTransform = {c[2], c[0], c[1], c[5], c[3], c[4]};
            m_hasGeoTransform = true;
        }
        m_wkt = gcs::SystemToWkt(def, false);
        return EXPORT_OK;
    }

    int ReceiveBand(const QImage& band, unsigned top, unsigned rows) override
    {
        if (m_code) return m_code;
        if (!m_ds && !Create()) return m_code;
        const int width = static_cast<int>(m_graphics.GetRasterWidth());
        const int bands = m_ds->GetRasterCount();
        if (static_cast<int>(top + rows) > m_ds->GetRasterYSize() || band.width() != width ||
            static_cast<int>(rows) > band.height())
            return Fail(EXPORT_WRITE_FAILED, "a band lies outside the image");
        const unsigned char* bits = band.constBits();
        const GSpacing line = band.bytesPerLine();
        const int y0 = static_cast<int>(top), h = static_cast<int>(rows);
        CPLErr err = CE_None;
        CPLErrorReset();
        errno = 0;
        if (bands == 1) {
            m_pixels.resize(static_cast<std::size_t>(width) * rows);
            for (unsigned y = 0; y < rows; ++y)
                ReduceGreyRow(reinterpret_cast<const QRgb*>(bits + y * line), m_pixels.data() + std::size_t(y) * width,
                              width);
            err = m_ds->GetRasterBand(1)->RasterIO(GF_Write, 0, y0, width, h, m_pixels.data(), width, h, GDT_Byte, 0, 0,
                                                   nullptr);
        } else if (bands == 3) {
            // 32-bit lines hold B, G, R, A bytes (little-endian), opaque here:
            // the bytes in turn go to the blue, green and red bands, all at
            // once so that each row is written whole and in its turn.
            int order[3] = {3, 2, 1};
            err = m_ds->RasterIO(GF_Write, 0, y0, width, h, const_cast<unsigned char*>(bits), width, h, GDT_Byte, 3,
                                 order, 4, line, 1, nullptr);
        } else {
            // Premultiplied pixels are written with their own colour.
            const bool premultiplied = band.format() == QImage::Format_ARGB32_Premultiplied;
            m_pixels.resize(static_cast<std::size_t>(width) * rows * 4);
            for (unsigned y = 0; y < rows; ++y) {
                const auto* px = reinterpret_cast<const QRgb*>(bits + y * line);
                GByte* out = m_pixels.data() + std::size_t(y) * width * 4;
                for (int x = 0; x < width; ++x, out += 4) {
                    const QRgb c = premultiplied ? qUnpremultiply(px[x]) : px[x];
                    out[0] = static_cast<GByte>(qRed(c));
                    out[1] = static_cast<GByte>(qGreen(c));
                    out[2] = static_cast<GByte>(qBlue(c));
                    out[3] = static_cast<GByte>(qAlpha(c));
                }
            }
            err = m_ds->RasterIO(GF_Write, 0, y0, width, h, m_pixels.data(), width, h, GDT_Byte, 4, nullptr, 4,
                                 static_cast<GSpacing>(width) * 4, 1, nullptr);
        }
        if (err != CE_None) return Fail(EXPORT_WRITE_FAILED, Reason());
        return EXPORT_OK;
    }

    int Finish() override
    {
        if (m_code) return m_code;
        if (!m_ds) return Fail(EXPORT_WRITE_FAILED, "no image was drawn");
        CPLErrorReset();
        errno = 0;
        m_ds->FlushCache();
        detail::CloseDataset(m_ds);
        if (CPLGetLastErrorType() >= CE_Failure) return Fail(EXPORT_WRITE_FAILED, Reason());
        if (!m_direct && !Copy()) return m_code;
        CheckImageWritten();
        return m_code;
    }

private:
    // The bands, made in memory, go into the format. A compressed format's
    // file is made in memory as well: the disk's room is weighed against
    // its size, and it is written out as plain bytes. A format of plain
    // rows (BMP) is as large as its pixels, and goes to the disk at once.
    bool Copy()
    {
        GDALDriver* drv = GetGDALDriverManager()->GetDriverByName(m_driver.c_str());
        const bool plainRows = m_driver == "BMP";
        detail::DatasetPtr bands(static_cast<GDALDataset*>(GDALOpen(m_bandMemory->Path().c_str(), GA_ReadOnly)));
        if (!bands) return Fail(EXPORT_WRITE_FAILED, CPLGetLastErrorMsg()), false;
        if (plainRows && !RoomFor(ImageBytes(bands->GetRasterCount(), 8))) return false;
        const MemoryFile out(m_file.filename().string());
        CPLErrorReset();
        errno = 0;
        detail::DatasetPtr copy(drv->CreateCopy(plainRows ? m_file.c_str() : out.Path().c_str(), bands.get(), FALSE,
                                                nullptr, nullptr, nullptr));
        detail::CloseDataset(bands);
        m_bandMemory.reset();
        const bool made = copy != nullptr;
        detail::CloseDataset(copy);
        if (!made || CPLGetLastErrorType() >= CE_Failure) return Fail(EXPORT_WRITE_FAILED, Reason()), false;
        if (plainRows) return true;
        if (!RoomFor(out.Bytes())) return false;
        if (const std::string why = out.WriteAll(m_file.parent_path()); !why.empty())
            return Fail(EXPORT_WRITE_FAILED, why), false;
        return true;
    }

    // The image is read back before it replaces anything: its size and
    // bands, and the last row of each band.
    void CheckImageWritten()
    {
        const char* const drivers[] = {m_driver.c_str(), nullptr};
        CPLErrorReset();
        errno = 0;
        detail::DatasetPtr ds(static_cast<GDALDataset*>(
            GDALOpenEx(m_file.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr)));
        const int width = static_cast<int>(m_graphics.GetRasterWidth()), height = static_cast<int>(m_graphics.GetRasterHeight());
        bool whole = ds && ds->GetRasterXSize() == width && ds->GetRasterYSize() == height;
        std::vector<GByte> row(static_cast<std::size_t>(width));
        for (int b = 1; whole && b <= ds->GetRasterCount(); ++b)
            whole = ds->GetRasterBand(b)->RasterIO(GF_Read, 0, height - 1, width, 1, row.data(), width, 1, GDT_Byte, 0,
                                                   0, nullptr) == CE_None;
        if (whole && CPLGetLastErrorType() < CE_Failure) return;
        std::string why = DiskReason(m_folder);
        if (why.empty() && CPLGetLastErrorType() >= CE_Failure) why = CPLGetLastErrorMsg();
        Fail(EXPORT_WRITE_FAILED, "the image was not written whole" + (why.empty() ? std::string() : ": " + why));
    }

    bool Create()
    {
        int bands = 3;
        switch (m_graphics.GetRasterFormat()) {
        case shr::ColorFormat::Gray1:
        case shr::ColorFormat::Indexed1: bands = 1, m_levels = 2; break;
        case shr::ColorFormat::Gray4:
        case shr::ColorFormat::Indexed4: bands = 1, m_levels = 16; break;
        case shr::ColorFormat::Gray8:
        case shr::ColorFormat::Gray16:
        case shr::ColorFormat::Gray32:
        case shr::ColorFormat::Indexed8: bands = 1, m_levels = 256; break;
        case shr::ColorFormat::Argb32: bands = 4; break;
        default: break;
        }
        m_dither = m_graphics.GetColorReduction() == shr::ColorReductionMethod::Dither;
        GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
        if (!m_direct) m_bandMemory.emplace("bands.tif");
        CPLStringList options;
        options.SetNameValue("BIGTIFF", "IF_SAFER");
        if (bands > 1) options.SetNameValue("PHOTOMETRIC", "RGB");
        if (bands == 4) options.SetNameValue("ALPHA", "YES");
        // A GeoTIFF keeps fewer grey levels in fewer bits; a format written
        // through a copy gets the levels spread over its bytes.
        m_packed = bands == 1 && m_levels < 256 && m_direct;
        if (m_packed) options.SetNameValue("NBITS", m_levels == 2 ? "1" : "4");
        if (bands == 1) options.SetNameValue("PHOTOMETRIC", "MINISBLACK");
        if (m_direct) {
            // The rows arrive in order: written as they come, with the
            // file's directory ahead of them, nothing of the file is
            // rewritten when it closes (libtiff loops for ever rewriting a
            // directory on a full disk).
            options.SetNameValue("STREAMABLE_OUTPUT", "YES");
            const int bits = m_packed ? (m_levels == 2 ? 1 : 4) : 8;
            if (!RoomFor(ImageBytes(bands, bits))) return false;
        } else {
            // The bands of a format written through a copy wait in memory,
            // compressed.
            options.SetNameValue("COMPRESS", "DEFLATE");
            options.SetNameValue("ZLEVEL", "1");
        }
        const std::string where = m_direct ? m_file.string() : m_bandMemory->Path();
        CPLErrorReset();
        errno = 0;
        m_ds.reset(gtiff->Create(where.c_str(), static_cast<int>(m_graphics.GetRasterWidth()),
                                 static_cast<int>(m_graphics.GetRasterHeight()), bands, GDT_Byte, options.List()));
        if (!m_ds) return Fail(EXPORT_OPEN_FAILED, Reason()), false;
        if (m_hasGeoTransform) m_ds->SetGeoTransform(m_geoTransform.data());
        if (!m_wkt.empty()) {
            OGRSpatialReference srs;
            if (srs.importFromWkt(m_wkt.c_str()) == OGRERR_NONE) m_ds->SetSpatialRef(&srs);
        }
        return true;
    }

    // The bytes of the uncompressed image file: its rows, and the offset
    // and size of each (a strip per row at most) with the header.
    std::uintmax_t ImageBytes(int bands, int bits) const
    {
        const std::uintmax_t width = m_graphics.GetRasterWidth(), height = m_graphics.GetRasterHeight();
        const std::uintmax_t row = (width * static_cast<std::uintmax_t>(bands) * static_cast<std::uintmax_t>(bits) + 7) / 8;
        constexpr std::uintmax_t kHeader = 64 * 1024;
        return height * (row + 16) + kHeader;
    }

    // Whether the folder of the file has room for so many bytes (the disk's
    // free space, and the largest file that this process may write), else
    // the failure.
    bool RoomFor(std::uintmax_t bytes)
    {
        std::error_code ec;
        const fs::space_info space = fs::space(m_folder, ec);
        std::uintmax_t room = ec ? static_cast<std::uintmax_t>(-1) : space.available;
        rlimit limit{};
        const bool limited = getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                             limit.rlim_cur < room;
        if (limited) room = limit.rlim_cur;
        if (bytes <= room) return true;
        // The largest file this process may write is smaller than the image:
        // the system's word for it, as a write past it gets.
        if (limited)
            return Fail(EXPORT_WRITE_FAILED, std::string(std::strerror(EFBIG)) + " (the image needs " +
                                                 std::to_string(bytes) + " bytes, and no file of more than " +
                                                 std::to_string(room) + " may be written)"),
                   false;
        Fail(EXPORT_WRITE_FAILED, "the disk has no room for the image: it needs " + std::to_string(bytes) +
                                      " bytes, and only " + std::to_string(room) + " more can be written there");
        return false;
    }

    // One row of the band in grey: the luminance of each pixel reduced to
    // the format's levels, to the nearest level or with the error spread to
    // the pixels right and below (Floyd-Steinberg, carried across bands).
    void ReduceGreyRow(const QRgb* px, GByte* out, int width)
    {
        if (m_levels >= 256) {
            for (int x = 0; x < width; ++x) out[x] = static_cast<GByte>(qGray(px[x]));
            return;
        }
        const double step = 255.0 / (m_levels - 1);
        const int scale = m_packed ? 1 : static_cast<int>(step);
        if (!m_dither) {
            for (int x = 0; x < width; ++x)
                out[x] = static_cast<GByte>(static_cast<int>(qGray(px[x]) / step + 0.5) * scale);
            return;
        }
        const std::size_t n = static_cast<std::size_t>(width) + 2;
        if (m_errors.size() != n) m_errors.assign(n, 0.0f);
        m_nextErrors.assign(n, 0.0f);
        float* here = m_errors.data() + 1;
        float* below = m_nextErrors.data() + 1;
        for (int x = 0; x < width; ++x) {
            const float v = std::clamp(static_cast<float>(qGray(px[x])) + here[x], 0.0f, 255.0f);
            const int level = std::clamp(static_cast<int>(v / step + 0.5), 0, m_levels - 1);
            const float e = v - static_cast<float>(level * step);
            here[x + 1] += e * 7 / 16;
            below[x - 1] += e * 3 / 16;
            below[x] += e * 5 / 16;
            below[x + 1] += e * 1 / 16;
            out[x] = static_cast<GByte>(level * scale);
        }
        m_errors.swap(m_nextErrors);
    }

    std::string m_driver;
    fs::path m_file;
    std::optional<MemoryFile> m_bandMemory;  // the bands of a format written through a copy
    const GraphicsExport& m_graphics;
    bool m_direct = true;
    detail::DatasetPtr m_ds;
    std::array<double, 6> m_geoTransform{};
    bool m_hasGeoTransform = false;
    std::string m_wkt;
    std::vector<GByte> m_pixels;
    int m_levels = 256;
    bool m_packed = false;
    bool m_dither = false;
    std::vector<float> m_errors, m_nextErrors;
};

// ---- worksheets

class WorksheetExport : public FileExport {
public:
    WorksheetExport(const std::string& driver, const fs::path& file)
        : FileExport(file), m_driver(driver), m_file(file), m_xml(m_driver == "ODS" || m_driver == "XLSX")
    {
        if (m_driver == "XLSX") m_maxRows = 1048575;  // one row holds the field names
        if (m_driver == "ODS") m_maxRows = 1048575, m_maxColumns = 1024;
    }

    bool Open() override
    {
        if (!m_driver.empty() && !GetGDALDriverManager()->GetDriverByName(m_driver.c_str()))
            return Fail(EXPORT_OPEN_FAILED, "the format's driver " + m_driver + " is not available"), false;
        // The file is written whole at the end; make sure it can be.
        std::ofstream probe(m_file, std::ios::binary);
        if (!probe) return Fail(EXPORT_OPEN_FAILED, "the file cannot be created"), false;
        probe.close();
        std::error_code ec;
        fs::remove(m_file, ec);
        return true;
    }

    int ReceiveObject(const TrBase& r) override
    {
        if (r.IsKindOf<TrInitWksExp>()) {
            const auto& init = static_cast<const TrInitWksExp&>(r);
            if (!init.sheetName.IsEmpty()) m_sheet = Text(init.sheetName);
            return EXPORT_OK;
        }
        if (r.IsKindOf<TrCellFmt>()) {
            const auto& f = static_cast<const TrCellFmt&>(r);
            return Check(f.row, f.column);
        }
        if (!r.IsKindOf<TrCell>()) return EXPORT_OK;
        const auto& c = static_cast<const TrCell&>(r);
        if (const int rc = Check(c.row, c.column)) return rc;
        Cell cell;
        cell.row = c.row;
        cell.column = c.column;
        cell.isNumber = c.isNumber;
        cell.number = c.number;
        if (!c.isNumber) {
            const std::string text = Text(c.text);
            cell.textAt = m_texts.size();
            cell.textLength = text.size();
            m_texts += text;
        }
        if (!m_cells.empty() && !Before(m_cells.back(), cell)) m_ordered = false;
        m_cells.push_back(cell);
        m_columns = std::max(m_columns, c.column + 1);
        return EXPORT_OK;
    }

    int Finish() override
    {
        if (m_code) return m_code;
        OrderCells();
        if (m_driver.empty()) return WriteText();
        if (m_driver == "ODS" || m_driver == "XLSX") return WriteWorkbook();
        return WriteOgr();
    }

private:
    // A cell as it came, its text in m_texts: a sheet of a million rows
    // is held in some tens of bytes a cell.
    struct Cell {
        unsigned row = 0;
        unsigned column = 0;
        bool isNumber = false;
        double number = 0;
        std::size_t textAt = 0;
        std::size_t textLength = 0;
    };
    static bool Before(const Cell& a, const Cell& b) { return a.row < b.row || (a.row == b.row && a.column < b.column); }
    std::string_view TextOf(const Cell& cell) const { return std::string_view(m_texts).substr(cell.textAt, cell.textLength); }
    bool HasValue(const Cell& cell) const { return cell.isNumber || cell.textLength > 0; }

    // The cells by row and column; of a cell written twice the last.
    void OrderCells()
    {
        if (m_ordered) return;
        std::stable_sort(m_cells.begin(), m_cells.end(), Before);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < m_cells.size(); ++i)
            if (i + 1 == m_cells.size() || Before(m_cells[i], m_cells[i + 1])) m_cells[kept++] = m_cells[i];
        m_cells.resize(kept);
        m_ordered = true;
    }
    // Calls take(first, end) for the cells of each row in turn.
    template <typename Take>
    void ForEachRow(Take take) const
    {
        for (std::size_t first = 0; first < m_cells.size();) {
            std::size_t end = first + 1;
            while (end < m_cells.size() && m_cells[end].row == m_cells[first].row) ++end;
            take(first, end);
            first = end;
        }
    }
    // The cells are handed over: their memory goes back before the file is put together.
    void DropCells()
    {
        std::vector<Cell>().swap(m_cells);
        std::string().swap(m_texts);
    }

    int Check(unsigned row, unsigned column)
    {
        if (row < m_maxRows && column < m_maxColumns) return EXPORT_OK;
        char buf[160];
        std::snprintf(buf, sizeof buf, "the format holds no cell at row %u, column %u", row + 1, column + 1);
        return Fail(EXPORT_REFUSED, buf);
    }

    // A cell's text as the format holds it: the workbooks are XML, which
    // holds no control character but tab and line ends, nor U+FFFE or U+FFFF.
    std::string Text(const shr::GString& text) const { return m_xml ? text.ToXmlUtf8() : text.ToUtf8(); }

    static std::string ColumnName(unsigned c)
    {
        if (c == 0) return "X";
        if (c == 1) return "Y";
        return "Attribute" + std::to_string(c - 1);
    }

    int WriteText()
    {
        std::string out;
        ForEachRow([&](std::size_t first, std::size_t end) {
            unsigned next = 0;
            for (std::size_t i = first; i < end; ++i) {
                const Cell& cell = m_cells[i];
                for (; next < cell.column; ++next) out += next ? "\t" : "";
                if (cell.column) out += "\t";
                next = cell.column + 1;
                const std::string_view text = TextOf(cell);
                if (cell.isNumber) {
                    out += Number(cell.number);
                } else if (text.find_first_of("\t\"\r\n") != std::string_view::npos) {
                    out += '"';
                    for (char ch : text) out += ch == '"' ? std::string_view("\"\"") : std::string_view(&ch, 1);
                    out += '"';
                } else {
                    out += text;
                }
            }
            out += "\r\n";
        });
        DropCells();
        if (const std::string why = WriteBytes(m_file, reinterpret_cast<const GByte*>(out.data()), out.size()); !why.empty())
            return Fail(EXPORT_WRITE_FAILED, why);
        return EXPORT_OK;
    }

    int WriteOgr()
    {
        GDALDriver* drv = GetGDALDriverManager()->GetDriverByName(m_driver.c_str());
        CPLErrorReset();
        errno = 0;
        detail::DatasetPtr ds(drv->Create(m_file.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        if (!ds) return Fail(EXPORT_OPEN_FAILED, Reason());
        CPLStringList options;
        if (m_driver == "CSV") options.SetNameValue("STRING_QUOTING", "IF_NEEDED");
        OGRLayer* layer = ds->CreateLayer(m_sheet.c_str(), nullptr, wkbNone, options.List());
        if (!layer) return Fail(EXPORT_WRITE_FAILED, Reason());
        const std::vector<bool> numeric = NumericColumns();
        for (unsigned c = 0; c < m_columns; ++c) {
            OGRFieldDefn field(ColumnName(c).c_str(), numeric[c] ? OFTReal : OFTString);
            if (layer->CreateField(&field) != OGRERR_NONE) return Fail(EXPORT_WRITE_FAILED, Reason());
        }
        const OGRFeatureDefn* defn = layer->GetLayerDefn();
        std::size_t filled = 0;  // rows that a reader gives: those with a value
        std::string refused;
        ForEachRow([&](std::size_t first, std::size_t end) {
            if (!refused.empty()) return;
            CPLErrorReset();
            errno = 0;
            OGRFeature feature(layer->GetLayerDefn());
            bool valued = false;
            for (std::size_t i = first; i < end; ++i) {
                const Cell& cell = m_cells[i];
                const int column = static_cast<int>(cell.column);
                valued = valued || HasValue(cell);
                if (defn->GetFieldDefn(column)->GetType() == OFTReal) feature.SetField(column, cell.number);
                else feature.SetField(column, cell.isNumber ? Number(cell.number).c_str() : std::string(TextOf(cell)).c_str());
            }
            filled += valued;
            if (layer->CreateFeature(&feature) != OGRERR_NONE) refused = "a row was refused: " + Reason();
        });
        DropCells();
        if (!refused.empty()) return Fail(EXPORT_WRITE_FAILED, refused);
        detail::CloseDataset(ds);
        if (CPLGetLastErrorType() >= CE_Failure) return Fail(EXPORT_WRITE_FAILED, Reason());
        // The CSV driver reads a file of another extension when named so.
        const bool csvByName = m_driver == "CSV" && Upper(m_file.extension().string()) != ".CSV";
        CheckWritten((csvByName ? "CSV:" : "") + m_file.string(), m_driver, filled, "rows");
        return m_code;
    }

    // The cells of each column are numbers where all of them are, else
    // texts (a number among texts as its shortest text).
    std::vector<bool> NumericColumns() const
    {
        std::vector<bool> numeric(m_columns, true);
        for (const Cell& cell : m_cells)
            if (!cell.isNumber) numeric[cell.column] = false;
        return numeric;
    }

    // A workbook goes into its archive row by row as the rows are taken,
    // the field names first (GDAL's drivers hold the whole sheet, in its
    // cells and again as the archive they put together when they close,
    // and out of memory there ends the program). It is read back from its
    // sheet's XML: GDAL's reader of OpenDocument sheets stops at some
    // 650,000 cells ("Too much accumulated memory for row/cell
    // repetition"), whoever wrote them.
    int WriteWorkbook()
    {
        const auto kind = m_driver == "ODS" ? detail::WorkbookKind::Ods : detail::WorkbookKind::Xlsx;
        const std::vector<bool> numeric = NumericColumns();
        detail::WorkbookWriter book(kind);
        CPLErrorReset();
        errno = 0;
        if (!book.Open(m_file.string(), m_sheet, m_cells.size() + m_columns)) return Fail(EXPORT_OPEN_FAILED, Reason());
        std::vector<std::string> texts(m_columns);
        std::vector<detail::WorkbookCell> row;
        for (unsigned c = 0; c < m_columns; ++c) {
            texts[c] = ColumnName(c);
            row.push_back({c, false, 0, texts[c]});
        }
        bool written = book.WriteRow(row);
        std::size_t filled = 0;  // rows that a reader gives: those with a value
        std::map<unsigned, std::size_t> cut;  // values cut, by column
        ForEachRow([&](std::size_t first, std::size_t end) {
            if (!written) return;
            row.clear();
            for (std::size_t i = first; i < end; ++i) {
                const Cell& cell = m_cells[i];
                if (!HasValue(cell)) continue;
                if (cell.isNumber && !numeric[cell.column]) {
                    texts[cell.column] = Number(cell.number);
                    row.push_back({cell.column, false, 0, texts[cell.column]});
                } else {
                    std::string_view text = TextOf(cell);
                    // A cell of a workbook holds at most so many characters.
                    if (kind == detail::WorkbookKind::Xlsx && !cell.isNumber && text.size() > kXlsxCellCharacters) {
                        const std::string_view held = detail::Utf16Prefix(text, kXlsxCellCharacters);
                        cut[cell.column] += held.size() < text.size();
                        text = held;
                    }
                    row.push_back({cell.column, cell.isNumber, cell.number, text});
                }
            }
            filled += !row.empty();
            written = book.WriteRow(row);
        });
        DropCells();
        if (!written || !book.Close()) return Fail(EXPORT_WRITE_FAILED, Reason());
        std::size_t read = 0;
        std::string why;
        if (detail::CountWorkbookRows(m_file.string(), kind, read, why) && read >= filled) {
            for (const auto& [column, count] : cut)
                Cut(ColumnName(column), {}, count,
                    "cut to the " + std::to_string(kXlsxCellCharacters) + " characters that an XLSX cell holds");
            return EXPORT_OK;
        }
        if (const std::string disk = DiskReason(m_folder); !disk.empty()) why = disk;
        return Fail(EXPORT_WRITE_FAILED, NotWrittenWhole(read, filled, "rows", why));
    }

    static constexpr std::size_t kXlsxCellCharacters = 32767;

    std::string m_driver;
    fs::path m_file;
    bool m_xml;  // a workbook
    std::string m_sheet = "Sheet1";
    unsigned m_maxRows = 0x7FFFFFFFu;
    unsigned m_maxColumns = 16384;
    unsigned m_columns = 0;
    std::vector<Cell> m_cells;
    std::string m_texts;
    bool m_ordered = true;
};

// The files of a shapefile's layer that the program's exports write.
constexpr const char* kShapefileWritten[] = {".shp", ".shx", ".dbf", ".prj", ".cpg"};
// What describes the shapes of a layer and is taken with them by readers:
// its spatial indexes and GDAL's side file. They are wrong for new shapes
// (a reader skips what an old index does not know), and go with the shapes
// they describe.
constexpr const char* kShapefileIndexes[] = {".qix", ".sbn", ".sbx", ".fbn", ".fbx", ".ain",
                                             ".aih", ".atx", ".ixs", ".mxs", ".shp.aux.xml"};

// What the export replaces beside the files it makes.
struct OldSet {
    // The files that go.
    std::vector<fs::path> stale;
    // For the export's message: the indexes of the shapes replaced, which
    // go, and the older layers of a shapefile's name that the new drawing
    // has none of, which stay.
    std::vector<std::string> indexes, layers;
};

// The files in the folder that belong to the set that the export's name
// makes and that the export does not make itself: left there, they would
// be taken with the new files (an old ".prj" beside a drawing without a
// system, an old index beside new shapes). A shapefile's set is each layer
// it writes (see VectorExport::LayerFor) with the files that an export
// writes for a layer, and the indexes of its shapes; a layer of the name
// that it does not write is another dataset and stays whole (it is named
// for the message). Any export's set has GDAL's "<name>.aux.xml". Nothing
// else of the name is touched: what no export of the program writes (a
// metadata file "<name>.shp.xml", a ".qpj") stays. The folder is listed,
// never asked for a name of its own making, which may be longer than a
// name can be.
OldSet OldFilesOfTheSet(const fs::path& folder, const fs::path& name, bool shapefile, const std::vector<fs::path>& made,
                        std::error_code& ec)
{
    std::vector<std::string> stems;
    if (shapefile) {
        stems.push_back(name.stem().string());
        for (const char* suffix : kShapefileLayerSuffixes) stems.push_back(detail::ShapefileSideStem(stems.front(), suffix));
    }
    const auto madeHere = [&](const std::string& file) {
        return std::find(made.begin(), made.end(), fs::path(file)) != made.end();
    };
    const auto oneOf = [](const std::string& ext, const auto& list) {
        return std::any_of(std::begin(list), std::end(list), [&](const char* e) { return Upper(e) == ext; });
    };
    // The layers that the export writes.
    std::vector<bool> writes(stems.size(), false);
    for (std::size_t i = 0; i < stems.size(); ++i)
        writes[i] = std::any_of(made.begin(), made.end(), [&](const fs::path& m) {
            return m.string().compare(0, stems[i].size() + 1, stems[i] + ".") == 0;
        });
    // The files of each older layer, and whether it has its shapes.
    std::vector<std::vector<std::string>> older(stems.size());
    std::vector<bool> shapes(stems.size(), false);
    OldSet set;
    const std::string aux = name.string() + ".aux.xml";
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string file = e.path().filename().string();
        if (madeHere(file)) continue;
        if (!shapefile) {
            if (file == aux) set.stale.push_back(file);
            continue;
        }
        for (std::size_t i = 0; i < stems.size(); ++i) {
            const std::string& stem = stems[i];
            if (file.size() <= stem.size() || file.compare(0, stem.size(), stem) != 0) continue;
            const std::string ext = Upper(file.substr(stem.size()));
            const bool written = oneOf(ext, kShapefileWritten);
            if (!written && !oneOf(ext, kShapefileIndexes)) continue;
            if (!writes[i]) {
                if (written) older[i].push_back(file);
                shapes[i] = shapes[i] || ext == ".SHP";
                continue;
            }
            set.stale.push_back(file);
            if (!written) set.indexes.push_back(file);
        }
    }
    if (ec) return {};
    // An older layer is named by its shapes (by its files when it has none).
    for (std::size_t i = 0; i < stems.size(); ++i)
        for (const std::string& file : older[i])
            if (!shapes[i] || Upper(file.substr(stems[i].size())) == ".SHP") set.layers.push_back(file);
    std::sort(set.layers.begin(), set.layers.end());
    std::sort(set.indexes.begin(), set.indexes.end());
    return set;
}

}  // namespace

IoManager::IoManager() : m_graphics(*this) {}

IoManager::~IoManager()
{
    try {
        AbandonExport();
    } catch (...) {
        // out of memory as the program ends: the folder stays for the next export to clear
    }
}

void IoManager::DropExportFolder(bool keep)
{
    if (m_exportFolder.IsEmpty()) return;
    detail::DropExportFolder(fs::path(m_exportFolder.ToUtf8()), m_exportLock, keep);
    m_exportFolder.Empty();
}

void IoManager::AbandonExport()
{
    if (m_ownedExport) {
        if (m_export == m_ownedExport.get()) m_export = nullptr;
        m_ownedExport.reset();
    }
    DropExportFolder();
}

namespace {

// Locks the target's folder against the other exports into it; a wait
// for one of them is shown on `wait` (when given) from its start to its
// end, and the user's cancel there gives it up.
bool LockTargetFolder(detail::TargetFolder& lock, const fs::path& folder, shr::IProgress* wait, std::string& why)
{
    bool waited = false;
    const auto waiting = [&](double passed) {
        if (!wait) return true;
        try {
            if (!waited) {
                waited = true;
                wait->ProgressStart(
                    shr::GString::FromUtf8("Waiting for another export into " + folder.string() + " to end"), 0, 0);
            }
            wait->ProgressProportion(passed);
            return true;
        } catch (const shr::AbortException&) {
            return false;
        }
    };
    const bool locked = lock.Lock(folder, why, waiting);
    if (waited) wait->ProgressStop();
    return locked;
}

}  // namespace

ExportStatus IoManager::BeginExportToFile(const CFilterInfo& filter, const shr::GString& path, bool worksheet)
{
    AbandonExport();
    // A link is followed to the file it leads to, as a save does: the
    // export replaces that file, in its folder.
    std::error_code ec;
    const fs::path target = winapi::FollowFileLinks(fs::path(path.ToUtf8()), ec);
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::path folder;
    std::string error = ec ? ec.message() : std::string();
    if (error.empty()) {
        // What a kill or crash left of an earlier export here is finished
        // or undone first.
        std::vector<std::string> problems;
        RecoverExports(parent, &problems);
        for (const std::string& problem : problems)
            ReportWarning(shr::GString::FromUtf8("An interrupted export could not be completed: " + problem), u"Export");
    }
    if (!error.empty() || target.filename().empty() || !detail::MakeExportFolder(parent, folder, m_exportLock, error)) {
        ReportError(shr::GString::FromUtf8("Unable to export to " + path.ToUtf8() + ": " +
                                           (error.empty() ? std::string("no file name") : error)),
                    u"Export");
        return EXPORT_OPEN_FAILED;
    }
    // A secret that cannot be kept is said once: a kill would leave this
    // export's folder to the user's hands.
    if (const std::string problem = TakeExportSecretProblem(); !problem.empty())
        ReportWarning(shr::GString::FromUtf8(problem), u"Export");
    m_exportFolder = shr::GString::FromUtf8(folder.string());
    const fs::path file = detail::MadeFolder(folder) / target.filename();
    const std::string driver = FirstDriver(filter.drivers);
    std::unique_ptr<FileExport> exporter;
    if (worksheet)
        exporter = std::make_unique<WorksheetExport>(driver, file);
    else if ((filter.kind & FILTER_RASTER) && !(filter.kind & (FILTER_VECTOR | FILTER_METAFILE)))
        exporter = std::make_unique<RasterExport>(driver.empty() ? std::string("GTiff") : driver, file, m_graphics);
    else
        exporter = std::make_unique<VectorExport>(
            driver, file, m_graphics, GetOption(u"SaveRefInfoAsESRIPrj", IoExportSpatialRefDlg::PrjByDefault(filter)));
    if (!exporter->Open()) {
        const std::string why = exporter->Error();
        exporter.reset();
        DropExportFolder();
        ReportError(shr::GString::FromUtf8("Unable to export to " + path.ToUtf8() + ": " + why), u"Export");
        return EXPORT_OPEN_FAILED;
    }
    m_exportFilter = filter;
    m_exportTarget = path;
    m_exportFile = shr::GString::FromUtf8(target.filename().string());
    m_ownedExport = std::move(exporter);
    m_export = m_ownedExport.get();
    return EXPORT_OK;
}

shr::GString IoManager::GetExportError() const
{
    if (!m_ownedExport || m_export != m_ownedExport.get()) return {};
    return shr::GString::FromUtf8(static_cast<const FileExport*>(m_ownedExport.get())->Error());
}

ExportStatus IoManager::EndExportToFile(const SideFileWriter& sideFiles)
{
    if (!m_ownedExport) return EXPORT_NOT_OPEN;
    auto* exporter = static_cast<FileExport*>(m_ownedExport.get());
    ExportStatus rc = exporter->Finish();
    std::string why = exporter->Error();
    const std::vector<std::string> cuts = exporter->Cuts();
    const std::vector<std::string> notes = exporter->Notes();
    if (rc == EXPORT_OK)
        if (const int error = exporter->WriteError()) {
            rc = EXPORT_WRITE_FAILED;
            why = std::strerror(error);
        }
    if (m_export == m_ownedExport.get()) m_export = nullptr;
    m_ownedExport.reset();
    const fs::path folder(m_exportFolder.ToUtf8());
    const fs::path parent = folder.parent_path();
    const fs::path name(m_exportFile.ToUtf8());
    bool keep = false;
    OldSet replaced;
    if (rc == EXPORT_OK && sideFiles) {
        // The caller's side files (reference files) are made beside the
        // new file, and go in place with it.
        why = sideFiles(shr::GString::FromUtf8((detail::MadeFolder(folder) / name).string()));
        if (!why.empty()) rc = EXPORT_WRITE_FAILED;
    }
    if (rc == EXPORT_OK) {
        // Every file the export made goes beside the target, replacing the
        // one of that name, in one step, with the old files of the set of
        // its name that the new one has none of; one export at a time
        // into the folder.
        const bool shapefile = m_exportFilter.drivers.Find(u"Shapefile") >= 0;
        detail::TargetFolder lock;
        std::vector<fs::path> made;
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(detail::MadeFolder(folder), ec))
            made.push_back(e.path().filename());
        std::vector<std::string> pending;
        if (!LockTargetFolder(lock, parent, m_waitProgress, why)) {
            rc = EXPORT_WRITE_FAILED;
        } else if (detail::RecoverExports(lock, pending); !pending.empty()) {
            // What a kill left of another export here since this one began
            // is finished or undone first: taken up later, it would go over
            // this export's files.
            rc = EXPORT_WRITE_FAILED;
            why = "an earlier export into " + parent.string() +
                  " was cut short and could not be completed first, so nothing was replaced: " + pending.front();
        } else {
            if (!ec) replaced = OldFilesOfTheSet(parent, name, shapefile, made, ec);
            if (ec) {
                rc = EXPORT_WRITE_FAILED;
                why = "the folder could not be read: " + ec.message();
            } else if (!shapefile && std::find(made.begin(), made.end(), name) == made.end()) {
                rc = EXPORT_WRITE_FAILED;
                why = "the format wrote no file of that name";
            } else if (!detail::CommitExport(folder, m_exportLock, lock, made, replaced.stale, why, keep)) {
                rc = EXPORT_WRITE_FAILED;
            }
        }
    }
    DropExportFolder(keep);
    if (rc == EXPORT_OK && (!replaced.layers.empty() || !replaced.indexes.empty())) {
        // What went of the set that the export did not write itself, and
        // the older layers of its name that stay beside it.
        const auto list = [](const std::vector<std::string>& names) {
            std::string text;
            for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
            return text;
        };
        std::string text = "The file " + m_exportTarget.ToUtf8() + " is written";
        if (!replaced.indexes.empty())
            text += " in place of the set of its name; the indexes of the old shapes, which would not fit the new "
                    "ones, are removed: " +
                    list(replaced.indexes);
        if (!replaced.layers.empty())
            text += ". Older layers of the same name that this drawing has none of stay beside it as they were, not "
                    "part of the new set: " +
                    list(replaced.layers);
        ReportWarning(shr::GString::FromUtf8(text + "."), u"Export");
    }
    if (rc == EXPORT_OK && !cuts.empty()) {
        std::string text = "The file " + m_exportTarget.ToUtf8() + " is written, but its format cannot hold some values whole:";
        for (const std::string& cut : cuts) text += "\n" + cut;
        ReportWarning(shr::GString::FromUtf8(text + "."), u"Export");
    }
    if (rc == EXPORT_OK && !notes.empty()) {
        std::string text = "The file " + m_exportTarget.ToUtf8() + " is written, but not every reader takes it:";
        for (const std::string& note : notes) text += "\n" + note;
        ReportWarning(shr::GString::FromUtf8(text + "."), u"Export");
    }
    if (rc != EXPORT_OK)
        ReportError(shr::GString::FromUtf8("Unable to export to " + m_exportTarget.ToUtf8() + ": " +
                                           (why.empty() ? std::string("the file could not be written") : why)),
                    u"Export");
    return rc;
}

}  // namespace vtio
