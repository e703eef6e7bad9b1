#include "MemoryDebugger.h"

#include <execinfo.h>

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

// Block layout: a header of 80 bytes, the user's bytes, a NUL, the back guard
// and padding; 112 bytes beside the user's.
constexpr std::size_t kSizeOffset = 0;
constexpr std::size_t kRetainOffset = 8;
constexpr std::size_t kFileOffset = 16;
constexpr std::size_t kFunctionOffset = 24;
constexpr std::size_t kLineOffset = 32;
constexpr std::size_t kUserAddressOffset = 40;
constexpr std::size_t kFrontGuardOffset = 48;
constexpr std::size_t kUserOffset = 80;
constexpr std::size_t kOverhead = 112;
constexpr char kGuard[] = "MEM_DATA";
constexpr std::size_t kTableStep = 1024;

struct Table {
    unsigned char** blocks = nullptr;
    std::size_t capacity = 0;
    std::size_t count = 0;
    bool initialised = false;
};

Table table;
std::mutex tableMutex;

template <class T>
T field(const unsigned char* block, std::size_t offset)
{
    T value;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

template <class T>
void setField(unsigned char* block, std::size_t offset, T value)
{
    std::memcpy(block + offset, &value, sizeof value);
}

const char* lastPathComponent(const char* path)
{
    if (!path)
        return "";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void notice(const char*, ...) {}

void printBlock(const unsigned char* block)
{
    const std::size_t size = field<std::size_t>(block, kSizeOffset);
    std::fprintf(stderr,
                 "\n--------------------------------------------------------------------------------\n"
                 "Memory record:\n"
                 "--------------------------------------------------------------------------------\n\n"
                 "    - Pointer:         %p\n    - Size:            %lu\n    - Retain count:    %lu\n"
                 "    - Alloc in file:   %s\n    - Alloc at line:   %i\n    - Alloc in func:   %s\n    \n",
                 field<void*>(block, kUserAddressOffset), static_cast<unsigned long>(size),
                 static_cast<unsigned long>(field<std::size_t>(block, kRetainOffset)),
                 lastPathComponent(field<const char*>(block, kFileOffset)), field<std::int32_t>(block, kLineOffset),
                 field<const char*>(block, kFunctionOffset) ? field<const char*>(block, kFunctionOffset) : "");
    const std::size_t total = size + kOverhead;
    constexpr std::size_t kPerLine = 25;
    for (std::size_t start = 0; start < total; start += kPerLine) {
        std::fprintf(stderr, "    %010lu: ", static_cast<unsigned long>(start));
        for (std::size_t i = start; i < start + kPerLine; ++i) {
            if (i < total)
                std::fprintf(stderr, "%02X ", block[i]);
            else
                std::fputs("   ", stderr);
        }
        std::fputs("| ", stderr);
        for (std::size_t i = start; i < start + kPerLine && i < total; ++i) {
            const unsigned char byte = block[i];
            std::fputc(byte < 128 && std::isprint(byte) && byte != ' ' ? byte : '.', stderr);
        }
        std::fputc('\n', stderr);
    }
}

[[noreturn]] void fatal(const unsigned char* block, const char* format, ...)
{
    std::fputs("--------------------------------------------------------------------------------\n"
               "Memory error:\n"
               "--------------------------------------------------------------------------------\n\n"
               "    - Message:         ",
               stderr);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    if (block)
        printBlock(block);
    void* frames[100];
    const int count = backtrace(frames, 100);
    if (char** symbols = count > 0 ? backtrace_symbols(frames, count) : nullptr) {
        std::fputs("\n--------------------------------------------------------------------------------\n"
                   "Backtrace:\n"
                   "--------------------------------------------------------------------------------\n\n",
                   stderr);
        for (int i = 0; i < count; ++i)
            std::fprintf(stderr, "    - %s\n", symbols[i]);
        std::free(symbols);
    }
    std::fflush(stderr);
    std::exit(1);
}

void freeTable()
{
    std::free(table.blocks);
    table.blocks = nullptr;
}

void initialiseLocked()
{
    if (table.initialised)
        return;
    table.blocks = static_cast<unsigned char**>(std::calloc(kTableStep, sizeof(unsigned char*)));
    table.capacity = kTableStep;
    table.count = 0;
    table.initialised = true;
    if (!table.blocks)
        fatal(nullptr, "Unable to allocate memory for the memory objects");
    std::atexit(freeTable);
    notice("Initializing the memory debugger");
}

void writeTail(unsigned char* block, std::size_t size)
{
    block[kUserOffset + size] = 0;
    std::memcpy(block + kUserOffset + size + 1, kGuard, sizeof kGuard);
}

// The table index of the block handed out as `pointer`, checked for damage;
// the count when it is not known.
std::size_t findLocked(const void* pointer)
{
    for (std::size_t i = 0; i < table.count; ++i) {
        unsigned char* block = table.blocks[i];
        if (field<void*>(block, kUserAddressOffset) != pointer)
            continue;
        const std::size_t size = field<std::size_t>(block, kSizeOffset);
        if (std::memcmp(block + kFrontGuardOffset, kGuard, 8) != 0 || block[kUserOffset + size] != 0 ||
            std::memcmp(block + kUserOffset + size + 1, kGuard, 8) != 0)
            fatal(block, "Buffer overflow detected on pointer: %p", pointer);
        return i;
    }
    return table.count;
}

// The index of a block the table must know; an unknown one is fatal.
std::size_t knownIndexLocked(const void* pointer, const char* unknownMessage)
{
    const std::size_t index = findLocked(pointer);
    if (index == table.count)
        fatal(nullptr, unknownMessage, pointer);
    return index;
}

void removeLocked(std::size_t index)
{
    std::memmove(table.blocks + index, table.blocks + index + 1, (table.count - index - 1) * sizeof(unsigned char*));
    --table.count;
}

void* allocateLocked(std::size_t size, const char* file, int line, const char* function)
{
    if (size == 0)
        fatal(nullptr, "Allocation with 0 byte size - %s:%i - %s", lastPathComponent(file), line,
              function ? function : "");
    initialiseLocked();
    // A size this large would wrap the block's size around: refuse it before a
    // guard is written anywhere.
    if (size > std::numeric_limits<std::size_t>::max() - kOverhead) {
        notice("Allocation failed!");
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::calloc(size + kOverhead, 1));
    if (!block) {
        notice("Allocation failed!");
        return nullptr;
    }
    setField<std::size_t>(block, kSizeOffset, size);
    setField<std::size_t>(block, kRetainOffset, 1);
    setField<const char*>(block, kFileOffset, file);
    setField<const char*>(block, kFunctionOffset, function);
    setField<std::int32_t>(block, kLineOffset, line);
    setField<void*>(block, kUserAddressOffset, block + kUserOffset);
    std::memcpy(block + kFrontGuardOffset, kGuard, sizeof kGuard);
    writeTail(block, size);
    if (table.count == table.capacity) {
        const std::size_t capacity = table.capacity + kTableStep;
        auto* grown = static_cast<unsigned char**>(std::realloc(table.blocks, capacity * sizeof(unsigned char*)));
        if (!grown)
            fatal(nullptr, "Unable to allocate memory for the memory objects");
        table.blocks = grown;
        table.capacity = capacity;
    }
    table.blocks[table.count++] = block;
    return block + kUserOffset;
}

} // namespace

void* memoryDebuggerAllocate(std::size_t size, const char* file, int line, const char* function)
{
    std::lock_guard lock(tableMutex);
    return allocateLocked(size, file, line, function);
}

void* memoryDebuggerReallocate(void* pointer, std::size_t size)
{
    std::lock_guard lock(tableMutex);
    initialiseLocked();
    if (!pointer)
        return allocateLocked(size, "<unknown>", 0, "<unknown>");
    const std::size_t index = knownIndexLocked(pointer, "Pointer beeing re-allocated was not allocated: %p");
    unsigned char* block = table.blocks[index];
    if (size == 0)
        fatal(block, "Reallocation with 0 byte size");
    auto* moved = size > std::numeric_limits<std::size_t>::max() - kOverhead
                      ? nullptr
                      : static_cast<unsigned char*>(std::realloc(block, size + kOverhead));
    if (!moved) {
        // The old block is still the caller's, so it stays known.
        notice("Reallocation failed for %p", pointer);
        return nullptr;
    }
    table.blocks[index] = moved;
    setField<std::size_t>(moved, kSizeOffset, size);
    setField<void*>(moved, kUserAddressOffset, moved + kUserOffset);
    writeTail(moved, size);
    return moved + kUserOffset;
}

void memoryDebuggerRetain(void* pointer)
{
    std::lock_guard lock(tableMutex);
    initialiseLocked();
    if (!pointer)
        return;
    unsigned char* block = table.blocks[knownIndexLocked(pointer, "Pointer beeing retained was not allocated: %p")];
    setField<std::size_t>(block, kRetainOffset, field<std::size_t>(block, kRetainOffset) + 1);
}

void memoryDebuggerRelease(void* pointer)
{
    std::lock_guard lock(tableMutex);
    initialiseLocked();
    if (!pointer)
        return;
    const std::size_t index = knownIndexLocked(pointer, "Pointer beeing released was not allocated: %p");
    unsigned char* block = table.blocks[index];
    const std::size_t retains = field<std::size_t>(block, kRetainOffset) - 1;
    setField<std::size_t>(block, kRetainOffset, retains);
    if (retains == 0) {
        removeLocked(index);
        std::free(block);
    }
}

char* memoryDebuggerCopyString(const char* string, const char* file, int line, const char* function)
{
    if (!string)
        return nullptr;
    const std::size_t size = std::strlen(string) + 1;
    auto* copy = static_cast<char*>(memoryDebuggerAllocate(size, file, line, function));
    if (copy)
        std::memcpy(copy, string, size);
    return copy;
}
