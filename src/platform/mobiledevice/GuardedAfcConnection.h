#pragma once

#include "AfcConnection.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace platform::mobiledevice {

// A connection whose requests cannot hang: when requests are under way and the
// device has answered none of them within the bound, the connection is
// interrupted (they fail, and the connection is lost), and a holder on another
// thread can have the request under way given up after a short grace. A
// watcher thread lives as long as the object.
class GuardedAfcConnection final : public AfcConnection {
public:
    GuardedAfcConnection(std::shared_ptr<AfcConnection> inner, std::chrono::milliseconds answerBound);
    ~GuardedAfcConnection() override;
    GuardedAfcConnection(const GuardedAfcConnection&) = delete;
    GuardedAfcConnection& operator=(const GuardedAfcConnection&) = delete;

    bool deviceInfo(AfcInfo& info) override;
    bool fileInfo(const std::string& path, AfcInfo& info) override;
    bool readDirectory(const std::string& path, std::vector<std::string>& names) override;

    bool openFile(const std::string& path, AfcOpenMode mode, AfcFileHandle& handle) override;
    bool readFile(AfcFileHandle handle, char* buffer, std::size_t length, std::size_t& done) override;
    bool writeFile(AfcFileHandle handle, const char* buffer, std::size_t length, std::size_t& done) override;
    bool lockFile(AfcFileHandle handle, AfcLockOp op) override;
    bool closeFile(AfcFileHandle handle) override;

    bool makeDirectory(const std::string& path) override;
    bool removePath(const std::string& path) override;
    bool renamePath(const std::string& from, const std::string& to) override;
    bool makeLink(AfcLinkKind kind, const std::string& target, const std::string& linkPath) override;

    bool isLost() const override { return m_inner->isLost(); }
    bool stoppedAnswering() const override;
    void interrupt() override { m_inner->interrupt(); }

    // A new bound, for the request under way too. Any thread.
    void setAnswerBound(std::chrono::milliseconds answerBound);

    // Interrupts the connection once `grace` has passed, unless this object is
    // gone by then: a holder that is about to stop has that long to finish
    // the request it is in. Any thread.
    void interruptAfter(std::chrono::milliseconds grace);

    // How many requests were answered so far, and how long the first of
    // them (up to 32) typically took from sending to the answer: their
    // median, which one answer held up on a busy machine does not move (zero
    // before the first).
    std::size_t answeredRequests() const;
    std::chrono::microseconds typicalAnswerTime() const;

private:
    using Clock = std::chrono::steady_clock;

    template <class Request>
    bool guarded(Request request);
    void watch();

    const std::shared_ptr<AfcConnection> m_inner;
    mutable std::mutex m_mutex;
    std::chrono::milliseconds m_answerBound;
    std::condition_variable m_changed;
    // Requests under way, and when the last was sent or answered.
    int m_underWay = 0;
    Clock::time_point m_heardAt;
    // The connection was interrupted: nothing more is to be watched.
    bool m_gaveUp = false;
    // It was for the device's silence (not a holder's grace).
    bool m_silent = false;
    std::optional<Clock::time_point> m_interruptAt;
    // The watcher sleeps until told: nothing is under way and nothing is due.
    bool m_watcherIdle = false;
    bool m_closing = false;
    std::size_t m_answered = 0;
    std::vector<Clock::duration> m_firstAnswers;
    std::thread m_watcher;
};

} // namespace platform::mobiledevice
