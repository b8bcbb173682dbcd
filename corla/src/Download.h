// Downloading the chosen area of the preview page into the disk-backed
// image, piece by piece, and saving that image on its own when no program
// waits for it.
#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

class QWebPage;
class QWidget;

namespace vtio {
class BitmapFileWriter;
}

namespace corla {

// Downloads the page's user bounds at the scale (a map-scale denominator)
// into the bitmap that the dialog created at the full size, with a
// progress window over the dialog titled "Downloading Map..." whose
// message line is layerText. Returns the map-info record ("width",
// "height", "bounds", "boundsLatLon"). Throws on cancel and on failure.
QVariantMap DownloadMap(QWidget* dialog, QWebPage* page, const QString& layerText, double scale,
                        std::unique_ptr<vtio::BitmapFileWriter>& bitmap);

// Writes the geotransform of the map-info record's bounds and size and the
// layer record's coordinate system into the bitmap's file.
void GeoreferenceDownload(vtio::BitmapFileWriter& bitmap, const QVariantMap& layer, const QVariantMap& mapInfo);

// The stand-alone result: the image as "Corla-<name>.png" in the
// temporary folder.
void SaveStandAloneImage(vtio::BitmapFileWriter& bitmap);

}  // namespace corla
