// Polygon assembly: faces of the chain network, against GEOS's
// polygonizer on the same chains and GDAL's polygonizer on the raster.
#include "RasterTestSupport.h"

#include "raster/vectorize/RasterVectorProcessing.h"
#include "raster/vectorize/ThinImageProcessing.h"

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <geos_c.h>
#include <ogrsf_frmts.h>

#include <plotix_test/TestFiles.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

double Area(const Chain& ring)
{
    double twice = 0;
    for (std::size_t k = 0; k + 1 < ring.size(); ++k)
        twice += static_cast<double>(ring[k].first) * ring[k + 1].second -
                 static_cast<double>(ring[k + 1].first) * ring[k].second;
    return std::abs(twice) / 2;
}

std::vector<Chain> Polygons(CVectorResultList& list, CProgressGauge* gauge = nullptr)
{
    CRasterVectorProcessing rvp;
    rvp.m_pProgress = gauge;
    CVectorResultList polygons;
    rvp.CreatePolygons(list, polygons);
    return Slots(polygons);
}

// Areas of GEOS's faces of the chains (as lines), sorted.
std::vector<double> GeosFaceAreas(const CVectorResultList& list)
{
    GEOSContextHandle_t ctx = GEOS_init_r();
    std::vector<GEOSGeometry*> lines;
    for (int k = 0; k < list.GetCount(); ++k) {
        const CVectorResultItem* c = list.GetAt(k);
        if (!c || c->m_points.GetSize() < 2) continue;
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, static_cast<unsigned>(c->m_points.GetSize()), 2);
        for (INT_PTR i = 0; i < c->m_points.GetSize(); ++i)
            GEOSCoordSeq_setXY_r(ctx, seq, static_cast<unsigned>(i), c->m_points.GetAt(i).x, c->m_points.GetAt(i).y);
        lines.push_back(GEOSGeom_createLineString_r(ctx, seq));
    }
    GEOSGeometry* faces = GEOSPolygonize_r(ctx, lines.data(), static_cast<unsigned>(lines.size()));
    std::vector<double> areas;
    for (int k = 0; k < GEOSGetNumGeometries_r(ctx, faces); ++k) {
        double a = 0;
        GEOSArea_r(ctx, GEOSGetGeometryN_r(ctx, faces, k), &a);
        areas.push_back(a);
    }
    GEOSGeom_destroy_r(ctx, faces);
    for (GEOSGeometry* g : lines) GEOSGeom_destroy_r(ctx, g);
    GEOS_finish_r(ctx);
    std::sort(areas.begin(), areas.end());
    return areas;
}

// Background regions enclosed by ink, 4-connected, from GDAL's polygonizer.
int GdalEnclosedRegions(const ByteMatrix& m)
{
    GDALAllRegister();
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDataset* raster = mem->Create("", m.GetXSize(), m.GetYSize(), 1, GDT_Byte, nullptr);
    for (int i = 0; i < m.GetYSize(); ++i)
        if (raster->GetRasterBand(1)->RasterIO(GF_Write, 0, i, m.GetXSize(), 1, const_cast<unsigned char*>(m.RowPtr(i)),
                                               m.GetXSize(), 1, GDT_Byte, 0, 0) != CE_None)
            ADD_FAILURE() << "raster row " << i;
    GDALDriver* vmem = GetGDALDriverManager()->GetDriverByName("Memory");
    GDALDataset* vectors = vmem->Create("", 0, 0, 0, GDT_Unknown, nullptr);
    OGRLayer* layer = vectors->CreateLayer("faces", nullptr, wkbPolygon, nullptr);
    OGRFieldDefn field("value", OFTInteger);
    layer->CreateField(&field);
    GDALPolygonize(raster->GetRasterBand(1), nullptr, layer, 0, nullptr, nullptr, nullptr);
    int background = 0;
    for (auto& feature : layer)
        if (feature->GetFieldAsInteger(0) == 255) ++background;
    GDALClose(vectors);
    GDALClose(raster);
    return background - 1;  // the outside
}

// Hole paths that potrace finds in the ink (turn policy black, so ink
// touching at corners joins and holes are 4-connected; no speckle removal);
// -1 when potrace cannot run.
int PotraceHoles(const ByteMatrix& m)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("plotix-potrace-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream pbm(dir / "in.pbm");
        pbm << "P1\n" << m.GetXSize() << " " << m.GetYSize() << "\n";
        for (int i = 0; i < m.GetYSize(); ++i) {
            for (int j = 0; j < m.GetXSize(); ++j) pbm << (m.RowPtr(i)[j] == 0 ? "1 " : "0 ");
            pbm << "\n";
        }
    }
    const std::string command = "potrace -b geojson --turnpolicy black -t 0 -o " + (dir / "out.json").string() + " " +
                                (dir / "in.pbm").string() + " 2>/dev/null";
    int holes = -1;
    if (std::system(command.c_str()) == 0) {
        // every feature is a polygon: its outline ring, then one ring per hole
        const std::string json = plotix_test::ReadFile((dir / "out.json").string());
        auto count = [&](const std::string& what) {
            int n = 0;
            for (std::size_t at = json.find(what); at != std::string::npos; at = json.find(what, at + 1)) ++n;
            return n;
        };
        holes = count("[[") - count("\"Feature\"");
    }
    fs::remove_all(dir);
    return holes;
}

}  // namespace

TEST(Polygons, ThreeArcsBetweenTwoJunctions)
{
    const Chain top = {{0, 0}, {5, -5}, {10, 0}}, middle = {{0, 0}, {5, 0}, {10, 0}}, bottom = {{0, 0}, {5, 5}, {10, 0}};
    struct Case {
        const char* name;
        std::vector<Chain> chains;
    };
    const Case cases[] = {
        {"three arcs", {top, middle, bottom}},
        {"with a stub at a junction and a free chain", {top, {{10, 0}, {15, 0}}, middle, bottom, {{30, 30}, {40, 30}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVectorResultList list;
        Fill(list, c.chains);
        const auto before = Slots(list);
        const auto polygons = Polygons(list);
        EXPECT_EQ(Slots(list), before);  // the chain list is not changed
        ASSERT_EQ(polygons.size(), 3u);
        std::vector<double> areas;
        const std::pair<int, int> a{0, 0}, b{10, 0};
        for (const Chain& p : polygons) {
            // from its start junction back to it, the other junction twice in a row
            EXPECT_EQ(p.front(), p.back());
            ASSERT_TRUE(p.front() == a || p.front() == b);
            ASSERT_NE(std::adjacent_find(p.begin(), p.end()), p.end());
            EXPECT_EQ(*std::adjacent_find(p.begin(), p.end()), p.front() == a ? b : a);
            areas.push_back(Area(p));
        }
        std::sort(areas.begin(), areas.end());
        EXPECT_EQ(areas, (std::vector<double>{25, 25, 50}));
    }
}

TEST(Polygons, WalksThatRunIntoThemselvesYieldNothing)
{
    // Two thetas joined by a bridge: every walk over the bridge comes back to
    // a junction it passed, so the network's outline is never closed; each
    // theta still gives its two faces and its own outline.
    CVectorResultList list;
    Fill(list, {{{0, 0}, {5, -5}, {10, 0}}, {{0, 0}, {5, 0}, {10, 0}}, {{0, 0}, {5, 5}, {10, 0}},
                {{10, 0}, {15, 0}, {20, 0}},
                {{20, 0}, {25, -5}, {30, 0}}, {{20, 0}, {25, 0}, {30, 0}}, {{20, 0}, {25, 5}, {30, 0}}});
    const auto polygons = Polygons(list);
    ASSERT_EQ(polygons.size(), 6u);
    std::vector<double> areas;
    for (const Chain& p : polygons) {
        EXPECT_EQ(std::find(p.begin(), p.end(), std::make_pair(15, 0)), p.end());
        areas.push_back(Area(p));
    }
    std::sort(areas.begin(), areas.end());
    EXPECT_EQ(areas, (std::vector<double>{25, 25, 25, 25, 50, 50}));
}

TEST(Polygons, NoJunctionNoPolygonAndCancel)
{
    {
        CVectorResultList ring;
        Fill(ring, {{{0, 0}, {5, 0}, {5, 5}, {0, 0}}});
        EXPECT_TRUE(Polygons(ring).empty());
    }
    {
        GaugeFixture g;
        g.log.cancelAt = 1;
        CVectorResultList list;
        Fill(list, {{{0, 0}, {5, -5}, {10, 0}}, {{0, 0}, {5, 0}, {10, 0}}, {{0, 0}, {5, 5}, {10, 0}}});
        EXPECT_TRUE(Polygons(list, g.gauge.get()).empty());
        EXPECT_TRUE(g.Showed("Create Polygons ..."));
    }
}

TEST(Polygons, TracedGridAgreesWithGeosAndGdal)
{
    // A grid of 3 x 2 cells of 3-px strokes with a ring across it, thinned,
    // traced and cleaned as the vectorizing run does.
    auto m = BlankMatrix(90, 110);
    for (int y = 10; y <= 80; ++y)
        for (int x = 10; x <= 100; ++x) {
            const bool grid = std::abs(x - 11) <= 1 || std::abs(x - 41) <= 1 || std::abs(x - 71) <= 1 ||
                              std::abs(x - 99) <= 1 || std::abs(y - 11) <= 1 || std::abs(y - 45) <= 1 ||
                              std::abs(y - 79) <= 1;
            const double r = std::hypot(x - 56.0, y - 45.0);
            if (grid || (r >= 20 && r < 23)) m->RowPtr(y)[x] = 0;
        }
    CThinImageProcessing thin;
    ASSERT_TRUE(thin.EnhancedThin(*m));
    const int enclosed = GdalEnclosedRegions(*m);
    EXPECT_EQ(enclosed, CountTopology(*m).holes);
    const int potraceHoles = PotraceHoles(*m);

    CRasterVectorProcessing rvp;
    CVectorResultList list;
    rvp.TraceLines(*m, list);
    rvp.SnapLineEnds(list, 3);
    rvp.CombineLineSegments(list);
    rvp.CleanLineSegments(list, 10);
    rvp.SnapLineEnds(list, 10);
    rvp.CombineLineSegments(list);

    const std::vector<double> geos = GeosFaceAreas(list);
    std::vector<double> ours;
    for (const Chain& p : Polygons(list)) ours.push_back(Area(p));
    std::sort(ours.begin(), ours.end());
    ASSERT_EQ(ours.size(), geos.size() + 1);  // the faces, and the outline of the network
    EXPECT_EQ(std::vector<double>(ours.begin(), ours.end() - 1), geos);
    double sum = 0;
    for (double a : geos) sum += a;
    EXPECT_DOUBLE_EQ(ours.back(), sum);
    EXPECT_EQ(static_cast<int>(geos.size()), enclosed);
    EXPECT_EQ(enclosed, 12);  // six cells, and six more where the ring cuts them
    if (potraceHoles >= 0) {
        EXPECT_EQ(potraceHoles, enclosed);
    }
}
