/*
 * Watches for an iPod that appears as a disk and reports its arrival, mounting and departure by
 * signals. Each timer tick runs checkForDevice, which takes the lists of removable and unmounted
 * disks, lets look search the mount table on a worker and returns the result to pollFinished.
 * mount goes the same way, ending in mountFinished. The workers never touch the helper itself, but
 * they use the disks and the dispatcher by reference, so both must outlive them.
 */
#include "iPodHelper.h"

#include "ClassicIPodDisks.h"

#include "platform/Dispatcher.h"
#include "platform/Workers.h"

#include <QPointer>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

constexpr const char* kDatabase = "/iPod_Control/iTunes/iTunesDB";
// A disk that udisks has only just announced may refuse a first mount.
constexpr int kMountTries = 3;

bool holdsiPodDatabase(const std::string& mountPoint)
{
    // With an error code, a mount point that has vanished or cannot be read counts as no iPod
    // instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(mountPoint + kDatabase, ec);
}

} // namespace

iPodHelper::iPodHelper(ClassicIPodDisks& disks, platform::Dispatcher& dispatcher, platform::Workers& workers,
                       int pollIntervalMs, QObject* parent)
    : QObject(parent), m_disks(disks), m_dispatcher(dispatcher), m_workers(workers)
{
    // What is mounted before the watcher starts is looked at only when it is
    // removable; reading the mount table touches no mounted file system.
    for (const auto& fileSystem : m_disks.mountedFileSystems())
        m_pollState->sinceStart.insert(fileSystem.mountPoint);
    // With zero or less there is no timer, and a poll happens only when checkForDevice is called.
    if (pollIntervalMs > 0) {
        connect(&m_timer, &QTimer::timeout, this, &iPodHelper::checkForDevice);
        m_timer.start(pollIntervalMs);
    }
}

iPodHelper::~iPodHelper()
{
    if (m_mounted)
        unmount();
    m_timer.stop();
}

iPodHelper::Seen iPodHelper::look(ClassicIPodDisks& disks, PollState& state, const std::set<std::string>& removable)
{
    Seen seen;
    const auto mounted = disks.mountedFileSystems();
    for (const auto& fileSystem : mounted)
        seen.mountPoints.push_back(fileSystem.mountPoint);
    const std::set<std::string> now(seen.mountPoints.begin(), seen.mountPoints.end());
    // A mount point that went away and came back is a new mount.
    std::erase_if(state.sinceStart, [&now](const std::string& point) { return !now.contains(point); });
    for (const auto& fileSystem : mounted) {
        // A disk at "/mnt/data" since the start is passed over unless it is removable. Once a poll
        // has found it gone, its return makes it a candidate.
        const bool candidate = removable.contains(fileSystem.mountPoint) ||
                               !state.sinceStart.contains(fileSystem.mountPoint);
        if (candidate && holdsiPodDatabase(fileSystem.mountPoint)) {
            seen.mountediPod = Disk{fileSystem.device, fileSystem.mountPoint};
            break;
        }
    }
    return seen;
}

void iPodHelper::forgetMount()
{
    m_uid = 0;
    m_mountPoint.clear();
    m_name.clear();
    m_mounted = false;
    m_locked = false;
}

void iPodHelper::checkForDevice()
{
    // A tick during a running poll does nothing, which also keeps two workers from changing the
    // shared poll state at once.
    if (m_polling)
        return;
    m_polling = true;
    const std::vector<std::string> points = m_disks.removableMountPoints();
    std::set<std::string> removable(points.begin(), points.end());
    std::vector<std::string> unmounted = m_disks.unmountediPods();
    // The helper may be destroyed while the worker runs, so the posted lambda checks this pointer
    // before it calls back.
    QPointer<iPodHelper> self(this);
    ClassicIPodDisks& disks = m_disks;
    platform::Dispatcher& dispatcher = m_dispatcher;
    m_workers.start("classic iPod poll", [self, &disks, &dispatcher, state = m_pollState,
                                          removable = std::move(removable), unmounted = std::move(unmounted)] {
        Seen seen = look(disks, *state, removable);
        dispatcher.post([self, seen = std::move(seen), unmounted] {
            if (self)
                self->pollFinished(seen, unmounted);
        });
    });
}

void iPodHelper::pollFinished(const Seen& seen, const std::vector<std::string>& unmounted)
{
    m_polling = false;
    std::optional<Disk> current = seen.mountediPod;
    // While the known iPod is being mounted it may be in neither list.
    if (!current && m_mounting && m_iPod)
        current = m_iPod;
    // A mounted iPod comes first, and of the unmounted ones only the first in the list counts. The
    // empty mount point tells mount that the disk has yet to be mounted.
    if (!current && !unmounted.empty())
        current = Disk{unmounted.front(), std::string()};

    const auto stillMounted = [&seen](const QString& mountPoint) {
        return std::find(seen.mountPoints.begin(), seen.mountPoints.end(), mountPoint.toStdString()) !=
               seen.mountPoints.end();
    };
    // A change of device takes two polls: when "/dev/sdb1" gives way to "/dev/sdc1", this one
    // reports the old iPod gone, and the next, with m_iPod empty, reports the new one.
    if (m_iPod && (!current || current->device != m_iPod->device)) {
        m_iPod.reset();
        forgetMount();
        Q_EMIT iPodHelperUnavailableNotification();
    } else if (!m_iPod && current) {
        m_iPod = current;
        forgetMount();
        Q_EMIT iPodHelperAvailableNotification();
    } else if (m_iPod && m_mounted && !stillMounted(m_mountPoint)) {
        // Unmounted by hand while still plugged in: the iPod stays known.
        m_iPod->mountPoint.clear();
        forgetMount();
        Q_EMIT iPodHelperManuallyEjectedNotification();
    }
}

// Returns 1 when no iPod is known. 0 means only that the iPod is mounted or a mount is under way;
// the outcome comes as a signal.
int iPodHelper::mount()
{
    if (!m_iPod)
        return 1;
    if (m_mounted || m_mounting)
        return 0;
    m_mounting = true;
    const Disk disk = *m_iPod;
    QPointer<iPodHelper> self(this);
    ClassicIPodDisks& disks = m_disks;
    platform::Dispatcher& dispatcher = m_dispatcher;
    m_workers.start("classic iPod mount", [self, disk, &disks, &dispatcher] {
        std::optional<std::string> mountPoint;
        const bool wasMounted = !disk.mountPoint.empty();
        // A disk that is already mounted is taken where it is, without a call to udisks.
        if (wasMounted) {
            mountPoint = disk.mountPoint;
        } else {
            std::string error;
            for (int tries = 0; tries < kMountTries && !mountPoint; ++tries)
                mountPoint = disks.mount(disk.device, error);
        }
        // A disk that mounts but holds no database counts as a failed mount.
        if (mountPoint && !holdsiPodDatabase(*mountPoint))
            mountPoint.reset();
        dispatcher.post([self, device = disk.device, mountPoint, wasMounted] {
            if (self)
                self->mountFinished(device, mountPoint, wasMounted);
        });
    });
    return 0;
}

void iPodHelper::mountFinished(const std::string& device, const std::optional<std::string>& mountPoint, bool wasMounted)
{
    m_mounting = false;
    // The disk left while it was being mounted.
    if (!m_iPod || m_iPod->device != device)
        return;
    // m_iPod stays set after a failure, so mount can be called again.
    if (!mountPoint) {
        forgetMount();
        Q_EMIT iPodHelperMountFailureNotification();
        return;
    }
    m_iPod->mountPoint = *mountPoint;
    m_mounted = true;
    m_mountPoint = QString::fromStdString(*mountPoint);
    // The name is the last part of the path: "/media/IPOD" gives "IPOD".
    m_name = QString::fromStdString(std::filesystem::path(*mountPoint).filename().string());
    // The ID is a hash of the device path, so it follows the device node and not the iPod's
    // contents.
    m_uid = std::hash<std::string>{}(device);
    m_locked = !wasMounted;
    Q_EMIT iPodHelperMountSuccessNotification();
}

int iPodHelper::unmount()
{
    if (!m_iPod)
        return 1;
    // The disk stays mounted for the user; the watcher only lets go of it.
    m_locked = false;
    // m_iPod keeps its mount point, so a later mount starts from there.
    m_mounted = false;
    return 0;
}
