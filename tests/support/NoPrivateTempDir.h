#pragma once

#include "platform/Paths.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

// While alive, the process has no private temporary folder and cannot make
// one: $TMPDIR points at /proc, where no one, root included, can make a folder.
class NoPrivateTempDir {
public:
    NoPrivateTempDir()
    {
        if (const char* value = std::getenv("TMPDIR"))
            m_saved = value;
        platform::Paths::removeTempDir();
        ::setenv("TMPDIR", "/proc", 1);
    }
    ~NoPrivateTempDir()
    {
        if (m_saved)
            ::setenv("TMPDIR", m_saved->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    NoPrivateTempDir(const NoPrivateTempDir&) = delete;
    NoPrivateTempDir& operator=(const NoPrivateTempDir&) = delete;

private:
    std::optional<std::string> m_saved;
};

} // namespace testsupport
