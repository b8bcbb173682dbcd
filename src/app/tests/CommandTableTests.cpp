// The command tables of every area, registered as start-up registers them,
// build the menus, keys and toolbars without a refusal: a second row of a
// command id, a key that two commands ask for or an item whose pop-up no
// table declares fails here, not at a user's start-up.
#include "app/AreaInstall.h"
#include "doc/DocAttrServices.h"
#include "doc/DocSettings.h"
#include "view/CommandResources.h"
#include "worksheet/WksCommands.h"

#include <mfcwnd/Resources.h>
#include <plotix_test/RecordingPresenter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Joined(const std::vector<CString>& refused)
{
    std::string text;
    for (const CString& line : refused) text += line.ToUtf8() + "\n";
    return text;
}

}  // namespace

TEST(AreaCommandTables, BuildWithoutARefusal)
{
    // a refusal is reported in a box as well; none may come
    plotix_test::InstalledPresenter boxes;
    CMemoryDocSettings settings;
    CDocAttrServices attributes;
    plotix_app::InstallAreas(settings, attributes);

    const std::vector<CString> refused = BuildRegisteredCommandResources();
    const std::vector<CString> worksheet =
        wkslib2::BuildWksCommandResources(wkslib2::GetWksCommandTable(), AfxGetInstanceHandle());
    plotix_app::UninstallAreaServices();

    EXPECT_TRUE(refused.empty()) << Joined(refused);
    EXPECT_TRUE(worksheet.empty()) << Joined(worksheet);
    EXPECT_TRUE(boxes.Shown().empty()) << boxes.Last();
    // every area that owns commands has registered its table
    std::vector<std::string> areas;
    for (const CommandTable& table : GetCommandTables()) areas.push_back(table.area);
    for (const char* area : {"doc", "view", "tools", "spatial", "io", "app"})
        EXPECT_NE(std::find(areas.begin(), areas.end(), area), areas.end()) << area;
}
