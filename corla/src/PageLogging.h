// The traffic of Corla's web pages in the log: the scripts' console lines
// (WebPage) and every network request and finished reply
// (NetworkManagerLogger). With a log text box, the lines are also appended there.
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

private:
    QPlainTextEdit* m_logText;
};

// A manager that takes the place of a page's manager, with its cache,
// cookie jar and proxy settings.
class NetworkManagerLogger : public QNetworkAccessManager {
    Q_OBJECT
public:
    NetworkManagerLogger(QPlainTextEdit* logText, QNetworkAccessManager* previous, QObject* parent);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private slots:
    void onFinished(QNetworkReply* reply);

private:
    QPlainTextEdit* m_logText;
};

}  // namespace corla
