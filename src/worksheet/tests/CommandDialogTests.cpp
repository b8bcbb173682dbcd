// The Statistics and Transform commands with their dialogs, and the Page
// Setup sheet: results tables, destinations, equations and ranges, margins
// and papers from a small PPD through CUPS.
#include "worksheet/WlPageSetup.h"
#include "worksheet/WlPrint.h"
#include "worksheet/WlStats.h"
#include "worksheet/WlXform.h"

#include "WorksheetTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

using namespace wkslib2;
using wks_test::Errors;
using wks_test::Notes;

namespace {

// A control of a dialog by its id (the first found under root).
template <typename T>
T* Item(QWidget* root, int id)
{
    // A widget without the property yields 0 from toInt, so 0 is no usable id. Ids repeat between
    // the tabs of the Page Setup sheet, where 103 is both a paper list and a margin box, so
    // callers there pass the tab page as root.
    for (T* w : root->findChildren<T*>())
        if (w->property("plxCtrlId").toInt() == id) return w;
    return nullptr;
}

// Picks an entry as the user does.
void Choose(QComboBox* box, int index)
{
    // setCurrentIndex does not emit activated, which Qt sends for a user's choice. Emitting it by
    // hand runs the handlers the dialog may have tied to that signal.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// The text is compared exactly, with the mnemonic ampersand in it: "&Close" finds the button,
// "Close" does not. A null return can also serve as an answer, as when a caption is expected to
// have changed.
QAbstractButton* Button(QWidget* root, const QString& text)
{
    for (auto* b : root->findChildren<QAbstractButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Works the modal dialog that the call opens, then runs the call.
template <typename Fn, typename Call>
auto WithDialog(Fn&& work, Call&& call)
{
    // The timer fires once an event loop runs, which is the nested loop of the dialog opened by
    // call(). The lambda holds references into this frame, so call() must open a modal dialog and
    // stay in it until work has closed it.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        // The assertion returns from the lambda, not from the test, so the code after WithDialog
        // still runs when this fails.
        ASSERT_NE(dialog, nullptr);
        work(dialog);
    });
    return call();
}

// Closes the results window that the next OK opens.
void CloseResultsLater(std::string* shown = nullptr)
{
    // Must be queued before OK is clicked, because that click does not return until the results
    // window is closed. The pointer is captured by value, and its string has to live until the
    // timer has run.
    QTimer::singleShot(0, [shown] {
        QWidget* results = QApplication::activeModalWidget();
        // The title check leaves another modal window alone, for example the command's own dialog
        // still being open after an error.
        if (!results || results->windowTitle() != "Statistics Results") return;
        // The caption of the close button is copied out as proof that the results window really
        // appeared; the string stays empty otherwise.
        if (shown)
            if (auto* close = Button(results, "&Close")) *shown = close->text().toStdString();
        Button(results, "&Close")->click();
    });
}

std::string UndoName(HWKS w)
{
    // The buffer is zeroed, so if no name is written the result is an empty string rather than
    // stray characters.
    char16_t name[80] = {};
    wks2::wksGetUndoName(w, name, 80);
    return shr::GString(name).ToUtf8();
}

// ---- statistics ----

struct Statistics : wks_test::WindowTest {
    // Rows and columns are zero-based here, so the labels are in row 0 and the data in rows 1 to
    // 4.
    void SetUp() override
    {
        WindowTest::SetUp();
        // The remembered settings outlive a single test. Without this reset, the choices of one
        // test would become the starting state of the next one's dialog.
        RememberedStats() = StatsSettings{};
        // A: label, 1..4; B: label, 2, 4, 4, 4 ; C: label, text, 7, 8, 9
        wks2::wksSetCell(w, 0, 0, shr::GString(u"Depth"));
        wks2::wksSetCell(w, 0, 1, shr::GString(u"Mass"));
        wks2::wksSetCell(w, 0, 2, shr::GString(u"Age"));
        const double a[] = {1, 2, 3, 4}, b[] = {2, 4, 4, 4};
        for (int r = 0; r < 4; ++r) {
            wks2::wksSetCell(w, r + 1, 0, a[r]);
            wks2::wksSetCell(w, r + 1, 1, b[r]);
            // Row 1 of the third column is skipped here and gets a text below. The values 6.0 + r
            // for r = 1, 2, 3 put 7, 8 and 9 in rows 2 to 4.
            if (r) wks2::wksSetCell(w, r + 1, 2, 6.0 + r);
        }
        wks2::wksSetCell(w, 1, 2, shr::GString(u"none"));
    }
    // The block covers rows 0 to 4 with or without labels. The flag decides whether row 0 gives
    // the headers or is the first row of data.
    StatsSettings Settings(bool labels, std::uint32_t mask)
    {
        StatsSettings s;
        s.window = w;
        s.mask = mask;
        s.labels = labels;
        s.firstBlockRow = 0, s.firstBlockColumn = 0, s.lastBlockRow = 4, s.lastBlockColumn = 2;
        return s;
    }
};

TEST_F(Statistics, TheTableHasNamesInBitOrderHeadersAndTheEnginesValues)
{
    // The bits are listed out of order on purpose: the expected names below follow the bit
    // numbers, not the order in which the mask was put together.
    const std::uint32_t mask = (1u << STAT_COUNT) | (1u << STAT_MEAN) | (1u << STAT_MEDIAN) | (1u << STAT_VARIANCE) |
                               (1u << STAT_SKEW) | (1u << STAT_STANDARD_ERROR);
    struct Case {
        bool labels;
        std::vector<std::string> headers;
    } cases[] = {{true, {"Depth", "Mass", "Age"}}, {false, {"Column A", "Column B", "Column C"}}};
    for (const Case& c : cases) {
        HWKS table = wks2::wksCreateWindow(Wl().engine);
        const StatsSettings s = Settings(c.labels, mask);
        ASSERT_TRUE(ComputeStatsTable(s, table));
        EXPECT_EQ(wks2::wksGetCellType(table, 0, 0), wks2::WKS_CELL_EMPTY);
        std::vector<std::string> names, headers;
        // Names stand in column 0 from row 1 down and headers in row 0 from column 1 on, which
        // leaves the corner cell empty.
        for (int r = 1; r <= 6; ++r) {
            shr::GString t;
            wks2::wksGetCell(table, r, 0, t);
            names.push_back(t.ToUtf8());
        }
        EXPECT_EQ(names, (std::vector<std::string>{"Number of values", "Mean", "Median", "Standard error", "Variance", "Skew"}));
        for (int j = 1; j <= 3; ++j) {
            shr::GString t;
            wks2::wksGetCell(table, 0, j, t);
            headers.push_back(t.ToUtf8());
        }
        EXPECT_EQ(headers, c.headers);
        // every value as the engine gives it for the same column
        const int firstData = c.labels ? 1 : 0;
        // Sheet column j is compared with table column j + 1. With labels the engine starts at row
        // 1, without them at row 0, so the label text is then part of the data it is given.
        for (int j = 0; j < 3; ++j) {
            CalcStats stats(w, j, firstData, 4);
            struct : wlProgressHook {
                bool Step(int) override { return true; }
            } hook;
            stats.SetProgressHook(&hook);
            ASSERT_TRUE(stats.Compute(mask));
            // r counts table rows while the loop walks the statistics. The list must stay in
            // rising bit order, or a value would be compared with the row of another statistic.
            int r = 1;
            for (int bit : {STAT_COUNT, STAT_MEAN, STAT_MEDIAN, STAT_STANDARD_ERROR, STAT_VARIANCE, STAT_SKEW}) {
                // An entry with a text stands for a result that has no number, and the table must
                // then hold that text in a text cell instead of a numeric one.
                const StatEntry& e = stats.Entry(bit);
                if (e.text) {
                    EXPECT_EQ(wks2::wksGetCellType(table, r, j + 1), wks2::WKS_CELL_TEXT);
                    shr::GString t;
                    wks2::wksGetCell(table, r, j + 1, t);
                    EXPECT_EQ(t, shr::GString(e.text));
                } else {
                    // NAN equals nothing, itself included, so a cell read that leaves v untouched
                    // cannot pass the comparison by chance.
                    double v = NAN;
                    ASSERT_EQ(wks2::wksGetCell(table, r, j + 1, &v, 8), wks2::WKS_CELL_NUMBER) << bit << " " << j;
                    EXPECT_DOUBLE_EQ(v, e.value);
                }
                ++r;
            }
        }
        // column B without labels: the text "Mass" is a missing value, so skew of 2,4,4,4 is a number
        wks2::wksDestroyWindow(table);
    }
    // constant column: the skew cannot be computed and shows as text
    HWKS table = wks2::wksCreateWindow(Wl().engine);
    // Four equal values have no spread, and skew divides by a power of the spread.
    for (int r = 1; r <= 4; ++r) wks2::wksSetCell(w, r, 0, 5.0);
    StatsSettings s = Settings(true, 1u << STAT_SKEW);
    // Narrows the block to the first column, so the single result lands in row 1, column 1 of the
    // table.
    s.lastBlockColumn = 0;
    ASSERT_TRUE(ComputeStatsTable(s, table));
    EXPECT_EQ(wks2::wksGetCellType(table, 1, 1), wks2::WKS_CELL_TEXT);
    wks2::wksDestroyWindow(table);
}

TEST_F(Statistics, PopulationLeavesOutWhatItCannotCompute)
{
    // 0x207000 sets bits 12, 13, 14 and 21. With the population flag these drop out of RunMask,
    // which leaves the mean and the flag itself; the flag adds no row to the depth.
    StatsSettings s = Settings(true, 0x207000u | (1u << STAT_MEAN) | STAT_POPULATION);
    EXPECT_EQ(s.RunMask(), (1u << STAT_MEAN) | STAT_POPULATION);
    EXPECT_EQ(s.DestinationDepth(), 2);  // one statistic and the label row
    HWKS table = wks2::wksCreateWindow(Wl().engine);
    ASSERT_TRUE(ComputeStatsTable(s, table));
    int r1, c1, r2 = -1, c2 = -1;
    ASSERT_TRUE(wks2::wksGetUsedLimits(table, r1, c1, r2, c2));
    // Row 0 has the header and row 1 the mean. A last used row above 1 would mean that a left-out
    // statistic still took up a row.
    EXPECT_EQ(r2, 1);
    wks2::wksDestroyWindow(table);
}

TEST_F(Statistics, PopulationRadioGreysWhatItCannotComputeAndIsRemembered)
{
    wks2::wksAddSelection(w, 0, 0, 4, 1);
    std::vector<bool> population, sample;
    // The position of an item in the list is taken as its bit number in the mask, which is what
    // lets the loop at the end compare item and bit directly.
    const auto enabled = [](QListWidget* list) {
        std::vector<bool> on;
        for (int i = 0; i < list->count(); ++i) on.push_back(list->item(i)->flags() & Qt::ItemIsEnabled);
        return on;
    };
    WithDialog(
        [&](QWidget* d) {
            auto* list = Item<QListWidget>(d, 102);
            ASSERT_NE(list, nullptr);
            // Population is chosen, then sample, then population again: the first two states are
            // recorded to show that greying is reversible, and the last is what OK should
            // remember.
            Item<QAbstractButton>(d, 104)->click();
            population = enabled(list);
            Item<QAbstractButton>(d, 103)->click();
            sample = enabled(list);
            Item<QAbstractButton>(d, 104)->click();
            // Queued ahead of the click because OK opens the results window and waits in it.
            CloseResultsLater();
            Button(d, "OK")->click();
        },
        [&] { return wlStatisticsUndoStep(w, nullptr); });
    ASSERT_EQ(population.size(), sample.size());
    // Makes sure the loop reaches bit 21, the highest of the bits that the test above expects
    // population to drop.
    ASSERT_GT(population.size(), 21u);
    for (std::size_t bit = 0; bit < population.size(); ++bit) {
        EXPECT_EQ(population[bit], !((kStatsPopulationUnavailable >> bit) & 1)) << bit;
        EXPECT_TRUE(sample[bit]) << bit;
    }
    EXPECT_TRUE(RememberedStats().mask & STAT_POPULATION);
}

TEST_F(Statistics, MeanVarianceAndMedianAgreeWithNumpy)
{
    const std::vector<double> values = {3.5, -1.25, 8, 2, 2, 13.75, 0.5, 6, -4, 9.125, 7};
    // Removes the labelled columns made by SetUp; here the numbers start in row 0 and there is no
    // label row.
    wks2::wksDeleteContents(w);
    QStringList list;
    for (std::size_t i = 0; i < values.size(); ++i) {
        wks2::wksSetCell(w, static_cast<int>(i), 0, values[i]);
        // Seventeen significant digits are enough to bring a double back unchanged, so Python
        // works on exactly the values in the sheet.
        list << QString::number(values[i], 'g', 17);
    }
    QProcess python;
    // ddof=1 divides by n - 1, the sample variance, which fits a mask without the population flag.
    // Python prints mean, variance, median, while the table has the median before the variance.
    python.start("/usr/bin/python3", {"-c", "import numpy as n; a = n.array([" + list.join(",") +
                                       "]); print(repr(a.mean()), repr(a.var(ddof=1)), repr(n.median(a)))"});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QStringList expected = QString(python.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    // If Python or numpy is not available, the output does not have three parts and the message
    // shows what Python wrote to its error stream.
    ASSERT_EQ(expected.size(), 3) << python.readAllStandardError().toStdString();
    StatsSettings s;
    s.window = w;
    s.mask = (1u << STAT_MEAN) | (1u << STAT_MEDIAN) | (1u << STAT_VARIANCE);
    // Eleven values fill rows 0 to 10. The first row and the columns of the block stay at their
    // defaults.
    s.lastBlockRow = static_cast<int>(values.size()) - 1;
    HWKS table = wks2::wksCreateWindow(Wl().engine);
    ASSERT_TRUE(ComputeStatsTable(s, table));
    for (int i = 0; i < 3; ++i) {
        double v = NAN;
        ASSERT_EQ(wks2::wksGetCell(table, i + 1, 1, &v, 8), wks2::WKS_CELL_NUMBER);
        // rows in bit order: mean, median, variance
        const int from = i == 0 ? 0 : i == 1 ? 2 : 1;
        // The last printed part still ends in a line break, since the split is at spaces alone;
        // trimmed takes it off before the conversion.
        EXPECT_NEAR(v, expected[from].trimmed().toDouble(), 1e-12) << i;
    }
    wks2::wksDestroyWindow(table);
}

TEST_F(Statistics, StartingCellsParseOrAreRefused)
{
    // Letters count from A = 0, so AA is 26, and rows are typed from 1, so "aa 10" gives row 9.
    // The limit 1048576 is the highest zero-based row: E1048577 is accepted and E1048578 refused.
    // The long number must be refused too, not wrapped into a valid row.
    struct Case {
        const char16_t* text;
        bool ok;
        int row, column;
    } cases[] = {{u"E1", true, 0, 4},     {u"  aa 10", true, 9, 26}, {u"e 3", true, 2, 4},
                 {u"E0", false, 0, 0},    {u"1", false, 0, 0},       {u"E", false, 0, 0},
                 {u"E1048577", true, 1048576, 4}, {u"E1048578", false, 0, 0}, {u"E99999999999999999", false, 0, 0}};
    for (const Case& c : cases) {
        int row = -1, column = -1;
        // Clearing first ties the error read below to this case and not to an earlier one.
        Errors().reports.clear();
        EXPECT_EQ(ParseStartingCell(c.text, 1048576, row, column), c.ok) << shr::GString(c.text).ToUtf8();
        if (c.ok) {
            EXPECT_EQ(row, c.row);
            EXPECT_EQ(column, c.column);
        } else {
            EXPECT_NE(Errors().Last().find("Invalid cell reference"), std::string::npos);
        }
    }
    EXPECT_EQ(StartingCellText(0, 4).ToUtf8(), "E1");
}

TEST_F(Statistics, CommandWritesIntoTheSheetInOneUndoStep)
{
    // The selection ends in column C, and the cell proposed is E1, which leaves column D blank
    // between the data and the table.
    wks2::wksAddSelection(w, 0, 0, 4, 2);
    std::string shownCell;
    bool cellEnabled = true, seGreyed = false, seChecked = false;
    bool written = false;
    const bool ok = WithDialog(
        [&](QWidget* d) {
            // Read before option 107 is clicked, since the starting cell is expected to be
            // disabled until writing into the sheet is chosen. The findings go into locals because
            // the dialog is gone when they are checked.
            shownCell = Item<QLineEdit>(d, 109)->text().toStdString();
            cellEnabled = Item<QLineEdit>(d, 109)->isEnabled();
            Item<QAbstractButton>(d, 107)->click();
            auto* list = Item<QListWidget>(d, 102);
            // Ticked before the population button greys it, so the test can tell a disabled item
            // from an unticked one: the tick must survive.
            list->item(STAT_STANDARD_ERROR)->setCheckState(Qt::Checked);
            Item<QAbstractButton>(d, 104)->click();  // population
            seGreyed = !(list->item(STAT_STANDARD_ERROR)->flags() & Qt::ItemIsEnabled);
            seChecked = list->item(STAT_STANDARD_ERROR)->checkState() == Qt::Checked;
            Button(d, "OK")->click();
        },
        [&] { return wlStatisticsUndoStep(w, nullptr); });
    // The names go to column E, so F1 is the first header of the table.
    written = wks2::wksGetCellType(w, 0, 5) == wks2::WKS_CELL_TEXT;
    EXPECT_TRUE(ok);
    EXPECT_EQ(shownCell, "E1");
    EXPECT_FALSE(cellEnabled);
    EXPECT_TRUE(seGreyed);
    EXPECT_TRUE(seChecked);
    EXPECT_TRUE(written);
    // initial mask 0x20174: six statistics, population: standard error left out
    std::vector<std::string> names;
    // Seven rows are read for six expected statistics. The seventh must be empty, which shows that
    // the standard error was left out and not just moved to the end.
    for (int r = 1; r <= 7; ++r) names.push_back(Text(r, 4));
    EXPECT_EQ(names, (std::vector<std::string>{"Number of values", "Sum", "Minimum", "Maximum", "Mean", "Standard deviation", ""}));
    EXPECT_EQ(Text(0, 5), "Depth");
    EXPECT_EQ(Number(1, 5), 4);
    // Row 5 is the mean of the first column: (1 + 2 + 3 + 4) / 4 = 2.5.
    EXPECT_EQ(Number(5, 5), 2.5);
    EXPECT_EQ(UndoName(w), "Statistics");
    int r1, c1, r2, c2;
    ASSERT_TRUE(wks2::wksGetSelection(w, 0, r1, c1, r2, c2));
    // The selection runs from the starting cell by the depth and the number of data columns: rows
    // 0 to 0 + 7, columns 4 to 4 + 3.
    EXPECT_EQ(std::vector<int>({r1, c1, r2, c2}), std::vector<int>({0, 4, 7, 7}));  // d = 6 statistics + labels
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(Notes().back().code, WLN_CELLS_CHANGED);
    // The mask is remembered as ticked, not as run, so the greyed standard error comes back when
    // the user returns to sample statistics.
    EXPECT_TRUE(RememberedStats().mask & (1u << STAT_STANDARD_ERROR));
    EXPECT_TRUE(RememberedStats().mask & STAT_POPULATION);
    // undo removes the whole table
    ASSERT_TRUE(wks2::wksUndo(w));
    EXPECT_EQ(wks2::wksGetCellType(w, 0, 5), wks2::WKS_CELL_EMPTY);
}

TEST_F(Statistics, TheResultsWindowShowsAndCopiesTheTable)
{
    wks2::wksAddSelection(w, 0, 0, 4, 1);
    std::string copied;
    WithDialog(
        [&](QWidget* d) {
            // This timer is started while the command's dialog is up and fires in the loop of the
            // results window that OK opens. The clipboard is read there, right after the copy.
            QTimer::singleShot(0, [&] {
                QWidget* results = QApplication::activeModalWidget();
                if (!results || results->windowTitle() != "Statistics Results") return;
                Button(results, "C&opy")->click();
                copied = QApplication::clipboard()->text().toStdString();
                Button(results, "&Close")->click();
            });
            Button(d, "OK")->click();
        },
        [&] { return wlStatisticsUndoStep(w, nullptr); });
    EXPECT_NE(copied.find("Number of values"), std::string::npos) << copied;
    EXPECT_NE(copied.find("Mass"), std::string::npos);
    // shown in a window: the sheet is unchanged and no undo step is kept
    EXPECT_EQ(wks2::wksGetCellType(w, 0, 3), wks2::WKS_CELL_EMPTY);
    char16_t name[80] = {};
    // A false return means that there is no step to undo.
    EXPECT_FALSE(wks2::wksGetUndoName(w, name, 80));
}

TEST_F(Statistics, ABusyDestinationAsksAndCancelKeepsTheDialogAndTheSheet)
{
    // F4 lies inside the table that would start at E1, so this one number is enough to bring up
    // the question.
    wks2::wksSetCell(w, 3, 5, 99.0);
    wks2::wksAddSelection(w, 0, 0, 4, 2);
    bool asked = false, stillOpen = false;
    const bool ok = WithDialog(
        [&](QWidget* d) {
            Item<QAbstractButton>(d, 107)->click();
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    asked = box->text().contains("Overwrite existing data?");
                    // done ends the box with the Cancel result without having to look up its
                    // button.
                    box->done(QMessageBox::Cancel);
                }
            });
            Button(d, "OK")->click();
            // The click runs the whole OK handler, question included, before it returns, so
            // visibility can be read at once. The Cancel click after it is needed to end the modal
            // loop and let the command return.
            stillOpen = d->isVisible();
            Button(d, "Cancel")->click();
        },
        [&] { return wlStatisticsUndoStep(w, nullptr); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(Number(3, 5), 99);
    EXPECT_EQ(wks2::wksGetCellType(w, 0, 5), wks2::WKS_CELL_EMPTY);
}

TEST_F(Statistics, RefusedBlocksAndDataRanges)
{
    // Called without WithDialog: a block of one row is refused with a message before a dialog
    // opens.
    wks2::wksAddSelection(w, 1, 0, 1, 2);  // one row
    EXPECT_FALSE(wlStatisticsUndoStep(w, nullptr));
    EXPECT_NE(Errors().Last().find("does not include enough data"), std::string::npos);

    // "Use values inside the range" with only a maximum keeps everything up to it
    wks2::wksClearSelections(w);
    // Selections add up, so the refused one had to be cleared first.
    wks2::wksAddSelection(w, 0, 0, 4, 0);
    std::string errorAfterEmpty, errorAfterNan, results;
    WithDialog(
        [&](QWidget* d) {
            Choose(Item<QComboBox>(d, 110), 1);
            Errors().reports.clear();
            Button(d, "OK")->click();  // neither bound
            errorAfterEmpty = Errors().Last();
            // Number parsers commonly accept "nan" as a valid double, yet a bound of NaN compares
            // false with everything. It has to be treated like an empty field.
            Item<QLineEdit>(d, 111)->setText("nan");
            Errors().reports.clear();
            Button(d, "OK")->click();  // no number is no bound
            errorAfterNan = Errors().Last();
            Item<QLineEdit>(d, 111)->setText("");
            Item<QLineEdit>(d, 112)->setText("10");
            CloseResultsLater(&results);
            Button(d, "OK")->click();
        },
        [&] { return wlStatisticsUndoStep(w, nullptr); });
    EXPECT_NE(errorAfterEmpty.find("Invalid range for null values"), std::string::npos);
    EXPECT_NE(errorAfterNan.find("Invalid range for null values"), std::string::npos);
    // The caption was copied by the closing timer, so the results window did open once a single
    // bound was given.
    EXPECT_EQ(results, "&Close");
    EXPECT_EQ(RememberedStats().range.GetType(), 1);
    // The missing lower bound is stored as the most negative finite double, so the range test
    // needs no special case for an open end.
    EXPECT_EQ(RememberedStats().range.Low(), -DBL_MAX);
    EXPECT_EQ(RememberedStats().range.High(), 10);

    // "Use all values except" 0 with an empty tolerance
    WithDialog(
        [&](QWidget* d) {
            Choose(Item<QComboBox>(d, 110), 3);
            Item<QLineEdit>(d, 111)->setText("0");
            CloseResultsLater();
            Button(d, "OK")->click();
        },
        [&] { return wlStatisticsUndoStep(w, nullptr); });
    EXPECT_EQ(RememberedStats().range.GetType(), 3);
    // This is the double epsilon, 2 to the power -52. For this type, High holds the tolerance
    // around the excluded value, and an empty field falls back to it.
    EXPECT_EQ(RememberedStats().range.High(), 2.220446049250313e-16);
}

// ---- transforms ----

struct Transform : wks_test::WindowTest {
    void SetUp() override
    {
        WindowTest::SetUp();
        // The equation history is shared between tests, and the default equation expected further
        // down depends on its being empty.
        RememberedTransform() = TransformRemembered{};
    }
};

TEST_F(Transform, DefaultRangesFollowTheSelection)
{
    // A selection is first row, first column, last row, last column, with -1 in both rows or both
    // columns for whole columns or rows. The missing direction comes from the used cells: data at
    // (1,1) and (5,2) makes whole columns 3 to 4 cover rows 1 to 5. An empty sheet falls back to
    // 30 rows by 8 columns.
    struct Case {
        std::vector<int> selection;  // empty: none
        bool data;
        int kind, firstRow, lastRow, firstColumn, lastColumn;
    } cases[] = {
        {{}, false, XFORM_CELLS, 0, 29, 0, 7},
        {{}, true, XFORM_CELLS, 1, 5, 1, 2},
        {{-1, 3, -1, 4}, true, XFORM_COLUMNS, 1, 5, 3, 4},
        {{2, -1, 3, -1}, true, XFORM_ROWS, 2, 3, 1, 2},
        {{2, 2, 8, 6}, true, XFORM_CELLS, 2, 8, 2, 6},
    };
    for (const Case& c : cases) {
        // One window serves the whole loop, so contents and selections of the previous case have
        // to go first.
        wks2::wksDeleteContents(w);
        wks2::wksClearSelections(w);
        if (c.data) {
            wks2::wksSetCell(w, 1, 1, 1.0);
            wks2::wksSetCell(w, 5, 2, 1.0);
        }
        if (!c.selection.empty()) wks2::wksAddSelection(w, c.selection[0], c.selection[1], c.selection[2], c.selection[3]);
        TransformSettings s;
        s.kind = XFORM_CELLS;
        DefaultTransformRange(w, s);
        EXPECT_EQ(std::vector<int>({s.kind, s.firstRow, s.lastRow, s.firstColumn, s.lastColumn}),
                  std::vector<int>({c.kind, c.firstRow, c.lastRow, c.firstColumn, c.lastColumn}));
    }
}

TEST_F(Transform, HistoryAndFunctionInsertion)
{
    std::deque<shr::GString> history;
    // The newest entry goes to the front and an exact repeat is moved, not doubled: after the
    // third call the list is "C = A", "D = B". "c = a" differs in case and so counts as an entry
    // of its own, giving three.
    for (const char16_t* e : {u"C = A", u"D = B", u"C = A", u"c = a"}) AddToHistory(history, e);
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].ToUtf8(), "c = a");
    EXPECT_EQ(history[1].ToUtf8(), "C = A");
    EXPECT_EQ(history[2].ToUtf8(), "D = B");

    XformFunctionList list(true);
    int sum = -1;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Name(i) == shr::GString(u"sum")) sum = i;
    ASSERT_GE(sum, 0);
    EXPECT_EQ(FunctionEntryText(list, sum).ToUtf8(), "SUM( A..Z )");
    std::u16string equation = u"C = ";
    int start = 0, end = 0;
    // The entry goes in at position 4 with a blank before it, hence the two blanks in the result.
    // start and end enclose the text between the parentheses, 9 and 15 here, so that the caller
    // can select it for typing over.
    ASSERT_TRUE(InsertFunctionEntry(equation, 4, FunctionEntryText(list, sum), start, end));
    EXPECT_EQ(shr::GString(equation).ToUtf8(), "C =  SUM( A..Z )");
    EXPECT_EQ(shr::GString(equation.substr(start, end - start)).ToUtf8(), " A..Z ");
    // no room: unchanged
    std::u16string full(250, u'x');
    // An entry that does not fit is refused as a whole; a part of it would leave a broken
    // equation.
    EXPECT_FALSE(InsertFunctionEntry(full, 3, FunctionEntryText(list, sum), start, end));
    EXPECT_EQ(full.size(), 250u);
}

TEST_F(Transform, CommandComputesAColumnInOneUndoStep)
{
    for (int r = 0; r < 3; ++r) {
        wks2::wksSetCell(w, r, 0, r + 1.0);
        wks2::wksSetCell(w, r, 1, 10.0);
    }
    std::string equation, firstRow, lastRow, pane;
    const bool ok = WithDialog(
        [&](QWidget* d) {
            // Read before anything is changed, to catch the defaults: the sample equation, and the
            // used rows 0 to 2 shown counted from 1.
            equation = Item<QComboBox>(d, 100)->currentText().toStdString();
            firstRow = Item<QLineEdit>(d, 101)->text().toStdString();
            lastRow = Item<QLineEdit>(d, 102)->text().toStdString();
            Button(d, "&Functions >>")->click();
            // The button changes its caption when the pane opens, so finding it under the new one
            // shows that the pane is open.
            pane = Button(d, "&Functions <<") ? "shown" : "hidden";
            Item<QComboBox>(d, 100)->setEditText("C = A * B");
            Button(d, "OK")->click();
        },
        [&] { return wlTransformUndoStep(w, nullptr); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(equation, "C = A + B");
    EXPECT_EQ(firstRow, "1");
    EXPECT_EQ(lastRow, "3");
    EXPECT_EQ(pane, "shown");
    EXPECT_EQ(Number(0, 2), 10);
    // The third row is 3 * 10. A sum, as in the default equation, would give 13, so the edited
    // equation was the one used.
    EXPECT_EQ(Number(2, 2), 30);
    EXPECT_EQ(UndoName(w), "Transform");
    ASSERT_GE(Notes().size(), 2u);
    // The order matters to the receiver: the changed cells are announced first, with column C as
    // their first column, and the finished transform after them.
    EXPECT_EQ(Notes()[Notes().size() - 2].code, WLN_CELLS_CHANGED);
    EXPECT_EQ(Notes()[Notes().size() - 2].range.firstColumn, 2);
    EXPECT_EQ(Notes().back().code, WLN_TRANSFORMED);
    EXPECT_EQ(RememberedTransform().history.front().ToUtf8(), "C = A * B");
}

TEST_F(Transform, InsertingAFunctionSelectsItsArgumentPattern)
{
    std::string text, selected;
    WithDialog(
        [&](QWidget* d) {
            Button(d, "&Functions >>")->click();
            auto* box = Item<QComboBox>(d, 100);
            box->setEditText("C = ");
            // The insertion follows the caret, so it is put behind the last blank explicitly
            // instead of relying on where setEditText leaves it.
            box->lineEdit()->setCursorPosition(4);
            auto* list = Item<QListWidget>(d, 200);
            const auto found = list->findItems("SUM( A..Z )", Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            list->setCurrentItem(found.front());
            Button(d, "&Insert")->click();
            // Text and selection are taken before Cancel, as the box belongs to the dialog and
            // goes with it.
            text = box->currentText().toStdString();
            selected = box->lineEdit()->selectedText().toStdString();
            Button(d, "Cancel")->click();
        },
        [&] { return wlTransformUndoStep(w, nullptr); });
    EXPECT_EQ(text, "C =  SUM( A..Z )");
    EXPECT_EQ(selected, " A..Z ");
}

TEST_F(Transform, RefusedRangesAndEquationsKeepTheDialogOpen)
{
    wks2::wksSetCell(w, 0, 0, 1.0);
    std::vector<std::string> messages;
    const bool ok = WithDialog(
        [&](QWidget* d) {
            Item<QLineEdit>(d, 101)->setText("10");
            Item<QLineEdit>(d, 102)->setText("5");
            Button(d, "OK")->click();
            messages.push_back(Errors().Last());
            // Rows 10 to 12 are a valid range, so this OK gets past the row check and reaches the
            // equation.
            Item<QLineEdit>(d, 102)->setText("12");
            Item<QComboBox>(d, 100)->setEditText("C = A + ZZZZZZZ1");
            Button(d, "OK")->click();
            messages.push_back(Errors().Last());
            // The equation is still the bad one here, yet the message expected is about the row:
            // the range is checked before the equation is parsed. Rows are typed from 1, so 0 is
            // out of range.
            Item<QLineEdit>(d, 101)->setText("0");
            Button(d, "OK")->click();
            messages.push_back(Errors().Last());
            messages.push_back(d->isVisible() ? "open" : "closed");
            Button(d, "Cancel")->click();
        },
        [&] { return wlTransformUndoStep(w, nullptr); });
    EXPECT_FALSE(ok);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_NE(messages[0].find("Last row cannot be smaller than first row"), std::string::npos);
    EXPECT_NE(messages[1].find("Invalid transform equation -- "), std::string::npos);
    EXPECT_NE(messages[2].find("must be greater than 0"), std::string::npos);
    EXPECT_EQ(messages[3], "open");
}

TEST_F(Transform, AllRowsFailingWarnsAndShowsTheLog)
{
    for (int r = 0; r < 3; ++r) wks2::wksSetCell(w, r, 0, shr::GString(u"word"));
    std::string log;
    const bool ok = WithDialog(
        [&](QWidget* d) {
            // With text kept as text, multiplying a word by 2 has no numeric result, so the three
            // rows fail.
            Choose(Item<QComboBox>(d, 301), 1);  // text as text
            Item<QComboBox>(d, 100)->setEditText("C = A * 2");
            // Fires in the first modal window that OK brings up, which is expected to hold the
            // log. The text is looked for in a plain editor, a rich one and then a line edit, so
            // the test does not depend on which of them shows it.
            QTimer::singleShot(0, [&] {
                QWidget* errors = QApplication::activeModalWidget();
                if (!errors) return;
                if (auto* edit = errors->findChild<QPlainTextEdit*>()) log = edit->toPlainText().toStdString();
                else if (auto* text = errors->findChild<QTextEdit*>()) log = text->toPlainText().toStdString();
                else if (auto* line = Item<QLineEdit>(errors, 101)) log = line->text().toStdString();
                Button(errors, "&Close")->click();
            });
            Button(d, "OK")->click();
        },
        [&] { return wlTransformUndoStep(w, nullptr); });
    EXPECT_FALSE(ok);
    bool warned = false;
    // Searches the whole list of reports, since the warning need not be the last one.
    for (const auto& r : Errors().reports) warned |= r.message.find("All transformations failed!") != std::string::npos;
    EXPECT_TRUE(warned);
    EXPECT_NE(log.find("Row 1:"), std::string::npos);
    EXPECT_NE(log.find("Row 3:"), std::string::npos);
    // The failed command must also leave the target column as it was.
    EXPECT_EQ(wks2::wksGetCellType(w, 0, 2), wks2::WKS_CELL_EMPTY);
}

// ---- page setup ----

TEST(PageSetupValues, MarginTextToTenthsAndBack)
{
    // Values are tenths of a millimetre: one inch is 254, and 0.75 inch is 190.5, rounded to 191.
    // Text without a number gives a negative value, which CheckMargins refuses later. The huge
    // number is held at 1000000000 so that it cannot overflow an int.
    struct Case {
        const char16_t* text;
        bool inches;
        int tenths;
    } cases[] = {{u"1.00\"", true, 254}, {u"0.75", true, 191}, {u"25 mm", false, 250}, {u"25.4", false, 254},
                 {u"abc", true, -31},    {u"abc", false, -24}, {u"", true, -31},        {u"1e300", true, 1000000000}};
    for (const Case& c : cases) EXPECT_EQ(MarginFromText(c.text, c.inches), c.tenths) << shr::GString(c.text).ToUtf8();
    EXPECT_EQ(FormatMargin(254, true).ToUtf8(), "1.00\"");
    EXPECT_EQ(FormatMargin(254, false).ToUtf8(), "25 mm");
    EXPECT_EQ(FormatMargin(318, true).ToUtf8(), "1.25\"");
    // Two decimals of an inch are steps of 2.54 tenths, so the trip through text can move a value
    // slightly: 1000 becomes 3.94 inches and returns as 1001. A difference of 2 allows for that.
    for (int tenths : {0, 191, 254, 318, 1000})
        EXPECT_NEAR(MarginFromText(FormatMargin(tenths, true), true), tenths, 2);
}

TEST(PageSetupValues, ArrowsStepToQuartersFiveMillimetresAndFivePercent)
{
    // A value between steps goes to the nearest step in the chosen direction, 1.10 to 1.25 or
    // 1.00, while one already on a step moves by a full one. Zero is the floor, and text that is
    // no number counts as zero.
    struct Case {
        const char16_t* text;
        bool inches, up;
        const char* result;
    } cases[] = {{u"1.10\"", true, true, "1.25\""}, {u"1.10\"", true, false, "1.00\""}, {u"1.00\"", true, false, "0.75\""},
                 {u"0.00\"", true, false, "0.00\""}, {u"x", true, true, "0.25\""},       {u"12 mm", false, true, "15 mm"},
                 {u"15 mm", false, false, "10 mm"}};
    for (const Case& c : cases) EXPECT_EQ(StepMargin(c.text, c.inches, c.up).ToUtf8(), c.result);
    EXPECT_EQ(StepScale(37, true), 40);
    EXPECT_EQ(StepScale(37, false), 35);
    EXPECT_EQ(StepScale(40, false), 35);
    EXPECT_EQ(StepScale(40, true), 45);
}

TEST(PageSetupValues, TheNineMarginChecks)
{
    // The result is the id of the box to blame, or 0 when the margins fit. When two opposite
    // margins overlap, the second is blamed: left 2000 and right 254 make 2254, more than the
    // width of 2159, and give 107, the right one.
    struct Case {
        int left, top, right, bottom, header, footer;
        int refused;
    } cases[] = {
        {254, 254, 254, 254, 191, 191, 0},   {-1, 254, 254, 254, 191, 191, 103}, {2159, 254, 254, 254, 191, 191, 103},
        {254, 254, -5, 254, 191, 191, 107},  {254, 2794, 254, 254, 191, 191, 105}, {254, 254, 254, 2800, 191, 191, 109},
        {254, 254, 254, 254, 2794, 191, 111}, {254, 254, 254, 254, 191, -1, 113},  {2000, 254, 254, 254, 191, 191, 107},
        {254, 1500, 254, 1400, 191, 191, 109}, {254, 254, 254, 254, 1500, 1400, 113},
    };
    for (const Case& c : cases) {
        PageSetup s;
        s.leftMargin = c.left, s.topMargin = c.top, s.rightMargin = c.right, s.bottomMargin = c.bottom;
        s.headerMargin = c.header, s.footerMargin = c.footer;
        EXPECT_EQ(CheckMargins(s, 2159, 2794), c.refused) << c.left << " " << c.top;
    }
    // in landscape the paper's length is the width
    PageSetup wide;
    wide.leftMargin = 2000;
    // The same left margin was refused above on a width of 2159; on 2794 it leaves 794 for the
    // right margin.
    EXPECT_EQ(CheckMargins(wide, 2794, 2159), 0);
}

// The tests below depend on these entries: A4 as the default, A4, Letter, A5 in that order, the
// names after the slash, two sources, and Plus90 for the landscape turn. Sizes are in points, 72
// to the inch.
const char* const kPpd = R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TEST.PPD"
*Manufacturer: "Test"
*Product: "(Test)"
*ModelName: "Test Printer"
*ShortNickName: "Test Printer"
*NickName: "Test Printer"
*PSVersion: "(3010.000) 0"
*LandscapeOrientation: Plus90
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageSize A5/A5: "<</PageSize[420 595]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*PageRegion A5/A5: "<</PageSize[420 595]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 18 577 824"
*ImageableArea Letter/US Letter: "18 18 594 774"
*ImageableArea A5/A5: "18 18 402 577"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/US Letter: "612 792"
*PaperDimension A5/A5: "420 595"
*OpenUI *InputSlot/Source: PickOne
*DefaultInputSlot: Tray1
*InputSlot Tray1/Tray 1: ""
*InputSlot Manual/Manual Feed: ""
*CloseUI: *InputSlot
)PPD";

struct PageSetupSheet : ::testing::Test {
    void SetUp() override
    {
        wks_test::StartLayer();
        Errors().reports.clear();
        ppd = wks_test::Write("test.ppd", kPpd);
        // Replaces the shared source of printer capabilities, so no installed printer is needed.
        // Another name than the test printer gets empty capabilities.
        previous = SetPrinterCapsSource([this](const shr::GString& name) {
            PrinterCaps caps;
            if (name == shr::GString(u"Test Printer")) ReadPpdCapabilities(ppd, caps);
            return caps;
        });
        wlInitPageSetup(record);
        // Drops whatever handles the initialisation made, so the printer and its settings come
        // from the call below, while the other defaults stay.
        wlFreePageSetupHandles(record);
        record.flags |= 0x2;  // inches
        // The settings travel as lines of key=value, which DeviceModeValue reads back in the
        // checks.
        SetPageSetupPrinter(record, u"Test Printer", u"Paper=A4\nOrientation=0\n");
    }
    void TearDown() override
    {
        // The source set in SetUp captures this fixture, so it has to be replaced before the
        // fixture goes away.
        SetPrinterCapsSource(previous);
        wlFreePageSetupHandles(record);
    }
    // Tab 0 is paper, 1 margins, 2 options. Returning the page lets Item search inside it, which
    // is needed because the pages reuse control ids.
    QWidget* Page(QWidget* sheet, int index)
    {
        auto* tabs = sheet->findChild<QTabWidget*>();
        tabs->setCurrentIndex(index);
        return tabs->widget(index);
    }
    std::string ppd;
    PrinterCapsSource previous;
    PageSetup record;
};

TEST_F(PageSetupSheet, PapersAndSourcesComeFromThePpd)
{
    PrinterCaps caps;
    ASSERT_TRUE(ReadPpdCapabilities(ppd, caps));
    ASSERT_EQ(caps.papers.size(), 3u);
    EXPECT_EQ(caps.papers[0].id.ToUtf8(), "A4");
    EXPECT_EQ(caps.papers[1].name.ToUtf8(), "US Letter");
    // 595 points are 595 / 72 * 254 = 2099 tenths of a millimetre, a little under the nominal 2100
    // of A4.
    EXPECT_EQ(caps.papers[0].width, 2099);
    EXPECT_EQ(caps.papers[0].length, 2970);
    EXPECT_EQ(caps.papers[1].width, 2159);
    ASSERT_EQ(caps.bins.size(), 2u);
    EXPECT_EQ(caps.bins[1].name.ToUtf8(), "Manual Feed");
    EXPECT_EQ(caps.landscapeRotation, 90);
    int width = 0, length = 0;
    PaperSize(record.deviceMode, caps, width, length);
    EXPECT_EQ(std::make_pair(width, length), std::make_pair(2099, 2970));
    // The failed read must also leave no papers behind: the next call finds A4 by its standard
    // name, 2100 wide, instead of the 2099 read from the PPD.
    EXPECT_FALSE(ReadPpdCapabilities(wks_test::Write("bad.ppd", "not a ppd"), caps));
    // without the driver's list, a standard paper by its name
    PaperSize(record.deviceMode, caps, width, length);
    EXPECT_EQ(std::make_pair(width, length), std::make_pair(2100, 2970));
}

TEST_F(PageSetupSheet, OkStoresTheChoicesAndCancelKeepsTheRecord)
{
    // cancel after changes: the record stays
    WithDialog(
        [&](QWidget* sheet) {
            QWidget* paper = Page(sheet, 0);
            Item<QAbstractButton>(paper, 108)->click();
            Button(sheet, "Cancel")->click();
        },
        [&] { return DoPageSetup(nullptr, record); });
    EXPECT_EQ(DeviceModeValue(record.deviceMode, u"Orientation").ToUtf8(), "0");

    std::vector<std::string> sizes;
    std::string shownLeft, caption, marginWarning;
    bool previewTurned = false, previewPainted = false;
    const bool ok = WithDialog(
        [&](QWidget* sheet) {
            QWidget* paper = Page(sheet, 0);
            auto* size = Item<QComboBox>(paper, 103);
            // The list is expected sorted by name, unlike the PPD, which has Letter before A5.
            // That is why papers are picked by text and not by position.
            for (int i = 0; i < size->count(); ++i) sizes.push_back(size->itemText(i).toStdString());
            Choose(size, size->findText("US Letter"));
            QWidget* preview = Item<QWidget>(paper, 1000);
            // Taken before the turn, so the two shapes can be compared: the preview must be taller
            // than wide first, then wider than tall.
            const QSize portrait = preview->size();
            Item<QAbstractButton>(paper, 108)->click();  // landscape
            const QSize landscape = preview->size();
            previewTurned = portrait.width() < portrait.height() && landscape.width() > landscape.height();
            const QImage painted = preview->grab().toImage();
            // A pixel just inside the corner must be white, which shows that the preview paints
            // the paper and not the dialog's background.
            previewPainted = !painted.isNull() && painted.pixelColor(1, 1) == QColor(Qt::white);
            Choose(Item<QComboBox>(paper, 105), Item<QComboBox>(paper, 105)->findText("Manual Feed"));
            Item<QAbstractButton>(paper, 110)->click();  // fit to
            Item<QLineEdit>(paper, 113)->setText("2");
            QWidget* margins = Page(sheet, 1);
            shownLeft = Item<QLineEdit>(margins, 103)->text().toStdString();
            // The caption belongs to a frame whose class is left open here, so it is read through
            // the Qt title property instead of a cast.
            for (auto* b : margins->findChildren<QWidget*>())
                if (b->property("plxCtrlId").toInt() == 101) caption = b->property("title").toString().toStdString();
            // 9 inches of left margin fit only across a landscape letter page
            Item<QLineEdit>(margins, 103)->setText("9.00");
            QWidget* options = Page(sheet, 2);
            Item<QAbstractButton>(options, 105)->click();  // black and white
            Item<QLineEdit>(options, 108)->setText("Head");
            Button(sheet, "OK")->click();
        },
        [&] { return DoPageSetup(nullptr, record); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(sizes, (std::vector<std::string>{"A4", "A5", "US Letter"}));
    EXPECT_TRUE(previewTurned);
    EXPECT_TRUE(previewPainted);
    EXPECT_EQ(shownLeft, "1.00\"");
    EXPECT_EQ(caption, "Margins (inches)");
    // The record keeps the PPD's ids, "Letter" and "Manual", while the lists show the readable
    // names "US Letter" and "Manual Feed".
    EXPECT_EQ(DeviceModeValue(record.deviceMode, u"Paper").ToUtf8(), "Letter");
    EXPECT_EQ(DeviceModeValue(record.deviceMode, u"Orientation").ToUtf8(), "1");
    EXPECT_EQ(DeviceModeValue(record.deviceMode, u"Source").ToUtf8(), "Manual");
    EXPECT_EQ(PageSetupHandleText(record.deviceNames).ToUtf8(), "Test Printer");
    // This flag goes with the "fit to" choice, and the page count typed beside it is stored as
    // pagesWide.
    EXPECT_TRUE(record.flags & 0x4);
    EXPECT_EQ(record.pagesWide, 2);
    // 9.00 inches * 254 = 2286. That is below the landscape width of 2794 but above the portrait
    // width of 2159, which the next step relies on.
    EXPECT_EQ(record.leftMargin, 2286);
    EXPECT_FALSE(record.flags & 0x100);
    EXPECT_EQ(shr::GString(record.header).ToUtf8(), "Head");

    // back in portrait the same margin does not fit: the sheet stays open
    bool stayed = false;
    // Opens the sheet again on the record just stored, so it starts in landscape with the wide
    // left margin.
    WithDialog(
        [&](QWidget* sheet) {
            QWidget* paper = Page(sheet, 0);
            Item<QAbstractButton>(paper, 107)->click();
            Errors().reports.clear();
            Button(sheet, "OK")->click();
            stayed = sheet->isVisible();
            marginWarning = Errors().Last();
            Button(sheet, "Cancel")->click();
        },
        [&] { return DoPageSetup(nullptr, record); });
    EXPECT_TRUE(stayed);
    EXPECT_NE(marginWarning.find("Margin does not fit on page"), std::string::npos);
    // The refused OK followed by Cancel must not have written the portrait choice into the record.
    EXPECT_EQ(DeviceModeValue(record.deviceMode, u"Orientation").ToUtf8(), "1");
}

TEST_F(PageSetupSheet, ScaleIsCheckedAndARecordWithoutPrinterIsRefused)
{
    std::string scaleWarning;
    WithDialog(
        [&](QWidget* sheet) {
            QWidget* paper = Page(sheet, 0);
            // 5 lies under the lower limit of 10, so OK must be refused and the sheet stay up for
            // the clicks that follow.
            Item<QLineEdit>(paper, 111)->setText("5");
            Errors().reports.clear();
            Button(sheet, "OK")->click();
            scaleWarning = Errors().Last();
            Item<QLineEdit>(paper, 111)->setText("50");
            Button(sheet, "Cancel")->click();
        },
        [&] { return DoPageSetup(nullptr, record); });
    EXPECT_NE(scaleWarning.find("must be greater than or equal to 10 and less than or equal to 400"), std::string::npos);

    PageSetup none;
    Errors().reports.clear();
    // Called directly, since without a printer the refusal comes before a sheet is shown and there
    // is nothing to work or close.
    EXPECT_FALSE(DoPageSetup(nullptr, none));
    EXPECT_NE(Errors().Last().find("No printer is available"), std::string::npos);
}

TEST_F(PageSetupSheet, CodesGoToTheCaretOfTheirBox)
{
    std::string header, footer;
    const auto choose = [](int index) {
        // The index is captured by value because the parameter is gone when the timer fires. A
        // popup menu is not the active modal widget, so it is looked for among the visible
        // top-level windows; closing it lets the click that opened it return.
        QTimer::singleShot(0, [index] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible()) {
                    menu->actions()[index]->trigger();
                    menu->close();
                }
        });
    };
    const bool ok = WithDialog(
        [&](QWidget* sheet) {
            QWidget* options = Page(sheet, 2);
            // the header box never had the focus: the code goes to its start
            choose(1);
            Item<QAbstractButton>(options, 110)->click();
            auto* foot = Item<QLineEdit>(options, 109);
            foot->setText("End");
            foot->setFocus();
            foot->setCursorPosition(3);
            // click() does not move the focus as a mouse would, so it is moved by hand. The footer
            // box has then lost the focus, and the code must still go to the caret it had.
            Item<QAbstractButton>(options, 111)->setFocus();
            // Lets the pending focus events be delivered before the menu opens.
            QApplication::processEvents();
            choose(0);
            Item<QAbstractButton>(options, 111)->click();
            header = Item<QLineEdit>(options, 108)->text().toStdString();
            footer = foot->text().toStdString();
            Button(sheet, "OK")->click();
        },
        [&] { return DoPageSetup(nullptr, record); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(header, "<P><&><F>");
    // The caret stood at 3, behind "End", so the code is appended there.
    EXPECT_EQ(footer, "End<F>");
    EXPECT_EQ(shr::GString(record.footer).ToUtf8(), "End<F>");
}

TEST_F(PageSetupSheet, PrintingTakesTheRecordsPaperAndOrientation)
{
    SetPageSetupPrinter(record, u"Test Printer", u"Paper=Letter\nOrientation=1\n");
    HWKS w = wks2::wksCreateWindow(Wl().engine);
    wks2::wksSetCell(w, 0, 0, shr::GString(u"cell"));
    PrintJob job;
    // Carries paper and orientation from the record to the job; the printer, the file flag and the
    // path are then set on top of it.
    PrintJobFromPageSetup(record, job);
    QPrinter printer(QPrinter::HighResolution);
    // The job holds a plain pointer, so the printer must outlive the call to wlPrintJob.
    job.printer = &printer;
    job.flags |= PJ_TO_FILE;
    job.outputFile = shr::GString((wks_test::Folder().path() + "/letter.pdf").toStdU16String());
    ASSERT_TRUE(wlPrintJob(w, nullptr, job)) << Errors().Last();
    wks2::wksDestroyWindow(w);
    QProcess info;
    // The size is read from the finished file by a separate program, so the check covers what was
    // really written. It is given in points: Letter is 612 by 792, and landscape swaps the two.
    info.start("pdfinfo", {wks_test::Folder().path() + "/letter.pdf"});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_TRUE(QString(info.readAllStandardOutput()).contains("792 x 612")) << "landscape letter";
}

}  // namespace
