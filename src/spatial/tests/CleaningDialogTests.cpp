// The cleaning dialogs offscreen: their defaults and the checks of OK.
#include "SpatialFixture.h"

#include "spatial/CleaningDialogs.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <mfcwnd/DialogProc.h>

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTest>

namespace {

// Derives from the dialog under test to make its OnOK callable from outside. The dialogs here are
// opened with Create, not run modally, so m_nModalResult is the sign that OK was accepted.
template <typename Dlg>
struct Open : Dlg {
    using Dlg::OnOK;
    bool Ended() const { return this->m_nModalResult == IDOK; }
};

// Puts the whole text in at once, as a paste would, so it gets past the filter that typed keys
// meet.
void SetText(CDialog& dlg, int id, const char16_t* text) { dlg.GetDlgItem(id)->SetWindowText(text); }

}  // namespace

class CleaningDialogTest : public SpatialFixture {};

TEST_F(CleaningDialogTest, DuplicatesDialogOpensWithThreeKindsAndTheFourthHidden)
{
    Open<CRemoveDupesDlg> dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    for (int id : {IDC_DUPES_POINTS, IDC_DUPES_POLYLINES, IDC_DUPES_POLYGONS})
        EXPECT_EQ(IsDlgButtonChecked(dlg.GetSafeHwnd(), id), 1u) << id;
    // The control has to exist even while hidden, since the pointer is used without a check.
    EXPECT_FALSE(dlg.GetDlgItem(IDC_DUPES_SNAPPED)->IsWindowVisible());
    dlg.DestroyWindow();
}

TEST_F(CleaningDialogTest, LengthDialogRefusesTextThatIsNoNumber)
{
    plotix_test::InstalledPresenter boxes{plotix_test::kShowBoxes | plotix_test::kAllowRepeats};
    // "1e" starts like a number but lacks its exponent, so a parser content with the leading 1
    // would fail here.
    for (const char16_t* bad : {u"", u"abc", u"1e"}) {
        Open<CRemoveLengthDlg> dlg;
        ASSERT_TRUE(dlg.Create(nullptr));
        SetText(dlg, IDC_LENGTH_VALUE, bad);
        dlg.OnOK();
        EXPECT_FALSE(dlg.Ended());
        EXPECT_NE(boxes.Last().find("Please enter a numeric value!"), std::string::npos);
        dlg.DestroyWindow();
    }
    Open<CRemoveLengthDlg> dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    SetText(dlg, IDC_LENGTH_VALUE, u"12.5");
    dlg.OnOK();
    EXPECT_TRUE(dlg.Ended());
    // 12.5 is exact in binary, so plain equality holds.
    EXPECT_EQ(dlg.m_length, 12.5);
    dlg.DestroyWindow();
}

// Typing into the length takes digits only; leaving the edit takes a number
// as the length and answers anything else (as pasted) with the message.
TEST_F(CleaningDialogTest, LengthEditTakesDigitsAndIsCheckedWhenLeft)
{
    plotix_test::InstalledPresenter boxes{plotix_test::kShowBoxes | plotix_test::kAllowRepeats};
    Open<CRemoveLengthDlg> dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.ShowWindow(SW_SHOW);
    auto* edit = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_LENGTH_VALUE)->GetWidget());
    ASSERT_NE(edit, nullptr);
    // Sending the event straight to the edit runs its handler before the call returns and needs no
    // real keyboard focus, which an offscreen window may not get.
    const auto leave = [&] {
        QFocusEvent out(QEvent::FocusOut);
        QCoreApplication::sendEvent(edit, &out);
    };
    edit->clear();
    // The keys a, -, ., b and the space are dropped, which leaves 1, 2 and 5.
    QTest::keyClicks(edit, "1a2-.b5 ");
    EXPECT_EQ(edit->text().toStdString(), "125");
    leave();
    EXPECT_EQ(dlg.m_length, 125);
    EXPECT_TRUE(boxes.texts.empty());

    // Set as a whole, the x stays in the text, so leaving the edit must answer with the message
    // and keep the last good length of 125.
    SetText(dlg, IDC_LENGTH_VALUE, u"12x");
    leave();
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.Last().find("Please enter a numeric value!"), std::string::npos);
    EXPECT_EQ(dlg.m_length, 125);
    // The point cannot be typed, yet a text holding it is a valid number when the edit is left;
    // the box count stays at 1.
    SetText(dlg, IDC_LENGTH_VALUE, u"7.25");
    leave();
    EXPECT_EQ(dlg.m_length, 7.25);
    EXPECT_EQ(boxes.texts.size(), 1u);
    dlg.DestroyWindow();
}

// The unit the caller gives is named beside the length; without one the
// length is in map units.
TEST_F(CleaningDialogTest, LengthDialogNamesTheUnitOfTheLength)
{
    for (const auto& [unit, shown] : {std::pair{u"", "map units"}, std::pair{u"ft", "ft"}}) {
        Open<CRemoveLengthDlg> dlg;
        // The unit goes in before Create because the label is read right after it, with no refresh
        // in between.
        dlg.m_unit = unit;
        ASSERT_TRUE(dlg.Create(nullptr));
        CString text;
        dlg.GetDlgItem(IDC_LENGTH_UNIT)->GetWindowText(text);
        EXPECT_EQ(text.ToUtf8(), shown);
        dlg.DestroyWindow();
    }
}

TEST_F(CleaningDialogTest, ResampleDialogOpensOnTheXRangeAndChecksInOrder)
{
    // Its x range is 10 to 110 and its y range 0 to 50, so the defaults below can come from x
    // alone.
    CDrawPolyline* line = AddPolyline({{10, 0}, {110, 50}});
    plotix_test::InstalledPresenter boxes{plotix_test::kShowBoxes | plotix_test::kAllowRepeats};
    // The answer is what the box returns if one appears. A range of 10000 by 1 passes unasked,
    // 10000.5 asks and ends on IDYES only, and 1e12 is refused even with IDOK.
    struct Case {
        const char16_t *start, *end, *step;
        int answer;
        bool ended;
        const char* message;
    } cases[] = {
        {u"10", u"110", u"1", IDOK, true, ""},
        {u"5", u"5", u"1", IDOK, false, "cannot be equal"},
        {u"0", u"10", u"20", IDOK, false, "Increment value greater"},
        {u"0", u"10", u"0", IDOK, false, "Increment value greater"},
        {u"0", u"10", u"10", IDOK, false, "one point polyline"},
        {u"0", u"10000.5", u"1", IDNO, false, "10000 points"},
        {u"0", u"10000.5", u"1", IDYES, true, "10000 points"},
        {u"0", u"10000", u"1", IDOK, true, ""},
        {u"0", u"1e12", u"1", IDOK, false, "more than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.end).ToUtf8() + " " + CString(c.step).ToUtf8());
        Open<CResampleDlg> dlg;
        dlg.m_pPolyline = line;
        ASSERT_TRUE(dlg.Create(nullptr));
        EXPECT_EQ(dlg.m_start, 10);
        EXPECT_EQ(dlg.m_end, 110);
        EXPECT_EQ(dlg.m_increment, 1);
        // Clearing after Create and before OnOK makes Last() speak for this case; the answer must
        // be set by then too, as the box is answered inside OnOK.
        boxes.Clear();
        boxes.answer = c.answer;
        SetText(dlg, IDC_RESAMPLE_START, c.start);
        SetText(dlg, IDC_RESAMPLE_END, c.end);
        SetText(dlg, IDC_RESAMPLE_STEP, c.step);
        dlg.OnOK();
        EXPECT_EQ(dlg.Ended(), c.ended);
        // An empty message means that no text is looked for.
        if (*c.message) {
            EXPECT_NE(boxes.Last().find(c.message), std::string::npos) << boxes.Last();
        }
        EXPECT_TRUE(dlg.m_bAlongX);
        dlg.DestroyWindow();
    }
}
