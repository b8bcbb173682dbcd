// How Corla's native side runs its pages' scripts and shows what they
// report: a script always runs inside a handler that hands its exception to
// a chosen native (or console) member, and a script error object becomes an
// error box, once per server.
//
// Scripts that carry outside text (addresses, service types, layer names)
// get it as JSON string literals (ScriptString), so that a quote in a name
// stays data and runs nothing.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <set>

class QWebFrame;
class QWidget;

namespace corla {

// The frame's result of the script.
QVariant EvaluateJavaScript(QWebFrame* frame, const QString& script);

// The source of a script function of one argument `err` that calls
// objectName.memberName(err) when that global and member exist, and
// otherwise writes "No <objectName>, error caught: <name> <message>" to
// the console's error output.
QString MakeJsErrorHandler(const QString& objectName, const QString& memberName);

// Runs the script in a try block whose catch hands the exception to the
// function of MakeJsErrorHandler. The script's completion value; invalid
// when it threw, and for an empty script (which is not run).
QVariant EvaluateWithHandler(QWebFrame* frame, const QString& script, const QString& objectName,
                             const QString& memberName);

// "getUserBoundsSizePixels(OpenLayers.Util.getResolutionFromScale(<scale>, getMapUnits()));"
// with the scale in six significant digits.
QString MakeUserBoundsSizeScript(double scale);

// The text as a script string literal: JSON's quoting, with U+2028 and
// U+2029 escaped as well.
QString ScriptString(const QString& text);
// The page scripts that take a server's address, service type and layer name.
QString MakeGetLayerScript(const QString& url, const QString& type, const QString& name);
QString MakeGetLayerNamesScript(const QString& url, const QString& service);
QString MakeClearCachesScript(const QString& url, const QString& service);
QString MakeTestCapabilitiesScript(const QString& url);

// Shows a script error object in the error box "Download Online Maps Error
// (JS)": its message, with the other members as details and its source
// line unless it is expected. An error whose URL (without its query) is
// already in `reported` is dropped; otherwise that URL is added.
void ReportJSError(const QVariantMap& error, std::set<QString>& reported, QWidget* parent = nullptr);

}  // namespace corla
