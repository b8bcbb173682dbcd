// The Tablet Calibration command with the wizard installed as start-up
// installs it: a tablet over Qt tablet events, pen presses on the point
// page, typed cells, clicks on the wizard's buttons, offscreen. Residuals
// are checked against GDAL's control-point transformer (gdaltransform
// -order 1) and projected limits against cs2cs.
#include <gtest/gtest.h>

#include "DocCommandTest.h"

#include "QtDriverLoader.h"

#include "app/CalibDialogs.h"
#include "calib/tests/CalibTestSystems.h"
#include "calib/ui/CRSSelectDlg.h"
#include "tools/CalibrationDialog.h"
#include "calib/ui/EnterLLLimits.h"
#include "calib/ui/tests/DialogTestSupport.h"
#include "doc/DocDialogs.h"
#include "doc/GlobalOptions.h"
#include "doc/ProjectLimits.h"
#include "doc/Units.h"
#include "doc/Tablet.h"
#include "doc/undo/Undo.h"
#include "tools/VTIWintab.h"

#include <mfcwnd/CmdUI.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/WinApp.h>
#include <plotix_test/WindowOnStack.h>

#include <gdal_alg.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTabletEvent>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using calibui::Press;

namespace {

// Exercises the tablet calibration wizard page by page: accepted and refused input, cancelling,
// logarithmic axes, page units and projected systems. Helpers at the top imitate the user with pen
// events, typed cells and button clicks, pumping the event queue after each so that the next check
// sees the result. A test prepares the document's calibration, hands RunWizard a lambda that works
// the open sheet, and afterwards checks the document and the recorded messages. Changes made in
// the sheet reach the document at Finish, apart from the decimals, which take effect at once.
// GdalFit and Cs2cs supply the independent figures.
struct SettingsWithPen : CMemoryDocSettings {
    QtDriverLoader loader;
    CVTIWintab tablet{loader};
    Tablet* GetTablet() override { return &tablet; }
};

// Handling one event can post others, such as a page refresh after a click, so the queue is run
// three times rather than once.
void Pump()
{
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Finds a button by its exact text, with the ampersand of its shortcut key, and gives null when
// there is none. Callers that use the result directly rely on the button being there.
QPushButton* WizardButton(CCalibrationDialog& sheet, const char* text)
{
    // the sheet's own buttons, not those of a dialog left inside a page
    for (QPushButton* b : sheet.GetWidget()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (b->text() == QString::fromUtf8(text)) return b;
    return nullptr;
}

// Clicks a wizard button as the user does; false when it is off.
bool Click(CCalibrationDialog& sheet, const char* text)
{
    QPushButton* b = WizardButton(sheet, text);
    // A missing, hidden or disabled button is reported without a click. True therefore means that
    // the click was sent, not that the page accepted it; tests of refused input also look at the
    // active page or at whether the sheet is open.
    if (!b || !b->isVisible() || !b->isEnabled()) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    Pump();
    return true;
}

bool Next(CCalibrationDialog& sheet) { return Click(sheet, "&Next >"); }
bool Back(CCalibrationDialog& sheet) { return Click(sheet, "< &Back"); }

// A pen press and release with the button at a place of the page.
void PenPress(CWnd& page, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* w = page.GetWidget();
    const QPointF global = w->mapToGlobal(at);
    for (QEvent::Type type : {QEvent::TabletPress, QEvent::TabletRelease}) {
        // The button state of a tablet event describes the moment after it: the button is down
        // after the press and nothing is down after the release.
        const Qt::MouseButtons held = type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(button);
        // Tip pressure is 0.5, and tilt, tangential pressure, rotation and height are zero. Press
        // and release share the device id 77, so both come from the same pen.
        QTabletEvent e(type, QPointF(at), global, QTabletEvent::Stylus, QTabletEvent::Pen, 0.5, 0, 0, 0, 0, 0,
                       Qt::NoModifier, 77, button, held);
        // A new Qt input event counts as accepted; clearing the flag means that acceptance has to
        // come from whoever handles it.
        e.setAccepted(false);
        QApplication::sendEvent(w, &e);
    }
    Pump();
}

// Types into a cell of a grid as the user does: the editor opens, takes
// the text and closes with Enter.
bool TypeCell(shrgui::CGridCtrl& grid, int row, int column, const char* text)
{
    // The grid refuses to open an editor for cells the user may not change, such as the tablet's
    // columns, and the caller then gets false.
    if (!grid.EditCell(row, column)) return false;
    auto* edit = qobject_cast<QLineEdit*>(grid.GetEditorWidget());
    if (!edit) return false;
    // With the old text selected the first key replaces it; otherwise "12.5" would be added to
    // "0.00".
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromUtf8(text));
    QTest::keyClick(edit, Qt::Key_Return);
    Pump();
    // Return normally closes the editor. If it is still open it is ended here, so that the next
    // cell starts clean. The result is true even when the grid drops the text, as it does with
    // "abc" in a world cell.
    if (grid.IsEditing()) grid.EndEditing(TRUE);
    return true;
}

// Reads the leading number of a text and ignores what follows. A text without one, such as "Not
// Calibrated", gives 0, so a comparison with 0 would not tell the two apart.
double Number(const CString& text) { return std::strtod(text.ToUtf8().c_str(), nullptr); }

// A null parent simply gives null, which lets calls be nested for a path of several levels with
// one check at the end.
QTreeWidgetItem* Child(QTreeWidgetItem* parent, const char* text)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == QString::fromUtf8(text)) return parent->child(i);
    return nullptr;
}

// "gdaltransform -gcp ... -order 1" over the points in use: predicted
// world positions of the sources.
struct GdalFit {
    // Builds GDAL's own first-order fit from the points in use, to be compared with the wizard's.
    // With more than three points it is a least-squares fit, so predictions differ from the
    // entered positions. The handle stays null when GDAL cannot fit the points.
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
        // This object owns the transformer, so it is used as a local and not copied; a copy would
        // free the same handle a second time.
        if (handle) GDALDestroyGCPTransformer(handle);
    }
    DPoint2 Predict(double x, double y) const
    {
        double z = 0;
        int ok = 0;
        // x and y are copies of the arguments and are overwritten with the world position. One
        // point is transformed, from source to world.
        GDALGCPTransform(handle, FALSE, 1, &x, &y, &z, &ok);
        return DPoint2(x, y);
    }
    std::vector<GDAL_GCP> gcps;
    void* handle = nullptr;
};

// Longitude and latitude in WGS 84 to UTM 33N as "cs2cs EPSG:4326 EPSG:32633" gives them.
DPoint2 Cs2cs(double lon, double lat)
{
    // EPSG:4326 puts latitude first, so the arguments change places: Cs2cs(14, 48) sends
    // "48.000000 14.000000". Six decimals are enough for the round degrees the tests use.
    const std::string command = "echo '" + std::to_string(lat) + " " + std::to_string(lon) +
                                "' | cs2cs -f %.6f EPSG:4326 EPSG:32633 2>/dev/null";
    DPoint2 out(NAN, NAN);
    if (FILE* p = popen(command.c_str(), "r")) {
        // When the program is missing the shell still starts but prints nothing, so fewer than two
        // numbers are read. Both coordinates then become NaN, which the tests check to tell a
        // missing tool from a wrong result.
        if (fscanf(p, "%lf %lf", &out.x, &out.y) != 2) out = DPoint2(NAN, NAN);
        pclose(p);
    }
    return out;
}

// The points (source x and y, world x and y), all in use, as the calibration's.
template <std::size_t N>
void SetPointsInUse(CCalibrationObject& calib, const double (&pts)[N][4])
{
    // The number of points is set first so that SetPoint has a place for each index. N is taken
    // from the array, so the count cannot disagree with the data.
    calib.SetNumPoints(static_cast<int>(N));
    for (std::size_t i = 0; i < N; ++i) {
        CCalibPoint p;
        p.m_SrcX = pts[i][0], p.m_SrcY = pts[i][1], p.m_WorldX = pts[i][2], p.m_WorldY = pts[i][3];
        p.m_InUse = true;
        calib.SetPoint(static_cast<int>(i), p);
    }
}

// Prepares document, main window and tablet for every test and takes them down again. Messages the
// wizard would show are recorded in messages.shown, where tests compare their text and number.
class TabletWizard : public DocCommandTest {
protected:
    static void SetUpTestSuite() { calibui::EnsureApp(); }
    void SetUp() override
    {
        DocCommandTest::SetUp();
        // The tablet opens its first context for the main window.
        ASSERT_TRUE(mainWnd.Create(nullptr, u"main"));
        // Set before Initialize, because the tablet needs a registered main window for its first
        // context.
        app.m_pMainWnd = &mainWnd;
        settings.tablet.Initialize();
        SetDocSettings(&settings);
        InstallCalibDialogs(true);
        InstallTabletCalibWizard(true);
        doc->m_XUnits = doc->m_YUnits = 100;
        // Must follow the change of units, from which the document's transforms are worked out.
        RecalcTransforms(*doc);
    }
    void TearDown() override
    {
        // The wizard and the dialogs are taken out before the tablet is deactivated, and the main
        // window is unregistered before the fixture destroys it.
        InstallTabletCalibWizard(false);
        InstallCalibDialogs(false);
        settings.tablet.Deactivate();
        app.m_pMainWnd = nullptr;
        DocCommandTest::TearDown();
    }
    // Runs the command; act drives the wizard once it is open.
    void RunWizard(const std::function<void(CCalibrationDialog&)>& act)
    {
        // Queued before the command, since control comes back from the command after the wizard
        // has been worked. act is captured by value, but what it refers to in the test's own scope
        // stays valid until RunWizard returns.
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
        // World x is (tablet x - 100) / 5, and y likewise, except that the fourth point is 0.5 and
        // the fifth 1 too high. The small errors give the residual page something to show.
        const double pts[5][4] = {{100, 100, 0, 0},       {5100, 100, 1000, 0},  {5100, 4100, 1000, 800},
                                  {100, 4100, 0, 800.5},  {2600, 2100, 500, 401}};
        SetPointsInUse(calib, pts);
        doc->GetTabCalib() = calib;
        doc->m_LimitsFromBasis = 0;
    }
    // The document's calibration on UTM zone 33 north, projection active.
    void ProjectDocumentOnUtm33()
    {
        // Changes the document's calibration in place and leaves the points as they are. Call it
        // after GiveDocumentPoints, which assigns a whole new calibration and would wipe out the
        // projection.
        CCalibrationObject& calib = doc->GetTabCalib();
        calib.m_UseCoordSys = 1;
        calib.m_CoordSysActive = 1;
        calib.GetProjCalib().SetGCSDef(calibtest::Utm33());
    }

    CWinApp app{u"tablet wizard"};
    plotix_test::OnStack<CFrameWnd> mainWnd;
    SettingsWithPen settings;
    calibtest::RecordedMessages messages;
};

}  // namespace

TEST_F(TabletWizard, TheCommandWaitsForTheWizardAndAnAvailableTablet)
{
    ASSERT_TRUE(settings.tablet.IsAvailable());
    EXPECT_TRUE(Enabled(ID_TABLET_CALIBRATION));
    InstallTabletCalibWizard(false);
    // With the tablet still available, removing the wizard alone is enough to disable the command.
    EXPECT_FALSE(Enabled(ID_TABLET_CALIBRATION));
}

TEST_F(TabletWizard, PenMouseAndKeyboardCalibrateTheTabletEndToEnd)
{
    doc->m_Decimal = 6;
    // Five control points: world positions in metres near the pen's places, with picking noise.
    const double noise[5][2] = {{0.8, -1.1}, {-0.6, 0.4}, {1.3, 0.7}, {-0.9, -0.2}, {0.25, 1.5}};
    const QPoint places[5] = {{20, 30}, {300, 40}, {310, 260}, {30, 250}, {160, 120}};
    std::vector<DPoint2> sources;
    DRect limitsShown;

    RunWizard([&](CCalibrationDialog& sheet) {
        EXPECT_EQ(sheet.GetWidget()->windowTitle(), "Tablet Calibration Wizard");
        // ---- page 1: UTM zone 33 north on WGS 84
        CCalibrationSettings& settingsPage = sheet.m_Settings;
        EXPECT_NE(calibui::Text(settingsPage, CCalibrationSettings::IDC_DETAILS).Find(u"Cartesian Coordinate System"), -1);
        EXPECT_EQ(WizardButton(sheet, "< &Back")->isEnabled(), false);
        // Waits for the dialog that the click further down opens, so it has to be registered
        // first.
        calibui::WhenOpen<CCRSSelectDlg>([](CCRSSelectDlg& dlg) {
            Press(dlg, CCRSSelectDlg::IDC_PROJECTED);
            QTreeWidgetItem* utm = Child(Child(Child(Child(Child(dlg.GetPredefinedRoot(), "Projected Systems"), "UTM"),
                                                     "WGS 84"),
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
            // A middle press adds a row and moves the focus to it, and the left press then records
            // the position there. Grid rows count from 1 because of the heading, while m_Points
            // counts from 0.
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
            // Half a metre per tablet count from a fixed origin, plus the noise of that point. The
            // sources are those the page stored, so the figures hold whatever the tablet's
            // resolution is.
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
                // Turns the cell's centre from grid coordinates into those of the viewport that
                // receives the clicks.
                const QPoint at = QPoint(cell.CenterPoint().x, cell.CenterPoint().y) - viewport->pos();
                QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
                QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at);
                Pump();
                // Confirms that the clicks switched the point off exactly once. Had they switched
                // it back on, the second round would just repeat the first with five points.
                ASSERT_EQ(rms.m_Grid.GetItemText(2, CCalibrationRMS::COL_USE), CString(u"No"));
            }
            GdalFit gdal(sheet.m_Calib);
            ASSERT_NE(gdal.handle, nullptr);
            double sum = 0;
            int used = 0;
            for (int i = 0; i < 5; ++i) {
                const CCalibPoint p = sheet.m_Calib.GetPoint(i);
                // A point out of use is skipped but keeps its grid row, so i still addresses the
                // right row while GDAL's list is one shorter.
                if (!p.m_InUse) continue;
                const DPoint2 predicted = gdal.Predict(p.m_SrcX, p.m_SrcY);
                EXPECT_NEAR(Number(rms.m_Grid.GetItemText(i + 1, CCalibrationRMS::COL_PREDICTED_X)), predicted.x, 1e-6);
                EXPECT_NEAR(Number(rms.m_Grid.GetItemText(i + 1, CCalibrationRMS::COL_PREDICTED_Y)), predicted.y, 1e-6);
                const double error = std::hypot(predicted.x - p.m_WorldX, predicted.y - p.m_WorldY);
                EXPECT_NEAR(Number(rms.m_Grid.GetItemText(i + 1, CCalibrationRMS::COL_ERROR)), error, 1e-6);
                sum += error * error;
                ++used;
            }
            const double total = std::sqrt(sum / used);
            EXPECT_NEAR(Number(calibui::Text(rms, CCalibrationRMS::IDC_TOTAL_RMS)), total, 1e-6);
            // The snap tolerance starts as the total error and the vertex tolerance as half of it:
            // a total of 0.9 gives 0.9 and 0.45. Both must follow when a point is switched off.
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
        calibui::WhenOpen<CEnterLLLimits>([](CEnterLLLimits& ll) { calibui::EnterLatLonBox(ll, u"14", u"16", u"49", u"48"); });
        Press(limits, CCalibLimitScale::IDC_LATLONG);
        // The rectangle is given as left, top, right, bottom, so the largest y comes before the
        // smallest. It is read here because the page's fields are gone once the wizard has closed.
        limitsShown = DRect(Number(calibui::Text(limits, CCalibLimitScale::IDC_XMIN)),
                            Number(calibui::Text(limits, CCalibLimitScale::IDC_YMAX)),
                            Number(calibui::Text(limits, CCalibLimitScale::IDC_XMAX)),
                            Number(calibui::Text(limits, CCalibLimitScale::IDC_YMIN)));
        ASSERT_TRUE(Click(sheet, "Finish"));
    });
    EXPECT_TRUE(messages.shown.empty()) << (messages.shown.empty() ? "" : messages.shown[0]);

    // The box's extreme samples: the west and east corners on the southern
    // edge, the central meridian on the southern edge, the northern corners.
    const DPoint2 sw = Cs2cs(14, 48), se = Cs2cs(16, 48), s = Cs2cs(15, 48), nw = Cs2cs(14, 49), ne = Cs2cs(16, 49);
    ASSERT_FALSE(std::isnan(sw.x)) << "cs2cs missing";
    EXPECT_NEAR(limitsShown.left, sw.x, 1e-3);
    EXPECT_NEAR(limitsShown.right, se.x, 1e-3);
    // On UTM a parallel is lowest at the central meridian, here 15 degrees, and rises towards both
    // sides. The southern limit therefore comes from the middle of the edge, the northern one from
    // a corner.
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
    // Moved away from the fifth control point to test the warp between the points. The position is
    // overwritten by ApplyWarp, so GDAL has to be asked before.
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
    // The whole wizard counts as one step: undoing it once returns the calibration to no points
    // and the right limit to 1000.
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(doc->GetTabCalib().GetNumPoints(), 0);
    EXPECT_EQ(doc->m_Xmax, 1000);
}

TEST_F(TabletWizard, CancelOnAnyPageKeepsAllButTheDecimals)
{
    GiveDocumentPoints();
    // A full copy, taken before the first run, against which the document is compared after each
    // cancelled one.
    const CCalibrationObject before(doc->GetTabCalib());
    const auto steps = doc->GetUndoList().GetCount();
    const CWintabButton buttons = doc->m_WintabButton;
    for (int page = 0; page < 5; ++page) {
        SCOPED_TRACE(page);
        // Set anew for each page, because the run that cancels on page index 3 leaves 5 decimals
        // in the document.
        doc->m_Decimal = 3;
        doc->m_SnapTol = 7;
        RunWizard([&](CCalibrationDialog& sheet) {
            for (int i = 0; i < page; ++i) ASSERT_TRUE(Next(sheet));
            ASSERT_EQ(sheet.GetActiveIndex(), page);
            // Leaves a changed entry on the page that is cancelled. The decimals reach the
            // document at once and survive Cancel, while the limit of 5000 typed on the last page
            // must be dropped.
            if (page == 3) calibui::Enter(sheet.m_Final, CCalibFinalSettings::IDC_DECIMALS, u"5");
            if (page == 4) calibui::Enter(sheet.m_Limits, CCalibLimitScale::IDC_XMAX, u"5000");
            ASSERT_TRUE(Click(sheet, "Cancel"));
        });
        const CCalibrationObject& calib = doc->GetTabCalib();
        EXPECT_TRUE(calib == before);
        ASSERT_EQ(calib.GetNumPoints(), 5);
        // Compares the world y values one by one as well, so the check does not rest on the
        // equality operator alone.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(calib.GetPoint(i).m_WorldY, before.GetPoint(i).m_WorldY);
        EXPECT_EQ(calib.GetPointMarkers().GetCount(), 5);
        EXPECT_EQ(doc->m_Xmax, 1000);
        EXPECT_EQ(doc->m_XUnits, 100);
        EXPECT_EQ(doc->m_SnapTol, 7);
        EXPECT_EQ(doc->m_WintabButton.GetFunctionAt(0), buttons.GetFunctionAt(0));
        EXPECT_EQ(doc->GetUndoList().GetCount(), steps);
        EXPECT_EQ(doc->m_Decimal, page == 3 ? 5 : 3);
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TabletWizard, PointEntryStatusFollowsTheRowsShown)
{
    RunWizard([&](CCalibrationDialog& sheet) {
        ASSERT_TRUE(Next(sheet));
        CCalibrationEntry& entry = sheet.m_Entry;
        shrgui::CGridCtrl& grid = entry.m_Grid;
        // The texts of a new row in column order: number, use, id, tablet x and y, world x and y.
        // The loop below runs to COL_COUNT, so a new column needs a text here too.
        const char16_t* first[] = {u"1", u"Yes", u"", u"0", u"0", u"0.00", u"0.00"};
        for (int c = 0; c < CCalibrationEntry::COL_COUNT; ++c) EXPECT_EQ(grid.GetItemText(1, c), CString(first[c])) << c;
        EXPECT_EQ(grid.GetFocusCell(), shrgui::CCellID(1, 1));
        // the tablet's cells are the tablet's; a world cell takes numbers only
        EXPECT_FALSE(grid.EditCell(1, CCalibrationEntry::COL_TABLET_X));
        // The typing succeeds but the text is refused, and the cell goes back to its old value.
        ASSERT_TRUE(TypeCell(grid, 1, CCalibrationEntry::COL_WORLD_X, "abc"));
        EXPECT_EQ(grid.GetItemText(1, CCalibrationEntry::COL_WORLD_X), CString(u"0.00"));
        ASSERT_TRUE(TypeCell(grid, 1, CCalibrationEntry::COL_WORLD_X, "12.5"));
        EXPECT_EQ(entry.m_Points[0].m_WorldX, 12.5);
        // On the default Cartesian system the computed position is the entered one without any
        // conversion.
        EXPECT_EQ(entry.m_Points[0].m_CalcX, 12.5);
        ASSERT_TRUE(TypeCell(grid, 1, CCalibrationEntry::COL_ID, "P1"));
        EXPECT_EQ(entry.m_Points[0].m_Id, CString(u"P1"));

        // four points by pen and keyboard
        const QPoint places[4] = {{20, 30}, {300, 40}, {310, 260}, {30, 250}};
        const double world[4][2] = {{0, 0}, {1000, 0}, {1000, 800}, {0, 800}};
        grid.SetFocusCell(1, CCalibrationEntry::COL_TABLET_X);
        for (int i = 0; i < 4; ++i) {
            if (i > 0) Press(entry, CCalibrationEntry::IDC_ADD_POINT);
            PenPress(entry, places[i]);
            // the tip on the last row moves the focus back to row 1
            EXPECT_EQ(grid.GetFocusCell().row, 1);
            ASSERT_TRUE(TypeCell(grid, i + 1, CCalibrationEntry::COL_WORLD_X, std::to_string(world[i][0]).c_str()));
            ASSERT_TRUE(TypeCell(grid, i + 1, CCalibrationEntry::COL_WORLD_Y, std::to_string(world[i][1]).c_str()));
            // Two points leave the status invalid; the third, which is off their line, makes a fit
            // possible.
            if (i == 1) {
                EXPECT_FALSE(entry.IsStatusValid()) << "two points";
            }
        }
        EXPECT_TRUE(entry.IsStatusValid());
        EXPECT_TRUE(WizardButton(sheet, "&Next >")->isEnabled());
        // pressed twice on a row, it keeps one symbol and one label
        grid.SetFocusCell(2, CCalibrationEntry::COL_TABLET_X);
        PenPress(entry, QPoint(290, 45));
        // Four rows with a symbol and a label each make 8 objects. Had the second press added to
        // the old ones there would be 10.
        EXPECT_EQ(entry.m_PreviewObjects.GetCount(), 8);
        // other buttons and packets that cannot be fetched do nothing
        PenPress(entry, places[0], Qt::BackButton);
        entry.SendMessage(WT_PACKET, 987654, 0);
        EXPECT_EQ(entry.GetPointRows(), 4);

        // without a focused point row nothing is deleted
        grid.SetFocusCell(-1, -1);
        Press(entry, CCalibrationEntry::IDC_DELETE_POINT);
        EXPECT_EQ(entry.GetPointRows(), 4);
        // deleting the first row leaves three good rows: the status looks at them only
        grid.SetFocusCell(1, CCalibrationEntry::COL_TABLET_X);
        Press(entry, CCalibrationEntry::IDC_DELETE_POINT);
        EXPECT_EQ(entry.GetPointRows(), 3);
        EXPECT_EQ(grid.GetItemText(1, CCalibrationEntry::COL_NUMBER), CString(u"1"));
        // The cell keeps the text as it was typed, which std::to_string wrote with six decimals;
        // it is not formatted again when the row moves up.
        EXPECT_EQ(grid.GetItemText(1, CCalibrationEntry::COL_WORLD_X), CString(u"1000.000000"));
        EXPECT_TRUE(entry.IsStatusValid());
        EXPECT_EQ(calibui::Text(entry, CCalibrationEntry::IDC_STATUS), CString(u"Calibration status OK."));
        // Goes from three rows to two, which is too few for a fit, so Next is switched off. The
        // loop below removes the remaining two and shows that an empty table is also invalid.
        Press(entry, CCalibrationEntry::IDC_DELETE_POINT);
        Pump();
        EXPECT_FALSE(entry.IsStatusValid());
        EXPECT_FALSE(WizardButton(sheet, "&Next >")->isEnabled());
        for (int i = 0; i < 2; ++i) Press(entry, CCalibrationEntry::IDC_DELETE_POINT);
        EXPECT_EQ(entry.GetPointRows(), 0);
        EXPECT_FALSE(entry.IsStatusValid());

        // at most 256 rows
        for (int i = 0; i < 260; ++i) Press(entry, CCalibrationEntry::IDC_ADD_POINT);
        EXPECT_EQ(entry.GetPointRows(), CCalibrationObject::kMaxPoints);
    });
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(TabletWizard, ResidualsKeepThreePointsInUseAndNeedAUsableMethod)
{
    GiveDocumentPoints();
    RunWizard([&](CCalibrationDialog& sheet) {
        ASSERT_TRUE(Next(sheet));
        ASSERT_TRUE(Next(sheet));
        CCalibrationRMS& rms = sheet.m_RMS;
        EXPECT_EQ(calibui::Selected(rms, CCalibrationRMS::IDC_METHOD), CString(u"Affine"));
        // ToggleUse takes grid rows counted from 1. Rows 5 and 4 go out of use without complaint
        // and leave three points, the fewest permitted.
        rms.ToggleUse(5);
        rms.ToggleUse(4);
        EXPECT_TRUE(messages.shown.empty());
        // a fourth would leave fewer than three
        rms.ToggleUse(3);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0], "Plotix requires a minimum of 3 active calibration points.");
        EXPECT_EQ(rms.m_Grid.GetItemText(3, CCalibrationRMS::COL_USE), CString(u"Yes"));
        // the projective method needs four
        EXPECT_TRUE(calibui::Choose(rms, CCalibrationRMS::IDC_METHOD, u"Projective"));
        Pump();
        EXPECT_EQ(calibui::Text(rms, CCalibrationRMS::IDC_TOTAL_RMS), CString(u"Not Calibrated"));
        EXPECT_FALSE(WizardButton(sheet, "&Next >")->isEnabled());
        EXPECT_TRUE(WizardButton(sheet, "< &Back")->isEnabled());
        EXPECT_TRUE(calibui::Choose(rms, CCalibrationRMS::IDC_METHOD, u"Affine"));
        Pump();
        EXPECT_TRUE(WizardButton(sheet, "&Next >")->isEnabled());
        // the points out of use keep their world values as computed
        EXPECT_EQ(rms.m_Grid.GetItemText(5, CCalibrationRMS::COL_COMPUTED_X), CString(u"500.000"));
    });
}

TEST_F(TabletWizard, FinalSettingsCheckTheirEntriesOnNext)
{
    GiveDocumentPoints();
    RunWizard([&](CCalibrationDialog& sheet) {
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Next(sheet));
        CCalibFinalSettings& page = sheet.m_Final;
        // Each case names a field, a bad entry and the message it must cause. The limit of 5000 is
        // too large because the document's axis ends at 1000.
        const struct {
            int id;
            const char16_t* text;
            const char* message;
        } cases[] = {
            {CCalibFinalSettings::IDC_DECIMALS, u"12", "Value must be >= 0 and <= 9"},
            {CCalibFinalSettings::IDC_DECIMALS, u"nan", "Please enter a numeric value!"},
            {CCalibFinalSettings::IDC_SNAP_TOL, u"5000", "Tolerance value cannot exceed the project limits."},
            {CCalibFinalSettings::IDC_VERTEX_TOL, u"inf", "Please enter a numeric value!"},
            {CCalibFinalSettings::IDC_VERTEX_TOL, u"x1", "Please enter a numeric value!"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.message);
            messages.shown.clear();
            calibui::Enter(page, c.id, c.text);
            EXPECT_TRUE(messages.shown.empty()) << "leaving the field is quiet";
            // Next returns true here, since the button is enabled and the click is sent; what
            // matters is that the wizard stays on page index 3.
            EXPECT_FALSE(Next(sheet) && sheet.GetActiveIndex() != 3);
            Pump();
            EXPECT_EQ(sheet.GetActiveIndex(), 3);
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0], c.message);
            EXPECT_EQ(calibui::Text(page, c.id), CString());
            // The refused field has been emptied, so a valid value goes in before the next case;
            // otherwise Next would stop at this field again. After the last case the decimals are
            // 2 and both tolerances -1.
            calibui::Enter(page, c.id, c.id == CCalibFinalSettings::IDC_DECIMALS ? u"2" : u"-1");
        }
        // negative tolerances pass; the decimals reached the document at once
        EXPECT_EQ(doc->m_Decimal, 2);
        EXPECT_EQ(calibui::Text(page, CCalibFinalSettings::IDC_SAMPLE), CString(u"123.12"));
        messages.shown.clear();
        ASSERT_TRUE(Next(sheet));
        EXPECT_EQ(sheet.GetActiveIndex(), 4);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_EQ(sheet.m_SnapTol, -1);
        EXPECT_EQ(sheet.m_VertexTol, -1);
    });
}

TEST_F(TabletWizard, LogarithmicLimitsShowRealValuesAndStoreLogValues)
{
    CCalibrationObject calib;
    calib.m_XAxisType = AXIS_LOGARITHMIC;
    // World x is entered as real values but fitted as logarithms: 1 becomes 0, 1000 becomes 3 and
    // 1.5 about 0.176.
    const double pts[4][4] = {{100, 100, 1, 0}, {5100, 100, 1000, 0}, {5100, 4100, 1000, 800}, {100, 4100, 1.5, 810}};
    SetPointsInUse(calib, pts);
    doc->GetTabCalib() = calib;
    // The document stores a logarithmic axis in decades: 0 to 3 stands for 1 to 1000, and at 0.3
    // decades per inch the axis is 10 inches long.
    doc->m_Xmin = 0, doc->m_Xmax = 3, doc->m_XUnits = 0.3;
    RunWizard([&](CCalibrationDialog& sheet) {
        ASSERT_TRUE(Next(sheet));
        ASSERT_TRUE(Next(sheet));
        // Computed X on the logarithmic axis is the base-10 logarithm
        EXPECT_EQ(sheet.m_RMS.m_Grid.GetItemText(2, CCalibrationRMS::COL_COMPUTED_X), CString(u"3.000"));
        ASSERT_TRUE(Next(sheet));
        ASSERT_TRUE(Next(sheet));
        CCalibLimitScale& page = sheet.m_Limits;
        for (int visit = 0; visit < 2; ++visit) {
            SCOPED_TRACE(visit);
            EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XMIN), CString(u"1.000"));
            EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XMAX), CString(u"1000.000"));
            // The scale is shown in real units per inch, (1000 - 1) / 10 = 99.9, although the
            // document holds 0.3.
            EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XSCALE), CString(u"99.900"));
            EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XLENGTH), CString(u"10.000"));
            // Back stores what is shown; Next shows it again the same
            ASSERT_TRUE(Back(sheet));
            // Leaving the page converts the shown 1000 back to its logarithm. The second visit
            // would reveal a conversion that is applied twice or left out.
            EXPECT_NEAR(page.m_Xmax, 3, 1e-12);
            ASSERT_TRUE(Next(sheet));
        }
        ASSERT_TRUE(Click(sheet, "Finish"));
    });
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_NEAR(doc->m_Xmin, 0, 1e-12);
    EXPECT_NEAR(doc->m_Xmax, 3, 1e-12);
    // Converting back at Finish gives 3 decades over 10 inches, which is 0.3 again.
    EXPECT_NEAR(doc->m_XUnits, 0.3, 1e-9);
}

TEST_F(TabletWizard, LimitsAndScalesAreCheckedAtFinish)
{
    GiveDocumentPoints();
    // The fields are typed in the order listed into a page that starts with limits from 0 to 1000
    // and 100 units per inch. The scale must have the sign of maximum minus minimum, so 10 is
    // wrong once the axis runs from 100 down to 0.
    const struct {
        std::vector<std::pair<int, const char16_t*>> fields;
        const char* message;
    } cases[] = {
        {{{CCalibLimitScale::IDC_XMAX, u"0"}}, "Map limits cannot be equal.  Please change the minimum or maximum value for the map limits."},
        {{{CCalibLimitScale::IDC_XMIN, u"100"}, {CCalibLimitScale::IDC_XMAX, u"0"}, {CCalibLimitScale::IDC_XSCALE, u"10"}},
         "Map unit value must be a negative value."},
        {{{CCalibLimitScale::IDC_XSCALE, u"-10"}}, "Map unit value must be a positive value."},
        {{{CCalibLimitScale::IDC_XSCALE, u"0"}}, "Map unit value cannot be equal to zero."},
        {{{CCalibLimitScale::IDC_XLENGTH, u"0.5"}}, "Value must be >= 1 and <= 300"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        messages.shown.clear();
        RunWizard([&](CCalibrationDialog& sheet) {
            for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(sheet));
            for (const auto& [id, text] : c.fields) calibui::Type(sheet.m_Limits, id, text);
            // Finish can be clicked, so the refusal shows in the sheet being open still. Cancel
            // below closes it before the next case starts.
            EXPECT_FALSE(Click(sheet, "Finish") && !calibui::IsOpen(sheet));
            EXPECT_TRUE(calibui::IsOpen(sheet));
            ASSERT_TRUE(Click(sheet, "Cancel"));
        });
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_NE(messages.shown[0].find(c.message), std::string::npos) << messages.shown[0];
        EXPECT_EQ(doc->m_Xmax, 1000);
    }
    // a negative scale with a reversed axis passes and reaches the document positive
    RunWizard([&](CCalibrationDialog& sheet) {
        // From 1000 down to 0 the scale has to be typed as -100. The document keeps the direction
        // in its limits and stores the scale as 100.
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(sheet));
        calibui::Type(sheet.m_Limits, CCalibLimitScale::IDC_XMIN, u"1000");
        calibui::Type(sheet.m_Limits, CCalibLimitScale::IDC_XMAX, u"0");
        calibui::Type(sheet.m_Limits, CCalibLimitScale::IDC_XSCALE, u"-100");
        ASSERT_TRUE(Click(sheet, "Finish"));
    });
    EXPECT_EQ(doc->m_Xmin, 1000);
    EXPECT_EQ(doc->m_Xmax, 0);
    EXPECT_EQ(doc->m_XUnits, 100);
}

TEST_F(TabletWizard, LimitsFromSourcesAndLengthsAsShown)
{
    GiveDocumentPoints();
    // without a projection the project's extents give way to the calibration
    AddLine(5000);
    RunWizard([&](CCalibrationDialog& sheet) {
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(sheet));
        CCalibLimitScale& page = sheet.m_Limits;
        // Without an active projection there is nothing to convert degrees with, so the button is
        // off.
        EXPECT_FALSE(calibui::Enabled(page, CCalibLimitScale::IDC_LATLONG));
        EXPECT_TRUE(calibui::Choose(page, CCalibLimitScale::IDC_SOURCE, u"Project Extents"));
        calibui::SetChecked(page, CCalibLimitScale::IDC_FROM_SOURCE, true);
        Press(page, CCalibLimitScale::IDC_FROM_SOURCE);
        // Project extents were chosen, but on a Cartesian system the source falls back to 0; the
        // same choice under a projection gives 1 in the last test.
        EXPECT_EQ(sheet.m_Calib.m_LimitsSource, 0);
        // the points' extents grown by a tenth on each side: x -100 to 1100
        EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XMIN), CString(u"-100.000"));
        EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XMAX), CString(u"1100.000"));
        EXPECT_FALSE(calibui::Checked(page, CCalibLimitScale::IDC_PROPORTIONAL));
        // The axis keeps its 10 inches, so 1200 units from -100 to 1100 make 120 per inch.
        EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XSCALE), CString(u"120.000"));
        ASSERT_TRUE(Click(sheet, "Finish"));
    });
    EXPECT_EQ(doc->GetTabCalib().m_LimitsSource, 0);
    EXPECT_EQ(doc->m_LimitsFromBasis, 1);
    EXPECT_NEAR(doc->m_Xmin, -100, 1e-9);

    // with 0 decimals a 7.4-inch axis shows 7 inches and the scale follows it
    doc->m_Decimal = 0;
    doc->m_LimitsFromBasis = 0;
    doc->m_Xmin = 0, doc->m_Xmax = 740, doc->m_XUnits = 100;
    RunWizard([&](CCalibrationDialog& sheet) {
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(sheet));
        EXPECT_EQ(calibui::Text(sheet.m_Limits, CCalibLimitScale::IDC_XLENGTH), CString(u"7"));
        // Worked out from the length as shown: 740 / 7 is 105.7, displayed as 106. Finish then
        // stores the displayed figure, not the original 100.
        EXPECT_EQ(calibui::Text(sheet.m_Limits, CCalibLimitScale::IDC_XSCALE), CString(u"106"));
        ASSERT_TRUE(Click(sheet, "Finish"));
    });
    EXPECT_NEAR(doc->m_XUnits, 106, 1e-9);

    // on a centimetre page the lengths are at least 2.54
    doc->m_Decimal = 3;
    GetGlobalOptions().SetPageUnits(2);
    for (const char16_t* length : {u"2", u"3"}) {
        messages.shown.clear();
        RunWizard([&](CCalibrationDialog& sheet) {
            for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(sheet));
            EXPECT_EQ(calibui::Text(sheet.m_Limits, CCalibLimitScale::IDC_XSCALE_LABEL), CString(u"&1.0 cm. ="));
            calibui::Enter(sheet.m_Limits, CCalibLimitScale::IDC_XLENGTH, length);
            Click(sheet, "Finish");
            // A length of 2 is refused and leaves the wizard open, so it has to be cancelled; with
            // 3 Finish has closed it already.
            if (calibui::IsOpen(sheet)) Click(sheet, "Cancel");
        });
        if (CString(length) == CString(u"2")) {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0], "Length must exceed 2.540000.  Please specify another length value.");
        } else {
            EXPECT_TRUE(messages.shown.empty());
            // 740 map units over 3 cm: per inch again
            EXPECT_NEAR(doc->m_XUnits, 740 / 3.0 * 2.54, 1e-3);
        }
    }
    // The page units are a global option and would otherwise carry over into later tests.
    GetGlobalOptions().SetPageUnits(1);
}

TEST_F(TabletWizard, ALatitudeBoxThatCannotBeProjectedKeepsTheLimits)
{
    GiveDocumentPoints();
    ProjectDocumentOnUtm33();
    RunWizard([&](CCalibrationDialog& sheet) {
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(sheet));
        CCalibLimitScale& page = sheet.m_Limits;
        const CString before = calibui::Text(page, CCalibLimitScale::IDC_XMAX);
        // Latitudes of 170 and 120 degrees lie beyond the pole and have no place in the
        // projection. The limits on the page must stay as they were, with a single message.
        calibui::WhenOpen<CEnterLLLimits>([](CEnterLLLimits& ll) { calibui::EnterLatLonBox(ll, u"14", u"16", u"170", u"120"); });
        Press(page, CCalibLimitScale::IDC_LATLONG);
        EXPECT_EQ(calibui::Text(page, CCalibLimitScale::IDC_XMAX), before);
        ASSERT_TRUE(Click(sheet, "Cancel"));
    });
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_NE(messages.shown[0].find("cannot be projected"), std::string::npos);
}

TEST_F(TabletWizard, MarkersStandAtTheWarpedSourcesOfThePoints)
{
    GiveDocumentPoints();
    CCalibrationObject& calib = doc->GetTabCalib();
    CCalibPoint off = calib.GetPoint(4);
    off.m_InUse = false;
    calib.SetPoint(4, off);
    // Refits with the four remaining points, so that ApplyWarp below gives the positions the
    // markers should have.
    ASSERT_TRUE(calib.BuildGeoRef(calib.m_WarpMethod, false));
    for (bool activeOnly : {false, true}) {
        SCOPED_TRACE(activeOnly);
        activeOnly ? calib.CreateActivePointMarkers(doc.get()) : calib.CreateAllPointMarkers(doc.get());
        const CDisplayList& markers = calib.GetPointMarkers();
        // Both passes use the same calibration, so the second call has to replace the five markers
        // of the first.
        ASSERT_EQ(markers.GetCount(), activeOnly ? 4 : 5);
        int i = 0;
        for (const CDrawObject* m = markers.GetFirstObject(); m; m = markers.GetNextObject(m), ++i) {
            // Markers show where the fit puts the tablet position, which differs from the entered
            // world position by the residual. Indices agree in both passes because the unused
            // point is the last.
            DPoint2 world(calib.GetPoint(i).m_SrcX, calib.GetPoint(i).m_SrcY);
            ASSERT_TRUE(calib.ApplyWarp(&world, 1));
            EXPECT_NEAR(m->GetRealPoints()[0].x, world.x, 1e-9);
            EXPECT_NEAR(m->GetRealPoints()[0].y, world.y, 1e-9);
            const DPoint2 logical = doc->GetWorldToLogicalMatrix().Transform(world);
            EXPECT_NEAR(m->GetLogicalPoints()[0].x, logical.x, 1e-6);
        }
    }
}

TEST_F(TabletWizard, LatitudeLongitudePointsAreComputedInTheProjection)
{
    // world positions in degrees on UTM zone 33 north
    CCalibrationObject calib;
    calib.m_UseCoordSys = 1;
    calib.m_CoordSysActive = 1;
    calib.GetProjCalib().SetGCSDef(calibtest::Utm33());
    calib.SetCalibUnits(6);
    const double pts[4][4] = {{100, 100, 14.5, 48.0}, {5100, 100, 15.5, 48.02}, {5100, 4100, 15.52, 48.7}, {100, 4100, 14.49, 48.71}};
    SetPointsInUse(calib, pts);
    doc->GetTabCalib() = calib;
    doc->m_Decimal = 4;
    RunWizard([&](CCalibrationDialog& sheet) {
        EXPECT_NE(calibui::Text(sheet.m_Settings, CCalibrationSettings::IDC_DETAILS).Find(u"33"), -1);
        ASSERT_TRUE(Next(sheet));
        ASSERT_TRUE(Next(sheet));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // World x holds the longitude and y the latitude, the order in which Cs2cs takes them.
            // The computed columns must show the projected metres, not the degrees entered.
            const DPoint2 expected = Cs2cs(pts[i][2], pts[i][3]);
            ASSERT_FALSE(std::isnan(expected.x)) << "cs2cs missing";
            EXPECT_NEAR(Number(sheet.m_RMS.m_Grid.GetItemText(i + 1, CCalibrationRMS::COL_COMPUTED_X)), expected.x, 1e-3);
            EXPECT_NEAR(Number(sheet.m_RMS.m_Grid.GetItemText(i + 1, CCalibrationRMS::COL_COMPUTED_Y)), expected.y, 1e-3);
        }
        ASSERT_TRUE(Click(sheet, "Cancel"));
    });
    EXPECT_TRUE(messages.shown.empty()) << (messages.shown.empty() ? "" : messages.shown[0]);
}

TEST_F(TabletWizard, ChoosingCartesianTakesThePointsOutOfTheOldProjection)
{
    GiveDocumentPoints();
    ProjectDocumentOnUtm33();
    RunWizard([&](CCalibrationDialog& sheet) {
        CCalibrationSettings& page = sheet.m_Settings;
        // Cancel in the Assign dialog changes nothing
        calibui::WhenOpen<CCRSSelectDlg>([](CCRSSelectDlg& dlg) { Press(dlg, IDCANCEL); });
        Press(page, CCalibrationSettings::IDC_COORD_SYSTEM);
        EXPECT_EQ(sheet.m_Calib.m_CoordSysActive, 1);
        calibui::WhenOpen<CCRSSelectDlg>([](CCRSSelectDlg& dlg) {
            Press(dlg, CCRSSelectDlg::IDC_CARTESIAN);
            Press(dlg, IDOK);
        });
        Press(page, CCalibrationSettings::IDC_COORD_SYSTEM);
        EXPECT_EQ(sheet.m_Calib.m_UseCoordSys, 0);
        EXPECT_EQ(sheet.m_Calib.m_CoordSysActive, 0);
        // Find returns 0, so the description has to begin with these words and not merely contain
        // them.
        EXPECT_EQ(calibui::Text(page, CCalibrationSettings::IDC_DETAILS).Find(u"Cartesian Coordinate System"), 0);
        ASSERT_TRUE(Next(sheet));
        ASSERT_TRUE(Click(sheet, "Cancel"));
    });
    // The wizard works on a calibration of its own: the sheet had switched to Cartesian, yet after
    // Cancel the document's projection is still active.
    EXPECT_EQ(doc->GetTabCalib().m_CoordSysActive, 1);
    EXPECT_TRUE(messages.shown.empty()) << (messages.shown.empty() ? "" : messages.shown[0]);
}

TEST_F(TabletWizard, ProjectExtentsGoThroughLatitudeLongitudeIntoTheWorkingSystem)
{
    GiveDocumentPoints();
    ProjectDocumentOnUtm33();
    AddLine(500000);
    AddLine(510000);
    doc->m_Decimal = 6;  // the objects' extent is small in one axis
    DRect extents;
    // Taken before the wizard runs, as the figures expected on the page and afterwards in the
    // document.
    doc->GetRealObjectExtents(extents);
    RunWizard([&](CCalibrationDialog& sheet) {
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(Next(sheet));
        CCalibLimitScale& page = sheet.m_Limits;
        EXPECT_TRUE(calibui::Choose(page, CCalibLimitScale::IDC_SOURCE, u"Project Extents"));
        calibui::SetChecked(page, CCalibLimitScale::IDC_FROM_SOURCE, true);
        Press(page, CCalibLimitScale::IDC_FROM_SOURCE);
        EXPECT_EQ(sheet.m_Calib.m_LimitsSource, 1);
        // The extents pass through latitude and longitude and back into the same system, so they
        // should return unchanged within 1e-3, without the added tenth that the points' extents
        // get.
        EXPECT_NEAR(Number(calibui::Text(page, CCalibLimitScale::IDC_XMIN)), extents.left, 1e-3);
        EXPECT_NEAR(Number(calibui::Text(page, CCalibLimitScale::IDC_XMAX)), extents.right, 1e-3);
        EXPECT_NEAR(Number(calibui::Text(page, CCalibLimitScale::IDC_YMAX)), extents.top, 1e-3);
        ASSERT_TRUE(Click(sheet, "Finish"));
    });
    EXPECT_TRUE(messages.shown.empty()) << (messages.shown.empty() ? "" : messages.shown[0]);
    EXPECT_NEAR(doc->m_Xmin, extents.left, 1e-3);
    EXPECT_EQ(doc->GetTabCalib().m_LimitsSource, 1);
}
