#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace platform {

// Hands work to the main thread. The program's interface state lives there;
// workers post each interface step and wait only when they need an answer.
class Dispatcher {
public:
    using Task = std::function<void()>;

    virtual ~Dispatcher() = default;

    // Runs `task` on the main thread later, in posting order.
    virtual void post(Task task) = 0;
    // Runs `task` on the main thread and returns when it has run; inline when
    // called on the main thread. An exception thrown by the task reaches the caller.
    virtual void postAndWait(Task task) = 0;
    // Runs `task` on the main thread after `ms` milliseconds.
    virtual void after(int ms, Task task) = 0;
    virtual bool isMainThread() const = 0;

    // postAndWait with a result.
    template <class F>
    auto call(F&& f) -> std::invoke_result_t<F>
    {
        using R = std::invoke_result_t<F>;
        if constexpr (std::is_void_v<R>) {
            postAndWait(std::forward<F>(f));
        } else {
            std::optional<R> result;
            postAndWait([&] { result.emplace(f()); });
            return std::move(*result);
        }
    }

    // The process's dispatcher; main installs it before anything posts.
    static Dispatcher& sharedInstance();
    static void setSharedInstance(Dispatcher* dispatcher);
};

} // namespace platform
