#pragma once

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <cstddef>
#include <deque>
#include <optional>

// What ScriptRelay has yet to do, in a queue per sender (the bus connection a
// notification came from). Senders take turns, one entry each, so whatever one
// sender has asked for, another's request waits behind at most one of its
// entries. Each sender's requests are bounded in number and in size: a request
// beyond either is dropped, unheard, except that one request is always taken
// while the sender has none waiting. A sender's quit waits behind its own
// requests and is never dropped.
class RelayRequestQueue {
public:
    static constexpr std::size_t kMaxRequestsPerSender = 64;
    static constexpr std::size_t kMaxBytesPerSender = 4 * 1024 * 1024;

    struct Entry {
        QVariantMap request;
        // Quit instead of running a request.
        bool quit = false;
    };

    // False when the request was dropped.
    bool push(const QString& sender, QVariantMap request);
    void pushQuit(const QString& sender);
    // The next entry in turn; nothing when none is waiting.
    std::optional<Entry> pop();

    bool empty() const { return m_turns.empty(); }
    // The requests waiting from one sender.
    std::size_t waiting(const QString& sender) const;
    // Whether a request of the sender's would be dropped whatever its size.
    bool full(const QString& sender) const;

    // Roughly the memory a value holds: its texts, and a fixed cost per value.
    static std::size_t approximateSize(const QVariant& value);

private:
    struct Waiting {
        Entry entry;
        std::size_t bytes = 0;
    };
    struct SenderQueue {
        std::deque<Waiting> waiting;
        std::size_t requests = 0;
        std::size_t bytes = 0;
    };

    void append(const QString& sender, SenderQueue& queue, Waiting waiting);

    QHash<QString, SenderQueue> m_queues;
    // The senders with something waiting, whose turn comes first in front.
    std::deque<QString> m_turns;
};
