#include "StoredValue.h"

std::optional<qint64> StoredValue::integer(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return value.toLongLong();
    default: return std::nullopt;
    }
}
