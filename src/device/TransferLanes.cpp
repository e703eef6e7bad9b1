#include "TransferLanes.h"

#include "LaneConnection.h"

#include "platform/mobiledevice/GuardedAfcConnection.h"

#include <algorithm>
#include <cassert>

using platform::mobiledevice::GuardedAfcConnection;

namespace {
// Files waiting per lane, so that a lane finds the next one as it ends one.
constexpr std::size_t kWaitingPerLane = 2;
} // namespace

struct TransferLanes::Item {
    Task task;
    // Filled by the lane while it runs the file, replayed by the copy's thread
    // while the lane waits at its turn and once it is done.
    std::vector<std::function<void()>> effects;
    bool atTurn = false; // the lane waits to name the file
    bool mayName = false;
    bool done = false;
    bool succeeded = false;
};

struct TransferLanes::Lane {
    std::unique_ptr<LaneConnection> connection;
    Item* item = nullptr; // the one it runs
    std::thread thread;
};

thread_local TransferLanes* TransferLanes::t_lanes = nullptr;
thread_local TransferLanes::Item* TransferLanes::t_item = nullptr;

TransferLanes::TransferLanes(std::vector<std::shared_ptr<GuardedAfcConnection>> connections)
    : m_connections(std::move(connections)), m_window(m_connections.size() * kWaitingPerLane)
{
    for (const auto& connection : m_connections) {
        auto lane = std::make_unique<Lane>();
        Lane* self = lane.get();
        lane->connection = std::make_unique<LaneConnection>(connection,
                                                            [this, self] { return awaitTurn(*self->item); });
        m_lanes.push_back(std::move(lane));
    }
    for (const auto& lane : m_lanes)
        lane->thread = std::thread([this, self = lane.get()] { serve(*self); });
}

TransferLanes::~TransferLanes()
{
    {
        std::unique_lock lock(m_mutex);
        dropRest(lock);
        m_closing = true;
    }
    m_changed.notify_all();
    for (const auto& lane : m_lanes)
        lane->thread.join();
}

bool TransferLanes::defer(const std::function<void()>& effect)
{
    if (!t_item) {
        // A lane's file that told its success reports nothing more.
        assert(!t_lanes);
        return false;
    }
    t_item->effects.push_back(effect);
    return true;
}

void TransferLanes::succeeded()
{
    if (!t_item)
        return;
    {
        std::lock_guard lock(t_lanes->m_mutex);
        t_item->done = true;
        t_item->succeeded = true;
    }
    t_lanes->m_changed.notify_all();
    t_item = nullptr; // the item may be taken and gone from here on
}

bool TransferLanes::add(Task task)
{
    std::unique_lock lock(m_mutex);
    while (!m_failed && m_waiting.size() >= m_window)
        takeOldest(lock);
    if (m_failed)
        return false;
    auto item = std::make_shared<Item>();
    item->task = std::move(task);
    m_waiting.push_back(item);
    m_unstarted.push_back(std::move(item));
    m_changed.notify_all();
    return true;
}

bool TransferLanes::then(std::function<void()> effect)
{
    std::unique_lock lock(m_mutex);
    if (m_failed)
        return false;
    if (m_waiting.empty()) {
        lock.unlock();
        effect();
        return true;
    }
    // Done already: taken in its place, it only runs its effect.
    auto item = std::make_shared<Item>();
    item->effects.push_back(std::move(effect));
    item->done = true;
    item->succeeded = true;
    m_waiting.push_back(std::move(item));
    return true;
}

bool TransferLanes::settle()
{
    std::unique_lock lock(m_mutex);
    while (!m_failed && !m_waiting.empty())
        takeOldest(lock);
    return !m_failed;
}

void TransferLanes::interruptAfter(std::chrono::milliseconds grace)
{
    for (const auto& connection : m_connections)
        connection->interruptAfter(grace);
}

// The reports are replayed here, outside the lock, as if the copy had run the
// file itself: those made before the file is named while its lane waits (so
// that Stop pressed meanwhile still drops the file), the rest once it is done.
bool TransferLanes::takeOldest(std::unique_lock<std::mutex>& lock)
{
    const std::shared_ptr<Item> item = m_waiting.front();
    std::size_t replayed = 0;
    const auto replay = [&] {
        const std::size_t upTo = item->effects.size();
        lock.unlock();
        for (; replayed < upTo; ++replayed)
            item->effects[replayed]();
        lock.lock();
    };
    m_changed.wait(lock, [&] { return item->atTurn || item->done; });
    if (!item->done) {
        replay();
        item->mayName = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return item->done; });
    }
    replay();
    m_waiting.pop_front();
    if (!item->succeeded) {
        dropRest(lock);
        return false;
    }
    return true;
}

void TransferLanes::dropRest(std::unique_lock<std::mutex>& lock)
{
    m_failed = true;
    for (const auto& item : m_unstarted)
        item->done = true; // never run, as after a failure one after another
    m_unstarted.clear();
    m_changed.notify_all();
    m_changed.wait(lock, [this] {
        return std::all_of(m_waiting.begin(), m_waiting.end(), [](const auto& item) { return item->done; });
    });
    m_waiting.clear();
}

bool TransferLanes::awaitTurn(Item& item)
{
    std::unique_lock lock(m_mutex);
    item.atTurn = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_failed || item.mayName; });
    return !m_failed;
}

void TransferLanes::serve(Lane& lane)
{
    std::unique_lock lock(m_mutex);
    while (true) {
        m_changed.wait(lock, [this] { return m_closing || !m_unstarted.empty(); });
        if (m_unstarted.empty())
            return;
        const std::shared_ptr<Item> item = m_unstarted.front();
        m_unstarted.pop_front();
        lane.item = item.get();
        lock.unlock();
        t_lanes = this;
        t_item = item.get();
        const bool succeeded = item->task(*lane.connection);
        const bool tookResult = t_item == nullptr; // told its success before it ended
        t_item = nullptr;
        t_lanes = nullptr;
        // A device that stopped answering here answers no lane: the others are
        // given up now, before the files waiting at their turn are let go to
        // tidy up, which would wait out the bound once more.
        if (lane.connection->stoppedAnswering())
            for (const auto& connection : m_connections)
                connection->interrupt();
        lock.lock();
        lane.item = nullptr;
        if (!tookResult) {
            item->done = true;
            item->succeeded = succeeded;
        }
        m_changed.notify_all();
    }
}
