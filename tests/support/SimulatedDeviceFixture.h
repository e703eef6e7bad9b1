#pragma once

#include "platform/mobiledevice/simulated/SimulatedFaultSettings.h"

#include <QVariant>

#include <string>

namespace testsupport {

// Writes a simulated device folder, <devices>/<udid>/ (see SimulatedDevice):
// at first a paired USB iPhone 4 on iOS 6.1.3 without apps, whose media
// partition holds only the sync-lock file. Every setter writes device.plist
// again at once, so a device already plugged in sees the change.
class SimulatedDeviceFixture {
public:
    static constexpr const char* kDefaultUdid = "0a1b2c3d4e5f60718293a4b5c6d7e8f901234567";

    explicit SimulatedDeviceFixture(std::string devicesFolder, std::string udid = kDefaultUdid);

    const std::string& udid() const { return m_udid; }
    const std::string& folder() const { return m_folder; }
    std::string path(const std::string& relative) const { return m_folder + "/" + relative; }

    // One of "Values" (what copyValue answers); an invalid QVariant removes it.
    SimulatedDeviceFixture& setValue(const std::string& key, const QVariant& value);
    // A top-level key of device.plist ("Model", "InterfaceType", "Paired",
    // "PairingValid", "PasscodeLocked", "BackupEncrypted", "BackupPassword", ...);
    // an invalid QVariant removes it.
    SimulatedDeviceFixture& set(const std::string& key, const QVariant& value);
    // An installed app with the attributes given (CFBundleIdentifier is added) and
    // an empty container with Documents/ and Library/.
    SimulatedDeviceFixture& setApp(const std::string& bundleIdentifier, const QVariantMap& attributes);
    // A user app that shares files, with a display name and a version.
    SimulatedDeviceFixture& addUserApp(const std::string& bundleIdentifier, const std::string& name,
                                       const std::string& version);
    SimulatedDeviceFixture& removeApp(const std::string& bundleIdentifier);
    // Gives the device a root file system (an empty Root/), which makes it jailbroken.
    SimulatedDeviceFixture& makeJailbroken();

    // Writes a file under the device folder ("Media/DCIM/100APPLE/IMG_0001.JPG",
    // "Apps/<id>/Documents/a.txt", "Icons/<id>.png", "BackupSource/HomeDomain/...")
    // with its folders, and returns its host path.
    std::string writeFile(const std::string& relative, const std::string& contents) const;
    // Writes faults.plist, as a test in another process would.
    void writeFaults(const platform::mobiledevice::SimulatedFaultSettings& faults) const;

    const QVariantMap& devicePlist() const { return m_plist; }

private:
    void save() const;

    std::string m_udid;
    std::string m_folder;
    QVariantMap m_plist;
};

} // namespace testsupport
