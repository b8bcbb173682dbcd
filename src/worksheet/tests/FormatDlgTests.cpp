// The Format Cells sheet offscreen: undecided (mixed) properties, the
// Number page's type buttons, digits and date/time patterns with locale
// codes, the Background page's palette and "None", the remembered start
// page; and the Cell Format command on a selection, as one undo step.
#include "worksheet/WlFormatDlg.h"

#include "worksheet/WlCellFormat.h"
#include "worksheet/WlLocale.h"
#include "worksheet/WlPalette.h"

#include "WorksheetTestSupport.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/CWnd.h>
#include <mfcwnd/WinApp.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace wkslib2;

namespace {

using wks_test::Fmt;

// Goes from the active Qt dialog to its window handle and from there to the sheet object. The
// result is null when no dialog is open or the open one is something else, such as a message box.
CFormatCellsSheet* OpenSheet()
{
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? dynamic_cast<CFormatCellsSheet*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(modal))) : nullptr;
}

// Finds a control by page index and id. The result is null when the page has no such control or
// its widget is of another type; the test without date support relies on that.
template <typename T>
T* Control(CFormatCellsSheet* sheet, int page, int id)
{
    CWnd* item = sheet->Page(page)->GetDlgItem(id);
    return item ? qobject_cast<T*>(item->GetWidget()) : nullptr;
}

void PressButton(CFormatCellsSheet* sheet, const char* text)
{
    // Returns after the first match, because the click may close the sheet and the loop must not
    // go on through its buttons.
    for (QPushButton* b : sheet->GetWidget()->findChildren<QPushButton*>())
        if (b->text() == text) return b->click();
    ADD_FAILURE() << "no button " << text;
}

// Runs the sheet on the format; steps act on the open sheet and end it.
bool RunSheet(wks2::WKSFORMAT& format, std::uint32_t& mixed, HWKS sample, const std::function<void(CFormatCellsSheet*)>& steps)
{
    // The steps are queued first because the sheet blocks below. Capturing by reference is sound,
    // since the timer fires inside that call while the arguments are still alive.
    QTimer::singleShot(0, [&] {
        CFormatCellsSheet* sheet = OpenSheet();
        if (!sheet) return ADD_FAILURE() << "no sheet";
        steps(sheet);
        // If the steps left the sheet open, the modal call would never return and the test would
        // hang.
        if (OpenSheet() == sheet) PressButton(sheet, "Cancel");
    });
    return wlFormatCellsSheet(nullptr, format, mixed, sample);
}

struct FormatSheet : wks_test::WindowTest {
    void SetUp() override
    {
        wks_test::WindowTest::SetUp();
        // The start page is remembered from sheet to sheet, so a test that ended on another page
        // would change what the next one sees.
        FormatSheetStartPage() = 0;
        ASSERT_TRUE(Wl().dateTimeSupport);
    }
};

// A set bit in mixed means that the cells differ in that property. The sheet shows it as undecided
// and clears the bit only when the user sets a value.
TEST_F(FormatSheet, MixedDigitsStayUndecidedUntilTyped)
{
    wks2::WKSFORMAT f = Fmt(1, 2);
    std::uint32_t mixed = MIXED_DIGITS | MIXED_THOUSANDS;
    std::string shown;
    Qt::CheckState thousands = Qt::Unchecked;
    ASSERT_TRUE(RunSheet(f, mixed, nullptr, [&](CFormatCellsSheet* s) {
        shown = Control<QLineEdit>(s, 0, 111)->text().toStdString();
        thousands = Control<QCheckBox>(s, 0, 113)->checkState();
        PressButton(s, "OK");
    }));
    EXPECT_EQ(shown, "");
    EXPECT_EQ(thousands, Qt::PartiallyChecked);
    // OK without touching the controls leaves both bits set, so the caller knows not to write
    // these properties.
    EXPECT_EQ(mixed, MIXED_DIGITS | MIXED_THOUSANDS);

    ASSERT_TRUE(RunSheet(f, mixed, nullptr, [&](CFormatCellsSheet* s) {
        Control<QLineEdit>(s, 0, 111)->setText("5");
        Control<QCheckBox>(s, 0, 113)->click();  // from undecided: checked
        PressButton(s, "OK");
    }));
    // Both properties were decided, so no bit is left and the values in f now count.
    EXPECT_EQ(mixed, 0u);
    EXPECT_EQ(f.decimals, 5);
    // The lowest bit of flags stands for the thousands separator.
    EXPECT_EQ(f.flags & 1, 1);
}

TEST_F(FormatSheet, CancelChangesNothing)
{
    wks2::WKSFORMAT f = Fmt(1, 2, 0x0000FF);
    std::uint32_t mixed = MIXED_ALIGNMENT;
    const wks2::WKSFORMAT before = f;
    EXPECT_FALSE(RunSheet(f, mixed, nullptr, [&](CFormatCellsSheet* s) {
        // Changes are made on the Number page and another page is opened, so Cancel has both
        // values and a page to forget.
        Control<QAbstractButton>(s, 0, 103)->click();
        Control<QLineEdit>(s, 0, 111)->setText("7");
        s->SetActivePage(2);
        PressButton(s, "Cancel");
    }));
    EXPECT_EQ(f, before);
    EXPECT_EQ(mixed, MIXED_ALIGNMENT);
    // Page 2 was open at the end, but only a confirmed sheet changes the start page.
    EXPECT_EQ(FormatSheetStartPage(), 0);
}

TEST_F(FormatSheet, TypeButtonsSetTheEnablingAndTheSample)
{
    ASSERT_TRUE(wks2::wksSetCell(w, 0, 0, 1234.5));
    ASSERT_TRUE(wks2::wksSetActiveCell(w, 0, 0));
    // The sample window takes the value from the active cell, so that cell is set first. The test
    // owns the window and destroys it once the sheet is closed.
    HWKS sample = CreateFormatSample(w);
    ASSERT_NE(sample, nullptr);
    wks2::WKSFORMAT f = Fmt(0, 2);
    std::uint32_t mixed = 0;
    struct Seen {
        bool digits, thousands, pattern;
        std::string sample;
    };
    std::vector<Seen> seen;
    ASSERT_TRUE(RunSheet(f, mixed, sample, [&](CFormatCellsSheet* s) {
        // Records which controls are enabled and what the sample shows, once after each type
        // button.
        auto look = [&] {
            seen.push_back({Control<QLineEdit>(s, 0, 111)->isEnabled(), Control<QCheckBox>(s, 0, 113)->isEnabled(),
                            Control<QLineEdit>(s, 0, 114)->isEnabled(), Control<QLabel>(s, 0, 117)->text().toStdString()});
        };
        look();  // General
        Control<QAbstractButton>(s, 0, 102)->click();
        look();  // Fixed, 2 digits
        // The thousands box is checked while Fixed is chosen and stays checked under Currency,
        // which gives the comma in $1,234.50.
        Control<QCheckBox>(s, 0, 113)->click();
        Control<QAbstractButton>(s, 0, 104)->click();
        look();  // Currency with thousands
        Control<QAbstractButton>(s, 0, 106)->click();
        Control<QLineEdit>(s, 0, 114)->setText("yyyy-MM-dd HH:mm");
        look();  // Date/Time
        PressButton(s, "OK");
    }));
    wks2::wksDestroyWindow(sample);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen[0].digits);
    EXPECT_FALSE(seen[0].pattern);
    EXPECT_EQ(seen[0].sample, "1234.5");
    EXPECT_TRUE(seen[1].digits);
    EXPECT_TRUE(seen[1].thousands);
    EXPECT_EQ(seen[1].sample, "1234.50");
    EXPECT_EQ(seen[2].sample, "$1,234.50");
    EXPECT_FALSE(seen[3].digits);
    EXPECT_FALSE(seen[3].thousands);
    EXPECT_TRUE(seen[3].pattern);
    // python3 -c "import datetime; print(datetime.datetime(1899,12,30)+datetime.timedelta(1234.5))"
    EXPECT_EQ(seen[3].sample, "1903-05-18 12:00");
    EXPECT_EQ(f.numberType, 4);
    EXPECT_EQ(f.text.ToUtf8(), "yyyy-MM-dd HH:mm");
}

TEST_F(FormatSheet, LocaleCodesAndPatternsAreInserted)
{
    // FindLocale returns an index that also serves as the position in the language box; a negative
    // result means not found.
    const int german = FindLocale(0x0407);
    ASSERT_GE(german, 0);
    wks2::WKSFORMAT f = Fmt(4, 0);
    f.text = u"[$-407]dd.MM.yyyy";
    std::uint32_t mixed = 0;
    std::string language, first, afterCode, afterPattern, selected;
    ASSERT_TRUE(RunSheet(f, mixed, nullptr, [&](CFormatCellsSheet* s) {
        auto* languages = Control<QComboBox>(s, 0, 115);
        auto* pattern = Control<QLineEdit>(s, 0, 114);
        language = languages->currentText().toStdString();
        // the code of the chosen language goes in front, before an existing code
        languages->setCurrentIndex(FindLocale(0x040C));
        // Inserts the code of the language chosen in the box. The existing code is neither
        // replaced nor removed.
        Control<QAbstractButton>(s, 0, 118)->click();
        afterCode = pattern->text().toStdString();
        selected = pattern->selectedText().toStdString();
        // a predefined pattern at the end of the text: one space before it
        pattern->setText("HH");
        // An edit tells its parent with EN_KILLFOCUS that it has lost the focus. Pressing a button
        // through click() does not move the focus, so the message is sent by hand.
        s->Page(0)->SendMessage(WM_COMMAND, MAKELONG(114, EN_KILLFOCUS), 0);
        pattern->setCursorPosition(2);
        s->Page(0)->SendMessage(WM_COMMAND, MAKELONG(114, EN_KILLFOCUS), 0);
        auto* patterns = Control<QComboBox>(s, 0, 116);
        // The list of patterns depends on the locale, so the expected text is read from the box
        // instead of being written out here.
        first = patterns->itemText(0).toStdString();
        Control<QAbstractButton>(s, 0, 119)->click();
        afterPattern = pattern->text().toStdString();
        PressButton(s, "OK");
    }));
    EXPECT_NE(language.find(" - [$-407]"), std::string::npos) << language;
    EXPECT_EQ(afterCode, "[$-40C][$-407]dd.MM.yyyy");
    // The inserted code is left selected.
    EXPECT_EQ(selected, "[$-40C]");
    EXPECT_EQ(afterPattern, "HH " + first);
    EXPECT_EQ(f.text.ToUtf8(), afterPattern);

    // into an empty pattern: no space
    f.text.Empty();
    ASSERT_TRUE(RunSheet(f, mixed, nullptr, [&](CFormatCellsSheet* s) {
        Control<QAbstractButton>(s, 0, 119)->click();
        afterPattern = Control<QLineEdit>(s, 0, 114)->text().toStdString();
        first = Control<QComboBox>(s, 0, 116)->currentText().toStdString();
        PressButton(s, "OK");
    }));
    EXPECT_EQ(afterPattern, first);
}

// The code names no known locale. The language box falls back to the application's own, no error
// is reported, and the text keeps its code after OK.
TEST_F(FormatSheet, AnUnknownLocaleCodeSelectsTheApplicationsLocale)
{
    wks2::WKSFORMAT f = Fmt(4, 0);
    f.text = u"[$-7FFF]yyyy";  // no such locale: the text came from a file
    std::uint32_t mixed = 0;
    // -2 differs from Qt's -1 for no selection, so it shows when the steps did not run.
    int index = -2;
    ASSERT_TRUE(RunSheet(f, mixed, nullptr, [&](CFormatCellsSheet* s) {
        index = Control<QComboBox>(s, 0, 115)->currentIndex();
        PressButton(s, "OK");
    }));
    EXPECT_EQ(index, FindLocale(AppLocaleId()));
    EXPECT_TRUE(wks_test::Errors().reports.empty());
    EXPECT_EQ(f.text.ToUtf8(), "[$-7FFF]yyyy");
}

TEST_F(FormatSheet, WithoutDateSupportADateTypeStaysUndecided)
{
    // Shared by all tests, so it is restored right after the sheet closes and before the first
    // ASSERT, which could leave the test early.
    Wl().dateTimeSupport = false;
    wks2::WKSFORMAT f = Fmt(4, 2);
    f.text = u"yyyy";
    std::uint32_t mixed = 0;
    // Both start with the value that fails, so the checks cannot pass unless the steps ran.
    bool anyChecked = true, hasDateButton = true;
    const bool ok = RunSheet(f, mixed, nullptr, [&](CFormatCellsSheet* s) {
        anyChecked = false;
        // 101 to 105 are the other type buttons. None may be checked, as that would suggest a type
        // the cell does not have.
        for (int id = 101; id <= 105; ++id) anyChecked = anyChecked || Control<QAbstractButton>(s, 0, id)->isChecked();
        hasDateButton = Control<QAbstractButton>(s, 0, 106) != nullptr;
        PressButton(s, "OK");
    });
    Wl().dateTimeSupport = true;
    ASSERT_TRUE(ok);
    EXPECT_FALSE(anyChecked);
    EXPECT_FALSE(hasDateButton);
    // The sheet marks the type as undecided by itself, although mixed was 0 on entry. That way OK
    // keeps the type 4 that it could not show.
    EXPECT_EQ(mixed, MIXED_TYPE);
    EXPECT_EQ(f.numberType, 4);
    EXPECT_TRUE(wks_test::Errors().reports.empty());
}

TEST_F(FormatSheet, TooManyDigitsWarnAndKeepThePage)
{
    ASSERT_TRUE(wks2::wksSetCell(w, 0, 0, 3.25));
    ASSERT_TRUE(wks2::wksSetActiveCell(w, 0, 0));
    HWKS sample = CreateFormatSample(w);
    wks2::WKSFORMAT f = Fmt(1, 2);
    std::uint32_t mixed = 0;
    std::size_t whileTyping = 0;
    int activeAfterSwitch = -1;
    std::string kept;
    EXPECT_FALSE(RunSheet(f, mixed, sample, [&](CFormatCellsSheet* s) {
        // Setting the text updates the sample at once, so the first error is reported before the
        // page is left.
        Control<QLineEdit>(s, 0, 111)->setText("19");
        whileTyping = wks_test::Errors().reports.size();
        s->SetActivePage(1);
        // The switch was refused, so the Number page is still the active one and the typed 19 is
        // kept.
        activeAfterSwitch = s->GetActiveIndex();
        kept = Control<QLineEdit>(s, 0, 111)->text().toStdString();
        // The sheet stays open after this, so Cancel is needed to end it.
        PressButton(s, "OK");  // refused as well
        PressButton(s, "Cancel");
    }));
    wks2::wksDestroyWindow(sample);
    EXPECT_EQ(kept, "19");
    EXPECT_GE(whileTyping, 1u);
    EXPECT_EQ(activeAfterSwitch, 0);
    // The refused page switch and the refused OK each add at least one report to those made while
    // typing.
    EXPECT_GE(wks_test::Errors().reports.size(), whileTyping + 2);
    EXPECT_NE(wks_test::Errors().Last().find("Value"), std::string::npos);
}

TEST_F(FormatSheet, TheBackgroundPageShowsACustomColourAndNone)
{
    wks2::WKSFORMAT f = Fmt(0, 2, 0x123456);  // not in the palette
    std::uint32_t mixed = 0;
    LRESULT count = 0, selected = 0;
    QColor custom, shownSample;
    ASSERT_TRUE(RunSheet(f, mixed, nullptr, [&](CFormatCellsSheet* s) {
        s->SetActivePage(2);
        CWnd* palette = s->Page(2)->GetDlgItem(101);
        // The custom colour gets an extra cell after the palette's own. With 47 cells its index is
        // 46, and that cell is selected.
        count = palette->SendMessage(PM_GETCOUNT);
        selected = palette->SendMessage(LB_GETCURSEL);
        // the page paints the extra cell in the custom colour, and the sample too
        auto* control = dynamic_cast<CPaletteCtrl*>(CWnd::FromHandlePermanent(palette->GetSafeHwnd()));
        RECT cell{};
        ASSERT_TRUE(control && control->CellRect(46, cell));
        const QImage image = palette->GetWidget()->grab().toImage();
        // Reads the middle of the cell, away from its frame and selection marks.
        custom = image.pixelColor((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
        QWidget* sample = s->Page(2)->GetDlgItem(103)->GetWidget();
        shownSample = sample->grab().toImage().pixelColor(sample->width() / 2, sample->height() / 2);
        PressButton(s, "OK");
    }));
    // A colour value holds red in its lowest byte: 0x123456 is red 0x56, green 0x34 and blue 0x12.
    EXPECT_EQ(custom, QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(shownSample, QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(count, 47);
    EXPECT_EQ(selected, 46);
    EXPECT_EQ(f.background, 0x123456u);
    EXPECT_EQ(FormatSheetStartPage(), 2);  // confirmed on the Background page

    // the next sheet opens there; "None" stores no colour; a palette cell its colour
    int opened = -1;
    ASSERT_TRUE(RunSheet(f, mixed, nullptr, [&](CFormatCellsSheet* s) {
        // No page is chosen here, so this shows the page remembered from the last OK.
        opened = s->GetActiveIndex();
        Control<QAbstractButton>(s, 2, 102)->click();
        PressButton(s, "OK");
    }));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(f.background, kNoBackground);
    ASSERT_TRUE(RunSheet(f, mixed, nullptr, [&](CFormatCellsSheet* s) {
        // Selecting a palette cell takes back the "None" chosen in the sheet before.
        s->Page(2)->GetDlgItem(101)->SendMessage(LB_SETCURSEL, 20);
        PressButton(s, "OK");
    }));
    EXPECT_EQ(f.background, 0xFFFFCCu);

    // a mixed colour: nothing selected, "None" off; Up in the top row goes to "None"
    mixed = MIXED_BACKGROUND;
    LRESULT mixedSelection = 0;
    ASSERT_TRUE(RunSheet(f, mixed, nullptr, [&](CFormatCellsSheet* s) {
        CWnd* palette = s->Page(2)->GetDlgItem(101);
        mixedSelection = palette->SendMessage(LB_GETCURSEL);
        // Moves only the caret, to a cell in the top row, and selects nothing yet.
        palette->SendMessage(LB_SETCARETINDEX, 2);
        palette->SendMessage(WM_KEYDOWN, VK_UP, 1);
        PressButton(s, "OK");
    }));
    EXPECT_EQ(mixedSelection, -1);
    // Choosing "None" with the key is a decision too, so the mixed bit is cleared as it would be
    // by a click.
    EXPECT_EQ(mixed, 0u);
    EXPECT_EQ(f.background, kNoBackground);

    // keys as the user presses them: Down on "None" selects the palette's caret cell, Right moves on
    ASSERT_TRUE(RunSheet(f, mixed, nullptr, [&](CFormatCellsSheet* s) {
        CWnd* palette = s->Page(2)->GetDlgItem(101);
        palette->SendMessage(LB_SETCARETINDEX, 5);
        // Clears the selection but keeps the caret on cell 5, where Down will enter the palette.
        palette->SendMessage(LB_SETCURSEL, static_cast<WPARAM>(-1));
        s->Page(2)->SendMessage(WM_COMMAND, MAKELONG(102, BN_CLICKED), 0);
        QTest::keyClick(s->Page(2)->GetDlgItem(102)->GetWidget(), Qt::Key_Down);
        // Down on "None" selected cell 5, and Right moves on to cell 6, the entry compared below.
        QTest::keyClick(palette->GetWidget(), Qt::Key_Right);
        PressButton(s, "OK");
    }));
    EXPECT_EQ(f.background, Wl().backgroundPalette[6]);
}

// The command on a selection of cells with differing digits.
struct FormatCommand : wks_test::WindowTest {
    // The three cells have 1, 2 and 3 digits but the same colour and type, so the command meets
    // one undecided property among common ones.
    void SetUp() override
    {
        wks_test::WindowTest::SetUp();
        FormatSheetStartPage() = 0;
        for (int r = 0; r < 3; ++r) {
            ASSERT_TRUE(wks2::wksSetCell(w, r, 0, r + 0.5));
            ASSERT_TRUE(wks2::wksSetCellFormat(w, r, 0, Fmt(1, r + 1, 0x00FF00)));
        }
        wks2::wksAddSelection(w, 0, 0, 2, 0);
        wks2::wksSetActiveCell(w, 0, 0);
    }
    // Gives an empty string when there is no step to undo.
    std::string UndoName()
    {
        char16_t name[80] = {};
        return wks2::wksGetUndoName(w, name, 80) ? shr::GString(name).ToUtf8() : std::string();
    }
    int Digits(int r)
    {
        wks2::WKSFORMAT f;
        wks2::wksGetCellFormat(w, r, 0, f);
        return f.decimals;
    }
};

TEST_F(FormatCommand, OkAppliesTheTouchedPropertiesAsOneUndoStep)
{
    QTimer::singleShot(0, [] {
        CFormatCellsSheet* s = OpenSheet();
        ASSERT_NE(s, nullptr);
        s->SetActivePage(1);  // only the alignment
        // Button 104 on the alignment page stands for alignment 3.
        Control<QAbstractButton>(s, 1, 104)->click();
        PressButton(s, "OK");
    });
    EXPECT_TRUE(wlCellFormatCommand(w, nullptr));
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(Digits(r), r + 1);  // the undecided digits stay each cell's own
        wks2::WKSFORMAT f;
        wks2::wksGetCellFormat(w, r, 0, f);
        EXPECT_EQ(f.alignment, 3);
    }
    EXPECT_EQ(UndoName(), "Cell Format");
    ASSERT_FALSE(wks_test::Notes().empty());
    EXPECT_EQ(wks_test::Notes().back().code, WLN_CELL_FORMAT);
    // One undo is enough to take the alignment back.
    ASSERT_TRUE(wks2::wksUndo(w));
    wks2::WKSFORMAT f;
    wks2::wksGetCellFormat(w, 1, 0, f);
    EXPECT_EQ(f.alignment, 0);

    // typing 2 sets two digits everywhere
    QTimer::singleShot(0, [] {
        CFormatCellsSheet* s = OpenSheet();
        ASSERT_NE(s, nullptr);
        s->SetActivePage(0);
        // The shared value replaces 1, 2 and 3, although one of the cells had two digits already.
        Control<QLineEdit>(s, 0, 111)->setText("2");
        PressButton(s, "OK");
    });
    EXPECT_TRUE(wlCellFormatCommand(w, nullptr));
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Digits(r), 2);
}

TEST_F(FormatCommand, CancelLeavesTheSheetAndItsUndoAsTheyWere)
{
    // Leaves a named step on top of the undo list; a cancelled command that opened its own step
    // would hide it.
    ASSERT_TRUE(wks2::wksBeginUndo(w, u"Earlier"));
    ASSERT_TRUE(wks2::wksSetCell(w, 5, 5, 1.0));
    ASSERT_TRUE(wks2::wksEndUndo(w, true));
    QTimer::singleShot(0, [] {
        CFormatCellsSheet* s = OpenSheet();
        ASSERT_NE(s, nullptr);
        Control<QLineEdit>(s, 0, 111)->setText("9");
        PressButton(s, "Cancel");
    });
    EXPECT_FALSE(wlCellFormatCommand(w, nullptr));
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Digits(r), r + 1);
    EXPECT_EQ(UndoName(), "Earlier");
}

TEST_F(FormatCommand, ACancelledApplicationKeepsItsUndoStep)
{
    wks_test::CancellingProgress progress(1);
    // The progress object is a local variable, so the old pointer is put back right after the
    // command and before any check.
    shr::IProgress* saved = Wl().progress;
    Wl().progress = &progress;
    // This value is kept between commands, so it is reset to let this run start fresh.
    CSafeWksLibProgress::LastReported() = 0;
    QTimer::singleShot(0, [] {
        CFormatCellsSheet* s = OpenSheet();
        ASSERT_NE(s, nullptr);
        // No cell has 0 digits beforehand, so 0 shows which cells were written.
        Control<QLineEdit>(s, 0, 111)->setText("0");
        PressButton(s, "OK");
    });
    const bool ok = wlCellFormatCommand(w, nullptr);
    Wl().progress = saved;
    EXPECT_FALSE(ok);
    EXPECT_EQ(Digits(0), 0);  // written before the cancel
    EXPECT_EQ(Digits(2), 3);
    // The cancelled command returns false but keeps its step, because row 0 has already changed
    // while row 2 still has its 3 digits. Undo then brings back the 1 digit of row 0.
    EXPECT_EQ(UndoName(), "Cell Format");
    ASSERT_TRUE(wks2::wksUndo(w));
    EXPECT_EQ(Digits(0), 1);
}

TEST(FormatView, TheViewsCellFormatCommandFormatsTheShownCells)
{
    wks_test::StartLayer();
    std::unique_ptr<CWinApp> app;
    // An application object is made only if none exists yet. It is declared before the document
    // and the windows, so it is destroyed after them.
    if (!AfxGetApp()) app = std::make_unique<CWinApp>(u"worksheet_tests");
    FormatSheetStartPage() = 0;
    CWksDoc doc;
    CWnd parent;
    CWksView* view = wks_test::ShowView(parent, doc);
    ASSERT_NE(view, nullptr);
    HWKS shown = view->GetWorksheetWindow();
    ASSERT_TRUE(wks2::wksSetCell(shown, 0, 0, 0.25));
    ASSERT_TRUE(wks2::wksSetCell(shown, 1, 0, 0.5));
    wks2::wksAddSelection(shown, 0, 0, 1, 0);
    wks2::wksSetActiveCell(shown, 0, 0);
    std::string sample;
    QTimer::singleShot(0, [&] {
        CFormatCellsSheet* s = OpenSheet();
        ASSERT_NE(s, nullptr);
        Control<QAbstractButton>(s, 0, 105)->click();
        Control<QLineEdit>(s, 0, 111)->setText("1");
        // The sample shows the active cell: 0.25 as a percentage with one digit is 25.0%.
        sample = Control<QLabel>(s, 0, 117)->text().toStdString();
        PressButton(s, "OK");
    });
    // Runs the sheet and returns only after OK, so sample is filled when the next line reads it.
    view->OnCmdMsg(ID_WKS_CELL_FORMAT, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(sample, "25.0%");
    char16_t text[40] = {};
    // Reads the second cell, to show that the format reached the whole selection and not just the
    // active cell.
    wks2::wksGetFormattedCell(shown, 1, 0, text, 40);
    EXPECT_EQ(shr::GString(text).ToUtf8(), "50.0%");
    shr::GString name;
    ASSERT_TRUE(doc.GetUndoName(name));
    EXPECT_EQ(name.ToUtf8(), "Cell Format");
    // Destroys the view along with its parent while the document still exists.
    parent.DestroyWindow();
}

}  // namespace
