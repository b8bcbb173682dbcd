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
    if (column < 0 || row < 0 || column >= m_Columns || row >= m_Rows || m_Nodes.empty()) return m_Blank;
    return m_Nodes[static_cast<std::size_t>(row) * static_cast<std::size_t>(m_Columns) + static_cast<std::size_t>(column)];
}

bool CGrid::IsBlank(double value) const { return !std::isfinite(value) || (m_HasBlank && value == m_Blank); }

bool CGrid::Read(const CString& path, bool wholeGrid, CString& error)
{
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    struct Pop {
        ~Pop() { CPLPopErrorHandler(); }
    } pop;
    std::unique_ptr<GDALDataset> ds(
        static_cast<GDALDataset*>(GDALOpenEx(path.ToUtf8().c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
    if (!ds || ds->GetRasterCount() < 1) {
        error.Format(u"'%s' is not a grid that can be read.", path);
        return false;
    }
    double gt[6];
    const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
    if (ds->GetGeoTransform(gt) != CE_None || gt[2] != 0.0 || gt[4] != 0.0 || gt[1] == 0.0 || gt[5] == 0.0 || w < 1 || h < 1) {
        error.Format(u"'%s' has no usable grid geometry.", path);
        return false;
    }
    m_Columns = w;
    m_Rows = h;
    m_XSpacing = std::fabs(gt[1]);
    m_YSpacing = std::fabs(gt[5]);
    // Nodes sit at the cell centres.
    m_XMin = std::min(gt[0] + 0.5 * gt[1], gt[0] + (w - 0.5) * gt[1]);
    m_YMin = std::min(gt[3] + 0.5 * gt[5], gt[3] + (h - 0.5) * gt[5]);
    GDALRasterBand* band = ds->GetRasterBand(1);
    int hasBlank = 0;
    m_Blank = band->GetNoDataValue(&hasBlank);
    m_HasBlank = hasBlank != 0;
    if (const OGRSpatialReference* srs = ds->GetSpatialRef()) {
        char* wkt = nullptr;
        if (srs->exportToWkt(&wkt) == OGRERR_NONE && wkt) {
            gcs::GCSDef def;
            shr::GString reason;
            if (gcs::GCSDefFromWkt(wkt, def, reason)) m_System.SetGCSDef(def);
        }
        CPLFree(wkt);
    }
    if (!wholeGrid) return true;
    const std::uint64_t bytes = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * sizeof(double);
    if (bytes > pxm::GetMemoryLimit()) {
        error.Format(u"'%s' holds %d x %d nodes, more than the memory allows.", path, w, h);
        return false;
    }
    std::vector<double> rows(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    if (band->RasterIO(GF_Read, 0, 0, w, h, rows.data(), w, h, GDT_Float64, 0, 0) != CE_None) {
        error.Format(u"The nodes of '%s' cannot be read.", path);
        return false;
    }
    // Row 0 at the minimum y.
    m_Nodes.resize(rows.size());
    for (int r = 0; r < h; ++r) {
        const int src = gt[5] < 0 ? h - 1 - r : r;
        for (int c = 0; c < w; ++c) {
            const int col = gt[1] < 0 ? w - 1 - c : c;
            m_Nodes[static_cast<std::size_t>(r) * w + c] = rows[static_cast<std::size_t>(src) * w + col];
        }
    }
    return true;
}

CDrawObject* CGrid::CreatePostObject(const CMarkerAttr& attr, BYTE layer) const
{
    std::vector<DPoint2> points;
    std::vector<CString> values;
    points.reserve(static_cast<std::size_t>(m_Columns) * m_Rows);
    values.reserve(points.capacity());
    for (int r = 0; r < m_Rows; ++r)
        for (int c = 0; c < m_Columns; ++c) {
            points.emplace_back(m_XMin + c * m_XSpacing, m_YMin + r * m_YSpacing);
            const double v = GetNode(c, r);
            values.push_back(IsBlank(v) ? CString() : CString(mfc::Format(u"%f", v)));
        }
    return CreatePostMapObject(points, attr, layer, values, PostMapFrequency(points.size()));
}

}  // namespace plotix

namespace {

// The grid importer: the library's sinks around one read.
class GridImporter : public IoBase {
public:
    GridImporter() : IoBase(0) {}
};

}  // namespace

bool ImportGrid(plotix::CGrid& grid, const CString& path, int what, int format, bool, CString*, CString*)
{
    if (path.IsEmpty()) return false;
    const bool whole = what == IMPORT_GRID_WHOLE;
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Importing grid%s '%s' using format %d", whole ? u"" : u" header", path, format);
    GridImporter importer;
    CString error;
    if (!grid.Read(path, whole, error)) {
        importer.GetIoManager().ReportError(error);
        return false;
    }
    return true;
}
