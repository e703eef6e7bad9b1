#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Browser rows on the move inside the program: device paths, as their bytes,
// with their kinds, as a property list under one MIME type.
class DeviceItemsMimeData {
public:
    struct Item {
        QString path;
        bool isDirectory = false;
        bool operator==(const Item& other) const = default;
    };

    static const QString kMimeType;

    static QByteArray encode(const std::vector<Item>& items);
    // Nothing for data that is not such a list; entries without a device path are left out.
    static std::vector<Item> decode(const QByteArray& data);
};
