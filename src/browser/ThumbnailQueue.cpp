#include "ThumbnailQueue.h"

#include <iterator>

void ThumbnailQueue::fill(std::size_t count)
{
    std::lock_guard lock(m_mutex);
    m_pending.clear();
    for (std::size_t row = 0; row < count; ++row)
        m_pending.insert(m_pending.end(), row);
}

void ThumbnailQueue::setVisible(std::size_t first, std::size_t last)
{
    std::lock_guard lock(m_mutex);
    m_first = first;
    m_last = last < first ? first : last;
}

std::optional<std::size_t> ThumbnailQueue::take()
{
    std::lock_guard lock(m_mutex);
    if (m_closed || m_pending.empty())
        return std::nullopt;
    // The first pending row from the top of the view; when it lies below the
    // view, the last pending row above the view may be nearer.
    auto chosen = m_pending.lower_bound(m_first);
    if (chosen == m_pending.end() || *chosen > m_last) {
        if (chosen == m_pending.end() ||
            (chosen != m_pending.begin() && m_first - *std::prev(chosen) < *chosen - m_last))
            chosen = std::prev(chosen);
    }
    const std::size_t row = *chosen;
    m_pending.erase(chosen);
    return row;
}

bool ThumbnailQueue::inSight(std::size_t row)
{
    std::lock_guard lock(m_mutex);
    return row >= m_first && row <= m_last;
}

void ThumbnailQueue::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_pending.clear();
}
