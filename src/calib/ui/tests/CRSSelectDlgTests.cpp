// The Assign Coordinate System dialog offscreen: the tree of predefined,
// favourite and custom systems, the buttons that each kind of item allows,
// the favourites file, and the copy of the calibration it hands back.
#include "DialogTestSupport.h"

#include <plotix_test/Calibration.h>
#include <plotix_test/FailingSync.h>
#include "calib/ui/CRSDefineDlg.h"
#include "calib/ui/CoordinateSystemCommands.h"
#include "calib/ui/CRSSelectDlg.h"

#include <crskernel/KnownSystems.h>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

using calibui::Enabled;
using calibui::Press;
using calibui::RunModal;

namespace {

// Opens CCRSSelectDlg modally and works its tree and buttons from the callback; what the user
// would get is then read from the copy in GetCalibration. Assigned systems are checked by
// projecting a point and comparing it with the cs2cs command. The favourites file is the state
// that passes from one dialog to the next, so the fixture removes it before and after each test.
// Where Modify opens a CRSDefineDlg on top, its handler has to be registered before the button is
// pressed.
std::filesystem::path FavoritesFile() { return CCRSSelectDlg::GetFavoritesPath().ToUtf8(); }

class SelectDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { calibui::EnsureApp(); }
    void SetUp() override
    {
        // The folder may not exist yet, and tests write into it directly. A file left at this path
        // would show up as favourites in the next dialog.
        std::filesystem::create_directories(FavoritesFile().parent_path());
        std::filesystem::remove(FavoritesFile());
    }
    void TearDown() override
    {
        // Comes before the removal because deleting a file needs write permission on its folder,
        // which a test that stopped early may have taken away.
        std::filesystem::permissions(FavoritesFile().parent_path(), std::filesystem::perms::owner_all);
        std::filesystem::remove(FavoritesFile());
    }
    plotix_test::InstalledPresenter messages{plotix_test::kAllowRepeats};
};

QTreeWidgetItem* Child(QTreeWidgetItem* parent, const char* text)
{
    // Looks at direct children only and compares the text exactly, case included. Of several equal
    // names the first wins, and a null parent gives null.
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == QString::fromUtf8(text)) return parent->child(i);
    return nullptr;
}

// The item at a path of texts below the root.
QTreeWidgetItem* At(QTreeWidgetItem* root, std::initializer_list<const char*> path)
{
    QTreeWidgetItem* node = root;
    // Child accepts null, so a piece missing anywhere along the path ends in null and not in a
    // crash.
    for (const char* piece : path) node = Child(node, piece);
    return node;
}

QTreeWidgetItem* Utm33Item(CCRSSelectDlg& dlg)
{
    // Null if any group on the way is renamed; the callers use the item without a check.
    return At(dlg.GetPredefinedRoot(), {"Projected Systems", "UTM", "WGS 84", "Universal Transverse Mercator",
                                        "WGS 84 / UTM Zone 33N"});
}

// The part projects the longitude and latitude as "cs2cs <source> <target>" does.
void ExpectProjectsAsCs2cs(const CProjectionCalibObj& part, double lon, double lat, const std::string& crsPair)
{
    // The point holds longitude as x and latitude as y and is projected in place.
    DPoint2 pt(lon, lat);
    ASSERT_TRUE(part.GeographicToProjected(&pt, 1));
    // Latitude is written first, since cs2cs follows the axis order of the EPSG geographic
    // systems, which is latitude before longitude.
    const std::string command =
        "echo '" + std::to_string(lat) + " " + std::to_string(lon) + "' | cs2cs -f %.6f " + crsPair + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    ASSERT_TRUE(p);
    double x = 0, y = 0;
    // Also catches a missing cs2cs: the shell still starts, but there is nothing to read.
    ASSERT_EQ(fscanf(p, "%lf %lf", &x, &y), 2);
    pclose(p);
    // The systems compared here are in metres, so the tolerance is a millimetre.
    EXPECT_NEAR(pt.x, x, 1e-3);
    EXPECT_NEAR(pt.y, y, 1e-3);
}

CCalibrationObject Projected(const gcs::GCSDef& def)
{
    CCalibrationObject calib;
    // Makes the dialog open in projected mode. With the default value it opens in Cartesian mode
    // with the tree disabled.
    calib.m_UseCoordSys = 1;
    calib.GetProjCalib().SetGCSDef(def);
    return calib;
}

}  // namespace

TEST_F(SelectDlgTest, PathsBecomeGroupsAndLeaves)
{
    CCalibrationObject calib;
    CCRSSelectDlg dlg(&calib, nullptr);
    RunModal(dlg, [&] {
        QTreeWidgetItem* custom = dlg.GetCustomRoot();
        QTreeWidgetItem* c = dlg.InsertSystemPath(u"A|B|C", 18, 1, nullptr, custom);
        QTreeWidgetItem* d = dlg.InsertSystemPath(u"A|B|D", 18, 2, nullptr, custom);
        // Groups are matched by case, so this starts a second group beside A.
        dlg.InsertSystemPath(u"a|B|C", 18, 3, nullptr, custom);
        // The groups A and B are reused, but the leaf is not: a repeated path adds another leaf
        // with the same name.
        dlg.InsertSystemPath(u"A|B|C", 18, 4, nullptr, custom);
        // An empty path still gives a leaf, shown under a stock name.
        QTreeWidgetItem* unnamed = dlg.InsertSystemPath(u"", 18, 5, nullptr, custom);
        // Empty pieces between, before and after bars are dropped, which leaves X as the group and
        // Y as the leaf.
        dlg.InsertSystemPath(u"||X|||Y|", 18, 6, nullptr, custom);
        EXPECT_EQ(c->parent(), d->parent());
        EXPECT_EQ(c->parent()->text(0), "B");
        EXPECT_EQ(c->parent()->parent()->text(0), "A");
        EXPECT_TRUE(dlg.IsGroupItem(c->parent()));
        EXPECT_TRUE(dlg.IsCustomItem(c));
        EXPECT_EQ(At(custom, {"A", "B"})->childCount(), 3);  // two leaves named C and one D
        ASSERT_NE(At(custom, {"a", "B", "C"}), nullptr);
        EXPECT_NE(At(custom, {"a"}), At(custom, {"A"}));
        EXPECT_EQ(unnamed->text(0), "Custom Projection");
        EXPECT_NE(At(custom, {"X", "Y"}), nullptr);
        // The root's children stay sorted.
        EXPECT_EQ(custom->child(0)->text(0).toLower(), "a");
        // The sorted items are a, A, Custom Projection and X. The check on the first one ignores
        // case because either of the two letter groups may lead.
        EXPECT_EQ(custom->child(custom->childCount() - 1)->text(0), "X");
    });
}

TEST_F(SelectDlgTest, APredefinedSystemIsAssignedAndProjectsAsCs2csDoes)
{
    CCalibrationObject calib;
    calib.m_UseCoordSys = 1;
    CCRSSelectDlg dlg(&calib, nullptr);
    const INT_PTR result = RunModal(dlg, [&] {
        // A group stands for no system, so there is nothing to assign, copy or modify while it is
        // selected.
        QTreeWidgetItem* group = Utm33Item(dlg)->parent();
        dlg.SelectItem(group);
        EXPECT_FALSE(Enabled(dlg, IDOK));
        EXPECT_FALSE(Enabled(dlg, CCRSSelectDlg::IDC_NEW));
        EXPECT_FALSE(Enabled(dlg, CCRSSelectDlg::IDC_MODIFY));
        dlg.SelectItem(Utm33Item(dlg));
        for (int id : {int(IDOK), int(CCRSSelectDlg::IDC_NEW), int(CCRSSelectDlg::IDC_MODIFY), int(CCRSSelectDlg::IDC_ADD_FAVORITE)})
            EXPECT_TRUE(Enabled(dlg, id)) << id;
        EXPECT_FALSE(Enabled(dlg, CCRSSelectDlg::IDC_REMOVE_FAVORITE));
        // Find gives -1 when the text is absent.
        EXPECT_NE(calibui::Text(dlg, CCRSSelectDlg::IDC_DESCRIPTION).Find(u"UTM Zone: 33"), -1);
        Press(dlg, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    // A reference into the dialog, so it is read while dlg still exists.
    const CCalibrationObject& copy = dlg.GetCalibration();
    EXPECT_EQ(copy.m_UseCoordSys, 1);
    // 32633 is the EPSG code of WGS 84 / UTM zone 33N.
    EXPECT_EQ(copy.GetProjCalib().GetGCSDef().GetPOSC(), 32633u);
    ExpectProjectsAsCs2cs(copy.GetProjCalib(), 15.5, 48.25, "EPSG:4326 EPSG:32633");
    // The caller's calibration is untouched.
    EXPECT_EQ(calib.GetProjCalib().GetGCSDef().GetProjection(), nullptr);
}

TEST_F(SelectDlgTest, TheTreeListsTheEpsgSystemsOfProjsDatabase)
{
    // Each chosen from its region, datum and projection type; its copy
    // projects latitudes and longitudes of its own datum as cs2cs does.
    const struct {
        // From the region group down to the system's own name. The cs2cs pair starts from the
        // geographic system of the same datum, such as 4277 for OSGB36, so no datum shift enters
        // the comparison.
        std::array<const char*, 5> path;
        unsigned code;
        const char* cs2cs;
        double lon, lat;
    } cases[] = {
        {{"Projected Systems", "UK", "OSGB36", "Transverse Mercator", "OSGB36 / British National Grid"}, 27700,
         "EPSG:4277 EPSG:27700", -1.5, 52.5},
        {{"Projected Systems", "France", "RGF93 v1", "Lambert Conformal Conic", "RGF93 v1 / Lambert-93"}, 2154,
         "EPSG:4171 EPSG:2154", 2.35, 48.85},
        {{"Projected Systems", "UTM", "ETRS89", "Universal Transverse Mercator", "ETRS89 / UTM zone 33N"}, 25833,
         "EPSG:4258 EPSG:25833", 15.5, 52.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        CCalibrationObject calib;
        calib.m_UseCoordSys = 1;
        CCRSSelectDlg dlg(&calib, nullptr);
        const INT_PTR result = RunModal(dlg, [&] {
            QTreeWidgetItem* item = dlg.GetPredefinedRoot();
            // Walked by hand because At takes an initializer list, not an array. A missing group
            // carries null through to the check below.
            for (const char* piece : c.path) item = Child(item, piece);
            // Leaves only the callback, before OK is pressed; the check of the result after the
            // run then stops the test as well.
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(dlg.IsPredefinedItem(item));
            dlg.SelectItem(item);
            Press(dlg, IDOK);
        });
        ASSERT_EQ(result, IDOK);
        const CCalibrationObject& copy = dlg.GetCalibration();
        EXPECT_EQ(copy.GetProjCalib().GetGCSDef().GetPOSC(), c.code);
        ExpectProjectsAsCs2cs(copy.GetProjCalib(), c.lon, c.lat, c.cs2cs);
    }
}

TEST_F(SelectDlgTest, CartesianModeDisablesTheTreeAndTakesTheChosenUnits)
{
    // Coordinate systems are off in a new calibration, so the dialog opens in Cartesian mode.
    CCalibrationObject calib;
    CCRSSelectDlg dlg(&calib, nullptr);
    const INT_PTR result = RunModal(dlg, [&] {
        EXPECT_FALSE(dlg.GetTree()->isEnabled());
        for (int id : {int(CCRSSelectDlg::IDC_NEW), int(CCRSSelectDlg::IDC_MODIFY), int(CCRSSelectDlg::IDC_ADD_FAVORITE),
                       int(CCRSSelectDlg::IDC_REMOVE_FAVORITE)})
            EXPECT_FALSE(Enabled(dlg, id)) << id;
        EXPECT_TRUE(Enabled(dlg, IDOK));
        EXPECT_EQ(calibui::Selected(dlg, CCRSSelectDlg::IDC_UNITS), CString(u"<unspecified>"));
        EXPECT_TRUE(calibui::Choose(dlg, CCRSSelectDlg::IDC_UNITS, u"Feet"));
        EXPECT_TRUE(calibui::Choose(dlg, CCRSSelectDlg::IDC_Y_AXIS, u"Logarithmic"));
        // Going to projected mode and back must keep the units and the axis type picked before.
        Press(dlg, CCRSSelectDlg::IDC_PROJECTED);
        EXPECT_TRUE(dlg.GetTree()->isEnabled());
        Press(dlg, CCRSSelectDlg::IDC_CARTESIAN);
        Press(dlg, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    // The code that the Feet entry stands for.
    EXPECT_EQ(dlg.GetCalibration().GetCalibUnits(), 3);
    EXPECT_EQ(dlg.GetCalibration().m_YAxisType, AXIS_LOGARITHMIC);
    EXPECT_EQ(dlg.GetCalibration().m_UseCoordSys, 0);
}

TEST_F(SelectDlgTest, AnUnlistedSystemIsCustomAndModifyOnAPredefinedOneAddsACustomOne)
{
    // Zone 33 with its method replaced by Robinson matches nothing in the predefined tree, so the
    // dialog has to list it as custom under its own path.
    gcs::GCSDef own = plotix_test::Utm33();
    gcs::ProjectionDef robinson(gcs::PROJ_METHOD_ROBINSON);
    own.SetProjection(&robinson);
    own.SetName(u"Mine|World");
    const CCalibrationObject calib = Projected(own);
    CCRSSelectDlg dlg(&calib, nullptr);
    RunModal(dlg, [&] {
        QTreeWidgetItem* world = At(dlg.GetCustomRoot(), {"Mine", "World"});
        ASSERT_NE(world, nullptr);
        // front() on an empty list is undefined, so this has to stop the callback first.
        ASSERT_FALSE(dlg.GetTree()->selectedItems().isEmpty());
        EXPECT_EQ(dlg.GetTree()->selectedItems().front(), world);

        dlg.SelectItem(Utm33Item(dlg));
        // Registered before the press because Modify runs the second dialog modally and comes back
        // only after it has closed.
        calibui::WhenOpen<CRSDefineDlg>([](CRSDefineDlg& define) {
            EXPECT_EQ(calibui::Text(define, CRSDefineDlg::IDC_NAME), CString(u"WGS 84 / UTM Zone 33N"));
            calibui::Type(define, CRSDefineDlg::IDC_NAME, u"Moved zone");
            CBCGPProp* zone = define.GetProjectionGrid().FindItemByData(gcs::PROJ_PARAM_UTM_ZONE);
            // Put straight into the row without calling the grid's change handler; OK still reads
            // it, as the 34 checked below shows.
            zone->SetValue(_variant_t(34));
            Press(define, IDOK);
        });
        Press(dlg, CCRSSelectDlg::IDC_MODIFY);
        QTreeWidgetItem* moved = Child(dlg.GetCustomRoot(), "Moved zone");
        ASSERT_NE(moved, nullptr);
        EXPECT_EQ(dlg.GetTree()->selectedItems().front(), moved);
        // Mine|World from the calibration and the new Moved zone.
        EXPECT_EQ(dlg.GetCustom().Count(), 2);
        // The predefined system is as it was.
        const auto* utm = static_cast<const gcs::GCSDef*>(dlg.GetItemSystem(Utm33Item(dlg)));
        EXPECT_EQ(utm->GetProjection()->GetParameter(gcs::PROJ_PARAM_UTM_ZONE), 33);
        // The calibration copy already follows the new system although OK has not been pressed in
        // this dialog.
        EXPECT_EQ(dlg.GetCalibration().GetProjCalib().GetGCSDef().GetProjection()->GetParameter(gcs::PROJ_PARAM_UTM_ZONE), 34);

        // Modify on the custom one renames its leaf.
        calibui::WhenOpen<CRSDefineDlg>([](CRSDefineDlg& define) {
            calibui::Type(define, CRSDefineDlg::IDC_NAME, u"Another name");
            Press(define, IDOK);
        });
        // The selection is now the custom item, so it is changed in place: the count stays at 2
        // and the tree item in moved remains the same one.
        Press(dlg, CCRSSelectDlg::IDC_MODIFY);
        EXPECT_EQ(moved->text(0), "Another name");
        EXPECT_EQ(dlg.GetCustom().Count(), 2);
        // Enum counts from 1, so this is the second and last entry.
        EXPECT_EQ(dlg.GetCustom().Enum(2)->GetName(), CString(u"Another name"));
    });
}

TEST_F(SelectDlgTest, FavoritesAreKeptFromRunToRunByTheirShortName)
{
    gcs::GCSDef zone = plotix_test::Utm33();
    gcs::ProjectionDef robinson(gcs::PROJ_METHOD_ROBINSON);
    zone.SetProjection(&robinson);
    zone.SetName(u"Zone X|System Y");
    const CCalibrationObject calib = Projected(zone);
    {
        // The block ends this dialog before the next one is made, so the second can know the
        // favourite only from the file. Neither run presses OK: adding and removing are saved at
        // once.
        CCRSSelectDlg dlg(&calib, nullptr);
        RunModal(dlg, [&] {
            EXPECT_EQ(dlg.GetFavoritesRoot()->childCount(), 0);
            dlg.SelectItem(At(dlg.GetCustomRoot(), {"Zone X", "System Y"}));
            Press(dlg, CCRSSelectDlg::IDC_ADD_FAVORITE);
            ASSERT_EQ(dlg.GetFavorites().Count(), 1);
            // Only the piece after the last bar is kept; the group Zone X is dropped.
            EXPECT_EQ(dlg.GetFavorites().Enum(1)->GetName(), CString(u"System Y"));
        });
    }
    EXPECT_TRUE(messages.texts.empty());
    ASSERT_TRUE(std::filesystem::exists(FavoritesFile()));
    {
        CCRSSelectDlg dlg(&calib, nullptr);
        RunModal(dlg, [&] {
            // The calibration still calls the system Zone X|System Y, yet it is matched with the
            // favourite, so the differing names do not matter.
            QTreeWidgetItem* favorite = Child(dlg.GetFavoritesRoot(), "System Y");
            ASSERT_NE(favorite, nullptr);
            // The favourite is the one shown, not a custom copy.
            EXPECT_EQ(dlg.GetCustomRoot()->childCount(), 0);
            EXPECT_EQ(dlg.GetTree()->selectedItems().front(), favorite);
            EXPECT_TRUE(Enabled(dlg, CCRSSelectDlg::IDC_REMOVE_FAVORITE));
            EXPECT_FALSE(Enabled(dlg, CCRSSelectDlg::IDC_ADD_FAVORITE));
            Press(dlg, CCRSSelectDlg::IDC_REMOVE_FAVORITE);
            EXPECT_EQ(dlg.GetFavoritesRoot()->childCount(), 0);
        });
    }
    gcs::CSList back;
    EXPECT_TRUE(back.Load(CCRSSelectDlg::GetFavoritesPath(), false));
    // Removing the last favourite leaves a file that loads as an empty list.
    EXPECT_EQ(back.Count(), 0);
}

TEST_F(SelectDlgTest, ADamagedFileSaysSoAndAFailedSaveNamesTheFile)
{
    {
        gcs::CSList list;
        list.Add(std::make_unique<gcs::GCSDef>(plotix_test::Utm33()));
        list.Add(std::make_unique<gcs::GCSDef>(plotix_test::Utm33()));
        std::vector<std::uint8_t> bytes = list.SaveBytes();
        // Cuts into the second system only, so the first can still be read whole.
        bytes.resize(bytes.size() - 7);
        // Closed at the end of the block, which puts the bytes on disk before the dialog reads
        // them.
        std::ofstream out(FavoritesFile(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    CCalibrationObject calib;
    calib.m_UseCoordSys = 1;
    CCRSSelectDlg dlg(&calib, nullptr);
    RunModal(dlg, [&] {
        // The message is already there when the callback starts, as the favourites are read while
        // the dialog opens.
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.Text(0), "Failed to load projection favorites from file.");
        EXPECT_EQ(dlg.GetFavoritesRoot()->childCount(), 1);  // what was read before the damage
        messages.Clear();
        // Without write permission no file can be created or renamed in the folder, but the
        // existing one stays readable.
        std::filesystem::permissions(FavoritesFile().parent_path(),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        dlg.SelectItem(Utm33Item(dlg));
        Press(dlg, CCRSSelectDlg::IDC_ADD_FAVORITE);
        // Given back before the checks, so that a failing one does not leave the folder locked.
        std::filesystem::permissions(FavoritesFile().parent_path(), std::filesystem::perms::owner_all);
        // Root is not held back by permission bits, so for root the save succeeds and there is no
        // message to check.
        if (::geteuid() != 0) {
            ASSERT_EQ(messages.texts.size(), 1u);
            EXPECT_NE(messages.Text(0).find(FavoritesFile().string()), std::string::npos) << messages.Text(0);
        }
    });
}

// A disk that may not keep the favourites file put in place (the folder's
// sync after the rename fails) is told as such, not as a file that cannot
// be written: the file holds the new favourite.
TEST_F(SelectDlgTest, AFavouritesFileTheDiskMayNotKeepIsToldAsSuch)
{
    CCalibrationObject calib;
    calib.m_UseCoordSys = 1;
    CCRSSelectDlg dlg(&calib, nullptr);
    RunModal(dlg, [&] {
        dlg.SelectItem(Utm33Item(dlg));
        QPushButton* add = nullptr;
        // Found by its caption and clicked with the mouse, the way a user reaches it. The
        // ampersand marks the shortcut letter and is part of the button's text.
        for (QPushButton* b : dlg.GetWidget()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("&Add to Favorites")) add = b;
        ASSERT_TRUE(add && add->isVisible() && add->isEnabled());
        {
            // Lives only for the click, so the sync fails during this one save and works again
            // afterwards.
            plotix_test::FailingFolderSync failing;
            QTest::mouseClick(add, Qt::LeftButton);
        }
        ASSERT_EQ(messages.texts.size(), 1u);
        const std::string text = messages.Text(0);
        EXPECT_NE(text.find(FavoritesFile().string()), std::string::npos) << text;
        EXPECT_NE(text.find("the new file is in place, but the disk may not keep it"), std::string::npos) << text;
        EXPECT_EQ(text.find("cannot be written"), std::string::npos) << text;
    });
    gcs::CSList back;
    ASSERT_TRUE(back.Load(CCRSSelectDlg::GetFavoritesPath(), false));
    // The favourite is in the file despite the message.
    EXPECT_EQ(back.Count(), 1);
}

TEST_F(SelectDlgTest, ChangeProjectionTakesTheCopyOnlyAfterOk)
{
    CCalibrationObject calib;
    // The first pass cancels and the second presses OK, each with a fresh result.
    for (int ok = 0; ok < 2; ++ok) {
        CCalibrationObject result;
        // Set up beforehand, since RunAssignCoordinateSystem opens the dialog and returns only
        // when it is closed.
        calibui::WhenOpen<CCRSSelectDlg>([ok](CCRSSelectDlg& dlg) {
            Press(dlg, CCRSSelectDlg::IDC_PROJECTED);
            dlg.SelectItem(Utm33Item(dlg));
            Press(dlg, ok ? IDOK : IDCANCEL);
        });
        EXPECT_EQ(RunAssignCoordinateSystem(calib, result, nullptr), ok == 1);
        // After Cancel the result is as constructed, with mode 0 and code 0; after OK it has mode
        // 1 and code 32633.
        EXPECT_EQ(result.m_UseCoordSys, ok);
        EXPECT_EQ(result.GetProjCalib().GetGCSDef().GetPOSC(), ok ? 32633u : 0u);
    }
    // The input calibration is unchanged after both passes.
    EXPECT_EQ(calib.m_UseCoordSys, 0);
}
