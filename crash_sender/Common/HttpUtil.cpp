#include "HttpUtil.h"

#include <QLocale>
#include <QNetworkProxy>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr std::size_t kMaxUrlPart = 260;
constexpr int kTickMs = 100;
// The body goes out a block at a time.
constexpr long kBodyBlock = 1 << 20;
constexpr std::int64_t kMaxBodyBytes = 0x7FFFFFFF;
const char kLabel[] = "Common/CHttpUtil";
const char kClosedWhileReceiving[] = "Connection terminated prematurely while receiving.";
const char kNoAnswer[] = "Timed out waiting for response from server.";
const char kSendStalled[] = "Timed out waiting for response.";
const char kHeadTooLarge[] = "Response headers from server larger than 64 KiB.";

CURL* Easy(void* handle) { return static_cast<CURL*>(handle); }
CURLM* Multi(void* handle) { return static_cast<CURLM*>(handle); }

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// libcurl's global set-up, once for the process.
bool CurlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

std::string Part(const char*& p, const char* stops)
{
    std::string part;
    while (*p && !std::strchr(stops, *p)) {
        if (part.size() < kMaxUrlPart) part += *p;
        ++p;
    }
    return part;
}

// The language list that the requests have always carried.
QByteArray AcceptLanguage()
{
    const QString system = QLocale::system().name().replace(u'_', u'-');
    if (system == QLatin1String("C")) return "en,*";
    if (system.startsWith(QLatin1String("en-"))) return system.toLatin1() + ",*";
    return system.toLatin1() + ",en,*";
}

// A host as it stands in a URL or a Host header.
QByteArray UrlHost(const QString& host)
{
    const QByteArray encoded = QUrl::toAce(host).isEmpty() ? host.toLatin1() : QUrl::toAce(host);
    return encoded.contains(':') ? '[' + encoded + ']' : encoded;
}

}  // namespace

// libcurl calls these from within the multi handle's work; they only take
// and hand over bytes and note how far the request went. The status
// callback, which may dispatch events, is called from the progress
// callback and the waiting loop only.
struct CHttpUtil::Callbacks {
    static CHttpUtil& Of(void* self) { return *static_cast<CHttpUtil*>(self); }

    static std::size_t Read(char* out, std::size_t size, std::size_t count, void* self)
    {
        CHttpUtil& http = Of(self);
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(size * count), http.m_bodyLength - http.m_bodyOffset));
        if (want == 0) return 0;
        std::size_t got = want;
        if (http.m_read) got = (*http.m_read)(static_cast<std::uint64_t>(http.m_bodyOffset), out, want);
        else std::memcpy(out, http.m_memory + http.m_bodyOffset, want);
        if (got == 0 || got > want) {
            http.m_stop = Stop::ReadFailed;
            return CURL_READFUNC_ABORT;
        }
        http.m_bodyOffset += static_cast<std::int64_t>(got);
        http.m_activityMs = NowMs();
        return got;
    }

    // libcurl rewinds the body to send it again on a new connection when a
    // kept one turns out gone. A body that went out whole is not sent a
    // second time: the server may hold the report already.
    static int Seek(void* self, curl_off_t offset, int origin)
    {
        CHttpUtil& http = Of(self);
        if (origin != SEEK_SET || offset < 0 || offset > http.m_bodyLength) return CURL_SEEKFUNC_FAIL;
        if (http.m_bodyLength > 0 && http.m_bodyOffset >= http.m_bodyLength && offset < http.m_bodyOffset) {
            http.m_stop = Stop::NoRepeat;
            return CURL_SEEKFUNC_CANTSEEK;
        }
        http.m_bodyOffset = offset;
        return CURL_SEEKFUNC_OK;
    }

    static std::size_t Write(char* data, std::size_t size, std::size_t count, void* self)
    {
        CHttpUtil& http = Of(self);
        const std::size_t bytes = size * count;
        if (http.m_response.size() + static_cast<std::int64_t>(bytes) > kMaxResponseBytes) {
            http.m_stop = Stop::BodyTooLarge;
            return 0;
        }
        http.m_response.append(data, static_cast<int>(bytes));
        http.m_activityMs = NowMs();
        return bytes;
    }

    // The lines of the answer's heads, one a call: an interim answer (1xx)
    // is passed over; trailers after the body only count against the limit.
    static std::size_t Header(char* data, std::size_t size, std::size_t count, void* self)
    {
        CHttpUtil& http = Of(self);
        const std::size_t bytes = size * count;
        http.m_activityMs = NowMs();
        http.m_headBytes += static_cast<int>(std::min<std::size_t>(bytes, kMaxResponseHeadBytes + 1));
        if (http.m_headBytes > kMaxResponseHeadBytes) {
            http.m_stop = Stop::HeadTooLarge;
            return 0;
        }
        if (http.m_headIn) return bytes;
        QByteArray line(data, static_cast<int>(bytes));
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        if (line.startsWith("HTTP/")) {
            http.m_responseHeaders.clear();
            http.m_contentLength.clear();
            http.m_statusCode = line.mid(line.indexOf(' ') + 1, 3).toInt();
        } else if (line.size() > 15 && line.left(15).compare("Content-Length:", Qt::CaseInsensitive) == 0) {
            // libcurl reads the digits in front of anything; a length that
            // is not all digits, or two that differ, frame no body.
            const QByteArray length = line.mid(15).trimmed();
            if (length.isEmpty() || !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                (!http.m_contentLength.isEmpty() && http.m_contentLength != length)) {
                http.m_stop = Stop::BadLength;
                return 0;
            }
            http.m_contentLength = length;
        } else if (line.isEmpty()) {
            if (http.m_statusCode >= 100 && http.m_statusCode < 200 && http.m_statusCode != 101) {
                http.m_responseHeaders.clear();
                return bytes;
            }
            http.m_headIn = true;
        }
        http.m_responseHeaders += line + "\r\n";
        return bytes;
    }

    // The request's head as it went out (a proxy's CONNECT aside).
    static int Debug(CURL*, curl_infotype type, char* data, std::size_t size, void* self)
    {
        if (type != CURLINFO_HEADER_OUT) return 0;
        CHttpUtil& http = Of(self);
        const QByteArray chunk(data, static_cast<int>(size));
        if (chunk.startsWith("CONNECT ")) return 0;
        if (chunk.startsWith(http.m_method + ' ')) http.m_requestHeaders = chunk;
        else http.m_requestHeaders += chunk;
        http.m_headOut = true;
        http.m_activityMs = NowMs();
        return 0;
    }

    static int Progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t upNow)
    {
        CHttpUtil& http = Of(self);
        if (upNow > http.m_sent) {
            http.m_sent = upNow;
            http.m_activityMs = NowMs();
        }
        http.Progress();
        return http.m_stop == Stop::Cancelled ? 1 : 0;
    }
};

const char CHttpUtil::kUserAgent[] = "Mozilla/5.0 (Windows; U; Windows NT 5.1; en-US; rv:1.4; VTI-HttpUtil)";
const char CHttpUtil::kAccept[] = "application/octet-stream,text/html,text/xml,image/png,image/jpeg,image/gif,*/*";

CHttpUtil::CHttpUtil() = default;

CHttpUtil::~CHttpUtil() { StopSession(); }

const char* CHttpUtil::ErrorText(int code)
{
    switch (code) {
    case HTTPUTIL_ERR_NONE: return "No error";
    case HTTPUTIL_ERR_ABORT: return "User abort";
    case HTTPUTIL_ERR_PARAM: return "Bad parameter to function call";
    case HTTPUTIL_ERR_MEMORY: return "Out of memory";
    case HTTPUTIL_ERR_ORDER: return "Functions called in improper order";
    case HTTPUTIL_ERR_RECEIVE: return "Failed receiving data from server";
    case HTTPUTIL_ERR_OPEN: return "InternetOpen() system call failed";
    case HTTPUTIL_ERR_OPENURL: return "InternetOpenURL() system call failed";
    case HTTPUTIL_ERR_OPENREQUEST: return "HttpOpenRequest() system call failed";
    case HTTPUTIL_ERR_ADDHEADERS: return "HttpAddRequestHeaders() system call failed";
    case HTTPUTIL_ERR_QUERYINFO: return "HttpQueryInfo() system call failed";
    case HTTPUTIL_ERR_SEND: return "HttpSendRequestEx() system call failed";
    case HTTPUTIL_ERR_WRITE: return "InternetWriteFile() system call failed";
    case HTTPUTIL_ERR_READ: return "InternetReadFile() system call failed";
    case HTTPUTIL_ERR_ENDREQUEST: return "HttpEndRequest() system call failed";
    default: return "Other/unknown error";
    }
}

void CHttpUtil::ClearError()
{
    m_errorLabel.clear();
    m_errorLine = 0;
    m_errorCode = HTTPUTIL_ERR_NONE;
    m_errorMessage.clear();
}

int CHttpUtil::SetError(int line, int code, const std::string& message)
{
    if (m_errorMessage.empty()) m_errorMessage = message;
    if (m_errorCode != HTTPUTIL_ERR_NONE) return m_errorCode;
    m_errorLabel = kLabel;
    m_errorLine = line;
    m_errorCode = code;
    return code;
}

bool CHttpUtil::Status(int status, std::int64_t done, std::int64_t total)
{
    return !m_statusCallback || m_statusCallback(m_statusUser, status, m_displayUrl.c_str(), done, total);
}

int CHttpUtil::SetUrl(const char* url)
{
    ClearError();
    m_host.clear();
    m_path.clear();
    m_query.clear();
    m_port = 80;
    m_secure = false;
    if (!url || !*url) return HTTPUTIL_ERR_NONE;

    const char* p = url;
    if (strncasecmp(p, "http://", 7) == 0) {
        p += 7;
    } else if (strncasecmp(p, "ftp://", 6) == 0) {
        p += 6;
    } else if (strncasecmp(p, "https://", 8) == 0) {
        p += 8;
        m_secure = true;
        m_port = 443;
    }
    m_host = Part(p, "/:");
    if (m_host.empty()) return SetError(__LINE__, HTTPUTIL_ERR_PARAM);
    if (*p == ':') {
        ++p;
        unsigned long port = 0;
        while (*p >= '0' && *p <= '9') {
            port = port * 10 + static_cast<unsigned long>(*p++ - '0');
            if (port > 65535) port = 65535;
        }
        if (port == 0 || port > 65534) return SetError(__LINE__, HTTPUTIL_ERR_PARAM);
        m_port = static_cast<unsigned>(port);
    }
    if (*p == '/') ++p;
    m_path = Part(p, "?");
    if (*p == '?') {
        ++p;
        m_query = Part(p, "?");
    }
    return HTTPUTIL_ERR_NONE;
}

int CHttpUtil::BuildUrl()
{
    if (m_host.empty()) return SetError(__LINE__, HTTPUTIL_ERR_ORDER);
    m_displayUrl = (m_secure ? "https://" : "http://") + m_host;
    if (!m_path.empty()) m_displayUrl += "/" + m_path;
    if (!m_query.empty()) m_displayUrl += "?" + m_query;
    return HTTPUTIL_ERR_NONE;
}

int CHttpUtil::StartSession()
{
    ClearError();
    StopSession();
    if (!Status(HTTPUTIL_STATUS_SESSION, 0, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    if (m_host.empty()) return SetError(__LINE__, HTTPUTIL_ERR_OPEN, "No server to connect to.");
    if (!CurlReady()) return SetError(__LINE__, HTTPUTIL_ERR_OPEN, "The HTTP library could not be set up.");
    m_multi = curl_multi_init();
    m_easy = curl_easy_init();
    if (!m_multi || !m_easy) {
        StopSession();
        return SetError(__LINE__, HTTPUTIL_ERR_MEMORY);
    }

    // What every request of the session keeps.
    CURL* easy = Easy(m_easy);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_curlError.data());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_trustedCertificates.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, m_trustedCertificates.c_str());
    // Answers in gzip or deflate are decoded; the header that asks for them
    // is among the request's own.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    // The request's headers go to the server (and to a plain proxy), never
    // into the CONNECT of a tunnel.
    curl_easy_setopt(easy, CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
    curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kBodyBlock);
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Callbacks::Read);
    curl_easy_setopt(easy, CURLOPT_READDATA, this);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Callbacks::Seek);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Callbacks::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Callbacks::Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Callbacks::Progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // The debug callback, which libcurl calls only in verbose mode, keeps
    // the request's head as it went out.
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Callbacks::Debug);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);

    m_session = true;
    m_sessionHost = m_host;
    m_sessionPort = m_port;
    m_sessionSecure = m_secure;
    if (!Status(HTTPUTIL_STATUS_SESSION, 1, 1)) {
        StopSession();
        return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    }
    return HTTPUTIL_ERR_NONE;
}

void CHttpUtil::StopSession()
{
    if (m_easy) curl_easy_cleanup(Easy(m_easy));
    if (m_multi) curl_multi_cleanup(Multi(m_multi));
    m_easy = nullptr;
    m_multi = nullptr;
    curl_slist_free_all(m_headerList);
    m_headerList = nullptr;
    m_session = false;
}

// The request's URL, proxy and headers. The URL is taken through URL rules: a
// host that is no host name fails, and the path and query go out
// percent-encoded, so that no text of the URL can end the request line or
// add a header. The headers are the client's own, then `extraHeaders`
// (whole lines), then those of the connection, in the order the requests
// have always had them.
int CHttpUtil::OpenRequest(bool post, const QByteArray& extraHeaders)
{
    // The connection keeps the server it was opened for; the path and query
    // are the current ones.
    const QByteArray scheme = m_sessionSecure ? "https://" : "http://";
    QByteArray text = scheme + QByteArray::fromStdString(m_sessionHost) + ':' + QByteArray::number(m_sessionPort) + '/' +
                      QByteArray::fromStdString(m_path);
    if (!m_query.empty()) text += '?' + QByteArray::fromStdString(m_query);
    const QUrl url = QUrl::fromEncoded(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return SetError(__LINE__, HTTPUTIL_ERR_OPENREQUEST,
                        "Failed HTTP open request.  No response or connection terminated prematurely.");
    const QByteArray hostPort = UrlHost(url.host()) + ':' + QByteArray::number(m_sessionPort);
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    m_url = scheme + hostPort + target;
    m_method = post ? "POST" : "GET";
    QByteArray proxyAuthorization;
    if (!Proxy(proxyAuthorization))
        return SetError(__LINE__, HTTPUTIL_ERR_OPENREQUEST, "The system's proxy could not be used.");

    QByteArray lines = "Host: " + hostPort + "\r\n";
    if (!post) lines += "Cache-Control: no-cache\r\nPragma: no-cache\r\n";
    lines += QByteArray("User-Agent: ") + kUserAgent + "\r\nAccept: " + kAccept + "\r\n" + extraHeaders;
    if (!proxyAuthorization.isEmpty()) lines += "Proxy-Authorization: " + proxyAuthorization + "\r\n";
    lines += "Connection: Keep-Alive\r\nAccept-Encoding: gzip, deflate\r\nAccept-Language: " + AcceptLanguage() + "\r\n";
    // Headers that libcurl would add of its own accord, left out.
    lines += "Expect:\r\nProxy-Connection:\r\n";
    curl_slist_free_all(m_headerList);
    m_headerList = nullptr;
    for (const QByteArray& line : lines.split('\n')) {
        if (line.isEmpty()) continue;
        curl_slist* list = curl_slist_append(m_headerList, line.chopped(1).constData());
        if (!list) return SetError(__LINE__, HTTPUTIL_ERR_MEMORY);
        m_headerList = list;
    }
    return HTTPUTIL_ERR_NONE;
}

// The system's proxy for the session's server, as Qt finds it: a plain
// request goes to an HTTP proxy whole, with the proxy's credentials in a
// header of the request (`authorization`); a TLS one is tunnelled through
// it, and through a SOCKS proxy both are. False when libcurl refused it.
bool CHttpUtil::Proxy(QByteArray& authorization)
{
    const QByteArray url = QByteArray(m_sessionSecure ? "https://" : "http://") + QByteArray::fromStdString(m_sessionHost) +
                           ':' + QByteArray::number(m_sessionPort) + '/';
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl::fromEncoded(url, QUrl::TolerantMode)));
    const QNetworkProxy proxy = proxies.value(0, QNetworkProxy(QNetworkProxy::NoProxy));
    QByteArray address;  // empty: no proxy
    if (proxy.type() == QNetworkProxy::HttpProxy) address = "http://";
    else if (proxy.type() == QNetworkProxy::Socks5Proxy)
        address = proxy.capabilities() & QNetworkProxy::HostNameLookupCapability ? "socks5h://" : "socks5://";
    if (!address.isEmpty()) address += UrlHost(proxy.hostName()) + ':' + QByteArray::number(proxy.port());
    m_proxy = address.isEmpty() ? std::string() : (UrlHost(proxy.hostName()) + ':' + QByteArray::number(proxy.port())).toStdString();
    m_proxyUser = !proxy.user().isEmpty();
    QByteArray user, password;
    authorization.clear();
    if (!address.isEmpty() && !proxy.user().isEmpty()) {
        if (proxy.type() == QNetworkProxy::HttpProxy && !m_sessionSecure) {
            authorization = "Basic " + (proxy.user() + u':' + proxy.password()).toUtf8().toBase64();
        } else {
            user = proxy.user().toUtf8();
            password = proxy.password().toUtf8();
        }
    }
    CURL* easy = Easy(m_easy);
    return curl_easy_setopt(easy, CURLOPT_PROXY, address.constData()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, user.isEmpty() ? nullptr : user.constData()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, user.isEmpty() ? nullptr : password.constData()) == CURLE_OK;
}

// What a proxy that answers 407 asks for.
std::string CHttpUtil::ProxyLoginText() const
{
    return "The proxy " + m_proxy + " asks for a login (407 Proxy Authentication Required)" +
           (m_proxyUser ? ": it refused the user name and password of the proxy setting."
                        : ", which the proxy setting does not give.");
}

// Reports how far the request went; a status callback that answers false
// cancels it.
void CHttpUtil::Progress()
{
    if (m_stop != Stop::None) return;
    const bool post = m_method == "POST";
    const auto report = [this](int status, std::int64_t done, std::int64_t total) {
        if (m_stop == Stop::None && !Status(status, done, total)) m_stop = Stop::Cancelled;
    };
    if (m_headOut && !m_headReported) {
        m_headReported = true;
        if (post) {
            const auto length = static_cast<std::int64_t>(m_requestHeaders.size());
            report(HTTPUTIL_STATUS_READPOSTHEADERS, 0, 1);
            report(HTTPUTIL_STATUS_READPOSTHEADERS, 0, length);
            report(HTTPUTIL_STATUS_READPOSTHEADERS, length, length);
            report(HTTPUTIL_STATUS_READPOSTHEADERS, 1, 1);
            report(HTTPUTIL_STATUS_SENDREQUEST, 0, 1);
            report(HTTPUTIL_STATUS_SENDREQUEST, 1, 1);
            report(HTTPUTIL_STATUS_SENDDATA, 0, m_bodyLength);
        }
    }
    // Each piece of the body is reported with the count sent before it.
    if (post && m_sent > m_reportedSent) {
        report(HTTPUTIL_STATUS_SENDDATA, m_reportedSent, m_bodyLength);
        m_reportedSent = m_sent;
        if (m_sent >= m_bodyLength) report(HTTPUTIL_STATUS_SENDDATA, m_bodyLength, m_bodyLength);
    }
    if (m_headIn && !m_headInReported) {
        m_headInReported = true;
        report(HTTPUTIL_STATUS_SENDREQUEST, post ? 0 : 1, 1);
        report(HTTPUTIL_STATUS_RECEIVEDATA, 0, 0);
    }
    if (m_response.size() > m_reportedReceived) {
        m_reportedReceived = m_response.size();
        report(HTTPUTIL_STATUS_RECEIVEDATA, m_reportedReceived, 0);
    }
}

// Runs the request set up by OpenRequest on the session's handles until it
// ends, fails, passes a time-out or is cancelled, and judges its answer.
int CHttpUtil::Perform(bool post)
{
    m_response.clear();
    m_responseHeaders.clear();
    m_requestHeaders.clear();
    m_bodyOffset = 0;
    m_sent = 0;
    m_reportedSent = 0;
    m_reportedReceived = 0;
    m_headBytes = 0;
    m_statusCode = 0;
    m_headOut = m_headReported = m_headIn = m_headInReported = false;
    m_stop = Stop::None;
    m_curlError[0] = '\0';

    CURL* easy = Easy(m_easy);
    CURLM* multi = Multi(m_multi);
    std::int64_t deadline = m_timeouts.whole;
    if (post && m_timeouts.slowestUpload > 0) deadline += m_bodyLength * 1000 / m_timeouts.slowestUpload;
    const bool set =
        curl_easy_setopt(easy, CURLOPT_URL, m_url.constData()) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headerList) == CURLE_OK &&
        (post ? curl_easy_setopt(easy, CURLOPT_POST, 1L) == CURLE_OK &&
                    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_bodyLength)) == CURLE_OK
              : curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) == CURLE_OK) &&
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_timeouts.response)) == CURLE_OK &&
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::min<std::int64_t>(deadline, LONG_MAX))) == CURLE_OK;
    if (!set || curl_multi_add_handle(multi, easy) != CURLM_OK)
        return SetError(__LINE__, HTTPUTIL_ERR_OPENREQUEST, "The request could not be set up.");

    // Until the request's head went out, the connect time-out holds; then
    // each piece must follow the last within the transfer time-out, and the
    // answer begin within the response time-out once the request is whole.
    m_activityMs = NowMs();
    std::int64_t tick = m_activityMs;
    bool failed = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            failed = true;
            break;
        }
        if (running == 0 || m_stop != Stop::None) break;
        const std::int64_t now = NowMs();
        if (m_headOut) {
            const bool whole = !post || m_sent >= m_bodyLength;
            if (now - m_activityMs > (whole && !m_headIn ? m_timeouts.response : m_timeouts.transfer)) {
                m_stop = Stop::Stalled;
                break;
            }
        }
        if (now - tick >= kTickMs) {
            tick = now;
            if (!Status(HTTPUTIL_STATUS_WAITING, 0, 0)) {
                m_stop = Stop::Cancelled;
                break;
            }
        }
        curl_multi_poll(multi, nullptr, 0, kTickMs, nullptr);
    }
    CURLcode result = CURLE_OK;
    bool done = false;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        done = true;
        result = message->data.result;
    }
    // A request removed before its end drops its connection.
    curl_multi_remove_handle(multi, easy);

    // The step that failed: sending the request or its body, ending the
    // request (the answer's head), or reading the answer's body.
    const int step = m_headIn                                ? HTTPUTIL_ERR_READ
                     : !post                                 ? HTTPUTIL_ERR_SEND
                     : !m_headOut || m_sent < m_bodyLength   ? HTTPUTIL_ERR_WRITE
                                                             : HTTPUTIL_ERR_ENDREQUEST;
    const auto fail = [this](int line, int code, const std::string& message) {
        m_response.clear();
        return SetError(line, code, message);
    };
    switch (m_stop) {
    case Stop::None: break;
    case Stop::Cancelled: return fail(__LINE__, HTTPUTIL_ERR_ABORT, std::string());
    case Stop::Stalled: return fail(__LINE__, step, step == HTTPUTIL_ERR_WRITE ? kSendStalled : kNoAnswer);
    case Stop::HeadTooLarge: return fail(__LINE__, step, kHeadTooLarge);
    case Stop::BadLength: return fail(__LINE__, step, "Invalid content length in the response from server.");
    case Stop::BodyTooLarge: return fail(__LINE__, HTTPUTIL_ERR_READ, "Response from server larger than 16 MiB.");
    case Stop::ReadFailed: return fail(__LINE__, HTTPUTIL_ERR_WRITE, "Failed reading the data to send.");
    case Stop::NoRepeat:
        return fail(__LINE__, step, "Connection closed by server without a response. (CODE:" + std::to_string(result) + ')');
    }
    if (failed || !done) return fail(__LINE__, step, "The HTTP library failed.");
    // libcurl takes a header line of more than 100 KiB for a lack of memory.
    if (result == CURLE_OUT_OF_MEMORY && !m_headIn) return fail(__LINE__, step, kHeadTooLarge);
    // A proxy that asks for a login answers the tunnel's CONNECT, or a
    // plain request in the server's place, with 407.
    long tunnel = 0;
    if (!m_proxy.empty() && ((result != CURLE_OK && curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &tunnel) == CURLE_OK &&
                              tunnel == 407) ||
                             (result == CURLE_OK && m_headIn && m_statusCode == 407)))
        return fail(__LINE__, step, ProxyLoginText());
    if (result != CURLE_OK) {
        std::string text = m_curlError[0] ? m_curlError.data() : curl_easy_strerror(result);
        long system = 0;
        if (curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &system) == CURLE_OK && system != 0) {
            const std::string reason = std::strerror(static_cast<int>(system));
            if (text.find(reason) == std::string::npos) text += " (" + reason + ')';
        }
        return fail(__LINE__, step, text + " (CODE:" + std::to_string(result) + ')');
    }
    if (!m_headIn) return fail(__LINE__, step, "Response from server cut off in its headers.");
    Progress();
    if (m_stop == Stop::Cancelled) return fail(__LINE__, HTTPUTIL_ERR_ABORT, std::string());
    if (m_response.isEmpty()) return fail(__LINE__, HTTPUTIL_ERR_READ, kClosedWhileReceiving);

    const auto length = static_cast<std::int64_t>(m_responseHeaders.size());
    if (!Status(HTTPUTIL_STATUS_RECEIVEHEADERS, 0, length) || !Status(HTTPUTIL_STATUS_RECEIVEHEADERS, length, length))
        return fail(__LINE__, HTTPUTIL_ERR_ABORT, std::string());
    return HTTPUTIL_ERR_NONE;
}

int CHttpUtil::Get()
{
    ClearError();
    if (!m_session) return SetError(__LINE__, HTTPUTIL_ERR_ORDER);
    m_response.clear();
    m_responseHeaders.clear();
    if (BuildUrl() != HTTPUTIL_ERR_NONE) return m_errorCode;

    if (!Status(HTTPUTIL_STATUS_OPENREQUEST, 0, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    if (OpenRequest(false, QByteArray()) != HTTPUTIL_ERR_NONE) return m_errorCode;
    if (!Status(HTTPUTIL_STATUS_OPENREQUEST, 1, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    if (!Status(HTTPUTIL_STATUS_SENDREQUEST, 0, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    m_read = nullptr;
    m_memory = nullptr;
    m_bodyLength = 0;
    return Perform(false);
}

int CHttpUtil::Post(const char* body, std::int64_t bodyLength, const char* headers, std::int64_t headersLength)
{
    m_read = nullptr;
    m_memory = body;
    return PostBody(bodyLength, body != nullptr, headers, headersLength);
}

int CHttpUtil::Post(const BodyReader& read, std::int64_t bodyLength, const char* headers, std::int64_t headersLength)
{
    m_read = read ? &read : nullptr;
    m_memory = nullptr;
    return PostBody(bodyLength, m_read != nullptr, headers, headersLength);
}

int CHttpUtil::PostBody(std::int64_t bodyLength, bool haveBody, const char* headers, std::int64_t headersLength)
{
    ClearError();
    if (!m_session) return SetError(__LINE__, HTTPUTIL_ERR_ORDER);
    if (bodyLength < 0 || bodyLength > kMaxBodyBytes || (bodyLength > 0 && !haveBody) || headersLength < 0)
        return SetError(__LINE__, HTTPUTIL_ERR_PARAM);
    m_response.clear();
    m_responseHeaders.clear();
    m_requestHeaders.clear();
    if (BuildUrl() != HTTPUTIL_ERR_NONE) return m_errorCode;

    // The caller's headers, each only where the request has none of that
    // name yet. The length always is the body's.
    const QByteArray block = headers ? QByteArray(headers, static_cast<int>(headersLength))
                                     : QByteArray("Content-Type: multipart/form-data\r\n");
    std::vector<QByteArray> names = {"Host", "User-Agent", "Accept"};
    QByteArray extra;
    for (const QByteArray& line : block.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty()) continue;
        const int colon = trimmed.indexOf(':');
        if (colon <= 0) return SetError(__LINE__, HTTPUTIL_ERR_ADDHEADERS);
        const QByteArray name = trimmed.left(colon).trimmed();
        const auto same = [&name](const QByteArray& other) { return name.compare(other, Qt::CaseInsensitive) == 0; };
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 || std::any_of(names.begin(), names.end(), same)) continue;
        names.push_back(name);
        extra += name + ": " + trimmed.mid(colon + 1).trimmed() + "\r\n";
    }
    extra += "Content-Length: " + QByteArray::number(static_cast<qint64>(bodyLength)) + "\r\n";

    if (!Status(HTTPUTIL_STATUS_OPENREQUEST, 0, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    if (OpenRequest(true, extra) != HTTPUTIL_ERR_NONE) return m_errorCode;
    if (!Status(HTTPUTIL_STATUS_OPENREQUEST, 1, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    m_bodyLength = bodyLength;
    return Perform(true);
}
