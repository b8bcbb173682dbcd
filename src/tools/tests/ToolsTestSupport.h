// Shared pieces of the tools' tests: the Qt application, the logger's
// captured lines, and internal errors caught plainly.
#pragma once

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/ModalAnswer.h>
#include <plotix_test/RecordingPresenter.h>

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
