/*
 * Formats a record's date from its whole seconds since the epoch, with kUndated as the fallback.
 */
#include "RecordDateText.h"

#include "device/model/iPhoneOsHandler.h"

QString RecordDateText::text(const QDateTime& date, bool withTime)
{
    if (!date.isValid())
        return QString::fromLatin1(kUndated);
    return iPhoneOsHandler::getFormattedDate(date.toSecsSinceEpoch(), withTime).value_or(QString::fromLatin1(kUndated));
}
