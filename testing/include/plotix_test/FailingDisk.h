// A program run on a failing disk: the interposer of testing/faultfs
// preloaded, failing the n-th file operation under a folder with an error,
// killing the program at it or holding it there while the test acts, run
// after run in processes forked from one started program.
#pragma once

#include <plotix_test/ChildProcess.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>

namespace plotix_test {

struct FailingRun {
    ProgramEnd end;
    std::string output;       // what the program printed
    std::string hit;          // the operation acted on ("fwrite fd 7"), empty when the count never reached it
    unsigned long count = 0;  // the operations counted, when the program exited
};

// Takes what the interposer's report says into the run, and removes it.
inline void ReadFailingReport(const std::string& report, FailingRun& run)
{
    std::istringstream lines(ReadFile(report));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("hit ", 0) == 0) run.hit = line.substr(line.find(' ', 4) + 1);
        if (line.rfind("count ", 0) == 0) run.count = std::strtoul(line.c_str() + 6, nullptr, 10);
    }
    std::remove(report.c_str());
}

// A program that serves runs on the failing disk, each in a process that it
// forks, so that a run costs no start of the program: it takes a line of
// tab-separated fields on its standard input (the operation to act on, the
// action, the folder, the report file, the output file, the arguments of
// the run) and answers "end <exit code> <signal>" when the run has ended.
class FailingDiskServer {
public:
    FailingDiskServer(const std::string& library, const std::string& program, const std::string& scratch)
        : m_scratch(scratch)
    {
        int in[2], out[2];
        if (::pipe(in) != 0) return;
        if (::pipe(out) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> entries;
        for (char** entry = environ; *entry; ++entry) entries.emplace_back(*entry);
        std::vector<std::string> added = CrashingChildEnvironment();
        added.back() += ":verify_asan_link_order=0";
        added.insert(added.end(), {"LD_PRELOAD=" + library, "QT_QPA_PLATFORM=offscreen"});
        for (const std::string& a : added) {
            const std::string name = a.substr(0, a.find('=') + 1);
            for (std::string& e : entries)
                if (e.rfind(name, 0) == 0) e.clear();
            entries.push_back(a);
        }
        std::vector<char*> envp;
        for (std::string& e : entries)
            if (!e.empty()) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string name = program, serve = "serve";
        char* argv[] = {name.data(), serve.data(), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~FailingDiskServer()
    {
        if (m_in >= 0) ::close(m_in);
        if (m_out >= 0) ::close(m_out);
        if (m_pid > 0) WaitForProgram(m_pid, 10);
    }
    FailingDiskServer(const FailingDiskServer&) = delete;
    FailingDiskServer& operator=(const FailingDiskServer&) = delete;

    // One run of the arguments with action at operation `at` (0: none) on
    // the files under `folder` (empty: none).
    FailingRun Run(const std::vector<std::string>& args, const std::string& folder, unsigned long at,
                   const std::string& action, int seconds = 60)
    {
        return Send(std::to_string(at), args, folder, action, seconds);
    }
    // A run in the serving program itself, without failures: what it sets
    // up once is then there for the runs forked from it.
    FailingRun Warm(const std::vector<std::string>& args) { return Send("warm", args, "", "EIO", 60); }

    // Of a run with the action "HOLD" (in a thread of its own): whether it
    // waits at its operation now, and letting it go on. Each run reports
    // into a file of its own, so that neither answers for an earlier run.
    bool Holding() const
    {
        const std::string report = Report();
        return !report.empty() && ReadFile(report).find("hit ") != std::string::npos;
    }
    void LetGo() const
    {
        const std::string report = Report();
        if (!report.empty()) std::ofstream(report + ".go").flush();
    }

private:
    FailingRun Send(const std::string& at, const std::vector<std::string>& args, const std::string& folder,
                    const std::string& action, int seconds)
    {
        FailingRun run;
        const std::string out = m_scratch + ".out";
        std::string report;
        {
            const std::lock_guard<std::mutex> hold(m_reportMutex);
            report = m_report = m_scratch + ".report" + std::to_string(++m_runs);
        }
        std::remove(report.c_str());
        std::remove((report + ".go").c_str());
        std::string line = at + "\t" + action + "\t" + folder + "\t" + report + "\t" + out;
        for (const std::string& a : args) line += "\t" + a;
        line += "\n";
        if (m_pid <= 0 || ::write(m_in, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
            run.end.hung = true;
            return run;
        }
        std::string answer;
        pollfd p{m_out, POLLIN, 0};
        while (answer.find('\n') == std::string::npos) {
            char buf[256];
            if (::poll(&p, 1, seconds * 1000) <= 0) {
                run.end.hung = true;
                return run;
            }
            const ssize_t n = ::read(m_out, buf, sizeof buf);
            if (n <= 0) {
                run.end.hung = true;
                return run;
            }
            answer.append(buf, static_cast<std::size_t>(n));
        }
        std::istringstream fields(answer);
        std::string word;
        fields >> word >> run.end.exitCode >> run.end.signal;
        if (run.end.signal) run.end.exitCode = -1;
        run.output = ReadFile(out);
        std::remove(out.c_str());
        ReadFailingReport(report, run);
        return run;
    }

    // The report of the run that was sent last; none before the first.
    std::string Report() const
    {
        const std::lock_guard<std::mutex> hold(m_reportMutex);
        return m_report;
    }

    std::string m_scratch;
    mutable std::mutex m_reportMutex;
    std::string m_report;
    unsigned long m_runs = 0;
    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
};

}  // namespace plotix_test
