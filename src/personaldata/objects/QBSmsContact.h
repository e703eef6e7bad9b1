#pragma once

#include "QBSms.h"
#include "RecordProperty.h"

#include <QColor>
#include <QString>

#include <memory>
#include <vector>

// One conversation: the messages exchanged with one correspondent, oldest first.
class QBSmsContact {
    // The correspondent text, also the conversation's key in the device model.
    QB_RECORD_PROPERTY(QString, fromContact, setFromContact)
    QB_RECORD_PROPERTY(QString, toContact, setToContact)
    QB_RECORD_PROPERTY(std::vector<std::shared_ptr<const QBSms>>, theMessagesArray, setTheMessagesArray)
    QB_RECORD_PROPERTY(QColor, contactColor, setContactColor)

public:
    std::vector<std::shared_ptr<const QBSms>>& messages() { return m_theMessagesArray; }
};
