#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// How long a test waits for something that must happen before it calls the
// wait a hang. It says nothing about speed: waits end as soon as the event
// comes, and a loaded two-core machine under the sanitizers is many times
// slower than a quiet one.
inline constexpr std::chrono::milliseconds kHangBound = std::chrono::seconds(60);

// Looks at `done` every `interval` from a thread without an event loop until
// it holds or kHangBound has passed; says whether it held.
template <class Predicate>
bool pollUntil(Predicate done, std::chrono::milliseconds interval = std::chrono::milliseconds(2))
{
    const auto deadline = std::chrono::steady_clock::now() + kHangBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace testsupport
