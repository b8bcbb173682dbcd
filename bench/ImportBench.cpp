// Importing a shapefile of 100,000 polylines of 50 vertices with 5 fields
// into an empty project (the drawing route: read, convert, move into the
// document with undo, fields and values), beside a plain OGR read of the
// same file (every feature, its geometry's vertices and its field texts
// fetched, nothing built). Each reports features per second; the import
// should stay within 3 times the plain read's time.
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "io/Import.h"
#include "io/ImportPrompts.h"
#include "objects/AttrServices.h"

#include <plotix_err/ErrorReporter.h>

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// Times the program's shapefile import beside a bare OGR read of the same file. Shared builds one
// Fixture on first use, which installs the settings, services and prompts that the import runs
// with and writes the shapefile. Both benchmarks then open that file anew in each pass, and both
// report kFeatures items a pass, so their rates compare directly. The import also gets a new
// document each pass, made and destroyed with the timer stopped.
constexpr int kFeatures = 100000;
constexpr int kVertices = 50;
constexpr int kFields = 5;

struct DocServices : plotix::IAttrServices {
    int GetCurrentFileVersion() const override { return plotix::kCurrentFileVersion; }
};

// No file or system questions: the data is taken as it is.
struct TakeAsItIs : IImportPrompts {
    bool ChooseFiles(const CString&, std::vector<CString>&) override { return false; }
    bool ChooseFilter(const CString&, const vtio::IoFilterList&, const vtio::IoFilterList&, int&) override { return false; }
    // Returns true but leaves the object as it came, so the import goes on without a coordinate
    // system being chosen here. The other prompts answer with a refusal or a cancel.
    bool AssignCoordinateSystem(CCalibrationObject&) override { return true; }
    int RunDataFileDialog(CImportDatDlg&) override { return IDCANCEL; }
};

struct Fixture {
    Fixture()
    {
        GDALAllRegister();
        plotix_err::CErrorReporter::Instance().ClearFlag(plotix_err::CErrorReporter::FLAG_SHOW_BOXES);
        plotix::SetAttrServices(&services);
        SetDocSettings(&settings);
        SetImportPrompts(&prompts);
        // The process number in the name keeps two runs at the same time from writing into one
        // folder.
        folder = std::filesystem::temp_directory_path() / ("plotix-import-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = (folder / "lines.shp").string();
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
        // Closed when the constructor ends, which completes the file on disk before a benchmark
        // opens it.
        std::unique_ptr<GDALDataset> ds(driver->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
        OGRLayer* layer = ds->CreateLayer("lines", nullptr, wkbLineString, nullptr);
        for (int f = 0; f < kFields; ++f) {
            // Odd fields are real and even ones text, so five fields make three of text and two of
            // numbers.
            OGRFieldDefn field(("field" + std::to_string(f)).c_str(), f % 2 ? OFTReal : OFTString);
            layer->CreateField(&field);
        }
        for (int i = 0; i < kFeatures; ++i) {
            OGRFeature feature(layer->GetLayerDefn());
            OGRLineString line;
            // Features stand on a grid of 300 columns with a spacing of 1000. Feature 301 is in
            // column 1, row 1: it starts at (1000, 1000) and its 50 vertices, 3 apart, end at x =
            // 1147, well short of the next column. v % 7 makes a sawtooth, so the vertices are not
            // all on one line.
            for (int v = 0; v < kVertices; ++v) line.addPoint(1000.0 * (i % 300) + v * 3.0, 1000.0 * (i / 300) + (v % 7));
            // SetGeometry stores a copy, so the line may stay a local.
            feature.SetGeometry(&line);
            for (int f = 0; f < kFields; ++f)
                if (f % 2)
                    feature.SetField(f, i * 0.5 + f);
                else
                    feature.SetField(f, ("name " + std::to_string(i + f)).c_str());
            if (layer->CreateFeature(&feature) != OGRERR_NONE) std::abort();  // no file to time
        }
        filter.id = u"ioShape";
        filter.kind = vtio::FILTER_VECTOR;
        filter.description = u"ESRI Shapefile";
        filter.drivers = u"ESRI Shapefile";
    }
    ~Fixture()
    {
        // The prompts are a member of this object, so the pointer to them is withdrawn before they
        // are destroyed.
        SetImportPrompts(nullptr);
        std::filesystem::remove_all(folder);
    }
    DocServices services;
    CMemoryDocSettings settings;
    TakeAsItIs prompts;
    std::filesystem::path folder;
    std::string path;
    vtio::CFilterInfo filter;
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

void BM_PlainOgrRead(benchmark::State& state)
{
    Fixture& f = Shared();
    // Kept outside the loop so that its memory is reused; after the first feature, resize to 50
    // points allocates nothing.
    std::vector<OGRRawPoint> points;
    for (auto _ : state) {
        std::unique_ptr<GDALDataset> ds(
            static_cast<GDALDataset*>(GDALOpenEx(f.path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
        std::size_t chars = 0;
        for (auto& feature : ds->GetLayer(0)) {
            const OGRLineString* line = feature->GetGeometryRef()->toLineString();
            points.resize(static_cast<std::size_t>(line->getNumPoints()));
            line->getPoints(points.data());
            // The real fields are turned into text here too, which is part of the time. Summing
            // the lengths gives the fetched texts a use, and the sum is handed to DoNotOptimize
            // below.
            for (int i = 0; i < kFields; ++i) chars += std::strlen(feature->GetFieldAsString(i));
        }
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
}

void BM_ImportShapefile(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        ResetProject(*doc);
        state.ResumeTiming();
        {
            // The inner block ends the importer's life while the timer runs and while the document
            // it points to still exists.
            CImport import(doc.get());
            // ApplyNamedIds runs only if ImportFile succeeded.
            if (!import.ImportFile(CString::FromUtf8(f.path), f.filter, false) || !import.ApplyNamedIds())
                state.SkipWithError("the import failed");
        }
        state.PauseTiming();
        // Each feature has to arrive as one object; the check and the teardown stay out of the
        // time.
        if (doc->m_DispList.GetCount() != kFeatures) state.SkipWithError("objects missing");
        doc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFeatures);
}

}  // namespace

BENCHMARK(BM_PlainOgrRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImportShapefile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Written out instead of BENCHMARK_MAIN so that a QCoreApplication exists while the benchmarks
// run. Initialize takes its own flags out of argc and argv.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
