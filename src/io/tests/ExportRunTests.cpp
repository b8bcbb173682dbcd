// The export run over the exchange library: vector drawings read back by
// ogrinfo, rasters by gdalinfo, worksheets by ogrinfo, the side files, the
// bitmap sizes, and the rule that a failed export leaves no partial file.
#include "IoTestSupport.h"

#include "io/ExportParams.h"
#include "io/IoExport.h"

#include "calib/CalibrationObject.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/DrawText.h"

#include <crskernel/KnownSystems.h>
#include <vtexchange/ExportPages.h>
#include <vtexchange/TrCell.h>

#include <filesystem>
#include <map>
#include <regex>

namespace fs = std::filesystem;

namespace {

constexpr double kInch = 1000000.0;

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

}  // namespace

class ExportRunTest : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        dir = fs::path(::testing::TempDir()) / "export-run";
        fs::remove_all(dir);
        fs::create_directories(dir);
        CCalibrationObject& calib = doc->GetTabCalib();
        gcs::ProjectionDef utm(gcs::PROJ_METHOD_UTM);
        utm.SetParameter(gcs::PROJ_PARAM_UTM_ZONE, 33);
        gcs::GCSDef def = MakeGeographicDef(*gcs::GCSKnownDatumsList::Instance().Get(0));
        def.SetProjection(&utm);
        def.SetName(u"UTM 33");
        calib.GetProjCalib().SetGCSDef(def);
        calib.m_UseCoordSys = 1;
        doc->m_DataListMgr.ResetToDefaults();
    }
    CString Path(const std::string& name) const { return CString::FromUtf8((dir / name).string()); }

    CDrawPolyline* AddPolyline(std::vector<DPoint2> pts, const char16_t* primary = nullptr)
    {
        for (DPoint2& p : pts) p = DPoint2(p.x * kInch, p.y * kInch);
        auto* line = CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), static_cast<int>(pts.size()),
                                                            doc->GetDefaultLineAttr(),
                                                            static_cast<BYTE>(doc->GetCurrentLayerId()));
        doc->m_DispList.AddObjectToLayer(line);
        line->SetAttributeCount(doc->GetFieldCount(), nullptr);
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
    // A small band budget draws several bands: the same image. (Hairlines
    // are stepped from where each band cuts them, so a few of their stair
    // steps may fall one pixel apart: lines with a width here.)
    CIoExport single(*doc);
    Allow();
    ASSERT_TRUE(single.ExportToFile(Path("one.tif"), u"tif", false));
    CIoExport banded(*doc);
    banded.SetBandBudget(3000 * 4 * 64);
    Allow();
    ASSERT_TRUE(banded.ExportToFile(Path("banded.tif"), u"tif", false));
    const auto checksum = [&](const char* name) {
        return fixtures::RunTool("gdalinfo -checksum '" + (dir / name).string() + "' | grep Checksum");
    };
    EXPECT_FALSE(checksum("one.tif").empty());
    EXPECT_EQ(checksum("banded.tif"), checksum("one.tif"));
    EXPECT_NE(checksum("one.tif").find("Checksum="), std::string::npos);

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
    for (const char* name : {"rows.csv", "rows.xlsx"}) {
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

TEST_F(ExportRunTest, SideFilesOfTheChosenKindReplaceAllOldOnes)
{
    AddPolyline({{1, 1}, {3, 2}});
    const char* kinds[] = {"map.tfw", "map.prj", "map.tif.vtr", "map.tif.vtr2", "map.tif.rsf"};
    for (const char* k : kinds) std::ofstream(dir / k) << "old";
    // None chosen: the old side files stay.
    CIoExport none(*doc);
    Allow();
    ASSERT_TRUE(none.ExportToFile(Path("map.tif"), u"tif", false));
    for (const char* k : kinds) EXPECT_TRUE(fs::exists(dir / k)) << k;
    // One chosen: all five kinds go, that one is written again.
    CIoExport one(*doc);
    one.GetIoManager().SetOption(u"SaveRefInfoAsESRIPrj", u"1");
    Allow();
    ASSERT_TRUE(one.ExportToFile(Path("map.tif"), u"tif", false));
    EXPECT_EQ(one.GetRefFileTypes(), 16);
    for (const char* k : kinds) EXPECT_EQ(fs::exists(dir / k), std::string(k) == "map.prj") << k;
    std::ifstream prj(dir / "map.prj");
    std::string first;
    prj >> first;
    EXPECT_NE(first, "old");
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
        return answer;
    }
    INT_PTR answer = IDOK;
    int pages = -1;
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
    // 2 inches wide at the resolution the page keeps.
    const double dpi = exporter.GetIoManager().GetOption(u"HDPI", 0.0);
    EXPECT_GT(dpi, 0);
    EXPECT_EQ(exporter.GetIoManager().GetOption(u"Width", 0.0), std::ceil(2 * dpi));
    // A drawing in world coordinates: the spatial-reference page.
    sheet.pages = -1;
    EXPECT_TRUE(exporter.ShowOptions(nullptr, Path("a.shp"), u"shp", false));
    EXPECT_EQ(sheet.pages, 1);
    // A worksheet has none: no sheet.
    sheet.pages = -1;
    EXPECT_TRUE(exporter.ShowOptions(nullptr, Path("a.csv"), u"csv", false));
    EXPECT_EQ(sheet.pages, -1);
    // A cancelled sheet ends the command.
    sheet.answer = IDCANCEL;
    EXPECT_FALSE(exporter.ShowOptions(nullptr, Path("a.tif"), u"tif", false));
    SetExportPrompts(nullptr);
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
