// The preview page against a real map server: capabilities fetched and
// kept in memory and for a week in local storage, hostile answers turned
// into the page's errors, and layers shown in a supported coordinate
// system with their loading progress and tile errors.
#include "CorlaTestSupport.h"
#include "DialogStandIn.h"
#include "JSHelpers.h"
#include "LoopbackWms.h"
#include "PageLogging.h"
#include "PageResources.h"
#include "PositionLibBridge.h"
#include "PreviewPage.h"

#include <crskernel/KnownSystems.h>

#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebFrame>
#include <QWebSettings>

#include <gtest/gtest.h>

namespace {

using corla_test::DialogStandIn;
using corla_test::LoopbackWms;
using corla_test::WaitFor;

using corla_test::PreviewPageTest;

// ---------------------------------------------------------------- capabilities

// What a WMS client reads of one layer element, with what it inherits.
struct DomLayer {
    // Both are the layer's own; WMS does not let a child inherit them.
    QString title, abstract;
    // Gathered from the outermost layer inwards, so a code repeated by a child stands here twice.
    QStringList codes;
    // Keyed by coordinate system code. A layer's own box replaces the one inherited under the same
    // code, and the others stay.
    std::map<QString, QJsonArray> boxes;
    // West, south, east, north in degrees, from whichever of the two element forms the document
    // uses; empty if neither occurs on the way down.
    QJsonArray llbbox;
};

// Walks the layer tree depth first. `inherited` hands the parent's values down, while `found` is
// copied into each call and handed back with the named layers added, so the caller has to take the
// returned map.
std::map<QString, DomLayer> ReadLayers(const QDomElement& element, const DomLayer& inherited,
                                       std::map<QString, DomLayer> found = {})
{
    // Working on a copy keeps one layer's codes and boxes from reaching its siblings; only its own
    // children get them.
    DomLayer layer = inherited;
    // Assigned even when the element is missing, which gives an empty text, so a parent's title is
    // never taken for the child's.
    layer.title = element.firstChildElement("Title").text();
    layer.abstract = element.firstChildElement("Abstract").text();
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        // WMS 1.3.0 calls the element CRS and 1.1.1 calls it SRS; taking both lets one reader
        // serve both versions.
        if (tag == "CRS" || tag == "SRS") layer.codes << child.text();
        if (tag == "BoundingBox") {
            // The attribute changed its name between the versions just as the element did. The
            // four numbers are kept in the order written, with no swapping of axes.
            const QString code = child.hasAttribute("CRS") ? child.attribute("CRS") : child.attribute("SRS");
            layer.boxes[code] = QJsonArray{child.attribute("minx").toDouble(), child.attribute("miny").toDouble(),
                                           child.attribute("maxx").toDouble(), child.attribute("maxy").toDouble()};
        }
        // The 1.1.1 form holds the box in attributes, the 1.3.0 form below in child elements. Both
        // end up in the same order, so the test can compare them alike.
        if (tag == "LatLonBoundingBox")
            layer.llbbox = QJsonArray{child.attribute("minx").toDouble(), child.attribute("miny").toDouble(),
                                      child.attribute("maxx").toDouble(), child.attribute("maxy").toDouble()};
        if (tag == "EX_GeographicBoundingBox")
            layer.llbbox = QJsonArray{child.firstChildElement("westBoundLongitude").text().toDouble(),
                                      child.firstChildElement("southBoundLatitude").text().toDouble(),
                                      child.firstChildElement("eastBoundLongitude").text().toDouble(),
                                      child.firstChildElement("northBoundLatitude").text().toDouble()};
    }
    const QString name = element.firstChildElement("Name").text();
    // A layer without a name cannot be requested, so it gets no entry, but its values still go
    // down to its children. Should a name occur twice, the later layer in the walk replaces the
    // earlier.
    if (!name.isEmpty()) found[name] = layer;
    for (QDomElement child = element.firstChildElement("Layer"); !child.isNull(); child = child.nextSiblingElement("Layer"))
        found = ReadLayers(child, layer, found);
    return found;
}

// The reader keeps some numbers as the document's texts.
std::vector<double> Numbers(const QJsonArray& array)
{
    std::vector<double> numbers;
    for (const QJsonValue& v : array) numbers.push_back(v.isString() ? v.toString().toDouble() : v.toDouble());
    return numbers;
}

// Compares the page's records with a second, independent reading of the same document by
// ReadLayers(), once for the server's default version and once for 1.1.1.
TEST_F(PreviewPageTest, CapabilitiesInTheCacheAreThoseOfTheServersDocument)
{
    const LoopbackWms& wms = LoopbackWms::Shared();
    for (const QString& url : {wms.MapServerUrl(), wms.MapServerUrl() + "&version=1.1.1"}) {
        SCOPED_TRACE(url.toStdString());
        // what an earlier case stored would answer without a request
        Run(corla::MakeClearCachesScript(url, "WMS"));
        // A failed assertion inside the helper only returns from the helper, so the checks after
        // it still run and must hold by themselves.
        RequestCaps(url);
        // The text after << is evaluated only when the assertion fails, which is when errors[0]
        // exists.
        ASSERT_EQ(dialog->errors.size(), 0u) << dialog->errors[0].value("message").toString().toStdString();
        // The whole map is compared, so the answer may carry nothing but these two values. The
        // layers themselves are read from the page's cache by the scripts below.
        ASSERT_EQ(dialog->responses.back(), (QVariantMap{{"url", url}, {"service", "WMS"}}));

        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(LoopbackWms::Get(url + "&service=WMS&request=GetCapabilities")));
        const std::map<QString, DomLayer> expected =
            ReadLayers(doc.documentElement().firstChildElement("Capability").firstChildElement("Layer"), DomLayer());
        ASSERT_EQ(expected.size(), 5u);  // the map's root layer and its four

        // Json() places the expression inside JSON.stringify(...), where a closing semicolon would
        // be a syntax error, so the script's last character is cut off.
        const QJsonObject names = Json(corla::MakeGetLayerNamesScript(url, "WMS").chopped(1)).toObject();
        EXPECT_EQ(names["url"].toString(), url);
        const QJsonArray listed = names["layerNames"].toArray();
        ASSERT_EQ(listed.size(), 5);
        for (const QJsonValue& entry : listed) {
            const QJsonObject short_ = entry.toObject();
            const QString name = short_["name"].toString();
            // Checked first because at() throws for a name that is not in the map.
            ASSERT_EQ(expected.count(name), 1u) << name.toStdString();
            const DomLayer& want = expected.at(name);
            EXPECT_EQ(short_["title"].toString(), want.title);
            EXPECT_EQ(short_["abstract"].toString(), want.abstract);
            // The list has to stay short: coordinate systems and boxes belong to the full record,
            // which is fetched by name below.
            for (const QString& key : short_.keys())
                EXPECT_TRUE(key == "name" || key == "title" || key == "abstract" || key == "key") << key.toStdString();

            const QJsonObject record = Json(corla::MakeGetLayerScript(url, "WMS", name).chopped(1)).toObject();
            // The record holds the codes as the keys of an object, so each occurs once and their
            // order in the document is lost.
            QStringList codes = record["srs"].toObject().keys();
            QStringList wantCodes = want.codes;
            codes.sort();
            // A child that repeats its parent's EPSG:4326 has it twice in `codes` but once in the
            // record. Without this and the sorting, equal sets would compare as different.
            wantCodes.removeDuplicates();
            wantCodes.sort();
            EXPECT_EQ(codes, wantCodes) << name.toStdString();
            EXPECT_EQ(Numbers(record["llbbox"].toArray()), Numbers(want.llbbox)) << name.toStdString();
            // Each box lies under its code and then under "bbox" once more. A missing one reads as
            // an empty array, which differs from the four expected numbers.
            for (const auto& [code, box] : want.boxes)
                EXPECT_EQ(Numbers(record["bbox"].toObject()[code].toObject()["bbox"].toArray()), Numbers(box)) << code.toStdString();
        }

        // The second request is answered from memory, at once.
        const int requests = Requests();
        const size_t answers = dialog->responses.size();
        // Emitted directly, without RequestCaps() and its waiting: no event loop runs before the
        // next line, so the answer must arrive during the emit itself.
        emit dialog->RequestCorla(QVariantMap{{"url", url}, {"service", "WMS"}, {"request", "GetCapabilities"}});
        EXPECT_EQ(dialog->responses.size(), answers + 1);
        // Requests() counts the log lines of http requests, so an unchanged count means that the
        // page did not go to the server.
        EXPECT_EQ(Requests(), requests);
        EXPECT_TRUE(log.toPlainText().contains("Retrieved response from memory cache."));
    }
    // The service and request go in lower case.
    EXPECT_TRUE(log.toPlainText().contains("&service=WMS&request=GetCapabilities")) << Log();
}

// Each file is read wrongly the first time; the page has to notice this, fetch it a second time
// and end with the right accents and no error.
TEST_F(PreviewPageTest, AnAnswerInAnotherEncodingIsFetchedOnceMoreInIt)
{
    const struct {
        const char* file;
        const char* again;  // the log lines of the second request
        // A log line telling how the second answer is decoded. In the second row it is merely the
        // start of `again`.
        const char* how;
        const char* layer;
        const char* title;
    } cases[] = {
        // A text that declares ISO-8859-1: once more as XML in it.
        {"latin1.txt", "Requesting GetCapabilities again, iso-8859-1", "Using mimetype text/xml; charset=iso-8859-1", "ete", "Forêt d'été"},
        // WMS 1.3.0 capabilities in ISO-8859-1 behind the bytes FF FE, a
        // UTF-16 mark that the browser would read them by.
        {"marked-latin1.xml", "Requesting GetCapabilities again as 8-bit text behind a UTF-16 mark, iso-8859-1",
         "Requesting GetCapabilities again as 8-bit", "foret", "Forêt boréale à l'ouest"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString url = LoopbackWms::Shared().StaticUrl(c.file);
        // Requests() counts over the whole log, so without clearing it the second case would also
        // count the requests of the first.
        log.clear();
        dialog->errors.clear();
        RequestCaps(url);
        ASSERT_EQ(dialog->errors.size(), 0u) << Log();
        // The first request and one repetition; a third would mean that the page keeps on trying.
        EXPECT_EQ(Requests(), 2) << Log();
        EXPECT_TRUE(log.toPlainText().contains(c.again)) << Log();
        EXPECT_TRUE(log.toPlainText().contains(c.how)) << Log();
        // The accented letters are the proof: bytes decoded in the wrong encoding would give
        // another title even if the layer were found.
        EXPECT_EQ(Json(corla::MakeGetLayerScript(url, "WMS", c.layer).chopped(1)).toObject()["title"].toString(),
                  QString::fromUtf8(c.title));
    }
}

// Follows one stored answer through its life: saved, found by a new page, expired, flushed and
// cleared.
TEST_F(PreviewPageTest, StoredCapabilitiesLastAWeekAndAReloadFlushesThem)
{
    const QString url = LoopbackWms::Shared().StaticUrl("special.xml");
    // The storage directory is made once for the suite, so another test that asked for this file
    // may have left its answer there.
    Run(corla::MakeClearCachesScript(url, "WMS"));
    RequestCaps(url);
    ASSERT_EQ(dialog->errors.size(), 0u) << Log();
    // The page itself comes from qrc addresses, which Requests() does not count, so this is the
    // capabilities request alone.
    ASSERT_EQ(Requests(), 1);
    // Stored under the service and the address, for a week.
    const QJsonObject stored =
        QJsonDocument::fromJson(Run("localStorage.getItem(" + corla::ScriptString("cache-storage.default.WMS|" + url) + ")")
                                    .toString()
                                    .toUtf8())
            .object();
    // In milliseconds, as Date.now() counts: 604,800,000. The clock is read some time after the
    // entry was stored, hence the tolerance of one minute.
    const double week = 7 * 86400 * 1000.0;
    EXPECT_NEAR(stored["expires"].toDouble() - Run("Date.now()").toDouble(), week, 60000);
    EXPECT_EQ(stored["value"].toObject()["request"].toString(), QStringLiteral("GetCapabilities"));

    // A new page finds them in local storage.
    LoadPage();
    // LoadPage() replaces the page and the dialog but not the log, which would still show the
    // first page's request.
    log.clear();
    RequestCaps(url);
    EXPECT_EQ(Requests(), 0);
    EXPECT_TRUE(log.toPlainText().contains("Retrieved response from LRU cache, saving to in memory cache."));

    // Eight days on, the server is asked again.
    LoadPage();
    log.clear();
    // The outer function keeps the real clock in `now`; calling Date.now() inside the replacement
    // would recurse without end. Eight days are one more than the entry's seven. The change lasts
    // as long as this page, so it goes in after LoadPage().
    Run("Date.now = (function (now) { return function () { return now() + 8 * 86400 * 1000; }; })(Date.now);");
    RequestCaps(url);
    EXPECT_EQ(Requests(), 1) << Log();
    EXPECT_EQ(dialog->errors.size(), 0u);

    // A flush asks again whatever is stored; clearing empties both caches.
    log.clear();
    // The answer has just been fetched anew and would come from memory; only the flush makes the
    // count 1 instead of 0.
    RequestCaps(url, true);
    EXPECT_EQ(Requests(), 1);
    EXPECT_TRUE(log.toPlainText().contains("Flushing cache of WMS " + url));
    Run(corla::MakeClearCachesScript(url, "WMS"));
    // JSON.stringify(undefined) gives no text, so Json() parses "[]" and its element 0 is
    // undefined. That is how a missing entry shows here.
    EXPECT_TRUE(Json(corla::MakeGetLayerNamesScript(url, "WMS").chopped(1)).isUndefined());
    // Asks the stored cache directly, since the line above reads only the one in memory.
    EXPECT_EQ(Run("corlaLruCache.get(" + corla::ScriptString(url) + ", 'WMS') === undefined").toBool(), true);
}

// Broken documents, HTTP errors, a closed port and an oversized answer must each give exactly one
// error and leave nothing in the cache.
TEST_F(PreviewPageTest, HostileServersEndInThePagesErrors)
{
    const LoopbackWms& wms = LoopbackWms::Shared();
    struct Case {
        QString url;
        const char* name;
        // It is 0 where no HTTP status is reported, as for the closed port and the oversized
        // answer, and unused for NoCaps.
        int status;  // of an XMLRequestFailure
    };
    const Case cases[] = {
        {wms.StaticUrl("truncated.xml"), "NoCaps", 0},
        {wms.StaticUrl("page.html"), "NoCaps", 0},
        {wms.StaticUrl("empty.xml"), "NoCaps", 0},
        {wms.StaticUrl("notwms.xml"), "NoCaps", 0},
        {wms.StaticUrl("nolayers.xml"), "NoCaps", 0},
        {wms.StaticUrl("exception.xml"), "NoCaps", 0},
        {wms.StaticUrl("bomb.xml"), "NoCaps", 0},
        {wms.StaticUrl("badcharset.txt"), "NoCaps", 0},
        {wms.StatusUrl(404), "XMLRequestFailure", 404},
        {wms.StatusUrl(500), "XMLRequestFailure", 500},
        {LoopbackWms::ClosedUrl(), "XMLRequestFailure", 0},
        {wms.BigUrl(), "XMLRequestFailure", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        dialog->errors.clear();
        // Waits until a response or an error has come, so a server that is wrongly accepted shows
        // up below as a missing error, not as a timeout.
        RequestCaps(c.url);
        ASSERT_EQ(dialog->errors.size(), 1u);
        const QVariantMap& error = dialog->errors[0];
        EXPECT_EQ(error.value("name").toString(), QString::fromLatin1(c.name));
        EXPECT_EQ(error.value("URL").toString(), c.url);
        if (QLatin1String(c.name) == QLatin1String("XMLRequestFailure")) {
            EXPECT_EQ(error.value("message").toString(), QStringLiteral("HTTP error while connecting to server."));
            // A missing value would read as 0 and so match the cases that expect status 0; its
            // presence is therefore asserted first.
            ASSERT_TRUE(error.contains("Status"));
            EXPECT_EQ(error.value("Status").toInt(), c.status);
        } else {
            EXPECT_EQ(error.value("message").toString(),
                      QStringLiteral("Problem parsing results returned by the server - perhaps this isn't a WMS server?"));
        }
        // A failed answer must not be kept, or a later lookup would find a broken entry.
        EXPECT_TRUE(Json(corla::MakeGetLayerNamesScript(c.url, "WMS").chopped(1)).isUndefined());
    }
    // The loop clears the errors but not the responses, so this one check covers all the cases.
    EXPECT_TRUE(dialog->responses.empty());
}

// ---------------------------------------------------------------- layers

TEST_F(PreviewPageTest, LayersLoadInTheirFirstSupportedSystemWithProgress)
{
    // Each case names the coordinate system that the page should choose from those the layer
    // offers.
    const LoopbackWms& wms = LoopbackWms::Shared();
    struct Case {
        QString url, layer, code;
        bool exceptionsXml;
    };
    const Case cases[] = {
        {wms.MapServerUrl(), "grey", "EPSG:4326", true},
        {wms.MapServerUrl() + "&version=1.1.1", "roads", "EPSG:4326", false},
        {wms.MapServerUrl("merc"), "grey", "EPSG:3857", true},
        {wms.MapServerUrl(), "it's", "CRS:84", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.url + " " + c.layer).toStdString());
        // ShowLayer() passes on only the address, the type and the layer's name. The coordinate
        // systems come from the capabilities, which must be fetched first.
        RequestCaps(c.url);
        // Cleared between the two steps so that the checks on the log below see only the requests
        // for the map.
        log.clear();
        ShowLayer(c.url, c.layer);
        // Stopped() looks at the latest progress report. ShowLayer() empties the list, so the stop
        // of the previous case cannot end this wait.
        ASSERT_TRUE(WaitFor([this] { return Stopped(); })) << Log();
        EXPECT_TRUE(dialog->errors.empty()) << dialog->errors[0].value("message").toString().toStdString();
        // A start, at least one proportion and a stop. This also guards the index size() - 2
        // below.
        ASSERT_GE(dialog->progresses.size(), 3u);
        const QVariantMap start = dialog->progresses.front().value("start").toMap();
        // The user sees the layer's title and not its name: "grey" is shown as "Grey ramp".
        EXPECT_EQ(start.value("text").toString(), QStringLiteral("Loading layer '%1'").arg(c.layer == "grey" ? "Grey ramp" : c.layer == "roads" ? "Roads" : "Quoted grey"));
        EXPECT_TRUE(start.value("determinate").toBool());
        // The report just before the stop must say that everything is loaded.
        EXPECT_DOUBLE_EQ(dialog->progresses[dialog->progresses.size() - 2].value("proportion").toDouble(), 1.0);

        const QJsonObject current = Json("getCurrentLayer()").toObject();
        EXPECT_EQ(current["svc"].toObject()["name"].toString(), c.layer);
        EXPECT_EQ(current["projection"].toObject()["projCode"].toString(), c.code);
        const QString requests = log.toPlainText();
        EXPECT_TRUE(requests.contains("REQUEST=GetMap")) << Log();
        // XML is the value that WMS 1.3.0 defines for this parameter; 1.1.1 has a different one,
        // so the 1.1.1 case expects no match.
        EXPECT_EQ(requests.contains("EXCEPTIONS=XML"), c.exceptionsXml);
    }

    // A handler that answers false stops the map library's event; one that
    // answers nothing lets it go on.
    const QJsonArray answers = Json(
        "_.map([false, undefined], function (answer) {"
        "  var layer = map.baseLayer, event = {};"
        "  event.preventDefault = function () { event.prevented = true; };"
        "  event.stopPropagation = function () { event.stopped = true; };"
        "  layer.onCorlaProgress = function () { return answer; };"
        "  return [layer.reportProgress(event, {stop: true}) === false, !!event.prevented, !!event.stopped];"
        "})").toArray();
    // Each row holds: returned false, default prevented, propagation stopped. All three go
    // together, true for the answer false and false for undefined.
    EXPECT_EQ(answers, (QJsonArray{QJsonArray{true, true, true}, QJsonArray{false, false, false}}));
}

// Renders the page, asks the server directly for an image of the same extent and size, and
// compares the two pixel by pixel.
TEST_F(PreviewPageTest, ThePreviewShowsWhatTheServerDrawsForTheSameBox)
{
    // In 1.1.1 the box for EPSG:4326 is given as longitude, latitude, the order in which the map's
    // extent comes; 1.3.0 would turn the axes round.
    const QString url = LoopbackWms::Shared().MapServerUrl() + "&version=1.1.1";
    RequestCaps(url);
    // Bounds set before any layer is shown are kept for it.
    emit dialog->SetBounds(QVariantMap{{"west", 0}, {"south", 10}, {"east", 40}, {"north", 50}}, true);
    ASSERT_TRUE(dialog->errors.empty()) << QJsonDocument(QJsonObject::fromVariantMap(dialog->errors[0])).toJson().toStdString();
    ShowLayer(url, "grey");
    ASSERT_TRUE(WaitFor([this] { return Stopped(); })) << Log();
    // The area box and the controls are drawn by the page and are not in the server's image, so
    // they are hidden before rendering.
    Run("map.getLayersByName('User Bounds Layer')[0].setVisibility(false);"
        "$('.olControlScaleLine, .olControlMousePosition, .olControlPanel, .olControlZoom, .olControlAttribution').hide();");
    // The map may show more than the bounds that were set, so the comparison uses the extent it
    // really has.
    const QJsonArray extent = Json("map.getExtent().toArray()").toArray();
    const QJsonObject size = Json("map.getSize()").toObject();
    ASSERT_EQ(extent.size(), 4);
    const int w = size["w"].toInt(), h = size["h"].toInt();
    ASSERT_EQ(w, 512);

    QImage shown(w, h, QImage::Format_ARGB32);
    shown.fill(Qt::white);
    {
        // The block ends the painter before the image's pixels are read.
        QPainter painter(&shown);
        page->mainFrame()->render(&painter);
    }
    // Seventeen significant digits carry a double through text unchanged; fewer could shift the
    // server's image against the page's.
    const QString box = QStringLiteral("%1,%2,%3,%4")
                            .arg(extent[0].toDouble(), 0, 'g', 17)
                            .arg(extent[1].toDouble(), 0, 'g', 17)
                            .arg(extent[2].toDouble(), 0, 'g', 17)
                            .arg(extent[3].toDouble(), 0, 'g', 17);
    const QImage drawn = QImage::fromData(LoopbackWms::Get(url + "&SERVICE=WMS&REQUEST=GetMap&LAYERS=grey&STYLES=&SRS=EPSG:4326&BBOX=" +
                                                           box + QStringLiteral("&WIDTH=%1&HEIGHT=%2&FORMAT=image/png").arg(w).arg(h)));
    ASSERT_EQ(drawn.size(), shown.size());
    // Painted over white in the same format as the page's image, so that transparent parts and the
    // PNG's own pixel format make no difference.
    QImage server(w, h, QImage::Format_ARGB32);
    server.fill(Qt::white);
    {
        QPainter painter(&server);
        painter.drawImage(0, 0, drawn);
    }
    // Counts pixels that differ by more than 3 grey levels. Under one hundredth may do so: in a
    // view of 512 by 512, fewer than 2621.
    int off = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (std::abs(qGray(shown.pixel(x, y)) - qGray(server.pixel(x, y))) > 3) ++off;
    EXPECT_LT(off, w * h / 100) << off << " pixels differ";
}

// Hides the map layer, puts plain colours behind the area box and looks for its sides in one row
// of pixels.
TEST_F(PreviewPageTest, TheAreaBoxStandsOutOnLightDarkAndYellowMaps)
{
    const QString url = LoopbackWms::Shared().MapServerUrl();
    RequestCaps(url);
    emit dialog->SetBounds(QVariantMap{{"west", 0}, {"south", 10}, {"east", 40}, {"north", 50}}, true);
    ShowLayer(url, "grey");
    ASSERT_TRUE(WaitFor([this] { return Stopped(); })) << Log();
    // The box fills the view; one step out it lies inside.
    const double zoom = Run("map.getZoom()").toDouble();
    // With the base layer hidden, the page's background shows through and can be set to any
    // colour. The controls could otherwise cross the row that is examined.
    Run("map.zoomOut(); map.baseLayer.setVisibility(false);"
        "$('.olControlScaleLine, .olControlMousePosition, .olControlPanel, .olControlZoom, .olControlAttribution').hide();");
    // The zoom is animated, for longer than a second on a loaded machine.
    ASSERT_TRUE(WaitFor([&] {
        // A lower zoom alone is not enough: while the tween plays, the box is still moving to its
        // final place.
        return Run(QStringLiteral("map.getZoom() < %1 && !(map.zoomTween && map.zoomTween.playing)").arg(zoom, 0, 'g', 17)).toBool();
    })) << zoom << " " << Run("map.getZoom()").toDouble();
    for (const char* ground : {"#ffffff", "#000000", "#f0c000", "#808080"}) {
        SCOPED_TRACE(ground);
        Run(QStringLiteral("$('#map').css('background', '%1');").arg(ground));
        QImage shown(page->viewportSize(), QImage::Format_ARGB32);
        shown.fill(Qt::transparent);
        {
            QPainter painter(&shown);
            page->mainFrame()->render(&painter);
        }
        // Across the middle row: the box's two sides, each a bright yellow
        // line with a dark edge on either side.
        const int y = shown.height() / 2;
        // None of the grounds counts as bright: white fails on blue (255), and the yellow #f0c000
        // on green, 192 against the 230 required.
        const auto bright = [&](int x) {
            const QRgb p = shown.pixel(x, y);
            return qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) < 60;
        };
        // Positions outside the image are not dark, so a line at the very edge fails. The grey
        // ground comes to exactly 128 and does not pass for an edge; on black, the ground itself
        // does.
        const auto dark = [&](int x) { return x >= 0 && x < shown.width() && qGray(shown.pixel(x, y)) < 128; };
        int sides = 0;
        for (int x = 0; x < shown.width(); ++x) {
            // Goes on only at the first pixel of a bright run. With 100 to 102 bright, 100 is
            // taken, `end` becomes 102, and 101 and 102 are skipped, so a line counts once
            // whatever its width.
            if (!bright(x) || (x > 0 && bright(x - 1))) continue;
            int end = x;
            while (end + 1 < shown.width() && bright(end + 1)) ++end;
            ++sides;
            // The neighbouring pixel may be a blend of the line and its edge, so the next one is
            // accepted too.
            EXPECT_TRUE(dark(x - 1) || dark(x - 2)) << "left of " << x;
            EXPECT_TRUE(dark(end + 1) || dark(end + 2)) << "right of " << end;
        }
        // The top and bottom of the box do not cross the middle row; more or fewer than two runs
        // means a stray or a missing line.
        EXPECT_EQ(sides, 2);
    }
}

TEST_F(PreviewPageTest, UnsupportedSystemsAndRefusedTilesAreReported)
{
    const LoopbackWms& wms = LoopbackWms::Shared();
    const QString special = wms.StaticUrl("special.xml");
    RequestCaps(special);
    ASSERT_TRUE(dialog->errors.empty()) << Log();

    // Only a lower-case code: refused, as an expected error.
    ShowLayer(special, "lower");
    // Nothing is waited for: the refusal has to be reported while the signal is being handled.
    ASSERT_EQ(dialog->errors.size(), 1u);
    EXPECT_EQ(dialog->errors[0].value("name").toString(), QStringLiteral("UnknownCrs"));
    EXPECT_TRUE(dialog->errors[0].value("expected").toBool());
    // The message gives the code in upper case although the layer has it in lower case.
    EXPECT_TRUE(dialog->errors[0].value("message").toString().startsWith(
        "The layer selected is referenced by the unsupported coordinate system(s): 'EPSG:4326'. Layers need"));
    // Several codes under one key: the first of the preference list.
    EXPECT_EQ(Run("layerGetProjectionCode(corlaCache.getLayer(" + corla::ScriptString(special) + ", 'WMS', 'multi'))").toString(),
              QStringLiteral("CRS:84"));
    // A name the server does not list.
    EXPECT_TRUE(Json(corla::MakeGetLayerScript(special, "WMS", "nosuch").chopped(1)).isUndefined());
    // The lookup above returned undefined and also reported an error. The list was not cleared, so
    // the UnknownCrs error is still its first entry.
    ASSERT_EQ(dialog->errors.size(), 2u);
    EXPECT_EQ(dialog->errors[1], (QVariantMap{{"name", "LayerLookup"},
                                              {"message", "There was a problem looking up layer information."},
                                              {"URL", special},
                                              {"service", "WMS"},
                                              {"layerName", "nosuch"}}));
    // A layer of one fixed size is one image.
    dialog->errors.clear();
    ShowLayer(special, "fixed");
    EXPECT_TRUE(Run("map.baseLayer instanceof OpenLayers.Layer.Image").toBool());
    // One tile in all, as the image is requested whole and not cut into a grid.
    EXPECT_TRUE(WaitFor([this] { return Run("map.baseLayer.tilesTotal").toInt() == 1; }, 10000));

    // A GetMap that the server refuses: its exception text.
    const QString url = wms.MapServerUrl();
    RequestCaps(url);
    // Cleared after the capabilities have come, so that errors[0] below can only stem from showing
    // the layer.
    dialog->errors.clear();
    ShowLayer(url, "broken");
    // Waits for the error and not for Stopped(), as the page makes another request to learn the
    // server's reason.
    ASSERT_TRUE(WaitFor([this] { return !dialog->errors.empty(); }, 60000)) << Log();
    const QVariantMap& error = dialog->errors[0];
    EXPECT_EQ(error.value("name").toString(), QStringLiteral("TileError"));
    EXPECT_EQ(error.value("message").toString(),
              QStringLiteral("There was a server problem while downloading an image.  The server reports:"));
    EXPECT_TRUE(error.value("URL").toString().contains("LAYERS=broken"));
    // MapServer names its function msDrawMap in the exception text, which shows that the server's
    // own words reach the dialog.
    EXPECT_TRUE(error.value("response").toString().contains("msDrawMap")) << error.value("response").toString().toStdString();
    EXPECT_TRUE(log.toPlainText().contains("Tile error, querying for details."));
}

// ---------------------------------------------------------------- the page itself

TEST_F(PreviewPageTest, AFailureInsideTheDialogsSignalsReachesItsErrorHandler)
{
    // A Mercator map whose coordinate bridge cannot carry the bounds.
    Run("map = new OpenLayers.Map('map', {projection: 'EPSG:3857'});"
        "map.addLayer(new OpenLayers.Layer.Vector('base', {isBaseLayer: true}));"
        "window.positionlib = {Transform: function () { return {name: 'gcsReason', message: 'No transformation.'}; }};");
    // The bounds are in degrees and the map in EPSG:3857, so both signals need the replaced
    // Transform(), which returns an error object in place of coordinates.
    emit dialog->SetBounds(QVariantMap{{"west", 1}, {"south", 2}, {"east", 3}, {"north", 4}}, true);
    emit dialog->SetBoundsCenter(QVariantMap{{"lat", 10}, {"lon", 10}, {"radiusKm", 100}});
    // One error for each signal, already there when the emits return; the first failure must not
    // keep the second signal from being handled.
    ASSERT_EQ(dialog->errors.size(), 2u) << Log();
    for (const QVariantMap& error : dialog->errors) {
        EXPECT_EQ(error.value("name").toString(), QStringLiteral("gcsReason"));
        EXPECT_EQ(error.value("message").toString(), QStringLiteral("No transformation."));
    }
}

TEST_F(PreviewPageTest, ThePageStaysOnItsOwnResourcesAndReadsNoLocalFiles)
{
    QWebFrame* frame = page->mainFrame();
    // Evaluated on the frame directly, not through Run(), so the page's error handler has no part
    // in what happens.
    frame->evaluateJavaScript(QStringLiteral("window.location = %1;").arg(corla::ScriptString(LoopbackWms::Shared().StaticUrl("page.html"))));
    EXPECT_TRUE(WaitFor([this] { return log.toPlainText().contains("Refused to leave the page for "); }));
    // The log shows the refusal, and the address shows that the page did in fact stay.
    EXPECT_EQ(frame->url().scheme(), QStringLiteral("qrc"));
    const QString read = frame->evaluateJavaScript(QStringLiteral(
        "(function () { var x = new XMLHttpRequest();"
        "  try { x.open('GET', 'file:///etc/hostname', false); x.send(); return x.responseText; }"
        "  catch (e) { return 'refused'; } })()")).toString();
    // The engine may either throw or return an empty text; any content means that the file was
    // read.
    EXPECT_TRUE(read.isEmpty() || read == QStringLiteral("refused")) << read.toStdString();
    EXPECT_FALSE(page->settings()->testAttribute(QWebSettings::PluginsEnabled));
    EXPECT_FALSE(page->settings()->testAttribute(QWebSettings::JavaEnabled));
}

}  // namespace
