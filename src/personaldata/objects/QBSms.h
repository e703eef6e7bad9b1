#pragma once

#include "RecordProperty.h"

#include "personaldata/iOSMessage.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QBSmsContact;

// One text message as the messages viewer shows it. Filled by the messages
// loader on its worker, then only read.
class QBSms {
    QB_RECORD_PROPERTY(QString, messageText, setMessageText)
    // The conversation's correspondent text and address.
    QB_RECORD_PROPERTY(QString, fromContact, setFromContact)
    QB_RECORD_PROPERTY(QString, toContact, setToContact)
    QB_RECORD_PROPERTY(std::optional<std::int64_t>, theId, setTheId)
    QB_RECORD_PROPERTY(QDateTime, theDate, setTheDate)
    // Local paths of the bubble's preview and of the full-size picture.
    QB_RECORD_PROPERTY(QString, imageBubblePath, setImageBubblePath)
    QB_RECORD_PROPERTY(QString, fullImagePath, setFullImagePath)
    QB_RECORD_PROPERTY(std::shared_ptr<const iOSMessage>, theSmsObject, setTheSmsObject)
    QB_RECORD_PROPERTY(bool, isReceived, setIsReceived)
    QB_RECORD_PROPERTY(bool, isImessage, setIsImessage)
    QB_RECORD_PROPERTY(bool, hasImage, setHasImage)
    QB_RECORD_PROPERTY(bool, hasText, setHasText)

public:
    // The message header with and without the correspondent; empty when the
    // date has no text. Made when asked: formatting the dates of a large load
    // up front cost more than building its records.
    QString theDateTextWithContact() const { return header(true); }
    QString theDateText() const { return header(false); }

    // The conversation that holds the message; it does not keep it alive.
    std::shared_ptr<const QBSmsContact> theContactObject() const { return m_theContactObject.lock(); }
    void setTheContactObject(const std::shared_ptr<const QBSmsContact>& contact) { m_theContactObject = contact; }

private:
    QString header(bool withContact) const
    {
        return m_theSmsObject ? QString::fromStdString(m_theSmsObject->getHeader(withContact)) : QString();
    }

    std::weak_ptr<const QBSmsContact> m_theContactObject;
};
