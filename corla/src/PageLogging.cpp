#include "PageLogging.h"

#include "Log.h"

#include <QAbstractNetworkCache>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPlainTextEdit>

namespace corla {
namespace {

void Write(QPlainTextEdit* logText, unsigned level, const QString& line)
{
    if (logText) logText->appendPlainText(line);
    Log(level, line);
}

}  // namespace

WebPage::WebPage(QPlainTextEdit* logText) : QWebPage(nullptr), m_logText(logText) {}

bool WebPage::shouldInterruptJavaScript() { return false; }

void WebPage::javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceID)
{
    const QString line = QStringLiteral("js %1(%2): %3").arg(sourceID, QString::number(lineNumber), message);
    Log(shr::LOG_DETAIL, line);
    if (m_logText) m_logText->appendPlainText(line);
}

NetworkManagerLogger::NetworkManagerLogger(QPlainTextEdit* logText, QNetworkAccessManager* previous, QObject* parent)
    : QNetworkAccessManager(parent), m_logText(logText)
{
    if (previous) {
        // The cache and the cookie jar are shared with the manager they came from.
        if (QAbstractNetworkCache* cache = previous->cache()) {
            const QObject* owner = cache->parent();
            setCache(cache);
            cache->setParent(const_cast<QObject*>(owner));
        }
        if (QNetworkCookieJar* jar = previous->cookieJar()) {
            const QObject* owner = jar->parent();
            setCookieJar(jar);
            jar->setParent(const_cast<QObject*>(owner));
        }
        // A proxy factory belongs to the manager that owns it; the proxy in use is taken over.
        setProxy(previous->proxy());
    }
    connect(this, &QNetworkAccessManager::finished, this, &NetworkManagerLogger::onFinished);
}

QNetworkReply* NetworkManagerLogger::createRequest(Operation op, const QNetworkRequest& request,
                                                   QIODevice* outgoingData)
{
    Write(m_logText, shr::LOG_INFO, QStringLiteral(">>>: %1").arg(request.url().toString()));
    QNetworkRequest pipelined(request);
    pipelined.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
    return QNetworkAccessManager::createRequest(op, pipelined, outgoingData);
}

void NetworkManagerLogger::onFinished(QNetworkReply* reply)
{
    const int fromCache = reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool() ? 1 : 0;
    Write(m_logText, shr::LOG_INFO, QStringLiteral("<<<(%2): %1").arg(reply->url().toString(), QString::number(fromCache)));
}

}  // namespace corla
