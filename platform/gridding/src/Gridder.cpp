/*
 * Turns text points into a grid file. ReadGridDataFile fills the point list, FitOptionsToPoints
 * can derive limits and search distances from it, and GridPoints checks the options, computes the
 * node values and writes them. Inverse distance, nearest neighbour and triangulation go through
 * GridByGdal, the other two methods through MinimumCurvature and RadialBasis. An Anisotropy made
 * from the options moves points and nodes into one common frame, while the file keeps the original
 * coordinates. Node values are held with row 0 at the lowest Y until the write turns them over.
 */
#include <gridding/Gridder.h>

#include <gridding/Surface.h>
#include <plotix_util/Rounding.h>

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
    // from_chars takes no leading blanks, hence the skipping before each number. Text after the
    // third number is not looked at, so "1, 2 ,3,note" gives 1, 2 and 3. On false, v may already
    // hold the first numbers.
    for (int i = 0; i < 3; ++i) {
        p = SkipBlanks(p, end);
        const auto r = std::from_chars(p, end, v[i]);
        if (r.ec != std::errc()) return false;
        p = SkipBlanks(r.ptr, end);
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
    if (!(diag > 2.220446049250313e-16)) diag = 2.220446049250313e-16;
    const double n = data.size() < 2 ? 1.0 : static_cast<double>(data.size());
    // Ten points spanning 30 by 40 have a diagonal of 50, which gives 2500 / 250 = 10 here and
    // search ranges of 50.
    o.r2Factor = plotix_util::RoundToSignificantDigits(diag * diag / (25.0 * n), 2);
    o.searchRange1 = o.searchRange2 = plotix_util::RoundToSignificantDigits(diag, 3);
}

bool ReadGridDataFile(const std::string& path, grd::CData& data, std::string& error, bool strict)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Unable to find " + path;
        return false;
    }
    // Cleared only once the file is open, so a path that cannot be opened leaves the caller's
    // points as they were.
    data.clear();
    std::string line;
    for (std::size_t number = 1; std::getline(in, line); ++number) {
        double v[3];
        // from_chars also reads "inf" and "nan"; the isfinite tests treat such a line as one
        // without three numbers.
        if (ParseLine(line.data(), line.data() + line.size(), v) && std::isfinite(v[0]) && std::isfinite(v[1]) &&
            std::isfinite(v[2])) {
            data.push_back({v[0], v[1], v[2]});
            continue;
        }
        // Blank lines pass even when strict; \r counts as blank because the binary stream leaves
        // it at the end of CRLF lines.
        if (!strict || line.find_first_not_of(" \t\r") == std::string::npos) continue;
        error = "Line " + std::to_string(number) + " of " + path + " does not hold three numbers x,y,z.";
        data.clear();
        return false;
    }
    return true;
}

namespace {

// Carries GDAL's progress call to the std::function behind arg. FALSE makes GDAL stop with
// CPLE_UserInterrupt, which GdalFailure turns into the cancelled message.
int CPL_STDCALL ReportProgress(double done, const char*, void* arg)
{
    return (*static_cast<const std::function<bool(double)>*>(arg))(done) ? TRUE : FALSE;
}

}  // namespace

namespace {

// Anisotropy as a change of coordinates before gridding: about the grid's
// centre, turned by the angle (degrees counter-clockwise from X) and with
// distances along that direction divided by the ratio, so that points
// along it reach as far as points `ratio` times nearer across it.
struct Anisotropy {
    double cx = 0, cy = 0, c = 1, s = 0, ratio = 1;
    // True when neither turn nor stretch is asked. Apply may still subtract the centre then, so
    // GridByGdal skips it for points and limits alike.
    bool identity = true;
    // The exact comparison works because AnisotropyOf stores exactly 1 and 0 for whole turns; 180
    // degrees does not count as aligned.
    bool AxisAligned() const { return s == 0.0 && c == 1.0; }
    // The result is relative to the centre, which is not added back, so points and nodes must both
    // pass through here. With centre (50, 50), ratio 2 and angle 0, (70, 60) becomes (10, 10).
    void Apply(double& x, double& y) const
    {
        const double u = x - cx, v = y - cy;
        x = (u * c + v * s) / ratio;
        y = -u * s + v * c;
    }
};

Anisotropy AnisotropyOf(const GriddingOptions& o)
{
    Anisotropy a;
    double angle = 0;
    switch (o.method) {
    case GM_INVERSE_DISTANCE:
    case GM_RADIAL_BASIS:
    case GM_TRIANGULATION: angle = o.anisotropyAngle; break;
    case GM_MINIMUM_CURVATURE: break;  // the ratio alone
    default: return a;                 // nearest neighbour has its own search ellipse
    }
    a.ratio = o.anisotropyRatio;
    const double rad = std::fmod(angle, 360.0) * (M_PI / 180.0);
    a.c = std::fmod(angle, 360.0) == 0.0 ? 1.0 : std::cos(rad);
    a.s = std::fmod(angle, 360.0) == 0.0 ? 0.0 : std::sin(rad);
    a.cx = (o.xMin + o.xMax) / 2, a.cy = (o.yMin + o.yMax) / 2;
    a.identity = a.ratio == 1.0 && a.AxisAligned();
    return a;
}

// Reads GDAL's last error, so it belongs right after a failed call; GridByGdal resets that error
// before it starts.
std::string GdalFailure()
{
    return CPLGetLastErrorNo() == CPLE_UserInterrupt ? std::string(kGriddingCancelled)
                                                     : std::string("The points could not be gridded: ") + CPLGetLastErrorMsg();
}

struct ContextCloser {
    void operator()(GDALGridContext* c) const
    {
        if (c) GDALGridContextFree(c);
    }
};

// Grids by one of GDAL's methods into `nodes` (row 0 at the lowest Y).
bool GridByGdal(const grd::CData& data, const GriddingOptions& o, const Anisotropy& an, std::vector<double>& nodes,
                std::string& error, const std::function<bool(double)>& progress)
{
    GDALGridAlgorithm algorithm;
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
        // The stretch is already in the coordinates, so GDAL must not apply a second one.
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
    default:
        algorithm = GGA_Linear;
        linear.nSizeOfStructure = sizeof linear;
        linear.dfRadius = 0.0;  // outside the triangles: blank
        linear.dfNoDataValue = kGridBlank;
        options = &linear;
        break;
    }

    const std::size_t n = data.size();
    std::vector<double> xs(n), ys(n), zs(n);
    for (std::size_t i = 0; i < n; ++i) {
        xs[i] = data[i].x, ys[i] = data[i].y, zs[i] = data[i].z;
        if (!an.identity) an.Apply(xs[i], ys[i]);
    }
    // The limits are node positions; GDAL's extent is that of the cells
    // around the nodes.
    const double dx = (o.xMax - o.xMin) / (o.cols - 1), dy = (o.yMax - o.yMin) / (o.rows - 1);
    // A hundred columns from 0 to 99 have dx 1 and an extent of -0.5 to 99.5, which puts GDAL's
    // cell centres back on 0, 1 and so on to 99.
    double x0 = o.xMin - dx / 2, x1 = o.xMax + dx / 2, y0 = o.yMin - dy / 2, y1 = o.yMax + dy / 2;
    nodes.assign(static_cast<std::size_t>(o.rows) * o.cols, kGridBlank);
    CPLErrorReset();
    // TRUE promises that the coordinate arrays outlive the context, so GDAL may use them in place;
    // they are declared before it and therefore destroyed after it.
    std::unique_ptr<GDALGridContext, ContextCloser> context(
        GDALGridContextCreate(algorithm, options, static_cast<GUInt32>(n), xs.data(), ys.data(), zs.data(), TRUE));
    if (!context) {
        error = GdalFailure();
        return false;
    }
    auto* arg = const_cast<std::function<bool(double)>*>(&progress);
    if (an.AxisAligned()) {
        // Scaled along X only: still a lattice of GDAL's kind.
        if (!an.identity) {
            // Without a turn and with a positive ratio the two corners keep their order, so they
            // still bound the stretched lattice.
            an.Apply(x0, y0);
            an.Apply(x1, y1);
        }
        if (GDALGridContextProcess(context.get(), x0, x1, y0, y1, static_cast<GUInt32>(o.cols),
                                   static_cast<GUInt32>(o.rows), GDT_Float64, nodes.data(),
                                   progress ? ReportProgress : nullptr, arg) != CE_None) {
            error = GdalFailure();
            return false;
        }
        return true;
    }
    // Turned: every node where it lands, one by one.
    for (int r = 0; r < o.rows; ++r) {
        for (int c = 0; c < o.cols; ++c) {
            double x = o.xMin + c * dx, y = o.yMin + r * dy;
            an.Apply(x, y);
            double* node = &nodes[static_cast<std::size_t>(r) * o.cols + c];
            // A one-cell grid centred on the turned node: GDAL evaluates the cell's centre, so the
            // width of 1 does not affect the value. The context is made once and serves all nodes.
            if (GDALGridContextProcess(context.get(), x - 0.5, x + 0.5, y - 0.5, y + 0.5, 1, 1, GDT_Float64, node,
                                       nullptr, nullptr) != CE_None) {
                error = GdalFailure();
                return false;
            }
        }
        if (progress && !progress(double(r + 1) / o.rows)) {
            error = kGriddingCancelled;
            return false;
        }
    }
    return true;
}

}  // namespace

bool GridPoints(const grd::CData& data, const GriddingOptions& o, const std::string& output, std::string& error,
                const std::function<bool(double)>& progress, GridFileFormat format)
{
    if (data.empty()) {
        error = "There are no points to grid.";
        return false;
    }
    // The spacing divides by cols - 1 and rows - 1, so two nodes each way are the least. The upper
    // bound limits the node array to 10^8 doubles, 800 MB.
    if (o.rows < 2 || o.cols < 2 || o.rows > 10000 || o.cols > 10000) {
        error = "The grid needs 2 to 10000 rows and columns.";
        return false;
    }
    if (!(std::isfinite(o.xMin) && std::isfinite(o.xMax) && o.xMin < o.xMax && std::isfinite(o.yMin) &&
          std::isfinite(o.yMax) && o.yMin < o.yMax)) {
        error = "The grid's minimum must lie below its maximum.";
        return false;
    }
    if (o.method < GM_INVERSE_DISTANCE || o.method > GM_TRIANGULATION) {
        error = "This gridding method is not available.";
        return false;
    }
    const Anisotropy an = AnisotropyOf(o);
    // A NaN ratio compares unequal to 1, so identity is false and it is refused here. Nearest
    // neighbour passes unchecked because it uses neither value.
    if (!an.identity && !(std::isfinite(an.ratio) && an.ratio > 0 && std::isfinite(o.anisotropyAngle))) {
        error = "The anisotropy ratio must be a positive number.";
        return false;
    }
    const double dx = (o.xMax - o.xMin) / (o.cols - 1), dy = (o.yMax - o.yMin) / (o.rows - 1);

    // Row 0 at the lowest Y.
    std::vector<double> nodes;
    // Our own methods take the points in the turned frame.
    grd::CData moved;
    if (o.method == GM_MINIMUM_CURVATURE || o.method == GM_RADIAL_BASIS) {
        moved.reserve(data.size());
        for (const grd::CDatum& d : data.vec()) {
            grd::CDatum m = d;
            an.Apply(m.x, m.y);
            moved.push_back(m);
        }
    }
    if (o.method == GM_MINIMUM_CURVATURE) {
        NodeLattice lattice;
        lattice.cols = o.cols, lattice.rows = o.rows;
        double x0 = o.xMin, y0 = o.yMin;
        an.Apply(x0, y0);
        // AnisotropyOf gives this method no angle, so its lattice stays parallel to the axes: the
        // lower left node moves and only the X spacing changes, from 1 to 0.5 at ratio 2.
        lattice.x0 = x0, lattice.y0 = y0, lattice.dx = dx / an.ratio, lattice.dy = dy;
        SurfaceOptions so;
        so.maxResidual = o.maxResidual, so.maxIteration = o.maxIteration, so.relaxation = o.relaxation;
        so.internalTension = o.internalTension, so.boundaryTension = o.boundaryTension;
        if (!MinimumCurvature(moved, lattice, so, nodes, error, progress)) return false;
    } else if (o.method == GM_RADIAL_BASIS) {
        // Two doubles per node in the row order of nodes, so the values come back in place without
        // reordering.
        std::vector<double> where(static_cast<std::size_t>(o.rows) * o.cols * 2);
        for (int r = 0; r < o.rows; ++r)
            for (int c = 0; c < o.cols; ++c) {
                double x = o.xMin + c * dx, y = o.yMin + r * dy;
                an.Apply(x, y);
                const std::size_t k = (static_cast<std::size_t>(r) * o.cols + c) * 2;
                where[k] = x, where[k + 1] = y;
            }
        if (!RadialBasis(moved, o.basisFunction, o.r2Factor, where, nodes, error, progress)) return false;
    } else if (!GridByGdal(data, o, an, nodes, error, progress)) {
        return false;
    }

    // The file is written north up.
    GDALAllRegister();
    GDALDriverH mem = GDALGetDriverByName("MEM");
    GDALDriverH out = GDALGetDriverByName(format == GridFileFormat::GeoTiff ? "GTiff" : "GS7BG");
    if (!mem || !out) {
        error = "The grid file driver is not available.";
        return false;
    }
    const GDALDataType type = format == GridFileFormat::GeoTiff ? GDT_Float32 : GDT_Float64;
    DatasetPtr work(GDALCreate(mem, "", o.cols, o.rows, 1, type, nullptr));
    if (!work) {
        error = "The grid could not be made.";
        return false;
    }
    // The origin is the outer corner of the top left cell, half a spacing beyond the node at xMin,
    // yMax; the negative last term makes rows run down in Y.
    double gt[6] = {o.xMin - dx / 2, dx, 0.0, o.yMax + dy / 2, 0.0, -dy};
    GDALSetGeoTransform(work.get(), gt);
    GDALRasterBandH band = GDALGetRasterBand(work.get(), 1);
    // the blank as the band stores it
    GDALSetRasterNoDataValue(band, format == GridFileFormat::GeoTiff ? double(float(kGridBlank)) : kGridBlank);
    for (int r = 0; r < o.rows; ++r) {
        // With 100 rows, file row 0 takes node row 99, the highest Y.
        double* row = nodes.data() + static_cast<std::size_t>(o.rows - 1 - r) * o.cols;
        if (GDALRasterIO(band, GF_Write, 0, r, o.cols, 1, row, o.cols, 1, GDT_Float64, 0, 0) != CE_None) {
            error = "The grid could not be made.";
            return false;
        }
    }
    DatasetPtr written(GDALCreateCopy(out, output.c_str(), work.get(), FALSE, nullptr, nullptr, nullptr));
    if (!written) {
        error = "File " + output + " could not be created!";
        return false;
    }
    return true;
}

}  // namespace plotix
