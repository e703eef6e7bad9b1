/*
 * Converts property-list trees to Qt values and back by recursion, so a call goes as deep as its
 * value is nested. Reading only borrows the nodes and copies their contents into Qt values.
 * Writing builds new nodes held by PlistPtr and hands each finished child to its container, so a
 * failure halfway drops the partly built tree and yields null for the whole value.
 */
#include "PlistVariant.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>

namespace platform {

namespace {
// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceDateOffset = 978307200;
} // namespace

// A null node and a node type without a case both give an invalid QVariant, which variantToPlist
// in turn answers with null.
QVariant plistToVariant(plist_t node)
{
    if (!node)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return bool(value);
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // Negative numbers are stored in two's complement.
        return qint64(value);
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_STRING: return QString::fromStdString(plistStringValue(node));
    case PLIST_DATA: {
        char* value = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &value, &length);
        // The library allocates the buffer for the caller, so the bytes are copied into the
        // QByteArray before the buffer is freed.
        QByteArray bytes(value, qsizetype(length));
        std::free(value);
        return bytes;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // The 64-bit offset keeps the sum from overflowing 32 bits. With sec 1 and usec 500000
        // this is 978307201 * 1000 + 500 = 978307201500 ms.
        return QDateTime::fromMSecsSinceEpoch((kReferenceDateOffset + sec) * 1000 + usec / 1000, QTimeZone::utc());
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i)
            list.append(plistToVariant(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        // QVariantMap sorts by key, so the order of the dictionary's items is not kept.
        forEachDictItem(node, [&map](const std::string& key, plist_t value) {
            map.insert(QString::fromStdString(key), plistToVariant(value));
        });
        return map;
    }
    default: return {};
    }
}

PlistPtr variantToPlist(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return PlistPtr(plist_new_bool(value.toBool()));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    // A negative number wraps here and is turned back by the cast in plistToVariant: -1 goes in as
    // 2^64 - 1 and comes out as -1.
    case QMetaType::Char: return PlistPtr(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: return PlistPtr(plist_new_uint(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: return PlistPtr(plist_new_real(value.toDouble()));
    case QMetaType::QString: return PlistPtr(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistPtr(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case QMetaType::QDateTime: {
        const qint64 ms = value.toDateTime().toMSecsSinceEpoch() - kReferenceDateOffset * 1000;
        // Rounds down, so that the microseconds are never negative. For ms = -1500, sec is -(2499
        // / 1000) = -2 and the rest is -1500 + 2000 = 500 ms, passed as 500000.
        const qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        return PlistPtr(plist_new_date(int32_t(sec), int32_t((ms - sec * 1000) * 1000)));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistPtr array(plist_new_array());
        for (const QVariant& item : value.toList()) {
            PlistPtr node = variantToPlist(item);
            // One item without a property-list form fails the whole list, rather than being left
            // out and shifting the items after it.
            if (!node)
                return nullptr;
            // The array owns the item from here on, hence release(): keeping it in the PlistPtr as
            // well would free it twice.
            plist_array_append_item(array.get(), node.release());
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        PlistPtr dict(plist_new_dict());
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            PlistPtr node = variantToPlist(it.value());
            // The library's keys end at a NUL: such a key would meet another.
            if (!node || it.key().contains(QChar(0)))
                return nullptr;
            plist_dict_set_item(dict.get(), it.key().toUtf8().constData(), node.release());
        }
        return dict;
    }
    default: return nullptr;
    }
}

} // namespace platform
