#pragma once

#include "support/HangBound.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace testsupport {

// Serves the event loop until `done` holds or `limitMs` have passed.
template <class Predicate>
bool spinUntil(Predicate done, int limitMs = static_cast<int>(kHangBound.count()))
{
    QElapsedTimer timer;
    timer.start();
    // What `done` said last, not asked again: it may change between two looks.
    bool held = done();
    while (!held && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        held = done();
    }
    return held;
}

} // namespace testsupport
