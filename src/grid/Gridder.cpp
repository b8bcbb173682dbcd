/*
 * Turns scattered x,y,z points into a regular grid file by way of GDAL. ReadGridDataFile fills a
 * point set from text, FitOptionsToPoints derives limits and search sizes from such a set, and
 * GridPoints interpolates it; they share nothing but the point set and the options. GridPoints
 * works in two stages: GDALGridCreate fills a plain array of nodes, which then passes row by row
 * into a raster in memory that is copied to the output file. Reading and gridding report failure
 * as false with a text in error.
 */
#include "grid/Gridder.h"

#include "doc/Units.h"

#include <gdal.h>
#include <gdal_alg.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace plotix {

namespace {

const char* SkipBlanks(const char* p, const char* end)
{
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    return p;
}

// Parses up to three comma-separated numbers; true when all three are there.
bool ParseLine(const char* p, const char* end, double v[3])
{
    for (int i = 0; i < 3; ++i) {
        p = SkipBlanks(p, end);
        // from_chars takes neither leading blanks nor a plus sign and ignores the locale, so the
        // decimal sign is a point on every system.
        const auto r = std::from_chars(p, end, v[i]);
        if (r.ec != std::errc()) return false;
        p = SkipBlanks(r.ptr, end);
        // A comma is needed only after the first two numbers, and whatever follows the third is
        // ignored: "1, 2 ,3,abc" gives 1, 2 and 3, while "1,2" fails for want of a second comma.
        if (i < 2) {
            if (p >= end || *p != ',') return false;
            ++p;
        }
    }
    return true;
}

struct DatasetCloser {
    void operator()(void* ds) const
    {
        if (ds) GDALClose(ds);
    }
};
using DatasetPtr = std::unique_ptr<void, DatasetCloser>;

}  // namespace

void FitOptionsToPoints(const grd::CData& data, GriddingOptions& o)
{
    if (data.empty()) return;
    o.xMin = data.XMin(), o.xMax = data.XMax(), o.yMin = data.YMin(), o.yMax = data.YMax();
    double diag = std::hypot(data.XRange(), data.YRange());
    // Coincident points have a diagonal of zero; the floor keeps it positive for the sizes derived
    // from it. The negated test catches a NaN as well.
    if (!(diag > 2.220446049250313e-16)) diag = 2.220446049250313e-16;
    const double n = data.size() < 2 ? 1.0 : static_cast<double>(data.size());
    // An extent of 30 by 40 has a diagonal of 50, so 100 points give 2500 / 2500 = 1 here and
    // search ranges of 50.
    o.r2Factor = RoundToSignificantDigits(diag * diag / (25.0 * n), 2);
    o.searchRange1 = o.searchRange2 = RoundToSignificantDigits(diag, 3);
}

bool ReadGridDataFile(const std::string& path, grd::CData& data, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    // The points are cleared only once the file is open, so a failed open leaves the caller's data
    // as it was.
    if (!in) {
        error = "Unable to find " + path;
        return false;
    }
    data.clear();
    std::string line;
    while (std::getline(in, line)) {
        double v[3];
        // from_chars also reads "nan" and "inf", hence the finite tests. A file without one usable
        // line still returns true with data empty, which GridPoints then refuses.
        if (ParseLine(line.data(), line.data() + line.size(), v) && std::isfinite(v[0]) && std::isfinite(v[1]) &&
            std::isfinite(v[2]))
            data.push_back({v[0], v[1], v[2]});
    }
    return true;
}

namespace {

int CPL_STDCALL ReportProgress(double done, const char*, void* arg)
{
    // arg is the address of the caller's std::function. FALSE makes GDAL stop with
    // CPLE_UserInterrupt, which GridPoints reports as a cancelled run.
    return (*static_cast<const std::function<bool(double)>*>(arg))(done) ? TRUE : FALSE;
}

}  // namespace

bool GridPoints(const grd::CData& data, const GriddingOptions& o, const std::string& output, std::string& error,
                const std::function<bool(double)>& progress)
{
    if (data.empty()) {
        error = "There are no points to grid.";
        return false;
    }
    // The node spacing divides by cols - 1 and rows - 1, so a single row or column would divide by
    // zero.
    if (o.rows < 2 || o.cols < 2 || o.rows > 10000 || o.cols > 10000) {
        error = "The grid needs 2 to 10000 rows and columns.";
        return false;
    }
    if (!(std::isfinite(o.xMin) && std::isfinite(o.xMax) && o.xMin < o.xMax && std::isfinite(o.yMin) &&
          std::isfinite(o.yMax) && o.yMin < o.yMax)) {
        error = "The grid's minimum must lie below its maximum.";
        return false;
    }

    GDALGridAlgorithm algorithm;
    // These live outside the switch because options points at one of them until GDALGridCreate
    // returns. The braces zero the members that the cases leave unset.
    GDALGridInverseDistanceToAPowerOptions idw{};
    GDALGridNearestNeighborOptions nearest{};
    GDALGridLinearOptions linear{};
    const void* options = nullptr;
    switch (o.method) {
    case GM_INVERSE_DISTANCE:
        algorithm = GGA_InverseDistanceToAPower;
        idw.nSizeOfStructure = sizeof idw;
        idw.dfPower = o.power;
        idw.dfSmoothing = o.smoothing;
        idw.dfAnisotropyRatio = 1.0;
        idw.dfNoDataValue = kGridBlank;
        options = &idw;
        break;
    case GM_NEAREST_NEIGHBOR:
        algorithm = GGA_NearestNeighbor;
        nearest.nSizeOfStructure = sizeof nearest;
        nearest.dfRadius1 = o.searchRange1;
        nearest.dfRadius2 = o.searchRange2;
        nearest.dfAngle = o.searchAngle;
        nearest.dfNoDataValue = kGridBlank;
        options = &nearest;
        break;
    case GM_TRIANGULATION:
        algorithm = GGA_Linear;
        linear.nSizeOfStructure = sizeof linear;
        linear.dfRadius = 0.0;  // outside the triangles: blank
        linear.dfNoDataValue = kGridBlank;
        options = &linear;
        break;
    default:
        error = "This gridding method is not available.";
        return false;
    }

    const std::size_t n = data.size();
    std::vector<double> xs(n), ys(n), zs(n);
    for (std::size_t i = 0; i < n; ++i) xs[i] = data[i].x, ys[i] = data[i].y, zs[i] = data[i].z;

    // The limits are node positions; GDAL's extent is that of the cells
    // around the nodes.
    const double dx = (o.xMax - o.xMin) / (o.cols - 1), dy = (o.yMax - o.yMin) / (o.rows - 1);
    // Half a cell is added on each side: limits 0 to 100 with 101 columns give dx = 1 and an
    // extent of -0.5 to 100.5, whose cell centres fall on 0, 1, ... 100.
    const double x0 = o.xMin - dx / 2, x1 = o.xMax + dx / 2, y0 = o.yMin - dy / 2, y1 = o.yMax + dy / 2;
    std::vector<double> nodes(static_cast<std::size_t>(o.rows) * o.cols);
    // Clears any earlier GDAL error, so that the number and message read after a failure belong to
    // this call.
    CPLErrorReset();
    if (GDALGridCreate(algorithm, options, static_cast<GUInt32>(n), xs.data(), ys.data(), zs.data(), x0, x1, y0, y1,
                       static_cast<GUInt32>(o.cols), static_cast<GUInt32>(o.rows), GDT_Float64, nodes.data(),
                       progress ? ReportProgress : nullptr, const_cast<std::function<bool(double)>*>(&progress)) != CE_None) {
        error = CPLGetLastErrorNo() == CPLE_UserInterrupt
                    ? std::string("Gridding was cancelled.")
                    : std::string("The points could not be gridded: ") + CPLGetLastErrorMsg();
        return false;
    }

    // GDALGridCreate fills row 0 at the lowest Y; the file is written north up.
    GDALAllRegister();
    GDALDriverH mem = GDALGetDriverByName("MEM");
    GDALDriverH out = GDALGetDriverByName("GS7BG");
    if (!mem || !out) {
        error = "The grid file driver is not available.";
        return false;
    }
    DatasetPtr work(GDALCreate(mem, "", o.cols, o.rows, 1, GDT_Float64, nullptr));
    if (!work) {
        error = "The grid could not be made.";
        return false;
    }
    // The origin is the outer corner at lowest X and highest Y; the negative row height makes Y
    // fall from row to row.
    double gt[6] = {x0, dx, 0.0, y1, 0.0, -dy};
    GDALSetGeoTransform(work.get(), gt);
    GDALRasterBandH band = GDALGetRasterBand(work.get(), 1);
    GDALSetRasterNoDataValue(band, kGridBlank);
    for (int r = 0; r < o.rows; ++r) {
        // Flips the rows: with 100 rows, raster row 0 takes buffer row 99, the highest Y.
        double* row = nodes.data() + static_cast<std::size_t>(o.rows - 1 - r) * o.cols;
        if (GDALRasterIO(band, GF_Write, 0, r, o.cols, 1, row, o.cols, 1, GDT_Float64, 0, 0) != CE_None) {
            error = "The grid could not be made.";
            return false;
        }
    }
    // FALSE asks for a copy that need not be strict, so the driver may adapt what its format
    // cannot hold exactly. Closing the dataset at scope end completes the file.
    DatasetPtr written(GDALCreateCopy(out, output.c_str(), work.get(), FALSE, nullptr, nullptr, nullptr));
    if (!written) {
        error = "File " + output + " could not be created!";
        return false;
    }
    return true;
}

}  // namespace plotix
