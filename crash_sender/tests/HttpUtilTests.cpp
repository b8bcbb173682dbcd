// The HTTP client against report servers started here on 127.0.0.1
// (tests/data/report_server.py), plain and over TLS with certificates made
// by openssl.
#include "Common/HttpUtil.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>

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

class HttpUtilTls : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const auto& certificates = vtcrash_test::TestCertificates();
        if (!certificates.ok) return;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(QSslCertificate::fromPath(certificates.ca));
        QSslConfiguration::setDefaultConfiguration(configuration);
    }
};

TEST_F(HttpUtilTls, TrustedServerAnswersOverTls)
{
    const auto& certificates = vtcrash_test::TestCertificates();
    ASSERT_TRUE(certificates.ok);
    LoopbackServer server(certificates.serverCert, certificates.serverKey);
    ASSERT_TRUE(server.Started());
    server.SetRoutes({{"GET /report?hello", "<!--vti-hello-->"}, {"POST /report", "done"}});
    CHttpUtil http;
    ASSERT_EQ(Get(http, server.Url("/report?hello")), 0) << http.GetErrorMessage();
    EXPECT_EQ(Response(http), "<!--vti-hello-->");
    http.SetUrl(server.Url("/report").toLatin1().constData());
    ASSERT_EQ(http.Post("body", 4, nullptr, 0), 0) << http.GetErrorMessage();
    EXPECT_EQ(server.RequestBody(2), "body");
}

TEST_F(HttpUtilTls, UncheckedCertificatesSendNothing)
{
    const auto& certificates = vtcrash_test::TestCertificates();
    ASSERT_TRUE(certificates.ok);
    struct Case {
        QString cert, key;
        const char* reason;
    };
    const Case cases[] = {
        {certificates.otherCert, certificates.otherKey, "host name did not match"},
        {certificates.selfCert, certificates.selfKey, "self-signed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        LoopbackServer server(c.cert, c.key);
        ASSERT_TRUE(server.Started());
        server.SetRoutes({{"GET /report?hello", "<!--vti-hello-->"}});
        CHttpUtil http;
        EXPECT_EQ(Get(http, server.Url("/report?hello")), -11);
        EXPECT_NE(QByteArray::fromStdString(http.GetErrorMessage()).toLower().indexOf(QByteArray(c.reason).toLower()), -1)
            << http.GetErrorMessage();
        EXPECT_TRUE(server.Requests().isEmpty());
    }
}
