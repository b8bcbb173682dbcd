/*
 * Works the line style button, the style list and the custom line dialog with simulated mouse and
 * key events, then checks what they report and what they leave in the tables. The controls offer
 * the entries of one global table, but the style number they return belongs to the owner's table,
 * into which a picked entry is copied on first use. One fixture puts the button and the list into
 * a host dialog, and a second one, derived from it, adds the custom line editor. Since the global
 * table and the attribute file are shared state, the order of set-up, reload and tear-down matters
 * throughout.
 */
#include "PlvcTestUtil.h"

#include <plvc/LineStyleEditDlg.h>
#include <plvc/LineStylePicker.h>

#include <mfcwnd/Dialog.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/ModalAnswer.h>
#include <plotix_test/RecordingPresenter.h>
#include <plotix_test/TypingAfterWarning.h>

#include <QImage>

#include <algorithm>
#include <QLineEdit>
#include <QTest>

namespace {

using plvc::LINEITEM;
using plvc_test::ActivePopup;
using plvc_test::ControlOf;
using plvc_test::WhenShown;

constexpr int kStyleButton = 1200;
constexpr int kList = 1201;

const DlgTemplate kStyleHost = {9601, u"Host", 160, 140, u"Sans", 9,
                           {{kStyleButton, DlgItemKind::OwnerDrawButton, u"", 10, 10, 50, 14},
                            {kList, DlgItemKind::Custom, nullptr, 10, 30, 90, 100, WS_BORDER,
                             shrgui::CTableCtl::kClassName}}};

// Parent window for the two controls, needed because the button reports a pick to its parent
// through WM_NOTIFY. It counts those reports so that tests can tell one notification from two.
class HostDialog : public CDialog {
public:
    HostDialog() : CDialog(kStyleHost) {}
    plvc::CLineStyleButton button;
    plvc::CLineStyleTabCtl list;
    int notified = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Control(dx, kStyleButton, button);
        DDX_Control(dx, kList, list);
    }
    // The count goes up before the base class sees the message, and the message is passed on in
    // either case, so normal handling and its result stay as they are.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header && header->idFrom == kStyleButton && header->code == plvc::BN_VALUECHANGED) ++notified;
        return CDialog::OnNotify(wParam, lParam, result);
    }
};

using plvc_test::ClickCell;

// Gives the first entry with this name, or -1 if there is none. The index goes stale as soon as an
// entry is removed or moved, so the tests look it up again after such a change.
int TableIndexOf(const char16_t* name)
{
    plvc::CLineStyleTable* global = plvc::GetGlobalLineStyleTable();
    for (int i = 0; i < global->GetSize(); ++i)
        if (std::u16string(global->GetAt(i).m_name) == name) return i;
    return -1;
}

TEST(LineStyleButton, PenKinds)
{
    // The pairs sit on the edges of the number ranges: 1000 and 4999 both give pen 3, and 5000 is
    // the first to give pen 4. Style 5 gives pen 0, so the small numbers don't simply count
    // upwards.
    const std::pair<int, int> cases[] = {{0, 1}, {4, 5}, {5, 0}, {1000, 3}, {4999, 3}, {5000, 4}, {5003, 4}};
    for (auto [style, pen] : cases) EXPECT_EQ(plvc::CLineStyleButton::PenStyleOf(style), pen) << style;
}

class LineStylePicker : public plvc_test::GlobalTables {
protected:
    void SetUp() override
    {
        // The base class goes first so that the tables are there before a control looks at them,
        // and the application has to exist before a window is created.
        plvc_test::GlobalTables::SetUp();
        plvc_test::EnsureApp();
        plvc::SetPageUnits(1);
        ASSERT_TRUE(dialog.Create(nullptr));
        dialog.button.Initialize(0, owner, 7);  // a button is drawn only with its table
        // Initialize notifies the parent too, so the count is cleared to let each test start from
        // zero.
        dialog.notified = 0;
    }
    void TearDown() override
    {
        // The window goes before the tables it draws from. It can't wait for the destructors
        // either: owner is declared after dialog and is destroyed first, while the button still
        // refers to it.
        dialog.DestroyWindow();
        plvc_test::GlobalTables::TearDown();
    }
    HostDialog dialog;
    plvc::CLineStyleTable owner;
};

TEST_F(LineStylePicker, PickingADashedStyleGivesTheOwnersNumber)
{
    // A second Initialize and a SetStyle to the style already set give one notification each,
    // hence the 2 below.
    dialog.button.Initialize(0, owner, 7);
    dialog.button.SetStyle(0, false);
    EXPECT_EQ(dialog.notified, 2) << "both tell the owner even without a change";
    const int wide = TableIndexOf(u"Wide");
    ASSERT_GE(wide, 0);
    // The second round picks the same style again. The owner then has the entry already, so its
    // size stays 1 and the number stays 1000, but the parent is still told: 3 after the first
    // round, 4 after the second.
    for (int round = 0; round < 2; ++round) {
        // This has to be set up before the click, because the checks that follow the click count
        // on the popup having opened, taken its answer and closed by then. The popup's cell is
        // addressed by the global table index.
        WhenShown(ActivePopup, [wide](QWidget* panel) { ClickCell(ControlOf(panel, plvc::CLineStyleDlg::IDC_GRID), wide); });
        QTest::mouseClick(dialog.button.GetWidget(), Qt::LeftButton);
        EXPECT_EQ(dialog.button.GetStyle(), 1000);
        EXPECT_EQ(owner.GetSize(), 1) << "added once";
        EXPECT_EQ(std::u16string(owner.GetAt(0).m_name), u"Wide");
        EXPECT_EQ(dialog.notified, 3 + round);
    }
}

// The runs of ink along the drawn sample of a style button: in the middle
// of the sample, away from its frame and the drop arrow, the row with the
// most separate pieces of dark pixels.
int InkRuns(QWidget* button)
{
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int most = 0;
    // Just the middle half of the height is scanned, for example rows 10 to 29 of an image 40
    // high. Rows that miss the line have few runs or none, so taking the maximum finds the line
    // without knowing its exact row.
    for (int y = image.height() / 4; y < image.height() * 3 / 4; ++y) {
        int runs = 0;
        bool inside = false;
        for (int x = image.width() * 15 / 100; x < image.width() * 60 / 100; ++x) {
            const bool dark = qGray(image.pixel(x, y)) < 160;
            // A run is counted where a dark pixel follows a light one, so dark, dark, light, dark
            // adds 2. Every row starts as if it came from a light pixel.
            runs += dark && !inside;
            inside = dark;
        }
        most = std::max(most, runs);
    }
    return most;
}

// The stock styles draw as they are named: Solid in one piece, Dash and Dot
// broken into many.
TEST_F(LineStylePicker, StockDashAndDotDrawBroken)
{
    dialog.GetWidget()->show();
    // Solid must give exactly one run, so a sample with nothing drawn fails as well. For the
    // broken styles the 1000 merely leaves the upper end open.
    const struct {
        const char16_t* name;
        int style, fewest, most;
    } cases[] = {{u"Solid", 0, 1, 1}, {u"Dash", 1, 3, 1000}, {u"Dot", 2, 3, 1000}, {u"Dash-Dot", 3, 3, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.name).ToUtf8());
        const int style = c.style;
        dialog.button.SetStyle(style, true);
        const int runs = InkRuns(dialog.button.GetWidget());
        EXPECT_GE(runs, c.fewest);
        EXPECT_LE(runs, c.most);
    }
}

TEST_F(LineStylePicker, TheListShowsTheKindsOfItsMask)
{
    plvc::CLineStyleTable* global = plvc::GetGlobalLineStyleTable();
    // The mask limits which entries get a cell. Cells are counted among the entries shown, but
    // GetCurSel answers with the index in the global table, which is why the result is compared
    // with TableIndexOf and not with 2.
    dialog.list.Initialize(6, 1, 0, 0, 0, owner, 0, plvc::LINE_SHOW_DASHED);
    EXPECT_EQ(dialog.list.GetCount(), 3);
    ClickCell(dialog.list.GetWidget(), 2);
    EXPECT_EQ(dialog.list.GetCurSel(), TableIndexOf(u"Dotty"));
    EXPECT_EQ(dialog.list.GetStyle(), 1000);
    EXPECT_EQ(dialog.list.GetToolText(2), "Dashed: Dotty");

    // a complex entry without a name is complex style 5000
    int complex = -1;
    for (int i = 0; i < global->GetSize() && complex < 0; ++i)
        if (global->GetType(i) == LINEITEM::LS_COMPLEX) complex = i;
    ASSERT_GE(complex, 0) << "the drawing library ships complex styles";
    // The copy keeps everything of the complex entry but its name, and goes to the end of the
    // table so that its index is simply the size minus one. Complex styles have a number range of
    // their own: the first is 5000 although the dashed pick above gave 1000.
    LINEITEM nameless;
    global->Get(complex, nameless);
    nameless.m_name[0] = 0;
    global->Insert(global->GetSize(), nameless, true, 0, 0);
    dialog.list.Initialize(6, 1, 0, 0, 0, owner, 0, plvc::LINE_SHOW_COMPLEX);
    dialog.list.SetCurSel(global->GetSize() - 1);
    EXPECT_EQ(dialog.list.GetStyle(), 5000);
}

// ---- "Custom Line"

class CustomLine : public LineStylePicker {
protected:
    // The table and the line type are handed over before Create, so the dialog has them while it
    // sets up its controls. The window is made active because Qt gives a field the real focus only
    // in an active window, and the value checks depend on focus changes.
    void Open(int lineType = 0)
    {
        editor.SetTable(&owner);
        editor.SetLineType(lineType);
        ASSERT_TRUE(editor.Create(nullptr));
        QApplication::setActiveWindow(editor.GetWidget());
    }
    // This also runs after tests that closed the editor themselves or never opened it. The editor
    // goes before the base class takes down the tables it works on.
    void TearDown() override
    {
        editor.DestroyWindow();
        LineStylePicker::TearDown();
    }
    // The k counts from 0 and the control ids go up in steps of two, so field 3 has the id
    // IDC_FIRST_FIELD + 6.
    QLineEdit* Field(int k)
    {
        return qobject_cast<QLineEdit*>(editor.GetDlgItem(plvc::CLineStyleEditDlg::IDC_FIRST_FIELD + 2 * k)->GetWidget());
    }
    // Types the texts into the first fields and zeros into the rest, each
    // field losing the focus afterwards.
    void Type(std::vector<const char*> texts)
    {
        // The order from left to right matters, because a field behind a zero is disabled. All
        // fields are written, so no value of an earlier case is left over.
        for (int k = 0; k < plvc::CLineStyleEditDlg::kFields; ++k) {
            QLineEdit* field = Field(k);
            field->setFocus();
            field->clear();
            QTest::keyClicks(field, k < static_cast<int>(texts.size()) ? texts[k] : "0");
            editor.GetDlgItem(plvc::CLineStyleEditDlg::IDC_NAME)->GetWidget()->setFocus();  // checked on leaving
        }
    }
    // Puts the texts into the fields as the dialog itself does (no focus moves).
    void SetTexts(std::vector<const char*> texts)
    {
        // Without a focus change no value is checked, so this can put a zero into the first field,
        // which Type can't because that field demands a value above 0. SetTexts({}) therefore
        // means a style with no dashes.
        for (int k = 0; k < plvc::CLineStyleEditDlg::kFields; ++k)
            Field(k)->setText(k < static_cast<int>(texts.size()) ? texts[k] : "0");
    }
    bool Enabled(int id) { return editor.GetDlgItem(id)->IsWindowEnabled(); }
    QWidget* Grid() { return editor.GetDlgItem(plvc::CLineStyleEditDlg::IDC_GRID)->GetWidget(); }
    void Click(int id) { QTest::mouseClick(ControlOf(editor.GetWidget(), id), Qt::LeftButton); }

    plvc::CLineStyleEditDlg editor;
    plvc_test::RecordedBoxes boxes;
};

struct FieldCase {
    std::vector<const char*> typed;  // inches
    std::vector<int> dashes;         // thousandths of an inch, normalised
};

TEST_F(CustomLine, FieldsGiveTheDashesNormalised)
{
    Open();
    // An equal pair shrinks to one dash: 0.1 and 0.1 give 100. An odd count above one repeats its
    // last value to come out even: 200, 100, 50 becomes 200, 100, 50, 50. A zero ends the list, so
    // the 0.2 after it is dropped and 300 remains. Ten values are kept as they are.
    const FieldCase cases[] = {
        {{"0.1", "0.1"}, {100}},
        {{"0.2", "0.1", "0.05"}, {200, 100, 50, 50}},
        {{"0.3", "0", "0.2"}, {300}},
        {{"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1"},
         {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
    };
    for (const FieldCase& c : cases) {
        Type(c.typed);
        LINEITEM item;
        ASSERT_TRUE(editor.GetItem(item, true));
        EXPECT_EQ(std::vector<int>(item.m_dash, item.m_dash + item.m_numDash), c.dashes);
    }
    // The zero in the second field ends the list, yet that field stays enabled so that the list
    // can be extended again. Everything to its right is disabled.
    Type({"0.3", "0", "0.2"});
    for (int k = 0; k < plvc::CLineStyleEditDlg::kFields; ++k)
        EXPECT_EQ(Enabled(plvc::CLineStyleEditDlg::IDC_FIRST_FIELD + 2 * k), k < 2) << "field " << k + 1;
    SetTexts({});
    LINEITEM item;
    EXPECT_FALSE(editor.GetItem(item, true)) << "no dashes";

    // a refused value: the first field must be above 0, the others at least 0
    Type({"-1"});
    Field(1)->setFocus();
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().text, u"Value must be > 0");
    // The refused -1 is replaced by a small value that passes the check itself, so leaving the
    // field again raises no second box.
    EXPECT_EQ(Field(0)->text(), "0.01");
    Field(1)->setText("-0.5");
    Field(1)->setFocus();
    // The check runs on leaving, so the field needs the focus first and then has to lose it. Zero
    // is allowed here, unlike in the first field, because it marks the end of the dashes.
    editor.GetDlgItem(plvc::CLineStyleEditDlg::IDC_NAME)->GetWidget()->setFocus();
    EXPECT_EQ(boxes.boxes.back().text, u"Value must be >= 0");

    // names are cut at 119 characters
    QLineEdit* name = qobject_cast<QLineEdit*>(editor.GetDlgItem(plvc::CLineStyleEditDlg::IDC_NAME)->GetWidget());
    name->setText(QString(130, 'n'));
    Type({"0.1"});
    ASSERT_TRUE(editor.GetItem(item, true));
    EXPECT_EQ(std::u16string(item.m_name).size(), 119u);
}

// A refused dash comes back as 0.01, selected in the field the user left,
// so the digits typed next replace it and are the dash the style takes.
TEST_F(CustomLine, TypingAfterAWarningReplacesTheValuePutBack)
{
    Open();
    Type({"0.1", "0.1"});
    // Boxes from filling the fields are dropped, so the single box expected below can come only
    // from the -1.
    boxes.boxes.clear();
    boxes.whileShown = plotix_test::ShowAndAcceptBox;
    const plotix_test::AfterWarning after =
        plotix_test::TypeAfterWarning(Field(0), QStringLiteral("-1"), Qt::Key_Tab, QStringLiteral("0.2"));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, u"Value must be > 0");
    EXPECT_TRUE(after.focusBack);
    EXPECT_EQ(after.selected, QStringLiteral("0.01"));
    EXPECT_EQ(after.typed, QStringLiteral("0.2"));
    // Leaving the field makes the dialog take the 0.2. The second dash is still 100, and as the
    // two now differ they aren't shortened to one.
    QTest::keyClick(Field(0), Qt::Key_Tab);
    LINEITEM item;
    ASSERT_TRUE(editor.GetItem(item, true));
    EXPECT_EQ(std::vector<int>(item.m_dash, item.m_dash + item.m_numDash), (std::vector<int>{200, 100}));
}

TEST_F(CustomLine, AddingAnEqualEntrySelectsItAndStockDisablesReplaceAndRemove)
{
    Open();
    plvc::CLineStyleTable* global = plvc::GetGlobalLineStyleTable();
    const int dashed = global->GetCount(plvc::LINE_SHOW_DASHED);
    ClickCell(Grid(), 1);  // "Wide"
    EXPECT_EQ(Field(0)->text(), "0.250 in");
    EXPECT_TRUE(Enabled(plvc::CLineStyleEditDlg::IDC_REPLACE));
    EXPECT_TRUE(Enabled(plvc::CLineStyleEditDlg::IDC_REMOVE));
    // "Short" is selected first so that the selection has to move: if Add left it alone, the
    // GetCurSel check below would fail.
    ClickCell(Grid(), 0);  // "Short"
    QLineEdit* name = qobject_cast<QLineEdit*>(editor.GetDlgItem(plvc::CLineStyleEditDlg::IDC_NAME)->GetWidget());
    name->setText("Wide");
    // Together with the name this describes the "Wide" entry that is already there, so Add finds
    // it instead of appending a twin.
    Type({"0.25", "0.125"});
    Click(plvc::CLineStyleEditDlg::IDC_ADD);
    EXPECT_EQ(global->GetCount(plvc::LINE_SHOW_DASHED), dashed) << "nothing added";
    EXPECT_EQ(editor.IsModified(), true);
    auto* grid = dynamic_cast<plvc::CLineStyleTabCtl*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(Grid())));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetCurSel(), TableIndexOf(u"Wide"));
    // The editor is closed before the dashed entries its grid shows are taken away. The loop then
    // runs from the end, because a removal shifts the entries behind it.
    editor.DestroyWindow();

    // without dashed entries nothing is selected: a stock selection
    for (int i = global->GetSize() - 1; i >= 0; --i)
        if (global->GetType(i) == LINEITEM::LS_DASHED) global->Remove(i);
    plvc::CLineStyleEditDlg second;
    second.SetTable(&owner);
    ASSERT_TRUE(second.Create(nullptr));
    EXPECT_FALSE(second.GetDlgItem(plvc::CLineStyleEditDlg::IDC_REPLACE)->IsWindowEnabled());
    EXPECT_FALSE(second.GetDlgItem(plvc::CLineStyleEditDlg::IDC_REMOVE)->IsWindowEnabled());
    second.DestroyWindow();
}

TEST_F(CustomLine, OKWithoutDashesChoosesTheGridsStyle)
{
    plotix_test::InstalledPresenter answers{plotix_test::kShowBoxes, IDYES};
    Open();
    ClickCell(Grid(), 1);  // "Wide"
    // With no dashes in the fields, OK falls back on the entry selected in the grid and copies it
    // to the owner, where it gets the number 1000.
    SetTexts({});
    Click(IDOK);
    EXPECT_EQ(editor.GetLineType(), 1000);
    ASSERT_EQ(owner.GetSize(), 1);
    EXPECT_EQ(std::u16string(owner.GetAt(0).m_name), u"Wide");
    EXPECT_TRUE(answers.texts.empty()) << "nothing changed, nothing asked";
}

TEST_F(CustomLine, OKAfterARemovalAsksWhetherToKeepIt)
{
    const std::string original = plvc_test::ReadText(attrib);
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        // A removal lasts for the run, so the table is loaded afresh for each answer. Otherwise
        // the second pass would no longer find "Short" in the first cell.
        plvc::GetGlobalLineStyleTable()->Import(nullptr);
        plotix_test::InstalledPresenter answers{plotix_test::kShowBoxes, answer};
        plvc::CLineStyleEditDlg dlg;
        dlg.SetTable(&owner);
        ASSERT_TRUE(dlg.Create(nullptr));
        ClickCell(dlg.GetDlgItem(plvc::CLineStyleEditDlg::IDC_GRID)->GetWidget(), 0);  // "Short"
        QTest::mouseClick(ControlOf(dlg.GetWidget(), plvc::CLineStyleEditDlg::IDC_REMOVE), Qt::LeftButton);
        EXPECT_EQ(TableIndexOf(u"Short"), -1) << "removed for the run at once";
        QTest::mouseClick(ControlOf(dlg.GetWidget(), IDOK), Qt::LeftButton);
        ASSERT_EQ(answers.texts.size(), 1u);
        EXPECT_EQ(answers.texts[0], "Make line table changes permanent?");
        // A separate table read from the file shows what was saved, whereas the global one lacks
        // "Short" after either answer. Of the three dashed entries two must be left after Yes.
        plvc::CLineStyleTable reread;
        reread.Import(attrib);
        if (answer == IDNO) {
            EXPECT_EQ(plvc_test::ReadText(attrib), original);
        } else {
            EXPECT_EQ(reread.GetCount(plvc::LINE_SHOW_DASHED), 2);
            bool hasShort = false;
            for (int i = 0; i < reread.GetSize(); ++i) hasShort |= std::u16string(reread.GetAt(i).m_name) == u"Short";
            EXPECT_FALSE(hasShort);
        }
        dlg.DestroyWindow();
        // The file is put back after each pass, as the next one loads it and compares it with the
        // original text.
        plvc_test::WriteText(attrib, original);
    }
}

TEST_F(CustomLine, DraggingReordersAndCancelKeepsChangesForTheRun)
{
    const std::string original = plvc_test::ReadText(attrib);
    // The presenter would say Yes if asked, so a question on Cancel would show up in its texts.
    plotix_test::InstalledPresenter answers{plotix_test::kShowBoxes, IDYES};
    Open();
    const int shortIndex = TableIndexOf(u"Short"), wideIndex = TableIndexOf(u"Wide");
    ASSERT_LT(shortIndex, wideIndex);
    auto* grid = dynamic_cast<shrgui::CPaletteWnd*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(Grid())));
    RECT a{}, b{};
    ASSERT_TRUE(grid->GetItemRect(0, a));
    ASSERT_TRUE(grid->GetItemRect(1, b));
    // The drag starts and ends three pixels inside the cells' corners, and the move in between is
    // what makes it a drag and not a click. Dropping "Short" on "Wide" puts it behind, so the
    // indexes taken earlier no longer hold.
    QTest::mousePress(Grid(), Qt::LeftButton, {}, QPoint(a.left + 3, a.top + 3));
    QTest::mouseMove(Grid(), QPoint(b.left + 3, b.top + 3));
    QTest::mouseRelease(Grid(), Qt::LeftButton, {}, QPoint(b.left + 3, b.top + 3));
    EXPECT_GT(TableIndexOf(u"Short"), TableIndexOf(u"Wide"));
    EXPECT_TRUE(editor.IsModified());
    Click(IDCANCEL);
    EXPECT_TRUE(answers.texts.empty());
    EXPECT_GT(TableIndexOf(u"Short"), TableIndexOf(u"Wide")) << "kept for the run";
    EXPECT_EQ(plvc_test::ReadText(attrib), original);
}

}  // namespace
