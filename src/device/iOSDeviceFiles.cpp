// The session's file operations on the current file-service connection.
#include "iOSDevice.h"

#include "AfcInfoFields.h"
#include "MeasuredDeviceTree.h"
#include "PathFunctions.h"

#include <charconv>
#include <cmath>
#include <cstdio>

using platform::mobiledevice::AfcInfo;

namespace {
// Fixed notation in the C locale, whatever the process locale says.
std::string formatFixed(float value, int precision)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return std::string(buffer, result.ptr);
}

int batchPercent(std::size_t done, std::size_t count)
{
    const float percent = 100.0f - float(count - done) / (float(count) / 100.0f);
    return percent <= 0.0f ? 0 : percent >= 100.0f ? 100 : int(percent);
}
} // namespace

std::string formatSize(std::uint64_t bytes)
{
    const float kb = float(bytes) / 1024.0f;
    if (kb > 1024.0f) {
        const float mb = kb / 1024.0f;
        if (mb > 1024.0f)
            return formatFixed(mb / 1024.0f, 1) + " GB";
        return formatFixed(mb, 0) + " MB";
    }
    if (bytes != 0 && kb < 1.0f)
        return "1 KB";
    return formatFixed(kb, 0) + " KB";
}

namespace {
// Removes a file or link, or a folder after everything in it, stopping at the
// first failure. A name that could not be one path component stops it too.
bool removeTree(platform::mobiledevice::AfcConnection& afc, const std::string& path)
{
    AfcInfo info;
    // Links are removed as links, never followed.
    if (afc.fileInfo(path, info) && afcInfoKind(info) == "S_IFDIR") {
        std::vector<std::string> names;
        if (!afc.readDirectory(path, names))
            return false;
        for (const std::string& name : names) {
            if (isDotEntry(name))
                continue;
            if (!isSafeEntryName(name) || !removeTree(afc, childPath(path, name)))
                return false;
        }
    }
    return afc.removePath(path);
}
} // namespace

bool iOSDevice::fileInfo(AfcConnection* afc, const std::string& path, AfcInfo& info)
{
    return afc && isConnected() && afc->fileInfo(path, info);
}

std::string iOSDevice::fileInfoValue(AfcConnection* afc, const std::string& path, const char* key, bool& opened)
{
    AfcInfo info;
    opened = fileInfo(afc, path, info);
    const auto it = info.find(key);
    return it == info.end() ? std::string() : it->second;
}

bool iOSDevice::isDirectory(const std::string& path)
{
    return isDirectory(currentAfc().get(), path);
}

bool iOSDevice::isDirectory(AfcConnection* afc, const std::string& path)
{
    bool opened = false;
    return fileInfoValue(afc, path, "st_ifmt", opened) == "S_IFDIR";
}

bool iOSDevice::fileExists(const std::string& path)
{
    bool opened = false;
    const std::string kind = fileInfoValue(currentAfc().get(), path, "st_ifmt", opened);
    return opened && kind != "S_IFDIR";
}

int iOSDevice::getItemKind(const std::string& path)
{
    bool opened = false;
    const std::string kind = fileInfoValue(currentAfc().get(), path, "st_ifmt", opened);
    return kind == "S_IFDIR" ? 1 : kind == "S_IFLNK" ? 2 : 0;
}

// A folder's size is the sum over its tree, so the file and folder sizes are one walk.
std::uint64_t iOSDevice::getFileSize(const std::string& path)
{
    return getFileSize(currentAfc().get(), path);
}

std::uint64_t iOSDevice::getFolderSize(const std::string& path)
{
    return getFileSize(currentAfc().get(), path);
}

std::uint64_t iOSDevice::getFileSize(AfcConnection* afc, const std::string& path)
{
    return afc && isConnected() ? MeasuredDeviceTree::sizeOf(*afc, path) : 0;
}

std::uint64_t iOSDevice::getItemsSize(const std::vector<std::string>& paths)
{
    return getItemsSize(currentAfc().get(), paths, nullptr);
}

std::uint64_t iOSDevice::getItemsSize(AfcConnection* afc, const std::vector<std::string>& paths,
                                      MeasuredDeviceTree* keep)
{
    std::uint64_t total = 0;
    for (const std::string& path : paths)
        total += !keep ? getFileSize(afc, path) : afc && isConnected() ? keep->measure(*afc, path) : 0;
    return total;
}

namespace {
std::int64_t dateFromNanoseconds(const std::string& text)
{
    double nanoseconds = 0;
    std::from_chars(text.data(), text.data() + text.size(), nanoseconds);
    return std::int64_t(nanoseconds / 1000000000.0);
}
} // namespace

std::int64_t iOSDevice::getModificationDate(const std::string& path)
{
    bool opened = false;
    const std::string value = fileInfoValue(currentAfc().get(), path, "st_mtime", opened);
    return !opened ? -1 : value.empty() ? 0 : dateFromNanoseconds(value);
}

std::int64_t iOSDevice::getCreationDate(const std::string& path)
{
    bool opened = false;
    const std::string value = fileInfoValue(currentAfc().get(), path, "st_birthtime", opened);
    return !opened ? -1 : value.empty() ? 0 : dateFromNanoseconds(value);
}

int iOSDevice::countDirectoryEntries(const std::string& path)
{
    std::vector<std::string> names;
    return getDirectoryListing(path, names) ? int(names.size()) : -1;
}

bool iOSDevice::getDirectoryListing(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    const std::shared_ptr<AfcConnection> afc = currentAfc();
    return isConnected() && afc && afc->readDirectory(path, names);
}

bool iOSDevice::createDirectory(const std::string& path)
{
    return createDirectory(currentAfc().get(), path);
}

bool iOSDevice::createDirectory(AfcConnection* afc, const std::string& path)
{
    if (!isConnected())
        return fail(iOSDeviceErrorCreateWithoutDevice, "Can't create a directory when no device is connected.");
    if (!afc || !afc->makeDirectory(path))
        return fail(iOSDeviceErrorCreateOrRemove, "Error creating directory (" + path + ").");
    return true;
}

bool iOSDevice::renamePath(const std::string& from, const std::string& to)
{
    if (!isConnected())
        return fail(iOSDeviceErrorRenameWithoutDevice, "Can't rename a file/directory when no device is connected.");
    const std::shared_ptr<AfcConnection> afc = currentAfc();
    if (!afc || !afc->renamePath(from, to))
        return fail(iOSDeviceErrorRename, "Error renaming (" + from + ") to (" + to + ").");
    return true;
}

bool iOSDevice::removePath(const std::string& path)
{
    return removePath(currentAfc().get(), path);
}

bool iOSDevice::removePath(AfcConnection* afc, const std::string& path)
{
    if (!isConnected())
        return fail(iOSDeviceErrorRemoveWithoutDevice, "Can't remove a file/directory when no device is connected.");
    if (!afc || !removeTree(*afc, path))
        return fail(iOSDeviceErrorCreateOrRemove, "Error removing (" + path + ").");
    return true;
}

bool iOSDevice::removeRecursively(const std::string& path)
{
    const std::shared_ptr<AfcConnection> afc = currentAfc();
    return afc && removeTree(*afc, path);
}

bool iOSDevice::runItemsBatch(const std::vector<std::string>& paths, const char* prefixFormat,
                              const std::function<bool(std::size_t)>& step)
{
    {
        std::lock_guard lock(m_fieldsMutex);
        m_progressPrefix.clear();
        m_progressSuffix.clear();
    }
    const std::size_t count = paths.size();
    for (std::size_t i = 1; i <= count; ++i) {
        char prefix[128];
        std::snprintf(prefix, sizeof prefix, prefixFormat, int(i), int(count));
        {
            std::lock_guard lock(m_fieldsMutex);
            m_progressPrefix = prefix;
        }
        if (!step(i - 1))
            return false;
        sendProgress(batchPercent(i, count));
    }
    return true;
}

bool iOSDevice::deleteItems(const std::vector<std::string>& paths)
{
    const std::shared_ptr<AfcConnection> afc = currentAfc();
    return runItemsBatch(paths, "Deleting %i of %i items",
                         [&](std::size_t i) { return removePath(afc.get(), paths[i]); });
}

bool iOSDevice::renameItems(const std::vector<std::string>& froms, const std::vector<std::string>& tos)
{
    if (froms.size() != tos.size())
        return false;
    return runItemsBatch(froms, "Renaming %i of %i items", [&](std::size_t i) { return renamePath(froms[i], tos[i]); });
}

namespace {
std::uint64_t deviceInfoBytes(const std::shared_ptr<platform::mobiledevice::AfcConnection>& afc, const char* key)
{
    AfcInfo info;
    return afc && afc->deviceInfo(info) ? afcInfoNumber(info, key) : 0;
}
} // namespace

std::uint64_t iOSDevice::getFreeSpace()
{
    return deviceInfoBytes(currentAfc(), "FSFreeBytes");
}

std::uint64_t iOSDevice::getTotalSpace()
{
    return deviceInfoBytes(currentAfc(), "FSTotalBytes");
}
