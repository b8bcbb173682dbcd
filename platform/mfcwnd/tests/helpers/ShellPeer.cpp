// A program for the single-instance tests, in two forms:
//
//   mfcwnd_shell_peer app <name> [arguments...]
//     A class-library application called <name>. It claims the primary
//     instance, opens the shell channel and prints "primary=0|1". With
//     "--dde <file>" it carries out that shell command (a file that it opens
//     itself prints "opened here <file>"); otherwise it prints "serving" and
//     waits for a shell command, prints "received <command>" and ends.
//
//   mfcwnd_shell_peer squat <name> lock|nolock [uid]
//     Serves the channel of <name> with a plain socket in place of the
//     primary instance: with "lock" it takes the instance lock first; with a
//     uid it listens as that user. It prints "ready", then what the first
//     client sent ("received <n> bytes").
#include <mfcwnd/WinApp.h>

#include <QCoreApplication>
#include <QLockFile>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

class ShellApp : public CWinApp {
public:
    explicit ShellApp(const CString& name) : m_name(name) { m_pszAppName = m_name; }

    BOOL InitInstance() override
    {
        CCommandLineInfo info;
        ParseCommandLine(info);
        EnableShellOpen();
        std::printf("primary=%d\n", IsPrimaryInstance() ? 1 : 0);
        if (info.m_nShellCommand == CCommandLineInfo::FileDDE) return ProcessShellCommand(info);
        std::printf("serving\n");
        return TRUE;
    }
    BOOL OnDDECommand(LPTSTR command) override
    {
        std::printf("received %s\n", CString(command).ToUtf8().c_str());
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        return TRUE;
    }
    CDocument* OpenDocumentFile(LPCTSTR file) override
    {
        std::printf("opened here %s\n", CString(file).ToUtf8().c_str());
        return nullptr;
    }

private:
    CString m_name;
};

int RunApp(const std::string& name, int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ShellApp app(CString::FromUtf8(name));
    return AfxWinMain(argc, argv);
}

int Squat(const std::string& name, bool lock, const char* uid)
{
    const std::string folder = CWinApp::GetUserRuntimeFolder().ToUtf8();
    if (folder.empty()) return 2;
    // Held until the process ends (as another user it could not remove the file).
    static auto* instanceLock = new QLockFile(QString::fromStdString(folder + "/" + name + ".lock"));
    if (lock && !instanceLock->tryLock(0)) {
        std::printf("lock taken\n");
        return 2;
    }
    const std::string path = folder + "/" + name + "-shell";
    unlink(path.c_str());
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;
    if (uid) {
        // The credentials that clients see are those of the listening process.
        const uid_t user = static_cast<uid_t>(std::atoi(uid));
        if (setresgid(user, user, user) != 0 || setresuid(user, user, user) != 0) return 2;
    }
    if (listen(server, 4) != 0) return 2;
    std::printf("ready\n");
    pollfd waiting{server, POLLIN, 0};
    if (poll(&waiting, 1, 10000) != 1) {
        std::printf("no client\n");
        return 0;
    }
    const int client = accept(server, nullptr, nullptr);
    std::string received;
    char buffer[512];
    pollfd reading{client, POLLIN, 0};
    while (poll(&reading, 1, 3000) == 1) {
        const ssize_t got = read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    std::printf("received %zu bytes %s\n", received.size(), received.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    alarm(30);
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc >= 3 && std::strcmp(argv[1], "app") == 0) {
        // The application sees its own program name, then the arguments after the name.
        std::vector<char*> args{argv[0]};
        for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
        args.push_back(nullptr);
        return RunApp(argv[2], static_cast<int>(args.size()) - 1, args.data());
    }
    if (argc >= 4 && std::strcmp(argv[1], "squat") == 0)
        return Squat(argv[2], std::strcmp(argv[3], "lock") == 0, argc >= 5 ? argv[4] : nullptr);
    return 3;
}
