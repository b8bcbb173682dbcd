/*
 * Drives the error and warning reports through real Qt dialogs and checks which kind of box
 * appears, what it says and what reaches the log. A modal box would hold up the test, so a
 * BoxAnswerer is set up before the reporting call, answers the dialog and keeps what it saw, while
 * a LogCapture gathers the log lines. The last two tests cover a report made while another box is
 * open and one made on a worker thread.
 */
#include "CorlaTestSupport.h"
#include "ErrorReporting.h"
#include "Exceptions.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using corla_test::BoxAnswerer;
using corla_test::LogCapture;

// The limits are checked on both sides: ten line feeds or a word of 101 characters call for the
// scrollable box, nine or 100 do not. The 200 spaces give only zero-length words, so a high number
// of words alone does not call for it.
TEST(MessageBoxes, LongTextsGetTheScrollableBox)
{
    corla_test::EnsureGui();
    struct Case {
        const char* name;
        QString text;
        bool scrollable;
    } cases[] = {
        {"9 line feeds", QString("line\n").repeated(9), false},
        {"10 line feeds", QString("line\n").repeated(10), true},
        {"100-character word", "see " + QString(100, 'x') + " there", false},
        {"101-character word", "see " + QString(101, 'x') + " there", true},
        {"empty words count", QString(" ").repeated(200), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto box = corla::MakeMessageBox("Caption", c.text, QDialogButtonBox::Close, nullptr);
        EXPECT_EQ(qobject_cast<corla::CorlaMessageBox*>(box.get()) != nullptr, c.scrollable);
        if (auto* standard = qobject_cast<QMessageBox*>(box.get())) {
            EXPECT_EQ(standard->icon(), QMessageBox::Critical);
        }
        EXPECT_EQ(box->windowTitle(), "Caption");
    }
    // Each single separator ends a word, so the two spaces leave a word of length 0 between "a"
    // and "bc", and the tab splits like a space.
    EXPECT_EQ(corla::SplitWordLengths("a  bc\td"), (std::vector<int>{1, 0, 2, 1}));
}

TEST(MessageBoxes, WarningAnswersYesOrNoInBothBoxes)
{
    // Twelve line feeds are over the limit of ten, so the second text takes the scrollable box and
    // the first the standard one.
    for (const QString& text : {QString("Short"), QString("long\n").repeated(12)}) {
        for (const bool yes : {true, false}) {
            BoxAnswerer answer([yes](QDialog* dialog) {
                if (auto* box = qobject_cast<QMessageBox*>(dialog))
                    box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
                else
                    dialog->findChild<QDialogButtonBox*>()->button(yes ? QDialogButtonBox::Yes : QDialogButtonBox::No)->click();
            });
            EXPECT_EQ(corla::ReportWarning("Question", text, nullptr), yes);
            EXPECT_EQ(answer.seen.shown, 1);
        }
    }
}

TEST(MessageBoxes, ScrollableBoxCopiesTheWholeTextWithCtrlC)
{
    corla_test::EnsureGui();
    const QString text = QString("word ").repeated(30) + "\n" + QString(120, 'y');
    corla::CorlaMessageBox box("Caption", text, QDialogButtonBox::Close, nullptr);
    box.show();
    QApplication::setActiveWindow(&box);
    auto* edit = box.findChild<QPlainTextEdit*>("descriptionText");
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    QTextCursor cursor = edit->textCursor();
    // Positions 2 to 4 select "rd" of the first "word". The key goes to the dialog, not to the
    // edit, and must still copy the whole text instead of those two letters.
    cursor.setPosition(2);
    cursor.setPosition(4, QTextCursor::KeepAnchor);  // a small selection
    edit->setTextCursor(cursor);
    QApplication::clipboard()->clear();
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    EXPECT_FALSE(box.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(box.isSizeGripEnabled());
}

TEST(MessageBoxes, CurrentExceptionIsReportedByItsClass)
{
    // The expected texts hold some finer rules: an internal error adds file and line on a line of
    // its own, with "(no source)" for an empty file; "%2" passes through unexpanded; and the
    // Latin-1 byte E9 of a std::exception comes out as UTF-8 C3 A9.
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* caption;  // "" for no box
        const char* text;
        // Empty where the log is not compared for that case.
        const char* logLine;
    } cases[] = {
        {"file", [] { throw corla::FileNotFound(u"f", 1, u"/opt/corla.ini"); }, "Missing File!", "/opt/corla.ini", ""},
        {"conversion", [] { throw corla::ConversionError(u"f", 1, u"bad"); }, "Couldn't convert data.", "bad", ""},
        {"requirement", [] { throw corla::MissingRequirement(u"f", 1, u"need"); }, "Missing Requirement!", "need", ""},
        {"corla", [] { throw corla::QImageTooBig(u"f", 1, u"big"); }, "Unhandled Exception!", "big", ""},
        {"abort", [] { throw shr::AbortException(u"", u"f", 1); }, "", "", "User aborted import."},
        {"internal", [] { throw shr::InternalErrorException(u"Corla", u"src/X.cpp", 12, u"broken"); },
         "An internal error occurred.", "broken\nsrc/X.cpp: 12", "Corla caught an InternalError 'broken' src/X.cpp(12)"},
        {"internal without file", [] { throw shr::InternalErrorException(u"Corla", u"", 3, u"m"); },
         "An internal error occurred.", "m\n(no source): 3", ""},
        {"commonlib", [] { throw shr::Exception(u"lib", u"a.cpp", 9, u"lib says %2"); }, "Unhandled Exception!",
         "lib says %2", "Corla caught an Exception 'lib says %2' a.cpp(9)"},
        {"std", [] { throw std::runtime_error("disk \xe9"); }, "Unhandled Exception!", "disk \xc3\xa9",
         "Caught a std::exception ('disk \xc3\xa9')"},
        {"unknown", [] { throw 42; }, "Unknown Exception!", "An unknown exception was caught.",
         "Ate an unknown exception."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        BoxAnswerer answer;
        try {
            c.raise();
        } catch (...) {
            // Called inside the handler because an exception is current only there.
            corla::ReportCurrentException(nullptr);
        }
        EXPECT_EQ(answer.seen.title, c.caption);
        EXPECT_EQ(answer.seen.text, c.text);
        EXPECT_EQ(answer.seen.shown, std::string(c.caption).empty() ? 0 : 1);
        if (*c.logLine) {
            EXPECT_TRUE(log.Has(c.logLine)) << log.Text();
        }
    }
}

TEST(MessageBoxes, ErrorWhileAnErrorBoxIsOpenIsOnlyLogged)
{
    LogCapture log;
    int inner = 0;
    BoxAnswerer answer([&inner](QDialog* dialog) {
        // Only the first box reports again from inside; later ones are just closed, which lets the
        // "Third" report below end.
        if (inner++ == 0) corla::ReportError("Second", "inner", nullptr);
        dialog->reject();
    });
    corla::ReportError("First", "outer", nullptr);
    EXPECT_EQ(answer.seen.shown, 1);
    EXPECT_EQ(answer.seen.title, "First");
    EXPECT_TRUE(log.Has("Reporting error: First: outer"));
    EXPECT_TRUE(log.Has("Reentrant call to ReportError ignored."));
    EXPECT_FALSE(log.Has("Reporting error: Second"));
    // The flag is cleared again afterwards.
    corla::ReportError("Third", "again", nullptr);
    EXPECT_EQ(answer.seen.title, "Third");
}

TEST(MessageBoxes, InternalErrorFromAWorkerThreadIsShownOnTheUiThread)
{
    QThread* boxThread = nullptr;
    BoxAnswerer probe([&boxThread](QDialog* dialog) {
        boxThread = dialog->thread();
        dialog->reject();
    });
    // Written by the worker and polled here. This thread has to go on handling events until then,
    // since joining at once would block the thread the box needs. The check of boxThread counts on
    // the report returning only after the box was answered.
    std::atomic<bool> done = false;
    std::thread worker([&done] {
        corla::ReportInternalError(shr::InternalErrorException(u"Corla", u"w.cpp", 4, u"worker"), nullptr);
        done = true;
    });
    while (!done) QApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    EXPECT_EQ(boxThread, qApp->thread());
}

}  // namespace
