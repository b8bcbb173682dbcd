// A private X server for the tests that need a real display.
#pragma once

#include <plotix_test/ChildProcess.h>
#include <plotix_test/TestFiles.h>

#include <string>

namespace corla_test {

// Starts a private X server (Xvfb, which picks a free display) with the
// screen `screen` ("1024x768x24"), its output in `folder`; returns its
// display (":n") and process, or an empty display when it did not start.
inline std::string StartPrivateXServer(const std::string& folder, const char* screen, pid_t& server)
{
    server = plotix_test::StartProgram("/usr/bin/Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen},
                                       folder + "/x.out", folder + "/x.err");
    if (server <= 0 || !plotix_test::WaitForText(folder + "/x.out", "\n", 30)) return {};
    std::string number = plotix_test::ReadFile(folder + "/x.out");
    number.erase(number.find('\n'));
    return ":" + number;
}

}  // namespace corla_test
