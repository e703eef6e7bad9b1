#pragma once

#include "RecordProperty.h"

#include "personaldata/iOSVoiceMail.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// One voicemail as the voicemail viewer shows it.
class QBVoiceMail {
    // The correspondent text of its group.
    QB_RECORD_PROPERTY(QString, contactName, setContactName)
    // The sender's number.
    QB_RECORD_PROPERTY(QString, theAddress, setTheAddress)
    QB_RECORD_PROPERTY(QString, theDurationText, setTheDurationText)
    QB_RECORD_PROPERTY(std::optional<std::int64_t>, theId, setTheId)
    QB_RECORD_PROPERTY(QDateTime, theDate, setTheDate)
    QB_RECORD_PROPERTY(std::shared_ptr<const iOSVoiceMail>, theVoiceMailObject, setTheVoiceMailObject)
    QB_RECORD_PROPERTY(bool, isReceived, setIsReceived)
    // Seconds.
    QB_RECORD_PROPERTY(int, theDuration, setTheDuration)
    QB_RECORD_PROPERTY(int, theStatus, setTheStatus)
};
