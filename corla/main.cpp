// corlau: the online-map download program. The program that starts it
// passes "--owner=" (the window to stay above), "--parent=" (its process
// id, whose channel gets the download and the help requests) and
// optionally "--extents=" (the area to show), and its options as
// "CORLA-<key>" environment entries.
#include "CrashHandler.h"
#include "ErrorReporting.h"
#include "Log.h"
#include "Settings.h"
#include "Startup.h"
#include "io/corla/CorlaIpc.h"

#include <commonlib/Logger.h>
#include <commonlib/NullHelp.h>
#include <commonlib/Vec2d.h>

#include <QApplication>

#include <memory>
#include <optional>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    shr::g_Logger.Enable(true);
    std::shared_ptr<shr::IHelp> help;
    std::optional<shr::Box2d> extents;
    try {
        corla::ReadCommandLine(argc, argv);
        corla::SetUpLogFile();
        corla::InitCrashHandler();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        const std::uint32_t parent = corla::GetParentProcessId();
        help = parent ? corla::CreateHelpProxy(parent) : std::make_shared<shr::NullHelp>();
        corla::Extents given{};
        if (corla::GetExtents(given)) extents = shr::Box2d(given.minX, given.minY, given.maxX, given.maxY);
        if (!corla::GetOwnerWindow()) corla::Log(4, QStringLiteral("Corla running without an owner window."));
        // The download window is not part of this program yet: without it
        // there is nothing to download, and the run ends here.
        corla::Log(4, QStringLiteral("Corla ends: there is no download window to show."));
    } catch (...) {
        corla::ReportCurrentException(nullptr);
    }
    return 0;
}
