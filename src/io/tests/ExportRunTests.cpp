// The export run over the exchange library: vector drawings read back by
// ogrinfo, rasters by gdalinfo, worksheets by ogrinfo, the side files, the
// bitmap sizes, the rule that a failed export leaves no partial file, and
// workbooks of many rows, and of too little memory (a child process under an
// address-space limit).
#include "IoTestSupport.h"

#include "io/ExportParams.h"
#include "io/ImportImage.h"
#include "io/IoExport.h"
#include "io/WksDoc.h"

#include "calib/CalibrationObject.h"
#include "doc/DocSettings.h"
#include "objects/BitmapBackdrop.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/DrawText.h"

#include <crskernel/KnownSystems.h>
#include <crsstorage/GCSFileWriter.h>
#include <ogr_spatialref.h>
#include <vtexchange/ExportPages.h>
#include <vtexchange/TrCell.h>

#include <plotix_test/TestFiles.h>
#include <plotix_test/WindowOnStack.h>

#include <mfcwnd/Frame.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

using io_test::kInch;

// What ogrinfo -so says of each layer: its geometry and feature count.
std::map<std::string, std::pair<std::string, int>> LayerSummary(const fs::path& file)
{
    std::map<std::string, std::pair<std::string, int>> layers;
    const std::string text = fixtures::RunTool("ogrinfo -ro -al -so '" + file.string() + "' 2>/dev/null");
    const std::regex name(R"(^Layer name: (.*)$)"), geometry(R"(^Geometry: (.*)$)"), count(R"(^Feature Count: (\d+)$)");
    std::string current;
    for (const std::string& line : fixtures::Lines(text)) {
        std::smatch m;
        if (std::regex_match(line, m, name)) current = m[1];
        else if (std::regex_match(line, m, geometry)) layers[current].first = m[1];
        else if (std::regex_match(line, m, count)) layers[current].second = std::stoi(m[1]);
    }
    return layers;
}

// Features over all layers (GPX's derived point layers of routes and tracks
// left out).
int FeatureCount(const fs::path& file)
{
    int total = 0;
    for (const auto& [name, layer] : LayerSummary(file))
        if (name != "route_points" && name != "track_points") total += layer.second;
    return total;
}

fixtures::OgrReport Report(const fs::path& file)
{
    return fixtures::ReadOgrInfo(fs::relative(file, fixtures::kFixtures).string());
}

std::string Field(const fixtures::OgrReport& r, const std::string& name, int nth = 0)
{
    for (const auto& [k, v] : r.fields)
        if (k == name && nth-- == 0) return v;
    return "<none>";
}

bool NoTemporaryFolder(const fs::path& dir)
{
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".plotix", 0) == 0) return false;
    return true;
}


// The values of each band at a pixel, as gdallocationinfo reads them.
std::vector<int> PixelAt(const fs::path& file, int x, int y)
{
    std::vector<int> values;
    const std::string text = fixtures::RunTool("gdallocationinfo -valonly '" + file.string() + "' " +
                                               std::to_string(x) + " " + std::to_string(y) + " 2>/dev/null");
    for (const std::string& line : fixtures::Lines(text))
        if (!line.empty()) values.push_back(std::stoi(line));
    return values;
}

// Band 1 of an image, row by row.
std::vector<std::vector<int>> Band1(const fs::path& file)
{
    std::vector<std::vector<int>> rows;
    const std::string text = fixtures::RunTool("gdal_translate -q -of AAIGrid -co FORCE_CELLSIZE=TRUE -b 1 '" +
                                               file.string() + "' /vsistdout/ 2>/dev/null");
    for (const std::string& line : fixtures::Lines(text)) {
        if (line.empty() || !(line[0] == ' ' || (line[0] >= '0' && line[0] <= '9'))) continue;
        std::istringstream in(line);
        std::vector<int> row;
        for (int v; in >> v;) row.push_back(v);
        if (!row.empty()) rows.push_back(std::move(row));
    }
    return rows;
}

// The rows with a value of the first sheet of a workbook as python3 reads
// them from the archive's XML (the field names' row among them), then the
// values of the second row and of the last, tab-separated, a line each.
std::vector<std::string> PythonRows(const fs::path& file)
{
    static const char* script = R"(
import sys, zipfile
import xml.etree.ElementTree as ET
path = sys.argv[1]
ods = path.endswith('.ods')
T = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
O = '{urn:oasis:names:tc:opendocument:xmlns:office:1.0}'
M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(path)
strings = []
if not ods and 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.parse(z.open('xl/sharedStrings.xml')).getroot():
        strings.append(''.join(t.text or '' for t in si.iter(M + 't')))
rows, second, last = 0, None, None
part = 'content.xml' if ods else 'xl/worksheets/sheet1.xml'
for event, e in ET.iterparse(z.open(part)):
    if e.tag == (T + 'table-row' if ods else M + 'row'):
        values = []
        for c in e:
            if ods:
                v = c.get(O + 'value')
                if v is None:
                    v = ''.join(p.text or '' for p in c.iter('{urn:oasis:names:tc:opendocument:xmlns:text:1.0}p'))
            else:
                x = c.find(M + 'v')
                if c.get('t') == 'inlineStr':
                    v = ''.join(t.text or '' for t in c.iter(M + 't'))
                else:
                    v = '' if x is None else (strings[int(x.text)] if c.get('t') == 's' else x.text)
            try:
                v = repr(float(v))
            except ValueError:
                pass
            values.append(v)
        if any(values):
            rows += 1
            if rows == 2:
                second = values
            last = values
        e.clear()
print(rows)
print('\t'.join(second or []))
print('\t'.join(last or []))
)";
    const fs::path py = file.parent_path() / "rows.py";
    std::ofstream(py) << script;
    return fixtures::Lines(fixtures::RunTool("/usr/bin/python3 '" + py.string() + "' '" + file.string() + "' 2>&1"));
}

// The feature count that ogrinfo gives, and whether it reported an error.
std::pair<long, bool> OgrCount(const fs::path& file)
{
    const std::string text = fixtures::RunTool("ogrinfo -ro -al -so '" + file.string() + "' 2>&1");
    std::smatch m;
    const std::regex count(R"(Feature Count: (\d+))");
    const long n = std::regex_search(text, m, count) ? std::stol(m[1]) : -1;
    return {n, text.find("ERROR") != std::string::npos};
}

// Lines of 10,000 vertices (the last one shorter), `rows` vertices in all:
// a row each, X, Y and `fields` attributes: numbers, and in the last field
// a text.
void AddRows(CPlotixDoc& doc, std::size_t rows, int fields)
{
    doc.m_DataListMgr.SetFieldCount(fields);
    std::vector<DPoint2> pts;
    for (std::size_t first = 0, line = 0; first < rows; first += 10000, ++line) {
        pts.clear();
        for (std::size_t i = first; i < std::min(rows, first + 10000); ++i)
            pts.emplace_back(1 + static_cast<double>(i % 10000) * 0.0005, 1 + static_cast<double>(line) * 0.01);
        CDrawPolyline* l = io_test::AddPagePolyline(doc, pts);
        for (int f = 0; f + 1 < fields; ++f) l->SetAttribute(f, CString::FromUtf8(std::to_string(line * 10 + f) + ".5"));
        if (fields > 0) l->SetAttribute(fields - 1, CString::FromUtf8("line " + std::to_string(line)));
    }
}

}  // namespace

class ExportRunTest : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        // one folder per process: test programs of several checkouts may run at once
        dir = fs::path(::testing::TempDir()) / ("export-run-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        io_test::UseUtm33(doc->GetTabCalib());
        doc->m_DataListMgr.ResetToDefaults();
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
        ImportTest::TearDown();
    }
    CString Path(const std::string& name) const { return CString::FromUtf8((dir / name).string()); }

    CDrawPolyline* AddPolyline(std::vector<DPoint2> pts, const char16_t* primary = nullptr)
    {
        CDrawPolyline* line = io_test::AddPagePolyline(*doc, std::move(pts));
        if (primary) line->GetDataAttributes().SetAt(0, primary);
        return line;
    }
    DPoint2 World(double xInches, double yInches) const
    {
        return doc->GetLogicalToWorldMatrix().Transform(DPoint2(xInches * kInch, yInches * kInch));
    }

    fs::path dir;
};

TEST_F(ExportRunTest, VectorFormatsReadBackWithTheirFeaturesFieldsAndSystem)
{
    AddPolyline({{1, 1}, {2, 3}, {4, 2}}, u"12.5");
    AddPolyline({{5, 5}, {6, 6}}, u"North");
    const DPoint2 ring[4] = {{1 * kInch, 6 * kInch}, {3 * kInch, 6 * kInch}, {3 * kInch, 8 * kInch}, {1 * kInch, 8 * kInch}};
    const BYTE layer = static_cast<BYTE>(doc->GetCurrentLayerId());
    doc->m_DispList.AddObjectToLayer(CDrawPolygon::CDrawPolygonFromArrays(ring, ring, 4, doc->GetDefaultLineAttr(),
                                                                          doc->GetDefaultFillAttr(), layer));
    const DPoint2 at(7 * kInch, 7 * kInch);
    doc->m_DispList.AddObjectToLayer(new CDrawMarker(at, at, CMarkerAttr(), layer));

    const struct {
        const char* id;
        const char* file;
    } cases[] = {{"shp", "map.shp"}, {"geojson", "map.geojson"}, {"kml", "map.kml"},
                 {"gpx", "map.gpx"}, {"dxf", "map.dxf"},         {"vti", "map.gpkg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CIoExport exporter(*doc);
        exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIPrj", u"1");
        Allow();
        ASSERT_TRUE(exporter.ExportToFile(Path(c.file), CString::FromUtf8(c.id), false));
        int total = FeatureCount(dir / c.file);
        if (std::string(c.id) == "shp") total += FeatureCount(dir / "map_polygons.shp") + FeatureCount(dir / "map_points.shp");
        EXPECT_EQ(total, 4);
    }
    EXPECT_TRUE(presenter.texts.empty());
    EXPECT_TRUE(NoTemporaryFolder(dir));

    // World coordinates and the fields, in GeoJSON.
    const fixtures::OgrReport json = Report(dir / "map.geojson");
    ASSERT_GE(json.coords.size(), 6u);
    const DPoint2 first = World(1, 1);
    EXPECT_NEAR(json.coords[0], first.x, 1e-6);
    EXPECT_NEAR(json.coords[1], first.y, 1e-6);
    EXPECT_EQ(Field(json, "Primary"), "12.5");
    EXPECT_EQ(Field(json, "ZLevel"), "12.5");
    EXPECT_EQ(Field(json, "Primary", 1), "North");
    EXPECT_EQ(json.polygonRings, std::vector<int>{1});

    // The shapefile's layers by geometry, its fields and the .prj's system.
    const auto shp = LayerSummary(dir / "map.shp");
    ASSERT_EQ(shp.count("map"), 1u);
    EXPECT_EQ(shp.at("map").first, "Line String");
    EXPECT_EQ(shp.at("map").second, 2);
    EXPECT_EQ(LayerSummary(dir / "map_polygons.shp")["map_polygons"].first, "Polygon");
    const std::string srs = fixtures::RunTool("gdalsrsinfo -e '" + (dir / "map.prj").string() + "' 2>/dev/null");
    EXPECT_NE(srs.find("EPSG:32633"), std::string::npos) << srs;
    EXPECT_EQ(Field(Report(dir / "map.shp"), "ZLevel"), "12.5");
}

TEST_F(ExportRunTest, PageCoordinatesFlipSoThatTheTopIsRowZero)
{
    AddPolyline({{1, 1}, {3, 2}});
    CIoExport exporter(*doc);
    exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIWorld", u"1");
    Allow();
    ASSERT_TRUE(exporter.ExportToFile(Path("page.gpkg"), u"vti", false));
    const fixtures::OgrReport r = Report(dir / "page.gpkg");
    ASSERT_EQ(r.coords.size(), 4u);
    // Pixels of the objects' box at 300 dpi, row 0 at the top.
    CRect box;
    doc->m_DispList.GetExtents(box);
    const double x0 = std::min(box.left, box.right), y0 = std::min(box.top, box.bottom);
    const double w = std::abs(box.Width()), h = std::abs(box.Height());
    const double width = std::ceil(w / kInch * 300), height = std::ceil(h / kInch * 300);
    const auto px = [&](double xInches) { return (xInches * kInch - x0) * (width - 1) / w; };
    // Logical y runs down the page: the smallest is the top.
    const auto row = [&](double yInches) { return (yInches * kInch - y0) * (height - 1) / h; };
    EXPECT_NEAR(r.coords[0], px(1), 1e-6);
    EXPECT_NEAR(r.coords[1], row(1), 1e-6);
    EXPECT_NEAR(r.coords[2], px(3), 1e-6);
    EXPECT_NEAR(r.coords[3], row(2), 1e-6);
    EXPECT_LT(r.coords[1], r.coords[3]);
    // The world file maps pixel (0, 0) to the box's top-left world corner
    // (the file names the pixel's centre).
    std::ifstream world(dir / "page.wld");
    double a, d, b, e, c, f;
    ASSERT_TRUE(world >> a >> d >> b >> e >> c >> f);
    const DPoint2 topLeft = doc->GetLogicalToWorldMatrix().Transform(DPoint2(x0, y0));
    EXPECT_NEAR(c - a / 2, topLeft.x, 1e-6);
    EXPECT_NEAR(f - e / 2, topLeft.y, 1e-6);
}

TEST_F(ExportRunTest, WorldCoordinatesWriteNoPixelSideFiles)
{
    AddPolyline({{1, 1}, {3, 2}});
    CIoExport exporter(*doc);
    exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIWorld", u"1");
    exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIPrj", u"1");
    Allow();
    ASSERT_TRUE(exporter.ExportToFile(Path("w.geojson"), u"geojson", false));
    EXPECT_TRUE(fs::exists(dir / "w.prj"));
    EXPECT_FALSE(fs::exists(dir / "w.wld"));
}

TEST_F(ExportRunTest, RasterSizeBandsAndGeoreference)
{
    AddPolyline({{0, 0}, {10, 5}});
    AddPolyline({{0, 5}, {10, 0}});
    // 10 x 5 inches at 300 dpi.
    CIoExport one(*doc);
    one.GetIoManager().SetOption(u"SaveRefInfoAsESRIWorld", u"1");
    one.GetIoManager().SetOption(u"SaveRefInfoAsESRIPrj", u"1");
    Allow();
    ASSERT_TRUE(one.ExportToFile(Path("one.tif"), u"tif", false));
    const std::string info = fixtures::RunTool("gdalinfo '" + (dir / "one.tif").string() + "'");
    EXPECT_NE(info.find("Size is 3000, 1500"), std::string::npos) << info;
    EXPECT_NE(info.find("32633"), std::string::npos);
    // The world file agrees with the image's own geotransform (the world
    // file names pixel centres).
    std::ifstream world(dir / "one.tfw");
    double a, d, b, e, c, f;
    ASSERT_TRUE(world >> a >> d >> b >> e >> c >> f);
    const std::regex origin(R"(Origin = \((-?[\d.]+),(-?[\d.]+)\))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, origin));
    EXPECT_NEAR(std::stod(m[1]), c - a / 2, 1e-6);
    EXPECT_NEAR(std::stod(m[2]), f - e / 2, 1e-6);

    // A format that cannot be written in bands goes through a copy.
    CIoExport png(*doc);
    Allow();
    ASSERT_TRUE(png.ExportToFile(Path("one.png"), u"png", false));
    EXPECT_NE(fixtures::RunTool("gdalinfo '" + (dir / "one.png").string() + "'").find("Size is 3000, 1500"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "one.png.bands.tif"));
    EXPECT_TRUE(NoTemporaryFolder(dir));
}

TEST_F(ExportRunTest, BandsGiveTheImageOfOneBand)
{
    doc->GetDefaultLineAttr().m_width = 20000;
    AddPolyline({{0, 0}, {10, 5}});
    AddPolyline({{0, 1}, {10, 4}});
    AddPolyline({{1, 0}, {2, 5}, {3, 0.5}});
    // Sharp corners of wide lines reach beyond the lines' bounds: their tips
    // in the band below are drawn too.
    for (int k = 0; k < 40; ++k)
        AddPolyline({{6 + 0.1 * k, 0.05}, {6.02 + 0.1 * k, 0.2 + 0.0075 * k}, {6.04 + 0.1 * k, 0.05}});
    // Solid areas across the bands' edges.
    CFillAttr solid = doc->GetDefaultFillAttr();
    solid.m_patternIndex = CFillAttr::PATTERN_PICTURE;
    solid.m_fgColor = RGB(20, 90, 160);
    const DPoint2 ring[3] = {{4 * kInch, 0.2 * kInch}, {9 * kInch, 2 * kInch}, {5 * kInch, 4.8 * kInch}};
    doc->m_DispList.AddObjectToLayer(CDrawPolygon::CDrawPolygonFromArrays(
        ring, ring, 3, doc->GetDefaultLineAttr(), solid, static_cast<BYTE>(doc->GetCurrentLayerId())));
    // A small band budget draws several bands: the same image, but for the
    // edges of wide lines where a band cuts them (the painter draws each
    // band's part of a line on its own): there a stair step may fall one
    // pixel apart, and a smoothed shade differ by a few levels.
    const auto draw = [&](const char* name, unsigned long long budget) {
        CIoExport exporter(*doc);
        if (budget) exporter.SetBandBudget(budget);
        Allow();
        return exporter.ExportToFile(Path(name), u"tif", false);
    };
    struct SmoothAfter {
        ~SmoothAfter() { GetDocSettings().SetAliasLines(true); }
    } smoothAfter;
    for (const bool smooth : {false, true}) {
        GetDocSettings().SetAliasLines(smooth);
        ASSERT_TRUE(draw("one.tif", 0));
        ASSERT_TRUE(draw("banded.tif", 3000 * 4 * 64));
        const auto one = Band1(dir / "one.tif"), banded = Band1(dir / "banded.tif");
        ASSERT_FALSE(one.empty());
        ASSERT_EQ(banded.size(), one.size());
        int differ = 0, far = 0;
        for (std::size_t y = 0; y < one.size(); ++y) {
            ASSERT_EQ(banded[y].size(), one[y].size());
            for (std::size_t x = 0; x < one[y].size(); ++x) {
                const int v = banded[y][x];
                if (v == one[y][x]) continue;
                ++differ;
                // The value lies within a few levels of one beside it.
                bool near = false;
                for (std::size_t ny = y ? y - 1 : 0; ny <= std::min(y + 1, one.size() - 1) && !near; ++ny)
                    for (std::size_t nx = x ? x - 1 : 0; nx <= std::min(x + 1, one[y].size() - 1) && !near; ++nx)
                        near = std::abs(one[ny][nx] - v) <= 8;
                if (!near) ++far;
            }
        }
        EXPECT_EQ(far, 0) << (smooth ? "smoothed" : "unsmoothed");
        EXPECT_LT(differ, one.size() * one[0].size() / 200) << (smooth ? "smoothed" : "unsmoothed");
    }
    // Something was drawn: at least the area's red of 20.
    const std::string stats = fixtures::RunTool("gdalinfo -stats '" + (dir / "one.tif").string() + "' 2>/dev/null");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(stats, m, std::regex(R"(STATISTICS_MINIMUM=(\d+))"))) << stats;
    EXPECT_LE(std::stoi(m[1]), 20);
}

TEST_F(ExportRunTest, BadBitmapOptionsAreRefusedBeforeAnythingIsWritten)
{
    AddPolyline({{0, 0}, {1, 1}});
    const struct {
        const char16_t* key;
        const char16_t* value;
        const char16_t* message;
    } cases[] = {
        {u"Height", u"0", u"Bitmap height must be greater than 0."},
        {u"Width", u"-3", u"Bitmap width must be greater than 0."},
        {u"HDPI", u"nan", u"Bitmap x DPI must be greater than 0."},
        {u"Width", u"1e12", u"beyond the largest"},
        {u"VDPI", u"inf", u"beyond the largest"},
    };
    std::ofstream(dir / "bad.tif") << "old";
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.key).ToUtf8());
        CIoExport exporter(*doc);
        exporter.GetIoManager().SetOption(c.key, c.value);
        exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIWorld", u"1");
        bool warned = false;
        try {
            exporter.ExportToFile(Path("bad.tif"), u"tif", false);
        } catch (const plotix_err::PlotixWarning& w) {
            warned = CString(w.GetMessage()).Find(c.message) >= 0;
        }
        EXPECT_TRUE(warned);
        std::ifstream in(dir / "bad.tif");
        std::string text;
        in >> text;
        EXPECT_EQ(text, "old");
        EXPECT_FALSE(fs::exists(dir / "bad.tfw"));
    }
    EXPECT_TRUE(NoTemporaryFolder(dir));
}

TEST_F(ExportRunTest, BitmapDefaults)
{
    EXPECT_EQ(ExportParamsImageCoords::PixelsFor(10, 300), 3000);
    EXPECT_EQ(ExportParamsImageCoords::PixelsFor(5, 300), 1500);
    EXPECT_EQ(ExportParamsImageCoords::PixelsFor(0.001, 300), 1);
    EXPECT_EQ(ExportParamsImageCoords::PixelsFor(300, 300), 65535);
    AddPolyline({{0, 0}, {10, 5}});
    const DPoint2 a = World(0, 0), b = World(10, 5);
    const BitmapDefaults d = ComputeBitmapDefaults(*doc, 300, DRect(a.x, b.y, b.x, a.y), false);
    EXPECT_EQ(d.width, 3000u);
    EXPECT_EQ(d.height, 1500u);
    EXPECT_EQ(d.dpi, 300u);
    EXPECT_NEAR(d.docWidthInches, 10, 1e-9);
}

TEST_F(ExportRunTest, WorksheetRowsReadBack)
{
    AddPolyline({{1, 1}, {2, 2}, {3, 1}}, u"12.5")->GetDataAttributes().SetAt(1, u"North");
    for (const char* name : {"rows.csv", "rows.xlsx", "rows.ods"}) {
        SCOPED_TRACE(name);
        CIoExport exporter(*doc);
        Allow();
        ASSERT_TRUE(exporter.ExportToFile(Path(name), CString(), false));
        const fixtures::OgrReport r = Report(dir / name);
        EXPECT_EQ(Field(r, "Attribute1", 2), "12.5");
        EXPECT_EQ(Field(r, "Attribute2", 0), "North");
        EXPECT_EQ(Field(r, "Attribute1", 3), "<none>");
    }
    CIoExport dat(*doc);
    Allow();
    ASSERT_TRUE(dat.ExportToFile(Path("rows.dat"), u"dat", false));
    std::ifstream in(dir / "rows.dat");
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        EXPECT_NE(line.find("\t12.5\tNorth"), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 3);
}

TEST(WorksheetFormat, InitCodesAndTheDefaultCellFormat)
{
    EXPECT_EQ(WksFormatToInitCode(16), 3);
    EXPECT_EQ(WksFormatToInitCode(5), 1);
    EXPECT_EQ(WksFormatToInitCode(23), 5);
    EXPECT_EQ(WksFormatToInitCode(4), 0);
    vtio::TrCellFmt f(0, 0, 0);
    SetDefaultWksCellFormat(f);
    EXPECT_EQ(f.memberMask, 0x1FFC);
    EXPECT_EQ(f.small[0], 1);
    EXPECT_EQ(f.small[1], 3);
    EXPECT_EQ(f.small[2], 2);
    EXPECT_EQ(f.numbers[0], 8);
    EXPECT_EQ(f.numbers[1], 280);
    EXPECT_EQ(f.numberFormat, CString(u"General"));
    EXPECT_EQ(f.font.height, 195);
    EXPECT_EQ(f.font.weight, 400);
    EXPECT_EQ(f.font.outPrecision, 8);
    EXPECT_EQ(f.font.pitchAndFamily, 32);
    EXPECT_EQ(std::u16string(f.font.faceName), u"Arial");
}

TEST_F(ExportRunTest, ARefusedWorksheetCellFailsTheExportAndNamesTheFile)
{
    // An OpenDocument sheet holds 1024 columns: the 1100 values do not fit.
    CDrawPolyline* line = AddPolyline({{1, 1}, {2, 2}});
    line->SetAttributeCount(1100, nullptr);
    std::ofstream(dir / "wide.ods") << "old";
    CIoExport exporter(*doc);
    Allow();
    EXPECT_FALSE(exporter.ExportToFile(Path("wide.ods"), u"ods", false));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_NE(presenter.texts[0].Find(Path("wide.ods")), -1);
    std::ifstream in(dir / "wide.ods");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
    EXPECT_TRUE(NoTemporaryFolder(dir));
}

namespace {

// A line whose drawing into the export fails once it has drawn itself.
class FailingLine : public CDrawPolyline {
public:
    FailingLine(const std::vector<DPoint2>& pts, const CLineAttr& line, BYTE layer)
    {
        CommonSetup(line, layer);
        m_vtx.Assign(pts.data(), pts.data(), static_cast<int>(pts.size()));
        Finish();
    }
    void DrawForExport(GraphicsPX& g, IExportContext& ctx) override
    {
        CDrawPolyline::DrawForExport(g, ctx);
        throw std::runtime_error("the drawing failed");
    }
};

std::string Contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(ExportRunTest, AFailureWhileDrawingKeepsTheOldFileAndWritesNoSideFile)
{
    AddPolyline({{0, 0}, {4, 3}});
    doc->m_DispList.AddObjectToLayer(new FailingLine({{0, 3 * kInch}, {4 * kInch, 0}}, doc->GetDefaultLineAttr(),
                                                     static_cast<BYTE>(doc->GetCurrentLayerId())));
    for (const auto& [name, id] : {std::pair{"old.tif", u"tif"}, {"old.geojson", u"geojson"}, {"old.gpkg", u"vti"}}) {
        const fs::path target = dir / name;
        std::ofstream(target) << "the old file";
        CIoExport exporter(*doc);
        exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIWorld", u"1");
        exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIPrj", u"1");
        Allow();
        EXPECT_THROW(exporter.ExportToFile(Path(name), id, false), std::runtime_error) << name;
        EXPECT_EQ(Contents(target), "the old file") << name;
        EXPECT_FALSE(exporter.GetIoManager().GetExport()) << "the export is closed";
        for (const char* side : {".prj", ".tfw", ".wld", ".jgw"}) {
            fs::path sideFile = target;
            EXPECT_FALSE(fs::exists(sideFile.replace_extension(side))) << name << side;
        }
        EXPECT_TRUE(NoTemporaryFolder(dir)) << name;
    }
}

// The reference files that an export writes replace their old ones; it
// touches no other (a DXF named like a shapefile keeps the shapefile's .prj).
TEST_F(ExportRunTest, OnlyTheSideFilesOfTheChosenKindsAreReplaced)
{
    AddPolyline({{1, 1}, {3, 2}});
    const char* kinds[] = {"map.tfw", "map.prj", "map.tif.vtr", "map.tif.vtr2", "map.tif.rsf"};
    for (const char* k : kinds) std::ofstream(dir / k) << "old";
    // None chosen: the old side files stay.
    CIoExport none(*doc);
    Allow();
    ASSERT_TRUE(none.ExportToFile(Path("map.tif"), u"tif", false));
    for (const char* k : kinds) EXPECT_EQ(plotix_test::ReadFile((dir / k).string()), "old") << k;
    // One chosen: that one is written anew, the others stay as they were.
    CIoExport one(*doc);
    one.GetIoManager().SetOption(u"SaveRefInfoAsESRIPrj", u"1");
    Allow();
    ASSERT_TRUE(one.ExportToFile(Path("map.tif"), u"tif", false));
    EXPECT_EQ(one.GetRefFileTypes(vtio::CFilterInfo()), 16);
    for (const char* k : kinds)
        EXPECT_EQ(plotix_test::ReadFile((dir / k).string()) == "old", std::string(k) != "map.prj") << k;
    const std::string srs = fixtures::RunTool("gdalsrsinfo -e '" + (dir / "map.prj").string() + "' 2>/dev/null");
    EXPECT_NE(srs.find("EPSG:32633"), std::string::npos) << srs;

    // A DXF beside a shapefile of its name, without a .prj of its own.
    for (const char* ext : {".shp", ".shx", ".dbf"}) std::ofstream(dir / (std::string("roads") + ext)) << "shapes";
    std::ofstream(dir / "roads.prj") << "the shapefile's system";
    CIoExport dxf(*doc);
    dxf.GetIoManager().SetOption(u"SaveRefInfoAsESRIPrj", u"0");
    Allow();
    ASSERT_TRUE(dxf.ExportToFile(Path("roads.dxf"), u"dxf", false));
    EXPECT_EQ(plotix_test::ReadFile((dir / "roads.prj").string()), "the shapefile's system");
    for (const char* ext : {".shp", ".shx", ".dbf"})
        EXPECT_EQ(plotix_test::ReadFile((dir / (std::string("roads") + ext)).string()), "shapes") << ext;
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

// An export over a symbolic link replaces the file that the link leads to,
// with its side files beside it, and the link stays.
TEST_F(ExportRunTest, AnExportOverALinkWritesTheLinkedFile)
{
    AddPolyline({{1, 1}, {3, 2}});
    fs::create_directories(dir / "store");
    std::ofstream(dir / "store" / "real.tif") << "old image";
    fs::create_symlink(fs::path("store") / "real.tif", dir / "map.tif");
    CIoExport exporter(*doc);
    exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIWorld", u"1");
    Allow();
    ASSERT_TRUE(exporter.ExportToFile(Path("map.tif"), u"tif", false)) << presenter.Last();
    ASSERT_TRUE(fs::is_symlink(dir / "map.tif"));
    EXPECT_EQ(fs::read_symlink(dir / "map.tif"), fs::path("store") / "real.tif");
    const std::string info = fixtures::RunTool("gdalinfo '" + (dir / "store" / "real.tif").string() + "' 2>/dev/null");
    EXPECT_NE(info.find("Driver: GTiff"), std::string::npos) << info;
    EXPECT_TRUE(fs::exists(dir / "store" / "real.tfw"));
    EXPECT_FALSE(fs::exists(dir / "map.tfw"));
    EXPECT_TRUE(NoTemporaryFolder(dir));
    EXPECT_TRUE(NoTemporaryFolder(dir / "store"));
}

// A folder under the name of an export's folder that this program did not
// make (one that came with the user's files) is left as it is by an export
// into its folder: nothing that it holds is put in place or back.
TEST_F(ExportRunTest, TheNextExportLeavesFoldersItDidNotMakeAlone)
{
    AddPolyline({{1, 1}, {3, 2}});
    std::ofstream(dir / "a.geojson") << "the user's a";
    const auto plant = [&](const char* name, bool committed) {
        const fs::path left = dir / name;
        fs::create_directories(left / ".replaced");
        fs::create_directories(left / "new");
        std::ofstream(left / ".replaced" / "b.geojson") << "planted b";
        std::ofstream(left / "new" / "a.geojson") << "planted a";
        std::ofstream(left / "journal") << "plotix export 1\nold b.geojson\nnew a.geojson\nend\n";
        if (committed) std::ofstream(left / "commit");
    };
    plant(".plotix-export-00000000000000a1", false);
    plant(".plotix-export-00000000000000b2", true);
    CIoExport exporter(*doc);
    Allow();
    ASSERT_TRUE(exporter.ExportToFile(Path("other.geojson"), u"geojson", false)) << presenter.Last();
    EXPECT_EQ(plotix_test::ReadFile((dir / "a.geojson").string()), "the user's a");
    EXPECT_FALSE(fs::exists(dir / "b.geojson"));
    for (const char* name : {".plotix-export-00000000000000a1", ".plotix-export-00000000000000b2"}) {
        EXPECT_EQ(plotix_test::ReadFile((dir / name / "new" / "a.geojson").string()), "planted a");
        EXPECT_EQ(plotix_test::ReadFile((dir / name / ".replaced" / "b.geojson").string()), "planted b");
    }
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

// A name as long as a name can be (255 bytes) is written in every format,
// with a .prj and a world file where they take no longer a name: what the
// export does beside the file (its checks, its temporary names) never
// lengthens the name.
TEST_F(ExportRunTest, NamesAsLongAsTheFileSystemTakesAreWrittenInEveryFormat)
{
    AddPolyline({{1, 1}, {2, 3}, {4, 2}}, u"12.5");
    const struct {
        const char* id;
        const char* extension;
        const char* reader;  // what reads it: ogrinfo, gdalinfo, or its lines
        const char* world;   // the world file, or none
    } cases[] = {{"tif", ".tif", "gdalinfo", ".tfw"},    {"png", ".png", "gdalinfo", ".pgw"},
                 {"jpg", ".jpg", "gdalinfo", ".jgw"},    {"bmp", ".bmp", "gdalinfo", ".bpw"},
                 {"vti", ".gpkg", "ogrinfo", nullptr},   {"shp", ".shp", "ogrinfo", nullptr},
                 {"geojson", ".geojson", "ogrinfo", nullptr}, {"kml", ".kml", "ogrinfo", nullptr},
                 {"gpx", ".gpx", "ogrinfo", nullptr},    {"gml", ".gml", "ogrinfo", nullptr},
                 {"dxf", ".dxf", "ogrinfo", nullptr},    {"csv", ".csv", "ogrinfo", nullptr},
                 {"xlsx", ".xlsx", "ogrinfo", nullptr},  {"ods", ".ods", "ogrinfo", nullptr},
                 {"dat", ".dat", nullptr, nullptr}};
    for (const auto& c : cases) {
        const std::string stem(255 - std::strlen(c.extension), 'n');
        const std::string name = stem + c.extension;
        SCOPED_TRACE(c.id);
        CIoExport exporter(*doc);
        exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIPrj", u"1");
        exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIWorld", u"1");
        exporter.GetIoManager().SetOption(u"Width", u"64");
        exporter.GetIoManager().SetOption(u"Height", u"48");
        Allow();
        ASSERT_TRUE(exporter.ExportToFile(Path(name), CString::FromUtf8(c.id), false)) << presenter.Last();
        const fs::path file = dir / name;
        if (!c.reader) {
            EXPECT_FALSE(plotix_test::ReadFile(file.string()).empty());
        } else if (std::string(c.reader) == "ogrinfo") {
            EXPECT_GT(FeatureCount(file), 0);
        } else {
            const std::string info = fixtures::RunTool("gdalinfo '" + file.string() + "' 2>/dev/null");
            EXPECT_NE(info.find("Size is 64, 48"), std::string::npos) << info;
        }
        if (c.world) {
            EXPECT_TRUE(fs::exists(dir / (stem + c.world)));
        }
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

// A shapefile of the longest names holds its first kind of geometry under
// the name and puts the others beside it, under a stem cut so that their
// names stay within the file system's 255 bytes.
TEST_F(ExportRunTest, TheOtherGeometriesOfAShapefileOfTheLongestNamesGoBesideIt)
{
    AddPolyline({{1, 1}, {2, 3}, {4, 2}}, u"12.5");
    const DPoint2 at(7 * kInch, 7 * kInch);
    doc->m_DispList.AddObjectToLayer(new CDrawMarker(at, at, CMarkerAttr(), static_cast<BYTE>(doc->GetCurrentLayerId())));
    for (const std::size_t bytes : {248u, 249u, 252u, 255u}) {
        SCOPED_TRACE(bytes);
        // Two-byte characters, so that a cut falls inside one where it may.
        std::string stem;
        while (stem.size() + 2 <= bytes - 4) stem += "\xc3\xa9";
        while (stem.size() < bytes - 4) stem += 'n';
        CIoExport exporter(*doc);
        Allow();
        ASSERT_TRUE(exporter.ExportToFile(Path(stem + ".shp"), u"shp", false)) << presenter.Last();
        EXPECT_EQ(FeatureCount(dir / (stem + ".shp")), 1);
        std::vector<fs::path> points;
        for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
            const std::string name = e.path().filename().string();
            EXPECT_LE(name.size(), 255u) << name;
            EXPECT_FALSE(QString::fromUtf8(name.data(), static_cast<int>(name.size())).contains(QChar::ReplacementCharacter));
            if (e.path().extension() == ".shp" && name != stem + ".shp") points.push_back(e.path());
        }
        ASSERT_EQ(points.size(), 1u);
        const std::string side = points[0].stem().string();
        EXPECT_EQ(side.substr(side.size() - 7), "_points");
        EXPECT_EQ(stem.compare(0, side.size() - 7, side, 0, side.size() - 7), 0) << "the stem's start";
        EXPECT_EQ(FeatureCount(points[0]), 1);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

// A reference file that cannot be written is named with its reason; one
// that cannot replace what stands in its place fails the export, which
// leaves the old files as they were.
TEST_F(ExportRunTest, AReferenceFileThatCannotBeWrittenFailsTheExport)
{
    const gcs::GCSDef system = plotix_test::Utm33();
    const std::string why = WriteExportRefFiles(Path("missing/map.tif"), gcs::REF_FILE_PRJ, &system);
    EXPECT_EQ(why, (dir / "missing" / "map.prj").string() + " could not be written: No such file or directory");

    AddPolyline({{1, 1}, {3, 2}});
    std::ofstream(dir / "map.tif") << "old image";
    // A folder where the world file goes: it is not replaced.
    fs::create_directories(dir / "map.tfw");
    CIoExport exporter(*doc);
    exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIWorld", u"1");
    Allow();
    EXPECT_FALSE(exporter.ExportToFile(Path("map.tif"), u"tif", false));
    EXPECT_TRUE(plotix_test::ReadFile((dir / "map.tif").string()) == "old image");
    EXPECT_TRUE(fs::is_directory(dir / "map.tfw"));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.Last(), "Unable to export to " + (dir / "map.tif").string() + ": " +
                                    (dir / "map.tfw").string() + ": Is a directory");
    EXPECT_TRUE(NoTemporaryFolder(dir));
}

// A shapefile replaces the old set of its name: the files that an export
// writes for each layer it writes and the indexes of those shapes go (the
// .prj of an export in UTM beside lines without a system, the old shapes'
// indexes), and the message names the indexes that went. A layer of the
// name that the drawing has none of is another dataset: it stays whole
// (an earlier drawing's map_points.*, map_lines.*), and the message says
// so. What no export writes stays (the metadata map.shp.xml, GDAL's
// map.aux.xml), and so do files of other names.
TEST_F(ExportRunTest, AShapefileReplacesTheSetOfItsNameAndSaysWhichOlderLayersStay)
{
    AddPolyline({{1, 1}, {3, 2}});
    CIoExport utm(*doc);
    Allow();
    ASSERT_TRUE(utm.ExportToFile(Path("map.shp"), u"shp", false));
    ASSERT_TRUE(fs::exists(dir / "map.prj"));
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
    const char* indexes[] = {"map.qix", "map.sbn", "map.sbx", "map.CPG"};
    for (const char* side : indexes) std::ofstream(dir / side) << "old";
    const char* kept[] = {"map.shp.xml", "map.aux.xml", "map_lines.shp.xml", "map.qpj"};
    for (const char* side : kept) std::ofstream(dir / side) << "the user's";
    // Other datasets of the name, with their own files and indexes.
    const char* layers[] = {"map_points.shp",   "map_points.dbf",   "map_lines.shp",    "map_lines.SHX",
                            "map_lines.dbf",    "map_lines.prj",    "map_polygons.shp", "map_polygons.shx",
                            "map_polygons.dbf", "map_polygons.prj", "map_polygons.qix"};
    for (const char* layer : layers) std::ofstream(dir / layer) << "another dataset";
    const char* others[] = {"mapping.prj", "map.txt", "map_areas.shp", "map_polygons2.shp", "map_polygons.txt"};
    for (const char* other : others) std::ofstream(dir / other) << "another file";

    doc->GetTabCalib().GetProjCalib().SetGCSDef(gcs::GCSDef());
    doc->GetTabCalib().m_UseCoordSys = 0;
    CIoExport page(*doc);
    Allow();
    ASSERT_TRUE(page.ExportToFile(Path("map.shp"), u"shp", false));
    EXPECT_FALSE(fs::exists(dir / "map.prj"));
    for (const char* side : indexes) EXPECT_FALSE(fs::exists(dir / side)) << side;
    for (const char* layer : layers)
        EXPECT_EQ(plotix_test::ReadFile((dir / layer).string()), "another dataset") << layer;
    for (const char* side : kept) EXPECT_EQ(plotix_test::ReadFile((dir / side).string()), "the user's") << side;
    for (const char* other : others) EXPECT_TRUE(fs::exists(dir / other)) << other;
    for (const char* made : {"map.shp", "map.shx", "map.dbf"}) EXPECT_TRUE(fs::exists(dir / made)) << made;
    const std::string info = fixtures::RunTool("ogrinfo -ro -al -so '" + (dir / "map.shp").string() + "' 2>/dev/null");
    EXPECT_NE(info.find("Feature Count: 1"), std::string::npos) << info;
    EXPECT_EQ(info.find("UTM"), std::string::npos) << info;
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.Last(), "The file " + (dir / "map.shp").string() +
                                    " is written in place of the set of its name; the indexes of the old shapes, "
                                    "which would not fit the new ones, are removed: map.qix, map.sbn, map.sbx. Older "
                                    "layers of the same name that this drawing has none of stay beside it as they "
                                    "were, not part of the new set: map_lines.shp, map_points.shp, map_polygons.shp.");
    EXPECT_TRUE(NoTemporaryFolder(dir));

    // The same drawing again: the older layers are still said, and without
    // them there is nothing to say.
    presenter.texts.clear();
    CIoExport again(*doc);
    Allow();
    ASSERT_TRUE(again.ExportToFile(Path("map.shp"), u"shp", false));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.Last(), "The file " + (dir / "map.shp").string() +
                                    " is written. Older layers of the same name that this drawing has none of stay "
                                    "beside it as they were, not part of the new set: map_lines.shp, map_points.shp, "
                                    "map_polygons.shp.");
    for (const char* layer : layers) fs::remove(dir / layer);
    presenter.texts.clear();
    CIoExport alone(*doc);
    Allow();
    ASSERT_TRUE(alone.ExportToFile(Path("map.shp"), u"shp", false));
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
    for (const char* side : kept) EXPECT_TRUE(fs::exists(dir / side)) << side;
}

TEST_F(ExportRunTest, TheBitmapPageOffersTheImageAtTheStoredResolution)
{
    CIoExport exporter(*doc);
    vtio::CFilterInfo tif;
    tif.id = u"tif";
    tif.kind = vtio::FILTER_RASTER;
    {
        // The operator chose 250 dpi last time.
        vtio::IoExportBitmapDlg page(exporter.GetIoManager(), tif, u"x.tif", nullptr);
        page.SetDPI(250);
        page.SaveOptions(false);
    }
    // A single image of 2000 x 1000 pixels on 4 x 2 inches offers 500 dpi.
    BitmapDefaults d;
    d.width = 2000;
    d.height = 1000;
    d.dpi = 500;
    d.docWidthInches = 4;
    d.docHeightInches = 2;
    vtio::IoExportBitmapDlg page(exporter.GetIoManager(), tif, u"x.tif", nullptr);
    ApplyBitmapDefaults(page, d);
    EXPECT_EQ(page.GetDPI(), 250);
    EXPECT_EQ(page.GetPixelWidth(), 1000);
    EXPECT_EQ(page.GetPixelHeight(), 500);
    EXPECT_EQ(exporter.GetIoManager().GetOption(u"Width", 0.0), 1000);
    EXPECT_EQ(exporter.GetIoManager().GetOption(u"HDPI", 0.0), 250);
}

namespace {

struct SheetAnswer : IExportPrompts {
    bool ChooseExportFile(CWnd*, const CString&, const CString&, CString&, int&, bool&, bool&) override { return false; }
    INT_PTR RunLasSheet(CLASExport&) override { return IDCANCEL; }
    INT_PTR RunOptionSheet(CPropertySheet& sheet) override
    {
        pages = sheet.GetPageCount();
        help = sheet.HasHelpButton();
        return answer;
    }
    INT_PTR answer = IDOK;
    int pages = -1;
    bool help = false;
};

}  // namespace

TEST_F(ExportRunTest, OptionPagesOfEachKind)
{
    AddPolyline({{1, 1}, {3, 2}});
    SheetAnswer sheet;
    SetExportPrompts(&sheet);
    CIoExport exporter(*doc);
    // A raster: the bitmap and spatial-reference pages.
    EXPECT_TRUE(exporter.ShowOptions(nullptr, Path("a.tif"), u"tif", false));
    EXPECT_EQ(sheet.pages, 2);
    EXPECT_TRUE(sheet.help);
    // 2 inches wide at the resolution the page keeps.
    const double dpi = exporter.GetIoManager().GetOption(u"HDPI", 0.0);
    EXPECT_GT(dpi, 0);
    EXPECT_EQ(exporter.GetIoManager().GetOption(u"Width", 0.0), std::ceil(2 * dpi));
    // A drawing in world coordinates: the spatial-reference page.
    sheet.pages = -1;
    EXPECT_TRUE(exporter.ShowOptions(nullptr, Path("a.shp"), u"shp", false));
    EXPECT_EQ(sheet.pages, 1);
    // A shapefile holds no system of its own: its .prj is on.
    EXPECT_TRUE(exporter.GetIoManager().GetOption(u"SaveRefInfoAsESRIPrj", false));
    // A worksheet has none: no sheet.
    sheet.pages = -1;
    EXPECT_TRUE(exporter.ShowOptions(nullptr, Path("a.csv"), u"csv", false));
    EXPECT_EQ(sheet.pages, -1);
    // A cancelled sheet ends the command.
    sheet.answer = IDCANCEL;
    EXPECT_FALSE(exporter.ShowOptions(nullptr, Path("a.tif"), u"tif", false));
    SetExportPrompts(nullptr);
}

// The .prj box remembers the user's choice; a drawing without a system has no
// .prj to write, and its export leaves the choice of the next drawing alone.
TEST_F(ImportTest, AnExportWithoutASystemLeavesThePrjOfTheNextExportOn)
{
    io_test::AddPagePolyline(*doc, {{1, 1}, {3, 2}});
    SheetAnswer sheet;
    SetExportPrompts(&sheet);
    const CString path = CString::FromUtf8(::testing::TempDir() + "no-system.shp");
    {
        CIoExport exporter(*doc);
        EXPECT_TRUE(exporter.ShowOptions(nullptr, path, u"shp", false));
        EXPECT_FALSE(exporter.GetIoManager().GetOption(u"SaveRefInfoAsESRIPrj", true));
    }
    io_test::UseUtm33(doc->GetTabCalib());
    CIoExport exporter(*doc);
    EXPECT_TRUE(exporter.ShowOptions(nullptr, path, u"shp", false));
    EXPECT_TRUE(exporter.GetIoManager().GetOption(u"SaveRefInfoAsESRIPrj", false));
    SetExportPrompts(nullptr);
}

TEST_F(ExportRunTest, TheSpatialReferencePageNamesTheFilesOfAShapefile)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    CIoExport exporter(*doc);
    const struct {
        const char16_t* drivers;
        const char16_t* path;
        const char* note;  // empty: none
    } cases[] = {
        {u"ESRI Shapefile", u"/data/map.shp",
         "A shapefile holds one kind of geometry: the kind of the first object goes to map.shp, the other kinds "
         "beside it to map_lines.shp, map_polygons.shp or map_points.shp."},
        {u"GeoJSON", u"/data/map.geojson", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.drivers).ToUtf8());
        vtio::CFilterInfo filter;
        filter.kind = vtio::FILTER_VECTOR | vtio::FILTER_CAD;
        filter.drivers = c.drivers;
        plotix_test::OnStack<CFrameWnd> frame;
        ASSERT_TRUE(frame.Create(nullptr, u"export"));
        vtio::IoExportSpatialRefDlg page(exporter.GetIoManager(), filter, c.path, nullptr);
        ASSERT_TRUE(page.CreatePage(frame.GetSafeHwnd()));
        std::string note;
        for (const QLabel* label : page.GetWidget()->findChildren<QLabel*>())
            if (label->text().contains("shapefile")) note += label->text().toStdString();
        EXPECT_EQ(note, c.note);
    }
}

TEST_F(ExportRunTest, TextsBecomePointsThatCarryTheirText)
{
    const DPoint2 at(2 * kInch, 2 * kInch);
    doc->m_DispList.AddObjectToLayer(new CDrawText(at, at, doc->GetDefaultTextAttr(), 0.0,
                                                   static_cast<BYTE>(doc->GetCurrentLayerId()), u"Well 7", 1.0));
    AddPolyline({{1, 1}, {3, 3}});
    CIoExport exporter(*doc);
    Allow();
    ASSERT_TRUE(exporter.ExportToFile(Path("texts.geojson"), u"geojson", false));
    const fixtures::OgrReport r = Report(dir / "texts.geojson");
    bool found = false;
    for (const auto& [name, value] : r.fields) found = found || (name == "Text" && value == "Well 7");
    EXPECT_TRUE(found);
    EXPECT_EQ(FeatureCount(dir / "texts.geojson"), 2);
}


// The ink across a row of band 1 at a column: the darkness of its pixels
// summed, in pixels (a smoothed edge counts by its share).
double InkAcross(const std::vector<std::vector<int>>& rows, std::size_t column)
{
    double ink = 0;
    for (const std::vector<int>& row : rows)
        if (column < row.size()) ink += (255 - row[column]) / 255.0;
    return ink;
}

TEST_F(ExportRunTest, LinesAreAsWideInTheImageAsOnPaper)
{
    // A horizontal run of 0.02 inch across the middle of a 4 x 2 inch box.
    doc->GetDefaultLineAttr().m_width = 20000;
    CDrawPolyline* line = AddPolyline({{0, 0}, {0, 1}, {4, 1}, {4, 2}});
    const struct {
        int dpi;
        int width;
        int height;
        double pixels;  // the line's width in the image
    } cases[] = {
        {300, 1200, 600, 6},  // 0.02 inch at 300 dpi
        {150, 600, 300, 3},
        {150, 1200, 600, 6},  // the page magnified twice
    };
    for (const auto& c : cases) {
        CIoExport exporter(*doc);
        vtio::IoManager& io = exporter.GetIoManager();
        const auto text = [](int v) { return CString::FromUtf8(std::to_string(v)); };
        io.SetOption(u"HDPI", text(c.dpi));
        io.SetOption(u"VDPI", text(c.dpi));
        io.SetOption(u"Width", text(c.width));
        io.SetOption(u"Height", text(c.height));
        Allow();
        ASSERT_TRUE(exporter.ExportToFile(Path("wide.tif"), u"tif", false));
        const auto rows = Band1(dir / "wide.tif");
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].size(), static_cast<std::size_t>(c.width));
        EXPECT_NEAR(InkAcross(rows, rows[0].size() / 2), c.pixels, 0.5) << c.dpi << " dpi, " << c.width << " wide";
    }
    // A line of width 0 is the thinnest the image shows: one pixel.
    line->GetLineAttr()->m_width = 0;
    CIoExport thin(*doc);
    Allow();
    ASSERT_TRUE(thin.ExportToFile(Path("thin.tif"), u"tif", false));
    const auto rows = Band1(dir / "thin.tif");
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(InkAcross(rows, rows[0].size() / 2), 1, 0.5);
}

TEST_F(ExportRunTest, ColorDepthsAndTheirReduction)
{
    // A mid-grey area over the left half, a black bar in the right half.
    const BYTE layer = static_cast<BYTE>(doc->GetCurrentLayerId());
    const auto area = [&](double x0, double x1, COLORREF color) {
        CFillAttr fill = doc->GetDefaultFillAttr();
        fill.m_patternIndex = CFillAttr::PATTERN_PICTURE;  // solid
        fill.m_fgColor = color;
        CLineAttr none = doc->GetDefaultLineAttr();
        none.m_color = color;
        const DPoint2 ring[4] = {{x0 * kInch, 0}, {x1 * kInch, 0}, {x1 * kInch, 2 * kInch}, {x0 * kInch, 2 * kInch}};
        doc->m_DispList.AddObjectToLayer(CDrawPolygon::CDrawPolygonFromArrays(ring, ring, 4, none, fill, layer));
    };
    area(0, 2, RGB(128, 128, 128));
    area(2.8, 3.2, RGB(0, 0, 0));
    AddPolyline({{4, 0}, {4, 2}});

    const auto run = [&](const std::string& name, int depth, int method) {
        CIoExport exporter(*doc);
        vtio::IoManager& io = exporter.GetIoManager();
        io.SetOption(u"HDPI", u"50");
        io.SetOption(u"VDPI", u"50");
        io.SetOption(u"Width", u"200");
        io.SetOption(u"Height", u"100");
        io.SetOption(u"ColorDepth", CString::FromUtf8(std::to_string(depth)));
        if (method) io.SetOption(u"ColorReductionMethod", CString::FromUtf8(std::to_string(method)));
        Allow();
        EXPECT_TRUE(exporter.ExportToFile(Path(name), u"tif", false));
        return fixtures::RunTool("gdalinfo '" + (dir / name).string() + "' 2>/dev/null");
    };
    // The exporter's depths: grey in 1, 4 and 8 bits, colour in 24, colour and
    // alpha in 32. Fewer grey levels are kept in fewer bits.
    const struct {
        const char* file;
        int depth;
        int bands;
        const char* nbits;
        int white;
    } cases[] = {{"d1.tif", 1, 1, "NBITS=1", 1},
                 {"d4.tif", 4, 1, "NBITS=4", 15},
                 {"d8.tif", 8, 1, nullptr, 255},
                 {"d24.tif", 24, 3, nullptr, 255},
                 {"d32.tif", 32, 4, nullptr, 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string info = run(c.file, c.depth, 0);
        EXPECT_NE(info.find("Band " + std::to_string(c.bands) + " "), std::string::npos) << info;
        EXPECT_EQ(info.find("Band " + std::to_string(c.bands + 1) + " "), std::string::npos);
        if (c.nbits) {
            EXPECT_NE(info.find(c.nbits), std::string::npos) << info;
        }
        // Beside the bar: white (transparent with alpha); on it: black.
        const std::vector<int> blank = PixelAt(dir / c.file, 175, 50), line = PixelAt(dir / c.file, 150, 50);
        ASSERT_EQ(static_cast<int>(blank.size()), c.bands);
        ASSERT_EQ(static_cast<int>(line.size()), c.bands);
        if (c.bands == 4) {
            EXPECT_EQ(blank[3], 0);
            EXPECT_EQ(line, (std::vector<int>{0, 0, 0, 255}));
        } else {
            EXPECT_EQ(blank, std::vector<int>(static_cast<std::size_t>(c.bands), c.white));
            EXPECT_EQ(line, std::vector<int>(static_cast<std::size_t>(c.bands), 0));
        }
    }
    // Mid grey (128) at 4 bits is the nearest of 16 levels (136).
    EXPECT_EQ(PixelAt(dir / "d4.tif", 50, 50), std::vector<int>{8});
    EXPECT_EQ(PixelAt(dir / "d8.tif", 50, 50), std::vector<int>{128});
    // At 1 bit the nearest level makes the grey area one colour; dithering
    // mixes black and white pixels to about half of each.
    run("nearest.tif", 1, vtio::IoExportBitmapDlg::kReduceNearest);
    run("dither.tif", 1, vtio::IoExportBitmapDlg::kReduceDither);
    const std::vector<std::vector<int>> nearest = Band1(dir / "nearest.tif"), dither = Band1(dir / "dither.tif");
    ASSERT_EQ(nearest.size(), 100u);
    ASSERT_EQ(dither.size(), 100u);
    int whites = 0, pixels = 0;
    std::set<int> seen;
    for (int y = 10; y < 90; ++y)
        for (int x = 10; x < 90; ++x) {
            seen.insert(nearest[y][x]);
            whites += dither[y][x];
            ++pixels;
        }
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_NEAR(static_cast<double>(whites) / pixels, 0.5, 0.05);
    EXPECT_TRUE(NoTemporaryFolder(dir));
}

namespace {

// An image of w x h red pixels (or of noise, which no compression makes
// smaller) over the world rectangle between two corners.
CBitmapBackdrop* AddImage(CPlotixDoc& doc, int w, int h, const DPoint2& a, const DPoint2& b, bool noise = false)
{
    std::uint32_t seed = 12345;
    auto* image = new CBitmapBackdrop;
    pxm::GCachedBitmap* bitmap = image->GetWorkingImage().GetWritableBitmap();
    bitmap->Create(w, h, pxm::CF_BGRA32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* px = bitmap->GetRow(y) + 4 * x;
            px[0] = 0, px[1] = 0, px[2] = 255, px[3] = 255;
            if (noise)
                for (int c = 0; c < 3; ++c) px[c] = static_cast<BYTE>((seed = seed * 1664525u + 1013904223u) >> 24);
        }
    image->GetWorkingImage().CommitAll(nullptr);
    PlaceBackdropImage(doc, DRect(std::min(a.x, b.x), std::max(a.y, b.y), std::max(a.x, b.x), std::min(a.y, b.y)), *image);
    image->SetLayer(static_cast<BYTE>(doc.GetCurrentLayerId()));
    doc.m_DispList.AddObjectToLayer(image);
    return image;
}

// gdalinfo's corner of the given name ("Upper Left", ...).
bool Corner(const std::string& info, const std::string& name, double& x, double& y)
{
    const std::regex corner(name + R"(\s*\(\s*(-?[\d.]+),\s*(-?[\d.]+)\))");
    std::smatch m;
    if (!std::regex_search(info, m, corner)) return false;
    x = std::stod(m[1]);
    y = std::stod(m[2]);
    return true;
}

}  // namespace

TEST_F(ExportRunTest, ImagesOfADrawingBecomeGeoTiffsBesideIt)
{
    AddPolyline({{0, 0}, {4, 3}});
    AddImage(*doc, 40, 20, World(1, 1), World(3, 2));
    // In the world: the image keeps its pixels, placed on its rectangle
    // with row 0 at the top, in the project's system.
    CIoExport world(*doc);
    Allow();
    ASSERT_TRUE(world.ExportToFile(Path("img.geojson"), u"geojson", false));
    const std::string info = fixtures::RunTool("gdalinfo '" + (dir / "img_image1.tif").string() + "' 2>/dev/null");
    EXPECT_NE(info.find("Size is 40, 20"), std::string::npos) << info;
    EXPECT_NE(info.find("32633"), std::string::npos);
    double x0, y0, x1, y1;
    ASSERT_TRUE(Corner(info, "Upper Left", x0, y0));
    ASSERT_TRUE(Corner(info, "Lower Right", x1, y1));
    const DPoint2 a = World(1, 1), b = World(3, 2);
    EXPECT_NEAR(x0, std::min(a.x, b.x), 1e-3);
    EXPECT_NEAR(x1, std::max(a.x, b.x), 1e-3);
    EXPECT_NEAR(y0, std::max(a.y, b.y), 1e-3);
    EXPECT_NEAR(y1, std::min(a.y, b.y), 1e-3);
    EXPECT_EQ(PixelAt(dir / "img_image1.tif", 5, 5), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(FeatureCount(dir / "img.geojson"), 1);
    EXPECT_TRUE(NoTemporaryFolder(dir));
}

// An image beside a vector export that the disk has no room for fails the
// export with the reason; the old file stays and nothing half-written is left.
TEST_F(ExportRunTest, AnImageBesideAVectorExportThatTheDiskHasNoRoomForFailsTheExport)
{
    AddPolyline({{0, 0}, {4, 3}});
    AddImage(*doc, 400, 400, World(1, 1), World(3, 2), true);
    std::ofstream(dir / "full.geojson") << "the old file";
    bool exported = true;
    std::string why;
    {
        io_test::FileSizeLimit limit(64 * 1024);
        CIoExport exporter(*doc);
        Allow();
        try {
            exported = exporter.ExportToFile(Path("full.geojson"), u"geojson", false);
        } catch (const std::exception& e) {
            exported = false;
            why = e.what();
        }
    }
    EXPECT_FALSE(exported);
    for (const CString& text : presenter.texts) why += text.ToUtf8();
    EXPECT_NE(why.find("full_image1.tif"), std::string::npos) << why;
    EXPECT_EQ(Contents(dir / "full.geojson"), "the old file");
    EXPECT_FALSE(fs::exists(dir / "full_image1.tif"));
    EXPECT_TRUE(NoTemporaryFolder(dir));
}

namespace {

// gdalinfo's geotransform of a raster: origin and pixel size.
bool GeoTransform(const std::string& info, double& x0, double& y0, double& dx, double& dy)
{
    const std::regex origin(R"(Origin = \((-?[\d.e+-]+),(-?[\d.e+-]+)\))");
    const std::regex size(R"(Pixel Size = \((-?[\d.e+-]+),(-?[\d.e+-]+)\))");
    std::smatch m, n;
    if (!std::regex_search(info, m, origin) || !std::regex_search(info, n, size)) return false;
    x0 = std::stod(m[1]);
    y0 = std::stod(m[2]);
    dx = std::stod(n[1]);
    dy = std::stod(n[2]);
    return true;
}

}  // namespace

// A drawing that holds an image and a line exports through the option pages
// to GeoTIFF and to PNG with a world file: the image lands where its world
// rectangle says, the right way up, in the project's system.
TEST_F(ExportRunTest, ADrawingWithAnImageExportsToRasterFormats)
{
    AddPolyline({{0, 0}, {4, 3}});
    CBitmapBackdrop* image = AddImage(*doc, 40, 20, World(1, 1), World(3, 2));
    pxm::GCachedBitmap* bitmap = image->GetWorkingImage().GetWritableBitmap();
    for (int y = 0; y < 5; ++y)  // the top quarter blue
        for (int x = 0; x < 40; ++x) {
            BYTE* px = bitmap->GetRow(y) + 4 * x;
            px[0] = 255, px[1] = 0, px[2] = 0;
        }
    image->GetWorkingImage().CommitAll(nullptr);
    SheetAnswer sheet;
    SetExportPrompts(&sheet);
    const struct {
        const char* file;
        const char16_t* filter;
        const char* worldFile;
    } cases[] = {{"mix.tif", u"tif", nullptr}, {"mix.png", u"png", "mix.pgw"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CIoExport exporter(*doc);
        Allow();
        ASSERT_TRUE(exporter.ShowOptions(nullptr, Path(c.file), c.filter, false));
        EXPECT_EQ(sheet.pages, 2);
        exporter.GetIoManager().SetOption(u"SaveRefInfoAsESRIWorld", u"1");
        exporter.GetIoManager().SetOption(u"HDPI", u"50");
        exporter.GetIoManager().SetOption(u"VDPI", u"50");
        exporter.GetIoManager().SetOption(u"Width", u"200");
        exporter.GetIoManager().SetOption(u"Height", u"150");
        ASSERT_TRUE(exporter.ExportToFile(Path(c.file), c.filter, false));
        if (c.worldFile) {
            EXPECT_TRUE(fs::exists(dir / c.worldFile));
        }
        const std::string info = fixtures::RunTool("gdalinfo '" + (dir / c.file).string() + "' 2>/dev/null");
        EXPECT_NE(info.find("Size is 200, 150"), std::string::npos) << info;
        EXPECT_NE(info.find("32633"), std::string::npos) << info;
        double x0, y0, dx, dy;
        ASSERT_TRUE(GeoTransform(info, x0, y0, dx, dy)) << info;
        const auto pixelOf = [&](double xInches, double yInches) {
            const DPoint2 w = World(xInches, yInches);
            return std::pair<int, int>(static_cast<int>(std::floor((w.x - x0) / dx)),
                                       static_cast<int>(std::floor((w.y - y0) / dy)));
        };
        const auto rgb = [&](double xInches, double yInches) {
            const auto [px, py] = pixelOf(xInches, yInches);
            std::vector<int> v = PixelAt(dir / c.file, px, py);
            v.resize(3);
            return v;
        };
        // the image's lower part red, its top rows blue, the page white
        EXPECT_EQ(rgb(2, 1.8), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ(rgb(1.5, 1.05), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ(rgb(3.5, 0.5), (std::vector<int>{255, 255, 255}));
        // the line is ink near its point (0.4, 0.3)
        const auto [lx, ly] = pixelOf(0.4, 0.3);
        int darkest = 3 * 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                std::vector<int> v = PixelAt(dir / c.file, lx + dx, ly + dy);
                v.resize(3);
                darkest = std::min(darkest, v[0] + v[1] + v[2]);
            }
        EXPECT_LT(darkest, 3 * 128);
    }
    SetExportPrompts(nullptr);
    EXPECT_TRUE(NoTemporaryFolder(dir));
}

TEST_F(ExportRunTest, TheDrawingsGeoPackageHoldsItsImages)
{
    AddPolyline({{0, 0}, {4, 3}});
    CBitmapBackdrop* image = AddImage(*doc, 40, 20, World(1, 1), World(3, 2));
    // One row of the image blue, to see which way up it lands.
    pxm::GCachedBitmap* bitmap = image->GetWorkingImage().GetWritableBitmap();
    for (int x = 0; x < 40; ++x) {
        BYTE* px = bitmap->GetRow(0) + 4 * x;
        px[0] = 255, px[1] = 0, px[2] = 0;
    }
    image->GetWorkingImage().CommitAll(nullptr);
    CIoExport world(*doc);
    Allow();
    ASSERT_TRUE(world.ExportToFile(Path("img.geojson"), u"geojson", false));
    const fs::path beside = dir / "img_image1.tif";
    ASSERT_TRUE(fs::exists(beside));

    // The drawing's own GeoPackage (page coordinates) keeps the image in a
    // raster table of the file; nothing lands beside it.
    CIoExport page(*doc);
    Allow();
    ASSERT_TRUE(page.ExportToFile(Path("vti.gpkg"), u"vti", false));
    EXPECT_FALSE(fs::exists(dir / "vti_image1.tif"));
    EXPECT_FALSE(fs::exists(dir / ".vti_image1.tif"));
    const std::string table = "GPKG:" + (dir / "vti.gpkg").string() + ":vti_image1";
    const std::string info = fixtures::RunTool("gdalinfo '" + table + "' 2>/dev/null");
    EXPECT_NE(info.find("Size is 40, 20"), std::string::npos) << info;
    EXPECT_NE(info.find("Band 4"), std::string::npos) << "the transparency is kept";
    // Placed on the image's rectangle in the page's pixels at 300 dpi
    // (4 x 3 inches: 1200 x 900 pixels, rows running down the page): a
    // GeoPackage's rows run against y, so the page's image comes in turned
    // over, its top row last.
    const double sx = 1199.0 / 4, sy = 899.0 / 3;
    double x0, y0, x1, y1;
    ASSERT_TRUE(Corner(info, "Upper Left", x0, y0));
    ASSERT_TRUE(Corner(info, "Lower Right", x1, y1));
    EXPECT_NEAR(x0, 1 * sx, 1e-3);
    EXPECT_NEAR(x1, 3 * sx, 1e-3);
    EXPECT_NEAR(y0, 2 * sy, 1e-3);
    EXPECT_NEAR(y1, 1 * sy, 1e-3);
    const fs::path inside(table);
    EXPECT_EQ(PixelAt(inside, 5, 0), PixelAt(beside, 5, 19));
    EXPECT_EQ(PixelAt(inside, 5, 19), PixelAt(beside, 5, 0));
    EXPECT_EQ(PixelAt(inside, 5, 5), (std::vector<int>{255, 0, 0, 255}));
    const std::set<std::vector<int>> ends = {PixelAt(inside, 5, 0), PixelAt(inside, 5, 19)};
    EXPECT_EQ(ends, (std::set<std::vector<int>>{{255, 0, 0, 255}, {0, 0, 255, 255}}));
    // The drawing is still there.
    const auto layers = LayerSummary(dir / "vti.gpkg");
    int features = 0;
    for (const auto& [name, layer] : layers) features += layer.second;
    EXPECT_EQ(features, 1);
    EXPECT_TRUE(NoTemporaryFolder(dir));
}

TEST_F(ExportRunTest, ClipExportCutsTheDrawingAtThePage)
{
    GetDocSettings().SetSettingInt(u"Settings", u"ClipExport", 1);
    doc->m_PageRect = CRect(static_cast<int>(1 * kInch), static_cast<int>(1 * kInch), static_cast<int>(4 * kInch),
                            static_cast<int>(3 * kInch));
    AddPolyline({{0, 2}, {5, 2}}, u"across");
    AddPolyline({{2, 2.5}, {3, 2.5}}, u"inside");
    AddPolyline({{5, 5}, {6, 6}}, u"outside");
    // A line that leaves the page and comes back: two pieces.
    AddPolyline({{2, 1.5}, {2, 0}, {3, 0}, {3, 1.5}}, u"twice");
    const DPoint2 ring[4] = {{0, 0}, {2 * kInch, 0}, {2 * kInch, 2 * kInch}, {0, 2 * kInch}};
    doc->m_DispList.AddObjectToLayer(CDrawPolygon::CDrawPolygonFromArrays(
        ring, ring, 4, doc->GetDefaultLineAttr(), doc->GetDefaultFillAttr(), static_cast<BYTE>(doc->GetCurrentLayerId())));
    AddImage(*doc, 50, 50, World(0, 0), World(2, 2));

    CIoExport exporter(*doc);
    Allow();
    const bool done = exporter.ExportToFile(Path("clip.geojson"), u"geojson", false);
    GetDocSettings().SetSettingInt(u"Settings", u"ClipExport", 0);
    ASSERT_TRUE(done);
    const std::string text = fixtures::RunTool("ogrinfo -ro -al '" + (dir / "clip.geojson").string() + "' 2>/dev/null");
    EXPECT_EQ(FeatureCount(dir / "clip.geojson"), 5);
    EXPECT_EQ(text.find("outside"), std::string::npos);
    EXPECT_NE(text.find("inside"), std::string::npos);
    // The crossing line ends at the page's edges.
    const fixtures::OgrReport r = Report(dir / "clip.geojson");
    ASSERT_GE(r.coords.size(), 4u);
    const DPoint2 left = World(1, 2), right = World(4, 2);
    EXPECT_NEAR(r.coords[0], left.x, 1e-6);
    EXPECT_NEAR(r.coords[1], left.y, 1e-6);
    EXPECT_NEAR(r.coords[2], right.x, 1e-6);
    EXPECT_NEAR(r.coords[3], right.y, 1e-6);
    // The area keeps the part on the page: one inch by one.
    const std::string area = fixtures::RunTool("ogrinfo -ro -al -dialect SQLite -sql \"SELECT ST_Area(geometry) AS a FROM "
                                               "clip WHERE ST_GeometryType(geometry) = 'POLYGON'\" '" +
                                               (dir / "clip.geojson").string() + "' 2>/dev/null");
    const DPoint2 c0 = World(1, 1), c1 = World(2, 2);
    const std::regex value(R"(a \(Real\) = ([\d.e+]+))");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(area, m, value)) << area;
    EXPECT_NEAR(std::stod(m[1]), std::abs((c1.x - c0.x) * (c1.y - c0.y)), 1e-3);
    // The image's pixels off the page are transparent, those on it kept.
    const DPoint2 i0 = World(0, 0), i1 = World(2, 2);
    const auto pixel = [&](double xInches, double yInches) {
        const DPoint2 p = World(xInches, yInches);
        const int col = static_cast<int>(50 * (p.x - std::min(i0.x, i1.x)) / std::abs(i1.x - i0.x));
        const int row = static_cast<int>(50 * (std::max(i0.y, i1.y) - p.y) / std::abs(i1.y - i0.y));
        return PixelAt(dir / "clip_image1.tif", col, row);
    };
    EXPECT_EQ(pixel(0.5, 1.5).back(), 0);
    EXPECT_EQ(pixel(1.5, 0.5).back(), 0);
    EXPECT_EQ(pixel(1.5, 1.5), (std::vector<int>{255, 0, 0, 255}));
}

TEST_F(ExportRunTest, TheAttributeCatalogNamesTheFieldsAndZLevel)
{
    doc->m_DataListMgr.SetFieldCount(0);
    doc->m_DataListMgr.AddField({u"Well Name", 0});
    doc->m_DataListMgr.AddField({u"Depth", 0});
    const DPoint2 at(2 * kInch, 2 * kInch);
    doc->m_DispList.AddObjectToLayer(new CDrawText(at, at, doc->GetDefaultTextAttr(), 0.0,
                                                   static_cast<BYTE>(doc->GetCurrentLayerId()), u"Well 7", 1.0));
    // Texts (and images) have no vertices to carry a Z level.
    std::vector<std::string> names;
    for (const CString& n : MakeExportAttributeIds(*doc).names) names.push_back(n.ToUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"Well_Name", "Depth"}));
    AddPolyline({{1, 1}, {2, 2}});
    names.clear();
    for (const CString& n : MakeExportAttributeIds(*doc).names) names.push_back(n.ToUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{"Well_Name", "Depth", "ZLevel"}));
}

// Codes of digits keep their leading zeros in every worksheet: a value
// goes out as a number only where the number says all that its text says.
// Each file as its reader gives its second row's values: openpyxl's cells
// of the XLSX and of LibreOffice's XLSX of the ODS, with their kinds;
// Python's csv module's texts of the CSV and of the "dat" text.
TEST_F(ExportRunTest, WorksheetCodesKeepTheirLeadingZeros)
{
    const std::vector<std::string> values = {"069",   "030101030106", "01010002000001", "007", "+5",
                                             "12345678901234567890", "12.5", "-7", "2e-05"};
    doc->m_DataListMgr.SetFieldCount(static_cast<int>(values.size()));
    CDrawPolyline* line = AddPolyline({{1, 1}, {2, 2}});
    for (std::size_t i = 0; i < values.size(); ++i) line->SetAttribute(static_cast<int>(i), CString::FromUtf8(values[i]));
    static const char* script = R"(
import csv, sys
path = sys.argv[1]
if path.endswith('.xlsx'):
    import openpyxl
    row = list(openpyxl.load_workbook(path).active.iter_rows(min_row=2, max_row=2, values_only=True))[0]
    for v in row[2:]:
        print(('number %r' % float(v)) if isinstance(v, (int, float)) else ('text %r' % v))
else:
    with open(path, newline='', encoding='utf-8') as f:
        rows = list(csv.reader(f, delimiter='\t' if path.endswith('.dat') else ','))
    for v in rows[1 if path.endswith('.csv') else 0][2:]:
        print('text %r' % v)
)";
    const fs::path py = dir / "values.py";
    std::ofstream(py) << script;
    const auto read = [&](const fs::path& file) {
        return fixtures::Lines(fixtures::RunTool("/usr/bin/python3 '" + py.string() + "' '" + file.string() + "' 2>&1"));
    };
    std::vector<std::string> texts, typed;
    for (const std::string& v : values) texts.push_back("text '" + v + "'");
    typed = texts;
    typed[6] = "number 12.5", typed[7] = "number -7.0", typed[8] = "number 2e-05";

    for (const char* name : {"codes.xlsx", "codes.ods", "codes.csv", "codes.dat"}) {
        SCOPED_TRACE(name);
        CIoExport exporter(*doc);
        Allow();
        const bool dat = fs::path(name).extension() == ".dat";
        ASSERT_TRUE(exporter.ExportToFile(Path(name), dat ? u"dat" : CString(), false)) << presenter.Last();
        fs::path file = dir / name;
        if (file.extension() == ".ods") {
            const std::string profile = (dir / "office-profile").string();
            fixtures::RunTool("soffice -env:UserInstallation=file://" + profile + " --headless --convert-to xlsx --outdir '" +
                              (dir / "office").string() + "' '" + file.string() + "' >/dev/null 2>&1");
            file = dir / "office" / "codes.xlsx";
            ASSERT_TRUE(fs::exists(file)) << "soffice wrote no " << file;
        }
        const bool sheet = file.extension() == ".xlsx";
        std::vector<std::string> got = read(file);
        std::vector<std::string> want = sheet ? typed : texts;
        if (!sheet) want[6] = "text '12.5'", want[7] = "text '-7'", want[8] = "text '2e-05'";
        EXPECT_EQ(got, want);
    }
}

TEST_F(ExportRunTest, WorksheetRowsLeaveHiddenLayersOut)
{
    AddPolyline({{1, 1}, {2, 2}}, u"shown");
    auto hidden = std::make_shared<CLayer>(7);
    hidden->m_Visible = false;
    doc->m_LayerList.push_back(hidden);
    const DPoint2 pts[3] = {{3 * kInch, 3 * kInch}, {4 * kInch, 4 * kInch}, {5 * kInch, 3 * kInch}};
    auto* line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 3, doc->GetDefaultLineAttr(), 7);
    doc->m_DispList.AddObjectToLayer(line);
    line->SetAttributeCount(doc->GetFieldCount(), nullptr);
    line->GetDataAttributes().SetAt(0, u"hidden");
    CIoExport exporter(*doc);
    Allow();
    ASSERT_TRUE(exporter.ExportToFile(Path("shown.csv"), CString(), false));
    EXPECT_EQ(FeatureCount(dir / "shown.csv"), 2);
    const fixtures::OgrReport r = Report(dir / "shown.csv");
    EXPECT_EQ(Field(r, "Attribute1", 0), "shown");
    EXPECT_EQ(Field(r, "Attribute1", 2), "<none>");
}

namespace {

// The layer names, field names and values of a file as its reader gives
// them, one a line: openpyxl's cells of a workbook, GDAL's Python of the rest.
std::string ReaderTexts(const fs::path& file)
{
    static const char* script = R"(
import sys
sys.stdout.reconfigure(encoding='utf-8', errors='backslashreplace')
path = sys.argv[1]
if path.endswith('.xlsx'):
    import openpyxl
    for sheet in openpyxl.load_workbook(path, read_only=True):
        print(sheet.title)
        for row in sheet.iter_rows(values_only=True):
            for v in row:
                if v is not None:
                    print(v)
else:
    from osgeo import gdal, ogr
    gdal.UseExceptions()
    for layer in ogr.Open(path):
        print(layer.GetName())
        d = layer.GetLayerDefn()
        for i in range(d.GetFieldCount()):
            print(d.GetFieldDefn(i).GetName())
        for f in layer:
            for i in range(d.GetFieldCount()):
                if f.IsFieldSetAndNotNull(i):
                    print(f.GetFieldAsString(i))
)";
    const fs::path py = file.parent_path() / "texts.py";
    std::ofstream(py) << script;
    return fixtures::RunTool("/usr/bin/python3 '" + py.string() + "' '" + file.string() + "' 2>&1");
}

}  // namespace

// XML holds no U+FFFE, U+FFFF, control character but tab and line ends,
// nor a lone surrogate: in a value, a field's or a layer's name or a text
// they go into each XML format as U+FFFD ("_" in an element's name; one of
// them made the workbooks' sheets unreadable), and its reader takes the
// file whole.
TEST_F(ExportRunTest, XmlFormatsTakeCharactersThatXmlDoesNotHold)
{
    const std::u16string odd = u"\uFFFF\uFFFE\x01" + std::u16string(1, char16_t{0xD800});
    doc->m_DataListMgr.SetFieldCount(0);
    doc->m_DataListMgr.AddField({CString(u"Note" + odd.substr(1, 1)), 0});
    doc->GetCurrentLayer()->SetName((u"Roads" + odd.substr(0, 1)).c_str());
    AddPolyline({{1, 1}, {2, 2}}, (u"a" + odd + u"b").c_str());
    const DPoint2 at(2 * kInch, 3 * kInch);
    doc->m_DispList.AddObjectToLayer(new CDrawText(at, at, doc->GetDefaultTextAttr(), 0.0,
                                                   static_cast<BYTE>(doc->GetCurrentLayerId()), u"Well\x02", 1.0));
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    for (const char* name : {"odd.xlsx", "odd.ods", "odd.kml", "odd.gml", "odd.gpx"}) {
        SCOPED_TRACE(name);
        const std::string id = fs::path(name).extension().string().substr(1);
        const bool sheet = id == "xlsx" || id == "ods";
        CIoExport exporter(*doc);
        Allow();
        ASSERT_TRUE(exporter.ExportToFile(Path(name), sheet ? CString() : CString::FromUtf8(id), false)) << presenter.Last();
        const std::string texts = ReaderTexts(dir / name);
        EXPECT_EQ(texts.find("Error"), std::string::npos) << texts;
        EXPECT_NE(texts.find("\na" + r + r + r + r + "b\n"), std::string::npos) << texts;
        EXPECT_EQ(texts.find("\xEF\xBF\xBF"), std::string::npos) << "no U+FFFF";
        if (sheet) continue;
        EXPECT_NE(texts.find("Well" + r + "\n"), std::string::npos) << texts;
        // GML and GPX make element names of the names, which XML's readers
        // take without U+FFFD; GPX's layers are its own, its reader's field
        // names "ogr_" and ours.
        const std::string inName = id == "kml" ? r : "_";
        EXPECT_NE(texts.find((id == "gpx" ? "\nogr_Note" : "\nNote") + inName + "\n"), std::string::npos) << texts;
        if (id != "gpx") {
            EXPECT_NE(texts.find("Roads" + inName + "\n"), std::string::npos) << texts;
        }
    }
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

TEST_F(ExportRunTest, KmlAndGpxCarryLongitudeAndLatitudeDxfTheWorldAndItsLayers)
{
    AddPolyline({{1, 1}, {2, 3}}, u"7");
    OGRSpatialReference utm, wgs84;
    utm.importFromEPSG(32633);
    wgs84.SetWellKnownGeogCS("WGS84");
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> toWgs84(OGRCreateCoordinateTransformation(&utm, &wgs84));
    ASSERT_TRUE(toWgs84);
    const DPoint2 a = World(1, 1), b = World(2, 3);
    double x[2] = {a.x, b.x}, y[2] = {a.y, b.y};
    ASSERT_TRUE(toWgs84->Transform(2, x, y));
    for (const char* name : {"line.kml", "line.gpx", "line.dxf"}) {
        SCOPED_TRACE(name);
        const std::string id = fs::path(name).extension().string().substr(1);
        CIoExport exporter(*doc);
        Allow();
        ASSERT_TRUE(exporter.ExportToFile(Path(name), CString::FromUtf8(id), false));
        const fixtures::OgrReport r = Report(dir / name);
        ASSERT_GE(r.coords.size(), 4u);
        const bool dxf = id == "dxf";
        EXPECT_NEAR(r.coords[0], dxf ? a.x : x[0], 1e-6);
        EXPECT_NEAR(r.coords[1], dxf ? a.y : y[0], 1e-6);
        EXPECT_NEAR(r.coords[2], dxf ? b.x : x[1], 1e-6);
        EXPECT_NEAR(r.coords[3], dxf ? b.y : y[1], 1e-6);
        if (dxf) {
            const std::string layer = doc->GetCurrentLayer()->GetName().ToUtf8();
            EXPECT_EQ(Field(r, "Layer"), layer);
        }
    }
}

// 80,000 rows of nine columns are 720,000 cells: beyond what GDAL's reader
// of OpenDocument sheets takes (it stops at some 650,000, "Too much
// accumulated memory for row/cell repetition", whoever wrote the file). The
// export is whole, and says so; python3 reads each row, and so does the
// data-file import (numbers as numbers, texts as texts). The same rows as a
// workbook, and 80,000 rows of three columns as a sheet, GDAL reads whole.
TEST_F(ExportRunTest, EightyThousandRowsAreWrittenWholeAndNotRefused)
{
    AddRows(*doc, 80000, 7);
    for (const char* name : {"wide.ods", "wide.xlsx"}) {
        SCOPED_TRACE(name);
        CIoExport exporter(*doc);
        Allow();
        ASSERT_TRUE(exporter.ExportToFile(Path(name), CString(), false)) << (presenter.texts.empty() ? "" : presenter.Last());
        const std::vector<std::string> rows = PythonRows(dir / name);
        ASSERT_EQ(rows.size(), 3u) << (rows.empty() ? "" : rows[0]);
        EXPECT_EQ(rows[0], "80001");
        // the first vertex, then the last of the eighth line
        EXPECT_NE(rows[1].find("0.5\t1.5\t2.5\t3.5\t4.5\t5.5\tline 0"), std::string::npos) << rows[1];
        EXPECT_NE(rows[2].find("70.5\t71.5\t72.5\t73.5\t74.5\t75.5\tline 7"), std::string::npos) << rows[2];

        const std::unique_ptr<wkslib2::IDataWorksheet> table = CreateOgrTableDoc();
        ASSERT_TRUE(table->OpenDataFile(Path(name), CString(), 0, nullptr)) << presenter.Last();
        int firstRow = -1, firstColumn = -1, lastRow = -1, lastColumn = -1;
        ASSERT_TRUE(table->GetUsedLimits(firstRow, firstColumn, lastRow, lastColumn));
        EXPECT_EQ(lastRow, 80000);
        EXPECT_EQ(lastColumn, 8);
        double value = 0;
        CString text;
        EXPECT_TRUE(table->GetCellValue(80000, 7, value));
        EXPECT_EQ(value, 75.5);
        EXPECT_EQ(table->GetCellType(80000, 8), wkslib2::CELL_TEXT);
        EXPECT_TRUE(table->GetCellText(80000, 8, text));
        EXPECT_EQ(text, CString(u"line 7"));
    }
    EXPECT_EQ(OgrCount(dir / "wide.xlsx"), std::make_pair(80000L, false));
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();

    doc->m_DispList.RemoveAll();
    AddRows(*doc, 80000, 1);
    CIoExport exporter(*doc);
    Allow();
    ASSERT_TRUE(exporter.ExportToFile(Path("narrow.ods"), CString(), false));
    EXPECT_EQ(OgrCount(dir / "narrow.ods"), std::make_pair(80000L, false));
    EXPECT_EQ(PythonRows(dir / "narrow.ods").front(), "80001");
    EXPECT_TRUE(NoTemporaryFolder(dir));
}

// A route of 120 fields: GDAL's GPX reader stops at its 100th field ("Too
// many fields"), the file is whole all the same. The export writes it and
// says that GDAL's readers will refuse it, python3 finds each field's
// value in the route's extensions, and File Import of it counts what it
// lost in lines and fields (the route's points come in bare).
TEST_F(ExportRunTest, AGpxRouteOfMoreThanAHundredFieldsIsWrittenAndItsImportSaysWhatItLost)
{
    AddRows(*doc, 25, 120);
    for (int i = 0; i < 120; ++i) doc->m_DataListMgr.SetField(i, {CString::FromUtf8("f" + std::to_string(i)), 0});
    CIoExport exporter(*doc);
    Allow();
    ASSERT_TRUE(exporter.ExportToFile(Path("wide.gpx"), u"gpx", false)) << presenter.Last();
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.Last(), "The file " + (dir / "wide.gpx").string() +
                                    " is written, but not every reader takes it:\nits layer 'routes' has 134 fields (the "
                                    "format's own among them), and GDAL's GPX reader, with every program built on it, "
                                    "takes fewer than 100 in a layer: they will refuse the file (\"Too many fields\").");
    EXPECT_NE(fixtures::RunTool("ogrinfo -ro -al -so '" + (dir / "wide.gpx").string() + "' 2>&1").find("Too many fields"),
              std::string::npos);
    const std::string values = fixtures::RunTool(
        "/usr/bin/python3 -c \"import sys, xml.etree.ElementTree as ET; G = '{http://www.topografix.com/GPX/1/1}'; "
        "e = ET.parse(sys.argv[1]).getroot().find(G + 'rte').find(G + 'extensions'); "
        "print(len(e), [x.text for x in e].count('line 0'), [x.text for x in e].count('118.5'))\" '" +
        (dir / "wide.gpx").string() + "' 2>&1");
    EXPECT_EQ(values, "120 1 1\n");

    presenter.Clear();
    RunImport(Path("wide.gpx"));
    ASSERT_EQ(presenter.Count("was not read whole ("), 1) << presenter.Last();
    EXPECT_NE(presenter.Last().find("): 1 of its 1 line (route or track) and 0 of its 0 waypoints are not imported, "
                                    "nor the values of 120 fields of them; the 25 points of the lines came in as points "
                                    "without them. GDAL's reader of GPX"),
              std::string::npos)
        << presenter.Last();
    EXPECT_EQ(presenter.Last().find("features read"), std::string::npos) << presenter.Last();
}

// A drawing of a million vertices exported as a workbook in a child process
// whose address space may grow by so much only: with too little room the
// export fails with "not enough memory" (or the reason of the step that
// met it), the old file stays as it was and the process goes on (no
// std::terminate from a close that throws); with room for what the export
// holds (some tens of bytes a cell, and a row as the workbook is written),
// the workbook is whole. No folder of the export's is left either way.
TEST_F(ExportRunTest, OutOfMemoryInAnExportIsAMessageAndKeepsTheOldFile)
{
#if defined(__SANITIZE_ADDRESS__)
    // The checked build's allocator maps memory of its own beside the
    // blocks it hands out (the stacks of their allocations, its lists) and
    // ends the process when such a mapping fails, so under a limit on the
    // address space the process dies where the program's own allocation
    // would have failed: the limit there tests the sanitizer, not the export.
    GTEST_SKIP() << "the sanitizer's own allocations end the process under an address-space limit";
#endif
    AddRows(*doc, 1000000, 1);
    const struct {
        const char* name;
        rlim_t room;  // beyond the address space the process holds, in MB
        int fits;     // 1 yes, 0 no, -1 either
    } cases[] = {
        {"limited.xlsx", 64, 0}, {"limited.ods", 192, -1}, {"limited.ods", 1024, 1}, {"limited.xlsx", 1024, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.room) + " MB");
        std::ofstream(dir / c.name) << "old";
        const fs::path said = dir / "said.txt";
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlim_t limit = io_test::AddressSpace() + (c.room << 20);
            const rlimit as{limit, limit};
            ::setrlimit(RLIMIT_AS, &as);
            bool ok = false;
            {
                CIoExport exporter(*doc);
                Allow();
                ok = exporter.ExportToFile(Path(c.name), CString(), false);
            }
            std::ofstream(said) << presenter.Last();
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::ifstream in(said);
        const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_TRUE(NoTemporaryFolder(dir));
        const bool exported = WEXITSTATUS(status) == 0;
        if (c.fits >= 0) {
            EXPECT_EQ(exported, c.fits == 1) << message;
        }
        if (exported) {
            EXPECT_EQ(PythonRows(dir / c.name).front(), "1000001");
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(message.find("Unable to export to " + (dir / c.name).string() + ": "), std::string::npos) << message;
        if (c.fits == 0) {
            EXPECT_NE(message.find("not enough memory"), std::string::npos) << message;
        }
        std::ifstream old(dir / c.name);
        std::string text;
        old >> text;
        EXPECT_EQ(text, "old");
    }
}

// A value longer than its format holds goes in cut, where a character
// ends, and the export says after the file is written which fields and how
// many values: a shapefile holds 254 bytes of text, an XLSX cell 32,767
// characters (UTF-16 units: one past U+FFFF takes two).
TEST_F(ExportRunTest, ValuesLongerThanTheFormatHoldsAreCutAndSaid)
{
    const std::string kml = std::string(253, 'd') + "\xC3\xA9" + std::string(995, 'e');  // 1,250 bytes
    const std::string cell = std::string(32766, 'c') + "\xF0\x9F\x98\x80" + std::string(7000, 'f');
    AddPolyline({{1, 1}, {2, 2}})->GetDataAttributes().SetAt(0, CString::FromUtf8(kml));
    AddPolyline({{3, 3}, {4, 4}}, u"short");
    Allow();
    ASSERT_TRUE(CIoExport(*doc).ExportToFile(Path("cut.shp"), u"shp", false)) << presenter.Last();
    EXPECT_EQ(Field(Report(dir / "cut.shp"), "Primary"), std::string(253, 'd'));
    EXPECT_EQ(Field(Report(dir / "cut.shp"), "Primary", 1), "short");
    EXPECT_TRUE(presenter.Saw("The file " + (dir / "cut.shp").string() + " is written, but its format cannot hold "
                              "some values whole:"))
        << presenter.Last();
    EXPECT_TRUE(presenter.Saw("field 'Primary' of layer 'cut': 1 value cut to the 254 bytes that a shapefile holds"))
        << presenter.Last();
    // A DXF names a layer in 255 bytes: the drawing's layer of 300.
    presenter.texts.clear();
    const CString layer = doc->GetCurrentLayer()->GetName();
    doc->GetCurrentLayer()->SetName(CString::FromUtf8(std::string(300, 'L')));
    Allow();
    const bool dxf = CIoExport(*doc).ExportToFile(Path("cut.dxf"), u"dxf", false);
    doc->GetCurrentLayer()->SetName(layer);
    ASSERT_TRUE(dxf) << presenter.Last();
    EXPECT_EQ(Field(Report(dir / "cut.dxf"), "Layer"), std::string(255, 'L'));
    EXPECT_TRUE(presenter.Saw("field 'Layer' of layer 'entities': 2 values cut to the 255 bytes that a DXF layer name "
                              "holds"))
        << presenter.Last();

    presenter.texts.clear();
    doc->m_DispList.RemoveAll();
    AddPolyline({{1, 1}, {2, 2}})->GetDataAttributes().SetAt(0, CString::FromUtf8(cell));
    Allow();
    ASSERT_TRUE(CIoExport(*doc).ExportToFile(Path("cut.xlsx"), CString(), false)) << presenter.Last();
    const std::string lengths = fixtures::RunTool(
        "/usr/bin/python3 -c 'import openpyxl, sys; ws = openpyxl.load_workbook(sys.argv[1]).active; "
        "print([len(str(c.value)) for c in ws[\"C\"]])' '" + (dir / "cut.xlsx").string() + "' 2>&1");
    EXPECT_EQ(lengths, "[10, 32766, 32766]\n");
    EXPECT_TRUE(presenter.Saw("field 'Attribute1': 2 values cut to the 32767 characters that an XLSX cell holds"))
        << presenter.Last();
    // An OpenDocument sheet holds it whole, and says nothing.
    presenter.texts.clear();
    Allow();
    ASSERT_TRUE(CIoExport(*doc).ExportToFile(Path("whole.ods"), CString(), false)) << presenter.Last();
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

// A sheet past the rows a workbook holds fails with the exporter's own
// reason, and the old file stays.
TEST_F(ExportRunTest, AWorkbookPastItsLastRowSaysWhichRowItCannotHold)
{
    AddRows(*doc, 1048576, 0);
    std::ofstream(dir / "full.xlsx") << "old";
    Allow();
    EXPECT_FALSE(CIoExport(*doc).ExportToFile(Path("full.xlsx"), CString(), false));
    EXPECT_TRUE(presenter.Saw("Unable to export to " + (dir / "full.xlsx").string() +
                              ": the format holds no cell at row 1048576, column 1."))
        << presenter.Last();
    std::ifstream old(dir / "full.xlsx");
    std::string text;
    old >> text;
    EXPECT_EQ(text, "old");
}

// The program's own workbook of every row it holds (1,048,575 rows below
// the names' row) comes in whole through the data-file import, its last
// row as python3 reads it.
TEST_F(ExportRunTest, TheProgramsWorkbookOfEveryRowImportsWhole)
{
    AddRows(*doc, 1048575, 0);
    Allow();
    ASSERT_TRUE(CIoExport(*doc).ExportToFile(Path("all.xlsx"), CString(), false)) << presenter.Last();
    const std::vector<std::string> rows = PythonRows(dir / "all.xlsx");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], "1048576");
    const std::unique_ptr<wkslib2::IDataWorksheet> table = CreateWksDoc();
    ASSERT_TRUE(table->OpenDataFile(Path("all.xlsx"), CString(), 0, nullptr)) << presenter.Last();
    int firstRow = -1, firstColumn = -1, lastRow = -1, lastColumn = -1;
    ASSERT_TRUE(table->GetUsedLimits(firstRow, firstColumn, lastRow, lastColumn));
    EXPECT_EQ(lastRow, 1048575);
    EXPECT_EQ(lastColumn, 1);
    double x = 0, y = 0;
    ASSERT_TRUE(table->GetCellValue(lastRow, 0, x) && table->GetCellValue(lastRow, 1, y));
    const std::size_t tab = rows[2].find('\t');
    ASSERT_NE(tab, std::string::npos) << rows[2];
    EXPECT_EQ(x, std::stod(rows[2].substr(0, tab)));
    EXPECT_EQ(y, std::stod(rows[2].substr(tab + 1)));
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

namespace {

// The check boxes of the running export dialog, as the user sees them.namespace {

// The check boxes of the running export dialog, as the user sees them.
struct ExportChecks {
    QCheckBox* selectedOnly = nullptr;
    QCheckBox* showOptions = nullptr;
};

ExportChecks FindExportChecks(QWidget* dialog)
{
    ExportChecks found;
    if (!dialog) return found;
    for (QCheckBox* box : dialog->findChildren<QCheckBox*>()) {
        if (box->text() == QStringLiteral("Selected objects only")) found.selectedOnly = box;
        if (box->text() == QStringLiteral("Show options dialog")) found.showOptions = box;
    }
    return found;
}

}  // namespace

// File Export through the real save dialog: its two check boxes start from
// the stored choices; ticking "Selected objects only" and clearing "Show
// options dialog" exports only the selection without the option sheet, and
// the choices are the next dialog's; Cancel keeps them as they were.
TEST_F(ExportRunTest, TheSaveDialogsCheckBoxesChooseWhatIsExportedAndAreRemembered)
{
    AddPolyline({{1, 1}, {2, 3}}, u"Left");
    AddPolyline({{5, 5}, {6, 6}}, u"Right")->Select(true);
    // the program's own save dialog, and an option sheet only counted
    SetExportPrompts(nullptr);
    struct RealDialog : SheetAnswer {
        IExportPrompts& real = GetExportPrompts();
        bool ChooseExportFile(CWnd* parent, const CString& filter, const CString& title, CString& path, int& index,
                              bool& selected, bool& show) override
        {
            return real.ChooseExportFile(parent, filter, title, path, index, selected, show);
        }
    } sheet;
    sheet.answer = IDCANCEL;
    SetExportPrompts(&sheet);
    GetDocSettings().SetSettingInt(u"Defaults", u"Export selected only", 0);
    GetDocSettings().SetSettingInt(u"Defaults", u"Export show options", 1);
    const QString target = QString::fromStdString((dir / "picked.geojson").string());

    // Each run records what the boxes showed, clicks both, then OK or Cancel.
    struct Run {
        bool found = false, selectedShown = false, selected = false, show = false;
    };
    auto drive = [&target](Run& run, bool ok) {
        QTimer::singleShot(0, [&run, &target, ok] {
            auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!files) return;
            const ExportChecks boxes = FindExportChecks(files);
            run.found = boxes.selectedOnly && boxes.showOptions;
            if (!run.found) {
                files->reject();
                return;
            }
            run.selectedShown = boxes.selectedOnly->isVisible() && boxes.showOptions->isVisible();
            run.selected = boxes.selectedOnly->isChecked();
            run.show = boxes.showOptions->isChecked();
            QTest::mouseClick(boxes.selectedOnly, Qt::LeftButton);
            QTest::mouseClick(boxes.showOptions, Qt::LeftButton);
            if (!ok) {
                files->reject();
                return;
            }
            auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                files->reject();
                return;
            }
            name->setText(target);
            QTest::keyClick(name, Qt::Key_Return);
        });
    };

    Run first;
    drive(first, true);
    {
        CIoExport exporter(*doc);
        Allow();
        EXPECT_TRUE(exporter.Export(nullptr, true));
    }
    ASSERT_TRUE(first.found);
    EXPECT_TRUE(first.selectedShown);
    EXPECT_FALSE(first.selected);
    EXPECT_TRUE(first.show);
    EXPECT_EQ(sheet.pages, -1);  // no option sheet
    EXPECT_EQ(FeatureCount(dir / "picked.geojson"), 1);
    EXPECT_EQ(Field(Report(dir / "picked.geojson"), "Primary"), "Right");
    EXPECT_EQ(GetDocSettings().GetSettingInt(u"Defaults", u"Export selected only", -1), 1);
    EXPECT_EQ(GetDocSettings().GetSettingInt(u"Defaults", u"Export show options", -1), 0);

    // The next dialog starts from them; clicked and cancelled, they stay.
    Run second;
    drive(second, false);
    {
        CIoExport exporter(*doc);
        EXPECT_FALSE(exporter.Export(nullptr, true));
    }
    ASSERT_TRUE(second.found);
    EXPECT_TRUE(second.selected);
    EXPECT_FALSE(second.show);
    EXPECT_EQ(GetDocSettings().GetSettingInt(u"Defaults", u"Export selected only", -1), 1);
    EXPECT_EQ(GetDocSettings().GetSettingInt(u"Defaults", u"Export show options", -1), 0);
    SetExportPrompts(nullptr);
}

// Blanks that an OpenDocument reader would fold (a run of them, one at
// either end of a paragraph, a text of one blank) and line breaks come
// back from both workbooks as they were: LibreOffice turns each into CSV,
// which python3 reads. (Its CSV filter drops a tab, of its own sheets too.)
TEST_F(ExportRunTest, WorkbooksKeepEveryBlankAsLibreOfficeReadsThem)
{
    const std::vector<std::u16string> texts = {u" ", u"a  b", u" lead", u"trail ", u"  both  ", u"two\nlines",
                                               u"x \n y"};
    for (const std::u16string& text : texts) AddPolyline({{1, 1}, {2, 2}}, text.c_str());
    for (const char* name : {"blanks.ods", "blanks.xlsx"}) {
        SCOPED_TRACE(name);
        CIoExport exporter(*doc);
        Allow();
        ASSERT_TRUE(exporter.ExportToFile(Path(name), CString(), false)) << presenter.Last();
        const std::string profile = (dir / "office-profile").string();
        const std::string csv = (dir / fs::path(name).stem()).string() + ".csv";
        fs::remove(csv);
        fixtures::RunTool("soffice -env:UserInstallation=file://" + profile +
                          " --headless --convert-to csv:\"Text - txt - csv (StarCalc)\":44,34,76 --outdir '" +
                          dir.string() + "' '" + (dir / name).string() + "' >/dev/null 2>&1");
        ASSERT_TRUE(fs::exists(csv)) << "soffice wrote no " << csv;
        const std::vector<std::string> got = fixtures::Lines(fixtures::RunTool(
            "/usr/bin/python3 -c \"import csv, sys; [print(ascii(r[2])) for r in csv.reader(open(sys.argv[1], "
            "encoding='utf-8', newline=''))]\" '" +
            csv + "'"));
        std::vector<std::string> want = {"'Attribute1'"};
        for (const std::u16string& text : texts) {
            std::string quoted = "'";
            for (const char16_t c : text) quoted += c == u'\n' ? "\\n" : std::string(1, char(c));
            // a row of each vertex
            want.insert(want.end(), 2, quoted + "'");
        }
        EXPECT_EQ(got, want);
    }
}
