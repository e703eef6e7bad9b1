#pragma once

#include "DeviceItemsMimeData.h"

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
class DeviceItemsDragData : public QMimeData {
    Q_OBJECT
public:
    // Starts copying the device paths to this computer; `done` gets the local
    // paths of the copies on the main thread (none when the copy failed).
    using Copy = std::function<void(const QStringList& devicePaths, std::function<void(QStringList)> done)>;
    // Keeps the program running (events, sheets, Stop) until `finished` holds.
    using RunUntil = std::function<void(const std::function<bool()>& finished)>;

    DeviceItemsDragData(std::vector<DeviceItemsMimeData::Item> items, Copy copy, RunUntil runUntil);
    ~DeviceItemsDragData() override;

    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    struct Copies {
        bool started = false;
        bool finished = false;
        QStringList paths;
    };
    QVariant copiedFiles() const;

    std::vector<DeviceItemsMimeData::Item> m_items;
    Copy m_copy;
    RunUntil m_runUntil;
    // Shared with the copy's completion, which may come after this data is gone.
    std::shared_ptr<Copies> m_copies = std::make_shared<Copies>();
};
