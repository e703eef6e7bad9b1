#include "Tracer.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace SRVD {

namespace {

std::atomic<long> depth{0};

const char* symbolName(void* address)
{
    Dl_info info{};
    return dladdr(address, &info) && info.dli_sname ? info.dli_sname : "<unknown>";
}

} // namespace

void traceFunctionEnter(void* function, void* callSite)
{
    const long level = depth.load();
    // Built as a string: deep recursion must not overrun a fixed line buffer.
    std::string prefix;
    for (long i = 1; i < level; ++i)
        prefix += "      | ";
    if (level != 0)
        prefix += "----> | ";
    std::printf("0x%010lX: | %s%s [ @%s:0x%010lX ]\n", reinterpret_cast<unsigned long>(function), prefix.c_str(),
                symbolName(function), symbolName(callSite), reinterpret_cast<unsigned long>(callSite));
    depth.fetch_add(1);
}

void traceFunctionExit(void*, void*)
{
    depth.fetch_sub(1);
}

} // namespace SRVD
