/*
 * Checks the order in which a thumbnail queue hands out row numbers. Each case sets a view, fills
 * the queue, then drains it, moving the view at chosen points, and compares the whole sequence
 * taken. A second test closes a part-drained queue and checks that filling it again does not
 * revive it.
 */
#include "browser/ThumbnailQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Move {
    std::size_t after; // rows taken before the view moves
    std::size_t first, last;
};

struct OrderCase {
    const char* name;
    std::size_t rows;
    std::size_t first, last;
    std::vector<Move> moves;
    std::vector<std::size_t> expected;
};

std::vector<std::size_t> drain(ThumbnailQueue& queue, const OrderCase& c)
{
    std::vector<std::size_t> taken;
    auto move = c.moves.begin();
    for (;;) {
        // One move is applied per take, so a case lists its moves by rising, distinct `after`.
        // With {2, 7, 9}, rows 0 and 1 are out before the view jumps, and 7 comes next.
        if (move != c.moves.end() && taken.size() == move->after) {
            queue.setVisible(move->first, move->last);
            ++move;
        }
        const std::optional<std::size_t> row = queue.take();
        if (!row)
            return taken;
        taken.push_back(*row);
    }
}

TEST(ThumbnailQueueTest, HandsOutTheShownRowsFirstThenOutwardAroundWhereTheViewIs)
{
    const OrderCase cases[] = {
        {"from the top", 5, 0, 1, {}, {0, 1, 2, 3, 4}},
        {"in the middle, below first on a tie", 10, 4, 6, {}, {4, 5, 6, 7, 3, 8, 2, 9, 1, 0}},
        {"the view past the last row (shown before the listing came)", 4, 50, 60, {}, {3, 2, 1, 0}},
        {"scrolled to the bottom after two", 10, 0, 2, {{2, 7, 9}}, {0, 1, 7, 8, 9, 6, 5, 4, 3, 2}},
        {"scrolled back over rows already made", 8, 5, 6, {{3, 0, 1}}, {5, 6, 7, 0, 1, 2, 3, 4}},
    };
    for (const OrderCase& c : cases) {
        ThumbnailQueue queue;
        queue.setVisible(c.first, c.last);
        queue.fill(c.rows);
        EXPECT_EQ(drain(queue, c), c.expected) << c.name;
    }
}

TEST(ThumbnailQueueTest, AClosedQueueHandsOutNothingMore)
{
    ThumbnailQueue queue;
    queue.fill(3);
    ASSERT_EQ(queue.take(), 0u);
    queue.close();
    EXPECT_EQ(queue.take(), std::nullopt);
    queue.fill(3);
    EXPECT_EQ(queue.take(), std::nullopt) << "a listing gone stays gone";
}

} // namespace
