// Files of the usual kinds, made by GDAL's tools from small text sources,
// go through File Import into a new project and out again through File
// Export; GDAL's tools read the result back: feature count, extent, system,
// field types and values.
#include "IoTestSupport.h"

#include "io/IoExport.h"

#include "doc/DocLayerList.h"
#include "objects/DrawMText.h"
#include "objects/DrawPolygon.h"

#include <commonlib/Logger.h>
#include <plotix_test/VectorOracle.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using io_test::FileSizeLimit;

struct LayerInfo {
    int features = 0;
    double extent[4] = {0, 0, 0, 0};  // x0, y0, x1, y1
    std::string epsg;                 // the system's code as gdalsrsinfo -e identifies it
    bool placed = false;              // ogrinfo gave an extent
};

// ogrinfo -so of each layer by its name.
std::map<std::string, LayerInfo> LayerSummaries(const fs::path& file)
{
    std::map<std::string, LayerInfo> layers;
    const std::string text = fixtures::RunTool("ogrinfo -ro -al -so '" + file.string() + "' 2>/dev/null");
    const std::regex name(R"(^Layer name: (.*)$)");
    const std::regex count(R"(^Feature Count: (\d+)$)");
    const std::regex extent(R"(^Extent: \((\S+), (\S+)\) - \((\S+), (\S+)\)$)");
    LayerInfo* info = nullptr;
    for (const std::string& line : fixtures::Lines(text)) {
        std::smatch m;
        if (std::regex_match(line, m, name)) info = &layers[m[1]];
        if (!info) continue;
        if (std::regex_match(line, m, count)) info->features = std::stoi(m[1]);
        if (std::regex_match(line, m, extent)) {
            for (int i = 0; i < 4; ++i) info->extent[i] = std::stod(m[i + 1]);
            info->placed = true;
        }
    }
    return layers;
}

// ogrinfo -so of every layer: counts added, extents joined.
LayerInfo Summary(const fs::path& file)
{
    LayerInfo info;
    bool first = true;
    for (const auto& [name, layer] : LayerSummaries(file)) {
        info.features += layer.features;
        if (!layer.placed) continue;
        for (int i = 0; i < 4; ++i)
            info.extent[i] = first    ? layer.extent[i]
                             : i < 2 ? std::min(info.extent[i], layer.extent[i])
                                     : std::max(info.extent[i], layer.extent[i]);
        first = false;
    }
    return info;
}

// The EPSG code gdalsrsinfo finds for a file's system ("" for none).
std::string Epsg(const fs::path& file)
{
    const std::string text = fixtures::RunTool("gdalsrsinfo -e '" + file.string() + "' 2>/dev/null");
    std::smatch m;
    static const std::regex code(R"(EPSG:(\d+))");
    return std::regex_search(text, m, code) ? std::string(m[1]) : std::string();
}

// The system of a file as gdalsrsinfo -o wkt1 writes it, on one line.
std::string Wkt1(const fs::path& file)
{
    const std::string text = fixtures::RunTool("gdalsrsinfo -o wkt1 '" + file.string() + "' 2>/dev/null");
    return std::regex_replace(text, std::regex(R"(\n\s*)"), "");
}

// Field name -> (type, values in feature order), as ogrinfo -al reports them.
std::map<std::string, std::pair<std::string, std::vector<std::string>>> Fields(const fs::path& file)
{
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> fields;
    const std::string text = fixtures::RunTool("ogrinfo -ro -al -q '" + file.string() + "' 2>/dev/null");
    const std::regex field(R"(^  (\S+) \((\w+)(?:\(\d+(?:\.\d+)?\))?\) = (.*)$)");
    for (const std::string& line : fixtures::Lines(text)) {
        std::smatch m;
        if (!std::regex_match(line, m, field)) continue;
        auto& f = fields[m[1]];
        f.first = m[2];
        f.second.push_back(m[3]);
    }
    return fields;
}

// The values of a field as ogrinfo gives them: text alike, numbers alike to
// the 15 digits that ogrinfo shows of a decimal number without a width.
void ExpectSameValues(const std::vector<std::string>& got, const std::vector<std::string>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        char* end = nullptr;
        const double w = std::strtod(want[i].c_str(), &end);
        if (*end || want[i].empty() || got[i] == want[i]) {
            EXPECT_EQ(got[i], want[i]) << i;
            continue;
        }
        EXPECT_NEAR(std::stod(got[i]), w, 1e-14 * std::abs(w)) << i << ": " << got[i];
    }
}

// A field of a file as GDAL's Python reads it: type, width and precision,
// and per feature its id and value (a decimal number in the shortest form
// that gives its double back, "None" where it has none).
struct GdalField {
    std::string type;
    int width = 0, precision = 0;
    std::vector<std::string> fids, values;
};
std::map<std::string, GdalField> GdalFields(const fs::path& file)
{
    static const char* script = R"(
import sys
from osgeo import ogr
ds = ogr.Open(sys.argv[1])
for layer in ds:
    d = layer.GetLayerDefn()
    for f in layer:
        for i in range(d.GetFieldCount()):
            fd = d.GetFieldDefn(i)
            v = f.GetField(i) if f.IsFieldSetAndNotNull(i) else None
            print(fd.GetName(), fd.GetTypeName(), fd.GetWidth(), fd.GetPrecision(), f.GetFID(),
                  repr(v) if isinstance(v, float) else str(v), sep='\t')
)";
    const fs::path py = file.parent_path() / "fields.py";
    std::ofstream(py) << script;
    std::map<std::string, GdalField> fields;
    const std::string text = fixtures::RunTool("/usr/bin/python3 '" + py.string() + "' '" + file.string() + "' 2>/dev/null");
    for (const std::string& line : fixtures::Lines(text)) {
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            parts.push_back(line.substr(from, tab - from));
        parts.push_back(line.substr(from));
        if (parts.size() != 6) continue;
        GdalField& f = fields[parts[0]];
        f.type = parts[1];
        f.width = std::stoi(parts[2]);
        f.precision = std::stoi(parts[3]);
        f.fids.push_back(parts[4]);
        f.values.push_back(parts[5]);
    }
    return fields;
}

std::string FileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ExpectSameExtent(const LayerInfo& got, const LayerInfo& want)
{
    const double size = std::max(want.extent[2] - want.extent[0], want.extent[3] - want.extent[1]);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.extent[i], want.extent[i], 1e-6 * size) << "extent " << i;
}

}  // namespace

class ExchangeRoundTrip : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        dir = fs::path(::testing::TempDir()) / ("round-trip-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
        ImportTest::TearDown();
    }
    void WriteText(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    void Tool(const std::string& command) const
    {
        ASSERT_EQ(std::system(("cd '" + dir.string() + "' && " + command + " >/dev/null 2>&1").c_str()), 0) << command;
    }
    // A new project, the file imported into it.
    void ImportIntoNewProject(const std::string& file)
    {
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        ResetProject(*doc);
        RunImport(CString::FromUtf8((dir / file).string()));
    }
    bool Export(const std::string& file, const char* id)
    {
        CIoExport exporter(*doc);
        Allow();
        return exporter.ExportToFile(CString::FromUtf8((dir / file).string()), CString::FromUtf8(id), false);
    }

    fs::path dir;
};

TEST_F(ExchangeRoundTrip, AGeographicShapefileKeepsItsSystemFieldTypesAndValues)
{
    const std::string longText(120, 'x');
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Name":"North","Pop":1200,"Area":12.5,"Note":")" + longText + R"("},
 "geometry":{"type":"Polygon","coordinates":[[[-84.5,33.5],[-84.0,33.5],[-84.0,34.0],[-84.5,33.5]]]}},
{"type":"Feature","properties":{"Name":"007","Pop":-3,"Area":0.25,"Note":"short"},
 "geometry":{"type":"Polygon","coordinates":[[[-83.5,32.5],[-83.0,32.75],[-83.25,33.25],[-83.5,32.5]]]}}]})");
    // gdalsrsinfo writes the .prj of NAD27 in ESRI's flavour.
    Tool("ogr2ogr -f 'ESRI Shapefile' -a_srs EPSG:4267 county.shp source.geojson");
    ImportIntoNewProject("county.shp");
    ASSERT_TRUE(Export("out.shp", "shp"));

    const LayerInfo source = Summary(dir / "county.shp"), out = Summary(dir / "out.shp");
    EXPECT_EQ(out.features, 2);
    ExpectSameExtent(out, source);
    EXPECT_EQ(Epsg(dir / "out.prj"), "4267");
    auto fields = Fields(dir / "out.shp");
    EXPECT_EQ(fields["Pop"].first, "Integer");
    EXPECT_EQ(fields["Pop"].second, (std::vector<std::string>{"1200", "-3"}));
    EXPECT_EQ(fields["Area"].first, "Real");
    ASSERT_EQ(fields["Area"].second.size(), 2u);
    EXPECT_DOUBLE_EQ(std::stod(fields["Area"].second[0]), 12.5);
    EXPECT_DOUBLE_EQ(std::stod(fields["Area"].second[1]), 0.25);
    // "007" is text, and so the whole field.
    EXPECT_EQ(fields["Name"].first, "String");
    EXPECT_EQ(fields["Name"].second, (std::vector<std::string>{"North", "007"}));
    EXPECT_EQ(fields["Note"].second, (std::vector<std::string>{longText, "short"}));
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(ExchangeRoundTrip, LinesOnTheEdgeOfTheExportBoxStayWhole)
{
    // The box of the export is the drawing's extent rounded to whole
    // logical units of the page: a line without width that lies on its
    // edge, or touches it and turns back, passes it by less than a unit and
    // is not cut there. Here the east edge, where 1 runs along and 2 turns
    // back twice, lies 0.4 units beyond the rounded box (2 came out in
    // three pieces when it was cut).
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"id":1},"geometry":{"type":"LineString","coordinates":[[500000.5,4500000.987654],[500200.765432,4500000.987654],[500200.765432,4500150.345679]]}},
{"type":"Feature","properties":{"id":2},"geometry":{"type":"LineString","coordinates":[[500150.5,4500020.5],[500200.765432,4500040.5],[500150.5,4500060.5],[500200.765432,4500080.5],[500150.5,4500100.5]]}},
{"type":"Feature","properties":{"id":3},"geometry":{"type":"LineString","coordinates":[[500010.5,4500100.25],[500030.5,4500150.345679],[500050.5,4500100.25],[500070.5,4500150.345679],[500090.5,4500100.25]]}},
{"type":"Feature","properties":{"id":4},"geometry":{"type":"LineString","coordinates":[[500100.5,4500050.5],[500000.123457,4500075.5],[500100.5,4500120.5]]}},
{"type":"Feature","properties":{"id":5},"geometry":{"type":"LineString","coordinates":[[500120.5,4500020.5],[500180.5,4500130.5]]}}]})");
    Tool("ogr2ogr -f 'ESRI Shapefile' -a_srs EPSG:32618 edges.shp source.geojson");
    ImportIntoNewProject("edges.shp");
    ASSERT_EQ(doc->m_DispList.GetCount(), 5);
    ASSERT_TRUE(Export("out.shp", "shp"));
    const LayerInfo source = Summary(dir / "edges.shp"), out = Summary(dir / "out.shp");
    EXPECT_EQ(source.features, 5);
    EXPECT_EQ(out.features, 5);
    ExpectSameExtent(out, source);
    EXPECT_EQ(Fields(dir / "out.shp")["id"].second, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_EQ(Epsg(dir / "out.prj"), "32618");
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(ExchangeRoundTrip, ADatumWithoutACodeKeepsItsNameEllipsoidAndShift)
{
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"site":"a"},"geometry":{"type":"Point","coordinates":[10.5,50.25]}},
{"type":"Feature","properties":{"site":"b"},"geometry":{"type":"Point","coordinates":[10.75,50.5]}}]})");
    Tool("ogr2ogr -f 'ESRI Shapefile' survey.shp source.geojson");
    // GDAL writes a .prj in ESRI's flavour, which has no place for the
    // shift: the survey's own .prj is written as such files are.
    const std::string datum = R"(DATUM["My_Survey_Datum",SPHEROID["My Spheroid",6378300,296.5],)"
                              R"(TOWGS84[12,-34,56,0,0,0,0]])";
    WriteText("survey.prj", R"(GEOGCS["My Survey Datum",)" + datum +
                                R"(,PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]])");
    ImportIntoNewProject("survey.shp");
    ASSERT_EQ(doc->m_DispList.GetCount(), 2);

    for (const char* file : {"out.shp", "out.tif"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(Export(file, fs::path(file).extension().string().substr(1).c_str()));
        const std::string wkt = Wkt1(dir / (std::string(file) == "out.shp" ? "out.prj" : file));
        EXPECT_NE(wkt.find(R"(GEOGCS["My Survey Datum",)" + datum), std::string::npos) << wkt;
    }
    EXPECT_EQ(Summary(dir / "out.shp").features, 2);
    // GeoJSON holds WGS 84 longitude and latitude: through the datum's shift
    // (echo 10.5 50.25 | cs2cs -f %.7f +proj=longlat +a=6378300 +rf=296.5
    // +towgs84=12,-34,56 +to +proj=longlat +datum=WGS84: 10.4995006
    // 50.2491574; 10.75 50.5 gives 10.7494977 50.4991585).
    ASSERT_TRUE(Export("out.geojson", "geojson"));
    const LayerInfo info = Summary(dir / "out.geojson");
    EXPECT_EQ(info.features, 2);
    const double want[4] = {10.4995006, 50.2491574, 10.7494977, 50.4991585};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(info.extent[i], want[i], 1e-6) << i;
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(ExchangeRoundTrip, LongFieldNamesKeepARecognisableUniqueFormInAShapefile)
{
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"RouboCor_95":"a","RouboCor_96":"b","Population_2020":5,"Population_2021":6},
 "geometry":{"type":"Point","coordinates":[10.5,50.25]}}]})");
    Tool("ogr2ogr -f GPKG -a_srs EPSG:4326 names.gpkg source.geojson");
    ImportIntoNewProject("names.gpkg");
    ASSERT_TRUE(Export("out.shp", "shp"));
    auto fields = Fields(dir / "out.shp");
    EXPECT_EQ(fields["RouboCo_95"].second, std::vector<std::string>{"a"});
    EXPECT_EQ(fields["RouboCo_96"].second, std::vector<std::string>{"b"});
    EXPECT_EQ(fields["Popul_2020"].second, std::vector<std::string>{"5"});
    EXPECT_EQ(fields["Popul_2021"].second, std::vector<std::string>{"6"});
    EXPECT_EQ(Epsg(dir / "out.prj"), "4326");
}

TEST_F(ExchangeRoundTrip, GeoTiffsInUtmAndStatePlaneKeepTheirSystemPlaceAndColours)
{
    const struct {
        const char* epsg;
        const char* corners;  // -a_ullr
    } cases[] = {
        {"32618", "600000 4500000 602000 4498000"},
        {"2239", "700000 1200000 702000 1198000"},  // NAD83 / Georgia East, US survey feet
        {"5070", "1000000 2000000 1002000 1998000"},  // Albers
        {"4267", "-84.5 34 -84 33.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.epsg);
        Tool(std::string("gdal_create -of GTiff -outsize 20 20 -bands 3 -burn 30 -burn 120 -burn 210 -a_srs EPSG:") +
             c.epsg + " -a_ullr " + c.corners + " in.tif");
        ImportIntoNewProject("in.tif");
        ASSERT_TRUE(Export("out.tif", "tif"));
        EXPECT_EQ(Epsg(dir / "out.tif"), c.epsg);
        double a[4], b[4];
        ASSERT_TRUE(fixtures::GdalInfoCorners(fs::relative(dir / "in.tif", fixtures::kFixtures).string(), a[0], a[1], a[2], a[3]));
        ASSERT_TRUE(fixtures::GdalInfoCorners(fs::relative(dir / "out.tif", fixtures::kFixtures).string(), b[0], b[1], b[2], b[3]));
        // Within a tenth of a source pixel.
        const double pixel = (a[2] - a[0]) / 20;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(b[i], a[i], 0.1 * pixel) << i;
        const std::string centre = fixtures::RunTool("gdallocationinfo -valonly -geoloc '" + (dir / "out.tif").string() +
                                                     "' " + std::to_string((a[0] + a[2]) / 2) + " " +
                                                     std::to_string((a[1] + a[3]) / 2) + " 2>/dev/null");
        EXPECT_EQ(fixtures::Lines(centre).size() >= 3 ? fixtures::Lines(centre)[0] + fixtures::Lines(centre)[1] +
                                                            fixtures::Lines(centre)[2]
                                                      : centre,
                  "30120210");
        fs::remove(dir / "out.tif");
    }
}

TEST_F(ExchangeRoundTrip, DataFieldsNamedLikeTheExportersOwnKeepTheirValues)
{
    // A drawing's texts and lines: GDAL's reader gives each a "Layer" and a
    // "Text" field of its own.
    fs::copy_file(fs::path(fixtures::kFixtures) / "text.dxf", dir / "drawing.dxf");
    ImportIntoNewProject("drawing.dxf");
    // GeoJSON takes a drawing without a system only in degrees.
    io_test::UseUtm33(doc->GetTabCalib());
    ASSERT_TRUE(Export("out.geojson", "geojson"));
    EXPECT_EQ(Summary(dir / "out.geojson").features, 2) << "the text is one feature";
    auto fields = Fields(dir / "out.geojson");
    EXPECT_EQ(fields["Layer"].first, "String");
    std::vector<std::string> layers = fields["Layer"].second;
    std::sort(layers.begin(), layers.end());
    EXPECT_EQ(layers, (std::vector<std::string>{"Labels", "Lines"}));
    EXPECT_EQ(fields["Layer_1"].second.size(), 2u) << "the project's layer beside the data";
    EXPECT_EQ(fields["Text"].second.size(), 1u);
    EXPECT_EQ(fields["Text_1"].second, std::vector<std::string>{"A {braced} \\ label"});
    // The text stays whole at its own point, so the extent is the drawing's.
    ExpectSameExtent(Summary(dir / "out.geojson"), Summary(dir / "drawing.dxf"));
    const std::string point = fixtures::RunTool("ogrinfo -ro -al -q -where \"Text_1 IS NOT NULL\" '" +
                                                (dir / "out.geojson").string() + "' 2>/dev/null");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(point, m, std::regex(R"(POINT \((\S+) (\S+)\))"))) << point;
    EXPECT_NEAR(std::stod(m[1]), 100.0, 1e-6 * 200);
    EXPECT_NEAR(std::stod(m[2]), 200.0, 1e-6 * 200);
    // The page-pixel GeoPackage takes both fields as well.
    EXPECT_TRUE(Export("out.gpkg", "vti"));
    EXPECT_EQ(Summary(dir / "out.gpkg").features, 2);
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(ExchangeRoundTrip, XmlFormatsTakeEveryFieldAndLongitudeLatitude)
{
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"site":"a","survey|depth":12},"geometry":{"type":"Point","coordinates":[500100,4500200]}},
{"type":"Feature","properties":{"site":"b","survey|depth":14},"geometry":{"type":"Point","coordinates":[500300,4500400]}}]})");
    Tool("ogr2ogr -f GML -a_srs EPSG:32618 points.gml source.geojson");
    ImportIntoNewProject("points.gml");

    ASSERT_TRUE(Export("out.gml", "gml"));
    const LayerInfo gmlInfo = Summary(dir / "out.gml");
    EXPECT_EQ(gmlInfo.features, 2);
    ExpectSameExtent(gmlInfo, Summary(dir / "points.gml"));
    auto gml = Fields(dir / "out.gml");
    EXPECT_EQ(gml["site"].first, "String");
    EXPECT_EQ(gml["site"].second, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(gml["survey_depth"].first, "Integer");
    EXPECT_EQ(gml["survey_depth"].second, (std::vector<std::string>{"12", "14"}));
    EXPECT_EQ(Epsg(dir / "out.gml"), "32618");

    // GPX and KML hold longitude and latitude: the points go through WGS 84
    // (echo 500100 4500200 | cs2cs -f %.6f EPSG:32618 EPSG:4326:
    // 40.652658 -74.998817).
    for (const char* id : {"gpx", "kml"}) {
        SCOPED_TRACE(id);
        const std::string file = std::string("out.") + id;
        ASSERT_TRUE(Export(file, id));
        const LayerInfo info = Summary(dir / file);
        EXPECT_EQ(info.features, 2);
        EXPECT_NEAR(info.extent[0], -74.998817, 1e-6);
        EXPECT_NEAR(info.extent[1], 40.652658, 1e-6);
    }
    // GDAL's GPX writer puts the fields into the elements of its own that
    // are free ("cmt", "desc", ...): the values are all there.
    bool depths = false;
    for (const auto& [name, field] : Fields(dir / "out.gpx"))
        depths = depths || field.second == std::vector<std::string>{"12", "14"};
    EXPECT_TRUE(depths);
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(ExchangeRoundTrip, ProjectedMetresWithoutASystemAreRefusedByTheFormatsOfLongitudeLatitude)
{
    // A drawing in metres, without a system (the operator assigns none),
    // like airports.gml's points: GeoJSON's readers would take them as
    // degrees as well. A drawing in millimetres whose coordinates could
    // pass for degrees: its header's unit says that they are lengths.
    const struct {
        const char* file;
        const char* text;
    } drawings[] = {{"metres.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\nRoads\n10\n434634.0\n20\n5228719.0\n30\n0.0\n"
                                   "11\n500300.0\n21\n4500400.0\n31\n0.0\n0\nENDSEC\n0\nEOF\n"},
                    {"mm.dxf", "0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n4\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n"
                               "0\n10\n10\n20\n20\n30\n0\n11\n120\n21\n80\n31\n0\n0\nENDSEC\n0\nEOF\n"}};
    for (const auto& drawing : drawings) {
        WriteText(drawing.file, drawing.text);
        ImportIntoNewProject(drawing.file);
        ASSERT_EQ(doc->m_DispList.GetCount(), 1);
        for (const char* id : {"gpx", "kml", "geojson"}) {
            SCOPED_TRACE(std::string(drawing.file) + " as " + id);
            presenter.texts.clear();
            const std::string file = std::string("out.") + id;
            EXPECT_FALSE(Export(file, id));
            EXPECT_TRUE(presenter.Saw("the drawing has no coordinate system and its coordinates are not longitude and "
                                      "latitude"));
            EXPECT_FALSE(fs::exists(dir / file));
        }
    }
}

TEST_F(ExchangeRoundTrip, GeoJsonOfASystemWithoutACodeGoesOutInLongitudeLatitude)
{
    // A transverse Mercator of its own, which no registered system matches:
    // GeoJSON has no place for it, so the points go through WGS 84
    // (echo 500100 4500200 | cs2cs -f %.6f +proj=tmerc +lat_0=0 +lon_0=-74.5
    // +k=1 +x_0=500000 +y_0=0 +datum=WGS84 +units=m +no_defs +to EPSG:4326:
    // 40.636442 -74.498818).
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"site":"a"},"geometry":{"type":"Point","coordinates":[500100,4500200]}},
{"type":"Feature","properties":{"site":"b"},"geometry":{"type":"Point","coordinates":[500300,4500400]}}]})");
    Tool("ogr2ogr -f 'ESRI Shapefile' -a_srs '+proj=tmerc +lat_0=0 +lon_0=-74.5 +k=1 +x_0=500000 +y_0=0 "
         "+datum=WGS84 +units=m +no_defs' points.shp source.geojson");
    ImportIntoNewProject("points.shp");
    ASSERT_TRUE(Export("out.geojson", "geojson"));
    const LayerInfo info = Summary(dir / "out.geojson");
    EXPECT_EQ(info.features, 2);
    EXPECT_NEAR(info.extent[0], -74.498818, 1e-6);
    EXPECT_NEAR(info.extent[1], 40.636442, 1e-6);
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(ExchangeRoundTrip, EveryFormatKeepsEveryFieldUnderItsNameAndTheSystem)
{
    // Made like the world's cities of a package of R (a NAME field, which
    // KML writes as its placemarks' names), a MapInfo table's density of 17
    // digits and an E00 coverage's item with "-", which GDAL's XML writers
    // refuse in a name.
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"NAME":"Murmansk","POP":468000,"densidade_pop":61692.307692307695,"CO37_D90-ID":7,"Note":"port"},
 "geometry":{"type":"Point","coordinates":[33.08,68.96]}},
{"type":"Feature","properties":{"NAME":"Up","POP":12,"densidade_pop":0.5,"CO37_D90-ID":8,"Note":"x"},
 "geometry":{"type":"Point","coordinates":[-42.5,-22.9]}}]})");
    Tool("ogr2ogr -f GPKG -a_srs EPSG:4326 cities.gpkg source.geojson");
    ImportIntoNewProject("cities.gpkg");
    ASSERT_EQ(doc->m_DispList.GetCount(), 2);

    const std::vector<std::pair<std::string, std::vector<std::string>>> source = {
        {"NAME", {"Murmansk", "Up"}},
        {"POP", {"468000", "12"}},
        {"densidade_pop", {"61692.307692307695", "0.5"}},
        {"CO37_D90-ID", {"7", "8"}},
        {"Note", {"port", "x"}},
    };
    const struct {
        const char* id;
        std::vector<std::string> names;  // of the source's fields, as read back
    } formats[] = {
        {"shp", {"NAME", "POP", "densidade_", "CO37_D90-I", "Note"}},
        {"geojson", {"NAME", "POP", "densidade_pop", "CO37_D90-ID", "Note"}},
        {"kml", {"Name", "POP", "densidade_pop", "CO37_D90-ID", "Note"}},
        {"gml", {"NAME", "POP", "densidade_pop", "CO37_D90_ID", "Note"}},
        {"gpx", {"name", "ogr_POP", "ogr_densidade_pop", "ogr_CO37_D90_ID", "ogr_Note"}},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.id);
        const std::string file = std::string("out.") + f.id;
        ASSERT_TRUE(Export(file, f.id));
        EXPECT_EQ(Summary(dir / file).features, 2);
        auto fields = Fields(dir / file);
        for (std::size_t i = 0; i < source.size(); ++i) {
            SCOPED_TRACE(source[i].first);
            ASSERT_EQ(fields.count(f.names[i]), 1u);
            ExpectSameValues(fields[f.names[i]].second, source[i].second);
        }
        EXPECT_EQ(Epsg(dir / (std::string(f.id) == "shp" ? "out.prj" : file)), "4326");
    }
    // A shapefile keeps the density as a number of all its digits.
    auto shp = Fields(dir / "out.shp");
    EXPECT_EQ(shp["densidade_"].first, "Real");
    EXPECT_EQ(shp["densidade_"].second[0], "61692.307692307695");
    EXPECT_EQ(shp["POP"].first, "Integer");
    EXPECT_NE(FileText(dir / "out.geojson").find("61692.307692307695"), std::string::npos);
    EXPECT_TRUE(presenter.texts.empty());
}

// Two tables whose fields differ only in case (Natural Earth's provinces
// and borders: "name" and "NAME") come in as two fields, and every format
// writes each under a name of its own in any case ("NAME_1", as ogr2ogr
// renames), its values under it. A text of one blank comes in and goes out
// as that blank.
TEST_F(ExchangeRoundTrip, FieldsWhoseNamesDifferOnlyInCaseKeepTheirValuesApart)
{
    WriteText("provinces.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Alpha","note":" "},"geometry":{"type":"Point","coordinates":[10.5,45.5]}},
{"type":"Feature","properties":{"name":"Beta","note":"b"},"geometry":{"type":"Point","coordinates":[11.5,46.5]}}]})");
    WriteText("borders.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"NAME":"North"},"geometry":{"type":"LineString","coordinates":[[10,45],[11,46]]}},
{"type":"Feature","properties":{"NAME":"South"},"geometry":{"type":"LineString","coordinates":[[10,44],[11,45]]}}]})");
    Tool("ogr2ogr -f GPKG -a_srs EPSG:4326 -nln provinces world.gpkg provinces.geojson");
    Tool("ogr2ogr -update -a_srs EPSG:4326 -nln borders world.gpkg borders.geojson");
    ImportIntoNewProject("world.gpkg");
    ASSERT_EQ(doc->m_DispList.GetCount(), 4);
    std::map<std::string, std::vector<std::string>> project;
    for (int f = 0; f < doc->GetFieldCount(); ++f)
        for (POSITION pos = doc->m_DispList.GetHeadPosition(); pos;)
            project[doc->GetFieldName(f).ToUtf8()].push_back(doc->m_DispList.GetNext(pos)->GetAttribute(f).ToUtf8());
    for (auto& [name, values] : project) std::sort(values.begin(), values.end());
    EXPECT_EQ(project["name"], (std::vector<std::string>{"", "", "Alpha", "Beta"}));
    EXPECT_EQ(project["NAME"], (std::vector<std::string>{"", "", "North", "South"}));
    EXPECT_EQ(project["note"], (std::vector<std::string>{"", "", " ", "b"}));

    const auto filled = [](std::vector<std::string> values) {
        values.erase(std::remove(values.begin(), values.end(), "(null)"), values.end());
        std::sort(values.begin(), values.end());
        return values;
    };
    const struct {
        const char* id;
        const char* file;
        const char* name;     // the provinces' "name" as read back
        const char* renamed;  // the borders' "NAME"
    } formats[] = {
        {"shp", "out.shp", "name", "NAME_1"},  {"geojson", "out.geojson", "name", "NAME_1"},
        {"kml", "out.kml", "Name", "NAME_1"},  {"gml", "out.gml", "name", "NAME_1"},
        {"gpx", "out.gpx", "name", "ogr_NAME_1"}, {"vti", "out.gpkg", "name", "NAME_1"},
    };
    const bool logging = shr::g_Logger.IsEnabled();
    shr::g_Logger.Enable(true);
    for (const auto& f : formats) {
        SCOPED_TRACE(f.id);
        shr::g_Logger.ClearBufferedMessages();
        const bool exported = Export(f.file, f.id);
        const std::string log = shr::g_Logger.GetBufferedMessages().ToUtf8();
        ASSERT_TRUE(exported) << presenter.Last();
        // A shapefile holds one kind of geometry a file: the lines beside.
        auto fields = Fields(dir / f.file);
        if (std::string(f.id) == "shp")
            for (const auto& [name, field] : Fields(dir / "out_lines.shp"))
                fields[name].second.insert(fields[name].second.end(), field.second.begin(), field.second.end());
        EXPECT_EQ(filled(fields[f.name].second), (std::vector<std::string>{"Alpha", "Beta"}));
        EXPECT_EQ(filled(fields[f.renamed].second), (std::vector<std::string>{"North", "South"}));
        EXPECT_NE(log.find("NAME as NAME_1"), std::string::npos) << log;
        // dBASE fills texts with blanks: the blank is not kept, and said.
        if (std::string(f.id) == "shp") {
            EXPECT_TRUE(presenter.Saw("field 'note' of layer 'out': 1 value without the blanks at their end, which a "
                                      "shapefile does not keep"))
                << presenter.Last();
            presenter.texts.clear();
        }
    }
    shr::g_Logger.Enable(logging);
    // The blank, as GDAL reads it back (ogrinfo's line ends after it).
    EXPECT_EQ(filled(Fields(dir / "out.geojson")["note"].second), (std::vector<std::string>{" ", "b"}));
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

TEST_F(ExchangeRoundTrip, GmlNamesEverySystemAndPutsItsPointsInPlace)
{
    // A MapInfo file on WGS 84 by datum 0: a geographic system without a
    // code (its ellipsoid is a centimetre larger).
    WriteText("cities.mif", "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nCoordSys Earth Projection 1, 0\n"
                            "Columns 1\n  name Char(10)\nData\n\nPoint -42.5 -22.9\nPoint -43.25 -22.5\n");
    WriteText("cities.mid", "\"Up\"\n\"Rio\"\n");
    // A transverse Mercator of its own (see the GeoJSON case below), and a
    // geographic system of a code.
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"site":"a"},"geometry":{"type":"Point","coordinates":[500100,4500200]}},
{"type":"Feature","properties":{"site":"b"},"geometry":{"type":"Point","coordinates":[500300,4500400]}}]})");
    Tool("ogr2ogr -f 'ESRI Shapefile' -a_srs '+proj=tmerc +lat_0=0 +lon_0=-74.5 +k=1 +x_0=500000 +y_0=0 "
         "+datum=WGS84 +units=m +no_defs' tmerc.shp source.geojson");
    WriteText("nad27.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"site":"a"},"geometry":{"type":"Point","coordinates":[-84.5,33.5]}},
{"type":"Feature","properties":{"site":"b"},"geometry":{"type":"Point","coordinates":[-84.25,33.75]}}]})");
    Tool("ogr2ogr -f 'ESRI Shapefile' -a_srs EPSG:4267 nad27.shp nad27.geojson");
    // Projected systems without a code whose datum shift is the one EPSG
    // registers for their datum (a MapInfo table on SAD69 / UTM 23S, a .prj
    // of that datum under a name of its own) go under that code with their
    // own coordinates; with another shift, in WGS 84 (echo 598047.2
    // 7781652.7 | cs2cs -f %.7f +proj=utm +zone=23 +south +ellps=aust_SA
    // +towgs84=-60,2,-40 +to +proj=longlat +datum=WGS84).
    WriteText("up.mif", "Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\n"
                        "CoordSys Earth Projection 8, 92, \"m\", -45, 0, 0.9996, 500000, 10000000\n"
                        "Columns 1\n  name Char(10)\nData\n\nPoint 598047.2 7781652.7\nPoint 619791.4 7812944.4\n");
    WriteText("up.mid", "\"a\"\n\"b\"\n");
    Tool("ogr2ogr -f 'ESRI Shapefile' registered.shp up.mif");
    Tool("ogr2ogr -f 'ESRI Shapefile' other.shp up.mif");
    const auto prj = [](const char* shift) {
        return std::string(R"(PROJCS["Survey UTM 23S",GEOGCS["Survey",DATUM["Survey_Datum",)"
                           R"(SPHEROID["GRS 1967 Modified",6378160,298.25],TOWGS84[)") +
               shift +
               R"(]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],)"
               R"(PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",-45],)"
               R"(PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],)"
               R"(PARAMETER["false_northing",10000000],UNIT["metre",1]])";
    };
    WriteText("registered.prj", prj("-57,1,-41,0,0,0,0"));
    WriteText("other.prj", prj("-60,2,-40,0,0,0,0"));
    const struct {
        const char* file;
        const char* epsg;
        double west, south;
    } cases[] = {
        {"cities.mif", "4326", -43.25, -22.9},
        {"tmerc.shp", "4326", -74.498818, 40.636442},
        {"nad27.shp", "4267", -84.5, 33.5},
        {"up.mif", "29193", 598047.2, 7781652.7},
        {"registered.shp", "29193", 598047.2, 7781652.7},
        {"other.shp", "4326", -44.0627611, -20.0599635},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ImportIntoNewProject(c.file);
        ASSERT_EQ(doc->m_DispList.GetCount(), 2);
        ASSERT_TRUE(Export("out.gml", "gml"));
        EXPECT_EQ(Epsg(dir / "out.gml"), c.epsg);
        const LayerInfo info = Summary(dir / "out.gml");
        EXPECT_EQ(info.features, 2);
        EXPECT_NEAR(info.extent[0], c.west, 1e-6);
        EXPECT_NEAR(info.extent[1], c.south, 1e-6);
        EXPECT_NE(FileText(dir / "out.gml").find(std::string("srsName=\"urn:ogc:def:crs:EPSG::") + c.epsg + "\""),
                  std::string::npos);
    }
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(ExchangeRoundTrip, AFileThatCannotBeWrittenWholeLeavesTheOldOne)
{
    std::string points;
    for (int i = 0; i < 1000; ++i)
        points += std::string(i ? "," : "") + R"({"type":"Feature","properties":{"n":)" + std::to_string(i) +
                  R"(},"geometry":{"type":"Point","coordinates":[)" + std::to_string(10 + i * 0.001) + "," +
                  std::to_string(50 + i * 0.001) + "]}}";
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[)" + points + "]}");
    Tool("ogr2ogr -f GPKG -a_srs EPSG:4326 points.gpkg source.geojson");
    ImportIntoNewProject("points.gpkg");
    ASSERT_EQ(doc->m_DispList.GetCount(), 1000);
    // GDAL's GeoJSON writer says nothing of the buffers that it could not
    // write; its DXF writer rewrites its file when it closes (and a failed
    // write there overran its caller's stack); the workbooks' writers build
    // their archive when they close and say nothing either. With no byte
    // left (0) the files are made empty; with a few, cut short.
    const struct {
        const char* id;
        const char* file;
    } formats[] = {{"geojson", "out.geojson"}, {"dxf", "out.dxf"}, {"kml", "out.kml"}, {"gml", "out.gml"},
                   {"gpx", "out.gpx"},         {"shp", "out.shp"}, {"vti", "out.gpkg"}, {"csv", "out.csv"},
                   {"xlsx", "out.xlsx"},       {"ods", "out.ods"}, {"dat", "out.dat"}};
    for (const rlim_t room : {rlim_t{4096}, rlim_t{0}})
        for (const auto& f : formats) {
            SCOPED_TRACE(std::string(f.id) + " with " + std::to_string(room) + " bytes");
            WriteText(f.file, "the old file");
            presenter.Clear();
            {
                FileSizeLimit limit(room);
                EXPECT_FALSE(Export(f.file, f.id));
            }
            EXPECT_TRUE(FileText(dir / f.file) == "the old file") << fs::file_size(dir / f.file) << " bytes";
            ASSERT_EQ(presenter.texts.size(), 1u);
            const std::string text = presenter.Last();
            EXPECT_NE(text.find("Unable to export to " + (dir / f.file).string() + ": "), std::string::npos) << text;
            // The system's reason, whatever GDAL's driver said.
            EXPECT_NE(text.find("File too large"), std::string::npos) << text;
            for (const fs::directory_entry& e : fs::directory_iterator(dir))
                EXPECT_EQ(e.path().filename().string().rfind(".plotix-export-", 0), std::string::npos) << e.path();
        }
}

TEST_F(ExchangeRoundTrip, AGeoTiffPastTheFileSizeLimitIsRefusedAtOnceAsTooLarge)
{
    Tool("gdal_create -of GTiff -outsize 200 200 -bands 3 -burn 30 -burn 120 -burn 210 -a_srs EPSG:32618 "
         "-a_ullr 600000 4500000 602000 4498000 in.tif");
    ImportIntoNewProject("in.tif");
    WriteText("out.tif", "the old file");
    presenter.Clear();
    {
        FileSizeLimit limit(16384);
        EXPECT_FALSE(Export("out.tif", "tif"));
    }
    EXPECT_TRUE(FileText(dir / "out.tif") == "the old file") << fs::file_size(dir / "out.tif") << " bytes";
    ASSERT_EQ(presenter.texts.size(), 1u);
    // The largest file this process may write is what refuses it, in the
    // system's words.
    EXPECT_TRUE(presenter.Saw("Unable to export to " + (dir / "out.tif").string() + ": File too large (the image needs "))
        << presenter.Last();
    EXPECT_TRUE(presenter.Saw(" bytes, and no file of more than 16384 may be written)")) << presenter.Last();
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind(".plotix-export-", 0), std::string::npos) << e.path();
    // With room, the same export is written whole.
    ASSERT_TRUE(Export("out.tif", "tif"));
    EXPECT_EQ(Epsg(dir / "out.tif"), "32618");
}

// A compressed image is weighed by its written size: a PNG far smaller
// than its pixels goes onto a disk with room for it and not for them, and
// one that does not fit is refused with its size, the old file kept.
TEST_F(ExchangeRoundTrip, APngIsWeighedByItsWrittenSize)
{
    Tool("gdal_create -of GTiff -outsize 200 200 -bands 3 -burn 30 -burn 120 -burn 210 -a_srs EPSG:32618 "
         "-a_ullr 600000 4500000 602000 4498000 in.tif");
    ImportIntoNewProject("in.tif");
    ASSERT_TRUE(Export("free.png", "png"));
    const std::string info = fixtures::RunTool("gdalinfo '" + (dir / "free.png").string() + "' 2>/dev/null");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex(R"(Size is (\d+), (\d+))"))) << info;
    const std::uintmax_t pixels = std::stoull(m[1]) * std::stoull(m[2]) * 3;
    std::uintmax_t written = 0;
    for (const char* name : {"free.png", "free.png.aux.xml"})
        if (fs::exists(dir / name)) written += fs::file_size(dir / name);
    const rlim_t room = static_cast<rlim_t>(written * 2 + 4096);
    ASSERT_LT(room * 4, pixels) << "the image compresses too little to tell the sizes apart";

    WriteText("out.png", "the old file");
    presenter.Clear();
    {
        FileSizeLimit limit(room);
        EXPECT_TRUE(Export("out.png", "png")) << presenter.Last();
    }
    EXPECT_NE(fixtures::RunTool("gdalinfo '" + (dir / "out.png").string() + "' 2>/dev/null").find(m[0].str()),
              std::string::npos);
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();

    WriteText("out.png", "the old file");
    {
        FileSizeLimit limit(written / 2);
        EXPECT_FALSE(Export("out.png", "png"));
    }
    EXPECT_TRUE(FileText(dir / "out.png") == "the old file");
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_TRUE(presenter.Saw(": File too large (the image needs ")) << presenter.Last();
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().rfind(".plotix-export-", 0), std::string::npos) << e.path();
}

namespace {

// A system as PROJ's string of it, for comparing what the numbers say.
std::string Proj4(const fs::path& file)
{
    const std::string text = fixtures::RunTool("gdalsrsinfo -o proj4 '" + file.string() + "' 2>/dev/null");
    const std::vector<std::string> lines = fixtures::Lines(text);
    for (const std::string& line : lines)
        if (line.rfind("+proj=", 0) == 0) return line;
    return text;
}

// Two PROJ strings of the same terms whose numbers agree to 1e-12 of their
// size (a latitude of 46.85 grads comes back as 42.1649999999998 degrees).
void ExpectSameProj4(const std::string& got, const std::string& want)
{
    static const std::regex number(R"(-?\d+(?:\.\d+)?(?:e[-+]?\d+)?)");
    EXPECT_EQ(std::regex_replace(got, number, "#"), std::regex_replace(want, number, "#")) << got << "\n" << want;
    std::vector<double> a, b;
    for (auto it = std::sregex_iterator(got.begin(), got.end(), number); it != std::sregex_iterator(); ++it)
        a.push_back(std::stod(it->str()));
    for (auto it = std::sregex_iterator(want.begin(), want.end(), number); it != std::sregex_iterator(); ++it)
        b.push_back(std::stod(it->str()));
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-12 * std::max(1.0, std::abs(b[i]))) << got;
}

}  // namespace

// A datum given by a grid shift (spData's NY8_bna_utm18.gpkg: UTM 18N on
// Clarke 1866 with the grids "@conus,@alaska,@ntv2_0.gsb,@ntv1_can.dat")
// is the datum those grids start from, NAD27, not a datum without a shift,
// in a GeoPackage as in a shapefile's .prj; grids that lead to no datum
// keep the file's datum and say so once.
TEST_F(ExchangeRoundTrip, ADatumGivenByAGridShiftIsTheDatumTheGridsName)
{
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"tract":"a"},"geometry":{"type":"Point","coordinates":[400000,4700000]}},
{"type":"Feature","properties":{"tract":"b"},"geometry":{"type":"Point","coordinates":[410000,4710000]}}]})");
    const std::string utm = R"(PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],)"
                            R"(PARAMETER["central_meridian",-75],PARAMETER["scale_factor",0.9996],)"
                            R"(PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["metre",1]])";
    const auto system = [&](const std::string& datum, const std::string& grids) {
        return R"(PROJCS["UTM Zone 18, Northern Hemisphere",GEOGCS["clarke66",DATUM[")" + datum +
               R"(",SPHEROID["Clarke 1866",6378206.4,294.978698213898],EXTENSION["PROJ4_GRIDS",")" + grids +
               R"("]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],)" + utm;
    };
    const std::string nadGrids = "@conus,@alaska,@ntv2_0.gsb,@ntv1_can.dat";
    const struct {
        const char* name;
        std::string srs;   // for ogr2ogr -a_srs
        const char* file;  // GDAL keeps the grids in a shapefile's .prj too
    } cases[] = {
        {"PROJ's string", "'+proj=utm +zone=18 +ellps=clrk66 +nadgrids=" + nadGrids + " +units=m +no_defs'",
         "ny8.gpkg"},
        {"a datum named as NAD27's", "ny8.wkt", "ny8.gpkg"},
        {"an unknown datum", "unknown.wkt", "ny8.gpkg"},
        {"an unknown datum in a shapefile", "unknown.wkt", "ny8.shp"},
    };
    WriteText("ny8.wkt", system("North_American_Datum_1927", nadGrids));
    WriteText("unknown.wkt", system("unknown", nadGrids));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* ext : {".gpkg", ".shp", ".shx", ".dbf", ".prj", ".cpg"})
            fs::remove(dir / ("ny8" + std::string(ext)));
        Tool(std::string("ogr2ogr -f ") + (fs::path(c.file).extension() == ".shp" ? "'ESRI Shapefile'" : "GPKG") +
             " -a_srs " + c.srs + " " + c.file + " source.geojson");
        ImportIntoNewProject(c.file);
        EXPECT_EQ(prompts.systemAsked, 0);
        EXPECT_EQ(doc->GetTabCalib().GetProjCalib().GetGCSDef().GetDatum().GetToken(), "DATUM_NAD27");
        ASSERT_TRUE(Export("out.shp", "shp"));
        EXPECT_EQ(Epsg(dir / "out.prj"), "26718");
        ExpectSameExtent(Summary(dir / "out.shp"), Summary(dir / c.file));
        // KML in longitude and latitude: through NAD27's shift, not without one
        // (echo 400000 4700000 | cs2cs -f %.7f +proj=utm +zone=18
        // +ellps=clrk66 +towgs84=-8,160,176 +to +proj=longlat +datum=WGS84:
        // -76.2156246 42.4478019; without the shift -76.2159935 42.4456770,
        // 240 m away).
        ASSERT_TRUE(Export("out.kml", "kml"));
        const LayerInfo info = Summary(dir / "out.kml");
        EXPECT_NEAR(info.extent[0], -76.2156246, 1e-6);
        EXPECT_NEAR(info.extent[1], 42.4478019, 1e-6);
        EXPECT_TRUE(presenter.texts.empty());
        for (const char* out : {"out.shp", "out.shx", "out.dbf", "out.prj", "out.cpg", "out.kml"})
            fs::remove(dir / out);
    }

    // Grids that no EPSG transformation uses: the file's datum without a shift, said once.
    fs::remove(dir / "ny8.gpkg");
    WriteText("own.wkt", system("My_Grid_Datum", "@my_own_grid.gsb"));
    Tool("ogr2ogr -f GPKG -a_srs own.wkt ny8.gpkg source.geojson");
    Tool("ogr2ogr -update -nln second -a_srs own.wkt ny8.gpkg source.geojson");
    ImportIntoNewProject("ny8.gpkg");
    EXPECT_EQ(doc->GetTabCalib().GetProjCalib().GetGCSDef().GetDatum().GetName(), CString(u"My_Grid_Datum"));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0], CString(u"The datum 'My_Grid_Datum' shifts to WGS 84 by the grids @my_own_grid.gsb, "
                                          u"which lead to no datum Plotix knows: its coordinates are taken without a "
                                          u"datum shift."));
}

// The French national grid on the Paris meridian (NTF (Paris) / Lambert,
// EPSG 27564, as MapInfo's TAB and ESRI's .prj in grads give it) is
// imported as its system and exported with it.
TEST_F(ExchangeRoundTrip, ALambertSystemOnTheParisMeridianIsKept)
{
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"id":1},"geometry":{"type":"Point","coordinates":[580000,4260000]}},
{"type":"Feature","properties":{"id":2},"geometry":{"type":"Point","coordinates":[590000,4270000]}}]})");
    for (const char* file : {"pacours.tab", "pacours.shp"}) {
        SCOPED_TRACE(file);
        const bool tab = std::string(file) == "pacours.tab";
        Tool(std::string("ogr2ogr -f ") + (tab ? "'MapInfo File'" : "'ESRI Shapefile'") + " -a_srs EPSG:27564 " + file +
             " source.geojson");
        ImportIntoNewProject(file);
        EXPECT_EQ(prompts.systemAsked, 0) << "the system is the file's";
        const gcs::GCSDef& system = doc->GetTabCalib().GetProjCalib().GetGCSDef();
        ASSERT_NE(system.GetProjection(), nullptr);
        EXPECT_EQ(system.GetProjection()->GetMethod(), gcs::PROJ_METHOD_LAMBERT_CONFORMAL_CONIC_1SP);
        EXPECT_NEAR(system.GetDatum().GetPrimeMeridian(), 2.33722917, 1e-8);
        ASSERT_TRUE(Export("out.shp", "shp"));
        const fs::path source = dir / (tab ? "pacours.tab" : "pacours.prj");
        ExpectSameProj4(Proj4(dir / "out.prj"), Proj4(source));
        EXPECT_NE(Proj4(dir / "out.prj").find("+proj=lcc"), std::string::npos) << Proj4(dir / "out.prj");
        ExpectSameExtent(Summary(dir / "out.shp"), Summary(dir / file));
        if (!tab) {
            EXPECT_EQ(Epsg(dir / "out.prj"), "27564");
        }
        EXPECT_TRUE(presenter.texts.empty());
    }
}

// An unnamed datum on GRS 1980 (olinda1.shp's "D_unknown") is no NAD83:
// it keeps its own name in the project and in the export, in degrees and
// in UTM zones with and without a NAD83 zone of that number.
TEST_F(ExchangeRoundTrip, AnUnknownDatumOnGrs1980KeepsItsOwnName)
{
    const std::string geographic = R"(GEOGCS["GCS_unknown",DATUM["D_unknown",SPHEROID["GRS80",6378137,298.257222101]],)"
                                   R"(PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]])";
    const auto utm = [&](const char* name, int meridian, int falseNorthing) {
        return std::string(R"(PROJCS[")") + name + R"(",)" + geographic +
               R"(,PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],)"
               R"(PARAMETER["central_meridian",)" +
               std::to_string(meridian) +
               R"(],PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],)"
               R"(PARAMETER["false_northing",)" +
               std::to_string(falseNorthing) + R"(],UNIT["Meter",1]])";
    };
    const struct {
        const char* name;
        std::string prj;
        const char* a;  // two positions
        const char* b;
    } cases[] = {
        {"degrees", geographic, "[-34.85,-8.01]", "[-34.84,-8.0]"},
        {"UTM 25S", utm("UTM_Zone_25_Southern_Hemisphere", -33, 10000000), "[295000,9120000]", "[296000,9121000]"},
        {"UTM 18N", utm("UTM_Zone_18_Northern_Hemisphere", -75, 0), "[400000,4700000]", "[401000,4701000]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"olinda.shp", "olinda.shx", "olinda.dbf", "olinda.prj", "out.shp", "out.shx", "out.dbf",
                              "out.prj", "out.cpg"})
            fs::remove(dir / f);
        const std::string point = R"({"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":)";
        WriteText("source.geojson", R"({"type":"FeatureCollection","features":[)" + point + c.a + "}}," + point + c.b +
                                        "}}]}");
        Tool("ogr2ogr -f 'ESRI Shapefile' olinda.shp source.geojson");
        WriteText("olinda.prj", c.prj);
        ImportIntoNewProject("olinda.shp");
        EXPECT_EQ(prompts.systemAsked, 0);
        const CProjectionCalibObj& system = doc->GetTabCalib().GetProjCalib();
        EXPECT_EQ(system.GetGCSDef().GetDatum().GetName(), CString(u"D_unknown"));
        EXPECT_EQ(system.GetDisplayName().Find(u"NAD83"), -1) << system.GetDisplayName().ToUtf8();
        ASSERT_TRUE(Export("out.shp", "shp"));
        const std::string wkt = Wkt1(dir / "out.prj");
        EXPECT_NE(wkt.find(R"(DATUM["D_unknown")"), std::string::npos) << wkt;
        EXPECT_EQ(wkt.find("NAD83"), std::string::npos) << wkt;
        EXPECT_EQ(wkt.find("North_American"), std::string::npos) << wkt;
        EXPECT_EQ(Proj4(dir / "out.prj"), Proj4(dir / "olinda.prj"));
        EXPECT_EQ(Summary(dir / "out.shp").features, 2);
        ExpectSameExtent(Summary(dir / "out.shp"), Summary(dir / "olinda.shp"));
        EXPECT_TRUE(presenter.texts.empty());
    }
}

namespace {

// The points of a file's features as ogrinfo writes them ("POINT (x y)").
std::vector<std::pair<double, double>> OgrPoints(const fs::path& file)
{
    std::vector<std::pair<double, double>> points;
    const std::string text = fixtures::RunTool("ogrinfo -ro -al -q '" + file.string() + "' 2>/dev/null");
    static const std::regex point(R"(POINT(?: Z)? \((\S+) (\S+)(?: \S+)?\))");
    for (const std::string& line : fixtures::Lines(text)) {
        std::smatch m;
        if (std::regex_search(line, m, point)) points.emplace_back(std::stod(m[1]), std::stod(m[2]));
    }
    return points;
}

// Whether one of the points lies within the tolerance of (x, y).
bool HasPointNear(const std::vector<std::pair<double, double>>& points, double x, double y, double tolerance)
{
    return std::any_of(points.begin(), points.end(), [&](const auto& p) {
        return std::fabs(p.first - x) <= tolerance && std::fabs(p.second - y) <= tolerance;
    });
}

}  // namespace

// A MapInfo route on the Paris meridian (NTF (Paris) / Lambert, as
// r-cran-rgdal's PacoursIKA2.TAB: a line, a symbol and two texts) comes in
// whole: its texts at the file's points in a project that takes the file's
// system, converted in one in longitude and latitude, and its KML puts
// them where PROJ does. The texts' height is given on the ground (some
// 98 m): it is that height through the project's scale, and the new
// project's limits hold the route without being stretched by the texts.
TEST_F(ExchangeRoundTrip, TextsOfAFileInAProjectedSystemComeInAtTheirPoints)
{
    WriteText("route.mif", R"(Version 300
Charset "WindowsLatin1"
Delimiter ","
CoordSys Earth Projection 3, 1002, "m", 0, 46.8, 46.8, 46.8, 600000, 2200000
Columns 1
  Nom Char(25)
Data

Pline 3
901542.8 2224784.9
901000.0 2225000.0
900787.7 2225550.0
    Pen (3,2,16711680)
Point 901544.6 2224793.0
    Symbol (54,255,48)
Text
    "DEPART"
    901454.2 2224967.4 901854.2 2225109.4
    Font ("Arial",1,0,255)
Text
    "ARRIVEE"
    900420.6 2225774.9 900820.6 2225916.9
    Font ("Arial",1,0,255)
)");
    WriteText("route.mid", "\"Parcours\"\n\"\"\n\"Depart\"\n\"Arrivee\"\n");
    Tool("ogr2ogr -f 'MapInfo File' route.tab route.mif");
    const auto filePoints = OgrPoints(dir / "route.tab");  // the symbol, then the texts
    ASSERT_EQ(filePoints.size(), 3u);
    // The texts' height on the ground as the file's style gives it.
    std::smatch m;
    const std::string styles = fixtures::RunTool("ogrinfo -ro -al -q '" + (dir / "route.tab").string() + "' 2>/dev/null");
    ASSERT_TRUE(std::regex_search(styles, m, std::regex(R"(LABEL\(.*,s:([0-9.]+)g,)"))) << styles;
    const double height = std::stod(m[1]);
    EXPECT_NEAR(height, 98, 0.5);
    // The same points in WGS 84 longitude and latitude as PROJ puts them
    // from the file's system: MapInfo's datum 1002 is NTF (Paris), with the
    // shift EPSG registers for it (as EPSG:27572 to EPSG:4326 goes).
    std::string input;
    for (const auto& [x, y] : filePoints) input += std::to_string(x) + " " + std::to_string(y) + "\n";
    WriteText("points.txt", input);
    const std::string converted = fixtures::RunTool("cd '" + dir.string() + "' && cs2cs -f %.10f " + Proj4(dir / "route.tab") +
                                                    " +towgs84=-168,-60,320 +to +proj=longlat +datum=WGS84 < points.txt");
    std::vector<std::pair<double, double>> lonLat;
    for (const std::string& line : fixtures::Lines(converted)) {
        double x = 0, y = 0;
        if (std::sscanf(line.c_str(), "%lf %lf", &x, &y) == 2) lonLat.emplace_back(x, y);
    }
    ASSERT_EQ(lonLat.size(), 3u) << converted;

    for (const bool degrees : {false, true}) {
        SCOPED_TRACE(degrees ? "a project in longitude and latitude" : "a new project");
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        ResetProject(*doc);
        if (degrees) {
            CCalibrationObject& calib = doc->GetTabCalib();
            calib.GetProjCalib().SetGCSDef(MakeGeographicDef(*gcs::GCSKnownDatumsList::Instance().Get(0)));
            calib.m_UseCoordSys = calib.m_CoordSysActive = 1;
            calib.SetCalibUnits(CALIB_LATLONG);
        }
        RunImport(CString::FromUtf8((dir / "route.tab").string()));
        EXPECT_TRUE(presenter.texts.empty()) << (presenter.texts.empty() ? "" : presenter.texts[0].ToUtf8());
        std::vector<CDrawObject*> texts;
        doc->m_DispList.ForEach([&](CDrawObject* obj) {
            if (obj->Type() == VTOBJ_MTTEXT) texts.push_back(obj);
        });
        ASSERT_EQ(doc->m_DispList.GetCount(), 4);
        ASSERT_EQ(texts.size(), 2u);
        const auto& want = degrees ? lonLat : filePoints;
        for (CDrawObject* text : texts) {
            const DPoint2& p = *text->GetRealPoints();
            EXPECT_TRUE(HasPointNear({want[1], want[2]}, p.x, p.y, degrees ? 1e-7 : 1e-6)) << p.x << " " << p.y;
            // Its size on the page is its height on the ground at the
            // project's scale (in degrees, of latitude: some 111.2 km each).
            DPoint2 span[2] = {DPoint2(0, 0),
                               DPoint2(0, static_cast<CDrawMText*>(text)->GetTextSize() * kMTextLogicalPerPoint)};
            doc->LogicalToWorld(span, 2);
            const double onGround = std::hypot(span[1].x - span[0].x, span[1].y - span[0].y);
            if (degrees)
                EXPECT_NEAR(onGround * 111.2e3, height, 0.01 * height);
            else
                EXPECT_NEAR(onGround, height, 0.01);
        }
        if (degrees) continue;
        // The limits hold the route, the symbol and the texts' anchors, and
        // are not many times the size of the route.
        const ProjectLimits limits = GetProjectLimits(*doc);
        std::vector<std::pair<double, double>> points = filePoints;
        points.insert(points.end(), {{901542.8, 2224784.9}, {901000.0, 2225000.0}, {900787.7, 2225550.0}});
        for (const auto& [x, y] : points)
            EXPECT_TRUE(std::min(limits.m_Xmin, limits.m_Xmax) <= x && x <= std::max(limits.m_Xmin, limits.m_Xmax) &&
                        std::min(limits.m_Ymin, limits.m_Ymax) <= y && y <= std::max(limits.m_Ymin, limits.m_Ymax))
                << x << " " << y;
        const double width = std::fabs(limits.m_Xmax - limits.m_Xmin), tall = std::fabs(limits.m_Ymax - limits.m_Ymin);
        EXPECT_LT(std::max(width, tall), 3 * (901544.6 - 900420.6)) << width << " x " << tall;
        const gcs::GCSDef& system = doc->GetTabCalib().GetProjCalib().GetGCSDef();
        ASSERT_NE(system.GetProjection(), nullptr);
        EXPECT_EQ(system.GetProjection()->GetMethod(), gcs::PROJ_METHOD_LAMBERT_CONFORMAL_CONIC_1SP);
        EXPECT_NEAR(system.GetDatum().GetPrimeMeridian(), 2.33722917, 1e-8);
        ASSERT_TRUE(Export("out.kml", "kml"));
        const auto out = OgrPoints(dir / "out.kml");
        ASSERT_EQ(out.size(), 3u);
        for (const auto& [x, y] : lonLat) EXPECT_TRUE(HasPointNear(out, x, y, 1e-6)) << x << " " << y;
    }
}

namespace {

// The first point of each feature by its "name" field, as ogrinfo writes them.
std::map<std::string, std::pair<double, double>> FirstPointByName(const fs::path& file)
{
    std::map<std::string, std::pair<double, double>> points;
    const std::string text = fixtures::RunTool("ogrinfo -ro -al -q '" + file.string() + "' 2>/dev/null");
    static const std::regex name(R"(^  [Nn]ame \(String\) = (.*)$)");
    static const std::regex geometry(R"(^  [A-Z]+(?: Z)? \(+(\S+) ([^ ,)]+))");
    std::string current;
    for (const std::string& line : fixtures::Lines(text)) {
        std::smatch m;
        if (std::regex_match(line, m, name)) current = m[1];
        else if (!current.empty() && std::regex_search(line, m, geometry)) {
            points[current] = {std::stod(m[1]), std::stod(m[2])};
            current.clear();
        }
    }
    return points;
}

}  // namespace

// A GeoPackage whose tables are in different systems (polar stereographic
// metres, EPSG 3413, beside NAD27 degrees) comes in with every table
// converted into the system of the one read first, which the project
// takes, and its KML puts each feature where GDAL does. The objects go to
// the file's layer: no empty layer of a table is left beside it.
TEST_F(ExchangeRoundTrip, TablesInDifferentSystemsComeInConvertedIntoOne)
{
    WriteText("ice.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"a"},"geometry":{"type":"Point","coordinates":[-45,75]}},
{"type":"Feature","properties":{"name":"b"},"geometry":{"type":"LineString","coordinates":[[-40,76],[-38,77]]}}]})");
    WriteText("town.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"c"},"geometry":{"type":"Point","coordinates":[-150,61.2]}},
{"type":"Feature","properties":{"name":"d"},"geometry":{"type":"LineString","coordinates":[[-149.5,61.5],[-149,61.6]]}}]})");
    const struct {
        const char* ice;  // the tables' names: the first one read gives the system
        const char* town;
        int method;
    } cases[] = {
        {"a_ice", "b_town", gcs::PROJ_METHOD_POLAR_STEREOGRAPHIC},
        {"b_ice", "a_town", gcs::PROJ_METHOD_LATLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ice);
        for (const char* f : {"mixed.gpkg", "expected.kml", "out.kml"}) fs::remove(dir / f);
        const std::string ice = std::string("-t_srs EPSG:3413 -nln ") + c.ice + " mixed.gpkg ice.geojson";
        const std::string town = std::string("-a_srs EPSG:4267 -nln ") + c.town + " mixed.gpkg town.geojson";
        const bool iceFirst = std::string(c.ice) < c.town;
        Tool("ogr2ogr -f GPKG " + (iceFirst ? ice : town));
        Tool("ogr2ogr -update " + (iceFirst ? town : ice));
        Tool("ogr2ogr -f KML expected.kml mixed.gpkg");

        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        ResetProject(*doc);
        const std::vector<CString> before = LayerNames();
        RunImport(CString::FromUtf8((dir / "mixed.gpkg").string()));
        EXPECT_EQ(prompts.systemAsked, 0);
        EXPECT_TRUE(presenter.texts.empty()) << (presenter.texts.empty() ? "" : presenter.texts[0].ToUtf8());
        EXPECT_EQ(doc->m_DispList.GetCount(), 4);
        const gcs::GCSDef& system = doc->GetTabCalib().GetProjCalib().GetGCSDef();
        ASSERT_NE(system.GetProjection(), nullptr);
        EXPECT_EQ(system.GetProjection()->GetMethod(), c.method);

        std::vector<CString> added;
        for (const CString& name : LayerNames())
            if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
        // Each table on a layer of its name; the file's own took nothing.
        std::sort(added.begin(), added.end());
        std::vector<CString> tables = {CString::FromUtf8(c.ice), CString::FromUtf8(c.town)};
        std::sort(tables.begin(), tables.end());
        EXPECT_EQ(added, tables);

        // The import converts NAD27 by crskernel's three parameters, GDAL by
        // PROJ's choice for the place (none outside NAD27's area): they part
        // by up to about 100 metres, a thousandth of a degree.
        ASSERT_TRUE(Export("out.kml", "kml"));
        const auto got = FirstPointByName(dir / "out.kml"), want = FirstPointByName(dir / "expected.kml");
        ASSERT_EQ(want.size(), 4u);
        ASSERT_EQ(got.size(), 4u);
        for (const auto& [name, p] : want) {
            SCOPED_TRACE(name);
            ASSERT_EQ(got.count(name), 1u);
            EXPECT_NEAR(got.at(name).first, p.first, 5e-3);
            EXPECT_NEAR(got.at(name).second, p.second, 1e-3);
        }
    }
}

// A table whose system Plotix does not know (Krovak) beside one it knows is
// left out with a message, rather than taken in the other's system; the
// fields of that table alone stay out of the project.
TEST_F(ExchangeRoundTrip, ATableInAnUnknownSystemBesideAKnownOneIsLeftOut)
{
    WriteText("town.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"c"},"geometry":{"type":"Point","coordinates":[14.4,50.1]}}]})");
    WriteText("far.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"d","only_far":7},"geometry":{"type":"Point","coordinates":[14.5,50.2]}}]})");
    Tool("ogr2ogr -f GPKG -a_srs EPSG:4326 -nln a_known two.gpkg town.geojson");
    Tool("ogr2ogr -update -a_srs EPSG:4326 -t_srs EPSG:5514 -nln b_krovak two.gpkg far.geojson");
    ImportIntoNewProject("two.gpkg");
    EXPECT_EQ(prompts.systemAsked, 0);
    ASSERT_EQ(doc->m_DispList.GetCount(), 1);
    const DPoint2& p = *doc->m_DispList.GetFirstObject()->GetRealPoints();
    EXPECT_NEAR(p.x, 14.4, 1e-9);
    EXPECT_NEAR(p.y, 50.1, 1e-9);
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_NE(presenter.texts[0].Find(u"'b_krovak'"), -1) << presenter.texts[0].ToUtf8();
    const std::vector<CString> names = FieldNames();
    EXPECT_NE(std::find(names.begin(), names.end(), CString(u"name")), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), CString(u"only_far")), names.end());
}

// Points in the project's own system stay exactly as the file has them:
// in a project that takes the file's system (spData's NY8_bna_utm18.gpkg,
// UTM 18N on Clarke 1866 with grids, read as NAD27 / UTM zone 18N) and in
// a project in NAD27 / UTM zone 18N of the known systems.
TEST_F(ExchangeRoundTrip, PointsInTheProjectsOwnSystemStayAsTheFileHasThem)
{
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"tract":"a"},"geometry":{"type":"Polygon","coordinates":[[[421808.53,4662652.72],
 [421823.47,4662508.2],[421832.64,4662380.62],[421808.53,4662652.72]]]}},
{"type":"Feature","properties":{"tract":"b"},"geometry":{"type":"Point","coordinates":[357627.98,4808317.19]}}]})");
    Tool("ogr2ogr -f GPKG -a_srs '+proj=utm +zone=18 +ellps=clrk66 +nadgrids=@conus,@alaska,@ntv2_0.gsb,@ntv1_can.dat "
         "+units=m +no_defs' ny8.gpkg source.geojson");
    std::vector<double> want;
    const std::regex number(R"(-?\d+\.?\d*)");
    for (const std::string& line : fixtures::Lines(fixtures::RunTool("ogrinfo -ro -al -q '" + (dir / "ny8.gpkg").string() + "'")))
        if (line.find("POLYGON") != std::string::npos || line.find("POINT") != std::string::npos)
            for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it) want.push_back(std::stod(it->str()));
    ASSERT_EQ(want.size(), 10u);

    const gcs::GCSKnownSystemsList& known = gcs::GCSKnownSystemsList::Instance();
    const gcs::GCSDef* nad27Utm18 = nullptr;
    for (int i = known.First(); i <= known.Last() && !nad27Utm18; ++i) {
        const auto* def = dynamic_cast<const gcs::GCSDef*>(known.Enum(i));
        if (def && (def->GetPOSC() == 26718 || known.EnumName(i).Right(20) == u"NAD27 / UTM zone 18N")) nad27Utm18 = def;
    }
    ASSERT_NE(nad27Utm18, nullptr);
    for (const bool knownSystem : {false, true}) {
        SCOPED_TRACE(knownSystem ? "a project in NAD27 / UTM zone 18N" : "a new project");
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        ResetProject(*doc);
        if (knownSystem) {
            CCalibrationObject& calib = doc->GetTabCalib();
            calib.GetProjCalib().SetGCSDef(*nad27Utm18);
            calib.m_UseCoordSys = calib.m_CoordSysActive = 1;
        }
        RunImport(CString::FromUtf8((dir / "ny8.gpkg").string()));
        EXPECT_TRUE(presenter.texts.empty()) << (presenter.texts.empty() ? "" : presenter.texts[0].ToUtf8());
        EXPECT_EQ(doc->GetTabCalib().GetProjCalib().GetGCSDef().GetDatum().GetToken(), "DATUM_NAD27");
        std::vector<double> got;
        doc->m_DispList.ForEach([&](CDrawObject* obj) {
            for (int i = 0; i < obj->GetPointCount(); ++i) {
                got.push_back(obj->GetRealPoints()[i].x);
                got.push_back(obj->GetRealPoints()[i].y);
            }
        });
        EXPECT_EQ(got, want);
    }
}

// Made like a census table of tracts (AREAKEY, a code of digits in a text
// field; PROPCAS, small decimals) and a MapInfo table's IndIFU: each field
// keeps its source's type in every format, a code stays text and every
// decimal keeps its double (a shapefile writes what does not fit 24
// characters with 15 decimals in exponent form).
TEST_F(ExchangeRoundTrip, FieldsKeepTheTypeOfTheirSource)
{
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"AREAKEY":"36007000100","PROPCAS":2e-05,"IndIFU":-0.000349243701062749,"POP8":3540.0},
 "geometry":{"type":"Point","coordinates":[421808.5,4662652.7]}},
{"type":"Feature","properties":{"AREAKEY":"36007000200","PROPCAS":0.00087,"IndIFU":1.5e-20,"POP8":12.0},
 "geometry":{"type":"Point","coordinates":[422974.3,4661129.7]}}]})");
    Tool("ogr2ogr -f GPKG -a_srs EPSG:32618 tracts.gpkg source.geojson");
    ImportIntoNewProject("tracts.gpkg");
    ASSERT_EQ(doc->m_DispList.GetCount(), 2);
    const std::map<std::string, std::pair<std::string, std::vector<std::string>>> source = {
        {"AREAKEY", {"String", {"36007000100", "36007000200"}}},
        {"PROPCAS", {"Real", {"2e-05", "0.00087"}}},
        {"IndIFU", {"Real", {"-0.000349243701062749", "1.5e-20"}}},
        {"POP8", {"Real", {"3540.0", "12.0"}}},
    };
    for (const char* id : {"shp", "geojson", "gml", "kml"}) {
        SCOPED_TRACE(id);
        const std::string file = std::string("out.") + id;
        ASSERT_TRUE(Export(file, id));
        auto fields = GdalFields(dir / file);
        for (const auto& [name, want] : source) {
            SCOPED_TRACE(name);
            ASSERT_EQ(fields.count(name), 1u);
            EXPECT_EQ(fields[name].type, want.first);
            EXPECT_EQ(fields[name].values, want.second);
        }
    }
    const auto shp = GdalFields(dir / "out.shp");
    EXPECT_EQ(shp.at("IndIFU").width, 24);
    EXPECT_EQ(shp.at("IndIFU").precision, 15);
    EXPECT_TRUE(presenter.texts.empty());
}

// Dates, times of day and dates with their times keep the kind that each
// source declares, and go out to every format as ogr2ogr writes the same
// fields (GeoJSON and GML as such, a GeoPackage holds no time of day, KML
// and GPX's extensions hold text); a shapefile holds a date without its
// time: a time, or a date with its time, keeps its text there. A value of
// another kind makes its field text, and nothing is lost.
TEST_F(ExchangeRoundTrip, DateAndTimeFieldsKeepTheirKindInEveryFormat)
{
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"d":"2008-11-15","t":"10:09:34","dt":"2008-11-15T10:09:34Z"},
 "geometry":{"type":"Point","coordinates":[170.6,-45.8]}},
{"type":"Feature","properties":{"d":"1999-01-02","t":"23:59:59.500","dt":"1999-01-02T00:00:00.250+01:30"},
 "geometry":{"type":"Point","coordinates":[170.7,-45.9]}}]})");
    const struct {
        const char* file;
        const char* driver;  // GDAL's, that makes it of the GeoJSON
        int d, t, dt;        // the project's types of the fields, -1 for none
    } sources[] = {
        {"source.geojson", "", FIELD_EXPORT_DATE, FIELD_EXPORT_TIME, FIELD_EXPORT_DATE_TIME},
        {"source.gpkg", "GPKG", FIELD_EXPORT_DATE, FIELD_EXPORT_TEXT, FIELD_EXPORT_DATE_TIME},
        {"source.gml", "GML", FIELD_EXPORT_DATE, FIELD_EXPORT_TIME, FIELD_EXPORT_DATE_TIME},
        // GDAL's writer leaves a time of day out of a shapefile.
        {"source.shp", "ESRI Shapefile", FIELD_EXPORT_DATE, -1, FIELD_EXPORT_DATE},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.file);
        if (*source.driver) {
            ASSERT_TRUE(plotix_test::TranslateVector((dir / "source.geojson").string(), "", (dir / source.file).string(),
                                                     source.driver));
        }
        ImportIntoNewProject(source.file);
        const CDataListManager& fields = doc->m_DataListMgr;
        for (const auto& [name, type] : {std::pair{u"d", source.d}, {u"t", source.t}, {u"dt", source.dt}}) {
            const int at = fields.FindField(name);
            EXPECT_EQ(at < 0 ? -1 : fields.GetField(at).exportType, type) << CString(name).ToUtf8();
        }
    }

    ImportIntoNewProject("source.geojson");
    const struct {
        const char* id;
        const char* ext;
        const char* driver;
    } formats[] = {{"geojson", "geojson", "GeoJSON"}, {"gml", "gml", "GML"}, {"vti", "gpkg", "GPKG"},
                   {"kml", "kml", "KML"},             {"gpx", "gpx", "GPX"}, {"shp", "shp", "ESRI Shapefile"}};
    for (const auto& format : formats) {
        SCOPED_TRACE(format.id);
        const fs::path ours = dir / "ours" / (std::string("out.") + format.ext);
        const fs::path theirs = dir / "theirs" / (std::string("out.") + format.ext);
        fs::create_directories(ours.parent_path());
        fs::create_directories(theirs.parent_path());
        ASSERT_TRUE(Export(fs::relative(ours, dir).string(), format.id));
        ASSERT_TRUE(plotix_test::TranslateVector((dir / "source.geojson").string(), "", theirs.string(), format.driver,
                                                 {"-dsco", "GPX_USE_EXTENSIONS=YES"}));
        const plotix_test::VectorSummary got = plotix_test::SummariseVector(ours.string());
        plotix_test::VectorSummary want = plotix_test::SummariseVector(theirs.string());
        if (std::string(format.id) == "shp") {
            // ogr2ogr leaves the time of day out and cuts the time off the
            // date; ours keeps their text.
            want.types["t"] = want.types["dt"] = "String";
            want.values["t"] = {"10:09:34", "23:59:59.500"};
            want.values["dt"] = {"2008/11/15 10:09:34+00", "1999/01/02 00:00:00.250+0130"};
        }
        for (const char* field : {"d", "t", "dt"}) {
            // GPX's extensions come back with their prefix.
            const std::string name = (std::string(format.id) == "gpx" ? "ogr_" : "") + std::string(field);
            SCOPED_TRACE(name);
            ASSERT_EQ(want.types.count(name), 1u);
            ASSERT_EQ(got.types.count(name), 1u);
            EXPECT_EQ(got.types.at(name), want.types.at(name));
            EXPECT_EQ(got.values.at(name), want.values.at(name));
        }
        fs::remove_all(ours.parent_path());
        fs::remove_all(theirs.parent_path());
    }

    // A value that is no date: the field goes out as text, its values as they are.
    bool first = true;
    doc->m_DispList.ForEach([&](CDrawObject* obj) {
        if (std::exchange(first, false)) obj->SetAttribute(doc->m_DataListMgr.FindField(u"d"), u"about noon");
    });
    ASSERT_TRUE(Export("edited.gpkg", "vti"));
    const plotix_test::VectorSummary edited = plotix_test::SummariseVector((dir / "edited.gpkg").string());
    EXPECT_EQ(edited.types.at("d"), "String");
    const std::vector<std::string>& values = edited.values.at("d");
    EXPECT_EQ(values.size(), 2u);
    EXPECT_EQ(std::count(values.begin(), values.end(), "about noon"), 1);
    EXPECT_EQ(edited.types.at("dt"), "DateTime");
    EXPECT_TRUE(presenter.texts.empty()) << (presenter.texts.empty() ? "" : presenter.texts[0].ToUtf8());
}

// A GeoPackage keeps its features' ids under the name "fid" (a shapefile of
// QGIS's tests has a field of that name): whole numbers, one in each
// feature and none twice, become the ids; other values keep a field of
// another name.
TEST_F(ExchangeRoundTrip, AFieldNamedFidIsTheGeoPackagesKeyOrRenamed)
{
    const struct {
        const char* a;  // the features' values in GeoJSON
        const char* b;
        const char* renamed;  // where the values go, or null: the ids
        std::vector<std::string> values;
    } cases[] = {
        {"5", "3", nullptr, {"5", "3"}},
        {"1", "1", "fid_1", {"1", "1"}},
        {R"("7a")", R"("7b")", "fid_1", {"7a", "7b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        for (const char* f : {"points.shp", "points.shx", "points.dbf", "points.prj", "points.cpg", "out.gpkg"})
            fs::remove(dir / f);
        WriteText("source.geojson", std::string(R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"fid":)") + c.a + R"(,"name":"first"},"geometry":{"type":"Point","coordinates":[10.5,50.25]}},
{"type":"Feature","properties":{"fid":)" + c.b + R"(,"name":"second"},"geometry":{"type":"Point","coordinates":[10.75,50.5]}}]})");
        Tool("ogr2ogr -f 'ESRI Shapefile' -a_srs EPSG:4326 points.shp source.geojson");
        ImportIntoNewProject("points.shp");
        ASSERT_TRUE(Export("out.gpkg", "vti"));
        auto fields = GdalFields(dir / "out.gpkg");
        EXPECT_EQ(fields.count("fid"), 0u);
        ASSERT_EQ(fields.count(c.renamed ? c.renamed : "name"), 1u);
        // The values by feature: the ids, or the renamed field's.
        const GdalField& name = fields["name"];
        const std::vector<std::string>& got = c.renamed ? fields[c.renamed].values : name.fids;
        ASSERT_EQ(name.values.size(), 2u);
        ASSERT_EQ(got.size(), 2u);
        std::map<std::string, std::string> byName;
        for (std::size_t i = 0; i < 2; ++i) byName[name.values[i]] = got[i];
        EXPECT_EQ(byName["first"], c.values[0]);
        EXPECT_EQ(byName["second"], c.values[1]);
        EXPECT_TRUE(presenter.texts.empty());
    }
}

// A shapefile holds no system of its own: its .prj carries the drawing's
// unless the option switches it off.
TEST_F(ExchangeRoundTrip, AShapefileGetsItsPrjUnlessSwitchedOff)
{
    WriteText("road.geojson", R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
                              R"("geometry":{"type":"LineString","coordinates":[[500100,4500200],[500300,4500400]]}}]})");
    Tool("ogr2ogr -f GPKG -a_srs EPSG:32618 road.gpkg road.geojson");
    ImportIntoNewProject("road.gpkg");
    ASSERT_TRUE(Export("on.shp", "shp"));
    EXPECT_EQ(Epsg(dir / "on.prj"), "32618");
    CIoExport exporter(*doc);
    exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIPrj", u"0");
    Allow();
    ASSERT_TRUE(exporter.ExportToFile(CString::FromUtf8((dir / "off.shp").string()), u"shp", false));
    EXPECT_EQ(Summary(dir / "off.shp").features, 1);
    EXPECT_FALSE(fs::exists(dir / "off.prj"));
    EXPECT_TRUE(presenter.texts.empty());
}

namespace {

// Each feature's areas as GDAL's Python reads them, a line per feature
// ordered by its "name" value: the name, the geometry's type, then per
// polygon (smallest area first) its ring count and area to the square
// metre, e.g. "isles MULTIPOLYGON 1:400 2:6000 1:10000".
std::vector<std::string> AreaParts(const fs::path& file)
{
    static const char* script = R"(
import sys
from osgeo import ogr
ds = ogr.Open(sys.argv[1])
out = []
for layer in ds:
    for f in layer:
        g = f.GetGeometryRef()
        if g is None or ogr.GT_Flatten(g.GetGeometryType()) not in (ogr.wkbPolygon, ogr.wkbMultiPolygon):
            continue
        parts = [g] if ogr.GT_Flatten(g.GetGeometryType()) == ogr.wkbPolygon else [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())]
        polygons = sorted((p.Area(), p.GetGeometryCount()) for p in parts)
        name = f.GetField('name') if f.GetFieldIndex('name') >= 0 else ''
        out.append(' '.join([str(name), g.GetGeometryName()] + ['%d:%.0f' % (n, a) for a, n in polygons]))
print('\n'.join(sorted(out)))
)";
    const fs::path py = file.parent_path() / "areas.py";
    std::ofstream(py) << script;
    return fixtures::Lines(fixtures::RunTool("/usr/bin/python3 '" + py.string() + "' '" + file.string() + "' 2>/dev/null"));
}

// The group codes and values of a DXF file's text.
std::vector<std::pair<std::string, std::string>> DxfGroups(const fs::path& file)
{
    std::vector<std::pair<std::string, std::string>> groups;
    std::vector<std::string> lines = fixtures::Lines(FileText(file));
    for (std::string& line : lines) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        line.erase(0, line.find_first_not_of(' '));
    }
    for (std::size_t i = 0; i + 1 < lines.size(); i += 2) groups.emplace_back(lines[i], lines[i + 1]);
    return groups;
}

// A header variable's value ("" where the file has none).
std::string DxfVariable(const std::vector<std::pair<std::string, std::string>>& groups, const std::string& name)
{
    for (std::size_t i = 0; i + 1 < groups.size(); ++i)
        if (groups[i].first == "9" && groups[i].second == name) return groups[i + 1].second;
    return {};
}

// The heights (group 40) of the TEXT and MTEXT entities, by their text (group 1).
std::map<std::string, double> DxfTextHeights(const std::vector<std::pair<std::string, std::string>>& groups)
{
    std::map<std::string, double> heights;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (groups[i].first != "0" || (groups[i].second != "TEXT" && groups[i].second != "MTEXT")) continue;
        std::string text;
        double height = 0;
        for (std::size_t j = i + 1; j < groups.size() && groups[j].first != "0"; ++j) {
            if (groups[j].first == "1") text = groups[j].second;
            if (groups[j].first == "40") height = std::stod(groups[j].second);
        }
        heights[text] = height;
    }
    return heights;
}

}  // namespace

// A feature of several islands, one with a lake that holds an island of its
// own, comes in as one polygon of several parts with the feature's values,
// and goes out as one feature again: one multipolygon whose polygons keep
// their lakes, in every vector format of areas, as ogr2ogr writes the same
// file (KML in longitude and latitude). A polygon with a lake stays a
// polygon.
TEST_F(ExchangeRoundTrip, IslandsAndLakesOfOneFeatureStayOneFeature)
{
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"isles","pop":12},"geometry":{"type":"MultiPolygon","coordinates":[
 [[[500000,5000000],[500100,5000000],[500100,5000100],[500000,5000100],[500000,5000000]],
  [[500020,5000020],[500020,5000080],[500080,5000080],[500080,5000020],[500020,5000020]]],
 [[[500040,5000040],[500060,5000040],[500060,5000060],[500040,5000060],[500040,5000040]]],
 [[[500200,5000000],[500300,5000000],[500300,5000060],[500200,5000060],[500200,5000000]]]]}},
{"type":"Feature","properties":{"name":"lake","pop":3},"geometry":{"type":"Polygon","coordinates":[
 [[500400,5000000],[500500,5000000],[500500,5000100],[500400,5000100],[500400,5000000]],
 [[500430,5000030],[500430,5000070],[500470,5000070],[500470,5000030],[500430,5000030]]]}},
{"type":"Feature","properties":{"name":"plain","pop":1},"geometry":{"type":"Polygon","coordinates":[
 [[500600,5000000],[500650,5000000],[500650,5000050],[500600,5000000]]]}}]})");
    Tool("ogr2ogr -f GPKG -a_srs EPSG:32633 -nln areas areas.gpkg source.geojson");
    // Each feature's polygons by area: its rings and area.
    const std::vector<std::string> ordered = {"isles MULTIPOLYGON 1:400 1:6000 2:6400", "lake POLYGON 2:8400",
                                              "plain POLYGON 1:1250"};
    ASSERT_EQ(AreaParts(dir / "areas.gpkg"), ordered);
    ImportIntoNewProject("areas.gpkg");
    ASSERT_EQ(doc->m_DispList.GetCount(), 3);
    const int name = doc->m_DataListMgr.FindField(u"name");
    ASSERT_GE(name, 0);
    std::map<std::string, int> parts;
    doc->m_DispList.ForEach([&](CDrawObject* obj) {
        if (auto* polygon = dynamic_cast<CDrawPolygon*>(obj)) parts[obj->GetAttribute(name).ToUtf8()] = std::max(1, polygon->GetPartCount());
    });
    EXPECT_EQ(parts, (std::map<std::string, int>{{"isles", 4}, {"lake", 2}, {"plain", 1}}));

    for (const char* file : {"out.shp", "out.geojson", "out.gml", "out.kml"}) {
        SCOPED_TRACE(file);
        const std::string id = fs::path(file).extension().string().substr(1);
        ASSERT_TRUE(Export(file, id.c_str()));
        // KML's degrees have no area to the square metre: only its rings count.
        if (id != "kml") {
            EXPECT_EQ(AreaParts(dir / file), ordered);
        }
        // ogr2ogr of the source into the same format reads back alike.
        const std::string reference = "ref" + fs::path(file).extension().string();
        Tool("ogr2ogr -f '" + std::string(id == "shp" ? "ESRI Shapefile" : id == "geojson" ? "GeoJSON" : id == "kml" ? "KML" : "GML") +
             "' " + reference + " areas.gpkg");
        EXPECT_EQ(AreaParts(dir / reference), AreaParts(dir / file));
    }
    EXPECT_TRUE(presenter.texts.empty()) << (presenter.texts.empty() ? "" : presenter.texts[0].ToUtf8());
}

// python3-geopandas's Natural Earth countries (177 features, 29 of them of
// several islands) come in as 177 objects and go out as 177 features, each
// of the polygons and rings that ogr2ogr writes of it.
TEST_F(ExchangeRoundTrip, CountriesOfIslandsStayOneFeatureEach)
{
    const fs::path world = "/usr/lib/python3/dist-packages/geopandas/datasets/naturalearth_lowres/naturalearth_lowres.shp";
    if (!fs::exists(world)) {
        std::printf("%s is missing: not read\n", world.c_str());
        return;
    }
    for (const char* ext : {".shp", ".shx", ".dbf", ".prj", ".cpg"}) fs::copy_file(fs::path(world).replace_extension(ext), dir / (std::string("world") + ext));
    ImportIntoNewProject("world.shp");
    EXPECT_EQ(doc->m_DispList.GetCount(), 177);
    ASSERT_TRUE(Export("out.shp", "shp"));
    Tool("ogr2ogr ref.shp world.shp");
    const auto out = AreaParts(dir / "out.shp"), ref = AreaParts(dir / "ref.shp");
    EXPECT_EQ(ref.size(), 177u);
    EXPECT_EQ(std::count_if(ref.begin(), ref.end(), [](const std::string& s) { return s.find(" MULTIPOLYGON ") != std::string::npos; }), 29);
    EXPECT_EQ(out, ref);
}

// A polygon of one ring whose last vertex repeats the one before goes out
// with one vertex fewer, in every format: the repeat carries no shape.
// Every other vertex goes out: a ring whose closing vertex lies 1e-9 m
// (not a repeat in page units) from the one before, a ring of the same
// repeat in a feature of several islands, and a line that repeats a
// vertex in its middle and at its end. The counts are those of ogr2ogr's
// file of the same format from the file with that one repeat left out
// (DXF's areas are their rings) and, where the format holds the rings and
// lines as they are, that file's own.
TEST_F(ExchangeRoundTrip, ASingleRingLeavesOutARepeatedLastVertexSeveralPartsAndLinesKeepEveryVertex)
{
    const auto source = [](const char* doubled) {
        return std::string(R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"doubled"},"geometry":{"type":"Polygon","coordinates":[
 [[500000,5000000],[500100,5000000],[500100,5000100],[500000,5000000])") +
               doubled + R"(]]}},
{"type":"Feature","properties":{"name":"near"},"geometry":{"type":"Polygon","coordinates":[
 [[500200,5000000],[500300,5000000],[500300,5000100],[500200.000000001,5000000],[500200,5000000]]]}},
{"type":"Feature","properties":{"name":"isles"},"geometry":{"type":"MultiPolygon","coordinates":[
 [[[500400,5000000],[500500,5000000],[500500,5000100],[500400,5000000],[500400,5000000]]],
 [[[500600,5000000],[500700,5000000],[500700,5000100],[500600,5000000]]]]}},
{"type":"Feature","properties":{"name":"line"},"geometry":{"type":"LineString","coordinates":[
 [500000,5000200],[500100,5000200],[500100,5000200],[500200,5000300],[500200,5000300]]}}]})";
    };
    WriteText("source.geojson", source(",[500000,5000000]"));
    WriteText("expected.geojson", source(""));
    Tool("ogr2ogr -f GPKG -a_srs EPSG:32633 -nln shapes shapes.gpkg source.geojson");
    Tool("ogr2ogr -f GPKG -a_srs EPSG:32633 -nln shapes expected.gpkg expected.geojson");
    const int vertices = plotix_test::SummariseVector((dir / "shapes.gpkg").string()).vertices;
    ASSERT_EQ(vertices, 5 + 5 + 9 + 5);
    const int expected = plotix_test::SummariseVector((dir / "expected.gpkg").string()).vertices;
    ASSERT_EQ(expected, vertices - 1);
    ImportIntoNewProject("shapes.gpkg");
    // The project holds every vertex of the file.
    int held = 0;
    doc->m_DispList.ForEach([&](CDrawObject* obj) { held += obj->GetPointCount(); });
    EXPECT_EQ(held, vertices);

    const struct {
        const char* id;
        const char* ext;
        const char* driver;  // of ogr2ogr's file to compare with, if any
        int rings;           // times GDAL reads the rings and lines as they are (0: the format holds them
                             // otherwise; 2: GPX's routes and their points)
    } formats[] = {{"shp", "shp", "ESRI Shapefile", 1},
                   {"geojson", "geojson", "GeoJSON", 1},
                   {"kml", "kml", "KML", 1},
                   {"gml", "gml", "GML", 1},
                   {"dxf", "dxf", "DXF", 0},
                   {"gpx", "gpx", nullptr, 2},
                   {"vti", "gpkg", nullptr, 1}};
    for (const auto& format : formats) {
        SCOPED_TRACE(format.id);
        const fs::path ours = dir / "ours" / (std::string("out.") + format.ext);
        const fs::path theirs = dir / "theirs" / (std::string("ref.") + format.ext);
        fs::create_directories(ours.parent_path());
        fs::create_directories(theirs.parent_path());
        ASSERT_TRUE(Export("ours/out." + std::string(format.ext), format.id));
        const int got = plotix_test::SummariseVector(ours.parent_path().string()).vertices;
        if (std::string(format.id) == "shp") {
            for (const char* kind : {"POLYGON", "LINESTRING"}) {
                const std::string sql = "SELECT * FROM shapes WHERE OGR_GEOMETRY LIKE '%" + std::string(kind) + "'";
                ASSERT_TRUE(plotix_test::TranslateVector((dir / "expected.gpkg").string(), std::string(),
                                                         (theirs.parent_path() / (std::string(kind) + ".shp")).string(),
                                                         format.driver, {"-dialect", "OGRSQL", "-sql", sql}));
            }
        } else if (format.driver) {
            ASSERT_TRUE(plotix_test::TranslateVector((dir / "expected.gpkg").string(), std::string(), theirs.string(),
                                                     format.driver, {"-nlt", "GEOMETRY"}));
        }
        if (format.driver) {
            EXPECT_EQ(got, plotix_test::SummariseVector(theirs.parent_path().string()).vertices);
        }
        if (format.rings) {
            EXPECT_EQ(got, format.rings * expected);
        }
        fs::remove_all(ours.parent_path());
        fs::remove_all(theirs.parent_path());
    }
    EXPECT_TRUE(presenter.texts.empty()) << (presenter.texts.empty() ? "" : presenter.texts[0].ToUtf8());
}

// A longitude or latitude at the bound of its range stays there in the
// formats of longitude and latitude, whatever the rounding of the page
// units gives it: GDAL's GPX writer moves a longitude past 180 to the
// other side of the world. An area and a line that reach 180 and -90,
// one vertex past 180 by a rounding (as Natural Earth's Russia), come
// back within the range and at their place.
TEST_F(ExchangeRoundTrip, PlacesOnTheDateLineAndThePoleStayThere)
{
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"south"},"geometry":{"type":"Polygon","coordinates":[
 [[170,-90],[180,-90],[180,-80],[175,-80],[180.00000000000006,-85],[170,-90]]]}},
{"type":"Feature","properties":{"name":"east"},"geometry":{"type":"LineString","coordinates":[
 [172.5,-70],[180,-75],[180,-72.25]]}}]})");
    Tool("ogr2ogr -f GPKG -a_srs EPSG:4326 -nln edge edge.gpkg source.geojson");
    ImportIntoNewProject("edge.gpkg");
    ASSERT_EQ(doc->m_DispList.GetCount(), 2);
    for (const char* id : {"gpx", "kml"}) {
        SCOPED_TRACE(id);
        const std::string file = std::string("out.") + id;
        ASSERT_TRUE(Export(file, id));
        const plotix_test::VectorSummary got = plotix_test::SummariseVector((dir / file).string());
        EXPECT_DOUBLE_EQ(got.extent[0], 170.0);
        EXPECT_DOUBLE_EQ(got.extent[1], -90.0);
        EXPECT_DOUBLE_EQ(got.extent[2], 180.0);
        EXPECT_DOUBLE_EQ(got.extent[3], -70.0);
    }
    EXPECT_TRUE(presenter.texts.empty()) << (presenter.texts.empty() ? "" : presenter.texts[0].ToUtf8());
}

// Every object of the drawing reaches the export, whatever corner of the
// drawing's extent it marks: three MapInfo texts in UTM 33N, the first at
// the extent's north-west corner, the last (ten times as tall) at its
// south-east corner, go into a shapefile and GeoJSON at their points. The
// export's box, rounded to whole logical units, passes by the first's point
// by less than a millimetre: both were left out.
TEST_F(ExchangeRoundTrip, TextsAtTheCornersOfTheExtentAreExported)
{
    WriteText("texts.mif", R"(Version 300
Charset "WindowsLatin1"
Delimiter ","
CoordSys Earth Projection 8, 104, "m", 15, 0, 0.9996, 500000, 0
Columns 1
  Nom Char(25)
Data

Text
    "NW"
    400000 5300000 400400 5300140
    Font ("Arial",0,0,0)
Text
    "MID"
    450000 5250000 450400 5250140
    Font ("Arial",0,0,0)
Text
    "SE"
    500000 5200000 504000 5201400
    Font ("Arial",0,0,0)
)");
    WriteText("texts.mid", "\"a\"\n\"b\"\n\"c\"\n");
    Tool("ogr2ogr -f 'MapInfo File' texts.tab texts.mif");
    const auto source = OgrPoints(dir / "texts.tab");
    ASSERT_EQ(source.size(), 3u);
    ImportIntoNewProject("texts.tab");
    ASSERT_EQ(doc->m_DispList.GetCount(), 3);
    for (const char* file : {"out.shp", "out.geojson"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(Export(file, fs::path(file).extension().string().substr(1).c_str()));
        const auto out = OgrPoints(dir / file);
        EXPECT_EQ(out.size(), 3u);
        // GeoJSON names UTM 33N by its code: the points stay in metres.
        for (const auto& [x, y] : source) EXPECT_TRUE(HasPointNear(out, x, y, 1e-6)) << x << " " << y;
        EXPECT_EQ(Fields(dir / file)["Nom"].second.size(), 3u);
    }
    EXPECT_TRUE(presenter.texts.empty()) << (presenter.texts.empty() ? "" : presenter.texts[0].ToUtf8());
}

// A DXF's texts keep their height in the drawing's units, and its header
// says the project's unit: texts of a height on the ground in a UTM
// project go out at that height in metres ($INSUNITS 6), as GDAL's DXF
// reader and the file's own group codes give them.
TEST_F(ExchangeRoundTrip, DxfTextsKeepTheirHeightInTheDrawingsUnits)
{
    WriteText("labels.geojson", R"json({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"OGR_STYLE":"LABEL(f:\"Arial\",t:\"tall\",s:40g)"},"geometry":{"type":"Point","coordinates":[500000,5200000]}},
{"type":"Feature","properties":{"OGR_STYLE":"LABEL(f:\"Arial\",t:\"small\",s:2.5g)"},"geometry":{"type":"Point","coordinates":[500300,5200200]}},
{"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[499900,5199900],[500400,5200300]]}}]})json");
    // ogr2ogr's DXF writer takes the style's heights (group 40).
    Tool("ogr2ogr -f DXF -a_srs EPSG:32633 labels.dxf labels.geojson");
    const auto source = DxfTextHeights(DxfGroups(dir / "labels.dxf"));
    ASSERT_EQ(source, (std::map<std::string, double>{{"small", 2.5}, {"tall", 40}}));
    // The project takes UTM 33N in metres, as File Import of the file into
    // a project with that system.
    doc = std::make_unique<CPlotixDoc>();
    doc->EnsureLayer();
    ResetProject(*doc);
    io_test::UseUtm33(doc->GetTabCalib());
    doc->GetTabCalib().SetCalibUnits(CALIB_METER);
    RunImport(CString::FromUtf8((dir / "labels.dxf").string()));
    ASSERT_EQ(doc->m_DispList.GetCount(), 3);
    ASSERT_TRUE(Export("out.dxf", "dxf"));
    const auto groups = DxfGroups(dir / "out.dxf");
    EXPECT_EQ(DxfVariable(groups, "$INSUNITS"), "6");
    EXPECT_EQ(DxfVariable(groups, "$MEASUREMENT"), "1");
    const auto heights = DxfTextHeights(groups);
    ASSERT_EQ(heights.size(), 2u);
    for (const auto& [text, height] : source) EXPECT_NEAR(heights.at(text), height, 1e-6 * height) << text;
    // GDAL's reader gives them as heights on the ground.
    const std::string styles = fixtures::RunTool("ogrinfo -ro -al -q '" + (dir / "out.dxf").string() + "' 2>/dev/null");
    EXPECT_NE(styles.find(R"(t:"tall",)"), std::string::npos) << styles;
    EXPECT_TRUE(std::regex_search(styles, std::regex(R"(LABEL\([^)]*s:40g)"))) << styles;
    EXPECT_TRUE(std::regex_search(styles, std::regex(R"(LABEL\([^)]*s:2.5g)"))) << styles;
    EXPECT_TRUE(presenter.texts.empty()) << (presenter.texts.empty() ? "" : presenter.texts[0].ToUtf8());

    // librecad-data's a3.dxf, a drawing sheet in millimetres ($INSUNITS 4)
    // with texts 2.5 and 4 mm tall, in a project of millimetres: each text
    // keeps its height as GDAL reads them, and the header its unit.
    const fs::path sheet = "/usr/share/librecad/library/misc/a3.dxf";
    if (!fs::exists(sheet)) {
        std::printf("%s is missing: not read\n", sheet.c_str());
        return;
    }
    const auto labelHeights = [](const fs::path& file) {
        std::map<std::string, std::string> heights;
        const std::string text = fixtures::RunTool("ogrinfo -ro -al -q '" + file.string() + "' 2>/dev/null");
        static const std::regex label(R"re(LABEL\(.*t:"([^"]*)".*,s:([0-9.]+g))re");
        for (const std::string& line : fixtures::Lines(text)) {
            std::smatch m;
            if (std::regex_search(line, m, label)) heights[m[1]] = m[2];
        }
        return heights;
    };
    doc = std::make_unique<CPlotixDoc>();
    doc->EnsureLayer();
    ResetProject(*doc);
    // Its header ends its section early and goes on with its variables:
    // the dialog of its system offers millimetres all the same, and the
    // operator takes them.
    int offered = -1;
    prompts.chooseSystem = [&offered](CCalibrationObject& calib) { offered = calib.GetCalibUnits(); };
    RunImport(CString::FromUtf8(sheet.string()));
    EXPECT_EQ(offered, CALIB_MILLIMETER);
    ASSERT_EQ(doc->GetTabCalib().GetCalibUnits(), CALIB_MILLIMETER);
    ASSERT_TRUE(Export("a3.dxf", "dxf"));
    EXPECT_EQ(DxfVariable(DxfGroups(dir / "a3.dxf"), "$INSUNITS"), "4");
    const auto want = labelHeights(sheet);
    EXPECT_EQ(want.size(), 31u);
    EXPECT_EQ(labelHeights(dir / "a3.dxf"), want);
}

// The lineweights (group 370) of a DXF's entities, by how often each comes.
std::map<std::string, int> DxfLineweights(const fs::path& file)
{
    std::map<std::string, int> weights;
    bool entities = false;
    for (const auto& [code, value] : DxfGroups(file)) {
        if (code == "2" && value == "ENTITIES") entities = true;
        if (code == "0" && value == "ENDSEC") entities = false;
        if (entities && code == "370") ++weights[value];
    }
    return weights;
}

// Each line's width goes out as its entity's lineweight: a DXF's own
// lineweights come back as they were, as ogr2ogr keeps them, and the
// widths of a KML's lines on the page are hundredths of a millimetre.
TEST_F(ExchangeRoundTrip, DxfLineweightsAreTheLinesWidths)
{
    // librecad-data's a3.dxf, a sheet with lines of 0.25 and 0.18 mm: they
    // come in as wide on the page, and go out so.
    const fs::path sheet = "/usr/share/librecad/library/misc/a3.dxf";
    if (fs::exists(sheet)) {
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        ResetProject(*doc);
        prompts.chooseSystem = [](CCalibrationObject&) {};
        RunImport(CString::FromUtf8(sheet.string()));
        ASSERT_EQ(doc->GetTabCalib().GetCalibUnits(), CALIB_MILLIMETER);
        std::map<LONG, int> widths;  // on the page, 1,000,000 logical units to the inch
        doc->m_DispList.ForEach([&](CDrawObject* obj) {
            if (obj->GetLineAttr()) ++widths[obj->GetLineAttr()->m_width];
        });
        EXPECT_EQ(widths, (std::map<LONG, int>{{0, 16}, {7087, 44}, {9843, 28}}));
        ASSERT_TRUE(Export("a3.dxf", "dxf")) << presenter.Last();
        Tool("ogr2ogr -f DXF ogr.dxf '" + sheet.string() + "'");
        std::map<std::string, int> want = DxfLineweights(dir / "ogr.dxf");
        EXPECT_EQ(want, (std::map<std::string, int>{{"18", 44}, {"25", 28}}));
        // The lines that name none are hairlines.
        want["0"] = 8;
        EXPECT_EQ(DxfLineweights(dir / "a3.dxf"), want);
    } else {
        std::printf("%s is missing: not read\n", sheet.c_str());
    }

    // Lines of 1 and 4 pixels (96 to the inch) and one of no width, in
    // longitude and latitude.
    WriteText("widths.kml", R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>widths</name>
<Placemark><Style><LineStyle><width>1</width></LineStyle></Style><LineString><coordinates>-87.7,41.8 -87.6,41.9</coordinates></LineString></Placemark>
<Placemark><Style><LineStyle><width>4</width></LineStyle></Style><LineString><coordinates>-87.7,41.9 -87.6,41.8</coordinates></LineString></Placemark>
</Document></kml>
)");
    ImportIntoNewProject("widths.kml");
    ASSERT_EQ(doc->m_DispList.GetCount(), 2);
    ASSERT_TRUE(Export("widths.dxf", "dxf")) << presenter.Last();
    EXPECT_EQ(DxfLineweights(dir / "widths.dxf"), (std::map<std::string, int>{{"26", 1}, {"106", 1}}));
    doc->m_DispList.ForEach([](CDrawObject* obj) { obj->GetLineAttr()->m_width = 0; });
    ASSERT_TRUE(Export("hairlines.dxf", "dxf")) << presenter.Last();
    EXPECT_EQ(DxfLineweights(dir / "hairlines.dxf"), (std::map<std::string, int>{{"0", 2}}));
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

// A drawing without a system whose header names its unit ($INSUNITS)
// gives a new project that unit, and goes out with it; one that names
// none, or no length, stays without a unit.
TEST_F(ExchangeRoundTrip, ADrawingsOwnUnitIsTheNewProjectsAndGoesOutAgain)
{
    const struct {
        const char* header;  // the $INSUNITS line, if any
        int units;           // the project's
        const char* out;     // $INSUNITS of the export
    } cases[] = {{"4", CALIB_MILLIMETER, "4"}, {"21", CALIB_US_FEET, "21"}, {"0", CALIB_NONE, "0"},
                 {"14", CALIB_NONE, "0"},      {nullptr, CALIB_NONE, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header ? c.header : "no header");
        const std::string header =
            c.header ? std::string("0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n") + c.header + "\n0\nENDSEC\n" : "";
        WriteText("sheet.dxf", header + "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n420\n"
                                         "21\n297\n31\n0\n0\nENDSEC\n0\nEOF\n");
        ImportIntoNewProject("sheet.dxf");
        ASSERT_EQ(doc->m_DispList.GetCount(), 1);
        EXPECT_EQ(doc->GetTabCalib().GetCalibUnits(), c.units);
        ASSERT_TRUE(Export("out.dxf", "dxf")) << presenter.Last();
        EXPECT_EQ(DxfVariable(DxfGroups(dir / "out.dxf"), "$INSUNITS"), c.out);
    }
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

// A GPX track's timed fixes go back out as the track they came from
// (trk, trkseg, trkpt with its time), under the track's name and number,
// and not as a route beside waypoints; a route keeps its name and number,
// a waypoint stays one.
TEST_F(ExchangeRoundTrip, AGpxTrackGoesOutAsATrackWithItsTimesAndNumber)
{
    WriteText("walk.gpx", R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
<wpt lat="45.8" lon="170.6"><name>hut</name></wpt>
<rte><name>way up</name><number>4</number>
<rtept lat="45.85" lon="170.7"/><rtept lat="45.86" lon="170.72"/>
</rte>
<trk><name>morning walk</name><number>7</number>
<trkseg>
<trkpt lat="45.80" lon="170.60"><ele>10.5</ele><time>2009-04-30T10:09:34Z</time></trkpt>
<trkpt lat="45.81" lon="170.61"><ele>12</ele><time>2009-04-30T10:10:04Z</time></trkpt>
<trkpt lat="45.82" lon="170.63"><ele>15.25</ele><time>2009-04-30T10:11:00Z</time></trkpt>
</trkseg>
<trkseg>
<trkpt lat="45.83" lon="170.64"><time>2009-04-30T10:20:00Z</time></trkpt>
<trkpt lat="45.84" lon="170.66"><time>2009-04-30T10:21:30Z</time></trkpt>
</trkseg>
</trk>
<trk><name>evening walk</name>
<trkseg>
<trkpt lat="45.90" lon="170.60"><time>2009-04-30T19:00:00Z</time></trkpt>
<trkpt lat="45.91" lon="170.61"><time>2009-04-30T19:01:00Z</time></trkpt>
</trkseg>
</trk>
</gpx>
)");
    ImportIntoNewProject("walk.gpx");
    ASSERT_TRUE(Export("out.gpx", "gpx"));
    const auto count = [&](const std::string& layer) { return LayerSummaries(dir / "out.gpx")[layer].features; };
    EXPECT_EQ(count("waypoints"), 1);
    EXPECT_EQ(count("routes"), 1);
    EXPECT_EQ(count("tracks"), 2);
    EXPECT_EQ(count("track_points"), 7);
    // The routes' and tracks' names and numbers, as in the file.
    const auto source = Fields(dir / "walk.gpx"), out = Fields(dir / "out.gpx");
    for (const char* name : {"name", "number"}) EXPECT_EQ(out.at(name), source.at(name)) << name;
    EXPECT_EQ(source.at("number").second, (std::vector<std::string>{"4", "7"}));
    // The fixes in their order with their times, segments and track.
    const std::string fixes = fixtures::RunTool("ogrinfo -ro -q -geom=NO -fields=YES '" + (dir / "out.gpx").string() +
                                                "' track_points 2>/dev/null");
    std::vector<std::string> times, segments;
    for (const std::string& line : fixtures::Lines(fixes)) {
        std::smatch m;
        if (std::regex_match(line, m, std::regex(R"(^  time \(DateTime\) = (.*)$)"))) times.push_back(m[1]);
        if (std::regex_match(line, m, std::regex(R"(^  track_seg_id \(Integer\) = (.*)$)"))) segments.push_back(m[1]);
    }
    EXPECT_EQ(times, (std::vector<std::string>{"2009/04/30 10:09:34+00", "2009/04/30 10:10:04+00", "2009/04/30 10:11:00+00",
                                               "2009/04/30 10:20:00+00", "2009/04/30 10:21:30+00", "2009/04/30 19:00:00+00",
                                               "2009/04/30 19:01:00+00"}));
    EXPECT_EQ(segments, (std::vector<std::string>{"0", "0", "0", "1", "1", "0", "0"}));
    const std::string text = FileText(dir / "out.gpx");
    EXPECT_NE(text.find("<name>morning walk</name>"), std::string::npos) << text;
    EXPECT_TRUE(presenter.texts.empty()) << (presenter.texts.empty() ? "" : presenter.texts[0].ToUtf8());
}

// Systems that PROJ identifies with no EPSG system, or only with systems
// of other authorities (olinda1.shp's GRS 1980 datum "D_unknown": asking
// one of PROJ's matches for its datum's code ended the program), go out
// as GeoJSON and GML in WGS 84 where ogr2ogr puts them.
TEST_F(ExchangeRoundTrip, SystemsThatNoCodeIdentifiesGoOutInLongitudeLatitude)
{
    const std::string grs80 = R"w(GEOGCS["GRS 1980(IUGG, 1980)",DATUM["D_unknown",SPHEROID["GRS80",6378137,298.257222101]],)w"
                              R"w(PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]])w";
    const std::string clarkeIgn = R"w(GEOGCS["unknown",DATUM["D_unknown",SPHEROID["Clarke 1880 (IGN)",6378249.2,)w"
                                  R"w(293.4660212936269]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]])w";
    const std::string own = R"w(GEOGCS["Own",DATUM["Own_Datum",SPHEROID["Own",6378300,296.5]],PRIMEM["Greenwich",0],)w"
                            R"w(UNIT["Degree",0.017453292519943295]])w";
    const std::string utm = R"w(PROJCS["UTM_Zone_25_Southern_Hemisphere",)w" + grs80 +
                            R"w(,PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],)w"
                            R"w(PARAMETER["central_meridian",-33],PARAMETER["scale_factor",0.9996],)w"
                            R"w(PARAMETER["false_easting",500000],PARAMETER["false_northing",10000000],UNIT["Meter",1]])w";
    const struct {
        const char* name;
        std::string prj;
        const char* a;
        const char* b;
    } cases[] = {
        {"GRS 1980 in degrees", grs80, "[-34.85,-8.01]", "[-34.84,-8.0]"},
        {"GRS 1980 in UTM 25S", utm, "[295000,9120000]", "[296000,9121000]"},
        {"Clarke 1880 (IGN)", clarkeIgn, "[2.35,48.85]", "[2.4,48.9]"},
        {"an ellipsoid of its own", own, "[10.5,50.25]", "[10.75,50.5]"},
    };
    // Where the file gives no shift, a datum of its own has none: on GRS
    // 1980 its coordinates go through WGS 84's centre unshifted, on another
    // ellipsoid they stay as they are (PROJ's "ballpark", as ogr2ogr).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string point = R"({"type":"Feature","properties":{"n":1},"geometry":{"type":"Point","coordinates":)";
        WriteText("source.geojson", R"({"type":"FeatureCollection","features":[)" + point + c.a + "}}," + point + c.b +
                                        "}}]}");
        for (const char* f : {"in.shp", "in.shx", "in.dbf", "in.prj", "in.cpg", "ref.geojson"}) fs::remove(dir / f);
        Tool("ogr2ogr -f 'ESRI Shapefile' in.shp source.geojson");
        WriteText("in.prj", c.prj);
        Tool("ogr2ogr -f GeoJSON -t_srs EPSG:4326 ref.geojson in.shp");
        ImportIntoNewProject("in.shp");
        for (const char* id : {"geojson", "gml"}) {
            SCOPED_TRACE(id);
            const std::string file = std::string("out.") + id;
            ASSERT_TRUE(Export(file, id));
            const LayerInfo info = Summary(dir / file);
            EXPECT_EQ(info.features, 2);
            const LayerInfo ref = Summary(dir / "ref.geojson");
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(info.extent[i], ref.extent[i], 1e-7) << i;
        }
        EXPECT_TRUE(presenter.texts.empty());
    }
}

// A datum named by its ellipsoid alone (an ARC/INFO file's "Spheroid
// CLARKE1866" without a datum, as its old-style projection file gives it)
// has no known shift: KML, GeoJSON and GML put its points where cs2cs puts
// them from the Clarke 1866 ellipsoid without a shift, as they stand, not
// through WGS 84's centre (0.002 degrees of latitude away), and the log
// says that no shift is known.
TEST_F(ExchangeRoundTrip, ADatumOfAnEllipsoidAloneKeepsItsDegrees)
{
    const std::string point = R"({"type":"Feature","properties":{"n":1},"geometry":{"type":"Point","coordinates":)";
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[)" + point + "[-79.25,35.5]}}," + point +
                                    "[-77.75,36.25]}}]}");
    for (const char* f : {"in.shp", "in.shx", "in.dbf", "in.prj", "in.cpg"}) fs::remove(dir / f);
    Tool("ogr2ogr -f 'ESRI Shapefile' in.shp source.geojson");
    WriteText("in.prj", "Projection    GEOGRAPHIC\nUnits         DD\nSpheroid      CLARKE1866\nParameters\n");
    // cs2cs from the ellipsoid alone, and through WGS 84's centre.
    const auto cs2cs = [&](const std::string& from) {
        std::vector<std::pair<double, double>> points;
        std::istringstream out(fixtures::RunTool("printf '%s' '-79.25 35.5\n-77.75 36.25\n' | cs2cs -f %.9f " + from +
                                                 " +type=crs +to +proj=longlat +datum=WGS84 +type=crs"));
        double x = 0, y = 0, z = 0;
        while (out >> x >> y >> z) points.emplace_back(x, y);
        return points;
    };
    const auto asTheyStand = cs2cs("+proj=longlat +ellps=clrk66");
    const auto throughTheCentre = cs2cs("+proj=longlat +ellps=clrk66 +towgs84=0,0,0");
    ASSERT_EQ(asTheyStand.size(), 2u);
    ASSERT_EQ(throughTheCentre.size(), 2u);
    ASSERT_GT(std::fabs(asTheyStand[0].second - throughTheCentre[0].second), 0.001);
    ImportIntoNewProject("in.shp");
    EXPECT_TRUE(doc->GetTabCalib().GetProjCalib().GetGCSDef().GetDatum().ShiftUnknown());
    const bool logging = shr::g_Logger.IsEnabled();
    shr::g_Logger.Enable(true);
    for (const char* id : {"kml", "geojson", "gml"}) {
        SCOPED_TRACE(id);
        const std::string file = std::string("out.") + id;
        shr::g_Logger.ClearBufferedMessages();
        ASSERT_TRUE(Export(file, id)) << presenter.Last();
        const std::string log = shr::g_Logger.GetBufferedMessages().ToUtf8();
        const std::vector<std::pair<double, double>> points = OgrPoints(dir / file);
        ASSERT_EQ(points.size(), 2u);
        for (const auto& p : asTheyStand) EXPECT_TRUE(HasPointNear(points, p.first, p.second, 1e-7)) << p.first;
        // KML is in WGS 84 longitude and latitude, which the log tells.
        if (std::string(id) == "kml") {
            EXPECT_NE(log.find("No shift to WGS 84 is known for the datum"), std::string::npos) << log;
        }
    }
    shr::g_Logger.Enable(logging);
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

// MapInfo's datum numbers, which GDAL's reader gives by name alone, come in
// as the registered datums they are, with their shifts: KML puts their
// points where PROJ puts them from the EPSG system within a metre (NTF on
// the Paris meridian, PacoursIKA2.TAB's datum 1002, was 347.7 m off).
TEST_F(ExchangeRoundTrip, MapInfoDatumsKeepTheirRegisteredShift)
{
    const struct {
        const char* name;
        const char* coordSys;
        const char* points;  // two, "x y" a line
        const char* epsg;    // the same system
    } cases[] = {
        {"NTF (Paris) / Lambert zone II (1002)", "Earth Projection 3, 1002, \"m\", 0, 46.8, 45.89891889, 47.69601444, 600000, 2200000",
         "901542.8 2224784.9\n900420.6 2225774.9\n", "EPSG:27572"},
        {"NTF, Greenwich (107)", "Earth Projection 1, 107", "2.35 48.85\n2.4 48.9\n", "EPSG:4275"},
        {"European Datum 1950 (28)", "Earth Projection 1, 28", "10.5 50.25\n10.75 50.5\n", "EPSG:4230"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data;
        double xy[4];
        ASSERT_EQ(std::sscanf(c.points, "%lf %lf %lf %lf", &xy[0], &xy[1], &xy[2], &xy[3]), 4);
        for (int i = 0; i < 2; ++i)
            data += "Point " + std::to_string(xy[2 * i]) + " " + std::to_string(xy[2 * i + 1]) + "\n";
        WriteText("points.mif", std::string("Version 300\nCharset \"WindowsLatin1\"\nDelimiter \",\"\nCoordSys ") +
                                    c.coordSys + "\nColumns 1\n  n Integer\nData\n\n" + data);
        WriteText("points.mid", "1\n2\n");
        // EPSG's geographic systems take latitude first.
        const bool geographic = std::string(c.coordSys).find("Projection 1,") != std::string::npos;
        std::string input;
        for (int i = 0; i < 2; ++i)
            input += std::to_string(xy[2 * i + (geographic ? 1 : 0)]) + " " + std::to_string(xy[2 * i + (geographic ? 0 : 1)]) + "\n";
        WriteText("points.txt", input);
        const std::string converted =
            fixtures::RunTool("cd '" + dir.string() + "' && cs2cs -f %.9f " + c.epsg + " EPSG:4326 < points.txt 2>&1");
        std::vector<double> want;
        for (const std::string& line : fixtures::Lines(converted)) {
            double lat = 0, lon = 0;
            if (std::sscanf(line.c_str(), "%lf %lf", &lat, &lon) == 2) want.insert(want.end(), {lon, lat});
        }
        ASSERT_EQ(want.size(), 4u) << converted;
        ImportIntoNewProject("points.mif");
        ASSERT_TRUE(Export("out.kml", "kml"));
        const auto points = OgrPoints(dir / "out.kml");
        ASSERT_EQ(points.size(), 2u);
        // A metre is some 1e-5 degrees.
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(HasPointNear(points, want[2 * i], want[2 * i + 1], 1e-5))
                << want[2 * i] << " " << want[2 * i + 1] << " / " << points[0].first << " " << points[0].second << ", "
                << points[1].first << " " << points[1].second;
        EXPECT_TRUE(presenter.texts.empty());
    }
}

// A .dbf of language driver 0 without a .cpg holds its texts in the legacy
// code page (bhicv.shp's names): they come in and go out with their
// accents, names of fields too.
TEST_F(ExchangeRoundTrip, TextsOfADbfWithoutACodePageKeepTheirAccents)
{
    WriteText("source.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"Name":"Crucilândia","Região":"Sul"},"geometry":{"type":"Point","coordinates":[-44.3,-20.3]}},
{"type":"Feature","properties":{"Name":"São Brás do Suaçuí","Região":"Norte"},"geometry":{"type":"Point","coordinates":[-43.9,-20.6]}}]})");
    Tool("ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=ISO-8859-1 towns.shp source.geojson");
    fs::remove(dir / "towns.cpg");
    {
        // Language driver 0: no code page named.
        std::fstream dbf(dir / "towns.dbf", std::ios::in | std::ios::out | std::ios::binary);
        dbf.seekp(29);
        dbf.put('\0');
    }
    ASSERT_NE(FileText(dir / "towns.dbf").find("Crucil\xE2ndia"), std::string::npos) << "Latin-1 bytes";
    ImportIntoNewProject("towns.shp");
    ASSERT_EQ(doc->m_DispList.GetCount(), 2);
    EXPECT_NE(std::find(FieldNames().begin(), FieldNames().end(), CString(u"Região")), FieldNames().end());
    ASSERT_TRUE(Export("out.geojson", "geojson"));
    auto fields = Fields(dir / "out.geojson");
    std::vector<std::string> names = fields["Name"].second;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Crucilândia", "São Brás do Suaçuí"}));
    EXPECT_EQ(fields.count("Região"), 1u);
    EXPECT_EQ(FileText(dir / "out.geojson").find("\xEF\xBF\xBD"), std::string::npos) << "no U+FFFD";
    EXPECT_TRUE(presenter.texts.empty());
}

// Every table's whole-number fields stay whole numbers, whatever the
// number of tables (the third table's went out as text), and a field that
// holds no value keeps its type.
TEST_F(ExchangeRoundTrip, WholeNumberFieldsOfEveryTableKeepTheirType)
{
    const auto check = [&](const std::vector<std::string>& names) {
        // GeoJSON declares no field: its reader types a field by its values.
        for (const char* id : {"gml", "kml", "vti", "shp"}) {
            SCOPED_TRACE(id);
            const std::string file = std::string("out.") + (std::string(id) == "vti" ? "gpkg" : id);
            fs::remove(dir / file);
            ASSERT_TRUE(Export(file, id));
            // The types the file declares (ogrinfo -so: "name: Integer (0.0)").
            std::map<std::string, std::string> types;
            const std::regex declared(R"(^(\S+): (\w+) \()");
            for (const std::string& line :
                 fixtures::Lines(fixtures::RunTool("ogrinfo -ro -so -al '" + (dir / file).string() + "' 2>/dev/null"))) {
                std::smatch m;
                if (std::regex_search(line, m, declared)) types[m[1]] = m[2];
            }
            for (const std::string& name : names) {
                ASSERT_EQ(types.count(name), 1u) << name;
                EXPECT_TRUE(types[name] == "Integer" || types[name] == "Integer64") << name << " " << types[name];
            }
        }
    };
    for (int tables = 1; tables <= 5; ++tables) {
        SCOPED_TRACE(std::to_string(tables) + " tables");
        fs::remove(dir / "tables.gpkg");
        std::vector<std::string> names;
        for (int t = 1; t <= tables; ++t) {
            const std::string n = std::to_string(t);
            WriteText("t.geojson", R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"count)" +
                                       n + R"(":)" + n + R"(},"geometry":{"type":"Point","coordinates":[)" + n +
                                       R"(,50]}}]})");
            Tool("ogr2ogr -f GPKG -a_srs EPSG:4326 " + std::string(t > 1 ? "-update " : "") + "-nln table" + n +
                 " tables.gpkg t.geojson");
            // A field that holds no value in the file.
            Tool("ogrinfo tables.gpkg -sql \"ALTER TABLE table" + n + " ADD COLUMN none" + n + " INTEGER\"");
            names.insert(names.end(), {"count" + n, "none" + n});
        }
        ImportIntoNewProject("tables.gpkg");
        ASSERT_EQ(doc->m_DispList.GetCount(), tables);
        for (const std::string& name : names)
            EXPECT_NE(std::find(FieldNames().begin(), FieldNames().end(), CString::FromUtf8(name)), FieldNames().end())
                << name;
        check(names);
    }
    // A shapefile's whole-number field of no value.
    Tool("ogr2ogr -f 'ESRI Shapefile' empty.shp tables.gpkg table1");
    ASSERT_EQ(GdalFields(dir / "empty.shp").at("none1").type, "Integer64");
    ImportIntoNewProject("empty.shp");
    check({"count1", "none1"});
    // Three tables of areas and points sharing fields, each of them
    // whole-number fields of its own with and without values.
    fs::remove(dir / "tables.gpkg");
    std::vector<std::string> shared{"code", "big"};
    for (int t = 1; t <= 3; ++t) {
        const std::string n = std::to_string(t);
        WriteText("t.geojson", R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{"code":)" + n +
                                   R"(,"name":"n","area)" + n + R"(":)" + n + R"(0,"big":)" + n +
                                   R"(000},"geometry":{"type":"Polygon","coordinates":[[[)" + n + R"(,50],[)" + n +
                                   R"(.5,50],[)" + n + R"(.5,50.5],[)" + n + R"(,50]]]}},{"type":"Feature","properties":{"code":)" +
                                   n + R"(5,"name":"m","area)" + n + R"(":null,"big":null},"geometry":{"type":"Point","coordinates":[)" +
                                   n + R"(,51]}}]})");
        Tool("ogr2ogr -f GPKG -a_srs EPSG:4326 " + std::string(t > 1 ? "-update " : "") + "-nln table" + n +
             " tables.gpkg t.geojson");
        shared.push_back("area" + n);
    }
    ImportIntoNewProject("tables.gpkg");
    ASSERT_EQ(doc->m_DispList.GetCount(), 6);
    check(shared);
    EXPECT_TRUE(presenter.texts.empty());
}

namespace {

// Each feature's name and style string, as GDAL's Python reads them.
std::vector<std::pair<std::string, std::string>> StylesByName(const fs::path& file)
{
    static const char* script = R"(
import sys
from osgeo import ogr
for layer in ogr.Open(sys.argv[1]):
    for f in layer:
        print(f.GetField('Name'), f.GetStyleString(), sep='\t')
)";
    const fs::path py = file.parent_path() / "styles.py";
    std::ofstream(py) << script;
    std::vector<std::pair<std::string, std::string>> styles;
    for (const std::string& row :
         fixtures::Lines(fixtures::RunTool("/usr/bin/python3 '" + py.string() + "' '" + file.string() + "' 2>&1"))) {
        const std::size_t tab = row.find('\t');
        if (tab != std::string::npos) styles.emplace_back(row.substr(0, tab), row.substr(tab + 1));
    }
    return styles;
}

}  // namespace

// A KML line that refers to a shared style (its styleUrl; GDAL gives the
// feature "@red" and the style in the file's or its layer's table) comes
// in with that style's pen and brush, as the same style given inline does,
// and goes out with it. A name that no table holds is no failure.
TEST_F(ExchangeRoundTrip, SharedKmlStylesGiveTheirPensAndBrushesInAndOut)
{
    WriteText("shared.kml", R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document>
<Style id="red"><LineStyle><color>ff0000ff</color><width>3</width></LineStyle></Style>
<Style id="green"><LineStyle><color>ff00ff00</color><width>1.5</width></LineStyle><PolyStyle><color>ffff0000</color></PolyStyle></Style>
<StyleMap id="pair"><Pair><key>normal</key><styleUrl>#red</styleUrl></Pair><Pair><key>highlight</key><styleUrl>#green</styleUrl></Pair></StyleMap>
<Folder><name>lines</name>
<Placemark><name>shared</name><styleUrl>#red</styleUrl><LineString><coordinates>10,50 10.1,50.1</coordinates></LineString></Placemark>
<Placemark><name>inline</name><Style><LineStyle><color>ff0000ff</color><width>3</width></LineStyle></Style><LineString><coordinates>10.2,50 10.3,50.1</coordinates></LineString></Placemark>
<Placemark><name>mapped</name><styleUrl>#pair</styleUrl><LineString><coordinates>10.4,50 10.5,50.1</coordinates></LineString></Placemark>
<Placemark><name>area</name><styleUrl>#green</styleUrl><Polygon><outerBoundaryIs><LinearRing><coordinates>10,50.2 10.1,50.2 10.1,50.3 10,50.2</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>
<Placemark><name>missing</name><styleUrl>#none</styleUrl><LineString><coordinates>10.6,50 10.7,50.1</coordinates></LineString></Placemark>
</Folder>
<Document><name>inner</name>
<Style id="blue"><LineStyle><color>ffff0000</color><width>2</width></LineStyle></Style>
<Placemark><name>layered</name><styleUrl>#blue</styleUrl><LineString><coordinates>10.8,50 10.9,50.1</coordinates></LineString></Placemark>
</Document>
</Document></kml>
)");
    ImportIntoNewProject("shared.kml");
    const int name = doc->m_DataListMgr.FindField(u"Name");
    ASSERT_GE(name, 0);
    std::map<std::string, CDrawObject*> objects;
    doc->m_DispList.ForEach([&](CDrawObject* obj) { objects[obj->GetAttribute(name).ToUtf8()] = obj; });
    ASSERT_EQ(objects.size(), 6u);
    const auto line = [&](const char* which) { return *objects.at(which)->GetLineAttr(); };
    EXPECT_EQ(line("shared"), line("inline"));
    EXPECT_EQ(line("mapped"), line("inline")) << "a style map's normal style";
    EXPECT_EQ(line("shared").m_color, RGB(255, 0, 0));
    EXPECT_EQ(line("layered").m_color, RGB(0, 0, 255));
    EXPECT_EQ(line("area").m_color, RGB(0, 255, 0));
    EXPECT_EQ(objects.at("area")->GetFillAttr()->m_fgColor, RGB(0, 0, 255));
    EXPECT_NE(line("shared").m_width, 0);

    // The export writes each pen's colour, as GDAL reads the file back.
    ASSERT_TRUE(Export("out.kml", "kml"));
    std::map<std::string, std::string> styles;
    for (const auto& [placemark, style] : StylesByName(dir / "out.kml")) styles[placemark] = style;
    ASSERT_EQ(styles.size(), 6u);
    EXPECT_EQ(styles["shared"], styles["inline"]);
    EXPECT_EQ(styles["mapped"], styles["inline"]);
    EXPECT_EQ(styles["shared"].rfind("PEN(c:#FF0000FF,", 0), 0u) << styles["shared"];
    EXPECT_EQ(styles["layered"].rfind("PEN(c:#0000FFFF,", 0), 0u) << styles["layered"];
    EXPECT_EQ(styles["area"].rfind("PEN(c:#00FF00FF,", 0), 0u) << styles["area"];
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

// python3-pandas' cta_rail_lines.kml, a desktop GIS's KML: its five lines
// refer to one shared style, a line of 0x899E00 (KML's blue, green, red).
TEST_F(ExchangeRoundTrip, TheLinesOfARealKmlOfSharedStylesComeInAndGoOutInTheirColour)
{
    const fs::path source = "/usr/lib/python3/dist-packages/pandas/tests/io/data/xml/cta_rail_lines.kml";
    ASSERT_TRUE(fs::exists(source)) << "python3-pandas is needed";
    fs::copy_file(source, dir / "rail.kml");
    ImportIntoNewProject("rail.kml");
    int lines = 0;
    doc->m_DispList.ForEach([&](CDrawObject* obj) {
        ++lines;
        EXPECT_EQ(obj->GetLineAttr()->m_color, RGB(0x00, 0x9E, 0x89));
        EXPECT_NE(obj->GetLineAttr()->m_width, 0);
    });
    EXPECT_EQ(lines, 5);
    ASSERT_TRUE(Export("out.kml", "kml"));
    const auto styles = StylesByName(dir / "out.kml");
    EXPECT_EQ(styles.size(), 5u);
    for (const auto& [name, style] : styles) EXPECT_EQ(style.rfind("PEN(c:#009E89FF,", 0), 0u) << name << ": " << style;
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

namespace {

// The project's objects by the name of their layer.
std::map<CString, int> ObjectsByLayer(CPlotixDoc& doc)
{
    std::map<CString, int> counts;
    doc.m_DispList.ForEach([&](CDrawObject* obj) {
        const std::shared_ptr<CLayer> layer = doc.GetLayerById(obj->GetLayer());
        ++counts[layer ? layer->GetName() : CString(u"?")];
    });
    return counts;
}

// The layers of a file and their feature counts, as ogrinfo gives them.
std::map<std::string, int> FeaturesByLayer(const std::map<std::string, LayerInfo>& layers)
{
    std::map<std::string, int> counts;
    for (const auto& [name, info] : layers) counts[name] = info.features;
    return counts;
}

// How often each value of a field comes.
std::map<std::string, int> Tally(const std::vector<std::string>& values)
{
    std::map<std::string, int> counts;
    for (const std::string& v : values) ++counts[v];
    return counts;
}

}  // namespace

TEST_F(ExchangeRoundTrip, EachTableOfAFileBecomesALayerOfItsNameAndGoesOutUnderIt)
{
    // A GeoPackage of three tables of two geometries, in the order in which
    // they were added: the people and the water are points, the network
    // lines.
    WriteText("people.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"deaths":1},"geometry":{"type":"Point","coordinates":[-0.1371,51.5134]}},
{"type":"Feature","properties":{"deaths":3},"geometry":{"type":"Point","coordinates":[-0.1372,51.5135]}},
{"type":"Feature","properties":{"deaths":2},"geometry":{"type":"Point","coordinates":[-0.1373,51.5136]}}]})");
    WriteText("water.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"pump":"Broad St"},"geometry":{"type":"Point","coordinates":[-0.1366,51.5133]}},
{"type":"Feature","properties":{"pump":"Rupert St"},"geometry":{"type":"Point","coordinates":[-0.1339,51.5116]}}]})");
    WriteText("network.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"street":"Broad"},"geometry":{"type":"LineString","coordinates":[[-0.1380,51.5130],[-0.1350,51.5140]]}},
{"type":"Feature","properties":{"street":"Poland"},"geometry":{"type":"LineString","coordinates":[[-0.1360,51.5120],[-0.1355,51.5145]]}}]})");
    Tool("ogr2ogr -f GPKG -a_srs EPSG:4326 -nln SohoPeople soho.gpkg people.geojson");
    Tool("ogr2ogr -update -a_srs EPSG:4326 -nln SohoWater soho.gpkg water.geojson");
    Tool("ogr2ogr -update -a_srs EPSG:4326 -nln Soho_Network soho.gpkg network.geojson");
    ImportIntoNewProject("soho.gpkg");
    const std::map<CString, int> want = {{u"SohoPeople", 3}, {u"SohoWater", 2}, {u"Soho_Network", 2}};
    EXPECT_EQ(ObjectsByLayer(*doc), want);
    EXPECT_FALSE(FindLayerByName(doc->GetLayerList(), u"soho")) << "the file's own layer took nothing";

    // Formats of layers carry them under their names, those of one layer
    // in the "Layer" field, a DXF as its own layers.
    const std::map<std::string, int> byName = {{"SohoPeople", 3}, {"SohoWater", 2}, {"Soho_Network", 2}};
    ASSERT_TRUE(Export("out.gml", "gml"));
    EXPECT_EQ(FeaturesByLayer(LayerSummaries(dir / "out.gml")), byName);
    ASSERT_TRUE(Export("out.gpkg", "vti"));
    EXPECT_EQ(FeaturesByLayer(LayerSummaries(dir / "out.gpkg")), byName);
    ASSERT_TRUE(Export("out.geojson", "geojson"));
    EXPECT_EQ(Tally(Fields(dir / "out.geojson")["Layer"].second), byName);
    ASSERT_TRUE(Export("out.dxf", "dxf"));
    EXPECT_EQ(Tally(Fields(dir / "out.dxf")["Layer"].second), byName);

    // The DXF comes back on its layers, each with its own objects.
    ImportIntoNewProject("out.dxf");
    EXPECT_EQ(ObjectsByLayer(*doc), want);
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(ExchangeRoundTrip, TheFoldersOfAKmlFileBecomeLayersOfTheirNames)
{
    WriteText("map.kml", R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>map</name>
<Folder><name>Roads</name>
<Placemark><name>A1</name><LineString><coordinates>10,50 10.1,50.1</coordinates></LineString></Placemark>
<Placemark><name>A2</name><LineString><coordinates>10.1,50 10.2,50.2</coordinates></LineString></Placemark>
</Folder>
<Folder><name>Wells</name>
<Placemark><name>W1</name><Point><coordinates>10.05,50.05</coordinates></Point></Placemark>
</Folder>
</Document></kml>
)");
    ImportIntoNewProject("map.kml");
    EXPECT_EQ(ObjectsByLayer(*doc), (std::map<CString, int>{{u"Roads", 2}, {u"Wells", 1}}));
    ASSERT_TRUE(Export("out.kml", "kml"));
    EXPECT_EQ(FeaturesByLayer(LayerSummaries(dir / "out.kml")), (std::map<std::string, int>{{"Roads", 2}, {"Wells", 1}}));
    // A shapefile's "Layer" field, over the files of its geometries.
    ASSERT_TRUE(Export("out.shp", "shp"));
    std::vector<std::string> layers;
    for (const char* file : {"out.shp", "out_lines.shp", "out_points.shp"})
        if (fs::exists(dir / file)) {
            auto fields = Fields(dir / file);
            layers.insert(layers.end(), fields["Layer"].second.begin(), fields["Layer"].second.end());
        }
    EXPECT_EQ(Tally(layers), (std::map<std::string, int>{{"Roads", 2}, {"Wells", 1}}));
    EXPECT_TRUE(presenter.texts.empty());
}

namespace {

// The styles of a KML file as GDAL's reader of KML with its styles
// (LIBKML) gives them, a feature each.
std::vector<std::string> KmlStyles(const fs::path& file)
{
    std::vector<std::string> styles;
    const std::string text = fixtures::RunTool("ogrinfo -ro -al -q '" + file.string() + "' 2>/dev/null");
    static const std::regex style(R"(^  Style = (.*)$)");
    for (const std::string& line : fixtures::Lines(text)) {
        std::smatch m;
        if (std::regex_match(line, m, style)) styles.push_back(m[1]);
    }
    return styles;
}

}  // namespace

TEST_F(ExchangeRoundTrip, KmlWidthsInPixelsComeInAsWidthsOnThePageAndGoOutAsGiven)
{
    // Widths of a shared style, as in pandas' cta_rail_lines.kml, and of a
    // filled area's outline.
    WriteText("rail.kml", R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>rail</name>
<Style id="thin"><LineStyle><color>ff0000ff</color><width>1</width></LineStyle></Style>
<Style id="area"><LineStyle><color>ff00ff00</color><width>3</width></LineStyle><PolyStyle><color>ff0080ff</color></PolyStyle></Style>
<Placemark><name>line</name><styleUrl>#thin</styleUrl><LineString><coordinates>-87.7,41.8 -87.6,41.9</coordinates></LineString></Placemark>
<Placemark><name>yard</name><styleUrl>#area</styleUrl><Polygon><outerBoundaryIs><LinearRing><coordinates>-87.70,41.80 -87.65,41.80 -87.65,41.85 -87.70,41.80</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>
</Document></kml>
)");
    ImportIntoNewProject("rail.kml");
    ASSERT_EQ(doc->m_DispList.GetCount(), 2);
    // A pixel is a screen's, 96 to the inch: the line is that wide on the
    // page (1,000,000 logical units to the inch), not the widest line.
    std::vector<LONG> widths;
    doc->m_DispList.ForEach([&](CDrawObject* obj) { widths.push_back(obj->GetLineAttr()->m_width); });
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (std::vector<LONG>{10417, 31250}));
    // The test's pattern list is empty: the area is made solid, as the
    // program's solid fill makes it.
    doc->m_DispList.ForEach([](CDrawObject* obj) {
        if (obj->GetFillAttr()) obj->GetFillAttr()->m_patternIndex = CFillAttr::PATTERN_PICTURE;
    });

    // The export writes each width as the file gave it, and the area's fill.
    ASSERT_TRUE(Export("out.kml", "kml"));
    std::vector<std::string> styles = KmlStyles(dir / "out.kml");
    ASSERT_EQ(styles.size(), 2u);
    std::sort(styles.begin(), styles.end());
    EXPECT_TRUE(std::regex_search(styles[0], std::regex(R"(PEN\(c:#00FF00[^,]*,w:3(\.0*)?px\))", std::regex::icase))) << styles[0];
    EXPECT_TRUE(std::regex_search(styles[1], std::regex(R"(PEN\(c:#FF0000[^,]*,w:1(\.0*)?px\))", std::regex::icase))) << styles[1];
    EXPECT_TRUE(std::regex_search(styles[0], std::regex(R"(BRUSH\(fc:#FF8000)", std::regex::icase))) << styles[0];

    // A line drawn in the project without a width goes out 1 pixel wide.
    doc->m_DispList.ForEach([](CDrawObject* obj) { obj->GetLineAttr()->m_width = 0; });
    ASSERT_TRUE(Export("zero.kml", "kml"));
    for (const std::string& style : KmlStyles(dir / "zero.kml"))
        EXPECT_TRUE(std::regex_search(style, std::regex(R"(,w:1(\.0*)?px\))"))) << style;
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

TEST_F(ExchangeRoundTrip, KmlAndGmlKeepTextsThatStartWithBlanks)
{
    WriteText("blanks.geojson", R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"note":" ","Name":"  lead"},"geometry":{"type":"Point","coordinates":[10,50]}},
{"type":"Feature","properties":{"note":"  lead","Name":"plain"},"geometry":{"type":"Point","coordinates":[10.1,50.1]}}]})");
    ImportIntoNewProject("blanks.geojson");
    ASSERT_EQ(doc->m_DispList.GetCount(), 2);
    // Each file as an XML reader reads it: GDAL's readers trim the texts
    // of GML's fields and of KML's extended data, whoever wrote them.
    const auto texts = [this](const std::string& file) {
        return Tally(fixtures::Lines(fixtures::RunTool(
            "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as E; [print(repr(e.text)) for e in "
            "E.parse(sys.argv[1]).iter() if e.tag.split('}')[-1] in ('note', 'Name', 'SimpleData') or "
            "(e.tag.endswith('}name') and e.text != 'blanks')]\" '" + (dir / file).string() + "'")));
    };
    const std::map<std::string, int> want = {{"' '", 1}, {"'  lead'", 2}, {"'plain'", 1}};
    ASSERT_TRUE(Export("out.kml", "kml"));
    EXPECT_EQ(texts("out.kml"), want);
    ASSERT_TRUE(Export("out.gml", "gml"));
    EXPECT_EQ(texts("out.gml"), want);
    // GDAL's KML reader keeps a placemark's name whole.
    EXPECT_EQ(Tally(Fields(dir / "out.kml")["Name"].second), (std::map<std::string, int>{{"  lead", 1}, {"plain", 1}}));
    EXPECT_EQ(FileText(dir / "out.gml").find("\xef\xb7\x90"), std::string::npos);
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}
