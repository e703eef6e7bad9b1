#pragma once

namespace SRVD {

// Writes the failed condition, its function and place to standard error, then
// aborts. For preconditions whose breach would corrupt memory: unlike assert,
// such a check stays in every build type.
[[noreturn]] void checkFailed(const char* condition, const char* function, const char* file, int line);

} // namespace SRVD

#define SRVD_CHECK(condition)                                                                                          \
    ((condition) ? static_cast<void>(0) : ::SRVD::checkFailed(#condition, __func__, __FILE__, __LINE__))
