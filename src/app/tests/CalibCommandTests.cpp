// The document's Project Limits, Change Projection and Tablet Calibration
// commands with the coordinate-system dialogs installed as start-up
// installs them: sent through the document's command route as a menu click
// sends them, the dialogs driven offscreen.
#include <gtest/gtest.h>

#include "DocCommandTest.h"

#include "app/CalibDialogs.h"
#include <plotix_test/Calibration.h>
#include "calib/ui/CRSSelectDlg.h"
#include "calib/ui/EnterLLLimits.h"
#include "calib/ui/LimitScaleDlg.h"
#include "calib/ui/tests/DialogTestSupport.h"
#include "doc/DocDialogs.h"
#include "doc/ProjectLimits.h"
#include "doc/Tablet.h"
#include "doc/undo/Undo.h"

#include <mfcwnd/CmdUI.h>

#include <QTreeWidget>

using calibui::Enter;
using calibui::Press;

namespace {

// Settings that own a mock tablet and hand it out, so the commands under test see a tablet without
// any hardware.
struct SettingsWithTablet : CMemoryDocSettings {
    MockTablet tablet;
    Tablet* GetTablet() override { return &tablet; }
};

class CalibCommands : public DocCommandTest {
protected:
    static void SetUpTestSuite() { calibui::EnsureApp(); }
    void SetUp() override
    {
        // The base class goes first, because the lines below already work on doc.
        DocCommandTest::SetUp();
        SetDocSettings(&tabletSettings);
        InstallCalibDialogs(true);
        // 100 units to the inch on both axes: with limits of 0 to 1000 this makes the 10-inch page
        // that the tests count on. The transforms depend on these values and are recalculated
        // after them.
        doc->m_XUnits = doc->m_YUnits = 100;
        RecalcTransforms(*doc);
    }
    void TearDown() override
    {
        InstallCalibDialogs(false);
        DocCommandTest::TearDown();
    }
    // Undo of the last step, as the view's Undo command does it.
    void Undo()
    {
        // A failed ASSERT returns from this helper only; the calling test goes on with its own
        // checks.
        ASSERT_FALSE(doc->GetUndoList().IsEmpty());
        Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    }
    // Objects at those world coordinates, placed on the page.
    void AddLines(std::initializer_list<double> xs)
    {
        for (double x : xs) AddLine(x);
        doc->m_DispList.TransformAll(doc->m_WorldToLog, true, true);
    }

    SettingsWithTablet tabletSettings;
    plotix_test::InstalledPresenter messages{plotix_test::kAllowRepeats};
};

// Walks down one level for each piece of the path, taking the first child whose text matches. A
// piece that is not found makes node null, and it stays null for the rest of the path, so the
// caller gets null rather than a partial match.
QTreeWidgetItem* At(QTreeWidgetItem* node, std::initializer_list<const char*> path)
{
    for (const char* piece : path) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; node && i < node->childCount() && !next; ++i)
            if (node->child(i)->text(0) == QString::fromUtf8(piece)) next = node->child(i);
        node = next;
    }
    return node;
}

}  // namespace

TEST_F(CalibCommands, TheCoordinateSystemDialogsAreInstalledWithoutTheTabletWizard)
{
    EXPECT_TRUE(Enabled(ID_PROJECT_LIMITS));
    EXPECT_TRUE(Enabled(ID_CHANGE_PROJECTION));
    // Shows that the calibration command is disabled although a tablet is there, so a missing
    // tablet cannot be the cause.
    ASSERT_TRUE(tabletSettings.tablet.IsAvailable());
    EXPECT_FALSE(Enabled(ID_TABLET_CALIBRATION));
    // TearDown makes the same call again, so uninstalling twice has to work.
    InstallCalibDialogs(false);
    EXPECT_FALSE(Enabled(ID_PROJECT_LIMITS));
    EXPECT_FALSE(Enabled(ID_CHANGE_PROJECTION));
}

TEST_F(CalibCommands, TypedLimitsAndALengthReachTheProjectInOneUndoableStep)
{
    const auto steps = doc->GetUndoList().GetCount();
    // The handler is registered before the command is sent, because the command returns only once
    // the dialog has been closed from inside the handler.
    calibui::WhenOpen<CLimitScaleDlg>([](CLimitScaleDlg& dlg) {
        // The document's limits and scale, on its 10-inch page.
        EXPECT_EQ(calibui::Text(dlg, CLimitScaleDlg::IDC_XMAX), CString(u"1000.000"));
        EXPECT_EQ(calibui::Text(dlg, CLimitScaleDlg::IDC_XLENGTH), CString(u"10.000"));
        Enter(dlg, CLimitScaleDlg::IDC_XMIN, u"100");
        Enter(dlg, CLimitScaleDlg::IDC_XMAX, u"2100");
        Enter(dlg, CLimitScaleDlg::IDC_XLENGTH, u"8");
        calibui::SetChecked(dlg, CLimitScaleDlg::IDC_CLIP, true);
        Press(dlg, IDOK);
    });
    Command(ID_PROJECT_LIMITS);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(doc->m_Xmin, 100);
    EXPECT_EQ(doc->m_Xmax, 2100);
    // The typed range of 2000 units on 8 inches gives (2100 - 100) / 8 = 250 units to the inch.
    EXPECT_EQ(doc->m_XUnits, 250);
    EXPECT_EQ(doc->m_YUnits, 250);  // proportional
    // The clip box is kept in the settings, not among the document's limits.
    EXPECT_EQ(tabletSettings.GetSettingInt(u"Settings", u"ClipExport", 0), 1);
    // Limits and scale changed together, yet one step is added, so the single Undo below must
    // bring back all of them.
    ASSERT_EQ(doc->GetUndoList().GetCount(), steps + 1);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_PROJECT_LIMITS);
    EXPECT_EQ(GetUndoName(UNDO_PROJECT_LIMITS), CString(u"Project Limits"));

    Undo();
    EXPECT_EQ(doc->m_Xmin, 0);
    EXPECT_EQ(doc->m_Xmax, 1000);
    EXPECT_EQ(doc->m_XUnits, 100);
    EXPECT_EQ(doc->m_YUnits, 100);
}

TEST_F(CalibCommands, CancelKeepsTheLimitsButALatitudeLongitudeBoxStaysInTheCalibration)
{
    CCalibrationObject& calib = doc->GetTabCalib();
    // The document needs an active coordinate system, here UTM zone 33, for the latitude and
    // longitude box to be turned into project limits.
    calib.m_UseCoordSys = 1;
    calib.m_CoordSysActive = 1;
    calib.GetProjCalib().SetGCSDef(plotix_test::Utm33());
    const auto steps = doc->GetUndoList().GetCount();
    calibui::WhenOpen<CLimitScaleDlg>([](CLimitScaleDlg& dlg) {
        // The inner handler has to be waiting before the button is pressed, since that press opens
        // the second dialog on top of the first.
        calibui::WhenOpen<CEnterLLLimits>([](CEnterLLLimits& ll) {
            calibui::EnterLatLonBox(ll, u"14", u"16", u"49", u"48");
        });
        Press(dlg, CLimitScaleDlg::IDC_LATLONG);
        // The box has already changed the limits shown in the dialog. Without this check,
        // unchanged document limits after Cancel would prove nothing.
        EXPECT_NE(calibui::Text(dlg, CLimitScaleDlg::IDC_XMAX), CString(u"1000.000"));
        Press(dlg, IDCANCEL);
    });
    Command(ID_PROJECT_LIMITS);
    EXPECT_EQ(doc->m_Xmin, 0);
    EXPECT_EQ(doc->m_Xmax, 1000);
    EXPECT_EQ(doc->m_XUnits, 100);
    // No undo step is added, although the box entered in the inner dialog stays in the
    // calibration. Undo therefore does not take the box back.
    EXPECT_EQ(doc->GetUndoList().GetCount(), steps);
    const DRect box = doc->GetTabCalib().GetProjCalib().GetLatLonLimits();
    // The box was entered as west 14, east 16, north 49, south 48; it is stored with north as top
    // and south as bottom, so top is the larger value.
    EXPECT_EQ(box.left, 14);
    EXPECT_EQ(box.top, 49);
    EXPECT_EQ(box.right, 16);
    EXPECT_EQ(box.bottom, 48);
}

TEST_F(CalibCommands, ProjectExtentsComeFromTheObjects)
{
    AddLines({100, 500});  // x 100 to 510, y 0 to 10
    DRect extents;
    // The expected values are taken from the document before the command runs, rather than written
    // out as numbers.
    doc->GetRealObjectExtents(extents);
    calibui::WhenOpen<CLimitScaleDlg>([](CLimitScaleDlg& dlg) {
        // Without three calibration points the objects are the only source.
        EXPECT_EQ(calibui::Selected(dlg, CLimitScaleDlg::IDC_SOURCE), CString(u"Project Extents"));
        // Each axis on its own 10-inch length: the objects are far wider than high.
        calibui::SetChecked(dlg, CLimitScaleDlg::IDC_PROPORTIONAL, false);
        Press(dlg, CLimitScaleDlg::IDC_PROPORTIONAL);
        // The source is taken after the proportional box is off, so that each axis gets a scale of
        // its own.
        calibui::SetChecked(dlg, CLimitScaleDlg::IDC_FROM_SOURCE, true);
        Press(dlg, CLimitScaleDlg::IDC_FROM_SOURCE);
        Press(dlg, IDOK);
    });
    Command(ID_PROJECT_LIMITS);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_NEAR(doc->m_Xmin, extents.left, 1e-3);
    EXPECT_NEAR(doc->m_Xmax, extents.right, 1e-3);
    EXPECT_NEAR(doc->m_Ymin, extents.bottom, 1e-3);
    EXPECT_NEAR(doc->m_Ymax, extents.top, 1e-3);
    // With objects 410 wide and 10 high on 10 inches each way, this is about 41 units to the inch
    // across and 1 up.
    EXPECT_NEAR(doc->m_XUnits, (extents.right - extents.left) / 10, 1e-6);
    EXPECT_NEAR(doc->m_YUnits, (extents.top - extents.bottom) / 10, 1e-6);
    EXPECT_EQ(doc->m_LimitsFromBasis, 1);
}

TEST_F(CalibCommands, SetDefaultProjectionTakesAnEpsgSystemFromTheTree)
{
    calibui::WhenOpen<CCRSSelectDlg>([](CCRSSelectDlg& dlg) {
        Press(dlg, CCRSSelectDlg::IDC_PROJECTED);
        QTreeWidgetItem* item = At(dlg.GetPredefinedRoot(), {"Projected Systems", "UK", "OSGB36", "Transverse Mercator",
                                                             "OSGB36 / British National Grid"});
        // A failed ASSERT leaves the handler here, so SelectItem is not called with a null item.
        ASSERT_NE(item, nullptr);
        dlg.SelectItem(item);
        Press(dlg, IDOK);
    });
    Command(ID_CHANGE_PROJECTION);
    const CCalibrationObject& calib = doc->GetTabCalib();
    // The test did not set this flag; choosing a system in the dialog switches it on.
    EXPECT_EQ(calib.m_UseCoordSys, 1);
    // 27700 is the EPSG code of the British National Grid, so the number and the name below must
    // agree on one system.
    EXPECT_EQ(calib.GetProjCalib().GetGCSDef().GetPOSC(), 27700u);
    EXPECT_EQ(calib.GetProjCalib().GetDisplayName(), CString(u"OSGB36 / British National Grid"));
}
