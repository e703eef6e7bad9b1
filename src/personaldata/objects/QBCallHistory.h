#pragma once

#include "RecordProperty.h"

#include "personaldata/iOSCall.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// One call as the call history viewer shows it.
class QBCallHistory {
    // The correspondent text of its group.
    QB_RECORD_PROPERTY(QString, contactName, setContactName)
    QB_RECORD_PROPERTY(std::optional<std::int64_t>, theId, setTheId)
    QB_RECORD_PROPERTY(QDateTime, theDate, setTheDate)
    QB_RECORD_PROPERTY(QString, theAddress, setTheAddress)
    // "01:02:05"
    QB_RECORD_PROPERTY(QString, theDurationText, setTheDurationText)
    // 1 answered incoming, 2 missed, 3 outgoing, 4 cancelled
    QB_RECORD_PROPERTY(int, theStatus, setTheStatus)
    QB_RECORD_PROPERTY(std::shared_ptr<const iOSCall>, theCallHistoryObject, setTheCallHistoryObject)
    QB_RECORD_PROPERTY(bool, isReceived, setIsReceived)
    // Seconds.
    QB_RECORD_PROPERTY(int, theDuration, setTheDuration)
};
