#include "Check.h"

#include <cstdio>
#include <cstdlib>

namespace SRVD {

void checkFailed(const char* condition, const char* function, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: %s: check `%s' failed.\n", file, line, function, condition);
    std::fflush(stderr);
    std::abort();
}

} // namespace SRVD
