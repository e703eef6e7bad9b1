#include "DiskFlusher.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
void syncDescriptorOf(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return; // gone meanwhile: nothing left to keep
    ::fsync(fd);
    ::close(fd);
}
} // namespace

DiskFlusher::DiskFlusher(Sync sync) : m_sync(std::move(sync)) {}

DiskFlusher::~DiskFlusher()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void DiskFlusher::flush(const std::string& path)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.insert(path);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
}

void DiskFlusher::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
        if (m_pending.empty())
            return; // stopping, and nothing left
        const std::string path = std::move(m_pending.extract(m_pending.begin()).value());
        lock.unlock();
        m_sync(path);
        lock.lock();
    }
}

void DiskFlusher::syncFileAndFolder(const std::string& path)
{
    syncDescriptorOf(path, O_RDONLY);
    // The rename that put the file in place lives in its folder.
    const std::size_t slash = path.find_last_of('/');
    syncDescriptorOf(slash == std::string::npos ? "."
                     : slash == 0               ? "/"
                                                : path.substr(0, slash),
                     O_RDONLY | O_DIRECTORY);
}

} // namespace platform
