#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace testsupport {

// A small file system of its own for a test: a tmpfs of `bytes` (full once
// they are written: writes fail with ENOSPC), or a read-only one (EROFS). It
// is mounted in a mount namespace of a helper process, which needs no
// privilege, and reached through that process's view of the file system, so
// that nothing is mounted where the rest of the machine looks. Where no such
// namespace can be made, path() is empty and skipReason() says why.
class ScratchDisk {
public:
    enum class Access { Writable, ReadOnly };

    ScratchDisk(const std::string& under, std::size_t bytes, Access access = Access::Writable);
    ~ScratchDisk();
    ScratchDisk(const ScratchDisk&) = delete;
    ScratchDisk& operator=(const ScratchDisk&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& relative) const { return m_path + "/" + relative; }
    const std::string& skipReason() const { return m_skipReason; }

private:
    pid_t m_holder = -1;
    // The holder lives until this end of its pipe is closed.
    int m_release = -1;
    std::string m_path;
    std::string m_skipReason;
};

} // namespace testsupport
