// Real files of other makers, as Debian's data packages ship them (see
// deps/debian-packages.txt), one case per file and export format: File
// Import into a new project, compared with what GDAL reads of the file;
// then File Export to the format, compared with ogr2ogr's translation of
// the same file to the same format, or for a worksheet format with the
// project's vertices and values, read back by GDAL (an OpenDocument sheet
// by python3, see kOdsToCsv) column by column. GDAL's reader summarises each file:
// features, parts, vertices, extent and mean position (in the other's
// system, through PROJ), field types and values by name, texts with their
// heights.
#include "IoTestSupport.h"

#include "io/IoExport.h"
#include "io/WksDoc.h"

#include <crsstorage/GCSFileWriter.h>

#include <plotix_test/GdalOracle.h>
#include <plotix_test/VectorOracle.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What a departure on purpose leaves out of the comparison of a case.
enum Departure : unsigned {
    NONE = 0,
    POSITIONS = 1u << 0,     // the format holds the drawing in page units, not the file's
    SYSTEM = 1u << 1,        // the system is written otherwise (see the reason)
    FIELD_NAMES = 1u << 2,   // names cut or renamed by the format's rules, compared by their values
    FIELD_TYPES = 1u << 3,   // the format keeps no types, or other ones (see the reason)
    FIELDS = 1u << 4,        // the format holds no data fields
    LABELS = 1u << 5,        // the format holds no texts, or GDAL's writer drops their style
    PARTS = 1u << 6,         // the format splits or joins parts (see the reason)
    LEGACY_TEXT = 1u << 7,   // ogr2ogr copies a legacy code page's bytes: texts compared with the file's
    NO_SYSTEM = 1u << 8,     // the file has no system: formats of longitude and latitude refuse it
                             // unless its coordinates can be degrees
    DEGREES = 1u << 9,       // (of a format) it holds longitude and latitude
    BY_CODE = 1u << 10,      // (of a format) it names a system by its EPSG code alone
    LINE_PER_PART = 1u << 12,  // a line object holds one line: a feature of several lines (a drawing's block
                               // reference) comes in as a line per part, each with the feature's values;
                               // compared with GDAL's features split into their parts
    LAST_REPEAT = 1u << 13,  // a polygon of one ring whose last vertex repeats the one before in page
                             // units: the export leaves it out, ogr2ogr's file is made without it
    WORKSHEET = 1u << 14,    // (of a format) a sheet of the drawing's vertices, a row each: its x, y and the
                             // values of its object, by the field's place; compared with the project
};

// An export format of the Export dialog and how ogr2ogr writes the same.
struct Format {
    const char* id;      // the export filter
    const char* ext;     // of the file written
    const char* driver;  // GDAL's
    unsigned departures;
    const char* reason;
};

const Format kFormats[] = {
    {"shp", "shp", "ESRI Shapefile", FIELD_NAMES | LABELS,
     "dBASE names hold 10 bytes, cut by our rule (a name's end of digits kept); a shapefile holds no texts' style"},
    {"geojson", "geojson", "GeoJSON", LABELS | DEGREES | BY_CODE,
     "GeoJSON holds no style; a system without an EPSG code goes out in WGS 84 (ogr2ogr is given the same)"},
    {"kml", "kml", "KML", LABELS | DEGREES | FIELD_TYPES,
     "KML's placemarks hold texts by name; GDAL's KML writer declares a 64-bit whole number as a decimal one"},
    {"gpx", "gpx", "GPX", FIELD_NAMES | FIELD_TYPES | LABELS | PARTS | DEGREES,
     "GPX holds waypoints and routes: areas go out as their rings, fields as extensions (ogr_ names)"},
    {"gml", "gml", "GML", FIELD_NAMES | LABELS | BY_CODE,
     "XML names take no '-' or '|': they become '_'; a system without an EPSG code goes out in WGS 84"},
    {"dxf", "dxf", "DXF", FIELDS | PARTS, "DXF holds no data fields; areas go out as their rings"},
    {"vti", "gpkg", "GPKG", POSITIONS | SYSTEM | LABELS,
     "the drawing's own GeoPackage is in page units without a system"},
    {"csv", "csv", "CSV", WORKSHEET, "a sheet of the vertices"},
    {"xlsx", "xlsx", "XLSX", WORKSHEET, "a sheet of the vertices"},
    {"ods", "ods", "ODS", WORKSHEET, "a sheet of the vertices"},
};

// A file of the corpus, with the departures its rows take beyond the
// format's own.
struct CorpusFile {
    const char* path;
    unsigned departures;
    const char* reason;
    const char* system = nullptr;   // the file's system as ogr2ogr is to take it, where it names it otherwise
    const char* message = nullptr;  // a message that the import gives on purpose
};

const char* const kR = "/usr/lib/R/site-library/";
const char* const kLibreCad = "/usr/share/librecad/";

// Every file that File Import takes (of the packages' .csv, .sqlite, .osm,
// .vrt and .xls files it takes none as a drawing), each once (spData's
// columbus and eire are spdep's, rgdal's b_pump.gpkg is sf's). Of the
// drawing library's 1,335 small DXF symbols, which one writer made, the
// corpus takes a sample: sheets, symbols and a hatch pattern.
const CorpusFile kCorpus[] = {
    {"sf/gml/fmi_test.gml", FIELD_TYPES, "lists of texts come in as their text"},
    {"sf/gpkg/b_pump.gpkg", NONE, ""},
    {"sf/gpkg/buildings.gpkg", NONE, ""},
    {"sf/gpkg/nc.gpkg", NONE, ""},
    {"sf/gpkg/tl.gpkg", NONE, ""},
    {"sf/shape/nc.shp", NONE, ""},
    {"sf/shape/olinda1.shp", NONE, ""},
    {"sf/shape/storms_xyz.shp", NONE, ""},
    {"sf/shape/storms_xyz_feature.shp", NONE, ""},
    {"sf/shape/storms_xyzm.shp", NONE, ""},
    {"sf/shape/storms_xyzm_feature.shp", NONE, ""},
    {"spdep/etc/shapes/bhicv.shp", LEGACY_TEXT, "Latin-1 names in a .dbf without a code page"},
    {"spdep/etc/shapes/columbus.shp", NONE, ""},
    {"spdep/etc/shapes/eire.shp", NO_SYSTEM, "no system: coordinates in kilometres"},
    {"spData/shapes/NY8_bna_utm18.gpkg", NONE,
     "its system is NAD27 by its shift grids (@conus, ...): GDAL without those grids installed puts NAD27 on WGS 84, "
     "30.7 m west of NAD27's registered shift (-8, 160, 176; 10 m) at the file's mean position",
     "EPSG:26718"},
    {"spData/shapes/NY8_utm18.shp", LAST_REPEAT,
     "feature 27's ring repeats its closing vertex: a repeated last vertex carries no shape and is not exported"},
    {"spData/shapes/auckland.shp", NO_SYSTEM, "no system: coordinates in metres"},
    {"spData/shapes/baltim.shp", NO_SYSTEM, "no system: coordinates in metres"},
    {"spData/shapes/boston_tracts.shp", NONE, ""},
    {"spData/shapes/cycle_hire.geojson", NONE, ""},
    {"spData/shapes/cycle_hire_osm.geojson", NONE, ""},
    {"spData/shapes/sids.shp", NONE, ""},
    {"spData/shapes/wheat.shp", NONE, ""},
    {"spData/shapes/world.shp", NONE, ""},
    {"spData/shapes/world.gpkg", LAST_REPEAT,
     "Somaliland's ring closes 1e-13 degrees from the vertex before, the same in page units: a repeated last "
     "vertex carries no shape and is not exported"},
    {"rgdal/etc/point.shp", NONE, ""},
    {"rgdal/vectors/PacoursIKA2.TAB", NONE,
     "MapInfo's datum 1002 is NTF (Paris) with its registered shift; GDAL names a datum of its own without one",
     "EPSG:27572"},
    {"rgdal/vectors/Up.tab", NONE, "its points lie outside the area of its system (SAD69 / UTM 23S)", "EPSG:29193",
     "lie outside the area where the project's coordinate system"},
    {"rgdal/vectors/airports.gml", NO_SYSTEM, "no system: coordinates in metres"},
    {"rgdal/vectors/cities.shp", NONE, ""},
    {"rgdal/vectors/kiritimati_primary_roads.shp", NONE, ""},
    {"rgdal/vectors/ps_cant_31.MIF", NONE, ""},
    {"rgdal/vectors/scot_BNG.shp", NONE, ""},
    {"rgdal/vectors/test_trk2.gpx", NONE, ""},
    {"rgdal/vectors/trin_inca_pl03.shp", NONE, ""},
    {"/usr/lib/python3/dist-packages/geopandas/datasets/naturalearth_cities/naturalearth_cities.shp", NONE, ""},
    {"/usr/lib/python3/dist-packages/geopandas/datasets/naturalearth_lowres/naturalearth_lowres.shp", NONE, ""},
    {"/usr/lib/python3/dist-packages/geopandas/tests/data/null_geom.geojson", NONE, ""},
    {"library/sheets/A3H.dxf", NO_SYSTEM | LINE_PER_PART,
     "a drawing without a system; its 3 block references of lines (22 lines) come in as their lines"},
    {"library/misc/a3.dxf", NO_SYSTEM, "a drawing without a system"},
    {"library/misc/tux.dxf", NO_SYSTEM, "a drawing without a system"},
    {"patterns/ansi31.dxf", NO_SYSTEM, "a drawing without a system"},
    {"/usr/share/qgis/resources/data/world_map.gpkg", LINE_PER_PART | FIELD_NAMES,
     "tables whose field names differ only in case (name, NAME): the later goes out as NAME_1, which holds its "
     "values; a table of styles without geometries; "
     "borders of several lines come in as their lines"},
    {"/usr/lib/R/site-library/ncdfgeom/extdata/nhdp_flowline_sample.gpkg", NONE,
     "136 fields; texts of one blank; measured 3D lines"},
    {"/usr/lib/python3/dist-packages/pandas/tests/io/data/xml/cta_rail_lines.kml", FIELD_TYPES,
     "lines whose style is a shared one named by its reference; its times (none filled) go to a shapefile as "
     "texts, where GDAL's writer makes dates of them"},
};

// A case of a file (in one format, or in every format where the format
// is "") that is skipped, with the reason.
struct KnownDifference {
    const char* file;
    const char* format;
    const char* reason;
};

// Cases where ogr2ogr's file, or GDAL's reading of ours, is not the file's
// content (a quirk of GDAL's writer or reader): the import, the export and
// its reading back run, and only the comparison with GDAL is skipped, with
// the reason.
const KnownDifference kKnownDifferences[] = {
    {"/usr/lib/python3/dist-packages/geopandas/tests/data/null_geom.geojson", "dxf",
     "ogr2ogr writes no DXF of a layer with a feature without a geometry"},
    {"sf/gml/fmi_test.gml", "gpx", "ogr2ogr writes a GPX that GDAL's own reader refuses (not well-formed XML)"},
    {"rgdal/vectors/test_trk2.gpx", "shp", "GDAL's shapefile writer cuts a time to its date; ours keeps it as text"},
    {"/usr/lib/R/site-library/ncdfgeom/extdata/nhdp_flowline_sample.gpkg", "shp",
     "GDAL's shapefile writer cuts a time to its date; ours keeps it as text"},
    {"/usr/share/qgis/resources/data/world_map.gpkg", "shp",
     "ogr2ogr writes the shapefile in ISO-8859-1 and puts '?' for the names' letters outside it; ours is UTF-8"},
    {"/usr/share/qgis/resources/data/world_map.gpkg", "kml",
     "GDAL's KML writer makes the placemark's own name of a field 'name' in any case: of the fields name and NAME "
     "each of ogr2ogr's files gives its layer's, ours the first"},
    {"/usr/share/qgis/resources/data/world_map.gpkg", "gpx",
     "GDAL's GPX writer makes the waypoint's own name of a field 'name' in any case: of the fields name and NAME "
     "each of ogr2ogr's files gives its layer's, ours the first"},
    {"/usr/share/qgis/resources/data/world_map.gpkg", "vti",
     "ogr2ogr writes no GeoPackage table of the borders split into their lines (a table of the fields name and NAME: "
     "\"no such table\")"},
};

std::string FullPath(const char* path)
{
    const std::string p(path);
    if (p.front() == '/') return p;
    if (p.rfind("library/", 0) == 0 || p.rfind("patterns/", 0) == 0) return kLibreCad + p;
    return kR + p;
}

// GDAL's GPX writer moves a longitude past 180 to the other side of the
// world, one past by a rounding too (naturalearth_lowres.shp's Russia
// reaches 180.00000000000006): ogr2ogr's parts of a file are put on the
// bound first, where a GPX holds them, as ours writes them.
void PutOnTheBounds(const std::string& gpkg)
{
    std::unique_ptr<GDALDataset> ds(static_cast<GDALDataset*>(
        GDALOpenEx(gpkg.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr)));
    OGRLayer* layer = ds ? ds->GetLayerByName("parts") : nullptr;
    if (!layer) return;
    struct Bounds : OGRDefaultGeometryVisitor {
        using OGRDefaultGeometryVisitor::visit;
        bool moved = false;
        void visit(OGRPoint* p) override
        {
            const double x = std::clamp(p->getX(), -180.0, 180.0), y = std::clamp(p->getY(), -90.0, 90.0);
            if (std::abs(x - p->getX()) > 1e-8 || std::abs(y - p->getY()) > 1e-8) return;
            moved = moved || x != p->getX() || y != p->getY();
            p->setX(x);
            p->setY(y);
        }
    };
    std::vector<std::unique_ptr<OGRFeature>> moved;
    for (auto& feature : *layer) {
        Bounds bounds;
        if (OGRGeometry* g = feature->GetGeometryRef()) g->accept(&bounds);
        if (bounds.moved) moved.emplace_back(feature->Clone());
    }
    for (auto& feature : moved) ASSERT_EQ(layer->SetFeature(feature.get()), OGRERR_NONE);
}

// A copy of a file (a shapefile with its side files) in which a polygon of
// one ring holds its last vertex once where the one before repeats it, as
// the export writes it: to within 1e-12 of the layer's extent, where page
// units hold the two as one (world.gpkg's 3e-16; the nearest that are not
// repeats lie 2e-9 apart). Of the two, the last stays: the ring closes on
// its first vertex as the export's does.
std::string WithoutRepeatedLastVertex(const std::string& source, const fs::path& into)
{
    const fs::path file(source);
    fs::create_directories(into);
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        if (entry.path() == file || (ext == ".shp" && entry.path().stem() == file.stem()))
            fs::copy_file(entry.path(), into / entry.path().filename());
    const std::string copy = (into / file.filename()).string();
    std::unique_ptr<GDALDataset> ds(static_cast<GDALDataset*>(
        GDALOpenEx(copy.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr)));
    EXPECT_TRUE(ds) << copy;
    for (int l = 0; ds && l < ds->GetLayerCount(); ++l) {
        OGRLayer* layer = ds->GetLayer(l);
        OGREnvelope extent;
        if (layer->GetExtent(&extent, TRUE) != OGRERR_NONE) continue;
        const double tolerance = 1e-12 * std::max(extent.MaxX - extent.MinX, extent.MaxY - extent.MinY);
        std::vector<std::unique_ptr<OGRFeature>> changed;
        for (auto& feature : *layer) {
            OGRGeometry* g = feature->GetGeometryRef();
            const OGRwkbGeometryType type = g ? wkbFlatten(g->getGeometryType()) : wkbUnknown;
            OGRPolygon* polygon = type == wkbPolygon ? g->toPolygon() : nullptr;
            if (type == wkbMultiPolygon && g->toMultiPolygon()->getNumGeometries() == 1)
                polygon = g->toMultiPolygon()->getGeometryRef(0);
            OGRLinearRing* ring = polygon && polygon->getNumInteriorRings() == 0 ? polygon->getExteriorRing() : nullptr;
            const int n = ring ? ring->getNumPoints() : 0;
            if (n < 2 || std::abs(ring->getX(n - 1) - ring->getX(n - 2)) > tolerance ||
                std::abs(ring->getY(n - 1) - ring->getY(n - 2)) > tolerance)
                continue;
            ring->setPoint(n - 2, ring->getX(n - 1), ring->getY(n - 1));
            ring->setNumPoints(n - 1);
            changed.emplace_back(feature->Clone());
        }
        for (auto& feature : changed) EXPECT_EQ(layer->SetFeature(feature.get()), OGRERR_NONE);
    }
    return copy;
}

using plotix_test::VectorSummary;


class CorpusCase : public ImportTest, public ::testing::WithParamInterface<std::tuple<int, int>> {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        dir = fs::path(::testing::TempDir()) / ("corpus-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "ours");
        fs::create_directories(dir / "theirs");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
        ImportTest::TearDown();
    }

    fs::path dir;
};

// The values of a field as a sorted list, numbers in their shortest form.
std::vector<std::string> Sorted(std::vector<std::string> values)
{
    for (std::string& v : values) {
        char* end = nullptr;
        const double d = std::strtod(v.c_str(), &end);
        if (!v.empty() && end && *end == '\0' && std::isfinite(d)) {
            // To 15 significant digits and 15 decimals, as a dBASE field
            // of GDAL's writer holds them.
            char buf[400];
            std::snprintf(buf, sizeof buf, "%.15f", d);
            std::snprintf(buf, sizeof buf, "%.15g", std::strtod(buf, nullptr));
            v = buf;
        }
    }
    std::sort(values.begin(), values.end());
    return values;
}

std::vector<std::string> Filled(std::vector<std::string> values)
{
    values.erase(std::remove(values.begin(), values.end(), std::string()), values.end());
    return values;
}

// A sheet as GDAL reads it: its rows, and their values by column name.
struct Sheet {
    std::size_t rows = 0;
    std::map<std::string, std::vector<std::string>> values;
};

// An OpenDocument sheet as python3 reads its XML, by the format's rules
// for blanks (runs of them are one, none at a paragraph's ends, <text:s>
// holds those kept), written out as CSV: GDAL 3.6's reader of such sheets
// stops at some hundred thousand cells ("Parsing stopped").
const char* const kOdsToCsv = R"(
import sys, zipfile, csv
import xml.etree.ElementTree as ET
T = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
O = '{urn:oasis:names:tc:opendocument:xmlns:office:1.0}'
X = '{urn:oasis:names:tc:opendocument:xmlns:text:1.0}'

def chars(e, out):
    for ch in e.text or '':
        out.append((ch, True))
    for c in e:
        if c.tag == X + 's':
            out.extend([(' ', False)] * int(c.get(X + 'c', '1')))
        elif c.tag == X + 'tab':
            out.append(('\t', False))
        elif c.tag == X + 'line-break':
            out.append(('\n', False))
        else:
            chars(c, out)
        for ch in c.tail or '':
            out.append((ch, True))

def paragraph(p):
    out = []
    kept = []
    chars(p, kept)
    for ch, raw in kept:
        if raw and ch in ' \t\r\n':
            if not out or out[-1] == (' ', True):
                continue
            out.append((' ', True))
        else:
            out.append((ch, raw))
    while out and out[-1] == (' ', True):
        out.pop()
    return ''.join(ch for ch, _ in out)

def value(c):
    kind = c.get(O + 'value-type')
    if kind in ('float', 'percentage', 'currency'):
        return c.get(O + 'value')
    if kind == 'boolean':
        return c.get(O + 'boolean-value')
    if kind == 'date':
        return c.get(O + 'date-value')
    if kind == 'time':
        return c.get(O + 'time-value')
    return '\n'.join(paragraph(p) for p in c.findall(X + 'p'))

z = zipfile.ZipFile(sys.argv[1])
w = csv.writer(open(sys.argv[2], 'w', newline='', encoding='utf-8'))
for event, e in ET.iterparse(z.open('content.xml')):
    if e.tag == T + 'table-row':
        values = []
        for c in e:
            if c.tag in (T + 'table-cell', T + 'covered-table-cell'):
                values.extend([value(c) or ''] * int(c.get(T + 'number-columns-repeated', '1')))
        while values and not values[-1]:
            values.pop()
        if values:
            for _ in range(int(e.get(T + 'number-rows-repeated', '1'))):
                w.writerow(values)
        e.clear()
    elif e.tag == T + 'table':
        break
)";

Sheet ReadSheet(std::string path)
{
    if (fs::path(path).extension() == ".ods") {
        const fs::path py = fs::path(path).parent_path() / "odstocsv.py";
        const std::string csv = path + ".csv";
        std::ofstream(py) << kOdsToCsv;
        EXPECT_TRUE(plotix_test::RunTool("/usr/bin/python3 '" + py.string() + "' '" + path + "' '" + csv + "'"));
        path = csv;
    }
    // The first row names the columns.
    const char* const options[] = {"HEADERS=FORCE", "HEADERS=YES", nullptr};
    const bool csv = fs::path(path).extension() == ".csv";
    const char* const open[] = {options[csv ? 1 : 0], nullptr};
    GDALAllRegister();
    std::unique_ptr<GDALDataset> ds(static_cast<GDALDataset*>(
        GDALOpenEx(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, open, nullptr)));
    Sheet sheet;
    EXPECT_TRUE(ds && ds->GetLayerCount() == 1) << path;
    if (!ds || ds->GetLayerCount() != 1) return sheet;
    OGRLayer* layer = ds->GetLayer(0);
    for (auto& feature : *layer) {
        ++sheet.rows;
        for (int f = 0; f < feature->GetFieldCount(); ++f)
            sheet.values[feature->GetFieldDefnRef(f)->GetNameRef()].push_back(
                feature->IsFieldSetAndNotNull(f) ? plotix_test::VectorText(feature->GetFieldAsString(f)) : std::string());
    }
    return sheet;
}

// A workbook as File Import's table reader takes it, the first row naming
// the columns; a number's text is the number as the file writes it.
Sheet ImportedSheet(const std::string& path)
{
    Sheet sheet;
    const std::unique_ptr<wkslib2::IDataWorksheet> table = CreateWksDoc();
    if (!table->OpenDataFile(CString::FromUtf8(path), CString(), 0, nullptr)) {
        ADD_FAILURE() << "File Import refuses " << path;
        return sheet;
    }
    int firstRow = 0, firstColumn = 0, lastRow = -1, lastColumn = -1;
    if (!table->GetUsedLimits(firstRow, firstColumn, lastRow, lastColumn)) return sheet;
    const auto text = [&table](int row, int column) {
        CString t;
        return table->GetCellText(row, column, t) ? t.ToUtf8() : std::string();
    };
    for (int r = 1; r <= lastRow; ++r, ++sheet.rows)
        for (int c = 0; c <= lastColumn; ++c) sheet.values[text(0, c)].push_back(text(r, c));
    return sheet;
}

// The values of a column against those it should hold: texts as they
// stand, numbers to 13 significant digits (a sheet's number is the double's
// shortest text, a text of digits becomes a number cell).
void ExpectSameValues(const std::vector<std::string>& got, const std::vector<std::string>& want)
{
    const auto split = [](const std::vector<std::string>& values, std::vector<double>& numbers) {
        std::vector<std::string> texts;
        for (const std::string& v : values) {
            char* end = nullptr;
            const double d = std::strtod(v.c_str(), &end);
            if (!v.empty() && end && *end == '\0' && std::isfinite(d)) numbers.push_back(d);
            else if (!v.empty()) texts.push_back(v);
        }
        std::sort(numbers.begin(), numbers.end());
        std::sort(texts.begin(), texts.end());
        return texts;
    };
    std::vector<double> gotNumbers, wantNumbers;
    const std::vector<std::string> gotTexts = split(got, gotNumbers), wantTexts = split(want, wantNumbers);
    const auto [g, w] = std::mismatch(gotTexts.begin(), gotTexts.end(), wantTexts.begin(), wantTexts.end());
    if (g != gotTexts.end() || w != wantTexts.end())
        ADD_FAILURE() << "texts: \"" << (g == gotTexts.end() ? "(none)" : *g) << "\" for \""
                      << (w == wantTexts.end() ? "(none)" : *w) << "\" (" << gotTexts.size() << " for "
                      << wantTexts.size() << ")";
    ASSERT_EQ(gotNumbers.size(), wantNumbers.size()) << "numbers";
    for (std::size_t i = 0; i < gotNumbers.size(); ++i)
        if (std::abs(gotNumbers[i] - wantNumbers[i]) > 1e-13 * std::max(1.0, std::abs(wantNumbers[i]))) {
            ADD_FAILURE() << "number " << i << ": " << gotNumbers[i] << " for " << wantNumbers[i];
            return;
        }
}

// The export's sheet of the drawing: a row of each vertex of each object,
// x and y in the drawing's units, then the object's values in the order of
// the project's fields.
void ExpectSheetOfProject(const Sheet& sheet, CPlotixDoc& doc)
{
    std::map<std::string, std::vector<std::string>> want;
    std::size_t rows = 0;
    const bool sameUnits = doc.GetTabCalib().GetCalibUnits() == doc.GetTabCalib().GetDocUnits();
    const auto number = [](double v) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return std::string(buf);
    };
    doc.m_DispList.ForEach([&](CDrawObject* obj) {
        CStringArray attributes;
        obj->GetAttributes(attributes);
        const DPoint2* p = obj->GetRealPoints();
        for (int i = 0; p && i < obj->GetPointCount(); ++i) {
            ++rows;
            if (sameUnits) {
                want["X"].push_back(number(p[i].x));
                want["Y"].push_back(number(p[i].y));
            }
            for (int f = 0; f < attributes.GetSize(); ++f)
                want["Attribute" + std::to_string(f + 1)].push_back(attributes[f].ToUtf8());
        }
    });
    EXPECT_EQ(sheet.rows, rows) << "rows";
    for (const auto& [name, values] : want) {
        SCOPED_TRACE("column " + name);
        const auto got = sheet.values.find(name);
        if (got == sheet.values.end()) {
            // A column of no value is not written.
            EXPECT_TRUE(Filled(values).empty()) << "missing";
            continue;
        }
        ExpectSameValues(got->second, values);
    }
}

void ExpectSamePlace(const VectorSummary& got, const VectorSummary& want, const char* what)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(got.placed, want.placed);
    // Within 1e-6 of the extent's size, and of a coordinate's own size for
    // a single point.
    const auto tolerance = [&](double v) { return std::max(1e-6 * want.Size(), 1e-12 * std::abs(v)); };
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.extent[i], want.extent[i], tolerance(want.extent[i])) << "extent " << i;
    for (int i = 0; i < 2; ++i) EXPECT_NEAR(got.mean[i], want.mean[i], tolerance(want.mean[i])) << "mean position " << i;
}

// The project's drawing as a summary: objects, vertices, extent and mean
// position of the vertices, and field values by name.
VectorSummary ProjectSummary(CPlotixDoc& doc)
{
    VectorSummary s;
    std::vector<std::pair<double, double>> points;
    doc.m_DispList.ForEach([&](CDrawObject* obj) {
        ++s.features;
        const DPoint2* p = obj->GetRealPoints();
        for (int i = 0; p && i < obj->GetPointCount(); ++i) points.emplace_back(p[i].x, p[i].y);
        CStringArray attributes;
        obj->GetAttributes(attributes);
        for (int f = 0; f < doc.m_DataListMgr.GetFieldCount(); ++f)
            s.values[doc.m_DataListMgr.GetFieldName(f).ToUtf8()].push_back(
                f < attributes.GetSize() ? attributes[f].ToUtf8() : std::string());
    });
    plotix_test::SetVertices(s, points);
    return s;
}

TEST_P(CorpusCase, ImportAndExportAgreeWithGdal)
{
    const CorpusFile& file = kCorpus[std::get<0>(GetParam())];
    const Format& format = kFormats[std::get<1>(GetParam())];
    const std::string source = FullPath(file.path);
    if (!fs::exists(source)) GTEST_SKIP() << "missing: " << source;
    const char* known = nullptr;
    for (const KnownDifference& p : kKnownDifferences)
        if (std::string(file.path) == p.file && (!*p.format || std::string(p.format) == format.id)) known = p.reason;
    // A GPX file goes out to GPX as the file itself, its types and parts
    // (ogr2ogr's GPX of its track points makes waypoints of them): the
    // file is the reference. Its extensions come back under "ogr_" names.
    const bool gpxToGpx = std::string(format.id) == "gpx" && fs::path(source).extension() == ".gpx";
    const unsigned departures = (format.departures & (gpxToGpx ? ~(FIELD_TYPES | PARTS) : ~0u)) | file.departures;
    SCOPED_TRACE(std::string(file.path) + " as " + format.id + (*file.reason ? std::string(": ") + file.reason : ""));

    // The import, against what GDAL reads of the file, in the project's
    // system where the file has one.
    doc = std::make_unique<CPlotixDoc>();
    doc->EnsureLayer();
    ResetProject(*doc);
    RunImport(CString::FromUtf8(source));
    for (const CString& text : presenter.texts)
        if (!file.message || text.Find(CString::FromUtf8(file.message)) < 0) ADD_FAILURE() << "message: " << text.ToUtf8();
    presenter.texts.clear();
    OGRSpatialReference projectSystem;
    projectSystem.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const bool placed = doc->GetTabCalib().m_UseCoordSys &&
                        projectSystem.importFromWkt(
                            gcs::SystemToWkt(&doc->GetTabCalib().GetProjCalib().GetGCSDef(), false).c_str()) == OGRERR_NONE;
    // A file whose features of several lines come in as a line per part
    // is compared with GDAL's split of it (ogr2ogr -explodecollections).
    const bool linePerPart = departures & LINE_PER_PART;
    // (Areas of several parts come in as one object: a layer of areas, or
    // of no geometry, is taken whole.)
    const std::string split = (dir / "split").string();
    std::set<std::string> areaLayers;
    if (std::unique_ptr<GDALDataset> ds{plotix_test::OpenVector(source)})
        for (int i = 0; i < ds->GetLayerCount(); ++i) {
            const OGRwkbGeometryType type = wkbFlatten(ds->GetLayer(i)->GetGeomType());
            if (type == wkbPolygon || type == wkbMultiPolygon || type == wkbNone)
                areaLayers.insert(ds->GetLayer(i)->GetName());
        }
    if (linePerPart) {
        fs::create_directories(split);
        std::unique_ptr<GDALDataset> ds{plotix_test::OpenVector(source)};
        ASSERT_TRUE(ds);
        for (int i = 0; i < ds->GetLayerCount(); ++i) {
            const std::string name = ds->GetLayer(i)->GetName();
            const std::vector<std::string> args =
                areaLayers.count(name) ? std::vector<std::string>{} : std::vector<std::string>{"-explodecollections"};
            ASSERT_TRUE(plotix_test::TranslateVector(source, name, split + "/" + std::to_string(i) + ".geojson", "GeoJSON", args));
        }
    }
    // A row that names the file's system reads the file in it.
    OGRSpatialReference named;
    named.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (file.system) {
        ASSERT_EQ(named.SetFromUserInput(file.system), OGRERR_NONE);
    }
    const VectorSummary want = plotix_test::SummariseVector(
        linePerPart ? split : source, placed ? &projectSystem : nullptr, file.system ? &named : nullptr);
    const VectorSummary project = ProjectSummary(*doc);
    EXPECT_EQ(project.features, want.features) << "objects";
    EXPECT_EQ(project.vertices, want.vertices) << "vertices";
    ExpectSamePlace(project, want, "the project");
    for (const auto& [name, values] : want.values) {
        SCOPED_TRACE("field " + name);
        ASSERT_EQ(project.values.count(name), 1u);
        // An object of a table without the field (a GPX track beside its
        // fixes) holds no value in it.
        EXPECT_EQ(Filled(Sorted(project.values.at(name))), Filled(Sorted(values)));
    }

    // The export, against ogr2ogr's translation of each layer of the file
    // (of its copy by the export's rules, where the row says so).
    const std::string reference = departures & LAST_REPEAT ? WithoutRepeatedLastVertex(source, dir / "source") : source;
    CIoExport exporter(*doc);
    Allow();
    const fs::path ours = dir / "ours" / (std::string("out.") + format.ext);
    const bool written = exporter.ExportToFile(CString::FromUtf8(ours.string()), CString::FromUtf8(format.id), false);
    if ((departures & NO_SYSTEM) && (departures & DEGREES) && !written) {
        EXPECT_TRUE(presenter.Saw("the drawing has no coordinate system and its coordinates are not longitude and "
                                  "latitude"));
        return;
    }
    ASSERT_TRUE(written);
    // A shapefile holds 254 bytes of a text and no blanks at its end, as
    // ogr2ogr's: the export says what it cut (fmi_test.gml's ids of some
    // 480 bytes), and the values are compared as that holds them.
    // A GPX file of 100 fields or more in a layer is written whole, and the
    // export says that GDAL's reader will refuse it.
    const bool shapefile = std::string(format.id) == "shp", gpx = std::string(format.id) == "gpx";
    for (const CString& text : presenter.texts)
        if ((!shapefile || text.Find(u"is written, but its format cannot hold some values whole") < 0) &&
            (!gpx || text.Find(u"GDAL's GPX reader, with every program built on it, takes fewer than 100") < 0))
            ADD_FAILURE() << "message: " << text.ToUtf8();
    if (known) {
        // Read back as the format's readers take it, then nothing to compare.
        const int read = format.departures & WORKSHEET ? static_cast<int>(ReadSheet(ours.string()).rows)
                                                       : plotix_test::SummariseVector((dir / "ours").string()).features;
        EXPECT_GT(read, 0) << "read back";
        GTEST_SKIP() << "known: " << known;
    }
    if (format.departures & WORKSHEET) {
        ExpectSheetOfProject(ReadSheet(ours.string()), *doc);
        // and as the program's own File Import reads a workbook back
        if (ours.extension() != ".csv") {
            SCOPED_TRACE("read back by File Import");
            ExpectSheetOfProject(ImportedSheet(ours.string()), *doc);
        }
        return;
    }
    std::vector<std::string> layers;
    if (std::unique_ptr<GDALDataset> ds{plotix_test::OpenVector(reference)})
        for (int i = 0; i < ds->GetLayerCount(); ++i) layers.emplace_back(ds->GetLayer(i)->GetName());
    std::vector<std::string> assigned;
    if (file.system) assigned = {"-a_srs", file.system};
    std::vector<std::string> arguments = assigned;
    const std::unique_ptr<OGRSpatialReference> ourSystem = plotix_test::FirstSystem((dir / "ours").string());
    // Where ours names a system by its code, or goes out as GPX in
    // longitude and latitude, ogr2ogr is asked for the same (its GPX writer
    // copies the file's coordinates as they stand).
    std::vector<std::string> target;
    if ((departures & BY_CODE || gpx) && ourSystem && plotix_test::FirstSystem(reference)) {
        char* wkt = nullptr;
        ourSystem->exportToWkt(&wkt);
        target = {"-t_srs", wkt ? wkt : ""};
        CPLFree(wkt);
    }
    // ogr2ogr reprojects from the file's own system: the one the row names
    // is then given as the source's (-s_srs), not only assigned (-a_srs).
    if (!target.empty() && !arguments.empty()) arguments[0] = "-s_srs";
    arguments.insert(arguments.end(), target.begin(), target.end());
    // A shapefile holds one kind of geometry: ours writes a file of each.
    // GPX holds waypoints and routes: ogr2ogr is given each kind apart,
    // each part as a feature, and of an area each island's outline (ours
    // writes them as routes), with the fields as extensions.
    const char* const kinds[] = {"'POINT','MULTIPOINT'", "'LINESTRING','MULTILINESTRING'", "'POLYGON','MULTIPOLYGON'"};
    const char* const single[] = {"POINT", "LINESTRING", "POLYGON"};
    for (std::size_t k = 0; k < (gpxToGpx ? 0 : layers.size()); ++k)
        for (std::size_t kind = 0; kind < (shapefile || gpx ? std::size(kinds) : 1); ++kind) {
            const std::string select = "SELECT * FROM \"" + layers[k] + "\" WHERE OGR_GEOMETRY IN (" + kinds[kind] + ")";
            const std::string ref =
                (dir / "theirs" / ("ref" + std::to_string(k) + "_" + std::to_string(kind) + "." + format.ext)).string();
            if (gpx) {
                const std::string parts = (dir / ("parts" + std::to_string(k) + "_" + std::to_string(kind) + ".gpkg")).string();
                std::vector<std::string> stage = assigned;
                stage.insert(stage.end(), {"-dialect", "OGRSQL", "-sql", select, "-explodecollections", "-nlt",
                                           single[kind], "-nln", "parts", "-lco", "GEOMETRY_NAME=geom"});
                if (!plotix_test::TranslateVector(reference, std::string(), parts, "GPKG", stage)) continue;
                PutOnTheBounds(parts);
                std::vector<std::string> args = target;
                args.insert(args.end(), {"-dsco", "GPX_USE_EXTENSIONS=YES", "-nlt", kind == 0 ? "POINT" : "LINESTRING"});
                if (kind == 2)
                    args.insert(args.end(),
                                {"-dialect", "INDIRECT_SQLITE", "-sql", "SELECT ExteriorRing(geom) AS geom, * FROM parts"});
                plotix_test::TranslateVector(parts, std::string(), ref, format.driver, args);
                continue;
            }
            std::vector<std::string> args = arguments;
            if (linePerPart && (shapefile ? kind != 2 : areaLayers.count(layers[k]) == 0))
                args.emplace_back("-explodecollections");
            if (shapefile) args.insert(args.end(), {"-dialect", "OGRSQL", "-sql", select});
            // GDAL's GML reader takes a multipolygon in a layer its schema
            // calls one of polygons as its first polygon.
            if (std::string(format.id) == "gml") args.insert(args.end(), {"-nlt", "PROMOTE_TO_MULTI"});
            plotix_test::TranslateVector(reference, shapefile ? std::string() : layers[k], ref, format.driver, args);
        }
    // Each read in the other's system, where the format holds the file's
    // places.
    const VectorSummary got = plotix_test::SummariseVector((dir / "ours").string());
    const VectorSummary theirs = plotix_test::SummariseVector(gpxToGpx ? source : (dir / "theirs").string(),
                                                              departures & POSITIONS ? nullptr : ourSystem.get());
    EXPECT_EQ(got.features, theirs.features) << "features";
    if (!(departures & PARTS)) {
        EXPECT_EQ(got.parts, theirs.parts) << "parts";
    }
    EXPECT_EQ(got.vertices, theirs.vertices) << "vertices";
    if (!(departures & POSITIONS)) ExpectSamePlace(got, theirs, "the export");
    if (!(departures & FIELDS))
        for (const auto& [name, theirValues] : theirs.values) {
            SCOPED_TRACE("field " + name);
            // The writers' own fields: GML's ids, the field that a shapefile
            // of no field takes.
            if (name == "gml_id" || (name == "FID" && want.types.empty())) continue;
            // ogr2ogr copies bytes of a legacy code page as they stand.
            // (GPX's own "name" is the file's "Name").
            const std::vector<std::string>* values = &theirValues;
            if (departures & LEGACY_TEXT)
                for (const auto& [n, v] : want.values)
                    if (QString::fromStdString(n).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0) values = &v;
            // An empty text goes out as no value: a field that holds
            // nothing else is not written.
            if (got.values.count(name) == 0 &&
                std::all_of(values->begin(), values->end(), [](const std::string& v) { return v.empty(); }))
                continue;
            if (got.values.count(name) == 0) {
                // A name of the format's rules: a field of the same values.
                EXPECT_TRUE(departures & FIELD_NAMES) << "missing";
                bool found = false;
                for (const auto& [n, v] : got.values)
                    found = found || Filled(Sorted(v)) == Filled(Sorted(*values));
                EXPECT_TRUE(found) << "no field holds its values";
                continue;
            }
            // Ours writes the project's fields to each file of a kind of
            // geometry: a feature of a table without the field holds none.
            EXPECT_EQ(Filled(Sorted(got.values.at(name))), Filled(Sorted(*values)));
            // A whole-number field goes out in 32 bits where its values fit.
            const auto whole = [](std::string type) { return type == "Integer64" ? std::string("Integer") : type; };
            if (!(departures & FIELD_TYPES)) {
                EXPECT_EQ(whole(got.types.at(name)), whole(theirs.types.at(name)));
            }
        }
    // Texts in any order: the export writes the drawing layer by layer,
    // ogr2ogr in the file's order.
    if (!(departures & LABELS)) {
        auto mine = got.labels, other = theirs.labels;
        std::sort(mine.begin(), mine.end());
        std::sort(other.begin(), other.end());
        EXPECT_EQ(mine, other);
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<int, int>>& info)
{
    std::string name = fs::path(kCorpus[std::get<0>(info.param)].path).stem().string() + "_" +
                       std::to_string(std::get<0>(info.param)) + "_" + kFormats[std::get<1>(info.param)].id;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusCase,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kCorpus))),
                                            ::testing::Range(0, static_cast<int>(std::size(kFormats)))),
                         CaseName);

}  // namespace
