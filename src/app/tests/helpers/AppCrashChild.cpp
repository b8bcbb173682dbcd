// The application's crash reporter and log, started as the program starts
// them, for the crash tests of app_tests:
//   app_crash_child crash   a second thread holds the logger's lock, then the program crashes
//   app_crash_child start   prints "ForceUpdateCheck=<value>" once the crash reporter is set up
#include "app/PlotixApp.h"

#include <commonlib/Logger.h>
#include <plotix_test/LockHolder.h>

#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char** argv)
{
    alarm(60);
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) return 2;
    AfxSetCommandLine(argc, argv);
    CPlotixApp app;
    shr::g_Logger.Enable(true);
    app.ClaimPrimaryInstance();
    app.InitVtCrash();
    app.InitLogging();
    if (std::strcmp(argv[1], "start") == 0) {
        std::printf("ForceUpdateCheck=%d\n", app.GetSettingInt(u"Settings", u"ForceUpdateCheck", 0));
        return 0;
    }
    const bool held = plotix_test::HoldLoggerLockInAnotherThread();
    std::printf(held ? "held\n" : "not held\n");
    *reinterpret_cast<volatile int*>(static_cast<std::uintptr_t>(argc) * 8) = 1;
    return 1;
}
