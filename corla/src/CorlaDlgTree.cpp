// The catalogue section of the main dialog: the tree of servers and their
// layers, the layer lists fetched through the page, and the choice of the
// layer that the preview shows and the download uses.
#include "CorlaDlg.h"

#include "Exceptions.h"
#include "JSHelpers.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QUrl>
#include <QUrlQuery>

namespace corla {
namespace {

constexpr const char16_t* kCorlaDlgTreeSource = u"src/CorlaDlgTree.cpp";

}  // namespace

void CorlaDlg::SetUpCatalogue(const CatalogueFiles& catalogue)
{
    m_catalogue->Load(catalogue);
    m_ui.sourceTree->setModel(m_catalogue.get());
    RegisterRecordTypes();

    connect(m_catalogue.get(), &DataSourceTree::RequestLayers, this, &CorlaDlg::OnRequestLayers, Qt::QueuedConnection);
    connect(this, &CorlaDlg::ResponseLayers, m_catalogue.get(), &DataSourceTree::OnResponseLayers, Qt::QueuedConnection);
    connect(m_ui.sourceTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &CorlaDlg::OnSelectionChanged, Qt::QueuedConnection);
    connect(this, &CorlaDlg::OnHttpError, m_catalogue.get(), &DataSourceTree::OnHttpError, Qt::QueuedConnection);

    for (int column = 0; column < m_catalogue->columnCount(); ++column) m_ui.sourceTree->resizeColumnToContents(column);
    m_autoColumnWidth = m_ui.sourceTree->columnWidth(0);
}

DataSource CorlaDlg::DataSourceOfNode(const qt_helpers::TreeNode* node) const
{
    if (!qt_helpers::IsLiveNode(node) || !Holds<DataSource>(node->value))
        ThrowInternal(kCorlaDlgTreeSource, __LINE__, u"The row holds no data source.");
    return node->value.value<DataSource>();
}

bool CorlaDlg::LayerOfRow(const QModelIndex& idx, DataSource& source, Layer& layer) const
{
    if (!idx.isValid()) return false;
    const QVariant record = idx.data(DataSourceTree::kRecordRole);
    if (Holds<Layer>(record)) {
        source = m_catalogue->DataSourceOfLayer(idx);
        layer = record.value<Layer>();
        return true;
    }
    if (!m_catalogue->IsDataSource(idx)) return false;
    source = record.value<DataSource>();
    if (source.params.value(QStringLiteral("isLayer")) != QLatin1String("true")) return false;
    layer = LayerFromDataSource(source);
    return true;
}

bool CorlaDlg::CurrentLayerSelected() const
{
    DataSource source;
    Layer layer;
    return !m_currentLayer.name.isEmpty() && LayerOfRow(m_ui.sourceTree->currentIndex(), source, layer) &&
           source.url == m_currentDataSource.url && layer.name == m_currentLayer.name;
}

void CorlaDlg::DropCurrentLayer()
{
    m_currentDataSource = {};
    m_currentLayer = {};
    SetOkEnabled(false);
}

bool CorlaDlg::IsCurrentLayerPicture(const QString& url) const
{
    if (m_currentLayer.name.isEmpty() || m_currentDataSource.url.isEmpty() || !url.startsWith(m_currentDataSource.url))
        return false;
    const QUrlQuery query(QUrl(url).query());
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        if (key.compare(QLatin1String("LAYERS"), Qt::CaseInsensitive) == 0) return value == m_currentLayer.name;
    return false;
}

// The two queued slots below run from the event loop, which no exception
// may cross: a failure closes the dialog as a page callback's does.
void CorlaDlg::OnSelectionChanged(QModelIndex idx)
{
    Guarded(kCorlaDlgTreeSource, __LINE__, [&] {
        DataSource source;
        Layer layer;
        // A row that is no layer (a category, a server, or the "Error" row
        // of one that failed) has nothing to show or download: the preview
        // drops the layer chosen before, and OK goes off.
        if (!LayerOfRow(idx, source, layer)) {
            // Also while the page is still loading (the row restored at
            // start): the signal reaches a page that has connected to it,
            // and an empty preview has no scales to ask it for.
            emit ClearLayerMap();
            DropCurrentLayer();
            UpdateScaleText({});
            return;
        }
        SelectLayer(source, layer);
    });
}

void CorlaDlg::SelectLayer(const DataSource& source, const Layer& layer)
{
    // Another cell of the row of the layer shown: no reload.
    if (source.url == m_currentDataSource.url && layer.name == m_currentLayer.name) return;
    const QVariantMap errorBefore = m_lastPageError;
    // Off while the page loads the layer (and while a refusal's box is
    // up); the bound slots below turn it on again.
    SetOkEnabled(false);
    // The page loads the layer while the signal runs and reports a failure
    // through OnError, which changes the last page error.
    emit RequestLayerMap(DataSourceToMap(source), LayerToMap(layer));
    if (m_lastPageError != errorBefore) {
        // The tree shows the refused layer selected and the page has taken
        // the layer before off the preview: OK downloads nothing until a
        // layer loads. Choosing either again loads it again.
        DropCurrentLayer();
        RefreshScales();
        return;
    }
    m_currentDataSource = source;
    m_currentLayer = layer;
    OnBoundsChangeByCenter();
    OnBoundsChangeByLayer();
    OnBoundsChange();
    SetReasonableDefaultResolution(GetFixedScales());
}

void CorlaDlg::OnRequestLayers(DataSource ds)
{
    Guarded(kCorlaDlgTreeSource, __LINE__, [&] {
        if (ds.type != QLatin1String("WMS"))
            ThrowInternal(kCorlaDlgTreeSource, __LINE__, u"Layers are fetched from WMS servers only.");
        emit RequestCorla({{QStringLiteral("url"), ds.url},
                           {QStringLiteral("service"), ds.type},
                           {QStringLiteral("request"), QStringLiteral("GetCapabilities")}});
    });
}

void CorlaDlg::OnRequestLayer(DataSource ds, Layer layer)
{
    const QVariantMap record = RunScript(MakeGetLayerScript(ds.url, ds.type, layer.name)).toMap();
    emit ResponseLayer(ds.url, ds.type, record);
}

void CorlaDlg::FitFirstColumn()
{
    // Once the operator or a fit changed the width, it stays.
    if (m_ui.sourceTree->columnWidth(0) == m_autoColumnWidth) m_ui.sourceTree->resizeColumnToContents(0);
}

void CorlaDlg::OnResponse(QVariantMap qmap)
{
    Guarded(kCorlaDlgTreeSource, __LINE__, [&] {
        const QString url = qmap.value(QStringLiteral("url")).toString();
        const QString service = qmap.value(QStringLiteral("service")).toString();
        const QVariantMap names = RunScript(MakeGetLayerNamesScript(url, service)).toMap();
        emit ResponseLayers(url, service, names.value(QStringLiteral("layerNames")).toList());
        FitFirstColumn();
    });
}

void CorlaDlg::OnLayerNames(QVariantMap qmap)
{
    Guarded(kCorlaDlgTreeSource, __LINE__, [&] {
        emit ResponseLayers(qmap.value(QStringLiteral("url")).toString(), qmap.value(QStringLiteral("service")).toString(),
                            qmap.value(QStringLiteral("layerNames")).toList());
        FitFirstColumn();
    });
}

}  // namespace corla
