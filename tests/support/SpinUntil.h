#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

namespace testsupport {

// Serves the event loop until `done` holds or 20 seconds have passed.
template <class Predicate>
bool spinUntil(Predicate done)
{
    QElapsedTimer timer;
    timer.start();
    // What `done` said last, not asked again: it may change between two looks.
    bool held = done();
    while (!held && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        held = done();
    }
    return held;
}

} // namespace testsupport
