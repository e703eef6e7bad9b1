#pragma once

#include "QBBookmark.h"
#include "QBOutlineViewCell.h"

#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The left-pane row whose place the device model is to open.
struct LeftPanePlace {
    LeftPaneSection section = LeftPaneSection::Other;
    QString group; // the title of the row's parent, "" for a top-level row
    QString title;
    QString bundleIdentifier;           // for an app's row
    std::optional<QBBookmark> shortcut; // for a shortcut's row
};

// What the left pane for an iOS device reads and asks of the device model:
// the rows it builds from, the current place, the place switch and the check
// of a shortcut's target. Main thread.
class LeftPaneDeviceModel {
public:
    virtual ~LeftPaneDeviceModel() = default;

    virtual bool isDeviceConnected() const = 0;

    // The top-level groups, the rows of "File System" and those of "Data".
    virtual QStringList parentContentArray() const = 0;
    virtual QStringList foldersArray() const = 0;
    virtual QStringList contentsArray() const = 0;
    // App name (made unique) to bundle identifier.
    virtual QMap<QString, QString> appsDic() const = 0;
    // The app's 16 x 16 icon; a null image when it has none.
    virtual QImage iconForApp(const QString& bundleIdentifier) const = 0;

    // The current place (a QBPartition), its root folder and, for an
    // app's container, the app.
    virtual int rootPartition() const = 0;
    virtual void setRootPartition(int partition) = 0;
    virtual QString rootPath() const = 0;
    virtual QString currentAppBundleIdentifier() const = 0;

    // Opens the place of the row: a partition, a folder, an app's container,
    // a data viewer (with its loader), or a shortcut's place. The device is
    // asked on a worker: `whenEnded` runs once the place is opened or
    // refused, and never when a later switch overtook this one.
    virtual void connectToProperPartition(const LeftPanePlace& place, std::function<void()> whenEnded) = 0;
    // Makes a place opened before current again: the pane went back to its
    // row after a cancelled or failed switch or load.
    virtual void returnToPlace(int partition, const QString& rootPath, const QString& bundleIdentifier) = 0;

    // Whether the current place holds `path` (a folder when `folder`). The
    // device is asked on a worker after the switches asked so far: `answer`
    // runs on the main thread, never when a later switch overtook it.
    virtual void findOnPlace(const QString& path, bool folder, std::function<void(bool found)> answer) = 0;
};
