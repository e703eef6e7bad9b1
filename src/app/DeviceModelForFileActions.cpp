/*
 * Carries the main window's file actions to the shared iPhoneOsHandler, one call for one call,
 * with arguments and results unchanged. It holds no state and checks nothing, so success or
 * failure is what the model reports, and undoArray and undoPath read the model's own record.
 */
#include "DeviceModelForFileActions.h"

#include "device/model/iPhoneOsHandler.h"

namespace {
iPhoneOsHandler& handler()
{
    return iPhoneOsHandler::sharedInstance();
}
} // namespace

QString DeviceModelForFileActions::rootPath() const
{
    return handler().rootPath();
}

bool DeviceModelForFileActions::createFolderOnDevice(const QString& folder, const QString& name)
{
    return handler().createFolderOnDevice(folder, name);
}

bool DeviceModelForFileActions::renameFile(const QString& oldPath, const QString& newName)
{
    return handler().renameFile(oldPath, newName);
}

bool DeviceModelForFileActions::moveFiles(const QStringList& paths, const QString& folder)
{
    return handler().moveFiles(paths, folder);
}

QStringList DeviceModelForFileActions::undoArray() const
{
    return handler().undoArray();
}

QString DeviceModelForFileActions::undoPath() const
{
    return handler().undoPath();
}

void DeviceModelForFileActions::stopCopying()
{
    handler().stopCopying();
}

// No row is given here, unlike in the browser's adapter, so the model has to work out the place
// for itself.
void DeviceModelForFileActions::connectToProperPartition()
{
    handler().connectToProperPartition();
}

// An empty optional from the model reaches the caller as it is, so the caller has to handle a
// missing date.
std::optional<QString> DeviceModelForFileActions::getCreationDateForFile(const QString& path)
{
    return handler().getCreationDateForFile(path);
}

std::optional<QString> DeviceModelForFileActions::getModificationDateForFile(const QString& path)
{
    return handler().getModificationDateForFile(path);
}

QString DeviceModelForFileActions::getFileSize(const QString& path)
{
    return handler().getFileSize(path);
}

bool DeviceModelForFileActions::deleteItems(const QStringList& paths)
{
    return handler().deleteItems(paths);
}

// The map goes through unread: its keys are a matter between the caller and the model.
bool DeviceModelForFileActions::copyFilesToDevice(const QVariantMap& request)
{
    return handler().copyFilesToDevice(request);
}

bool DeviceModelForFileActions::copyFilesFromDevice(const QVariantMap& request)
{
    return handler().copyFilesFromDevice(request);
}
