// What the calibration needs of the document above it: whether a view
// shows it, the post-load conversion of older latitude/longitude projects,
// its first image and whether its objects hold a backdrop image. The
// document implements the interface and installs itself; without one,
// calibrations behave as in a document without views or images.
#pragma once

class CDrawObject;

class ICalibDocument {
public:
    virtual ~ICalibDocument() = default;
    // True when a view shows the document.
    virtual bool HasView() const = 0;
    // Queues "P4 Convert Lat/Lon" (once per document).
    virtual void QueueLegacyLatLonConversion() = 0;
    // The first object of the image list; null when the list is empty.
    virtual CDrawObject* GetFirstImage() = 0;
    // True when the object list holds a backdrop image.
    virtual bool HasBackdropImage() const = 0;
};

namespace calibsvc {

// The caller keeps ownership; null removes it.
void SetDocument(ICalibDocument* doc);
ICalibDocument* GetDocument();

}  // namespace calibsvc
