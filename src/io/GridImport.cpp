#include "GridImport.h"

#include "IoManagerBase.h"
#include "PostMap.h"

#include <commonlib/Logger.h>
#include <crsstorage/GCSFileReader.h>
#include <plotix_err/ErrorReporter.h>
#include <rasterlib2/Bitmap.h>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <memory>

namespace plotix {

double CGrid::GetNode(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_Grid.Cols() || row >= m_Grid.Rows() || !m_Grid.HasNodes())
        return m_Grid.Blank();
    return m_Grid.Node(column, row);
}

bool CGrid::IsBlank(double value) const { return !std::isfinite(value) || m_Grid.IsBlank(value); }

CDrawObject* CGrid::CreatePostObject(const CMarkerAttr& attr, BYTE layer) const
{
    std::vector<DPoint2> points;
    std::vector<CString> values;
    const int cols = GetColumns(), rows = GetRows();
    const double dx = GetXSpacing(), dy = GetYSpacing();
    points.reserve(static_cast<std::size_t>(cols) * rows);
    values.reserve(points.capacity());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            points.emplace_back(GetXMin() + c * dx, GetYMin() + r * dy);
            const double v = GetNode(c, r);
            values.push_back(IsBlank(v) ? CString() : CString(mfc::Format(u"%f", v)));
        }
    return CreatePostMapObject(points, attr, layer, values, PostMapFrequency(points.size()));
}

}  // namespace plotix


namespace {

// Format ids by GridFormat value, and the GDAL raster drivers that read them
// (null: no GDAL driver reads that format).
struct FormatEntry {
    const char* id;
    const char* driver;
};
constexpr FormatEntry kFormats[GF_COUNT] = {
    {"", nullptr},        {"rgrd6b", "GSBG"},   {"rgrd6a", "GSAG"},  {"xyz", "XYZ"},       {"dem", "USGSDEM"},
    {"gtopo30", "EHdr"},  {"rgrd7b", "GS7BG"},  {"sdts", "SDTS"},    {"dted", "DTED"},     {"gxf", "GXF"},
    {"etopo5", nullptr},  {"raw", nullptr},     {"bnd_bsq", "EHdr"}, {"geo", nullptr},     {"adf", "AIG"},
    {"ers", "ERS"},       {"flt", "EHdr"},      {"analyze", nullptr}, {"avs", nullptr},    {"vtk", nullptr},
    {"am", nullptr},      {"lat", nullptr},     {"hdf", "HDF5"},     {"zmap", "ZMap"},     {"cps", nullptr},
    {"asc", "AAIGrid"},   {"bnd_bil", "EHdr"},  {"bnd_bip", "EHdr"},
};

// The grid format of the driver that read a file.
int FormatOfDriver(const char* driver, const char* interleave)
{
    const std::string d = driver ? driver : "";
    if (d == "EHdr") {
        const std::string il = interleave ? interleave : "";
        return il == "LINE" ? 26 : il == "PIXEL" ? 27 : il == "BAND" ? 12 : 26;
    }
    for (int f = 1; f < GF_COUNT; ++f)
        if (kFormats[f].driver && d == kFormats[f].driver) return f;
    return 0;
}

struct QuietErrors {
    QuietErrors() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietErrors() { CPLPopErrorHandler(); }
};

using DatasetPtr = std::unique_ptr<GDALDataset>;

DatasetPtr OpenGrid(const CString& path, int format)
{
    GDALAllRegister();
    const char* allowed[2] = {nullptr, nullptr};
    if (format != GF_NONE) {
        if (!kFormats[format].driver) return nullptr;
        allowed[0] = kFormats[format].driver;
    }
    const std::string name = path.ToUtf8();
    DatasetPtr ds(static_cast<GDALDataset*>(GDALOpenEx(name.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY,
                                                       format != GF_NONE ? allowed : nullptr, nullptr, nullptr)));
    if (ds && ds->GetRasterCount() < 1) ds.reset();
    return ds;
}

// Reads the lattice into the receiver, then the coordinate system into the
// grid. False with the reason.
bool ReadLattice(GDALDataset& ds, plotix::LatticeReceiver& rx, plotix::CGrid& grid, const CString& path,
                 CString& error)
{
    std::string reason;
    if (!plotix::ReadGdalLattice(&ds, rx, reason)) {
        error.Format(u"'%s': %s", path, CString::FromUtf8(reason));
        return false;
    }
    // The coordinate system comes after the lattice.
    if (const OGRSpatialReference* srs = ds.GetSpatialRef()) {
        char* wkt = nullptr;
        if (srs->exportToWkt(&wkt) == OGRERR_NONE && wkt) {
            gcs::GCSDef def;
            shr::GString why;
            if (gcs::GCSDefFromWkt(wkt, def, why)) grid.GetSystem().SetGCSDef(def);
        }
        CPLFree(wkt);
    }
    return true;
}

// The grid importer: the library's sinks around one read.
class GridImporter : public IoBase {
public:
    GridImporter() : IoBase(0) {}
};

}  // namespace

const char* GridFormatId(int format)
{
    Passert(format >= 0 && format < GF_COUNT);
    if (format == 1 || format == 2 || format == 6) return "rgrd";
    return kFormats[format].id;
}

int GridFormatFromId(const char* id)
{
    Passert(id);
    if (std::string(id) == "rgrd") return 6;
    for (int f = 0; f < GF_COUNT; ++f)
        if (std::string(id) == kFormats[f].id) return f;
    return 0;
}

bool ImportGrid(plotix::CGrid& grid, const CString& path, int mode, int format, bool, const plotix::SubGrid* subGrid)
{
    Passert(!path.IsEmpty());
    Passert(format >= 0 && format < GF_COUNT);
    Passert(mode >= IMPORT_GRID_HEADER && mode <= IMPORT_GRID_WHOLE);
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Importing grid%s '%s' using format %d",
                         mode == IMPORT_GRID_WHOLE ? u"" : u" header", path, format);
    GridImporter importer;
    QuietErrors quiet;
    DatasetPtr ds = OpenGrid(path, format);
    if (!ds) {
        CString error;
        error.Format(u"Unknown file type for file %s", path);
        importer.GetIoManager().ReportError(error);
        return false;
    }
    plotix::CGrid read;
    read.GetGrid().SetFileName(path.ToUtf8());
    plotix::LatticeReceiver rx(read.GetGrid(), static_cast<plotix::GridReadMode>(mode), subGrid);
    CString error;
    if (!ReadLattice(*ds, rx, read, path, error)) {
        importer.GetIoManager().ReportError(error);
        return false;
    }
    read.GetGrid().SetFileFormat(
        FormatOfDriver(ds->GetDriver() ? ds->GetDriver()->GetDescription() : nullptr,
                       ds->GetMetadataItem("INTERLEAVE", "IMAGE_STRUCTURE")));
    grid = std::move(read);
    return true;
}

CString GetGridFileInfo(const CString& path, int format)
{
    QuietErrors quiet;
    DatasetPtr ds = OpenGrid(path, format);
    if (!ds) return CString();
    plotix::CGrid read;
    plotix::LatticeReceiver rx(read.GetGrid(), plotix::GRM_ZRANGE, nullptr);
    CString error;
    if (!ReadLattice(*ds, rx, read, path, error)) return CString();
    const grd::CGrid& g = read.GetGrid();
    if (!g.Validate(grd::CGrid::V_SIZE | grd::CGrid::V_XYLIMITS)) return CString();
    const char* driver = ds->GetDriver() ? ds->GetDriver()->GetMetadataItem(GDAL_DMD_LONGNAME) : "";
    CString text;
    text.Format(u"Name:\t%s\r\nFormat:\t%s\r\nSize:\t%u rows x %u columns\r\nxMin:\t%.12G\txMax:\t%.12G\r\nyMin:\t%.12G\tyMax:\t%.12G\r\n",
                path, CString(driver ? driver : ""), unsigned(g.Rows()), unsigned(g.Cols()), g.XMin(), g.XMax(),
                g.YMin(), g.YMax());
    CString z;
    if (g.Validate(grd::CGrid::V_ZLIMITS))
        z.Format(u"zMin:\t%.12G\tzMax:\t%.12G\r\n", g.ZMin(), g.ZMax());
    else
        z.Format(u"zMin:\t%-12s\tzMax:\t%-12s\r\n", CString(u"n/a"), CString(u"n/a"));
    return text + z;
}
