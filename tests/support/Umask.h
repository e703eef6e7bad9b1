#pragma once

#include <sys/stat.h>

#include <string>

namespace testsupport {

// The process's umask while alive.
class Umask {
public:
    explicit Umask(mode_t mask) : m_saved(::umask(mask)) {}
    ~Umask() { ::umask(m_saved); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

    // The permission bits of the file at `path` (0 when there is none).
    static unsigned permissionsOf(const std::string& path)
    {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    }

private:
    mode_t m_saved;
};

} // namespace testsupport
