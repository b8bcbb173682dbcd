// The text dialog with and without a text to edit, and what the line and
// line-fill pages do beside their typed values (those are driven in the
// program's attribute sheet): a style pick, templates without cover modes.
#include "PlvcTestUtil.h"

#include <plvc/FontAttrib.h>
#include <plvc/LineFillPage.h>
#include <plvc/LinePropPage.h>
#include <plvc/PatternManager.h>

#include <mfcwnd/DialogProc.h>

#include <QPlainTextEdit>
#include <QTest>

namespace {

using plvc::CFontAttribDlg;
using plvc::CFontAttribEditor;
using plvc_test::ControlOf;
using plvc_test::WhenShown;

class TextDialog : public ::testing::Test {
protected:
    void SetUp() override { plvc_test::TestApp(); }
    // Widgets released with deleteLater go away once an event loop handles them. None runs between
    // tests, so the pending deletions are delivered here.
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(TextDialog, WithoutATextKeepsItsCaptionAndHidesTheTextArea)
{
    CFontAttribDlg dialog;
    dialog.m_data.SetHeight(12.0f);
    QString caption;
    // Starts at the value the test rejects, so a callback that did not run makes it fail.
    bool textShown = true;
    int height = 0, labelTop = 0;
    // Has to be set up before DoModal, which blocks until the dialog closes. The callback copies
    // what the checks need while the widgets exist, then closes the dialog with IDOK; without that
    // DoModal would not return.
    WhenShown([] { return QApplication::activeModalWidget(); },
              [&](QWidget* w) {
                  caption = w->windowTitle();
                  textShown = ControlOf(w, CFontAttribEditor::IDC_TEXT)->isVisible();
                  height = w->height();
                  labelTop = ControlOf(w, CFontAttribEditor::IDC_TEXT_LABEL)->y();
                  dialog.SendMessage(WM_COMMAND, IDOK);
              });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(caption.toStdString(), "Text Properties");
    EXPECT_FALSE(textShown);
    // With the text area hidden the dialog ends near the top of its label, give or take 10 pixels.
    EXPECT_LE(height, labelTop + 10);
    // The height set beforehand is a starting value and not a change, so OK alone reports nothing.
    EXPECT_EQ(dialog.m_changed, 0u);
}

TEST_F(TextDialog, WithATextEditsItAndCtrlEnterStartsALine)
{
    CString text(u"old");
    CFontAttribDlg dialog;
    dialog.m_data.SetHeight(12.0f);
    // The dialog works on the caller's string, which has to outlive it; OK writes the new text
    // back.
    dialog.m_text = &text;
    QString caption;
    bool focused = false;
    WhenShown([] { return QApplication::activeModalWidget(); },
              [&](QWidget* w) {
                  caption = w->windowTitle();
                  auto* edit = qobject_cast<QPlainTextEdit*>(ControlOf(w, CFontAttribEditor::IDC_TEXT));
                  ASSERT_NE(edit, nullptr);
                  // the focus arrives with the window's activation, which may lag under load
                  focused = QTest::qWaitFor([edit] { return edit->hasFocus() || QApplication::focusWidget() == edit; },
                                            2000);
                  edit->selectAll();
                  QTest::keyClicks(edit, "one");
                  QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
                  QTest::keyClicks(edit, "two");
                  // Enter alone is the dialog's OK
                  QTest::keyClick(edit, Qt::Key_Return);
              });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(caption.toStdString(), "Text");
    EXPECT_TRUE(focused);
    // the text comes back with the edit box's line breaks
    EXPECT_EQ(text.ToUtf8(), "one\r\ntwo");
    EXPECT_TRUE(dialog.m_changed & plvc::TEXT_CHANGED_TEXT);
}

TEST_F(TextDialog, StyleBoxesSetTheirBitsAndWithoutColourTheSampleMoves)
{
    CFontAttribDlg dialog;
    dialog.m_data.SetHeight(10.0f);
    dialog.m_showColour = false;
    dialog.m_underlineEnabled = false;
    QPoint group, sampleGroup;
    bool underlineEnabled = true;
    WhenShown([] { return QApplication::activeModalWidget(); },
              [&](QWidget* w) {
                  group = ControlOf(w, CFontAttribEditor::IDC_COLOR_GROUP)->pos();
                  sampleGroup = ControlOf(w, CFontAttribEditor::IDC_SAMPLE_GROUP)->pos();
                  underlineEnabled = ControlOf(w, CFontAttribEditor::IDC_UNDERLINE)->isEnabled();
                  QTest::mouseClick(ControlOf(w, CFontAttribEditor::IDC_BOLD), Qt::LeftButton);
                  QTest::mouseClick(ControlOf(w, CFontAttribEditor::IDC_STRIKEOUT), Qt::LeftButton);
                  dialog.SendMessage(WM_COMMAND, IDOK);
              });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // With no colour group to show, the sample group takes its place, so both positions are the
    // same.
    EXPECT_EQ(sampleGroup, group);
    EXPECT_FALSE(underlineEnabled);
    EXPECT_TRUE(dialog.m_data.IsBold());
    EXPECT_TRUE(dialog.m_data.IsStrikeout());
    EXPECT_FALSE(dialog.m_data.IsItalic());
    // Compared as a whole, so a bit for anything but the two boxes clicked would fail the test.
    EXPECT_EQ(dialog.m_changed, plvc::TEXT_CHANGED_BOLD | plvc::TEXT_CHANGED_STRIKEOUT);
}

TEST(TextOpacity, PercentTruncatesToAlpha)
{
    // 50 percent of 255 is 127.5, cut to 127. The other way, 128 * 100 / 255 is about 50.2, cut to
    // 50.
    EXPECT_EQ(plvc::TextPercentToAlpha(50), 127);
    EXPECT_EQ(plvc::TextPercentToAlpha(100), 255);
    EXPECT_EQ(plvc::TextAlphaToPercent(128), 50);
}

class Sheet : public CPropertySheet {
public:
    Sheet() : CPropertySheet(u"Properties") {}
};

// Puts the fixture's own pattern manager into the library state for each test. The old pointer
// goes back in TearDown, as the state would otherwise point at a destroyed m_manager. Queued
// widget deletions run before the base TearDown, so the widgets are gone before the base class
// cleans up.
class LinePages : public plvc_test::GlobalTables {
protected:
    void SetUp() override
    {
        GlobalTables::SetUp();
        plvc_test::TestApp();
        m_manager.Initialize();
        m_old = plvc::GetLibraryState().patternManager;
        plvc::GetLibraryState().patternManager = &m_manager;
    }
    void TearDown() override
    {
        plvc::GetLibraryState().patternManager = m_old;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        GlobalTables::TearDown();
    }
    // Builds the notification a control would send its parent, so the page's handler runs as after
    // a user's pick. A local header is enough because SendMessage returns after the handler is
    // done.
    static void Notify(CWnd& page, int id)
    {
        NMHDR header{page.GetDlgItem(id)->GetSafeHwnd(), static_cast<UINT_PTR>(id), plvc::BN_VALUECHANGED};
        page.SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
    }

    plvc::CPatternManager m_manager;
    plvc::CPatternManager* m_old = nullptr;
};

TEST_F(LinePages, AStylePickChangesTheLineButNotTheApplyState)
{
    plvc::CLinePropPage page;
    // Declared after the page so that it is destroyed first, as it keeps the page's address.
    Sheet sheet;
    sheet.AddPage(&page);
    bool modified = true, openedModified = true;
    const int shortDash = plvc::GetGlobalLineStyleTable()->LTFromName(u"Short");
    // Dashed styles have numbers from 1000; an unknown name would give -1 and stop the test here.
    ASSERT_GE(shortDash, 1000);
    WhenShown([] { return QApplication::activeModalWidget(); },
              [&](QWidget*) {
                  openedModified = page.IsModified();
                  page.m_styleButton.SetStyle(shortDash, false);
                  Notify(page, plvc::CLinePropPage::IDC_STYLE);
                  modified = page.IsModified();
                  sheet.SendMessage(WM_COMMAND, IDOK);
              });
    ASSERT_EQ(sheet.DoModal(), IDOK);
    EXPECT_FALSE(openedModified);
    EXPECT_FALSE(modified);
    // The pick reaches the line's change bits although the page is not marked as modified: the two
    // are kept apart.
    EXPECT_EQ(page.m_changed, plvc::LINE_CHANGED_STYLE);
    EXPECT_EQ(page.m_data.GetLegacyStyle(), shortDash);
}

TEST_F(LinePages, WithoutPictureFillsTheCombinedPageLeavesTheCoverMode)
{
    const int saved = plvc::GetLibraryState().pictureFillPage;
    // The page picks its template in its constructor, so the setting has to be 0 while page is
    // built and goes back right after.
    plvc::GetLibraryState().pictureFillPage = 0;
    plvc::CLineFillPage page;
    plvc::GetLibraryState().pictureFillPage = saved;
    EXPECT_EQ(page.m_templateId, plvc::CLineFillPage::IDD_NO_COVER);
    page.m_fill.SetPatternData(m_manager.GetPatternData(1));
    // Without the radios the page has no control to read a cover mode from, so OK has to hand back
    // this WM_Tile unchanged.
    page.m_fill.SetCoverMode(vtd::WM_Tile);
    page.m_caption = u"Area";
    Sheet sheet;
    sheet.AddPage(&page);
    bool radios = true;
    QString title;
    WhenShown([] { return QApplication::activeModalWidget(); },
              [&](QWidget*) {
                  radios = page.GetDlgItem(plvc::CLineFillPage::IDC_TILING) != nullptr;
                  title = page.GetWidget()->windowTitle();
                  sheet.SendMessage(WM_COMMAND, IDOK);
              });
    ASSERT_EQ(sheet.DoModal(), IDOK);
    EXPECT_FALSE(radios);
    EXPECT_EQ(title.toStdString(), "Area");
    EXPECT_EQ(page.m_fill.GetCoverMode(), vtd::WM_Tile);
}

}  // namespace
