#include "DeviceModelForFileActions.h"

#include "device/model/iPhoneOsHandler.h"

namespace {
iPhoneOsHandler& model()
{
    return iPhoneOsHandler::sharedInstance();
}
} // namespace

QString DeviceModelForFileActions::rootPath() const
{
    return model().rootPath();
}

bool DeviceModelForFileActions::createFolderOnDevice(const QString& folder, const QString& name)
{
    return model().createFolderOnDevice(folder, name);
}

bool DeviceModelForFileActions::renameFile(const QString& oldPath, const QString& newName)
{
    return model().renameFile(oldPath, newName);
}

bool DeviceModelForFileActions::moveFiles(const QStringList& paths, const QString& folder)
{
    return model().moveFiles(paths, folder);
}

QStringList DeviceModelForFileActions::undoArray() const
{
    return model().undoArray();
}

QString DeviceModelForFileActions::undoPath() const
{
    return model().undoPath();
}

void DeviceModelForFileActions::stopCopying()
{
    model().stopCopying();
}

void DeviceModelForFileActions::connectToProperPartition()
{
    model().connectToProperPartition();
}

std::optional<QString> DeviceModelForFileActions::getCreationDateForFile(const QString& path)
{
    return model().getCreationDateForFile(path);
}

std::optional<QString> DeviceModelForFileActions::getModificationDateForFile(const QString& path)
{
    return model().getModificationDateForFile(path);
}

QString DeviceModelForFileActions::getFileSize(const QString& path)
{
    return model().getFileSize(path);
}

bool DeviceModelForFileActions::deleteItems(const QStringList& paths)
{
    return model().deleteItems(paths);
}

bool DeviceModelForFileActions::copyFilesToDevice(const QVariantMap& request)
{
    return model().copyFilesToDevice(request);
}

bool DeviceModelForFileActions::copyFilesFromDevice(const QVariantMap& request)
{
    return model().copyFilesFromDevice(request);
}
