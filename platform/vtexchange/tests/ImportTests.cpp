// The exchange library's filter list, filter matching and readers, against
// fixtures written by GDAL's tools and the reports of ogrinfo and gdalinfo.
#include "OgrInfoReport.h"
#include "WorkbookArchive.h"

#include <vtexchange/IoManager.h>

#include <commonlib/Exception.h>
#include <rasterlib2/Bitmap.h>
#include <winapi/winuser.h>

#include <gdal_priv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

using namespace fixtures;

namespace {

const shr::GString kIni = shr::GString(VTIO_INI);

// Takes a name relative to the fixture directory; files that a test writes itself go through
// WriteTemp or TempDir instead and must not be passed here.
shr::GString Fixture(const std::string& name) { return shr::GString::FromUtf8(kFixtures + "/" + name); }

// Flattens what an import sends into plain lists, in order of arrival, so that a test can compare
// them with a report entry by entry. Points of polygons, polylines, marker sets and texts all end
// in one coordinate list. The lists only grow: a recorder used for several imports holds the sum
// of them, which is why most cases make a new one.
class Recorder : public vtio::IImport {
public:
    // Every object leaves its class name and its attributes; after that the first cast that
    // succeeds decides what else is kept. An object of another class, such as the TrLayer that
    // ends a run, leaves no more than those two.
    void ReceiveObject(vtio::TrBase& o) override
    {
        types.push_back(o.GetClassName());
        // The class name is stored before this check, so the object that triggers the abort is
        // counted too. With abortAt = 2 the first two objects pass, the third makes the size 3,
        // and 3 > 2 throws.
        if (abortAt >= 0 && static_cast<int>(types.size()) > abortAt) shr::ThrowAbortException(SHR_FILE, __LINE__);
        for (const auto& [k, v] : o.GetAttributes().GetEntries()) fields.emplace_back(k.ToUtf8(), v.ToUtf8());
        auto add = [this](const std::vector<shr::Vec2d>& pts) {
            for (const shr::Vec2d& p : pts) {
                coords.push_back(p.x);
                coords.push_back(p.y);
            }
        };
        if (auto* p = dynamic_cast<vtio::TrPolygon*>(&o)) {
            add(p->points);
            // A polygon without ring sizes is a single ring, so it counts as 1 and not as 0. There
            // is one entry for each polygon, which keeps the list comparable with the ring counts
            // read from ogrinfo.
            polygonRings.push_back(p->ringSizes.empty() ? 1 : static_cast<int>(p->ringSizes.size()));
        } else if (auto* l = dynamic_cast<vtio::TrPolyline*>(&o)) {
            add(l->points);
        } else if (auto* s = dynamic_cast<vtio::TrMarkerSet*>(&o)) {
            add(s->positions);
        } else if (auto* t = dynamic_cast<vtio::TrText*>(&o)) {
            add({t->position});
            texts.push_back(*t);
        } else if (auto* c = dynamic_cast<vtio::TrCRS*>(&o)) {
            // Only a definition that is a GCSDef is kept, as a copy that can be examined after the
            // import. A TrCRS with any other definition, or with none, adds nothing, so the size
            // of this list is not the number of TrCRS objects; the types list tells that.
            if (auto* g = dynamic_cast<const gcs::GCSDef*>(c->GetCSDef())) systems.push_back(*g);
        } else if (auto* f = dynamic_cast<vtio::TrFont*>(&o)) {
            fonts.push_back(*f);
        } else if (auto* i = dynamic_cast<vtio::TrImage*>(&o)) {
            boxes.push_back(i->GetBBox());
            // The bitmap moves out of the object into the recorder, which owns it from here on, so
            // tests can read pixels after the import has ended. Box and bitmap are pushed
            // together: the same index in both lists means the same image.
            images.push_back(i->TakeBitmap());
        } else if (auto* n = dynamic_cast<vtio::TrNamedIds*>(&o)) {
            catalogs.push_back(n->names);
        }
    }

    // The number of objects to accept before throwing; a negative value lets all of them pass.
    int abortAt = -1;
    std::vector<std::string> types;
    // x and y alternate, so point i stands at 2i and 2i + 1.
    std::vector<double> coords;
    std::vector<int> polygonRings;
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<vtio::TrText> texts;
    std::vector<vtio::TrFont> fonts;
    std::vector<gcs::GCSDef> systems;
    std::vector<shr::Box2d> boxes;
    std::vector<std::unique_ptr<pxm::GCachedBitmap>> images;
    std::vector<std::vector<shr::GString>> catalogs;
};

// Stands in for the user: warnings and errors go into one list of texts, whatever their kind, and
// a question gets the answer set beforehand. Titles and the other arguments are dropped, so a test
// can check only the message itself and how many there were.
class ErrorSink : public shr::IError {
public:
    int Warning(WarnStyle, const shr::GString&, const shr::GString& m) override
    {
        messages.push_back(m);
        return answer;
    }
    int ErrorMsg(const shr::GString&, const shr::GString& m, const shr::GString&, const shr::GString&, int) override
    {
        messages.push_back(m);
        return 0;
    }
    int ErrorMsg(const shr::GString&, const shr::GString& m) override
    {
        messages.push_back(m);
        return 0;
    }
    std::vector<shr::GString> messages;
    int answer = IDOK;  // to warnings and questions
};

// Reads the list anew on each call, so a test may change its copy freely. The check is an EXPECT
// because an ASSERT can only stand in a function that returns void; if loading fails, the test
// goes on and FilterOf then finds no filter.
vtio::IoFilterList ShippedFilters()
{
    vtio::IoFilterList list;
    EXPECT_TRUE(list.LoadImportFilters(vtio::kImportKindMask, kIni)) << list.GetLastError().ToUtf8();
    return list;
}

// The reference points into the list, so the list has to outlive its use; a temporary list serves
// only within the one expression that holds it. An unknown id throws, which ends the test as
// failed instead of following a null pointer.
const vtio::CFilterInfo& FilterOf(const vtio::IoFilterList& list, const char16_t* id)
{
    const vtio::CFilterInfo* f = list.Find(id);
    if (!f) throw std::runtime_error("no filter");
    return *f;
}

// Runs one import of a fixture with a fresh manager. The error sink is optional, and the result is
// just what ImportFromFile returned; what arrived has to be read from the recorder.
bool Import(const char16_t* filter, const std::string& file, Recorder& rec, ErrorSink* errors = nullptr)
{
    const vtio::IoFilterList list = ShippedFilters();
    vtio::IoManager io;
    io.ConnectImport(&rec);
    io.ConnectError(errors);
    return io.ImportFromFile(FilterOf(list, filter), Fixture(file), true);
}

// Binary mode keeps line ends and bytes as given, which the PNG header needs. The stream is a
// temporary that closes at the end of its statement, so the file is complete when the path is
// returned. A second call with the same name overwrites the first file.
std::string WriteTemp(const std::string& name, const std::string& text)
{
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The start of a PNG file: signature, a header of w x h 8-bit grey pixels
// and the beginning of its first data chunk (no pixels follow).
std::string PngHeader(std::uint32_t w, std::uint32_t h)
{
    // The CRC-32 that closes each PNG chunk, computed bit by bit. 0u - (c & 1u) is all ones when
    // the lowest bit is set and zero otherwise, so the polynomial is applied only in the first
    // case, without a branch.
    const auto crc = [](const std::string& bytes) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    // PNG stores its numbers with the highest byte first: 30000 is 0x7530 and becomes the bytes 00
    // 00 75 30.
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    // The length counts the data alone, while the checksum covers type and data. Mixing the two up
    // would make a reader reject the file as damaged before it looks at the image size.
    const auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(static_cast<std::uint32_t>(data.size())) + type + data + be32(crc(type + data));
    };
    // After width and height come bit depth 8, colour type 0 (grey) and zeros for compression,
    // filter and interlace, 13 bytes in all. The braces build a string of five characters that
    // keeps its NUL bytes; a plain literal would end at the first one.
    const std::string ihdr = be32(w) + be32(h) + std::string{8, 0, 0, 0, 0};
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", std::string("\x78\x9c", 2));
}

}  // namespace

TEST(FilterList, ReadsWellFormedSectionsOnly)
{
    // Two of the six sections are fit to load. The others each break one rule: no description, a
    // kind that is no number, an extension with a wild card, and a description holding the bar
    // that separates the parts of a filter string. The good section also shows that a kind may be
    // hexadecimal and that extensions are trimmed and put in lower case.
    const std::string ini = WriteTemp("filters.ini", R"([ioGood]
Kind=0x82
Description=Good Format
Drivers=GTiff
Extensions=TIF, tiff

[ioNoDescription]
Kind=2
Drivers=GTiff

[ioBadKind]
Kind=raster
Description=Bad kind

[ioBadExtension]
Kind=2
Description=Wild card
Extensions=*.tif

[ioBar]
Kind=2
Description=Bar | in text

[ioGrid]
Kind=16
Description=Grid
Extensions=grd
)");
    vtio::IoFilterList list;
    ASSERT_TRUE(list.LoadImportFilters(vtio::kImportKindMask, shr::GString::FromUtf8(ini)));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, u"ioGood");
    EXPECT_EQ(list[0].kind, 0x82);
    EXPECT_EQ(list[0].name, u"Good Format");
    ASSERT_EQ(list[0].extensions.size(), 2u);
    EXPECT_EQ(list[0].extensions[0], u"tif");
    EXPECT_EQ(list[1].id, u"ioGrid");

    // The mask selects by kind: Kind=16 passes for FILTER_GRID, while 0x82 has no bit in common
    // with 16 and stays out.
    vtio::IoFilterList rasters;
    ASSERT_TRUE(rasters.LoadImportFilters(vtio::FILTER_GRID, shr::GString::FromUtf8(ini)));
    ASSERT_EQ(rasters.size(), 1u);
    EXPECT_EQ(rasters.GetFilterString(2), u"Grid (*.grd)|*.grd|");

    // A missing file is reported by return value and message, and the message gives the file name
    // without its directory.
    vtio::IoFilterList missing;
    EXPECT_FALSE(missing.LoadImportFilters(vtio::kImportKindMask, u"/nonexistent/vtio.ini"));
    EXPECT_EQ(missing.GetLastError(), u"Can't find vtio.ini");
}

TEST(FilterList, CommonEntryKeepsThePatternsAndAddsOtherExtensions)
{
    vtio::IoFilterList list;
    vtio::CFilterInfo kml;
    kml.description = u"KML";
    kml.extensions = {u"kml", u"kmz"};
    vtio::CFilterInfo shp;
    shp.description = u"Shapefile";
    shp.extensions = {u"shp"};
    list.push_back(kml);
    list.push_back(shp);
    const std::vector<shr::GString> patterns = {u"*.dxf", u"*.shp", u"*.TIF"};
    // The given patterns come first, in their order and in lower case, so *.TIF turns into *.tif.
    // Then the list adds what is not there yet: kml and kmz are appended, but shp is already among
    // the patterns and is not repeated.
    EXPECT_EQ(vtio::BuildCommonFilterString(list, patterns, u"All Common Types (*..)|"),
              u"All Common Types (*..)|*.dxf;*.shp;*.tif;*.kml;*.kmz|");
    EXPECT_EQ(list.GetFilterString(2), u"KML (*.kml;*.kmz)|*.kml;*.kmz|Shapefile (*.shp)|*.shp|");
}

TEST(MatchFilter, FindsTheOneReaderOrListsTheCandidates)
{
    const vtio::IoFilterList list = ShippedFilters();
    struct Case {
        const char* file;
        const char16_t* id;  // null: no reader
    } cases[] = {{"utm.shp", u"ioShape"},   {"source.kml", u"ioKml"}, {"point.gpx", u"ioGpx"},
                 {"source.dxf", u"ioDxf"},  {"source.mif", u"ioMapInfo"}, {"points.csv", u"ioCsv"},
                 {"utm.tif", u"ioGeoTiff"}, {"world.png", u"ioPng"}, {"source.geojson", u"ioGeoJSON"},
                 {"bounds.fgd", nullptr}};
    vtio::IoManager io;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        vtio::IoFilterList matches;
        // The index refers to the list passed in, not to the matches. It may be used as a
        // subscript only after the check that it is not negative, since kNoMatch comes back
        // through the same value.
        const int index = io.MatchFilter(Fixture(c.file), list, matches, true);
        if (c.id) {
            ASSERT_GE(index, 0);
            EXPECT_EQ(list[static_cast<std::size_t>(index)].id, c.id);
        } else {
            EXPECT_EQ(index, vtio::IoManager::kNoMatch);
            EXPECT_TRUE(matches.empty());
        }
    }
    // Two filters of the same reader and extension: the operator chooses.
    vtio::IoFilterList twins;
    twins.push_back(FilterOf(list, u"ioGeoTiff"));
    twins.push_back(FilterOf(list, u"ioGeoTiff"));
    // The copies are equal but for this id, which is the only way to tell below that both were
    // listed, in the order of the filter list.
    twins[1].id = u"ioOtherTiff";
    vtio::IoFilterList matches;
    EXPECT_EQ(io.MatchFilter(Fixture("utm.tif"), twins, matches, false), vtio::IoManager::kSeveralMatches);
    ASSERT_EQ(matches.size(), 2u);
    EXPECT_EQ(matches[1].id, u"ioOtherTiff");
}

// A workbook is known by its extension and its archive's directory, never
// opened by GDAL's workbook readers, which take in all its shared texts. A
// file that a workbook's extension names but that holds no workbook, cut
// short or of another kind, is damaged: the failure says what it lacks.
TEST(MatchFilter, WorkbooksAreKnownByTheirArchivesDirectory)
{
    const std::string dir = ::testing::TempDir();
    const std::string workbook = "<workbook><sheets><sheet name=\"s\"/></sheets></workbook>";
    const std::string sheet = "<worksheet><sheetData><row r=\"1\"><c><v>1</v></c></row></sheetData></worksheet>";
    const std::string content = "<office:document-content/>";
    for (const char* name : {"book.xlsx", "book.xlsm", "BOOK.XLSX", "cut.xlsx"})
        WriteArchive(dir + name, {{"xl/workbook.xml", workbook}, {"xl/worksheets/sheet1.xml", sheet}});
    WriteArchive(dir + "book.ods", {{"content.xml", content}});
    WriteArchive(dir + "cut.ods", {{"content.xml", content}});
    // A ZIP archive keeps its directory at its end, so half a file still starts like an archive
    // but has lost the part by which it is recognised.
    for (const char* name : {"cut.xlsx", "cut.ods"})
        std::filesystem::resize_file(dir + name, std::filesystem::file_size(dir + name) / 2);
    WriteArchive(dir + "sheetonly.xlsx", {{"xl/worksheets/sheet1.xml", sheet}});
    WriteArchive(dir + "styles.ods", {{"styles.xml", content}});
    // An OpenDocument content under an Excel extension: the extension decides which entry is
    // looked for, so the complaint is about xl/workbook.xml and not about the kind of file.
    WriteArchive(dir + "ods.xlsx", {{"content.xml", content}});
    std::ofstream(dir + "text.ods") << "x,y\n1,2\n";
    const struct {
        const char* file;
        const char16_t* id;   // null: no reader
        const char* failure;  // then the failure's reason
    } cases[] = {{"book.xlsx", u"ioXlsx", nullptr},
                 {"book.xlsm", u"ioXlsx", nullptr},
                 {"BOOK.XLSX", u"ioXlsx", nullptr},
                 {"book.ods", u"ioOds", nullptr},
                 {"cut.xlsx", nullptr, "it is no archive"},
                 {"cut.ods", nullptr, "it is no archive"},
                 {"sheetonly.xlsx", nullptr, "its archive holds no xl/workbook.xml"},
                 {"styles.ods", nullptr, "its archive holds no content.xml"},
                 {"ods.xlsx", nullptr, "its archive holds no xl/workbook.xml"},
                 {"text.ods", nullptr, "it is no archive"}};
    const vtio::IoFilterList list = ShippedFilters();
    vtio::IoManager io;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        vtio::IoFilterList matches;
        const int index = io.MatchFilter(shr::GString::FromUtf8(dir + c.file), list, matches, true);
        if (c.id) {
            ASSERT_GE(index, 0);
            EXPECT_EQ(list[static_cast<std::size_t>(index)].id, c.id);
            EXPECT_TRUE(io.GetMatchFailure().IsEmpty());
        } else {
            EXPECT_EQ(index, vtio::IoManager::kNoMatch);
            // The message names the filter that the extension points to, although no filter
            // matched, so the expected description is looked up by extension here.
            const vtio::CFilterInfo& filter =
                FilterOf(list, std::string(c.file).ends_with(".ods") ? u"ioOds" : u"ioXlsx");
            EXPECT_EQ(io.GetMatchFailure().ToUtf8(),
                      "Unable to read '" + dir + c.file + "' as " + filter.description.ToUtf8() + ".\n" + c.failure);
        }
    }
}

TEST(ImportFromFile, VectorFixturesArriveAsOgrinfoReportsThem)
{
    struct Case {
        const char16_t* filter;
        const char* file;
    } cases[] = {{u"ioGeoJSON", "source.geojson"}, {u"ioShape", "utm.shp"}, {u"ioKml", "source.kml"},
                 {u"ioGpx", "point.gpx"},           {u"ioDxf", "source.dxf"}, {u"ioMapInfo", "source.mif"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Recorder rec;
        ASSERT_TRUE(Import(c.filter, c.file, rec));
        const OgrReport expected = ReadOgrInfo(c.file);
        // If the report could not be read and came out empty, an import that delivered nothing
        // would equal it; this stops such a pass.
        ASSERT_FALSE(expected.coords.empty());
        ASSERT_EQ(rec.coords.size(), expected.coords.size());
        // The tolerance is relative for large values and never below 1e-6: about 0.5 for an
        // easting of 500000, but 1e-6 for a coordinate between -1 and 1.
        for (std::size_t i = 0; i < rec.coords.size(); ++i)
            EXPECT_NEAR(rec.coords[i], expected.coords[i], 1e-6 * std::max(1.0, std::fabs(expected.coords[i]))) << i;
        EXPECT_EQ(rec.polygonRings, expected.polygonRings);
        // Decimal numbers arrive in their shortest form ("12.5" for ogrinfo's
        // "12.500000000000000").
        ASSERT_EQ(rec.fields.size(), expected.fields.size());
        for (std::size_t i = 0; i < rec.fields.size(); ++i) {
            EXPECT_EQ(rec.fields[i].first, expected.fields[i].first);
            const std::string &got = rec.fields[i].second, &want = expected.fields[i].second;
            char *endGot = nullptr, *endWant = nullptr;
            const double a = std::strtod(got.c_str(), &endGot), b = std::strtod(want.c_str(), &endWant);
            // Both texts must be numbers to their last character. The checks for empty texts are
            // needed because strtod reads "" as 0 with its end at the terminator, so an empty
            // field would otherwise equal "0".
            const bool sameNumber = !got.empty() && !want.empty() && !*endGot && !*endWant && a == b;
            EXPECT_TRUE(got == want || sameNumber) << got << " / " << want;
        }
        ASSERT_FALSE(rec.types.empty());
        EXPECT_EQ(rec.types.front(), "TrInitGraphicsImp");
        EXPECT_EQ(rec.types.back(), "TrLayer");
    }
}

TEST(ImportFromFile, LayerSystemsCatalogsAndTexts)
{
    Recorder shp;
    ASSERT_TRUE(Import(u"ioShape", "utm.shp", shp));
    ASSERT_EQ(shp.systems.size(), 1u);
    ASSERT_TRUE(shp.systems[0].GetProjection());
    EXPECT_EQ(shp.systems[0].GetProjection()->GetMethod(), gcs::PROJ_METHOD_UTM);
    EXPECT_EQ(shp.systems[0].GetProjection()->GetParameter(gcs::PROJ_PARAM_UTM_ZONE), 33.0);
    ASSERT_EQ(shp.catalogs.size(), 1u);
    EXPECT_EQ(shp.catalogs[0], (std::vector<shr::GString>{u"name", u"value"}));

    Recorder dxf;
    ASSERT_TRUE(Import(u"ioDxf", "text.dxf", dxf));
    ASSERT_EQ(dxf.texts.size(), 1u);
    EXPECT_EQ(dxf.texts[0].text, u"A {braced} \\ label");
    EXPECT_EQ(dxf.texts[0].position, shr::Vec2d(100, 200));
    double radians = 0, scale = 0;
    dxf.texts[0].GetRotationAndScale(radians, scale);
    // The same rotation arrives twice in different units: in radians with the text and in degrees
    // with its font, so pi / 6 here and 30 below have to agree.
    EXPECT_NEAR(radians, M_PI / 6, 1e-9);
    EXPECT_DOUBLE_EQ(scale, 1.0);
    ASSERT_EQ(dxf.fonts.size(), 1u);
    EXPECT_NEAR(dxf.fonts[0].angle, 30.0, 1e-9);
}

TEST(ImportFromFile, RastersComeWithTheirBoxAndGeotransformWarp)
{
    Recorder tif;
    ASSERT_TRUE(Import(u"ioGeoTiff", "utm.tif", tif));
    // gdalinfo utm.tif: upper left (500000, 5600000), lower right (504000, 5598000).
    ASSERT_EQ(tif.boxes.size(), 1u);
    EXPECT_EQ(tif.boxes[0], shr::Box2d(500000, 5598000, 504000, 5600000));
    ASSERT_EQ(tif.images.size(), 1u);
    ASSERT_TRUE(tif.images[0]);
    EXPECT_EQ(tif.images[0]->GetWidth(), 40);
    EXPECT_EQ(tif.images[0]->GetHeight(), 20);
    const BYTE* px = tif.images[0]->GetRow(0);
    // Pixels are stored as blue, green, red, alpha, so this one has red 100, green 150 and blue
    // 200 and is opaque.
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{200, 150, 100, 255}));
    ASSERT_EQ(tif.systems.size(), 1u);
    ASSERT_TRUE(tif.systems[0].GetWarp());
    double c[6];
    tif.systems[0].GetWarp()->GetCoefficients(c);
    // The order is that of x = c0 * column + c1 * row + c2 and y = c3 * column + c4 * row + c5,
    // whereas GDAL's geotransform puts each origin first. Column 40 gives x = 504000 and row 20
    // gives y = 5598000, the corner of the box checked above.
    EXPECT_EQ((std::vector<double>(c, c + 6)), (std::vector<double>{100, 0, 500000, 0, -100, 5600000}));
    EXPECT_EQ(tif.systems[0].GetProjection()->GetMethod(), gcs::PROJ_METHOD_UTM);

    // The PNG takes its system from the .prj beside it, its place from the world file.
    Recorder png;
    ASSERT_TRUE(Import(u"ioPng", "world.png", png));
    ASSERT_EQ(png.systems.size(), 1u);
    ASSERT_TRUE(png.systems[0].GetProjection());
    EXPECT_EQ(png.systems[0].GetProjection()->GetMethod(), gcs::PROJ_METHOD_UTM);
    EXPECT_EQ(png.boxes[0], shr::Box2d(500000, 5598000, 504000, 5600000));

    // A rotated world file: the box holds the corners gdalinfo reports.
    Recorder rotated;
    ASSERT_TRUE(Import(u"ioPng", "rotated.png", rotated));
    double x0, y0, x1, y1;
    ASSERT_TRUE(GdalInfoCorners("rotated.png", x0, y0, x1, y1));
    ASSERT_EQ(rotated.boxes.size(), 1u);
    EXPECT_NEAR(rotated.boxes[0].x0, x0, 1e-3);
    EXPECT_NEAR(rotated.boxes[0].y0, y0, 1e-3);
    EXPECT_NEAR(rotated.boxes[0].x1, x1, 1e-3);
    EXPECT_NEAR(rotated.boxes[0].y1, y1, 1e-3);
    rotated.systems.at(0).GetWarp()->GetCoefficients(c);
    EXPECT_NEAR(c[1], 50.0, 1e-9);  // the rotation term B of the world file

    // Without any reference: no system, an empty box.
    Recorder plain;
    ASSERT_TRUE(Import(u"ioPng", "plain.png", plain));
    EXPECT_TRUE(plain.systems.empty());
    EXPECT_EQ(plain.boxes.at(0), shr::Box2d());
    EXPECT_EQ(plain.images.at(0)->GetWidth(), 400);
}

// 16-bit samples are stretched from their band's range; a band of one
// value, as an alpha band all opaque, from its type's range, so that the
// image stays visible.
TEST(ImportFromFile, SixteenBitBandsOfOneValueKeepTheirLevel)
{
    // This test uses GDAL directly to write its file, so the drivers must be registered first;
    // otherwise GetDriverByName returns null when the test runs alone.
    GDALAllRegister();
    const std::string path = ::testing::TempDir() + "rgba16.tif";
    {
        GDALDataset* ds =
            GetGDALDriverManager()->GetDriverByName("GTiff")->Create(path.c_str(), 4, 1, 4, GDT_UInt16, nullptr);
        ASSERT_NE(ds, nullptr);
        const GUInt16 red[4] = {0, 1000, 2000, 3000}, green[4] = {7, 7, 7, 7}, blue[4] = {0, 0, 0, 0},
                      alpha[4] = {65535, 65535, 65535, 65535};
        const GUInt16* bands[4] = {red, green, blue, alpha};
        for (int b = 0; b < 4; ++b)
            ASSERT_EQ(ds->GetRasterBand(b + 1)->RasterIO(GF_Write, 0, 0, 4, 1, const_cast<GUInt16*>(bands[b]), 4, 1,
                                                         GDT_UInt16, 0, 0),
                      CE_None);
        ds->GetRasterBand(4)->SetColorInterpretation(GCI_AlphaBand);
        // Closing writes the data out to the file; the import below opens it by path and needs it
        // complete.
        GDALClose(ds);
    }
    Recorder rec;
    vtio::IoManager io;
    io.ConnectImport(&rec);
    ASSERT_TRUE(io.ImportFromFile(FilterOf(ShippedFilters(), u"ioGeoTiff"), shr::GString::FromUtf8(path), true));
    ASSERT_EQ(rec.images.size(), 1u);
    const BYTE* px = rec.images[0]->GetRow(0);
    // blue, green, red, alpha of the first and the last pixel
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2], px[3]}), (std::vector<int>{0, 0, 0, 255}));
    // The fourth pixel starts at byte 3 * 4 = 12. Red 3000 is the top of its band's range 0 to
    // 3000 and becomes 255. Green has the single value 7 and is measured against 65535, which
    // gives 0.03 and so 0; alpha 65535 becomes 255 in the same way.
    EXPECT_EQ((std::vector<int>{px[12], px[13], px[14], px[15]}), (std::vector<int>{0, 0, 255, 255}));
    std::remove(path.c_str());
}

TEST(ImportFromFile, RefusedFilesNameThemselvesAndSendNothing)
{
    const std::string junk = WriteTemp("junk.shp", "this is not a shapefile");
    const vtio::IoFilterList list = ShippedFilters();
    Recorder rec;
    ErrorSink errors;
    vtio::IoManager io;
    io.ConnectImport(&rec);
    io.ConnectError(&errors);
    EXPECT_FALSE(io.ImportFromFile(FilterOf(list, u"ioShape"), shr::GString::FromUtf8(junk), true));
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_NE(errors.messages[0].Find(shr::GString::FromUtf8(junk)), -1);
    EXPECT_TRUE(rec.types.empty());

    // An image larger than the memory for images is refused before reading.
    const std::uint64_t limit = pxm::GetMemoryLimit();
    // One byte less than the 3200 bytes that the 32-bit rows of the image take, so the rows alone
    // exceed it.
    pxm::SetMemoryLimit(40 * 20 * 4 - 1);
    errors.messages.clear();
    EXPECT_FALSE(io.ImportFromFile(FilterOf(list, u"ioGeoTiff"), Fixture("utm.tif"), true));
    // The limit outlasts the test, so it is put back before the next ASSERT, which would leave the
    // function at once and pass the small limit on to later tests.
    pxm::SetMemoryLimit(limit);
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_NE(errors.messages[0].Find(u"40 x 20 pixels"), -1);
    EXPECT_TRUE(rec.types.empty());

    // The decoded image counts its reductions too: a PNG header declaring
    // 30000 x 30000 grey pixels (3.6 GB of 32-bit rows, 4.8 GB with the
    // reductions) is refused under a limit just above its rows, before a
    // pixel is decoded (the file holds none).
    const std::string big = WriteTemp("big-grey.png", PngHeader(30000, 30000));
    // The factors are unsigned long long because 3,600,000,000 does not fit into an int.
    pxm::SetMemoryLimit(30000ull * 30000ull * 4 + 1);
    errors.messages.clear();
    EXPECT_FALSE(io.ImportFromFile(FilterOf(list, u"ioPng"), shr::GString::FromUtf8(big), true));
    pxm::SetMemoryLimit(limit);
    ASSERT_EQ(errors.messages.size(), 1u);
    // Sizes are given in millions of bytes, rounded up: the limit of 3,600,000,001 bytes reads as
    // 3601 MB.
    EXPECT_EQ(errors.messages[0].ToUtf8(), "'" + big + "' is 30000 x 30000 pixels: it needs 4801 MB of memory, more "
                                           "than the 3601 MB that images may take.");
    EXPECT_TRUE(rec.types.empty());
    std::remove(big.c_str());
}

// An image within the memory limit but above the budget of images (a
// quarter of the limit, at most 500 MB) is read only when the user says so.
TEST(ImportFromFile, AnImageAboveTheBudgetIsReadOnlyWhenTheUserSaysSo)
{
    const vtio::IoFilterList list = ShippedFilters();
    const std::uint64_t limit = pxm::GetMemoryLimit();
    // 40 x 20 pixels take 4296 bytes with their reductions: above a budget of 2000.
    pxm::SetMemoryLimit(8000);
    ASSERT_EQ(pxm::GetImageBudget(), 2000u);
    const struct {
        int answer;
        bool read;
    } cases[] = {{IDNO, false}, {IDYES, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Recorder rec;
        ErrorSink errors;
        errors.answer = c.answer;
        vtio::IoManager io;
        io.ConnectImport(&rec);
        io.ConnectError(&errors);
        EXPECT_EQ(io.ImportFromFile(FilterOf(list, u"ioGeoTiff"), Fixture("utm.tif"), true), c.read);
        ASSERT_FALSE(errors.messages.empty());
        // Both numbers read 1 MB because 4296 and 2000 bytes are each rounded up to a whole
        // megabyte.
        EXPECT_NE(errors.messages[0].Find(u"is 40 x 20 pixels: it needs 1 MB of memory, more than the 1 MB that an "
                                          u"image is given. Reading it may take minutes and slow the computer down. "
                                          u"Import it anyway?"),
                  -1)
            << errors.messages[0].ToUtf8();
        EXPECT_EQ(rec.images.size(), c.read ? 1u : 0u);
    }
    // Without a sink to ask, it is not read.
    Recorder rec;
    vtio::IoManager io;
    io.ConnectImport(&rec);
    EXPECT_FALSE(io.ImportFromFile(FilterOf(list, u"ioGeoTiff"), Fixture("utm.tif"), true));
    EXPECT_TRUE(rec.images.empty());
    pxm::SetMemoryLimit(limit);
}

TEST(ImportFromFile, AnAbortingImporterEndsTheRun)
{
    Recorder rec;
    rec.abortAt = 2;
    // An abort by the receiver is not a failure: the import still returns true, and nothing is
    // sent after the object that threw.
    EXPECT_TRUE(Import(u"ioGeoJSON", "source.geojson", rec));
    EXPECT_EQ(rec.types.size(), 3u);
}

TEST(ImportFromFile, DrawingFilesThatStallTheReaderAreRefused)
{
    // Found by the import fuzz target: a carriage return followed by a NUL
    // byte in a DXF text makes GDAL 3.6's DXF reader loop for ever.
    const shr::GString file = shr::GString(PLOTIX_VTIO_REGRESSIONS) + u"/dxf-cr-nul.dxf";
    const vtio::IoFilterList list = ShippedFilters();
    vtio::IoManager io;
    vtio::IoFilterList matches;
    // Matching and importing are checked separately, since a caller may name the filter and skip
    // the match. Each has to turn the file away before GDAL reads it; otherwise this test would
    // hang instead of failing.
    EXPECT_LT(io.MatchFilter(file, list, matches, true), 0);
    Recorder rec;
    ErrorSink errors;
    io.ConnectImport(&rec);
    io.ConnectError(&errors);
    EXPECT_FALSE(io.ImportFromFile(FilterOf(list, u"ioDxf"), file, true));
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_NE(errors.messages[0].Find(u"no DXF file holds"), -1);
    EXPECT_TRUE(rec.types.empty());
}
