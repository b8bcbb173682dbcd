/*
 * Connects the program's failures to the crash reporter. InitCrashHandler registers two callbacks:
 * one for internal errors, which shows and reports the error and then aborts the operation, and
 * one that marks a crash in the log. A flag shared by the calls of the internal error handler
 * keeps an error raised during reporting from starting a second report. The debug shortcuts at the
 * end set off these paths by hand.
 */
#include "CrashHandler.h"

#include "ErrorReporting.h"
#include "Exceptions.h"
#include "FlagGuard.h"
#include "Log.h"
#include "Settings.h"

#include <commonlib/DebugCrash.h>
#include <plotix_err/CrashHandler.h>

#include <QDir>
#include <QShortcut>
#include <QWidget>

#include <cstdlib>
#include <unistd.h>

namespace corla {
namespace {

constexpr int kDumpType = 0x145;  // data segments, handles, referenced memory, thread data
const char16_t kCrashHandlerSource[] = u"src/CrashHandler.cpp";
const char16_t kCrasherSource[] = u"src/QtDebugCrasher.cpp";

// True while ReportInternalError runs, so that the handler can recognise being entered again from
// inside it.
bool g_reportingInternalError = false;

// Never returns normally: both paths end in an AbortException, which unwinds the failed operation.
void InternalErrorHandler(const shr::InternalErrorException& error)
{
    shr::ScopedLogMessage scope(u"`anonymous-namespace'::InternalErrorHandler");
    // An error inside the reporting is only logged, since showing it the same way could fail again
    // without end.
    if (g_reportingInternalError) {
        // All five texts go through one arg() call, so a "%1" inside the error message is not
        // taken for a placeholder.
        const QString text =
            QStringLiteral("caption: %1, msg: %2, module: %3, file: %4, line: %5")
                .arg(QStringLiteral("Error while processing earlier error."),
                     error.message.IsEmpty() ? QStringLiteral("empty") : GStringToQString(error.message),
                     error.module.IsEmpty() ? QStringLiteral("Corla") : GStringToQString(error.module),
                     error.file.IsEmpty() ? QStringLiteral("(nullptr)") : GStringToQString(error.file),
                     QString::number(error.line));
        Log(shr::LOG_ERROR, text);
        throw shr::AbortException(shr::GString(), kCrashHandlerSource, 78);
    }
    {
        // The block ends the guard before CrashSimulate is called, so the flag covers the report
        // alone.
        FlagGuard guard(g_reportingInternalError);
        ReportInternalError(error, GetReportParent());
    }
    Log(shr::LOG_INFO, QStringLiteral("Calling CrashSimulate()"));
    plotix_err::CrashSimulate();
    Log(shr::LOG_INFO, QStringLiteral("throwing abort exception."));
    throw shr::AbortException(shr::GString(), kCrashHandlerSource, 99);
}

// Marks the crash in the log. After a fatal signal it runs in the signal
// handler, where only the logger's signal-safe line may be used.
void CrashCallback(void*, EXCEPTION_POINTERS* pointers)
{
    // A missing record or an exception code of 0 means that the callback was called without a
    // crash, and the ordinary scoped logging can be used.
    const bool fatal = pointers && pointers->ExceptionRecord && pointers->ExceptionRecord->ExceptionCode != 0;
    if (!fatal) {
        shr::ScopedLogMessage scope(u"`anonymous-namespace'::CrashCallback");
        return;
    }
    // Both lines are plain literals because a signal handler must not allocate memory or take
    // locks, which building a string could do.
    shr::g_Logger.SendFromSignal(shr::LOG_INFO, "Entering `anonymous-namespace'::CrashCallback");
    shr::g_Logger.SendFromSignal(shr::LOG_INFO, "Leaving `anonymous-namespace'::CrashCallback");
}

}  // namespace

std::vector<shr::GString> CrashSenderArguments(const QString& sharedFolder)
{
    std::vector<shr::GString> arguments;
    arguments.push_back(QStringToGString(sharedFolder + QStringLiteral("/corla.log")));
    const QString appLog = qEnvironmentVariable("CORLA-appLog");
    if (!appLog.isEmpty()) arguments.push_back(QStringToGString(appLog));
    arguments.push_back(u"/PRODUCT=Corla");
    arguments.push_back(u"/VERSION=1.0.199-64-bit");
    arguments.push_back(QStringToGString(QStringLiteral("/PROCESSID=%1").arg(static_cast<unsigned>(getpid()))));
    arguments.push_back(u"/SCREENSHOT=1");
    arguments.push_back(u"/DISPLAYPRODUCT=generic");
    return arguments;
}

// The folder is looked up first, so if that throws, no handler has been registered. It is created
// before Initialize is given the dump path inside it.
void InitCrashHandler()
{
    shr::ScopedLogMessage scope(u"corla::InitCrashHandler");
    const QString shared = GetSharedFolder();
    const std::vector<shr::GString> arguments = CrashSenderArguments(shared);
    const QString dump = shared + QStringLiteral("/corla.dmp");
    QDir().mkpath(shared);
    shr::CSystemInfo::Instance().InternalErrorHandler(InternalErrorHandler);
    plotix_err::Initialize(QStringToGString(dump), arguments, kDumpType, CrashCallback);
}

// The shortcuts are children of the widget and die with it. The crasher itself is given no parent,
// so its creator has to keep it alive for the keys to work and delete it afterwards.
QtDebugCrasher::QtDebugCrasher(QWidget* widget)
{
    auto make = [widget](int keys) {
        auto* shortcut = new QShortcut(QKeySequence(keys), widget);
        shortcut->setContext(Qt::WindowShortcut);
        return shortcut;
    };
    const int modifiers = Qt::CTRL | Qt::ALT | Qt::SHIFT;
    m_crash = make(modifiers | Qt::Key_F12);
    m_internalError = make(modifiers | Qt::Key_F11);
    m_assert = make(modifiers | Qt::Key_F10);
    connect(m_crash, &QShortcut::activated, this, &QtDebugCrasher::OnCrash);
    connect(m_internalError, &QShortcut::activated, this, &QtDebugCrasher::OnInternalError);
    connect(m_assert, &QShortcut::activated, this, &QtDebugCrasher::OnAssert);
}

void QtDebugCrasher::OnCrash()
{
    // Logged before the crash, as nothing after the next call can be relied on to run.
    Log(shr::LOG_DETAIL, QStringLiteral("Debug: Crash initiated."));
    shr::SimulateDebugCrash();
}

void QtDebugCrasher::OnInternalError()
{
    Log(shr::LOG_DETAIL, QStringLiteral("Debug: Throwing internal error."));
    ThrowInternal(kCrasherSource, 55);
}

void QtDebugCrasher::OnAssert()
{
    Log(shr::LOG_DETAIL, QStringLiteral("Debug: Asserting false."));
    ThrowInternal(kCrasherSource, 61);
}

}  // namespace corla
