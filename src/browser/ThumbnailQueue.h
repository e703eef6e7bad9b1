#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <set>

// The rows of one listing still waiting for a thumbnail, handed out to the
// thumbnail workers nearest to the rows the view shows first: those shown,
// top to bottom, then outward, the rows below first on a tie. The view may
// move at any time; what is pending is then handed out around the new place.
// Any thread.
class ThumbnailQueue {
public:
    // Every row of a listing of `count` photos becomes pending.
    void fill(std::size_t count);
    // The rows shown, `first` to `last` (inclusive).
    void setVisible(std::size_t first, std::size_t last);
    // The pending row nearest to the shown ones, no longer pending; none when
    // every row is handed out or the queue is closed.
    std::optional<std::size_t> take();
    // Whether `row` is among the rows shown.
    bool inSight(std::size_t row);
    // Hands out nothing more: the listing is gone.
    void close();

private:
    std::mutex m_mutex;
    std::set<std::size_t> m_pending;
    std::size_t m_first = 0;
    std::size_t m_last = 0;
    bool m_closed = false;
};
