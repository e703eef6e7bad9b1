#include "DeviceItemsDragData.h"

#include <QUrl>

namespace {
QStringList devicePaths(const std::vector<DeviceItemsMimeData::Item>& items)
{
    QStringList paths;
    for (const DeviceItemsMimeData::Item& item : items)
        paths << item.path;
    return paths;
}
} // namespace

DeviceItemsDragData::DeviceItemsDragData(std::vector<DeviceItemsMimeData::Item> items, Copy copy, RunUntil runUntil)
    : PromisedFilesDragData([paths = devicePaths(items), copy = std::move(copy)](
                                std::function<void(QStringList)> done) { copy(paths, std::move(done)); },
                            std::move(runUntil)),
      m_items(std::move(items))
{
}

DeviceItemsDragData::~DeviceItemsDragData() = default;

QStringList DeviceItemsDragData::formats() const
{
    return QStringList{DeviceItemsMimeData::kMimeType} + PromisedFilesDragData::formats();
}

QVariant DeviceItemsDragData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType == DeviceItemsMimeData::kMimeType)
        return DeviceItemsMimeData::encode(m_items);
    return PromisedFilesDragData::retrieveData(mimeType, type);
}
