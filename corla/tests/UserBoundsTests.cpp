// The preview page's user bounds: set from a box, a centre and radius or a
// layer's extent, projected through the coordinate bridge, sized in pixels,
// and the fixed scales offered for a download.
#include "ConsolePage.h"
#include "CorlaTestSupport.h"
#include "JSHelpers.h"
#include "PageResources.h"
#include "PositionLibBridge.h"
#include "ScriptErrorSink.h"

#include <crskernel/KnownSystems.h>

#include <QEventLoop>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebFrame>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using corla_test::ConsolePage;

// Loads the page's scripts into a web page of its own for each test and gives access to them from
// C++. Eval runs statements and Json reads values back; script errors from both end up in `sink`,
// which the page sees as `corla`. A test that needs a map calls MakeMap before it sets bounds.
class UserBoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        corla_test::EnsureGui();
        corla::InitPageResources();
        // The coordinate library is initialised once for the process, while SetUp runs before
        // every test.
        if (!gcs::GCSIsInitialized()) gcs::GCSInitialize(nullptr, true);
        page = std::make_unique<ConsolePage>();
        page->setViewportSize(QSize(512, 512));
        // The load may end before the call returns (the resources are in
        // memory), so the loop runs only while it has not.
        bool loaded = false;
        QEventLoop loop;
        // The lambda refers to locals of SetUp. With `loop` as the context object the connection
        // ends when the loop is destroyed, so a later load signal cannot reach them.
        QObject::connect(page.get(), &QWebPage::loadFinished, &loop, [&] {
            loaded = true;
            loop.quit();
        });
        // Ends the wait after 20 seconds; `loaded` is then still false and the assertion below
        // fails instead of the test hanging.
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        page->mainFrame()->setHtml(
            QStringLiteral("<html><head>"
                           "<script src='qrc:/QtTest/html/lib/OpenLayers-2.13.1/OpenLayers.js'></script>"
                           "<script src='qrc:/QtTest/html/lib/underscore-1.13.4.js'></script>"
                           "<script src='qrc:/QtTest/html/js/latlon.js'></script>"
                           "<script src='qrc:/QtTest/html/js/util.js'></script>"
                           "</head><body><div id='map' style='width: 512px; height: 512px'></div></body></html>"),
            QUrl(QStringLiteral("qrc:/QtTest/html/test.html")));
        if (!loaded) loop.exec();
        ASSERT_TRUE(loaded);
        frame = page->mainFrame();
        // Added after the load, because loading a document clears the objects put into the script
        // window before.
        frame->addToJavaScriptWindowObject(QStringLiteral("corla"), &sink);
        // Shows that util.js was really parsed: typeof gives "undefined" for a missing name
        // instead of throwing. On failure the first console line usually tells more.
        ASSERT_EQ(Eval("typeof getFixedScales").toString().toStdString(), "function")
            << (page->lines.empty() ? std::string("no console line") : page->lines.front().toStdString());
    }

    QVariant Eval(const QString& script)
    {
        // Name and message are copied into a plain object so that both arrive as map entries. A
        // syntax error in `script` is not caught here, since the whole text then fails to parse.
        // The code runs in the global scope, so variables it sets are there for later calls.
        const QVariant v = frame->evaluateJavaScript("try { " + script + " } catch (e) { corla.OnError({name: e.name, message: String(e.message)}); }");
        return v;
    }
    // The script's value as JSON, run inside the error handler that hands
    // exceptions to `corla.OnError`.
    QJsonValue Json(const QString& expression)
    {
        const QVariant text = corla::EvaluateWithHandler(frame, "JSON.stringify(" + expression + ");", "corla", "OnError");
        // The brackets let a bare value be parsed, as a document's root must be an array or
        // object: 10 becomes "[10]". When the script threw or gave undefined, the text is empty,
        // "[]" has no element 0, and the result is an undefined value, which tests use as the sign
        // of failure.
        return QJsonDocument::fromJson("[" + text.toString().toUtf8() + "]").array().at(0);
    }
    // A map in the projection with a vector base layer, the user-bounds
    // layer, and a current layer whose record holds the given members.
    void MakeMap(const QString& code, const QString& layerRecord = QStringLiteral("{}"))
    {
        // Replaces the global map and stubs what the page's functions ask about the current layer:
        // its key, its centre (none) and its cached record. The user-bounds layer is looked up by
        // its name, so that text must stay as it is. Passing both arguments in one arg() call
        // keeps a percent marker in the record from being filled in.
        Eval(QStringLiteral("map = new OpenLayers.Map('map', {projection: '%1', maxExtent: "
                            "new OpenLayers.Bounds(OpenLayers.Projection.defaults['%1'].maxExtent), fractionalZoom: true});"
                            "map.addLayer(new OpenLayers.Layer.Vector('base', {isBaseLayer: true}));"
                            "map.addLayer(new OpenLayers.Layer.Vector('User Bounds Layer'));"
                            "getCurrentLayerKey = function () {"
                            "  return {url: 'http://h/wms', type: 'wms', name: 'roads'}; };"
                            "layerPositionHandler = {getLayerCenter: function () { return null; }};"
                            "var layerRecord = %2;"
                            "corlaCache = {getLayer: function (url, type, name) { return layerRecord; }};")
                 .arg(code, layerRecord));
    }

    // The errors handed to the page's handler, for failure messages.
    std::string Errors() const
    {
        std::string text;
        for (const QVariantMap& e : sink.errors)
            text += (e.value("name").toString() + ": " + e.value("message").toString() + "\n").toStdString();
        return text;
    }

    std::unique_ptr<ConsolePage> page;
    QWebFrame* frame = nullptr;
    corla_test::ScriptErrorSink sink;
    // Not attached by SetUp: a test that wants the bridge calls AttachPositionLib, and without it
    // the page falls back to OpenLayers' projection.
    corla::QtPositionLib bridge;
};

// Compares just the start of each line, as the messages go on with the coordinates.
bool Logged(const ConsolePage& page, const QString& start)
{
    for (const QString& line : page.lines)
        if (line.startsWith(start)) return true;
    return false;
}

TEST_F(UserBoundsTest, RhumbLineBoundsAroundACentreCrossTheDateLineOnTheNearSide)
{
    struct Case {
        double lat, lon, km;
        double west, south, east, north;
        const char* log;
    };
    // 200 km is about 1.799 degrees of latitude, so 62.5 gives 60.701 to 64.299. In longitude that
    // is divided by cos(62.5), about 0.4617, giving 3.895 and a west edge of -182.895. Edges run
    // on past 180 instead of wrapping, which keeps west below east.
    const Case cases[] = {
        {62.5, -179, 200, -182.895, 60.701, -175.105, 64.299, "Crossing dateline, moving west from "},
        {0, 179.5, 200, 177.701, -1.799, 181.299, 1.799, "Crossing dateline, moving east from "},
        {45, 10, 100, 8.728, 44.101, 11.272, 45.899, nullptr},
    };
    for (const Case& c : cases) {
        // Otherwise a message from an earlier case could satisfy this one's check.
        page->lines.clear();
        const QJsonArray b = Json(QStringLiteral("boundsFromCenterDist(new LatLon(%1, %2), %3).toArray()")
                                      .arg(c.lat)
                                      .arg(c.lon)
                                      .arg(c.km))
                                 .toArray();
        ASSERT_EQ(b.size(), 4) << c.lat;
        // The expected values are rounded to three decimals, hence half a unit of the last one as
        // tolerance.
        EXPECT_NEAR(b[0].toDouble(), c.west, 5e-4);
        EXPECT_NEAR(b[1].toDouble(), c.south, 5e-4);
        EXPECT_NEAR(b[2].toDouble(), c.east, 5e-4);
        EXPECT_NEAR(b[3].toDouble(), c.north, 5e-4);
        if (c.log) {
            EXPECT_TRUE(Logged(*page, c.log)) << c.log;
        }
    }

    // Through the dialog's centre call, in degrees without a map.
    Eval("setUserBoundsCenter({lat: 62.5, lon: -179, radiusKm: 200});");
    EXPECT_NEAR(Json("getUserBounds().boundsLatLon.left").toDouble(), -182.895, 5e-4);
    EXPECT_TRUE(sink.errors.empty()) << Errors();
}

TEST_F(UserBoundsTest, MercatorMapsClampAndProjectThroughTheBridge)
{
    corla::AttachPositionLib(&bridge, frame);
    MakeMap("EPSG:3857");
    Eval("setBounds({west: -10, south: -89.5, east: 10, north: 89}, true);");
    ASSERT_TRUE(sink.errors.empty()) << sink.errors[0].value("message").toString().toStdString();
    const QJsonObject user = Json("getUserBounds()").toObject();
    // The box asked for reached from -89.5 to 89; Mercator heights grow without limit towards the
    // poles, so latitudes are cut at 85 either way.
    EXPECT_EQ(user["boundsLatLon"].toObject()["top"].toDouble(), 85.0);
    EXPECT_EQ(user["boundsLatLon"].toObject()["bottom"].toDouble(), -85.0);
    EXPECT_NEAR(user["bounds"].toObject()["top"].toDouble(), 19971868.880408563, 1e-3);
    // Ten degrees on a sphere of radius 6378137 m: 10 * pi / 180 * 6378137 = 1113194.9.
    EXPECT_NEAR(user["bounds"].toObject()["left"].toDouble(), -1113194.9079327357, 1e-3);
    // The outline and its wide dark copy.
    EXPECT_EQ(Eval("map.getLayersByName('User Bounds Layer')[0].features.length").toInt(), 2);

    // Bounds in map units are clamped in metres and kept in degrees.
    Eval("setBounds({west: 0, south: 0, east: 1113194.9079327357, north: 3e7}, false);");
    // The same ten degrees, now converted back from metres. The north edge of 3e7 lies above the
    // 19971868.9 that belongs to 85 degrees, so it is cut there.
    EXPECT_NEAR(Json("getUserBounds().boundsLatLon.right").toDouble(), 10.0, 1e-9);
    EXPECT_NEAR(Json("getUserBounds().boundsLatLon.top").toDouble(), 85.0, 1e-9);

    // Pixel sizes are the projected bounds over the resolution.
    const QJsonObject px = Json("getUserBoundsSizePixels(1000)").toObject();
    // 1113194.9 metres at 1000 metres a pixel; the height runs from the equator to the cut at 85
    // degrees, 19971868.9 / 1000.
    EXPECT_NEAR(px["width"].toDouble(), 1113.1949079327357, 1e-6);
    EXPECT_NEAR(px["height"].toDouble(), 19971.868880408563, 1e-6);
    EXPECT_TRUE(sink.errors.empty()) << Errors();
}

TEST_F(UserBoundsTest, BridgeErrorsReachTheHandlerAndOnlyAMissingBridgeFallsBack)
{
    MakeMap("EPSG:3857");
    // No bridge: OpenLayers' own spherical Mercator.
    Eval("setBounds({west: -10, south: 40, east: 10, north: 60}, true);");
    EXPECT_TRUE(Logged(*page, "Using OL projection."));
    EXPECT_NEAR(Json("getUserBounds().bounds.left").toDouble(), -1113194.9079327357, 1e-3);

    // A bridge that fails: the error reaches the handler, nothing is
    // downloaded as degrees taken for metres.
    Eval("positionlib = {Transform: function (p) { return {name: 'gcsReason', message: 'No transformation.'}; }};");
    // The bounds were stored without trouble above, yet reading them fails: the projection is done
    // again by getUserBounds, with whatever bridge is there at that moment.
    EXPECT_TRUE(Json("getUserBounds()").isUndefined());
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].value("name").toString(), QStringLiteral("gcsReason"));
    EXPECT_EQ(sink.errors[0].value("message").toString(), QStringLiteral("No transformation."));
    // Bounds in map units need the bridge at once, so here setBounds itself throws. The inner
    // catch hands the error on as it is, and Eval's own handler does not report it a second time.
    Eval("try { setBounds({west: 0, south: 0, east: 1, north: 1}, false); } catch (e) { corla.OnError(e); }");
    EXPECT_EQ(sink.errors.size(), 2u);
}

TEST_F(UserBoundsTest, FixedScalesRunFromOneTileAcrossTheBoundsDownToTheLayersLimits)
{
    corla::AttachPositionLib(&bridge, frame);
    // The scale at 1/256 degree a pixel, where the box set below, one degree wide, fills one
    // 256-pixel tile: 4374754 * 72 / 256 = 1230399.6.
    const double first = 4374754.0 * 72 / 256;

    struct Case {
        const char* record;
        std::vector<double> expected;
    };
    std::vector<double> nine;
    // Each scale is half the one before, from 1230399.6 down to 1230399.6 / 256 = 4806.2.
    for (int i = 0; i <= 8; ++i) nine.push_back(first / std::pow(2.0, i));
    const Case cases[] = {
        {"{}", nine},
        {"{minScale: 0, maxScale: 'x'}", nine},
        // The layer's own limits join the list and bound it.
        {"{minScale: 1e6, maxScale: 1e5}", {1e6, first / 2, first / 4, first / 8, 1e5}},
    };
    // A limit of 0 or one that is not a number is ignored. With limits 1e6 and 1e5, the first
    // scale, 1230399.6, is too large and drops out; 615199.8, 307599.9 and 153799.9 stay, and the
    // next half, 76900.0, falls below the lower limit.
    for (const Case& c : cases) {
        MakeMap("EPSG:4326", QString::fromUtf8(c.record));
        Eval("setBounds({west: 10, south: 40, east: 11, north: 42}, true);");
        const QJsonArray scales = Json("getFixedScales()").toArray();
        ASSERT_EQ(scales.size(), static_cast<int>(c.expected.size())) << c.record;
        for (int i = 0; i < scales.size(); ++i) EXPECT_NEAR(scales[i].toDouble(), c.expected[i], 1e-6 * c.expected[i]) << i;
        // Pixel sizes at the first scale's resolution: one tile across.
        const QJsonObject px = Json("getUserBoundsSizePixels(1 / 256)").toObject();
        // The box is one degree by two, and dividing by 1/256 is exact in binary, so the sizes can
        // be compared without a wider tolerance.
        EXPECT_DOUBLE_EQ(px["width"].toDouble(), 256.0);
        EXPECT_DOUBLE_EQ(px["height"].toDouble(), 512.0);
    }
    EXPECT_TRUE(sink.errors.empty());

    // Without user bounds: "noBounds" with the layer's error URL.
    Eval("corlaGlobals.userBounds = null;");
    EXPECT_TRUE(Json("getFixedScales()").isUndefined());
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].value("name").toString(), QStringLiteral("noBounds"));
    // The URL joins the url, type and name of the stubbed layer key with commas.
    EXPECT_EQ(sink.errors[0].value("URL").toString(), QStringLiteral("http://h/wms,wms,roads"));
    // Without a current layer there is no list.
    Eval("getCurrentLayerKey = function () { return undefined; };");
    // An undefined value also reads as an empty array, so the check accepts either form of "no
    // list".
    EXPECT_EQ(Json("getFixedScales()").toArray().size(), 0);
}

TEST_F(UserBoundsTest, GeographicMapsWidenBoundsAcrossTheDateLine)
{
    MakeMap("EPSG:4326");
    Eval("setBounds({west: 170, south: -10, east: -170, north: 10}, true);");
    // West 170 is greater than east -170, which marks a box across the date line, 20 degrees wide
    // and not 340.
    EXPECT_TRUE(Logged(*page, "Crossing the dateline, changing "));
    EXPECT_TRUE(sink.errors.empty());
}

// The dialog's side of the page: signals the page connects to.
class BoundsSignals : public QObject {
    Q_OBJECT
public:
    // Needed under this very name, because Eval and Json report script errors to corla.OnError and
    // this object takes the sink's place.
    Q_INVOKABLE void OnError(const QVariantMap& error) { errors.push_back(error); }
    std::vector<QVariantMap> errors;
signals:
    // The page's script finds signals by name at run time, so a renamed signal or changed argument
    // order still compiles here but breaks the connection.
    void SetBounds(const QVariantMap& bounds, bool projectToMap);
    void SetBoundsLayer(const QVariantMap& ds, const QVariantMap& layer);
    void SetBoundsCenter(const QVariantMap& center);
};

TEST_F(UserBoundsTest, TheDialogsSignalsSetTheBoundsFromABoxALayerOrACentre)
{
    BoundsSignals dialog;
    // Takes over the name `corla` from the fixture's sink, so errors now land in `dialog.errors`.
    // This has to happen before utilConnectCorla runs.
    frame->addToJavaScriptWindowObject(QStringLiteral("corla"), &dialog);
    MakeMap("EPSG:4326", "{llbbox: [5, 45, 7, 46]}");
    Eval("utilConnectCorla();");

    emit dialog.SetBounds(QVariantMap{{"west", 1}, {"south", 2}, {"east", 3}, {"north", 4}}, true);
    // No event loop runs between the signal and this check, so the page must handle the signal
    // within the emit.
    EXPECT_EQ(Json("getUserBounds().boundsLatLon.toArray()").toArray(), (QJsonArray{1, 2, 3, 4}));
    emit dialog.SetBoundsLayer(QVariantMap{{"url", "http://h/wms"}, {"type", "wms"}}, QVariantMap{{"name", "roads"}});
    // The box is the `llbbox` of the record given to MakeMap, which the stubbed cache returns for
    // any layer asked for.
    EXPECT_EQ(Json("getUserBounds().boundsLatLon.toArray()").toArray(), (QJsonArray{5, 45, 7, 46}));
    emit dialog.SetBoundsCenter(QVariantMap{{"lat", 0}, {"lon", 179.5}, {"radiusKm", 200}});
    EXPECT_NEAR(Json("getUserBounds().boundsLatLon.right").toDouble(), 181.299, 5e-4);

    // Disconnected, the signals change nothing.
    Eval("utilDisconnectCorla();");
    emit dialog.SetBounds(QVariantMap{{"west", 1}, {"south", 2}, {"east", 3}, {"north", 4}}, true);
    // The right edge is still that of the centre call; had the signal got through, it would be 3.
    EXPECT_NEAR(Json("getUserBounds().boundsLatLon.right").toDouble(), 181.299, 5e-4);
    EXPECT_TRUE(dialog.errors.empty());
}

}  // namespace

#include "UserBoundsTests.moc"
