#include "HttpUtil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocale>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>
#include <sys/socket.h>
#include <vector>

namespace {

constexpr std::size_t kMaxUrlPart = 260;
constexpr int kTickMs = 100;
// The body goes to the socket a block at a time; the next block is read
// once the socket holds less than one.
constexpr std::size_t kBodyBlock = 1 << 20;
// What the socket holds of an answer before the client takes it.
constexpr qint64 kReadBuffer = 1 << 20;
constexpr std::int64_t kMaxBodyBytes = 0x7FFFFFFF;
constexpr int kMaxChunkLine = 1024;
const char kLabel[] = "Common/CHttpUtil";
const char kClosedWhileSending[] = "Connection terminated prematurely while sending data.";
const char kClosedWhileReceiving[] = "Connection terminated prematurely while receiving.";
const char kNoAnswer[] = "Timed out waiting for response from server.";

std::string Part(const char*& p, const char* stops)
{
    std::string part;
    while (*p && !std::strchr(stops, *p)) {
        if (part.size() < kMaxUrlPart) part += *p;
        ++p;
    }
    return part;
}

// The number a failure of the connection is reported with: the network
// error of Qt's HTTP client that stands for it, as the reports have always
// given it.
int NetworkCode(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError: return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError: return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError: return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError: return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::ProxyConnectionRefusedError: return QNetworkReply::ProxyConnectionRefusedError;
    case QAbstractSocket::ProxyConnectionClosedError: return QNetworkReply::ProxyConnectionClosedError;
    case QAbstractSocket::ProxyNotFoundError: return QNetworkReply::ProxyNotFoundError;
    case QAbstractSocket::ProxyConnectionTimeoutError: return QNetworkReply::ProxyTimeoutError;
    case QAbstractSocket::ProxyAuthenticationRequiredError: return QNetworkReply::ProxyAuthenticationRequiredError;
    case QAbstractSocket::ProxyProtocolError: return QNetworkReply::UnknownProxyError;
    default: return QNetworkReply::UnknownNetworkError;
    }
}

std::string ProtocolFailure(const char* what)
{
    return std::string(what) + " (CODE:" + std::to_string(static_cast<int>(QNetworkReply::ProtocolFailure)) + ')';
}

// The language list that the requests have always carried.
QByteArray AcceptLanguage()
{
    const QString system = QLocale::system().name().replace(u'_', u'-');
    if (system == QLatin1String("C")) return "en,*";
    if (system.startsWith(QLatin1String("en-"))) return system.toLatin1() + ",*";
    return system.toLatin1() + ",en,*";
}

// Where the head of an answer ends: at its first empty line, which some
// servers end with a bare line feed. -1 while there is none.
int HeadEnd(const QByteArray& in, int& blank)
{
    const int crlf = in.indexOf("\r\n\r\n");
    const int lf = in.indexOf("\n\n");
    if (lf >= 0 && (crlf < 0 || lf < crlf)) {
        blank = 2;
        return lf;
    }
    blank = 4;
    return crlf;
}

bool HasToken(const QByteArray& list, const char* token)
{
    for (const QByteArray& item : list.split(','))
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// True while the server keeps a connection that lay idle: it has not ended
// it and, in plain text, has sent nothing unasked (over TLS the server may
// send its session tickets at any time).
bool Kept(QSslSocket& socket, bool secure)
{
    if (socket.state() != QAbstractSocket::ConnectedState || socket.bytesAvailable() > 0) return false;
    char byte = 0;
    const ssize_t got = ::recv(static_cast<int>(socket.socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0) return false;
    if (got > 0) return secure;
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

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
    CloseConnection();
    m_session = false;
}

void CHttpUtil::CloseConnection()
{
    m_reusable = false;
    m_in.clear();
    if (!m_socket) return;
    std::unique_ptr<QSslSocket> socket = std::move(m_socket);
    socket->disconnect();
    socket->abort();
}

bool CHttpUtil::Closed() const { return !m_socket || m_socket->state() == QAbstractSocket::UnconnectedState; }

std::string CHttpUtil::SocketFailure() const
{
    if (m_socketError < 0) return std::string();
    QString text = m_socket ? m_socket->errorString() : QString();
    if (!m_tlsErrors.isEmpty()) text += QStringLiteral(": ") + QString::fromUtf8(m_tlsErrors);
    text += QStringLiteral(" (CODE:%1)").arg(NetworkCode(static_cast<QAbstractSocket::SocketError>(m_socketError)));
    return text.toStdString();
}

// Opens the connection to the session's server, or keeps the one left
// open by the request before when the server kept it. Failures give their
// line and text.
bool CHttpUtil::Connect(int& line, std::string& failure)
{
    if (m_socket && m_reusable && m_in.isEmpty() && Kept(*m_socket, m_sessionSecure)) {
        m_reusable = false;
        return true;
    }
    CloseConnection();
    m_tlsErrors.clear();
    m_socketError = -1;
    m_socket = std::make_unique<QSslSocket>();
    m_socket->setReadBufferSize(kReadBuffer);
    QObject::connect(m_socket.get(), QOverload<const QList<QSslError>&>::of(&QSslSocket::sslErrors), m_socket.get(),
                     [this](const QList<QSslError>& errors) {
                         for (const QSslError& error : errors) {
                             if (!m_tlsErrors.isEmpty()) m_tlsErrors += "; ";
                             m_tlsErrors += error.errorString().toUtf8();
                         }
                     });
    QObject::connect(m_socket.get(), &QAbstractSocket::errorOccurred, m_socket.get(),
                     [this](QAbstractSocket::SocketError error) {
                         if (m_socketError < 0) m_socketError = error;
                     });

    // The system's proxy for the URL: a plain request goes to an HTTP proxy
    // whole; a TLS one is tunnelled through it, as through a SOCKS proxy.
    const QByteArray url = QByteArray(m_sessionSecure ? "https://" : "http://") + QByteArray::fromStdString(m_sessionHost) +
                           ':' + QByteArray::number(m_sessionPort) + '/';
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(QUrl::fromEncoded(url, QUrl::TolerantMode)));
    const QNetworkProxy proxy = proxies.value(0, QNetworkProxy(QNetworkProxy::NoProxy));
    m_viaProxy = proxy.type() == QNetworkProxy::HttpProxy && !m_sessionSecure;
    m_proxyAuthorization.clear();
    const bool tunnel = proxy.type() == QNetworkProxy::Socks5Proxy || (proxy.type() == QNetworkProxy::HttpProxy && m_sessionSecure);
    m_socket->setProxy(tunnel ? proxy : QNetworkProxy(QNetworkProxy::NoProxy));
    if (m_viaProxy && !proxy.user().isEmpty())
        m_proxyAuthorization = "Basic " + (proxy.user() + u':' + proxy.password()).toUtf8().toBase64();

    const QString host = QString::fromStdString(m_sessionHost);
    if (m_viaProxy) m_socket->connectToHost(proxy.hostName(), proxy.port());
    else if (m_sessionSecure) m_socket->connectToHostEncrypted(host, static_cast<quint16>(m_sessionPort));
    else m_socket->connectToHost(host, static_cast<quint16>(m_sessionPort));
    const auto ready = [this] {
        return Closed() || m_socketError >= 0 || (m_sessionSecure ? m_socket->isEncrypted() : m_socket->state() == QAbstractSocket::ConnectedState);
    };
    switch (WaitFor(ready, m_timeouts.response)) {
    case Wait::Cancelled: CloseConnection(); return false;
    case Wait::TimedOut:
        line = __LINE__;
        failure = kNoAnswer;
        CloseConnection();
        return false;
    case Wait::Done: break;
    }
    if (m_socketError >= 0 || Closed()) {
        line = __LINE__;
        failure = SocketFailure();
        if (failure.empty()) failure = kClosedWhileSending;
        CloseConnection();
        return false;
    }
    return true;
}

// The request's target and host, taken through URL rules: a host that is
// no host name fails, and the path and query go out percent-encoded, so
// that no text of the URL can end the request line or add a header.
int CHttpUtil::OpenRequest()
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
    m_hostPort = url.host(QUrl::FullyEncoded).toLatin1() + ':' + QByteArray::number(m_sessionPort);
    m_target = url.path(QUrl::FullyEncoded).toLatin1();
    if (url.hasQuery()) m_target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return HTTPUTIL_ERR_NONE;
}

// The request line and headers as they go out: the client's own headers,
// then `extraHeaders` (whole lines), then those of the connection.
QByteArray CHttpUtil::RequestHead(const char* method, const QByteArray& extraHeaders) const
{
    const QByteArray target = m_viaProxy ? "http://" + m_hostPort + m_target : m_target;
    QByteArray head = QByteArray(method) + ' ' + target + " HTTP/1.1\r\nHost: " + m_hostPort + "\r\n";
    if (std::strcmp(method, "GET") == 0) head += "Cache-Control: no-cache\r\nPragma: no-cache\r\n";
    head += QByteArray("User-Agent: ") + kUserAgent + "\r\nAccept: " + kAccept + "\r\n";
    head += extraHeaders;
    if (!m_proxyAuthorization.isEmpty()) head += "Proxy-Authorization: " + m_proxyAuthorization + "\r\n";
    head += "Connection: Keep-Alive\r\nAccept-Encoding: gzip, deflate\r\nAccept-Language: " + AcceptLanguage() + "\r\n\r\n";
    return head;
}

// Runs the event loop until `ready` holds, the time-out passes or the status
// callback cancels; the callback is called every 100 ms while waiting.
//
// The status callback may dispatch events itself, so it is only ever called
// here between two runs of the loop, never from a slot of the socket or of
// a timer.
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
    if (m_socket) {
        const auto quit = [&] { loop.quit(); };
        QSslSocket* socket = m_socket.get();
        QObject::connect(socket, &QIODevice::readyRead, &guard, quit);
        QObject::connect(socket, &QIODevice::bytesWritten, &guard, quit);
        QObject::connect(socket, &QSslSocket::encryptedBytesWritten, &guard, quit);
        QObject::connect(socket, &QAbstractSocket::connected, &guard, quit);
        QObject::connect(socket, &QSslSocket::encrypted, &guard, quit);
        QObject::connect(socket, &QAbstractSocket::disconnected, &guard, quit);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, &guard, quit);
    }
    tick.start();
    for (;;) {
        if (tickDue) {
            tickDue = false;
            if (!Status(HTTPUTIL_STATUS_WAITING, 0, 0)) m_cancelled = true;
        }
        if (m_cancelled) {
            SetError(__LINE__, HTTPUTIL_ERR_ABORT);
            return Wait::Cancelled;
        }
        if (ready()) return Wait::Done;
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return Wait::TimedOut;
        deadline.start(static_cast<int>(left));
        loop.exec();
    }
}

// Moves what the socket received into the answer's buffer, waiting for it
// within the time-out. Returns 0 when bytes came, 1 when the connection
// ended, or the error code recorded.
int CHttpUtil::Pull(int timeoutMs, int timeoutCode, const char* timeoutText, int closedCode)
{
    const auto arrived = [this] { return m_socket->bytesAvailable() > 0 || Closed() || m_socketError >= 0; };
    switch (WaitFor(arrived, timeoutMs)) {
    case Wait::Cancelled: CloseConnection(); return m_errorCode;
    case Wait::TimedOut: CloseConnection(); return SetError(__LINE__, timeoutCode, timeoutText);
    case Wait::Done: break;
    }
    if (m_socket->bytesAvailable() > 0) {
        m_in += m_socket->read(std::max<qint64>(m_socket->bytesAvailable(), 1));
        return 0;
    }
    if (m_socketError >= 0 && m_socketError != QAbstractSocket::RemoteHostClosedError) {
        const std::string failure = SocketFailure();
        CloseConnection();
        return SetError(__LINE__, closedCode, failure);
    }
    return 1;
}

// Reads the status line and headers of the answer (an interim 1xx answer
// is passed over). A connection that ends first, an answer that is no HTTP
// or whose head passes its limit fail with `code`.
int CHttpUtil::ReadHead(int code)
{
    int interimBytes = 0;  // of the interim answers passed over; they count against the limit
    for (;;) {
        int end = -1;
        int blank = 0;  // the length of the empty line that ends the head
        while ((end = HeadEnd(m_in, blank)) < 0) {
            if (interimBytes + m_in.size() > kMaxResponseHeadBytes) {
                CloseConnection();
                return SetError(__LINE__, code, ProtocolFailure("Response headers from server larger than 64 KiB."));
            }
            const int pulled = Pull(m_timeouts.response, code, kNoAnswer, code);
            if (pulled < 0) return pulled;
            if (pulled == 1) {
                std::string failure = m_in.isEmpty() ? SocketFailure() : std::string();
                if (failure.empty())
                    failure = m_in.isEmpty() ? "Connection closed by server without a response. (CODE:" +
                                                   std::to_string(static_cast<int>(QNetworkReply::RemoteHostClosedError)) + ')'
                                             : ProtocolFailure("Response from server cut off in its headers.");
                CloseConnection();
                return SetError(__LINE__, code, failure);
            }
        }
        if (interimBytes + end > kMaxResponseHeadBytes) {
            CloseConnection();
            return SetError(__LINE__, code, ProtocolFailure("Response headers from server larger than 64 KiB."));
        }
        const QByteArray head = m_in.left(end);
        m_in.remove(0, end + blank);

        const QList<QByteArray> lines = head.split('\n');
        const QByteArray status = lines.value(0).trimmed();
        // "HTTP/1.x NNN reason"
        const bool valid = status.size() >= 12 && status.startsWith("HTTP/1.") && status[8] == ' ' &&
                           std::all_of(status.constData() + 9, status.constData() + 12, [](char c) { return c >= '0' && c <= '9'; }) &&
                           (status.size() == 12 || status[12] == ' ');
        if (!valid) {
            CloseConnection();
            return SetError(__LINE__, code, ProtocolFailure("Invalid response from server."));
        }
        m_statusCode = status.mid(9, 3).toInt();
        const QByteArray reason = status.mid(13);
        const bool http10 = status[7] == '0';

        m_responseHeaders = "HTTP/1.1 " + QByteArray::number(m_statusCode) + ' ' + reason + "\r\n";
        QByteArray length, transfer, connection;
        m_contentEncoding.clear();
        bool lengthValid = true;
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (line.isEmpty()) continue;
            const int colon = line.indexOf(':');
            if (colon <= 0) {
                CloseConnection();
                return SetError(__LINE__, code, ProtocolFailure("Invalid header line in the response from server."));
            }
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            m_responseHeaders += name + ": " + value + "\r\n";
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                if (!length.isEmpty() && length != value) lengthValid = false;
                length = value;
            } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
                transfer += value + ',';
            } else if (name.compare("Content-Encoding", Qt::CaseInsensitive) == 0) {
                m_contentEncoding = value.toLower();
            } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
                connection += value + ',';
            }
        }
        m_responseHeaders += "\r\n";
        if (m_statusCode >= 100 && m_statusCode < 200 && m_statusCode != 101) {
            interimBytes += end + blank;
            continue;
        }

        m_keepAlive = !http10 && !HasToken(connection, "close");
        m_bodyLength = 0;
        if (m_statusCode == 204 || m_statusCode == 304 || (m_statusCode >= 100 && m_statusCode < 200)) {
            m_framing = Framing::None;
        } else if (HasToken(transfer, "chunked")) {
            m_framing = Framing::Chunked;
        } else if (!length.isEmpty()) {
            bool ok = lengthValid;
            m_bodyLength = length.toLongLong(&ok);
            if (!ok || !lengthValid || m_bodyLength < 0 ||
                !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; })) {
                CloseConnection();
                return SetError(__LINE__, code, ProtocolFailure("Invalid content length in the response from server."));
            }
            m_framing = Framing::Length;
        } else {
            m_framing = Framing::UntilClose;
            m_keepAlive = false;
        }
        return HTTPUTIL_ERR_NONE;
    }
}

// Reads the answer's body into the response as its framing says, each
// piece reported; ends the read at 16 MiB.
int CHttpUtil::ReadBody()
{
    const auto tooLarge = [this] {
        CloseConnection();
        m_response.clear();
        return SetError(__LINE__, HTTPUTIL_ERR_READ, "Response from server larger than 16 MiB.");
    };
    const auto take = [&](qint64 count) -> int {
        m_response += m_in.left(static_cast<int>(count));
        m_in.remove(0, static_cast<int>(count));
        if (m_response.size() > kMaxResponseBytes) return tooLarge();
        if (!Status(HTTPUTIL_STATUS_RECEIVEDATA, m_response.size(), 0)) {
            CloseConnection();
            return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
        }
        return HTTPUTIL_ERR_NONE;
    };
    // The next bytes of the body; a connection that ends here cuts the body.
    const auto more = [&](bool endIsFine) -> int {
        const int pulled = Pull(m_timeouts.transfer, HTTPUTIL_ERR_READ, kNoAnswer, HTTPUTIL_ERR_READ);
        if (pulled < 0) return pulled;
        if (pulled == 1) {
            if (endIsFine) return 1;
            CloseConnection();
            return SetError(__LINE__, HTTPUTIL_ERR_READ,
                            kClosedWhileReceiving + std::string(" (CODE:") +
                                std::to_string(static_cast<int>(QNetworkReply::RemoteHostClosedError)) + ')');
        }
        return 0;
    };

    switch (m_framing) {
    case Framing::None: return HTTPUTIL_ERR_NONE;
    case Framing::Length: {
        if (m_bodyLength > kMaxResponseBytes) return tooLarge();
        std::int64_t left = m_bodyLength;
        for (;;) {
            const qint64 count = std::min<qint64>(left, m_in.size());
            if (count > 0) {
                if (const int taken = take(count)) return taken;
                left -= count;
            }
            if (left == 0) return HTTPUTIL_ERR_NONE;
            if (const int got = more(false)) return got;
        }
    }
    case Framing::UntilClose:
        for (;;) {
            if (!m_in.isEmpty())
                if (const int taken = take(m_in.size())) return taken;
            const int got = more(true);
            if (got < 0) return got;
            if (got == 1) return HTTPUTIL_ERR_NONE;
        }
    case Framing::Chunked:
        for (;;) {
            // The size line, its extensions aside.
            int end = -1;
            while ((end = m_in.indexOf("\r\n")) < 0) {
                if (m_in.size() > kMaxChunkLine) {
                    CloseConnection();
                    return SetError(__LINE__, HTTPUTIL_ERR_READ, ProtocolFailure("Invalid chunk in the response from server."));
                }
                if (const int got = more(false)) return got;
            }
            QByteArray sizeText = m_in.left(end);
            m_in.remove(0, end + 2);
            const int semicolon = sizeText.indexOf(';');
            if (semicolon >= 0) sizeText.truncate(semicolon);
            sizeText = sizeText.trimmed();
            bool ok = !sizeText.isEmpty() && sizeText.size() <= 8;
            const qint64 size = ok ? sizeText.toLongLong(&ok, 16) : 0;
            if (!ok || size < 0) {
                CloseConnection();
                return SetError(__LINE__, HTTPUTIL_ERR_READ, ProtocolFailure("Invalid chunk in the response from server."));
            }
            if (size == 0) {
                // Trailer lines up to an empty one.
                for (int trailerBytes = 0;; trailerBytes += end + 2) {
                    while ((end = m_in.indexOf("\r\n")) < 0 || trailerBytes + end > kMaxResponseHeadBytes) {
                        if (trailerBytes + m_in.size() > kMaxResponseHeadBytes) {
                            CloseConnection();
                            return SetError(__LINE__, HTTPUTIL_ERR_READ,
                                            ProtocolFailure("Response headers from server larger than 64 KiB."));
                        }
                        if (const int got = more(false)) return got;
                    }
                    m_in.remove(0, end + 2);
                    if (end == 0) return HTTPUTIL_ERR_NONE;
                }
            }
            if (m_response.size() + size > kMaxResponseBytes) return tooLarge();
            qint64 left = size + 2;  // the data and its line end
            while (left > 0) {
                const qint64 count = std::min<qint64>(left, m_in.size());
                if (count > 0) {
                    const qint64 data = std::max<qint64>(std::min<qint64>(count, left - 2), 0);
                    if (data > 0) {
                        if (const int taken = take(data)) return taken;
                    }
                    m_in.remove(0, static_cast<int>(count - data));
                    left -= count;
                }
                if (left > 0)
                    if (const int got = more(false)) return got;
            }
        }
    }
    return HTTPUTIL_ERR_NONE;
}

// Undoes the content encoding the requests accept (gzip, deflate), within
// the same limit as the body.
int CHttpUtil::Decode()
{
    if (m_contentEncoding.isEmpty() || m_contentEncoding == "identity" || m_response.isEmpty()) return HTTPUTIL_ERR_NONE;
    const bool gzip = m_contentEncoding == "gzip" || m_contentEncoding == "x-gzip";
    if (!gzip && m_contentEncoding != "deflate") return HTTPUTIL_ERR_NONE;
    // "deflate" is meant with the zlib wrapper; servers that send it bare
    // are read as well.
    for (const int windowBits : gzip ? std::vector<int>{15 + 16} : std::vector<int>{15, -15}) {
        z_stream stream{};
        if (inflateInit2(&stream, windowBits) != Z_OK) return SetError(__LINE__, HTTPUTIL_ERR_MEMORY);
        QByteArray out;
        std::vector<char> block(1 << 16);
        stream.next_in = reinterpret_cast<Bytef*>(m_response.data());
        stream.avail_in = static_cast<uInt>(m_response.size());
        int result = Z_OK;
        while (result == Z_OK) {
            stream.next_out = reinterpret_cast<Bytef*>(block.data());
            stream.avail_out = static_cast<uInt>(block.size());
            result = inflate(&stream, Z_NO_FLUSH);
            out.append(block.data(), static_cast<int>(block.size() - stream.avail_out));
            if (out.size() > kMaxResponseBytes) {
                inflateEnd(&stream);
                m_response.clear();
                return SetError(__LINE__, HTTPUTIL_ERR_READ, "Response from server larger than 16 MiB.");
            }
            if (result == Z_BUF_ERROR && stream.avail_in == 0) break;
        }
        inflateEnd(&stream);
        if (result == Z_STREAM_END) {
            m_response = out;
            return HTTPUTIL_ERR_NONE;
        }
    }
    m_response.clear();
    return SetError(__LINE__, HTTPUTIL_ERR_READ, ProtocolFailure("Invalid compressed response from server."));
}

int CHttpUtil::Get()
{
    ClearError();
    if (!m_session) return SetError(__LINE__, HTTPUTIL_ERR_ORDER);
    m_response.clear();
    m_responseHeaders.clear();
    if (BuildUrl() != HTTPUTIL_ERR_NONE) return m_errorCode;
    m_cancelled = false;

    if (!Status(HTTPUTIL_STATUS_OPENREQUEST, 0, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    if (OpenRequest() != HTTPUTIL_ERR_NONE) return m_errorCode;
    if (!Status(HTTPUTIL_STATUS_OPENREQUEST, 1, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);

    if (!Status(HTTPUTIL_STATUS_SENDREQUEST, 0, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    int line = 0;
    std::string failure;
    if (!Connect(line, failure)) return m_cancelled ? m_errorCode : SetError(line, HTTPUTIL_ERR_SEND, failure);
    m_socket->write(RequestHead("GET", QByteArray()));
    if (const int head = ReadHead(HTTPUTIL_ERR_SEND)) return head;
    if (!Status(HTTPUTIL_STATUS_SENDREQUEST, 1, 1)) {
        CloseConnection();
        return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    }
    return ReceiveResponse();
}

int CHttpUtil::Post(const char* body, std::int64_t bodyLength, const char* headers, std::int64_t headersLength)
{
    return PostBody(nullptr, body, bodyLength, headers, headersLength);
}

int CHttpUtil::Post(const BodyReader& read, std::int64_t bodyLength, const char* headers, std::int64_t headersLength)
{
    return PostBody(read ? &read : nullptr, nullptr, bodyLength, headers, headersLength);
}

// The body comes from `read` or, without one, from `memory`, whose blocks go
// to the socket without a copy of their own.
int CHttpUtil::PostBody(const BodyReader* read, const char* memory, std::int64_t bodyLength, const char* headers,
                        std::int64_t headersLength)
{
    ClearError();
    if (!m_session) return SetError(__LINE__, HTTPUTIL_ERR_ORDER);
    if (bodyLength < 0 || bodyLength > kMaxBodyBytes || (bodyLength > 0 && !read && !memory) || headersLength < 0)
        return SetError(__LINE__, HTTPUTIL_ERR_PARAM);
    m_response.clear();
    m_responseHeaders.clear();
    m_requestHeaders.clear();
    if (BuildUrl() != HTTPUTIL_ERR_NONE) return m_errorCode;
    m_cancelled = false;

    if (!Status(HTTPUTIL_STATUS_OPENREQUEST, 0, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    if (OpenRequest() != HTTPUTIL_ERR_NONE) return m_errorCode;
    if (!Status(HTTPUTIL_STATUS_OPENREQUEST, 1, 1)) return SetError(__LINE__, HTTPUTIL_ERR_ABORT);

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

    // A connection kept from the request before that turns out gone before
    // the request went out whole is opened anew once.
    for (int attempt = 0;; ++attempt) {
        const bool reused = m_socket && m_reusable;
        int line = 0;
        std::string failure;
        if (!Connect(line, failure)) return m_cancelled ? m_errorCode : SetError(line, HTTPUTIL_ERR_WRITE, failure);

        // The request's header block as it goes out.
        m_requestHeaders = RequestHead("POST", extra);
        if (attempt == 0) {
            const auto headerLength = static_cast<std::int64_t>(m_requestHeaders.size());
            if (!Status(HTTPUTIL_STATUS_READPOSTHEADERS, 0, 1) || !Status(HTTPUTIL_STATUS_READPOSTHEADERS, 0, headerLength) ||
                !Status(HTTPUTIL_STATUS_READPOSTHEADERS, headerLength, headerLength) ||
                !Status(HTTPUTIL_STATUS_READPOSTHEADERS, 1, 1) || !Status(HTTPUTIL_STATUS_SENDREQUEST, 0, 1) ||
                !Status(HTTPUTIL_STATUS_SENDREQUEST, 1, 1) || !Status(HTTPUTIL_STATUS_SENDDATA, 0, bodyLength)) {
                CloseConnection();
                return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
            }
        }
        m_socket->write(m_requestHeaders);

        // The body goes out a block at a time as the socket takes it; each
        // block must follow the last within the transfer time-out, and is
        // reported with the count sent before it. An answer that comes
        // before the body is whole ends the sending.
        std::vector<char> buffer(read ? static_cast<std::size_t>(std::min<std::int64_t>(bodyLength, kBodyBlock)) : 0);
        std::int64_t queued = 0;     // of the body, handed to the socket
        std::int64_t reported = 0;   // of the body, reported as sent
        bool answered = false;
        bool lost = false;
        // What the socket still holds to send (over TLS, also what it
        // has encrypted).
        const auto pending = [this] { return m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite(); };
        // In plain text a block goes straight to the system while the
        // socket holds nothing, and only what the system did not take is
        // copied into the socket's buffer; the next block waits until that
        // went out.
        const bool direct = !m_sessionSecure && m_socket->proxy().type() == QNetworkProxy::NoProxy;
        const qint64 room = direct ? 1 : static_cast<qint64>(kBodyBlock);
        std::string sendFailure;
        while (queued < bodyLength) {
            if (m_socket->bytesAvailable() > 0 || !m_in.isEmpty()) {
                answered = true;
                break;
            }
            if (Closed() || m_socketError >= 0) {
                lost = true;
                break;
            }
            if (pending() < room) {
                const auto want = static_cast<std::size_t>(std::min<std::int64_t>(bodyLength - queued, kBodyBlock));
                const char* block = read ? buffer.data() : memory + queued;
                const std::size_t got = read ? (*read)(static_cast<std::uint64_t>(queued), buffer.data(), want) : want;
                if (got == 0 || got > want) {
                    CloseConnection();
                    return SetError(__LINE__, HTTPUTIL_ERR_WRITE, "Failed reading the data to send.");
                }
                qint64 taken = 0;
                if (direct && m_socket->bytesToWrite() == 0) {
                    const ssize_t sent = ::send(static_cast<int>(m_socket->socketDescriptor()), block, got,
                                                MSG_DONTWAIT | MSG_NOSIGNAL);
                    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                        sendFailure = std::strerror(errno) + std::string(" (CODE:") +
                                      std::to_string(static_cast<int>(QNetworkReply::RemoteHostClosedError)) + ')';
                        lost = true;
                        break;
                    }
                    taken = std::max<qint64>(sent, 0);
                }
                if (taken < static_cast<qint64>(got)) {
                    m_socket->write(block + taken, static_cast<qint64>(got) - taken);
                    m_socket->flush();
                }
                queued += static_cast<std::int64_t>(got);
            } else {
                const auto drained = [&] {
                    return pending() < room || m_socket->bytesAvailable() > 0 ||
                           Closed() || m_socketError >= 0;
                };
                switch (WaitFor(drained, m_timeouts.transfer)) {
                case Wait::Cancelled: CloseConnection(); return m_errorCode;
                case Wait::TimedOut:
                    CloseConnection();
                    return SetError(__LINE__, HTTPUTIL_ERR_WRITE, "Timed out waiting for response.");
                case Wait::Done: break;
                }
            }
            const std::int64_t out = std::max<std::int64_t>(queued - pending(), 0);
            if (out > reported) {
                if (!Status(HTTPUTIL_STATUS_SENDDATA, reported, bodyLength)) {
                    CloseConnection();
                    return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
                }
                reported = out;
            }
        }
        if (lost) {
            if (reused && attempt == 0) {
                CloseConnection();
                continue;
            }
            std::string failure = sendFailure.empty() ? SocketFailure() : sendFailure;
            if (failure.empty()) failure = kClosedWhileSending;
            CloseConnection();
            return SetError(__LINE__, HTTPUTIL_ERR_WRITE, failure);
        }
        if (!answered && !Status(HTTPUTIL_STATUS_SENDDATA, bodyLength, bodyLength)) {
            CloseConnection();
            return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
        }

        // The end of the request: the server answers.
        if (const int head = ReadHead(HTTPUTIL_ERR_ENDREQUEST)) return head;
        if (answered) m_keepAlive = false;
        break;
    }
    if (!Status(HTTPUTIL_STATUS_SENDREQUEST, 0, 1)) {
        CloseConnection();
        return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    }
    return ReceiveResponse();
}

int CHttpUtil::ReceiveResponse()
{
    if (!m_socket) return SetError(__LINE__, HTTPUTIL_ERR_ORDER);
    m_response.clear();
    if (!Status(HTTPUTIL_STATUS_RECEIVEDATA, 0, 0)) {
        CloseConnection();
        return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    }
    if (const int body = ReadBody()) {
        m_response.clear();
        return body;
    }
    m_reusable = m_keepAlive && m_in.isEmpty() && !Closed();
    if (!m_reusable) CloseConnection();
    if (const int decoded = Decode()) return decoded;
    if (m_response.isEmpty()) return SetError(__LINE__, HTTPUTIL_ERR_READ, kClosedWhileReceiving);

    const auto length = static_cast<std::int64_t>(m_responseHeaders.size());
    if (!Status(HTTPUTIL_STATUS_RECEIVEHEADERS, 0, length) || !Status(HTTPUTIL_STATUS_RECEIVEHEADERS, length, length))
        return SetError(__LINE__, HTTPUTIL_ERR_ABORT);
    return HTTPUTIL_ERR_NONE;
}
