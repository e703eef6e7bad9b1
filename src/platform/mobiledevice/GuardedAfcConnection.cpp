#include "GuardedAfcConnection.h"

#include <algorithm>

namespace platform::mobiledevice {

namespace {
// The answers whose times tell how quickly the device answers.
constexpr std::size_t kTimedAnswers = 32;
} // namespace

GuardedAfcConnection::GuardedAfcConnection(std::shared_ptr<AfcConnection> inner, std::chrono::milliseconds answerBound)
    : m_inner(std::move(inner)), m_answerBound(answerBound), m_watcher([this] { watch(); })
{
}

GuardedAfcConnection::~GuardedAfcConnection()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_one();
    m_watcher.join();
}

template <class Request>
bool GuardedAfcConnection::guarded(Request request)
{
    const Clock::time_point sent = Clock::now();
    {
        std::lock_guard lock(m_mutex);
        ++m_underWay;
        m_heardAt = sent;
        if (m_watcherIdle) {
            m_watcherIdle = false;
            m_changed.notify_one();
        }
    }
    const bool answered = request();
    const Clock::time_point back = Clock::now();
    std::lock_guard lock(m_mutex);
    --m_underWay;
    m_heardAt = back;
    ++m_answered;
    if (m_firstAnswers.size() < kTimedAnswers)
        m_firstAnswers.push_back(back - sent);
    return answered;
}

void GuardedAfcConnection::setAnswerBound(std::chrono::milliseconds answerBound)
{
    {
        std::lock_guard lock(m_mutex);
        m_answerBound = answerBound;
        m_watcherIdle = false;
    }
    m_changed.notify_one();
}

std::size_t GuardedAfcConnection::answeredRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_answered;
}

std::chrono::microseconds GuardedAfcConnection::typicalAnswerTime() const
{
    std::vector<Clock::duration> times;
    {
        std::lock_guard lock(m_mutex);
        times = m_firstAnswers;
    }
    if (times.empty())
        return std::chrono::microseconds(0);
    const auto middle = times.begin() + std::ptrdiff_t(times.size() / 2);
    std::nth_element(times.begin(), middle, times.end());
    return std::chrono::duration_cast<std::chrono::microseconds>(*middle);
}

void GuardedAfcConnection::interruptAfter(std::chrono::milliseconds grace)
{
    {
        std::lock_guard lock(m_mutex);
        const Clock::time_point due = Clock::now() + grace;
        if (m_interruptAt && *m_interruptAt <= due)
            return;
        m_interruptAt = due;
        m_watcherIdle = false;
    }
    m_changed.notify_one();
}

// The deadline is only looked at when it falls due, so the requests
// themselves never wake this thread but the first after a pause. Holders on
// several threads may have requests under way at once: the device must answer
// one of them within the bound.
void GuardedAfcConnection::watch()
{
    std::unique_lock lock(m_mutex);
    while (!m_closing) {
        std::optional<Clock::time_point> due = m_interruptAt;
        bool silence = false;
        if (m_underWay > 0 && !m_gaveUp && (!due || m_heardAt + m_answerBound < *due)) {
            due = m_heardAt + m_answerBound;
            silence = true;
        }
        if (!due) {
            m_watcherIdle = true;
            m_changed.wait(lock, [this] { return m_closing || !m_watcherIdle; });
            continue;
        }
        if (Clock::now() < *due) {
            m_changed.wait_until(lock, *due);
            continue;
        }
        // Nothing more is due: an interrupted connection fails every later request at once.
        m_interruptAt.reset();
        m_gaveUp = true;
        m_silent = m_silent || silence;
        m_inner->interrupt();
    }
}

bool GuardedAfcConnection::stoppedAnswering() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_silent)
            return true;
    }
    return m_inner->stoppedAnswering();
}

bool GuardedAfcConnection::deviceInfo(AfcInfo& info)
{
    return guarded([&] { return m_inner->deviceInfo(info); });
}

bool GuardedAfcConnection::fileInfo(const std::string& path, AfcInfo& info)
{
    return guarded([&] { return m_inner->fileInfo(path, info); });
}

bool GuardedAfcConnection::readDirectory(const std::string& path, std::vector<std::string>& names)
{
    return guarded([&] { return m_inner->readDirectory(path, names); });
}

bool GuardedAfcConnection::openFile(const std::string& path, AfcOpenMode mode, AfcFileHandle& handle)
{
    return guarded([&] { return m_inner->openFile(path, mode, handle); });
}

bool GuardedAfcConnection::readFile(AfcFileHandle handle, char* buffer, std::size_t length, std::size_t& done)
{
    return guarded([&] { return m_inner->readFile(handle, buffer, length, done); });
}

bool GuardedAfcConnection::writeFile(AfcFileHandle handle, const char* buffer, std::size_t length, std::size_t& done)
{
    return guarded([&] { return m_inner->writeFile(handle, buffer, length, done); });
}

bool GuardedAfcConnection::lockFile(AfcFileHandle handle, AfcLockOp op)
{
    return guarded([&] { return m_inner->lockFile(handle, op); });
}

bool GuardedAfcConnection::closeFile(AfcFileHandle handle)
{
    return guarded([&] { return m_inner->closeFile(handle); });
}

bool GuardedAfcConnection::makeDirectory(const std::string& path)
{
    return guarded([&] { return m_inner->makeDirectory(path); });
}

bool GuardedAfcConnection::removePath(const std::string& path)
{
    return guarded([&] { return m_inner->removePath(path); });
}

bool GuardedAfcConnection::renamePath(const std::string& from, const std::string& to)
{
    return guarded([&] { return m_inner->renamePath(from, to); });
}

bool GuardedAfcConnection::makeLink(AfcLinkKind kind, const std::string& target, const std::string& linkPath)
{
    return guarded([&] { return m_inner->makeLink(kind, target, linkPath); });
}

} // namespace platform::mobiledevice
