#pragma once

#include "Plist.h"

#include <QVariant>

namespace platform {

// Property-list nodes as Qt values and back: dictionaries are QVariantMap,
// arrays QVariantList, strings QString, integers qint64, reals double,
// booleans bool, data QByteArray and dates QDateTime (UTC).
QVariant plistToVariant(plist_t node);
// Null for a value that has no property-list form (a dictionary key that
// holds a NUL among them).
PlistPtr variantToPlist(const QVariant& value);

} // namespace platform
