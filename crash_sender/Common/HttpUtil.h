// The crash-report sender's HTTP client: URL parsing, a session to one
// server, GET, POST, the response, and one sticky error record whose first
// failure wins. The client writes its requests and reads the answers itself
// over one socket in the calling thread, so that a large body goes out at
// the socket's pace, a block of 1 MiB at a time. Every wait runs the event
// loop with a time-out; the status callback is called from the transfer's
// progress and every 100 ms while waiting, and cancels the operation (and
// drops the connection) when it answers false.
//
// "https://" URLs are spoken over TLS and checked against the system's
// trust store (the default TLS configuration); "http://", "ftp://" and bare
// host names go as plain HTTP, through the system's proxy when one is set.
// Requests are HTTP/1.1 and the connection is kept from request to request
// while the server keeps it; redirects are not followed; an answer whose
// headers pass 64 KiB or whose body passes 16 MiB ends the read.
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSslSocket;

// Error codes of the client; ErrorText gives the text of each.
constexpr int HTTPUTIL_ERR_NONE = 0;
constexpr int HTTPUTIL_ERR_ABORT = -1;
constexpr int HTTPUTIL_ERR_PARAM = -2;
constexpr int HTTPUTIL_ERR_MEMORY = -3;
constexpr int HTTPUTIL_ERR_ORDER = -4;
constexpr int HTTPUTIL_ERR_RECEIVE = -5;
constexpr int HTTPUTIL_ERR_OPEN = -6;
constexpr int HTTPUTIL_ERR_OPENURL = -7;
constexpr int HTTPUTIL_ERR_OPENREQUEST = -8;
constexpr int HTTPUTIL_ERR_ADDHEADERS = -9;
constexpr int HTTPUTIL_ERR_QUERYINFO = -10;
constexpr int HTTPUTIL_ERR_SEND = -11;
constexpr int HTTPUTIL_ERR_WRITE = -12;
constexpr int HTTPUTIL_ERR_READ = -13;
constexpr int HTTPUTIL_ERR_ENDREQUEST = -14;

// Steps reported to the status callback.
constexpr int HTTPUTIL_STATUS_SESSION = 0;
constexpr int HTTPUTIL_STATUS_OPENREQUEST = 1;
constexpr int HTTPUTIL_STATUS_SENDREQUEST = 2;
constexpr int HTTPUTIL_STATUS_RECEIVEHEADERS = 3;
constexpr int HTTPUTIL_STATUS_RECEIVEDATA = 4;
constexpr int HTTPUTIL_STATUS_READPOSTHEADERS = 5;
constexpr int HTTPUTIL_STATUS_SENDDATA = 6;
constexpr int HTTPUTIL_STATUS_WAITING = 7;

// Returns false to cancel. `text` is the display URL (the client itself for
// the session steps).
using HttpStatusCallback = bool (*)(void* user, int status, const char* text, std::int64_t done, std::int64_t total);

class CHttpUtil {
public:
    // Time-outs of the waits, in milliseconds.
    struct Timeouts {
        int response = 30000;  // request sent and answered, request ended
        int transfer = 60000;  // between two pieces of the body going out or coming in
    };

    static constexpr std::int64_t kMaxResponseBytes = 16 * 1024 * 1024;
    static constexpr int kMaxResponseHeadBytes = 64 * 1024;
    static const char kUserAgent[];
    static const char kAccept[];

    CHttpUtil();
    ~CHttpUtil();
    CHttpUtil(const CHttpUtil&) = delete;
    CHttpUtil& operator=(const CHttpUtil&) = delete;

    int SetUrl(const char* url);
    int StartSession();
    void StopSession();
    int Get();
    // Posts the body; `headers` is a block of "Name: value\r\n" lines (may be
    // null: then a multipart content type and the length are sent).
    int Post(const char* body, std::int64_t bodyLength, const char* headers, std::int64_t headersLength);
    // The same with a body that is read in blocks as it goes out: `read`
    // copies up to `size` bytes from `offset` on into `out` and returns the
    // count, and may be asked for any part of the body more than once.
    using BodyReader = std::function<std::size_t(std::uint64_t offset, char* out, std::size_t size)>;
    int Post(const BodyReader& read, std::int64_t bodyLength, const char* headers, std::int64_t headersLength);

    const char* GetResponse() const { return m_response.constData(); }
    std::int64_t GetResponseLength() const { return m_response.size(); }
    const char* GetResponseHeaders() const { return m_responseHeaders.constData(); }
    std::int64_t GetResponseHeadersLength() const { return m_responseHeaders.size(); }
    const char* GetRequestHeaders() const { return m_requestHeaders.constData(); }
    std::int64_t GetRequestHeadersLength() const { return m_requestHeaders.size(); }

    void ClearError();
    int GetErrorCode() const { return m_errorCode; }
    int GetErrorLine() const { return m_errorLine; }
    const std::string& GetErrorLabel() const { return m_errorLabel; }
    const std::string& GetErrorMessage() const { return m_errorMessage; }
    static const char* ErrorText(int code);

    const std::string& Host() const { return m_host; }
    const std::string& Path() const { return m_path; }
    const std::string& Query() const { return m_query; }
    unsigned Port() const { return m_port; }
    bool Secure() const { return m_secure; }
    const std::string& DisplayUrl() const { return m_displayUrl; }

    void SetTimeouts(const Timeouts& timeouts) { m_timeouts = timeouts; }

    HttpStatusCallback m_statusCallback = nullptr;
    void* m_statusUser = nullptr;

private:
    enum class Wait { Done, TimedOut, Cancelled };
    // How the body of an answer ends.
    enum class Framing { None, Length, Chunked, UntilClose };

    int SetError(int line, int code, const std::string& message = std::string());
    bool Status(int status, std::int64_t done, std::int64_t total);
    int BuildUrl();
    void CloseConnection();
    bool Connect(int& line, std::string& failure);
    int PostBody(const BodyReader* read, const char* memory, std::int64_t bodyLength, const char* headers,
                 std::int64_t headersLength);
    int OpenRequest();
    QByteArray RequestHead(const char* method, const QByteArray& extraHeaders) const;
    template <typename Ready>
    Wait WaitFor(Ready ready, int timeoutMs);
    std::string SocketFailure() const;
    bool Closed() const;
    int Pull(int timeoutMs, int timeoutCode, const char* timeoutText, int closedCode);
    int ReadHead(int code);
    int ReadBody();
    int Decode();
    int ReceiveResponse();

    std::string m_host, m_path, m_query;
    unsigned m_port = 80;
    bool m_secure = false;
    std::string m_displayUrl;
    QByteArray m_hostPort, m_target;  // of the request, encoded

    // The server the session was opened for.
    bool m_session = false;
    std::string m_sessionHost;
    unsigned m_sessionPort = 0;
    bool m_sessionSecure = false;

    // The connection, kept from request to request while the server keeps it.
    std::unique_ptr<QSslSocket> m_socket;
    bool m_viaProxy = false;  // requests name the whole URL (a plain HTTP proxy)
    QByteArray m_proxyAuthorization;
    bool m_reusable = false;
    QByteArray m_tlsErrors;
    int m_socketError = -1;  // the socket's error code, -1 for none
    bool m_cancelled = false;

    // The answer being read: bytes received and not yet taken, its status,
    // how its body ends and its encoding.
    QByteArray m_in;
    int m_statusCode = 0;
    Framing m_framing = Framing::None;
    std::int64_t m_bodyLength = 0;
    QByteArray m_contentEncoding;
    bool m_keepAlive = false;

    QByteArray m_response, m_responseHeaders, m_requestHeaders;
    Timeouts m_timeouts;

    std::string m_errorLabel;
    int m_errorLine = 0;
    int m_errorCode = 0;
    std::string m_errorMessage;
};
