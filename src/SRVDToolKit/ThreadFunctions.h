#pragma once

#include <functional>
#include <memory>

namespace SRVD {

// Runs the block on a new detached thread, after sleeping there for `delay`
// seconds when it is above 0; the caller never waits.
void detachBlock(std::function<void()> block, double delay = 0);
// The same for a prepared call, run by performInvocationAfterTimeInterval.
void detachInvocation(std::function<void()> invocation, double delay);

// Calls target->selector(object) on a new thread after the delay. The thread
// shares ownership of the target and copies the object, so both live until the
// call has run. A null target or member does nothing.
template <class Target, class Argument>
void detachNewThreadSelector(void (Target::*selector)(Argument), std::shared_ptr<Target> target,
                             std::decay_t<Argument> object, double delay)
{
    if (!selector || !target)
        return;
    detachInvocation(
        [selector, target = std::move(target), object = std::move(object)]() mutable { ((*target).*selector)(object); },
        delay);
}

// The bodies of the new threads.
void performInvocationAfterTimeInterval(double delay, const std::function<void()>& invocation);
void callBlockAfterTimeInterval(double delay, const std::function<void()>& block);

} // namespace SRVD
