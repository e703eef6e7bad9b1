#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace SRVD {

// Debugging aids of the running process.
class Debug {
public:
    static Debug& sharedInstance();

    // The calling thread's stack, one symbol text per frame (at most 100).
    QStringList backtrace() const;
    // Whether the pointer is a live C++ object of a polymorphic class (null
    // counts as valid). A pointer to unmapped memory gives false without ending
    // the process. One probe runs at a time.
    bool isValidInstance(const void* pointer) const;
    // The process's resident memory as text; null when it cannot be read.
    QString residentMemoryUsage() const;
    // "%.2f GB", "%.2f MB", "%.2f KB" (decimal units) or "%.0f bytes".
    static QString memoryUsageText(std::uint64_t bytes);

private:
    Debug() = default;
};

} // namespace SRVD
