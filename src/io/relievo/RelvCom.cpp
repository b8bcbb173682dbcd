/*
 * Starts the server as a child process, takes its one connection on a local socket and sends each
 * call as a message followed by a blocking wait for the answer. A RelvObject is a handle plus a
 * shared reference to that connection, and objects answered by a call share it, so the child ends
 * with the last reference. A visible application is also held in a process-wide list until it is
 * hidden, quits or the list is cleared. RunRelvDriver joins the steps: it starts a server, runs
 * the command body, turns automation errors into false and clears the list last. Neither the list
 * nor a connection has a lock, so calls must come one at a time.
 */
#include "RelvCom.h"

#include <commonlib/Logger.h>
#include <mfcwnd/WinApp.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Presenter.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plotix_com {

namespace {

CString Wide(const std::string& s) { return CString::FromUtf8(s); }

struct ServerProgram {
    CString path;
    std::vector<std::string> switches;
};
ServerProgram& Program()
{
    static ServerProgram program;
    return program;
}

std::vector<RelvObject>& Shown()
{
    // Each entry is a full reference, so being in this list is what keeps a shown server running
    // after the command's own objects are gone.
    static std::vector<RelvObject> shown;
    return shown;
}

int g_lastExit = -1;

// The time a server gets to start and connect, and to answer one call.
constexpr int kStartMs = 10000;
// 1,800,000 ms, half an hour. The calling thread is blocked for as long as the answer takes.
constexpr int kCallMs = 30 * 60 * 1000;

std::string ServerPath()
{
    // A path that was set wins. Otherwise the server is looked for beside the running program:
    // /opt/x/plotix gives /opt/x/relievo-server. An empty answer means the link in /proc could not
    // be read.
    if (!Program().path.IsEmpty()) return Program().path.ToUtf8();
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (self.parent_path() / "relievo-server").string();
}

// The user's temporary folder.
std::string TempRoot()
{
    const char* temp = std::getenv("TMPDIR");
    // Only an absolute TMPDIR counts; an unset, empty or relative one gives /tmp. Trailing slashes
    // then go, so "/var/tmp//" becomes "/var/tmp", while a lone "/" stays.
    std::string root = temp && temp[0] == '/' ? temp : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

std::string MakePrivateFolder(const std::string& root, const std::string& prefix)
{
    // mkdtemp writes the chosen name over the six X in place, so the string must be writable and
    // afterwards holds the real path. Empty means failure.
    std::string pattern = root + "/" + prefix + "-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

RelvAutomationError::RelvAutomationError(std::int32_t status, const CString& description)
    : m_status(status), m_systemMessage(Wide(relv::StatusMessage(status))), m_description(description)
{
    // Joined here because what() hands out a pointer that must stay valid as long as the exception
    // does.
    m_what = m_systemMessage.ToUtf8() + " " + m_description.ToUtf8();
}

// ---- one server process and its connection

class RelvConnection {
public:
    RelvConnection(int fd, pid_t pid) : m_fd(fd), m_pid(pid) {}
    // The order matters: closing the socket tells the server that its link has ended, and Reap
    // then waits for it to exit. Waiting first would use up the whole grace period on a server
    // that is still connected.
    ~RelvConnection()
    {
        ::close(m_fd);
        Reap();
    }
    // One object owns the descriptor and the child; a copy would close and reap them a second
    // time.
    RelvConnection(const RelvConnection&) = delete;
    RelvConnection& operator=(const RelvConnection&) = delete;

    relv::Variant Invoke(std::uint32_t object, std::uint32_t entry, std::vector<relv::Variant> args)
    {
        // After a failed write or read the stream may hold half a message or a late answer, which
        // the next call would take for its own. The connection therefore refuses further calls for
        // good.
        if (m_broken) throw RelvAutomationError(relv::RPC_E_DISCONNECTED, u"The server has gone.");
        relv::Call call{object, entry, std::move(args)};
        std::string error;
        relv::Bytes payload;
        bool closed = false;
        if (!relv::WriteMessage(m_fd, relv::EncodeCall(call), error) ||
            !relv::ReadMessage(m_fd, payload, error, kCallMs, &closed)) {
            m_broken = true;
            throw RelvAutomationError(closed ? relv::RPC_E_DISCONNECTED : relv::RPC_E_INVALID_DATA, Wide(error));
        }
        relv::Answer answer;
        if (!relv::DecodeAnswer(payload.data(), payload.size(), answer, error))
            throw RelvAutomationError(relv::RPC_E_INVALID_DATA, Wide(error));
        // A refused call is still a complete answer, so the link stays in step and usable.
        // RunRelvDriver relies on this to send Quit after an error.
        if (answer.status != relv::S_OK_STATUS) throw RelvAutomationError(answer.status, CString(answer.description));
        return answer.result;
    }

private:
    void Reap()
    {
        int status = 0;
        // Up to 500 checks 10 ms apart, about five seconds, in which the destructor blocks. A
        // server still running then is killed, and the last waitpid leaves no zombie behind.
        for (int waited = 0; waited < 5000; waited += 10) {
            const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                g_lastExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return;
            }
            // There is no such child to wait for, so its exit code is unknown. It is not killed
            // either, as the number may by now belong to another process.
            if (done < 0) {
                g_lastExit = -1;
                return;
            }
            ::usleep(10000);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        g_lastExit = -1;
    }

    int m_fd;
    pid_t m_pid;
    bool m_broken = false;
};

RelvObject::RelvObject(std::shared_ptr<RelvConnection> connection, std::uint32_t handle)
    : m_connection(std::move(connection)), m_handle(handle)
{
}

relv::Variant RelvObject::Invoke(std::uint32_t entry, std::vector<relv::Variant> args) const
{
    if (IsNull()) throw RelvAutomationError(relv::E_HANDLE_STATUS, u"The call went through a missing object.");
    // Worked out before the call because the arguments are moved into it.
    const bool show = m_handle == relv::kApplicationHandle && entry == relv::app::PutVisible && args.size() == 1 &&
                      args[0].vt == relv::VT_BOOL;
    const bool shown = show && args[0].i != 0;
    const bool quit = m_handle == relv::kApplicationHandle && entry == relv::app::Quit;
    relv::Variant result = m_connection->Invoke(m_handle, entry, std::move(args));
    // a shown server belongs to the user and lives on; one that hides or quits does not
    if (show || quit) {
        auto& list = Shown();
        // Reached only when the call succeeded. Removing before adding keeps one entry per
        // connection even if the server is shown twice, and this object's own reference keeps the
        // link open meanwhile.
        std::erase_if(list, [&](const RelvObject& o) { return o.m_connection == m_connection; });
        if (shown) list.push_back(RelvObject(m_connection, relv::kApplicationHandle));
    }
    return result;
}

RelvObject RelvObject::InvokeObject(std::uint32_t entry, std::vector<relv::Variant> args) const
{
    const relv::Variant v = Invoke(entry, std::move(args));
    // An empty answer or handle 0 becomes a null object, not an error. The error comes with the
    // first call made on it.
    if (v.vt == relv::VT_EMPTY) return RelvObject();
    if (v.vt != relv::VT_DISPATCH) throw RelvAutomationError(relv::DISP_E_TYPEMISMATCH, u"The server answered no object.");
    // The new object shares the connection, so holding any one object of a server keeps that
    // server running.
    return v.i == 0 ? RelvObject() : RelvObject(m_connection, static_cast<std::uint32_t>(v.i));
}

std::int32_t RelvObject::InvokeLong(std::uint32_t entry, std::vector<relv::Variant> args) const
{
    const relv::Variant v = Invoke(entry, std::move(args));
    if (v.vt != relv::VT_I4 && v.vt != relv::VT_INT)
        throw RelvAutomationError(relv::DISP_E_TYPEMISMATCH, u"The server answered no number.");
    return v.i;
}

bool RelvObject::InvokeBool(std::uint32_t entry, std::vector<relv::Variant> args) const
{
    const relv::Variant v = Invoke(entry, std::move(args));
    if (v.vt != relv::VT_BOOL) throw RelvAutomationError(relv::DISP_E_TYPEMISMATCH, u"The server answered no Boolean.");
    // Exactly -1 is true; any other number, 1 included, gives false.
    return v.i == -1;
}

const RelvBinding kRelvBinding1{1, relv::layer::SetImageLimitsBefore13};
const RelvBinding kRelvBinding2{2, relv::layer::SetImageLimits13};

const RelvBinding& ChooseRelvBinding(int majorVersion) { return majorVersion >= 13 ? kRelvBinding2 : kRelvBinding1; }

namespace {

// The server program's path, when a runnable file is there.
std::string RunnableServerPath()
{
    // The checks below want a regular file as well as execute permission, since a folder can pass
    // the permission test alone. A link to a regular file is accepted, because stat follows it.
    const std::string program = ServerPath();
    struct stat info {};
    if (program.empty() || ::stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        ::access(program.c_str(), X_OK) != 0)
        throw RelvAutomationError(relv::REGDB_E_CLASSNOTREG, Wide("No server program at " + program + "."));
    return program;
}

}  // namespace

// The socket must be listening before the server is spawned, because the server gets its path as
// an argument and may connect at once. Each failure on the way removes the socket and its folder
// before raising the error.
RelvObject CreateRelievoApplication()
{
    const std::string program = RunnableServerPath();
    // the link's socket lies in the user's runtime folder when there is one
    std::string root = CWinApp::GetUserRuntimeFolder().ToUtf8();
    if (root.empty()) root = TempRoot();
    const std::string folder = MakePrivateFolder(root, "relievo-link");
    if (folder.empty()) throw RelvAutomationError(relv::CO_E_SERVER_EXEC_FAILURE, u"No private folder for the link.");
    const std::string socketPath = folder + "/link";
    // The socket goes first, since rmdir removes only an empty folder. If it was not bound yet,
    // the unlink just fails.
    const auto cleanFolder = [&] {
        ::unlink(socketPath.c_str());
        ::rmdir(folder.c_str());
    };
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path has a fixed size, 108 bytes on Linux, and needs room for the closing null, so 107
    // bytes is the longest path there.
    if (socketPath.size() >= sizeof address.sun_path) {
        cleanFolder();
        throw RelvAutomationError(relv::CO_E_SERVER_EXEC_FAILURE, u"The link's path is too long.");
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0) {
        if (listener >= 0) ::close(listener);
        cleanFolder();
        throw RelvAutomationError(relv::CO_E_SERVER_EXEC_FAILURE, u"The link cannot be opened.");
    }

    std::vector<std::string> words = {program, "--socket", socketPath};
    words.insert(words.end(), Program().switches.begin(), Program().switches.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, which must not change or go away before the
    // spawn.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, with 0 for success.
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        ::close(listener);
        cleanFolder();
        throw RelvAutomationError(relv::CO_E_SERVER_EXEC_FAILURE, Wide("The server " + program + " cannot be started."));
    }

    int fd = -1;
    CString problem;
    // At most 200 rounds of 50 ms. A round without a connection also checks whether the child has
    // ended, so a server that fails at start is noticed at once and not after ten seconds.
    for (int waited = 0; waited < kStartMs && fd < 0; waited += 50) {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            // only the server we started, as this user
            if (fd >= 0 && !(problem = CWinApp::LocalPeerProblem(fd, pid)).IsEmpty()) {
                ::close(fd);
                // Sends a refused peer into the failure branch below, where the child is killed.
                fd = -1;
                break;
            }
        } else if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            // waitpid has already reaped the child, so its number must not be used for the kill
            // below.
            pid = 0;
            break;
        }
    }
    ::close(listener);
    // An accepted connection no longer needs the socket's name, so nothing stays on disk whether
    // the start worked or not.
    cleanFolder();
    if (fd < 0) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        throw RelvAutomationError(relv::CO_E_SERVER_EXEC_FAILURE,
                                  problem.IsEmpty() ? CString(u"The server did not connect.") : u"The server was refused: " + problem);
    }
    // From here the connection owns the descriptor and the child, and its destructor ends both.
    return RelvObject(std::make_shared<RelvConnection>(fd, pid), relv::kApplicationHandle);
}

namespace {

bool g_probed = false;
bool g_available = false;

void LogNoApplication(const RelvAutomationError& e)
{
    shr::g_Logger.SendVA(shr::LOG_WARNING, u"Couldn't get an application pointer to Relievo, error was 0x%08x (%s)",
                         static_cast<unsigned>(e.Status()), e.SystemMessage());
}

}  // namespace

bool IsRelievoAvailable()
{
    if (g_probed) return g_available;
    // Set before the look, so a missing program is logged once and not on each idle.
    g_probed = true;
    // The commands' update handlers ask on every idle: the server's program
    // is looked for, never started; a command starts it when it runs.
    try {
        RunnableServerPath();
        g_available = true;
    } catch (const RelvAutomationError& e) {
        LogNoApplication(e);
    }
    return g_available;
}

int ParseRelievoVersion(const relv::Variant& text)
{
    if (text.vt != relv::VT_BSTR || text.nullText) {
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"Couldn't get version string from Relievo!");
        return 0;
    }
    const std::string narrow = CString(text.s).ToUtf8();
    int major = 0;
    // Reading stops at the first character that is not a digit: "13.2" gives 13, while "v13"
    // matches nothing and gives 0.
    if (std::sscanf(narrow.c_str(), "%d", &major) != 1) {
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"Couldn't parse version string (%s)", CString(text.s));
        return 0;
    }
    return major;
}

int GetRelievoMajorVersion()
{
    // Starts a whole server just for this question. It ends with the try block, so the caller also
    // waits for its start and its exit.
    try {
        RelvObject application = CreateRelievoApplication();
        return ParseRelievoVersion(application.Invoke(relv::app::GetVersion));
    } catch (const RelvAutomationError& e) {
        LogNoApplication(e);
        return 0;
    }
}

RelvObject NewPlotDoc(const RelvBinding&, const RelvObject& application)
{
    const RelvObject documents = application.InvokeObject(relv::app::GetDocuments);
    // Raises a warning, not an automation error, so RunRelvDriver neither reports it nor sends
    // Quit.
    if (!documents)
        plotix_err::CErrorReporter::Instance().ThrowWarn(u"Couldn't acquire Documents interface from Relievo.", nullptr,
                                                         plotix_err::SourceName(__FILE__), __LINE__);
    return documents.InvokeObject(relv::documents::Add, {relv::Variant::Long(1)});
}

void SetWindowRedraw(const RelvBinding&, const RelvObject& application, bool redraw)
{
    // The chain needs no null checks: if either step answers no object, the next call raises an
    // automation error.
    const RelvObject window =
        application.InvokeObject(relv::app::GetWindows).InvokeObject(relv::windows::Item, {relv::Variant::Long(1)});
    window.Invoke(relv::window::PutRedraw, {relv::Variant::Bool(redraw)});
}

RelvObject GetFirstLayer(const RelvBinding&, const RelvObject& map)
{
    return map.InvokeObject(relv::map::GetLayers).InvokeObject(relv::layers::Item, {relv::Variant::Long(1)});
}

const CString& CRelvTempFolder::Path()
{
    // A failed attempt leaves the path empty, so the next call tries again.
    if (m_path.IsEmpty()) m_path = Wide(MakePrivateFolder(TempRoot(), "relievo"));
    return m_path;
}

CString CRelvTempFolder::MakeRelvTempFile(const CString& extension)
{
    const CString& folder = Path();
    if (!folder.IsEmpty()) {
        std::string name = (folder + u"/relievo-XXXXXX." + extension).ToUtf8();
        // The second argument is the length after the X, dot included: "tif" gives 4 for ".tif".
        // It counts the CString's characters but is applied to UTF-8 bytes, so the extension must
        // be plain ASCII.
        const int fd = ::mkostemps(name.data(), extension.GetLength() + 1, O_CLOEXEC);
        // Only the name is wanted. The empty file stays on disk to reserve it.
        if (fd >= 0) {
            ::close(fd);
            return Wide(name);
        }
    }
    plotix_err::CErrorReporter::Instance().ThrowWarn(u"A temporary file for Relievo cannot be made.", nullptr,
                                                     plotix_err::SourceName(__FILE__), __LINE__);
}

CTempImageFiles::~CTempImageFiles()
{
    for (const char16_t* suffix : {u"", u".vtr", u".vtr2", u".tfw"}) ::unlink((m_path + suffix).ToUtf8().c_str());
    // The raster export names its world file after the image's base name.
    const std::filesystem::path image(m_path.ToUtf8());
    // For "a.tif" the loop above removes "a.tif.tfw" and this removes "a.tfw". Without an
    // extension both names are the same, so nothing is left to do.
    if (image.has_extension()) ::unlink(std::filesystem::path(image).replace_extension(".tfw").c_str());
}

bool RunRelvDriver(bool report, const std::function<RelvObject(const RelvObject& application)>& body)
{
    // A shown server has nothing more to do once the user has its result:
    // after the references below, its link closes and it ends, also when a
    // warning unwinds through here.
    struct CloseShown {
        ~CloseShown() { CloseShownRelievoServers(); }
    } closeShown;
    // Declared after closeShown and so destroyed before it: by the time the shown list is cleared,
    // these references no longer hold the server.
    RelvObject application;
    RelvObject documents;
    bool success = false;
    try {
        application = CreateRelievoApplication();
        const RelvObject second = application;
        documents = body(second);
        // Success means that the body returned without an automation error, even if the object it
        // answered is null.
        success = true;
    } catch (const RelvAutomationError& e) {
        if (report) {
            const CString description = e.Description().IsEmpty() ? CString(u"(the server gave no description)") : e.Description();
            plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_RELIEVO_CLIENT_PROBLEM, e.SystemMessage(), description),
                                                            nullptr, plotix_err::SourceName(__FILE__), __LINE__);
        }
        // Null when the server could not be started, and then there is nothing to quit. Quit also
        // takes a shown server off the list.
        if (application) {
            try {
                application.Invoke(relv::app::Quit);
            } catch (const RelvAutomationError&) {
                // the server is gone already
            }
        }
    }
    return success;
}

void ReportRelievoResult(const CString& text)
{
    shr::g_Logger.Send(shr::LOG_INFO, shr::GString(text));
    plotix_err::ShowMessageBox(text, CString(u"Plotix"), MB_OK | MB_ICONINFORMATION, plotix_err::GetSafeOwner());
}

void SetRelievoServerProgram(const CString& path, std::vector<std::string> switches)
{
    // Replaces path and switches together, so a call without switches drops earlier ones. It
    // affects later starts only, and a remembered probe stays until ResetRelievoProbe.
    Program() = {path, std::move(switches)};
}

void ResetRelievoProbe() { g_probed = g_available = false; }

// The copies are references too: a shown server outlives CloseShownRelievoServers for as long as
// the caller keeps them.
std::vector<RelvObject> ShownRelievoServers() { return Shown(); }

// Drops the list's references only. Where one was the last, its connection closes here and the
// call waits for that server to exit.
void CloseShownRelievoServers() { Shown().clear(); }

// Changes only when a connection is destroyed, so read it after the last reference has gone. A
// server that never connected leaves it as it was.
int LastRelievoServerExit() { return g_lastExit; }

}  // namespace plotix_com
