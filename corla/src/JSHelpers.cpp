/*
 * Builds script text for a web frame, runs it there, and turns script error objects into error
 * boxes. The script makers only return text; it runs once it is given to EvaluateJavaScript, or to
 * EvaluateWithHandler, which first wraps it in a try block. Addresses, service types and layer
 * names pass through ScriptString on their way into a script, while object and member names go in
 * as bare code.
 */
#include "JSHelpers.h"

#include "DataSource.h"
#include "ErrorReporting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebFrame>

namespace corla {

QVariant EvaluateJavaScript(QWebFrame* frame, const QString& script)
{
    return frame ? frame->evaluateJavaScript(script) : QVariant();
}

QString MakeJsErrorHandler(const QString& objectName, const QString& memberName)
{
    // The typeof test comes first because reading an undeclared global would itself throw. Both
    // names become code, so they must be valid script names. In the fallback, err is tested before
    // its members are read, since a script can throw null or undefined.
    return QStringLiteral(
               "(function (err) {\n"
               "  if (typeof %1 !== 'undefined' && %1 && %1.%2) {\n"
               "    %1.%2(err);\n"
               "  } else {\n"
               "    console.error('No %1, error caught: ' + (err && err.name) + ' ' + (err && err.message));\n"
               "  }\n"
               "})")
        .arg(objectName, memberName);
}

QVariant EvaluateWithHandler(QWebFrame* frame, const QString& script, const QString& objectName,
                             const QString& memberName)
{
    if (script.isEmpty()) return QVariant();
    // One arg call with both texts fills the places in a single pass, so a %2 inside the script
    // stays as it is. The line break after the script keeps a trailing line comment in it from
    // swallowing the closing brace.
    const QString wrapped = QStringLiteral("try {          \n  %1           \n} catch(err) { \n  %2(err);     \n}              \n")
                                .arg(script, MakeJsErrorHandler(objectName, memberName));
    return EvaluateJavaScript(frame, wrapped);
}

QString MakeUserBoundsSizeScript(double scale)
{
    return QStringLiteral("getUserBoundsSizePixels(OpenLayers.Util.getResolutionFromScale(%1, getMapUnits()));")
        .arg(scale);
}

QString ScriptString(const QString& text)
{
    // A one-element array is the JSON encoder's way to quote a bare string.
    QString literal = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    // Drops the array's brackets: ["a"] with 5 characters becomes "a" with 3, its quotes included.
    literal = literal.mid(1, literal.size() - 2);
    // JSON allows these two separators unescaped, but older JavaScript ends a line at them, which
    // would break the literal.
    literal.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    literal.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    return literal;
}

QString MakeGetLayerScript(const QString& url, const QString& type, const QString& name)
{
    return QStringLiteral("corlaCache.getLayer(%1, %2, %3);").arg(ScriptString(url), ScriptString(type), ScriptString(name));
}

QString MakeGetLayerNamesScript(const QString& url, const QString& service)
{
    return QStringLiteral("corlaCache.getLayerNames(%1, %2);").arg(ScriptString(url), ScriptString(service));
}

QString MakeClearCachesScript(const QString& url, const QString& service)
{
    return QStringLiteral("clearCaches(%1, %2);").arg(ScriptString(url), ScriptString(service));
}

QString MakeTestCapabilitiesScript(const QString& url)
{
    return QStringLiteral("dataSourceTester.testWmsGetCapabilities({url: %1});").arg(ScriptString(url));
}

void ReportJSError(const QVariantMap& error, std::set<QString>& reported, QWidget* parent)
{
    QString message = error.value(QStringLiteral("message")).toString();
    const bool expected = error.value(QStringLiteral("expected")).toBool();
    const QString url = error.value(QStringLiteral("URL")).toString();
    const QString source = error.value(QStringLiteral("sourceURL")).toString();
    const int line = error.value(QStringLiteral("line")).toInt();

    QVariantMap rest = error;
    for (const char* key : {"name", "message", "expected", "sourceURL", "URL", "line"}) rest.remove(QLatin1String(key));
    const QString details = DumpVariantMap(rest, QString());
    if (!expected && !details.isEmpty()) message += QStringLiteral("\nDetails:\n") + details + QLatin1Char('\n');

    // Addresses that differ only in their query count as one: host/wms?a=1 and host/wms?a=2 both
    // give the key host/wms.
    const int query = url.indexOf(QLatin1Char('?'));
    const QString key = query < 0 ? url : url.left(query);
    // An error without a URL has an empty key and is never dropped. The key is stored for expected
    // errors too, so a later unexpected error from the same address is not shown.
    if (!key.isEmpty() && !reported.insert(key).second) return;

    if (!expected)
        message += QStringLiteral("\nsource: %1 (%2)")
                       .arg(source.isEmpty() ? QStringLiteral("src/JSHelpers") : source)
                       .arg(line != 0 ? line : __LINE__);
    ReportError(QStringLiteral("Download Online Maps Error (JS)"), message, parent);
}

}  // namespace corla
