// The download of an area, piece by piece: the pieces and the outcomes,
// then whole downloads on the preview page against the loopback map
// server: the image on disk against the server's own single picture of
// the same box, a cancel midway, and a tile that never comes.
#include "Download.h"
#include "Downloader.h"
#include "Exceptions.h"
#include "PreviewPage.h"

#include <commonlib/Exception.h>
#include <vtexchange/BitmapFile.h>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebView>

#include <gdal_priv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

using corla_test::LoopbackWms;
using corla_test::PreviewPageTest;
using corla_test::WaitFor;

// ---------------------------------------------------------------- the pieces

TEST(CreateRequests, PiecesRunRowByRowFromTheTop)
{
    // The four values differ, so that an origin built from the wrong edge would show: longitude
    // has to be left and latitude top.
    const QVariantMap bounds{{"left", -5.5}, {"top", 7.25}, {"right", 1}, {"bottom", 0}};
    const struct {
        double width, height;
        // x, y, width and height in image pixels. A piece is at most 512 on a side and the last
        // column and row take the rest: 1000 across gives 512 and 488, 1100 down gives 512, 512
        // and 76.
        std::vector<std::array<int, 4>> pieces;
    } cases[] = {
        {512, 512, {{0, 0, 512, 512}}},
        {513, 1, {{0, 0, 512, 1}, {512, 0, 1, 1}}},
        {1000, 1100, {{0, 0, 512, 512}, {512, 0, 488, 512}, {0, 512, 512, 512}, {512, 512, 488, 512},
                      {0, 1024, 512, 76}, {512, 1024, 488, 76}}},
        // The page's fractional sizes go to the nearest pixel, as the image on disk does.
        {1000.6, 0.5, {{0, 0, 512, 1}, {512, 0, 489, 1}}},
        {511.4, 512.49, {{0, 0, 511, 512}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const auto requests = corla::CreateRequests({{"width", c.width}, {"height", c.height}, {"bounds", bounds}}, 25000);
        ASSERT_EQ(requests.size(), c.pieces.size());
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const QVariantMap& r = requests[i];
            const QVariantMap image = r["image"].toMap();
            EXPECT_EQ((std::array<int, 4>{image["x"].toInt(), image["y"].toInt(), image["width"].toInt(),
                                          image["height"].toInt()}),
                      c.pieces[i]);
            EXPECT_EQ(r["reqNum"].toInt(), static_cast<int>(i));
            // The type is checked apart from the value, because toULongLong() would also convert
            // an int or a text.
            EXPECT_EQ(r["totalReq"].type(), QVariant::ULongLong);
            EXPECT_EQ(r["totalReq"].toULongLong(), c.pieces.size());
            EXPECT_EQ(r["scale"].toDouble(), 25000);
            // The origin is the corner of the whole area and the same in each piece, not the
            // piece's own corner.
            EXPECT_EQ(r["origin"].toMap(), (QVariantMap{{"longitude", -5.5}, {"latitude", 7.25}}));
        }
    }
    // Missing bounds put the origin at 0, 0.
    EXPECT_EQ(corla::CreateRequests({{"width", 1}, {"height", 1}}, 1)[0]["origin"].toMap(),
              (QVariantMap{{"longitude", 0.0}, {"latitude", 0.0}}));
}

TEST(CreateRequests, SizesThatAreNoAreaAreRefused)
{
    const QVariant nan(std::nan(""));
    // Different ways to end at zero or less: 0.49 rounds down to no pixel, while the text "wide",
    // the empty map and the missing width convert to 0. NaN has to be refused along with them.
    const QVariantMap cases[] = {
        {{"width", 0}, {"height", 10}},      {{"width", 10}, {"height", 0.49}}, {{"width", -600}, {"height", 10}},
        {{"width", nan}, {"height", 10}},    {{"width", "wide"}, {"height", 10}}, {{"height", 10}},
        {{"width", 10}, {"height", QVariantMap()}},
    };
    for (const QVariantMap& c : cases) {
        try {
            corla::CreateRequests(c, 1000);
            ADD_FAILURE() << "accepted " << QJsonDocument(QJsonObject::fromVariantMap(c)).toJson().toStdString();
        } catch (const corla::Exception& e) {
            EXPECT_EQ(e.message, shr::GString(u"Bounding box was empty, please choose a non-empty rectangle."));
        }
    }
    // A size no image can have never becomes a queue.
    EXPECT_THROW(corla::CreateRequests({{"width", 1e300}, {"height", 1e300}}, 1000), shr::InternalErrorException);
}

TEST(Downloader, EachFinalStateHasItsOutcome)
{
    const std::exception_ptr captured = std::make_exception_ptr(corla::MissingRequirement(u"x", 1, u"captured"));
    enum Outcome { Returns, Aborts, TooBig, Captured, Internal };
    // States 0 to 2 return, 3 and 4 abort, 5 is the image that is too big. State 6 throws the
    // captured failure, and without one it is an internal error, as are the values outside 0 to 6.
    const struct {
        int state;
        std::exception_ptr failure;
        Outcome outcome;
    } cases[] = {
        {0, nullptr, Returns},  {1, nullptr, Returns}, {2, nullptr, Returns},  {3, nullptr, Aborts},
        {4, nullptr, Aborts},   {5, nullptr, TooBig},  {6, captured, Captured}, {6, nullptr, Internal},
        {7, nullptr, Internal}, {-1, nullptr, Internal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Outcome got = Returns;
        try {
            corla::ThrowForFinalState(c.state, c.failure);
        } catch (const corla::QImageTooBig& e) {
            got = TooBig;
            EXPECT_EQ(e.message, shr::GString(u"Image dimensions exceeded bounds (32768 on a side)."));
        } catch (const corla::MissingRequirement& e) {
            got = Captured;
            EXPECT_EQ(e.message, shr::GString(u"captured"));
        } catch (const shr::AbortException&) {
            got = Aborts;
        } catch (const shr::InternalErrorException&) {
            got = Internal;
        }
        EXPECT_EQ(got, c.outcome);
    }
}

// ---------------------------------------------------------------- whole downloads

// Spherical Mercator at 1000 m a pixel.
constexpr double kScale = 1000 * 39.37 * 72;

// Puts the page of the base fixture into a web view, which a download needs, and lends the tests
// the steps around it: ShowArea() before NewBitmap(), as the image gets its size from the area the
// page holds, then Download() and, once the file is closed, ReadRgba().
class DownloadTest : public PreviewPageTest {
protected:
    void SetUp() override
    {
        PreviewPageTest::SetUp();
        view = std::make_unique<QWebView>();
        view->setPage(page.get());
    }
    // A new page in a new view, as before a test.
    void FreshPage()
    {
        // The view goes first: it has a plain pointer to the page that LoadPage() replaces.
        view.reset();
        LoadPage();
        view = std::make_unique<QWebView>();
        view->setPage(page.get());
    }
    void TearDown() override
    {
        // The server is shared between tests, so a failure mode left on by a test that ended early
        // is turned off here.
        LoopbackWms::Shared().FailMaps(0, "none");
        view.reset();
        PreviewPageTest::TearDown();
    }

    // Shows a layer of the Mercator map and sets the user bounds in metres.
    void ShowArea(double left, double bottom, double right, double top, const QString& layer = "grey")
    {
        url = LoopbackWms::Shared().MapServerUrl("merc");
        RequestCaps(url);
        ShowLayer(url, layer);
        ASSERT_TRUE(WaitFor([this] { return Stopped(); })) << Log();
        // False because the values are metres in the map's own projection already; the date line
        // test passes degrees and true.
        emit dialog->SetBounds(QVariantMap{{"west", left}, {"south", bottom}, {"east", right}, {"north", top}}, false);
        ASSERT_TRUE(dialog->errors.empty()) << Log();
    }

    // The image on disk, at the size the page gives the area.
    std::unique_ptr<vtio::BitmapFileWriter> NewBitmap()
    {
        // The size is rounded to the nearest pixel, as in CreateRequests(), so that the pieces
        // fill the image: 1100.3 by 700.4 becomes 1100 by 700.
        const QVariantMap size = Run(corla::MakeUserBoundsSizeScript(kScale)).toMap();
        auto bitmap = std::make_unique<vtio::BitmapFileWriter>();
        shr::GString error;
        EXPECT_TRUE(bitmap->Create(shr::GString::FromUtf8(folder.filePath("download.tif").toStdString()),
                                   static_cast<int>(std::lround(size["width"].toDouble())),
                                   static_cast<int>(std::lround(size["height"].toDouble())), error))
            << error.ToUtf8();
        return bitmap;
    }

    QVariantMap Download(std::unique_ptr<vtio::BitmapFileWriter>& bitmap)
    {
        return corla::DownloadMap(view.get(), page.get(), "Grey ramp", kScale, bitmap);
    }

    // The file's pixels as red, green, blue and alpha bytes.
    static std::vector<std::uint8_t> ReadRgba(const QString& path, int& w, int& h)
    {
        GDALAllRegister();
        GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen(path.toUtf8().constData(), GA_ReadOnly));
        // An empty result stands for a file that cannot be opened or does not have four bands. w
        // and h keep their values then, so the size of the result is what to check.
        if (!ds || ds->GetRasterCount() != 4) return {};
        w = ds->GetRasterXSize();
        h = ds->GetRasterYSize();
        std::vector<std::uint8_t> pixels(4 * static_cast<std::size_t>(w) * h);
        int bands[4] = {1, 2, 3, 4};
        // Steps of 4 from pixel to pixel, 4 * w from row to row and 1 from band to band interleave
        // the bands, so pixel x, y starts at byte 4 * (y * w + x). A failed read gives an empty
        // result as well.
        if (ds->RasterIO(GF_Read, 0, 0, w, h, pixels.data(), w, h, GDT_Byte, 4, bands, 4, 4 * w, 1, nullptr) != CE_None)
            pixels.clear();
        GDALClose(ds);
        return pixels;
    }

    QTemporaryDir folder;
    std::unique_ptr<QWebView> view;
    QString url;
};

TEST_F(DownloadTest, TheImageOnDiskIsTheServersPictureOfTheArea)
{
    // 1500000 m by 1100000 m at 1000 m a pixel are 1500 x 1100 pixels, or nine pieces: columns of
    // 512, 512 and 476 by rows of 512, 512 and 76.
    const double left = 1000000, bottom = 4900000, right = 2500000, top = 6000000;
    ShowArea(left, bottom, right, top);
    auto bitmap = NewBitmap();
    ASSERT_EQ(bitmap->GetWidth(), 1500);
    ASSERT_EQ(bitmap->GetHeight(), 1100);
    const QVariantMap mapInfo = Download(bitmap);
    EXPECT_NEAR(mapInfo["width"].toDouble(), 1500, 1e-6);
    EXPECT_NEAR(mapInfo["height"].toDouble(), 1100, 1e-6);
    const QVariantMap bounds = mapInfo["bounds"].toMap();
    EXPECT_NEAR(bounds["left"].toDouble(), left, 1e-3);
    EXPECT_NEAR(bounds["top"].toDouble(), top, 1e-3);
    // 1000000 m divided by the sphere's radius of 6378137 m is an angle of 0.156786 radians, or
    // 8.98315 degrees.
    EXPECT_NEAR(mapInfo["boundsLatLon"].toMap()["left"].toDouble(), 8.983152841195214, 1e-9);
    // The page keeps the download's map and the size of its last piece.
    EXPECT_EQ(page->viewportSize(), QSize(1500 - 1024, 1100 - 1024));
    EXPECT_EQ(Run("map.baseLayer.name").toString(), "downloader");

    const QVariantMap layer = Run("getCurrentLayer();").toMap();
    // Writes into the open image, so it has to come before Close(); the reads below need the
    // finished file.
    corla::GeoreferenceDownload(*bitmap, layer, mapInfo);
    shr::GString error;
    ASSERT_TRUE(bitmap->Close(error)) << error.ToUtf8();
    const QString tif = folder.filePath("download.tif");

    QProcess info;
    // A separate program reads the file, so the check does not rest on the code that wrote it.
    // gdalinfo has to be on the search path.
    info.start("gdalinfo", {"-json", tif});
    ASSERT_TRUE(info.waitForFinished(30000));
    const QJsonObject json = QJsonDocument::fromJson(info.readAllStandardOutput()).object();
    EXPECT_EQ(json["size"].toArray(), (QJsonArray{1500, 1100}));
    const QJsonArray transform = json["geoTransform"].toArray();
    ASSERT_EQ(transform.size(), 6);
    // GDAL's order: left edge, pixel width, rotation, top edge, rotation, pixel height. The height
    // is negative because rows run down from the top: 1500000 / 1500 = 1000 across and -1100000 /
    // 1100 = -1000 down.
    const double expected[6] = {bounds["left"].toDouble(), (bounds["right"].toDouble() - bounds["left"].toDouble()) / 1500,
                                0, bounds["top"].toDouble(), 0,
                                -(bounds["top"].toDouble() - bounds["bottom"].toDouble()) / 1100};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(transform[i].toDouble(), expected[i], 1e-6) << i;
    EXPECT_TRUE(json["coordinateSystem"].toObject()["wkt"].toString().contains("ID[\"EPSG\",3857]"))
        << json["coordinateSystem"].toObject()["wkt"].toString().toStdString();

    int w = 0, h = 0;
    const std::vector<std::uint8_t> got = ReadRgba(tif, w, h);
    ASSERT_EQ(got.size(), 1500u * 1100u * 4u);
    // 17 significant digits bring a double back unchanged, so the server is asked for exactly the
    // downloaded box.
    const QString box = QStringLiteral("%1,%2,%3,%4")
                            .arg(bounds["left"].toDouble(), 0, 'g', 17)
                            .arg(bounds["bottom"].toDouble(), 0, 'g', 17)
                            .arg(bounds["right"].toDouble(), 0, 'g', 17)
                            .arg(bounds["top"].toDouble(), 0, 'g', 17);
    const QImage drawn = QImage::fromData(LoopbackWms::Get(
        url + "&SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&LAYERS=grey&STYLES=&SRS=EPSG:3857&BBOX=" + box +
        "&WIDTH=1500&HEIGHT=1100&FORMAT=image/png&TRANSPARENT=TRUE"));
    // Also catches a reply that is no picture, because fromData() then returns an image of size 0
    // x 0.
    ASSERT_EQ(drawn.size(), QSize(1500, 1100));
    QImage server(drawn.size(), QImage::Format_ARGB32);
    // Transparent parts have no colour of their own to compare, so both sides are compared as seen
    // on white.
    server.fill(Qt::white);
    {
        QPainter painter(&server);
        painter.drawImage(0, 0, drawn);
    }
    int off = 0, transparent = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &got[4 * (static_cast<std::size_t>(y) * w + x)];
            if (p[3] == 0) ++transparent;
            // The same blend for the file's pixel: value 100 with alpha 128 gives (100 * 128 + 255
            // * 127) / 255 = 177.
            const auto onWhite = [&](int c) { return (c * p[3] + 255 * (255 - p[3])) / 255; };
            if (std::abs(qGray(onWhite(p[0]), onWhite(p[1]), onWhite(p[2])) - qGray(server.pixel(x, y))) > 3) ++off;
        }
    }
    // Pixels may be off by 3 grey levels, and fewer than 1 in 100 by more: at most 16499 of
    // 1650000.
    EXPECT_LT(off, w * h / 100) << off << " pixels differ";
    EXPECT_EQ(transparent, 0);

    // Run alone, Corla leaves the same pixels as "Corla-*.png" in the temporary folder.
    const QDir temp = QDir::temp();
    const QStringList before = temp.entryList({"Corla-*.png"}, QDir::Files);
    corla::SaveStandAloneImage(*bitmap);
    QStringList added = temp.entryList({"Corla-*.png"}, QDir::Files);
    for (const QString& name : before) added.removeAll(name);
    ASSERT_EQ(added.size(), 1) << added.join(' ').toStdString();
    const QString png = temp.filePath(added[0]);
    int pw = 0, ph = 0;
    EXPECT_TRUE(ReadRgba(png, pw, ph) == got);
    EXPECT_EQ(QSize(pw, ph), QSize(w, h));
    QFile::remove(png);
}

// An area that is no whole number of pixels: the image's pixels are not
// square, and each piece is asked for exactly the box that its pixels cover
// in the written geotransform, once, so that the image is GDAL's read of
// the same grid from the same server.
TEST_F(DownloadTest, EachPieceIsAskedForItsPixelsInTheWrittenGrid)
{
    // 1100.3 x 700.4 pixels at 1000 m a pixel: an image of 1100 x 700 in 3 x 2 pieces.
    ShowArea(1000000, 4900000, 2100300, 5600400, "checker");
    // Preview tiles still under way would write their requests into the log after it is cleared,
    // and could be taken for pieces.
    ASSERT_TRUE(WaitFor([this] { return Run("map.baseLayer.numLoadingTiles").toInt() == 0; })) << Log();
    auto bitmap = NewBitmap();
    ASSERT_EQ(QSize(bitmap->GetWidth(), bitmap->GetHeight()), QSize(1100, 700));
    log.clear();
    const QVariantMap mapInfo = Download(bitmap);
    corla::GeoreferenceDownload(*bitmap, Run("getCurrentLayer();").toMap(), mapInfo);
    shr::GString error;
    ASSERT_TRUE(bitmap->Close(error)) << error.ToUtf8();
    const QString tif = folder.filePath("download.tif");

    GDALAllRegister();
    double t[6] = {};
    {
        GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen(tif.toUtf8().constData(), GA_ReadOnly));
        ASSERT_NE(ds, nullptr);
        EXPECT_EQ(ds->GetGeoTransform(t), CE_None);
        GDALClose(ds);
    }
    // About 1000.27 m across and 1000.57 m down: rounding the size stretches the pixels
    // differently in each direction.
    EXPECT_NEAR(t[1], 1100300.0 / 1100, 1e-6);
    EXPECT_NEAR(t[5], -700400.0 / 700, 1e-6);

    // The map requests from the first piece on: each piece once, for its box.
    const QString text = log.toPlainText();
    const QRegularExpression getMap(">>>: (http\\S*REQUEST=GetMap\\S*)", QRegularExpression::CaseInsensitiveOption);
    std::map<std::array<int, 4>, int> asked;
    for (auto it = getMap.globalMatch(text.mid(text.indexOf("requestMap:"))); it.hasNext();) {
        const QUrlQuery query(QUrl(it.next().captured(1)));
        const auto item = [&query](const char* key) { return query.queryItemValue(key); };
        const QStringList box = item("BBOX").split(',');
        ASSERT_EQ(box.size(), 4) << item("BBOX").toStdString();
        // Turns the box back into a pixel position: with the left edge at 1000000, a box starting
        // at 1512139.64 gives 512139.64 / 1000.2727 = column 512. For the row, the distance down
        // from the top and t[5] are both negative, so the signs cancel.
        const int x = static_cast<int>(std::lround((box[0].toDouble() - t[0]) / t[1]));
        const int y = static_cast<int>(std::lround((box[3].toDouble() - t[3]) / t[5]));
        const int w = item("WIDTH").toInt(), h = item("HEIGHT").toInt();
        SCOPED_TRACE(item("BBOX").toStdString());
        // lround() above hides an offset of up to half a pixel, so each edge is computed again
        // from the whole numbers and compared to a millionth of a metre.
        EXPECT_NEAR(box[0].toDouble(), t[0] + x * t[1], 1e-6);
        EXPECT_NEAR(box[1].toDouble(), t[3] + (y + h) * t[5], 1e-6);
        EXPECT_NEAR(box[2].toDouble(), t[0] + (x + w) * t[1], 1e-6);
        EXPECT_NEAR(box[3].toDouble(), t[3] + y * t[5], 1e-6);
        ++asked[{x, y, w, h}];
    }
    // Comparing the maps finds a piece that is missing, extra, cut differently or asked for twice.
    // The last column has 1100 - 1024 = 76 pixels, the last row 700 - 512 = 188.
    const std::map<std::array<int, 4>, int> pieces{{{0, 0, 512, 512}, 1},    {{512, 0, 512, 512}, 1},
                                                   {{1024, 0, 76, 512}, 1},   {{0, 512, 512, 188}, 1},
                                                   {{512, 512, 512, 188}, 1}, {{1024, 512, 76, 188}, 1}};
    EXPECT_EQ(asked, pieces);

    // GDAL's WMS driver reading the same grid from the same server.
    QFile xml(folder.filePath("checker.xml"));
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly));
    // The window is the grid of the written geotransform and the blocks are 512 on a side like the
    // pieces, so both sides ask for the same boxes. The address is escaped because a plain & is
    // not allowed in XML.
    xml.write(QStringLiteral("<GDAL_WMS><Service name=\"WMS\"><Version>1.1.1</Version><ServerUrl>%1</ServerUrl>"
                             "<SRS>EPSG:3857</SRS><ImageFormat>image/png</ImageFormat><Transparent>TRUE</Transparent>"
                             "<Layers>checker</Layers></Service><DataWindow><UpperLeftX>%2</UpperLeftX>"
                             "<UpperLeftY>%3</UpperLeftY><LowerRightX>%4</LowerRightX><LowerRightY>%5</LowerRightY>"
                             "<SizeX>1100</SizeX><SizeY>700</SizeY></DataWindow><BandsCount>4</BandsCount>"
                             "<BlockSizeX>512</BlockSizeX><BlockSizeY>512</BlockSizeY></GDAL_WMS>")
                  .arg(url.toHtmlEscaped())
                  .arg(t[0], 0, 'g', 17)
                  .arg(t[3], 0, 'g', 17)
                  .arg(t[0] + 1100 * t[1], 0, 'g', 17)
                  .arg(t[3] + 700 * t[5], 0, 'g', 17)
                  .toUtf8());
    xml.close();
    QProcess translate;
    translate.start("gdal_translate", {"-q", "-of", "GTiff", xml.fileName(), folder.filePath("gdal.tif")});
    ASSERT_TRUE(translate.waitForFinished(120000) && translate.exitCode() == 0) << translate.readAllStandardError().toStdString();
    int w = 0, h = 0, gw = 0, gh = 0;
    const std::vector<std::uint8_t> got = ReadRgba(tif, w, h);
    const std::vector<std::uint8_t> gdal = ReadRgba(folder.filePath("gdal.tif"), gw, gh);
    ASSERT_EQ(QSize(gw, gh), QSize(w, h));
    ASSERT_EQ(got.size(), gdal.size());
    int differ = 0, opaque = 0;
    for (std::size_t i = 0; i < got.size(); i += 4) {
        differ += !std::equal(&got[i], &got[i] + 4, &gdal[i]);
        opaque += got[i + 3] == 255;
    }
    // No tolerance here, unlike the comparison with the single picture: both images are put
    // together from the same boxes.
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(opaque, w * h);
}

TEST_F(DownloadTest, ACancelMidwayEndsTheDownloadSilently)
{
    ShowArea(1000000, 4900000, 2500000, 6000000);
    // An image smaller than the area has no place for all its pieces.
    auto small = std::make_unique<vtio::BitmapFileWriter>();
    shr::GString error;
    // One row short: the lowest pieces end at row 1024 + 76 = 1100, and the image has 1099.
    ASSERT_TRUE(small->Create(shr::GString::FromUtf8(folder.filePath("small.tif").toStdString()), 1500, 1099, error));
    EXPECT_THROW(Download(small), shr::InternalErrorException);

    auto bitmap = NewBitmap();
    // Cancel once the first piece has been stored.
    QTimer cancel;
    int pieces = 0;
    // The progress dialog appears while DownloadMap() is still running, so a timer looks for it
    // among the top-level windows every 5 ms. It can fire because the download keeps events
    // running.
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(w);
            if (progress && progress->isVisible() && progress->value() > 0 && !progress->wasCanceled()) {
                EXPECT_EQ(progress->windowTitle(), "Downloading Map...");
                EXPECT_EQ(progress->labelText(), "Grey ramp");
                // A share out of 100 and not a count: the first of nine pieces gives about 11.
                pieces = progress->value();
                progress->cancel();
            }
        }
    });
    cancel.start(5);
    EXPECT_THROW(Download(bitmap), shr::AbortException);
    EXPECT_GT(pieces, 0);
    EXPECT_LT(pieces, 100);
    // The page is free of the downloader again.
    EXPECT_EQ(Run("typeof downloader === 'undefined' || downloader === null").toBool(), true);
}

// Answers the box of an incomplete download with the button of that text,
// each time first calling `before`; records the buttons it offered and
// the text. Other modal windows (the progress) are left alone.
struct IncompleteAnswers {
    // Used in order; a box after the last one gets "Keep" and does not advance next.
    std::vector<QString> answers;
    std::function<void()> before = [] {};
    std::vector<QString> offered;
    std::string title, text;
    std::size_t next = 0;  // the boxes answered
    void operator()(QDialog* dialog)
    {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        if (!box) return;
        title = box->windowTitle().toStdString();
        text = box->text().toStdString();
        offered.clear();
        for (QAbstractButton* button : box->buttons()) offered.push_back(button->text());
        const QString answer = next < answers.size() ? answers[next++] : QStringLiteral("Keep");
        // Called ahead of the click, because "Try Again" leads to new requests, and what before
        // sets on the server has to be in place by then.
        before();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == answer) return button->click();
        // Rejecting still closes the box, so a wrong button text fails the test without leaving it
        // stuck in the modal box.
        ADD_FAILURE() << "no button " << answer.toStdString();
        dialog->reject();
    }
};

// The alpha of the image on disk, counted transparent in the first 512
// columns (the first piece) and after them.
std::array<int, 2> TransparentPixels(const std::vector<std::uint8_t>& rgba, int w, int h)
{
    // Split at 512 because that is the width of a full piece. An alpha of exactly 0 counts; a
    // half-transparent pixel does not.
    std::array<int, 2> transparent = {0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) transparent[x < 512 ? 0 : 1] += rgba[4 * (static_cast<std::size_t>(y) * w + x) + 3] == 0;
    return transparent;
}

TEST_F(DownloadTest, ATileThatNeverComesIsHandedOverPartlyDrawnAndSaidSo)
{
    // Two pieces, 512 and 88 pixels wide; the first one's pictures never
    // come, and not when the piece is asked for again either: the user
    // tries again once and then keeps the image with its hole.
    ShowArea(1000000, 5800000, 1600000, 6000000);
    auto bitmap = NewBitmap();
    ASSERT_EQ(bitmap->GetWidth(), 600);
    // 512 is the width of the first piece, so that the second one, 88 wide, is not held up.
    LoopbackWms::Shared().StallNextMap(512);
    log.clear();
    // Shared, because the answerer is given a function of its own and the test reads afterwards
    // what was recorded.
    auto answers = std::make_shared<IncompleteAnswers>();
    answers->answers = {"Try Again", "Keep"};
    answers->before = [] { LoopbackWms::Shared().StallNextMap(512); };
    corla_test::BoxAnswerer boxes([answers](QDialog* d) { (*answers)(d); });
    Download(bitmap);
    // The answer "Keep" set up a stall as well, but no request follows it; it is taken back here
    // so that it does not hit a later test.
    LoopbackWms::Shared().StallNextMap(0);
    EXPECT_TRUE(log.toPlainText().contains("gave up waiting for tiles, returning partial download...")) << Log();
    EXPECT_EQ(answers->next, 2u);
    EXPECT_EQ(answers->title, "Download incomplete");
    EXPECT_EQ(answers->text, "The server did not deliver 1 of the 2 pieces completely in time: their missing parts "
                               "are transparent in the image.");
    // Sorted, so that the check is on which buttons there are and not on their order.
    std::sort(answers->offered.begin(), answers->offered.end());
    EXPECT_EQ(answers->offered, (std::vector<QString>{"Discard", "Keep", "Try Again"}));
    shr::GString error;
    ASSERT_TRUE(bitmap->Close(error));
    int w = 0, h = 0;
    const std::vector<std::uint8_t> got = ReadRgba(folder.filePath("download.tif"), w, h);
    ASSERT_EQ(got.size(), 600u * 200u * 4u);
    // The whole first piece, 512 * 200 = 102400 pixels, is the hole, and nothing beyond it is
    // missing.
    EXPECT_EQ(TransparentPixels(got, w, h), (std::array<int, 2>{512 * 200, 0}));
}

TEST_F(DownloadTest, AnIncompleteDownloadIsCompletedOrDiscarded)
{
    ShowArea(1000000, 5800000, 1600000, 6000000);
    {
        // asked for again, the missing piece comes whole
        auto bitmap = NewBitmap();
        LoopbackWms::Shared().StallNextMap(512);
        auto answers = std::make_shared<IncompleteAnswers>();
        // No before is set this time, so the stall is not renewed and the second request gets its
        // picture.
        answers->answers = {"Try Again"};
        corla_test::BoxAnswerer boxes([answers](QDialog* d) { (*answers)(d); });
        Download(bitmap);
        EXPECT_EQ(answers->next, 1u);
        shr::GString error;
        ASSERT_TRUE(bitmap->Close(error));
        int w = 0, h = 0;
        const std::vector<std::uint8_t> got = ReadRgba(folder.filePath("download.tif"), w, h);
        ASSERT_EQ(got.size(), 600u * 200u * 4u);
        EXPECT_EQ(TransparentPixels(got, w, h), (std::array<int, 2>{0, 0})) << Log();
    }
    {
        // discarded, it ends as a cancel does: silently, with nothing handed over
        auto bitmap = NewBitmap();
        LoopbackWms::Shared().StallNextMap(512);
        auto answers = std::make_shared<IncompleteAnswers>();
        answers->answers = {"Discard"};
        corla_test::BoxAnswerer boxes([answers](QDialog* d) { (*answers)(d); });
        EXPECT_THROW(Download(bitmap), shr::AbortException);
        // Makes sure that the abort came after the answered box and not from something before it.
        EXPECT_EQ(answers->next, 1u);
        LoopbackWms::Shared().StallNextMap(0);
    }
}

TEST_F(DownloadTest, ATileThatFailsForGoodEndsTheDownloadWithTheServersReport)
{
    // Nine pieces of one picture each; the server fails from the piece
    // after `after` on, in each of its ways, also when the map library asks again.
    const struct {
        // The number of pieces served before the first failure; the failing piece is after + 1,
        // counted from 1.
        int after;
        const char* how;
        const char* report;
    } cases[] = {
        {3, "exception", "This piece is refused on purpose."},
        {3, "drop", "No answer: the connection was refused or closed."},
        {0, "exception", "ChosenPiece"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " after " + std::to_string(c.after));
        // A download leaves its own map on the page, so each case begins with a new one.
        FreshPage();
        ShowArea(1000000, 4900000, 2500000, 6000000);
        // The preview's own pictures of the new area are in before the count starts.
        WaitFor([] { return false; }, 300);
        // No loading tiles is also the state before loading starts, hence the pause ahead of this
        // check.
        ASSERT_TRUE(WaitFor([this] { return Run("map.baseLayer.numLoadingTiles").toInt() == 0; })) << Log();
        auto bitmap = NewBitmap();
        // Switched on last, since preview requests would use up the count and shift the failing
        // piece.
        LoopbackWms::Shared().FailMaps(c.after, c.how);
        int progress = 0;
        corla_test::BoxAnswerer boxes([&progress](QDialog* box) {
            // Reads the progress at the moment the error box is up, while its dialog is still
            // visible; after Download() it may be gone.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->isVisible())
                    progress = dialog->value();
            box->reject();
        });
        log.clear();
        EXPECT_THROW(Download(bitmap), shr::AbortException);
        LoopbackWms::Shared().FailMaps(0, "none");
        EXPECT_GE(boxes.seen.shown, 1);
        EXPECT_EQ(boxes.seen.title, "Download Online Maps Error (JS)");
        EXPECT_TRUE(QString::fromStdString(boxes.seen.text)
                        .startsWith("There was a server problem while downloading an image.  The server reports:"))
            << boxes.seen.text;
        EXPECT_NE(boxes.seen.text.find(c.report), std::string::npos) << boxes.seen.text;
        EXPECT_NE(boxes.seen.text.find("'piece' = '" + std::to_string(c.after + 1) + "'"), std::string::npos) << boxes.seen.text;
        // No piece after the failing one was asked for, let alone stored.
        EXPECT_LT(progress, 100 * (c.after + 1) / 9 + 1);
        // reqNum counts from 0, so after + 1 names the piece behind the failing one. The comma
        // ends the number: without it 1 would also match 10.
        EXPECT_FALSE(log.toPlainText().contains("\"reqNum\":" + QString::number(c.after + 1) + ",")) << Log();
    }
}

TEST_F(DownloadTest, AnAreaAcrossTheDateLineIsDrawnWhole)
{
    // 170 to 190 degrees east at 0.05 degrees a pixel: the area comes in
    // tiles, and those east of the date line from its west side.
    url = LoopbackWms::Shared().MapServerUrl();
    RequestCaps(url);
    ShowLayer(url, "grey");
    ASSERT_TRUE(WaitFor([this] { return Stopped(); })) << Log();
    emit dialog->SetBounds(QVariantMap{{"west", 170}, {"south", 40}, {"east", 190}, {"north", 50}}, true);
    // The same form as kScale, units a pixel times a factor times 72, here for degrees.
    // NewBitmap() is not used because it is tied to kScale.
    const double scale = 0.05 * 4374754 * 72;
    const QVariantMap size = Run(corla::MakeUserBoundsSizeScript(scale)).toMap();
    auto bitmap = std::make_unique<vtio::BitmapFileWriter>();
    shr::GString error;
    ASSERT_TRUE(bitmap->Create(shr::GString::FromUtf8(folder.filePath("download.tif").toStdString()),
                               static_cast<int>(std::lround(size["width"].toDouble())),
                               static_cast<int>(std::lround(size["height"].toDouble())), error));
    ASSERT_EQ(bitmap->GetWidth(), 400);
    ASSERT_EQ(bitmap->GetHeight(), 200);
    corla::DownloadMap(view.get(), page.get(), "Grey ramp", scale, bitmap);
    ASSERT_TRUE(bitmap->Close(error));
    int w = 0, h = 0;
    const std::vector<std::uint8_t> got = ReadRgba(folder.filePath("download.tif"), w, h);
    ASSERT_EQ(got.size(), 400u * 200u * 4u);
    // East of the date line (180 degrees is column 200) every pixel is drawn.
    int transparent = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 200; x < w; ++x) transparent += got[4 * (static_cast<std::size_t>(y) * w + x) + 3] == 0;
    EXPECT_EQ(transparent, 0);
}

TEST_F(DownloadTest, APageWithoutALayerDownloadsNothing)
{
    auto bitmap = std::make_unique<vtio::BitmapFileWriter>();
    shr::GString error;
    ASSERT_TRUE(bitmap->Create(shr::GString::FromUtf8(folder.filePath("none.tif").toStdString()), 10, 10, error));
    // The fixture has loaded the page but shown no layer, so the download ends as a cancel does.
    EXPECT_THROW(Download(bitmap), shr::AbortException);
    // DownloadMap() gets the owning pointer by reference; after the throw the caller still has to
    // own an intact image.
    EXPECT_EQ(bitmap->GetWidth(), 10);
}

}  // namespace
