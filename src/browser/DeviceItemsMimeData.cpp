#include "DeviceItemsMimeData.h"

#include "platform/PathBytes.h"
#include "platform/PlistVariant.h"

#include <QVariantList>

const QString DeviceItemsMimeData::kMimeType = QStringLiteral("application/x-quenbar-device-items");

namespace {
const QString kPath = QStringLiteral("path");
const QString kIsDirectory = QStringLiteral("directory");
} // namespace

QByteArray DeviceItemsMimeData::encode(const std::vector<Item>& items)
{
    QVariantList list;
    // The path's bytes: a name need not be UTF-8, which a property list's strings are.
    for (const Item& item : items)
        list << QVariantMap{{kPath, QByteArray::fromStdString(PathBytes::toBytes(item.path))},
                            {kIsDirectory, item.isDirectory}};
    const platform::PlistPtr node = platform::variantToPlist(list);
    return QByteArray::fromStdString(platform::plistToXml(static_cast<plist_t>(node.get())));
}

std::vector<DeviceItemsMimeData::Item> DeviceItemsMimeData::decode(const QByteArray& data)
{
    std::vector<Item> items;
    const platform::PlistPtr node = platform::parsePlist(data.constData(), std::size_t(data.size()));
    if (!node)
        return items;
    const QVariant value = platform::plistToVariant(static_cast<plist_t>(node.get()));
    for (const QVariant& entry : value.toList()) {
        const QVariantMap map = entry.toMap();
        const QVariant path = map.value(kPath);
        if (path.typeId() == QMetaType::QByteArray && path.toByteArray().startsWith('/'))
            items.push_back({PathBytes::toText(path.toByteArray().toStdString()), map.value(kIsDirectory).toBool()});
    }
    return items;
}
