#include "HttpUtil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr std::size_t kMaxUrlPart = 260;
constexpr int kTickMs = 100;
constexpr qint64 kReadBuffer = 1 << 20;
constexpr std::int64_t kMaxBodyBytes = 0x7FFFFFFF;  // what one request body of Qt can hold
const char kLabel[] = "Common/CHttpUtil";

std::string Part(const char*& p, const char* stops)
{
    std::string part;
    while (*p && !std::strchr(stops, *p)) {
        if (part.size() < kMaxUrlPart) part += *p;
        ++p;
    }
    return part;
}

// A failure of the network below HTTP (connection, TLS, proxy, protocol),
// as opposed to an answer whose status says the request failed.
bool IsTransportError(QNetworkReply::NetworkError error)
{
    const int code = static_cast<int>(error);
    return (code >= 1 && code <= 199) || (code >= 301 && code <= 399);
}

// A request body read through the caller's reader as the request asks for
// it; it may be read again from any offset (a request that is sent anew).
class BodyDevice : public QIODevice {
public:
    BodyDevice(const CHttpUtil::BodyReader& read, qint64 size) : m_read(read), m_size(size)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 want = std::min(maxSize, m_size - pos());
        if (want <= 0) return 0;
        return static_cast<qint64>(m_read(static_cast<std::uint64_t>(pos()), data, static_cast<std::size_t>(want)));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    CHttpUtil::BodyReader m_read;
    qint64 m_size;
};

}  // namespace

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
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    m_session = std::make_unique<QNetworkAccessManager>();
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
    CloseRequest();
    m_session.reset();
}

void CHttpUtil::CloseRequest()
{
    if (!m_reply) return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->disconnect();
    if (!reply->isFinished()) reply->abort();
    delete reply;
}

int CHttpUtil::OpenRequest(QNetworkRequest& request)
{
    // The connection keeps the server it was opened for; the path and query
    // are the current ones.
    QByteArray text = QByteArray(m_sessionSecure ? "https://" : "http://") + QByteArray::fromStdString(m_sessionHost) +
                      ':' + QByteArray::number(m_sessionPort) + '/' + QByteArray::fromStdString(m_path);
    if (!m_query.empty()) text += '?' + QByteArray::fromStdString(m_query);
    const QUrl url = QUrl::fromEncoded(text, QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return SetError(__LINE__, HTTPUTIL_ERR_OPENREQUEST,
                        "Failed HTTP open request.  No response or connection terminated prematurely.");
    request.setUrl(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    request.setRawHeader("Accept", kAccept);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    return HTTPUTIL_ERR_NONE;
}

// Takes the new request: its buffer is bounded and its TLS failures are kept
// for the error record.
void CHttpUtil::WatchReply(QNetworkReply* reply)
{
    m_reply = reply;
    m_reply->setReadBufferSize(kReadBuffer);
    QObject::connect(m_reply, &QNetworkReply::sslErrors, m_reply, [this](const QList<QSslError>& errors) {
        for (const QSslError& error : errors) {
            if (!m_tlsErrors.isEmpty()) m_tlsErrors += "; ";
            m_tlsErrors += error.errorString().toUtf8();
        }
    });
}

bool CHttpUtil::ResponseStarted() const
{
    return m_reply && (m_reply->isFinished() || m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
}

std::string CHttpUtil::ReplyFailure() const
{
    if (!m_reply) return std::string();
    QString text = m_reply->errorString();
    if (!m_tlsErrors.isEmpty()) text += QStringLiteral(": ") + QString::fromUtf8(m_tlsErrors);
    text += QStringLiteral(" (CODE:%1)").arg(static_cast<int>(m_reply->error()));
    return text.toStdString();
}

// Runs the event loop until `ready` holds, the time-out passes or the status
// callback cancels; the callback is called every 100 ms while waiting.
//
// The status callback may dispatch events itself, so it is only ever called
// here between two runs of the loop, never from a slot of the reply or of a
// timer: events dispatched inside the reply's own signals stall the
// transfer of the request body.
template <typename Ready>
CHttpUtil::Wait CHttpUtil::WaitFor(Ready ready, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QObject guard;  // ends every connection below when the wait ends
    QTimer tick;
    tick.setInterval(kTickMs);
    bool tickDue = false;
    QObject::connect(&tick, &QTimer::timeout, &guard, [&] {
        tickDue = true;
        loop.quit();
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (m_reply) {
        QObject::connect(m_reply, &QNetworkReply::finished, &guard, [&] { loop.quit(); });
        QObject::connect(m_reply, &QNetworkReply::readyRead, &guard, [&] { loop.quit(); });
        QObject::connect(m_reply, &QNetworkReply::metaDataChanged, &guard, [&] { loop.quit(); });
        QObject::connect(m_reply, &QNetworkReply::uploadProgress, &guard, [&] { loop.quit(); });
    }
    tick.start();
    for (;;) {
        if (tickDue) {
            tickDue = false;
            if (!Status(HTTPUTIL_STATUS_WAITING, 0, 0)) m_cancelled = true;
        }
        if (m_cancelled) {
            if (m_reply && !m_reply->isFinished()) m_reply->abort();
            SetError(__LINE__, HTTPUTIL_ERR_ABORT);
            return Wait::Cancelled;
        }
        if (ready()) return Wait::Done;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) {
            if (m_reply && !m_reply->isFinished()) m_reply->abort();
            return Wait::TimedOut;
        }
        deadline.start(static_cast<int>(left));
        loop.exec();
    }
}

int CHttpUtil::Get()
{
    ClearError();
    if (!m_session) return SetError(__LINE__, HTTPUTIL_ERR_ORDER);
    CloseRequest();
    m_response.clear();
    m_responseHeaders.clear();
    if (BuildUrl() != HTTPUTIL_ERR_NONE) return m_errorCode;
    m_cancelled = false;
    m_tlsErrors.clear();

    if (!Status(HTTPUTIL_STATUS_OPENREQUEST, 0, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    QNetworkRequest request;
    if (OpenRequest(request) != HTTPUTIL_ERR_NONE) return m_errorCode;
    if (!Status(HTTPUTIL_STATUS_OPENREQUEST, 1, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);

    if (!Status(HTTPUTIL_STATUS_SENDREQUEST, 0, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    WatchReply(m_session->get(request));
    switch (WaitFor([this] { return ResponseStarted(); }, m_timeouts.response)) {
    case Wait::Cancelled: CloseRequest(); return m_errorCode;
    case Wait::TimedOut:
        CloseRequest();
        return SetError(__LINE__, HTTPUTIL_ERR_SEND, "Timed out waiting for response from server.");
    case Wait::Done: break;
    }
    if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        const std::string failure = ReplyFailure();
        CloseRequest();
        return SetError(__LINE__, HTTPUTIL_ERR_SEND,
                        failure.empty() ? "Failed HTTP transaction or connection terminated prematurely." : failure);
    }
    if (!Status(HTTPUTIL_STATUS_SENDREQUEST, 1, 1)) {
        CloseRequest();
        return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    }
    const int result = ReceiveResponse();
    CloseRequest();
    return result;
}

int CHttpUtil::Post(const char* body, std::int64_t bodyLength, const char* headers, std::int64_t headersLength)
{
    BodyReader read;
    if (body)
        read = [body, bodyLength](std::uint64_t offset, char* out, std::size_t size) -> std::size_t {
            const auto length = static_cast<std::uint64_t>(std::max<std::int64_t>(bodyLength, 0));
            if (offset >= length) return 0;
            const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(size, length - offset));
            std::memcpy(out, body + offset, take);
            return take;
        };
    return Post(read, bodyLength, headers, headersLength);
}

int CHttpUtil::Post(const BodyReader& read, std::int64_t bodyLength, const char* headers, std::int64_t headersLength)
{
    ClearError();
    if (!m_session) return SetError(__LINE__, HTTPUTIL_ERR_ORDER);
    if (bodyLength < 0 || bodyLength > kMaxBodyBytes || (bodyLength > 0 && !read))
        return SetError(__LINE__, HTTPUTIL_ERR_PARAM);
    CloseRequest();
    m_response.clear();
    m_responseHeaders.clear();
    m_requestHeaders.clear();
    if (BuildUrl() != HTTPUTIL_ERR_NONE) return m_errorCode;
    m_cancelled = false;
    m_tlsErrors.clear();

    if (!Status(HTTPUTIL_STATUS_OPENREQUEST, 0, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    QNetworkRequest request;
    if (OpenRequest(request) != HTTPUTIL_ERR_NONE) return m_errorCode;
    if (!Status(HTTPUTIL_STATUS_OPENREQUEST, 1, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);

    // The caller's headers, each only where the request has none of that
    // name yet. The length always is the body's.
    const QByteArray block = headers ? QByteArray(headers, static_cast<int>(headersLength))
                                     : QByteArray("Content-Type: multipart/form-data\r\n");
    for (const QByteArray& line : block.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty()) continue;
        const int colon = trimmed.indexOf(':');
        if (colon <= 0) return SetError(__LINE__, HTTPUTIL_ERR_ADDHEADERS);
        const QByteArray name = trimmed.left(colon).trimmed();
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 || request.hasRawHeader(name)) continue;
        request.setRawHeader(name, trimmed.mid(colon + 1).trimmed());
    }
    request.setHeader(QNetworkRequest::ContentLengthHeader, QVariant::fromValue<qint64>(bodyLength));

    // The request's header block as it goes out (the line and the headers
    // that Qt adds for the connection aside).
    if (!Status(HTTPUTIL_STATUS_READPOSTHEADERS, 0, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    QByteArray target = '/' + QByteArray::fromStdString(m_path);
    if (!m_query.empty()) target += '?' + QByteArray::fromStdString(m_query);
    m_requestHeaders = "POST " + target + " HTTP/1.1\r\nHost: " + QByteArray::fromStdString(m_sessionHost) + ':' +
                       QByteArray::number(m_sessionPort) + "\r\n";
    for (const QByteArray& name : request.rawHeaderList()) m_requestHeaders += name + ": " + request.rawHeader(name) + "\r\n";
    m_requestHeaders += "\r\n";
    const auto headerLength = static_cast<std::int64_t>(m_requestHeaders.size());
    if (!Status(HTTPUTIL_STATUS_READPOSTHEADERS, 0, headerLength) ||
        !Status(HTTPUTIL_STATUS_READPOSTHEADERS, headerLength, headerLength) ||
        !Status(HTTPUTIL_STATUS_READPOSTHEADERS, 1, 1))
        return SetError(__LINE__, HTTPUTIL_ERR_ABORT);

    if (!Status(HTTPUTIL_STATUS_SENDREQUEST, 0, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    // The reply's progress signal only records how far the body went; the
    // status callback hears of it from the wait loop below.
    std::int64_t uploaded = 0;
    // The body goes to the reply, which ends it with itself.
    auto* device = new BodyDevice(read, bodyLength);
    WatchReply(m_session->post(request, device));
    device->setParent(m_reply);
    QObject::connect(m_reply, &QNetworkReply::uploadProgress, m_reply, [&uploaded](qint64 done, qint64) {
        uploaded = std::max<std::int64_t>(uploaded, done);
    });
    if (!Status(HTTPUTIL_STATUS_SENDREQUEST, 1, 1) || !Status(HTTPUTIL_STATUS_SENDDATA, 0, bodyLength)) {
        CloseRequest();
        return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    }

    // The body goes out; each piece must follow the last within the transfer
    // time-out. Each piece is reported with the count sent before it.
    std::int64_t sent = 0;
    while (sent < bodyLength && !ResponseStarted()) {
        if (uploaded == sent) {
            switch (WaitFor([&] { return uploaded != sent || ResponseStarted(); }, m_timeouts.transfer)) {
            case Wait::Cancelled: CloseRequest(); return m_errorCode;
            case Wait::TimedOut:
                CloseRequest();
                return SetError(__LINE__, HTTPUTIL_ERR_WRITE, "Timed out waiting for response.");
            case Wait::Done: break;
            }
        }
        if (uploaded > sent) {
            if (!Status(HTTPUTIL_STATUS_SENDDATA, sent, bodyLength)) {
                CloseRequest();
                return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
            }
            sent = std::min(uploaded, bodyLength);
        }
    }
    if (m_reply->isFinished() && !m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
        sent < bodyLength) {
        const std::string failure = ReplyFailure();
        CloseRequest();
        return SetError(__LINE__, HTTPUTIL_ERR_WRITE,
                        failure.empty() ? "Connection terminated prematurely while sending data." : failure);
    }
    if (!Status(HTTPUTIL_STATUS_SENDDATA, bodyLength, bodyLength)) {
        CloseRequest();
        return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    }

    // The end of the request: the server answers.
    switch (WaitFor([this] { return ResponseStarted(); }, m_timeouts.response)) {
    case Wait::Cancelled: CloseRequest(); return m_errorCode;
    case Wait::TimedOut:
        CloseRequest();
        return SetError(__LINE__, HTTPUTIL_ERR_ENDREQUEST, "Timed out waiting for response from server.");
    case Wait::Done: break;
    }
    if (!m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        const std::string failure = ReplyFailure();
        CloseRequest();
        return SetError(__LINE__, HTTPUTIL_ERR_ENDREQUEST, failure);
    }
    if (!Status(HTTPUTIL_STATUS_SENDREQUEST, 0, 1)) {
        CloseRequest();
        return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    }
    const int result = ReceiveResponse();
    CloseRequest();
    return result;
}

int CHttpUtil::ReceiveResponse()
{
    if (!m_reply) return SetError(__LINE__, HTTPUTIL_ERR_ORDER);
    m_response.clear();
    if (!Status(HTTPUTIL_STATUS_RECEIVEDATA, 0, 0)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    for (;;) {
        if (m_reply->bytesAvailable() > 0) {
            const qint64 room = kMaxResponseBytes + 1 - m_response.size();
            m_response += m_reply->read(std::min<qint64>(m_reply->bytesAvailable(), room));
            if (m_response.size() > kMaxResponseBytes) {
                m_reply->abort();
                m_response.clear();
                return SetError(__LINE__, HTTPUTIL_ERR_READ, "Response from server larger than 16 MiB.");
            }
            if (!Status(HTTPUTIL_STATUS_RECEIVEDATA, m_response.size(), 0)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
            continue;
        }
        if (m_reply->isFinished()) break;
        switch (WaitFor([this] { return m_reply->bytesAvailable() > 0 || m_reply->isFinished(); }, m_timeouts.transfer)) {
        case Wait::Cancelled: return m_errorCode;
        case Wait::TimedOut: return SetError(__LINE__, HTTPUTIL_ERR_READ, "Timed out waiting for response from server.");
        case Wait::Done: break;
        }
    }
    if (IsTransportError(m_reply->error())) {
        m_response.clear();
        return SetError(__LINE__, HTTPUTIL_ERR_READ, ReplyFailure());
    }
    if (m_response.isEmpty())
        return SetError(__LINE__, HTTPUTIL_ERR_READ, "Connection terminated prematurely while receiving.");

    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return SetError(__LINE__, HTTPUTIL_ERR_QUERYINFO, "Empty response packet from server.");
    m_responseHeaders = "HTTP/1.1 " + QByteArray::number(status.toInt()) + ' ' +
                        m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray() + "\r\n";
    for (const auto& pair : m_reply->rawHeaderPairs()) m_responseHeaders += pair.first + ": " + pair.second + "\r\n";
    m_responseHeaders += "\r\n";
    const auto length = static_cast<std::int64_t>(m_responseHeaders.size());
    if (!Status(HTTPUTIL_STATUS_RECEIVEHEADERS, 0, length) || !Status(HTTPUTIL_STATUS_RECEIVEHEADERS, length, length))
        return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    return HTTPUTIL_ERR_NONE;
}
