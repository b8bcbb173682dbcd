/*
 * Carries a run from the command line to the exit code. RunProgram prepares settings, log, crash
 * handling and storage, builds the dialog and its helpers, then enters the event loop; QtDialogEnd
 * routes the dialog's two signals to DownloadAndHandOver or EndRejected. The image holder is a
 * local of RunProgram, shared by address with the dialog and by reference with the accept path.
 * Failures in those callbacks are stored and raised again after the loop, so they reach the same
 * report as start-up failures.
 */
#include "Startup.h"

#include "CorlaDlg.h"
#include "CrashHandler.h"
#include "ErrorReporting.h"
#include "OwnerWindow.h"
#include "PositionLibBridge.h"
#include "Download.h"
#include "Exceptions.h"
#include "ExportToApp.h"
#include "Log.h"
#include "Settings.h"
#include <corlaipc/CorlaIpc.h>

#include <commonlib/NullHelp.h>
#include <commonlib/Vec2d.h>
#include <vtexchange/BitmapFile.h>
#include <winapi/debugapi.h>

#include <QApplication>
#include <QDir>
#include <QThread>
#include <QWebSettings>

#include <cstdlib>

namespace corla {

void SetUpLogFile()
{
    const QString folder = GetSharedFolder();
    if (!QDir().mkpath(folder))
        throw Exception(u"src/main.cpp", 84, QStringToGString(QStringLiteral("Unable to create folder %1").arg(folder)));
    const QString file = folder + QStringLiteral("/corla.log");
    // Copied before the logger gets its file, to be written back below. Trimming matters because a
    // trailing newline would give an empty last entry in the split.
    const QString early = GStringToQString(shr::g_Logger.GetBufferedMessages()).trimmed();
    shr::g_Logger.SetOutputFile(QStringToGString(file), false);
    shr::g_Logger.SetTypeMask(shr::LOG_ALL);
    shr::g_Logger.SetPrefixes(true, true);
    Log(4, QStringLiteral("Main UI thread Id = %1")
               .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()), 0, 16));
    if (early.isEmpty()) return;
    for (const QString& line : early.split(QLatin1Char('\n'))) Log(4, QStringLiteral("Early message: %1").arg(line));
}

void EnableWebStorage()
{
    QWebSettings::enablePersistentStorage(GetSharedFolder());
    QWebSettings::setOfflineStorageDefaultQuota(qint64(1) << 30);
}

void DownloadAndHandOver(CorlaDlg& dialog, std::unique_ptr<vtio::BitmapFileWriter>& holder, std::uint32_t parent)
{
    const QVariantMap layer = dialog.GetCurrentLayer();
    if (layer.isEmpty()) ThrowAbort(u"src/main.cpp", __LINE__);
    QVariantMap mapInfo;
    try {
        mapInfo = DownloadMap(&dialog, dialog.GetPreviewPage(), MakeLayerTitle(layer), dialog.GetSelectedScale(), holder);
    } catch (...) {
        // A download that did not end well leaves nothing behind for anyone.
        holder.reset();
        throw;
    }
    if (!holder) ThrowInternal(u"src/main.cpp", __LINE__, u"The download left no image.");
    // Georeferencing comes before either way out, so the exported image and the stand-alone one
    // are both given their position first.
    GeoreferenceDownload(*holder, layer, mapInfo);
    if (parent != 0)
        ExportToApp(parent, layer, holder, mapInfo);
    else
        SaveStandAloneImage(*holder);
    // Reached on success only; when something above throws, QtDialogEnd::Run stops the loop
    // instead.
    QCoreApplication::quit();
}

void EndRejected(const CorlaDlg& dialog)
{
    // The rethrown exception lands in QtDialogEnd::Run, which keeps it and quits, so the loop ends
    // on both branches.
    if (const std::exception_ptr stored = dialog.GetStoredException()) std::rethrow_exception(stored);
    QCoreApplication::quit();
}

QtDialogEnd::QtDialogEnd(CorlaDlg* dialog, std::function<void()> accept, std::function<void()> reject)
    : m_accept(std::move(accept)), m_reject(std::move(reject))
{
    connect(dialog, &CorlaDlg::StartDownload, this, &QtDialogEnd::OnAccept);
    connect(dialog, &QDialog::rejected, this, &QtDialogEnd::OnReject);
}

void QtDialogEnd::Run(const std::function<void()>& callback)
{
    try {
        callback();
    } catch (...) {
        // The first failure wins: a later one, perhaps only a consequence, does not replace it,
        // but the loop is told to quit each time.
        if (!m_failure) m_failure = std::current_exception();
        QCoreApplication::quit();
    }
}

void QtDialogEnd::OnAccept() { Run(m_accept); }

void QtDialogEnd::OnReject() { Run(m_reject); }

void QtDialogEnd::RethrowFailure() const
{
    if (m_failure) std::rethrow_exception(m_failure);
}

int RunProgram(int argc, char** argv)
{
    if (const char* debug = std::getenv("CORLA-DEBUG"); debug && *debug) ::DebugBreak();
    auto app = std::make_unique<QApplication>(argc, argv);
    shr::g_Logger.Enable(true);

    // These are declared outside the try block so that the catch can still use the dialog as the
    // parent of its report, and so that the teardown below controls their order.
    std::shared_ptr<shr::IHelp> help;
    std::unique_ptr<shr::Box2d> extents;
    std::unique_ptr<vtio::BitmapFileWriter> bitmap;
    std::unique_ptr<CorlaDlg> dialog;
    std::unique_ptr<QtPositionLib> bridge;
    std::unique_ptr<QtDebugCrasher> crasher;
    std::unique_ptr<QtDialogEnd> end;
    try {
        ReadCommandLine(argc, argv);
        SetUpLogFile();
        InitCrashHandler();
        EnableWebStorage();
        // Closing or hiding the dialog must not end the loop by itself, as the accept path may
        // still be at work; the loop ends through the explicit quit calls.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        const std::uint32_t parent = GetParentProcessId();
        help = parent ? CreateHelpProxy(parent) : std::make_shared<shr::NullHelp>();
        Extents given{};
        if (GetExtents(given))
            extents = std::make_unique<shr::Box2d>(shr::Vec2d{given.minX, given.minY}, shr::Vec2d{given.maxX, given.maxY});

        // The dialog gets the address of the holder, the same one the accept callback later reads,
        // so bitmap has to stay in place until both are finished.
        dialog = std::make_unique<CorlaDlg>(extents.get(), help, &bitmap);
        dialog->setWindowModality(Qt::NonModal);
        bridge = std::make_unique<QtPositionLib>();
        ConnectCoordinateBridge(bridge.get(), dialog->GetPreviewPage());
        SetReportParent(dialog.get());
        crasher = std::make_unique<QtDebugCrasher>(dialog.get());
        // The owner is set before the window is first shown: taken after,
        // it needs the window unmapped and mapped again at once, which a
        // window manager that has not yet taken the first map can lose,
        // leaving the window never shown.
        const std::int64_t owner = GetOwnerWindow();
        if (owner != 0)
            SetWindowOwner(dialog.get(), owner);
        else
            Log(4, QStringLiteral("Corla running without an owner window."));
        dialog->show();
        // Centering is only the fallback for a window without restored geometry that has an owner;
        // the on-screen correction then applies in every case.
        if (!RestoreWindowGeometry(dialog.get()) && owner != 0) CenterOverWindow(dialog.get(), owner);
        KeepWindowOnScreen(dialog.get());

        CorlaDlg& dlg = *dialog;
        end = std::make_unique<QtDialogEnd>(
            dialog.get(), [&dlg, &bitmap, parent] { DownloadAndHandOver(dlg, bitmap, parent); },
            [&dlg] { EndRejected(dlg); });
        QApplication::exec();
        // Raised inside the try block on purpose, so the catch below reports it like a start-up
        // failure.
        end->RethrowFailure();
    } catch (...) {
        // The dialog is still null here if the failure came before it was built.
        ReportCurrentException(dialog.get());
        QCoreApplication::quit();
    }
    // The order matters. The signal handler goes first, as its callbacks refer to the dialog and
    // the image; the report parent is cleared before the dialog it points to is destroyed; and the
    // application object goes last, because widgets need it while they exist.
    end.reset();
    crasher.reset();
    bridge.reset();
    bitmap.reset();
    extents.reset();
    help.reset();
    SetReportParent(nullptr);
    dialog.reset();
    app.reset();
    return 0;
}

}  // namespace corla
