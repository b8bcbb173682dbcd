// Corla's one window, "Download Online Maps": the catalogue of map servers,
// the area and the resolution to download, the preview page that shows the
// chosen layer, the log, and OK/Cancel/Help. The dialog tells its outcome
// only by StartDownload (OK pressed and the image created on disk) and by
// rejected (Cancel, the close button, or a failure inside a callback of
// the page, which is stored for GetStoredException).
//
// The page sees the dialog as the script object `corla`: its signals feed
// the page's functions, its slots and invokable methods are called by the
// page. A method the page calls never lets an exception into the script
// engine: it stores it and closes the dialog.
//
// The code is split by concern: CorlaDlg.cpp (window, stored state, page),
// CorlaDlgArea.cpp (area modes and fields), CorlaDlgScale.cpp (scales and
// OK), CorlaDlgTree.cpp (catalogue and layer choice).
#pragma once

#include "CorlaDlgForm.h"
#include "DataSource.h"
#include "DataSourceTree.h"

#ifndef Q_MOC_RUN  // moc cannot read the C++20 of commonlib
#include <commonlib/IHelp.h>
#include <commonlib/Vec2d.h>
#endif

#include <QDialog>
#include <QModelIndex>
#include <QRect>
#include <QVariantList>
#include <QVariantMap>

#include <exception>
#include <functional>
#include <memory>
#include <set>

class QLineEdit;
class QSettings;
class QWebFrame;
class QWebPage;

namespace vtio {
class BitmapFileWriter;
}

namespace corla {

class CatalogueMenu;
class WebPage;

inline constexpr const char* kHelpTopic = "Corla-DownloadOnlineMaps.htm";

// The store of the dialog's state: the user's "Corla.ini", opened afresh.
std::unique_ptr<QSettings> OpenDialogSettings();

// The text of a count (base 1000) or a byte size (base 1024): "25 K",
// "1000", "12 M", "0.50" below 1; empty from base^9 on.
QString MagnitudeText(double value, double base);

// Why no image of width x height pixels is made, with freeBytes free on
// the cache folder's disk (below 0: not known, left to the image's own
// check); empty when nothing stands against it.
QString ImageSizeProblem(int width, int height, double freeBytes);

// The scale index that SetReasonableDefaultResolution picks: the first i
// below size / 2 whose pixel size exceeds 256 x 256 both ways, else size / 2.
template <typename PixelSizeAt>
int ReasonableScaleIndex(int count, PixelSizeAt pixelSizeAt)
{
    int i = 0;
    for (; i < count / 2; ++i) {
        const auto [width, height] = pixelSizeAt(i);
        if (width > 256 && height > 256) break;
    }
    return i;
}

// Stores and restores a widget's geometry ("windowstate"/"wingeo"); Restore
// answers whether there was one. The window comes back where it was, its
// frame kept inside the work area of the nearest screen.
bool RestoreWindowGeometry(QWidget* widget);
void SaveWindowGeometry(QWidget* widget);
// The frame's and the window's own rectangles in what QWidget::saveGeometry
// wrote; false when the bytes are no such geometry.
bool ReadSavedGeometry(const QByteArray& geometry, QRect& frame, QRect& client);

class CorlaDlg : public QDialog {
    Q_OBJECT
public:
    using BitmapHolder = std::unique_ptr<vtio::BitmapFileWriter>;

    // Extents in degrees (null: none), the help service, and the caller's
    // holder that OK fills with the created image. Extents outside
    // (-360, -90)..(360, 90) are an internal error.
    CorlaDlg(const shr::Box2d* extents, std::shared_ptr<shr::IHelp> help, BitmapHolder* output,
             const CatalogueFiles& catalogue = DefaultCatalogueFiles());
    ~CorlaDlg() override;

    std::exception_ptr GetStoredException() const { return m_storedException; }

    QWebPage* GetPreviewPage() const;
    QWebFrame* GetPreviewFrame() const;
    // The script's completion value; an exception in it goes to OnError.
    QVariant RunScript(const QString& script);

    // What the download reads: the fixed scale at the slider (0 without
    // scales) and the page's record of the layer shown (empty without one).
    double GetSelectedScale();
    QVariantMap GetCurrentLayer();

    // The page's fixed scales (empty without a layer) and the image size
    // at a scale, rounded to the nearest pixel (0 x 0 without an area).
    QVariantList GetFixedScales();
    std::pair<int, int> GetPixelSize(double scale);

    // The area checks of OK: true unless the mode is checked and a field is
    // not acceptable, which then shows its error.
    bool ValidateBoxFields();
    bool ValidateCenterFields();
    // The verdict (a QValidator::State) of an area field's text; another
    // widget is an internal error.
    int CheckField(QLineEdit* field);

    // The data source that a live node holds (an internal error for any
    // other node).
    DataSource DataSourceOfNode(const qt_helpers::TreeNode* node) const;

    // The widgets, for the start-up and the tests.
    const CorlaDlgForm& Form() const { return m_ui; }
    DataSourceTree* Catalogue() const { return m_catalogue.get(); }
    const DataSource& CurrentDataSource() const { return m_currentDataSource; }
    const Layer& CurrentLayer() const { return m_currentLayer; }
    const QVariantMap& LastPageError() const { return m_lastPageError; }

signals:
    void ResponseLayers(QString url, QString service, QVariantList layerNames);
    void ResponseLayer(QString url, QString service, QVariantMap layer);
    void RequestLayerMap(QVariantMap dataSource, QVariantMap layer);
    // The preview drops its layer and shows an empty map.
    void ClearLayerMap();
    void RequestCorla(QVariantMap args);
    void SetBoundsCenter(QVariantMap center);
    void SetBoundsLayer(QVariantMap dataSource, QVariantMap layer);
    void SetBounds(QVariantMap bounds, bool transformToMap);
    void OnHttpError(QString url, int httpStatus);
    void StartDownload();

public slots:
    void OnRequestLayers(corla::DataSource ds);
    void OnRequestLayer(corla::DataSource ds, corla::Layer layer);
    void OnSelectionChanged(QModelIndex idx);
    void OnBoundsChangeByCenter();
    void OnBoundsChangeByLayer();
    void OnBoundsChange();
    void OnBoundsEnable();
    void OnLatLongEdited(QString value);
    void OnScaleChanged(int value);
    void OnHelp();
    void SetReasonableDefaultResolution(QVariantList qvScales);
    void OnOK();

public:
    Q_INVOKABLE void OnResponse(QVariantMap qmap);
    Q_INVOKABLE void OnLayerNames(QVariantMap qmap);
    Q_INVOKABLE void OnError(QVariantMap qmap);
    Q_INVOKABLE void OnProgress(QVariantMap progress);
    Q_INVOKABLE void OnPreviewLoaded();
    Q_INVOKABLE void OnBoundsChangeFromJS(QVariantMap boundsLL);

private:
    // CorlaDlg.cpp
    void CreatePreviewPage();
    void RestoreLayoutState();
    void SaveLayoutState();
    void SaveState();
    // Runs a body for the page under the callback rule.
    void Guarded(const char16_t* file, int line, const std::function<void()>& body);

    // CorlaDlgArea.cpp
    void ConnectAreaControls();
    void RestoreBounds();
    void StoreBounds();
    QVariantMap BoxMap();
    QVariantMap CenterMap();
    void ShowFieldError(QLineEdit* field);
    // Checks the fields in order; shows the first error.
    bool ValidateFields(std::initializer_list<QLineEdit*> fields);
    double FieldValue(QLineEdit* field);
    // OK is enabled only while the row selected in the catalogue is the
    // layer that the preview shows, and that layer has fixed scales and an
    // area to download.
    void SetOkFromCurrent();
    // The area of the checked mode can be sent: always for the layer's
    // extent, for the other modes when their fields are acceptable.
    bool AreaReady();
    // An empty area disables OK; another is sent, then the scales and OK follow.
    void SendArea(const QVariantMap& area, const std::function<void()>& send);
    void SetOkEnabled(bool enabled);

    // CorlaDlgScale.cpp
    void RefreshScales();
    void UpdateScaleText(const QVariantList& scales);

    // CorlaDlgTree.cpp
    void SetUpCatalogue(const CatalogueFiles& catalogue);
    void SelectLayer(const DataSource& source, const Layer& layer);
    // The data source and layer that a row stands for; false for a row
    // that is no layer (a category, a server, a "Loading..." or "Error" row).
    bool LayerOfRow(const QModelIndex& idx, DataSource& source, Layer& layer) const;
    // The catalogue's current row is the current layer.
    bool CurrentLayerSelected() const;
    // No layer is current any more (the page refused it, or the server its
    // pictures): OK is disabled until a layer loads.
    void DropCurrentLayer();
    // The address is a picture of the current layer from its server.
    bool IsCurrentLayerPicture(const QString& url) const;
    void FitFirstColumn();

    CorlaDlgForm m_ui;
    shr::Box2d m_extents;
    std::shared_ptr<shr::IHelp> m_help;
    BitmapHolder* m_output;
    CatalogueFiles m_catalogueFiles;
    std::unique_ptr<WebPage> m_previewPage;
    CatalogueMenu* m_catalogueMenu = nullptr;  // a child of the dialog
    std::shared_ptr<DataSourceTree> m_catalogue;
    int m_autoColumnWidth = 0;
    DataSource m_currentDataSource;
    Layer m_currentLayer;
    std::set<QString> m_reportedUrls;
    std::exception_ptr m_storedException;
    QVariantMap m_lastPageError;
    bool m_acceptPageErrors = true;
};

}  // namespace corla
