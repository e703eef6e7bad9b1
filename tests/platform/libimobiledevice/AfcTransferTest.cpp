#include "platform/mobiledevice/libimobiledevice/AfcTransfer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace platform::mobiledevice;

namespace {

struct Call {
    bool ok;
    std::uint32_t moved;
};

struct Case {
    std::string name;
    std::size_t length;
    AfcDirection direction;
    std::vector<Call> calls;
    bool result;
    std::size_t done;
    std::vector<std::pair<std::size_t, std::uint32_t>> asked; // offset, want
};

} // namespace

TEST(AfcTransfer, MovesTheWholeLengthOrReportsWhereItStopped)
{
    const std::vector<Case> cases = {
        {"one call", 10, AfcDirection::Write, {{true, 10}}, true, 10, {{0, 10}}},
        {"short writes are repeated",
         10,
         AfcDirection::Write,
         {{true, 3}, {true, 3}, {true, 4}},
         true,
         10,
         {{0, 10}, {3, 7}, {6, 4}}},
        {"a short read is all there is: one request", 10, AfcDirection::Read, {{true, 4}}, true, 4, {{0, 10}}},
        {"a read of nothing is the end of the file", 10, AfcDirection::Read, {{true, 0}}, true, 0, {{0, 10}}},
        {"a write that moves nothing fails",
         10,
         AfcDirection::Write,
         {{true, 4}, {true, 0}},
         false,
         4,
         {{0, 10}, {4, 6}}},
        {"refusal part-way", 10, AfcDirection::Write, {{true, 4}, {false, 0}}, false, 4, {{0, 10}, {4, 6}}},
        {"a refused read", 10, AfcDirection::Read, {{false, 0}}, false, 0, {{0, 10}}},
        {"more reported than asked is not counted",
         10,
         AfcDirection::Write,
         {{true, 4}, {true, 100}},
         true,
         10,
         {{0, 10}, {4, 6}}},
        {"nothing to move", 0, AfcDirection::Read, {}, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::size_t, std::uint32_t>> asked;
        std::size_t next = 0;
        std::size_t done = 12345;
        const bool result = transferFully(
            c.length, c.direction,
            [&](std::size_t offset, std::uint32_t want, std::uint32_t& moved) {
                asked.emplace_back(offset, want);
                if (next >= c.calls.size())
                    ADD_FAILURE() << "called once too often";
                const Call call = next < c.calls.size() ? c.calls[next++] : Call{false, 0};
                moved = call.moved;
                return call.ok;
            },
            done);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(AfcTransfer, LengthsBeyondOneCallAreSplit)
{
    constexpr std::size_t largest = std::numeric_limits<std::uint32_t>::max();
    const std::size_t length = largest + 7;
    std::vector<std::pair<std::size_t, std::uint32_t>> asked;
    std::size_t done = 0;
    EXPECT_TRUE(transferFully(
        length, AfcDirection::Write,
        [&](std::size_t offset, std::uint32_t want, std::uint32_t& moved) {
            asked.emplace_back(offset, want);
            moved = want;
            return true;
        },
        done));
    EXPECT_EQ(done, length);
    const std::vector<std::pair<std::size_t, std::uint32_t>> expected = {{0, largest}, {largest, 7}};
    EXPECT_EQ(asked, expected);
}
