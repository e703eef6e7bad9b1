#pragma once

namespace platform {
class Exception;
}

namespace SRVD {

// Crash hooks: a fatal signal or an uncaught exception leaves the report
// "exception.plist" in the crash-report folder (CrashReport::reportsFolder()),
// which CrashReport::currentCrashReport() reads on a later run.

using ApplicationMain = int (*)(int argc, char** argv);

// Installs the uncaught-exception hook and the signal handlers for SIGABRT,
// SIGBUS, SIGSEGV, SIGILL, SIGFPE and SIGPIPE, then runs the application's
// main and returns its result. Meant as the body of a program's entry point.
int installCrashHandlers(int argc, char** argv, ApplicationMain applicationMain);

// Installs crashSignalHandler for the signal, unless the signal is ignored;
// returns sigaction's result (0 when left ignored).
int installSignalHandler(int signalNumber);

// Writes the signal report with async-signal-safe calls only, then raises the
// signal again with its default action, so that the crash still ends the process.
void crashSignalHandler(int signalNumber);

// Writes the exception report and ends the process with status 1; returns when
// the report cannot be written.
void uncaughtExceptionHandler(const platform::Exception& exception);

} // namespace SRVD
