#pragma once

#include <QVariant>

#include <optional>

// Typed reads of what the user defaults hold: a value of another type counts
// as absent, never as a converted one.
class StoredValue {
public:
    // A whole number, signed or not; nothing for text, reals, flags or anything else.
    static std::optional<qint64> integer(const QVariant& value);
};
