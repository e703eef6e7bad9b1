#include "Workers.h"

#include <pthread.h>

#include <cstdio>
#include <exception>
#include <thread>

namespace platform {

namespace {
constexpr std::size_t kThreadNameBytes = 15;
}

Workers& Workers::sharedInstance()
{
    // Never destroyed: detached workers may still finish during exit.
    static Workers* instance = new Workers;
    return *instance;
}

void Workers::start(std::string name, std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        ++m_running;
    }
    try {
        std::thread([this, name = std::move(name), work = std::move(work)]() mutable {
            // Debuggers, top and the sanitizers' reports show the thread by
            // this name; the kernel keeps its first 15 bytes.
            ::pthread_setname_np(::pthread_self(), name.substr(0, kThreadNameBytes).c_str());
            try {
                work();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "Quenbar: worker %s ended with an exception: %s\n", name.c_str(), e.what());
            } catch (...) {
                std::fprintf(stderr, "Quenbar: worker %s ended with an unknown exception\n", name.c_str());
            }
            // What the work holds goes before it counts as finished: one who
            // waited for the workers may then free what those captures use.
            work = nullptr;
            finished();
        }).detach();
    } catch (...) {
        // No thread was made (no resources left): it is not running, and the caller learns why.
        finished();
        throw;
    }
}

void Workers::finished()
{
    std::lock_guard lock(m_mutex);
    if (--m_running == 0)
        m_idle.notify_all();
}

int Workers::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

bool Workers::waitForAll(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [this] { return m_running == 0; });
}

} // namespace platform
