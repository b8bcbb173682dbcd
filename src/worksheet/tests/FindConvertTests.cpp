// Find and replace, and the number/text conversions and transpose.
#include "WorksheetTestSupport.h"

#include "worksheet/WksDoc.h"
#include "worksheet/WksView.h"
#include "worksheet/WlConvert.h"
#include "worksheet/WlFind.h"
#include "worksheet/WlFonts.h"

#include <mfcwnd/CmdUI.h>
#include <mfcwnd/View.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace wkslib2;
using wks_test::Errors;
using wks_test::Notes;

namespace {

// A document shown in one view.
struct Sheet : ::testing::Test {
    // The logs are emptied before the windows are created, and the parent exists before the view
    // that becomes its child. w and v can only be fetched once the view's creation has succeeded.
    void SetUp() override
    {
        Notes().clear();
        Errors().reports.clear();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr));
        CCreateContext context;
        // The view receives its document through the create context, so this must be set before
        // CreateEx is called on the view.
        context.m_pCurrentDoc = &doc;
        view = new CWksView;
        ASSERT_TRUE(view->CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, 0, 0, 500, 400, parent.GetSafeHwnd(),
                                   reinterpret_cast<HMENU>(1), &context));
        // w is the window the document hands out and v the view's own. Cells are written through
        // w, while find results and the active cell are read through v.
        w = doc.GetWorksheetWindow();
        v = view->GetWorksheetWindow();
    }
    // Runs before the members are destroyed, so the view goes while the document and the parent
    // window still exist.
    void TearDown() override { view->DestroyWindow(); }
    void Put(int r, int c, const char16_t* text) { wks2::wksSetCell(w, r, c, shr::GString(text)); }
    std::string Text(int r, int c) { return doc.GetFormattedCellText(r, c).ToUtf8(); }
    // Starts from -1, -1, so a call that sets nothing yields a pair that no cell can equal.
    std::pair<int, int> Active()
    {
        int r = -1, c = -1;
        wks2::wksGetActiveCell(v, r, c);
        return {r, c};
    }
    bool Find(const char16_t* text, unsigned short options, int scope, bool replace = false, const char16_t* with = u"",
              bool byRow = false)
    {
        // The used limits are asked for on each call, so cells put since the last search are
        // covered.
        WlRange limits{};
        doc.GetUsedLimits(limits.firstRow, limits.firstColumn, limits.lastRow, limits.lastColumn);
        return doc.FindReplace(view, text, with, options, scope, replace, byRow, limits, 0, 0, false);
    }
    // The document needs the worksheet layer, so it starts before the members.
    wkslib2::HWKSINST layer = wks_test::StartLayer();
    CWksDoc doc;
    CWnd parent;
    CWksView* view = nullptr;
    HWKS w = nullptr, v = nullptr;
};

// Closes the message box that opens next and keeps its text.
std::string g_boxText;
// Must be called before the code that opens the box. That code blocks in the box's own event loop,
// and the zero timer fires from inside that loop.
void AnswerNextBox()
{
    g_boxText.clear();
    QTimer::singleShot(0, [] {
        // With no message box in front, g_boxText stays empty, so a comparison with the expected
        // text fails.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            g_boxText = box->text().toStdString();
            box->done(QMessageBox::Ok);
        }
    });
}

// Each row goes through the same two steps as a search: FindTargets splits the find text by
// method, then TargetMatch tests the cell text against the result.
TEST(FindMatch, WildcardsWordsAndMethods)
{
    struct Case {
        const char16_t* find;
        const char16_t* text;
        unsigned short options;
        bool match;
    } cases[] = {
        {u"a*c", u"abc", FIND_EXACT, true},
        {u"a*c", u"abbbc", FIND_EXACT, true},
        {u"a*c", u"abcbc", FIND_EXACT, false},  // no backtracking: the first c is not at the end
        {u"?bc", u"xbc", FIND_PHRASE, true},
        {u"?bc", u"xxbc", FIND_PHRASE, false},  // anchored where the first segment is found
        {u"A?C", u"abc", FIND_EXACT, true},
        {u"A?C", u"abc", FIND_EXACT | FIND_MATCH_CASE, false},
        {u"Lo", u"hello", FIND_PHRASE, true},
        {u"Lo", u"hello", FIND_PHRASE | FIND_MATCH_CASE, false},
        {u"hello", u"HELLO", FIND_EXACT, true},
        {u"red  blue", u"blue and red", FIND_ALL_WORDS, true},
        {u"red  blue", u"red only", FIND_ALL_WORDS, false},
        {u"red  blue", u"the blue sky", FIND_ANY_WORD, true},
        {u"red  blue", u"green", FIND_ANY_WORD, false},
        {u"r?d  b*e", u"rod bye", FIND_ALL_WORDS, true},
        {u"", u"", FIND_EXACT, true},
        {u"", u"x", FIND_EXACT, false},
        {u"", u"x", FIND_PHRASE, true},
    };
    for (const Case& c : cases) {
        // With false as the last argument the word methods split at white space. Under
        // FIND_ALL_WORDS "red  blue" becomes red and blue, so "blue and red" matches in either
        // order.
        const auto targets = FindTargets(c.find, c.options, false);
        const bool single = targets.size() == 1 && targets[0].IsEmpty();
        // One empty target matches an empty cell text before TargetMatch is asked. For the text
        // "x" the left side is false and TargetMatch decides: no match for FIND_EXACT, a match for
        // FIND_PHRASE.
        const bool match = (single && shr::GString(c.text).IsEmpty()) || TargetMatch(c.text, targets, c.options);
        EXPECT_EQ(match, c.match) << shr::GString(c.find).ToUtf8() << " / " << shr::GString(c.text).ToUtf8();
    }
    // A run of spaces and tabs separates only once; no empty target appears between the two words.
    EXPECT_EQ(FindTargets(u"red \t blue", FIND_ALL_WORDS, false).size(), 2u);
    // With true the text stays whole, even for a word method.
    EXPECT_EQ(FindTargets(u"red blue", FIND_ALL_WORDS, true).size(), 1u);
    // Each a or A becomes xy while the letters between keep their case: A-b-a gives xy-b-xy, and
    // A-B-A gives xy-B-xy.
    EXPECT_EQ(ReplaceInText(u"Aba ABA", u"a", u"xy", FIND_PHRASE).ToUtf8(), "xybxy xyBxy");
    // With matching case the capital A is passed over and only the last letter changes.
    EXPECT_EQ(ReplaceInText(u"Aba", u"a", u"x", FIND_PHRASE | FIND_MATCH_CASE).ToUtf8(), "Abx");
    // FIND_EXACT swaps the whole text for the new one. It does so here although "Aba" is not "a",
    // so a caller has to test the match first.
    EXPECT_EQ(ReplaceInText(u"Aba", u"a", u"x", FIND_EXACT).ToUtf8(), "x");
}

// The list runs newest first. After the updates it holds TEXT3, text15 down to text4, text2, text1
// and text0, which makes 16 entries. Saving writes the first 15, so text0 is cut and text1 ends at
// index 14.
TEST(FindMatch, HistoryKeepsTheLatestFifteenInTheRegistry)
{
    wks_test::StartLayer();
    std::vector<shr::GString> list;
    for (int i = 0; i < 16; ++i) {
        shr::GString text;
        text.Format(u"text%d", i);
        UpdateFindHistory(list, text);
    }
    // The comparison ignores case, so this replaces text3 instead of adding a seventeenth entry.
    UpdateFindHistory(list, u"TEXT3");  // found lower down: moves to the top as typed
    // An empty text is not recorded; the front entry and the size stay as they were.
    UpdateFindHistory(list, u"");
    EXPECT_EQ(list.front().ToUtf8(), "TEXT3");
    // The limit of fifteen applies when the list is saved, not while it is updated in memory.
    EXPECT_EQ(list.size(), 16u);
    SaveFindHistory(u"Find", list);
    const std::vector<shr::GString> saved = LoadFindHistory(u"Find");
    ASSERT_EQ(saved.size(), 15u);
    EXPECT_EQ(saved[0].ToUtf8(), "TEXT3");
    EXPECT_EQ(saved[1].ToUtf8(), "text15");
    EXPECT_EQ(saved[14].ToUtf8(), "text1");  // the oldest two are out
}

// x stands in rows 1 and 3. From row 3 the search passes rows 4 and 5, wraps and stops at row 1;
// the next call goes on from there to row 3.
TEST_F(Sheet, FindNextStartsAfterTheActiveCellAndWrapsOnce)
{
    for (int r = 0; r < 6; ++r) Put(r, 0, r == 1 || r == 3 ? u"x" : u"y");
    Put(0, 1, u"only");
    wks2::wksSetActiveCell(v, 3, 0);
    EXPECT_TRUE(Find(u"x", FIND_EXACT, 0));
    EXPECT_EQ(Active(), std::make_pair(1, 0));
    EXPECT_TRUE(Find(u"x", FIND_EXACT, 0));
    EXPECT_EQ(Active(), std::make_pair(3, 0));
    // the active cell alone matches: found again after the wrap
    wks2::wksSetActiveCell(v, 0, 1);
    EXPECT_TRUE(Find(u"only", FIND_EXACT, 0));
    EXPECT_EQ(Active(), std::make_pair(0, 1));
    // back() on an empty list is undefined, so the test stops here if no notification arrived.
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(Notes().back().code, WLN_FOUND);
    // nothing found: the box says so
    AnswerNextBox();
    // The search blocks until the box is closed, so g_boxText is already filled when the call
    // returns.
    EXPECT_FALSE(Find(u"absent", FIND_EXACT, 2));
    EXPECT_EQ(g_boxText, "The data you are searching for cannot be found.");
}

TEST_F(Sheet, FindAllSelectsEveryMatchBesideTheSelection)
{
    Put(0, 0, u"cat");
    Put(2, 1, u"concat");
    Put(3, 3, u"dog");
    // The cell with "dog" is selected beforehand and matches nothing, so it shows whether old
    // selections survive.
    wks2::wksAddSelection(v, 3, 3, 3, 3);
    // As a phrase, "cat" is also found inside "concat". Two matches and the earlier selection make
    // three.
    EXPECT_TRUE(Find(u"cat", FIND_PHRASE | FIND_ALL, 2, false, u"", true));
    EXPECT_EQ(wks2::wksGetSelectionCount(v), 3);
    EXPECT_TRUE(Find(u"cat", FIND_PHRASE | FIND_ALL | FIND_DESELECT_FIRST, 2));
    // FIND_DESELECT_FIRST drops what was selected before, so only the two matches count. The
    // active cell ends on the second of them.
    EXPECT_EQ(wks2::wksGetSelectionCount(v), 2);
    EXPECT_EQ(Active(), std::make_pair(2, 1));
}

TEST_F(Sheet, ReplaceRewritesAMatchingActiveCellAndTypesNumbers)
{
    Put(0, 0, u"1.5");
    // A real number, unlike the text in row 0. The search compares the shown text, so 1.5 is found
    // here too.
    wks2::wksSetCell(w, 1, 0, 1.5);
    Put(2, 0, u"a1.5b");
    wks2::wksSetActiveCell(v, 0, 0);
    // Replace does two things in one call: it rewrites the active cell because it matches, then
    // moves to the next match without changing it.
    EXPECT_TRUE(Find(u"1.5", FIND_PHRASE, 0, true, u"2.5"));
    EXPECT_EQ(wks2::wksGetCellType(w, 0, 0), wks2::WKS_CELL_NUMBER);  // the text 1.5 became the number 2.5
    double value = 0;
    EXPECT_TRUE(doc.GetCellValue(0, 0, value));
    EXPECT_EQ(value, 2.5);
    EXPECT_EQ(Active(), std::make_pair(1, 0));  // the next match, only found
    EXPECT_EQ(wks2::wksGetCellType(w, 1, 0), wks2::WKS_CELL_NUMBER);
    EXPECT_TRUE(doc.GetCellValue(1, 0, value));
    EXPECT_EQ(value, 1.5);
    shr::GString step;
    EXPECT_TRUE(doc.GetUndoName(step));
    EXPECT_EQ(step.ToUtf8(), "Replace");
    // on a cell that does not match, Replace only finds
    wks2::wksSetActiveCell(v, 3, 0);
    // Row 0 now holds 2.5 and no longer matches, so from the empty cell in row 3 the search
    // arrives at row 1.
    EXPECT_TRUE(Find(u"1.5", FIND_PHRASE, 0, true, u"2.5"));
    EXPECT_EQ(Text(1, 0), "1.5");
    EXPECT_EQ(Active(), std::make_pair(1, 0));
    // Replace All: every cell, text kept as text
    EXPECT_TRUE(Find(u"1.5", FIND_PHRASE | FIND_ALL, 0, true, u"9"));
    EXPECT_EQ(Text(2, 0), "a9b");
    // The cell that held the number 1.5 holds the number 9: the new text is turned into a number
    // where it reads as one, while "a9b" remains text.
    EXPECT_TRUE(doc.GetCellValue(1, 0, value));
    EXPECT_EQ(value, 9);
}

// Presses the buttons of the modal dialog that opens next.
void PressInNextDialog(std::function<void(QWidget*)> act)
{
    QTimer::singleShot(0, [act] {
        if (QWidget* dialog = QApplication::activeModalWidget()) act(dialog);
    });
}

// The text must match in full, with the & of the mnemonic. If no button matches, nothing is
// pressed and nothing is reported.
void Click(QWidget* dialog, const QString& text)
{
    for (auto* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text) b->click();
}

TEST_F(Sheet, TransposeTurnsTheBlockAndRefusesSeveralSelections)
{
    // Row 1 gets 0 to 4 and row 2 gets 10 to 14, so each value tells its place in the block: tens
    // for the row, units for the column.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) wks2::wksSetCell(w, 1 + r, 1 + c, r * 10.0 + c);
    wks2::wksAddSelection(w, 1, 1, 2, 5);
    wks2::wksSetActiveCell(w, 1, 1);
    ASSERT_TRUE(TransposeCommand(w, nullptr));
    double value = 0;
    // Cell (5, 2) is four rows down and one column right of the corner. Transposed, that is row 1,
    // column 4 of the block: 1 * 10 + 4 = 14.
    EXPECT_TRUE(doc.GetCellValue(5, 2, value));
    EXPECT_EQ(value, 14);
    // This cell held 2. It lies outside the new block of five rows and two columns, so it has to
    // be emptied.
    EXPECT_EQ(wks2::wksGetCellType(w, 1, 3), wks2::WKS_CELL_EMPTY);
    ASSERT_GE(Notes().size(), 2u);
    // The reported range is the 5 by 5 square around both the old and the new block, so that
    // emptied cells are covered as well as filled ones.
    const WlRange square = Notes()[0].range;
    EXPECT_EQ(Notes()[0].code, WLN_CELLS_CHANGED);
    EXPECT_EQ(square.lastRow - square.firstRow, 4);
    EXPECT_EQ(square.lastColumn - square.firstColumn, 4);
    EXPECT_EQ(Notes()[1].code, WLN_TRANSPOSED);
    int r1, c1, r2, c2;
    ASSERT_EQ(wks2::wksGetSelectionCount(w), 1);
    wks2::wksGetSelection(w, 0, r1, c1, r2, c2);
    // The selection follows the result: rows 1 to 5, columns 1 and 2.
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{1, 1, 5, 2}));
    // two selections
    wks2::wksAddSelection(w, 8, 8, 8, 8);
    EXPECT_FALSE(TransposeCommand(w, nullptr));
    EXPECT_EQ(Errors().Last(), "Cannot use this command on multiple selections");
}

TEST_F(Sheet, NumberAndTextConversionsPassTheirOptions)
{
    wks2::wksSetCell(w, 0, 0, 7.0);
    wks2::wksSetCell(w, 0, 2, 2.5);
    Put(5, 0, u"12");
    Put(5, 2, u"x");
    // The remembered options outlive a command and fill the next dialog, so they are reset first.
    // The box then starts checked, and the click below clears it.
    NumberToTextRemembered() = {};
    // the check box cleared: the stored digits and zeros still go through
    PressInNextDialog([](QWidget* d) {
        for (auto* box : d->findChildren<QCheckBox*>())
            if (box->text().startsWith("&Integer")) box->click();
        Click(d, "OK");
    });
    wks2::wksAddSelection(w, 0, 0, 0, 2);
    wks2::wksSetActiveCell(w, 0, 0);
    ASSERT_TRUE(NumberToTextCommand(w, nullptr));
    EXPECT_FALSE(NumberToTextRemembered().fixedDigits);
    // Nobody typed a digit count; 5 is what the reset left in place, and clearing the box does not
    // lose it.
    EXPECT_EQ(NumberToTextRemembered().digits, 5u);
    EXPECT_EQ(wks2::wksGetCellType(w, 0, 0), wks2::WKS_CELL_TEXT);
    EXPECT_EQ(Text(0, 0), "7");
    EXPECT_EQ(Text(0, 2), "2.5");
    // with fixed digits and leading zeros
    wks2::wksSetCell(w, 1, 0, 42.0);
    // Without a selection the command converts the active cell alone.
    wks2::wksClearSelections(w);
    wks2::wksSetActiveCell(w, 1, 0);
    PressInNextDialog([](QWidget* d) {
        // The first run left the box cleared and remembered that, so the same click now checks it.
        for (auto* box : d->findChildren<QCheckBox*>())
            if (box->text().startsWith("&Integer")) box->click();
        Click(d, "OK");
    });
    ASSERT_TRUE(NumberToTextCommand(w, nullptr));
    // Five digits with leading zeros: 42 is padded with three zeros.
    EXPECT_EQ(Text(1, 0), "00042");
    // a digit count no cell text can hold fails and changes nothing
    wks2::wksSetCell(w, 2, 0, 3.0);
    wks2::wksSetActiveCell(w, 2, 0);
    PressInNextDialog([](QWidget* d) {
        // 4000000000 is too large for a signed 32-bit number but still fits an unsigned one.
        for (auto* edit : d->findChildren<QLineEdit*>()) edit->setText("4000000000");
        Click(d, "OK");
    });
    EXPECT_FALSE(NumberToTextCommand(w, nullptr));
    EXPECT_EQ(wks2::wksGetCellType(w, 2, 0), wks2::WKS_CELL_NUMBER);
    // two selections convert one after the other
    wks2::wksClearSelections(w);
    wks2::wksAddSelection(w, 0, 0, 0, 0);
    wks2::wksAddSelection(w, 5, 0, 5, 2);
    // The command succeeds although "x" cannot be read as a number; that cell just stays text.
    ASSERT_TRUE(TextToNumberCommand(w, nullptr));
    EXPECT_EQ(wks2::wksGetCellType(w, 0, 0), wks2::WKS_CELL_NUMBER);
    EXPECT_EQ(wks2::wksGetCellType(w, 5, 0), wks2::WKS_CELL_NUMBER);
    EXPECT_EQ(wks2::wksGetCellType(w, 5, 2), wks2::WKS_CELL_TEXT);
    EXPECT_EQ(Notes().back().code, WLN_CELLS_CHANGED);
    // The last notification belongs to the second selection, in row 5.
    EXPECT_EQ(Notes().back().range.lastRow, 5);
}

TEST_F(Sheet, TheSheetSearchesKeepsItsHistoryAndRemembersOnClose)
{
    Put(0, 0, u"apple");
    Put(1, 0, u"pear");
    Put(2, 2, u"apple pie");
    // A known entry is stored first, so that the find box has something to show and the new text
    // has something to go in front of.
    SaveFindHistory(u"Find", {u"older"});
    FindRemembered() = {};
    std::vector<std::string> buttons;
    // The captured locals stay valid because wlFindReplace returns only after the sheet has
    // closed.
    PressInNextDialog([&](QWidget* sheet) {
        for (auto* b : sheet->findChildren<QPushButton*>())
            if (b->isVisible()) buttons.push_back(b->text().toStdString());
        // Sorted so that the comparison does not depend on the order in which the buttons were
        // created.
        std::sort(buttons.begin(), buttons.end());
        // the Find page: the find text and the phrase method
        QComboBox* find = nullptr;
        QComboBox* method = nullptr;
        for (auto* combo : sheet->findChildren<QComboBox*>()) {
            // The controls are recognised by their traits: the first visible editable box takes
            // the find text, and the box with four entries starting with the exact match is the
            // method.
            if (combo->isEditable() && combo->isVisible() && !find) find = combo;
            if (combo->count() == 4 && combo->itemText(0) == "Cell matches target exactly") method = combo;
        }
        ASSERT_TRUE(find && method);
        EXPECT_EQ(find->itemText(0).toStdString(), "older");
        find->setEditText("APPLE");
        method->setCurrentIndex(1);
        // Find All leaves the sheet open, so Close has to be pressed for the modal call to end.
        Click(sheet, "Fi&nd All");
        Click(sheet, "Clos&e");
    });
    wlFindReplace(&doc, view, false, false);
    EXPECT_EQ(buttons, (std::vector<std::string>{"Clos&e", "Fi&nd All", "Find Ne&xt"}));  // no Cancel, no Replace
    EXPECT_EQ(wks2::wksGetSelectionCount(v), 2);  // both apples, in any case
    EXPECT_EQ(FindRemembered().findText.ToUtf8(), "APPLE");
    // The mask keeps only the method bits, so other remembered options do not disturb the
    // comparison.
    EXPECT_EQ(FindRemembered().options & kFindMethods, FIND_PHRASE);
    const auto history = LoadFindHistory(u"Find");
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[0].ToUtf8(), "APPLE");
    EXPECT_EQ(history[1].ToUtf8(), "older");
    // Find Next repeats the remembered search without the sheet
    wks2::wksSetActiveCell(v, 0, 0);
    EXPECT_TRUE(doc.GetViews().size() == 1);
    // With true as the third argument the search runs at once. From the "apple" in row 0 it passes
    // "pear" and stops at "apple pie".
    wlFindReplace(&doc, view, true, false);
    EXPECT_EQ(Active(), std::make_pair(2, 2));
}

TEST_F(Sheet, TheViewRunsTheCommandsAndDisablesThoseWaitingForTheirDialogs)
{
    // The digits are written as text, which gives the conversion something to do.
    for (int c = 0; c < 3; ++c) wks2::wksSetCell(w, 0, c, shr::GString(u"7"));
    wks2::wksAddSelection(v, 0, 0, 0, 2);
    view->OnCmdMsg(ID_WKS_TEXT_TO_NUMBER, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(wks2::wksGetCellType(w, 0, 2), wks2::WKS_CELL_NUMBER);
    shr::GString step;
    EXPECT_TRUE(doc.GetUndoName(step));
    EXPECT_EQ(step.ToUtf8(), "Text to Number");
    view->OnCmdMsg(ID_WKS_TRANSPOSE, CN_COMMAND, nullptr, nullptr);
    // The row of three cells became a column, so (2, 0), empty until now, holds the last of them.
    EXPECT_EQ(wks2::wksGetCellType(w, 2, 0), wks2::WKS_CELL_NUMBER);
    EXPECT_TRUE(doc.GetUndoName(step));
    EXPECT_EQ(step.ToUtf8(), "Transpose");
    struct Probe : CCmdUI {
        // Starts as true, so a command whose handler never calls Enable counts as enabled.
        bool enabled = true;
        void Enable(BOOL on = TRUE) override { enabled = on; }
    };
    // Without a registered font dialog the font command must be the one that is disabled.
    wlSetFontDialog(nullptr);
    for (UINT id : {ID_WKS_STATISTICS, ID_WKS_TRANSFORM, ID_WKS_PAGE_SETUP, ID_WKS_FONT}) {
        Probe probe;
        probe.m_nID = id;
        probe.DoUpdate(view, FALSE);
        EXPECT_EQ(probe.enabled, id != ID_WKS_FONT) << id;
    }
}

// Counts the paints of a widget.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        // Returning false lets the paint event go on to the widget.
        return false;
    }
};

// The callbacks are plain functions and cannot capture, so what the dialog was offered is passed
// out through this variable.
WlFontChoice g_seen;
INT_PTR CancelFonts(CWnd*, WlFontChoice& choice)
{
    g_seen = choice;
    // Changes the choice before cancelling, to show that the caller drops it.
    choice.variableFace = u"Nothing";
    return IDCANCEL;
}
// Leaves the fixed face alone, so the caller's own value has to come back with the new sizes.
INT_PTR ChooseFonts(CWnd*, WlFontChoice& choice)
{
    choice.variableFace = u"DejaVu Sans";
    choice.variableSize = 14;
    choice.fixedSize = 9;
    return IDOK;
}

TEST_F(Sheet, FontsCancelKeepsThemAndAChangeRepaintsEveryView)
{
    wlSetFontDialog(nullptr);
    EXPECT_FALSE(wlFontCommand(view));  // no dialog yet: the command is unavailable
    // The fonts belong to the engine and not to one view, which is why a change has to reach both
    // views.
    wks2::wksSetFonts(Wl().engine, u"Arial", 10, u"Courier New", 10);
    CCreateContext context;
    context.m_pCurrentDoc = &doc;
    auto* second = new CWksView;
    ASSERT_TRUE(second->CreateEx(0, nullptr, u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, parent.GetSafeHwnd(),
                                 reinterpret_cast<HMENU>(2), &context));
    // Handles the paints caused by creating the views before the counters go in, so that these are
    // not counted.
    QApplication::processEvents();
    PaintCounter first, other;
    view->GetWidget()->installEventFilter(&first);
    second->GetWidget()->installEventFilter(&other);
    wlSetFontDialog(&CancelFonts);
    EXPECT_FALSE(wlFontCommand(view));
    EXPECT_EQ(g_seen.variableFace.ToUtf8(), "Arial");
    shr::GString face, fixed;
    int size = 0, fixedSize = 0;
    wks2::wksGetFonts(Wl().engine, face, size, fixed, fixedSize);
    EXPECT_EQ(face.ToUtf8(), "Arial");
    wlSetFontDialog(&ChooseFonts);
    EXPECT_TRUE(wlFontCommand(view));
    // Repaints wait in the event queue; without this the counters could still be zero.
    QApplication::processEvents();
    wks2::wksGetFonts(Wl().engine, face, size, fixed, fixedSize);
    EXPECT_EQ(face.ToUtf8(), "DejaVu Sans");
    EXPECT_EQ(size, 14);
    EXPECT_EQ(fixed.ToUtf8(), "Courier New");
    EXPECT_EQ(fixedSize, 9);
    EXPECT_GT(first.paints, 0);
    EXPECT_GT(other.paints, 0);
    wlSetFontDialog(nullptr);
    // TearDown only knows the first view, so the second is destroyed here.
    second->DestroyWindow();
}

}  // namespace
