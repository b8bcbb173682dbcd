// The Tablet Calibration command with the wizard installed as start-up
// installs it, end to end: the wizard over the document's host, a tablet
// over Qt tablet events, pen presses on the point page, typed cells,
// clicks on the wizard's buttons, offscreen. Residuals are checked against
// GDAL's control-point transformer (gdaltransform -order 1) and projected
// limits against cs2cs. The pages' own checks are the calib_ui tests'.
#include <gtest/gtest.h>

#include "DocCommandTest.h"

#include "QtDriverLoader.h"

#include <plotix_test/Calibration.h>
#include "app/CalibDialogs.h"
#include "calib/ui/CRSSelectDlg.h"
#include "calib/ui/CalibrationDialog.h"
#include "calib/ui/EnterLLLimits.h"
#include "calib/ui/tests/DialogTestSupport.h"
#include "calib/ui/tests/WizardTestSupport.h"
#include "doc/DocDialogs.h"
#include "doc/ProjectLimits.h"
#include "doc/Tablet.h"
#include "doc/Units.h"
#include "doc/undo/Undo.h"
#include "tools/TabletCalibWizard.h"
#include "tools/VTIWintab.h"

#include <mfcwnd/CmdUI.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/WinApp.h>
#include <plotix_test/WindowOnStack.h>

#include <gdal_alg.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabletEvent>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using calibui::Click;
using calibui::Cs2cs;
using calibui::Next;
using calibui::Number;
using calibui::Press;
using calibui::Pump;
using calibui::SetPointsInUse;
using calibui::TypeCell;
using calibui::WizardButton;

namespace {

// Drives the tablet calibration wizard from the document's command to Finish or Cancel and
// compares what the pages show and the document keeps with figures from GDAL and cs2cs. The
// fixture supplies settings whose tablet listens to test events and installs the dialogs.
// RunWizard queues the test's lambda before it issues the command, so the lambda works the open
// sheet page by page. Values needed later are copied out of the lambda, because the checks on the
// document follow the command's return. GdalFit refits the same points in use and serves as the
// yardstick for residuals and for the stored warp.
struct SettingsWithPen : CMemoryDocSettings {
    QtDriverLoader loader;
    // The loader is declared before the tablet because members are built in that order and
    // destroyed in reverse: it exists when the tablet receives it and is still there when the
    // tablet goes.
    CVTIWintab tablet{loader};
    Tablet* GetTablet() override { return &tablet; }
};

// A pen press and release with the button at a place of the page.
void PenPress(CWnd& page, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* w = page.GetWidget();
    const QPointF global = w->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::TabletPress, QEvent::TabletRelease}) {
        // Qt reports the buttons still down after the event: the pressed one on the press, none on
        // the release. The separate button argument names the same button both times.
        const Qt::MouseButtons held = type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QTabletEvent e(type, QPointF(at), global, QTabletEvent::Stylus, QTabletEvent::Pen, 0.5, 0, 0, 0, 0, 0,
                       Qt::NoModifier, 77, button, held);
        e.setAccepted(false);
        QApplication::sendEvent(w, &e);
    }
    Pump();
}

// Compares the first column of the direct children exactly. A null parent gives null, so nested
// calls can walk down a tree and one missing name at any level ends in a null result.
QTreeWidgetItem* Child(QTreeWidgetItem* parent, const char* text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == QString::fromUtf8(text)) return parent->child(i);
    return nullptr;
}

// "gdaltransform -gcp ... -order 1" over the points in use: predicted
// world positions of the sources.
struct GdalFit {
    // Collects the points in use as GDAL control points, tablet position as pixel and line, world
    // position as X and Y. Skipped points close up the list, so its indices do not match point
    // numbers. Order 1 is an affine least-squares fit, which needs three points off one line; if
    // GDAL cannot build it the handle is null, so check it before Predict.
    explicit GdalFit(const CCalibrationObject& calib)
    {
        for (int i = 0; i < calib.GetNumPoints(); ++i) {
            const CCalibPoint p = calib.GetPoint(i);
            if (!p.m_InUse) continue;
            gcps.push_back(GDAL_GCP{const_cast<char*>(""), const_cast<char*>(""), p.m_SrcX, p.m_SrcY, p.m_WorldX,
                                    p.m_WorldY, 0.0});
        }
        handle = GDALCreateGCPTransformer(static_cast<int>(gcps.size()), gcps.data(), 1, FALSE);
    }
    ~GdalFit()
    {
        // The transformer belongs to this object and is freed here once. Keep a GdalFit as a local
        // and do not copy it, since a copy would hold the same handle.
        if (handle) GDALDestroyGCPTransformer(handle);
    }
    DPoint2 Predict(double x, double y) const
    {
        double z = 0;
        int ok = 0;
        // GDAL transforms in place: the by-value x and y go in as a tablet position and come out
        // as a world position. The first FALSE selects the direction from source to world.
        GDALGCPTransform(handle, FALSE, 1, &x, &y, &z, &ok);
        return DPoint2(x, y);
    }
    std::vector<GDAL_GCP> gcps;
    void* handle = nullptr;
};

// Gives each test a document, a main window and a tablet. The members are destroyed in reverse
// order of declaration, so the main window outlives the settings and the tablet inside them.
class TabletWizard : public DocCommandTest {
protected:
    static void SetUpTestSuite() { calibui::EnsureApp(); }
    void SetUp() override
    {
        DocCommandTest::SetUp();
        // The tablet opens its first context for the main window.
        ASSERT_TRUE(mainWnd.Create(nullptr, u"main"));
        app.m_pMainWnd = &mainWnd;
        settings.tablet.Initialize();
        SetDocSettings(&settings);
        InstallCalibDialogs(true);
        InstallTabletCalibWizard(true);
        doc->m_XUnits = doc->m_YUnits = 100;
        // The transforms depend on the units, so they are recalculated after the change. At 100
        // map units per inch an axis of 1000 units is 10 inches long.
        RecalcTransforms(*doc);
    }
    void TearDown() override
    {
        InstallTabletCalibWizard(false);
        InstallCalibDialogs(false);
        // The tablet is deactivated while the main window is still registered, and the pointer to
        // that window is cleared before the fixture destroys it.
        settings.tablet.Deactivate();
        app.m_pMainWnd = nullptr;
        DocCommandTest::TearDown();
    }
    // Runs the command; act drives the wizard once it is open.
    void RunWizard(const std::function<void(CCalibrationDialog&)>& act)
    {
        // The callback has to be registered before the command, which returns only after the
        // wizard has been worked. A failed ASSERT inside act leaves the lambda alone; the test
        // body after RunWizard still runs.
        calibui::WhenOpen<CCalibrationDialog>([act](CCalibrationDialog& sheet) {
            Pump();
            act(sheet);
        });
        Command(ID_TABLET_CALIBRATION);
    }
    // A document calibration of five points in use on a plain Cartesian system.
    void GiveDocumentPoints()
    {
        CCalibrationObject calib;
        // Tablet x and y, then world x and y, at 0.2 world units per count. The fourth point has
        // 800.5 instead of 800 and the fifth 401 instead of 400, so that a fit leaves residuals
        // other than zero.
        const double pts[5][4] = {{100, 100, 0, 0},
                                  {5100, 100, 1000, 0},
                                  {5100, 4100, 1000, 800},
                                  {100, 4100, 0, 800.5},
                                  {2600, 2100, 500, 401}};
        SetPointsInUse(calib, pts);
        doc->GetTabCalib() = calib;
        doc->m_LimitsFromBasis = 0;
    }

    CWinApp app{u"tablet wizard"};
    plotix_test::OnStack<CFrameWnd> mainWnd;
    SettingsWithPen settings;
    plotix_test::InstalledPresenter messages{plotix_test::kAllowRepeats};
};

}  // namespace

TEST_F(TabletWizard, TheCommandWaitsForTheWizardAndAnAvailableTablet)
{
    ASSERT_TRUE(settings.tablet.IsAvailable());
    EXPECT_TRUE(Enabled(ID_TABLET_CALIBRATION));
    // TearDown takes the wizard out again after this, so removing it twice in a row has to be
    // harmless.
    InstallTabletCalibWizard(false);
    EXPECT_FALSE(Enabled(ID_TABLET_CALIBRATION));
}

TEST_F(TabletWizard, PenMouseAndKeyboardCalibrateTheTabletEndToEnd)
{
    // Texts in the grids are compared with computed values to 1e-6. Six decimals keep the rounding
    // of a text within 0.0000005; with fewer, those comparisons would fail.
    doc->m_Decimal = 6;
    // Five control points: world positions in metres near the pen's places, with picking noise.
    const double noise[5][2] = {{0.8, -1.1}, {-0.6, 0.4}, {1.3, 0.7}, {-0.9, -0.2}, {0.25, 1.5}};
    const QPoint places[5] = {{20, 30}, {300, 40}, {310, 260}, {30, 250}, {160, 120}};
    std::vector<DPoint2> sources;
    DRect limitsShown;

    RunWizard([&](CCalibrationDialog& sheet) {
        EXPECT_EQ(sheet.GetWidget()->windowTitle(), "Tablet Calibration Wizard");
        // the command hands the wizard the host over its document
        auto* host = dynamic_cast<CDocTabletWizardHost*>(&sheet.GetHost());
        ASSERT_NE(host, nullptr);
        // Compares addresses, not contents: the host must give out the document's own calibration
        // and not a copy of it.
        EXPECT_EQ(&host->GetCurrentCalibration(), &doc->GetTabCalib());
        // ---- page 1: UTM zone 33 north on WGS 84
        CCalibrationSettings& settingsPage = sheet.m_Settings;
        EXPECT_NE(calibui::Text(settingsPage, CCalibrationSettings::IDC_DETAILS).Find(u"Cartesian Coordinate System"),
                  -1);
        EXPECT_EQ(WizardButton(sheet, "< &Back")->isEnabled(), false);
        // Registered before the click on the button below, because that click opens the dialog the
        // callback has to work.
        calibui::WhenOpen<CCRSSelectDlg>([](CCRSSelectDlg& dlg) {
            Press(dlg, CCRSSelectDlg::IDC_PROJECTED);
            QTreeWidgetItem* utm =
                Child(Child(Child(Child(Child(dlg.GetPredefinedRoot(), "Projected Systems"), "UTM"), "WGS 84"),
                            "Universal Transverse Mercator"),
                      "WGS 84 / UTM Zone 33N");
            ASSERT_NE(utm, nullptr);
            dlg.SelectItem(utm);
            Press(dlg, IDOK);
        });
        QTest::mouseClick(settingsPage.GetDlgItem(CCalibrationSettings::IDC_COORD_SYSTEM)->GetWidget(), Qt::LeftButton);
        Pump();
        EXPECT_NE(calibui::Text(settingsPage, CCalibrationSettings::IDC_DETAILS).Find(u"33"), -1);
        EXPECT_EQ(sheet.m_Calib.m_CoordSysActive, 1);
        ASSERT_TRUE(Next(sheet));

        // ---- page 2: five points by the pen's tip; button 2 adds a row
        CCalibrationEntry& entry = sheet.m_Entry;
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        EXPECT_EQ(entry.GetPointRows(), 1);
        EXPECT_FALSE(WizardButton(sheet, "&Next >")->isEnabled());
        EXPECT_EQ(calibui::Text(entry, CCalibrationEntry::IDC_STATUS),
                  CString(u"Invalid calibration:\nThree different non-collinear points are needed."));
        for (int i = 0; i < 5; ++i) {
            // The page starts with one row, so the first point needs no new one. From the second
            // on, the middle button first adds and focuses a row, and the left press then fills
            // it; for i = 1 that is grid row 2 and m_Points[1].
            if (i > 0) PenPress(entry, places[i], Qt::MiddleButton);
            ASSERT_EQ(entry.GetPointRows(), i + 1);
            ASSERT_EQ(entry.m_Grid.GetFocusCell().row, i + 1);
            PenPress(entry, places[i]);
            const CCalibPoint& p = entry.m_Points[static_cast<std::size_t>(i)];
            sources.emplace_back(p.m_SrcX, p.m_SrcY);
            EXPECT_EQ(entry.m_Grid.GetItemText(i + 1, CCalibrationEntry::COL_TABLET_X), FormatFixed(0, p.m_SrcX));
        }
        // one symbol and one label per row in the preview
        EXPECT_EQ(entry.m_PreviewObjects.GetCount(), 10);
        for (int i = 0; i < 5; ++i) {
            // World positions are derived from the sources the page recorded, at half a metre per
            // count plus noise, so the test does not depend on the tablet's resolution. A first
            // source x of 1000 would give 430000 + 500 + 0.8 = 430500.8.
            const double x = 430000 + sources[i].x * 0.5 + noise[i][0];
            const double y = 5300000 + sources[i].y * 0.5 + noise[i][1];
            ASSERT_TRUE(TypeCell(entry.m_Grid, i + 1, CCalibrationEntry::COL_WORLD_X, std::to_string(x).c_str()));
            ASSERT_TRUE(TypeCell(entry.m_Grid, i + 1, CCalibrationEntry::COL_WORLD_Y, std::to_string(y).c_str()));
        }
        EXPECT_EQ(calibui::Text(entry, CCalibrationEntry::IDC_STATUS), CString(u"Calibration status OK."));
        ASSERT_TRUE(Next(sheet));

        // ---- page 3: residuals as GDAL fits them, also with one point out of use
        CCalibrationRMS& rms = sheet.m_RMS;
        ASSERT_EQ(sheet.GetActiveIndex(), 2);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            if (round == 1) {
                CRect cell;
                rms.m_Grid.GetCellRect(2, CCalibrationRMS::COL_USE, &cell);
                QWidget* viewport = rms.m_Grid.GetTableView()->viewport();
                // The cell's rectangle is in the grid's coordinates but the clicks go to the
                // table's viewport, so the viewport's offset inside the grid is taken off.
                const QPoint at = QPoint(cell.CenterPoint().x, cell.CenterPoint().y) - viewport->pos();
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
                QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
                Pump();
                ASSERT_EQ(rms.m_Grid.GetItemText(2, CCalibrationRMS::COL_USE), CString(u"No"));
            }
            // Fitted anew in each round from the sheet's current points: five in the first, four
            // in the second after row 2 has been switched off.
            GdalFit gdal(sheet.m_Calib);
            ASSERT_NE(gdal.handle, nullptr);
            double sum = 0;
            int used = 0;
            for (int i = 0; i < 5; ++i) {
                const CCalibPoint p = sheet.m_Calib.GetPoint(i);
                if (!p.m_InUse) continue;
                const DPoint2 predicted = gdal.Predict(p.m_SrcX, p.m_SrcY);
                EXPECT_NEAR(Number(rms.m_Grid.GetItemText(i + 1, CCalibrationRMS::COL_PREDICTED_X)), predicted.x, 1e-6);
                EXPECT_NEAR(Number(rms.m_Grid.GetItemText(i + 1, CCalibrationRMS::COL_PREDICTED_Y)), predicted.y, 1e-6);
                const double error = std::hypot(predicted.x - p.m_WorldX, predicted.y - p.m_WorldY);
                EXPECT_NEAR(Number(rms.m_Grid.GetItemText(i + 1, CCalibrationRMS::COL_ERROR)), error, 1e-6);
                sum += error * error;
                ++used;
            }
            // The mean is taken over the points in use, not over the degrees of freedom of the
            // fit. Errors of 0.3 and 0.4 alone would give sqrt(0.25 / 2), about 0.354.
            const double total = std::sqrt(sum / used);
            EXPECT_NEAR(Number(calibui::Text(rms, CCalibrationRMS::IDC_TOTAL_RMS)), total, 1e-6);
            EXPECT_NEAR(sheet.m_SnapTol, total, 1e-9);
            EXPECT_NEAR(sheet.m_VertexTol, total / 2, 1e-9);
        }
        ASSERT_TRUE(Next(sheet));

        // ---- page 4: tolerances from the residuals, units and a button
        CCalibFinalSettings& final = sheet.m_Final;
        ASSERT_EQ(sheet.GetActiveIndex(), 3);
        EXPECT_NEAR(Number(calibui::Text(final, CCalibFinalSettings::IDC_SNAP_TOL)), sheet.m_SnapTol, 1e-6);
        EXPECT_NEAR(Number(calibui::Text(final, CCalibFinalSettings::IDC_VERTEX_TOL)), sheet.m_SnapTol / 2, 1e-6);
        EXPECT_TRUE(calibui::Choose(final, CCalibFinalSettings::IDC_LENGTH_UNITS, u"Meters"));
        EXPECT_TRUE(calibui::Choose(final, CCalibFinalSettings::IDC_AREA_UNITS, u"Square Kilometers"));
        final.m_ButtonList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
        // Lets the selection of the first button be handled before a function is chosen, since the
        // choice applies to the selected button.
        Pump();
        EXPECT_TRUE(calibui::Choose(final, CCalibFinalSettings::IDC_FUNCTION, u"Cancel"));
        EXPECT_EQ(final.m_ButtonList.GetItemText(0, 1), CString(u"Cancel"));
        ASSERT_TRUE(Next(sheet));

        // ---- page 5: limits from a latitude/longitude box
        CCalibLimitScale& limits = sheet.m_Limits;
        ASSERT_EQ(sheet.GetActiveIndex(), 4);
        EXPECT_TRUE(WizardButton(sheet, "Finish")->isEnabled());
        EXPECT_FALSE(WizardButton(sheet, "&Next >")->isVisible());
        ASSERT_TRUE(calibui::Enabled(limits, CCalibLimitScale::IDC_LATLONG));
        calibui::WhenOpen<CEnterLLLimits>(
            [](CEnterLLLimits& ll) { calibui::EnterLatLonBox(ll, u"14", u"16", u"49", u"48"); });
        Press(limits, CCalibLimitScale::IDC_LATLONG);
        limitsShown = DRect(Number(calibui::Text(limits, CCalibLimitScale::IDC_XMIN)),
                            Number(calibui::Text(limits, CCalibLimitScale::IDC_YMAX)),
                            Number(calibui::Text(limits, CCalibLimitScale::IDC_XMAX)),
                            Number(calibui::Text(limits, CCalibLimitScale::IDC_YMIN)));
        ASSERT_TRUE(Click(sheet, "Finish"));
    });
    EXPECT_TRUE(messages.texts.empty()) << (messages.texts.empty() ? "" : messages.Text(0));

    // The box's extreme samples: the west and east corners on the southern
    // edge, the central meridian on the southern edge, the northern corners.
    const DPoint2 sw = Cs2cs(14, 48), se = Cs2cs(16, 48), s = Cs2cs(15, 48), nw = Cs2cs(14, 49), ne = Cs2cs(16, 49);
    ASSERT_FALSE(std::isnan(sw.x)) << "cs2cs missing";
    // Meridians converge towards the north, so the box is widest on its southern edge and both x
    // limits come from latitude 48.
    EXPECT_NEAR(limitsShown.left, sw.x, 1e-3);
    EXPECT_NEAR(limitsShown.right, se.x, 1e-3);
    // Parallels curve upwards away from the central meridian at 15 degrees, so the lowest northing
    // is at the middle of the southern edge and not at a corner.
    EXPECT_NEAR(limitsShown.bottom, s.y, 1e-3);
    EXPECT_NEAR(limitsShown.top, std::max(nw.y, ne.y), 1e-3);
    EXPECT_NEAR(doc->m_Xmin, sw.x, 1e-3);
    EXPECT_NEAR(doc->m_Xmax, se.x, 1e-3);
    EXPECT_NEAR(doc->m_Ymin, s.y, 1e-3);

    // The document took the calibration, the settings and one undo step.
    CCalibrationObject& calib = doc->GetTabCalib();
    ASSERT_EQ(calib.GetNumPoints(), 5);
    EXPECT_EQ(calib.GetNumActivePoints(), 4);
    EXPECT_TRUE(calib.IsCalibrated());
    GdalFit gdal(calib);
    // A place beside the fifth point, so the stored warp is tested away from the control points.
    // ApplyWarp overwrites its argument, hence GDAL's answer is taken first.
    DPoint2 probe(sources[4].x + 37, sources[4].y - 11);
    const DPoint2 expected = gdal.Predict(probe.x, probe.y);
    ASSERT_TRUE(calib.ApplyWarp(&probe, 1));
    EXPECT_NEAR(probe.x, expected.x, 1e-6);
    EXPECT_NEAR(probe.y, expected.y, 1e-6);
    EXPECT_EQ(doc->m_CalibUnits, 8);
    EXPECT_EQ(doc->m_AreaUnits, 2);
    EXPECT_EQ(doc->m_WintabButton.GetFunctionAt(0), TB_CANCEL);
    EXPECT_GT(doc->m_XUnits, 0);
    EXPECT_GT(doc->m_YUnits, 0);
    EXPECT_GT(doc->m_SnapTol, 0);
    EXPECT_NEAR(doc->m_VertexTol, doc->m_SnapTol / 2, 1e-6);  // as the page showed them, "%lf"
    EXPECT_EQ(calib.GetPointMarkers().GetCount(), 4);
    ASSERT_FALSE(doc->GetUndoList().IsEmpty());
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_TABLET_CALIBRATION);
    EXPECT_EQ(GetUndoName(UNDO_TABLET_CALIBRATION), CString(u"Tablet Calibration"));
    // A single undo has to bring back both the empty calibration and the old limits.
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(doc->GetTabCalib().GetNumPoints(), 0);
    EXPECT_EQ(doc->m_Xmax, 1000);
}

// Points the wizard takes from the document show on Step Two as they are
// stored, with the document's decimals as Step Three shows them: 50.5 and
// 49.5 are not both "50".
TEST_F(TabletWizard, StepTwoShowsTheWorldPositionsOfLoadedPointsAsStepThreeDoes)
{
    doc->m_Decimal = 3;
    const double pts[4][4] = {
        {100, 100, 50.5, 49.5}, {5100, 100, 1050.25, 49.5}, {5100, 4100, 1050.25, 849.125}, {100, 4100, 50.5, 849.125}};
    CCalibrationObject calib;
    SetPointsInUse(calib, pts);
    doc->GetTabCalib() = calib;
    RunWizard([&](CCalibrationDialog& sheet) {
        ASSERT_TRUE(Next(sheet));
        CCalibrationEntry& entry = sheet.m_Entry;
        ASSERT_EQ(entry.GetPointRows(), 4);
        // Filled row by row, x before y, in the same order as stepThree below, so that the two
        // lists can be compared as a whole.
        QStringList stepTwo;
        for (int row = 1; row <= 4; ++row)
            for (int column : {CCalibrationEntry::COL_WORLD_X, CCalibrationEntry::COL_WORLD_Y})
                stepTwo << QString::fromUtf16(entry.m_Grid.GetItemText(row, column).GetString());
        EXPECT_EQ(stepTwo,
                  QStringList({"50.500", "49.500", "1050.250", "49.500", "1050.250", "849.125", "50.500", "849.125"}));
        // the tablet's positions stay whole counts
        EXPECT_EQ(entry.m_Grid.GetItemText(2, CCalibrationEntry::COL_TABLET_X), CString(u"5100"));
        ASSERT_TRUE(Next(sheet));
        QStringList stepThree;
        for (int row = 1; row <= 4; ++row)
            for (int column : {CCalibrationRMS::COL_WORLD_X, CCalibrationRMS::COL_WORLD_Y})
                stepThree << QString::fromUtf16(sheet.m_RMS.m_Grid.GetItemText(row, column).GetString());
        EXPECT_EQ(stepThree, stepTwo);
        ASSERT_TRUE(Click(sheet, "Cancel"));
    });
    EXPECT_TRUE(messages.texts.empty()) << (messages.texts.empty() ? "" : messages.Text(0));
}

TEST_F(TabletWizard, MarkersStandAtTheWarpedSourcesOfThePoints)
{
    GiveDocumentPoints();
    CCalibrationObject& calib = doc->GetTabCalib();
    CCalibPoint off = calib.GetPoint(4);
    off.m_InUse = false;
    calib.SetPoint(4, off);
    // The fit is rebuilt after the fifth point has been switched off; otherwise the warp used
    // below would not match the points in use.
    ASSERT_TRUE(calib.BuildGeoRef(calib.m_WarpMethod, false));
    for (bool activeOnly : {false, true}) {
        SCOPED_TRACE(activeOnly);
        // The second pass runs on the same calibration and expects 4 markers, not 9, so creating
        // markers must replace the earlier ones.
        activeOnly ? calib.CreateActivePointMarkers(doc.get()) : calib.CreateAllPointMarkers(doc.get());
        const CDisplayList& markers = calib.GetPointMarkers();
        ASSERT_EQ(markers.GetCount(), activeOnly ? 4 : 5);
        int i = 0;
        for (const CDrawObject* m = markers.GetFirstObject(); m; m = markers.GetNextObject(m), ++i) {
            // Marker i can be paired with point i in both passes because the point out of use is
            // the last one. The expected place is the warped source, not the entered position: an
            // affine fit of the four corners puts the fourth point at y 800.375, while 800.5 was
            // entered.
            DPoint2 world(calib.GetPoint(i).m_SrcX, calib.GetPoint(i).m_SrcY);
            ASSERT_TRUE(calib.ApplyWarp(&world, 1));
            EXPECT_NEAR(m->GetRealPoints()[0].x, world.x, 1e-9);
            EXPECT_NEAR(m->GetRealPoints()[0].y, world.y, 1e-9);
            const DPoint2 logical = doc->GetWorldToLogicalMatrix().Transform(world);
            EXPECT_NEAR(m->GetLogicalPoints()[0].x, logical.x, 1e-6);
        }
    }
}
