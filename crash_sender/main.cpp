// VTCrashu: the crash-report sender, started by a crashed program with the
// report's files and switches.
#include "SenderRun.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Taken before Qt removes the switches it knows from the vector.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QApplication application(argc, argv);
    // On a platform that shows no windows nobody can answer the questions:
    // the sender ends at once instead of waiting unseen.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return 0;
    Q_INIT_RESOURCE(vtcrash);
    vtcrash::RunSender(arguments, vtcrash::DefaultEnvironment());
    return 0;
}
