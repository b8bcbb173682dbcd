/*
 * Hands a downloaded image to the owner program as a series of "key=value" text messages through
 * its pipe. ExportToApp, on the UI thread, starts a worker that runs SendDownloadToApp and
 * processes events until g_done is set. The worker sends four messages in a fixed order: layer
 * begin, coordinate system, bitmap, layer end. A failure skips the messages still to come, travels
 * in g_failure and is thrown again on the UI thread. Both variables are shared by all hand-overs,
 * so only one may run at a time.
 */
#include "ExportToApp.h"

#include "DataSource.h"
#include "Exceptions.h"
#include "Log.h"

#include <vtexchange/BitmapFile.h>

#include <QCoreApplication>

#include <atomic>
#include <exception>
#include <future>
#include <thread>

namespace corla {

namespace {

constexpr const char16_t* kExportToAppSource = u"src/ExportToApp.cpp";

// The hand-over's state, shared by the UI thread and its one worker: the
// worker stores its failure before it raises the flag.
std::atomic<bool> g_done{false};
std::exception_ptr g_failure;

QString Line(const QString& key, const QString& value) { return key + QLatin1Char('=') + value + QLatin1Char('\n'); }

void Send(std::uint32_t parent, const QString& text) { WriteToPipe(parent, ToMessageBuffer(text)); }

}  // namespace

// A "svc" record with type "wms" and title "Roads" gives "wms-Roads". SendDownloadToApp uses the
// one title for both the begin and the end message.
QString MakeLayerTitle(const QVariantMap& layer)
{
    if (!layer.contains(QStringLiteral("svc"))) return QStringLiteral("Downloaded Layer");
    const QVariantMap svc = layer.value(QStringLiteral("svc")).toMap();
    return QStringLiteral("%1-%2").arg(svc.value(QStringLiteral("type")).toString(),
                                       svc.value(QStringLiteral("title")).toString());
}

// The tag becomes the key of the last line, as in "begin=wms-Roads".
QString MakeLayerMessage(const QString& name, const QString& tag)
{
    if (name.isEmpty()) ThrowInternal(kExportToAppSource, 49);
    if (tag.isEmpty()) ThrowInternal(kExportToAppSource, 50);
    return QStringLiteral("target=import\ntype=layer\n") + Line(tag, name);
}

// The keys are plain joins in lower case: a left side of -105.5 gives "boundsleft=-105.5". A
// missing side raises an internal error, so no message goes out with partial bounds.
QString MakeBoundsLines(const QVariantMap& mapInfo)
{
    if (!mapInfo.contains(QStringLiteral("bounds"))) ThrowInternal(kExportToAppSource, 62);
    const QVariantMap bounds = mapInfo.value(QStringLiteral("bounds")).toMap();
    QString lines;
    for (const char* side : {"left", "right", "top", "bottom"}) {
        const QString key = QLatin1String(side);
        if (!bounds.contains(key)) ThrowInternal(kExportToAppSource, 69);
        lines += Line(QStringLiteral("bounds") + key, bounds.value(key).toString());
    }
    return lines;
}

QString MakeCrsMessage(const QVariantMap& layer, const QVariantMap& mapInfo, int width, int height)
{
    if (!layer.contains(QStringLiteral("projection"))) ThrowInternal(kExportToAppSource, 118);
    const QVariantMap projection = layer.value(QStringLiteral("projection")).toMap();
    // Only a missing code falls back to EPSG:4326; a layer without any projection record has been
    // refused above.
    const QString code = projection.contains(QStringLiteral("projCode"))
                             ? projection.value(QStringLiteral("projCode")).toString()
                             : QStringLiteral("EPSG:4326");
    const QString text = QStringLiteral("target=import\ntype=crs\n") + MakeBoundsLines(mapInfo) +
                         Line(QStringLiteral("bitmapWidth"), QString::number(width)) +
                         Line(QStringLiteral("bitmapHeight"), QString::number(height)) +
                         Line(QStringLiteral("wmsProjCode"), code);
    Log(8, text);
    return text;
}

// With a "svc" record the lines end in an empty line; without one nothing is added, and the bitmap
// message ends after its file line.
QString MakeLayerSourceLines(const QVariantMap& layer)
{
    if (!layer.contains(QStringLiteral("svc"))) return QString();
    const QVariantMap svc = layer.value(QStringLiteral("svc")).toMap();
    return Line(QStringLiteral("VT_LayerTitle"), svc.value(QStringLiteral("title")).toString()) +
           Line(QStringLiteral("VT_DataSource"), svc.value(QStringLiteral("url")).toString()) + QLatin1Char('\n');
}

QString MakeBitmapMessage(const QString& file, const QVariantMap& mapInfo, const QVariantMap& layer)
{
    if (file.isEmpty()) ThrowInternal(kExportToAppSource, 98);
    return QStringLiteral("target=import\ntype=bitmap\n") + MakeBoundsLines(mapInfo) +
           Line(QStringLiteral("bitmapFile"), file) + MakeLayerSourceLines(layer);
}

// Writes UTF-16 with the low byte first and a two-byte zero at the end, whatever the machine's
// byte order: "A" becomes 41 00 00 00. Characters outside the basic plane pass as their two
// surrogates.
Bytes ToMessageBuffer(const QString& text)
{
    Bytes buffer;
    buffer.reserve(2 * static_cast<std::size_t>(text.size()) + 2);
    for (const QChar ch : text) {
        buffer.push_back(static_cast<std::uint8_t>(ch.unicode() & 0xFF));
        buffer.push_back(static_cast<std::uint8_t>(ch.unicode() >> 8));
    }
    buffer.push_back(0);
    buffer.push_back(0);
    return buffer;
}

// Runs on the worker thread. Every exception is caught and kept for ExportToApp, so the result is
// true on failure too; g_failure alone tells the outcome.
bool SendDownloadToApp(std::uint32_t parent, const QVariantMap& layer, std::shared_ptr<vtio::BitmapFileWriter> bitmap,
                       const QVariantMap& mapInfo)
{
    try {
        g_done.store(false);
        g_failure = nullptr;
        const QString name = MakeLayerTitle(layer);
        Send(parent, MakeLayerMessage(name, QStringLiteral("begin")));
        if (!bitmap || !bitmap->IsOpen()) ThrowInternal(kExportToAppSource, 98);
        Send(parent, MakeCrsMessage(layer, mapInfo, bitmap->GetWidth(), bitmap->GetHeight()));
        // The path and the whole bitmap message are made while the file is still open; a missing
        // bound therefore raises before the file is closed.
        const QString file = GStringToQString(bitmap->GetPath());
        Log(4, QStringLiteral("Passing save bitmap to app: '%1'").arg(file));
        const QString message = MakeBitmapMessage(file, mapInfo, layer);
        // The file is complete and closed before the program reads it. The
        // program has read it whole when it answers, so it goes then: the
        // cache folder keeps no image that was handed over.
        shr::GString error;
        if (!bitmap->Close(error)) throw Exception(kExportToAppSource, __LINE__, error);
        Send(parent, message);
        bitmap.reset();
        Send(parent, MakeLayerMessage(name, QStringLiteral("end")));
    } catch (...) {
        g_failure = std::current_exception();
    }
    // The image goes before the UI thread goes on, handed over or not.
    bitmap.reset();
    // Pairs with the acquire load in ExportToApp: once the flag is seen there, g_failure is
    // complete and can be read without a lock.
    g_done.store(true, std::memory_order_release);
    return true;
}

void ExportToApp(std::uint32_t parent, const QVariantMap& layer, std::unique_ptr<vtio::BitmapFileWriter>& holder,
                 const QVariantMap& mapInfo)
{
    Log(8, QStringLiteral("Current layer:\n") + DumpVariantMap(layer, QString()));
    // Empties the caller's holder for good: after a failed hand-over the caller has no image left
    // either.
    std::shared_ptr<vtio::BitmapFileWriter> bitmap(std::move(holder));
    // Cleared before the thread starts; a flag left from an earlier hand-over would end the wait
    // below at once.
    g_done.store(false);
    // The records are copied into the task. It is mutable so that the bitmap can be moved out of
    // it, which leaves the worker's parameter as the owner.
    std::packaged_task<bool()> task([parent, layer, mapInfo, bitmap]() mutable {
        return SendDownloadToApp(parent, layer, std::move(bitmap), mapInfo);
    });
    // Without this the UI thread would keep a reference, and the worker's reset would not release
    // the image.
    bitmap.reset();
    std::thread(std::move(task)).detach();
    // Keeps Corla's windows painted and answering while the worker waits for the program.
    while (!g_done.load(std::memory_order_acquire)) {
        // Event handlers run inside this call, so other Corla code can execute before the
        // hand-over is finished.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Throws the worker's exception with its class kept, so the caller can handle it as if it had
    // been raised here.
    if (g_failure) std::rethrow_exception(g_failure);
}

}  // namespace corla
