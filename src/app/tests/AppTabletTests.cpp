// The tablet that start-up chooses: the product INI's "Disable Wintab" and
// the kind of machine decide between the null, the mock and the
// driver-backed tablet, with their log lines.
#include "app/PlotixApp.h"
#include "tools/VTIWintab.h"

#include <commonlib/Logger.h>

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

// What KindOf reports: one value for each of the three outcomes that InitWinTab can leave behind
// in this test.
enum class Kind { Null, Mock, Driver };

// Tells the tablet's class by dynamic_cast. A null pointer or an unknown class ends up at the last
// check, which records a failure and still returns Kind::Null, so a caller that expects Null
// cannot pass unnoticed.
Kind KindOf(Tablet* tablet)
{
    if (dynamic_cast<MockTablet*>(tablet)) return Kind::Mock;
    if (dynamic_cast<CVTIWintab*>(tablet)) return Kind::Driver;
    EXPECT_NE(dynamic_cast<NullTablet*>(tablet), nullptr);
    return Kind::Null;
}

TEST(StartUpTablet, DisableWintabAndTheMachineChooseTheTablet)
{
    const auto folder = std::filesystem::temp_directory_path() / ("plotix-tablet-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto ini = folder / "Plotix.ini";
    const std::string notFound =
        "WinTab: Did not find Qt tablet input (" + QGuiApplication::platformName().toStdString() + ")";

    // Only a missing line, "0" and "False" with any case and blanks leave the tablet enabled. An
    // empty value, other text and even 5000 zeros count as disabling it.
    struct Case {
        const char* name;
        std::optional<std::string> value;  // none: no such line
        bool enabled;                      // reads as boolean false
    } cases[] = {
        {"no value", std::nullopt, true},
        {"zero", "0", true},
        {"false with blanks", " False ", true},
        {"one", "1", false},
        {"true", "true", false},
        {"empty", "", false},
        {"no boolean", "maybe", false},
        {"long text", std::string(5000, 'x'), false},
        {"long zeros", std::string(5000, '0'), false},
    };
    for (const Case& c : cases) {
        for (bool developer : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (developer ? ", developer machine" : ", user machine"));
            {
                // The inner block closes the stream, so the text is on disk before InitWinTab
                // reads it. Truncating drops the line of the case before.
                std::ofstream out(ini, std::ios::trunc);
                out << "[Settings]\n";
                if (c.value) out << "Disable Wintab=" << *c.value << "\n";
            }
            // The environment belongs to the whole process, so each round must set or clear the
            // variable itself, and it is cleared once more after the loop.
            if (developer)
                ::setenv("PLOTIX_PROGRAMMER_ENVIRONMENT", "1", 1);
            else
                ::unsetenv("PLOTIX_PROGRAMMER_ENVIRONMENT");
            shr::g_Logger.Enable(true);
            // Without this the log would still hold the start lines of earlier rounds.
            shr::g_Logger.ClearBufferedMessages();

            CPlotixApp app;
            // A new application already has a null tablet, so callers find an object even before
            // InitWinTab runs.
            EXPECT_EQ(KindOf(app.GetTablet()), Kind::Null);
            app.m_strIniFile = CString(ini.string().c_str());
            ASSERT_TRUE(app.InitWinTab());
            const std::string log = shr::g_Logger.GetBufferedMessages().ToUtf8();
            // For example "0" gives Mock on a developer machine and Driver on a user machine,
            // while "1" gives Null on both.
            const Kind expected = !c.enabled ? Kind::Null : developer ? Kind::Mock : Kind::Driver;
            EXPECT_EQ(KindOf(app.GetTablet()), expected);
            // Comparing two booleans checks both ways: the line must be there for its own kind and
            // absent for the other two.
            EXPECT_EQ(log.find("Mock tablet started.") != std::string::npos, expected == Kind::Mock);
            EXPECT_EQ(log.find("Attempting Wintab initialization.") != std::string::npos, expected == Kind::Driver);
            if (expected == Kind::Driver) {
                // the offscreen platform delivers no tablet input
                EXPECT_NE(log.find(notFound), std::string::npos) << log;
                EXPECT_FALSE(app.GetTablet()->IsAvailable());
                EXPECT_FALSE(app.GetTablet()->IsActive());
            }
        }
    }
    ::unsetenv("PLOTIX_PROGRAMMER_ENVIRONMENT");
    shr::g_Logger.ClearBufferedMessages();
    std::filesystem::remove_all(folder);
}

}  // namespace
