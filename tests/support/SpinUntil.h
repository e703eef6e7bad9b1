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
    while (!done() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

} // namespace testsupport
