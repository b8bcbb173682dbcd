// The attribute property sheet with the common library's pages, driven
// through their controls: typed values checked on OK, what each page
// stores, which pages the sheet takes over on OK, Apply and Cancel, and
// where it opens.
#include "objects/ui/AttrProps.h"

#include "objects/AttrConvert.h"
#include "objects/AttrServices.h"

#include "UiTestSupport.h"
#include <plotix_test/RecordingPresenter.h>

#include <plotix_err/ErrorReporter.h>
#include <plvc/LibraryState.h>
#include <plvc/PatternManager.h>
#include <vtrender/Gradient.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers for the program's attribute services. A test that wants other page units must set
// pageUnits before the sheet runs, because PrepareAttributePages asks for them inside DoModal.
class Units : public plotix::IAttrServices {
public:
    int pageUnits = 1;
    int GetPageUnits() const override { return pageUnits; }
};

// Puts a recording message presenter, Units and its own pattern manager into the libraries' global
// places, so the sheets of these tests read them and their messages end up in boxes.
class AttrSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        plotix_err::CErrorReporter::Instance();
        previous = plotix_err::SetMessagePresenter(&boxes);
        plotix::SetAttrServices(&units);
        manager.Initialize();
        oldManager = plvc::GetLibraryState().patternManager;
        plvc::GetLibraryState().patternManager = &manager;
    }
    void TearDown() override
    {
        // The globals point at members of this fixture, so they must be put back before it is
        // destroyed. The posted deletions are then carried out, which frees the timers that were
        // given to deleteLater.
        plvc::GetLibraryState().patternManager = oldManager;
        plotix::SetAttrServices(nullptr);
        plotix_err::SetMessagePresenter(previous);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs the sheet; `act` works on it once it shows and ends it (else Cancel ends it).
    static INT_PTR Run(CAttrProps& sheet, const std::function<void()>& act)
    {
        // DoModal blocks until the sheet closes, so the test's actions have to come from inside
        // its event loop. The timer asks every 5 ms whether a modal widget is up and then runs act
        // once.
        auto* timer = new QTimer;
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, [timer, &sheet, act] {
            if (!QApplication::activeModalWidget()) return;
            // Stopped before act runs, or a further tick in a nested event loop could start act
            // again. The timer is in the middle of its own signal here, so it is left to
            // deleteLater.
            timer->stop();
            timer->deleteLater();
            act();
            // A sheet that refused OK is still open. Without this Cancel, DoModal would not return
            // and the test would hang.
            if (QApplication::activeModalWidget()) sheet.SendMessage(WM_COMMAND, IDCANCEL);
        });
        timer->start();
        return sheet.DoModal();
    }
    static QLineEdit* Edit(CWnd& page, int id) { return qobject_cast<QLineEdit*>(page.GetDlgItem(id)->GetWidget()); }
    static void Type(CWnd& page, int id, const char* text) { Edit(page, id)->setText(QString::fromUtf8(text)); }
    // Sends the page the notice that a control gives when its value changes. A test that sets a
    // colour button from code uses this to make the page take up the new colour.
    static void Notify(CWnd& page, int id)
    {
        NMHDR header{page.GetDlgItem(id)->GetSafeHwnd(), static_cast<UINT_PTR>(id), plvc::BN_VALUECHANGED};
        page.SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
    }
    // isHidden tells whether the control itself was hidden. isVisible would also be false for a
    // control on a tab that lies behind another, and the tests ask about such pages.
    static bool Shown(CWnd& page, int id) { return !page.GetDlgItem(id)->GetWidget()->isHidden(); }

    plotix_test::RecordingPresenter boxes;
    plotix_err::IMessagePresenter* previous = nullptr;
    Units units;
    plvc::CPatternManager manager;
    plvc::CPatternManager* oldManager = nullptr;
};

// Any flag other than the first three ends at the combined page, PAGE_SYMBOL included, so the
// marker page cannot be reached through this function.
CWnd& PageOf(CAttrProps& sheet, UINT flag)
{
    switch (flag) {
    case CAttrProps::PAGE_LINE: return sheet.m_LinePage;
    case CAttrProps::PAGE_FILL: return sheet.m_FillPage;
    case CAttrProps::PAGE_TEXT: return sheet.m_FontPage;
    default: return sheet.m_LineFillPage;
    }
}

// Types one value on one page and presses OK. The limits belong to the page and not to the control
// id: an end scale of 100.5 is refused on the line page, while the combined page accepts 1000.
TEST_F(AttrSheet, TypedValuesAreCheckedOnOk)
{
    struct Case {
        UINT page;
        int id;
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {CAttrProps::PAGE_LINE, plvc::CLinePropPage::IDC_WIDTH, "0.5 in", true},
        {CAttrProps::PAGE_LINE, plvc::CLinePropPage::IDC_WIDTH, "0.501 in", false},
        // the spin reaches 0.1, the check wants more
        {CAttrProps::PAGE_LINE, plvc::IDC_END_SCALE, "0.1", false},
        {CAttrProps::PAGE_LINE, plvc::IDC_END_SCALE, "0.2", true},
        {CAttrProps::PAGE_LINE, plvc::IDC_END_SCALE, "100", true},
        {CAttrProps::PAGE_LINE, plvc::IDC_END_SCALE, "100.5", false},
        {CAttrProps::PAGE_LINE_FILL, plvc::IDC_END_SCALE, "1000", true},
        {CAttrProps::PAGE_LINE_FILL, plvc::IDC_END_SCALE, "0", false},
        {CAttrProps::PAGE_LINE_FILL, plvc::CLineFillPage::IDC_WIDTH, "0.501 in", false},
        {CAttrProps::PAGE_LINE_FILL, plvc::CLineFillPage::IDC_SCALE, "10.5", false},
        {CAttrProps::PAGE_FILL, plvc::CFillPropPage::IDC_OPACITY, "101", false},
        {CAttrProps::PAGE_TEXT, plvc::CFontAttribEditor::IDC_HEIGHT, "720", true},
        {CAttrProps::PAGE_TEXT, plvc::CFontAttribEditor::IDC_HEIGHT, "721", false},
        {CAttrProps::PAGE_TEXT, plvc::CFontAttribEditor::IDC_OPACITY, "-1", false},
    };
    for (const Case& c : cases) {
        boxes.Clear();
        CAttrProps sheet(u"Attributes", c.page);
        bool stayed = false;
        const INT_PTR result = Run(sheet, [&] {
            Type(PageOf(sheet, c.page), c.id, c.text);
            sheet.SendMessage(WM_COMMAND, IDOK);
            // After a refused OK the sheet is still the active modal widget. Run then cancels it,
            // which is why a refused value is expected to end in IDCANCEL, with one message
            // recorded.
            stayed = QApplication::activeModalWidget() != nullptr;
        });
        EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL) << c.text;
        EXPECT_EQ(stayed, !c.accepted) << c.text;
        EXPECT_EQ(boxes.texts.size(), c.accepted ? 0u : 1u) << c.text;
    }
}

TEST_F(AttrSheet, WidthBoundsShowInCentimetres)
{
    units.pageUnits = 2;
    CAttrProps sheet(u"Attributes", CAttrProps::PAGE_LINE);
    Run(sheet, [&] {
        // The upper bound is 0.5 in, which is 0.5 * 2.54 = 1.27 cm, so 1.3 cm is just too wide and
        // the message has to name the bound in the page's units.
        Type(sheet.m_LinePage, plvc::CLinePropPage::IDC_WIDTH, "1.3 cm");
        sheet.SendMessage(WM_COMMAND, IDOK);
    });
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], CString(u"Value must be >= 0 and <= 1.27"));
}

TEST_F(AttrSheet, PagesStoreWhatWasTyped)
{
    plvc::CFillData backHalf;
    backHalf.SetPatternData(manager.GetPatternData(1));
    backHalf.SetBackgroundColor(shr::Color4b(10, 20, 30, 128));
    CAttrProps sheet(u"Attributes", CAttrProps::PAGE_FILL | CAttrProps::PAGE_TEXT);
    sheet.m_FillAttr = CFillAttr(backHalf);
    QString shownOpacity;
    ASSERT_EQ(Run(sheet,
                  [&] {
                      shownOpacity = Edit(sheet.m_FillPage, plvc::CFillPropPage::IDC_OPACITY)->text();
                      // The box already shows 50, and a QLineEdit that is given the text it holds
                      // reports no change. Typing 25 first makes the following 50 a real edit.
                      Type(sheet.m_FillPage, plvc::CFillPropPage::IDC_OPACITY, "25");
                      Type(sheet.m_FillPage, plvc::CFillPropPage::IDC_OPACITY, "50");
                      sheet.SetActivePage(1);
                      Type(sheet.m_FontPage, plvc::CFontAttribEditor::IDC_HEIGHT, "12.5");
                      Type(sheet.m_FontPage, plvc::CFontAttribEditor::IDC_OPACITY, "50");
                      sheet.SendMessage(WM_COMMAND, IDOK);
                  }),
              IDOK);
    EXPECT_EQ(shownOpacity, "50");
    // fill opacity rounds half away from zero, text opacity truncates
    EXPECT_EQ(sheet.m_FillPage.m_data.GetBackgroundColor().a, 128);
    // 50 percent of 255 is 127.5, which rounds to 128 for the fill and is cut to 127 for the text.
    // The values are checked on the page and again in the held attribute.
    EXPECT_EQ(CFillData(sheet.m_FillAttr).GetBackgroundColor().a, 128);
    EXPECT_FLOAT_EQ(sheet.m_FontPage.m_data.GetHeight(), 12.5f);
    EXPECT_EQ(sheet.m_FontPage.m_data.GetColor().a, 127);
    EXPECT_FLOAT_EQ(CFontData(sheet.m_TextAttr).GetHeight(), 12.5f);
    EXPECT_EQ(CFontData(sheet.m_TextAttr).GetColor().a, 127);
}

// An alpha of 128 is 50.2 percent and shows as 50. Writing the shown figure back would truncate
// 127.5 to 127, so the page must leave the colour alone until the operator edits it.
TEST_F(AttrSheet, TextOpacityShowsRoundedPercent)
{
    plvc::CFontData font;
    font.SetColor(shr::Color4b(0, 0, 0, 128));
    CAttrProps sheet(u"Attributes", CAttrProps::PAGE_TEXT);
    sheet.m_TextAttr.FromFontData(font);
    QString shown;
    ASSERT_EQ(Run(sheet,
                  [&] {
                      shown = Edit(sheet.m_FontPage, plvc::CFontAttribEditor::IDC_OPACITY)->text();
                      sheet.SendMessage(WM_COMMAND, IDOK);
                  }),
              IDOK);
    EXPECT_EQ(shown.toStdString(), "50");
    // showing the percent is no edit: the alpha stays 128
    EXPECT_EQ(sheet.m_FontPage.m_data.GetColor().a, 128);
    EXPECT_EQ(sheet.m_FontPage.m_changed, 0u);
}

TEST_F(AttrSheet, ForegroundOnAFillWithoutPatternMakesItSolid)
{
    plvc::CFillData none;
    none.SetPatternData(manager.GetPatternData(0));
    for (UINT flag : {CAttrProps::PAGE_FILL, CAttrProps::PAGE_LINE_FILL}) {
        CAttrProps sheet(u"Attributes", flag);
        sheet.m_FillAttr = CFillAttr(none);
        const int id = flag == CAttrProps::PAGE_FILL ? int(plvc::CFillPropPage::IDC_FOREGROUND)
                                                     : int(plvc::CLineFillPage::IDC_FOREGROUND);
        ASSERT_EQ(Run(sheet,
                      [&] {
                          auto* button = dynamic_cast<plvc::CColorButton*>(PageOf(sheet, flag).GetDlgItem(id));
                          // A failed ASSERT leaves just this lambda. Run then cancels the sheet,
                          // and the outer check for IDOK fails as well, so the test ends and does
                          // not hang.
                          ASSERT_NE(button, nullptr);
                          button->SetColor(shr::Color4b(200, 0, 0, 255));
                          Notify(PageOf(sheet, flag), id);
                          sheet.SendMessage(WM_COMMAND, IDOK);
                      }),
                  IDOK);
        const CFillData stored(sheet.m_FillAttr);
        EXPECT_EQ(stored.GetStyle(), vtd::BS_Solid) << flag;
        EXPECT_EQ(stored.GetForegroundColor().r, 200) << flag;
    }
}

TEST_F(AttrSheet, AGradientComesBackFromThePagesWithoutIt)
{
    plvc::CFillData solid;
    solid.SetPatternData(manager.GetPatternData(1));
    CAttrProps sheet(u"Attributes", CAttrProps::PAGE_FILL | CAttrProps::PAGE_LINE_FILL);
    sheet.m_FillAttr = CFillAttr(solid);
    // Set on the held attribute after the conversion from the solid fill. The pages get their
    // copies through CFillData, and those come back without a gradient.
    sheet.m_FillAttr.SetGradient(vtd::LinearGradient(shr::Vec2d(0, 0), shr::Vec2d(1, 1)));
    ASSERT_EQ(Run(sheet, [&] { sheet.SendMessage(WM_COMMAND, IDOK); }), IDOK);
    EXPECT_EQ(sheet.m_FillPage.m_data.GetGradient(), nullptr);
    EXPECT_EQ(sheet.m_LineFillPage.m_fill.GetGradient(), nullptr);
    // nothing changed, so the held fill keeps it
    EXPECT_NE(sheet.m_FillAttr.GetGradient(), nullptr);
}

TEST_F(AttrSheet, FlagsChooseThePagesAndOkTakesTheChangedOnes)
{
    // 0x12 is PAGE_FILL (0x02) together with PAGE_LINE_FILL (0x10), the two pages that both edit
    // the held fill.
    CAttrProps sheet(u"Attributes", 0x12);
    ASSERT_EQ(sheet.GetPageCount(), 2);
    EXPECT_EQ(sheet.GetPage(0), &sheet.m_FillPage);
    EXPECT_EQ(sheet.GetPage(1), &sheet.m_LineFillPage);
    const CLineAttr lineBefore = sheet.m_LineAttr;
    bool openedModified = false;
    ASSERT_EQ(Run(sheet,
                  [&] {
                      // the style button's first notice marks the combined page modified
                      openedModified = sheet.m_LineFillPage.IsModified();
                      sheet.SetActivePage(1);
                      auto& button = sheet.m_LineFillPage.m_foreButton;
                      button.SetColor(shr::Color4b(0, 0, 250, 255));
                      Notify(sheet.m_LineFillPage, plvc::CLineFillPage::IDC_FOREGROUND);
                      sheet.SendMessage(WM_COMMAND, IDOK);
                  }),
              IDOK);
    EXPECT_TRUE(openedModified);
    EXPECT_EQ(sheet.m_FillPage.m_changed, 0u);
    // The page opened as modified, yet its line mask is empty. What OK takes over depends on the
    // masks and not on the modified flag, so the held line stays equal to lineBefore.
    EXPECT_EQ(sheet.m_LineFillPage.m_lineChanged, 0u);
    EXPECT_NE(sheet.m_LineFillPage.m_fillChanged, 0u);
    EXPECT_TRUE(sheet.m_FillAttr == CFillAttr(sheet.m_LineFillPage.m_fill));
    EXPECT_EQ(CFillData(sheet.m_FillAttr).GetForegroundColor().b, 250);
    EXPECT_TRUE(sheet.m_LineAttr == lineBefore);
}

// Green is applied, then red is chosen and cancelled. Apply has already written green into the
// held attribute and emptied the mask, so Cancel drops the red alone.
TEST_F(AttrSheet, CancelKeepsWhatApplyWrote)
{
    CAttrProps sheet(u"Attributes", CAttrProps::PAGE_LINE);
    // Starts at 1, so the 0 expected later can only come from reading the mask after Apply.
    std::uint32_t maskAfterApply = 1;
    ASSERT_EQ(Run(sheet,
                  [&] {
                      sheet.m_LinePage.m_colourButton.SetColor(shr::Color4b(0, 128, 0, 255));
                      Notify(sheet.m_LinePage, plvc::CLinePropPage::IDC_COLOR);
                      sheet.SendMessage(WM_COMMAND, ID_APPLY_NOW);
                      maskAfterApply = sheet.m_LinePage.m_changed;
                      sheet.m_LinePage.m_colourButton.SetColor(shr::Color4b(128, 0, 0, 255));
                      Notify(sheet.m_LinePage, plvc::CLinePropPage::IDC_COLOR);
                      sheet.SendMessage(WM_COMMAND, IDCANCEL);
                  }),
              IDCANCEL);
    EXPECT_EQ(maskAfterApply, 0u);
    EXPECT_EQ(CLineDataPX(sheet.m_LineAttr).GetColor().g, 128);
    EXPECT_EQ(CLineDataPX(sheet.m_LineAttr).GetColor().r, 0);

    // with m_bApplyOnCancel the changes are taken over all the same
    sheet.m_bApplyOnCancel = true;
    // The same sheet runs a second time. Cancel now takes the changed page over, and DoModal
    // reports IDOK for it, so a caller cannot tell this from a real OK.
    EXPECT_EQ(Run(sheet,
                  [&] {
                      sheet.m_LinePage.m_colourButton.SetColor(shr::Color4b(128, 0, 0, 255));
                      Notify(sheet.m_LinePage, plvc::CLinePropPage::IDC_COLOR);
                      sheet.SendMessage(WM_COMMAND, IDCANCEL);
                  }),
              IDOK);
    EXPECT_EQ(CLineDataPX(sheet.m_LineAttr).GetColor().r, 128);
}

TEST_F(AttrSheet, OpensWhereAskedAndHidesWhatIsSwitchedOff)
{
    for (int x : {-999, 40}) {
        // The constructor adds the line page first whatever the order of the flags here, so the
        // text page is page 1.
        CAttrProps sheet(u"Attributes", CAttrProps::PAGE_TEXT | CAttrProps::PAGE_LINE);
        sheet.m_nPosX = x;
        sheet.m_nPosY = 50;
        sheet.m_bTextAlignment = false;
        sheet.m_bLineEndStyles = false;
        RECT where{};
        // All three start as true, so the checks below fail if the lambda does not run.
        bool lists = true, group = true, ends = true;
        Run(sheet, [&] {
            sheet.GetWindowRect(&where);
            sheet.SetActivePage(1);
            lists = Shown(sheet.m_FontPage, plvc::CFontAttribEditor::IDC_HALIGN) ||
                    Shown(sheet.m_FontPage, plvc::CFontAttribEditor::IDC_VALIGN);
            group = Shown(sheet.m_FontPage, plvc::CFontAttribEditor::IDC_ALIGN_GROUP);
            // The text page is in front at this point; Shown still gives the line page's own state
            // because it does not look at the parents.
            ends = Shown(sheet.m_LinePage, plvc::IDC_START_CAP) || Shown(sheet.m_LinePage, plvc::IDC_ENDS_GROUP);
        });
        if (x == -999) {
            // With x at -999 the y of 50 must have no effect either. Where a centred sheet lands
            // depends on the screen, so the test just rules out the position of the other case.
            EXPECT_FALSE(where.left == 40 && where.top == 50);
        } else {
            EXPECT_EQ(where.left, 40);
            EXPECT_EQ(where.top, 50);
        }
        EXPECT_FALSE(lists);
        EXPECT_FALSE(group);
        EXPECT_FALSE(ends);
    }
}

// EditTextAttr builds its sheet inside the call, so Run has no sheet to work on. The timer finds
// it as the active modal widget and drives it with Qt events.
TEST_F(AttrSheet, OneAttributeIsEditedWithAPlainCall)
{
    CTextAttr text;
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer] {
        QWidget* sheet = QApplication::activeModalWidget();
        if (!sheet) return;
        timer->stop();
        timer->deleteLater();
        auto* tabs = sheet->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->count(), 1);
        // The widgets carry their control id as a property, which is how the bold button is found
        // without access to the page object.
        for (QWidget* w : sheet->findChildren<QWidget*>())
            if (w->property("plxCtrlId").toInt() == plvc::CFontAttribEditor::IDC_BOLD) QTest::mouseClick(w, Qt::LeftButton);
        // Return presses OK, which ends the call with true and copies the bold text back.
        QTest::keyClick(sheet, Qt::Key_Return);
    });
    timer->start();
    EXPECT_TRUE(EditTextAttr(text));
    EXPECT_TRUE(CFontData(text).IsBold());
}

TEST_F(AttrSheet, ASymbolIsEditedUnderItsCaption)
{
    CMarkerAttr marker;
    QString title;
    int tabs = 0;
    auto* timer = new QTimer;
    timer->setInterval(5);
    // title and tabs are captured by reference. That holds because EditMarkerAttr blocks in this
    // scope until the sheet has closed.
    QObject::connect(timer, &QTimer::timeout, [timer, &title, &tabs] {
        QWidget* sheet = QApplication::activeModalWidget();
        if (!sheet) return;
        timer->stop();
        timer->deleteLater();
        title = sheet->windowTitle();
        if (auto* tab = sheet->findChild<QTabWidget*>()) tabs = tab->count();
        // Escape cancels the sheet, so the call returns false and marker is not assigned.
        QTest::keyClick(sheet, Qt::Key_Escape);
    });
    timer->start();
    EXPECT_FALSE(EditMarkerAttr(marker, CString(u"Calibration Marker")));
    EXPECT_EQ(title, QStringLiteral("Calibration Marker"));
    EXPECT_EQ(tabs, 1);
}

}  // namespace
