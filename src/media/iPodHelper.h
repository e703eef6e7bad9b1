#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ClassicIPodDisks;

namespace platform {
class Dispatcher;
class Workers;
} // namespace platform

// Watches for a classic iPod used as a disk: one whose file system holds
// "iPod_Control/iTunes/iTunesDB", mounted or not. A poll every second notices
// it arrive, leave, or be unmounted by hand while still plugged in; mount()
// mounts it on a worker. Polls look at file systems on a worker, one poll at
// a time, and only at those on removable drives or mounted since the watcher
// started: a hung network mount never stalls the window, and an automount
// point is not kept mounted. Every notification and every field change
// happens on the main thread.
class iPodHelper : public QObject {
    Q_OBJECT
public:
    // `pollIntervalMs` 0: no timer, the owner calls checkForDevice().
    iPodHelper(ClassicIPodDisks& disks, platform::Dispatcher& dispatcher, platform::Workers& workers,
               int pollIntervalMs = 1000, QObject* parent = nullptr);
    ~iPodHelper() override;

    // Starts one poll, unless one is still looking.
    void checkForDevice();
    bool isPolling() const { return m_polling; }
    // 1 when no iPod is known; 0 when it is mounted or its mount has started.
    int mount();
    // 1 when no iPod is known; else forgets the mount and returns 0.
    int unmount();

    bool isMounted() const { return m_mounted; }
    bool isLocked() const { return m_locked; }
    const QString& mountPoint() const { return m_mountPoint; }
    const QString& name() const { return m_name; }
    std::uint64_t uid() const { return m_uid; }

Q_SIGNALS:
    void iPodHelperAvailableNotification();
    void iPodHelperUnavailableNotification();
    void iPodHelperManuallyEjectedNotification();
    void iPodHelperMountSuccessNotification();
    void iPodHelperMountFailureNotification();

private:
    struct Disk {
        std::string device;
        std::string mountPoint; // empty while not mounted
    };

    // What a poll found on its worker.
    struct Seen {
        std::optional<Disk> mountediPod;
        std::vector<std::string> mountPoints;
    };
    // The mount points that were there when watching began and have stayed
    // since; after construction only the poll's worker touches it, and polls
    // never overlap.
    struct PollState {
        std::set<std::string> sinceStart;
    };

    static Seen look(ClassicIPodDisks& disks, PollState& state, const std::set<std::string>& removable);
    void pollFinished(const Seen& seen, const std::vector<std::string>& unmounted);
    void mountFinished(const std::string& device, const std::optional<std::string>& mountPoint, bool wasMounted);
    void forgetMount();

    ClassicIPodDisks& m_disks;
    platform::Dispatcher& m_dispatcher;
    platform::Workers& m_workers;
    QTimer m_timer;
    std::shared_ptr<PollState> m_pollState = std::make_shared<PollState>();
    bool m_polling = false;
    std::optional<Disk> m_iPod;
    bool m_mounted = false;
    bool m_mounting = false;
    // The watcher mounted the disk itself (it was not mounted before).
    bool m_locked = false;
    QString m_mountPoint;
    QString m_name;
    std::uint64_t m_uid = 0;
};
