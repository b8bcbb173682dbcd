/*
 * Limits what a web page may load and logs what it does. WebPage decides on navigation and takes
 * the scripts' console lines; NetworkManagerLogger logs each request, refuses local files, watches
 * the size of replies as they arrive and logs each reply when it finishes. Both write to the log
 * and to an optional text box that they do not own, so the box must outlive them.
 */
#include "PageLogging.h"

#include "Log.h"

#include <QAbstractNetworkCache>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QWebFrame>
#include <QWebSettings>

namespace corla {
namespace {

void Write(QPlainTextEdit* logText, unsigned level, const QString& line)
{
    // The box gets the line whatever its level, while Log passes on only the levels that the
    // logger wants.
    if (logText) logText->appendPlainText(line);
    Log(level, line);
}

}  // namespace

WebPage::WebPage(QPlainTextEdit* logText) : QWebPage(nullptr), m_logText(logText) { ApplyPageSettings(this); }

bool WebPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type)
{
    // The main frame shows Corla's own pages only; a page's scripts still
    // reach map servers through their requests.
    if (frame == mainFrame() && request.url().scheme() != QLatin1String("qrc")) {
        Write(m_logText, shr::LOG_ERROR, QStringLiteral("Refused to leave the page for %1").arg(request.url().toString()));
        return false;
    }
    // Child frames, whatever their address, and qrc: pages are left to QWebPage's own decision.
    return QWebPage::acceptNavigationRequest(frame, request, type);
}

void ApplyPageSettings(QWebPage* page)
{
    // These are the page's own settings, so a change here leaves the global ones alone.
    QWebSettings* settings = page->settings();
    settings->setAttribute(QWebSettings::LocalStorageEnabled, true);
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    settings->setAttribute(QWebSettings::JavaEnabled, false);
}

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
        // The cache and the cookie jar are shared with the manager they came
        // from; those that manager owns pass to this one, since a page deletes
        // the manager it is given up for.
        auto keepOwner = [previous, this](QObject* shared, QObject* owner) {
            shared->setParent(owner == previous ? static_cast<QObject*>(this) : owner);
        };
        if (QAbstractNetworkCache* cache = previous->cache()) {
            // setCache and setCookieJar make this manager the parent, so the owner is read before
            // each call and settled after it. If previous was the owner, this manager stays the
            // parent; if it was another object, or none, that is restored.
            QObject* owner = cache->parent();
            setCache(cache);
            keepOwner(cache, owner);
        }
        if (QNetworkCookieJar* jar = previous->cookieJar()) {
            QObject* owner = jar->parent();
            setCookieJar(jar);
            keepOwner(jar, owner);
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
    if (request.url().isLocalFile()) {
        // Pages read no local files: the request fails as one of an unknown scheme.
        Write(m_logText, shr::LOG_ERROR, QStringLiteral("Refused to read a local file: %1").arg(request.url().toString()));
        // The caller still gets a reply object, one that ends in an error, so it can treat this
        // like any failed fetch. The outgoing data is not passed on.
        return QNetworkAccessManager::createRequest(op, QNetworkRequest(QUrl(QStringLiteral("refused:"))), nullptr);
    }
    QNetworkRequest pipelined(request);
    pipelined.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, pipelined, outgoingData);
    // With the reply as its context, the connection ends when the reply is deleted.
    connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64 total) {
        // An unknown total is reported as -1 and passes, so then the received count decides.
        // Exactly 67108864 bytes are still taken; an announced 100 MiB is stopped at the first
        // progress signal.
        if (received <= MaxReplyBytes && total <= MaxReplyBytes) return;
        Write(m_logText, shr::LOG_ERROR,
              QStringLiteral("Reply larger than %1 bytes aborted: %2").arg(MaxReplyBytes).arg(reply->url().toString()));
        reply->abort();
    });
    return reply;
}

void NetworkManagerLogger::onFinished(QNetworkReply* reply)
{
    const int fromCache = reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool() ? 1 : 0;
    // A reply from the cache is logged as <<<(1), and one without that attribute as <<<(0).
    Write(m_logText, shr::LOG_INFO, QStringLiteral("<<<(%2): %1").arg(reply->url().toString(), QString::number(fromCache)));
    if (reply->error() == QNetworkReply::ProxyAuthenticationRequiredError)
        Write(m_logText, shr::LOG_ERROR,
              QStringLiteral("The proxy %1 asks for a login (407 Proxy Authentication Required): %2 was not fetched.")
                  .arg(ProxyOf(reply->url()), reply->url().toString()));
}

QString NetworkManagerLogger::ProxyOf(const QUrl& url) const
{
    QNetworkProxy used = proxy();
    // DefaultProxy means that no proxy was set on this manager, so its own factory is asked, or
    // the application-wide one if it has none. The first candidate counts, and an empty list is
    // taken as no proxy.
    if (used.type() == QNetworkProxy::DefaultProxy) {
        const QNetworkProxyQuery query(url);
        used = (proxyFactory() ? proxyFactory()->queryProxy(query) : QNetworkProxyFactory::proxyForQuery(query))
                   .value(0, QNetworkProxy(QNetworkProxy::NoProxy));
    }
    // Without a host name the result still fits the sentence in onFinished: "The proxy in use asks
    // for a login".
    if (used.hostName().isEmpty()) return QStringLiteral("in use");
    return QStringLiteral("%1:%2").arg(used.hostName()).arg(used.port());
}

}  // namespace corla
