#include "RelayRequestQueue.h"

#include <QVariantList>

std::size_t RelayRequestQueue::approximateSize(const QVariant& value)
{
    constexpr std::size_t kPerValue = 32;
    std::size_t size = kPerValue;
    switch (value.typeId()) {
    case QMetaType::QString: size += static_cast<std::size_t>(value.toString().size()) * sizeof(QChar); break;
    case QMetaType::QVariantList:
        for (const QVariant& item : value.toList())
            size += approximateSize(item);
        break;
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            size += approximateSize(it.key()) + approximateSize(it.value());
        break;
    }
    default: break;
    }
    return size;
}

bool RelayRequestQueue::push(const QString& sender, QVariantMap request)
{
    SenderQueue& queue = m_queues[sender];
    const std::size_t bytes = approximateSize(request);
    if (queue.requests > 0 && (queue.requests >= kMaxRequestsPerSender ||
                               bytes > kMaxBytesPerSender - std::min(queue.bytes, kMaxBytesPerSender)))
        return false;
    ++queue.requests;
    queue.bytes += bytes;
    append(sender, queue, {{std::move(request), false}, bytes});
    return true;
}

void RelayRequestQueue::pushQuit(const QString& sender)
{
    SenderQueue& queue = m_queues[sender];
    // One quit ends it all: another right behind it would never be reached.
    if (!queue.waiting.empty() && queue.waiting.back().entry.quit)
        return;
    append(sender, queue, {{{}, true}, 0});
}

void RelayRequestQueue::append(const QString& sender, SenderQueue& queue, Waiting waiting)
{
    if (queue.waiting.empty())
        m_turns.push_back(sender);
    queue.waiting.push_back(std::move(waiting));
}

std::optional<RelayRequestQueue::Entry> RelayRequestQueue::pop()
{
    if (m_turns.empty())
        return std::nullopt;
    const QString sender = m_turns.front();
    m_turns.pop_front();
    const auto found = m_queues.find(sender);
    SenderQueue& queue = found.value();
    Waiting next = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    if (!next.entry.quit) {
        --queue.requests;
        queue.bytes -= next.bytes;
    }
    if (queue.waiting.empty())
        m_queues.erase(found);
    else
        m_turns.push_back(sender);
    return std::move(next.entry);
}

bool RelayRequestQueue::full(const QString& sender) const
{
    const auto found = m_queues.constFind(sender);
    return found != m_queues.cend() && found->requests > 0 &&
           (found->requests >= kMaxRequestsPerSender || found->bytes >= kMaxBytesPerSender);
}

std::size_t RelayRequestQueue::waiting(const QString& sender) const
{
    const auto found = m_queues.constFind(sender);
    return found == m_queues.cend() ? 0 : found->requests;
}
