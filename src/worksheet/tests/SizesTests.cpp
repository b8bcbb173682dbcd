// Row heights and column widths: units, the common size, the dialog's
// range, and whole rows or columns setting the default size.
#include "WorksheetTestSupport.h"

#include "worksheet/WlSizes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace wkslib2;
using wks_test::Errors;
using wks_test::Notes;

namespace {

// Checks the row height and column width commands by working their dialog, and the helpers for
// unit conversion and for the width common to a region. Run sets a timer before it calls the
// command; the timer fires inside the modal dialog, types the entries, presses OK after each and
// cancels whatever is still open. Tests select cells, run a command and read the sizes back from
// the window in twips, 20 to a point.
struct Sizes : wks_test::WindowTest {
    // Runs a command while typing each entry in turn into the dialog and
    // pressing OK; after the last entry the dialog is cancelled if still open.
    template <typename Command>
    bool Run(Command command, std::vector<QString> entries, QString* shown = nullptr)
    {
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            auto* edit = dialog->findChild<QLineEdit*>();
            if (shown && edit) *shown = edit->text();
            for (const QString& entry : entries) {
                // An accepted entry closes the dialog, and the entries after it are then skipped.
                if (!QApplication::activeModalWidget()) break;
                edit->setText(entry);
                for (auto* button : dialog->findChildren<QAbstractButton*>())
                    if (button->text() == "OK") button->click();
            }
            if (QApplication::activeModalWidget() == dialog)
                for (auto* button : dialog->findChildren<QAbstractButton*>())
                    if (button->text() == "Cancel") button->click();
        });
        return command(w, nullptr);
    }
    std::string Undo()
    {
        char16_t name[80] = {};
        wks2::wksGetUndoName(w, name, 80);
        return shr::GString(name).ToUtf8();
    }
};

TEST(SizeUnits, TwipsAndCharactersConvertBothWays)
{
    wks_test::StartLayer();
    // The tolerances leave room for rounding, here a hundredth of a character and below one twip.
    for (double chars : {0.0, 1.0, 8.43, 12.5, 100.0}) EXPECT_NEAR(TwipsToChars(CharsToTwips(chars)), chars, 0.01) << chars;
    for (int twips : {0, 100, 1152, 4000}) EXPECT_NEAR(CharsToTwips(TwipsToChars(twips)), twips, 1) << twips;
}

TEST_F(Sizes, RowHeightsInPointsAndTheirRange)
{
    wks2::wksAddSelection(w, 3, 0, 4, 0);
    ASSERT_TRUE(Run(&wlRowHeightCommand, {"12.5"}));
    // 12.5 points times 20 gives 250 twips, for both selected rows.
    EXPECT_EQ(wks2::wksGetRowHeight(w, 3), 250);
    EXPECT_EQ(wks2::wksGetRowHeight(w, 4), 250);
    EXPECT_EQ(Undo(), "Row Height");
    EXPECT_EQ(Notes().back().code, WLN_ROW_HEIGHTS);
    // refused entries keep the dialog open; 0 is accepted
    QString shown;
    ASSERT_TRUE(Run(&wlRowHeightCommand, {"513", "-1", "0"}, &shown));
    EXPECT_EQ(shown, "12.50");
    // One report each for 513 and -1. The 0 is accepted and closes the dialog, so the command
    // returns true.
    EXPECT_EQ(Errors().reports.size(), 2u);
    ASSERT_TRUE(Run(&wlRowHeightCommand, {"20"}));
    // cancelled: nothing changes
    EXPECT_FALSE(Run(&wlRowHeightCommand, {}));
    EXPECT_EQ(wks2::wksGetRowHeight(w, 4), 400);
}

TEST_F(Sizes, CommonWidthOverAndOutsideTheUsedArea)
{
    for (int c = 0; c < 4; ++c) wks2::wksSetCell(w, 0, c, 1.0);
    const int standard = wks2::wksGetDefaultColumnWidth(w);
    struct Case {
        const char* name;
        int c1, c2;
        int expected;  // -2: the default width
    };
    wks2::wksSetColumnWidth(w, 1, 2000);
    wks2::wksSetColumnWidth(w, 2, 2000);
    // Columns 0 to 3 are used; 1 and 2 are 2000 wide, the others have the default. Columns 3 to 6
    // therefore agree on the default, while 2 to 6 mix 2000 with it and give -1, no common width.
    const Case cases[] = {
        {"equal widths", 1, 2, 2000},
        {"different widths", 0, 1, -1},
        {"beyond the used columns, default inside", 3, 6, -2},
        {"beyond the used columns, other inside", 2, 6, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellRegion* region = nullptr;
        ASSERT_TRUE(GetRectRegionCopy(region, -1, c.c1, 0, c.c2));
        EXPECT_EQ(CommonColumnWidth(w, region), c.expected == -2 ? standard : c.expected);
        // The region is a copy owned by the caller and has to be freed for each case.
        FreeRegion(region);
    }
    // the dialog shows the common width with two decimals, an empty field without one
    QString shown;
    wks2::wksAddSelection(w, 0, 1, 0, 2);
    wks2::wksSetActiveCell(w, 0, 1);
    ASSERT_TRUE(Run(&wlColumnWidthCommand, {"10"}, &shown));
    EXPECT_EQ(shown.toStdString(), QString::number(TwipsToChars(2000), 'f', 2).toStdString());
    EXPECT_EQ(wks2::wksGetColumnWidth(w, 2), CharsToTwips(10));
    wks2::wksClearSelections(w);
    wks2::wksAddSelection(w, 0, 0, 0, 1);
    // Column 1 has just been set to 10 characters, so the two selected columns now differ.
    wks2::wksSetColumnWidth(w, 0, 500);
    ASSERT_TRUE(Run(&wlColumnWidthCommand, {"10"}, &shown));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(Sizes, WholeRowsSetTheDefaultColumnWidth)
{
    wks2::wksSetCell(w, 0, 0, 1.0);
    const int before = wks2::wksGetColumnWidth(w, 0);
    // A first column of -1 selects whole rows. They cross every column, so the width becomes the
    // default; the whole column selected below does the same for the row height, 30 points or 600
    // twips.
    wks2::wksAddSelection(w, 2, -1, 3, 0);
    ASSERT_TRUE(Run(&wlColumnWidthCommand, {"20"}));
    EXPECT_EQ(wks2::wksGetDefaultColumnWidth(w), CharsToTwips(20));
    EXPECT_NE(wks2::wksGetDefaultColumnWidth(w), before);
    wks2::wksClearSelections(w);
    wks2::wksAddSelection(w, -1, 2, 0, 2);
    ASSERT_TRUE(Run(&wlRowHeightCommand, {"30"}));
    EXPECT_EQ(wks2::wksGetDefaultRowHeight(w), 600);
}

}  // namespace
