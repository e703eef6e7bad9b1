#include "Dispatcher.h"

#include <atomic>
#include <stdexcept>

namespace platform {

namespace {
std::atomic<Dispatcher*> g_shared{nullptr};
}

Dispatcher& Dispatcher::sharedInstance()
{
    Dispatcher* dispatcher = g_shared.load();
    if (!dispatcher)
        throw std::logic_error("no dispatcher installed");
    return *dispatcher;
}

void Dispatcher::setSharedInstance(Dispatcher* dispatcher)
{
    g_shared.store(dispatcher);
}

} // namespace platform
