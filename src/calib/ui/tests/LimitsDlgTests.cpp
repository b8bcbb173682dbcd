// The latitude/longitude limits dialog and the project limits and scale
// dialog offscreen: typed values, the checks of OK with their messages,
// logarithmic axes and centimetre pages, and what Cancel leaves.
#include "DialogTestSupport.h"

#include <plotix_test/Calibration.h>
#include <plotix_test/ModalAnswer.h>
#include <plotix_test/TypingAfterWarning.h>
#include "calib/ui/CoordinateSystemCommands.h"
#include "calib/ui/EnterLLLimits.h"
#include "calib/ui/LimitScaleDlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using calibui::Enter;
using calibui::Press;
using calibui::RunModal;
using calibui::Type;

namespace {

// Each test gets a fresh fixture, and with it a presenter that starts out empty. Tests that loop
// over cases share that one presenter for the whole loop, so they clear it at the top of each
// pass.
class LimitsDlgTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Qt allows no widget before the application
    // object exists, so this has to come ahead of any dialog built in a test body.
    static void SetUpTestSuite() { calibui::EnsureApp(); }
    plotix_test::InstalledPresenter messages{plotix_test::kAllowRepeats};
};

// A 10 by 10 inch page for the dialog. The size stays in inches whatever the units: pageUnits 1
// shows lengths in inches, 2 in centimetres, so the same page reads 10 or 25.4. No object extents
// are set; a test that needs them adds its own callback.
LimitScaleDocument Document(int pageUnits)
{
    LimitScaleDocument doc;
    doc.pageUnits = pageUnits;
    doc.pageWidthInches = 10;
    doc.pageHeightInches = 10;
    // Three decimals are fixed here, so values read back from a field are rounded. 2000 / 8.05 =
    // 248.4472... reads as 248.447, which is why such fields are compared within 1e-3 and the
    // dialog's members more tightly.
    doc.formatFixed = [](double v) {
        CString s;
        s.Format(u"%.3lf", v);
        return s;
    };
    return doc;
}

// std::stod stops at the first character that is not part of the number, so "8.05 in" gives 8.05.
// It throws on text without a leading number, so use it only on fields known to hold one.
double FieldValue(CWnd& dlg, int id) { return std::stod(calibui::Text(dlg, id).ToUtf8()); }

}  // namespace

TEST_F(LimitsDlgTest, LatitudeLongitudeRanges)
{
    struct Case {
        // The members follow the argument order of EnterLatLonBox: for latitude the maximum comes
        // before the minimum.
        const char16_t *lonMin, *lonMax, *latMax, *latMin;
        bool accepted;
        const char* message;  // the first box
    } cases[] = {
        {u"-200", u"170", u"45", u"40", true, nullptr},
        {u"-10", u"10", u"120", u"40", true, nullptr},
        {u"5", u"5", u"40", u"40", false, "Longitude minimum must be less than the longitude maxium."},
        {u"5", u"6", u"40", u"40", false, "Latitude minimum must be less than the latitude maxium."},
        {u"nan", u"6", u"40", u"30", false, "Please enter a number."},
        {u"-inf", u"6", u"40", u"30", false, "Please enter a number."},
        {u"-361", u"6", u"40", u"30", false, "Please enter a number between -360 and 360."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.lonMin).ToUtf8());
        // The presenter outlives the pass; without this the message of an earlier case would still
        // be shown[0].
        messages.Clear();
        // Must be alive during the modal run: its timer closes a message box of the class library,
        // whose own modal loop would otherwise hold up the OK press inside the callback.
        calibui::BoxCloser boxes;
        CEnterLLLimits dlg;
        const INT_PTR result = RunModal(dlg, [&] {
            calibui::EnterLatLonBox(dlg, c.lonMin, c.lonMax, c.latMax, c.latMin);
        });
        // A refused OK leaves the dialog open, and RunModal then cancels it. IDCANCEL therefore
        // stands for "refused" here.
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
        // A message can arrive by two ways, the error reporter or a box of the class library. Both
        // lists are joined so that a case need not say which one it expects; the reporter's texts
        // come first in the joined list.
        std::vector<std::string> shown = messages.Shown();
        shown.insert(shown.end(), boxes.texts.begin(), boxes.texts.end());
        if (c.message) {
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown[0], c.message);
        } else {
            EXPECT_TRUE(shown.empty());
            // The longitude is kept as typed: -200 stays -200 and is not wrapped to 160.
            EXPECT_EQ(dlg.m_LonMin, std::stod(CString(c.lonMin).ToUtf8()));
        }
    }
}

// Follows one axis through a chain of edits in which each step starts from the values the step
// before left, so the order of the entries matters. A new limit keeps the scale and changes the
// length; a new length keeps the limits and changes the scale.
TEST_F(LimitsDlgTest, TypedLimitsAndLengthsBecomeCalibrationValues)
{
    CCalibrationObject calib;
    CLimitScaleDlg dlg(calib, Document(1));
    dlg.m_Xmin = 0, dlg.m_Xmax = 1000, dlg.m_Ymin = 0, dlg.m_Ymax = 1000;
    const INT_PTR result = RunModal(dlg, [&] {
        EXPECT_EQ(FieldValue(dlg, CLimitScaleDlg::IDC_XSCALE), 100.0);  // 1000 over the 10-inch page
        EXPECT_TRUE(calibui::Checked(dlg, CLimitScaleDlg::IDC_PROPORTIONAL));
        // The range shrinks to 1000 - 500 = 500 and the scale stays 100, so the length becomes 500
        // / 100 = 5 inches.
        Enter(dlg, CLimitScaleDlg::IDC_XMIN, u"500");  // x minimum keeps the source
        EXPECT_TRUE(calibui::Checked(dlg, CLimitScaleDlg::IDC_FROM_SOURCE));
        EXPECT_EQ(FieldValue(dlg, CLimitScaleDlg::IDC_XLENGTH), 5.0);
        Enter(dlg, CLimitScaleDlg::IDC_XMAX, u"2500");
        EXPECT_FALSE(calibui::Checked(dlg, CLimitScaleDlg::IDC_FROM_SOURCE));
        Enter(dlg, CLimitScaleDlg::IDC_XLENGTH, u"0.5");  // outside 1 to 500: nothing changes
        EXPECT_EQ(FieldValue(dlg, CLimitScaleDlg::IDC_XSCALE), 100.0);
        // The limits are now 500 to 2500, so 2000 / 8 = 250 units per inch. With proportional on,
        // y takes the same scale and its length becomes 1000 / 250 = 4 inches.
        Enter(dlg, CLimitScaleDlg::IDC_XLENGTH, u"8");
        EXPECT_EQ(FieldValue(dlg, CLimitScaleDlg::IDC_XSCALE), 250.0);
        EXPECT_EQ(FieldValue(dlg, CLimitScaleDlg::IDC_YSCALE), 250.0);  // proportional
        EXPECT_EQ(FieldValue(dlg, CLimitScaleDlg::IDC_YLENGTH), 4.0);
        // A step of the length's spin: 8.05 inches.
        auto* up = dlg.GetDlgItem(CLimitScaleDlg::IDC_XSPIN)->GetWidget()->findChild<QToolButton*>("up");
        // A failed ASSERT leaves only this callback. RunModal then cancels the open dialog, and
        // the check for IDOK after the run stops the test.
        ASSERT_NE(up, nullptr);
        up->click();
        EXPECT_EQ(calibui::Text(dlg, CLimitScaleDlg::IDC_XLENGTH), CString(u"8.05 in"));
        EXPECT_NEAR(FieldValue(dlg, CLimitScaleDlg::IDC_XSCALE), 2000 / 8.05, 1e-3);
        Press(dlg, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_Xmin, 500);
    EXPECT_EQ(dlg.m_Xmax, 2500);
    // Compared at full precision, so the member has to hold the computed scale and not the three
    // decimals shown in the field.
    EXPECT_DOUBLE_EQ(dlg.m_XScale, 2000 / 8.05);
    EXPECT_DOUBLE_EQ(dlg.m_YScale, 2000 / 8.05);
    EXPECT_FALSE(dlg.m_LimitsFromSource);
    EXPECT_EQ(calib.m_LimitsSource, 1);
}

// The length bounds of 1 and 500 inches appear here as 2.54 and 1270 cm. 1270 itself passes and
// 1271 does not, so the upper bound is inclusive.
TEST_F(LimitsDlgTest, OkChecksFieldsAndLengthsOnACentimetrePage)
{
    struct Case {
        int id;
        const char16_t* text;
        const char* message;
    } cases[] = {
        {CLimitScaleDlg::IDC_XLENGTH, u"2", "Length must exceed 2.540000.  Please specify another length value."},
        {CLimitScaleDlg::IDC_YLENGTH, u"1270", nullptr},
        {CLimitScaleDlg::IDC_YLENGTH, u"1271", "Length must not exceed 1270.000000.  Please specify another length value."},
        {CLimitScaleDlg::IDC_XMAX, u"0", "Map limits cannot be equal.  Please change the minimum or maximum value for the map limits."},
        {CLimitScaleDlg::IDC_YMIN, u"abc", "Please enter a numeric value!"},
        {CLimitScaleDlg::IDC_XSCALE, u"0", "Map unit value cannot be equal to zero."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        messages.Clear();
        CCalibrationObject calib;
        CLimitScaleDlg dlg(calib, Document(2));
        dlg.m_Xmin = 0, dlg.m_Xmax = 1000, dlg.m_Ymin = 0, dlg.m_Ymax = 1000;
        const INT_PTR result = RunModal(dlg, [&] {
            EXPECT_EQ(calibui::Text(dlg, CLimitScaleDlg::IDC_XSCALE_LABEL), CString(u"&1.0 cm. ="));
            EXPECT_EQ(calibui::Text(dlg, CLimitScaleDlg::IDC_XLENGTH_UNITS), CString(u"cm"));
            // The 10-inch page in centimetres: 10 * 2.54 = 25.4.
            EXPECT_NEAR(FieldValue(dlg, CLimitScaleDlg::IDC_XLENGTH), 25.4, 1e-9);
            // Type sends no kill-focus message, unlike Enter, so the entry is still pending when
            // OK is pressed and OK itself has to read and check it.
            Type(dlg, c.id, c.text);
            Press(dlg, IDOK);
        });
        EXPECT_EQ(result, c.message ? IDCANCEL : IDOK);
        if (c.message) {
            // Exactly one box: a refused field must not set off further messages from the fields
            // that depend on it.
            ASSERT_EQ(messages.texts.size(), 1u);
            EXPECT_EQ(messages.Text(0), c.message);
        } else {
            EXPECT_TRUE(messages.texts.empty());
            EXPECT_NEAR(dlg.m_YScale, dlg.m_XScale, 1e-9);  // proportional: y takes x
        }
    }
}

// A length or limit refused on OK keeps the focus with its text selected,
// so what is typed next replaces it and a second Enter takes it.
TEST_F(LimitsDlgTest, TypingAfterAWarningOnOkReplacesTheRefusedEntry)
{
    // Installed on top of the fixture's presenter for this test; the checks below read this one,
    // not messages.
    plotix_test::InstalledPresenter boxes{plotix_test::kShowBoxes | plotix_test::kAllowRepeats};
    boxes.whileShown = plotix_test::ShowAndAcceptBox;
    const struct {
        int id;
        const char *refused, *typed;
    } cases[] = {{CLimitScaleDlg::IDC_XLENGTH, "1271", "30"}, {CLimitScaleDlg::IDC_YMIN, "abc", "10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        boxes.Clear();
        CCalibrationObject calib;
        CLimitScaleDlg dlg(calib, Document(2));
        dlg.m_Xmin = 0, dlg.m_Xmax = 1000, dlg.m_Ymin = 0, dlg.m_Ymax = 1000;
        // Declared outside the callback so that what was seen after the warning can be checked
        // once the modal run is over.
        plotix_test::AfterWarning after;
        const INT_PTR result = RunModal(dlg, [&] {
            auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(c.id)->GetWidget());
            ASSERT_NE(edit, nullptr);
            after = plotix_test::TypeAfterWarning(edit, QString::fromLatin1(c.refused), Qt::Key_Return,
                                                  QString::fromLatin1(c.typed));
            // The second Enter. The replacement is valid (30 cm lies within 2.54 to 1270, and a y
            // minimum of 10 differs from the maximum of 1000), so this one closes the dialog with
            // IDOK.
            QTest::keyClick(edit, Qt::Key_Return);
        });
        EXPECT_EQ(boxes.texts.size(), 1u) << boxes.Last();
        EXPECT_TRUE(after.focusBack);
        // The whole refused text has to be selected; otherwise the new digits would be added to it
        // instead of replacing it.
        EXPECT_EQ(after.selected, QString::fromLatin1(c.refused));
        EXPECT_EQ(after.typed, QString::fromLatin1(c.typed));
        EXPECT_EQ(result, IDOK);
    }
}

// On a logarithmic axis the members hold base-10 logarithms while the fields show real values: a
// stored 0 to 2 is shown as 1 to 100, and typed limits of 1 and 1000 are stored as 0 and 3.
TEST_F(LimitsDlgTest, ALogarithmicAxisIsShownRealAndStoredAsLogarithms)
{
    CCalibrationObject calib;
    calib.m_XAxisType = AXIS_LOGARITHMIC;
    CLimitScaleDlg dlg(calib, Document(1));
    dlg.m_Xmin = 0, dlg.m_Xmax = 2, dlg.m_Ymin = 0, dlg.m_Ymax = 1000;
    dlg.m_YScale = 50;  // scales that differ are each taken from the page
    dlg.m_ClipOnExport = 1;
    const INT_PTR result = RunModal(dlg, [&] {
        EXPECT_EQ(FieldValue(dlg, CLimitScaleDlg::IDC_XMAX), 100.0);
        EXPECT_FALSE(calibui::Enabled(dlg, CLimitScaleDlg::IDC_CLIP));
        // The box is cleared as well as disabled, although m_ClipOnExport was 1 before the run;
        // after OK the member is 0 too.
        EXPECT_FALSE(calibui::Checked(dlg, CLimitScaleDlg::IDC_CLIP));
        Enter(dlg, CLimitScaleDlg::IDC_XMIN, u"1");
        Enter(dlg, CLimitScaleDlg::IDC_XMAX, u"1000");
        calibui::SetChecked(dlg, CLimitScaleDlg::IDC_PROPORTIONAL, false);
        Enter(dlg, CLimitScaleDlg::IDC_XSCALE, u"100");
        // Lengths are worked out on the real values: (1000 - 1) / 100 = 9.99 inches.
        EXPECT_NEAR(FieldValue(dlg, CLimitScaleDlg::IDC_XLENGTH), 9.99, 1e-9);
        Press(dlg, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_DOUBLE_EQ(dlg.m_Xmin, 0);
    EXPECT_DOUBLE_EQ(dlg.m_Xmax, 3);
    // The scale is stored in logarithms per inch with the same axis length: 3 / 9.99 = 0.3003,
    // which equals 100 * 3 / 999.
    EXPECT_NEAR(dlg.m_XScale, 100.0 * 3 / 999, 1e-9);
    EXPECT_EQ(dlg.m_ClipOnExport, 0);
}

TEST_F(LimitsDlgTest, SourcesAndCancel)
{
    // Two points: only the project's extents are offered, also for a remembered calibration source.
    CCalibrationObject calib = plotix_test::WithPoints({plotix_test::CalibPoint(0, 0, 10, 10), plotix_test::CalibPoint(5, 5, 20, 30)});
    calib.m_LimitsSource = 0;
    LimitScaleDocument doc = Document(1);
    // The rectangle is given as left, top, right, bottom with the larger y as top, so y maximum is
    // expected to read 400. Returning true says that there are extents.
    doc.objectExtents = [](DRect& r) {
        r = DRect(-50, 400, 350, -100);
        return true;
    };
    CLimitScaleDlg dlg(calib, doc);
    dlg.m_LimitsFromSource = false;
    const INT_PTR result = RunModal(dlg, [&] {
        ASSERT_EQ(calibui::Combo(dlg, CLimitScaleDlg::IDC_SOURCE)->count(), 1);
        EXPECT_EQ(calibui::Selected(dlg, CLimitScaleDlg::IDC_SOURCE), CString(u"Project Extents"));
        calibui::SetChecked(dlg, CLimitScaleDlg::IDC_FROM_SOURCE, true);
        // SetChecked only changes the state of the box and Press only sends the click message, so
        // both are needed, state first, for the dialog to react as it would to a user.
        Press(dlg, CLimitScaleDlg::IDC_FROM_SOURCE);
        EXPECT_EQ(FieldValue(dlg, CLimitScaleDlg::IDC_XMIN), -50);
        EXPECT_EQ(FieldValue(dlg, CLimitScaleDlg::IDC_YMAX), 400);
        // Cancel follows.
    });
    // The caller takes nothing after Cancel; the source is the calibration's only from OK on.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(calib.m_LimitsSource, 0);
}

TEST_F(LimitsDlgTest, ALatitudeLongitudeBoxThatCannotBeProjectedLeavesTheLimits)
{
    CCalibrationObject calib = plotix_test::WithPoints({});
    calib.m_UseCoordSys = 1;
    calib.m_CoordSysActive = 1;
    calib.GetProjCalib().SetGCSDef(plotix_test::Utm33());
    CLimitScaleDlg dlg(calib, Document(1));
    dlg.m_Xmin = 0, dlg.m_Xmax = 1000, dlg.m_Ymin = 0, dlg.m_Ymax = 1000;
    RunModal(dlg, [&] {
        ASSERT_TRUE(calibui::Enabled(dlg, CLimitScaleDlg::IDC_LATLONG));
        // Has to be set up before the button is pressed: the press does not return until the
        // nested dialog closes, and it is the waiting timer that fills in and closes that dialog.
        calibui::WhenOpen<CEnterLLLimits>([](CEnterLLLimits& ll) {
            calibui::EnterLatLonBox(ll, u"14", u"16", u"170", u"120");
        });
        Press(dlg, CLimitScaleDlg::IDC_LATLONG);
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_NE(messages.Text(0).find("cannot be projected"), std::string::npos);
        EXPECT_EQ(FieldValue(dlg, CLimitScaleDlg::IDC_XMAX), 1000);
        // The box is kept in the calibration.
        EXPECT_EQ(calib.GetProjCalib().GetLatLonLimits().top, 170);

        calibui::WhenOpen<CEnterLLLimits>([](CEnterLLLimits& ll) {
            // Only the latitudes are typed. The longitudes 14 and 16 come from the box that the
            // refused attempt left in the calibration.
            Type(ll, CEnterLLLimits::IDC_LAT_MAX, u"49");
            Type(ll, CEnterLLLimits::IDC_LAT_MIN, u"48");
            Press(ll, IDOK);
        });
        Press(dlg, CLimitScaleDlg::IDC_LATLONG);
        // The zone's central meridian is 15 degrees at easting 500000. One degree west at latitude
        // 48 is about 74 km, which puts the left edge near 426000.
        EXPECT_NEAR(FieldValue(dlg, CLimitScaleDlg::IDC_XMIN), 426000, 2000);
        EXPECT_NEAR(FieldValue(dlg, CLimitScaleDlg::IDC_YMIN), 5316000, 2000);
    });
}

TEST_F(LimitsDlgTest, TheCommandTakesValuesOnlyAfterOk)
{
    CCalibrationObject calib;
    ProjectLimitsValues values;
    values.xMax = 500, values.yMax = 500, values.xScale = 50, values.yScale = 50, values.clipOnExport = 1;
    // The first pass cancels and the second presses OK, each on a new copy of the same values, so
    // nothing carries over from one to the other.
    for (int ok = 0; ok < 2; ++ok) {
        ProjectLimitsValues edited = values;
        calibui::WhenOpen<CLimitScaleDlg>([ok](CLimitScaleDlg& dlg) {
            Enter(dlg, CLimitScaleDlg::IDC_YMAX, u"800");
            calibui::SetChecked(dlg, CLimitScaleDlg::IDC_PRESERVE, true);
            Press(dlg, ok ? IDOK : IDCANCEL);
        });
        // The command builds and runs the dialog itself, so there is no dialog object to hand to
        // RunModal; WhenOpen finds it among the open windows.
        const bool taken = RunProjectLimitsDialog(calib, Document(1), edited, nullptr);
        EXPECT_EQ(taken, ok == 1);
        EXPECT_EQ(edited.yMax, ok ? 800 : 500);
        EXPECT_EQ(edited.preserveOnImport, ok);
        EXPECT_EQ(edited.clipOnExport, 1);
        EXPECT_FALSE(edited.limitsFromSource && ok);  // leaving y maximum cleared it
    }
}
