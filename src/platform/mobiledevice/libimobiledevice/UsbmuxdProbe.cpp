#include "UsbmuxdProbe.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <usbmuxd.h>

#include <cstring>
#include <memory>

namespace platform::mobiledevice {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool answers()
{
    usbmuxd_device_info_t* devices = nullptr;
    const int count = usbmuxd_get_device_list(&devices);
    if (count < 0)
        return false;
    usbmuxd_device_list_free(&devices);
    return true;
}

bool isProgram(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 0111) != 0;
}

// The first bytes of a small attribute file, which sysfs ends with a line feed.
std::string attribute(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    char text[16];
    const ssize_t count = ::read(fd, text, sizeof text);
    ::close(fd);
    return count > 0 ? std::string(text, static_cast<std::size_t>(count)) : std::string();
}

} // namespace

UsbmuxdProbe::State UsbmuxdProbe::check(const Places& places)
{
    if (answers())
        return State::Answers;
    bool installed = false;
    for (const std::string& program : places.programs)
        installed = installed || isProgram(program);
    if (!installed)
        return State::NotInstalled;
    return makersDeviceOnUsb(places.usbDevices) ? State::DeviceUnseen : State::Idle;
}

bool UsbmuxdProbe::makersDeviceOnUsb(const std::string& usbDevices)
{
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(usbDevices.c_str()));
    if (!dir)
        return false;
    const std::string vendor = std::string(kVendorId) + "\n";
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] == '.')
            continue;
        // Interfaces ("1-1:1.0") have no vendor; devices and hubs do.
        if (attribute(usbDevices + "/" + entry->d_name + "/idVendor") == vendor)
            return true;
    }
    return false;
}

} // namespace platform::mobiledevice
