// The crash-report sender's HTTP client: URL parsing, a session to one
// server, GET, POST, the response, and one sticky error record whose first
// failure wins. The requests go through libcurl in the calling thread: a
// request runs on the session's multi handle, which is polled every 100 ms;
// the status callback is called from the transfer's progress and every
// 100 ms while waiting, and cancels the request (and drops its connection)
// when it answers false. A request body is read from the caller as it goes
// out, a block of 1 MiB at a time.
//
// "https://" URLs are spoken over TLS, the server's certificate and host
// name checked against the system's trust store; "http://", "ftp://" and
// bare host names go as plain HTTP. The proxy is the system's as Qt finds
// it for the URL (`http_proxy`, `no_proxy`); libcurl reads no proxy setting
// of its own. A proxy that answers 407 fails the request with an error
// that names it and says that it asks for a login. Requests are HTTP/1.1 with the heads the sender has always
// written; the connection is kept from request to request while the server
// keeps it; redirects are not followed. An answer whose headers pass 64 KiB
// or whose body passes 16 MiB ends the read, and so does a request that
// passes its time-outs (see `Timeouts`).
#pragma once

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct curl_slist;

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
    // Time-outs of a request, in milliseconds.
    struct Timeouts {
        int response = 30000;  // to connect; for the answer to begin once the request is sent
        int transfer = 60000;  // between two pieces of the body going out or coming in
        // The whole request, from its start to the end of the answer, plus
        // the time its body takes at `slowestUpload` bytes a second: a server
        // that sends its answer a byte at a time within the other time-outs
        // ends here.
        int whole = 300000;
        std::int64_t slowestUpload = 64 * 1024;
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
    // The certificates that TLS servers are checked against, a PEM file, in
    // place of the system's trust store (for servers of a test).
    void SetTrustedCertificates(const std::string& pemFile) { m_trustedCertificates = pemFile; }

    HttpStatusCallback m_statusCallback = nullptr;
    void* m_statusUser = nullptr;

private:
    // Why the client ended a request itself.
    enum class Stop { None, Cancelled, Stalled, HeadTooLarge, BadLength, BodyTooLarge, ReadFailed, NoRepeat };

    int SetError(int line, int code, const std::string& message = std::string());
    bool Status(int status, std::int64_t done, std::int64_t total);
    int BuildUrl();
    int OpenRequest(bool post, const QByteArray& extraHeaders);
    int PostBody(std::int64_t bodyLength, bool haveBody, const char* headers, std::int64_t headersLength);
    int Perform(bool post);
    bool Proxy(QByteArray& authorization);
    std::string ProxyLoginText() const;
    void Progress();

    // libcurl's callbacks, in the source file.
    struct Callbacks;
    friend struct Callbacks;

    std::string m_host, m_path, m_query;
    unsigned m_port = 80;
    bool m_secure = false;
    std::string m_displayUrl;

    // The server the session was opened for; its handles keep the
    // connection from request to request.
    bool m_session = false;
    std::string m_sessionHost;
    unsigned m_sessionPort = 0;
    bool m_sessionSecure = false;
    void* m_multi = nullptr;  // CURLM
    void* m_easy = nullptr;   // CURL
    std::array<char, 256> m_curlError{};

    // The request under way: its headers, its body and how far it went.
    QByteArray m_url, m_method;
    curl_slist* m_headerList = nullptr;
    const BodyReader* m_read = nullptr;
    const char* m_memory = nullptr;
    std::int64_t m_bodyLength = 0;
    std::int64_t m_bodyOffset = 0;    // of the next block handed to libcurl
    std::int64_t m_sent = 0;          // of the body, gone out
    std::int64_t m_reportedSent = 0;  // of the body, reported as sent
    std::int64_t m_reportedReceived = 0;
    int m_headBytes = 0;  // of every head and trailer of the answer
    int m_statusCode = 0;
    QByteArray m_contentLength;  // of the answer's head being read
    bool m_headOut = false;      // the request's head went out
    bool m_headReported = false;
    bool m_headIn = false;  // the answer's final head came in whole
    bool m_headInReported = false;
    Stop m_stop = Stop::None;
    std::int64_t m_activityMs = 0;  // when the last piece went out or came in

    QByteArray m_response, m_responseHeaders, m_requestHeaders;
    Timeouts m_timeouts;
    std::string m_trustedCertificates;
    // The proxy of the session ("host:port", empty for none) and whether
    // its setting gives a user name.
    std::string m_proxy;
    bool m_proxyUser = false;

    std::string m_errorLabel;
    int m_errorLine = 0;
    int m_errorCode = 0;
    std::string m_errorMessage;
};
