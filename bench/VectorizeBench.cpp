// Vectorizing a 16 MP scanned map: the driver's pass sequence (threshold at
// 128, frame, enhanced thinning, trace, snap 3, combine, clean 10, snap 10,
// combine, polygons) and the Complete Image driver with the standard
// thinning on a document, beside GRASS r.thin + r.to.vect on the same raster in
// the same run, and polygon assembly beside GEOSPolygonize on the same
// chains. Both line outputs are counted by one routine: spurs (dangling
// chains shorter than 10 px), breaks (pairs of free ends of different
// chains within 3 px) and chains.
//
// The raster is the file named by PLOTIX_SCAN (any GDAL-readable image; its
// first band, or the darkest of its first three), else a drawn scene: curves
// and loops 3 to 6 px wide with crossings, speckle and JPEG noise. GRASS
// runs headless in a temporary location; only r.thin and r.to.vect are
// timed (import and export stay outside).
#include "GuiBenchMain.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmapBase.h"
#include "raster/ImageProcessing.h"
#include "raster/vectorize/RasterVectorProcessing.h"
#include "raster/vectorize/ThinImageProcessing.h"
#include "raster/vectorize/VectOptions.h"

#include <rasterlib2/Bitmap.h>

#include <benchmark/benchmark.h>
#include <gdal_priv.h>
#include <geos_c.h>
#include <ogrsf_frmts.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <unordered_map>

namespace fs = std::filesystem;

namespace {

using Line = std::vector<std::pair<double, double>>;

// An empty grey buffer is the sign that a scan could not be read, and the benchmarks that test for
// it skip themselves.
struct Scene {
    int w = 0, h = 0;
    std::vector<unsigned char> grey;  // row-major
};

// Draws 4096 x 4096 = 16,777,216 pixels from a fixed seed, so the scene repeats between runs. All
// shapes draw on the one random sequence: an extra draw in an early loop changes everything that
// follows.
Scene DrawScene()
{
    const int size = 4096;
    cv::Mat img(size, size, CV_8U, cv::Scalar(255));
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(0, 1);
    auto thick = [&] { return 3 + static_cast<int>(u(rng) * 4); };  // 3 to 6 px
    // wandering curves across the sheet, which cross one another
    for (int k = 0; k < 70; ++k) {
        std::vector<cv::Point> pts;
        double x = u(rng) * size, y = u(rng) * size, heading = u(rng) * 6.283;
        for (int s = 0; s < 140; ++s) {
            // Each step turns by at most 0.25 radians and advances 18 px, so a curve bends gently
            // and is at most 140 x 18 = 2,520 px long.
            heading += (u(rng) - 0.5) * 0.5;
            x += 18 * std::cos(heading);
            y += 18 * std::sin(heading);
            // Within 40 px of the border the heading turns by about half a circle, and the clamp
            // below then brings the point back inside, so the curve wanders on instead of leaving
            // the sheet.
            if (x < 40 || x > size - 40 || y < 40 || y > size - 40) heading += 3.14159;
            x = std::clamp(x, 40.0, size - 40.0);
            y = std::clamp(y, 40.0, size - 40.0);
            pts.emplace_back(static_cast<int>(x), static_cast<int>(y));
        }
        cv::polylines(img, pts, false, cv::Scalar(0), thick(), cv::LINE_8);
    }
    // loops
    for (int k = 0; k < 90; ++k) {
        const cv::Point c(60 + static_cast<int>(u(rng) * (size - 120)), 60 + static_cast<int>(u(rng) * (size - 120)));
        const cv::Size axes(15 + static_cast<int>(u(rng) * 120), 15 + static_cast<int>(u(rng) * 120));
        cv::ellipse(img, c, axes, u(rng) * 180, 0, 360, cv::Scalar(0), thick(), cv::LINE_8);
    }
    // speckle
    for (int k = 0; k < 3000; ++k)
        cv::circle(img, cv::Point(static_cast<int>(u(rng) * size), static_cast<int>(u(rng) * size)),
                   static_cast<int>(u(rng) * 2), cv::Scalar(0), cv::FILLED);
    // JPEG noise
    std::vector<unsigned char> jpeg;
    // The round trip through JPEG in memory leaves intermediate greys around the strokes, so
    // thresholding has uneven edges to deal with as on a real scan.
    cv::imencode(".jpg", img, jpeg, {cv::IMWRITE_JPEG_QUALITY, 60});
    img = cv::imdecode(jpeg, cv::IMREAD_GRAYSCALE);
    Scene scene;
    scene.w = scene.h = size;
    // Copies the pixels as one block. This needs a single-channel image without gaps between rows,
    // which the greyscale decode provides.
    scene.grey.assign(img.data, img.data + img.total());
    return scene;
}

// Returns an empty scene both when the file can't be opened and when a band can't be read, so
// callers need only one test.
Scene ReadScan(const char* path)
{
    GDALAllRegister();
    Scene scene;
    std::unique_ptr<GDALDataset> ds(GDALDataset::Open(path, GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!ds) return scene;
    scene.w = ds->GetRasterXSize();
    scene.h = ds->GetRasterYSize();
    // A fourth band, such as alpha, is not read.
    const int bands = std::min(ds->GetRasterCount(), 3);
    // Starting from white lets the loop keep the darkest value per pixel. A red line of (200, 30,
    // 30) ends as 30 and counts as ink, although its first band alone would pass as paper.
    scene.grey.assign(static_cast<std::size_t>(scene.w) * scene.h, 255);
    std::vector<unsigned char> band(scene.grey.size());
    for (int b = 1; b <= bands; ++b) {
        if (ds->GetRasterBand(b)->RasterIO(GF_Read, 0, 0, scene.w, scene.h, band.data(), scene.w, scene.h, GDT_Byte, 0,
                                           0) != CE_None)
            return Scene{};
        for (std::size_t k = 0; k < band.size(); ++k) scene.grey[k] = std::min(scene.grey[k], band[k]);
    }
    return scene;
}

// The scene is made at the first call and shared. An unset or empty variable selects the drawn
// scene. A named file that can't be read yields the empty scene, not the drawn one, so a wrong
// path shows up as an error.
const Scene& GetScene()
{
    static const Scene scene = [] {
        const char* scan = std::getenv("PLOTIX_SCAN");
        return scan && *scan ? ReadScan(scan) : DrawScene();
    }();
    return scene;
}

// Threshold at 128 and the background frame, as the driver builds its matrix.
std::unique_ptr<CMatrix<unsigned char>> BuildMatrix(const Scene& s)
{
    // The matrix takes rows first, then columns.
    auto m = std::make_unique<CMatrix<unsigned char>>(s.h, s.w);
    for (int i = 0; i < s.h; ++i) {
        const unsigned char* g = s.grey.data() + static_cast<std::size_t>(i) * s.w;
        unsigned char* row = m->RowPtr(i);
        // Ink is 0 and background 255. Grey 128 is still ink and 129 is background. The outer two
        // pixels on each side are background whatever the scan holds there.
        for (int j = 0; j < s.w; ++j)
            row[j] = (g[j] > 128 || i < 2 || i >= s.h - 2 || j < 2 || j >= s.w - 2) ? 255 : 0;
    }
    return m;
}

// Returns the number of chains that tracing made.
int RunLinePasses(CMatrix<unsigned char>& m, CVectorResultList& lines)
{
    CThinImageProcessing thin;
    // Thinning works on the matrix in place, so a matrix can't be used for a second run.
    thin.EnhancedThin(m);
    CRasterVectorProcessing rvp;
    rvp.TraceLines(m, lines);
    // Read before the later passes, which may change the number of chains in the list.
    const int traced = lines.GetCount();
    // With 20,000 chains or more the list is returned as traced, without the clean-up passes.
    if (traced >= 20000) return traced;
    // The order matters: a narrow snap and a combine come before the cleaning, so pieces of one
    // line can be joined before short ones are judged by length. The wider snap then works on what
    // is left, with its own combine after it.
    rvp.SnapLineEnds(lines, 3);
    rvp.CombineLineSegments(lines);
    rvp.CleanLineSegments(lines, 10);
    rvp.SnapLineEnds(lines, 10);
    rvp.CombineLineSegments(lines);
    return traced;
}

// Null and empty chains are dropped here because the counting routine reads the first and last
// point of each line unchecked. Positions in the result can therefore differ from those in the
// list.
std::vector<Line> ToLines(const CVectorResultList& list)
{
    std::vector<Line> lines;
    for (int k = 0; k < list.GetCount(); ++k) {
        const CVectorResultItem* c = list.GetAt(k);
        if (!c || c->m_points.IsEmpty()) continue;
        Line l;
        for (const CPoint& p : c->m_points.vec()) l.emplace_back(p.x, p.y);
        lines.push_back(std::move(l));
    }
    return lines;
}

struct LineStats {
    int spurs = 0, breaks = 0, chains = 0;
};

// The one routine that counts both outputs.
LineStats CountLineStats(const std::vector<Line>& lines)
{
    // Ends are compared after rounding to a thousandth of a pixel, so that tiny differences
    // between floating-point coordinates don't separate ends that meet: 12.3456 becomes 12346.
    auto key = [](std::pair<double, double> p) {
        return std::make_pair(std::llround(p.first * 1000), std::llround(p.second * 1000));
    };
    std::map<std::pair<long long, long long>, int> endCount;
    for (const Line& l : lines) {
        // Both ends are counted, so a closed chain puts two on its own point and has no free end.
        // The counts must be complete before the next loop looks for ends that occur once.
        ++endCount[key(l.front())];
        ++endCount[key(l.back())];
    }
    LineStats stats;
    stats.chains = static_cast<int>(lines.size());
    struct FreeEnd {
        double x, y;
        std::size_t line;
    };
    std::vector<FreeEnd> free;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const Line& l = lines[k];
        bool dangling = false;
        // A chain free at both ends enters two free ends but can add only one spur.
        for (auto p : {l.front(), l.back()})
            if (endCount[key(p)] == 1) {
                dangling = true;
                free.push_back({p.first, p.second, k});
            }
        double length = 0;
        for (std::size_t i = 1; i < l.size(); ++i)
            length += std::hypot(l[i].first - l[i - 1].first, l[i].second - l[i - 1].second);
        // A chain of exactly 10 px is not a spur.
        if (dangling && length < 10) ++stats.spurs;
    }
    std::unordered_map<long long, std::vector<std::size_t>> grid;
    // Cells are 4 px wide and the search radius is 3 px, so two ends within reach lie in the same
    // or adjoining cells and the 3 x 3 search below finds them. Ends at x = 7.9 and 10.5 fall in
    // columns 1 and 2. A radius above 4 would need larger cells.
    auto cell = [](double x, double y) { return (static_cast<long long>(std::floor(x / 4)) << 32) ^ static_cast<long long>(std::floor(y / 4)); };
    for (std::size_t k = 0; k < free.size(); ++k) grid[cell(free[k].x, free[k].y)].push_back(k);
    for (std::size_t k = 0; k < free.size(); ++k) {
        const FreeEnd& a = free[k];
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                auto it = grid.find(cell(a.x + dx * 4, a.y + dy * 4));
                if (it == grid.end()) continue;
                for (std::size_t o : it->second) {
                    const FreeEnd& b = free[o];
                    // The index test counts each pair once, and the line test ignores the gap
                    // between a chain's own two ends. Ends at (10, 10) and (12, 12) are 2.83 px
                    // apart and make a break; (10, 10) and (13, 13) are 4.24 apart and don't.
                    if (o > k && b.line != a.line && std::hypot(a.x - b.x, a.y - b.y) <= 3) ++stats.breaks;
                }
            }
    }
    return stats;
}

void Report(benchmark::State& state, const LineStats& s)
{
    state.counters["spurs"] = s.spurs;
    state.counters["breaks"] = s.breaks;
    state.counters["chains"] = s.chains;
}

void BM_VectorizeDriver(benchmark::State& state)
{
    const Scene& scene = GetScene();
    if (scene.grey.empty()) {
        state.SkipWithError("PLOTIX_SCAN cannot be read");
        return;
    }
    LineStats stats;
    for (auto _ : state) {
        // Built anew for each iteration because thinning overwrites it. This is timed, as
        // thresholding is part of the sequence being measured.
        auto m = BuildMatrix(scene);
        CVectorResultList lines, polygons;
        const int traced = RunLinePasses(*m, lines);
        state.counters["traced"] = traced;  // below 20,000 the clean-up passes run
        // Uses the same limit as the line passes, so a scene with too many chains gets neither
        // clean-up nor polygons.
        if (lines.GetCount() < 20000) CRasterVectorProcessing().CreatePolygons(lines, polygons);
        // Counting serves the report only and stays outside the measured time.
        state.PauseTiming();
        stats = CountLineStats(ToLines(lines));
        state.counters["polygons"] = polygons.GetCount();
        state.ResumeTiming();
    }
    Report(state, stats);
}

// Complete Image vectorizing with the standard thinning: the whole driver
// from the scene's bitmap to polylines and polygons on result layers of a
// document, each iteration on a fresh document.
void BM_CompleteImageVectorize(benchmark::State& state)
{
    const Scene& scene = GetScene();
    if (scene.grey.empty()) {
        state.SkipWithError("PLOTIX_SCAN cannot be read");
        return;
    }
    // The bitmap is prepared once and given to each iteration. Grey goes into the three colour
    // bytes and the fourth, alpha, is set opaque.
    pxm::GCachedBitmap bm;
    bm.Create(scene.w, scene.h, pxm::CF_BGRA32);
    for (int y = 0; y < scene.h; ++y) {
        BYTE* row = bm.GetRow(y);
        const unsigned char* g = scene.grey.data() + static_cast<std::size_t>(y) * scene.w;
        for (int x = 0; x < scene.w; ++x) {
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = g[x];
            row[4 * x + 3] = 255;
        }
    }
    CMemoryDocSettings settings;
    settings.SetSettingInt(u"Settings", u"Undo levels", 1);
    // Registers the address of a local object, so it has to be withdrawn before this function
    // returns.
    SetDocSettings(&settings);
    VectColorItem item;
    item.m_Method = VECT_STANDARD_THINNING;
    item.m_MinPixelLength = 10;
    item.m_Smoothing = 1;
    item.m_AutoPolygons = true;
    item.m_NewLayers = true;
    for (auto _ : state) {
        state.PauseTiming();
        // A new document each time keeps the objects of one iteration out of the next one's count.
        // Making and destroying it are not timed.
        auto doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        CDrawBitmapBase image;
        state.ResumeTiming();
        if (!CImageProcessing().VectorizeImage(*doc, image, &bm, item, false)) {
            state.SkipWithError("the driver failed");
            // Leaves the loop instead of returning, so that the settings pointer is still cleared
            // below.
            break;
        }
        state.PauseTiming();
        state.counters["objects"] = static_cast<double>(doc->m_DispList.GetCount());
        doc.reset();
        state.ResumeTiming();
    }
    SetDocSettings(nullptr);
}

// r.thin then r.to.vect in a temporary GRASS location; manual time of the two modules only.
void BM_GrassThinToVect(benchmark::State& state)
{
    const Scene& scene = GetScene();
    // Needed here as well, because the drawn scene is made without registering the GDAL drivers.
    GDALAllRegister();
    // The process id keeps runs in parallel apart, and a leftover directory of the same name is
    // emptied first. The error returns below leave the directory in place, and with it the GRASS
    // log.
    const fs::path dir = fs::temp_directory_path() / ("plotix-grass-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
        // The dataset lives in its own block, because closing it is what completes the file on
        // disk before GRASS imports it.
        std::unique_ptr<GDALDataset> ds(gtiff->Create((dir / "scene.tif").c_str(), scene.w, scene.h, 1, GDT_Byte, nullptr));
        // One map unit per pixel, with the top edge at y = height and y falling by 1 per row.
        // Lengths in the GRASS output are thus in pixels, and the 10 px and 3 px limits apply to
        // it unchanged.
        double gt[6] = {0, 1, 0, static_cast<double>(scene.h), 0, -1};
        ds->SetGeoTransform(gt);
        std::vector<unsigned char> ink(scene.grey.size());
        // The same threshold as in the matrix, with the values turned round: ink is 1 and paper 0.
        // Declaring 0 as no-data makes paper null cells on import, which r.thin treats as
        // background.
        for (std::size_t k = 0; k < ink.size(); ++k) ink[k] = scene.grey[k] > 128 ? 0 : 1;
        ds->GetRasterBand(1)->SetNoDataValue(0);
        if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, scene.w, scene.h, ink.data(), scene.w, scene.h, GDT_Byte, 0,
                                           0) != CE_None) {
            state.SkipWithError("the scene could not be written for GRASS");
            return;
        }
    }
    // The script takes its own time stamps around the two modules, so GRASS start-up, import and
    // export don't count. With set -e a failing command ends it with an error that the caller
    // sees. Streaming the path puts it in quotes. The temporary stream closes at the end of the
    // statement, so the script is complete before it is run.
    std::ofstream(dir / "run.sh") << "set -e\ncd " << dir << "\n"
                                  << "r.in.gdal input=scene.tif output=scene -o --q --o\n"
                                  << "g.region raster=scene\n"
                                  << "t0=$(date +%s.%N)\n"
                                  << "r.thin input=scene output=thin --q --o\n"
                                  << "r.to.vect input=thin output=lines type=line --q --o\n"
                                  << "t1=$(date +%s.%N)\n"
                                  << "echo \"$t0 $t1\" > times.txt\n"
                                  << "v.out.ogr input=lines output=lines.gpkg format=GPKG --q --o\n";
    // Creates a location with plain XY coordinates, matching the raster's lack of a projection,
    // and exits at once.
    const std::string create = "grass -e -c XY " + (dir / "loc").string() + " >" + (dir / "grass.log").string() + " 2>&1";
    if (std::system(create.c_str()) != 0) {
        state.SkipWithError("grass could not create its location (grass-core installed?)");
        return;
    }
    LineStats stats;
    for (auto _ : state) {
        const std::string run = "grass " + (dir / "loc/PERMANENT").string() + " --exec bash " + (dir / "run.sh").string() +
                                " >>" + (dir / "grass.log").string() + " 2>&1";
        if (std::system(run.c_str()) != 0) {
            state.SkipWithError("grass failed; see its log");
            return;
        }
        double t0 = 0, t1 = 0;
        std::ifstream(dir / "times.txt") >> t0 >> t1;
        // The difference of the two stamps is the time reported. It takes effect only because the
        // benchmark is registered with manual time.
        state.SetIterationTime(t1 - t0);
        std::vector<Line> lines;
        std::unique_ptr<GDALDataset> vec(GDALDataset::Open((dir / "lines.gpkg").c_str(), GDAL_OF_VECTOR));
        // If the exported file can't be opened, the line list stays empty and the counters read
        // zero.
        if (vec) {
            for (auto& feature : vec->GetLayer(0)) {
                const OGRGeometry* g = feature->GetGeometryRef();
                // Flattening the type lets lines with a Z value through as well; features without
                // geometry or of another type are left out.
                if (!g || wkbFlatten(g->getGeometryType()) != wkbLineString) continue;
                const auto* ls = g->toLineString();
                Line l;
                for (int i = 0; i < ls->getNumPoints(); ++i) l.emplace_back(ls->getX(i), ls->getY(i));
                if (!l.empty()) lines.push_back(std::move(l));
            }
        }
        stats = CountLineStats(lines);
    }
    Report(state, stats);
    fs::remove_all(dir);
}

// The scene's chains after the line passes, made once.
const CVectorResultList& SceneChains()
{
    static CVectorResultList lines;
    static bool made = false;
    if (!made) {
        auto m = BuildMatrix(GetScene());
        RunLinePasses(*m, lines);
        made = true;
    }
    return lines;
}

void BM_CreatePolygons(benchmark::State& state)
{
    // The cast is there to pass the shared list to CreatePolygons. The same list feeds each
    // iteration and the GEOS benchmark, so a change made to it would carry over to them.
    auto& lines = const_cast<CVectorResultList&>(SceneChains());
    std::int64_t made = 0;
    for (auto _ : state) {
        CVectorResultList polygons;
        CRasterVectorProcessing().CreatePolygons(lines, polygons);
        made = polygons.GetCount();
    }
    state.counters["polygons"] = static_cast<double>(made);
}

void BM_GeosPolygonize(benchmark::State& state)
{
    const CVectorResultList& lines = SceneChains();
    GEOSContextHandle_t ctx = GEOS_init_r();
    std::int64_t made = 0;
    for (auto _ : state) {
        std::vector<GEOSGeometry*> geoms;
        for (int k = 0; k < lines.GetCount(); ++k) {
            const CVectorResultItem* c = lines.GetAt(k);
            // GEOS needs at least two points for a line, so shorter chains are passed over.
            if (!c || c->m_points.GetSize() < 2) continue;
            GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(c->m_points.GetSize()), 2);
            for (INT_PTR i = 0; i < c->m_points.GetSize(); ++i)
                GEOSCoordSeq_setXY_r(ctx, seq, static_cast<unsigned>(i), c->m_points.GetAt(i).x, c->m_points.GetAt(i).y);
            geoms.push_back(GEOSGeom_createLineString_r(ctx, seq));
        }
        // Unlike a collection, polygonizing leaves the input lines with the caller, which is why
        // they are destroyed one by one after the result. Building them is part of the measured
        // time.
        GEOSGeometry* faces = GEOSPolygonize_r(ctx, geoms.data(), static_cast<unsigned>(geoms.size()));
        made = GEOSGetNumGeometries_r(ctx, faces);
        GEOSGeom_destroy_r(ctx, faces);
        for (GEOSGeometry* g : geoms) GEOSGeom_destroy_r(ctx, g);
    }
    GEOS_finish_r(ctx);
    state.counters["polygons"] = static_cast<double>(made);
}

}  // namespace

// One iteration each for the three whole-scene runs, while the polygon benchmarks below leave the
// number of iterations to the library.
BENCHMARK(BM_VectorizeDriver)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompleteImageVectorize)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GrassThinToVect)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_CreatePolygons)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosPolygonize)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return benchsupport::RunWithGuiApplication(argc, argv); }
