// One Qt application for the whole test program, on the offscreen platform.
#pragma once

#include <QApplication>
#include <QCoreApplication>

inline void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "view_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A first base or member of a fixture, so that the application is there
// before its windows.
struct AppFirst {
    AppFirst() { EnsureApp(); }
};
