/*
 * Feeds command lines to the settings reader and compares what the getters then return.
 * ReadCommandLine stores its results for the process, and GetOwnerWindow, GetParentProcessId and
 * GetExtents read them back, so reading must come first. Malformed numbers for the owner or parent
 * give 0, while malformed extents throw an internal error. The last test checks the folders
 * derived from the environment.
 */
#include "Settings.h"

#include <commonlib/Exception.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <optional>
#include <vector>

namespace {

// The count is the vector's size and no null entry follows the last argument, so the reader has to
// stop at the count.
void Read(std::vector<const char*> args) { corla::ReadCommandLine(static_cast<int>(args.size()), args.data()); }

TEST(CommandLine, OptionsAreFoundAnywhereAndKeepTheirFirstWord)
{
    struct Case {
        std::vector<const char*> args;
        std::int64_t owner;
        std::uint32_t parent;
        std::optional<corla::Extents> extents;
        // Otherwise the line in src/Settings.cpp that throws; a wrong number of parts and each of
        // the four unreadable parts have their own.
        int internalErrorLine;  // 0: none
    } cases[] = {
        {{"corlau", "x--owner=5"}, 5, 0, std::nullopt, 0},
        {{"/opt/corlau--owner=7", "--owner=9"}, 7, 0, std::nullopt, 0},  // the program path counts too
        {{"/opt/x--owner=7/corlau", "--owner=9"}, 0, 0, std::nullopt, 0},  // its value "7/corlau" is no number
        {{"corlau", "--owner=", "--owner=3"}, 3, 0, std::nullopt, 0},       // nothing after it: passed over
        {{"corlau", "--owner=abc"}, 0, 0, std::nullopt, 0},
        {{"corlau", "--owner=12 34", "--parent=77"}, 12, 77, std::nullopt, 0},
        {{"corlau", "--parent=-1"}, 0, 0, std::nullopt, 0},
        {{"corlau", "--parent=4294967296"}, 0, 0, std::nullopt, 0},
        {{"corlau", "--extents=1,,2,3,4"}, 0, 0, corla::Extents{1, 2, 3, 4}, 0},
        {{"corlau", "--extents=-10.5,20,30,40.25"}, 0, 0, corla::Extents{-10.5, 20, 30, 40.25}, 0},
        {{"corlau", "--extents="}, 0, 0, std::nullopt, 0},
        {{"corlau", "--extents=1,2,3"}, 0, 0, std::nullopt, 113},
        {{"corlau", "--extents=1,2,3,4,5"}, 0, 0, std::nullopt, 113},
        {{"corlau", "--extents=a,2,3,4"}, 0, 0, std::nullopt, 116},
        {{"corlau", "--extents=1,b,3,4"}, 0, 0, std::nullopt, 119},
        {{"corlau", "--extents=1,2,c,4"}, 0, 0, std::nullopt, 122},
        {{"corlau", "--extents=1,2,3,nan"}, 0, 0, std::nullopt, 125},
    };
    // The stored results outlive a call, so each read must also reset what the one before it left:
    // the second case stores owner 7 and the third expects 0. The parent value 4294967296 is one
    // more than 32 bits hold and gives 0 instead of wrapping.
    for (const Case& c : cases) {
        std::string trace;
        for (const char* a : c.args) trace += std::string(a) + " ";
        SCOPED_TRACE(trace);
        int line = 0;
        try {
            Read(c.args);
        } catch (const shr::InternalErrorException& e) {
            line = e.line;
            EXPECT_EQ(e.module, shr::GString(u"Corla"));
            EXPECT_EQ(e.file, shr::GString(u"src/Settings.cpp"));
        }
        EXPECT_EQ(line, c.internalErrorLine);
        // After a throw the getters are not looked at, so nothing is promised about their values.
        if (line) continue;
        EXPECT_EQ(corla::GetOwnerWindow(), c.owner);
        EXPECT_EQ(corla::GetParentProcessId(), c.parent);
        // Recognisable values, to show that GetExtents does not write to its argument when it
        // returns false.
        corla::Extents got{-1, -1, -1, -1};
        EXPECT_EQ(corla::GetExtents(got), c.extents.has_value());
        if (c.extents) {
            EXPECT_EQ(got.minX, c.extents->minX);
            EXPECT_EQ(got.minY, c.extents->minY);
            EXPECT_EQ(got.maxX, c.extents->maxX);
            EXPECT_EQ(got.maxY, c.extents->maxY);
        } else {
            EXPECT_EQ(got.minX, -1);  // left alone
        }
    }
}

TEST(CommandLine, ValueIsTheFirstWordAfterThePrefix)
{
    const char* args[] = {"corlau", "a--extents=1,2,3,4 and more", nullptr};
    EXPECT_EQ(corla::GetCommandLineValue(2, args, "--extents="), "1,2,3,4");
    EXPECT_EQ(corla::GetCommandLineValue(2, args, "--owner="), "");
    EXPECT_EQ(corla::GetCommandLineValue(0, nullptr, "--owner="), "");
}

TEST(CorlaFolders, SharedFolderAndSettingsFileFollowTheXdgFolders)
{
    // Both variables must be set for the test run, since the expected paths are built on their
    // values.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    EXPECT_EQ(corla::GetSharedFolder(), data + "/Vantrel Software/Shared");
    EXPECT_EQ(corla::GetUserSettingsFile(), config + "/Vantrel Software/Shared/Corla.ini");
}

}  // namespace
