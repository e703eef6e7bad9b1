#pragma once

#include "platform/mobiledevice/AfcConnection.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::mobiledevice {
class GuardedAfcConnection;
}

// Files copied on several file connections at once, for a copy of many small
// files over a link where each request waits long for its answer, with what
// the copy shows and leaves kept as when it copies one file after another:
// - files are handed in in the copy's order and each runs whole on one lane
//   (a connection and its thread);
// - what a file's copy reports (progress, its failure) is kept while it runs
//   on a lane and replayed on the copy's own thread when its result is taken,
//   in the order the files were handed in (`defer`);
// - a file is named in its place only once every file before it is copied
//   and its own reports so far are replayed (LaneConnection), so after a
//   failure or Stop no later file is left, and Stop while its progress shows
//   drops it as it would one copied here;
// - after the first failure nothing more is taken: files not yet started are
//   not started, and those under way end as failed ones, their reports dropped;
// - a device given up on one lane for not answering is given up on every
//   lane, so that the copy ends within one answer bound however many lanes
//   it has (a file let go from its turn would otherwise wait out another).
// Only the copy's own thread hands in and takes results.
class TransferLanes {
public:
    using Connection = platform::mobiledevice::AfcConnection;
    // One file's copy on the lane's connection; false when it failed.
    using Task = std::function<bool(Connection&)>;

    explicit TransferLanes(std::vector<std::shared_ptr<platform::mobiledevice::GuardedAfcConnection>> connections);
    // Drops what was not taken and waits for the lanes to end their files.
    ~TransferLanes();
    TransferLanes(const TransferLanes&) = delete;
    TransferLanes& operator=(const TransferLanes&) = delete;

    std::size_t laneCount() const { return m_connections.size(); }

    // Hands in the next file, first taking results while the lanes are full;
    // false once a result taken was a failure (the file is then not handed in).
    bool add(Task task);
    // Runs `effect` in the copy's order: once every file handed in before it
    // is taken (at once when none is waiting).
    bool then(std::function<void()> effect);
    // Takes every result; false when one was a failure.
    bool settle();
    // Gives up the requests under way on every lane after `grace` (Stop).
    void interruptAfter(std::chrono::milliseconds grace);

    // Inside a file's copy on a lane: keeps `effect` to be run on the copy's
    // thread when the file's result is taken, and answers true. Elsewhere
    // false: the caller does it now.
    static bool defer(const std::function<void()>& effect);
    // Inside a file's copy on a lane: the file is copied and named and
    // reports nothing more, so the files after it need not wait for what its
    // copy still tidies on the device (a work name to remove). Elsewhere it
    // does nothing.
    static void succeeded();

private:
    struct Item;
    struct Lane;

    // The lanes and the item the lane on this thread runs; its reports go there.
    static thread_local TransferLanes* t_lanes;
    static thread_local Item* t_item;

    void serve(Lane& lane);
    // Whether `item` may name its file: waits until every item before it is
    // taken and its own reports so far are replayed; false once the copy failed.
    bool awaitTurn(Item& item);
    bool takeOldest(std::unique_lock<std::mutex>& lock);
    // After a failure: refuses the rest and waits until every file handed in
    // is done (a lane may still remove the work name of one that succeeded).
    void dropRest(std::unique_lock<std::mutex>& lock);

    const std::vector<std::shared_ptr<platform::mobiledevice::GuardedAfcConnection>> m_connections;
    const std::size_t m_window;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Item>> m_waiting;   // handed in, not taken, in order
    std::deque<std::shared_ptr<Item>> m_unstarted; // handed in, no lane took it yet
    bool m_failed = false;
    bool m_closing = false;
    std::vector<std::unique_ptr<Lane>> m_lanes;
};
