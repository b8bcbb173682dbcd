// A program that runs Corla's crash set-up and then fails as its first
// argument says, for the crash tests:
//   crash     the debug crash (a fatal signal)
//   internal  an internal error; its box is answered, the abort is caught
//   nested    an internal error raised while the first one's box is open
// It logs into the shared folder's "corla.log" and prints what the tests
// check as "key=value" lines.
#include "CrashHandler.h"
#include "Exceptions.h"
#include "Settings.h"
#include "TextConversion.h"

#include <commonlib/DebugCrash.h>
#include <commonlib/Logger.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    const QString shared = corla::GetSharedFolder();
    QDir().mkpath(shared);
    shr::g_Logger.Enable(true);
    shr::g_Logger.SetOutputFile(corla::QStringToGString(shared + "/corla.log"), true);
    corla::InitCrashHandler();
    std::printf("initialised=1\n");
    std::fflush(stdout);

    if (std::strcmp(argv[1], "crash") == 0) shr::SimulateDebugCrash();

    QApplication app(argc, argv);
    const bool nested = std::strcmp(argv[1], "nested") == 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        std::printf("box=%s|%s\n", box->windowTitle().toUtf8().constData(),
                    box->text().replace('\n', '|').toUtf8().constData());
        std::printf("icon=%d\n", static_cast<int>(box->icon()));
        if (nested) {
            try {
                corla::ThrowInternal(u"src/Nested.cpp", 7, u"second");
            } catch (const shr::AbortException& e) {
                std::printf("nested_abort_line=%d\n", e.line);
            }
        }
        std::fflush(stdout);
        box->accept();
    });
    answer.start(20);
    try {
        corla::ThrowInternal(u"src/QtDebugCrasher.cpp", 55, u"first");
    } catch (const shr::AbortException& e) {
        std::printf("abort_line=%d\n", e.line);
    }
    return 0;
}
