#pragma once

#include <atomic>
#include <stdexcept>
#include <string>

namespace platform {

// The process-wide controllers are made once, by main, with their
// collaborators; the first one made is the one `sharedInstance()` returns from
// then on, until it is destroyed. Tests make their own with fakes.
template <class T>
class RecordedSingleton {
public:
    static T& sharedInstance()
    {
        T* instance = s_recorded.load();
        if (!instance)
            throw std::logic_error(std::string("no shared instance of ") + T::staticMetaObject.className());
        return *instance;
    }

protected:
    RecordedSingleton()
    {
        T* expected = nullptr;
        s_recorded.compare_exchange_strong(expected, static_cast<T*>(this));
    }
    ~RecordedSingleton()
    {
        T* self = static_cast<T*>(this);
        s_recorded.compare_exchange_strong(self, nullptr);
    }
    RecordedSingleton(const RecordedSingleton&) = delete;
    RecordedSingleton& operator=(const RecordedSingleton&) = delete;

private:
    static inline std::atomic<T*> s_recorded{nullptr};
};

} // namespace platform
