// The program's end of the downloader's messages: a request is decoded
// (CorlaIpc.h) and dispatched on "target" and "type" to the layer, crs,
// bitmap and help handlers, which hand transfer objects to the receiver.
// Malformed requests raise internal errors before anything reaches the
// receiver; a coordinate-system code without a system is shown through
// the receiver's error sink and ends in an abort.
#pragma once

#include <corlaipc/CorlaIpc.h>
#include <corlaipc/Public.h>

namespace corla {

// The request handler of the channel; the reply is always empty.
Bytes OnPipeMessage(IoTransfer& receiver, const Bytes& request);
void HandleMessage(IoTransfer& receiver, const Message& message);
void HandleImport(IoTransfer& receiver, const Message& message);
void HandleLayer(IoTransfer& receiver, const Message& message);
void HandleCrs(IoTransfer& receiver, const Message& message);
// The image file must lie in the cache folder (see IsCachedBitmapPath);
// any other path is logged and the message dropped.
void HandleBitmap(IoTransfer& receiver, const Message& message);
// Only plain topics (IsPlainHelpTopic) reach the help; others are logged and dropped.
void HandleHelp(IoTransfer& receiver, const Message& message);

}  // namespace corla
