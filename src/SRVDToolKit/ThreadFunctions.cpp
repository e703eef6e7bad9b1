#include "ThreadFunctions.h"

#include "platform/Workers.h"

#include <chrono>
#include <thread>

namespace SRVD {

namespace {
void sleepFor(double delay)
{
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long long>(delay * 1000000)));
}
} // namespace

void detachBlock(std::function<void()> block, double delay)
{
    platform::Workers::sharedInstance().start(
        "detached block", [block = std::move(block), delay] { callBlockAfterTimeInterval(delay, block); });
}

void detachInvocation(std::function<void()> invocation, double delay)
{
    platform::Workers::sharedInstance().start("detached call", [invocation = std::move(invocation), delay] {
        performInvocationAfterTimeInterval(delay, invocation);
    });
}

void performInvocationAfterTimeInterval(double delay, const std::function<void()>& invocation)
{
    sleepFor(delay);
    invocation();
}

void callBlockAfterTimeInterval(double delay, const std::function<void()>& block)
{
    sleepFor(delay);
    block();
}

} // namespace SRVD
