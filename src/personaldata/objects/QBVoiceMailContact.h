#pragma once

#include "QBVoiceMail.h"
#include "RecordProperty.h"

#include <QString>

#include <memory>
#include <vector>

// The voicemails of one correspondent, in the reader's order.
class QBVoiceMailContact {
    // The correspondent text, also the group's key in the device model.
    QB_RECORD_PROPERTY(QString, fromContact, setFromContact)
    QB_RECORD_PROPERTY(QString, toContact, setToContact)
    QB_RECORD_PROPERTY(std::vector<std::shared_ptr<const QBVoiceMail>>, theVoiceMailArray, setTheVoiceMailArray)

public:
    std::vector<std::shared_ptr<const QBVoiceMail>>& voiceMails() { return m_theVoiceMailArray; }
};
