// The main dialog's side of the preview page, as a stand-in for tests: it
// records what the page calls and has the signals the page connects to.
#pragma once

#include <QObject>
#include <QVariantMap>

#include <vector>

namespace corla_test {

class DialogStandIn : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void OnPreviewLoaded() { ++previewLoaded; }
    Q_INVOKABLE void OnResponse(const QVariantMap& response) { responses.push_back(response); }
    Q_INVOKABLE void OnError(const QVariantMap& error) { errors.push_back(error); }
    Q_INVOKABLE bool OnProgress(const QVariantMap& progress)
    {
        progresses.push_back(progress);
        return true;
    }
    Q_INVOKABLE void OnBoundsChangeFromJS(const QVariantMap& bounds) { boundsChanges.push_back(bounds); }

    int previewLoaded = 0;
    std::vector<QVariantMap> responses, errors, progresses, boundsChanges;

signals:
    void SetBounds(const QVariantMap& bounds, bool projectToMap);
    void SetBoundsLayer(const QVariantMap& ds, const QVariantMap& layer);
    void SetBoundsCenter(const QVariantMap& center);
    void RequestLayerMap(const QVariantMap& ds, const QVariantMap& layer);
    void RequestCorla(const QVariantMap& args);
};

}  // namespace corla_test
