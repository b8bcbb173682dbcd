// Column names, option strings, format lists, cell regions, entry checks and progress.
#include "WorksheetTestSupport.h"

#include "worksheet/WlDialog.h"
#include "worksheet/WlFormatList.h"
#include "worksheet/WlReport.h"
#include "worksheet/WlUtils.h"

#include <commonlib/Exception.h>
#include <commonlib/IProgress.h>
#include <mfcwnd/Dialog.h>

#include <QLocale>

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <set>

using namespace wkslib2;
using wks_test::Errors;

namespace {

// Column names count in base 26 without a zero digit, so Z (25) is followed by AA (26) and ZZ
// (701) by AAA (702). XFD, 16383, is the last valid column.
TEST(WksUtilities, ColumnNamesBothWays)
{
    wks_test::StartLayer();
    const struct {
        int column;
        const char16_t* name;
    } names[] = {{0, u"A"}, {25, u"Z"}, {26, u"AA"}, {701, u"ZZ"}, {702, u"AAA"}, {16383, u"XFD"}};
    for (const auto& n : names) {
        // The text starts as "1" to show that ColumnName puts the letters in front of what is
        // already there, which turns it into a cell name such as "AA1".
        shr::GString text = u"1";
        ColumnName(n.column, text);
        EXPECT_EQ(text, shr::GString(n.name) + u"1");
        int back = -1;
        EXPECT_TRUE(ParseColumnName(n.name, back));
        EXPECT_EQ(back, n.column);
    }
    // Letters count in either case and other characters between them are skipped: "b-c" reads as
    // BC, 2 * 26 + 3 - 1 = 54. XFE would be 16384, one past the last column. The column given for
    // a refused text is only a filler and is not compared.
    const struct {
        const char16_t* text;
        bool ok;
        int column;
    } parses[] = {{u"aa", true, 26}, {u"A1", true, 0}, {u"b-c", true, 54}, {u"ABCDEFG", false, 0},
                  {u"123", false, 0}, {u"XFE", false, 0}, {u"123456789012A", false, 0}};
    for (const auto& p : parses) {
        int column = -1;
        EXPECT_EQ(ParseColumnName(p.text, column), p.ok) << shr::GString(p.text).ToUtf8();
        if (p.ok) {
            EXPECT_EQ(column, p.column) << shr::GString(p.text).ToUtf8();
        }
    }
    // A coordinate of -1 stands for the whole extent. Both at -1 give kind 1, the first alone 2,
    // the second alone 3, and an ordinary cell 0.
    EXPECT_EQ(GetSelectionKind(-1, 3), 2);
    EXPECT_EQ(GetSelectionKind(-1, -1), 1);
    EXPECT_EQ(GetSelectionKind(4, -1), 3);
    EXPECT_EQ(GetSelectionKind(4, 3), 0);
}

TEST(WksUtilities, OptionStrings)
{
    shr::GString value;
    EXPECT_TRUE(GetOption(u"FilterID=csv;Sheet=Data", u"sheet", value));
    EXPECT_EQ(value, shr::GString(u"Data"));
    // Keys compare without regard to case but over their full length, so "Filter" does not match
    // "FilterID".
    EXPECT_FALSE(GetOption(u"FilterID=csv;Sheet=Data", u"Filter", value)) << "a key of another length";
    EXPECT_FALSE(GetOption(nullptr, u"Sheet", value));
    EXPECT_FALSE(GetOption(u"Sheet", u"Sheet", value)) << "no '='";
    // A key with nothing after '=' is found and has an empty value, which differs from a key that
    // is absent.
    EXPECT_TRUE(GetOption(u"a=1;b=", u"B", value));
    EXPECT_EQ(value, shr::GString());
    // a sheet name that would add options stays one value
    const shr::GString quoted = QuoteOptionValue(u"x\";Table=t");
    // The value is wrapped in quotes and its inner quote doubled, so the semicolon no longer ends
    // the option and "Table=t" cannot be taken for a key of its own.
    EXPECT_EQ(quoted, shr::GString(u"\"x\"\";Table=t\""));
    EXPECT_EQ(UnquoteOptionValue(quoted), shr::GString(u"x\";Table=t"));
}

TEST(WksFormatLists, KindsLookupsAndStrings)
{
    wks_test::StartLayer();
    FormatCodeList readable;
    readable.Build(0);
    EXPECT_EQ(readable.Count(), 9);
    EXPECT_TRUE(readable.IsInline());
    // An index outside the list gives -1 instead of failing, at both ends. An unknown extension
    // gives a different value, -3.
    EXPECT_EQ(readable.At(-1), -1);
    EXPECT_EQ(readable.At(readable.Count()), -1);
    EXPECT_EQ(readable.CodeForExtension(u"XLS"), 5);
    EXPECT_EQ(readable.CodeForExtension(u"txt"), 13) << "the first format with that extension";
    EXPECT_EQ(readable.CodeForExtension(u"zzz"), -3);
    FormatCodeList either;
    either.Build(2);
    std::set<int> unique;
    // insert reports false in its second member for a code already seen, so a format listed twice
    // in this kind would fail here.
    for (int i = 0; i < either.Count(); ++i) EXPECT_TRUE(unique.insert(either.At(i)).second);
    FormatCodeList clipboard;
    clipboard.Build(4);
    EXPECT_EQ(clipboard.Count(), 3);
    EXPECT_EQ(clipboard.IndexOf(21), 2);
    FormatCodeList none;
    none.Build(7);
    EXPECT_EQ(none.Count(), 0);

    shr::GString mask;
    ASSERT_TRUE(clipboard.GetMaskString(mask));
    // Each format contributes its own pattern in list order, so "*.txt" appears twice; the string
    // is not reduced to distinct extensions.
    EXPECT_EQ(mask, shr::GString(u"*.slk;*.txt;*.txt"));
    shr::GString filters;
    ASSERT_TRUE(clipboard.GetSortedFilterString(filters));
    // Each format gives a description and a pattern, both ended by '|', including the last. The
    // description list below keeps the same order but leaves the patterns out.
    EXPECT_EQ(filters, shr::GString(u"SYLK (*.slk)|*.slk|Tab Separated Text (*.txt)|*.txt|Unicode Text (*.txt)|*.txt|"));
    shr::GString descriptions;
    ASSERT_TRUE(clipboard.GetDescriptionList(descriptions));
    EXPECT_EQ(descriptions, shr::GString(u"SYLK (*.slk)|Tab Separated Text (*.txt)|Unicode Text (*.txt)|"));

    std::vector<int> many(40);
    for (int i = 0; i < 40; ++i) many[static_cast<std::size_t>(i)] = i;
    FormatCodeList big;
    // Forty codes do not fit the inline storage that held the nine of kind 0, so the copy and the
    // assignment below run on the list's other storage.
    big.Assign(many.data(), 40);
    EXPECT_FALSE(big.IsInline());
    FormatCodeList copy = big;
    EXPECT_EQ(copy.Count(), 40);
    EXPECT_EQ(copy.At(39), 39);
    // Self-assignment must keep the codes: releasing the old storage before reading the source
    // would lose them.
    copy = copy;
    EXPECT_EQ(copy.At(39), 39);
}

// The cells a region covers, as a plain set.
std::set<std::pair<int, int>> Cells(const CellRegion* r)
{
    std::set<std::pair<int, int>> cells;
    for (std::uint32_t i = 0; i < r->nCount; ++i) {
        const CellRect& c = r->Rects()[i];
        // Cells are stored as (row, column), and right and bottom are exclusive. A cell that is
        // already in the set means two rectangles overlap, which a region must not have, so this
        // helper checks that as well as collecting the cells.
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x) EXPECT_TRUE(cells.insert({y, x}).second) << "rectangles overlap";
    }
    return cells;
}

// Builds the expected set in the same (row, column) order as Cells, from half-open bounds:
// Block(3, 5, 4, 9) gives rows 5 to 8 of column 3, four cells.
std::set<std::pair<int, int>> Block(int left, int top, int right, int bottom)
{
    std::set<std::pair<int, int>> cells;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) cells.insert({y, x});
    return cells;
}

TEST(WksRegions, UnionAndDifferenceCoverExactlyTheirCells)
{
    wks_test::StartLayer();
    // Mode 2 is the union and 4 the difference, a minus b. The first pair shares only cell (1, 1),
    // so its difference has 3 cells and its union 7. The others cover two holes in one block,
    // strips crossed by a bar, a strip in column -1, and a difference that leaves nothing.
    const struct {
        std::vector<CellRect> a, b;
        int mode;
    } cases[] = {
        {{{0, 0, 2, 2}}, {{1, 1, 3, 3}}, 4},
        {{{0, 0, 2, 2}}, {{1, 1, 3, 3}}, 2},
        {{{0, 0, 5, 5}}, {{1, 1, 2, 2}, {3, 3, 4, 4}}, 4},
        {{{0, 0, 3, 1}, {0, 2, 3, 3}}, {{1, 0, 2, 3}}, 2},
        {{{-1, 0, 0, 4}}, {{-1, 2, 0, 6}}, 2},
        {{{2, 2, 4, 4}}, {{0, 0, 6, 6}}, 4},
    };
    for (const auto& c : cases) {
        CellRegion* a = MakeRegion(c.a);
        CellRegion* b = MakeRegion(c.b);
        CellRegion* r = CombineRegions(a, b, c.mode);
        ASSERT_NE(r, nullptr);
        // The expected cells are worked out one by one with a plain set, independently of how
        // CombineRegions splits its rectangles. Only the coverage is compared, so a different but
        // equal split passes.
        std::set<std::pair<int, int>> want;
        for (const auto& rect : c.a) {
            const auto cells = Block(rect.left, rect.top, rect.right, rect.bottom);
            want.insert(cells.begin(), cells.end());
        }
        for (const auto& rect : c.b) {
            const auto cells = Block(rect.left, rect.top, rect.right, rect.bottom);
            for (const auto& cell : cells) {
                if (c.mode == 2) want.insert(cell);
                else want.erase(cell);
            }
        }
        EXPECT_EQ(Cells(r), want);
        // The header takes 32 bytes and each rectangle 16; nRgnSize counts the rectangles alone.
        EXPECT_EQ(r->dwSize, 32u);
        EXPECT_EQ(r->nRgnSize, r->nCount * 16);
        // CombineRegions returns a region of its own and leaves both operands with the caller, so
        // all three have to be freed.
        FreeRegion(a);
        FreeRegion(b);
        FreeRegion(r);
    }
    EXPECT_THROW(CombineRegions(nullptr, nullptr, 3), shr::InternalErrorException);

    // Left equals right, so the region is empty: it holds no rectangle, and its bound is zeroed
    // instead of keeping the 3 passed in.
    CellRegion* empty = CreateCellRegion(3, 5, 3, 9);
    EXPECT_EQ(empty->nCount, 0u);
    EXPECT_EQ(empty->rcBound.right, 0);
    CellRegion* one = CreateCellRegion(3, 5, 4, 9);
    EXPECT_EQ(Cells(one), Block(3, 5, 4, 9));
    // Without a buffer, CopyTo returns the size it needs: 32 + 16 = 48 for one rectangle. A buffer
    // of 40 bytes is too small and gives 0.
    EXPECT_EQ(one->CopyTo(0, nullptr), 48u);
    char small[40];
    EXPECT_EQ(one->CopyTo(sizeof small, small), 0u);
    FreeRegion(empty);
    FreeRegion(one);
}

TEST(WksRegions, SelectionsAndTheFormattingRegion)
{
    wks_test::StartLayer();
    HWKS w = wks2::wksCreateWindow(Wl().engine);
    wks2::wksAddSelection(w, -1, 1, 0, 2);  // whole columns B:C
    CellRegion* region = GetSelectionRegion(w, 0);
    ASSERT_NE(region, nullptr);
    CellRegion* normal = NormaliseFormatRegion(region);
    EXPECT_EQ(Cells(normal), Block(1, -1, 3, 0)) << "the strip of row -1 over columns 1..2";
    FreeRegion(normal);
    FreeRegion(region);

    // plain cells under whole rows go, others stay; the whole sheet leaves its corner cell alone
    CellRegion* mixed = MakeRegion({{-1, 4, 0, 6}, {2, 4, 3, 5}, {7, 9, 8, 10}});
    normal = NormaliseFormatRegion(mixed);
    std::set<std::pair<int, int>> want = Block(-1, 4, 0, 6);
    want.insert({9, 7});
    EXPECT_EQ(Cells(normal), want);
    FreeRegion(normal);
    FreeRegion(mixed);
    // The corner cell (-1, -1) stands for the whole sheet, so the plain cell at row 9 is dropped
    // this time. The row strip and the corner itself both remain.
    CellRegion* sheet = MakeRegion({{-1, 4, 0, 6}, {7, 9, 8, 10}, {-1, -1, 0, 0}});
    normal = NormaliseFormatRegion(sheet);
    want = Block(-1, 4, 0, 6);
    want.insert({-1, -1});
    EXPECT_EQ(Cells(normal), want);
    FreeRegion(normal);
    FreeRegion(sheet);

    // the active cell joins the selections under flag bit 0
    wks2::wksClearSelections(w);
    wks2::wksAddSelection(w, 0, 0, 1, 1);
    wks2::wksSetActiveCell(w, 5, 5);
    CellRegion* copy = nullptr;
    ASSERT_TRUE(GetSelectionRegionCopy(copy, w, 1));
    // Selections have inclusive ends, rows and columns 0 to 1 here, while Block takes exclusive
    // ones, hence the 2.
    std::set<std::pair<int, int>> both = Block(0, 0, 2, 2);
    both.insert({5, 5});
    EXPECT_EQ(Cells(copy), both);
    // FreeRegionCopy also sets the caller's pointer to null, so the same variable can receive the
    // next copy.
    FreeRegionCopy(copy);
    EXPECT_EQ(copy, nullptr);
    // With only flag 2 set, the selection widens to its whole rows, a strip in column -1 over rows
    // 0 and 1. The active cell at row 5 stays out because bit 0 is clear.
    ASSERT_TRUE(GetSelectionRegionCopy(copy, w, 2));  // whole rows
    EXPECT_EQ(Cells(copy), Block(-1, 0, 0, 2));
    FreeRegionCopy(copy);

    // one selection or the active cell; several are refused with a warning
    int r1, c1, r2, c2;
    ASSERT_TRUE(GetSingleSelection(w, r1, c1, r2, c2));
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{0, 0, 1, 1}));
    wks2::wksClearSelections(w);
    // With no selection left, the active cell serves as both corners, so callers still get a
    // one-cell range.
    ASSERT_TRUE(GetSingleSelection(w, r1, c1, r2, c2));
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{5, 5, 5, 5}));
    wks2::wksAddSelection(w, 0, 0, 0, 0);
    wks2::wksAddSelection(w, 2, 2, 2, 2);
    Errors().reports.clear();
    EXPECT_FALSE(GetSingleSelection(w, r1, c1, r2, c2));
    EXPECT_EQ(Errors().Last(), "Cannot use this command on multiple selections");
    wks2::wksDestroyWindow(w);
}

// A dialog with one edit control (100) for the entry checks.
struct EntryDialog {
    EntryDialog()
        : dlgTemplate{1, u"Entry", 100, 40, nullptr, 0, {{100, DlgItemKind::Edit, u"", 5, 5, 60, 12}}},
          dialog(dlgTemplate)
    {
        wks_test::StartLayer();
        dialog.Create(nullptr);
    }
    // The window is destroyed explicitly, before the dialog and the template it was built from go
    // away as members.
    ~EntryDialog() { dialog.DestroyWindow(); }
    void Set(const char16_t* text) { dialog.GetDlgItem(100)->SetWindowText(text); }
    shr::GString Get()
    {
        shr::GString text;
        dialog.GetDlgItem(100)->GetWindowText(text);
        return text;
    }
    // Must stay declared before the dialog: members are initialised in declaration order, and the
    // dialog's constructor takes this template.
    DlgTemplate dlgTemplate;
    CDialog dialog;
};

TEST(WksEntries, NumbersAreCheckedByRangeKind)
{
    EntryDialog d;
    // The bounds are 1 and 10 in every case. Kind 9 takes 99, so it ignores them and refuses only
    // text that is no number; kinds 2 and 5 exclude the lower bound, and 4 and 8 the upper.
    const struct {
        const char16_t* text;
        int kind;
        bool accepted;
    } cases[] = {
        {u"10", 3, true},    {u"10.5", 3, false}, {u"1", 3, true},    {u"abc", 0, false}, {u"7", 0, true},
        {u"1", 1, true},     {u"0.9", 1, false},  {u"1", 2, false},   {u"10", 4, false},  {u"1", 5, false},
        {u"5", 6, true},     {u"10", 7, true},    {u"10", 8, false},  {u"x", 9, false},   {u"99", 9, true},
        {u"3junk", 3, true},  // scanned as a number followed by text, as the entry check always did
    };
    for (const auto& c : cases) {
        d.Set(c.text);
        double v = -1;
        EXPECT_EQ(GetDlgDouble(&d.dialog, 100, v, c.kind, 1, 10), c.accepted) << shr::GString(c.text).ToUtf8() << " kind " << c.kind;
    }
    d.Set(u"10.5");
    Errors().reports.clear();
    double v = 0;
    GetDlgDouble(&d.dialog, 100, v, 3, 1, 10);
    // Only the first line is compared, as the rest of the report names the module, file and line
    // of the check.
    EXPECT_EQ(Errors().Last().substr(0, Errors().Last().find('\n')),
              "Value must be greater than or equal to 1 and less than or equal to 10");
    d.Set(u"abc");
    GetDlgDouble(&d.dialog, 100, v, 0, 0, 0);
    EXPECT_EQ(Errors().Last().substr(0, Errors().Last().find('\n')), "Invalid value");

    const struct {
        const char16_t* text;
        int value;
    } ints[] = {{u"-2.5", -3}, {u"2.5", 3}, {u"2.4", 2}, {u"3000000000", 2147483647}, {u"-3000000000", -2147483647 - 1}};
    for (const auto& c : ints) {
        d.Set(c.text);
        int n = 0;
        ASSERT_TRUE(GetDlgInt(&d.dialog, 100, n, 0, 0, 0));
        EXPECT_EQ(n, c.value) << shr::GString(c.text).ToUtf8();
    }

    // a decimal comma reads and shows the first comma only
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    d.Set(u"2,5");
    ASSERT_TRUE(ReadDlgDouble(&d.dialog, 100, v));
    EXPECT_EQ(v, 2.5);
    SetDlgDouble(&d.dialog, 100, nullptr, 2.5);
    EXPECT_EQ(d.Get(), shr::GString(u"2,5"));
    // The default locale holds for the whole process, so it is set back here; the next check
    // expects a point, and later tests would otherwise inherit the comma.
    QLocale::setDefault(QLocale::c());
    SetDlgDouble(&d.dialog, 100, u"%.3f", 2.5);
    EXPECT_EQ(d.Get(), shr::GString(u"2.500"));
}

TEST(WksEntries, InsertTextKeepsWithinCapacity)
{
    std::u16string buffer = u"abc";
    // The capacity includes the terminator: "aXYbc" has 5 characters and needs 6. The result is
    // the position just after the inserted text, 1 + 2 = 3, whereas 0 means it did not fit and the
    // buffer is unchanged.
    EXPECT_EQ(InsertText(buffer, u"XY", 1, 6), 3);
    EXPECT_EQ(buffer, u"aXYbc");
    buffer = u"abc";
    EXPECT_EQ(InsertText(buffer, u"XY", 1, 5), 0);
    EXPECT_EQ(buffer, u"abc");
    // Position 4 lies past the end of a three-character text, which is treated as a caller's error
    // and throws, unlike a lack of room.
    EXPECT_THROW(InsertText(buffer, u"XY", 4, 10), shr::InternalErrorException);
    char16_t dest[4];
    CopyText(dest, u"abcdef", 4);
    EXPECT_EQ(std::u16string(dest), u"abc");
}

struct RecordingProgress : shr::IProgress {
    std::vector<double> reported;
    bool cancelAt = false;
    void ProgressStart(const shr::GString&, int, int) override {}
    void ProgressStop() override {}
    void ProgressProportion(double f) override
    {
        // Throws before recording, so a cancelled fraction does not appear in the list.
        if (cancelAt) shr::ThrowAbortException(u"test", 1);
        reported.push_back(f);
    }
    void ProgressIndeterminate() override {}
    void ProgressMessage(const shr::GString&) override {}
};

TEST(WksProgress, FractionsAreReportedOncePerHundredth)
{
    wks_test::StartLayer();
    RecordingProgress progress;
    shr::IProgress* saved = Wl().progress;
    Wl().progress = &progress;
    // The last reported fraction is shared through the class, not kept in each object, so a value
    // left by an earlier run would change which fractions get through.
    CSafeWksLibProgress::LastReported() = 0;
    {
        // Lives in an inner scope so that its destructor runs while the recorder is still
        // installed as the progress bridge.
        CSafeWksLibProgress p(u"Working", 0, 0);
        // From 0, the steps to 0.001 and 0.004 are under a hundredth and are dropped; 0.011 is
        // reported. 0.015 is only 0.004 further and is dropped, 0.5 is reported, and 0.2 is
        // reported because it goes back. SetFraction returns true in each case.
        for (double f : {0.001, 0.004, 0.011, 0.015, 0.5, 0.2}) EXPECT_TRUE(p.SetFraction(f));
        EXPECT_EQ(progress.reported, (std::vector<double>{0.011, 0.5, 0.2})) << "below the last is always reported";
        EXPECT_THROW(p.SetStep(3), shr::InternalErrorException) << "no total";
        p.total = 4;
        progress.cancelAt = true;
        EXPECT_FALSE(p.SetStep(4)) << "the bridge's abort cancels";
    }
    // The recorder is a local object, so the global pointer must be put back before it goes out of
    // scope.
    Wl().progress = saved;
}

}  // namespace

#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace {

// The message box of the layer now open, pressed on its default button.
void CloseTopBox()
{
    // With nested boxes, two can be visible at once. Only the active modal one is closed, so the
    // inner box ends before the outer.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box == QApplication::activeModalWidget()) {
            box->done(QMessageBox::Ok);
            return;
        }
}

TEST(WksMessageBox, F1ShowsTheBoxHelpAndNestedBoxesRestoreIt)
{
    wks_test::StartLayer();
    wks_test::CapturingHelp help;
    std::vector<UINT> seen;
    // Message boxes block, so the steps are queued beforehand and run in the box's own event loop.
    // The outer box records 19262 and takes F1, the inner records 19264, the return to the outer
    // records 19262 again, and 0 is recorded once both are closed.
    QTimer::singleShot(0, [&] {
        seen.push_back(wlCurrentHelpId());
        if (QWidget* box = QApplication::activeModalWidget()) QTest::keyClick(box, Qt::Key_F1);
        // Queued before the inner box opens, because that call does not return until this step has
        // closed it.
        QTimer::singleShot(0, [&] {
            seen.push_back(wlCurrentHelpId());
            CloseTopBox();
        });
        wlMessageBox(nullptr, u"inner", u"Plotix", MB_OK, 19264);
        seen.push_back(wlCurrentHelpId());
        CloseTopBox();
    });
    wlMessageBox(nullptr, u"The selection is too large.  Continue without undo?", u"Plotix", MB_YESNO, 19262);
    seen.push_back(wlCurrentHelpId());
    EXPECT_EQ(seen, (std::vector<UINT>{19262, 19264, 19262, 0}));
    // F1 was pressed only on the outer box, so exactly one page is expected, the one for its own
    // id.
    EXPECT_EQ(help.pages, (std::vector<std::string>{"wks-MSG_UNDOBUFFERFULL.htm"}));
}

// The window that owned the layer's boxes is held by handle: once it is
// destroyed it owns nothing (and is not touched).
TEST(WksMessageBox, AnOwnerThatIsGoneOwnsNothing)
{
    wks_test::StartLayer();
    const HWND saved = Wl().ownerWindow;
    // Kept only as an address to compare with; it is never dereferenced after the window has gone.
    const void* gone = nullptr;
    {
        CWnd window;
        ASSERT_TRUE(window.CreateEx(0, nullptr, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        Wl().ownerWindow = window.GetSafeHwnd();
        EXPECT_EQ(wlGetOwnerWindow(), &window);
        gone = &window;
        window.DestroyWindow();
    }
    // Wl().ownerWindow still holds the old handle at this point, so the lookup itself has to
    // notice that the window no longer exists.
    EXPECT_NE(wlGetOwnerWindow(), gone);
    Wl().ownerWindow = saved;
}

}  // namespace
