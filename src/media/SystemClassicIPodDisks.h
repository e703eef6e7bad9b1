#pragma once

#include "ClassicIPodDisks.h"

#include <QObject>

#include <mutex>

// The disks of this computer: the mount table of /proc/self/mountinfo, and
// udisks2 on the system bus for removable drives' mount points and for iPod
// disks that are plugged in but not mounted (asked without waiting: each call
// returns the last answer and asks again).
class SystemClassicIPodDisks : public QObject, public ClassicIPodDisks {
    Q_OBJECT
public:
    explicit SystemClassicIPodDisks(QString mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                                    QObject* parent = nullptr);

    std::vector<MountedFileSystem> mountedFileSystems() override;
    std::vector<std::string> removableMountPoints() override;
    std::vector<std::string> unmountediPods() override;
    std::optional<std::string> mount(const std::string& device, std::string& error) override;

    // One line of a mountinfo file; nothing for a line that is not one.
    static std::optional<MountedFileSystem> parseMountInfoLine(const std::string& line);

private:
    void askUDisks();

    QString m_mountInfoPath;
    bool m_asking = false;
    std::vector<std::string> m_unmounted;
    std::vector<std::string> m_removable;
};
