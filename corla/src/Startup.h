// Corla's start-up steps and the two ways a run ends: the log file, the
// web storage, and the accept and reject paths of the main dialog. The
// entry point (main.cpp) runs them in order inside one catch-all.
#pragma once

#include <QObject>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace vtio {
class BitmapFileWriter;
}

namespace corla {

class CorlaDlg;

// The whole run: the command line, the log, crash reporting, the main
// dialog over the owner window, the event loop, and the download or the
// cancel. Every run ends with 0: after a download, a cancel, or a failure
// that was reported.
int RunProgram(int argc, char** argv);

// Sends the log to "corla.log" in the shared folder (created when
// missing), started anew, every line with its thread id and time; the
// lines logged before it are written after "Main UI thread Id = ..." as
// "Early message: ..." lines. Throws when the folder cannot be made.
void SetUpLogFile();

// Keeps the pages' local storage in the shared folder, 1 GiB by default.
void EnableWebStorage();

// The accept path: downloads the dialog's area into the image that OK
// created, georeferences it, and hands it to the parent process (or, with
// none, saves the stand-alone PNG), then quits the event loop. A page
// without a layer ends silently, as a cancel. A download that fails or is
// cancelled removes the image (its file goes with the holder).
void DownloadAndHandOver(CorlaDlg& dialog, std::unique_ptr<vtio::BitmapFileWriter>& holder, std::uint32_t parent);

// The reject path: rethrows what a page callback of the dialog stored,
// else quits the event loop.
void EndRejected(const CorlaDlg& dialog);

// Runs the accept callback on the dialog's StartDownload and the reject
// callback on its rejected. A callback's exception cannot cross the event
// loop: it is kept, the loop is told to quit, and the entry point raises it
// with RethrowFailure once the loop has returned.
class QtDialogEnd : public QObject {
    Q_OBJECT
public:
    QtDialogEnd(CorlaDlg* dialog, std::function<void()> accept, std::function<void()> reject);

    void RethrowFailure() const;

public slots:
    void OnAccept();
    void OnReject();

private:
    void Run(const std::function<void()>& callback);

    std::function<void()> m_accept;
    std::function<void()> m_reject;
    std::exception_ptr m_failure;
};

}  // namespace corla
