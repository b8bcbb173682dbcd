// A display list of 100,000 polylines of 100 vertices each, spread over a
// drawing 20 inches square: picking the object at a point, and drawing the
// whole list into a 2000 x 2000 image, beside a bare QPainter::drawPolyline
// of the same polylines into the same image (goal: the list draws at least
// half as fast as the bare painter). Picking asks the list's bounds index
// (goal: within 2x of a bare R-tree query of the bounds, which stands beside
// it as the anchor).
// The raster export of the list to a 20,000 x 20,000 GeoTIFF in 64 MB
// bands, smoothed (the default) and not, runs beside GDALRasterizeLayers of
// the same lines to the same size (goal: within 2x).
#include "objects/DisplayList.h"
#include "objects/DrawPolyline.h"
#include "objects/GraphicsPX.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"

#include <vtexchange/IoManager.h>
#include <vtrender/Image.h>

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <QPainter>

#include "GuiBenchMain.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

namespace {

constexpr int kLines = 100000;
constexpr int kVertices = 100;
constexpr double kExtent = 20e6;  // logical units: 20 inches

// The document as far as drawing and picking ask: three visible layers.
class BenchDocument : public IObjectDocument {
public:
    BenchDocument()
    {
        for (BYTE id : {1, 2, 3}) layers.push_back(std::make_shared<CLayer>(id));
    }
    const CLayerList& GetLayerList() const override { return layers; }
    std::shared_ptr<CLayer> GetLayerById(BYTE id) override
    {
        for (const auto& l : layers)
            if (l->GetID() == id) return l;
        layers.push_back(std::make_shared<CLayer>(id));
        return layers.back();
    }
    bool LayerExist(BYTE id) const override
    {
        for (const auto& l : layers)
            if (l->GetID() == id) return true;
        return false;
    }
    void ApplyLayerScheme(BYTE, CDrawObject&) override {}
    int GetFieldCount() const override { return 0; }
    int FindField(const CString&) const override { return -1; }
    CString GetFieldName(int) const override { return CString(); }
    int GetZLevelField() const override { return -1; }
    void LogicalToWorld(DPoint2*, int) const override {}
    DMat2 GetWorldToLogicalMatrix() const override { return DMat2(); }
    bool LogicalToMap(DPoint2*, int) override { return true; }
    IObjectCalibration& GetTabCalib() override { std::abort(); }
    AREA_UNITS GetAreaUnits() const override { return AREA_SQUARE_METERS; }
    void ConvertPointsToMeters(CALIB_UNITS, DPoint2*, int) const override {}
    void ConvertPointsFromMeters(CALIB_UNITS, DPoint2*, int) const override {}
    double ConvertAreaFromSquareMeters(AREA_UNITS, double area) const override { return area; }
    double GetSnapTolerance() const override { return 0; }
    bool GetSnapPolylineEnds() const override { return false; }
    int GetLoadedFileVersion() const override { return 284; }
    void LoadDefaultLineAttr(CLineAttr&) const override {}
    const CMarkerAttr& GetCalibMarkerAttr() const override { return m_calibMarker; }
    CDisplayList& GetDisplayList() override { return list; }
    IUndoStep* AddUndo(int, CDisplayList*, CDrawObject*) override { return nullptr; }
    void UpdateAllViews(const CRect*) override {}
    void DeleteSelected(IUndoStep*) override {}

    CLayerList layers;
    CDisplayList list;
    CMarkerAttr m_calibMarker;
};

// Random walks of short steps, on the three layers in turn.
BenchDocument& Drawing()
{
    static BenchDocument* doc = [] {
        auto* d = new BenchDocument;
        objsvc::SetDocument(d);
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> where(0.0, kExtent), step(-20000.0, 20000.0);
        std::vector<DPoint2> pts(kVertices);
        CLineAttr line;
        for (int i = 0; i < kLines; ++i) {
            DPoint2 p(where(rng), where(rng));
            for (DPoint2& v : pts) {
                v = p;
                p += DPoint2(step(rng), step(rng));
            }
            d->list.AddTail(CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), kVertices, line,
                                                                   static_cast<BYTE>(1 + i % 3)));
        }
        return d;
    }();
    return *doc;
}

void BM_FindObjectAtPoint(benchmark::State& state)
{
    CDisplayList& list = Drawing().list;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> where(0, static_cast<int>(kExtent));
    // The first pick after a change scans the list, the second builds the
    // index: picks between edits are what is timed.
    for (int i = 0; i < 2; ++i) benchmark::DoNotOptimize(list.FindObjectAtPoint(nullptr, CPoint(0, 0)));
    for (auto _ : state) {
        CDrawObject* hit = list.FindObjectAtPoint(nullptr, CPoint(where(rng), where(rng)));
        benchmark::DoNotOptimize(hit);
    }
    state.counters["objects"] = kLines;
}
BENCHMARK(BM_FindObjectAtPoint)->Unit(benchmark::kMicrosecond);

// The anchor of the hit test: a bare Boost.Geometry R-tree of the objects'
// bounds queried with the same square around the point.
void BM_RtreeQueryAtPoint(benchmark::State& state)
{
    namespace bg = boost::geometry;
    namespace bgi = boost::geometry::index;
    using Box = bg::model::box<bg::model::point<double, 2, bg::cs::cartesian>>;
    std::vector<std::pair<Box, const CDrawObject*>> boxes;
    Drawing().list.ForEachConst([&](const CDrawObject* obj) {
        const CRect b = obj->GetBounds();
        boxes.emplace_back(Box({double(b.left), double(b.top)}, {double(b.right), double(b.bottom)}), obj);
    });
    bgi::rtree<std::pair<Box, const CDrawObject*>, bgi::rstar<16>> tree(boxes.begin(), boxes.end());
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> where(0, static_cast<int>(kExtent));
    std::vector<std::pair<Box, const CDrawObject*>> hits;
    for (auto _ : state) {
        const double x = where(rng), y = where(rng);
        hits.clear();
        tree.query(bgi::intersects(Box({x - 10000, y - 10000}, {x + 10000, y + 10000})), std::back_inserter(hits));
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["objects"] = kLines;
}
BENCHMARK(BM_RtreeQueryAtPoint)->Unit(benchmark::kMicrosecond);

void BM_DrawIntoImage(benchmark::State& state)
{
    CDisplayList& list = Drawing().list;
    vtd::Image image(2000, 2000);
    for (auto _ : state) {
        image.GetQImage().fill(Qt::transparent);
        GraphicsPX g(image, nullptr);
        g.SetTransform(shr::Mat3d(2000 / kExtent, 0, 0, 2000 / kExtent, 0, 0));
        list.Draw(g, nullptr, false, false);
    }
    state.counters["objects"] = kLines;
}
BENCHMARK(BM_DrawIntoImage)->Unit(benchmark::kMillisecond);

// The anchor: the same polylines straight through QPainter, with the same
// transform and a cosmetic pen.
void BM_RawDrawPolylineIntoImage(benchmark::State& state)
{
    CDisplayList& list = Drawing().list;
    std::vector<std::vector<QPointF>> lines;
    list.ForEachConst([&](const CDrawObject* obj) {
        const DPoint2* p = obj->GetLogicalPoints();
        std::vector<QPointF> q;
        for (int i = 0; i < obj->GetPointCount(); ++i) q.emplace_back(p[i].x, p[i].y);
        lines.push_back(std::move(q));
    });
    vtd::Image image(2000, 2000);
    for (auto _ : state) {
        image.GetQImage().fill(Qt::transparent);
        QPainter painter(&image.GetQImage());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setTransform(QTransform(2000 / kExtent, 0, 0, 2000 / kExtent, 0, 0));
        QPen pen(Qt::black, 0);
        painter.setPen(pen);
        for (const auto& q : lines) painter.drawPolyline(q.data(), static_cast<int>(q.size()));
    }
    state.counters["objects"] = kLines;
}
BENCHMARK(BM_RawDrawPolylineIntoImage)->Unit(benchmark::kMillisecond);

constexpr unsigned kExportSide = 20000;

struct NoContext : IExportContext {
    bool KeepLabelsApart() const override { return false; }
    bool IsLabelPass() const override { return false; }
    void LayerMarker(bool, const CString&) override {}
    void Metadata(const CString&, const CString&) override {}
};

std::filesystem::path BenchFolder()
{
    const auto dir = std::filesystem::temp_directory_path() / "plotix-raster-export-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

// state.range(0): the smoothing mode; 1 is the program's default ("Alias
// Lines" on), 0 burns the lines as GDAL does.
void BM_RasterExportInBands(benchmark::State& state)
{
    CDisplayList& list = Drawing().list;
    const std::string path = (BenchFolder() / "export.tif").string();
    vtio::CFilterInfo tif;
    tif.kind = vtio::FILTER_RASTER;
    tif.id = u"tif";
    tif.drivers = u"GTiff";
    NoContext context;
    for (auto _ : state) {
        vtio::IoManager io;
        io.GetGraphicsExport().SetSmoothingHint(state.range(0) != 0);
        if (io.BeginExportToFile(tif, CString::FromUtf8(path), false) != vtio::EXPORT_OK) state.SkipWithError("open");
        {
            GraphicsPX g(io, kExportSide, kExportSide, shr::ColorFormat::Rgb24, 300, 300,
                         shr::ColorReductionMethod::None, nullptr, 64u << 20);
            g.SetTransform(shr::Mat3d(kExportSide / kExtent, 0, 0, kExportSide / kExtent, 0, 0));
            g.SetSmoothMode(static_cast<int>(state.range(0)));
            list.DrawForExportInBands(g, context, false);
        }
        if (io.EndExportToFile() != vtio::EXPORT_OK) state.SkipWithError("write");
    }
    state.counters["objects"] = kLines;
}
BENCHMARK(BM_RasterExportInBands)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);

void BM_GdalRasterizeLayers(benchmark::State& state)
{
    GDALAllRegister();
    // The same lines in pixels, as an OGR layer in memory.
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("Memory");
    std::unique_ptr<GDALDataset> source(memory->Create("", 0, 0, 0, GDT_Unknown, nullptr));
    OGRLayer* layer = source->CreateLayer("lines", nullptr, wkbLineString, nullptr);
    CDisplayList& list = Drawing().list;
    const double scale = kExportSide / kExtent;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const std::vector<DPoint2> pts = list.GetNext(pos)->GetRealPointVector();
        OGRLineString line;
        for (const DPoint2& p : pts) line.addPoint(p.x * scale, p.y * scale);
        OGRFeature feature(layer->GetLayerDefn());
        feature.SetGeometry(&line);
        if (layer->CreateFeature(&feature) != OGRERR_NONE) std::abort();
    }
    const std::string path = (BenchFolder() / "rasterized.tif").string();
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    for (auto _ : state) {
        std::unique_ptr<GDALDataset> target(
            gtiff->Create(path.c_str(), kExportSide, kExportSide, 3, GDT_Byte, nullptr));
        const double geo[6] = {0, 1, 0, 0, 0, 1};
        target->SetGeoTransform(const_cast<double*>(geo));
        int bands[3] = {1, 2, 3};
        double burn[3] = {0, 0, 0};
        OGRLayerH layers[1] = {OGRLayer::ToHandle(layer)};
        GDALRasterizeLayers(GDALDataset::ToHandle(target.get()), 3, bands, 1, layers, nullptr, nullptr, burn,
                            nullptr, nullptr, nullptr);
    }
    state.counters["objects"] = kLines;
}
BENCHMARK(BM_GdalRasterizeLayers)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return benchsupport::RunWithGuiApplication(argc, argv); }
