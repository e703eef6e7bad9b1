#pragma once

// The main of benchmarks whose code needs a Qt application (widgets, timers).

#include <benchmark/benchmark.h>

#include <QApplication>

#include <functional>

namespace bench {

// Runs the benchmarks inside an offscreen application unless a platform is
// set; `tearDown` frees what they built while the application still stands.
inline int runWithQtApplication(int argc, char** argv, const std::function<void()>& tearDown)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tearDown();
    return 0;
}

} // namespace bench
