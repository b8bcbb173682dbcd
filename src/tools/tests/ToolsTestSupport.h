// Shared pieces of the tools' tests: the Qt application, the logger's
// captured lines, and internal errors caught plainly.
#pragma once

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/ModalAnswer.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

inline void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tools_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture()
    {
        shr::g_Logger.Enable(true);
        shr::g_Logger.SetTypeMask(shr::LOG_ALL);
        shr::g_Logger.ClearBufferedMessages();
    }
    ~LogCapture() { shr::g_Logger.ClearBufferedMessages(); }
    std::string Text() const { return shr::g_Logger.GetBufferedMessages().ToUtf8(); }
    bool Has(const std::string& line) const { return Text().find(line) != std::string::npos; }
    void Clear() { shr::g_Logger.ClearBufferedMessages(); }
};

// Runs fn with internal errors thrown plainly; the logged report of the
// error (which names the failed check), or empty when none was raised.
inline std::string InternalError(const std::function<void()>& fn)
{
    plotix_err::CErrorReporter::Instance();  // installs its handler first
    shr::InternalErrorHandlerFn previous = shr::CSystemInfo::Instance().InternalErrorHandler(nullptr);
    LogCapture log;
    std::string text;
    try {
        fn();
    } catch (const shr::InternalErrorException&) {
        text = log.Text();
    }
    shr::CSystemInfo::Instance().InternalErrorHandler(std::move(previous));
    return text;
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using plotix_test::AnswerNextModal;

// The boxes that the error reporter shows while it lives (answered OK).
struct ShownBoxes : plotix_err::IMessagePresenter {
    ShownBoxes()
    {
        previous = plotix_err::SetMessagePresenter(this);
        auto& reporter = plotix_err::CErrorReporter::Instance();
        flags = reporter.GetFlags();
        reporter.SetFlag(plotix_err::CErrorReporter::FLAG_SHOW_BOXES);
        reporter.AllowRepeatedMessages();
    }
    ~ShownBoxes() override
    {
        plotix_err::CErrorReporter::Instance().SetFlags(flags);
        plotix_err::SetMessagePresenter(previous);
    }
    ShownBoxes(const ShownBoxes&) = delete;
    ShownBoxes& operator=(const ShownBoxes&) = delete;
    int ShowMessageBox(const CString& text, const CString&, UINT, QWidget*) override
    {
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        shown.push_back(text.ToUtf8());
        return IDOK;
    }
    void Beep(UINT) override {}
    // How many boxes held the text.
    int Count(const std::string& part) const
    {
        int n = 0;
        for (const auto& s : shown) n += s.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    bool Saw(const std::string& part) const { return Count(part) > 0; }
    std::vector<std::string> shown;
    unsigned flags = 0;
    plotix_err::IMessagePresenter* previous = nullptr;
};
