// Shared pieces of the tools' tests: the Qt application, the logger's
// captured lines, and internal errors caught plainly.
#pragma once

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>
#include <string>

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

// Runs fn on the next modal dialog once it shows (checked every few
// milliseconds for a while), then ends it with OK or Cancel.
inline void AnswerNextModal(bool ok, std::function<void(QDialog*)> fn = {}, int tries = 400)
{
    QTimer::singleShot(5, [ok, fn, tries] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (tries > 0) AnswerNextModal(ok, fn, tries - 1);
            return;
        }
        if (fn) fn(dialog);
        ok ? dialog->accept() : dialog->reject();
    });
}
