#include "iPodHelper.h"

#include "ClassicIPodDisks.h"

#include "platform/Dispatcher.h"
#include "platform/Workers.h"

#include <QPointer>

#include <filesystem>
#include <functional>

namespace {

constexpr const char* kDatabase = "/iPod_Control/iTunes/iTunesDB";
// A disk that udisks has only just announced may refuse a first mount.
constexpr int kMountTries = 3;

bool holdsiPodDatabase(const std::string& mountPoint)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(mountPoint + kDatabase, ec);
}

} // namespace

iPodHelper::iPodHelper(ClassicIPodDisks& disks, platform::Dispatcher& dispatcher, platform::Workers& workers,
                       int pollIntervalMs, QObject* parent)
    : QObject(parent), m_disks(disks), m_dispatcher(dispatcher), m_workers(workers)
{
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

std::optional<iPodHelper::Disk> iPodHelper::getIPod()
{
    for (const auto& fileSystem : m_disks.mountedFileSystems())
        if (holdsiPodDatabase(fileSystem.mountPoint))
            return Disk{fileSystem.device, fileSystem.mountPoint};
    // While the known iPod is being mounted it may be in neither list.
    if (m_mounting && m_iPod)
        return m_iPod;
    for (const std::string& device : m_disks.unmountediPods())
        return Disk{device, std::string()};
    return std::nullopt;
}

bool iPodHelper::isStillMounted(const std::string& mountPoint)
{
    for (const auto& fileSystem : m_disks.mountedFileSystems())
        if (fileSystem.mountPoint == mountPoint)
            return true;
    return false;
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
    const std::optional<Disk> current = getIPod();
    if (m_iPod && (!current || current->device != m_iPod->device)) {
        m_iPod.reset();
        forgetMount();
        Q_EMIT iPodHelperUnavailableNotification();
    } else if (!m_iPod && current) {
        m_iPod = current;
        forgetMount();
        Q_EMIT iPodHelperAvailableNotification();
    } else if (m_iPod && m_mounted && !isStillMounted(m_mountPoint.toStdString())) {
        // Unmounted by hand while still plugged in: the iPod stays known.
        m_iPod->mountPoint.clear();
        forgetMount();
        Q_EMIT iPodHelperManuallyEjectedNotification();
    }
}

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
        if (wasMounted) {
            mountPoint = disk.mountPoint;
        } else {
            std::string error;
            for (int tries = 0; tries < kMountTries && !mountPoint; ++tries)
                mountPoint = disks.mount(disk.device, error);
        }
        dispatcher.post([self, device = disk.device, mountPoint, wasMounted] {
            if (self)
                self->mountFinished(device, mountPoint, wasMounted);
        });
    });
    return 0;
}

void iPodHelper::mountFinished(const std::string& device, const std::optional<std::string>& mountPoint,
                               bool wasMounted)
{
    m_mounting = false;
    // The disk left while it was being mounted.
    if (!m_iPod || m_iPod->device != device)
        return;
    if (!mountPoint || !holdsiPodDatabase(*mountPoint)) {
        forgetMount();
        Q_EMIT iPodHelperMountFailureNotification();
        return;
    }
    m_iPod->mountPoint = *mountPoint;
    m_mounted = true;
    m_mountPoint = QString::fromStdString(*mountPoint);
    m_name = QString::fromStdString(std::filesystem::path(*mountPoint).filename().string());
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
    m_mounted = false;
    return 0;
}
