#pragma once

#include "RecordDateText.h"
#include "SearchText.h"
#include "ViewerColumn.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The columns that calls and voicemails share (date, contact, duration and
// number), their search and their sort orders, for any record with
// theDate(), contactName(), theDurationText(), theDuration() and theAddress().
template <class Record>
class CallRecordColumns {
public:
    static inline const QString kType = QStringLiteral("TYPECOLUMN");
    static inline const QString kDate = QStringLiteral("DATECOLUMN");
    static inline const QString kContact = QStringLiteral("CONTACTCOLUMN");
    static inline const QString kDuration = QStringLiteral("DURATIONCOLUMN");
    static inline const QString kNumber = QStringLiteral("NUMBERCOLUMN");

    // What a text column shows of the record; nothing for other columns.
    static QString text(const Record& record, const QString& column)
    {
        if (column == kDate)
            return RecordDateText::text(record.theDate(), true);
        if (column == kContact)
            return record.contactName();
        if (column == kDuration)
            return record.theDurationText();
        if (column == kNumber)
            return record.theAddress();
        return QString();
    }

    // The text columns of each record, tab-separated, one line per record.
    static QString tableText(const std::vector<std::shared_ptr<const Record>>& records)
    {
        QStringList lines;
        for (const auto& record : records)
            lines << QStringList({text(*record, kDate), text(*record, kContact), text(*record, kDuration),
                                  text(*record, kNumber)})
                         .join(QLatin1Char('\t'));
        return lines.join(QLatin1Char('\n'));
    }

    // The contact's name or the number holds the folded search text.
    static bool matches(const Record& record, const QString& folded)
    {
        return SearchText::contains(record.contactName(), folded) || SearchText::contains(record.theAddress(), folded);
    }

    // The text columns, in the order the tables show them, each sorting by
    // its value: dates and durations by value, texts as the user's language
    // sorts them.
    static std::vector<ViewerColumn<Record>> textColumns()
    {
        const auto byText = [](const QString& column) {
            return [column](const Record& a, const Record& b) {
                return QString::localeAwareCompare(text(a, column).toCaseFolded(), text(b, column).toCaseFolded()) < 0;
            };
        };
        const auto column = [](const QString& identifier, const QString& title,
                               std::function<bool(const Record&, const Record&)> less) {
            return ViewerColumn<Record>{identifier, title,
                                        [identifier](const Record& record, int role) {
                                            return role == Qt::DisplayRole ? QVariant(text(record, identifier))
                                                                           : QVariant();
                                        },
                                        std::move(less)};
        };
        return {column(kDate, QStringLiteral("Date"),
                       [](const Record& a, const Record& b) { return a.theDate() < b.theDate(); }),
                column(kContact, QStringLiteral("Contact"), byText(kContact)),
                column(kDuration, QStringLiteral("Duration"),
                       [](const Record& a, const Record& b) { return a.theDuration() < b.theDuration(); }),
                column(kNumber, QStringLiteral("Number"), byText(kNumber))};
    }
};
