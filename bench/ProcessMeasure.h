// Peak memory and CPU time of this process and of outside tools that a
// benchmark runs beside it.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace bench_measure {

// Starts this process's peak memory again from its present size.
inline void ResetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// This process's peak memory since the last reset, in KiB.
inline long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// CPU time of this process, all threads, in milliseconds.
inline double ProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Starts a program (searched in PATH) with its output discarded; the
// child's id, or -1 when it could not start.
inline pid_t SpawnQuiet(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? child : -1;
}

// Runs a program to its end with its output discarded; whether it exited with 0.
inline bool RunQuiet(const std::vector<std::string>& arguments)
{
    const pid_t child = SpawnQuiet(arguments);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What a tool run took: the tool's own peak memory, CPU time and wall
// time, from its start to its end.
struct ToolRun {
    bool ok = false;
    long peakKiB = 0;
    double cpuMs = 0;
    double wallMs = 0;
};

// Runs a tool with its output discarded. The tool is started by a small
// python3 process, whose own size then does not count (a child started
// straight from this large process would report it); the figures are
// those of the tool alone, so that how the interpreter is found and how
// long it takes to start (a version manager's shims run programs of their
// own first) change none of them. peakFile is a scratch file for them.
inline ToolRun RunTool(const std::string& peakFile, const char* program, const std::vector<std::string>& arguments)
{
    static const char kWrapper[] =
        "import os, subprocess, sys, time\n"
        "start = time.monotonic()\n"
        "child = subprocess.Popen(sys.argv[2:], stdout=subprocess.DEVNULL)\n"
        "_, status, u = os.wait4(child.pid, 0)\n"
        "wall = (time.monotonic() - start) * 1000\n"
        "child.returncode = os.waitstatus_to_exitcode(status)\n"
        "open(sys.argv[1], 'w').write('%d %f %f' % (u.ru_maxrss, (u.ru_utime + u.ru_stime) * 1000, wall))\n"
        "sys.exit(child.returncode)\n";
    // the system's interpreter where there is one: it starts in a fraction of the time
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::vector<std::string> argv{python, "-c", kWrapper, peakFile, program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::remove(peakFile.c_str());
    const pid_t child = SpawnQuiet(argv);
    ToolRun run;
    if (child <= 0) return run;
    int status = 0;
    if (waitpid(child, &status, 0) != child) return run;
    std::ifstream figures(peakFile);
    figures >> run.peakKiB >> run.cpuMs >> run.wallMs;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && figures;
    return run;
}

}  // namespace bench_measure
