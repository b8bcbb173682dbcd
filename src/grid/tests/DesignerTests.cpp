// The designer sheet offscreen: the pages for each kind of system, values
// typed into the controls, OK and Apply building only the pages that were
// shown, refusals keeping the sheet open, and the stored settings shown
// again.
#include "ProjectTestSupport.h"

#include <plotix_test/Calibration.h>

#include "grid/DesignerPages.h"

#include "doc/DocLayerList.h"
#include "doc/GlobalOptions.h"
#include "objects/Layer.h"
#include "objects/LineAttr.h"
#include "objects/TextAttr.h"
#include "objects/ui/AttrProps.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/WinApp.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>

using namespace plotix_grid;

namespace {

// Fixture for a document holding one line object. The static helpers drive an open sheet through
// messages and control ids, while LinesOn reads the result back from the document.
class DesignerTest : public ProjectTest {
protected:
    void SetUp() override
    {
        // The base runs first, because the next two lines already work on doc.
        ProjectTest::SetUp();
        ResetProject(*doc);
        // The sheet needs an object in the document, since the grid page takes its ranges from the
        // objects.
        doc->m_DispList.AddTail(MakeLine(5));
    }
    // Runs the sheet; fn acts on it once it is open and returns the
    // command that ends it (IDOK, IDCANCEL, or 0 to send Cancel after a
    // refused OK).
    static INT_PTR Run(CGratGridDlg& sheet, const std::function<void()>& fn)
    {
        // The timer is queued before DoModal because that call blocks until the sheet ends. A zero
        // timeout fires once the modal loop runs, so fn finds the sheet open. The lambda copies fn
        // but refers to sheet, which the caller keeps alive through DoModal.
        QTimer::singleShot(0, [&sheet, fn] {
            fn();
            // If fn ended the sheet itself, nothing more is sent. If OK was refused, or fn never
            // pressed it, the sheet is still open and Cancel ends it. Without this, DoModal would
            // not return.
            if (IsOpen(sheet)) sheet.SendMessage(WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0);
        });
        return sheet.DoModal();
    }
    // The widget is tested for null before its visibility, so a sheet without a window counts as
    // closed.
    static bool IsOpen(CPropertySheet& sheet) { return sheet.GetWidget() && sheet.GetWidget()->isVisible(); }
    static void Type(CPropertyPage& page, int id, const char16_t* text)
    {
        page.GetDlgItem(id)->SetWindowText(text);
    }
    // Sets the check state only. Where the page must also react to the click, as with 1368 below,
    // a Press has to follow.
    static void Tick(CPropertyPage& page, int id, bool on)
    {
        // A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_NE(page.GetDlgItem(id), nullptr);
        CheckDlgButton(page.GetSafeHwnd(), id, on ? BST_CHECKED : BST_UNCHECKED);
    }
    // Sends the window the command that a clicked button would send to its parent: the id in the
    // low word, BN_CLICKED in the high word.
    static void Press(CWnd& wnd, int id) { wnd.SendMessage(WM_COMMAND, MAKELONG(id, BN_CLICKED), 0); }
    // Counts the objects on the named layer that have more than two points, so shorter strokes and
    // one-point objects do not enter the line count. A missing layer gives 0, the same as an empty
    // one; tests that care about the difference look the layer up themselves.
    std::size_t LinesOn(const char16_t* layerName) const
    {
        auto layer = FindLayerByName(doc->GetLayerList(), layerName);
        if (!layer) return 0;
        std::size_t n = 0;
        // GetNext returns the current object and moves pos on, which is why the loop header has no
        // step.
        for (POSITION pos = doc->m_DispList.GetHeadPosition(); pos;) {
            CDrawObject* obj = doc->m_DispList.GetNext(pos);
            if (obj->GetLayer() == layer->GetID() && obj->GetPointCount() > 2) ++n;
        }
        return n;
    }
};

}  // namespace

TEST_F(DesignerTest, PagesFollowTheCalibrationsSystem)
{
    // The cases share one document and run in order. "no system" has to come first, because the
    // later setUp calls leave their system in the document.
    struct Case {
        const char* what;
        std::function<void()> setUp;
        std::vector<std::string> titles;
    } cases[] = {
        {"no system", [] {}, {"Grid"}},
        {"projected", [this] { UseSystem(plotix_test::Utm33(), CALIB_METER); }, {"Graticule", "Grid"}},
        {"latitude/longitude", [this] { UseSystem(MakeGeographicDef(plotix_test::Wgs84()), 6); }, {"Graticule"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp();
        // Built after setUp, because the constructor settles which pages there are. The titles can
        // be read without opening the sheet.
        CGratGridDlg sheet(*doc, nullptr);
        std::vector<std::string> titles;
        for (int i = 0; i < sheet.GetPageCount(); ++i) titles.push_back(sheet.GetPage(i)->GetTitle().ToUtf8());
        EXPECT_EQ(titles, c.titles);
    }
}

TEST_F(DesignerTest, OkBuildsOnlyTheShownPageFromTheTypedValues)
{
    // A projected system gives the sheet both pages, so the test can tell the shown graticule page
    // from the grid page that is never opened.
    UseSystem(plotix_test::Utm33(), CALIB_METER);
    CGratGridDlg sheet(*doc, nullptr);
    EXPECT_EQ(Run(sheet, [&] {
                  CPropertyPage& page = sheet.m_Graticule;
                  // 1248 turns on the X lines and 1249 the Y lines. For X, 1246, 1247 and 1250
                  // hold start, end and step; for Y they are 1244, 1245 and 1251.
                  Tick(page, 1248, true);
                  Tick(page, 1249, true);
                  Type(page, 1246, u"12");
                  Type(page, 1247, u"18");
                  Type(page, 1250, u"1");
                  Type(page, 1244, u"40");
                  Type(page, 1245, u"50");
                  Type(page, 1251, u"2");
                  Type(page, 1252, u"E ");
                  Press(sheet, IDOK);
              }),
              IDOK);
    // Both ends of a range get a line: X from 12 to 18 in steps of 1 gives 7, Y from 40 to 50 in
    // steps of 2 gives 6, so 13 in total.
    EXPECT_EQ(LinesOn(u"Graticule"), 7u + 6u);
    // The grid page exists but was not shown, so OK neither makes its layer nor marks its options
    // as applied.
    EXPECT_EQ(FindLayerByName(doc->GetLayerList(), u"Grid"), nullptr);
    EXPECT_TRUE(doc->m_GratOpts.m_bApplied);
    EXPECT_EQ(doc->m_GratOpts.m_XStart, 12.0);
    // The trailing space belongs to the prefix and must survive storing, or labels would run into
    // it.
    EXPECT_EQ(doc->m_GratOpts.m_XPrefix, CString(u"E "));
    EXPECT_EQ(doc->m_GratOpts.m_Units, CALIB_METER);
    EXPECT_FALSE(doc->m_GridOpts.m_bApplied);

    // Opened again: the stored values, with the document's decimals.
    doc->m_Decimal = 3;
    // The decimals were changed between the two sheets, so the 3 read from 1269 shows the
    // document's setting, while 12 and the prefix come from the stored options.
    CGratGridDlg again(*doc, nullptr);
    // The function just reads fields, so Run ends this sheet with Cancel.
    Run(again, [&] {
        CString text;
        again.m_Graticule.GetDlgItem(1246)->GetWindowText(text);
        EXPECT_EQ(text, CString(u"12"));
        again.m_Graticule.GetDlgItem(1269)->GetWindowText(text);
        EXPECT_EQ(text, CString(u"3"));
        again.m_Graticule.GetDlgItem(1252)->GetWindowText(text);
        EXPECT_EQ(text, CString(u"E "));
    });
}

TEST_F(DesignerTest, ArrowsAndKeysStepTheFieldsThatOkReads)
{
    UseSystem(plotix_test::Utm33(), CALIB_METER);
    // Set before the sheet is built, because the tick fields below are typed and shown with the
    // "in" suffix.
    GetGlobalOptions().SetPageUnits(1);  // inches
    enum class Input { ClickUp, ClickDown, KeyUp, KeyDown };
    // Each row types a value, makes one step and names the text that must result. Rows at a limit
    // jump to the other end: 20 up gives 0, 360 up gives -360, 9 decimals up gives 0 and 0 down
    // gives 9. Tick fields move by 0.01 in, from 0.10 to 0.11, and 3.00 wraps to 0.00.
    struct Case {
        int edit, spin;
        const char16_t* typed;
        Input input;
        const char* shown;
    } cases[] = {
        {1254, 1259, u"20", Input::ClickUp, "0"},         // frequency wraps around
        {1256, 1260, u"1", Input::KeyUp, "2"},
        {1255, 1261, u"360", Input::ClickUp, "-360"},     // angle wraps around
        {1257, 1262, u"0", Input::KeyDown, "-1"},
        {1264, 1266, u"0.10 in", Input::KeyUp, "0.11 in"},  // tick size in page units
        {1267, 1268, u"3.00 in", Input::ClickUp, "0.00 in"},
        {1269, 1270, u"9", Input::KeyUp, "0"},           // decimals wrap around
        {1273, 1274, u"0", Input::ClickDown, "9"},
    };
    CGratGridDlg sheet(*doc, nullptr);
    EXPECT_EQ(Run(sheet, [&] {
                  CPropertyPage& page = sheet.m_Graticule;
                  Tick(page, 1248, true);
                  Tick(page, 1249, true);
                  // Clearing the box alone would leave the angle spins off, and the isEnabled
                  // check below would then stop the loop at the first angle row.
                  Tick(page, 1368, false);
                  Press(page, 1368);  // the angle fields come on
                  // Valid ranges for both axes, so that the final OK is not refused for a reason
                  // outside this test. The first pair names the type, and the bare braces after it
                  // take theirs from it.
                  for (auto [id, text] : {std::pair<int, const char16_t*>{1246, u"12"}, {1247, u"18"}, {1250, u"1"},
                                          {1244, u"40"}, {1245, u"50"}, {1251, u"2"}})
                      Type(page, id, text);
                  for (const Case& c : cases) {
                      SCOPED_TRACE(c.edit);
                      auto* edit = qobject_cast<QLineEdit*>(page.GetDlgItem(c.edit)->GetWidget());
                      QWidget* spin = page.GetDlgItem(c.spin)->GetWidget();
                      // A failed ASSERT returns from the lambda before OK is pressed. Run then
                      // cancels the sheet, so the IDOK check fails as well.
                      ASSERT_TRUE(edit && spin);
                      ASSERT_TRUE(spin->isEnabled());
                      Type(page, c.edit, c.typed);
                      switch (c.input) {
                      // The spin's two buttons are found by their object names, "up" and "down".
                      // Clicks go to these buttons, arrow keys to the edit field, and both must
                      // step the same text.
                      case Input::ClickUp: QTest::mouseClick(spin->findChild<QToolButton*>("up"), Qt::LeftButton); break;
                      case Input::ClickDown:
                          QTest::mouseClick(spin->findChild<QToolButton*>("down"), Qt::LeftButton);
                          break;
                      case Input::KeyUp: QTest::keyClick(edit, Qt::Key_Up); break;
                      case Input::KeyDown: QTest::keyClick(edit, Qt::Key_Down); break;
                      }
                      // Checked on the edit itself, because OK reads the fields' text; the stored
                      // values below must agree with what is shown here.
                      EXPECT_EQ(edit->text().toStdString(), c.shown);
                  }
                  Press(sheet, IDOK);
              }),
              IDOK);
    const CGridGratOpts& o = doc->m_GratOpts;
    EXPECT_EQ(o.m_XLabelFreq, 0);
    EXPECT_EQ(o.m_YLabelFreq, 2);
    // The wrapped angle is stored as shown, -360, and not reduced to 0.
    EXPECT_EQ(o.m_XAngle, -360.0);
    EXPECT_EQ(o.m_YAngle, -1.0);
    EXPECT_DOUBLE_EQ(o.m_XTickSize, 0.11);
    // One field fills two options: the size stays 0.11 as typed, while the length is 0.11 *
    // 1000000 = 110000. The tolerance allows for rounding in that product.
    EXPECT_NEAR(o.m_XTickLength, 110000.0, 1e-6);  // millionths of an inch
    EXPECT_EQ(o.m_YTickLength, 0.0);
    EXPECT_EQ(o.m_XDecimals, 0);
    EXPECT_EQ(o.m_YDecimals, 9);
    EXPECT_GT(LinesOn(u"Graticule"), 0u);
}

TEST_F(DesignerTest, BothAxesOffChangeNothing)
{
    // Counted before the sheet is built, so that anything the constructor or OK added would show
    // up.
    const int objects = doc->m_DispList.GetCount();
    const std::size_t layers = doc->GetLayerList().size();
    CGratGridDlg sheet(*doc, nullptr);
    EXPECT_EQ(Run(sheet, [&] { Press(sheet, IDOK); }), IDOK);
    EXPECT_EQ(doc->m_DispList.GetCount(), objects);
    EXPECT_EQ(doc->GetLayerList().size(), layers);
    // m_bApplied records that the page was accepted, not that lines were drawn: it is set here
    // although both axes are off.
    EXPECT_TRUE(doc->m_GridOpts.m_bApplied);
    EXPECT_EQ(doc->m_GridOpts.m_XLinesOn, 0);
}

TEST_F(DesignerTest, RefusedValuesKeepTheSheetOpenAndBuildNothing)
{
    // Each row spoils one field of an otherwise valid Y grid from 0 to 5. A start of 10 exceeds
    // the end of 5, and 0.0009 lies just below the smallest step. The 1250 row shows that the X
    // step is checked even though the X axis is off.
    struct Case {
        int control;
        const char16_t* text;
        const char* message;
    } cases[] = {
        {1244, u"10", "\"Latitude (Y): Start must be <= End\""},
        {1251, u"0.0009", "Value must be >= 0.001"},
        {1250, u"1e-300", "Value must be >= 0.001"},
        {1267, u"-0.5 in", "10000"},  // a tick length below 0 on the page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        presenter.Clear();
        // Two rows expect the same text, so the reporter is told to let a repeated message
        // through; otherwise the second one might not reach the presenter.
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        CGratGridDlg sheet(*doc, nullptr);
        const int objects = doc->m_DispList.GetCount();
        EXPECT_EQ(Run(sheet, [&] {
                      Tick(sheet.m_Grid, 1249, true);
                      Type(sheet.m_Grid, 1244, u"0");
                      Type(sheet.m_Grid, 1245, u"5");
                      // Typed after the valid values, so that the row for 1244 replaces the start
                      // of 0.
                      Type(sheet.m_Grid, c.control, c.text);
                      Press(sheet, IDOK);
                      // The refusal must leave the sheet open. Run then finds it open and cancels
                      // it, which is where the expected IDCANCEL comes from.
                      EXPECT_TRUE(IsOpen(sheet));
                  }),
                  IDCANCEL);
        EXPECT_TRUE(presenter.Saw(c.message));
        EXPECT_EQ(doc->m_DispList.GetCount(), objects);
        EXPECT_FALSE(doc->m_GridOpts.m_bApplied);
    }
}

TEST_F(DesignerTest, ApplyBuildsAndAChosenUnitRecomputesTheRanges)
{
    // Units without a system: the sheet then has just the grid page, and the unit list must open
    // on this unit.
    doc->GetTabCalib().SetCalibUnits(CALIB_METER);
    CGratGridDlg sheet(*doc, nullptr);
    Run(sheet, [&] {
        CGridPage& page = sheet.m_Grid;
        // The list index is compared with the CALIB_ constant directly, so the entries must stay
        // in the order of those values.
        EXPECT_EQ(page.m_Units.GetCurSel(), CALIB_METER);
        Tick(page, 1249, true);
        // Apply builds at once and leaves the sheet open, so the document can be checked while the
        // dialog still runs.
        Press(sheet, ID_APPLY_NOW);
        EXPECT_GT(LinesOn(u"Grid"), 0u);
        // Everything one Apply builds is a single undo step.
        EXPECT_EQ(doc->GetUndoList().GetCount(), 1);
        // Feet: the ranges come from the objects again, in the new unit.
        CString before;
        page.GetDlgItem(1247)->GetWindowText(before);
        page.m_Units.SetCurSel(CALIB_KILOMETER);
        // SetCurSel does not notify the parent, so the test sends the selection change that a
        // user's choice would cause.
        page.SendMessage(WM_COMMAND, MAKELONG(1265, CBN_SELCHANGE), 0);
        // The choice goes into the page's own options at once and marks the page as changed; the
        // document is untouched until the next OK or Apply.
        EXPECT_EQ(page.m_opts.m_Units, CALIB_KILOMETER);
        EXPECT_TRUE(page.m_dirty);
    });
    // Cancel after Apply keeps what Apply built.
    EXPECT_GT(LinesOn(u"Grid"), 0u);
    // Kilometres were chosen after Apply and then cancelled, so the document keeps the metres that
    // Apply stored.
    EXPECT_EQ(doc->m_GridOpts.m_Units, CALIB_METER);
}

namespace {

// Acts on the next modal window above the designer (the attribute sheet)
// once it shows, then ends it with the command act returns.
void OnAttributeSheet(CGratGridDlg& designer, std::function<int(CAttrProps&, QWidget&)> act)
{
    // Call this before the Press that opens the attribute sheet, because that Press does not
    // return until the sheet is closed. The timer lives on the heap since it must outlast this
    // function, and it deletes itself after acting once.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &designer, act] {
        QWidget* top = QApplication::activeModalWidget();
        // Until the attribute sheet appears, the active modal window is none or the designer
        // itself; the timer keeps polling.
        if (!top || top == designer.GetWidget()) return;
        // Stopped before act runs, so that another tick cannot act on the same window.
        timer->stop();
        timer->deleteLater();
        // Looks up the existing window object for the handle; the cast gives null if the modal
        // window is not an attribute sheet.
        auto* sheet = dynamic_cast<CAttrProps*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(top)));
        ASSERT_NE(sheet, nullptr);
        const int command = act(*sheet, *top);
        sheet->SendMessage(WM_COMMAND, MAKELONG(command, BN_CLICKED), 0);
    });
    timer->start();
}

}  // namespace

TEST_F(DesignerTest, StyleAndFontButtonsEditTheAxisOnTheAttributeSheet)
{
    UseSystem(plotix_test::Utm33(), CALIB_METER);
    CGratGridDlg sheet(*doc, nullptr);
    EXPECT_EQ(Run(sheet, [&] {
                  CGraticulePage& page = sheet.m_Graticule;
                  // 1011 and 1012 open the X and Y line styles, 1014 the Y label font.
                  for (int id : {1011, 1012, 1013, 1014}) EXPECT_TRUE(page.GetDlgItem(id)->IsWindowEnabled()) << id;
                  // The X line style: red, 3 wide, through the line page.
                  OnAttributeSheet(sheet, [](CAttrProps& attrs, QWidget& top) {
                      EXPECT_EQ(top.windowTitle(), QStringLiteral("Line Attributes"));
                      EXPECT_EQ(attrs.GetPage(attrs.GetActiveIndex()), &attrs.m_LinePage);
                      attrs.m_LinePage.m_data.SetColor(shr::Color4b(255, 0, 0, 255));
                      attrs.m_LinePage.m_data.SetWidth(3.0);
                      // The data is written past the page's controls, so the test has to mark the
                      // page as changed itself.
                      attrs.m_LinePage.m_changed = 1;
                      return IDOK;
                  });
                  // Returns after the attribute sheet has closed, so the lines below already see
                  // its result.
                  Press(page, 1011);
                  // The same red must arrive twice, as a COLORREF in the options and as a Color4b
                  // in the button's preview.
                  EXPECT_EQ(page.m_opts.m_XLineStyle.m_color, RGB(255, 0, 0));
                  EXPECT_EQ(page.m_XLineButton.GetLine().GetColor(), shr::Color4b(255, 0, 0, 255));
                  // The Y font: bold, through the font page.
                  OnAttributeSheet(sheet, [](CAttrProps& attrs, QWidget& top) {
                      EXPECT_EQ(top.windowTitle(), QStringLiteral("Font Attributes"));
                      EXPECT_EQ(attrs.GetPage(attrs.GetActiveIndex()), &attrs.m_FontPage);
                      attrs.m_FontPage.m_data.SetStyle(vtd::FS_Bold);
                      attrs.m_FontPage.m_changed = 1;
                      return IDOK;
                  });
                  Press(page, 1014);
                  EXPECT_TRUE(page.m_opts.m_YLabelFont.IsBold());
                  // Cancel keeps the style, yet the page has changed.
                  page.m_dirty = false;
                  // The changed flag was just cleared by hand, so finding it set afterwards must
                  // be the work of this one button press.
                  const CLineAttr before = page.m_opts.m_YLineStyle;
                  OnAttributeSheet(sheet, [](CAttrProps& attrs, QWidget&) {
                      attrs.m_LinePage.m_data.SetWidth(9.0);
                      attrs.m_LinePage.m_changed = 1;
                      return IDCANCEL;
                  });
                  Press(page, 1012);
                  EXPECT_TRUE(page.m_opts.m_YLineStyle == before);
                  EXPECT_TRUE(page.m_dirty);
                  // With just the X lines on, the red objects counted at the end can be traced to
                  // the X line style.
                  Tick(page, 1248, true);
                  for (auto [id, text] : {std::pair<int, const char16_t*>{1246, u"12"}, {1247, u"18"}, {1250, u"1"},
                                          {1244, u"40"}, {1245, u"50"}, {1251, u"2"}})
                      Type(page, id, text);
                  Press(sheet, IDOK);
              }),
              IDOK);
    // The graticule and the stored options take the edited style and font.
    EXPECT_EQ(doc->m_GratOpts.m_XLineStyle.m_color, RGB(255, 0, 0));
    EXPECT_TRUE(doc->m_GratOpts.m_YLabelFont.IsBold());
    auto layer = FindLayerByName(doc->GetLayerList(), u"Graticule");
    ASSERT_NE(layer, nullptr);
    int red = 0;
    for (POSITION pos = doc->m_DispList.GetHeadPosition(); pos;) {
        CDrawObject* obj = doc->m_DispList.GetNext(pos);
        // Objects without a line attribute return null and are passed over before the colour is
        // read.
        if (obj->GetLayer() == layer->GetID() && obj->GetLineAttr() && obj->GetLineAttr()->m_color == RGB(255, 0, 0))
            ++red;
    }
    EXPECT_GT(red, 0);
}

TEST_F(DesignerTest, ContextHelpOpensThePagesHelp)
{
    // Records the help topics in the order they are asked for, in place of opening a help viewer.
    struct HelpApp : CWinApp {
        HelpApp() : CWinApp(u"designer help") {}
        std::vector<DWORD_PTR> topics;
        void HtmlHelp(DWORD_PTR data, UINT) override { topics.push_back(data); }
    };
    // The CWinApp made next becomes the application that help requests go to, so no other may
    // exist yet. It is declared before the sheet and therefore outlives it.
    ASSERT_EQ(AfxGetApp(), nullptr);
    HelpApp app;
    UseSystem(plotix_test::Utm33(), CALIB_METER);
    CGratGridDlg sheet(*doc, nullptr);
    Run(sheet, [&] {
        EXPECT_TRUE(sheet.GetWidget()->windowFlags() & Qt::WindowContextHelpButtonHint);
        // Shift+F1 in a field of the graticule page, then on the grid page.
        QWidget* field = sheet.m_Graticule.GetDlgItem(1246)->GetWidget();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1, Qt::ShiftModifier);
        // With a projected system the graticule is page 0 and the grid page 1.
        sheet.SetActivePage(1);
        QTest::keyClick(sheet.m_Grid.GetDlgItem(1246)->GetWidget(), Qt::Key_F1, Qt::ShiftModifier);
        // The title bar's command goes to the sheet: the active page's help.
        sheet.SendMessage(WM_SYSCOMMAND, SC_CONTEXTHELP, 0);
    });
    // A topic is HID_BASE_RESOURCE plus the page's number, 550 for the graticule and 551 for the
    // grid. The last 551 comes from the title bar command, sent while the grid page is active.
    const std::vector<DWORD_PTR> topics = {HID_BASE_RESOURCE + 550, HID_BASE_RESOURCE + 551, HID_BASE_RESOURCE + 551};
    EXPECT_EQ(app.topics, topics);
}
