// Corla's web pages and their traffic in the log: the scripts' console
// lines (WebPage) and every network request and finished reply
// (NetworkManagerLogger). With a log text box, the lines are also appended there.
// A proxy that asks for a login (407) is named in an error line.
//
// A WebPage keeps local storage and the scripts' requests to map servers,
// runs no plugins and no Java, and its main frame shows only Corla's own
// pages (qrc:). Through a NetworkManagerLogger a page reads no local files,
// and a reply larger than MaxReplyBytes is aborted.
#pragma once

#include <QNetworkAccessManager>
#include <QWebPage>

class QPlainTextEdit;

namespace corla {

class WebPage : public QWebPage {
    Q_OBJECT
public:
    explicit WebPage(QPlainTextEdit* logText);

public slots:
    // Never interrupts a long-running script and never asks.
    bool shouldInterruptJavaScript() override;

protected:
    void javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceID) override;
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type) override;

private:
    QPlainTextEdit* m_logText;
};

// The settings of every Corla page (WebPage applies them): local storage
// on, local content may reach remote URLs but no file URLs, plugins and
// Java off.
void ApplyPageSettings(QWebPage* page);

// A manager that takes the place of a page's manager, with its cache,
// cookie jar and proxy settings.
class NetworkManagerLogger : public QNetworkAccessManager {
    Q_OBJECT
public:
    NetworkManagerLogger(QPlainTextEdit* logText, QNetworkAccessManager* previous, QObject* parent);

    // The largest reply taken (64 MiB): a larger one, announced or
    // received, is aborted and ends as a failed request.
    static constexpr qint64 MaxReplyBytes = qint64(64) << 20;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private slots:
    void onFinished(QNetworkReply* reply);

private:
    // The proxy that a request to the URL goes through ("host:port").
    QString ProxyOf(const QUrl& url) const;

    QPlainTextEdit* m_logText;
};

}  // namespace corla
