#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <mutex>

class CopyWizardSteps;

namespace platform {
class Dispatcher;
}

// What a copy run on a worker tells the copying page: the track it is on and
// each track done. At most one update waits for the window at a time and
// carries everything said since it was posted, so a run of small files sends
// the window an update whenever it is ready for one, not two per file. Any
// thread; the wizard is called on the main thread only.
class WizardProgress {
public:
    WizardProgress(platform::Dispatcher& dispatcher, CopyWizardSteps& wizard);

    // The status line; the latest text wins.
    void showText(const QString& text);
    // One more track done.
    void countTrack();

private:
    struct Pending {
        std::mutex mutex;
        QString text;
        bool hasText = false;
        std::size_t tracks = 0;
        bool posted = false;
    };

    // Posts an update unless one is waiting already; called with the lock held.
    void postLocked();

    platform::Dispatcher& m_dispatcher;
    CopyWizardSteps& m_wizard;
    std::shared_ptr<Pending> m_pending = std::make_shared<Pending>();
};
