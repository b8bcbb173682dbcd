/*
 * Turns a decoded request into one call on the receiver. The request's text is parsed into a map,
 * "target" and then "type" choose a handler, and the handler checks the fields it needs before it
 * builds a transfer object or passes on a help topic. Failures leave by exception, except for a
 * refused image path or help topic, which is logged and ends the message quietly. No state is kept
 * between messages.
 */
#include <corlaipc/CorlaMessages.h>

#include <corlaipc/WmsCrs.h>

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <crskernel/Warp.h>
#include <vtexchange/BitmapFile.h>
#include <vtexchange/TrObjects.h>

namespace corla {

namespace {

[[noreturn]] void Refuse(const shr::GString& message = shr::GString())
{
    shr::ThrowInternalError(u"Corla-stub", SHR_FILE, __LINE__, message);
}

// The pointer leads into the message itself and is valid only as long as the message lives. Null
// means that the key is absent; a key with an empty value still gives a pointer.
const shr::GString* Find(const Message& message, const char16_t* key)
{
    const auto it = message.find(key);
    return it == message.end() ? nullptr : &it->second;
}

const shr::GString& Required(const Message& message, const char16_t* key)
{
    const shr::GString* value = Find(message, key);
    if (!value) Refuse();
    return *value;
}

// Shows a coordinate-system failure and ends the message as an unknown code does.
[[noreturn]] void CrsFailed(IoTransfer& receiver, const shr::GString& text, int line)
{
    // The user sees the reason first, and the abort then ends the message. The line comes from the
    // caller, so the report points to the check that failed.
    receiver.GetError().ErrorMsg(u"Projection code lookup failed.", text, u"CorlaStub", SHR_FILE, line);
    throw shr::AbortException(u"Corla", SHR_FILE, line);
}

}  // namespace

Bytes OnPipeMessage(IoTransfer& receiver, const Bytes& request)
{
    shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Read %ud bytes", static_cast<unsigned>(request.size()));
    // A request of no bytes is accepted and does nothing, whereas one with bytes but no "target"
    // raises an error.
    if (!request.empty()) HandleMessage(receiver, ParseMessage(request));
    return {};
}

void HandleMessage(IoTransfer& receiver, const Message& message)
{
    const shr::GString& target = Required(message, u"target");
    if (target == u"import") HandleImport(receiver, message);
    else if (target == u"help") HandleHelp(receiver, message);
    else Refuse();
}

void HandleImport(IoTransfer& receiver, const Message& message)
{
    const shr::GString& type = Required(message, u"type");
    if (type == u"layer") HandleLayer(receiver, message);
    else if (type == u"crs") HandleCrs(receiver, message);
    else if (type == u"bitmap") HandleBitmap(receiver, message);
    else Refuse();
}

void HandleLayer(IoTransfer& receiver, const Message& message)
{
    vtio::TrLayer layer;
    // When a message has both keys, "begin" wins and "end" is ignored.
    if (const shr::GString* begin = Find(message, u"begin")) {
        layer = vtio::TrLayer(vtio::TrLayer::BEGIN, *begin);
    } else if (const shr::GString* end = Find(message, u"end")) {
        layer = vtio::TrLayer(vtio::TrLayer::END, *end);
    } else {
        Refuse();
    }
    receiver.Transfer(layer);
}

void HandleCrs(IoTransfer& receiver, const Message& message)
{
    shr::GString error;
    // The code is resolved before the numbers are read, so an unknown code is shown to the user
    // even if the image's size is missing too. A missing or malformed number raises an internal
    // error instead.
    std::unique_ptr<gcs::CSDef> system = ParseWmsCrs(Required(message, u"wmsProjCode"), error);
    if (!system) CrsFailed(receiver, error, __LINE__);
    const double width = GetNumber(message, u"bitmapWidth");
    const double height = GetNumber(message, u"bitmapHeight");
    const shr::Box2d bounds = ReadBounds(message);
    const auto coefficients = PixelToBoundsCoefficients(width, height, bounds);
    if (!coefficients)
        CrsFailed(receiver, u"The image has no size or its bounds have no extent: it cannot be placed.", __LINE__);
    gcs::WarpDef warp(gcs::WARP_COEFFICIENTS);
    warp.SetCoefficients(coefficients->data());
    // The codes give earth systems only.
    static_cast<gcs::GCSDef&>(*system).SetWarp(&warp);
    vtio::TrCRS crs(std::shared_ptr<gcs::CSDef>(std::move(system)));
    receiver.Transfer(crs);
}

void HandleBitmap(IoTransfer& receiver, const Message& message)
{
    const shr::GString& path = Required(message, u"bitmapFile");
    shr::GString reason;
    // This check must stay ahead of ReadBitmapFile, so that a path named by a message is not
    // opened until it is known to lie in the cache folder.
    if (!IsCachedBitmapPath(path, CacheFolder(), reason)) {
        shr::g_Logger.SendVA(shr::LOG_ERROR, u"Downloaded image '%s' refused: %s", path, reason);
        return;
    }
    std::unique_ptr<pxm::GCachedBitmap> bitmap = vtio::ReadBitmapFile(path, reason);
    // Unlike a refused path, an image that cannot be read raises an error, with the reader's
    // reason in it.
    if (!bitmap) Refuse(reason);
    shr::Box2d bounds = ReadBounds(message);
    // Extents are optional: without them the bounds stay as sent.
    if (const shr::Box2d* extents = receiver.GetExtents()) bounds = SnapToExtents(bounds, *extents);
    vtio::TrImage image(std::move(bitmap), bounds);
    // Both attributes are optional, and one that is absent from the message is not set at all.
    for (const char16_t* key : {u"VT_DataSource", u"VT_LayerTitle"})
        if (const shr::GString* value = Find(message, key)) image.GetAttributes().Set(key, *value);
    receiver.Transfer(image);
}

void HandleHelp(IoTransfer& receiver, const Message& message)
{
    const shr::GString& topic = Required(message, u"topic");
    if (!IsPlainHelpTopic(topic)) {
        // The log gets the topic's length and not its text, which at this point may hold any
        // characters.
        shr::g_Logger.SendVA(shr::LOG_ERROR, u"Help topic refused: it is not a plain name (%d characters)",
                             topic.GetLength());
        return;
    }
    receiver.GetHelp().ShowHelp(topic, shr::GString());
}

}  // namespace corla
