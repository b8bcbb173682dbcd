// What the tests of the object dialogs share: the widget application.
#pragma once

#include <QApplication>

#include <vector>

namespace uitest {

// The widget application of the test program, made once.
inline void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "objects_ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

}  // namespace uitest
