// "Load Calibration Points" over sheets of cells: the preview, the column
// lists and their choices, this program's own header, the skip count's
// range and the warning without any column.
#include "calib/tests/CalibTestSupport.h"
#include "calib/ui/CalibPointFileUi.h"
#include "calib/ui/LoadCalibPoints.h"
#include "calib/ui/tests/DialogTestSupport.h"

#include <gtest/gtest.h>

using calibtest::FakeSheet;
using calibui::Press;
using calibui::RunModal;

namespace {

class LoadPointsDlg : public ::testing::Test {
protected:
    static void SetUpTestSuite() { calibui::EnsureApp(); }
    plotix_test::InstalledPresenter messages{plotix_test::kAllowRepeats};
};

// A sheet of `columns` columns whose first row is the header text.
FakeSheet HeaderSheet(const std::string& first, int columns, int rows)
{
    FakeSheet sheet;
    sheet.Text(0, 0, first);
    for (int c = 1; c < columns; ++c) sheet.Text(0, c, "h" + std::to_string(c));
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < columns; ++c) sheet.Num(r, c, r * 100 + c + 0.5);
    return sheet;
}

}  // namespace

TEST_F(LoadPointsDlg, OwnHeaderPresetsTheFirstFiveColumnsAndSkipsIt)
{
    FakeSheet sheet = HeaderSheet("Point ID", 12, 4);
    sheet.Num(3, 3, 4000000.5);  // a northing in metres, with all its digits
    sheet.Num(3, 4, 9.1);
    CLoadCalibPoints dlg(sheet);
    const INT_PTR result = RunModal(dlg, [&] {
        // "Column 10" to "Column 12" sort between "Column 1" and "Column 2"; each choice is by full text.
        EXPECT_EQ(calibui::Selected(dlg, CLoadCalibPoints::IDC_ID_COLUMN), CString(u"Column 1"));
        EXPECT_EQ(calibui::Selected(dlg, CLoadCalibPoints::IDC_WORLDY_COLUMN), CString(u"Column 5"));
        EXPECT_EQ(calibui::Combo(dlg, CLoadCalibPoints::IDC_ID_COLUMN)->itemText(1), "Column 10");
        EXPECT_TRUE(calibui::Checked(dlg, CLoadCalibPoints::IDC_SKIP_ROWS));
        EXPECT_TRUE(calibui::Enabled(dlg, CLoadCalibPoints::IDC_SKIP_COUNT));
        EXPECT_EQ(dlg.GetGrid().GetItemText(0, 11), CString(u"Column 12"));
        EXPECT_EQ(dlg.GetGrid().GetItemText(2, 3), CString(u"103.5"));  // sheet row 1
        EXPECT_EQ(dlg.GetGrid().GetItemText(4, 3).ToUtf8(), "4000000.5");
        EXPECT_EQ(dlg.GetGrid().GetItemText(4, 4).ToUtf8(), "9.1");
        EXPECT_EQ(dlg.GetGrid().GetColumnWidth(0), 95);
        Press(dlg, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    const CalibPointColumns c = dlg.GetColumns();
    EXPECT_EQ(c.id, 0);
    EXPECT_EQ(c.srcX, 1);
    EXPECT_EQ(c.srcY, 2);
    EXPECT_EQ(c.worldX, 3);
    EXPECT_EQ(c.worldY, 4);
    EXPECT_TRUE(c.skipRows);
    EXPECT_EQ(c.skipCount, 1);
    EXPECT_EQ(dlg.m_LastRow, 3);
    EXPECT_EQ(dlg.m_LastColumn, 11);
}

TEST_F(LoadPointsDlg, OtherSheetsChooseTheirColumnsByHand)
{
    FakeSheet sheet = HeaderSheet("point id", 3, 300);
    CLoadCalibPoints dlg(sheet);
    calibui::BoxCloser boxes;  // the range check's own box
    const INT_PTR result = RunModal(dlg, [&] {
        // not this program's header: nothing chosen, no rows skipped
        EXPECT_EQ(calibui::Selected(dlg, CLoadCalibPoints::IDC_ID_COLUMN), CString());
        EXPECT_FALSE(calibui::Checked(dlg, CLoadCalibPoints::IDC_SKIP_ROWS));
        EXPECT_FALSE(calibui::Enabled(dlg, CLoadCalibPoints::IDC_SKIP_COUNT));
        // the preview stops at 256 rows
        EXPECT_EQ(dlg.GetGrid().GetRowCount(), 257);
        // OK without any column warns and stays
        Press(dlg, IDOK);
        EXPECT_TRUE(calibui::IsOpen(dlg));
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_EQ(messages.Text(0), "Please select a matching column to load calibration data.");
        // the skip count is checked even while skipping is off
        EXPECT_TRUE(calibui::Choose(dlg, CLoadCalibPoints::IDC_SRCX_COLUMN, u"Column 3"));
        for (const char16_t* bad : {u"0", u"301"}) {
            calibui::Type(dlg, CLoadCalibPoints::IDC_SKIP_COUNT, bad);
            Press(dlg, IDOK);
            EXPECT_TRUE(calibui::IsOpen(dlg)) << CString(bad).ToUtf8();
        }
        EXPECT_EQ(boxes.texts.size(), 2u);
        calibui::SetChecked(dlg, CLoadCalibPoints::IDC_SKIP_ROWS, true);
        Press(dlg, CLoadCalibPoints::IDC_SKIP_ROWS);
        EXPECT_TRUE(calibui::Enabled(dlg, CLoadCalibPoints::IDC_SKIP_COUNT));
        calibui::Type(dlg, CLoadCalibPoints::IDC_SKIP_COUNT, u"300");
        Press(dlg, IDOK);
    });
    ASSERT_EQ(result, IDOK);
    const CalibPointColumns c = dlg.GetColumns();
    EXPECT_EQ(c.srcX, 2);
    EXPECT_EQ(c.id, -1);
    EXPECT_TRUE(c.skipRows);
    EXPECT_EQ(c.skipCount, 300);
    EXPECT_EQ(dlg.GetGrid().GetColumnWidth(0), 95);
}

TEST_F(LoadPointsDlg, AnEmptySheetOpensWithNothingToChoose)
{
    FakeSheet empty;
    CLoadCalibPoints dlg(empty);
    RunModal(dlg, [&] {
        EXPECT_EQ(calibui::Combo(dlg, CLoadCalibPoints::IDC_ID_COLUMN)->count(), 0);
        EXPECT_EQ(dlg.GetGrid().GetRowCount(), 1);
        Press(dlg, IDOK);
        EXPECT_TRUE(calibui::IsOpen(dlg));
    });
    // a single column is one wide column
    FakeSheet single;
    single.Num(0, 0, 7);
    CLoadCalibPoints one(single);
    RunModal(one, [&] { EXPECT_EQ(one.GetGrid().GetColumnWidth(0), 400); });
}

TEST_F(LoadPointsDlg, TheLoaderTakesTheChosenColumnsThroughTheInstalledQuestions)
{
    FakeSheet sheet = HeaderSheet("Point ID", 5, 4);
    sheet.Num(1, 0, 7);
    auto* given = new FakeSheet(sheet);
    calibui::CCalibPointFileUi ui([given](CWnd*) { return std::unique_ptr<ICalibPointSheet>(given); });
    calibsvc::SetPointFileUi(&ui);
    CCalibrationObject calib;
    calibui::WhenOpen<CLoadCalibPoints>([](CLoadCalibPoints& dlg) { Press(dlg, IDOK); });
    EXPECT_TRUE(calib.LoadPointsFromFile(nullptr));
    calibsvc::SetPointFileUi(nullptr);
    ASSERT_EQ(calib.GetNumPoints(), 3);
    EXPECT_EQ(calib.GetPoint(0).m_Id, CString(u"7"));
    EXPECT_EQ(calib.GetPoint(2).m_WorldY, 304.5);
}
