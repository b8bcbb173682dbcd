// Handing a finished download over to the program that started Corla: four
// requests on its channel, in this order: layer begin, the coordinate
// system with the image size, the image file with its bounds, layer end.
// The requests wait for the program's replies, so they run on a worker
// thread while the UI thread keeps handling events.
//
// Every request is "key=value" lines, each ended by LF, starting with
// "target=import"; its UTF-16LE text goes out with one NUL unit, counted
// in its length.
#pragma once

#include <QString>
#include <QVariantMap>

#ifndef Q_MOC_RUN  // moc cannot read the C++20 of commonlib
#include <corlaipc/CorlaIpc.h>
#endif

#include <memory>

namespace vtio {
class BitmapFileWriter;
}

namespace corla {

// The layer's name in the program: "<type>-<title>" of the layer record's
// data source ("svc"), or "Downloaded Layer" when it has none.
QString MakeLayerTitle(const QVariantMap& layer);

// The request texts. An empty name, tag or file, a layer record without
// "projection", and a map record without "bounds" or one of its four sides
// are internal errors.
QString MakeLayerMessage(const QString& name, const QString& tag);
QString MakeBoundsLines(const QVariantMap& mapInfo);
QString MakeCrsMessage(const QVariantMap& layer, const QVariantMap& mapInfo, int width, int height);
QString MakeLayerSourceLines(const QVariantMap& layer);
QString MakeBitmapMessage(const QString& file, const QVariantMap& mapInfo, const QVariantMap& layer);
// The text's UTF-16LE bytes and a NUL unit.
Bytes ToMessageBuffer(const QString& text);

// The worker's body: sends the four requests to the program running as
// parent. The image file is completed and closed before the program hears
// of it, and removed once the program has answered the bitmap request (it
// reads the file whole before it answers). A failure is kept for ExportToApp, and
// the requests after it are not sent. Always true.
bool SendDownloadToApp(std::uint32_t parent, const QVariantMap& layer, std::shared_ptr<vtio::BitmapFileWriter> bitmap,
                       const QVariantMap& mapInfo);

// Runs one hand-over: takes the image out of the holder, sends on a worker
// thread while handling events here, and raises the worker's failure.
void ExportToApp(std::uint32_t parent, const QVariantMap& layer, std::unique_ptr<vtio::BitmapFileWriter>& holder,
                 const QVariantMap& mapInfo);

}  // namespace corla
