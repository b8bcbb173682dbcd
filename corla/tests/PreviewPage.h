// The preview page as the dialog loads it, against the loopback map server:
// a fixture for the tests that drive the page's scripts.
#pragma once

#include "CorlaTestSupport.h"
#include "DialogStandIn.h"
#include "JSHelpers.h"
#include "LoopbackWms.h"
#include "PageLogging.h"
#include "PageResources.h"
#include "PositionLibBridge.h"

#include <crskernel/KnownSystems.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebSettings>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace corla_test {

inline bool WaitFor(const std::function<bool()>& done, int ms = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class PreviewPageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        corla_test::EnsureGui();
        corla::InitPageResources();
        if (!gcs::GCSIsInitialized()) gcs::GCSInitialize(nullptr, true);
        storage = new QTemporaryDir;
        QWebSettings::globalSettings()->setAttribute(QWebSettings::LocalStorageEnabled, true);
        QWebSettings::enablePersistentStorage(storage->path());
    }

    void SetUp() override
    {
        const LoopbackWms& wms = LoopbackWms::Shared();
        ASSERT_TRUE(wms.Error().isEmpty()) << wms.Error().toStdString();
        LoadPage();
    }

    // A fresh page, as the dialog loads it: the native objects on every
    // new document, then its start script once the page says it is loaded.
    void LoadPage()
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
        ASSERT_TRUE(WaitFor([this] { return dialog->previewLoaded > 0; })) << Log();
        Run("initializeMap({}); corlaRequestConnectCorla(); utilConnectCorla();");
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
    void RequestCaps(const QString& url, bool flush = false)
    {
        const size_t before = dialog->responses.size() + dialog->errors.size();
        emit dialog->RequestCorla(QVariantMap{
            {"url", url}, {"service", "WMS"}, {"request", "GetCapabilities"}, {"flush", flush}});
        ASSERT_TRUE(WaitFor([&] { return dialog->responses.size() + dialog->errors.size() > before; }, 60000)) << Log();
    }

    // Shows the layer and waits until it has loaded (or failed).
    void ShowLayer(const QString& url, const QString& name)
    {
        dialog->progresses.clear();
        emit dialog->RequestLayerMap(QVariantMap{{"url", url}, {"type", "WMS"}}, QVariantMap{{"name", name}});
    }
    bool Stopped() const
    {
        return !dialog->progresses.empty() && dialog->progresses.back().contains(QStringLiteral("stop"));
    }

    static inline QTemporaryDir* storage = nullptr;
    QPlainTextEdit log;
    std::unique_ptr<corla::WebPage> page;
    std::unique_ptr<DialogStandIn> dialog;
    corla::QtPositionLib bridge;
};


}  // namespace corla_test
