// The coordinate bridge as the preview page's scripts call it: boxes carried
// between map-service systems, the codes the program knows, and the error
// objects of every failure.
#include "ConsolePage.h"
#include "CorlaTestSupport.h"
#include "PositionLibBridge.h"
#include <corlaipc/WmsCrs.h>

#include <commonlib/Exception.h>
#include <crskernel/KnownSystems.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebFrame>
#include <QWebPage>

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using corla_test::ConsolePage;

// Gives each test a new page with the bridge attached to its main frame. Tests then mostly go the
// way a script does: Call() evaluates a positionlib function in the page and reads the answer back
// as JSON.
class PositionLibBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        corla_test::EnsureGui();
        // The library's state belongs to the whole process, so only the first test that gets here
        // initializes it.
        if (!gcs::GCSIsInitialized()) gcs::GCSInitialize(nullptr, true);
        page = std::make_unique<ConsolePage>();
        // The document goes in before the bridge is attached, since loading a new one clears the
        // objects that were added to the frame's script window.
        page->mainFrame()->setHtml(QStringLiteral("<html><body></body></html>"));
        corla::AttachPositionLib(&bridge, page->mainFrame());
    }

    // The script's call of a bridge function on the argument, as JSON.
    QJsonObject Call(const QString& function, const QString& argument)
    {
        // The argument is script source, not a string value, so object literals can be passed as
        // they are. Both places are filled in one arg() call, so a percent sign in the argument is
        // not taken for a place marker.
        const QString script = QStringLiteral("JSON.stringify(positionlib.%1(%2));").arg(function, argument);
        const QVariant text = page->mainFrame()->evaluateJavaScript(script);
        // A script that throws yields an invalid value; the test then fails here and the returned
        // object is empty.
        EXPECT_TRUE(text.isValid()) << script.toStdString();
        return QJsonDocument::fromJson(text.toString().toUtf8()).object();
    }

    // Declared before the page and so destroyed after it: the frame never outlives the object its
    // scripts call.
    corla::QtPositionLib bridge;
    std::unique_ptr<ConsolePage> page;
};

// proj_trans_bounds on the same box, longitude and easting first.
std::array<double, 4> ProjBounds(const char* from, const char* to, const std::array<double, 4>& box)
{
    PJ* op = proj_create_crs_to_crs(nullptr, from, to, nullptr);
    // EPSG:4326 is defined with latitude first. The normalized operation takes and gives longitude
    // or easting first, as the bridge's boxes do. It is an object of its own, so both are
    // destroyed below.
    PJ* norm = proj_normalize_for_visualization(nullptr, op);
    std::array<double, 4> out{};
    // The 21 is the number of extra points PROJ tries along each edge, because a projected edge
    // can bulge beyond its corners.
    EXPECT_TRUE(proj_trans_bounds(nullptr, norm, PJ_FWD, box[0], box[1], box[2], box[3], &out[0], &out[1], &out[2],
                                  &out[3], 21));
    proj_destroy(norm);
    proj_destroy(op);
    return out;
}

QString BoxScript(const std::array<double, 4>& b)
{
    // 17 significant digits are enough for a double to come back from text exactly, which the
    // comparison of the returned source box relies on.
    return QStringLiteral("{min: {x: %1, y: %2}, max: {x: %3, y: %4}}")
        .arg(b[0], 0, 'g', 17)
        .arg(b[1], 0, 'g', 17)
        .arg(b[2], 0, 'g', 17)
        .arg(b[3], 0, 'g', 17);
}

// A missing or non-numeric member reads as 0, so a caller checks for an error object first.
std::array<double, 4> BoxOf(const QJsonObject& box)
{
    return {box["min"].toObject()["x"].toDouble(), box["min"].toObject()["y"].toDouble(),
            box["max"].toObject()["x"].toDouble(), box["max"].toObject()["y"].toDouble()};
}

TEST_F(PositionLibBridgeTest, BoxesAgreeWithPROJBothWaysAndKeepTheArguments)
{
    // The line was written to the console while SetUp() attached the bridge.
    EXPECT_NE(std::find(page->lines.begin(), page->lines.end(), QStringLiteral("positionlib loaded.")), page->lines.end());

    const std::array<double, 4> degrees{-10.5, 40.25, 20.75, 60.125};
    const QString args = QStringLiteral("{type: 'wms', src: {code: 'EPSG:4326', box: %1}, dest: {code: 'EPSG:3857'}}")
                             .arg(BoxScript(degrees));
    const QJsonObject result = Call("Transform", args);
    ASSERT_FALSE(result.contains("name")) << result["message"].toString().toStdString();
    // Type and source come back as they were passed.
    EXPECT_EQ(result["type"].toString(), QStringLiteral("wms"));
    EXPECT_EQ(result["src"].toObject()["code"].toString(), QStringLiteral("EPSG:4326"));
    // Compared without a tolerance: the source box must come back unchanged, not recomputed.
    EXPECT_EQ(BoxOf(result["src"].toObject()["box"].toObject()), degrees);
    EXPECT_EQ(result["dest"].toObject()["code"].toString(), QStringLiteral("EPSG:3857"));

    const auto metres = BoxOf(result["dest"].toObject()["box"].toObject());
    const auto expected = ProjBounds("EPSG:4326", "EPSG:3857", degrees);
    // The tolerance is a millionth of the longer side, here about 3.5 million metres, so some 3.5
    // m.
    const double extent = std::max(expected[2] - expected[0], expected[3] - expected[1]);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(metres[i], expected[i], 1e-6 * extent) << i;

    // And back, from the metres PROJ gave.
    const QJsonObject back = Call("Transform", QStringLiteral("{type: 'wms', src: {code: 'EPSG:3857', box: %1}, "
                                                              "dest: {code: 'EPSG:4326'}}")
                                                   .arg(BoxScript(expected)));
    ASSERT_FALSE(back.contains("name")) << back["message"].toString().toStdString();
    const auto again = BoxOf(back["dest"].toObject()["box"].toObject());
    const auto expectedBack = ProjBounds("EPSG:3857", "EPSG:4326", expected);
    for (int i = 0; i < 4; ++i) {
        // 31 is roughly the width of the box in degrees, 20.75 + 10.5 = 31.25, so this is again a
        // millionth of the side.
        EXPECT_NEAR(again[i], expectedBack[i], 1e-6 * 31.0) << i;
        // Mercator keeps meridians and parallels straight along the axes, so a box maps to a box
        // and the way back returns the first one with no growth.
        EXPECT_NEAR(again[i], degrees[i], 1e-6) << i;
    }

    // CRS:84 is longitude first as well; a missing box is the point (0, 0).
    const QJsonObject crs84 = Call("Transform", "{type: 'wms', src: {code: 'CRS:84', box: {min: {x: 'a'}}}, dest: {code: 'EPSG:3857'}}");
    ASSERT_FALSE(crs84.contains("name")) << crs84["message"].toString().toStdString();
    // The x of 'a' is no number and the other coordinates are absent; all count as 0, and (0, 0)
    // in degrees is (0, 0) in metres.
    for (double v : BoxOf(crs84["dest"].toObject()["box"].toObject())) EXPECT_NEAR(v, 0.0, 1e-9);
}

TEST_F(PositionLibBridgeTest, FailuresAnswerErrorObjects)
{
    struct Case {
        const char* args;
        std::string message;
    };
    // The common beginning of these messages is kept as UTF-16 and converted to UTF-8 here to
    // match the expected strings.
    const auto malformed = [](const char* rest) {
        return QString::fromUtf16(corla::kMalformedWmsCrs).toStdString() + rest;
    };
    const Case cases[] = {
        {"{}", "Missing argument 'type'"},
        {"{type: ''}", "Missing argument 'type'"},
        {"{type: 'wms'}", "Missing argument 'src'"},
        {"{type: 'wms', src: [1, 2], dest: {code: 'EPSG:3857'}}", "Missing argument 'src'"},
        {"{type: 'wms', src: {code: 'EPSG:4326'}}", "Missing argument 'dest'"},
        {"{type: 'wms', src: {code: 'EPSG:4326'}, dest: 'EPSG:3857'}", "Missing argument 'dest'"},
        {"{type: 'WMS', src: {code: 'EPSG:4326'}, dest: {code: 'EPSG:3857'}}", "Unknown server type 'WMS'"},
        {"{type: 'wms', src: {box: {}}, dest: {code: 'EPSG:3857'}}", "Invalid argument: code is empty."},
        {"{type: 'wms', src: {code: 'EPSG:4326'}, dest: {code: 'epsg:3857'}}",
         malformed("Expected CRS, EPSG, or AUTO2 for first parameter, found 'epsg'")},
        {"{type: 'wms', src: {code: 'CRS:88'}, dest: {code: 'EPSG:3857'}}",
         "WMS CRS code 88 indicates a coordinate system with a vertical datum.  Vertical datums are not supported."},
        {"{type: 'wms', src: {code: 'EPSG:4326'}, dest: {code: 'EPSG:x\\u2028'}}",
         malformed("Expected numeric token for code number parameter, found 'x\u2028'")},
        // A box reaching beyond a pole, and one wholly beyond it.
        {"{type: 'wms', src: {code: 'EPSG:4326', box: {min: {x: -10, y: 70}, max: {x: 10, y: 90.5}}}, dest: {code: 'EPSG:3857'}}",
         "Not all of the points in the source rectangle can be projected."},
        {"{type: 'wms', src: {code: 'EPSG:4326', box: {min: {x: -10, y: 95}, max: {x: 10, y: 100}}}, dest: {code: 'EPSG:3857'}}",
         "None of the points in the source rectangle could be projected."},
    };
    for (const Case& c : cases) {
        // A capture for each case, so a line logged by an earlier case cannot satisfy the check.
        corla_test::LogCapture log;
        const QJsonObject result = Call("Transform", QString::fromUtf8(c.args));
        // An error object has these two members and no others. QJsonObject lists its keys sorted,
        // hence "message" before "name".
        EXPECT_EQ(result.keys(), (QStringList{"message", "name"})) << c.args;
        EXPECT_EQ(result["name"].toString().toStdString(), "gcsReason") << c.args;
        EXPECT_EQ(result["message"].toString().toStdString(), c.message) << c.args;
        EXPECT_TRUE(log.Has("Exception caught: gcsReason  " + c.message)) << log.Text();
    }

    // Boxes with a coordinate that is no number have no point to carry over.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        // Built in C++ and handed to Transform() directly, so the NaN or infinity arrives as a
        // double without passing through script text. One such coordinate is enough to fail the
        // whole box, although its other three are ordinary numbers.
        const QVariantMap params{
            {"type", "wms"},
            {"src", QVariantMap{{"code", "EPSG:4326"},
                                {"box", QVariantMap{{"min", QVariantMap{{"x", 0.0}, {"y", bad}}},
                                                    {"max", QVariantMap{{"x", 10.0}, {"y", 10.0}}}}}}},
            {"dest", QVariantMap{{"code", "EPSG:3857"}}}};
        EXPECT_EQ(bridge.Transform(params),
                  (QVariantMap{{"name", "gcsReason"}, {"message", "None of the points in the source rectangle could be projected."}}))
            << bad;
    }
}

TEST_F(PositionLibBridgeTest, IsKnownUpperCasesEachCodeAndAnswersForEach)
{
    corla_test::LogCapture log;
    // The codes are the keys of the object; their values are of mixed kinds on purpose and have no
    // effect on the answer.
    const QJsonObject result =
        Call("IsKnown", "{type: 'wms', codes: {'epsg:4326': 1, 'CRS:88': 'x', 'EPSG:999999': null, 'CRS:84': {}, "
                        "'AUTO2:42001,1,-100,45': 0, 'nonsense\\'); alert(1); (\\'': 0}}");
    ASSERT_FALSE(result.contains("name")) << result["message"].toString().toStdString();
    EXPECT_EQ(result["type"].toString(), QStringLiteral("wms"));
    const QJsonObject codes = result["codes"].toObject();
    EXPECT_EQ(codes.size(), 6);
    // The answer is filed under the caller's own spelling. Lower case is accepted here, whereas
    // Transform refuses 'epsg:3857'.
    EXPECT_EQ(codes["epsg:4326"], QJsonValue(true));
    EXPECT_EQ(codes["CRS:88"], QJsonValue(false));
    EXPECT_EQ(codes["EPSG:999999"], QJsonValue(false));
    EXPECT_EQ(codes["CRS:84"], QJsonValue(true));
    EXPECT_EQ(codes["AUTO2:42001,1,-100,45"], QJsonValue(true));
    // The quotes and brackets are part of the key and come back as plain text, with the code
    // answered as unknown.
    EXPECT_EQ(codes["nonsense'); alert(1); ('"], QJsonValue(false));
    EXPECT_TRUE(log.Has("Positionlib codes understood:"));
    EXPECT_TRUE(log.Has("   epsg:4326: 1"));
    EXPECT_TRUE(log.Has("   CRS:88: 0"));

    // An array, an empty object and no codes at all are treated alike, as a missing argument.
    for (const char* args : {"{type: 'wms', codes: ['EPSG:4326']}", "{type: 'wms', codes: {}}", "{type: 'wms'}"}) {
        const QJsonObject error = Call("IsKnown", args);
        EXPECT_EQ(error["name"].toString(), QStringLiteral("gcsReason")) << args;
        EXPECT_EQ(error["message"].toString(), QStringLiteral("Missing argument 'codes'")) << args;
    }
    // The type is required even when the codes are in order.
    EXPECT_EQ(Call("IsKnown", "{codes: {'EPSG:4326': 1}}")["message"].toString(), QStringLiteral("Missing argument 'type'"));
}

TEST_F(PositionLibBridgeTest, ExceptionsBecomeErrorObjectsByKind)
{
    struct Case {
        std::function<void()> raise;
        QString name, message;
    };
    // One case for each kind of exception. Only the internal error has its source file and line
    // put into the message; the library's own exception gives just its text, and a thrown int,
    // which carries none, gets a fixed sentence.
    const std::vector<Case> cases = {
        {[] { throw shr::InternalErrorException(u"M", u"src/X.cpp", 12, u"broken"); }, "internalError",
         "Corla caught an InternalError 'broken' src/X.cpp(12)"},
        {[] { throw shr::Exception(u"M", u"f", 1, u"library says no"); }, "shrException", "library says no"},
        {[] { throw shr::GString(u"a reason"); }, "gcsReason", "a reason"},
        {[] { throw std::runtime_error("standard"); }, "stdException", "standard"},
        {[] { throw 42; }, "unkException", "An unknown exception was caught."},
    };
    for (const Case& c : cases) {
        corla_test::LogCapture log;
        QVariantMap error;
        try {
            c.raise();
        } catch (...) {
            // The function takes no argument and works on the exception being handled, so it has
            // to be called inside the catch block.
            error = corla::ExceptionToErrorMap();
        }
        EXPECT_EQ(error, (QVariantMap{{"name", c.name}, {"message", c.message}}));
        EXPECT_TRUE(log.Has(QStringLiteral("Exception caught: %1  %2").arg(c.name, c.message).toStdString()));
    }

    // The bridge needs a frame to be attached to.
    EXPECT_THROW(corla::ConnectCoordinateBridge(&bridge, nullptr), shr::InternalErrorException);
    // The same bridge object is connected to a second page while the fixture's page still has it.
    // This page is local and goes before the bridge does.
    ConsolePage other;
    other.mainFrame()->setHtml(QStringLiteral("<html></html>"));
    corla::ConnectCoordinateBridge(&bridge, &other);
    // Asks only whether the function can be seen from the script, without calling it.
    EXPECT_EQ(other.mainFrame()->evaluateJavaScript("typeof positionlib.Transform").toString(), QStringLiteral("function"));
}

}  // namespace
