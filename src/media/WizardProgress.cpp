/*
 * Gathers progress from worker threads under a mutex and hands it to the wizard in batches: the
 * first call after a delivery posts the next one, and later calls add to it until it runs.
 */
#include "WizardProgress.h"

#include "CopyWizardSteps.h"

#include "platform/Dispatcher.h"

#include <optional>
#include <utility>

WizardProgress::WizardProgress(platform::Dispatcher& dispatcher, CopyWizardSteps& wizard)
    : m_dispatcher(dispatcher), m_wizard(wizard)
{
}

void WizardProgress::showText(const QString& text)
{
    std::lock_guard lock(m_pending->mutex);
    m_pending->text = text;
    m_pending->hasText = true;
    postLocked();
}

void WizardProgress::countTrack()
{
    std::lock_guard lock(m_pending->mutex);
    ++m_pending->tracks;
    postLocked();
}

void WizardProgress::postLocked()
{
    if (m_pending->posted)
        return;
    m_pending->posted = true;
    // The lambda shares the pending state, which thus outlives this object if need be; the wizard
    // is a bare pointer and must still exist.
    m_dispatcher.post([pending = m_pending, wizard = &m_wizard] {
        std::optional<QString> text;
        std::size_t tracks = 0;
        {
            std::lock_guard lock(pending->mutex);
            if (pending->hasText)
                text = std::exchange(pending->text, QString());
            pending->hasText = false;
            tracks = std::exchange(pending->tracks, 0);
            pending->posted = false;
        }
        // The wizard is called after the lock is released, so its work does not hold up the
        // workers.
        if (text)
            wizard->setCopyText(*text);
        for (; tracks > 0; --tracks)
            wizard->incrementTracksCopied();
    });
}
