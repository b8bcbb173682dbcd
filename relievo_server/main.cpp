// relievo-server: the local contouring server the program starts for each
// application object. It connects to the socket the program named, checks
// that the program at the other end is its parent process running as the
// same user, and answers calls until Quit (exit code 0) or until the
// program goes (exit code 3).
//
//   relievo-server --socket PATH [--version-text TEXT] [--null-version-text] [--diagnostics]
#include "RelvServer.h"

#include <mfcwnd/WinApp.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

int Usage(const char* why)
{
    std::fprintf(stderr,
                 "relievo-server: %s\nusage: relievo-server --socket PATH [--version-text TEXT] "
                 "[--null-version-text] [--diagnostics]\n",
                 why);
    return 2;
}

std::u16string Widen(const char* text)
{
    return CString::FromUtf8(text).str();
}

}  // namespace

int main(int argc, char** argv)
{
    relv::ServerOptions options;
    std::string socketPath;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (arg == "--socket" && k + 1 < argc) socketPath = argv[++k];
        else if (arg == "--version-text" && k + 1 < argc) options.versionText = Widen(argv[++k]);
        else if (arg == "--null-version-text") options.nullVersion = true;
        else if (arg == "--diagnostics") options.diagnostics = true;
        else return Usage(("unknown switch " + arg).c_str());
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) return Usage("no usable socket path");
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::perror("relievo-server: connect");
        return 1;
    }
    // only the program that started us, as our own user
    const CString problem = CWinApp::LocalPeerProblem(fd, static_cast<long long>(::getppid()));
    if (!problem.IsEmpty()) {
        std::fprintf(stderr, "relievo-server: the client is refused: %s\n", problem.ToUtf8().c_str());
        ::close(fd);
        return 1;
    }

    relv::Server server(options);
    relv::Bytes payload;
    std::string error;
    while (!server.QuitAsked()) {
        bool closed = false;
        if (!relv::ReadMessage(fd, payload, error, -1, &closed)) {
            if (!closed) std::fprintf(stderr, "relievo-server: %s\n", error.c_str());
            break;
        }
        relv::Call call;
        relv::Answer answer;
        if (relv::DecodeCall(payload.data(), payload.size(), call, error)) {
            answer = server.Dispatch(call);
        } else {
            answer.status = relv::RPC_E_INVALID_DATA;
            answer.description.assign(error.begin(), error.end());
        }
        if (!relv::WriteMessage(fd, relv::EncodeAnswer(answer), error)) break;
    }
    ::close(fd);
    // 0 after Quit; 3 when the program went away without it
    return server.QuitAsked() ? 0 : 3;
}
