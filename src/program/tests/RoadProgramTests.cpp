// A user's road through the running program, every command chosen by the
// text of its item in the main window's menus: a new project, a scan without
// georeference imported and registered with typed points, the scan on screen
// the right way up, one object of each kind digitized with the mouse, the
// scan vectorized, two polygons united, the drawing exported to a shapefile
// and a GeoTIFF that GDAL reads back, the project saved, closed and opened
// again, and File Exit ending the program with status 0.
#include "ProgramTestSupport.h"
#include "app/PlotixApp.h"
#include "doc/PlotixDoc.h"
#include "doc/Tool.h"
#include "objects/BitmapBackdrop.h"
#include "objects/DrawMText.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"

#include <mfcwnd/CWnd.h>
#include <plotix_err/Presenter.h>

#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>

#include <unistd.h>

namespace {

using plotix_test::RecordingPresenter;
using namespace program_test;

// A cell of the registration dialog's point table typed as a user types it:
// a double click opens its editor, the text replaces what is there, Enter.
bool TypeCell(QTableView* table, int row, int column, const QString& text)
{
    const QModelIndex index = table->model()->index(row, column);
    table->scrollTo(index);
    const QPoint at = table->visualRect(index).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QLineEdit* editor = nullptr;
    for (QLineEdit* edit : table->findChildren<QLineEdit*>())
        if (edit->isVisible()) editor = edit;
    if (!editor) {
        ADD_FAILURE() << "no editor on cell " << row << "," << column << " at " << at.x() << "," << at.y();
        return false;
    }
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    return true;
}

// The scan: white, a red mark at its top-left corner and a black bar along
// its top.
constexpr int kScanWidth = 400, kScanHeight = 300;
const QString kSystemName = QStringLiteral("WGS 84 / UTM Zone 33N");
void WriteScan(const std::string& path)
{
    QImage scan(kScanWidth, kScanHeight, QImage::Format_RGB32);
    scan.fill(Qt::white);
    QPainter painter(&scan);
    painter.fillRect(0, 0, 40, 40, Qt::red);
    painter.fillRect(120, 20, 160, 30, Qt::black);
    painter.end();
    ASSERT_TRUE(scan.save(QString::fromStdString(path)));
}

void Mouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::KeyboardModifiers keys = Qt::NoModifier,
           bool dragging = false)
{
    const bool held = type == QEvent::MouseButtonPress || dragging;
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held ? Qt::LeftButton : Qt::NoButton, keys);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, const QPoint& at, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    Mouse(w, QEvent::MouseMove, at, keys);
    Mouse(w, QEvent::MouseButtonPress, at, keys);
    Mouse(w, QEvent::MouseButtonRelease, at, keys);
}

void Enter(QWidget* w)
{
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
}

// How many objects of each kind the project holds.
std::map<std::string, int> Kinds(CPlotixDoc& doc)
{
    std::map<std::string, int> kinds;
    doc.m_DispList.ForEach([&](CDrawObject* obj) { ++kinds[typeid(*obj).name()]; });
    return kinds;
}

template <class T>
int CountOf(CPlotixDoc& doc)
{
    int n = 0;
    doc.m_DispList.ForEach([&](CDrawObject* obj) { n += dynamic_cast<T*>(obj) != nullptr; });
    return n;
}

CBitmapBackdrop* FindScan(CPlotixDoc& doc)
{
    CBitmapBackdrop* scan = nullptr;
    doc.m_DispList.ForEach([&](CDrawObject* obj) {
        if (auto* image = dynamic_cast<CBitmapBackdrop*>(obj)) scan = image;
    });
    return scan;
}

// The EPSG code GDAL finds for a system ("" for none).
std::string Epsg(OGRSpatialReferenceH srs)
{
    if (!srs) return "";
    OGRSpatialReferenceH copy = OSRClone(srs);
    OSRAutoIdentifyEPSG(copy);
    const char* code = OSRGetAuthorityCode(copy, nullptr);
    std::string result = code ? code : "";
    OSRDestroySpatialReference(copy);
    return result;
}

struct Folder {
    Folder()
    {
        path = std::filesystem::temp_directory_path() / ("plotix-road-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

TEST(ProgramRoad, AUsersRoadThroughTheMenus)
{
    RecordingPresenter presenter;
    plotix_err::SetMessagePresenter(&presenter);
    AfxSetCommandLine({u"plotix", u"--quiet"});
    CPlotixApp app;
    ASSERT_TRUE(app.InitInstance());
    QCoreApplication::processEvents();
    Folder folder;
    const QStringList projectMenus{"File", "Edit", "View", "Draw", "Arrange", "Map", "Image", "Window", "Help"};

    // ---- File > Close leaves the frame's menus; File > New from there
    ASSERT_TRUE(Choose({"File", "Close"}));
    ASSERT_EQ(PlainMenuTitles(), QStringList({"File", "View", "Help"}));
    ASSERT_TRUE(Choose({"File", "New"}));
    ASSERT_EQ(PlainMenuTitles(), projectMenus);
    CPlotixDoc* doc = app.GetDoc(true);
    CPlotixView* view = app.GetView(true);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(view, nullptr);
    QWidget* w = view->GetWidget();
    EXPECT_EQ(doc->m_DispList.GetCount(), 0);

    // ---- File > Import: the scan, registered with its four corners typed
    const std::string scanPath = folder / "scan.png";
    WriteScan(scanPath);
    if (::testing::Test::HasFatalFailure()) return;
    // pixel (x, y) lies at (500000 + 10 x, 4000000 - 10 y)
    const struct {
        int x, y;
    } points[] = {{0, 0}, {kScanWidth, 0}, {0, kScanHeight}, {kScanWidth, kScanHeight}};
    bool typed = true;
    Answer open(IsFileDialog, PickFile(scanPath));
    Answer registration(Titled("Image Registration and Warping"), [&](QWidget* dialog) {
        auto* table = dialog->findChild<QTableView*>();
        // the table offers the scan's corners: their positions typed over
        if (!table || table->model()->rowCount() != 4) {
            ADD_FAILURE() << "no point table of the four corners";
            typed = false;
            return qobject_cast<QDialog*>(dialog)->reject();
        }
        for (int i = 0; i < 4; ++i) {
            const int x = points[i].x, y = points[i].y;
            // columns after the row number: Use, Point ID, Image X, Image Y, Reference X, Reference Y
            typed = typed && TypeCell(table, i, 2, QString::number(x)) && TypeCell(table, i, 3, QString::number(y)) &&
                    TypeCell(table, i, 4, QString::number(500000 + 10 * x)) &&
                    TypeCell(table, i, 5, QString::number(4000000 - 10 * y));
        }
        // the points are in UTM zone 33N (WGS 84), chosen from the tree
        Answer system(Titled("Assign Coordinate System"), [&](QWidget* crs) {
            if (QAbstractButton* projected = Button(crs, "Projected Coordinates")) projected->click();
            QTreeWidgetItem* item = nullptr;
            if (auto* tree = crs->findChild<QTreeWidget*>())
                for (QTreeWidgetItem* found : tree->findItems(kSystemName, Qt::MatchExactly | Qt::MatchRecursive)) {
                    item = found;
                    tree->scrollToItem(item);
                    tree->setCurrentItem(item);
                    break;
                }
            if (!item) ADD_FAILURE() << "no " << kSystemName.toStdString() << " in the tree";
            Button(crs, "OK")->click();
            if (crs->isVisible()) qobject_cast<QDialog*>(crs)->reject();
        });
        QAbstractButton* specify = Button(dialog, "Specify:");
        QAbstractButton* choose = Button(dialog, "Coordinate System");
        if (specify && choose) {
            specify->click();
            choose->click();
        }
        if (!system.Seen()) {
            ADD_FAILURE() << "no coordinate system chosen";
            typed = false;
        }
        Button(dialog, "OK")->click();
        if (dialog->isVisible()) {
            std::string cells;
            for (int r = 0; r < table->model()->rowCount(); ++r) {
                for (int c = 0; c < table->model()->columnCount(); ++c)
                    cells += table->model()->index(r, c).data().toString().toStdString() + " ";
                cells += "| ";
            }
            ADD_FAILURE() << "OK refused the points: " << cells;
            for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
            typed = false;
            qobject_cast<QDialog*>(dialog)->reject();
        }
    });
    ASSERT_TRUE(Choose({"File", "Import..."}));
    ASSERT_TRUE(open.Seen());
    ASSERT_TRUE(registration.Seen());
    ASSERT_TRUE(typed);
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
    CBitmapBackdrop* scan = FindScan(*doc);
    ASSERT_NE(scan, nullptr);
    ASSERT_EQ(doc->m_DispList.GetCount(), 1);

    // ---- the scan on screen: its red mark at the top left
    ASSERT_TRUE(Choose({"View", "Full Extents"}));
    {
        CRect bounds = view->LogicalRectToClient(scan->GetBounds());
        bounds.NormalizeRect();
        const QImage shot = w->grab().toImage();
        ASSERT_GT(bounds.Width(), 40);
        long sumX = 0, sumY = 0, red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
                    sumX += x;
                    sumY += y;
                    ++red;
                }
            }
        ASSERT_GT(red, 0) << "no red mark on screen";
        const double mx = double(sumX) / red, my = double(sumY) / red;
        EXPECT_LT(mx, bounds.left + bounds.Width() / 4.0)
            << "mark at " << mx << " in " << bounds.left << ".." << bounds.right;
        EXPECT_LT(my, bounds.top + bounds.Height() / 4.0)
            << "mark at " << my << " in " << bounds.top << ".." << bounds.bottom;
        EXPECT_GE(mx, bounds.left);
        EXPECT_GE(my, bounds.top);
    }
    // the points typed put the scan where they say
    {
        DRect world = *scan->GetWorldExtentsPtr();
        world.Normalize();
        EXPECT_NEAR(world.left, 500000, 1e-6);
        EXPECT_NEAR(world.right, 504000, 1e-6);
        EXPECT_NEAR(std::min(world.top, world.bottom), 3997000, 1e-6);
        EXPECT_NEAR(std::max(world.top, world.bottom), 4000000, 1e-6);
    }

    // ---- the Draw menu's tools with the mouse, each making one object
    CRect scanOnScreen = view->LogicalRectToClient(scan->GetBounds());
    scanOnScreen.NormalizeRect();
    const auto at = [&](double fx, double fy) {
        return QPoint(scanOnScreen.left + int(fx * scanOnScreen.Width()),
                      scanOnScreen.top + int(fy * scanOnScreen.Height()));
    };
    const auto newest = [&] { return doc->m_DispList.GetLastObject(); };
    int objects = doc->m_DispList.GetCount();
    ASSERT_TRUE(Choose({"Draw", "Polyline"}));
    for (const QPoint& p : {at(0.05, 0.5), at(0.2, 0.7), at(0.1, 0.9)}) Click(w, p);
    Enter(w);
    ASSERT_EQ(doc->m_DispList.GetCount(), ++objects);
    ASSERT_NE(dynamic_cast<CDrawPolyline*>(newest()), nullptr);
    EXPECT_EQ(dynamic_cast<CDrawPolygon*>(newest()), nullptr);

    // two polygons, the second over a corner of the first
    CDrawPolygon* polygons[2] = {};
    const QPoint corners[2][4] = {{at(0.3, 0.5), at(0.5, 0.5), at(0.5, 0.75), at(0.3, 0.75)},
                                  {at(0.4, 0.6), at(0.65, 0.6), at(0.65, 0.9), at(0.4, 0.9)}};
    for (int i = 0; i < 2; ++i) {
        // the tool stays for the next polygon (its own item would end it)
        if (i == 0) {
            ASSERT_TRUE(Choose({"Draw", "Polygon"}));
        }
        ASSERT_EQ(doc->GetTool()->GetToolId(), UINT(ID_TOOL_POLYGON));
        for (const QPoint& p : corners[i]) Click(w, p);
        Enter(w);
        ASSERT_EQ(doc->m_DispList.GetCount(), ++objects);
        polygons[i] = dynamic_cast<CDrawPolygon*>(newest());
        ASSERT_NE(polygons[i], nullptr);
        EXPECT_GE(polygons[i]->GetPointCount(), 4);
    }

    ASSERT_TRUE(Choose({"Draw", "Symbol"}));
    Click(w, at(0.8, 0.5));
    ASSERT_EQ(doc->m_DispList.GetCount(), ++objects);
    EXPECT_NE(dynamic_cast<CDrawMarker*>(newest()), nullptr);

    // Text: a click, then the text typed into its editor
    Answer textEditor(Titled("Edit Text"), [](QWidget* dialog) {
        auto* edit = dialog->findChild<QTextEdit*>();
        if (edit) QTest::keyClicks(edit, "Road");
        qobject_cast<QDialog*>(dialog)->accept();
    });
    ASSERT_TRUE(Choose({"Draw", "Text"}));
    Click(w, at(0.8, 0.8));
    ASSERT_TRUE(textEditor.Seen());
    ASSERT_EQ(doc->m_DispList.GetCount(), ++objects);
    auto* text = dynamic_cast<CDrawMText*>(newest());
    ASSERT_NE(text, nullptr);
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();

    // ---- a click on the scan, Image > Vectorize Image..., Complete Image:
    // the bar becomes objects
    ASSERT_EQ(doc->GetTool()->GetToolId(), 9020u);
    Click(w, at(0.9, 0.3));
    ASSERT_TRUE(scan->IsSelected());
    ASSERT_TRUE(Choose({"Image", "Vectorize Image..."}));
    QWidget* vectorize = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == "Vectorize Image") vectorize = top;
    ASSERT_NE(vectorize, nullptr);
    ASSERT_NE(Button(vectorize, "Complete Image"), nullptr);
    Button(vectorize, "Complete Image")->click();
    ASSERT_NE(Button(vectorize, "OK"), nullptr);
    Button(vectorize, "OK")->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(vectorize->isVisible());
    EXPECT_GT(doc->m_DispList.GetCount(), objects);
    objects = doc->m_DispList.GetCount();
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();

    // ---- Edit > Block Select, a band around the two polygons (the scan
    // below them reaches beyond it), Union Polygons
    ASSERT_TRUE(Choose({"Edit", "Deselect All"}));
    ASSERT_TRUE(Choose({"Edit", "Block Select"}));
    const QPoint bandFrom = at(0.28, 0.47), bandTo = at(0.68, 0.93);
    // the band follows the mouse in a loop of its own until the button goes up
    QTimer::singleShot(0, w, [&] {
        Mouse(w, QEvent::MouseMove, (bandFrom + bandTo) / 2, Qt::NoModifier, true);
        Mouse(w, QEvent::MouseMove, bandTo, Qt::NoModifier, true);
        Mouse(w, QEvent::MouseButtonRelease, bandTo);
    });
    Mouse(w, QEvent::MouseMove, bandFrom);
    Mouse(w, QEvent::MouseButtonPress, bandFrom);
    QCoreApplication::processEvents();
    EXPECT_TRUE(polygons[0]->IsSelected());
    EXPECT_TRUE(polygons[1]->IsSelected());
    ASSERT_EQ(doc->m_DispList.GetSelCount(), 2);
    const int polygonsBefore = CountOf<CDrawPolygon>(*doc);
    CRect united = polygons[0]->GetBounds();
    united.UnionRect(united, polygons[1]->GetBounds());
    ASSERT_TRUE(Choose({"Draw", "Edit Boundaries", "Union Polygons"}));
    EXPECT_EQ(CountOf<CDrawPolygon>(*doc), polygonsBefore - 1);
    ASSERT_EQ(doc->m_DispList.GetCount(), objects - 1);
    bool found = false;
    doc->m_DispList.ForEach([&](CDrawObject* obj) {
        if (dynamic_cast<CDrawPolygon*>(obj) && obj->GetBounds() == united) found = true;
    });
    EXPECT_TRUE(found) << "no polygon over both";
    objects = doc->m_DispList.GetCount();
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();

    // ---- File > Export... to a shapefile and to a GeoTIFF, all of the drawing
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 0);
    for (const auto& [name, type] : {std::pair{std::string("road.shp"), QString("Shapefile")},
                                     std::pair{std::string("road.tif"), QString("GeoTIFF")}}) {
        SCOPED_TRACE(name);
        Answer save(IsFileDialog, PickFile(folder / name, type));
        // the format's options as they stand
        Answer sheet([](QWidget* w) { return w->windowTitle().contains("Export Options"); },
                     [](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->accept(); });
        ASSERT_TRUE(Choose({"File", "Export..."}));
        ASSERT_TRUE(save.Seen());
        ASSERT_TRUE(sheet.Seen());
        for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
    }
    // GDAL reads the shapefile back: a file for each kind of geometry, one
    // feature for each object, in the project's system
    {
        const struct {
            const char* file;
            int features;
        } layers[] = {{"road.shp", CountOf<CDrawPolyline>(*doc)},
                      {"road_points.shp", CountOf<CDrawMarker>(*doc) + CountOf<CDrawMText>(*doc)},
                      {"road_polygons.shp", CountOf<CDrawPolygon>(*doc)}};
        for (const auto& layer : layers) {
            SCOPED_TRACE(layer.file);
            GDALDatasetH shp = GDALOpenEx((folder / layer.file).c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
            ASSERT_NE(shp, nullptr);
            OGRLayerH features = GDALDatasetGetLayer(shp, 0);
            EXPECT_EQ(OGR_L_GetFeatureCount(features, TRUE), layer.features);
            OGREnvelope box;
            ASSERT_EQ(OGR_L_GetExtent(features, &box, TRUE), OGRERR_NONE);
            EXPECT_GE(box.MinX, 500000);
            EXPECT_LE(box.MaxX, 504000);
            EXPECT_GE(box.MinY, 3997000);
            EXPECT_LE(box.MaxY, 4000000);
            EXPECT_EQ(Epsg(OGR_L_GetSpatialRef(features)), "32633");
            GDALClose(shp);
        }
        // the united polygon where the project has it
        GDALDatasetH shp =
            GDALOpenEx((folder / "road_polygons.shp").c_str(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr);
        ASSERT_NE(shp, nullptr);
        OGREnvelope box;
        ASSERT_EQ(OGR_L_GetExtent(GDALDatasetGetLayer(shp, 0), &box, TRUE), OGRERR_NONE);
        GDALClose(shp);
        DRect real(1e300, 1e300, -1e300, -1e300);
        doc->m_DispList.ForEach([&](CDrawObject* obj) {
            if (!dynamic_cast<CDrawPolygon*>(obj)) return;
            for (int i = 0; i < obj->GetPointCount(); ++i) {
                const DPoint2 p = obj->GetRealPoints()[i];
                real.left = std::min(real.left, p.x);
                real.right = std::max(real.right, p.x);
                real.top = std::min(real.top, p.y);
                real.bottom = std::max(real.bottom, p.y);
            }
        });
        EXPECT_NEAR(box.MinX, real.left, 0.01);
        EXPECT_NEAR(box.MaxX, real.right, 0.01);
        EXPECT_NEAR(box.MinY, real.top, 0.01);
        EXPECT_NEAR(box.MaxY, real.bottom, 0.01);
    }
    // and the GeoTIFF: the scan's box, north up, in the same system
    {
        GDALDatasetH tif = GDALOpen((folder / "road.tif").c_str(), GA_ReadOnly);
        ASSERT_NE(tif, nullptr);
        double gt[6] = {};
        ASSERT_EQ(GDALGetGeoTransform(tif, gt), CE_None);
        const int width = GDALGetRasterXSize(tif), height = GDALGetRasterYSize(tif);
        EXPECT_NEAR(gt[0], 500000, 1e-3);
        EXPECT_NEAR(gt[3], 4000000, 1e-3);
        EXPECT_NEAR(gt[0] + width * gt[1], 504000, 1e-3);
        EXPECT_NEAR(gt[3] + height * gt[5], 3997000, 1e-3);
        EXPECT_EQ(gt[2], 0);
        EXPECT_EQ(gt[4], 0);
        EXPECT_EQ(GDALGetRasterCount(tif), 3);
        OGRSpatialReferenceH srs = OSRNewSpatialReference(GDALGetProjectionRef(tif));
        EXPECT_EQ(Epsg(srs), "32633");
        OSRDestroySpatialReference(srs);
        GDALClose(tif);
    }

    // ---- File > Save As..., File > Close, File > Open...: the same objects
    const std::map<std::string, int> kinds = Kinds(*doc);
    const std::string project = folder / "road.pjt";
    Answer saveAs(IsFileDialog, PickFile(project));
    ASSERT_TRUE(Choose({"File", "Save As..."}));
    ASSERT_TRUE(saveAs.Seen());
    ASSERT_TRUE(std::filesystem::exists(project));
    EXPECT_FALSE(doc->IsModified());
    ASSERT_TRUE(Choose({"File", "Close"}));
    EXPECT_EQ(app.GetDoc(true), nullptr);
    ASSERT_EQ(PlainMenuTitles(), QStringList({"File", "View", "Help"}));
    Answer reopen(IsFileDialog, PickFile(project));
    ASSERT_TRUE(Choose({"File", "Open..."}));
    ASSERT_TRUE(reopen.Seen());
    ASSERT_EQ(PlainMenuTitles(), projectMenus);
    doc = app.GetDoc(true);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Kinds(*doc), kinds);
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();

    // ---- File > Exit ends the program with status 0 (in a child process,
    // where the program ends as its main ends it)
    // ---- File > Exit ends the program with status 0, in a child process
    // that ends as the program's main ends; the item is chosen from the
    // event loop, as a click on it would be
    EXPECT_EXIT(
        {
            QTimer::singleShot(0, [] {
                QAction* exit = MenuItem({"File", "Exit"});
                if (exit && exit->isEnabled()) exit->trigger();
            });
            QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
            const int code = app.Run();
            app.CloseAllDocuments(TRUE);
            std::exit(AfxGetMainWnd() ? 98 : code);
        },
        ::testing::ExitedWithCode(0), "");
    app.ExitInstance();
    plotix_err::SetMessagePresenter(nullptr);
}

}  // namespace
