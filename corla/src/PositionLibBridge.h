// The coordinate bridge of the preview page: the page's scripts carry boxes
// between map-service coordinate systems (CRS:84, EPSG:3857, AUTO2:...) and
// ask which codes the program resolves, through the object `positionlib`.
// Both calls answer a script object; a failure answers an error object
// {name, message} instead of throwing into the script.
#pragma once

#include <QObject>
#include <QVariantMap>

class QWebFrame;
class QWebPage;

namespace corla {

class QtPositionLib : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // {type: "wms", src: {code, box: {min: {x, y}, max: {x, y}}}, dest: {code}}
    // -> the arguments with dest.box the transformed box.
    Q_INVOKABLE QVariantMap Transform(const QVariantMap& params) const;
    // {type, codes: {code: any, ...}} -> the arguments with each value of
    // codes true or false: whether the (upper-cased) code resolves.
    Q_INVOKABLE QVariantMap IsKnown(const QVariantMap& params) const;
};

// Exposes the bridge to the frame's scripts as `positionlib` and says so on
// the frame's console.
void AttachPositionLib(QtPositionLib* bridge, QWebFrame* frame);

// Starts the coordinate-system library when it is not running and attaches
// the bridge to the page's current frame and to each new document it
// loads; a page without one is an internal error.
void ConnectCoordinateBridge(QtPositionLib* bridge, QWebPage* page);

// The error object of the exception being handled (call inside a catch),
// logged at level 1.
QVariantMap ExceptionToErrorMap();

}  // namespace corla
