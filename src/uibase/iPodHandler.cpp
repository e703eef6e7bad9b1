/*
 * Holds the process-wide handler in an atomic pointer without owning it; while that is null,
 * callers share one NoMediaLibrary.
 */
#include "iPodHandler.h"

#include "NoMediaLibrary.h"

#include <atomic>

namespace {
std::atomic<iPodHandler*> g_installed{nullptr};
}

iPodHandler& iPodHandler::sharedInstance()
{
    if (iPodHandler* handler = g_installed.load())
        return *handler;
    static NoMediaLibrary none;
    return none;
}

void iPodHandler::setSharedInstance(iPodHandler* handler)
{
    g_installed.store(handler);
}
