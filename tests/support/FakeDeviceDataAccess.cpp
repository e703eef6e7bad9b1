#include "FakeDeviceDataAccess.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace testsupport {

FakeDeviceDataAccess::FakeDeviceDataAccess(std::string backupSource, std::string mediaRoot)
    : m_backupSource(std::move(backupSource)), m_mediaRoot(std::move(mediaRoot))
{
}

bool FakeDeviceDataAccess::failWith(int code, const std::string& message)
{
    m_code = code;
    m_message = message;
    return false;
}

bool FakeDeviceDataAccess::backupDevice(const std::string&)
{
    if (failBackup)
        return failWith(8, "The backup of the device failed.");
    ++backups;
    hasBackup = true;
    return true;
}

bool FakeDeviceDataAccess::extractFromBackup(const std::string& domain, const std::string& relativePath,
                                             const std::string& destinationFolder,
                                             const std::optional<std::string>& password, const std::string&,
                                             const std::string&)
{
    extractedPaths.push_back(domain + "/" + relativePath);
    if (encryptionPassword && password != encryptionPassword)
        return failWith(9, "The backup password is invalid.");
    const fs::path source = fs::path(m_backupSource) / domain / relativePath;
    std::error_code ec;
    if (failingExtractions.count(relativePath) || !hasBackup || !fs::exists(source, ec))
        return failWith(10, "No data could be got from the device.");
    if (!fs::is_directory(source, ec)) {
        fs::copy_file(source, fs::path(destinationFolder) / source.filename(), fs::copy_options::overwrite_existing,
                      ec);
        return ec ? failWith(10, "No data could be got from the device.") : true;
    }
    // A folder's files land side by side in the destination.
    for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file())
            fs::copy_file(it->path(), fs::path(destinationFolder) / it->path().filename(),
                          fs::copy_options::overwrite_existing, ec);
    return ec ? failWith(10, "No data could be got from the device.") : true;
}

bool FakeDeviceDataAccess::connectToMediaPartition()
{
    return failMediaPartition ? failWith(2, "The media partition cannot be reached.") : true;
}

bool FakeDeviceDataAccess::fileExists(const std::string& devicePath)
{
    std::error_code ec;
    return fs::is_regular_file(m_mediaRoot + devicePath, ec);
}

bool FakeDeviceDataAccess::copyFromDevice(const std::string& devicePath, const std::string& localPath, int)
{
    std::error_code ec;
    if (!failingCopies.count(devicePath))
        fs::copy_file(m_mediaRoot + devicePath, localPath, fs::copy_options::overwrite_existing, ec);
    if (failingCopies.count(devicePath) || ec)
        return failWith(11, "Cannot copy " + devicePath + ".");
    return true;
}

bool FakeDeviceDataAccess::localFileExists(const std::string& path)
{
    return std::ifstream(path).good();
}

bool FakeDeviceDataAccess::copyLocalFile(const std::string& source, const std::string& destination)
{
    std::error_code ec;
    fs::copy_file(source, destination, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

} // namespace testsupport
