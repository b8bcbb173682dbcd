// File Import end to end on the fixtures: vertices, rings and attributes as
// ogrinfo reports them, the routes, the file's layer, and failed imports
// that leave the project as it was.
#include "IoTestSupport.h"

#include "io/ImportDatDlg.h"

#include "doc/DocLayerList.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Every real vertex of the document's objects, in list order.
std::vector<double> RealCoords(CPlotixDoc& doc)
{
    std::vector<double> out;
    doc.m_DispList.ForEach([&out](CDrawObject* obj) {
        const DPoint2* pts = obj->GetRealPoints();
        for (int i = 0; i < obj->GetPointCount(); ++i) {
            out.push_back(pts[i].x);
            out.push_back(pts[i].y);
        }
    });
    return out;
}

// The same text, or the same decimal number ("12.5" and "12.500000000000000").
bool SameValue(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    char* endA = nullptr;
    char* endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
    return !a.empty() && !b.empty() && *endA == '\0' && *endB == '\0' && x == y;
}

double Range(const std::vector<double>& v)
{
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return v.empty() ? 1.0 : std::max(1.0, *hi - *lo);
}

}  // namespace

TEST_F(ImportTest, VectorFixturesArriveWithOgrinfosVerticesRingsAndAttributes)
{
    for (const char* file : {"source.geojson", "utm.shp", "source.kml", "point.gpx", "source.dxf", "source.mif"}) {
        SCOPED_TRACE(file);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        ResetProject(*doc);
        RunImport(Fixture(file));
        const fixtures::OgrReport expected = fixtures::ReadOgrInfo(file);
        const std::vector<double> coords = RealCoords(*doc);
        ASSERT_EQ(coords.size(), expected.coords.size());
        const double tolerance = 1e-6 * Range(expected.coords);
        for (std::size_t i = 0; i < coords.size(); ++i) EXPECT_NEAR(coords[i], expected.coords[i], tolerance) << i;

        std::vector<int> rings;
        std::vector<std::pair<std::string, std::string>> fields;
        doc->m_DispList.ForEach([&](CDrawObject* obj) {
            if (auto* polygon = dynamic_cast<CDrawPolygon*>(obj)) rings.push_back(std::max(1, polygon->GetPartCount()));
        });
        // Each feature's values sit in the fields of its name.
        for (const auto& [name, value] : expected.fields) {
            const int field = doc->m_DataListMgr.FindField(CString::FromUtf8(name));
            ASSERT_GE(field, 0) << name;
            bool found = false;
            // Decimal numbers come in in their shortest form.
            doc->m_DispList.ForEach([&](CDrawObject* obj) { found = found || SameValue(obj->GetAttribute(field).ToUtf8(), value); });
            EXPECT_TRUE(found) << name << " = " << value;
        }
        EXPECT_EQ(rings, expected.polygonRings);
        EXPECT_EQ(doc->GetUndoList().GetCount(), 1);
        EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_IMPORT);
    }
}

TEST_F(ImportTest, AUtmShapefileIntoALatLongProjectAgreesWithCs2cs)
{
    // A latitude/longitude project that is in use: the data is projected into it.
    CCalibrationObject& calib = doc->GetTabCalib();
    calib.GetProjCalib().SetGCSDef(MakeGeographicDef(*gcs::GCSKnownDatumsList::Instance().Get(0)));
    calib.m_UseCoordSys = calib.m_CoordSysActive = 1;
    calib.SetCalibUnits(CALIB_LATLONG);
    AddLine(0);
    RunImport(Fixture("utm.shp"));

    const fixtures::OgrReport utm = fixtures::ReadOgrInfo("utm.shp");
    std::string input;
    for (std::size_t i = 0; i < utm.coords.size(); i += 2)
        input += std::to_string(utm.coords[i]) + " " + std::to_string(utm.coords[i + 1]) + "\n";
    const std::string in = WriteTemp("utm-points.txt", input);
    const std::string out = fixtures::RunTool(
        "cs2cs -f %.10f +proj=utm +zone=33 +datum=WGS84 +to +proj=longlat +datum=WGS84 < '" + in + "'");
    std::vector<double> expected;
    std::size_t at = 0;
    while (at < out.size()) {
        char* end = nullptr;
        const double v = std::strtod(out.c_str() + at, &end);
        if (end == out.c_str() + at) {
            ++at;
            continue;
        }
        expected.push_back(v);
        at = static_cast<std::size_t>(end - out.c_str());
    }
    // cs2cs writes longitude, latitude and a height.
    std::vector<double> lonLat;
    for (std::size_t i = 0; i + 2 < expected.size() + 1 && i < expected.size(); i += 3) {
        lonLat.push_back(expected[i]);
        lonLat.push_back(expected[i + 1]);
    }
    std::vector<double> coords = RealCoords(*doc);
    coords.erase(coords.begin(), coords.begin() + 4);  // the project's own line
    ASSERT_EQ(coords.size(), lonLat.size());
    for (std::size_t i = 0; i < coords.size(); ++i) EXPECT_NEAR(coords[i], lonLat[i], 1e-6 * Range(lonLat)) << i;
}

// A line object holds one line: a drawing's block reference of several
// lines (one feature of several parts to GDAL) comes in as one line per
// member, placed and scaled as the reference puts it, each with the
// reference's own fields.
TEST_F(ImportTest, ABlockReferenceOfLinesComesInAsALinePerMember)
{
    const std::string file = WriteTemp(
        "block.dxf",
        "0\nSECTION\n2\nHEADER\n0\nENDSEC\n"
        "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nFRAME\n70\n0\n10\n0\n20\n0\n30\n0\n"
        "0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n10\n21\n0\n31\n0\n"
        "0\nLINE\n8\n0\n10\n10\n20\n0\n30\n0\n11\n10\n21\n5\n31\n0\n0\nENDBLK\n0\nENDSEC\n"
        "0\nSECTION\n2\nENTITIES\n"
        "0\nINSERT\n5\n2A\n8\nBorder\n2\nFRAME\n10\n100\n20\n200\n30\n0\n41\n2\n42\n2\n"
        "0\nLINE\n5\n2B\n8\nRoads\n10\n0\n20\n0\n30\n0\n11\n1\n21\n1\n31\n0\n0\nENDSEC\n0\nEOF\n");
    RunImport(CString::FromUtf8(file));
    EXPECT_TRUE(presenter.texts.empty());

    const int handle = doc->m_DataListMgr.FindField(u"EntityHandle");
    ASSERT_GE(handle, 0);
    std::vector<std::pair<std::string, std::vector<double>>> lines;
    doc->m_DispList.ForEach([&](CDrawObject* obj) {
        ASSERT_NE(dynamic_cast<CDrawPolyline*>(obj), nullptr);
        std::vector<double> coords;
        const DPoint2* pts = obj->GetRealPoints();
        for (int i = 0; i < obj->GetPointCount(); ++i) coords.insert(coords.end(), {pts[i].x, pts[i].y});
        lines.emplace_back(obj->GetAttribute(handle).ToUtf8(), coords);
    });
    std::sort(lines.begin(), lines.end());
    const std::vector<std::pair<std::string, std::vector<double>>> expected = {
        {"2A", {100, 200, 120, 200}}, {"2A", {120, 200, 120, 210}}, {"2B", {0, 0, 1, 1}}};
    EXPECT_EQ(lines, expected);
}

TEST_F(ImportTest, FileLayersTakeTheNameThenNumberedForms)
{
    for (const char16_t* expected : {u"a", u"a-2", u"a-3"}) {
        std::shared_ptr<CLayer> layer = CreateImportLayer(*doc, u"a", nullptr);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->GetName(), CString(expected));
        EXPECT_EQ(GetCurrentLayerId(*doc), layer->GetID());
    }
}

TEST_F(ImportTest, RoutesFollowTheFiltersKind)
{
    // A LAS file in capitals goes to the LAS route without a filter match.
    const std::string las = WriteTemp("WELL.LAS", "~Version\n");
    RunImport(CString::FromUtf8(las));
    EXPECT_EQ(prompts.filterAsked, 0);
    EXPECT_TRUE(presenter.Saw("LAS file version not supported"));

    // No filter reads the file: the error, and no Select Format dialog.
    presenter.Clear();
    const std::string junk = WriteTemp("junk.xyz", "nothing to see");
    RunImport(CString::FromUtf8(junk));
    EXPECT_EQ(prompts.filterAsked, 0);
    EXPECT_TRUE(presenter.Saw("No filters were found that could read '"));

    // A data file whose dialog is cancelled tries the drawing route of its filter.
    prompts.dataFile = nullptr;
    RunImport(Fixture("points.csv"));
    EXPECT_EQ(prompts.dataFileAsked, 1);
    EXPECT_EQ(doc->m_DispList.GetCount(), 0);
}

namespace {

// Records what the exchange library is asked to do.
class RecordingIoManager : public vtio::IoManager {
public:
    bool ImportFromFile(const vtio::CFilterInfo& filter, const shr::GString&, bool mayAskOptions) override
    {
        calls.emplace_back(filter.id, mayAskOptions);
        return false;
    }
    std::vector<std::pair<CString, bool>> calls;
};

class ImportWithFakeLibrary : public CImport {
public:
    explicit ImportWithFakeLibrary(CPlotixDoc* doc) : CImport(doc)
    {
        auto fake = std::make_unique<RecordingIoManager>();
        recorder = fake.get();
        m_io = std::move(fake);
    }
    RecordingIoManager* recorder;
};

}  // namespace

TEST_F(ImportTest, MetafilesNeverAskForOptions)
{
    ImportWithFakeLibrary import(doc.get());
    for (const char16_t* id : {u"ioEmf", u"ioWmf", u"ioDxf"}) {
        vtio::CFilterInfo filter;
        filter.id = id;
        filter.kind = vtio::FILTER_METAFILE;
        import.ImportFile(u"drawing.emf", filter, true);
    }
    ASSERT_EQ(import.recorder->calls.size(), 3u);
    EXPECT_FALSE(import.recorder->calls[0].second);
    EXPECT_FALSE(import.recorder->calls[1].second);
    EXPECT_TRUE(import.recorder->calls[2].second);
}

TEST_F(ImportTest, FailedImportsLeaveTheProjectAsItWas)
{
    // A project in use: a line, a field, a layer, a calibration, a step.
    AddLine(0);
    doc->m_DataListMgr.AddField({u"Depth", 1});
    doc->AddUndo(UNDO_MOVE, nullptr, nullptr, nullptr);
    CCalibrationObject& calib = doc->GetTabCalib();
    calib.GetProjCalib().SetGCSDef(MakeGeographicDef(*gcs::GCSKnownDatumsList::Instance().Get(0)));
    calib.m_UseCoordSys = calib.m_CoordSysActive = 1;
    const CCalibrationObject calibBefore = calib;
    const std::vector<CString> layers = LayerNames(), fields = FieldNames();
    const ProjectLimits limits = GetProjectLimits(*doc);
    CUndo* head = doc->GetUndoList().GetHead();
    const int objects = doc->m_DispList.GetCount();

    auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(LayerNames(), layers);
        EXPECT_EQ(FieldNames(), fields);
        const ProjectLimits now = GetProjectLimits(*doc);
        EXPECT_EQ(now.m_Xmin, limits.m_Xmin);
        EXPECT_EQ(now.m_Ymax, limits.m_Ymax);
        EXPECT_EQ(now.m_XUnits, limits.m_XUnits);
        EXPECT_TRUE(doc->GetTabCalib() == calibBefore);
        EXPECT_TRUE(doc->GetTabCalib().GetProjCalib() == calibBefore.GetProjCalib());
        EXPECT_EQ(doc->GetUndoList().GetCount(), 1);
        EXPECT_EQ(doc->GetUndoList().GetHead(), head);
        EXPECT_EQ(doc->m_DispList.GetCount(), objects);
    };

    // An unreadable file.
    const std::string broken = WriteTemp("broken.geojson", "{\"type\": \"FeatureCollection\", \"features\": [");
    RunImport(CString::FromUtf8(broken));
    unchanged("unreadable");

    // The coordinate-system dialog cancelled.
    prompts.assignSystem = false;
    RunImport(Fixture("text.dxf"));
    unchanged("cancelled");

    // Every object invalid: far outside the earth once taken as UTM.
    prompts.assignSystem = true;
    prompts.chooseSystem = [](CCalibrationObject& c) { io_test::UseUtm33(c); };
    const std::string far = WriteTemp("far.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nL\n10\n1e20\n20\n1e20\n30\n0\n11\n"
                                                 "2e20\n21\n2e20\n31\n0\n0\nENDSEC\n0\nEOF\n");
    RunImport(CString::FromUtf8(far));
    EXPECT_TRUE(presenter.Saw("None of the objects in the document could be imported."));
    unchanged("invalid objects");
}

namespace {

// The features with a geometry that GDAL's reader gives of a file, as
// ogrinfo lists them: their "name" values in file order, an empty one
// for a feature without.
std::vector<std::string> OgrNamesWithGeometry(const std::string& file)
{
    const std::string text = fixtures::RunTool("ogrinfo -ro -al -q '" + file + "' 2>/dev/null");
    std::vector<std::string> names;
    std::string name;
    bool feature = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.rfind("OGRFeature(", 0) == 0) {
            feature = true;
            name.clear();
        } else if (line.rfind("  name (String) = ", 0) == 0) {
            name = line.substr(18) == "(null)" ? std::string() : line.substr(18);
        } else if (feature && line.size() > 2 && line.rfind("  ", 0) == 0 && std::isupper(static_cast<unsigned char>(line[2])) &&
                   line.find(" (") != std::string::npos && line.find(" = ") == std::string::npos) {
            names.push_back(name);
            feature = false;
        }
    }
    return names;
}

}  // namespace

// A file cut short, as a logger or a transfer that stopped leaves it, in
// each vector format that File Import reads: what GDAL's reader gives of
// it comes in (the objects and their values as ogrinfo lists them) and the
// import says that the file was not read whole and why. A file whose
// reader takes none of it, of a kind that a filter reads, is said to be
// unreadable with the reader's reason, and the project stays as it was.
TEST_F(ImportTest, AFileCutShortKeepsWhatItsReaderGivesAndSaysWhy)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(::testing::TempDir()) / "cut-short";
    fs::remove_all(dir);
    fs::create_directories(dir);
    // 300 lines of three vertices, each with its name and a value.
    std::string json = "{\"type\":\"FeatureCollection\",\"features\":[";
    for (int i = 0; i < 300; ++i) {
        const double x = 8 + i * 0.001, y = 47 + i * 0.001;
        json += std::string(i ? "," : "") + "{\"type\":\"Feature\",\"properties\":{\"name\":\"f" + std::to_string(i) +
                "\",\"value\":" + std::to_string(i * 1.5) + "},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[" +
                std::to_string(x) + "," + std::to_string(y) + "],[" + std::to_string(x + 0.01) + "," +
                std::to_string(y + 0.005) + "],[" + std::to_string(x + 0.02) + "," + std::to_string(y) + "]]}}";
    }
    std::ofstream(dir / "good.geojson") << json << "]}";
    // A logger's track: two waypoints and 2,400 track points, cut at
    // 200,000 of its some 234,000 bytes, inside the track.
    std::string gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"logger\" "
                      "xmlns=\"http://www.topografix.com/GPX/1/1\">\n<wpt lat=\"47.1\" lon=\"8.1\"><name>A</name></wpt>\n"
                      "<wpt lat=\"47.2\" lon=\"8.2\"><name>B</name></wpt>\n<trk><name>T</name><trkseg>\n";
    for (int i = 0; i < 2400; ++i)
        gpx += "<trkpt lat=\"" + std::to_string(47 + i * 1e-5) + "\" lon=\"" + std::to_string(8 + i * 1e-5) +
               "\"><ele>400</ele><time>2020-01-01T00:00:00Z</time></trkpt>\n";
    std::ofstream(dir / "track.gpx") << gpx << "</trkseg></trk>\n</gpx>\n";
    // An Arc/Info export of 200 arcs (GDAL writes none).
    std::string e00 = "EXP  0 /HOME/LINES.E00\nARC  2\n";
    for (int i = 1; i <= 200; ++i) {
        char arc[160];
        std::snprintf(arc, sizeof arc, "%10d%10d%10d%10d%10d%10d%10d\n% .7E% .7E% .7E% .7E\n", i, i, 1, 0, 0, 0, 2, i * 1.0,
                      i * 2.0, i + 1.0, i * 2.0 + 1);
        e00 += arc;
    }
    std::ofstream(dir / "lines.e00") << e00 << "        -1         0         0         0         0         0         0\nEOS\n";

    struct Case {
        const char* file;     // written by ogr2ogr from the lines, or the track as it is
        const char* options;  // ogr2ogr's
        const char* cut;      // the file of the set that is cut short
        double keep;          // the part of it kept, or (above 1) its bytes kept
        const char* message;  // the message, in part
        bool kept;            // objects come in
    };
    const Case cases[] = {
        {"track.gpx", nullptr, "track.gpx", 200000,
         "was not read whole (2092 features read): XML parsing of GPX file failed : unclosed token", true},
        {"lines.gpx", "-f GPX -nlt LINESTRING -nln routes -select name", "lines.gpx", 0.5,
         "features read): XML parsing of GPX file failed : unclosed token", true},
        {"lines.gml", "-f GML", "lines.gml", 0.5, "features read): XML parsing of GML file failed : unclosed token", true},
        {"early.gml", "-f GML", "early.gml", 800, "(0 features read): XML parsing of GML file failed", false},
        {"lines.shp", "-f 'ESRI Shapefile'", "lines.shp", 0.5, "features read): Error in fread() reading object", true},
        {"lines.mif", "-f 'MapInfo File'", "lines.mif", 0.5,
         "features read): it holds fewer objects than its .mid file holds rows (300)", true},
        {"lines.tab", "-f 'MapInfo File'", "lines.map", 0.6, "features read): Can't access coordinate block", true},
        {"lines.dxf", "-f DXF -select ''", "lines.dxf", 0.5, "features read): ", true},
        {"lines.dgn", "-f DGN -select ''", "lines.dgn", 0.6, "features read): it ends inside an element", true},
        {"lines.geojson", "-f GeoJSON", "lines.geojson", 0.5, "' as GeoJSON.\nAt line ", false},
        {"lines.kml", "-f KML", "lines.kml", 0.5, "' as Keyhole Markup Language.\nERROR parsing kml ", false},
        {"lines.gpkg", "-f GPKG", "lines.gpkg", 0.5, "' as GeoPackage.\ndatabase disk image is malformed", false},
        // GDAL's reader gives no reason.
        {"lines.e00", nullptr, "lines.e00", 0.5, "' as Arc/Info Export Coverage.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = dir / c.file, cut = dir / c.cut;
        if (c.options)
            fixtures::RunTool("ogr2ogr " + std::string(c.options) + " '" + file.string() + "' '" +
                              (dir / "good.geojson").string() + "' 2>/dev/null");
        ASSERT_TRUE(fs::exists(cut));
        std::vector<CString> layers;
        const auto import = [&] {
            doc = std::make_unique<CPlotixDoc>();
            doc->EnsureLayer();
            ResetProject(*doc);
            layers = LayerNames();
            presenter.Clear();
            RunImport(CString::FromUtf8(file.string()));
        };
        // Whole, the file comes in without a word.
        import();
        EXPECT_GT(doc->m_DispList.GetCount(), 0);
        EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();

        fs::resize_file(cut, static_cast<std::uintmax_t>(c.keep > 1 ? c.keep : fs::file_size(cut) * c.keep));
        const std::vector<std::string> expected = OgrNamesWithGeometry(file.string());
        import();
        EXPECT_FALSE(presenter.Saw("No filters were found")) << presenter.Last();
        ASSERT_EQ(presenter.Count(c.message), 1) << ::testing::PrintToString(presenter.Shown());
        if (!c.kept) {
            EXPECT_EQ(doc->m_DispList.GetCount(), 0);
            EXPECT_EQ(LayerNames(), layers);
            if (!presenter.Saw("not read whole")) {
                EXPECT_EQ(presenter.Last().find("Unable to read '" + file.string()), 0u);
            }
            continue;
        }
        EXPECT_FALSE(presenter.Saw("None of the objects")) << presenter.Last();
        ASSERT_GT(expected.size(), 1u);
        EXPECT_EQ(doc->m_DispList.GetCount(), static_cast<int>(expected.size()));
        const int field = doc->m_DataListMgr.FindField(u"name");
        std::vector<std::string> names;
        doc->m_DispList.ForEach(
            [&](CDrawObject* obj) { names.push_back(field >= 0 ? obj->GetAttribute(field).ToUtf8() : std::string()); });
        EXPECT_EQ(names, expected);
    }
}
