// Running the map downloader: its program beside ours, its command line
// and environment, the channel served while it runs, and the invisible
// modal dialog inside whose loop the exchange takes place.
//
// The channel is a local socket "corla-<pid>d" in the user's private
// runtime folder, owner-only. Each connection carries one request (see
// CorlaIpc.h); only the downloader process this program started, running
// as this user, is served: any other peer is logged and dropped before a
// byte is decoded. A request above kMaxRequestBytes, or a connection that
// stalls for kStallMs or closes short of its count, is logged and dropped;
// the transfer goes on. An error raised while a request is handled ends
// the transfer and travels on to the caller.
#pragma once

#include <corlaipc/CorlaIpc.h>
#include <corlaipc/Public.h>

#include <QDialog>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace corla {

// "corlau" beside the running program. The downloader is always taken
// from there, never from a path the environment names.
shr::GString FindCorlaProgram();

// The command line: "--owner=<id> --parent=<pid> [--extents=x0,y0,x1,y1] ",
// every item followed by one blank; the numbers of the extents with 17
// significant digits.
shr::GString CorlaCommandLine(unsigned long long owner, unsigned parent, const shr::Box2d* extents);
// The same items as program arguments.
QStringList CorlaArguments(const shr::GString& commandLine);
// The downloader's environment: ours with "CORLA-<key>=<value>" for each
// option added; null (inherit ours) without options.
std::unique_ptr<QProcessEnvironment> CorlaEnvironment(const IoTransfer& receiver);

// Starts the downloader, serves its channel until it ends and hands every
// decoded message to the receiver. Raises when the program cannot be
// started or a message handler raised; the downloader is never ended here.
void RunCorla(unsigned long long owner, IoTransfer& receiver, const shr::GString& program = FindCorlaProgram());

// The whole exchange: an invisible modal dialog over the owner disables
// it, starts the downloader once it is shown (the owner's window is the
// downloader's owner) and ends when the downloader has ended. Errors are
// reported through the application's error reporter. An empty receiver
// means a NullTransfer.
void RunTransfer(QWidget* owner, std::shared_ptr<IoTransfer> receiver,
                 const shr::GString& program = FindCorlaProgram());

// The invisible dialog of RunTransfer (modal, never put on the screen).
class WindowActivationProxy : public QDialog {
public:
    using Reporter = std::function<void()>;
    WindowActivationProxy(QWidget* owner, std::shared_ptr<IoTransfer> receiver, shr::GString program);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnStartTransfer();
    std::shared_ptr<IoTransfer> m_receiver;
    shr::GString m_program;
    bool m_firstShow = true;
};

}  // namespace corla
