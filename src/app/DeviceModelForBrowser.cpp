/*
 * Passes the questions and commands of the left pane and the column browser on to the shared
 * iPhoneOsHandler, and keeps no state of its own. Two methods do more: iconForApp picks one image
 * out of the model's icon map, and connectToProperPartition first turns the pane's place into the
 * model's row type with rowOf. Callbacks are moved on to the model, which decides when they run.
 */
#include "DeviceModelForBrowser.h"

#include "device/model/iPhoneOsHandler.h"

namespace {
// Looked up anew on each call, so no reference is held from before the model existed.
iPhoneOsHandler& model()
{
    return iPhoneOsHandler::sharedInstance();
}
} // namespace

bool DeviceModelForBrowser::isDeviceConnected() const
{
    return model().isDeviceConnected();
}

QStringList DeviceModelForBrowser::parentContentArray() const
{
    return model().parentContentArray();
}

QStringList DeviceModelForBrowser::foldersArray() const
{
    return model().foldersArray();
}

QStringList DeviceModelForBrowser::contentsArray() const
{
    return model().contentsArray();
}

QMap<QString, QString> DeviceModelForBrowser::appsDic() const
{
    return model().appsDic();
}

// An app without an entry in the map gives a null QImage, because value() returns a default-made
// one for a missing key.
QImage DeviceModelForBrowser::iconForApp(const QString& bundleIdentifier) const
{
    return model().iconDic().value(bundleIdentifier);
}

int DeviceModelForBrowser::rootPartition() const
{
    return model().rootPartition();
}

void DeviceModelForBrowser::setRootPartition(int partition)
{
    model().setRootPartition(partition);
}

QString DeviceModelForBrowser::rootPath() const
{
    return model().rootPath();
}

QString DeviceModelForBrowser::currentAppBundleIdentifier() const
{
    return model().currentAppBundleIdentifier();
}

void DeviceModelForBrowser::connectToProperPartition(const LeftPanePlace& place, std::function<void()> whenEnded)
{
    // The row being selected: the pane's selection may not have moved to it yet.
    model().connectToProperPartition(rowOf(place), std::move(whenEnded));
}

void DeviceModelForBrowser::afterPlaceSwitches(std::function<void()> then)
{
    model().afterPlaceSwitches(std::move(then));
}

void DeviceModelForBrowser::returnToPlace(int partition, const QString& rootPath, const QString& bundleIdentifier)
{
    model().returnToPlace(partition, rootPath, bundleIdentifier);
}

DeviceLeftPane::Row DeviceModelForBrowser::rowOf(const LeftPanePlace& place)
{
    // The shortcut starts out empty and stays so for a place that is not a shortcut.
    DeviceLeftPane::Row row{place.title, place.group, std::nullopt};
    // The bookmark is filled by position: partition, path, directory flag, application. A change
    // to the order of BookMark's fields must be followed here.
    if (place.shortcut)
        row.shortcut = DeviceLeftPane::BookMark{place.shortcut->thePartition, place.shortcut->thePath,
                                                place.shortcut->isDirectoryBook, place.shortcut->theApplication};
    return row;
}

void DeviceModelForBrowser::findOnPlace(const QString& path, bool folder, std::function<void(bool found)> answer)
{
    model().findOnPlace(path, folder, std::move(answer));
}

void DeviceModelForBrowser::openFile(const QString& absolutePath)
{
    model().openFile(absolutePath);
}

bool DeviceModelForBrowser::nodalixExists() const
{
    return model().nodalixExists();
}
