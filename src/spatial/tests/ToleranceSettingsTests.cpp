// The "Tolerance Settings" page offscreen: the leave test of the edits,
// the limits of OK, and what marks the page modified.
#include "SpatialFixture.h"

#include "spatial/ToleranceSettings.h"
#include "tools/ProjectSettings.h"
#include "tools/tests/ToolsTestSupport.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <mfcwnd/DialogProc.h>
#include <plvc/Buttons.h>
#include <plotix_test/Calibration.h>
#include <plotix_test/ModalAnswer.h>
#include <plotix_test/TypingAfterWarning.h>

#include <QLineEdit>
#include <QRect>
#include <QTest>
#include <QWidget>

namespace {

// Makes the handlers public so that the tests can call them directly.
struct Page : CToleranceSettings {
    using CToleranceSettings::OnCheck;
    using CToleranceSettings::OnNotify;
};

CString Text(CWnd& w, int id)
{
    CString t;
    w.GetDlgItem(id)->GetWindowText(t);
    return t;
}

}  // namespace

class ToleranceSettingsTest : public SpatialFixture {
protected:
    // The project is 100000 wide but only 50000 high, so a test can tell which extent a limit was
    // taken from. Load comes before Create, because the controls are filled from the page's
    // members when the window is made.
    void SetUp() override
    {
        SpatialFixture::SetUp();
        doc->SetLimits(0, 100000, 0, 50000);
        page.Load(*doc);
        ASSERT_TRUE(page.Create(nullptr));
    }
    // The page goes before the base fixture is torn down, the reverse of the order in SetUp.
    void TearDown() override
    {
        page.DestroyWindow();
        SpatialFixture::TearDown();
    }
    Page page;
    plotix_test::InstalledPresenter boxes{plotix_test::kShowBoxes | plotix_test::kAllowRepeats};
};

// On leaving an edit, both tolerances are held against the larger extent, here the width: 80000
// passes even for the vertex tolerance, although the height is 50000, while 120000 is refused. A
// refused snap goes back to 0 and a refused vertex tolerance to an empty edit. The accepted values
// come last because the members are checked after the loop.
TEST_F(ToleranceSettingsTest, LeavingAnEditChecksNumberSignAndTheLargerExtent)
{
    struct Case {
        int id;
        const char16_t* text;
        const char* message;
        const char16_t* after;
    } cases[] = {
        {IDC_TOL_SNAP, u"120000", "cannot exceed the project limits", u"0"},
        {IDC_TOL_SNAP, u"abc", "Please enter a numeric value!", u"0"},
        {IDC_TOL_VERTEX, u"-1", "Value must be >= 0", u""},
        {IDC_TOL_VERTEX, u"x1", "Please enter a numeric value!", u""},
        {IDC_TOL_SNAP, u"80000", "", u"80000"},
        {IDC_TOL_VERTEX, u"80000", "", u"80000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        // Without this, a box from an earlier case would still be there for the check that an
        // accepted value shows none.
        boxes.Clear();
        page.GetDlgItem(c.id)->SetWindowText(c.text);
        if (c.id == IDC_TOL_SNAP)
            page.OnKillFocusSnap();
        else
            page.OnKillFocusVertex();
        if (*c.message) {
            EXPECT_NE(boxes.Last().find(c.message), std::string::npos) << boxes.Last();
        } else {
            EXPECT_TRUE(boxes.texts.empty());
        }
        EXPECT_EQ(Text(page, c.id), CString(c.after));
    }
    EXPECT_EQ(page.m_snapTolerance, 80000);
    EXPECT_EQ(page.m_vertexTolerance, 80000);
}

// What is typed after a warning is what the edit holds: the value put back
// comes selected, so the next digits replace it ("25", not "025").
TEST_F(ToleranceSettingsTest, TypingAfterAWarningReplacesTheValuePutBack)
{
    // The hook acts while the box is up, so the warning is really shown and closed before the
    // typing goes on.
    boxes.whileShown = plotix_test::ShowAndAcceptBox;
    const struct {
        int id;
        const char* refused;
        const char* putBack;
    } cases[] = {{IDC_TOL_SNAP, "abc", "0"}, {IDC_TOL_SNAP, "-5", "0"}, {IDC_TOL_VERTEX, "x1", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        boxes.Clear();
        auto* edit = qobject_cast<QLineEdit*>(page.GetDlgItem(c.id)->GetWidget());
        ASSERT_NE(edit, nullptr);
        const plotix_test::AfterWarning after =
            plotix_test::TypeAfterWarning(edit, QString::fromLatin1(c.refused), Qt::Key_Tab, QStringLiteral("25"));
        // One box only: giving the focus back to the edit must not set off the same check again.
        EXPECT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(after.focusBack);
        EXPECT_EQ(after.selected, QString::fromLatin1(c.putBack));
        EXPECT_EQ(after.typed, QStringLiteral("25"));
        QTest::keyClick(edit, Qt::Key_Tab);  // leaving it again takes 25
    }
    EXPECT_EQ(page.m_snapTolerance, 25);
    EXPECT_EQ(page.m_vertexTolerance, 25);
}

// OK is stricter than leaving an edit: snap is bounded by the width of 100000 and vertex by the
// height of 50000. A vertex tolerance of 80000 therefore fails here, although the edit accepts it
// when left, and exactly 50000 passes, so the limit is inclusive.
TEST_F(ToleranceSettingsTest, OkBoundsTheSnapByTheWidthAndTheVertexByTheHeight)
{
    page.GetDlgItem(IDC_TOL_SNAP)->SetWindowText(u"80000");
    page.GetDlgItem(IDC_TOL_VERTEX)->SetWindowText(u"40000");
    EXPECT_TRUE(page.UpdateData(TRUE));
    page.GetDlgItem(IDC_TOL_VERTEX)->SetWindowText(u"80000");
    // Set up before the call, because the box it answers appears inside UpdateData, which does not
    // return until the box is closed.
    AnswerNextModal(true);
    EXPECT_FALSE(page.UpdateData(TRUE));
    page.GetDlgItem(IDC_TOL_VERTEX)->SetWindowText(u"50000");
    EXPECT_TRUE(page.UpdateData(TRUE));
    // The document is compared only after Store, the call that hands the page's values over to it.
    page.Store(*doc);
    EXPECT_EQ(doc->m_SnapTol, 80000);
    EXPECT_EQ(doc->m_VertexTol, 50000);
}

TEST_F(ToleranceSettingsTest, OnlyAColourChangeMarksThePageModified)
{
    CheckDlgButton(page.GetSafeHwnd(), IDC_TOL_SHOW_NODES, 1);
    // CheckDlgButton changes the state without sending a click, so the handler is called by hand.
    page.OnCheck();
    EXPECT_EQ(page.m_showLineNodes, 1);
    EXPECT_FALSE(page.IsModified());
    page.m_vertexButton.SetColor(shr::Color4b(RGB(0, 128, 0), 255));
    // Builds the notification the colour button would send; the control's id and the code are
    // enough to pick the handler.
    NMHDR header{};
    header.idFrom = IDC_TOL_VERTEX_COLOR;
    header.code = plvc::BN_VALUECHANGED;
    LRESULT result = 0;
    page.OnNotify(0, reinterpret_cast<LPARAM>(&header), &result);
    EXPECT_TRUE(page.IsModified());
    EXPECT_EQ(page.m_vertexColor, RGB(0, 128, 0));
    // Only the button that sent the notification may change its colour, so the snap colour still
    // equals the document's.
    EXPECT_EQ(page.m_snapButton.GetColor().GetCOLORREF(), doc->m_SnapColor);
}

TEST_F(ToleranceSettingsTest, TheSheetCarriesThePageSecond)
{
    // Has to run before the sheet is built, as the sheet already holds its extra pages when its
    // constructor returns.
    spatial::InstallSpatialCommands();
    CPlotixSettings sheet(nullptr, 0);
    ASSERT_EQ(sheet.m_ExtraPages.size(), 1u);
    EXPECT_EQ(sheet.m_ExtraPages[0]->Page().GetTitle(), CString(u"Tolerance Settings"));
    ASSERT_EQ(sheet.GetPageCount(), 7);
    EXPECT_EQ(sheet.GetPage(1), &sheet.m_ExtraPages[0]->Page());
}

// Both tolerances name their unit beside their edit: the unit of the map's
// coordinates once the map is calibrated, else "map units".
TEST_F(ToleranceSettingsTest, TheTolerancesNameTheUnitOfTheMap)
{
    EXPECT_EQ(Text(page, IDC_TOL_SNAP), CString(u"0.000000"));
    EXPECT_EQ(Text(page, IDC_TOL_SNAP_UNIT), CString(u"map units"));
    EXPECT_EQ(Text(page, IDC_TOL_VERTEX_UNIT), CString(u"map units"));

    CCalibrationObject& calib = doc->GetTabCalib();
    plotix_test::PutPoints(calib, {plotix_test::CalibPoint(0, 0, 0, 0), plotix_test::CalibPoint(1, 0, 100, 0),
                                   plotix_test::CalibPoint(0, 1, 0, 100)});
    calib.SetCalibUnits(3);  // feet
    // a page opened on the calibrated map
    Page calibrated;
    // A second page is needed because the fixture's page was loaded before the calibration and
    // keeps the unit it found then.
    calibrated.Load(*doc);
    ASSERT_TRUE(calibrated.Create(nullptr));
    EXPECT_EQ(Text(calibrated, IDC_TOL_SNAP_UNIT), CString(u"ft"));
    EXPECT_EQ(Text(calibrated, IDC_TOL_VERTEX_UNIT), CString(u"ft"));
    // the unit shows beside the edit, between it and the colour button
    const QRect edit = calibrated.GetDlgItem(IDC_TOL_SNAP)->GetWidget()->geometry();
    const QRect unit = calibrated.GetDlgItem(IDC_TOL_SNAP_UNIT)->GetWidget()->geometry();
    const QRect color = calibrated.GetDlgItem(IDC_TOL_SNAP_COLOR)->GetWidget()->geometry();
    // QRect::right is the last column inside the rectangle, so the check allows the two to share
    // one column at most.
    EXPECT_GE(unit.left(), edit.right());
    EXPECT_LE(unit.right(), color.left());
    // isVisibleTo asks whether the label would show if the page did, which works offscreen, where
    // isVisible would be false.
    EXPECT_TRUE(calibrated.GetDlgItem(IDC_TOL_SNAP_UNIT)->GetWidget()->isVisibleTo(calibrated.GetWidget()));
    calibrated.DestroyWindow();
}
