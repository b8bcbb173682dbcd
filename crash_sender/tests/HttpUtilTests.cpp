// The HTTP client against report servers started here on 127.0.0.1
// (tests/data/report_server.py), plain and over TLS with certificates made
// by openssl, and against a server in a thread of this process that answers
// with fixed bytes: the framings and encodings of a good answer, the answers
// that must end in a clear error (cut, garbage, a huge head, a body without
// end, a server that stalls or drips its answer), the connection kept from
// the hello to the post, and the system's proxy.
#include "Common/HttpUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <zlib.h>

#include <cstdlib>
#include <memory>

#include <vector>

using vtcrash_test::LoopbackServer;

namespace {

struct Recorder {
    std::vector<std::pair<int, std::int64_t>> calls;  // status and done
    int cancelAtStatus = -100;
    static bool Callback(void* user, int status, const char*, std::int64_t done, std::int64_t)
    {
        auto* self = static_cast<Recorder*>(user);
        self->calls.emplace_back(status, done);
        return status != self->cancelAtStatus;
    }
    bool Saw(int status) const
    {
        for (const auto& call : calls)
            if (call.first == status) return true;
        return false;
    }
};

// GET of a URL through a fresh session; returns the client's code.
int Get(CHttpUtil& http, const QString& url)
{
    if (const int set = http.SetUrl(url.toLatin1().constData())) return set;
    if (const int started = http.StartSession()) return started;
    return http.Get();
}

QByteArray Response(const CHttpUtil& http) { return QByteArray(http.GetResponse(), static_cast<int>(http.GetResponseLength())); }

// Answers each request (its head and the body its length names) with
// `answer`, then keeps the connection, ends it, or sends `endless` for ever.
// With `early`, the answer goes as soon as the head is in, and the body is
// read and dropped; with `dripMs`, the answer goes one byte at a time, a
// byte every `dripMs`. The server runs in a thread of its own, since the
// client does not run this thread's event loop while it waits.
class RawServer {
public:
    enum class After { Keep, Close, Endless };
    struct Options {
        After after = After::Keep;
        QByteArray endless;
        bool early = false;
        bool dropAtHead = false;  // the connection ends as soon as the head is in
        int dripMs = 0;
    };

    explicit RawServer(QByteArray answer, After after = After::Keep, QByteArray endless = QByteArray())
        : RawServer(std::move(answer), Options{after, std::move(endless)})
    {
    }
    RawServer(QByteArray answer, Options options) : m_answer(std::move(answer)), m_options(std::move(options))
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(&m_context, [this] { Listen(); }, Qt::BlockingQueuedConnection);
    }
    ~RawServer()
    {
        QMetaObject::invokeMethod(&m_context, [this] { m_server.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString Url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    int Port() const { return m_port; }
    int Connections() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_connections;
    }
    std::vector<QByteArray> Heads() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_heads;
    }
    qint64 BodyBytes() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_bodyBytes;
    }

private:
    struct Reading {
        QByteArray in;
        qint64 bodyLeft = -1;  // -1 while the head is read
    };

    // In the server's thread.
    void Listen()
    {
        m_server = std::make_unique<QTcpServer>();
        m_server->listen(QHostAddress::LocalHost);
        m_port = m_server->serverPort();
        QObject::connect(m_server.get(), &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection()) {
                socket->setParent(m_server.get());
                {
                    const QMutexLocker lock(&m_mutex);
                    ++m_connections;
                }
                auto state = std::make_shared<Reading>();
                QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, state] { Read(socket, *state); });
                QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    void Read(QTcpSocket* socket, Reading& state)
    {
        state.in += socket->readAll();
        for (;;) {
            if (state.bodyLeft < 0) {
                const int end = state.in.indexOf("\r\n\r\n");
                if (end < 0) return;
                const QByteArray head = state.in.left(end);
                {
                    const QMutexLocker lock(&m_mutex);
                    m_heads.push_back(head);
                }
                state.in.remove(0, end + 4);
                state.bodyLeft = 0;
                for (const QByteArray& line : head.split('\n'))
                    if (line.toLower().startsWith("content-length:")) state.bodyLeft = line.mid(15).trimmed().toLongLong();
                if (m_options.early) socket->write(m_answer);
                if (m_options.dropAtHead) {
                    socket->abort();
                    return;
                }
            }
            const qint64 take = std::min<qint64>(state.bodyLeft, state.in.size());
            state.in.remove(0, static_cast<int>(take));
            state.bodyLeft -= take;
            {
                const QMutexLocker lock(&m_mutex);
                m_bodyBytes += take;
            }
            if (state.bodyLeft > 0) return;
            state.bodyLeft = -1;
            if (!m_options.early) Answer(socket);
        }
    }

    void Answer(QTcpSocket* socket)
    {
        if (m_options.dripMs > 0) {
            auto* timer = new QTimer(socket);
            auto next = std::make_shared<int>(0);
            QObject::connect(timer, &QTimer::timeout, socket, [this, socket, timer, next] {
                if (*next >= m_answer.size()) {
                    timer->stop();
                    return;
                }
                socket->write(m_answer.mid((*next)++, 1));
            });
            timer->start(m_options.dripMs);
            return;
        }
        socket->write(m_answer);
        switch (m_options.after) {
        case After::Keep: break;
        case After::Close: socket->disconnectFromHost(); break;
        case After::Endless: {
            const auto more = [this, socket] {
                while (socket->bytesToWrite() < (1 << 20)) socket->write(m_options.endless);
            };
            QObject::connect(socket, &QIODevice::bytesWritten, socket, more);
            more();
            break;
        }
        }
    }

    const QByteArray m_answer;
    const Options m_options;
    QThread m_thread;
    QObject m_context;  // lives in the server's thread
    std::unique_ptr<QTcpServer> m_server;
    int m_port = 0;
    mutable QMutex m_mutex;
    int m_connections = 0;
    std::vector<QByteArray> m_heads;
    qint64 m_bodyBytes = 0;
};

QByteArray Compressed(const QByteArray& data, int windowBits)
{
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(data.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

QByteArray WithBody(const char* headers, const QByteArray& body)
{
    return QByteArray("HTTP/1.1 200 OK\r\n") + headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}


}  // namespace

TEST(HttpUtil, UrlTable)
{
    struct Case {
        const char* url;
        int result;
        const char* host;
        unsigned port;
        const char* path;
        const char* query;
        bool secure;
    };
    const Case cases[] = {
        {"http://report.example:8080/cgi/report?x=1", 0, "report.example", 8080, "cgi/report", "x=1", false},
        {"FTP://report.example/cgi/report", 0, "report.example", 80, "cgi/report", "", false},
        {"report.example", 0, "report.example", 80, "", "", false},
        {"https://report.example/submit?hello", 0, "report.example", 443, "submit", "hello", true},
        {"https://report.example:8443/", 0, "report.example", 8443, "", "", true},
        {"http://h/p?own=1?hello", 0, "h", 80, "p", "own=1", false},
        {"http://h:1/", 0, "h", 1, "", "", false},
        {"http://h:65534/", 0, "h", 65534, "", "", false},
        {"http://h:0/", -2, "", 0, "", "", false},
        {"http://h:65535/", -2, "", 0, "", "", false},
        {"http://h:99999999999/", -2, "", 0, "", "", false},
        {"http:///path", -2, "", 0, "", "", false},
        {"", 0, "", 80, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        CHttpUtil http;
        EXPECT_EQ(http.SetUrl(c.url), c.result);
        if (c.result != 0) {
            EXPECT_EQ(http.GetErrorCode(), c.result);
            continue;
        }
        EXPECT_EQ(http.Host(), c.host);
        EXPECT_EQ(http.Port(), c.port);
        EXPECT_EQ(http.Path(), c.path);
        EXPECT_EQ(http.Query(), c.query);
        EXPECT_EQ(http.Secure(), c.secure);
    }
    EXPECT_STREQ(CHttpUtil::ErrorText(-13), "InternetReadFile() system call failed");
    EXPECT_STREQ(CHttpUtil::ErrorText(-99), "Other/unknown error");
}

TEST(HttpUtil, GetSendsTheRequestLineAndHeaders)
{
    LoopbackServer server;
    ASSERT_TRUE(server.Started());
    server.SetRoutes({{"GET /cgi/report?x=1", "<html>ok</html>"}});
    CHttpUtil http;
    Recorder recorder;
    http.m_statusCallback = &Recorder::Callback;
    http.m_statusUser = &recorder;
    ASSERT_EQ(Get(http, server.Url("/cgi/report?x=1")), 0) << http.GetErrorMessage();
    EXPECT_EQ(Response(http), "<html>ok</html>");
    EXPECT_TRUE(QByteArray(http.GetResponseHeaders()).startsWith("HTTP/1.1 200 OK\r\n"));
    const QByteArray head = server.RequestHead(1);
    EXPECT_TRUE(head.startsWith("GET /cgi/report?x=1 HTTP/1.1\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains(QByteArray("\r\nAccept: ") + CHttpUtil::kAccept + "\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains(QByteArray("\r\nUser-Agent: ") + CHttpUtil::kUserAgent + "\r\n"));
    for (int status : {0, 1, 2, 3, 4}) EXPECT_TRUE(recorder.Saw(status)) << status;
}

TEST(HttpUtil, PostStoresTheBodyByteForByte)
{
    LoopbackServer server;
    ASSERT_TRUE(server.Started());
    server.SetRoutes({{"GET /report", "<!--vti-hello-->"}, {"POST /report", "stored"}});
    QByteArray body(3 * 1024 * 1024 + 17, '\0');
    QRandomGenerator generator(9);
    generator.fillRange(reinterpret_cast<quint32*>(body.data()), body.size() / 4);
    const QByteArray headers = "Content-Type: multipart/form-data; boundary=_____Boundary00001234_____\r\nContent-Length: " +
                               QByteArray::number(body.size()) + "\r\n\r\n";

    CHttpUtil http;
    Recorder recorder;
    http.m_statusCallback = &Recorder::Callback;
    http.m_statusUser = &recorder;
    ASSERT_EQ(Get(http, server.Url("/report")), 0);
    ASSERT_EQ(http.Post(body.constData(), body.size(), headers.constData(), headers.size()), 0) << http.GetErrorMessage();
    EXPECT_EQ(Response(http), "stored");
    ASSERT_EQ(server.Requests(), (QStringList{"GET /report", "POST /report"}));
    EXPECT_EQ(server.RequestBody(2), body);
    const QByteArray head = server.RequestHead(2);
    EXPECT_TRUE(head.contains("\r\nContent-Type: multipart/form-data; boundary=_____Boundary00001234_____\r\n"));
    EXPECT_TRUE(head.contains("\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n"));
    EXPECT_TRUE(QByteArray(http.GetRequestHeaders()).startsWith("POST /report HTTP/1.1\r\n"));
    EXPECT_TRUE(recorder.Saw(5));
    EXPECT_TRUE(std::find(recorder.calls.begin(), recorder.calls.end(), std::make_pair(6, std::int64_t{body.size()})) !=
                recorder.calls.end());
}

TEST(HttpUtil, FailuresAndTheirCodes)
{
    LoopbackServer server;
    ASSERT_TRUE(server.Started());
    server.SetRoutes({{"GET /empty", ""}, {"GET /big", "0123456789abcdef"}},
                     "\"GET /hang\": {\"hang\": true}, \"GET /close\": {\"close\": true}, "
                     "\"GET /huge\": {\"body\": \"0123456789abcdef\", \"repeat\": 1048577}");
    CHttpUtil::Timeouts quick;
    quick.response = 700;
    quick.transfer = 700;
    {
        SCOPED_TRACE("empty body");
        CHttpUtil http;
        EXPECT_EQ(Get(http, server.Url("/empty")), -13);
        EXPECT_EQ(http.GetErrorLabel(), "Common/CHttpUtil");
        EXPECT_GT(http.GetErrorLine(), 0);
    }
    {
        SCOPED_TRACE("no answer");
        CHttpUtil http;
        http.SetTimeouts(quick);
        EXPECT_EQ(Get(http, server.Url("/hang")), -11);
        EXPECT_EQ(http.GetErrorMessage(), "Timed out waiting for response from server.");
    }
    {
        SCOPED_TRACE("closed without an answer");
        CHttpUtil http;
        EXPECT_EQ(Get(http, server.Url("/close")), -11);
        EXPECT_NE(http.GetErrorMessage().find("(CODE:"), std::string::npos) << http.GetErrorMessage();
    }
    {
        SCOPED_TRACE("more than 16 MiB");
        CHttpUtil http;
        EXPECT_EQ(Get(http, server.Url("/huge")), -13);
        EXPECT_EQ(http.GetResponseLength(), 0);
    }
    {
        SCOPED_TRACE("cancelled while waiting");
        CHttpUtil http;
        Recorder recorder;
        recorder.cancelAtStatus = 7;
        http.m_statusCallback = &Recorder::Callback;
        http.m_statusUser = &recorder;
        EXPECT_EQ(Get(http, server.Url("/hang")), -1);
        EXPECT_STREQ(CHttpUtil::ErrorText(http.GetErrorCode()), "User abort");
    }
    {
        SCOPED_TRACE("improper order");
        CHttpUtil http;
        EXPECT_EQ(http.Get(), -4);
        EXPECT_EQ(http.Post("x", 1, nullptr, 0), -4);
    }
    {
        SCOPED_TRACE("nobody listening");
        int port = 0;
        {
            LoopbackServer gone;
            port = gone.Port();
        }
        CHttpUtil http;
        EXPECT_EQ(Get(http, QStringLiteral("http://127.0.0.1:%1/x").arg(port)), -11);
        EXPECT_NE(http.GetErrorMessage().find("refused"), std::string::npos) << http.GetErrorMessage();
    }
}

TEST(HttpUtilTls, TrustedServerAnswersOverTls)
{
    const auto& certificates = vtcrash_test::TestCertificates();
    ASSERT_TRUE(certificates.ok);
    LoopbackServer server(certificates.serverCert, certificates.serverKey);
    ASSERT_TRUE(server.Started());
    server.SetRoutes({{"GET /report?hello", "<!--vti-hello-->"}, {"POST /report", "done"}});
    CHttpUtil http;
    http.SetTrustedCertificates(certificates.ca.toStdString());
    ASSERT_EQ(Get(http, server.Url("/report?hello")), 0) << http.GetErrorMessage();
    EXPECT_EQ(Response(http), "<!--vti-hello-->");
    http.SetUrl(server.Url("/report").toLatin1().constData());
    // Larger than what the client hands libcurl at once.
    QByteArray body(3 * 1024 * 1024 + 5, '\0');
    QRandomGenerator generator(11);
    generator.fillRange(reinterpret_cast<quint32*>(body.data()), body.size() / 4);
    ASSERT_EQ(http.Post(body.constData(), body.size(), nullptr, 0), 0) << http.GetErrorMessage();
    EXPECT_EQ(Response(http), "done");
    EXPECT_EQ(server.RequestBody(2), body);
}

// A certificate for another host, or one that no trusted authority signed
// (checked against the test's authority and against the system's trust
// store), ends the request before anything is sent.
TEST(HttpUtilTls, UncheckedCertificatesSendNothing)
{
    const auto& certificates = vtcrash_test::TestCertificates();
    ASSERT_TRUE(certificates.ok);
    struct Case {
        QString cert, key;
        bool trustTestAuthority;
        const char* reason;
    };
    const Case cases[] = {
        {certificates.otherCert, certificates.otherKey, true, "no alternative certificate subject name matches"},
        {certificates.selfCert, certificates.selfKey, true, "self-signed"},
        {certificates.selfCert, certificates.selfKey, false, "self-signed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.reason) + (c.trustTestAuthority ? ", the test's authority" : ", the system's store"));
        LoopbackServer server(c.cert, c.key);
        ASSERT_TRUE(server.Started());
        server.SetRoutes({{"GET /report?hello", "<!--vti-hello-->"}});
        CHttpUtil http;
        if (c.trustTestAuthority) http.SetTrustedCertificates(certificates.ca.toStdString());
        EXPECT_EQ(Get(http, server.Url("/report?hello")), -11);
        EXPECT_NE(QByteArray::fromStdString(http.GetErrorMessage()).toLower().indexOf(QByteArray(c.reason).toLower()), -1)
            << http.GetErrorMessage();
        EXPECT_TRUE(server.Requests().isEmpty());
    }
}

// The answers that the client's own handling meets: an interim answer
// passed over, trailers that stay out of the head, the status line of
// HTTP/1.0, and the encodings that the requests ask for.
TEST(HttpUtil, FramingsAndEncodingsOfAGoodAnswer)
{
    const QByteArray text = "<!--vti-success-start-->stored as report 17 " + QByteArray(3000, 'x');
    struct Case {
        const char* what;
        QByteArray answer;
        RawServer::After after;
        const char* statusLine;
    };
    const Case cases[] = {
        {"chunked, with a trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n18;x=1\r\n" + text.left(24) + "\r\n" +
                        QByteArray::number(text.size() - 24, 16) + "\r\n" + text.mid(24) + "\r\n0\r\nX-Trailer: 1\r\n\r\n",
         RawServer::After::Keep, "HTTP/1.1 200 OK\r\n"},
        {"until the end of the connection", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + text, RawServer::After::Close,
         "HTTP/1.0 200 OK\r\n"},
        {"after an interim answer", "HTTP/1.1 100 Continue\r\n\r\n" + WithBody("", text), RawServer::After::Keep,
         "HTTP/1.1 200 OK\r\n"},
        {"gzip", WithBody("Content-Encoding: gzip\r\n", Compressed(text, 15 + 16)), RawServer::After::Keep, "HTTP/1.1 200 OK\r\n"},
        {"deflate", WithBody("Content-Encoding: deflate\r\n", Compressed(text, 15)), RawServer::After::Keep, "HTTP/1.1 200 OK\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawServer server(c.answer, c.after);
        CHttpUtil http;
        ASSERT_EQ(Get(http, server.Url("/r?hello")), 0) << http.GetErrorMessage();
        EXPECT_EQ(Response(http), text);
        const QByteArray head(http.GetResponseHeaders());
        EXPECT_TRUE(head.startsWith(c.statusLine)) << head.toStdString();
        EXPECT_TRUE(head.endsWith("\r\n\r\n"));
        EXPECT_FALSE(head.contains("X-Trailer") || head.contains("100 Continue")) << head.toStdString();
    }
}

// The head as it goes out, byte for byte: the headers that the requests
// have always carried, in their order.
TEST(HttpUtil, RequestHeadsOnTheWire)
{
    RawServer server(WithBody("", "ok"));
    CHttpUtil http;
    ASSERT_EQ(Get(http, server.Url("/cgi/report?hello")), 0) << http.GetErrorMessage();
    http.SetUrl(server.Url("/cgi/report").toLatin1().constData());
    const QByteArray headers = "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: 99\r\nAccept: x\r\n";
    ASSERT_EQ(http.Post("12345", 5, headers.constData(), headers.size()), 0) << http.GetErrorMessage();
    ASSERT_EQ(server.Heads().size(), 2u);
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(server.Port()) + "\r\n";
    const QByteArray common = QByteArray("User-Agent: ") + CHttpUtil::kUserAgent + "\r\nAccept: " + CHttpUtil::kAccept + "\r\n";
    const QByteArray tail = "Connection: Keep-Alive\r\nAccept-Encoding: gzip, deflate\r\nAccept-Language: ";
    EXPECT_TRUE(server.Heads()[0].startsWith("GET /cgi/report?hello HTTP/1.1\r\n" + host +
                                             "Cache-Control: no-cache\r\nPragma: no-cache\r\n" + common + tail))
        << server.Heads()[0].toStdString();
    EXPECT_TRUE(server.Heads()[1].startsWith("POST /cgi/report HTTP/1.1\r\n" + host + common +
                                             "Content-Type: multipart/form-data; boundary=B\r\nContent-Length: 5\r\n" + tail))
        << server.Heads()[1].toStdString();
    EXPECT_EQ(QByteArray(http.GetRequestHeaders()), server.Heads()[1] + "\r\n\r\n");
    EXPECT_EQ(server.BodyBytes(), 5);

    // Text of the URL cannot end the request line or add a header; a host
    // that is no host name is refused before anything is sent.
    http.SetUrl((server.Url("/r x") + QStringLiteral("\r\nX-Added: 1?q=a b")).toLatin1().constData());
    ASSERT_EQ(http.Get(), 0) << http.GetErrorMessage();
    ASSERT_EQ(server.Heads().size(), 3u);
    EXPECT_TRUE(server.Heads()[2].startsWith("GET /r%20x%0D%0AX-Added:%201?q=a%20b HTTP/1.1\r\n")) << server.Heads()[2].toStdString();
    CHttpUtil other;
    EXPECT_EQ(Get(other, QStringLiteral("http://bad host\r\nX-Added/r")), -8);
}

TEST(HttpUtil, BadAnswersEndInAClearError)
{
    const QByteArray endlessHead = "HTTP/1.1 200 OK\r\nX-Long: ";
    struct Case {
        const char* what;
        QByteArray answer;
        RawServer::After after;
        QByteArray endless;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"garbage", "SSH-2.0-OpenSSH_9.2\r\n\r\n", RawServer::After::Keep, {}, -11, "Received HTTP/0.9 when not allowed (CODE:"},
        {"cut in the head", "HTTP/1.1 200 OK\r\nContent-Le", RawServer::After::Close, {}, -11, "cut off in its headers"},
        {"closed without an answer", "", RawServer::After::Close, {}, -11, "Empty reply from server (CODE:"},
        {"cut in the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc", RawServer::After::Close, {}, -13,
         "transfer closed with 97 bytes remaining to read"},
        {"cut in a chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", RawServer::After::Close, {}, -13,
         "transfer closed with outstanding read data remaining"},
        {"a bad length", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\nabc", RawServer::After::Keep, {}, -11,
         "Invalid content length"},
        {"a bad chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc", RawServer::After::Keep, {}, -13,
         "hexadecimal sequence in chunked-encoding"},
        {"a bad compression", WithBody("Content-Encoding: gzip\r\n", "not gzip"), RawServer::After::Keep, {}, -13,
         "Error while processing content unencoding"},
        {"a huge head", endlessHead, RawServer::After::Endless, QByteArray(4096, 'h'), -11, "larger than 64 KiB"},
        {"interim answers without end", "", RawServer::After::Endless, "HTTP/1.1 100 Continue\r\n\r\n", -11,
         "larger than 64 KiB"},
        {"trailers without end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n",
         RawServer::After::Endless, "X-Trailer: 1\r\n", -13, "larger than 64 KiB"},
        {"a body without end", "HTTP/1.1 200 OK\r\n\r\n", RawServer::After::Endless, QByteArray(65536, 'b'), -13,
         "larger than 16 MiB"},
        {"chunks without end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", RawServer::After::Endless,
         "1000\r\n" + QByteArray(4096, 'c') + "\r\n", -13, "larger than 16 MiB"},
        {"a stalled head", "HTTP/1.1 200 OK\r\n", RawServer::After::Keep, {}, -11, "Timed out waiting for response from server."},
        {"a stalled body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", RawServer::After::Keep, {}, -13,
         "Timed out waiting for response from server."},
    };
    CHttpUtil::Timeouts quick;
    quick.response = 500;
    quick.transfer = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawServer server(c.answer, c.after, c.endless);
        CHttpUtil http;
        http.SetTimeouts(quick);
        EXPECT_EQ(Get(http, server.Url("/r")), c.code);
        EXPECT_NE(http.GetErrorMessage().find(c.message), std::string::npos) << http.GetErrorMessage();
        EXPECT_EQ(http.GetResponseLength(), 0);
    }
}

// A server that drips its answer a byte at a time, each byte well within
// the time-outs between two pieces, is ended by the deadline of the whole
// request; without it the answer would come whole after some 20 s.
TEST(HttpUtil, ADrippingServerEndsAtTheRequestsDeadline)
{
    CHttpUtil::Timeouts quick;
    quick.response = 5000;
    quick.transfer = 5000;
    quick.whole = 1500;
    RawServer::Options options;
    options.dripMs = 200;
    struct Case {
        bool post;
        int code;
    };
    for (const Case& c : {Case{false, -11}, Case{true, -14}}) {
        SCOPED_TRACE(c.post ? "POST" : "GET");
        RawServer server(WithBody("", "<!--vti-hello-->" + QByteArray(40, 'x')), options);
        CHttpUtil http;
        http.SetTimeouts(quick);
        http.SetUrl(server.Url("/r").toLatin1().constData());
        ASSERT_EQ(http.StartSession(), 0);
        EXPECT_EQ(c.post ? http.Post("12345", 5, nullptr, 0) : http.Get(), c.code);
        EXPECT_NE(http.GetErrorMessage().find("timed out"), std::string::npos) << http.GetErrorMessage();
        EXPECT_EQ(http.GetResponseLength(), 0);
    }
}

TEST(HttpUtil, TheConnectionIsKeptOrOpenedAnew)
{
    const QByteArray hello = WithBody("", "<!--vti-hello-->");
    QByteArray body(5 * 1024 * 1024 + 3, '\0');
    for (int i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    struct Case {
        const char* what;
        QByteArray hello;
        RawServer::After after;
        int connections;
    };
    const Case cases[] = {
        {"kept from the hello to the post", hello, RawServer::After::Keep, 1},
        {"ended by the server after the hello", WithBody("Connection: close\r\n", "<!--vti-hello-->"), RawServer::After::Close, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawServer server(c.hello, c.after);
        CHttpUtil http;
        ASSERT_EQ(Get(http, server.Url("/r?hello")), 0);
        http.SetUrl(server.Url("/r").toLatin1().constData());
        ASSERT_EQ(http.Post(body.constData(), body.size(), nullptr, 0), 0) << http.GetErrorMessage();
        EXPECT_EQ(server.Connections(), c.connections);
        EXPECT_EQ(server.BodyBytes(), body.size());
    }
    {
        SCOPED_TRACE("dropped before the body is whole");
        RawServer::Options options;
        options.dropAtHead = true;
        RawServer server("", options);
        CHttpUtil http;
        http.SetUrl(server.Url("/r").toLatin1().constData());
        http.StartSession();
        QByteArray big(64 * 1024 * 1024, 'z');
        EXPECT_EQ(http.Post(big.constData(), big.size(), nullptr, 0), -12);
        EXPECT_NE(http.GetErrorMessage().find("(CODE:"), std::string::npos) << http.GetErrorMessage();
    }
    {
        SCOPED_TRACE("an answer before the body is whole");
        RawServer::Options options;
        options.early = true;
        RawServer server(WithBody("", "<!--vti-error-start-->too large"), options);
        CHttpUtil http;
        ASSERT_EQ(Get(http, server.Url("/r")), 0);
        http.SetUrl(server.Url("/r").toLatin1().constData());
        QByteArray big(64 * 1024 * 1024, 'z');
        ASSERT_EQ(http.Post(big.constData(), big.size(), nullptr, 0), 0) << http.GetErrorMessage();
        EXPECT_EQ(Response(http), "<!--vti-error-start-->too large");
    }
}

TEST(HttpUtil, PlainRequestsGoWholeToTheSystemsProxy)
{
    RawServer proxy(WithBody("", "<!--vti-hello-->"));
    const QByteArray setting = "http://user:secret@127.0.0.1:" + QByteArray::number(proxy.Port());
    setenv("http_proxy", setting.constData(), 1);
    CHttpUtil http;
    const int got = Get(http, QStringLiteral("http://report.invalid:8080/r?hello"));
    unsetenv("http_proxy");
    ASSERT_EQ(got, 0) << http.GetErrorMessage();
    ASSERT_EQ(proxy.Heads().size(), 1u);
    EXPECT_TRUE(proxy.Heads()[0].startsWith("GET http://report.invalid:8080/r?hello HTTP/1.1\r\nHost: report.invalid:8080\r\n"))
        << proxy.Heads()[0].toStdString();
    EXPECT_TRUE(proxy.Heads()[0].contains("\r\nProxy-Authorization: Basic " + QByteArray("user:secret").toBase64() + "\r\n"));
}

// A proxy that asks for a login (407, to a plain request in the server's
// place and to the tunnel's CONNECT of a TLS one) fails the request with an
// error that names the proxy and says what it asks for, not as the server's
// answer.
TEST(HttpUtil, AProxyThatAsksForALoginIsNamed)
{
    const QByteArray body = "<html>Proxy Authentication Required</html>";
    RawServer proxy("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
                    "Content-Length: " +
                    QByteArray::number(body.size()) + "\r\n\r\n" + body);
    const QByteArray address = "127.0.0.1:" + QByteArray::number(proxy.Port());
    const struct {
        const char* url;
        const char* variable;
        const char* setting;
        const char* says;
    } cases[] = {
        {"http://report.invalid:8080/r?hello", "http_proxy", "http://", ", which the proxy setting does not give."},
        {"https://report.invalid/r?hello", "https_proxy", "http://", ", which the proxy setting does not give."},
        {"http://report.invalid:8080/r?hello", "http_proxy", "http://user:wrong@",
         ": it refused the user name and password of the proxy setting."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url) + " " + c.setting);
        setenv(c.variable, (c.setting + address).constData(), 1);
        CHttpUtil http;
        const int got = Get(http, QString::fromLatin1(c.url));
        unsetenv(c.variable);
        EXPECT_NE(got, 0);
        EXPECT_EQ(http.GetErrorMessage(), "The proxy " + address.toStdString() +
                                              " asks for a login (407 Proxy Authentication Required)" + c.says);
        EXPECT_EQ(Response(http), "");
    }
}
