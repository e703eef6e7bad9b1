/*
 * Checks a reference-counting allocator that keeps a record of its blocks and ends the process
 * when one is misused. Blocks are allocated, retained, reallocated and released, while the tests
 * look at the header in front of the user bytes and the zero byte behind them. Misuse is provoked
 * in child processes, so that their exit status and report can be examined while the test itself
 * goes on.
 */
#include "SRVDToolKit/MemoryDebugger.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {
// The fixed path, line and caller name are what the reports below must repeat, with the path cut
// down to "File.cpp".
void* allocate(std::size_t size)
{
    return memoryDebuggerAllocate(size, "/src/some/File.cpp", 42, "caller");
}
} // namespace

TEST(MemoryDebugger, BlocksAreFramedAndCounted)
{
    auto* bytes = static_cast<unsigned char*>(allocate(5));
    ASSERT_NE(bytes, nullptr);
    // The header just before the user bytes records their address and size.
    void* recorded = nullptr;
    // The header takes 80 bytes and keeps the user address at offset 40. The tag follows at offset
    // 48 and is compared over 9 bytes, its closing zero included.
    std::memcpy(&recorded, bytes - 80 + 40, sizeof recorded);
    EXPECT_EQ(recorded, bytes);
    EXPECT_EQ(std::memcmp(bytes - 80 + 48, "MEM_DATA", 9), 0);
    // The byte behind the block is a guard; a later call finds an overflow by seeing it changed.
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % 16, 0u);

    // A new block counts 1, so two retains make 3 and the third release frees it. After that its
    // address is unknown.
    memoryDebuggerRetain(bytes);
    memoryDebuggerRetain(bytes);
    memoryDebuggerRelease(bytes);
    memoryDebuggerRelease(bytes);
    memoryDebuggerRelease(bytes); // freed now
    EXPECT_EXIT(memoryDebuggerRelease(bytes), testing::ExitedWithCode(1), "Pointer beeing released was not allocated");
    memoryDebuggerRetain(nullptr);
    memoryDebuggerRelease(nullptr);
}

TEST(MemoryDebugger, ReallocationKeepsContentsAndFailureKeepsTheBlock)
{
    char* text = memoryDebuggerCopyString("hello", __FILE__, __LINE__, __func__);
    ASSERT_STREQ(text, "hello");
    EXPECT_EQ(memoryDebuggerCopyString(nullptr, __FILE__, __LINE__, __func__), nullptr);
    // On success the old pointer is used up and only the new one may be released. The guard moves
    // to the new end, here index 1000.
    char* grown = static_cast<char*>(memoryDebuggerReallocate(text, 1000));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "hello");
    EXPECT_EQ(grown[1000], 0);
    // No memory for this: the old block stays the caller's and stays known.
    EXPECT_EQ(memoryDebuggerReallocate(grown, std::numeric_limits<std::size_t>::max() / 2), nullptr);
    // Adding the 80 header bytes to this size would wrap around to 29, so it has to be refused
    // before the sum is used.
    EXPECT_EQ(memoryDebuggerReallocate(grown, std::numeric_limits<std::size_t>::max() - 50), nullptr);
    EXPECT_STREQ(grown, "hello");
    memoryDebuggerRelease(grown);
    // Sizes that would wrap around are refused before anything is written.
    EXPECT_EQ(allocate(std::numeric_limits<std::size_t>::max() - 50), nullptr);
    // Reallocating a null pointer acts as a plain allocation.
    void* fresh = memoryDebuggerReallocate(nullptr, 8);
    ASSERT_NE(fresh, nullptr);
    memoryDebuggerRelease(fresh);
}

TEST(MemoryDebugger, TableGrowsAndKeepsOrderOnRemoval)
{
    // Releasing an unknown address ends the process, so reaching the end of the second loop is
    // itself the check.
    std::vector<void*> blocks;
    for (int i = 0; i < 2100; ++i)
        blocks.push_back(allocate(1));
    // Releasing from the front closes the gap; every other block stays known.
    for (void* block : blocks)
        memoryDebuggerRelease(block);
}

TEST(MemoryDebugger, MisusesEndTheProcessWithAReport)
{
    struct Case {
        const char* name;
        void (*misuse)();
        const char* message;
    };
    // Index 4 of a 4-byte block is its guard byte. Writing there goes unnoticed until the next
    // retain or reallocation. In the patterns, (.|\n)* spans the lines of the report.
    const Case cases[] = {
        {"zero size", [] { allocate(0); }, "Allocation with 0 byte size - File.cpp:42 - caller"},
        {"overflow on retain",
         [] {
             auto* bytes = static_cast<char*>(allocate(4));
             bytes[4] = 'x';
             memoryDebuggerRetain(bytes);
         },
         "Buffer overflow detected on pointer: 0x[0-9a-f]+(.|\n)*Memory record:(.|\n)*Alloc in file:   File.cpp"},
        {"overflow on realloc",
         [] {
             auto* bytes = static_cast<char*>(allocate(4));
             std::memset(bytes, 'x', 6);
             memoryDebuggerReallocate(bytes, 8);
         },
         "Buffer overflow detected"},
        {"unknown retain",
         [] {
             int local = 0;
             memoryDebuggerRetain(&local);
         },
         "Pointer beeing retained was not allocated"},
        {"unknown realloc",
         [] {
             int local = 0;
             memoryDebuggerReallocate(&local, 4);
         },
         "Pointer beeing re-allocated was not allocated"},
        {"zero realloc", [] { memoryDebuggerReallocate(allocate(4), 0); }, "Reallocation with 0 byte size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(c.misuse(), testing::ExitedWithCode(1), c.message);
    }
}
