/*
 * Answers calls from page scripts: the arguments arrive as a QVariantMap, are checked member by
 * member, and go back with the computed parts replaced. Transform builds two coordinate systems
 * from the codes, checks the pair and carries the source box across, while IsKnown only tries to
 * parse codes. The helpers report bad input by throwing, and both calls catch everything and let
 * ExceptionToErrorMap build the reply. ConnectCoordinateBridge has to run before scripts use the
 * object, since it also starts the coordinate-system library.
 */
#include "PositionLibBridge.h"

#include "Log.h"
#include "TextConversion.h"

#include <corlaipc/WmsCrs.h>

#include <commonlib/Exception.h>
#include <crskernel/KnownSystems.h>
#include <positionlib/CoordinateSystem.h>

#include <QWebFrame>
#include <QWebPage>

#include <exception>
#include <limits>

namespace corla {

namespace {

// The text is thrown as a bare GString, which ExceptionToErrorMap reports under the name
// "gcsReason", the same as reasons coming from the coordinate library.
[[noreturn]] void Fail(const QString& message)
{
    throw QStringToGString(message);
}

// A member read as a map; a list or a scalar reads as none.
QVariantMap MapMember(const QVariantMap& map, const QString& key)
{
    const QVariant v = map.value(key);
    return v.type() == QVariant::Map ? v.toMap() : QVariantMap();
}

// A number member; missing or not a number counts as 0.
double NumberMember(const QVariantMap& map, const QString& key)
{
    const QVariant v = map.value(key);
    switch (static_cast<QMetaType::Type>(v.type())) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toDouble();
    default:
        return 0.0;
    }
}

// Missing corners or coordinates are not an error: a map without "min" and "max" gives the box 0,
// 0, 0, 0.
shr::Box2d BoxFromMap(const QVariantMap& box)
{
    const QVariantMap min = MapMember(box, QStringLiteral("min"));
    const QVariantMap max = MapMember(box, QStringLiteral("max"));
    return shr::Box2d(NumberMember(min, QStringLiteral("x")), NumberMember(min, QStringLiteral("y")),
                      NumberMember(max, QStringLiteral("x")), NumberMember(max, QStringLiteral("y")));
}

QVariantMap BoxToMap(const shr::Box2d& box)
{
    return {{QStringLiteral("min"), QVariantMap{{QStringLiteral("x"), box.x0}, {QStringLiteral("y"), box.y0}}},
            {QStringLiteral("max"), QVariantMap{{QStringLiteral("x"), box.x1}, {QStringLiteral("y"), box.y1}}}};
}

QVariantMap RequiredMap(const QVariantMap& params, const QString& key)
{
    QVariantMap map = MapMember(params, key);
    // An absent key, a value that is not a map and an empty map are indistinguishable here, and
    // all three fail with the same message.
    if (map.isEmpty()) Fail(QStringLiteral("Missing argument '%1'").arg(key));
    return map;
}

QString RequiredType(const QVariantMap& params)
{
    const QString type = params.value(QStringLiteral("type")).toString();
    if (type.isEmpty()) Fail(QStringLiteral("Missing argument 'type'"));
    return type;
}

// The system of a {code} member; the code is taken as it stands.
PositionLib::CoordinateSystem CrsFromMap(const QVariantMap& system)
{
    const QString code = system.value(QStringLiteral("code")).toString();
    if (code.isEmpty()) Fail(QStringLiteral("Invalid argument: code is empty."));
    shr::GString error;
    const std::unique_ptr<gcs::CSDef> def = ParseWmsCrs(QStringToGString(code), error);
    // Error text counts as a failure even when a definition was returned, so a partly understood
    // code is refused.
    if (!def || !error.IsEmpty()) throw error;
    // Other kinds of definition can parse successfully; only a GCSDef can be made into the
    // CoordinateSystem returned here.
    const auto* gcsDef = dynamic_cast<const gcs::GCSDef*>(def.get());
    if (!gcsDef) Fail(QStringLiteral("The coordinate system of '%1' is not earth referenced.").arg(code));
    return PositionLib::CoordinateSystem(*gcsDef);
}

shr::Box2d TransformBox(const PositionLib::CoordinateSystemTransformer& transformer, const shr::Box2d& in)
{
    shr::Box2d out;
    transformer.Transform(in, out);
    constexpr double kBig = std::numeric_limits<double>::max();
    // The transformer reports trouble through the box itself: the universe box stands for no
    // projectable point, and a DBL_MAX in one or more edges for only some. Both are turned into
    // errors so that such values never reach the script as coordinates.
    if (out == PositionLib::kUniverseBox) Fail(QStringLiteral("None of the points in the source rectangle could be projected."));
    if (out.x0 == kBig || out.y0 == kBig || out.x1 == kBig || out.y1 == kBig)
        Fail(QStringLiteral("Not all of the points in the source rectangle can be projected."));
    return out;
}

}  // namespace

QVariantMap QtPositionLib::Transform(const QVariantMap& params) const
{
    // Starting from a copy of the arguments lets members unknown to this code travel back to the
    // script. On failure the copy is replaced as a whole, so an error reply holds none of them.
    QVariantMap result = params;
    try {
        const QString type = RequiredType(params);
        const QVariantMap src = RequiredMap(params, QStringLiteral("src"));
        QVariantMap dest = RequiredMap(params, QStringLiteral("dest"));
        // The type's value is checked after the presence of src and dest, so a call with an
        // unknown type and no src is told about the missing src.
        if (type != QLatin1String("wms")) Fail(QStringLiteral("Unknown server type '%1'").arg(type));
        const PositionLib::CoordinateSystem source = CrsFromMap(src);
        const PositionLib::CoordinateSystem target = CrsFromMap(dest);
        shr::GString reason;
        // As with parsing, a non-empty reason is a refusal even if the pair is called valid.
        if (!PositionLib::CoordinateSystemTransformer::IsValid(source, target, reason) || !reason.IsEmpty())
            throw reason;
        const PositionLib::CoordinateSystemTransformer transformer(source, target);
        const shr::Box2d box = TransformBox(transformer, BoxFromMap(MapMember(src, QStringLiteral("box"))));
        // dest is a local copy, so the box goes into it first and the copy then replaces the
        // member in the result. A box the caller put into dest is overwritten.
        dest.insert(QStringLiteral("box"), BoxToMap(box));
        result.insert(QStringLiteral("dest"), dest);
    } catch (...) {
        result = ExceptionToErrorMap();
    }
    return result;
}

QVariantMap QtPositionLib::IsKnown(const QVariantMap& params) const
{
    QVariantMap result = params;
    try {
        // Only the presence of a type is required; unlike in Transform, its value is not compared
        // with "wms".
        RequiredType(params);
        QVariantMap codes = RequiredMap(params, QStringLiteral("codes"));
        Log(4, QStringLiteral("Positionlib codes understood:"));
        for (auto it = codes.begin(); it != codes.end(); ++it) {
            shr::GString error;
            // Upper-casing applies to the lookup alone: "epsg:3857" is tried as "EPSG:3857" but
            // answered under the key the script sent. The error text is dropped, because an
            // unknown code is an ordinary answer here.
            const bool known = ParseWmsCrs(QStringToGString(it.key().toUpper()), error) != nullptr;
            Log(4, QStringLiteral("   %1: %2").arg(it.key()).arg(known ? 1 : 0));
            it.value() = known;
        }
        result.insert(QStringLiteral("codes"), codes);
    } catch (...) {
        result = ExceptionToErrorMap();
    }
    return result;
}

QVariantMap ExceptionToErrorMap()
{
    QString name, message;
    try {
        // Rethrowing the current exception lets one list of handlers serve every caller; with no
        // exception being handled, this statement would end the process. Handlers are tried from
        // the top, so the specific types come before the catch-all.
        throw;
    } catch (const shr::InternalErrorException& e) {
        name = QStringLiteral("internalError");
        message = QStringLiteral("Corla caught an InternalError '%1' %2(%3)")
                      .arg(GStringToQString(e.GetMessage()), GStringToQString(e.file))
                      .arg(e.line);
    } catch (const shr::Exception& e) {
        name = QStringLiteral("shrException");
        message = GStringToQString(e.GetMessage());
    } catch (const shr::GString& text) {
        name = QStringLiteral("gcsReason");
        message = GStringToQString(text);
    } catch (const std::exception& e) {
        name = QStringLiteral("stdException");
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        name = QStringLiteral("unkException");
        message = QStringLiteral("An unknown exception was caught.");
    }
    Log(1, QStringLiteral("Exception caught: %1  %2").arg(name, message));
    return {{QStringLiteral("name"), name}, {QStringLiteral("message"), message}};
}

// The frame does not take ownership of the bridge, so the caller must keep it alive while scripts
// can use it.
void AttachPositionLib(QtPositionLib* bridge, QWebFrame* frame)
{
    frame->addToJavaScriptWindowObject(QStringLiteral("positionlib"), bridge);
    frame->evaluateJavaScript(QStringLiteral("console.log('positionlib loaded.');"));
}

// The bridge is also the context object of the signal connection, so destroying it ends the
// connection and the lambda cannot run with a dead pointer.
void ConnectCoordinateBridge(QtPositionLib* bridge, QWebPage* page)
{
    if (!gcs::GCSIsInitialized()) gcs::GCSInitialize(nullptr, true);
    if (!page || !page->currentFrame())
        shr::ThrowInternalError(u"Corla", SHR_FILE, __LINE__, u"The preview page has no frame for the coordinate bridge.");
    QWebFrame* frame = page->currentFrame();
    AttachPositionLib(bridge, frame);
    // The page may still be loading its document, which starts with a new
    // window object: the bridge goes onto every new one as well.
    QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared, bridge,
                     [bridge, frame] { frame->addToJavaScriptWindowObject(QStringLiteral("positionlib"), bridge); });
}

}  // namespace corla
