/*
 * Runs the sender from start to end. RunSender takes the lock, clears leftovers, fills the state
 * from defaults, option file and command line, and hands it to Run. Run turns away a crash that
 * was reported recently, takes the picture, asks the user, transmits with retries and finally
 * deletes the temporary files. SenderState is the shared store that all steps read and write;
 * `stop` ends the loops, and `errorText` collects the messages that are shown.
 */
#include "SenderRun.h"

#include "Common/HttpUtil.h"
#include "CrashLocation.h"
#include "Dialogs.h"
#include "Options.h"
#include "ReportContents.h"
#include "ScreenPicture.h"
#include "Transmission.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

#include <unistd.h>

namespace vtcrash {

namespace {

const char kRetryQuestion[] =
    "Repeated failures to transmit may indicate (1) the server is not currently available; (2) this program can't use "
    "the Internet because of network security and/or proxy features on your network; or (3) there may be problems with "
    "the Internet connection.\n\nDo you want to try again to transmit the error report?";

// The first name opens a sentence and so has a fallback with a capital letter; the other two stand
// inside sentences.
QString RepeatMessage(const SenderState& state)
{
    return QStringLiteral(
               "ATTENTION:\n\n%1 has encountered an 'unhandled exception' error and was closed unexpectedly. Vantrel "
               "Software apologizes for any inconvenience this may cause. \n\nIt appears that you recently sent an error "
               "report to Vantrel Software with information about this problem.  You don't need to send another error "
               "report at this time. Thank you for your patience. \n\nAt Vantrel Software, we are constantly working to "
               "improve our software. To find out if there is a newer version of %2 that might fix the problem you've "
               "encountered, you can use the 'Check For Update' item in the program's Help menu the next time you run "
               "%3. \n")
        .arg(state.DisplayName(QStringLiteral("Your Vantrel Software program")),
             state.DisplayName(QStringLiteral("the program")), state.DisplayName(QStringLiteral("the program")));
}

QString ClosingMessage(const SenderState& state)
{
    const QString name = state.DisplayName(QStringLiteral("the program"));
    return QStringLiteral(
               "At Vantrel Software, we are constantly working to improve our software. \n\nTo find out if there is "
               "already a newer version of %1 that may fix the problem you've encountered, you can use the 'Check For "
               "Update' item in the program's Help menu the next time you run %2. \n")
        .arg(name, name);
}

// Comments and e-mail address, asked once per run; false ends the question loop.
bool DoCollectInfo(SenderState& state, SenderUi& ui)
{
    if (!state.commentsPath.isEmpty()) return true;
    QString comments, email;
    if (!ui.CollectComments(comments, email)) return false;
    QString writeError;
    const bool ok = WriteCommentsFile(state, comments, email, writeError);
    // A failed write is shown, but `ok` is still true and the report goes on without comments.
    // False comes from a missing temporary folder; that message is in the error text, which Run
    // shows at its end.
    if (!writeError.isEmpty()) ui.ShowError(writeError);
    return ok;
}

// A repeat returns before any temporary file or connection exists, so it needs none of the cleanup
// below. Once the question loop has started, each way out of it leads through that cleanup.
void Run(SenderState& state, SenderUi& ui)
{
    state.location = ReadCrashLocation(state.reportFiles);
    if (IsRecentRepeat(state.location)) {
        ui.ShowMessage(RepeatMessage(state));
        return;
    }
    // Taken before AskToSend, so the question dialog is not yet on the screen, and before the
    // comments file is written, so the picture appears in its file list.
    TakeScreenPicture(state);

    CHttpUtil http;
    ReportTransmission transmission(state, ui, http);
    bool finished = false;
    // Showing the details leads back to the question. Refusing, or cancelling the comments, leaves
    // the loop; once sending has begun, the inner loop ends with `finished` set and the question
    // does not return.
    while (!state.stop && !finished) {
        ui.CloseProgress();
        const SenderUi::Answer answer = ui.AskToSend();
        if (answer == SenderUi::Answer::Details) {
            ui.ShowDetails();
            continue;
        }
        if (answer == SenderUi::Answer::DontSend || !DoCollectInfo(state, ui)) break;
        // Each retry uses the same comments and files. A "yes" starts another attempt unless
        // `stop` was set meanwhile; a "no" sets it.
        for (;;) {
            const bool sent = transmission.DoSendRerport();
            ui.CloseProgress();
            if (!state.errorText.isEmpty()) ui.ShowError();
            if (sent) {
                // Recorded only after success, so a crash whose report failed is not turned away
                // as a repeat next time.
                StoreLastReport(state.location);
                finished = true;
                break;
            }
            if (ui.AskYesNo(QString::fromLatin1(kRetryQuestion))) {
                if (!state.stop) continue;
            } else {
                state.stop = true;
            }
            finished = true;
            break;
        }
    }

    ui.CloseProgress();
    http.StopSession();
    // An empty path is ignored, so these calls also fit a run that never made the files.
    DeleteTemporaryFile(state.archivePath);
    // The path is set even when writing failed, possibly because another file already had that
    // name; the flag keeps such a file from being deleted.
    if (state.commentsWritten) DeleteTemporaryFile(state.commentsPath);
    DeleteTemporaryFile(state.picturePath);
    if (!state.errorText.isEmpty()) ui.ShowError();
    // Also shown when the user chose not to send.
    if (!state.Text(QStringLiteral("PRODUCT")).isEmpty()) ui.ShowMessage(ClosingMessage(state));
}

}  // namespace

RunEnvironment DefaultEnvironment()
{
    RunEnvironment environment;
    // The final slash is needed because OptionFilePath appends the file name directly.
    environment.programFolder = QCoreApplication::applicationDirPath() + u'/';
    char buffer[4096];
    // If getcwd fails, for instance on a path longer than the buffer, the folder stays empty and
    // ParseCommandLine refuses relative file paths.
    if (::getcwd(buffer, sizeof buffer)) environment.currentFolder = QString::fromLocal8Bit(buffer);
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) runtime = QDir::tempPath();
    environment.lockPath = runtime + QStringLiteral("/VTCrash.lock");
    return environment;
}

// Returns 0 on each path, so the exit code does not tell whether a report was sent.
int RunSender(const QStringList& arguments, const RunEnvironment& environment)
{
    QLockFile lock(environment.lockPath);
    // Turns off expiry by age: the user may leave a dialog open for long, and the lock must hold
    // all that time.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        QApplication::beep();
        return 0;
    }

    // Only one sender of the user runs now: what earlier ones left is stale.
    RemoveStaleTemporaryFiles();
    // Declared after the lock and before the state, so on return the signal actions are restored
    // while the lock is still held.
    const TemporaryFileGuard guard;

    SenderState state;
    state.programFolder = environment.programFolder;
    SenderUi ui(state);
    if (!ui.LoadResources()) {
        ui.ShowError();
        return 0;
    }
    // The order sets the precedence: the option file overrides the defaults, and the command line
    // overrides both.
    SetDefaultPrompts(state);
    ReadOptionsFile(state);
    // mid(1) drops the program path. The required options are checked only when parsing succeeded.
    if (!ParseCommandLine(state, arguments.mid(1), environment.currentFolder) || !CheckRequiredOptions(state)) {
        ui.ShowError();
        return 0;
    }
    Run(state, ui);
    return 0;
}

}  // namespace vtcrash
