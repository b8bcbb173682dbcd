#include <mfcwnd/DocTemplate.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/Document.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/WinApp.h>

#include <mfc/QtText.h>

#include <winapi/Files.h>
#include <winapi/Registry.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMargins>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QVBoxLayout>
#include <QTextBrowser>
#include <QPushButton>
#include <QHBoxLayout>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <cstdlib>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace mfcwnd {
void SetCurrentThread(CWinThread* thread);
}

namespace {

constexpr UINT kIdleUpdateCmdUI = 0x0363;  // WM_IDLEUPDATECMDUI

// The arguments of the process: from the program entry, or (for objects
// made before it runs) read from the system.
std::vector<CString>& Arguments()
{
    static std::vector<CString> args = [] {
        std::vector<CString> list;
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string arg;
        bool first = true;
        while (std::getline(in, arg, '\0')) {
            if (!first) list.push_back(CString::FromUtf8(arg));
            first = false;
        }
        return list;
    }();
    return args;
}

// xdg-open starts the program of the address and ends with 0 once that
// program has it; any other end (3: no program set up for the address, 4:
// the program failed) is a failure. Starting it is not enough to know.
void DefaultUrlOpener(const CString& url, const AfxUrlFailed& failed)
{
    const QUrl address(QString::fromUtf16(url.GetString()));
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // Qt's own search for a browser ($BROWSER, the desktop's)
        if (!QDesktopServices::openUrl(address) && failed) failed();
        return;
    }
    // No parent: a browser that xdg-open waits for outlives the program.
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), process,
                     [process, failed](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if ((status != QProcess::NormalExit || code != 0) && failed) failed();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        if (failed) failed();
    });
    process->start(opener, {address.toString(QUrl::FullyEncoded)});
}

AfxUrlOpener g_urlOpener = &DefaultUrlOpener;
AfxWndProcWrapper g_wndProcWrapper = nullptr;

CString Lower(const CString& s)
{
    CString out = s;
    out.MakeLower();
    return out;
}

// Sends the idle update to a window and every window below it.
void SendIdleUpdate(QWidget* widget)
{
    if (!widget) return;
    const QList<QWidget*> children = widget->findChildren<QWidget*>();
    if (CWnd* wnd = CWnd::FromHandlePermanent(mfcwnd::HandleOf(widget))) wnd->SendMessage(kIdleUpdateCmdUI, TRUE);
    for (QWidget* child : children) {
        if (CWnd* wnd = CWnd::FromHandlePermanent(reinterpret_cast<HWND>(child)))
            if (IsWindow(reinterpret_cast<HWND>(child))) wnd->SendMessage(kIdleUpdateCmdUI, TRUE);
    }
}

// The message that an event of Qt stands for, when it is one that can change
// what the commands' rules see: input (key, button, wheel, context menu), a
// shortcut, a window shown, hidden, closed, focused or activated, a timer
// of a window's own, or a posted message or queued call. Qt's own traffic
// (repaints, layout and update requests, its internal timers, hover and
// tool tips) stands for none, so that it does not start idle work.
bool IdleCandidate(QObject* target, QEvent* event, MSG& msg)
{
    msg = MSG{};
    msg.hwnd = reinterpret_cast<HWND>(qobject_cast<QWidget*>(target));
    switch (event->type()) {
    case QEvent::Timer: {
        auto* widget = qobject_cast<QWidget*>(target);
        CWnd* wnd = widget ? CWnd::FromHandlePermanent(reinterpret_cast<HWND>(widget)) : nullptr;
        if (!wnd || !wnd->HasTimer(static_cast<QTimerEvent*>(event)->timerId())) return false;
        msg.message = WM_TIMER;
        return true;
    }
    case QEvent::Paint: msg.message = WM_PAINT; return true;
    case QEvent::Close: msg.message = WM_CLOSE; return true;
    case QEvent::Show:
    case QEvent::Hide: msg.message = WM_SHOWWINDOW; return true;
    case QEvent::FocusIn: msg.message = WM_SETFOCUS; return true;
    case QEvent::FocusOut: msg.message = WM_KILLFOCUS; return true;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: msg.message = WM_ACTIVATE; return true;
    case QEvent::Shortcut: msg.message = WM_COMMAND; return true;
    case QEvent::MetaCall:
    case QEvent::Drop: msg.message = WM_NULL; return true;
    default: break;
    }
    if (event->type() >= QEvent::User && event->type() <= QEvent::MaxUser) {
        msg.message = WM_NULL;
        return true;
    }
    return mfcwnd::TranslateEvent(target, event, msg);
}

// Whether the widget lies (at any depth, windows of its own included) in the other.
bool WithinWidget(const QObject* widget, const QObject* other)
{
    if (!other) return false;
    for (const QObject* p = widget ? widget->parent() : nullptr; p; p = p->parent())
        if (p == other) return true;
    return false;
}

// Watches the events of the running application for the messages that
// start idle processing: the idle pass runs once the queue is empty after
// one of them, and not again until another comes.
class IdleWatcher : public QObject {
public:
    explicit IdleWatcher(CWinApp* app) : m_app(app) {}
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (m_pending) return false;
        MSG msg{};
        if (IdleCandidate(target, event, msg) && m_app->IsIdleMessage(&msg)) m_pending = true;
        return false;
    }
    void RunIdle()
    {
        if (!m_pending || m_running) return;
        m_pending = false;
        m_running = true;
        for (LONG count = 0; count < 64 && m_app->OnIdle(count); ++count) {
        }
        m_running = false;
    }

private:
    CWinApp* m_app;
    bool m_pending = true;
    bool m_running = false;
};

}  // namespace

// --- command line

void AfxSetCommandLine(int argc, const char* const* argv)
{
    std::vector<CString> args;
    for (int i = 0; i < argc; ++i) args.push_back(CString::FromUtf8(argv[i] ? argv[i] : ""));
    AfxSetCommandLine(std::move(args));
}

void AfxSetCommandLine(std::vector<CString> args)
{
    if (!args.empty()) args.erase(args.begin());
    Arguments() = std::move(args);
}

const std::vector<CString>& AfxGetArguments() { return Arguments(); }

CString AfxGetCommandLine()
{
    CString line;
    for (const CString& arg : Arguments()) {
        if (!line.IsEmpty()) line += u" ";
        const bool quote = arg.IsEmpty() || arg.Find(u' ') >= 0 || arg.Find(u'\t') >= 0 || arg.Find(u'"') >= 0;
        if (!quote) {
            line += arg;
            continue;
        }
        CString escaped = arg;
        escaped.Replace(u"\"", u"\\\"");
        line += CString(u"\"") + escaped + CString(u"\"");
    }
    return line;
}

void CCommandLineInfo::ParseParam(const char16_t* param, BOOL flag, BOOL)
{
    const CString p(param ? param : u"");
    if (flag) {
        const CString s = Lower(p);
        if (s == u"unregister" || s == u"unregserver") m_nShellCommand = AppUnregister;
        else if (s == u"register" || s == u"regserver") m_nShellCommand = AppRegister;
        else if (s == u"restart") m_nShellCommand = RestartByRestartManager;
        else if (s == u"dde") m_nShellCommand = FileDDE;
        else if (s == u"p") m_nShellCommand = FilePrint;
        else if (s == u"pt") m_nShellCommand = FilePrintTo;
        else if (s == u"embedding") m_bRunEmbedded = TRUE;
        else if (s == u"automation") m_bRunAutomated = TRUE;
        if (m_nShellCommand == AppUnregister || m_nShellCommand == AppRegister || m_bRunEmbedded || m_bRunAutomated)
            m_bShowSplash = FALSE;
        return;
    }
    if (m_strFileName.IsEmpty()) {
        m_strFileName = p;
        if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
    }
}

// --- recent files

CRecentFileList::CRecentFileList(UINT start, const char16_t* section, const char16_t* entryFormat, int size)
    : m_nStart(start), m_strSection(section), m_strEntryFormat(entryFormat), m_nSize(std::max(size, 0))
{
}

void CRecentFileList::Add(const char16_t* path)
{
    if (!path || !*path || m_nSize == 0) return;
    const CString p(path);
    m_files.erase(std::remove(m_files.begin(), m_files.end(), p), m_files.end());
    m_files.insert(m_files.begin(), p);
    if (static_cast<int>(m_files.size()) > m_nSize) m_files.resize(static_cast<std::size_t>(m_nSize));
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < GetCount()) m_files.erase(m_files.begin() + index);
}

CString CRecentFileList::GetMenuText(int index) const
{
    if (index < 0 || index >= GetCount()) return CString();
    // Long paths keep their first folder and the file name, as "/home/.../map.pjt".
    constexpr int kLongPath = 40;
    QString path = QString::fromUtf16(m_files[static_cast<std::size_t>(index)].GetString());
    if (path.size() > kLongPath) {
        const int name = path.lastIndexOf(u'/');
        const int first = path.indexOf(u'/', 1);
        if (name > 0 && first > 0 && first < name) path = path.left(first + 1) + QStringLiteral("...") + path.mid(name);
    }
    // An ampersand of the path is shown, not taken as the item's key.
    path.replace(QStringLiteral("&"), QStringLiteral("&&"));
    return mfc::FromQ(QStringLiteral("&%1 %2").arg(index + 1).arg(path));
}

void CRecentFileList::ReadList()
{
    m_files.clear();
    CWinApp* app = AfxGetApp();
    if (!app) return;
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat.GetString(), i + 1);
        const CString file = app->GetProfileString(m_strSection, entry, u"");
        if (!file.IsEmpty()) m_files.push_back(file);
    }
}

void CRecentFileList::WriteList()
{
    CWinApp* app = AfxGetApp();
    if (!app) return;
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat.GetString(), i + 1);
        app->WriteProfileString(m_strSection, entry, i < GetCount() ? m_files[static_cast<std::size_t>(i)].GetString()
                                                                    : nullptr);
    }
}

// --- application

CWinApp::CWinApp(LPCTSTR appName) : m_pszAppName(appName)
{
    mfcwnd::SetCurrentThread(this);
    m_pszExeName = u"plotix";
}

namespace {

// A main window still open when the application ends goes (with the
// frames and views inside it) while Qt is still there to take its widgets.
void DestroyMainWindow(CWinApp* app)
{
    if (!QCoreApplication::instance()) return;
    if (CWnd* main = app->m_pMainWnd; main && main->GetSafeHwnd()) main->DestroyWindow();
}

}  // namespace

CWinApp::~CWinApp()
{
    DestroyMainWindow(this);
    // documents go before their templates
    for (auto& t : m_templates) t->CloseAllDocuments(TRUE);
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run()
{
    if (auto* app = QCoreApplication::instance()) {
        IdleWatcher watcher(this);
        app->installEventFilter(&watcher);
        QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &watcher,
                         [&watcher] { watcher.RunIdle(); });
        // the loop ends with the main window, however it was closed
        if (CWnd* main = GetMainWnd(); main && main->GetWidget())
            QObject::connect(main->GetWidget(), &QObject::destroyed, &watcher, [] { QCoreApplication::exit(0); });
        m_nExitCode = app->exec();
        app->removeEventFilter(&watcher);
    }
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    m_shellServer.reset();
    SaveStdProfileSettings();
    return m_nExitCode;
}

BOOL CWinApp::OnIdle(LONG count)
{
    if (count != 0) return FALSE;
    QWidget* mainWidget = GetMainWnd() ? GetMainWnd()->GetWidget() : nullptr;
    if (mainWidget) SendIdleUpdate(mainWidget);
    // a frame of its own, outside the main window, updates its bars
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == mainWidget || WithinWidget(top, mainWidget)) continue;
        if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(reinterpret_cast<HWND>(top))))
            frame->OnIdleUpdateCmdUI();
    }
    return FALSE;
}

BOOL CWinApp::IsIdleMessage(MSG* msg)
{
    if (!msg) return FALSE;
    // mouse moves, paints and the caret's timer do not start idle work
    return msg->message != WM_MOUSEMOVE && msg->message != WM_NCMOUSEMOVE && msg->message != WM_PAINT &&
           msg->message != 0x0118;
}

LRESULT CWinApp::ProcessWndProcException(CException* e, const MSG* msg)
{
    (void)e;
    if (msg && msg->message == WM_CREATE) return -1;
    return 0;
}

void CWinApp::AddDocTemplate(CDocTemplate* tmpl)
{
    if (tmpl) m_templates.emplace_back(tmpl);
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR fileName)
{
    CDocTemplate* best = nullptr;
    CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
    for (auto& t : m_templates) {
        CDocument* open = nullptr;
        const CDocTemplate::Confidence match = t->MatchDocType(fileName, open);
        if (match == CDocTemplate::yesAlreadyOpen) return open;
        if (match > bestMatch) {
            bestMatch = match;
            best = t.get();
        }
    }
    if (!best && !m_templates.empty()) best = m_templates.front().get();
    return best ? best->OpenDocumentFile(fileName) : nullptr;
}

void CWinApp::OnFileNew()
{
    if (!m_templates.empty()) m_templates.front()->OpenDocumentFile(nullptr);
}

BOOL CWinApp::SaveAllModified()
{
    for (auto& t : m_templates)
        if (!t->SaveAllModified()) return FALSE;
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL endSession)
{
    for (auto& t : m_templates) t->CloseAllDocuments(endSession);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info)
{
    const std::vector<CString>& args = AfxGetArguments();
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const CString& arg = args[i];
        const BOOL last = i + 1 == args.size();
        if (!optionsEnded && arg == u"--") {
            optionsEnded = true;
            continue;
        }
        // switches are whole arguments starting with one or two dashes
        if (!optionsEnded && arg.GetLength() > 1 && arg[0] == u'-') {
            const int skip = arg.GetLength() > 2 && arg[1] == u'-' ? 2 : 1;
            info.ParseParam(arg.Mid(skip).GetString(), TRUE, last);
        } else {
            info.ParseParam(arg.GetString(), FALSE, last);
        }
    }
    if (info.m_nShellCommand == CCommandLineInfo::FileDDE) m_nCmdShow = SW_HIDE;
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        return TRUE;
    case CCommandLineInfo::RestartByRestartManager:
        if (info.m_strFileName.IsEmpty()) {
            OnFileNew();
            return TRUE;
        }
        [[fallthrough]];
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FileDDE:
        // a running instance takes the file; else it opens here
        if (SendShellOpen(info.m_strFileName)) return FALSE;
        m_nCmdShow = SW_SHOWNORMAL;
        if (CWnd* main = GetMainWnd()) main->ShowWindow(SW_SHOWNORMAL);
        return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::AppRegister:
        RegisterShellFileTypes(FALSE);
        return FALSE;
    case CCommandLineInfo::AppUnregister:
        UnregisterShellFileTypes();
        return FALSE;
    default:
        // printing from the command line is not offered
        return FALSE;
    }
}

BOOL CWinApp::OnDDECommand(LPTSTR command)
{
    // [open("path")]
    const CString cmd(command ? command : u"");
    const CString prefix(u"[open(\"");
    const CString suffix(u"\")]");
    if (cmd.GetLength() <= prefix.GetLength() + suffix.GetLength()) return FALSE;
    if (Lower(cmd.Left(prefix.GetLength())) != prefix || cmd.Right(suffix.GetLength()) != suffix) return FALSE;
    const CString path = cmd.Mid(prefix.GetLength(), cmd.GetLength() - prefix.GetLength() - suffix.GetLength());
    if (path.Find(u'"') >= 0) return FALSE;
    return OpenDocumentFile(path) != nullptr;
}

namespace {

constexpr int kMaxShellCommand = 16384;  // bytes of one command
constexpr int kShellWaitMs = 3000;
constexpr int kConnectRetryMs = 100;
// A connection that has not sent its whole command within this time is
// dropped, so that idle ones cannot hold the process's descriptors.
constexpr int kShellStallMs = 5000;
// How often the primary instance looks whether its channel still listens:
// a failed accept (out of descriptors) closes it, and it is opened again.
constexpr int kShellListenCheckMs = 1000;

void Trace(const CString& text) { OutputDebugStringW(text.GetString()); }

QString ToQString(const CString& text) { return QString::fromUtf16(text.GetString()); }

// A folder that only this user can reach: a real folder (not a link to
// one), owned by the user, that no one else may enter. Empty when it is,
// else why not.
CString PrivateFolderProblem(const std::string& path)
{
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return CString(u"it cannot be reached");
    if (!S_ISDIR(info.st_mode)) return CString(u"it is not a folder");
    CString problem;
    if (info.st_uid != geteuid())
        problem.Format(u"it belongs to user %u", static_cast<unsigned>(info.st_uid));
    else if (info.st_mode & 077)
        problem.Format(u"other users may enter it (mode %03o)", static_cast<unsigned>(info.st_mode & 0777));
    return problem;
}

// Whether the server at the other end of a connected channel is the
// primary instance: the process that holds the instance lock.
bool IsPrimaryInstanceServer(int descriptor, qint64 lockHolder, const CString& channel)
{
    const CString problem = CWinApp::LocalPeerProblem(descriptor, lockHolder);
    if (problem.IsEmpty()) return true;
    Trace(CString(u"Shell channel ") + channel + CString(u" refused: ") + problem);
    return false;
}

}  // namespace

CString CWinApp::LocalPeerProblem(int descriptor, long long process)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    CString problem;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        problem = u"its peer cannot be identified";
    else if (peer.uid != geteuid())
        problem.Format(u"its peer runs as user %u", static_cast<unsigned>(peer.uid));
    else if (process <= 0 || peer.pid != process)
        problem.Format(u"its peer is process %d, not process %lld", peer.pid, process);
    return problem;
}

CString CWinApp::GetUserRuntimeFolder()
{
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/') {
        const CString problem = PrivateFolderProblem(xdg);
        if (problem.IsEmpty()) return CString::FromUtf8(xdg);
        Trace(CString(u"XDG_RUNTIME_DIR ") + CString::FromUtf8(xdg) + CString(u" not used: ") + problem);
    }
    const char* temp = std::getenv("TMPDIR");
    std::string folder = temp && temp[0] == '/' ? temp : "/tmp";
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folder += "/runtime-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        Trace(CString(u"No runtime folder: ") + CString::FromUtf8(folder) + CString(u" cannot be created"));
        return CString();
    }
    const CString problem = PrivateFolderProblem(folder);
    if (problem.IsEmpty()) return CString::FromUtf8(folder);
    Trace(CString(u"No runtime folder: ") + CString::FromUtf8(folder) + CString(u" not used: ") + problem);
    return CString();
}

CString CWinApp::GetShellChannelName() const
{
    const CString folder = GetUserRuntimeFolder();
    return folder.IsEmpty() ? CString() : folder + CString(u"/") + m_pszAppName + CString(u"-shell");
}

bool CWinApp::ClaimPrimaryInstance()
{
    if (m_instance != Instance::Undecided) return IsPrimaryInstance();
    m_instance = Instance::Secondary;
    const CString folder = GetUserRuntimeFolder();
    if (folder.IsEmpty()) return false;
    m_instanceLock = std::make_unique<QLockFile>(ToQString(folder + CString(u"/") + m_pszAppName + CString(u".lock")));
    // The lock is held as long as the instance runs: only an ended holder makes it stale.
    m_instanceLock->setStaleLockTime(0);
    if (m_instanceLock->tryLock(0)) m_instance = Instance::Primary;
    else if (m_instanceLock->error() != QLockFile::LockFailedError)
        Trace(CString(u"The instance lock in ") + folder + CString(u" cannot be taken"));
    return IsPrimaryInstance();
}

void CWinApp::EnableShellOpen()
{
    m_bShellOpenEnabled = TRUE;
    if (m_shellServer || !QCoreApplication::instance() || !ClaimPrimaryInstance()) return;
    const QString name = ToQString(GetShellChannelName());
    if (name.isEmpty()) return;
    // The lock says no other instance serves the channel: what is there was left behind.
    const auto listen = [name](QLocalServer& server) {
        QLocalServer::removeServer(name);
        if (server.listen(name)) return true;
        Trace(CString(u"The shell channel cannot be opened: ") +
              CString(reinterpret_cast<const char16_t*>(server.errorString().utf16())));
        return false;
    };
    auto server = std::make_unique<QLocalServer>();
    if (!listen(*server)) return;
    QLocalServer* raw = server.get();
    // A failed accept closes the channel's socket and removes its file
    // (Qt's own doing, which leaves the server counted as listening, with
    // the error): it is opened again, once descriptors are free, for the
    // next start to find; so is a channel whose file someone removed.
    auto* watch = new QTimer(raw);
    QObject::connect(watch, &QTimer::timeout, raw, [raw, listen] {
        if (raw->isListening() && raw->errorString().isEmpty() && QFileInfo::exists(raw->fullServerName())) return;
        raw->close();
        if (listen(*raw)) Trace(CString(u"The shell channel was opened again."));
    });
    watch->start(kShellListenCheckMs);
    QObject::connect(raw, &QLocalServer::newConnection, raw, [this, raw] {
        while (QLocalSocket* socket = raw->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto* stall = new QTimer(socket);
            stall->setSingleShot(true);
            QObject::connect(stall, &QTimer::timeout, socket, [socket] {
                Trace(CString(u"A shell channel connection stalled and was dropped."));
                socket->abort();
                socket->deleteLater();
            });
            stall->start(kShellStallMs);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, stall] {
                if (socket->bytesAvailable() > kMaxShellCommand) {
                    stall->stop();
                    socket->abort();
                    return;
                }
                if (!socket->canReadLine()) return;
                stall->stop();
                const QByteArray line = socket->readLine(kMaxShellCommand).trimmed();
                const QString text = QString::fromUtf8(line);
                CString command(reinterpret_cast<const char16_t*>(text.utf16()));
                const BOOL ok = OnDDECommand(const_cast<char16_t*>(command.GetString()));
                socket->write(ok ? "1\n" : "0\n");
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    });
    m_shellServer = std::move(server);
}

bool CWinApp::SendShellOpen(const CString& path)
{
    CWinApp* app = AfxGetApp();
    if (!app || path.IsEmpty() || path.Find(u'"') >= 0) return false;
    if (app->ClaimPrimaryInstance() || !app->m_instanceLock) return false;
    const CString channel = app->GetShellChannelName();
    if (channel.IsEmpty()) return false;
    // The primary instance may be starting: it opens the channel after it took the lock.
    QLocalSocket socket;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(ToQString(channel));
        if (socket.waitForConnected(kShellWaitMs)) break;
        if (waited.elapsed() + kConnectRetryMs > kShellWaitMs) return false;
        QThread::msleep(kConnectRetryMs);
    }
    qint64 holder = 0;
    if (!app->m_instanceLock->getLockInfo(&holder, nullptr, nullptr)) holder = 0;
    if (!IsPrimaryInstanceServer(static_cast<int>(socket.socketDescriptor()), holder, channel)) {
        socket.abort();
        return false;
    }
    const CString command = CString(u"[open(\"") + path + CString(u"\")]");
    socket.write(ToQString(command).toUtf8() + '\n');
    if (!socket.waitForBytesWritten(kShellWaitMs) || !socket.waitForReadyRead(kShellWaitMs)) return false;
    if (!socket.readLine(8).startsWith('1')) return false;
    app->m_bHandedOver = true;
    return true;
}

// The desktop learns of the project file type from the program's own
// registration; the class library has nothing more to write here.
void CWinApp::RegisterShellFileTypes(BOOL) {}
void CWinApp::UnregisterShellFileTypes() {}

void CWinApp::SetRegistryKey(LPCTSTR key)
{
    m_pszRegistryKey = key ? key : u"";
    m_pszProfileName = m_pszAppName;
}

HKEY CWinApp::GetAppRegistryKey()
{
    const CString company = m_pszRegistryKey.IsEmpty() ? m_pszAppName : m_pszRegistryKey;
    const CString profile = m_pszProfileName.IsEmpty() ? m_pszAppName : m_pszProfileName;
    if (company.IsEmpty() || profile.IsEmpty()) return nullptr;
    const CString path = CString(u"Software\\") + company + CString(u"\\") + profile;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.GetString(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, &disposition) != 0)
        return nullptr;
    return key;
}

HKEY CWinApp::GetSectionKey(LPCTSTR section)
{
    if (!section || !*section) return nullptr;
    HKEY app = GetAppRegistryKey();
    if (!app) return nullptr;
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG rc = RegCreateKeyExW(app, section, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                    &disposition);
    RegCloseKey(app);
    return rc == 0 ? key : nullptr;
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue)
{
    HKEY key = GetSectionKey(section);
    if (!key) return static_cast<UINT>(defaultValue);
    DWORD type = 0, value = 0, size = sizeof value;
    const LONG rc = RegQueryValueExW(key, entry, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (rc != 0 || type != REG_DWORD || size != sizeof value) return static_cast<UINT>(defaultValue);
    return value;
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value)
{
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    const DWORD v = static_cast<DWORD>(value);
    const LONG rc = RegSetValueExW(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    RegCloseKey(key);
    return rc == 0;
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue)
{
    const CString fallback(defaultValue ? defaultValue : u"");
    HKEY key = GetSectionKey(section);
    if (!key) return fallback;
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExW(key, entry, nullptr, &type, nullptr, &size);
    CString result = fallback;
    if (rc == 0 && type == REG_SZ) {
        std::vector<BYTE> bytes(size);
        rc = RegQueryValueExW(key, entry, nullptr, &type, bytes.data(), &size);
        if (rc == 0) {
            std::u16string text;
            for (DWORD i = 0; i + 1 < size; i += 2) {
                const char16_t ch = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
                if (ch == 0) break;
                text += ch;
            }
            result = CString(text.c_str());
        }
    }
    RegCloseKey(key);
    return result;
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value)
{
    if (!entry) {
        HKEY app = GetAppRegistryKey();
        if (!app) return FALSE;
        const LONG rc = RegDeleteTreeW(app, section);
        RegCloseKey(app);
        return rc == 0 || rc == static_cast<LONG>(2);
    }
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    LONG rc;
    if (!value) {
        rc = RegDeleteValueW(key, entry);
        if (rc == 2) rc = 0;
    } else {
        std::vector<BYTE> bytes;
        for (const char16_t* p = value;; ++p) {
            bytes.push_back(static_cast<BYTE>(*p & 0xFF));
            bytes.push_back(static_cast<BYTE>(*p >> 8));
            if (!*p) break;
        }
        rc = RegSetValueExW(key, entry, 0, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    RegCloseKey(key);
    return rc == 0;
}

BOOL CWinApp::GetProfileBinary(LPCTSTR section, LPCTSTR entry, std::vector<BYTE>& data)
{
    data.clear();
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    DWORD type = 0, size = 0;
    LONG rc = RegQueryValueExW(key, entry, nullptr, &type, nullptr, &size);
    if (rc == 0 && type == REG_BINARY) {
        data.resize(size);
        rc = RegQueryValueExW(key, entry, nullptr, &type, data.data(), &size);
    }
    RegCloseKey(key);
    if (rc != 0 || type != REG_BINARY) data.clear();
    return rc == 0 && type == REG_BINARY;
}

BOOL CWinApp::WriteProfileBinary(LPCTSTR section, LPCTSTR entry, const BYTE* data, UINT bytes)
{
    HKEY key = GetSectionKey(section);
    if (!key) return FALSE;
    const LONG rc = RegSetValueExW(key, entry, 0, REG_BINARY, data, bytes);
    RegCloseKey(key);
    return rc == 0;
}

void CWinApp::LoadStdProfileSettings(UINT maxMRU)
{
    m_pRecentFileList.reset();
    if (maxMRU == 0) return;
    m_pRecentFileList =
        std::make_unique<CRecentFileList>(0, u"Recent File List", u"File%d", static_cast<int>(std::min(maxMRU, 16u)));
    m_pRecentFileList->ReadList();
}

void CWinApp::SaveStdProfileSettings()
{
    if (m_pRecentFileList) m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(LPCTSTR path)
{
    if (m_pRecentFileList) m_pRecentFileList->Add(path);
}

CString AfxHelpContextTopic(DWORD_PTR context)
{
    return CString(reinterpret_cast<const char16_t*>(
        (QStringLiteral("0x") + QString::number(static_cast<qulonglong>(context), 16).toUpper()).utf16()));
}

namespace {

// The page and part that the help's map "topics.map" in the folder gives
// the topic: lines "<topic> <page>[#part]", "#" lines are remarks; topics
// are compared without regard to case. Empty when the map has no line.
QString MappedHelpTopic(const QString& folder, const QString& topic)
{
    QFile map(QDir(folder).filePath(QStringLiteral("topics.map")));
    if (topic.isEmpty() || !map.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    while (!map.atEnd()) {
        const QString line = QString::fromUtf8(map.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList fields = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (fields.size() >= 2 && fields[0].compare(topic, Qt::CaseInsensitive) == 0) return fields[1];
    }
    return QString();
}

}  // namespace

CString CWinApp::ResolveHelpPage(const CString& address)
{
    const int sep = address.Find(u"::/");
    const CString file = sep >= 0 ? address.Left(sep) : address;
    QString topic = sep >= 0 ? QString::fromUtf16(address.Mid(sep + 3).GetString()) : QString();
    if (file.IsEmpty()) return CString();
    const QFileInfo info(QString::fromUtf16(file.GetString()));
    QStringList folders;
    if (info.isDir()) folders << info.absoluteFilePath();
    folders << info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    folders << info.absolutePath();
    // a topic that is no page of its own is looked up in the help's map
    for (const QString& folder : folders) {
        const QString mapped = MappedHelpTopic(folder, topic);
        if (mapped.isEmpty()) continue;
        topic = mapped;
        break;
    }
    // "page.htm#part": the page, shown at its part
    const int hash = topic.indexOf(QLatin1Char('#'));
    const QString part = hash >= 0 ? topic.mid(hash) : QString();
    if (hash >= 0) topic.truncate(hash);
    const QString contents = QStringLiteral("index.htm");
    // a topic that has no page (or names one outside the help) opens the contents
    QStringList pages;
    if (!topic.isEmpty() && !topic.contains(QStringLiteral("..")) && !QDir::isAbsolutePath(topic)) pages << topic;
    pages << contents;
    for (const QString& page : pages)
        for (const QString& folder : folders) {
            const QFileInfo candidate(QDir(folder).filePath(page));
            if (candidate.isFile())
                return CString(reinterpret_cast<const char16_t*>(
                    (candidate.absoluteFilePath() + (page == contents && page != topic ? QString() : part)).utf16()));
        }
    return CString();
}

namespace {

// The help window: the pages of the help, their links followed inside it
// (other addresses go to the user's browser), with Contents, Back and
// Forward. One window, reused by every help request.
class HelpWindow : public QWidget {
public:
    HelpWindow()
    {
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        auto* buttons = new QHBoxLayout;
        auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
        auto* back = new QPushButton(QStringLiteral("&Back"), this);
        auto* forward = new QPushButton(QStringLiteral("&Forward"), this);
        buttons->addWidget(contents);
        buttons->addWidget(back);
        buttons->addWidget(forward);
        buttons->addStretch();
        layout->addLayout(buttons);
        m_browser = new QTextBrowser(this);
        m_browser->setOpenLinks(false);
        layout->addWidget(m_browser);
        back->setEnabled(false);
        forward->setEnabled(false);
        QObject::connect(m_browser, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
        QObject::connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
        QObject::connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
        QObject::connect(forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
        QObject::connect(contents, &QPushButton::clicked, m_browser, [this] {
            const QUrl page = m_browser->source().resolved(QUrl(QStringLiteral("index.htm")));
            if (page.isLocalFile() && QFileInfo(page.toLocalFile()).isFile()) m_browser->setSource(page);
        });
        QObject::connect(m_browser, &QTextBrowser::anchorClicked, m_browser, [this](const QUrl& link) {
            const QUrl target = m_browser->source().resolved(link);
            if (target.isLocalFile())
                m_browser->setSource(target);
            else {
                const CString address(reinterpret_cast<const char16_t*>(target.toString().utf16()));
                // no browser on the desktop: the address, to open by hand
                AfxOpenUrl(address, [address] {
                    AfxMessageBox(CString(u"No program is set up on this computer to open this address:\n\n") + address,
                                  MB_ICONINFORMATION);
                });
            }
        });
        resize(800, 600);
    }
    void Show(const QUrl& page, const QString& title)
    {
        setWindowTitle(title);
        m_browser->setSource(page);
        if (!isVisible()) Place();
        show();
        raise();
        activateWindow();
    }

private:
    // At first over the middle of the window that asked, whole on its
    // screen with the frame the window manager adds (taken as that
    // window's): a small sheet near the edge of the screen gets the help
    // window beside it, never out of reach.
    void Place()
    {
        QWidget* asker = parentWidget() ? parentWidget()->window() : nullptr;
        QScreen* screen = asker ? QGuiApplication::screenAt(asker->frameGeometry().center()) : nullptr;
        if (!screen) screen = asker ? asker->screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        QMargins frame;
        if (asker && asker->isVisible()) {
            const QRect outer = asker->frameGeometry(), inner = asker->geometry();
            frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
        }
        QRect placed(QPoint(0, 0), size().grownBy(frame));
        placed.moveCenter(asker ? asker->frameGeometry().center() : screen->availableGeometry().center());
        placed = mfcwnd::FitToScreen(placed, screen->availableGeometry());
        resize(placed.size().shrunkBy(frame));
        move(placed.topLeft());
    }

    QTextBrowser* m_browser;
};

QPointer<HelpWindow> g_helpWindow;

}  // namespace

void CWinApp::HtmlHelp(DWORD_PTR data, UINT cmd)
{
    // a context is the topic of its number in the help's map
    CString address = m_pszHelpFilePath;
    if (cmd == HH_HELP_CONTEXT && data != 0) {
        const int sep = address.Find(u"::/");
        address = (sep >= 0 ? address.Left(sep) : address) + CString(u"::/") + AfxHelpContextTopic(data);
    }
    const CString page = ResolveHelpPage(address);
    if (page.IsEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    const QString path = QString::fromUtf16(page.GetString());
    // the part follows the page's name; a folder's name may hold a '#' too
    const int hash = path.indexOf(QLatin1Char('#'), path.lastIndexOf(QLatin1Char('/')) + 1);
    QUrl url = QUrl::fromLocalFile(hash >= 0 ? path.left(hash) : path);
    if (hash >= 0) url.setFragment(path.mid(hash + 1));
    // the window in front (a dialog asking for its help) owns it, so that
    // it can be used while that window is modal
    QWidget* owner = mfcwnd::LiveOwnerWindow();
    if (g_helpWindow && owner == g_helpWindow.data()) owner = g_helpWindow->parentWidget();
    if (!g_helpWindow) g_helpWindow = new HelpWindow;
    if (g_helpWindow->parentWidget() != owner) g_helpWindow->setParent(owner, Qt::Window);
    g_helpWindow->Show(url, QString::fromUtf16(m_pszAppName.GetString()) + QStringLiteral(" Help"));
}

void AfxSetWndProcWrapper(AfxWndProcWrapper wrapper) { g_wndProcWrapper = wrapper; }
AfxWndProcWrapper AfxGetWndProcWrapper() { return g_wndProcWrapper; }

AfxUrlOpener AfxSetUrlOpener(AfxUrlOpener opener)
{
    AfxUrlOpener old = g_urlOpener;
    g_urlOpener = opener ? opener : &DefaultUrlOpener;
    return old;
}

void AfxOpenUrl(const CString& url, const AfxUrlFailed& failed) { g_urlOpener(url, failed); }

bool AfxHasDisplay()
{
    for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(var);
        if (value && *value) return true;
    }
    return false;
}

int AfxWinMain(int argc, char** argv)
{
    CWinApp* app = AfxGetApp();
    if (!app) {
        std::fprintf(stderr, "No application object.\n");
        return 2;
    }
    AfxSetCommandLine(argc, argv);
    if (!AfxHasDisplay()) {
        std::fprintf(stderr,
                     "%s needs a graphical display: no X11 or Wayland display is set (DISPLAY, "
                     "WAYLAND_DISPLAY), and no Qt platform was named (QT_QPA_PLATFORM).\n",
                     app->m_pszAppName.ToUtf8().c_str());
        return 3;
    }
    // A write past a file-size limit (ulimit -f, quotas) fails with EFBIG,
    // which the writer reports as a full disk, instead of ending the process
    // with its unsaved work.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QString::fromUtf16(app->m_pszAppName.GetString()));
    app->InstallMessageFilter();
    int code;
    if (!app->InitInstance()) {
        code = app->ExitInstance();
        if (code == 0 && !app->HandedShellCommandOver()) code = 1;
    } else {
        code = app->Run();
    }
    // Everything that holds Qt objects ends while Qt still runs: the
    // windows, then the documents that are still open.
    DestroyMainWindow(app);
    app->CloseAllDocuments(TRUE);
    app->RemoveMessageFilter();
    return code;
}
