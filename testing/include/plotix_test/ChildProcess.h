// Other programs started by the tests: a start with its output in files, a
// bounded wait for its end, and a bounded wait for a text in a file.
#pragma once

#include <plotix_test/TestFiles.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plotix_test {

// Starts the program with the arguments (after its own name) and this
// process's environment with the "NAME=value" entries put in, its standard
// output and error going to the files (an empty path: this process's own).
// The process id, or -1.
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& outPath, const std::string& errPath,
                          const std::vector<std::string>& environment = {})
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const char* equal = std::strchr(*entry, '=');
        const std::string name(*entry, equal ? static_cast<std::size_t>(equal - *entry) : std::strlen(*entry));
        bool replaced = false;
        for (const std::string& added : environment) replaced = replaced || added.rfind(name + "=", 0) == 0;
        if (!replaced) entries.emplace_back(*entry);
    }
    entries.insert(entries.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStore) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!outPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!errPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The environment entries for a child that is meant to crash: in a build
// with AddressSanitizer the sanitizer leaves the fatal signals alone, so the
// child's own crash handler is the one that runs, as in the program (the
// variable means nothing to a plain build).
inline std::vector<std::string> CrashingChildEnvironment()
{
    const char* options = std::getenv("ASAN_OPTIONS");
    std::string value = options && *options ? std::string(options) + ":" : std::string();
    value += "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
    return {"ASAN_OPTIONS=" + value};
}

struct ProgramEnd {
    int exitCode = -1;  // when it exited
    int signal = 0;     // when a signal ended it
    bool hung = false;  // when it was still running after the wait, and was killed
};

// Waits for the program to end, at most `seconds`; one still running then
// is killed.
inline ProgramEnd WaitForProgram(pid_t pid, int seconds = 30)
{
    ProgramEnd end;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            end.hung = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

// Waits until the file holds the text, at most `seconds`.
inline bool WaitForText(const std::string& path, const std::string& text, int seconds = 30)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (ReadFile(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Runs a shell command line and gives what it wrote to its standard output
// and error.
inline std::string RunShellCommand(const std::string& command)
{
    std::string out;
    FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    return out;
}

}  // namespace plotix_test
