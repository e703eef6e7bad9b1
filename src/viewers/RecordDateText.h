#pragma once

#include <QDateTime>
#include <QString>

// The date of a record as the viewers show it and name files after it.
class RecordDateText {
public:
    // What an undated record shows in place of a date.
    static constexpr const char* kUndated = "No Date";

    // The device model's local date text, with or without the time; kUndated
    // for a record without a date (or one the locale cannot show).
    static QString text(const QDateTime& date, bool withTime);
};
