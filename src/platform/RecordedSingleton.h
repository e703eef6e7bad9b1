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
        RecordedSingleton* instance = s_recorded.load();
        if (!instance)
            throw std::logic_error(std::string("no shared instance of ") + T::staticMetaObject.className());
        // Only a finished object is handed out, so the cast to T is sound here.
        return *static_cast<T*>(instance);
    }

protected:
    // Recorded as the base: while this runs or the destructor does, no T exists
    // to point at.
    RecordedSingleton()
    {
        RecordedSingleton* expected = nullptr;
        s_recorded.compare_exchange_strong(expected, this);
    }
    ~RecordedSingleton()
    {
        RecordedSingleton* self = this;
        s_recorded.compare_exchange_strong(self, nullptr);
    }
    RecordedSingleton(const RecordedSingleton&) = delete;
    RecordedSingleton& operator=(const RecordedSingleton&) = delete;

private:
    static inline std::atomic<RecordedSingleton*> s_recorded{nullptr};
};

} // namespace platform
