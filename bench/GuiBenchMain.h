// The main of benchmarks that draw or measure text: fonts and images want a
// GUI application; no window is opened.
#pragma once

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace benchsupport {

// With Application the widget application for benchmarks of windows and printing.
template <class Application = QGuiApplication>
int RunWithApplication(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

inline int RunWithGuiApplication(int argc, char** argv) { return RunWithApplication<QGuiApplication>(argc, argv); }

}  // namespace benchsupport
