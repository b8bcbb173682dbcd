/*
 * Sends requests through NetworkManagerLogger and runs scripts in WebPage, then compares what
 * reaches the text box with what reaches the log. Small servers on the loopback stand in for a
 * tile host and a proxy. They live on the test's own thread, so they answer only while an event
 * loop runs, which GetAndWait() and the page test provide. The logger is built over an existing
 * manager and is expected to take on its cache and proxy.
 */
#include "CorlaTestSupport.h"
#include "PageLogging.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkDiskCache>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebFrame>

#include <gtest/gtest.h>

namespace {

// A loopback HTTP server that answers every request with a small body that
// may be cached for an hour.
class CacheableServer : public QTcpServer {
public:
    // Each socket's handlers have that socket as context, so they end with it, and the socket
    // deletes itself once disconnected.
    CacheableServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n")) return;
                    ++requests;
                    // Content-Length matches the five bytes of "hello". The max-age is what lets a
                    // disk cache keep the answer and serve it again without asking.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n"
                                  "Cache-Control: max-age=3600\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n\r\nhello");
                    socket->flush();
                    // Closes only after the pending bytes are written, so the answer is not cut
                    // off.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    // Counts the requests that reached the server; one answered from the cache leaves it
    // unchanged.
    int requests = 0;
};

// Returns the finished reply, which the caller must delete. PreferCache takes a stored answer even
// if it is stale and goes to the network only without one.
QNetworkReply* GetAndWait(QNetworkAccessManager& manager, const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not signal again, and the loop would never end.
    if (!reply->isFinished()) loop.exec();
    QApplication::processEvents();
    return reply;
}

TEST(PageLogging, RequestsAndRepliesAreLoggedWithTheirCacheState)
{
    corla_test::EnsureGui();
    corla_test::LogCapture log;
    CacheableServer server;
    ASSERT_TRUE(server.isListening());
    QTemporaryDir cacheDir;
    QNetworkAccessManager previous;
    // The cache is owned by the first manager, which is declared before the logger and so outlives
    // it.
    auto* cache = new QNetworkDiskCache(&previous);
    cache->setCacheDirectory(cacheDir.path());
    previous.setCache(cache);

    QPlainTextEdit box;
    corla::NetworkManagerLogger logger(&box, &previous, nullptr);
    EXPECT_EQ(logger.cache(), cache);
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/tile.png").arg(server.serverPort()));
    QNetworkReply* first = GetAndWait(logger, url);
    EXPECT_EQ(first->readAll(), "hello");
    QNetworkReply* second = GetAndWait(logger, url);
    EXPECT_EQ(second->readAll(), "hello");
    // Two replies but one request: the second body came from the disk cache.
    EXPECT_EQ(server.requests, 1);

    // The digit in brackets is the cache state, 0 for the network and 1 for the cache. One arg()
    // call fills all four %1 with the same address.
    const QString expected = QStringLiteral(">>>: %1\n<<<(0): %1\n>>>: %1\n<<<(1): %1").arg(url.toString());
    EXPECT_EQ(box.toPlainText(), expected);
    EXPECT_TRUE(log.Has((QStringLiteral("<<<(1): ") + url.toString()).toStdString()));
    delete first;
    delete second;
}

// A proxy on the loopback that asks every request for a login (407): the
// reply fails, and the box and the log name the proxy and what it asks for.
TEST(PageLogging, AProxyThatAsksForALoginIsNamed)
{
    corla_test::EnsureGui();
    corla_test::LogCapture log;
    QTcpServer proxy;
    QObject::connect(&proxy, &QTcpServer::newConnection, &proxy, [&proxy] {
        while (QTcpSocket* socket = proxy.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->readAll().contains("\r\n\r\n")) return;
                // The empty body has an explicit length, so the client knows the answer is
                // complete at the end of the header.
                socket->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
                              "Content-Length: 0\r\nConnection: close\r\n\r\n");
                socket->flush();
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost, 0));
    QNetworkAccessManager previous;
    previous.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.serverPort()));
    QPlainTextEdit box;
    corla::NetworkManagerLogger logger(&box, &previous, nullptr);
    // Names under .invalid never resolve, so the request can get an answer only by way of the
    // proxy, which is handed the whole address.
    const QUrl url(QStringLiteral("http://tiles.invalid/1/0/0.png"));
    QNetworkReply* reply = GetAndWait(logger, url);
    EXPECT_EQ(reply->error(), QNetworkReply::ProxyAuthenticationRequiredError);
    const QString line = QStringLiteral("The proxy 127.0.0.1:%1 asks for a login (407 Proxy Authentication Required): "
                                        "%2 was not fetched.")
                             .arg(proxy.serverPort())
                             .arg(url.toString());
    // Only the end is compared, because lines about the request itself may stand before this one.
    EXPECT_TRUE(box.toPlainText().endsWith(line)) << box.toPlainText().toStdString();
    EXPECT_TRUE(log.Has(line.toStdString()));
    delete reply;
}

TEST(PageLogging, ConsoleLinesNameTheScriptAndLine)
{
    corla_test::EnsureGui();
    corla_test::LogCapture log;
    // Corla's pages are its own resources; this one has its script on line 12.
    const QUrl url(QStringLiteral("qrc:/QtTest/html/console-test.html"));
    QPlainTextEdit box;
    corla::WebPage page(&box);
    QEventLoop loop;
    QObject::connect(&page, &QWebPage::loadFinished, &loop, &QEventLoop::quit);
    page.mainFrame()->setHtml(QStringLiteral("<html><head><script>\n") + QStringLiteral("// page script\n").repeated(10) +
                                  QStringLiteral("console.log('x');\n</script></head><body></body></html>"),
                              url);
    // setHtml() may run the script and finish loading before it returns. The loop is entered only
    // if no line has come yet, as otherwise loadFinished might not fire again to end it.
    if (box.toPlainText().isEmpty()) loop.exec();
    const QString expected = "js " + url.toString() + "(12): x";
    EXPECT_EQ(box.toPlainText(), expected);
    EXPECT_TRUE(log.Has(expected.toStdString()));

    // Other addresses stay out of the main frame.
    page.mainFrame()->load(QUrl(QStringLiteral("http://127.0.0.1:1/")));
    // The frame still shows the address of the first page, so the load was turned down before it
    // replaced anything.
    EXPECT_EQ(page.mainFrame()->url(), url);
    EXPECT_TRUE(log.Has("Refused to leave the page for http://127.0.0.1:1/"));

    corla::WebPage quiet(nullptr);  // without a box the line goes only to the log
    quiet.mainFrame()->evaluateJavaScript(QStringLiteral("console.log('y')"));
    EXPECT_TRUE(log.Has("): y"));
}

}  // namespace
