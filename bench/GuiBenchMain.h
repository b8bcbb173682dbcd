// The main of benchmarks that draw or measure text: fonts and images want a
// GUI application; no window is opened.
#pragma once

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace benchsupport {

inline int RunWithGuiApplication(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchsupport
