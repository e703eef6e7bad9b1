#include "DeviceItemsDragData.h"

#include <QUrl>

namespace {
const QString kUriList = QStringLiteral("text/uri-list");
}

DeviceItemsDragData::DeviceItemsDragData(std::vector<DeviceItemsMimeData::Item> items, Copy copy, RunUntil runUntil)
    : m_items(std::move(items)), m_copy(std::move(copy)), m_runUntil(std::move(runUntil))
{
}

DeviceItemsDragData::~DeviceItemsDragData() = default;

QStringList DeviceItemsDragData::formats() const
{
    return {DeviceItemsMimeData::kMimeType, kUriList};
}

QVariant DeviceItemsDragData::retrieveData(const QString& mimeType, QMetaType) const
{
    if (mimeType == DeviceItemsMimeData::kMimeType)
        return DeviceItemsMimeData::encode(m_items);
    if (mimeType == kUriList)
        return copiedFiles();
    return {};
}

QVariant DeviceItemsDragData::copiedFiles() const
{
    const std::shared_ptr<Copies> copies = m_copies;
    if (!copies->started) {
        copies->started = true;
        QStringList devicePaths;
        for (const DeviceItemsMimeData::Item& item : m_items)
            devicePaths << item.path;
        m_copy(devicePaths, [copies](QStringList local) {
            copies->paths = std::move(local);
            copies->finished = true;
        });
    }
    // The application waits for its answer: it gets the files once they are complete.
    m_runUntil([copies] { return copies->finished; });
    QVariantList urls;
    for (const QString& path : copies->paths)
        urls << QUrl::fromLocalFile(path);
    return urls;
}
