// Running page scripts with a handler for their exceptions, the script
// texts that carry outside text, and the error box of a script's error.
#include "ConsolePage.h"
#include "CorlaTestSupport.h"
#include "JSHelpers.h"
#include "ScriptErrorSink.h"

#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>

namespace {

using corla_test::ConsolePage;

// Gives each test a fresh page with an empty document. The frame belongs to the page, so the
// pointer is good only as long as the page lives.
class JSHelpersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before a QWebPage is made.
        corla_test::EnsureGui();
        page = std::make_unique<ConsolePage>();
        page->mainFrame()->setHtml(QStringLiteral("<html><body></body></html>"));
        frame = page->mainFrame();
    }
    std::unique_ptr<ConsolePage> page;
    QWebFrame* frame = nullptr;
};

TEST_F(JSHelpersTest, ScriptsRunInsideAHandlerThatGetsTheirExceptions)
{
    // A local of the test body, so it is destroyed before the fixture's page. Scripts see it as
    // the global corla.
    corla_test::ScriptErrorSink sink;
    frame->addToJavaScriptWindowObject(QStringLiteral("corla"), &sink);

    // An empty script gives an invalid result but does not count as an error. A script that runs
    // gives the value of its last statement, here 40 + 2 = 42.
    EXPECT_FALSE(corla::EvaluateWithHandler(frame, QString(), "corla", "OnError").isValid());
    EXPECT_EQ(corla::EvaluateWithHandler(frame, "var a = 40; a + 2;", "corla", "OnError").toInt(), 42);
    EXPECT_TRUE(sink.errors.empty());

    // The exception reaches the native member, and the result is invalid.
    EXPECT_FALSE(corla::EvaluateWithHandler(frame, "throw {name: 'NoCaps', message: 'No layers.', URL: 'u'};", "corla",
                                            "OnError")
                     .isValid());
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0].value("name").toString(), QStringLiteral("NoCaps"));
    EXPECT_EQ(sink.errors[0].value("URL").toString(), QStringLiteral("u"));
    // The engine's own errors reach it too.
    EXPECT_FALSE(corla::EvaluateWithHandler(frame, "undefinedFunction();", "corla", "OnError").isValid());
    ASSERT_EQ(sink.errors.size(), 2u);

    // Without the object the console gets it.
    EXPECT_FALSE(corla::EvaluateWithHandler(frame, "throw {name: 'X', message: 'gone'};", "downloader", "OnError").isValid());
    ASSERT_FALSE(page->lines.empty());
    // The page has no global downloader, so the fallback line names the missing object, then the
    // error's name and message.
    EXPECT_EQ(page->lines.back(), QStringLiteral("No downloader, error caught: X gone"));
    corla::EvaluateWithHandler(frame, "throw {name: 'Y', message: 'to the console'};", "console", "error");
    // The console object does exist, so its error member gets the exception object itself, which
    // is printed as an object and not as its message.
    EXPECT_EQ(page->lines.back(), QStringLiteral("[object Object]"));
    EXPECT_EQ(sink.errors.size(), 2u);
}

TEST_F(JSHelpersTest, OutsideTextStaysData)
{
    // The stubs return their arguments as they got them, so a list equal to the input shows that
    // quoting changed nothing and kept the order.
    corla::EvaluateJavaScript(frame, "var corlaCache = {getLayer: function (u, t, n) { return [u, t, n]; },"
                                     " getLayerNames: function (u, s) { return [u, s]; }};"
                                     "function clearCaches(u, s) { return [u, s]; }"
                                     "var dataSourceTester = {testWmsGetCapabilities: function (o) { return [o.url]; }};");
    const QString url = QStringLiteral("http://maps.example/wms?a='b'&c=\"d\"\\");
    // Carries both kinds of quote, the two Unicode line separators, which older JavaScript engines
    // take as line ends inside a literal, and a tail that would set window.ran if the string were
    // closed early.
    const QString name = QStringLiteral("it's \"quoted\"\u2028next\u2029line'); window.ran = 1; ('");
    const QVariantList three{url, QStringLiteral("WMS"), name};
    EXPECT_EQ(corla::EvaluateJavaScript(frame, corla::MakeGetLayerScript(url, "WMS", name)).toList(), three);
    EXPECT_EQ(corla::EvaluateJavaScript(frame, corla::MakeGetLayerNamesScript(url, name)).toList(), (QVariantList{url, name}));
    EXPECT_EQ(corla::EvaluateJavaScript(frame, corla::MakeClearCachesScript(name, url)).toList(), (QVariantList{name, url}));
    EXPECT_EQ(corla::EvaluateJavaScript(frame, corla::MakeTestCapabilitiesScript(name)).toList(), QVariantList{name});
    // An unset property comes back as an invalid variant, which shows that the tail did not run.
    EXPECT_FALSE(corla::EvaluateJavaScript(frame, "window.ran").isValid());
    EXPECT_EQ(corla::ScriptString(QStringLiteral("a\"b\u2028")), QStringLiteral("\"a\\\"b\\u2028\""));
}

// Six significant digits round 1234567.89 to 1.23457e+06, which JavaScript reads as a number,
// while 25000 stays in plain notation.
TEST(JSHelpers, UserBoundsSizeScriptWritesTheScaleInSixDigits)
{
    EXPECT_EQ(corla::MakeUserBoundsSizeScript(1234567.89),
              QStringLiteral("getUserBoundsSizePixels(OpenLayers.Util.getResolutionFromScale(1.23457e+06, getMapUnits()));"));
    EXPECT_TRUE(corla::MakeUserBoundsSizeScript(25000).contains(QStringLiteral("(25000, ")));
}

TEST(JSHelpers, ScriptErrorsAreShownOncePerServer)
{
    corla_test::EnsureGui();
    std::set<QString> reported;
    // The set reported is carried from call to call, while each call has its own BoxAnswerer, so a
    // count of 0 means that this very error opened no box.
    const auto shown = [&reported](const QVariantMap& error) {
        corla_test::BoxAnswerer answerer;
        corla::ReportJSError(error, reported, nullptr);
        EXPECT_TRUE(answerer.seen.shown == 0 || answerer.seen.title == "Download Online Maps Error (JS)");
        return answerer.seen.shown ? answerer.seen.text : std::string("<none>");
    };

    // Without a URL: every time, with the details and the reporter's own source.
    const QVariantMap plain{{"name", "TileError"}, {"message", "The tile failed."}, {"response", "<xml/>"}};
    const std::string first = shown(plain);
    // Only the start is compared, with rfind(..., 0) as a starts-with test, which leaves the line
    // number after the bracket open.
    EXPECT_EQ(first.rfind("The tile failed.\nDetails:\n'response' = '<xml/>'\n\n\nsource: src/JSHelpers (", 0), 0u) << first;
    EXPECT_EQ(shown(plain), first);

    // URLs that differ only in their query count as one server.
    QVariantMap server{{"name", "XMLRequestFailure"}, {"message", "No answer."}, {"URL", "http://a.example/wms?x=1"},
                       {"sourceURL", "qrc:///QtTest/html/util.js"}, {"line", 42}};
    const std::string once = shown(server);
    // The error's own sourceURL and line take the place of the reporter's, and the URL is not
    // listed as a detail.
    EXPECT_EQ(once, "No answer.\nsource: qrc:///QtTest/html/util.js (42)");
    server["URL"] = "http://a.example/wms?x=2";
    EXPECT_EQ(shown(server), "<none>");
    server["URL"] = "http://b.example/wms";
    EXPECT_NE(shown(server), "<none>");

    // An expected error shows its message alone.
    EXPECT_EQ(shown({{"name", "UnknownCrs"}, {"message", "Unsupported."}, {"expected", true}, {"code", "EPSG:2"},
                     {"sourceURL", "x.js"}, {"line", 3}}),
              "Unsupported.");
}

}  // namespace
