#include "SimulatedDeviceFixture.h"

#include "platform/AtomicFile.h"
#include "platform/PlistVariant.h"
#include "platform/mobiledevice/simulated/SimulatedFaults.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

SimulatedDeviceFixture::SimulatedDeviceFixture(std::string devicesFolder, std::string udid)
    : m_udid(std::move(udid)), m_folder(devicesFolder + "/" + m_udid)
{
    const QVariantMap values{
        {"UniqueDeviceID", QString::fromStdString(m_udid)},
        {"DeviceName", "Test iPhone"},
        {"DeviceClass", "iPhone"},
        {"ProductType", "iPhone3,1"},
        {"ProductVersion", "6.1.3"},
        {"BuildVersion", "10B329"},
        {"SerialNumber", "88041TESTA4S"},
        {"PhoneNumber", "+1 (555) 010-0100"},
        {"WiFiAddress", "00:1e:c2:10:20:30"},
        {"ModelNumber", "MC603"},
    };
    m_plist = {
        {"Values", values},
        {"Model", "iPhone3,1"},
        {"InterfaceType", 1},
        {"Paired", true},
        {"PairingValid", true},
        {"PasscodeLocked", false},
        {"Applications", QVariantMap{}},
        {"BackupEncrypted", false},
    };
    fs::create_directories(path("Media"));
    writeFile("Media/com.apple.itunes.lock_sync", "");
    save();
}

void SimulatedDeviceFixture::save() const
{
    const std::string xml = platform::plistToXml(platform::variantToPlist(m_plist).get());
    std::string error;
    if (!platform::writeFileAtomically(path("device.plist"), xml.data(), xml.size(), &error))
        throw std::runtime_error(error);
}

SimulatedDeviceFixture& SimulatedDeviceFixture::setValue(const std::string& key, const QVariant& value)
{
    QVariantMap values = m_plist.value("Values").toMap();
    if (value.isValid())
        values.insert(QString::fromStdString(key), value);
    else
        values.remove(QString::fromStdString(key));
    return set("Values", values);
}

SimulatedDeviceFixture& SimulatedDeviceFixture::set(const std::string& key, const QVariant& value)
{
    if (value.isValid())
        m_plist.insert(QString::fromStdString(key), value);
    else
        m_plist.remove(QString::fromStdString(key));
    save();
    return *this;
}

SimulatedDeviceFixture& SimulatedDeviceFixture::setApp(const std::string& bundleIdentifier,
                                                       const QVariantMap& attributes)
{
    QVariantMap app = attributes;
    app.insert("CFBundleIdentifier", QString::fromStdString(bundleIdentifier));
    QVariantMap apps = m_plist.value("Applications").toMap();
    apps.insert(QString::fromStdString(bundleIdentifier), app);
    fs::create_directories(path("Apps/" + bundleIdentifier + "/Documents"));
    fs::create_directories(path("Apps/" + bundleIdentifier + "/Library"));
    return set("Applications", apps);
}

SimulatedDeviceFixture& SimulatedDeviceFixture::addUserApp(const std::string& bundleIdentifier, const std::string& name,
                                                           const std::string& version)
{
    return setApp(bundleIdentifier, {{"CFBundleDisplayName", QString::fromStdString(name)},
                                     {"CFBundleName", QString::fromStdString(name)},
                                     {"CFBundleVersion", QString::fromStdString(version)},
                                     {"ApplicationType", "User"},
                                     {"UIFileSharingEnabled", true}});
}

SimulatedDeviceFixture& SimulatedDeviceFixture::removeApp(const std::string& bundleIdentifier)
{
    QVariantMap apps = m_plist.value("Applications").toMap();
    apps.remove(QString::fromStdString(bundleIdentifier));
    return set("Applications", apps);
}

SimulatedDeviceFixture& SimulatedDeviceFixture::makeJailbroken()
{
    fs::create_directories(path("Root"));
    return *this;
}

std::string SimulatedDeviceFixture::writeFile(const std::string& relative, const std::string& contents) const
{
    const fs::path file = path(relative);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << contents;
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
    return file.string();
}

void SimulatedDeviceFixture::writeFaults(const platform::mobiledevice::SimulatedFaultSettings& faults) const
{
    std::string error;
    if (!platform::mobiledevice::SimulatedFaults::writeFile(path("faults.plist"), faults, &error))
        throw std::runtime_error(error);
}

} // namespace testsupport
