// The preview page as the dialog loads it, with the dialog's stand-in and
// the coordinate bridge, for the tests and benchmarks that drive the page's
// scripts against the loopback map server.
#pragma once

#include "CorlaTestSupport.h"
#include "DialogStandIn.h"
#include "JSHelpers.h"
#include "LoopbackWms.h"
#include "PageLogging.h"
#include "PageResources.h"
#include "PositionLibBridge.h"

#include <crskernel/KnownSystems.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebSettings>

#include <functional>
#include <memory>
#include <string>

namespace corla_test {

class PreviewPageHarness {
public:
    // Before the first page: the application, the page resources, the
    // coordinate systems and a new empty local storage.
    static void SetUpPages()
    {
        EnsureGui();
        corla::InitPageResources();
        if (!gcs::GCSIsInitialized()) gcs::GCSInitialize(nullptr, true);
        static std::unique_ptr<QTemporaryDir> storage;
        storage = std::make_unique<QTemporaryDir>();
        QWebSettings::globalSettings()->setAttribute(QWebSettings::LocalStorageEnabled, true);
        QWebSettings::enablePersistentStorage(storage->path());
    }

    // A fresh page, as the dialog loads it: the native objects on every
    // new document, then its start script once the page says it is loaded.
    bool LoadPage()
    {
        page = std::make_unique<corla::WebPage>(&log);
        page->setViewportSize(QSize(512, 512));
        // The page deletes its own manager once it is replaced.
        page->setNetworkAccessManager(new corla::NetworkManagerLogger(&log, page->networkAccessManager(), page.get()));
        dialog = std::make_unique<DialogStandIn>();
        QWebFrame* frame = page->mainFrame();
        QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared, frame, [this, frame] {
            frame->addToJavaScriptWindowObject(QStringLiteral("corla"), dialog.get());
            frame->addToJavaScriptWindowObject(QStringLiteral("positionlib"), &bridge);
        });
        frame->load(QUrl(QStringLiteral("qrc:///QtTest/html/preview.html")));
        if (!WaitFor([this] { return dialog->previewLoaded > 0; })) return false;
        Run("initializeMap({}); corlaRequestConnectCorla(); utilConnectCorla();");
        return true;
    }

    QVariant Run(const QString& script)
    {
        return corla::EvaluateWithHandler(page->mainFrame(), script, QStringLiteral("corla"), QStringLiteral("OnError"));
    }
    QJsonValue Json(const QString& expression)
    {
        const QVariant text = Run("JSON.stringify(" + expression + ");");
        return QJsonDocument::fromJson("[" + text.toString().toUtf8() + "]").array().at(0);
    }

    std::string Log() const { return log.toPlainText().right(6000).toStdString(); }
    int Requests() const { return log.toPlainText().count(QStringLiteral(">>>: http")); }

    // Asks for the server's capabilities and waits for the answer or the error.
    bool RequestCaps(const QString& url, bool flush = false)
    {
        const size_t before = dialog->responses.size() + dialog->errors.size();
        emit dialog->RequestCorla(QVariantMap{
            {"url", url}, {"service", "WMS"}, {"request", "GetCapabilities"}, {"flush", flush}});
        return WaitFor([&] { return dialog->responses.size() + dialog->errors.size() > before; }, 60000);
    }

    // Shows the layer; Stopped() tells when it has loaded (or failed).
    void ShowLayer(const QString& url, const QString& name)
    {
        dialog->progresses.clear();
        emit dialog->RequestLayerMap(QVariantMap{{"url", url}, {"type", "WMS"}}, QVariantMap{{"name", name}});
    }
    bool Stopped() const
    {
        return !dialog->progresses.empty() && dialog->progresses.back().contains(QStringLiteral("stop"));
    }

    QPlainTextEdit log;
    std::unique_ptr<corla::WebPage> page;
    std::unique_ptr<DialogStandIn> dialog;
    corla::QtPositionLib bridge;
};

}  // namespace corla_test
