#pragma once

#include "DeviceItemsMimeData.h"

#include "uibase/ui/PromisedFilesDragData.h"

#include <QMimeData>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// What a drag out of the column browser carries: the device items, for the
// program's own panes, and the same items as files of this computer for other
// applications. Those files do not exist until an application asks for them:
// then the items are copied once, and every request, also one that comes while
// the copy runs, is answered with the copies.
class DeviceItemsDragData : public PromisedFilesDragData {
    Q_OBJECT
public:
    // Starts copying the device paths to this computer; `done` gets the local
    // paths of the copies on the main thread (none when the copy failed).
    using Copy = std::function<void(const QStringList& devicePaths, std::function<void(QStringList)> done)>;

    DeviceItemsDragData(std::vector<DeviceItemsMimeData::Item> items, Copy copy, RunUntil runUntil);
    ~DeviceItemsDragData() override;

    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    std::vector<DeviceItemsMimeData::Item> m_items;
};
