// One Qt application for the whole test program, on the offscreen platform.
#pragma once

#include <QApplication>

inline void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "commonguilib_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}
