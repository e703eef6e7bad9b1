#include "Debug.h"

#include "CheckedConversions.h"

#include <execinfo.h>
#include <setjmp.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

namespace SRVD {

namespace {

sigjmp_buf probeJump;
std::mutex probeMutex;

void probeFault(int)
{
    siglongjmp(probeJump, 1);
}

// A class with no base, one with one base and one with two: their type
// descriptions are the three kinds the run time makes.
struct Root {
    virtual ~Root() = default;
};
struct Single : Root {};
struct Other {
    virtual ~Other() = default;
};
struct Multiple : Root, Other {};

const void* descriptionKind(const std::type_info& type)
{
    return *reinterpret_cast<const void* const*>(&type);
}

bool isTypeDescriptionKind(const void* kind)
{
    return kind == descriptionKind(typeid(Root)) || kind == descriptionKind(typeid(Single)) ||
           kind == descriptionKind(typeid(Multiple));
}

} // namespace

Debug& Debug::sharedInstance()
{
    static Debug instance;
    return instance;
}

QStringList Debug::backtrace() const
{
    void* frames[100];
    const int count = ::backtrace(frames, 100);
    char** symbols = count > 0 ? backtrace_symbols(frames, count) : nullptr;
    if (!symbols)
        return {};
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(checkedUnsignedFromNSInteger(count)));
    for (int i = 0; i < count; ++i)
        lines.append(QString::fromLatin1(symbols[i]));
    std::free(symbols);
    return lines;
}

bool Debug::isValidInstance(const void* pointer) const
{
    if (!pointer)
        return true;
    std::lock_guard lock(probeMutex);
    struct sigaction probe {
    }, oldSegv{}, oldBus{};
    probe.sa_handler = probeFault;
    sigemptyset(&probe.sa_mask);
    sigaction(SIGSEGV, &probe, &oldSegv);
    sigaction(SIGBUS, &probe, &oldBus);
    volatile bool valid = false;
    if (sigsetjmp(probeJump, 1) == 0) {
        // An object starts with its class table, which is preceded by its type
        // description; that description is itself an object of one of three kinds.
        const void* const* table = *static_cast<const void* const* const*>(pointer);
        if (table) {
            const void* type = table[-1];
            const void* kind = type ? *static_cast<const void* const*>(type) : nullptr;
            valid = isTypeDescriptionKind(kind);
        }
    }
    sigaction(SIGSEGV, &oldSegv, nullptr);
    sigaction(SIGBUS, &oldBus, nullptr);
    return valid;
}

QString Debug::residentMemoryUsage() const
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return {};
    unsigned long size = 0, resident = 0;
    const bool read = std::fscanf(statm, "%lu %lu", &size, &resident) == 2;
    std::fclose(statm);
    if (!read)
        return {};
    return memoryUsageText(static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
}

QString Debug::memoryUsageText(std::uint64_t bytes)
{
    const double n = static_cast<double>(bytes);
    if (bytes > 1000000000)
        return QString::asprintf("%.2f GB", n / 1000 / 1000 / 1000);
    if (bytes > 1000000)
        return QString::asprintf("%.2f MB", n / 1000 / 1000);
    if (bytes > 1000)
        return QString::asprintf("%.2f KB", n / 1000);
    return QString::asprintf("%.0f bytes", n);
}

} // namespace SRVD
