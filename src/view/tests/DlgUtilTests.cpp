// The dialogs' number rule, range operators, page distances and data
// exchange, read and written as the user sees them.
#include "ViewTestSupport.h"

#include "doc/GlobalOptions.h"
#include "view/DlgUtil.h"

#include <plotix_err/Presenter.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// Reads and writes numbers through a real dialog with a single edit field, so the helpers under
// test go through the same control a user types into. The fixture swaps in a recording presenter,
// which turns message boxes into strings the tests can count and compare. It also remembers the
// global page units, because the tests change them and the setting outlives a test. The sheet
// button test stands apart and builds its own dialog, measuring buttons in client coordinates
// before and after they are moved.
constexpr int kValueEdit = 100;

class FieldDialog : public CDialog {
public:
    FieldDialog() : CDialog(Template()) {}
    // Static because the base class constructor needs the template before any member of the dialog
    // exists.
    static const DlgTemplate& Template()
    {
        static const DlgTemplate t{1, u"Fields", 120, 40, u"Sans", 8, {{kValueEdit, DlgItemKind::Edit, u"", 5, 5, 100, 12}}};
        return t;
    }
    void SetText(const char16_t* text) { GetDlgItem(kValueEdit)->SetWindowText(text); }
    CString Text() const
    {
        CString t;
        GetDlgItem(kValueEdit)->GetWindowText(t);
        return t;
    }
};

struct DlgFixture {
    // The recorder is installed before the dialog is created, so a message from creation on is
    // captured as well.
    DlgFixture()
    {
        EnsureApp();
        previous = plotix_err::SetMessagePresenter(&presenter);
        dialog.Create(nullptr);
        savedUnits = GetGlobalOptions().GetPageUnits();
    }
    // The old presenter has to go back here: the recorder is a member and dies right after this
    // body, which would leave the global pointer dangling.
    ~DlgFixture()
    {
        GetGlobalOptions().SetPageUnits(savedUnits);
        dialog.DestroyWindow();
        plotix_err::SetMessagePresenter(previous);
    }
    // The text of the last message, or "" when none was shown.
    CString LastMessage() const { return presenter.texts.empty() ? CString() : presenter.texts.back(); }
    plotix_test::RecordingPresenter presenter;
    plotix_err::IMessagePresenter* previous = nullptr;
    FieldDialog dialog;
    WORD savedUnits = 1;
};

}  // namespace

TEST(DlgUtil, TypedNumbersAndRangesGiveTheirNumberedMessages)
{
    DlgFixture f;
    // The two lengths straddle the limit on typed text: 78 digits still read as a number, 79 are
    // refused.
    const std::u16string long79(79, u'1');
    const std::u16string long78(78, u'1');
    struct Case {
        std::u16string text;
        int op;
        double lo, hi;
        bool ok;
        double value;
        // Null means the wording is not compared, though exactly one message is still required.
        const char16_t* message;
    };
    // Operator 0 applies no bounds, 2 and 3 use lo, 4 to 7 use both, and 8 and 9 use hi. An
    // inclusive bound accepts its own value (2000 under operator 4), while a strict one refuses it
    // (6 under operator 3, 3.5 under operator 9).
    const Case cases[] = {
        {u"  4.5xyz", 0, 0, 0, true, 4.5, u""},
        {u"12abc", 1, 0, 0, true, 12, u""},
        {u"2.50 in", 0, 0, 0, true, 2.5, u""},
        {u"", 0, 0, 0, false, 0, u"Invalid numeric value \n "},
        {u"abc", 0, 0, 0, false, 0, u"Invalid numeric value \n abc"},
        {u"nan", 0, 0, 0, false, 0, u"Invalid numeric value \n nan"},
        {u"-inf", 0, 0, 0, false, 0, u"Invalid numeric value \n -inf"},
        {u"1e999", 0, 0, 0, false, 0, u"Invalid numeric value \n 1e999"},
        {long79, 0, 0, 0, false, 0, nullptr},
        {long78, 0, 0, 0, true, 1.11111111111111111e77, u""},
        {u"5", 2, 6, 0, false, 0, u"Value must be >= 6"},
        {u"6", 3, 6, 0, false, 0, u"Value must be > 6"},
        {u"2000", 4, 0, 2000, true, 2000, u""},
        {u"2000.0001", 4, 0, 2000, false, 0, u"Value must be >= 0 and <= 2000"},
        {u"3", 5, 1, 3, false, 0, u"Value must be >= 1 and < 3"},
        {u"1", 6, 1, 3, false, 0, u"Value must be > 1 and <= 3"},
        {u"3", 7, 1e-5, 3, false, 0, u"Value must be > 1E-05 and < 3"},
        {u"4", 8, 0, 3.5, false, 0, u"Value must be <= 3.5"},
        {u"3.5", 9, 0, 3.5, false, 0, u"Value must be < 3.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // Cleared per case, so the count of one message below belongs to this text.
        f.presenter.Clear();
        f.dialog.SetText(c.text.c_str());
        // No case expects -1, so a refused number that still wrote to the variable would show.
        double value = -1;
        EXPECT_EQ(GetDlgItemDouble(&f.dialog, kValueEdit, &value, c.op, c.lo, c.hi, true), c.ok);
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value);
            EXPECT_TRUE(f.presenter.texts.empty());
        } else {
            EXPECT_EQ(value, -1) << "left alone";
            ASSERT_EQ(f.presenter.texts.size(), 1u);
            if (c.message) {
                EXPECT_EQ(f.LastMessage(), CString(c.message));
            }
        }
    }
    // without report nothing is shown; an unknown operator is an internal error
    f.presenter.Clear();
    f.dialog.SetText(u"x");
    double v = 0;
    EXPECT_FALSE(GetDlgItemDouble(&f.dialog, kValueEdit, &v, 0, 0, 0, false));
    EXPECT_TRUE(f.presenter.texts.empty());
    f.dialog.SetText(u"1");
    EXPECT_ANY_THROW(GetDlgItemDouble(&f.dialog, kValueEdit, &v, 10, 0, 0, true));
    EXPECT_TRUE(CheckValueRange(5, 10, 0, 1));
}

TEST(DlgUtil, ExchangeRoundsIntegersAndShowsPageDistancesInTheirUnits)
{
    DlgFixture f;
    struct IntCase {
        const char16_t* text;
        int value;
    };
    // Halves round away from zero. 2.5 and -2.5 tell this apart from rounding to even, which would
    // give 2 and -2, and 7.5 tells it apart from truncation.
    for (IntCase c : {IntCase{u"7.5", 8}, IntCase{u"-7.5", -8}, IntCase{u"2.5", 3}, IntCase{u"-2.5", -3}}) {
        f.dialog.SetText(c.text);
        CDataExchange save(&f.dialog, TRUE);
        int value = 0;
        DDX_Int(&save, kValueEdit, value);
        // Four characters take in the terminator of the shorter texts such as "7.5", and c_str()
        // ends the output there.
        EXPECT_EQ(value, c.value) << std::string(c.text, c.text + 4).c_str();
    }

    struct PageCase {
        WORD units;
        int thousandths;
        const char16_t* shown;
        const char16_t* typed;
    };
    // The stored unit is a thousandth of an inch: 1250 is 1.25 in, or 1.25 * 2.54 = 3.175 cm,
    // shown as 3.18 with two decimals. The shown text would read back as 1252, so the full 3.175
    // is typed instead.
    for (PageCase c : {PageCase{1, 1250, u"1.25 in", u"1.25 in"}, PageCase{2, 1250, u"3.18 cm", u"3.175 cm"}}) {
        GetGlobalOptions().SetPageUnits(c.units);
        int value = c.thousandths;
        CDataExchange load(&f.dialog, FALSE);
        DDX_PageDistance(&load, kValueEdit, value, 2);
        EXPECT_EQ(f.dialog.Text(), CString(c.shown));
        f.dialog.SetText(c.typed);
        CDataExchange save(&f.dialog, TRUE);
        // Reset so that the 1250 expected below can come from nowhere but the typed text.
        value = 0;
        DDX_PageDistance(&save, kValueEdit, value, 2);
        EXPECT_EQ(value, 1250);
    }

    // decimals outside 0..9 show 2; 16 bits refuse what they cannot hold
    GetGlobalOptions().SetPageUnits(1);
    SetDlgItemPageUnits(&f.dialog, kValueEdit, 2.5, 12);
    EXPECT_EQ(f.dialog.Text(), CString(u"2.50 in"));
    // 40 in is 40000 thousandths, above the 32767 a short can hold; the message gives that limit
    // in inches as 32.767.
    f.dialog.SetText(u"40 in");
    short small = 7;
    CDataExchange save(&f.dialog, TRUE);
    f.presenter.Clear();
    bool refused = false;
    try {
        DDX_PageDistance(&save, kValueEdit, small, 2);
    } catch (CException* e) {
        refused = true;
        e->Delete();  // the catcher's to delete
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(small, 7);
    EXPECT_EQ(f.LastMessage(), CString(u"Value must be >= -32.768 and <= 32.767"));
}

TEST(DlgUtil, NumbersReadAndWriteWithAPointUnderAGermanLocale)
{
    // Copied into a string because a later setlocale call may overwrite the buffer the returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale (locales-all)";
    DlgFixture f;
    GetGlobalOptions().SetPageUnits(1);
    SetDlgItemDouble(&f.dialog, kValueEdit, nullptr, 2.5);
    EXPECT_EQ(f.dialog.Text(), CString(u"2.5"));
    SetDlgItemPageDistance(&f.dialog, kValueEdit, 1250, 2);
    EXPECT_EQ(f.dialog.Text(), CString(u"1.25 in"));
    f.dialog.SetText(u"2,5");
    double value = 0;
    EXPECT_TRUE(GetDlgItemDouble(&f.dialog, kValueEdit, &value, 0, 0, 0, false));
    EXPECT_EQ(value, 2.0) << "the comma ends the number";
    f.dialog.SetText(u"2.5");
    EXPECT_TRUE(GetDlgItemDouble(&f.dialog, kValueEdit, &value, 0, 0, 0, false));
    EXPECT_EQ(value, 2.5);
    // The locale belongs to the whole process. The checks above are EXPECTs, so a failed one still
    // gets here and later tests keep their number format.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(DlgUtil, SheetButtonsLineUpCentredAtOKsHeight)
{
    EnsureApp();
    // Apply starts at y = 70 while OK and Cancel are at 80, so the test can see that it is brought
    // to OK's height.
    static const DlgTemplate t{2, u"Sheet", 200, 100, u"Sans", 8,
                               {{IDOK, DlgItemKind::PushButton, u"OK", 20, 80, 50, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 75, 80, 50, 14},
                                {12321, DlgItemKind::PushButton, u"&Apply", 130, 70, 50, 14}}};
    CDialog sheet(t);
    ASSERT_TRUE(sheet.Create(nullptr));
    // Window rectangles are in screen coordinates; moving the corner to client coordinates makes
    // them comparable with the client width.
    auto rect = [&](int id) {
        CRect r;
        sheet.GetDlgItem(id)->GetWindowRect(&r);
        CPoint p = r.TopLeft();
        sheet.ScreenToClient(&p);
        return CRect(p, r.Size());
    };
    const CRect ok = rect(IDOK);
    CRect client;
    sheet.GetClientRect(&client);
    CenterSheetButtons(&sheet, false, false, true);
    const CRect apply = rect(12321);
    EXPECT_EQ(apply.top, ok.top);
    // OK's width serves for Apply, since the template makes all three buttons 50 units wide.
    EXPECT_EQ(apply.left, (client.Width() - ok.Width()) / 2);

    // The template's spacing, 75 - (20 + 50) = 5 dialog units in pixels. It relies on the call
    // above leaving Cancel where it was.
    const int gap = rect(IDCANCEL).left - ok.right;
    CenterSheetButtons(&sheet, true, true, false);
    // The pair is centred as one block of two widths and one gap.
    EXPECT_EQ(rect(IDOK).left, (client.Width() - 2 * ok.Width() - gap) / 2);
    EXPECT_EQ(rect(IDCANCEL).left, rect(IDOK).right + gap);

    HideSheetButtons(&sheet, false, false, true);
    EXPECT_FALSE(sheet.GetDlgItem(12321)->IsWindowVisible());
    EXPECT_TRUE(sheet.GetDlgItem(IDOK)->IsWindowVisible());
    sheet.DestroyWindow();
}
