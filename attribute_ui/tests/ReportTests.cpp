/*
 * Tests CReport, which writes formatted text into a rich edit window of its own, and the frame,
 * document and view behind it. Text arrives through the stream, AppendText or Printf; the stream
 * is buffered, so much of what is checked is when it is flushed in relation to the other calls.
 * The window can outlive the report and the report can outlive the window, and both orders are
 * covered. Saving, finding and printing go through the frame's command messages, and the saved
 * files are read back directly or with the unrtf and Poppler command-line tools.
 */
#include "PlvcTestUtil.h"

#include <plvc/Report.h>
#include <plvc/ReportDoc.h>

#include <mfcwnd/AfxRes.h>
#include <plotix_test/WindowOnStack.h>

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <filesystem>
#include <numeric>
#include <regex>
#include <sstream>

namespace {

using plvc::CReport;
using plvc::CReportFrame;
using plvc_test::TempDir;

using plvc_test::TestApp;

// The report's text as the window holds it.
std::u16string Text(const CReport& report) { return report.GetView()->GetRichEditCtrl().GetText().str(); }

// Collects the command's standard output and expects exit status 0, so a tool that is not
// installed fails the test here instead of passing as empty output.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        EXPECT_EQ(pclose(p), 0) << command;
    }
    return out;
}

// Runs `act` on the first dialog of the kind that opens while `open` runs.
template <class Dialog>
void WithDialog(const std::function<void()>& open, const std::function<void(Dialog&)>& act)
{
    // `open` normally blocks in the dialog's own event loop, and that loop is what fires the
    // timer. `act` must therefore close the dialog, or `open` does not return.
    bool seen = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<Dialog*>(w);
            if (!dialog || !dialog->isVisible() || seen) continue;
            // Set before `act` runs, because `act` may spin an event loop itself and let the timer
            // fire again on the same dialog.
            seen = true;
            act(*dialog);
        }
    });
    timer.start();
    open();
    timer.stop();
    EXPECT_TRUE(seen) << "the dialog opened";
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    // windows closed during the test go now, as the event loop would take them
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Lets the tests expect InternalErrorException directly, whatever handler was installed
    // before.
    plvc_test::PlainInternalErrors plainErrors;
};

TEST_F(ReportTest, LineFeedsGetCarriageReturns)
{
    // The lone line feeds below gain a carriage return, while the existing "\r\n" is left as it is
    // and does not become "\r\r\n".
    CReport report(CRect(0, 0, 0, 0), false);
    report.AppendText(u"\nfirst\nsecond\r\nthird");
    report.AppendText(u'\n');
    EXPECT_EQ(Text(report), u"\r\nfirst\r\nsecond\r\nthird\r\n");
    // without the report's conversion a bare LF stays a line break inside the paragraph
    CRichEditCtrl& ctrl = report.GetView()->GetRichEditCtrl();
    ctrl.SetSel(-1, -1);
    // Selecting from the text's length puts an empty selection at the end, so ReplaceSel inserts
    // there and overwrites nothing.
    ctrl.SetSel(ctrl.GetTextLengthEx(GTL_NUMCHARS), -1);
    ctrl.ReplaceSel(u"x\ny");
    EXPECT_EQ(Text(report), u"\r\nfirst\r\nsecond\r\nthird\r\nx\ny");
}

TEST_F(ReportTest, StreamTextWaitsForAFlush)
{
    CReport report(CRect(0, 0, 0, 0), false);
    // The streamed word is written first but shows up second, because AppendText goes straight to
    // the window while the stream still holds its characters. Callers that mix the two have to
    // flush in between to keep their order.
    report << "streamed";
    report.AppendText(u"appended ");
    EXPECT_EQ(Text(report), u"appended ") << "AppendText does not flush the stream";
    report.Bold(true);
    EXPECT_EQ(Text(report), u"appended streamed") << "a formatting call flushes first";
    report << " more";
    report.Printf(u"%d", 42);
    EXPECT_EQ(Text(report), u"appended streamed more42") << "Printf flushes first";
    report << " end" << std::endl;
    EXPECT_EQ(Text(report), u"appended streamed more42 end\r\n");
    // The first word holds a valid two-byte UTF-8 sequence. The last byte, 0xE9, would open a
    // three-byte sequence that does not follow, so it is read as Windows-1252. Both occur in one
    // flush, so the choice is made for the single character and not for the whole text.
    report << "caf\xC3\xA9 caf\xE9" << std::flush;
    EXPECT_EQ(Text(report), u"appended streamed more42 end\r\ncafé café") << "UTF-8, else Windows-1252";
}

TEST_F(ReportTest, TheStreamFlushesEvery127CharactersWithoutSplittingOne)
{
    CReport report(CRect(0, 0, 0, 0), false);
    // 127 characters just fill the buffer, and nothing reaches the window until one more arrives.
    // Progress output that must be seen at once needs a flush.
    report << std::string(127, 'a');
    EXPECT_EQ(Text(report), u"");
    report << 'b';
    EXPECT_EQ(Text(report), std::u16string(127, u'a')) << "the 128th character pushes out the first 127";
    report << std::flush;

    CReport split(CRect(0, 0, 0, 0), false);
    // 126 letters leave room for one byte, but the character takes four. The letters go out alone
    // and its bytes are held back until they are complete; cutting at 127 would send a broken
    // sequence to the window.
    split << std::string(126, 'c') << "\xF0\x9F\x98\x80";  // a character of two UTF-16 units
    EXPECT_EQ(Text(split), std::u16string(126, u'c'));
    // Here the character is split between two insertions, so the lone first byte must wait in the
    // buffer for the second and not be taken for Windows-1252.
    split << std::string(126, 'd') << "\xC3";  // the first byte of two
    split << "\xA9" << std::flush;
    EXPECT_EQ(Text(split), std::u16string(126, u'c') + u"\U0001F600" + std::u16string(126, u'd') + u"\u00E9");
}

class PrintfProbe : public CReport {
public:
    using CReport::CReport;
    // Makes a single formatting attempt with a buffer of the given size. It returns false if the
    // text does not fit, which is the signal Printf uses to go on to a larger buffer.
    bool Attempt(int size, const std::u16string& text)
    {
        const mfc::FormatArg arg(text.c_str());
        return InternalPrintf(size, u"%s", &arg, 1);
    }
};

TEST_F(ReportTest, PrintfTriesLargerBuffersUpTo8192)
{
    PrintfProbe report(CRect(0, 0, 0, 0), false);
    const std::u16string text300(300, u'x');
    // A failed attempt must write nothing, or the retry would double the text. The check after the
    // second attempt proves it, as the window holds the 300 characters once.
    EXPECT_FALSE(report.Attempt(256, text300));
    EXPECT_TRUE(report.Attempt(512, text300)) << "300 characters fit the second buffer";
    EXPECT_EQ(Text(report), text300);
    // 8191 characters and the terminator fill the largest buffer of 8192 exactly. The 9000 below
    // do not fit, which raises an internal error and leaves the window's text as it was.
    report.Printf(u"%s", std::u16string(8191, u'y').c_str());
    EXPECT_EQ(Text(report).size(), 300u + 8191u);
    EXPECT_THROW(report.Printf(u"%s", std::u16string(9000, u'z').c_str()), shr::InternalErrorException);
    EXPECT_EQ(Text(report).size(), 300u + 8191u);

    CReport ids(CRect(0, 0, 0, 0), false);
    ids.Printf(2022u, 7L, u"x.ini");  // a string of this library
    EXPECT_EQ(Text(ids), u"Bad format in line 7 of file x.ini");
    ids.Printf(61234u, 1);  // no such string: nothing, and no error
    EXPECT_EQ(Text(ids), u"Bad format in line 7 of file x.ini");
}

TEST_F(ReportTest, SubAndSuperscriptAndTheStateStack)
{
    CReport report(CRect(0, 0, 0, 0), false);
    EXPECT_EQ(report.GetTextHeight(), 200);
    report.SaveState();
    // Both calls shrink the text to three quarters of its height, 200 to 150, and shift it by a
    // quarter of the old height: 50 down for a subscript, 50 up for a superscript. SaveState and
    // RestoreState bring back height and baseline together.
    report.Subscript();
    EXPECT_EQ(report.GetTextHeight(), 150);
    EXPECT_EQ(report.GetTextBaseline(), -50);
    report.RestoreState();
    EXPECT_EQ(report.GetTextHeight(), 200);
    EXPECT_EQ(report.GetTextBaseline(), 0);
    report.Superscript();
    EXPECT_EQ(report.GetTextHeight(), 150);
    EXPECT_EQ(report.GetTextBaseline(), 50);
    report.RestoreState();  // an empty stack changes nothing
    EXPECT_EQ(report.GetTextHeight(), 150);
    report.SetTextColor(RGB(1, 2, 3));
    EXPECT_EQ(report.GetTextColor(), RGB(1, 2, 3));
}

TEST_F(ReportTest, DateAndTimeStamps)
{
    CReport report(CRect(0, 0, 0, 0), false);
    // Left unflushed on purpose: InsertTime has to flush the stream before it adds the time, or
    // "at " would come out after it.
    report << "at ";
    report.InsertTime(u"HH:mm");
    report.AppendText(u" on ");
    report.InsertDate(u"yyyy-MM-dd");
    EXPECT_TRUE(std::regex_match(CString(Text(report)).ToUtf8(), std::regex("at [0-2][0-9]:[0-5][0-9] on 20[0-9]{2}-[01][0-9]-[0-3][0-9]")))
        << CString(Text(report)).ToUtf8();
    // A null format selects a default one. The text so far is 22 characters, 3 + 5 + 4 + 10, so
    // passing 30 means that the two default stamps added at least 9.
    report.InsertDate(nullptr);
    report.InsertTime(nullptr);
    EXPECT_GT(Text(report).size(), 30u);
}

TEST_F(ReportTest, TabStopsKeepTheFirst32)
{
    CReport report(CRect(0, 0, 0, 0), false);
    int positions[40];
    // The stops run from 720 to 28800. The last one kept is the 32nd, at 23040, and the eight from
    // 23760 on are dropped without an error.
    for (int i = 0; i < 40; ++i) positions[i] = 720 * (i + 1);
    report.SetTabStops(positions, 40);
    const PARAFORMAT* pf = report.GetParaFormat();
    ASSERT_NE(pf, nullptr);
    ASSERT_EQ(pf->cTabCount, 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(pf->rgxTabs[i], positions[i]);
    // A count of zero clears the stops, and the pointer may then be null.
    report.SetTabStops(nullptr, 0);
    EXPECT_EQ(report.GetParaFormat()->cTabCount, 0);
}

TEST_F(ReportTest, BadArgumentsAreInternalErrorsEvenWithoutAWindow)
{
    CReport report(CRect(0, 0, 0, 0), false);
    // The second round runs after the window is gone. The same exceptions must come, so the
    // arguments have to be checked before the test for a missing window, which would otherwise
    // return early and hide a caller's mistake.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "open" : "closed by the user");
        EXPECT_THROW(report.SetFont(nullptr, 0, 0), shr::InternalErrorException);
        EXPECT_THROW(report.SetFont(u"", 0, 0), shr::InternalErrorException);
        EXPECT_THROW(report.SetTextHeight(0), shr::InternalErrorException);
        if (round == 0) report.GetFrame()->GetWidget()->close();
    }
}

TEST_F(ReportTest, AfterTheUserClosedTheWindowEveryCallIsHarmless)
{
    // The report object stays usable after its window is gone: calls that write do nothing, and
    // the getters give zero or null. Code that fills a long report therefore need not check
    // WindowExists before each call.
    auto report = std::make_unique<CReport>(CRect(10, 10, 410, 310), true);
    EXPECT_TRUE(report->IsVisible());
    report->SetFont(u"A face name longer than thirty-one characters", 0, 0x22);
    *report << "pending";
    // The word streamed above is still in the buffer when the window closes, so the report also
    // has to cope with pending text that has nowhere to go.
    ASSERT_TRUE(report->GetFrame()->GetWidget()->close()) << "an untouched report closes without asking";
    EXPECT_FALSE(report->WindowExists());
    EXPECT_FALSE(report->IsVisible());
    EXPECT_EQ(report->GetDocument(), nullptr);
    EXPECT_EQ(report->GetView(), nullptr);
    *report << "more text" << std::endl << std::string(500, 'x');
    report->AppendText(u"dropped");
    report->Printf(u"%s", u"dropped");
    report->Bold(true);
    report->Subscript();
    report->SetFont(u"Courier", 0, 0);
    report->SetTextHeight(300);
    report->SetTextColor(RGB(255, 0, 0));
    report->SetTextBaseline(20);
    const int tabs[] = {720};
    report->SetTabStops(tabs, 1);
    report->SetParaFormat(PARAFORMAT{});
    report->InsertDate(nullptr);
    report->InsertTime(u"HH:mm");
    report->SaveState();
    report->RestoreState();
    report->SetDefaultSaveType(1);
    report->SetFileTitle(u"Gone");
    report->ShowWindow();
    report->HideWindow();
    EXPECT_EQ(report->GetTextHeight(), 0);
    EXPECT_EQ(report->GetTextColor(), 0u);
    EXPECT_EQ(report->GetTextBaseline(), 0);
    EXPECT_EQ(report->GetParaFormat(), nullptr);
    // Destroying the report is part of the test, since the destructor would normally flush and
    // detach from a document that no longer exists.
    report.reset();
}

TEST_F(ReportTest, ReleasedReportLeavesTheWindowToTheUser)
{
    auto report = std::make_unique<CReport>(CRect(0, 0, 0, 0), false);
    report->AppendText(u"top\r\n");
    *report << "buffered at the end";
    // Frame, document and control are fetched now because the report is the way to them, and it is
    // about to go while they live on.
    CReportFrame* frame = report->GetFrame();
    plvc::CReportDoc* doc = report->GetDocument();
    CRichEditCtrl& ctrl = report->GetView()->GetRichEditCtrl();
    // Release flushes the stream, moves the caret to the top and clears the document's pointer to
    // the report. Without that last step the window would keep a dangling pointer.
    report.reset();
    EXPECT_EQ(ctrl.GetText().str(), u"top\r\nbuffered at the end");
    long start = -1, end = -1;
    ctrl.GetSel(start, end);
    EXPECT_EQ(start, 0) << "the caret shows the top";
    EXPECT_EQ(doc->m_pReport, nullptr);
    EXPECT_TRUE(frame->GetWidget()->close());
}

TEST_F(ReportTest, ADocumentOfAnotherReportIsAnInternalErrorAtRelease)
{
    std::vector<std::u16string> errors;
    // The handler collects errors instead of throwing, since an exception leaving a destructor
    // would end the program. It refers to the local `errors`, so the previous handler must be put
    // back before this test returns.
    auto previous = shr::CSystemInfo::Instance().InternalErrorHandler(
        [&](const shr::InternalErrorException& e) { errors.push_back(e.file.str()); });
    auto report = std::make_unique<CReport>(CRect(0, 0, 0, 0), false);
    // Only an address that differs from the report's own is needed, so that the document seems to
    // belong to someone else.
    auto* other = reinterpret_cast<CReport*>(&errors);  // some other report
    report->GetDocument()->m_pReport = other;
    CReportFrame* frame = report->GetFrame();
    report.reset();  // reported, not thrown out of the destructor
    shr::CSystemInfo::Instance().InternalErrorHandler(std::move(previous));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], u"Report");
    // The false pointer is still in the document, because a release that finds another owner must
    // not clear it. It is removed by hand before closing, so that the window does not try to
    // notify a report that is not there.
    static_cast<plvc::CReportDoc*>(frame->GetActiveDocument())->m_pReport = nullptr;
    frame->GetWidget()->close();
}

TEST_F(ReportTest, CaptionAndOwner)
{
    plotix_test::OnStack<CFrameWnd> main;
    ASSERT_TRUE(main.Create(nullptr, u"Main"));
    // The report takes its parent window from here, so the pointer must be set before the report
    // is created. It is cleared at the end because `main` lives on this test's stack.
    TestApp().m_pMainWnd = &main;
    {
        CReport report(CRect(0, 0, 0, 0), true);
        QWidget* w = report.GetFrame()->GetWidget();
        EXPECT_TRUE(w->windowTitle().startsWith("Plotix - Report")) << w->windowTitle().toStdString();
        EXPECT_TRUE(w->isWindow());
        EXPECT_EQ(w->parentWidget(), main.GetWidget()) << "the report floats over the main window";
        report.SetFileTitle(u"Calibration");
        EXPECT_EQ(w->windowTitle().toStdString(), "Plotix - Calibration");
        w->close();
    }
    {
        // the main window goes first: its report window goes with it, and the report hears of it
        CReport report(CRect(0, 0, 0, 0), true);
        // Destroying the owner destroys the owned report window, and the report must learn of it;
        // otherwise the stream output below would go to a deleted control.
        main.DestroyWindow();
        EXPECT_FALSE(report.WindowExists());
        report << "dropped" << std::endl;
        EXPECT_EQ(report.GetTextHeight(), 0);
    }
    TestApp().m_pMainWnd = nullptr;
}

// A report asked for from a modal dialog (a calibration's Report button)
// opens above the dialog and takes the user's keys while the dialog runs;
// when the dialog closes, the report stays open over the main window.
TEST_F(ReportTest, AReportFromAModalDialogIsUsableAboveItAndOutlivesIt)
{
    plotix_test::OnStack<CFrameWnd> main;
    ASSERT_TRUE(main.Create(nullptr, u"Main"));
    main.ShowWindow(SW_SHOW);
    TestApp().m_pMainWnd = &main;
    std::unique_ptr<CReport> report;
    QWidget* w = nullptr;
    {
        QDialog dialog(main.GetWidget());
        dialog.setModal(true);
        // A zero timer fires once exec() runs its loop, so the report is created while the dialog
        // is already modal, as a button handler would do it.
        QTimer::singleShot(0, &dialog, [&] {
            report = std::make_unique<CReport>(CRect(0, 0, 0, 0), true);
            w = report->GetFrame()->GetWidget();
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->parentWidget(), &dialog);
            ASSERT_NE(w->windowHandle(), nullptr);
            EXPECT_EQ(w->windowHandle()->transientParent(), dialog.windowHandle()) << "it stays above the dialog";
            // keys through the window system, as the user types them
            report->GetView()->GetRichEditCtrl().GetTextEdit()->setFocus();
            for (char c : std::string("read")) QTest::keyClick(w->windowHandle(), c);
            EXPECT_EQ(Text(*report), u"read") << "the dialog does not block it";
            dialog.accept();
        });
        dialog.exec();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        // The window was a child of the dialog while that was open. It has to move to the main
        // window before the dialog goes out of scope, because Qt deletes the children of a
        // destroyed widget.
        EXPECT_EQ(w->parentWidget(), main.GetWidget());
    }
    // Carries out pending deletions first, so that the checks below would notice a report window
    // that had been scheduled to go with the dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(report->WindowExists());
    EXPECT_EQ(Text(*report), u"read");
    // The typed keys marked the text as modified. Clearing the flag lets the close below succeed
    // without a question that nobody would answer.
    report->GetView()->GetRichEditCtrl().SetModify(FALSE);
    report.reset();
    EXPECT_TRUE(w->close());
    TestApp().m_pMainWnd = nullptr;
}

// A main window that counts the keys it pre-translates.
class KeyCountingFrame : public plotix_test::OnStack<CFrameWnd> {
public:
    // Counts key presses and returns FALSE, so the message goes on to its target and the counter
    // does not alter what is being tested.
    BOOL PreTranslateMessage(MSG* msg) override
    {
        if (msg->message == WM_KEYDOWN) ++keys;
        return FALSE;
    }
    int keys = 0;
};

TEST_F(ReportTest, KeysStayWithTheReportWindow)
{
    KeyCountingFrame main;
    ASSERT_TRUE(main.Create(nullptr, u"Main"));
    TestApp().m_pMainWnd = &main;
    // Pre-translation runs from this filter; without it the count would stay at zero whatever the
    // report did. It is removed again before `main` is destroyed.
    TestApp().InstallMessageFilter();
    {
        CReport report(CRect(0, 0, 0, 0), true);
        QTextEdit* edit = report.GetView()->GetRichEditCtrl().GetTextEdit();
        // Keys sent to the edit control count as the user's edits, unlike text added by
        // AppendText, so closing the window now brings up the question about saving.
        QTest::keyClicks(edit, "typed");
        EXPECT_EQ(Text(report), u"typed");
        EXPECT_EQ(main.keys, 0) << "the main window's pre-translation does not see them";
        // the user's edit makes closing ask; "No" drops it
        WithDialog<QMessageBox>([&] { report.GetFrame()->GetWidget()->close(); },
                                [](QMessageBox& box) { box.button(QMessageBox::No)->click(); });
        EXPECT_FALSE(report.WindowExists());
    }
    TestApp().RemoveMessageFilter();
    TestApp().m_pMainWnd = nullptr;
    main.DestroyWindow();
}

}  // namespace

namespace {

// The report's lines that unrtf --text gives (its own comment and separator
// lines left out; it writes characters beyond ASCII in Latin-1).
std::vector<std::string> UnrtfLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(Shell("unrtf --text '" + path + "' 2>/dev/null"));
    std::string line;
    // Drops blank lines, lines starting with '#' and lines made up of dashes and nothing else.
    // Sample text must not look like these, or it would vanish from the comparison.
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#' && line.find_first_not_of(' ') != std::string::npos &&
            line.find_first_not_of('-') != std::string::npos)
            lines.push_back(line);
    return lines;
}

// Each line has one format of its own, switched off before the next begins. This depends on the
// format calls flushing the stream first. The last line carries accents, braces and a backslash,
// which RTF has to escape.
void WriteSample(CReport& report)
{
    report.Bold(true);
    report << "Bold line" << std::endl;
    report.Bold(false);
    report.Italicize(true);
    report << "Italic line" << std::endl;
    report.Italicize(false);
    report.Underline(true);
    report << "Underlined line" << std::endl;
    report.Underline(false);
    report << "Plain \xC3\xA9t\xC3\xA9 line {with} \\braces" << std::endl;
}

TEST_F(ReportTest, SaveAsOffersTheDefaultTypeFirstAndLaterSavesKeepTheChoice)
{
    TempDir dir;
    const std::string rtf = (dir.path / "out.rtf").string();
    const std::string txt = (dir.path / "out.txt").string();
    CReport report(CRect(0, 0, 0, 0), true);
    // Type 1 puts the text format first in the dialog's list and preselects it, so the proposed
    // name ends in .txt.
    report.SetDefaultSaveType(1);
    report.SetFileTitle(u"Residuals");
    WriteSample(report);
    CFrameWnd* frame = report.GetFrame();
    // Remembered so that the end of the test can show that saving three times under two names
    // added no entry.
    const int recent = TestApp().m_pRecentFileList->GetCount();

    WithDialog<QFileDialog>([&] { frame->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS); },
                            [&](QFileDialog& d) {
                                ASSERT_EQ(d.nameFilters().size(), 2);
                                EXPECT_EQ(d.nameFilters()[0].toStdString(), "Text Format (TXT) (*.txt)");
                                EXPECT_EQ(d.selectedNameFilter(), d.nameFilters()[0]);
                                auto* name = d.findChild<QLineEdit*>("fileNameEdit");
                                ASSERT_NE(name, nullptr);
                                EXPECT_EQ(name->text().toStdString(), "Residuals.txt");
                                // Picks the other entry, so what gets saved follows the user's
                                // choice and not the report's default type.
                                d.selectNameFilter(d.nameFilters()[1]);
                                name->setText(QString::fromStdString(rtf));
                                // QFileDialog's own accept() is protected, while the one in
                                // QDialog is public; the call is virtual, so the file dialog's
                                // version still runs.
                                static_cast<QDialog&>(d).accept();
                            });
    std::string saved = plvc_test::ReadText(CString::FromUtf8(rtf));
    EXPECT_EQ(saved.rfind("{\\rtf1", 0), 0u) << "picking the RTF entry saves rich text";
    const std::vector<std::string> expected = {"Bold line", "Italic line", "Underlined line",
                                               "Plain \xE9t\xE9 line {with} \\braces"};
    EXPECT_EQ(UnrtfLines(rtf), expected);
    const std::string html = Shell("unrtf --html '" + rtf + "' 2>/dev/null");
    // The HTML output shows what the plain text cannot: that bold, italic and underline cover just
    // their own lines. The patterns allow a line break inside the tag, since the paragraph end may
    // carry the format too.
    EXPECT_NE(html.find("Plain &eacute;t&eacute; line"), std::string::npos) << html;
    EXPECT_TRUE(std::regex_search(html, std::regex("<b>Bold line(<br>)?\\s*</b>"))) << html;
    EXPECT_TRUE(std::regex_search(html, std::regex("<i>Italic line(<br>)?\\s*</i>"))) << html;
    EXPECT_TRUE(std::regex_search(html, std::regex("<u>Underlined line(<br>)?\\s*</u>"))) << html;

    report << "Later line" << std::endl;
    frame->SendMessage(WM_COMMAND, ID_FILE_SAVE);  // no dialog: the path is known
    saved = plvc_test::ReadText(CString::FromUtf8(rtf));
    EXPECT_EQ(saved.rfind("{\\rtf1", 0), 0u) << "a later save keeps rich text";
    EXPECT_EQ(UnrtfLines(rtf).back(), "Later line");

    WithDialog<QFileDialog>([&] { frame->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS); },
                            [&](QFileDialog& d) {
                                d.selectNameFilter(d.nameFilters()[0]);
                                d.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(txt));
                                static_cast<QDialog&>(d).accept();
                            });
    // The text file is compared byte for byte: UTF-8 with CR LF line ends and no byte order mark
    // in front.
    const std::string text = "Bold line\r\nItalic line\r\nUnderlined line\r\nPlain \xC3\xA9t\xC3\xA9 line {with} \\braces\r\nLater line\r\n";
    EXPECT_EQ(plvc_test::ReadText(CString::FromUtf8(txt)), text) << "the text file holds exactly the text";
    report << "Last line" << std::endl;
    frame->SendMessage(WM_COMMAND, ID_FILE_SAVE);
    EXPECT_EQ(plvc_test::ReadText(CString::FromUtf8(txt)), text + "Last line\r\n") << "and a later save keeps text";
    EXPECT_EQ(TestApp().m_pRecentFileList->GetCount(), recent) << "reports never enter the recent-file list";
    EXPECT_FALSE(report.GetDocument()->IsModified());
}

TEST_F(ReportTest, AFailedSaveLeavesTheOldFileAndSaysWhy)
{
    TempDir dir;
    plvc_test::RecordedBoxes boxes;
    const CString target = dir.File("kept.rtf");
    plvc_test::WriteText(target, "old contents");
    // Saving goes to this name first and replaces the target afterwards. A folder of the same name
    // makes the first step fail, so the old file must still be whole.
    std::filesystem::create_directory(dir.path / "kept.rtf.saving");  // the temporary file cannot be made
    CReport report(CRect(0, 0, 0, 0), false);
    report.AppendText(u"new contents\n");
    // The failure shows in two ways: false for the caller and one message box for the user, which
    // has to name the file.
    EXPECT_FALSE(report.GetDocument()->DoSave(target));
    EXPECT_EQ(plvc_test::ReadText(target), "old contents");
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(CString(boxes.boxes[0].text).Find(u"kept.rtf"), -1) << CString(boxes.boxes[0].text).ToUtf8();
}

TEST_F(ReportTest, RichTextKeepsFormatsOffsetsAndTabs)
{
    TempDir dir;
    CReport report(CRect(0, 0, 0, 0), false);
    const int tabs[] = {720, 2880};
    report.SetTabStops(tabs, 2);
    report.SetFont(u"Courier New", 0, 0x31);
    report.SetTextColor(RGB(200, 10, 20));
    report << "H";
    // The state is saved before the subscript and restored after it, so that the "O" returns to
    // full height on the baseline. The superscript that follows is then computed from 200 and not
    // from 150.
    report.SaveState();
    report.Subscript();
    report << "2";
    report.RestoreState();
    report << "O\t";
    report.Superscript();
    report << "\xE2\x82\xAC\xE2\x86\x92" << std::endl;  // a euro sign (in the code page) and an arrow (not in it)
    const CString path = dir.File("formats.rtf");
    ASSERT_TRUE(report.GetDocument()->DoSave(path));
    const std::string rtf = plvc_test::ReadText(path);
    EXPECT_NE(rtf.find("\\tx720\\tx2880"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("Courier New;"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\fmodern"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\red200\\green10\\blue20;"), std::string::npos) << rtf;
    // RTF counts font size and offset in half points, which are 10 twips each. The height of 150
    // twips becomes \fs15 and the shift of 50 becomes \dn5.
    EXPECT_NE(rtf.find("\\fs15\\cf1\\dn5 2"), std::string::npos) << "150 twips high, 50 twips down" << rtf;
    EXPECT_NE(rtf.find("\\fs15\\cf1\\up5 \\'80\\u8594\\'3f"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("O\\tab "), std::string::npos) << rtf;
    const std::string html = Shell("unrtf --html '" + path.ToUtf8() + "' 2>/dev/null");
    EXPECT_TRUE(std::regex_search(html, std::regex("H(<[^>]*>)*<sub>2</sub>"))) << html;
    EXPECT_TRUE(std::regex_search(html, std::regex("<sup>&euro;(&rarr;|&#8594;)(<br>)?\\s*</sup>"))) << html;
}

TEST_F(ReportTest, FindAndReplaceThroughTheirDialog)
{
    CReport report(CRect(0, 0, 0, 0), true);
    report.AppendText(u"alpha needle beta\nneedle gamma Needle\n");
    CFrameWnd* frame = report.GetFrame();
    CRichEditCtrl& ctrl = report.GetView()->GetRichEditCtrl();
    ctrl.SetSel(0, 0);
    frame->SendMessage(WM_COMMAND, ID_EDIT_FIND);
    QWidget* dialog = nullptr;
    // The dialog is found by object name among the top-level windows. The same pointer is used for
    // Replace later on, since that command extends the open dialog and does not make a second one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "findReplace" && w->isVisible()) dialog = w;
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->findChild<QLineEdit*>("findWhat"), "needle");
    dialog->findChild<QCheckBox*>("matchCase")->setChecked(true);
    QTest::mouseClick(dialog->findChild<QPushButton*>("findNext"), Qt::LeftButton);
    long start = 0, end = 0;
    ctrl.GetSel(start, end);
    // Positions count a paragraph break as one character although the text reads back as CR LF.
    // "needle" starts at 6 after "alpha "; the first line is 17 long, so the second match starts
    // at 18 and not at 19.
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(6L, 12L));
    frame->SendMessage(WM_COMMAND, ID_EDIT_REPEAT);  // Find Next, F3
    ctrl.GetSel(start, end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(18L, 24L));
    frame->SendMessage(WM_COMMAND, ID_EDIT_REPEAT);
    ctrl.GetSel(start, end);
    EXPECT_EQ(start, 6L) << "round again from the top; the capital Needle does not match";

    frame->SendMessage(WM_COMMAND, ID_EDIT_REPLACE);
    EXPECT_TRUE(dialog->findChild<QLineEdit*>("replaceWith")->isVisible());
    QTest::keyClicks(dialog->findChild<QLineEdit*>("replaceWith"), "pin");
    // With case ignored, the capital "Needle" is replaced as well, which makes three replacements.
    // One undo has to take back all three.
    dialog->findChild<QCheckBox*>("matchCase")->setChecked(false);
    QTest::mouseClick(dialog->findChild<QPushButton*>("replaceAll"), Qt::LeftButton);
    EXPECT_EQ(Text(report), u"alpha pin beta\r\npin gamma pin\r\n");
    frame->SendMessage(WM_COMMAND, ID_EDIT_UNDO);
    EXPECT_EQ(Text(report), u"alpha needle beta\r\nneedle gamma Needle\r\n") << "one undo step";
    QTest::mouseClick(dialog->findChild<QPushButton*>("cancel"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    // Clears the modified flag left by the replacement, so that closing the window later does not
    // ask about saving.
    report.GetDocument()->SetModifiedFlag(FALSE);
}

TEST_F(ReportTest, PrintsPageByPageInsideOneInchMargins)
{
    TempDir dir;
    const std::string pdf = (dir.path / "report.pdf").string();
    // This printer object is shared by the whole program, so its settings outlast the test. The
    // output file name is reset after printing to keep later print jobs out of this file.
    QPrinter& printer = AfxGetPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Portrait);
    constexpr int kLines = 150;
    CReport report(CRect(0, 0, 0, 0), false);
    for (int i = 1; i <= kLines; ++i) report.Printf(u"Line %03d of the report\n", i);
    report.GetFrame()->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
    printer.setOutputFileName(QString());

    const std::string info = Shell("pdfinfo '" + pdf + "'");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")));
    const int pages = std::stoi(m[1]);
    // A Letter page is 792 points high, which leaves 648 between the margins. At the default
    // height of 200 twips, or 10 points, 150 lines need at least 1500 points, more than two pages
    // hold.
    EXPECT_GE(pages, 3);
    std::vector<int> seen;
    for (int page = 1; page <= pages; ++page) {
        // Reads one page at a time, so that an empty page is noticed; the text of the whole
        // document would hide it.
        const std::string text = Shell("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' -");
        const std::regex line("Line (\\d{3}) of the report");
        int onPage = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it, ++onPage)
            seen.push_back(std::stoi((*it)[1]));
        EXPECT_GT(onPage, 0) << "page " << page << " is not empty";
    }
    std::vector<int> all(kLines);
    std::iota(all.begin(), all.end(), 1);
    // Comparing the whole sequence catches a line lost or printed twice at a page break, as well
    // as a wrong order.
    EXPECT_EQ(seen, all) << "every line once, in order, across the page breaks";

    // pdftotext -bbox: every word inside one-inch (72 point) margins
    const std::string boxes = Shell("pdftotext -bbox '" + pdf + "' -");
    const std::regex pageSize("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">");
    const std::regex word("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\"");
    // `m` refers into the string that was searched, so page width and height are taken from it
    // before anything else is matched.
    ASSERT_TRUE(std::regex_search(boxes, m, pageSize));
    const double width = std::stod(m[1]), height = std::stod(m[2]);
    int words = 0;
    for (auto it = std::sregex_iterator(boxes.begin(), boxes.end(), word); it != std::sregex_iterator(); ++it, ++words) {
        // Half a point is allowed for rounding in the word boxes, and a full point at the bottom,
        // where descents reach lower.
        EXPECT_GE(std::stod((*it)[1]), 72.0 - 0.5);
        EXPECT_GE(std::stod((*it)[2]), 72.0 - 0.5);
        // a word's box reaches down to its font's descent, a little below the line
        EXPECT_LE(std::stod((*it)[3]), width - 72.0 + 0.5);
        EXPECT_LE(std::stod((*it)[4]), height - 72.0 + 1.0);
    }
    EXPECT_EQ(words, kLines * 5);
}

}  // namespace
