/*
 * Starts the downloader process and exchanges messages with it over a local socket while an
 * invisible modal dialog blocks the owner window. RunTransfer opens the dialog, whose first show
 * queues OnStartTransfer, and that calls RunCorla. RunCorla must listen before it starts the
 * process and set the peer before it enters its event loop, from which CorlaServer reads requests
 * and hands them to the receiver. The process ending, or the first error from a handler, quits
 * that loop. Such an error is stored, rethrown by RunCorla and reported by the dialog, so
 * RunTransfer returns normally after it.
 */
#include "io/corla/Private.h"

#include <corlaipc/CorlaMessages.h>

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <mfcwnd/WinApp.h>
#include <plotix_err/ErrorReporter.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <exception>
#include <unistd.h>

namespace corla {

namespace {

// The line is a parameter because __LINE__ written in here would name this function instead of the
// place that failed.
[[noreturn]] void Stub(int line, const shr::GString& message = shr::GString())
{
    shr::ThrowInternalError(u"Corla-stub", SHR_FILE, line, message);
}

QString ToQ(const shr::GString& s) { return QString::fromStdU16String(s.str()); }
shr::GString FromQ(const QString& s) { return shr::GString(s.toStdU16String()); }

// The channel of one run: accepts only the downloader process, reads one
// framed request per connection within the limits, hands it to the handler
// and answers with an empty reply. The first error a handler raises is
// kept and stops the run.
class CorlaServer {
public:
    CorlaServer(const shr::GString& path, IoTransfer& receiver, QEventLoop& loop)
        : m_receiver(receiver), m_loop(loop)
    {
        // A socket file left behind by a run that ended abruptly would make listen fail with the
        // address in use, so it is removed first.
        QLocalServer::removeServer(ToQ(path));
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server.listen(ToQ(path))) Stub(__LINE__, FromQ(m_server.errorString()));
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] { Accept(); });
    }
    ~CorlaServer() { m_server.close(); }

    // Until this is called the peer is 0. RunCorla calls it after the start but before
    // loop.exec(); Accept is driven by that loop, so even a downloader that connects at once is
    // checked against the real process id.
    void SetPeer(qint64 process) { m_peer = process; }
    std::exception_ptr Error() const { return m_error; }

private:
    void Accept()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied each time.
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const shr::GString problem = CWinApp::LocalPeerProblem(static_cast<int>(socket->socketDescriptor()), m_peer);
            if (!problem.IsEmpty()) {
                shr::g_Logger.SendVA(shr::LOG_ERROR, u"Corla channel: a connection was refused: %s", problem);
                socket->abort();
                continue;
            }
            auto* stall = new QTimer(socket);
            stall->setSingleShot(true);
            QObject::connect(stall, &QTimer::timeout, socket, [socket] {
                Drop(socket, u"the connection stalled");
            });
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, stall] { Read(socket, stall); });
            // A timer still active at this point means the request was neither completed nor timed
            // out. It is stopped so that it cannot fire for a closed socket, and the loss is
            // logged only if some bytes had come: a peer that connects and leaves silently is no
            // error.
            QObject::connect(socket, &QLocalSocket::disconnected, stall, [socket, stall] {
                if (stall->isActive()) {
                    stall->stop();
                    if (socket->property("started").toBool())
                        shr::g_Logger.SendVA(shr::LOG_ERROR, u"Corla channel: a request ended short of its count.");
                }
            });
            stall->start(kStallMs);
            // Bytes that came before readyRead was connected may raise no further signal, so they
            // are read here.
            if (socket->bytesAvailable() > 0) Read(socket, stall);
        }
    }

    static void Drop(QLocalSocket* socket, const char16_t* why)
    {
        shr::g_Logger.SendVA(shr::LOG_ERROR, u"Corla channel: a request was dropped: %s.", shr::GString(why));
        socket->abort();
    }

    void Read(QLocalSocket* socket, QTimer* stall)
    {
        if (!stall->isActive() || m_error) return;  // dropped, answered, or the run is ending
        socket->setProperty("started", true);
        // Restarted by each arrival: kStallMs limits the silence between two pieces, not the time
        // for the whole request.
        stall->start(kStallMs);
        QByteArray buffer = socket->property("buffer").toByteArray();
        // No more than the four count bytes and the largest request are ever buffered for a
        // connection, whatever the peer sends. Anything beyond stays in the socket and is noticed
        // by the bytesAvailable check below.
        const qint64 room = static_cast<qint64>(4 + kMaxRequestBytes) - buffer.size();
        buffer += socket->read(room);
        if (buffer.size() >= 4) {
            const std::uint32_t count = FrameCount(reinterpret_cast<const std::uint8_t*>(buffer.constData()));
            if (count > kMaxRequestBytes) return Drop(socket, u"its count is above the limit");
            // With a count of 40, a buffer of 30 bytes holds 26 of the text, so it is stored and
            // the next readyRead goes on from there; at 44 bytes the request is complete.
            if (static_cast<std::uint32_t>(buffer.size()) - 4 < count) {
                socket->setProperty("buffer", buffer);
                return;
            }
            stall->stop();
            if (socket->bytesAvailable() > 0 || static_cast<std::uint32_t>(buffer.size()) - 4 > count)
                return Drop(socket, u"it carries more than its count");
            const Bytes request(buffer.begin() + 4, buffer.begin() + 4 + count);
            try {
                OnPipeMessage(m_receiver, request);
            } catch (...) {
                // An exception must not pass through Qt's signal delivery, so it is parked here
                // and RunCorla rethrows it once the loop has ended. The socket is aborted without
                // a reply.
                m_error = std::current_exception();
                m_loop.quit();
                socket->abort();
                return;
            }
            // An empty reply is framed like a request: a count of zero and no text.
            // disconnectFromServer closes only after the pending bytes are written, where abort
            // would discard them.
            const char reply[4] = {0, 0, 0, 0};
            socket->write(reply, 4);
            socket->flush();
            socket->disconnectFromServer();
            return;
        }
        socket->setProperty("buffer", buffer);
    }

    IoTransfer& m_receiver;
    QEventLoop& m_loop;
    QLocalServer m_server;
    qint64 m_peer = 0;
    std::exception_ptr m_error;
};

}  // namespace

shr::GString FindCorlaProgram()
{
    const QString folder = QCoreApplication::applicationDirPath();
    if (folder.isEmpty()) Stub(__LINE__);
    return FromQ(folder + QStringLiteral("/corlau"));
}

shr::GString CorlaCommandLine(unsigned long long owner, unsigned parent, const shr::Box2d* extents)
{
    shr::GString line;
    line.Format(u"--owner=%llu --parent=%u ", owner, parent);
    // 17 significant digits are enough for a double to be read back as exactly the same value.
    if (extents) line.AppendFormat(u"--extents=%.17G,%.17G,%.17G,%.17G ", extents->x0, extents->y0, extents->x1, extents->y1);
    return line;
}

QStringList CorlaArguments(const shr::GString& commandLine)
{
    // Splitting at blanks is sound only because no item contains one; the blank that ends the line
    // would give an empty last argument, which SkipEmptyParts removes.
    return ToQ(commandLine).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

std::unique_ptr<QProcessEnvironment> CorlaEnvironment(const IoTransfer& receiver)
{
    if (receiver.GetOptions().empty()) return nullptr;
    auto env = std::make_unique<QProcessEnvironment>(QProcessEnvironment::systemEnvironment());
    for (const auto& [key, value] : receiver.GetOptions()) {
        const shr::GString name = shr::GString(u"CORLA-") + key;
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Sending Corla option: %s", name + u"=" + value);
        // Ours come first: an entry already there keeps its value.
        if (!env->contains(ToQ(name))) env->insert(ToQ(name), ToQ(value));
    }
    return env;
}

void RunCorla(unsigned long long owner, IoTransfer& receiver, const shr::GString& program)
{
    shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Launching '%s'", program);
    const shr::GString commandLine = CorlaCommandLine(owner, static_cast<unsigned>(getpid()), receiver.GetExtents());
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Corla command line: %s", commandLine);
    const shr::GString name = PipeName(static_cast<unsigned>(getpid()));
    shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Opening named pipe '%s'", name);
    const shr::GString path = PipePath(static_cast<unsigned>(getpid()));
    if (path.IsEmpty()) Stub(__LINE__, u"There is no private runtime folder for the downloader's channel.");

    // Declared before the server, which keeps a reference to it: destruction runs in reverse, so
    // the server goes first.
    QEventLoop loop;
    CorlaServer server(path, receiver, loop);
    // On the heap: after an error the downloader runs on, and its process
    // object goes when it ends.
    auto* process = new QProcess;
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process, &QObject::deleteLater);
    process->setProgram(ToQ(program));
    process->setArguments(CorlaArguments(commandLine));
    if (auto env = CorlaEnvironment(receiver)) process->setProcessEnvironment(*env);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, &QEventLoop::quit);
    process->start();
    if (!process->waitForStarted(-1)) {
        const shr::GString reason = FromQ(process->errorString());
        // A process that never started emits no finished signal, so the deleteLater connected
        // above would not run and the object is deleted by hand.
        delete process;
        throw shr::Exception(u"Corla-stub", SHR_FILE, __LINE__, reason);
    }
    server.SetPeer(process->processId());
    loop.exec();
    // After an error the process can outlive this call, and its finished signal must no longer
    // reach the loop, which is a local object.
    QObject::disconnect(process, nullptr, &loop, nullptr);
    if (std::exception_ptr error = server.Error()) std::rethrow_exception(error);
}

WindowActivationProxy::WindowActivationProxy(QWidget* owner, std::shared_ptr<IoTransfer> receiver, shr::GString program)
    : QDialog(owner), m_receiver(std::move(receiver)), m_program(std::move(program))
{
    if (!owner) Stub(__LINE__);
    setWindowTitle(QStringLiteral("One moment please..."));
    setWindowOpacity(0.0);
    setModal(true);
    // Without a compositor an X11 window cannot be shown see-through: the
    // proxy is never put on the screen. Modal all the same, it keeps the
    // owner disabled while the downloader runs; its native window must
    // exist for that before it is shown.
    setAttribute(Qt::WA_DontShowOnScreen);
    winId();
}

void WindowActivationProxy::showEvent(QShowEvent* event)
{
    // Showing happens inside exec() before its loop runs. The zero timer delays the transfer until
    // that loop is turning, so the dialog is fully shown and already modal; the flag keeps a
    // second show from launching another downloader.
    QDialog::showEvent(event);
    if (!m_firstShow) return;
    m_firstShow = false;
    QPointer<WindowActivationProxy> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->OnStartTransfer();
    });
}

void WindowActivationProxy::OnStartTransfer()
{
    // Reached from the event loop: what the transfer raises is reported
    // here, as the application's guard does, and ends the dialog.
    try {
        // The downloader's window is owned by the owner's window, which is
        // on the screen (the proxy is not): it stays above it, centred on it.
        QWidget* owner = parentWidget() ? parentWidget()->window() : this;
        RunCorla(static_cast<unsigned long long>(owner->winId()), *m_receiver, m_program);
    } catch (...) {
        // The dialog is closed before the error is reported, so it no longer blocks the owner by
        // then. Success ends in reject() as well; RunTransfer ignores the result code.
        reject();
        plotix_err::HandleException(u"io/corla/Private", __LINE__, true);
        return;
    }
    reject();
}

void RunTransfer(QWidget* owner, std::shared_ptr<IoTransfer> receiver, const shr::GString& program)
{
    if (!receiver) receiver = std::make_shared<NullTransfer>();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on every way out, also when the proxy's constructor raises for a missing
    // owner.
    struct CursorGuard {
        ~CursorGuard() { QGuiApplication::restoreOverrideCursor(); }
    } cursor;
    WindowActivationProxy proxy(owner, std::move(receiver), program);
    proxy.exec();
}

}  // namespace corla
