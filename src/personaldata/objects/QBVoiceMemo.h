#pragma once

#include "RecordProperty.h"

#include "personaldata/iOSVoiceMemo.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

// One voice memo as the voice memos viewer shows it.
class QBVoiceMemo {
    // The audio file's name in the device's recordings folder.
    QB_RECORD_PROPERTY(QString, theFileName, setTheFileName)
    QB_RECORD_PROPERTY(std::optional<std::int64_t>, theId, setTheId)
    QB_RECORD_PROPERTY(QDateTime, theDate, setTheDate)
    // The preset or custom label.
    QB_RECORD_PROPERTY(QString, theLabel, setTheLabel)
    QB_RECORD_PROPERTY(QString, theDurationText, setTheDurationText)
    QB_RECORD_PROPERTY(QString, theDurationTextSmall, setTheDurationTextSmall)
    QB_RECORD_PROPERTY(std::shared_ptr<const iOSVoiceMemo>, theVoiceMemoObject, setTheVoiceMemoObject)
    // Seconds.
    QB_RECORD_PROPERTY(int, theDuration, setTheDuration)
};
