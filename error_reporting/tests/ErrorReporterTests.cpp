// The error reporter: boxes, logging, repeat suppression, exceptions and
// internal errors, seen through a recording presenter.
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/RecordingPresenter.h>

#include <commonlib/Logger.h>

#include <mfcwnd/Dialog.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "CStringPrinter.h"

#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

using plotix_err::CErrorReporter;


namespace {

using plotix_test::RecordingPresenter;

// Style of every box the reporter shows without an owner window.
constexpr UINT kUnowned = MB_SETFOREGROUND;

// The reporter and the logger are shared by the whole process and keep their state from test to
// test. SetUp therefore brings both to a known state, and TearDown unhooks what belongs to the
// fixture.
class ReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the flush below, which may show a box for an error that an earlier test
        // left pending. Clearing the presenter afterwards removes that box again.
        plotix_err::SetMessagePresenter(&presenter);
        // As the tests below show, 0x10 lets boxes appear and 0x80 makes them beep. The note about
        // the source, 0x100, is off.
        reporter.SetFlags(0x90);
        // Forget whatever earlier tests left remembered.
        reporter.FlushRepeatedMessages();
        // Flushing alone is not enough: an error reported just once stays remembered after a flush
        // and would suppress the same error in the next test.
        reporter.AllowRepeatedMessages();
        presenter.Clear();
        posts.clear();
        // Records each post instead of sending it and answers that it was delivered. The hook
        // holds a pointer to this fixture, so it must not outlive the test.
        plotix_err::SetPostToMainWindowHook([this](UINT msg, WPARAM w, LPARAM l) {
            posts.push_back({msg, w, l});
            return true;
        });
        shr::g_Logger.Enable(true);
        shr::g_Logger.SetTypeMask(shr::LOG_ALL);
        shr::g_Logger.ClearBufferedMessages();
    }
    void TearDown() override
    {
        // The presenter and the hook refer to members that are destroyed right after this, while
        // the reporter lives on.
        plotix_err::SetMessagePresenter(nullptr);
        plotix_err::SetPostToMainWindowHook(nullptr);
        reporter.SetFlags(0x90);
    }
    static std::string Log() { return shr::g_Logger.GetBufferedMessages().ToUtf8(); }
    // Reports with a fixed module, file and line, so two calls with the same text count as the
    // same error. A test changes the line or the caption to make them differ.
    void Error(const char16_t* text, int line = 10, const char16_t* caption = nullptr)
    {
        reporter.ErrorMsg(text, u"Mod", u"file", line, caption);
    }

    struct Post {
        UINT msg;
        WPARAM w;
        LPARAM l;
    };
    CErrorReporter& reporter = CErrorReporter::Instance();
    RecordingPresenter presenter;
    std::vector<Post> posts;
};

TEST_F(ReporterTest, IdenticalErrorsAreSuppressedAndFlushedWithACount)
{
    // The box shown by the flush stands for one of the repeats, so the note counts the others.
    // Five reports give the first box, the flushed box and 3 suppressed; two reports give two
    // boxes and no note.
    struct Case {
        int reports;
        std::vector<CString> shown;  // after the flush
    };
    const Case cases[] = {
        {1, {u"E"}},
        {2, {u"E", u"E"}},
        {3, {u"E", u"E\r\n(1 similar error was suppressed)"}},
        {5, {u"E", u"E\r\n(3 similar errors were suppressed)"}},
    };
    for (const Case& c : cases) {
        // Called by hand so that each row starts without a remembered error, boxes or posts from
        // the row before.
        SetUp();
        for (int i = 0; i < c.reports; ++i) Error(u"E");
        // However many reports came in, only the first has been shown before the flush.
        ASSERT_EQ(presenter.texts.size(), 1u) << c.reports;
        // One post, when the first repeat arrives.
        ASSERT_EQ(posts.size(), c.reports >= 2 ? 1u : 0u) << c.reports;
        if (!posts.empty()) {
            EXPECT_EQ(posts[0].msg, 0x8400u);
            EXPECT_EQ(posts[0].w, 0u);
            EXPECT_EQ(posts[0].l, 0);
        }
        reporter.FlushRepeatedMessages();
        ASSERT_EQ(presenter.texts.size(), c.shown.size()) << c.reports;
        for (std::size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(presenter.texts[i], c.shown[i]) << c.reports;
            EXPECT_EQ(presenter.captions[i], CString(u"Plotix Error"));
            EXPECT_EQ(presenter.styles[i], 0x2030u | kUnowned);
        }
        // After a flush the same error is new again.
        Error(u"E");
        // With a single report there was no repeat to flush and the error is still remembered, so
        // this call is suppressed and adds no box. After two or more it adds one.
        EXPECT_EQ(presenter.texts.size(), c.shown.size() + (c.reports >= 2 ? 1u : 0u)) << c.reports;
    }
}

TEST_F(ReporterTest, ASuppressedRepeatAnswersCancel)
{
    EXPECT_EQ(reporter.WarnMsg(0, u"E", nullptr, nullptr, 0), IDOK);
    // Style 0 is an error and takes part in the suppression. The answer differs from the IDOK of
    // the box that was shown, so a caller does not take an unseen box for consent.
    EXPECT_EQ(reporter.WarnMsg(0, u"E", nullptr, nullptr, 0), IDCANCEL);
    EXPECT_EQ(presenter.texts.size(), 1u);
}

TEST_F(ReporterTest, AnotherLineOrCaptionFlushesTheRunFirst)
{
    Error(u"E", 10);
    Error(u"E", 10);
    Error(u"E", 10);
    Error(u"E", 11);                    // other line
    Error(u"E", 11, u"Other caption");  // other caption
    ASSERT_EQ(presenter.texts.size(), 4u);
    EXPECT_EQ(presenter.texts[1], CString(u"E\r\n(1 similar error was suppressed)"));
    EXPECT_EQ(presenter.texts[2], CString(u"E"));
    EXPECT_EQ(presenter.captions[3], CString(u"Other caption"));
}

TEST_F(ReporterTest, WarningsAreNeverSuppressedAndLeaveTheRememberedError)
{
    Error(u"E");
    // Four styles shown twice each, plus the error before them, make 9 boxes. The warnings have
    // the same text, module, file and line as that error, so only their style keeps them from
    // being suppressed.
    for (int style = 1; style <= 4; ++style) {
        reporter.WarnMsg(style, u"E", u"Mod", u"file", 10);
        reporter.WarnMsg(style, u"E", u"Mod", u"file", 10);
    }
    EXPECT_EQ(presenter.texts.size(), 9u);
    Error(u"E");  // still a repeat of the first error
    EXPECT_EQ(presenter.texts.size(), 9u);
    // The post comes from the last error, the only repeat in this test.
    EXPECT_EQ(posts.size(), 1u);
}

TEST_F(ReporterTest, AllowRepeatedMessagesLetsTheSameErrorShowAgain)
{
    Error(u"E");
    // Forgets the remembered error, so the next one is no repeat: it shows its own box and posts
    // nothing.
    reporter.AllowRepeatedMessages();
    Error(u"E");
    EXPECT_EQ(presenter.texts.size(), 2u);
    EXPECT_TRUE(posts.empty());
}

TEST_F(ReporterTest, StylesChooseButtonsCaptionAndPassTheAnswerBack)
{
    // The last hex digit of the box style selects the buttons. Style 0 alone gets the error
    // caption, and an unknown style such as 9 falls back to a warning with just an OK button.
    struct Case {
        int style;
        UINT box;
        const char16_t* caption;
    };
    const Case cases[] = {
        {0, 0x2030, u"Plotix Error"},   {1, 0x2030, u"Plotix Warning"}, {2, 0x2031, u"Plotix Warning"},
        {3, 0x2034, u"Plotix Warning"}, {4, 0x2033, u"Plotix Warning"}, {9, 0x2030, u"Plotix Warning"},
    };
    // Not the default answer, and not even a button of some of these boxes, so the test shows that
    // the presenter's answer comes back unchanged.
    presenter.answer = IDNO;
    for (const Case& c : cases) {
        reporter.AllowRepeatedMessages();
        presenter.Clear();
        EXPECT_EQ(reporter.WarnMsg(c.style, u"text", nullptr, nullptr, 0), IDNO) << c.style;
        ASSERT_EQ(presenter.texts.size(), 1u) << c.style;
        EXPECT_EQ(presenter.styles[0], c.box | kUnowned) << c.style;
        EXPECT_EQ(presenter.captions[0], CString(c.caption)) << c.style;
    }
    EXPECT_EQ(reporter.WarnMsg(1, u"text", nullptr, nullptr, 0, u"My caption"), IDNO);
    EXPECT_EQ(presenter.captions.back(), CString(u"My caption"));
}

TEST_F(ReporterTest, QuietModeOnlyLogsAndAnswersOk)
{
    // Without 0x10 no box is shown and no beep is heard. Each style then answers IDOK, the
    // questions included, and the log is the only trace.
    reporter.ClearFlag(0x10);
    for (int style = 0; style <= 4; ++style) {
        reporter.AllowRepeatedMessages();
        EXPECT_EQ(reporter.WarnMsg(style, u"quiet", nullptr, nullptr, 0), IDOK) << style;
    }
    EXPECT_FALSE(reporter.ErrorMsg(u"quiet error", nullptr, nullptr, 0));
    EXPECT_TRUE(presenter.texts.empty());
    EXPECT_TRUE(presenter.beeps.empty());
    std::string log = Log();
    // Values that were not given show up in different ways: the caption as nullptr, the file as
    // (nullptr), and the module as the default Plotix.
    EXPECT_NE(log.find("WARN: caption: nullptr, msg: quiet, module: Plotix, file: (nullptr), line: 0"), std::string::npos);
    EXPECT_NE(log.find("ERROR: caption: nullptr, msg: quiet error,"), std::string::npos);
}

TEST_F(ReporterTest, FlagsControlBeepAndSourceNote)
{
    reporter.WarnMsg(1, u"one", nullptr, nullptr, 0);
    EXPECT_EQ(presenter.beeps.size(), 1u);
    reporter.ClearFlag(0x80);
    // Turns on the note that names the module, file and line below the message, while the line
    // above has turned off the beep. That is why the count of beeps stays at 1.
    reporter.SetFlag(0x100);
    reporter.WarnMsg(1, u"two", nullptr, nullptr, 0);
    reporter.WarnMsg(1, u"three", u"Mod", u"src/x", 42);
    EXPECT_EQ(presenter.beeps.size(), 1u);
    ASSERT_EQ(presenter.texts.size(), 3u);
    EXPECT_EQ(presenter.texts[0], CString(u"one"));
    // The box says "unknown" for a missing file, where the log writes (nullptr).
    EXPECT_EQ(presenter.texts[1], CString(u"two\nModule Plotix, File unknown, Line 0"));
    EXPECT_EQ(presenter.texts[2], CString(u"three\nModule Mod, File src/x, Line 42"));
    // 0x90 without 0x80 and with 0x100 leaves 0x110.
    EXPECT_EQ(reporter.GetFlags(), 0x110u);
}

TEST_F(ReporterTest, ReportLinesKeepTheValuesAsPassed)
{
    // An empty message is logged as the word "empty", so the line still shows that something was
    // reported.
    reporter.ErrorMsg(u"", nullptr, nullptr, 7);
    reporter.WarnMsg(2, u"msg", u"Mod", u"src/f", 8, u"Cap");
    std::string log = Log();
    EXPECT_NE(log.find("ERROR: caption: nullptr, msg: empty, module: Plotix, file: (nullptr), line: 7\n"), std::string::npos);
    EXPECT_NE(log.find("WARN: caption: Cap, msg: msg, module: Mod, file: src/f, line: 8\n"), std::string::npos);
}

TEST_F(ReporterTest, AReportWhileABoxIsOpenIsLoggedButNotShown)
{
    // Neither of the possible answers, so the check below also fails if the callback never ran.
    int inner = -1;
    presenter.whileShown = [&] {
        presenter.whileShown = nullptr;
        inner = reporter.WarnMsg(3, u"inner", nullptr, nullptr, 0);
    };
    reporter.WarnMsg(1, u"outer", nullptr, nullptr, 0);
    // The inner question was not shown, so it is answered with IDCANCEL, like a suppressed repeat.
    EXPECT_EQ(inner, IDCANCEL);
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_NE(Log().find("msg: inner"), std::string::npos);
    // The busy mark is gone once the box closes.
    EXPECT_EQ(reporter.WarnMsg(1, u"after", nullptr, nullptr, 0), IDOK);
}

TEST_F(ReporterTest, PlotixErrorForwardsToTheReporter)
{
    plotix_err::PlotixError sink;
    struct Case {
        shr::IError::WarnStyle style;
        UINT box;
    };
    // The value 7 is not one of the four styles listed above it and must end up as a plain OK box.
    const Case cases[] = {{shr::IError::WarnOk, 0x2030},
                          {shr::IError::WarnOkCancel, 0x2031},
                          {shr::IError::WarnYesNo, 0x2034},
                          {shr::IError::WarnYesNoCancel, 0x2033},
                          {static_cast<shr::IError::WarnStyle>(7), 0x2030}};
    // Two different answers make sure that the sink passes on the presenter's answer and not a
    // fixed one.
    for (int answer : {IDYES, IDNO}) {
        presenter.answer = answer;
        for (const Case& c : cases) {
            presenter.Clear();
            // Here the caption comes before the text, the other way round from WarnMsg. The two
            // checks below would catch a mix-up. The same question is asked in each round and
            // still shown, since warnings are not suppressed.
            EXPECT_EQ(sink.Warning(c.style, u"Question", u"Go on?"), answer);
            ASSERT_EQ(presenter.texts.size(), 1u);
            EXPECT_EQ(presenter.styles[0], c.box | kUnowned);
            EXPECT_EQ(presenter.captions[0], CString(u"Question"));
            EXPECT_EQ(presenter.texts[0], CString(u"Go on?"));
        }
    }
    presenter.Clear();
    reporter.SetFlag(0x100);
    sink.ErrorMsg(u"Lib error", u"failed", u"ExtLib", u"ext.cpp", 12);
    sink.ErrorMsg(u"Lib error", u"failed too");
    ASSERT_EQ(presenter.texts.size(), 2u);
    EXPECT_EQ(presenter.texts[0], CString(u"failed\nModule ExtLib, File ext.cpp, Line 12"));
    EXPECT_EQ(presenter.styles[0], 0x2030u | kUnowned);
    // The first 29 characters end at "Fil", just before the default file and line, so the check
    // covers the default module and leaves the rest open.
    EXPECT_EQ(presenter.texts[1].Left(29), CString(u"failed too\nModule Plotix, Fil"));
}

// A user exception that tells when it is deleted.
class TracedUserException : public CUserException {
public:
    // The flag belongs to the test and must outlive the exception, because the destructor writes
    // to it.
    explicit TracedUserException(bool& deleted) : m_deleted(deleted) {}
    ~TracedUserException() override { m_deleted = true; }

private:
    bool& m_deleted;
};

TEST_F(ReporterTest, ClassLibraryAndStandardExceptionsAreReportedByTheirText)
{
    bool deleted = false;
    auto* kept = new TracedUserException(deleted);
    // With false the exception stays the caller's and must survive the call; with true, as below,
    // the reporter deletes it. In both cases a user exception shows no box, since it just ends an
    // operation.
    reporter.ExceptionMsg(kept, false, nullptr, nullptr, 0);
    EXPECT_TRUE(presenter.texts.empty());
    EXPECT_FALSE(deleted);
    // Exceptions of the class library are released with Delete, not with the delete operator.
    kept->Delete();  // the caller's to delete
    deleted = false;
    auto* user = new TracedUserException(deleted);
    reporter.ExceptionMsg(user, true, nullptr, nullptr, 0);
    EXPECT_TRUE(presenter.texts.empty());
    EXPECT_TRUE(deleted);

    reporter.ExceptionMsg(new CNotSupportedException, true, nullptr, u"f", 1);
    reporter.ExceptionMsg(new CException, true, nullptr, u"f", 2);
    reporter.ExceptionMsg(std::runtime_error("bad thing"), nullptr, u"f", 3);
    reporter.ExceptionMsg(shr::Exception(u"M", u"g", 4, u"shr text"), u"Cap");
    ASSERT_EQ(presenter.texts.size(), 4u);
    EXPECT_EQ(presenter.texts[0], CString(u"An unsupported operation was attempted."));
    // An exception without a text of its own is shown by its class name.
    EXPECT_EQ(presenter.texts[1], CString(u"Unhandled Exception: 'CException'"));
    EXPECT_EQ(presenter.texts[2], CString(u"Unhandled Exception: bad thing"));
    EXPECT_EQ(presenter.texts[3], CString(u"shr text"));
    EXPECT_EQ(presenter.captions[3], CString(u"Cap"));
}

// Throws what `raise` throws inside a catch-all handler that reports it.
void HandleIn(const std::function<void()>& raise, bool classLibrary)
{
    try {
        raise();
    } catch (...) {
        // Gets no exception object, so it has to find the current one itself. That works only
        // while a catch block is active, hence the call from inside the handler.
        plotix_err::HandleException(u"src/caller", 99, classLibrary);
    }
}

TEST_F(ReporterTest, HandleExceptionReportsByType)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char16_t* text;     // null: nothing shown
        const char16_t* caption;  // of the box
        const char* logged;       // expected in the log, or null
    };
    const Case cases[] = {
        {"abort", [] { throw shr::AbortException(u"", u"src/thrower", 5); }, nullptr, nullptr,
         "INFO: Caught shr::AbortException at src/caller, line 99 (thrown from src/thrower, line 5)"},
        {"warning", [] { throw plotix_err::PlotixWarning(u"src/w", 6, u"careful"); }, u"careful", u"Plotix Warning",
         "WARN: caption: nullptr, msg: careful, module: Plotix, file: src/w, line: 6"},
        {"shr", [] { throw shr::InternalErrorException(u"Lib", u"src/l", 7, u"broken"); }, u"broken", u"Plotix Error",
         "ERROR: caption: nullptr, msg: broken, module: Lib, file: src/l, line: 7"},
        {"memory", [] { throw std::bad_alloc(); }, u"Insufficient memory to perform operation", u"Plotix Error",
         "file: src/caller, line: 99"},
        {"std", [] { throw std::logic_error("logic"); }, u"Unhandled Exception: logic", u"Plotix Error", nullptr},
        {"class library", [] { AfxThrowNotSupportedException(); }, u"An unsupported operation was attempted.",
         u"Plotix Error", nullptr},
    };
    for (const Case& c : cases) {
        SetUp();
        // True lets the handler report class library exceptions, which the last row needs; with
        // false they are passed on.
        HandleIn(c.raise, true);
        if (c.text) {
            ASSERT_EQ(presenter.texts.size(), 1u) << c.name;
            EXPECT_EQ(presenter.texts[0], CString(c.text)) << c.name;
            EXPECT_EQ(presenter.captions[0], CString(c.caption)) << c.name;
        } else {
            EXPECT_TRUE(presenter.texts.empty()) << c.name;
        }
        if (c.logged) {
            EXPECT_NE(Log().find(c.logged), std::string::npos) << c.name << "\n" << Log();
        }
    }
}

TEST_F(ReporterTest, HandleExceptionPassesOnWhatItMustNotHandle)
{
    CException* passed = nullptr;
    try {
        HandleIn([] { AfxThrowNotSupportedException(); }, false);
    } catch (CException* e) {
        // The exception arrives here still alive, so whoever catches it has to delete it, as done
        // below.
        passed = e;
    }
    ASSERT_NE(passed, nullptr);
    passed->Delete();

    bool rethrown = false;
    try {
        // An int is none of the known types: it is logged and thrown on with its value, but no box
        // is shown.
        HandleIn([] { throw 42; }, true);
    } catch (int v) {
        rethrown = v == 42;
    }
    EXPECT_TRUE(rethrown);
    EXPECT_TRUE(presenter.texts.empty());
    EXPECT_NE(Log().find("ERROR*: Unhandled exception [file src/caller, line 99]"), std::string::npos);

    plotix_err::HandleException(u"nowhere", 1, true);  // outside a handler: nothing happens
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(ReporterTest, AnInternalErrorIsShownWithItsSourceAndUnwindsAsAnAbort)
{
    bool aborted = false;
    try {
        reporter.Throw(u"the reason", u"Mod", u"src/thrower", 17);
    } catch (const shr::AbortException& e) {
        // The abort carries no message, because the user has already seen the box. HandleException
        // logs it and shows nothing more.
        aborted = e.message.IsEmpty();
    }
    EXPECT_TRUE(aborted);
    ASSERT_EQ(presenter.texts.size(), 1u);
    // The message and module reach the log only.
    EXPECT_EQ(presenter.texts[0], CString(u"\nModule Plotix, File src/thrower, Line 17"));
    EXPECT_EQ(presenter.captions[0], CString(u"Plotix Error"));
    EXPECT_EQ(reporter.GetFlags(), 0x90u);  // 0x100 only while reporting
    std::string log = Log();
    // Gives the position of a text in the log, so the comparisons below check the order of the
    // steps. A missing text gives npos, the largest value, and so fails wherever it stands on the
    // left.
    auto at = [&](const char* s) { return log.find(s); };
    ASSERT_NE(at("ERROR: caption: Throwing InternalError, msg: the reason, module: Mod, file: src/thrower, line: 17"),
              std::string::npos);
    EXPECT_LT(at("Throwing InternalError"), at("Enter `anonymous-namespace'::InternalErrorHandler"));
    EXPECT_LT(at("Enter `anonymous-namespace'::InternalErrorHandler"), at("INFO: Calling CrashSimulate()"));
    EXPECT_LT(at("INFO: Calling CrashSimulate()"), at("INFO: throwing abort exception."));
    EXPECT_LT(at("INFO: throwing abort exception."), at("Leave `anonymous-namespace'::InternalErrorHandler"));

    // A failed check goes the same way.
    presenter.Clear();
    shr::g_Logger.ClearBufferedMessages();
    const int* cobj = nullptr;
    // The failed expression is logged as written, so renaming the variable or moving this source
    // file changes the text expected below.
    EXPECT_THROW(Passert(cobj != nullptr), shr::AbortException);
    EXPECT_EQ(presenter.texts.size(), 1u);
    EXPECT_NE(Log().find("msg: Passert failed: cobj != nullptr, module: Plotix, file: tests/ErrorReporterTests, line: "),
              std::string::npos)
        << Log();
    EXPECT_NO_THROW(Passert(presenter.texts.size() == 1));
}

TEST_F(ReporterTest, AnInternalErrorDuringItsOwnReportEndsInAnAbortWithoutASecondBox)
{
    presenter.whileShown = [&] {
        presenter.whileShown = nullptr;
        // Raised while the box of the first error is still open, so the handler is entered a
        // second time before it has finished.
        reporter.Throw(u"again", nullptr, u"src/inner", 2);
    };
    EXPECT_THROW(reporter.Throw(u"first", nullptr, u"src/outer", 1), shr::AbortException);
    EXPECT_EQ(presenter.texts.size(), 1u);
    std::string log = Log();
    EXPECT_NE(log.find("caption: Error while processing earlier error., msg: empty, module: Plotix, file: src/inner"),
              std::string::npos)
        << log;
    // The nested abort leaves through the open box, so the first report never gets as far as this
    // step.
    EXPECT_EQ(log.find("Calling CrashSimulate()"), std::string::npos);
    // The flags must be restored even though an exception, and not a return, ends the report.
    EXPECT_EQ(reporter.GetFlags(), 0x90u);
    // The handler is ready for the next error.
    EXPECT_THROW(reporter.Throw(u"later", nullptr, u"src/later", 3), shr::AbortException);
    EXPECT_EQ(presenter.texts.size(), 2u);
}

TEST_F(ReporterTest, ThrowWarnRaisesAPlotixWarning)
{
    try {
        // Only logs and throws. The box would come later, when a handler passes the exception to
        // HandleException.
        reporter.ThrowWarn(u"look out", u"Mod", u"src/w", 33);
        FAIL() << "no exception";
    } catch (const shr::Exception& e) {
        EXPECT_NE(dynamic_cast<const plotix_err::PlotixWarning*>(&e), nullptr);
        // The exception names the default module; the one passed in appears only in the log line
        // checked below.
        EXPECT_EQ(e.module, CString(u"Plotix"));
        EXPECT_EQ(e.file, CString(u"src/w"));
        EXPECT_EQ(e.line, 33);
        EXPECT_EQ(e.message, CString(u"look out"));
        EXPECT_FALSE(e.flag);
    }
    EXPECT_TRUE(presenter.texts.empty());
    EXPECT_NE(Log().find("WARN: caption: Throwing PlotixWarning, msg: look out, module: Mod, file: src/w, line: 33"),
              std::string::npos);
}

QApplication& OffscreenApp()
{
    // QApplication keeps references to argc and argv for as long as it lives, so both must be
    // static.
    static int argc = 1;
    static char name[] = "erru_tests";
    static char* argv[] = {name, nullptr};
    // Must be set before the application is created, since the platform is chosen at that moment.
    // A value from outside is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A process can have just one application object, so an existing one is used again.
    static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app) app = new QApplication(argc, argv);
    return *app;
}

TEST_F(ReporterTest, DlgErrorMsgWarnsThenFocusesTheControlAndSelectsAnEdit)
{
    OffscreenApp();
    EXPECT_FALSE(plotix_err::HasDisplay());
    static const DlgTemplate entry{2001,
                                   u"Entry",
                                   160,
                                   80,
                                   u"Sans",
                                   8,
                                   {{1001, DlgItemKind::Edit, u"", 10, 10, 60, 12},
                                    {1002, DlgItemKind::Edit, u"", 10, 28, 60, 30, ES_MULTILINE},
                                    {IDOK, DlgItemKind::DefPushButton, u"OK", 100, 10, 50, 14}}};
    CDialog dialog(entry);
    ASSERT_TRUE(dialog.Create(nullptr));
    dialog.GetDlgItem(1001)->SetWindowText(u"12,5x");
    dialog.GetDlgItem(1002)->SetWindowText(u"two\nlines");
    QWidget* window = dialog.GetWidget();
    auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(1001)->GetWidget());
    auto* lines = qobject_cast<QPlainTextEdit*>(dialog.GetDlgItem(1002)->GetWidget());
    QWidget* button = dialog.GetDlgItem(IDOK)->GetWidget();
    ASSERT_TRUE(edit && lines && button);

    // The result is false for each call in this test, so a check of input can return it directly.
    EXPECT_FALSE(reporter.DlgErrorMsg(&dialog, 1001, u"Please enter a numeric value!", nullptr, u"f", 1));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.captions[0], CString(u"Plotix Warning"));
    // Asks the window for its focus widget and not the application, because the window does not
    // have to be active for this to work.
    EXPECT_EQ(window->focusWidget(), edit);
    EXPECT_EQ(edit->selectedText(), QString("12,5x"));
    EXPECT_FALSE(reporter.DlgErrorMsg(&dialog, 1002, u"y", nullptr, u"f", 1));
    EXPECT_EQ(window->focusWidget(), lines);
    // QTextCursor marks a line break in the selected text with the character 0x2029 and not with a
    // newline.
    EXPECT_EQ(lines->textCursor().selectedText(), QString("two") + QChar(0x2029) + "lines");

    EXPECT_FALSE(reporter.DlgErrorMsg(&dialog, IDOK, u"x", nullptr, u"f", 1));
    EXPECT_EQ(window->focusWidget(), button);
    // With an unknown control or no dialog the message is still shown, and the focus stays on the
    // button. All five calls therefore count as boxes below.
    EXPECT_FALSE(reporter.DlgErrorMsg(&dialog, 555, u"no such control", nullptr, u"f", 1));
    EXPECT_FALSE(reporter.DlgErrorMsg(nullptr, 1001, u"no dialog", nullptr, u"f", 1));
    EXPECT_EQ(window->focusWidget(), button);
    EXPECT_EQ(presenter.texts.size(), 5u);
    dialog.DestroyWindow();
}

TEST(Presenter, WithoutADisplayNothingIsShownAndOkIsAnswered)
{
    plotix_err::SetMessagePresenter(nullptr);
    // IDOK is not even one of the buttons asked for, so a caller that tests for IDYES treats it as
    // a no.
    EXPECT_EQ(plotix_err::ShowMessageBox(u"t", u"c", MB_YESNO | MB_ICONEXCLAMATION, nullptr), IDOK);
    plotix_err::MessageBeep(MB_ICONEXCLAMATION);
    EXPECT_EQ(plotix_err::GetSafeOwner(), nullptr);
    // No hook is installed at this point, so there is nowhere to deliver the message and the
    // result says so.
    EXPECT_FALSE(plotix_err::PostToMainWindow(0x8400, 0, 0));
}

TEST(SourceName, KeepsTheFolderAndDropsTheExtension)
{
    // Only the last folder is kept. A name without a folder stays bare, a dot in the folder's name
    // is not taken for an extension, and null gives an empty string.
    EXPECT_EQ(plotix_err::SourceName("/work/src/objects/DrawPostObj.cpp"), CString(u"objects/DrawPostObj"));
    EXPECT_EQ(plotix_err::SourceName("DrawText.cpp"), CString(u"DrawText"));
    EXPECT_EQ(plotix_err::SourceName("src/Makefile"), CString(u"src/Makefile"));
    EXPECT_EQ(plotix_err::SourceName("a.b/c"), CString(u"a.b/c"));
    EXPECT_EQ(plotix_err::SourceName(nullptr), CString(u""));
}

}  // namespace
